// Files the reader must refuse at open, each with one line naming the file and the problem.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LasFormat.h"
#include "LasSampleWriter.h"
#include "LasTestSupport.h"
#include "LittleEndian.h"

namespace las::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A valid three-point file of LAS 1.minor in the given format, as bytes.
Bytes sampleFile(const ScratchDir& dir, uint8_t minor, uint8_t format) {
  // Written as base.las in the scratch directory and read back, so each case damages its own fresh
  // copy of three points.
  vxsample::LasSampleOptions options;
  options.versionMinor = minor;
  options.pointFormat = format;
  const std::string path = dir.file("base.las");
  vxsample::writeLasSample(path, options, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  return readBytes(path);
}

// One refusal case: how to build the base file, how to damage its bytes and the exact message
// expected.
struct OpenFailure {
  const char* name;
  uint8_t minor;
  uint8_t format;
  std::function<void(Bytes&)> damage;
  const char* expected;  // the line after "<path>: "
};

// Sizes follow from the undamaged base: with minor 2 and format 3 the header is 227 bytes and each
// record 34, so three points make 227 + 3 × 34 = 329 bytes and the beyond-file case writes 330.
// 0x83 and 0x43 are format 3 with bit 7 or bit 6 set; 1 << 63 is one above the largest int64_t.
const OpenFailure kOpenFailures[] = {
    {"text_signature", 2, 3, [](Bytes& b) { std::copy_n("XXXX", 4, b.begin()); },
     "not a LAS file (signature 'XXXX')"},
    {"binary_signature", 2, 3, [](Bytes& b) { b[0] = 0; b[3] = 0xFF; },
     "not a LAS file (signature '\\x00AS\\xFF')"},
    {"empty_file", 2, 3, [](Bytes& b) { b.clear(); }, "not a LAS file (only 0 bytes)"},
    {"header_cut_before_legacy_end", 2, 3, [](Bytes& b) { b.resize(100); },
     "truncated header (100 of at least 227 bytes)"},
    {"header_cut_inside_1_4_fields", 4, 6, [](Bytes& b) { b.resize(300); },
     "truncated header (300 of 375 bytes)"},
    {"header_size_too_small_for_1_4", 4, 6, [](Bytes& b) { writeU16(&b[hdr::kHeaderSize], 227); },
     "header size 227 too small for LAS 1.4 (needs 375)"},
    {"header_size_too_small_for_1_3", 3, 3, [](Bytes& b) { writeU16(&b[hdr::kHeaderSize], 227); },
     "header size 227 too small for LAS 1.3 (needs 235)"},
    {"major_version_2", 2, 3, [](Bytes& b) { b[hdr::kVersionMajor] = 2; },
     "unsupported LAS version 2.2"},
    {"point_offset_inside_header", 2, 3, [](Bytes& b) { writeU32(&b[hdr::kPointDataOffset], 200); },
     "point data offset 200 lies before the end of the header (227)"},
    {"point_offset_beyond_file", 2, 3,
     [](Bytes& b) { writeU32(&b[hdr::kPointDataOffset], static_cast<uint32_t>(b.size() + 1)); },
     "point data offset 330 lies beyond the end of the file (329 bytes)"},
    {"record_length_short_for_format_3", 2, 3, [](Bytes& b) { writeU16(&b[hdr::kRecordLength], 28); },
     "point record length 28 too small for point format 3 (needs 34)"},
    {"record_length_short_for_format_10", 4, 10, [](Bytes& b) { writeU16(&b[hdr::kRecordLength], 66); },
     "point record length 66 too small for point format 10 (needs 67)"},
    {"point_format_11", 4, 10, [](Bytes& b) { b[hdr::kPointFormat] = 11; }, "unknown point format 11"},
    {"point_format_63", 2, 3, [](Bytes& b) { b[hdr::kPointFormat] = 63; }, "unknown point format 63"},
    {"compression_bit_7_without_laszip_vlr", 2, 3, [](Bytes& b) { b[hdr::kPointFormat] = 0x83; },
     "point data marked as compressed but the LASzip VLR is missing"},
    {"compression_bit_6_without_laszip_vlr", 2, 3, [](Bytes& b) { b[hdr::kPointFormat] = 0x43; },
     "point data marked as compressed but the LASzip VLR is missing"},
    {"point_count_beyond_int64", 4, 6, [](Bytes& b) { writeU64(&b[hdr::kPointCount], 1ull << 63); },
     "point count 9223372036854775808 is out of range"},
};

// Lets gtest print a case by its name, since the struct holds a std::function it could not print.
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class RefusedFile : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(RefusedFile, fails_to_open_with_one_line_naming_file_and_problem) {
  const OpenFailure& c = GetParam();
  ScratchDir dir;
  Bytes bytes = sampleFile(dir, c.minor, c.format);
  c.damage(bytes);
  const std::string path = dir.file("damaged.las");
  writeBytes(path, bytes);

  CollectingReader r;
  EXPECT_FALSE(r.reader.open(path.c_str()));
  // Exactly one line, and lastError holds the same text.
  EXPECT_THAT(r.lines, ::testing::ElementsAre(path + ": " + c.expected));
  EXPECT_EQ(r.reader.lastError(), path + ": " + c.expected);
  // A refused file leaves no count, no readable point and no points read.
  EXPECT_EQ(r.reader.pointCount(), 0);
  EXPECT_FALSE(r.reader.readPoint());
  EXPECT_EQ(r.reader.pointsRead(), 0);
}

// Test names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(Header, RefusedFile, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefusedFile, missing_file_is_named_with_the_system_reason) {
  ScratchDir dir;
  const std::string path = dir.file("absent.las");
  CollectingReader r;
  EXPECT_FALSE(r.reader.open(path.c_str()));
  // The text in parentheses is the system's reason for the failed open.
  EXPECT_THAT(r.lines, ::testing::ElementsAre(path + ": cannot open file (No such file or directory)"));
}

