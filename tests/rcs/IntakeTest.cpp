/*
 * Tests the intake step. readDataSource pulls each point from the data source, scales it to
 * metres, drops a point that is near the last accepted one, and tracks extents and intensity
 * range. Accepted points are buffered in chunks of 10000, and a buffer that reaches kSpill points
 * is spilled to an intake file while intake goes on. Each intake file is a 4-byte count followed
 * by 40-byte records, and the files are listed in point order; after takeInPoints returns,
 * intakeFileAt waits for each file in turn. Pipeline cases run writeRcsFile end to end and check
 * that a stage error reaches the caller and that a failed write removes only its own temporary
 * files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include "ConverterProbe.h"
#include "FileSizeLimit.h"
#include "KitInTempFolder.h"
#include "OdErrorTypes.h"
#include "StaticModules.h"
#include "SyntheticDataSource.h"
#include "TempPointFiles.h"

namespace {

using Probe = OdRcsConverterProbe;
// Point count at which the intake spills its buffer to a file; several tests build sources of
// kSpill plus a few points to cross it.
constexpr OdUInt32 kSpill = OdPointCloudConverterImpl::kSpillThreshold;

// Fixture that owns one converter over a given source; Pipeline and the parameterised fixtures
// build on it.
class Intake : public KitInTempFolder {
 protected:
  OdPointCloudConverterImpl& converterOver(const OdPointCloudDataSourcePtr& source,
                                           OdRcsWriteSettingsPtr settings = writeSettings()) {
    m_converter.reset(new OdPointCloudConverterImpl(source, settings));
    // Failures are shown on the voxel files and data files.
    Probe::holdNothingInMemory(*m_converter);
    return *m_converter;
  }

  // Reads the source and returns the records of the only intake file.
  std::vector<OdRcsWorkPoint> intakeOf(const OdPointCloudDataSourcePtr& source) {
    OdPointCloudConverterImpl& converter = converterOver(source);
    converter.readDataSource();
    // A source well below kSpill points yields exactly one intake file, written by the final
    // spill.
    EXPECT_EQ(Probe::intakeFiles(converter).size(), 1u);
    const IntakeFileContent content = readIntakeFile(Probe::intakeFiles(converter).at(0));
    // The header count must match the number of records actually in the file.
    EXPECT_EQ(content.count, content.points.size());
    return content.points;
  }

  std::unique_ptr<OdPointCloudConverterImpl> m_converter;
};

// A run of positions and which of them the intake must keep.
struct DuplicateCase {
  const char* name;
  std::vector<OdGePoint3d> points;
  std::vector<int> kept;  // indices of the points that reach the intake file
};
void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class NearDuplicates : public Intake, public ::testing::WithParamInterface<DuplicateCase> {};

// acceptedCount and the file must agree, and the kept points must appear in source order.
TEST_P(NearDuplicates, only_points_near_the_previous_accepted_one_are_dropped) {
  const DuplicateCase& c = GetParam();
  const std::vector<OdRcsWorkPoint> written = intakeOf(SyntheticDataSource::ofPositions(c.points));
  EXPECT_EQ(Probe::acceptedCount(*m_converter), c.kept.size());
  ASSERT_EQ(written.size(), c.kept.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    const OdGePoint3d& expected = c.points[static_cast<std::size_t>(c.kept[i])];
    EXPECT_EQ(written[i].x, expected.x) << i;
    EXPECT_EQ(written[i].y, expected.y) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Intake, NearDuplicates,
    ::testing::Values(
        DuplicateCase{"equal_consecutive", {{1, 2, 3}, {1, 2, 3}}, {0}},
        DuplicateCase{"equal_with_another_between", {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}, {0, 1, 2}},
        DuplicateCase{"repeated_origin", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2, 3}},
        DuplicateCase{"repeated_within_origin_tolerance", {{1e-11, 0, 0}, {1e-11, 0, 0}, {0, 1e-11, 0}}, {0, 1, 2}},
        DuplicateCase{"exactly_the_limit_is_kept", {{0, 0, 0}, {0.0005, 0, 0}, {0.0005, 0.0005, 0}}, {0, 1, 2}},
        DuplicateCase{"closer_than_the_limit", {{10, 10, 10}, {10.0004, 10, 10}}, {0}},
        DuplicateCase{"farther_than_the_limit", {{10, 10, 10}, {10, 10.0006, 10}}, {0, 1}},
        DuplicateCase{"compared_with_the_last_accepted_only",
                      {{10, 0, 0}, {10.0004, 0, 0}, {10.0008, 0, 0}, {10.0008, 0, 0}}, {0, 2}}),
    [](const ::testing::TestParamInfo<DuplicateCase>& info) { return std::string(info.param.name); });

TEST_F(Intake, three_points_make_a_124_byte_intake_file_of_work_points) {
  OdPointCloudConverterImpl& converter = converterOver(SyntheticDataSource::of(
      {sourcePoint(1, 2, 3, 7.5f, 0x11223344u), sourcePoint(-1, 0.5, 8, 0.0f, 0x00000000u),
       sourcePoint(4, 5, 6, 1e6f, 0xFFFFFFFFu)}));
  converter.readDataSource();
  ASSERT_EQ(Probe::intakeFiles(converter).size(), 1u);
  const OdString& path = Probe::intakeFiles(converter).at(0);
  const std::string bytes = bytesOf(path);
  // 4 + 3 × 40 = 124: a 4-byte little-endian point count, then one 40-byte record per point.
  ASSERT_EQ(bytes.size(), 124u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x00\x00\x00", 4));
  for (int record = 0; record < 3; ++record) {
    const std::string zeros(4, '\0');
    // Bytes 24 to 27 and 36 to 39 of each record must be written as zeros.
    EXPECT_EQ(bytes.substr(4 + 40 * record + 24, 4), zeros) << "normal index and spare, record " << record;
    EXPECT_EQ(bytes.substr(4 + 40 * record + 36, 4), zeros) << "reserved, record " << record;
  }
  const IntakeFileContent content = readIntakeFile(path);
  EXPECT_EQ(content.points[0].color, 0x11223344u);  // the source's alpha stays until distribution
  EXPECT_EQ(content.points[0].intensity, 7.5f);
  EXPECT_EQ(content.points[1].x, -1.0);
  EXPECT_EQ(content.points[2].intensity, 1e6f);
  // Reading to the end spills the last buffered points, which leaves the buffer empty.
  EXPECT_TRUE(Probe::pointBuffer(converter).isEmpty());
}

// The source gives positions only, so colour and intensity keep their defaults.
TEST_F(Intake, untouched_colour_and_intensity_stay_white_and_255) {
  const std::vector<OdRcsWorkPoint> written = intakeOf(SyntheticDataSource::ofPositions({{1, 2, 3}}));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(written[0].intensity, 255.0f);
}

TEST_F(Intake, step_that_delivers_no_point_is_skipped_and_not_counted) {
  auto* source = new SyntheticDataSource(3, [](OdUInt64 i, OdRcsSourcePoint& point) {
    point.x = static_cast<double>(i + 1);
    // Index 1 is reported as not delivered, so only indices 0 and 2 reach the file.
    return i != 1;
  });
  const OdPointCloudDataSourcePtr holder(source);
  const std::vector<OdRcsWorkPoint> written = intakeOf(holder);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].x, 1.0);
  EXPECT_EQ(written[1].x, 3.0);
  EXPECT_EQ(Probe::acceptedCount(*m_converter), 2u);
  EXPECT_EQ(source->unitQueries(), 2);  // once per delivered point
}

// A units code of the source and the factor that turns its positions into metres.
struct UnitCase {
  OdInt32 code;
  double factor;
};
void PrintTo(const UnitCase& c, std::ostream* os) { *os << "units " << c.code << ", factor " << c.factor; }

class UnitScaling : public Intake, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(UnitScaling, positions_are_scaled_to_metres_and_nothing_else_changes) {
  const double factor = GetParam().factor;
  const std::vector<OdRcsWorkPoint> written =
      intakeOf(SyntheticDataSource::of({sourcePoint(1, 2, 3, 42.0f, 0x80402010u)}, GetParam().code));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].x, 1 * factor);
  EXPECT_EQ(written[0].y, 2 * factor);
  EXPECT_EQ(written[0].z, 3 * factor);
  EXPECT_EQ(written[0].color, 0x80402010u);
  EXPECT_EQ(written[0].intensity, 42.0f);
}

// Code -1, which is not one of the other listed codes, leaves positions as they are.
INSTANTIATE_TEST_SUITE_P(Intake, UnitScaling,
                         ::testing::Values(UnitCase{0, 0.001}, UnitCase{1, 0.01}, UnitCase{2, 1.0},
                                           UnitCase{3, 0.0254}, UnitCase{4, 0.3048},
                                           UnitCase{5, 0.3048006096012192}, UnitCase{6, 1.0},
                                           UnitCase{-1, 1.0}),
                         [](const ::testing::TestParamInfo<UnitCase>& info) {
                           // Names use the case index, since a name made from code -1 would
                           // contain '-', which gtest does not allow in test names.
                           return "code_" + std::to_string(info.index);
                         });

TEST_F(Intake, foot_units_give_the_expected_metres) {
  const std::vector<OdRcsWorkPoint> written =
      intakeOf(SyntheticDataSource::of({sourcePoint(1, 2, 3)}, kRcsUnitsFoot));
  // EXPECT_DOUBLE_EQ rather than exact equality: 2 × 0.3048 and 3 × 0.3048 need not round to the
  // same doubles as the literals 0.6096 and 0.9144.
  EXPECT_DOUBLE_EQ(written.at(0).x, 0.3048);
  EXPECT_DOUBLE_EQ(written.at(0).y, 0.6096);
  EXPECT_DOUBLE_EQ(written.at(0).z, 0.9144);
}

TEST_F(Intake, empty_source_fails_before_any_file_even_with_points_behind_it) {
  auto* source = new SyntheticDataSource(2, [](OdUInt64, OdRcsSourcePoint& point) {
    point.x = 1.0;
    return true;
  });
  // The source reports no points though its generator would give two; readDataSource fails on the
  // reported count before it writes any file.
  source->setReportedCount(0);
  OdPointCloudConverterImpl& converter = converterOver(OdPointCloudDataSourcePtr(source));
  try {
    converter.readDataSource();
    FAIL() << "an empty source was read";
  } catch (const OdError& error) {
    EXPECT_EQ(error.description(), OdString(L"Point cloud data source is empty!"));
  }
  EXPECT_TRUE(tempFiles().empty());

  // A null source fails as well.
  OdPointCloudConverterImpl& noSource = converterOver(OdPointCloudDataSourcePtr());
  EXPECT_THROW(noSource.readDataSource(), OdError);
}

TEST_F(Intake, intensity_range_and_extents_cover_the_accepted_points) {
  // The second point repeats the first's position and is dropped, so its intensity 100 never
  // reaches the range; the NaN point is accepted and widens the extents, but leaves the range at
  // 3..5.
  OdPointCloudConverterImpl& converter = converterOver(SyntheticDataSource::of(
      {sourcePoint(1, 1, 1, 5.0f), sourcePoint(1, 1, 1, 100.0f),  // dropped: its intensity is not seen
       sourcePoint(-3, 2, 7, std::numeric_limits<float>::quiet_NaN()), sourcePoint(2, -4, 0.5, 3.0f)}));
  converter.readDataSource();
  EXPECT_EQ(Probe::acceptedCount(converter), 3u);
  EXPECT_EQ(Probe::maxIntensity(converter), 5.0f);
  EXPECT_EQ(Probe::minIntensity(converter), 3.0f);
  EXPECT_EQ(Probe::extents(converter).minPoint(), OdGePoint3d(-3, -4, 0.5));
  EXPECT_EQ(Probe::extents(converter).maxPoint(), OdGePoint3d(2, 2, 7));
}

// With a single accepted point, both ends of the range and both corners of the extents come from
// that point.
TEST_F(Intake, first_accepted_point_sets_both_ends_of_the_intensity_range) {
  OdPointCloudConverterImpl& converter = converterOver(SyntheticDataSource::of({sourcePoint(1, 1, 1, 12.5f)}));
  converter.readDataSource();
  EXPECT_EQ(Probe::maxIntensity(converter), 12.5f);
  EXPECT_EQ(Probe::minIntensity(converter), 12.5f);
  EXPECT_EQ(Probe::extents(converter).minPoint(), OdGePoint3d(1, 1, 1));
  EXPECT_EQ(Probe::extents(converter).maxPoint(), OdGePoint3d(1, 1, 1));
}

// Chunks hold 10000 records each: 10001 points fill one chunk and put one record in a second,
// whose x is 10000 × 0.001 = 10.
TEST_F(Intake, ten_thousand_and_one_buffered_points_take_two_chunks) {
  OdPointCloudConverterImpl& converter = converterOver(SyntheticDataSource::ofPositions({}));
  for (int i = 0; i < 10001; ++i) {
    OdRcsSourcePoint point = sourcePoint(i * 0.001, 0, 0);
    converter.acceptPoint(point);
  }
  const OdRcsSourcePointChunkList& buffer = Probe::pointBuffer(converter);
  EXPECT_EQ(buffer.numChunks(), 2u);
  EXPECT_EQ(buffer.total(), 10001u);
  EXPECT_EQ(buffer.firstChunk()->used, 10000u);
  EXPECT_EQ(buffer.lastChunk()->used, 1u);
  EXPECT_EQ(buffer.lastChunk()->records()[0].x, 10.0);
}

// A spill empties the buffer but keeps its chunks for the points that follow; the intake file
// holds each run of points in the order it was buffered.
TEST_F(Intake, points_after_a_spill_reuse_the_buffer_chunks_and_each_file_holds_its_own) {
  OdPointCloudConverterImpl& converter = converterOver(SyntheticDataSource::ofPositions({}));
  auto add = [&converter](int first, int count) {
    for (int i = first; i < first + count; ++i) {
      OdRcsSourcePoint point = sourcePoint(i * 0.001, 1, 2);
      converter.acceptPoint(point);
    }
  };
  // 250001 points fill 25 chunks and put one record in a 26th.
  add(0, 250001);
  const OdRcsSourcePointChunkList& buffer = Probe::pointBuffer(converter);
  // Kept only as an address to compare with later.
  const void* const firstChunk = buffer.firstChunk();
  converter.spillPointsToTempFile();
  EXPECT_TRUE(buffer.isEmpty());
  // The spill leaves the buffer with no chunks in use.
  EXPECT_EQ(buffer.numChunks(), 0u);
  add(250001, 10);
  EXPECT_EQ(buffer.numChunks(), 1u);
  // The next points go into a chunk that the spill handed back: the same one that came first
  // before.
  EXPECT_EQ(static_cast<const void*>(buffer.firstChunk()), firstChunk);
  converter.spillPointsToTempFile();

  const OdArray<OdString>& files = Probe::intakeFiles(converter);
  ASSERT_EQ(files.size(), 2u);
  const IntakeFileContent big = readIntakeFile(files[0]);
  ASSERT_EQ(big.count, 250001u);
  ASSERT_EQ(big.points.size(), 250001u);
  // Spot checks every 4999th record, and the last one below, to confirm the file kept buffer order
  // across chunks.
  for (int i = 0; i < 250001; i += 4999) EXPECT_EQ(big.points[i].x, i * 0.001) << i;
  EXPECT_EQ(big.points.back().x, 250000 * 0.001);
  const IntakeFileContent small = readIntakeFile(files[1]);
  ASSERT_EQ(small.count, 10u);
  ASSERT_EQ(small.points.size(), 10u);
  EXPECT_EQ(small.points[0].x, 250001 * 0.001);
  EXPECT_EQ(small.points[9].x, 250010 * 0.001);
}

TEST_F(Intake, spill_that_cannot_write_every_record_fails_and_keeps_the_buffer) {
  OdPointCloudConverterImpl& converter = converterOver(SyntheticDataSource::ofPositions({}));
  for (int i = 0; i < 3; ++i) {
    OdRcsSourcePoint point = sourcePoint(i, 0, 0);
    converter.acceptPoint(point);
  }
  // The file would take 124 bytes.
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(100, [&converter] { converter.spillPointsToTempFile(); }),
            eFileWriteError);
  // Under the 100-byte cap the spill fails, no file is listed, and all three points stay buffered.
  EXPECT_TRUE(Probe::intakeFiles(converter).isEmpty());
  EXPECT_EQ(Probe::pointBuffer(converter).total(), 3u);
}

// Distinct points 1 mm apart along x.
OdPointCloudDataSourcePtr line(OdUInt64 count) {
  // Points 1 mm apart, so none is dropped as a near duplicate.
  return SyntheticDataSource::create(count, [](OdUInt64 i, OdRcsSourcePoint& point) {
    point.x = static_cast<double>(i) * 0.001;
    return true;
  });
}

// kSpill points spill once when the buffer fills; the final spill at the end of the source still
// writes a file, holding a count of 0 and no records.
TEST_F(Intake, exactly_two_million_points_spill_once_and_leave_an_empty_last_file) {
  OdPointCloudConverterImpl& converter = converterOver(line(kSpill));
  converter.readDataSource();
  EXPECT_EQ(Probe::acceptedCount(converter), kSpill);
  const OdArray<OdString>& files = Probe::intakeFiles(converter);
  ASSERT_EQ(files.size(), 2u);
  // A 4-byte count plus 40 bytes per record.
  EXPECT_EQ(sizeOf(files[0]), 4u + 40u * kSpill);
  EXPECT_EQ(readIntakeFile(files[1]).count, 0u);
  EXPECT_EQ(sizeOf(files[1]), 4u);
  EXPECT_TRUE(Probe::pointBuffer(converter).isEmpty());
  EXPECT_EQ(tempFiles().size(), 2u);
}

// Full buffers are spilled while the next ones fill, more of them than are written at once:
// the files still come in the order of the points.
// The buffers after the first fill chunks the spills have written and handed back: every record of
// every file is the point taken in at its place, none left over from the chunk's earlier use.
TEST_F(Intake, spills_made_while_intake_goes_on_list_their_files_in_point_order) {
  // Three full buffers must outnumber the spills that can run at once, so at least one buffer
  // reuses chunks that a finished spill handed back, and the record check covers that reuse.
  static_assert(OdPointCloudConverterImpl::kSpillsInFlight < 3, "three full buffers reuse a spill's place");
  // 3 × kSpill + 3 points give three full files and a last file of 3 points.
  OdPointCloudConverterImpl& converter = converterOver(line(3 * OdUInt64(kSpill) + 3));
  converter.readDataSource();
  const OdArray<OdString>& files = Probe::intakeFiles(converter);
  ASSERT_EQ(files.size(), 4u);
  const OdUInt64 firsts[] = {0, kSpill, 2 * OdUInt64(kSpill), 3 * OdUInt64(kSpill)};
  const OdUInt32 counts[] = {kSpill, kSpill, kSpill, 3};
  for (int f = 0; f < 4; ++f) {
    const IntakeFileContent content = readIntakeFile(files[f]);
    ASSERT_EQ(content.count, counts[f]) << f;
    ASSERT_EQ(content.points.size(), counts[f]) << f;
    // Every record is checked, since a reused chunk would show a stale x from its earlier points.
    for (OdUInt32 i = 0; i < counts[f]; ++i)
      ASSERT_EQ(content.points[i].x, static_cast<double>(firsts[f] + i) * 0.001) << "file " << f << " record " << i;
  }
  EXPECT_EQ(tempFiles().size(), 4u);
}

// A spill that fails while intake goes on fails the intake, and its file is not listed.
TEST_F(Intake, spill_failing_while_intake_goes_on_fails_the_intake) {
  // kSpill + 10 points: the first spill, made while intake goes on, cannot fit under the 1000-byte
  // cap, and readDataSource raises its error.
  OdPointCloudConverterImpl& converter = converterOver(line(OdUInt64(kSpill) + 10));
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(1000, [&converter] { converter.readDataSource(); }), eFileWriteError);
  // The failed spill's file is not listed.
  EXPECT_TRUE(Probe::intakeFiles(converter).isEmpty());
}

TEST_F(Intake, equal_points_either_side_of_a_spill_are_both_kept) {
  OdPointCloudConverterImpl& converter =
      converterOver(SyntheticDataSource::create(kSpill + 1, [](OdUInt64 i, OdRcsSourcePoint& point) {
        // Point kSpill repeats point kSpill - 1, which is already in the spilled file, and both
        // must be kept: the near-duplicate check does not reach across a spill.
        point.x = static_cast<double>(i < kSpill ? i : kSpill - 1) * 0.001;
        return true;
      }));
  converter.readDataSource();
  EXPECT_EQ(Probe::acceptedCount(converter), kSpill + 1u);
  const OdArray<OdString>& files = Probe::intakeFiles(converter);
  ASSERT_EQ(files.size(), 2u);
  const IntakeFileContent last = readIntakeFile(files[1]);
  ASSERT_EQ(last.count, 1u);
  EXPECT_EQ(last.points[0].x, (kSpill - 1) * 0.001);
}

// The conversion's intake returns with the last spills still being written; the next stage asks
// for each file in turn and gets the files readDataSource lists, in point order.
TEST_F(Intake, files_asked_for_one_at_a_time_come_in_point_order_as_each_is_written) {
  OdPointCloudConverterImpl& converter = converterOver(line(3 * OdUInt64(kSpill) + 3));
  // takeInPoints can return while spills are still being written; intakeFileAt(f) gives file f
  // once it is complete.
  converter.takeInPoints();
  const OdUInt64 firsts[] = {0, kSpill, 2 * OdUInt64(kSpill), 3 * OdUInt64(kSpill)};
  const OdUInt32 counts[] = {kSpill, kSpill, kSpill, 3};
  for (std::size_t f = 0; f < 4; ++f) {
    const OdString path = converter.intakeFileAt(f);
    ASSERT_FALSE(path.isEmpty()) << f;
    const IntakeFileContent content = readIntakeFile(path);
    ASSERT_EQ(content.count, counts[f]) << f;
    ASSERT_EQ(content.points.size(), counts[f]) << f;
    EXPECT_EQ(content.points.front().x, static_cast<double>(firsts[f]) * 0.001) << f;
    EXPECT_EQ(content.points.back().x, static_cast<double>(firsts[f] + counts[f] - 1) * 0.001) << f;
  }
  // Past the last file, intakeFileAt gives an empty name.
  EXPECT_TRUE(converter.intakeFileAt(4).isEmpty());
  EXPECT_EQ(Probe::intakeFiles(converter).size(), 4u);
  EXPECT_EQ(tempFiles().size(), 4u);
}

// A spill that fails after the intake has returned fails the stage that asks for its file; the
// last file, written after it, goes too, and nothing is listed.
TEST_F(Intake, spill_failing_after_the_intake_returned_fails_the_stage_asking_for_its_file) {
  OdPointCloudConverterImpl& converter = converterOver(line(OdUInt64(kSpill) + 10));
  // Both calls run under the cap, since the last spills may still be written after takeInPoints
  // has returned.
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(1000,
                                           [&converter] {
                                             converter.takeInPoints();
                                             converter.intakeFileAt(0);
                                           }),
            eFileWriteError);
  EXPECT_TRUE(Probe::intakeFiles(converter).isEmpty());
  // After the failure no file is listed, so asking again gives an empty name.
  EXPECT_TRUE(converter.intakeFileAt(0).isEmpty());
}

// The stage order and the error handed to the caller; the voxel stage loads "ThreadPool" by name.
class Pipeline : public Intake {
 protected:
  // Registers the static modules before the base set-up runs, so the voxel stage can find
  // ThreadPool when writeRcsFile reaches it.
  void SetUp() override {
    odrxInitStaticModuleMap(staticModuleTable);
    Intake::SetUp();
  }
};

TEST_F(Pipeline, stage_error_reaches_the_caller_as_a_plain_copy) {
  const OdError_FileNotFound original(OdString(L"/missing/input.las"));
  OdPointCloudConverterImpl& converter =
      converterOver(SyntheticDataSource::create(3, [&original](OdUInt64 i, OdRcsSourcePoint&) -> bool {
        // The source throws a derived OdError while giving point 1.
        if (i == 1) throw original;
        return true;
      }));
  try {
    converter.writeRcsFile(OdString(folder() + "/out.rcs", CP_UTF_8), false);
    FAIL() << "the stage error was lost";
  } catch (const OdError& error) {
    // typeid of a caught reference gives its dynamic type, so this shows the caller gets a plain
    // OdError and not the derived class; code and description carry over.
    EXPECT_EQ(typeid(error), typeid(OdError));
    EXPECT_EQ(error.code(), eFileNotFound);
    EXPECT_EQ(error.description(), original.description());
  }
  EXPECT_TRUE(tempFiles().empty());  // the failure came before the first spill
}

// An exception that is not an OdError reaches the caller as its own type.
TEST_F(Pipeline, other_exceptions_pass_unchanged) {
  OdPointCloudConverterImpl& converter = converterOver(SyntheticDataSource::create(
      1, [](OdUInt64, OdRcsSourcePoint&) -> bool { throw std::runtime_error("reader broke"); }));
  EXPECT_THROW(converter.writeRcsFile(OdString(folder() + "/out.rcs", CP_UTF_8), false), std::runtime_error);
}

// A source with no points fails with eExtendedError and the empty-source message, and no file is
// written.
TEST_F(Pipeline, empty_source_stops_the_write_with_its_message) {
  OdPointCloudConverterImpl& converter = converterOver(SyntheticDataSource::ofPositions({}));
  try {
    converter.writeRcsFile(OdString(folder() + "/out.rcs", CP_UTF_8), false);
    FAIL();
  } catch (const OdError& error) {
    EXPECT_EQ(error.code(), eExtendedError);
    EXPECT_EQ(error.description(), OdString(L"Point cloud data source is empty!"));
  }
  EXPECT_TRUE(tempFiles().empty());
}

// A failed write removes every temporary file it made.
TEST_F(Pipeline, failed_octree_stage_removes_the_intake_files_and_runs_nothing_after) {
  // 2e10 is outside the bounds the octree stage accepts: intake succeeds with one file, and
  // buildOctree fails with the scan bounds error.
  OdPointCloudConverterImpl& converter = converterOver(SyntheticDataSource::ofPositions({{1, 2, 3}, {2e10, 0, 0}}));
  try {
    converter.writeRcsFile(OdString(folder() + "/out.rcs", CP_UTF_8), false);
    FAIL();
  } catch (const OdError& error) {
    EXPECT_EQ(error.description(), OdString(L"Scan bounds error!"));
  }
  ASSERT_EQ(Probe::intakeFiles(converter).size(), 1u);
  // The list still names the intake file, but the file itself has been removed.
  EXPECT_FALSE(exists(Probe::intakeFiles(converter)[0]));
  EXPECT_TRUE(tempFiles().empty());
  // No root is left after the octree stage fails.
  EXPECT_EQ(Probe::root(converter), nullptr);
}

// A later stage that fails while spills are still being written waits for them, lists every file
// the intake wrote, in point order, and removes them all.
TEST_F(Pipeline, failed_octree_stage_lists_and_removes_the_files_still_being_written_when_it_failed) {
  OdPointCloudConverterImpl& converter =
      converterOver(SyntheticDataSource::create(OdUInt64(kSpill) + 2, [](OdUInt64 i, OdRcsSourcePoint& point) {
        // Points 0 to kSpill - 1 fill the first spill; points kSpill and kSpill + 1 go to the last
        // file, and the 2e10 point fails the octree stage.
        point.x = i == kSpill + 1 ? 2e10 : static_cast<double>(i) * 0.001;
        return true;
      }));
  try {
    converter.writeRcsFile(OdString(folder() + "/out.rcs", CP_UTF_8), false);
    FAIL();
  } catch (const OdError& error) {
    EXPECT_EQ(error.description(), OdString(L"Scan bounds error!"));
  }
  const OdArray<OdString>& files = Probe::intakeFiles(converter);
  // Both files are listed under different names, and both have been removed.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0], files[1]);
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(Pipeline, data_source_is_let_go_once_its_points_are_in_the_intake_files) {
  // Tracks whether the source's generator, which holds a copy of alive, still exists.
  std::weak_ptr<int> sourceAlive;
  {
    // Leaving this block drops the local pointer, so only the generator's copy keeps the int
    // alive.
    auto alive = std::make_shared<int>(0);
    sourceAlive = alive;
    // The second point is out of range: the octree stage fails right after intake.
    converterOver(SyntheticDataSource::create(2, [alive](OdUInt64 i, OdRcsSourcePoint& point) {
      point.x = i == 0 ? 1.0 : 2e10;
      return true;
    }));
  }
  // Before the write, the converter still holds the source.
  EXPECT_FALSE(sourceAlive.expired());
  EXPECT_THROW(m_converter->writeRcsFile(OdString(folder() + "/out.rcs", CP_UTF_8), false), OdError);
  EXPECT_EQ(Probe::intakeFiles(*m_converter).size(), 1u);
  EXPECT_TRUE(tempFiles().empty());
  // After the write the converter has let the source go, which destroyed the generator and its
  // copy of alive.
  EXPECT_TRUE(Probe::dataSource(*m_converter).isNull());
  EXPECT_TRUE(sourceAlive.expired()) << "the data source outlived the intake";
}

TEST_F(Pipeline, failure_during_intake_removes_the_files_already_spilled) {
  OdPointCloudConverterImpl& converter =
      converterOver(SyntheticDataSource::create(kSpill + 10, [](OdUInt64 i, OdRcsSourcePoint& point) -> bool {
        // Throws after the first spill of kSpill points, so one intake file exists when intake
        // fails, and writeRcsFile must remove it.
        if (i == kSpill + 5) throw OdError(eOutOfMemory);
        point.x = static_cast<double>(i) * 0.001;
        return true;
      }));
  try {
    converter.writeRcsFile(OdString(folder() + "/out.rcs", CP_UTF_8), false);
    FAIL();
  } catch (const OdError& error) {
    EXPECT_EQ(error.code(), eOutOfMemory);
  }
  ASSERT_EQ(Probe::intakeFiles(converter).size(), 1u);
  EXPECT_TRUE(tempFiles().empty());
}

// A gently curved 100 x 100 grid, 5 cm apart, over a few voxels.
void surfacePoint(OdUInt64 i, OdRcsSourcePoint& point) {
  // x steps through 100 columns and y through 100 rows, 5 cm apart; z varies by up to 0.36 over a
  // cycle of 37, and intensity over 0..199.
  point.x = 500.0 + 0.05 * static_cast<double>(i % 100);
  point.y = 800.0 + 0.05 * static_cast<double>(i / 100);
  point.z = 20.0 + 0.01 * static_cast<double>(i % 37);
  point.intensity = static_cast<float>(i % 200);
}

OdPointCloudDataSourcePtr surface() {
  // 10000 points, one for each grid node.
  return SyntheticDataSource::create(10000, [](OdUInt64 i, OdRcsSourcePoint& point) {
    surfacePoint(i, point);
    return true;
  });
}

// Holds up the thread that lets go of it last until the test lets it on.
class Pause {
 public:
  // Marks the pause as reached and then blocks until resume(), so whichever thread drops the last
  // shared_ptr waits inside this destructor.
  ~Pause() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_reached = true;
    m_changed.notify_all();
    m_changed.wait(guard, [this] { return m_resume; });
  }
  // Waits until a thread is held, then returns; resume() lets it on.
  void waitUntilReached() {
    std::unique_lock<std::mutex> guard(m_lock);
    // Blocks the test thread until a destructor has started.
    m_changed.wait(guard, [this] { return m_reached; });
  }
  // Lets the blocked destructor finish; the Pause is freed then, so it must not be used
  // afterwards.
  void resume() {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_resume = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  // Set by the destructor; waitUntilReached waits for it.
  bool m_reached = false;
  // Set by resume; the destructor waits for it.
  bool m_resume = false;
};

// Two writes at once in one process: the one that fails removes its own temporary files and never
// those of the write beside it, which goes on to its scan. That write is held while its intake file
// exists: when it lets go of its data source, which its points have left for that file.
TEST_F(Pipeline, a_failed_write_removes_its_own_files_and_not_those_of_a_write_beside_it) {
  // The generator's lambda copies held, so the Pause lives as long as the long write's data
  // source.
  auto held = std::shared_ptr<Pause>(new Pause);
  // Raw pointer for the test thread; it stays valid until resume() lets the destructor finish.
  Pause* const pause = held.get();
  OdPointCloudConverterImpl longWrite(SyntheticDataSource::create(10000,
                                                                  [held](OdUInt64 i, OdRcsSourcePoint& point) {
                                                                    surfacePoint(i, point);
                                                                    return true;
                                                                  }),
                                      writeSettings());
  // Drops the test's reference, so the generator's copy is the last one, and the thread that
  // releases the source runs ~Pause.
  held.reset();
  std::exception_ptr longFailure;
  std::thread beside([&] {
    try {
      longWrite.writeRcsFile(OdString(folder() + "/long.rcs", CP_UTF_8), true);
    } catch (...) {
      longFailure = std::current_exception();
    }
  });
  // Returns once the long write has let its source go, with its intake file on disk.
  pause->waitUntilReached();
  ASSERT_EQ(tempFiles().size(), 1u) << "the held write's intake file";
  const std::vector<std::string> heldFiles = tempFiles();

  // converterOver stores this converter in m_converter; longWrite is a separate local converter.
  OdPointCloudConverterImpl& failing = converterOver(SyntheticDataSource::ofPositions({{1, 2, 3}, {2e10, 0, 0}}));
  EXPECT_THROW(failing.writeRcsFile(OdString(folder() + "/short.rcs", CP_UTF_8), false), OdError);
  // The failed write removed its own intake file and left the held write's file in place.
  EXPECT_EQ(tempFiles(), heldFiles) << "only the failed write's own intake file went";

  pause->resume();
  beside.join();
  EXPECT_FALSE(longFailure) << "the write beside the failed one lost its files";
  // Once resumed, the long write finished and removed its own temporary files, leaving only its
  // RCS file.
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"long.rcs"});
}

// Runs the write with true (parallel) and with false (in list order).
class PipelineWrite : public Pipeline, public ::testing::WithParamInterface<bool> {};

TEST_P(PipelineWrite, successful_write_leaves_the_rcs_file_and_no_temporary_file) {
  OdPointCloudConverterImpl& converter = converterOver(surface());
  converter.writeRcsFile(OdString(folder() + "/out.rcs", CP_UTF_8), GetParam());
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"out.rcs"});
  // The RCS file must be larger than 8 bytes per source point.
  EXPECT_GT(sizeOf(OdString(folder() + "/out.rcs", CP_UTF_8)), 10000u * 8);
  EXPECT_GT(Probe::voxels(converter).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, PipelineWrite, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "parallel" : "in_list_order");
                         });

TEST_F(Pipeline, failed_voxel_build_leaves_unbuilt_voxel_files_and_built_data_files) {
  OdPointCloudConverterImpl& converter = converterOver(surface());
  converter.readDataSource();
  converter.buildOctree();
  const std::vector<OdRcsNodeOfMainOctree*> voxels(Probe::voxels(converter).begin(), Probe::voxels(converter).end());
  ASSERT_GE(voxels.size(), 4u);
  std::vector<OdString> voxelFiles;
  for (const OdRcsNodeOfMainOctree* voxel : voxels) voxelFiles.push_back(voxel->filePath());
  // Deleting the third voxel file makes the build of that voxel fail.
  odrcsDeleteTempFile(voxelFiles[2]);

  // With false the voxels are built in list order: voxels 0 and 1 are built before voxel 2 fails,
  // and the rest are never reached.
  EXPECT_THROW(converter.processVoxels(false), OdError);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_FALSE(exists(voxelFiles[i])) << i;
    // A built voxel's path names its data file, not its old voxel file.
    EXPECT_NE(voxels[i]->filePath(), voxelFiles[i]) << i;
    EXPECT_TRUE(exists(voxels[i]->filePath())) << "data file of voxel " << i;
  }
  for (std::size_t i = 3; i < voxels.size(); ++i) EXPECT_TRUE(exists(voxelFiles[i])) << i;
  // Two data files plus the voxel files of voxels 3 onward: 2 + (n - 3) = n - 1.
  EXPECT_EQ(tempFiles().size(), voxels.size() - 1);
}

}  // namespace
