// LAZ decoding speed, single-threaded and on every core, on files of 10+ million points
// made once (in the temp folder) by repeating the chunks of a small fixture.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LazGenerator.h"
#include "LazPointReader.h"

namespace {

constexpr uint64_t kMinPoints = 10'000'000;

std::string fixtureFolder() {
  if (const char* env = std::getenv("VX_LAS_FIXTURES")) return env;
  return (std::filesystem::path(__FILE__).parent_path() / "../../shared/fixtures/las").lexically_normal().string();
}

// Makes the file unless a previous run left it in place; returns "" with `problem` set on failure.
std::string benchFile(const std::string& fixture, const std::string& name, std::string& problem) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  try {
    if (std::filesystem::exists(path) &&
        lazgen::readLazFileLayout(path.string()).layout.pointCount >= kMinPoints) {
      return path.string();
    }
    const lazgen::LazGenerator generator(fixtureFolder() + "/" + fixture);
    generator.write(path.string(), generator.copiesFor(kMinPoints));
    return path.string();
  } catch (const std::exception& e) {
    problem = e.what();
    return "";
  }
}

void decodeAll(benchmark::State& state, const std::string& fixture, const std::string& name) {
  std::string problem;
  const std::string path = benchFile(fixture, name, problem);
  if (path.empty()) {
    state.SkipWithError(("cannot make the benchmark file: " + problem).c_str());
    return;
  }
  const lazgen::LazFileLayout file = lazgen::readLazFileLayout(path);
  const auto threads = static_cast<unsigned>(state.range(0));
  uint64_t points = 0;
  for (auto _ : state) {
    try {
      laz::LazPointReader reader(path, file.info, file.layout, threads);
      uint64_t checksum = 0;
      while (const uint8_t* record = reader.next()) {
        checksum += record[0];
        ++points;
      }
      benchmark::DoNotOptimize(checksum);
      if (!reader.error().empty()) {
        state.SkipWithError(reader.error().c_str());
        return;
      }
    } catch (const laz::LazError& e) {
      state.SkipWithError((std::string("skipped: ") + e.what()).c_str());
      return;
    }
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
  state.counters["points"] = static_cast<double>(file.layout.pointCount);
}

void PointwiseFormat3(benchmark::State& state) { decodeAll(state, "simple.laz", "laz_decode_bench_f3.laz"); }
void LayeredFormat7(benchmark::State& state) {
  decodeAll(state, "1.2-with-color.copc.laz", "laz_decode_bench_f7.laz");
}

}  // namespace

// Argument: decoding threads (1 = the calling thread only, 0 = one per logical processor).
BENCHMARK(PointwiseFormat3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(LayeredFormat7)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
