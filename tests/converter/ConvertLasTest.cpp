/*
 * Checks convertLasFile and its helpers: the fixed name of each result code, how a stage's
 * percentage is scaled into overall progress, and what a conversion returns and reports when its
 * paths are missing, its input fails to load or the writer rejects the points. Points placed at
 * kOutOfRange make the write fail after loading, so the loading half can be checked on its own.
 */
#include "ConvertLas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LasFiles.h"

namespace veltrax {
namespace {

using test::TempLasFile;

// userData must point at a std::vector<int32_t>, which collects each reported percentage in call
// order.
void recordProgress(void* userData, int32_t percent) {
  static_cast<std::vector<int32_t>*>(userData)->push_back(percent);
}

// Codes 0 down to -7 each have a name; any other value, positive or below -7, falls back to
// Unknown error.
TEST(ResultCodeNames, every_code_has_its_fixed_name) {
  const std::vector<std::pair<int32_t, std::string>> names = {
      {0, "Success"},
      {-1, "Invalid parameter"},
      {-2, "File not found"},
      {-3, "LAS read failed"},
      {-4, "RCS write failed"},
      {-5, "Kit SDK not available (rebuild with kit support)"},
      {-6, "Kit SDK initialization failed"},
      {-7, "Memory allocation failed"},
      {1, "Unknown error"},
      {-8, "Unknown error"},
      {INT32_MIN, "Unknown error"},
  };
  for (const auto& [code, name] : names) EXPECT_EQ(resultCodeName(code), name) << code;
}

// The expectations fit start + percent * span / 100 in integer division: for the range {0, 50}, 3
// gives 150 / 100 = 1 and 99 gives 49; for {50, 50}, 1 still gives 50.
TEST(ScaleProgress, maps_a_stage_percentage_into_the_range) {
  std::vector<int32_t> seen;
  ProgressRange range{recordProgress, &seen, 0, 50};
  for (int32_t p : {0, 1, 2, 3, 99, 100}) scaleProgress(&range, p);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 1, 1, 49, 50}));

  seen.clear();
  ProgressRange upper{recordProgress, &seen, 50, 50};
  for (int32_t p : {0, 1, 100}) scaleProgress(&upper, p);
  EXPECT_EQ(seen, (std::vector<int32_t>{50, 50, 100}));

  // Values above 100 are capped; there is no lower bound.
  seen.clear();
  // 95 would give 10 + 95 = 105, so the cap applies to the scaled value; -50 gives 10 - 50 = -40
  // unchanged.
  ProgressRange wide{recordProgress, &seen, 10, 100};
  for (int32_t p : {95, -50}) scaleProgress(&wide, p);
  EXPECT_EQ(seen, (std::vector<int32_t>{100, -40}));
}

// A null or empty path on either side must be refused with no counts and no progress call.
TEST(ConvertLasFile, refuses_missing_paths_before_any_work) {
  TempLasFile file("in.las");
  file.writeLine(3);
  std::vector<int32_t> seen;
  ConvertOptions options;
  options.progress = recordProgress;
  options.userData = &seen;
  for (const auto& [in, out] : std::vector<std::pair<const char*, const char*>>{
           {nullptr, "out.rcs"}, {"", "out.rcs"}, {file.c_str(), nullptr}, {file.c_str(), ""}}) {
    const ConvertResult r = convertLasFile(in, out, &options);
    EXPECT_EQ(r.code, InvalidParameter);
    EXPECT_EQ(r.pointsRead, 0u);
    EXPECT_EQ(r.pointsConverted, 0u);
  }
  EXPECT_TRUE(seen.empty());
}

// An unopenable path gives FileNotFound; a readable file whose header declares no points gives
// LasReadFailed.
TEST(ConvertLasFile, a_loading_failure_returns_its_code_with_no_counts) {
  const ConvertResult r = convertLasFile("/nonexistent/in.las", "/tmp/out.rcs", nullptr);
  EXPECT_EQ(r.code, FileNotFound);
  EXPECT_EQ(r.pointsRead, 0u);
  EXPECT_EQ(r.pointsConverted, 0u);

  TempLasFile empty("empty.las");
  empty.write(vxsample::LasSampleOptions{}, {});
  EXPECT_EQ(convertLasFile(empty.c_str(), "/tmp/out.rcs", nullptr).code, LasReadFailed);
}

// Points the writer cannot place (beyond its range of coordinates) fail the write after loading.
constexpr double kOutOfRange = 2e10;

TEST(ConvertLasFile, a_writer_failure_keeps_the_read_count_and_stops_progress_at_50) {
  TempLasFile file("in.las");
  file.writeLine(1000, 3, kOutOfRange);
  TempLasFile out("out.rcs");
  std::vector<int32_t> seen;
  ConvertOptions options;
  options.progress = recordProgress;
  options.userData = &seen;

  const std::string outPath = out.path();
  const ConvertResult r = convertLasFile(file.c_str(), outPath.c_str(), &options);
  EXPECT_EQ(r.code, RcsWriteFailed);
  EXPECT_EQ(r.pointsRead, 1000u);
  EXPECT_EQ(r.pointsConverted, 0u);

  // Loading covers 0 to 50 (neighbouring percentages may repeat), ends with 50,
  // then 50 once more; nothing after the writer failed.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  EXPECT_EQ(seen[seen.size() - 2], 50);
  EXPECT_EQ(seen.back(), 50);
  // Loading percentages are mapped into 0 to 50 by integer halving, so 50 and 51 both become 25,
  // hence exactly two.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 25), 2);
}

// 100 points is too few for per-percent reports, so loading gives only its final 100, scaled to
// 50.
TEST(ConvertLasFile, small_files_report_only_the_stage_ends) {
  TempLasFile file("in.las");
  file.writeLine(100, 3, kOutOfRange);
  std::vector<int32_t> seen;
  ConvertOptions options;
  options.progress = recordProgress;
  options.userData = &seen;
  const std::string outPath = file.path() + ".rcs";
  convertLasFile(file.c_str(), outPath.c_str(), &options);
  EXPECT_EQ(seen, (std::vector<int32_t>{50, 50}));
}

// Both runs fail in the writer, so codes and read counts are all that can be compared.
TEST(ConvertLasFile, null_options_mean_colour_and_intensity_without_progress) {
  TempLasFile file("in.las");
  file.writeLine(10, 3, kOutOfRange);
  const std::string outPath = file.path() + ".rcs";
  const ConvertResult withNull = convertLasFile(file.c_str(), outPath.c_str(), nullptr);
  const ConvertOptions defaults;
  const ConvertResult withDefaults = convertLasFile(file.c_str(), outPath.c_str(), &defaults);
  EXPECT_EQ(withNull.code, RcsWriteFailed);
  EXPECT_EQ(withNull.code, withDefaults.code);
  EXPECT_EQ(withNull.pointsRead, 10u);
  EXPECT_EQ(withDefaults.pointsRead, 10u);
}

}  // namespace
}  // namespace veltrax
