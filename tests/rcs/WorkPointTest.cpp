/*
 * Tests the 40-byte on-disk work point record, its single and block readers and writers,
 * coordinate sanitizing, and the temporary-file helpers. The WorkPointFile fixture writes records
 * to one file in the kit's temporary folder and reads them back through the same services, so each
 * test checks raw bytes, read values or both. Coordinates that are NaN, infinite, subnormal or
 * negative zero are expected to come back as positive zero, while normal finite values pass
 * unchanged. The temporary-file tests cover name shape, that naming creates no file, deletion, and
 * streams that delete their file when released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <regex>

#include "KitInTempFolder.h"
#include "OdErrorTypes.h"
#include "SystemServices.h"
#include "WorkPoint.h"

namespace {

class WorkPointFile : public KitInTempFolder {
 protected:
  OdString path() const { return OdString(folder() + "/points", CP_UTF_8); }

  void writeRecords(const std::vector<OdRcsWorkPoint>& points) {
    // The stream is released when this method returns, so the file is complete before any test
    // reads it back.
    OdStreamBufPtr out = m_services.createFile(path(), kFileWrite, kShareReadWrite, kCreateAlways);
    for (const OdRcsWorkPoint& point : points) odrcsWriteWorkPoint(point, *out);
  }

  // Writes one record, reopens the same path for reading and reads one record into a point whose
  // colour is preset to a value the written point never has.
  OdRcsWorkPoint roundTrip(const OdRcsWorkPoint& point) {
    writeRecords({point});
    OdStreamBufPtr in = m_services.createFile(path(), kFileRead, kShareReadWrite, kOpenExisting);
    OdRcsWorkPoint back;
    back.color = 0xDEADBEEF;  // every field must come from the file
    odrcsReadWorkPoint(back, *in);
    return back;
  }
};

OdRcsWorkPoint samplePoint() {
  OdRcsWorkPoint point;
  point.x = 1.5;
  point.y = -2.25;
  point.z = 1e-300;
  point.normalIndex = -2;
  point.spare = 0x1234;
  point.color = 0x80C0A010u;
  point.intensity = 0.5f;
  point.reserved[0] = 1;
  point.reserved[3] = 4;
  return point;
}

// Builds an unsigned value from size bytes, starting at the highest offset and shifting left; e.g.
// bytes FE FF at offset 24 give 0xFFFE.
std::uint64_t littleEndian(const std::string& bytes, std::size_t offset, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

TEST_F(WorkPointFile, record_is_40_little_endian_bytes_in_field_order) {
  writeRecords({samplePoint()});
  const std::string bytes = bytesOf(path());
  // The offsets below follow from this size and the field order: x, y and z take bytes 0 to 23,
  // then normalIndex 24, spare 26, color 28, intensity 32 and reserved 36 to 39.
  ASSERT_EQ(bytes.size(), kRcsWorkPointSize);
  double x;
  const std::uint64_t xBits = littleEndian(bytes, 0, 8);
  std::memcpy(&x, &xBits, 8);
  EXPECT_EQ(x, 1.5);
  // normalIndex -2 is stored as 16-bit two's complement, hence 0xFFFE.
  EXPECT_EQ(littleEndian(bytes, 24, 2), 0xFFFEu);
  EXPECT_EQ(littleEndian(bytes, 26, 2), 0x1234u);
  EXPECT_EQ(littleEndian(bytes, 28, 4), 0x80C0A010u);
  EXPECT_EQ(littleEndian(bytes, 32, 4), 0x3F000000u);  // 0.5f
  // reserved[0] = 1 is byte 36 and reserved[3] = 4 is byte 39, so the four bytes read
  // little-endian as 0x04000001.
  EXPECT_EQ(littleEndian(bytes, 36, 4), 0x04000001u);
}

TEST_F(WorkPointFile, every_field_reads_back_as_written) {
  const OdRcsWorkPoint back = roundTrip(samplePoint());
  EXPECT_EQ(back.x, 1.5);
  EXPECT_EQ(back.y, -2.25);
  EXPECT_EQ(back.z, 1e-300);
  EXPECT_EQ(back.normalIndex, -2);
  EXPECT_EQ(back.spare, 0x1234);
  EXPECT_EQ(back.color, 0x80C0A010u);
  EXPECT_EQ(back.intensity, 0.5f);
  EXPECT_EQ(back.reserved[0], 1);
  EXPECT_EQ(back.reserved[3], 4);
}

TEST_F(WorkPointFile, unusable_coordinates_read_back_as_positive_zero) {
  OdRcsWorkPoint point;
  point.x = std::numeric_limits<double>::quiet_NaN();
  point.y = std::numeric_limits<double>::infinity();
  point.z = 1e-310;  // subnormal
  OdRcsWorkPoint back = roundTrip(point);
  EXPECT_EQ(back.x, 0.0);
  EXPECT_EQ(back.y, 0.0);
  EXPECT_EQ(back.z, 0.0);

  // The second pass checks that negative zero loses its sign, which EXPECT_EQ alone cannot see
  // since -0.0 == 0.0, and that the largest finite value is kept.
  point.x = -0.0;
  point.y = -std::numeric_limits<double>::infinity();
  point.z = std::numeric_limits<double>::max();
  back = roundTrip(point);
  EXPECT_EQ(back.x, 0.0);
  EXPECT_FALSE(std::signbit(back.x));
  EXPECT_EQ(back.y, 0.0);
  EXPECT_EQ(back.z, std::numeric_limits<double>::max());
}

TEST_F(WorkPointFile, blocks_of_records_match_single_records_across_block_boundaries) {
  // 600 records are enough that the block writer and reader must handle more than a few records at
  // once; x and colour vary with the index so a shifted or repeated record would fail the
  // comparison.
  std::vector<OdRcsWorkPoint> points(600);
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i] = samplePoint();
    points[i].x = static_cast<double>(i);
    points[i].color = static_cast<OdUInt32>(i * 2654435761u);
  }
  // One NaN in the middle checks that sanitizing hits only that record and not its neighbours.
  points[300].y = std::numeric_limits<double>::quiet_NaN();
  {
    // The braces release the writing stream before the file is read back.
    OdStreamBufPtr out = m_services.createFile(path(), kFileWrite, kShareReadWrite, kCreateAlways);
    odrcsWriteWorkPoints(points.data(), points.size(), *out);
  }
  const std::string blockBytes = bytesOf(path());
  // Rewrites the same path one record at a time, which must give exactly the block writer's bytes.
  writeRecords(points);  // one record at a time
  EXPECT_EQ(bytesOf(path()), blockBytes);

  std::vector<OdRcsWorkPoint> back(points.size());
  OdStreamBufPtr in = m_services.createFile(path(), kFileRead, kShareReadWrite, kOpenExisting);
  odrcsReadWorkPoints(back.data(), back.size(), *in);
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].x, points[i].x);
    EXPECT_EQ(back[i].color, points[i].color);
  }
  EXPECT_EQ(back[300].y, 0.0);
  EXPECT_EQ(back[299].y, -2.25);
  // The stream already stands at the end after 600 records, so reading even one more must throw.
  EXPECT_THROW(odrcsReadWorkPoints(back.data(), 1, *in), OdError);  // nothing left
}

struct SanitizeCase {
  const char* name;
  double value;
  double expected;
};
// Lets gtest print the case name instead of raw bytes when a case fails.
void PrintTo(const SanitizeCase& c, std::ostream* os) { *os << c.name; }

class SanitizeCoordinate : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeCoordinate, keeps_only_normal_finite_values) {
  const double result = odrcsSanitizeCoordinate(GetParam().value);
  EXPECT_EQ(result, GetParam().expected);
  // The sign is checked separately because EXPECT_EQ treats -0.0 and 0.0 as equal.
  EXPECT_EQ(std::signbit(result), std::signbit(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    ExponentField, SanitizeCoordinate,
    ::testing::Values(SanitizeCase{"nan", std::numeric_limits<double>::quiet_NaN(), 0.0},
                      SanitizeCase{"minus_infinity", -std::numeric_limits<double>::infinity(), 0.0},
                      SanitizeCase{"smallest_subnormal", std::numeric_limits<double>::denorm_min(), 0.0},
                      SanitizeCase{"negative_subnormal", -1e-310, 0.0},
                      SanitizeCase{"minus_zero", -0.0, 0.0},
                      SanitizeCase{"smallest_normal", std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::min()},
                      SanitizeCase{"tiny_normal", 1e-300, 1e-300},
                      SanitizeCase{"negative", -123.456, -123.456},
                      SanitizeCase{"largest", std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::max()}),
    [](const ::testing::TestParamInfo<SanitizeCase>& info) { return std::string(info.param.name); });

TEST_F(WorkPointFile, short_file_raises_end_of_file) {
  writeRecords({samplePoint()});
  // Cuts the file to 39 bytes, one short of a whole record.
  std::filesystem::resize_file(path().toUtf8(), kRcsWorkPointSize - 1);
  OdStreamBufPtr in = m_services.createFile(path(), kFileRead, kShareReadWrite, kOpenExisting);
  OdRcsWorkPoint back;
  try {
    odrcsReadWorkPoint(back, *in);
    FAIL() << "a truncated record was read";
  } catch (const OdError& error) {
    // The error code must be end of file, not just any OdError.
    EXPECT_EQ(error.code(), eEndOfFile);
  }
}

TEST_F(KitInTempFolder, temp_names_are_fresh_guid_text_in_the_temp_folder) {
  const OdString first = odrcsNewTempFileName();
  const OdString second = odrcsNewTempFileName();
  EXPECT_NE(first, second);
  const std::string directory = folder() + "/";
  const std::regex guid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  for (const OdString& name : {first, second}) {
    const std::string text = name.toUtf8();
    ASSERT_EQ(text.compare(0, directory.size(), directory), 0) << text;
    // 36 characters is the length of the 8-4-4-4-12 lowercase hex pattern with its four hyphens.
    EXPECT_EQ(text.size() - directory.size(), 36u);
    EXPECT_TRUE(std::regex_match(text.substr(directory.size()), guid)) << text;
  }
  EXPECT_TRUE(tempFiles().empty());  // naming creates nothing
}

// Without the system's temporary folder the files would land in the user's current folder.
TEST_F(KitInTempFolder, no_temp_name_without_a_temporary_folder) {
  ::setenv("TMPDIR", (folder() + "/missing").c_str(), 1);  // put back after the test
  // A TMPDIR pointing at a folder that does not exist must make naming throw with this exact
  // message rather than fall back to another folder.
  try {
    odrcsNewTempFileName();
    ADD_FAILURE() << "a name outside the temporary folder";
  } catch (const OdError& error) {
    EXPECT_EQ(error.description().toUtf8(),
              "The system temporary folder \"" + folder() + "/missing\" is missing: no temporary file can be made");
  }
}

TEST_F(KitInTempFolder, deleting_removes_the_file_and_a_missing_file_is_an_error) {
  const OdString path = odrcsNewTempFileName();
  m_services.createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
  ASSERT_TRUE(exists(path));
  odrcsDeleteTempFile(path);
  EXPECT_FALSE(exists(path));
  // A second delete of the same path must throw the file-not-found error, not pass silently.
  EXPECT_THROW(odrcsDeleteTempFile(path), OdError_FileNotFound);
}

TEST_F(KitInTempFolder, file_opened_for_deletion_goes_when_the_stream_is_released) {
  const OdString path = odrcsNewTempFileName();
  m_services.createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
  // The file must survive while this stream is held and vanish once it is released.
  OdStreamBufPtr held = odrcsOpenForDeletion(path);
  EXPECT_TRUE(exists(path));
  held.release();
  EXPECT_FALSE(exists(path));
}

}  // namespace
