// Whole conversions of a generated LAS file of terrain-like points (a plane and a
// sphere, point format 3) to an RCS file, voxels built in parallel.
//
// BM_ConvertStages drives the writer's own stage calls with a timer around each and
// reports the seconds of every stage; BM_ConvertLasToRcs runs the plain conversion call;
// BM_ConvertSpreadCloud converts a small cloud spread over 1000 km, for its memory;
// BM_ConvertStagesLaz converts a LAZ file made from simple.laz's chunk (each copy shifted) and
// BM_ConvertStagesLazTwin the same points as LAS, so that their load stages compare;
// BM_ConvertStagesTinyVoxels converts the reader fixtures whose voxels hold a few points each
// (rand1_6.las: 50,000 voxels of one point; TO_core_last_zoom.laz: 22,798 voxels of 9 points,
// half of them of 1 to 5), where fixed costs per voxel, not points, set the time;
// BM_ConvertStagesTerrestrial converts a scanned room (density falling with the square of the distance
// from each scanner, a few far-off returns) and BM_ConvertStagesFloor a dense floor inside
// large voxels; BM_ConvertStagesSparseCells converts sparse grids of 1 to 3 points a voxel (560,000
// points: about 400,000 voxels; 1,540,000: about 1.1 million, past what the writer holds in memory),
// and reports temp_files_peak, the most files its temporary folder held at once. voxel_cores is the processor time of the voxel stage over its wall time.
// Every case runs in a child process, so peak_rss_mb is that case's own peak resident
// memory. Both report points per second.
//
// The input is generated on first use into the temporary folder and removed at exit;
// with VX_BENCH_INPUT_DIR set, terrain_<N>m.las there is used when it exists (5m, 20m, 50m).

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConvertLas.h"
#include "ExSystemServices.h"
#include "Kit.h"
#include "LasPointLoader.h"
#include "LasSampleWriter.h"
#include "LasTwin.h"
#include "LazGenerator.h"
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

// The terrain scene: a sphere of radius 25 m resting over a plane of 300 m x 300 m.
void writeTerrain(const std::string& path, uint64_t count) {
  vxsample::LasSampleOptions options;
  options.pointFormat = 3;
  options.scale[0] = options.scale[1] = options.scale[2] = 0.001;
  vxsample::writeLasSample(path, options, count,
                           vxsample::sphereOverPlane(options, count, count / 4, {150, 150, 30}, 25, 300));
}

// Points scattered over 1000 km x 1000 km x 100 km: nearly every point in a voxel of its own.
void writeSpreadCloud(const std::string& path, uint64_t count) {
  vxsample::LasSampleOptions options;
  options.pointFormat = 3;
  options.scale[0] = options.scale[1] = options.scale[2] = 0.01;
  const double sides[3] = {1e6, 1e6, 1e5};
  vxsample::writeLasSample(path, options, count, [&options, &sides](uint64_t i) {
    vxsample::Vec3 at;
    double* const axes[3] = {&at.x, &at.y, &at.z};
    for (int axis = 0; axis < 3; ++axis)
      *axes[axis] = sides[axis] * static_cast<double>(vxsample::mixBits(i * 3 + axis) >> 11) / 9007199254740992.0;
    vxsample::SamplePoint point = vxsample::toSamplePoint(options, at);
    point.intensity = static_cast<uint16_t>(i);
    return point;
  });
}

// A LAZ file of at least count points, copies of simple.laz's one chunk each shifted within its extent.
void writeLaz(const std::string& path, uint64_t count) {
  const lazgen::LazGenerator generator(std::string(VX_LAS_FIXTURES) + "/simple.laz");
  generator.writeSpread(path, generator.copiesFor(count));
}

// A shape of the sample generator, in millimetres.
void writeShape(const std::string& path, uint64_t count,
                vxsample::PointGenerator (*shape)(const vxsample::LasSampleOptions&, uint64_t)) {
  vxsample::LasSampleOptions options;
  options.pointFormat = 3;
  options.scale[0] = options.scale[1] = options.scale[2] = 0.001;
  vxsample::writeLasSample(path, options, count, shape(options, count));
}

