// The LASzip record: the broken fixtures and hand-made records must each be refused
// with a message naming what is wrong.

#include <gtest/gtest.h>

#include "LaszipRecord.h"
#include "LazTestFiles.h"

namespace {

using laz::LaszipInfo;
using laz::LazError;

// A fixture whose LASzip record is bad, with the exact message expected.
struct BrokenFixture {
  const char* file;
  const char* message;
};

std::ostream& operator<<(std::ostream& os, const BrokenFixture& c) { return os << c.file; }

class BrokenLaszipFixture : public ::testing::TestWithParam<BrokenFixture> {};

TEST_P(BrokenLaszipFixture, is_refused_with_a_message_naming_the_fault) {
  const auto bytes = laztest::readFile(laztest::fixturePath(GetParam().file));
  try {
    // parseHeader parses the LASzip VLR, so the record's LazError comes out of it; messages are
    // compared in full with EXPECT_STREQ.
    laztest::parseHeader(bytes);
    FAIL() << "accepted " << GetParam().file;
  } catch (const LazError& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrokenLaszipFixture,
                         ::testing::Values(BrokenFixture{"broken_coder.laz", "unsupported LASzip coder 15"},
                                           BrokenFixture{"broken_compressor.laz", "unsupported LASzip compressor 16"},
                                           BrokenFixture{"broken_type.laz",
                                                         "unknown LASzip item type 22 (size 8, version 1)"},
                                           BrokenFixture{"broken_version.laz",
                                                         "POINT10 item version 6 is not supported"}));

// One item entry as record() writes it: type, size and version.
struct Item {
  uint16_t type, size, version;
};

// Builds a LASzip record: compressor at byte 0, coder at 2, item count at 32, then 6 bytes per
// item from byte 34 (type, size and version, each a little-endian 16-bit value); every other byte
// is zero. One item gives 34 + 6 = 40 bytes.
std::vector<uint8_t> record(uint16_t compressor, std::vector<Item> items, uint16_t coder = 0) {
  std::vector<uint8_t> r(34 + 6 * items.size(), 0);
  auto put16 = [&r](size_t at, uint16_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0, compressor);
  put16(2, coder);
  put16(32, static_cast<uint16_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    put16(34 + 6 * i, items[i].type);
    put16(36 + 6 * i, items[i].size);
    put16(38 + 6 * i, items[i].version);
  }
  return r;
}

TEST(LaszipRecord, reads_every_field_of_a_valid_record) {
  // Four items totalling 20 + 8 + 6 + 27 = 61 bytes.
  auto r = record(2, {{6, 20, 2}, {7, 8, 2}, {8, 6, 2}, {0, 27, 2}});
  // Bytes 4, 5 and 6 are the version major, minor and revision checked below.
  r[4] = 3;
  r[5] = 4;
  r[6] = 3;
  // Bytes 12 and 13 are the low bytes of the chunk size: 0xC350 = 50000, with the higher bytes
  // left at zero.
  r[12] = 0x50;
  r[13] = 0xC3;  // chunk size 50000
  const LaszipInfo info = laz::parseLaszipRecord(r.data(), r.size());
  EXPECT_EQ(info.compressor, 2);
  EXPECT_EQ(info.versionMajor, 3);
  EXPECT_EQ(info.versionMinor, 4);
  EXPECT_EQ(info.versionRevision, 3);
  EXPECT_EQ(info.chunkSize, 50000u);
  ASSERT_EQ(info.items.size(), 4u);
  // Items keep their order: the fourth entry is the type 0 item of size 27.
  EXPECT_EQ(info.items[3].type, 0);
  EXPECT_EQ(info.items[3].size, 27);
}

struct BadRecord {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* message;
};

std::ostream& operator<<(std::ostream& os, const BadRecord& c) { return os << c.name; }

class InvalidLaszipRecord : public ::testing::TestWithParam<BadRecord> {};

TEST_P(InvalidLaszipRecord, is_refused_with_a_message_naming_the_fault) {
  const auto& bytes = GetParam().bytes;
  try {
    // Each record is parsed at its own length, so a length mismatch is seen by the parser.
    laz::parseLaszipRecord(bytes.data(), bytes.size());
    FAIL() << "accepted";
  } catch (const LazError& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

// Adds one byte that the item count does not account for: a one-item record becomes 41 bytes
// against the 40 expected.
std::vector<uint8_t> withTrailingByte(std::vector<uint8_t> r) {
  r.push_back(0);
  return r;
}

// Each record breaks one rule, as its message names: too short, no items, wrong length, compressor
// 4 or coder 1, an unknown type, a wrong size or version for a type, or an item that does not
// belong to the record's compressor (POINT14 under 2, POINT10 under 3).
INSTANTIATE_TEST_SUITE_P(
    Records, InvalidLaszipRecord,
    ::testing::Values(
        BadRecord{"short", std::vector<uint8_t>(20, 0), "LASzip record is too short: 20 bytes, at least 34 expected"},
        BadRecord{"no_items", record(2, {}), "LASzip record lists no items"},
        BadRecord{"length_mismatch", withTrailingByte(record(2, {{6, 20, 2}})),
                  "LASzip record is 41 bytes but lists 1 items (40 bytes expected)"},
        BadRecord{"compressor", record(4, {{6, 20, 2}}), "unsupported LASzip compressor 4"},
        BadRecord{"coder", record(2, {{6, 20, 2}}, 1), "unsupported LASzip coder 1"},
        BadRecord{"never_used_type", record(2, {{3, 4, 1}}), "unknown LASzip item type 3 (size 4, version 1)"},
        BadRecord{"item_size", record(2, {{6, 21, 2}}), "POINT10 item has size 21 (20 expected)"},
        BadRecord{"empty_extra_bytes", record(2, {{6, 20, 2}, {0, 0, 2}}), "BYTE item has size 0"},
        BadRecord{"version_3_point10", record(2, {{6, 20, 3}}), "POINT10 item version 3 is not supported"},
        BadRecord{"wavepacket14_version_2", record(3, {{10, 30, 3}, {13, 29, 2}}),
                  "WAVEPACKET14 item version 2 is not supported"},
        BadRecord{"layered_item_point_wise", record(2, {{10, 30, 3}}),
                  "LASzip compressor 2 cannot decode POINT14 items (size 30, version 3)"},
        BadRecord{"point_wise_item_layered", record(3, {{6, 20, 2}}),
                  "LASzip compressor 3 cannot decode POINT10 items (size 20, version 2)"}),
    [](const ::testing::TestParamInfo<BadRecord>& info) { return std::string(info.param.name); });

// A record that parses but must not fit the given point format and record length.
struct BadLayout {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t format;
  uint16_t recordLength;
  const char* message;
};

std::ostream& operator<<(std::ostream& os, const BadLayout& c) { return os << c.name; }

class RecordNotFittingLayout : public ::testing::TestWithParam<BadLayout> {};

TEST_P(RecordNotFittingLayout, is_refused_with_a_message_naming_the_fault) {
  const auto& c = GetParam();
  const LaszipInfo info = laz::parseLaszipRecord(c.bytes.data(), c.bytes.size());
  // Only pointFormat and recordLength are set; the rest of the layout keeps its defaults.
  laz::LazLayout layout;
  layout.pointFormat = c.format;
  layout.recordLength = c.recordLength;
  try {
    laz::checkLaszipFitsLayout(info, layout);
    FAIL() << "accepted";
  } catch (const LazError& e) {
    EXPECT_STREQ(e.what(), c.message);
  }
}

// missing_gps_time leaves out the type 7 item that the accepted format 3 record below lists
// between types 6 and 8; record_longer_than_items leaves 4 bytes unlisted, while the accepted case
// covers its extra bytes with a type 0 item.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RecordNotFittingLayout,
    ::testing::Values(
        BadLayout{"uncompressed", record(0, {{6, 20, 2}}), 0, 20, "LASzip compressor 0 stores no compressed points"},
        BadLayout{"missing_gps_time", record(2, {{6, 20, 2}, {8, 6, 2}}), 3, 26,
                  "LASzip items (POINT10, RGB12) do not make up point format 3"},
        BadLayout{"layered_items_for_a_legacy_format", record(3, {{10, 30, 3}, {14, 2, 3}}), 1, 32,
                  "LASzip items (POINT14, BYTE14) do not make up point format 1"},
        BadLayout{"record_longer_than_items", record(2, {{6, 20, 2}}), 0, 24,
                  "LASzip items add up to 20 bytes but the point record is 24 bytes"},
        BadLayout{"format_11", record(3, {{10, 30, 3}}), 11, 30, "point format 11 cannot be LASzip-compressed"}),
    [](const ::testing::TestParamInfo<BadLayout>& info) { return std::string(info.param.name); });

TEST(RecordFittingLayout, accepts_extra_bytes_after_the_items_of_the_format) {
  // Items 6, 7 and 8 make up 34 bytes, and the type 0 item of 27 covers the rest of the 61-byte
  // record.
  const auto r = record(2, {{6, 20, 2}, {7, 8, 2}, {8, 6, 2}, {0, 27, 2}});
  const LaszipInfo info = laz::parseLaszipRecord(r.data(), r.size());
  laz::LazLayout layout;
  layout.pointFormat = 3;
  layout.recordLength = 61;
  EXPECT_NO_THROW(laz::checkLaszipFitsLayout(info, layout));
}

}  // namespace
