// Whole conversions: a generated LAS file of terrain-like points (a plane and a
// sphere) converted to an RCS file through the conversion call, voxels built in
// parallel. Reports points per second and leaves nothing behind.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ConvertLas.h"
#include "LasSampleWriter.h"
#include "SampleShapes.h"

namespace {

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("vx_convert_bench_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

// One input file per point count, written on first use and removed at exit.
class InputFile {
 public:
  explicit InputFile(uint64_t count) : path_(tempPath(std::to_string(count) + ".las")) {
    vxsample::LasSampleOptions options;
    options.pointFormat = 3;
    options.scale[0] = options.scale[1] = options.scale[2] = 0.001;
    const uint64_t onSphere = count / 4;
    vxsample::writeLasSample(
        path_, options, count,
        vxsample::concatenate(vxsample::sphereGenerator(options, onSphere, {150, 150, 30}, 25),
                              onSphere,
                              vxsample::planeGenerator(options, count - onSphere, {}, 300, 300)));
  }
  ~InputFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_ConvertLasToRcs(benchmark::State& state) {
  const auto count = static_cast<uint64_t>(state.range(0));
  const InputFile input(count);
  const std::string output = tempPath("out.rcs");
  for (auto _ : state) {
    const veltrax::ConvertResult r = veltrax::convertLasFile(input.path().c_str(), output.c_str(), nullptr);
    if (r.code != veltrax::Success) {
      state.SkipWithError(veltrax::resultCodeName(r.code));
      break;
    }
  }
  std::error_code ignored;
  state.counters["rcs_bytes"] = static_cast<double>(std::filesystem::file_size(output, ignored));
  std::filesystem::remove(output, ignored);
  state.counters["points_per_second"] =
      benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ConvertLasToRcs)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