enum class Scene { kTerrain, kSpread, kLaz, kLazTwin, kTerrestrial, kFloor, kSparseCells };

std::string sceneFileName(Scene scene, uint64_t count) {
  static const char* const kNames[] = {"terrain_", "spread_", "laz_", "laz_twin_", "terrestrial_", "floor_", "sparse_"};
  static const char* const kExtensions[] = {".las", ".las", ".laz", ".las", ".las", ".las", ".las"};
  const auto index = static_cast<size_t>(scene);
  return kNames[index] + std::to_string(count) + kExtensions[index];
}

const class InputFile& inputOf(uint64_t count, Scene scene);

// One input file per scene and point count, written on first use and removed at exit.
class InputFile {
 public:
  InputFile(Scene scene, uint64_t count) : path_(scene == Scene::kTerrain ? givenInput(count) : std::string()) {
    if (!path_.empty()) return;
    path_ = tempPath(sceneFileName(scene, count));
    owned_ = true;
    switch (scene) {
      case Scene::kTerrain:
        writeTerrain(path_, count);
        break;
      case Scene::kSpread:
        writeSpreadCloud(path_, count);
        break;
      case Scene::kLaz:
        writeLaz(path_, count);
        break;
      case Scene::kLazTwin:
        lazgen::writeLasTwin(inputOf(count, Scene::kLaz).path(), path_);
        break;
      case Scene::kTerrestrial:
        writeShape(path_, count, &vxsample::terrestrialScan);
        break;
      case Scene::kFloor:
        writeShape(path_, count, &vxsample::denseFloor);
        break;
      case Scene::kSparseCells:
        writeShape(path_, count, &vxsample::sparseCells);
        break;
    }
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

const InputFile& inputOf(uint64_t count, Scene scene) {
  static std::map<std::pair<Scene, uint64_t>, std::unique_ptr<InputFile>> inputs;
  std::unique_ptr<InputFile>& input = inputs[{scene, count}];
  if (!input) input.reset(new InputFile(scene, count));
  return *input;
}

// What a child run sends back: its stage seconds, or a failure.
struct ChildReport {
  static constexpr int kMaxStages = 8;
  int failed = 0;
  double seconds[kMaxStages] = {};
  double peakMbAfter[kMaxStages] = {};  // the process's peak resident memory when each stage ended
  double cpuSeconds[kMaxStages] = {};   // processor time of all threads, user and system
  char error[128] = {};
};

struct ChildRun {
  ChildReport report;
  double peakRssMb = 0;
  bool ok = false;
};

// A temporary folder of a child run's own, whose number of entries is sampled while the run lasts.
class WatchedTempFolder {
 public:
  WatchedTempFolder() : path_(tempPath("temp")) {
    std::filesystem::create_directory(path_);
    watcher_ = std::thread([this] {
      while (!done_) {
        peak_ = std::max(peak_.load(), entries());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~WatchedTempFolder() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // The most entries seen at once; the watching ends.
  std::size_t stop() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
    return peak_;
  }

 private:
  std::size_t entries() const {
    DIR* const dir = ::opendir(path_.c_str());
    if (dir == nullptr) return 0;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    return count;
  }

  std::string path_;
  std::atomic<bool> done_{false};
  std::atomic<std::size_t> peak_{0};
  std::thread watcher_;
};

// Runs work in a forked child and returns its report and its peak resident memory; with a
// temporary folder given, the child's temporary files go there.
ChildRun runInChild(const std::function<void(ChildReport&)>& work, const std::string& tempFolder = std::string()) {
  ChildRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (!tempFolder.empty()) ::setenv("TMPDIR", tempFolder.c_str(), 1);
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

// The peak resident memory of this process so far (VmHWM), in MiB.
double peakMbSoFar() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Times step and stores its seconds in slot.
template <class F>
void timed(double& slot, F&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  slot = secondsSince(start);
}

double cpuSecondsSoFar() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The same for a stage of a conversion, with its processor time and the peak memory when it ended.
template <class F>
void timedStage(ChildReport& report, int stage, F&& step) {
  const double cpuBefore = cpuSecondsSoFar();
  timed(report.seconds[stage], step);
  report.cpuSeconds[stage] = cpuSecondsSoFar() - cpuBefore;
  report.peakMbAfter[stage] = peakMbSoFar();
}

enum Stage { kLoad, kIntake, kRootCube, kDistribution, kSplits, kVoxelBuilds, kRcsFile, kStageCount };
const char* const kStageNames[kStageCount] = {"load_s",   "intake_s",     "octree_s", "distribution_s",
                                              "splits_s", "voxel_builds_s", "rcs_file_s"};
static_assert(kStageCount <= ChildReport::kMaxStages, "every stage has a slot");

// The stages of one conversion, as the conversion call and writeRcsFile run them.
void runStages(const std::string& input, const std::string& output, ChildReport& report) {
  auto records = std::make_shared<veltrax::PtsPointArray>();
  int32_t loaded = veltrax::Success;
  timedStage(report, kLoad,
             [&] { loaded = veltrax::loadLasPoints(input.c_str(), *records, true, true, nullptr, nullptr); });
  if (loaded != veltrax::Success) {
    report.failed = 1;
    return;
  }

  odrxInitStaticModuleMap(staticModuleTable);
  OdStaticRxObject<ExSystemServices> services;
  odrxInitialize(&services);
  {
    // As in the program, the converter alone holds the records, and lets them go after intake.
    OdPointCloudConverterImpl converter(
        OdPointCloudDataSourcePtr(new veltrax::OdPointCloudPtsDataSource(std::move(records), true, true)),
        OdRcsWriteSettingsPtr(new OdRcsWriteSettings));
    // As in the program, the last spills may still be written during the next stages.
    timedStage(report, kIntake, [&] {
      converter.takeInPoints();
      converter.releaseDataSource();
    });
    timedStage(report, kRootCube, [&] { converter.createRootCube(); });
    timedStage(report, kDistribution, [&] { converter.distributeTempFiles(); });
    timedStage(report, kSplits, [&] { converter.splitOverfullVoxels(); });
    timedStage(report, kVoxelBuilds, [&] { converter.processVoxels(true); });
    timedStage(report, kRcsFile, [&] { converter.writeScanDatabase(OdString(output.c_str(), CP_UTF_8)); });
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

// Converts input stage by stage in a child process and reports each stage; count is its number of points.
void convertInputByStages(benchmark::State& state, const std::string& input, uint64_t count) {
  const std::string output = tempPath("stages.rcs");
  for (auto _ : state) {
    WatchedTempFolder temp;
    const ChildRun run = runInChild([&](ChildReport& report) { runStages(input, output, report); }, temp.path());
    state.counters["temp_files_peak"] = static_cast<double>(temp.stop());
    if (!run.ok) {
      state.SkipWithError("conversion failed");
      break;
    }
    double total = 0;
    for (int stage = 0; stage < kStageCount; ++stage) {
      state.counters[kStageNames[stage]] = run.report.seconds[stage];
      state.counters[std::string("cpu_") + kStageNames[stage]] = run.report.cpuSeconds[stage];
      total += run.report.seconds[stage];
    }
    // Where the peak is reached: the stage after which it no longer grows.
    for (int stage = 0; stage < kStageCount; ++stage)
      if (run.report.peakMbAfter[stage] >= run.report.peakMbAfter[kStageCount - 1]) {
        state.SetLabel(std::string("peak during ") + kStageNames[stage]);
        break;
      }
    if (run.report.seconds[kVoxelBuilds] > 0)
      state.counters["voxel_cores"] = run.report.cpuSeconds[kVoxelBuilds] / run.report.seconds[kVoxelBuilds];
    state.SetIterationTime(total);
    state.counters["total_s"] = total;
    reportRun(state, run, count, total, output);
  }
}

void convertByStages(benchmark::State& state, Scene scene) {
  const auto count = static_cast<uint64_t>(state.range(0));
  convertInputByStages(state, inputOf(count, scene).path(), count);
}

void convertWhole(benchmark::State& state, Scene scene) {
  const auto count = static_cast<uint64_t>(state.range(0));
  const std::string& input = inputOf(count, scene).path();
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

// The reader fixtures with many tiny voxels, by index, and their points.
const struct {
  const char* name;
  uint64_t points;
} kTinyVoxelFixtures[] = {{"rand1_6.las", 50'000}, {"TO_core_last_zoom.laz", 213'093}};

void BM_ConvertStagesTinyVoxels(benchmark::State& state) {
  const auto& fixture = kTinyVoxelFixtures[state.range(0)];
  convertInputByStages(state, std::string(VX_LAS_FIXTURES) + "/" + fixture.name, fixture.points);
}

void BM_ConvertStages(benchmark::State& state) { convertByStages(state, Scene::kTerrain); }
void BM_ConvertStagesSpreadCloud(benchmark::State& state) { convertByStages(state, Scene::kSpread); }
void BM_ConvertLasToRcs(benchmark::State& state) { convertWhole(state, Scene::kTerrain); }
void BM_ConvertStagesLaz(benchmark::State& state) { convertByStages(state, Scene::kLaz); }
void BM_ConvertStagesLazTwin(benchmark::State& state) { convertByStages(state, Scene::kLazTwin); }
void BM_ConvertLazToRcs(benchmark::State& state) { convertWhole(state, Scene::kLaz); }
void BM_ConvertStagesTerrestrial(benchmark::State& state) { convertByStages(state, Scene::kTerrestrial); }
void BM_ConvertStagesFloor(benchmark::State& state) { convertByStages(state, Scene::kFloor); }
void BM_ConvertStagesSparseCells(benchmark::State& state) { convertByStages(state, Scene::kSparseCells); }

// Memory follows the number of points, not how far they spread.
void BM_ConvertSpreadCloud(benchmark::State& state) { convertWhole(state, Scene::kSpread); }

// Each case runs once, in a child process, timed by the child's own clock.
void onceEach(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime(); }
void terrainSizes(benchmark::internal::Benchmark* b) { onceEach(b->Arg(5'000'000)->Arg(20'000'000)->Arg(50'000'000)); }

BENCHMARK(BM_ConvertStages)->Apply(terrainSizes);
BENCHMARK(BM_ConvertLasToRcs)->Apply(terrainSizes);
BENCHMARK(BM_ConvertStagesLaz)->Arg(4'000'000)->Apply(onceEach);
BENCHMARK(BM_ConvertStagesLazTwin)->Arg(4'000'000)->Apply(onceEach);
BENCHMARK(BM_ConvertLazToRcs)->Arg(4'000'000)->Apply(onceEach);
BENCHMARK(BM_ConvertStagesSpreadCloud)->Arg(100'000)->Apply(onceEach);
BENCHMARK(BM_ConvertStagesTinyVoxels)->Arg(0)->Arg(1)->Apply(onceEach);
BENCHMARK(BM_ConvertSpreadCloud)->Arg(100'000)->Arg(400'000)->Apply(onceEach);
BENCHMARK(BM_ConvertStagesTerrestrial)->Arg(4'000'000)->Apply(onceEach);
BENCHMARK(BM_ConvertStagesFloor)->Arg(150'000)->Apply(onceEach);
BENCHMARK(BM_ConvertStagesSparseCells)->Arg(560'000)->Arg(1'540'000)->Apply(onceEach);

}  // namespace

BENCHMARK_MAIN();
