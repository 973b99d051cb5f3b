// Whole conversions of a generated LAS file of terrain-like points (a plane and a
// sphere, point format 3) to an RCS file, voxels built in parallel.
//
// BM_ConvertStages drives the writer's own stage calls with a timer around each and
// reports the seconds of every stage; BM_ConvertLasToRcs runs the plain conversion call.
// Every case runs in a child process, so peak_rss_mb is that case's own peak resident
// memory. Both report points per second.
//
// The input is generated on first use into the temporary folder and removed at exit;
// with VX_BENCH_INPUT_DIR set, terrain_<N>m.las there is used when it exists (5m, 20m, 50m).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConvertLas.h"
#include "ExSystemServices.h"
#include "Kit.h"
#include "LasPointLoader.h"
#include "LasSampleWriter.h"
#include "PointCloudConverterImpl.h"
#include "PtsDataSource.h"
#include "RxObjectImpl.h"
#include "SampleShapes.h"
#include "StaticModules.h"

namespace {

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("vx_convert_bench_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

std::string givenInput(uint64_t count) {
  const char* dir = std::getenv("VX_BENCH_INPUT_DIR");
  if (dir == nullptr || count % 1'000'000 != 0) return {};
  const std::filesystem::path path =
      std::filesystem::path(dir) / ("terrain_" + std::to_string(count / 1'000'000) + "m.las");
  return std::filesystem::exists(path) ? path.string() : std::string();
}

// One input file per point count, written on first use and removed at exit.
class InputFile {
 public:
  explicit InputFile(uint64_t count) : path_(givenInput(count)) {
    if (!path_.empty()) return;
    path_ = tempPath(std::to_string(count) + ".las");
    owned_ = true;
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
    if (owned_) std::filesystem::remove(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool owned_ = false;
};

const InputFile& inputOf(uint64_t count) {
  static std::map<uint64_t, std::unique_ptr<InputFile>> inputs;
  std::unique_ptr<InputFile>& input = inputs[count];
  if (!input) input.reset(new InputFile(count));
  return *input;
}

// What a child run sends back: its stage seconds, or a failure.
struct ChildReport {
  static constexpr int kMaxStages = 8;
  int failed = 0;
  double seconds[kMaxStages] = {};
  char error[128] = {};
};

struct ChildRun {
  ChildReport report;
  double peakRssMb = 0;
  bool ok = false;
};

// Runs work in a forked child and returns its report and its peak resident memory.
ChildRun runInChild(const std::function<void(ChildReport&)>& work) {
  ChildRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ChildReport report;
    try {
      work(report);
    } catch (...) {
      report.failed = 1;
    }
    const ssize_t written = ::write(fds[1], &report, sizeof report);
    ::_exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  ::close(fds[1]);
  const ssize_t got = pid > 0 ? ::read(fds[0], &run.report, sizeof run.report) : -1;
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  run.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  run.ok = got == static_cast<ssize_t>(sizeof run.report) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0 && run.report.failed == 0;
  return run;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times step and stores its seconds in slot.
template <class F>
void timed(double& slot, F&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  slot = secondsSince(start);
}

enum Stage { kLoad, kIntake, kRootCube, kDistribution, kSplits, kVoxelBuilds, kRcsFile, kStageCount };
const char* const kStageNames[kStageCount] = {"load_s",   "intake_s",     "octree_s", "distribution_s",
                                              "splits_s", "voxel_builds_s", "rcs_file_s"};
static_assert(kStageCount <= ChildReport::kMaxStages, "every stage has a slot");

// The stages of one conversion, as the conversion call and writeRcsFile run them.
void convertByStages(const std::string& input, const std::string& output, ChildReport& report) {
  auto records = std::make_shared<veltrax::PtsPointArray>();
  int32_t loaded = veltrax::Success;
  timed(report.seconds[kLoad],
        [&] { loaded = veltrax::loadLasPoints(input.c_str(), *records, true, true, nullptr, nullptr); });
  if (loaded != veltrax::Success) {
    report.failed = 1;
    return;
  }

  odrxInitStaticModuleMap(staticModuleTable);
  OdStaticRxObject<ExSystemServices> services;
  odrxInitialize(&services);
  {
    OdPointCloudDataSourcePtr source(new veltrax::OdPointCloudPtsDataSource(records, true, true));
    OdPointCloudConverterImpl converter(source, OdRcsWriteSettingsPtr(new OdRcsWriteSettings));
    timed(report.seconds[kIntake], [&] { converter.readDataSource(); });
    timed(report.seconds[kRootCube], [&] { converter.createRootCube(); });
    timed(report.seconds[kDistribution], [&] { converter.distributeTempFiles(); });
    timed(report.seconds[kSplits], [&] { converter.splitOverfullVoxels(); });
    timed(report.seconds[kVoxelBuilds], [&] { converter.processVoxels(true); });
    timed(report.seconds[kRcsFile], [&] { converter.writeScanDatabase(OdString(output.c_str(), CP_UTF_8)); });
  }
  odrxUninitialize();
}

void reportRun(benchmark::State& state, const ChildRun& run, uint64_t count, double seconds,
               const std::string& output) {
  std::error_code ignored;
  state.counters["rcs_bytes"] = static_cast<double>(std::filesystem::file_size(output, ignored));
  std::filesystem::remove(output, ignored);
  state.counters["peak_rss_mb"] = run.peakRssMb;
  state.counters["bytes_per_point"] = run.peakRssMb * 1024.0 * 1024.0 / static_cast<double>(count);
  state.counters["points_per_second"] = static_cast<double>(count) / seconds;
}

void BM_ConvertStages(benchmark::State& state) {
  const auto count = static_cast<uint64_t>(state.range(0));
  const std::string& input = inputOf(count).path();
  const std::string output = tempPath("stages.rcs");
  for (auto _ : state) {
    const ChildRun run = runInChild([&](ChildReport& report) { convertByStages(input, output, report); });
    if (!run.ok) {
      state.SkipWithError("conversion failed");
      break;
    }
    double total = 0;
    for (int stage = 0; stage < kStageCount; ++stage) {
      state.counters[kStageNames[stage]] = run.report.seconds[stage];
      total += run.report.seconds[stage];
    }
    state.SetIterationTime(total);
    state.counters["total_s"] = total;
    reportRun(state, run, count, total, output);
  }
}

void BM_ConvertLasToRcs(benchmark::State& state) {
  const auto count = static_cast<uint64_t>(state.range(0));
  const std::string& input = inputOf(count).path();
  const std::string output = tempPath("out.rcs");
  for (auto _ : state) {
    const ChildRun run = runInChild([&](ChildReport& report) {
      timed(report.seconds[0], [&] {
        const veltrax::ConvertResult r = veltrax::convertLasFile(input.c_str(), output.c_str(), nullptr);
        report.failed = r.code == veltrax::Success ? 0 : 1;
      });
    });
    if (!run.ok) {
      state.SkipWithError("conversion failed");
      break;
    }
    state.SetIterationTime(run.report.seconds[0]);
    reportRun(state, run, count, run.report.seconds[0], output);
  }
}

BENCHMARK(BM_ConvertStages)
    ->Arg(5'000'000)
    ->Arg(20'000'000)
    ->Arg(50'000'000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_ConvertLasToRcs)
    ->Arg(5'000'000)
    ->Arg(20'000'000)
    ->Arg(50'000'000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
