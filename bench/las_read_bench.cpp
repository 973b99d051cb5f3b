// LAS point loading speed: every point of a 10-million-point format 3 file
// read through LASreaderLAS with a warm page cache.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "LASreaderLAS.h"
#include "LasSampleWriter.h"
#include "SampleShapes.h"

namespace {

// Also the count every measured pass must read back; any other count, including the -1 of a failed
// open, skips the benchmark with an error.
constexpr uint64_t kPointCount = 10'000'000;
constexpr uint32_t kConverterBufferSize = 262144;

// The sample file, written once per run and removed at exit.
class BenchFile {
 public:
  // The process id in the name keeps concurrent runs from sharing one file.
  BenchFile()
      : path_((std::filesystem::temp_directory_path() /
               ("vx_las_read_bench_" + std::to_string(::getpid()) + ".las"))
                  .string()) {
    vxsample::LasSampleOptions options;
    options.pointFormat = 3;
    options.scale[0] = options.scale[1] = options.scale[2] = 0.001;
    vxsample::writeLasSample(path_, options, kPointCount,
                             vxsample::sphereOverPlane(options, kPointCount, kPointCount / 3, {50, 50, 20}, 15, 100));
  }
  // Removal errors go into ignored, so the destructor never throws.
  ~BenchFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The function-local static writes the file on the first call only and runs its destructor,
// removing the file, at program exit.
const std::string& benchFile() {
  static const BenchFile file;
  return file.path();
}

// Returns the reader's count of points read, or -1 when open fails; the checksum goes to
// DoNotOptimize so the per-point work is not dropped.
int64_t readAllPoints(const std::string& path, uint32_t bufferSize) {
  las::LASreaderLAS reader;
  if (!reader.open(path.c_str(), bufferSize)) return -1;
  int64_t checksum = 0;
  while (reader.readPoint()) {
    const las::LasPoint& p = reader.point();
    checksum += p.X + p.intensity + p.rgb[0];
  }
  benchmark::DoNotOptimize(checksum);
  const int64_t read = reader.pointsRead();
  reader.close();
  return read;
}

void BM_ReadFormat3(benchmark::State& state) {
  const std::string& path = benchFile();
  const auto bufferSize = static_cast<uint32_t>(state.range(0));
  // This unmeasured pass fills the page cache before timing starts.
  readAllPoints(path, bufferSize);  // warm the page cache
  int64_t points = 0;
  for (auto _ : state) {
    const int64_t read = readAllPoints(path, bufferSize);
    if (read != static_cast<int64_t>(kPointCount)) {
      state.SkipWithError("the sample file did not read back whole");
      return;
    }
    points += read;
  }
  // kIsRate divides the total over all iterations by elapsed time, giving points per second.
  state.counters["points"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReadFormat3)->Arg(kConverterBufferSize)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
