// lazgen [--stacked] <source.laz> <output.laz> <points> [twin.las]: a LAZ file of at least the
// given number of points, made by repeating the source's chunks, each copy shifted (or, with
// --stacked, every copy on the same spot), and optionally its uncompressed twin.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "LasTwin.h"
#include "LazGenerator.h"

int main(int argc, char** argv) {
  const bool stacked = argc > 1 && std::strcmp(argv[1], "--stacked") == 0;
  char** const args = argv + (stacked ? 1 : 0);
  const int count = argc - (stacked ? 1 : 0);
  if (count != 4 && count != 5) {
    std::fprintf(stderr, "Usage: %s [--stacked] <source.laz> <output.laz> <points> [twin.las]\n", argv[0]);
    return 1;
  }
  try {
    const lazgen::LazGenerator generator(args[1]);
    const uint64_t copies = generator.copiesFor(std::strtoull(args[3], nullptr, 10));
    const lazgen::GeneratedLaz made =
        stacked ? generator.write(args[2], copies) : generator.writeSpread(args[2], copies);
    std::printf("%s: %llu points in %llu chunks\n", args[2], static_cast<unsigned long long>(made.pointCount),
                static_cast<unsigned long long>(made.chunkCount));
    if (count == 5) {
      const uint64_t twin = lazgen::writeLasTwin(args[2], args[4]);
      std::printf("%s: %llu points\n", args[4], static_cast<unsigned long long>(twin));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lazgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
