// rcscompare <first.rcs> <second.rcs>: tells whether two scans hold the same content
// (all but the scan id and the shuffled order of each voxel's points) and lists the
// first differences. Ends with 0 when they match, 1 when they differ, 2 on a read error.

#include <cstdio>
#include <string>
#include <vector>

#include "RcsReader.h"
#include "ScanComparison.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: %s <first.rcs> <second.rcs>\n", argv[0]);
    return 2;
  }
  try {
    rcsread::RcsReader first(argv[1]);
    rcsread::RcsReader second(argv[2]);
    const std::vector<std::string> differences = rcsread::compareScans(first, second);
    for (const std::string& line : differences) std::printf("%s\n", line.c_str());
    if (!differences.empty()) return 1;
    std::printf("same content: %zu voxels, %llu points\n", first.voxels().size(),
                static_cast<unsigned long long>(first.header().totalPointCount));
    return 0;
  } catch (const rcsread::ReadError& e) {
    std::fprintf(stderr, "rcscompare: %s\n", e.what());
    return 2;
  }
}