TEST(RefusedFile, directory_is_not_opened_as_a_file) {
  ScratchDir dir;
  const std::string path = dir.file("folder.las");
  std::filesystem::create_directory(path);
  CollectingReader r;
  EXPECT_FALSE(r.reader.open(path.c_str()));
  EXPECT_THAT(r.lines, ::testing::ElementsAre(path + ": cannot open file (it is a directory)"));
}

TEST(RefusedFile, missing_path_is_reported_without_touching_the_file_system) {
  CollectingReader r;
  // A null pointer and an empty string are each refused with a line that names the reader, as
  // there is no path to name.
  EXPECT_FALSE(r.reader.open(nullptr));
  EXPECT_FALSE(r.reader.open(""));
  EXPECT_THAT(r.lines, ::testing::ElementsAre("LAS reader: no file name given", "LAS reader: no file name given"));
}

TEST(RefusedFile, laszip_vlr_sends_an_unmarked_file_to_the_laz_decoder) {
  ScratchDir dir;
  vxsample::LasSampleOptions options;
  // A LASzip VLR with only a 4-byte payload; the point format byte carries no compression bit, so
  // only the VLR can route the file to the LAZ decoder.
  options.vlrs.push_back({kLaszipUserId, kLaszipRecordId, "", {0, 0, 0, 0}});
  const std::string path = dir.file("laszip_vlr.las");
  vxsample::writeLasSample(path, options, {{1, 2, 3}});

  CollectingReader r;
  EXPECT_FALSE(r.reader.open(path.c_str())) << "a 4-byte LASzip record cannot be decoded";
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_THAT(r.lines[0], ::testing::StartsWith(path + ": "));
}

TEST(RefusedFile, failed_open_clears_what_an_earlier_file_left) {
  ScratchDir dir;
  const std::string good = dir.file("good.las");
  vxsample::writeLasSample(good, {}, {{1, 2, 3}, {4, 5, 6}});
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(good.c_str()));
  ASSERT_TRUE(r.reader.readPoint());

  // The failed second open must reset the count and position that the first open and read left.
  EXPECT_FALSE(r.reader.open(dir.file("absent.las").c_str()));
  EXPECT_EQ(r.reader.pointCount(), 0);
  EXPECT_EQ(r.reader.pointsRead(), 0);
  EXPECT_FALSE(r.reader.readPoint());
}

TEST(MessageSink, default_sink_writes_each_line_to_standard_error) {
  ScratchDir dir;
  const std::string path = dir.file("absent.las");
  // A reader used without a CollectingReader falls back to its default sink.
  LASreaderLAS reader;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(reader.open(path.c_str()));
  // The whole capture must be that one line with its trailing newline.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            path + ": cannot open file (No such file or directory)\n");
}

}  // namespace
}  // namespace las::test
