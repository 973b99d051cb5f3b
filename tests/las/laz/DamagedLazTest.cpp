// Damaged, cut or inconsistent LAZ files: every good point is delivered, then a clear
// error; or the constructor refuses the file. Never a crash or a hang.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "LazGenerator.h"
#include "LazTestFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Points in simple.laz and simple.las: record i of any generated copy is compared with record i %
// kSimplePoints of simple.las.
constexpr uint64_t kSimplePoints = 1065;
// Copies of the chunk in each generated file, so kAll below is 1065 * 6 = 6390 points.
constexpr uint64_t kCopies = 6;

// Little-endian writers over bytes already in the vector: they never grow it, so a caller resizes
// first when writing past the end.
void putU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putI64(Bytes& b, size_t at, int64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
// Reads eight little-endian bytes from the highest down, shifting the value built so far up one
// byte each time.
int64_t getI64(const Bytes& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
  return static_cast<int64_t>(v);
}

// simple.laz's chunk repeated, so that there are several chunks to lose or find.
Bytes multiChunk(lazgen::ChunkSizing sizing) {
  // One file per process: test cases run side by side.
  const std::string path = std::string(VX_BINARY_DIR) + "/laz_test_damaged_source_" +
                           (sizing == lazgen::ChunkSizing::Variable ? "variable_" : "fixed_") +
                           std::to_string(getpid()) + ".laz";
  lazgen::LazGenerator(laztest::fixturePath("simple.laz")).write(path, kCopies, sizing);
  Bytes bytes = laztest::readFile(path);
  // The generated file is removed as soon as it is read, so each damage maker then works on bytes
  // in memory and writes its own copy through writeTempFile.
  std::remove(path.c_str());
  return bytes;
}

// Where the point data starts; the LAZ data there begins with the 8-byte chunk table pointer that
// several cases read or overwrite.
uint64_t pointDataOffset(const Bytes& b) { return laztest::parseHeader(b).layout.pointDataOffset; }

// One damaged file: make builds its bytes afresh on each call, and both tests below call it.
struct Damage {
  const char* name;
  std::function<Bytes()> make;
  uint64_t fullPoints;   // points a whole delivery would have
  uint64_t minGood;      // at least this many points must come out right
  uint64_t maxGood;      // and no more than this many may come out at all
  const char* error;     // substring of error(); "" = no error
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const Damage& d) { return os << d.name; }

// Each damage runs with 1 and with 4 decoding threads.
class DamagedLaz : public ::testing::TestWithParam<std::tuple<Damage, unsigned>> {};

TEST_P(DamagedLaz, delivers_the_good_points_then_says_what_went_wrong) {
  const Damage& d = std::get<0>(GetParam());
  const unsigned threads = std::get<1>(GetParam());
  // The temp name carries the thread count, so the two runs of one damage write separate files.
  const std::string path = laztest::writeTempFile(std::string(d.name) + "_" + std::to_string(threads) + ".laz", d.make());
  const auto decoded = laztest::decodeFile(path, threads);

  // simple.las holds the same points uncompressed, so its records are the reference for every good
  // point.
  const auto twinBytes = laztest::readFile(laztest::fixturePath("simple.las"));
  const auto twin = laztest::parseHeader(twinBytes);
  const size_t length = twin.layout.recordLength;
  EXPECT_GE(decoded.count, d.minGood);
  EXPECT_LE(decoded.count, d.maxGood);
  // Only the first minGood records are checked, and never more than came out, so a short delivery
  // fails on the count checks instead of reading past the records. Example: record 2130 is
  // compared with simple.las record 2130 % 1065 = 0.
  for (uint64_t i = 0; i < d.minGood && i < decoded.count; ++i) {
    const uint8_t* want = &twinBytes[twin.layout.pointDataOffset + (i % kSimplePoints) * length];
    ASSERT_EQ(std::memcmp(&decoded.records[i * length], want, length), 0) << "record " << i;
  }
  if (std::string(d.error).empty()) {
    EXPECT_EQ(decoded.error, "");
  } else {
    EXPECT_NE(decoded.error.find(d.error), std::string::npos) << decoded.error;
    // find must return 0: the message starts with the file's path.
    EXPECT_EQ(decoded.error.find(path), 0u) << "names the file: " << decoded.error;
  }
}

// Taking whole runs changes nothing of what comes out: the same records, then the same error.
TEST_P(DamagedLaz, runs_deliver_what_record_by_record_delivers) {
  const Damage& d = std::get<0>(GetParam());
  const unsigned threads = std::get<1>(GetParam());
  const std::string path =
      laztest::writeTempFile(std::string(d.name) + "_runs_" + std::to_string(threads) + ".laz", d.make());
  // Two separate readers of the same file, so any difference comes from how records are taken, not
  // from the file.
  const auto byRecord = laztest::decodeFile(path, threads);
  const auto byRun = laztest::decodeFileByRuns(path, threads);
  EXPECT_EQ(byRun.count, byRecord.count);
  EXPECT_TRUE(byRun.records == byRecord.records);
  EXPECT_EQ(byRun.error, byRecord.error);
}

const uint64_t kAll = kSimplePoints * kCopies;

// Each entry gives the range where the decoder may stop, minGood to maxGood points, with the first
// minGood byte-identical to simple.las.
const Damage kDamages[] = {
    {"cut_inside_the_only_chunk",
     [] {
       Bytes b = laztest::readFile(laztest::fixturePath("simple.laz"));
       // Half the file leaves part of the one chunk: at least 100 points must still come out, and
       // at least one must be lost.
       b.resize(b.size() / 2);
       return b;
     },
     kSimplePoints, 100, kSimplePoints - 1, "compressed data ends early"},
    {"cut_inside_the_fourth_chunk",
     [] {
       Bytes b = multiChunk(lazgen::ChunkSizing::Automatic);
       // Average bytes per copy, counting the pointer and the table too, so only near one chunk's
       // size; the cut lands about halfway into chunk index 3, after three whole chunks, hence
       // 3195 to 4259 points.
       const uint64_t chunk = (b.size() - pointDataOffset(b)) / kCopies;
       b.resize(pointDataOffset(b) + 8 + 3 * chunk + chunk / 2);
       return b;
     },
     kAll, 3 * kSimplePoints, 4 * kSimplePoints - 1, "compressed data ends early"},
    {"table_never_written",
     [] {
       Bytes b = multiChunk(lazgen::ChunkSizing::Automatic);
       // The pointer points at itself, so no table is found; fixed-size chunks can still be
       // stepped through one after another, and all 6390 points come out with no error.
       putI64(b, pointDataOffset(b), static_cast<int64_t>(pointDataOffset(b)));
       return b;
     },
     kAll, kAll, kAll, ""},
    {"table_garbled",
     [] {
       Bytes b = multiChunk(lazgen::ChunkSizing::Automatic);
       const auto table = static_cast<size_t>(getI64(b, pointDataOffset(b)));
       // The table's first 8 bytes stay and everything after them becomes a position-dependent
       // pattern; with fixed-size chunks every point still decodes and no error is expected.
       for (size_t i = table + 8; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0xA5 ^ i);
       return b;
     },
     kAll, kAll, kAll, ""},
    {"table_pointer_appended_at_the_end",
     [] {
       Bytes b = multiChunk(lazgen::ChunkSizing::Variable);
       const int64_t table = getI64(b, pointDataOffset(b));
       // -1 goes in the pointer and the real pointer becomes the file's last 8 bytes; the variable
       // chunks must all still be found through it, with no error.
       putI64(b, pointDataOffset(b), -1);
       b.resize(b.size() + 8);
       putI64(b, b.size() - 8, table);
       return b;
     },
     kAll, kAll, kAll, ""},
    {"fourth_chunk_damaged",
     [] {
       Bytes b = multiChunk(lazgen::ChunkSizing::Automatic);
       const uint64_t chunk = (b.size() - pointDataOffset(b)) / kCopies;
       const uint64_t middle = pointDataOffset(b) + 8 + 3 * chunk + chunk / 2;
       // Sixteen bytes are inverted near the middle of chunk index 3: the three chunks before it
       // decode, the error names chunk 3, and the damaged chunk may yield up to all 1065 of its
       // points before the fault shows.
       for (uint64_t i = middle; i < middle + 16; ++i) b[i] = static_cast<uint8_t>(~b[i]);
       return b;
     },
     kAll, 3 * kSimplePoints, 4 * kSimplePoints, "chunk 3"},
    {"header_promises_more_points",
     [] {
       Bytes b = laztest::readFile(laztest::fixturePath("simple.laz"));
       // The legacy count is raised to 1165: exactly the 1065 real points come out, then an error.
       putU32(b, laztest::kLegacyPointCountOffset, kSimplePoints + 100);
       return b;
     },
     kSimplePoints + 100, kSimplePoints, kSimplePoints, "ends early"},
    {"variable_chunks_hold_fewer_points_than_the_header",
     [] {
       Bytes b = multiChunk(lazgen::ChunkSizing::Variable);
       // A count of 6395 against a table listing 6390: the error quotes the table's total.
       putU32(b, laztest::kLegacyPointCountOffset, kAll + 5);
       return b;
     },
     kAll + 5, kAll, kAll, "lists only 6390 points"},
    {"header_promises_fewer_points",
     [] {
       Bytes b = multiChunk(lazgen::ChunkSizing::Variable);
       // The count is lowered to 4890: decoding stops there with no error, though the chunks hold
       // more.
       putU32(b, laztest::kLegacyPointCountOffset, kAll - 1500);
       return b;
     },
     kAll - 1500, kAll - 1500, kAll - 1500, ""},
    {"compressor_1_cut_short",
     [] {
       Bytes b = laztest::readFile(laztest::fixturePath("simple-laszip-compressor-version-1.2r0.laz"));
       // 3000 bytes are cut from the end, and at least 500 points must survive.
       b.resize(b.size() - 3000);
       return b;
     },
     kSimplePoints, 500, kSimplePoints - 1, "compressed data ends early"},
};

// Ten damages times two thread counts; each test name joins the damage name and the thread count.
INSTANTIATE_TEST_SUITE_P(Files, DamagedLaz, ::testing::Combine(::testing::ValuesIn(kDamages), ::testing::Values(1u, 4u)),
                         [](const ::testing::TestParamInfo<std::tuple<Damage, unsigned>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_threads_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// A file the reader's constructor must reject; error is a substring of the LazError message.
struct Refusal {
  const char* name;
  std::function<Bytes()> make;
  const char* error;
};

std::ostream& operator<<(std::ostream& os, const Refusal& r) { return os << r.name; }

class UndecodableLaz : public ::testing::TestWithParam<Refusal> {};

TEST_P(UndecodableLaz, is_refused_by_the_constructor_naming_the_file) {
  const Refusal& r = GetParam();
  const std::string path = laztest::writeTempFile(std::string(r.name) + ".laz", r.make());
  const auto header = laztest::parseHeader(laztest::readFile(path));
  try {
    // Only construction is tried: the refusal must come before any point is read.
    laz::LazPointReader reader(path, header.info, header.layout, 1);
    FAIL() << "accepted";
  } catch (const laz::LazError& e) {
    const std::string what = e.what();
    // The message must begin with the path.
    EXPECT_EQ(what.find(path), 0u) << what;
    EXPECT_NE(what.find(r.error), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UndecodableLaz,
    ::testing::Values(
        Refusal{"variable_chunks_without_a_table",
                [] {
                  Bytes b = multiChunk(lazgen::ChunkSizing::Variable);
                  // The same self-pointing pointer as table_never_written, but with variable
                  // chunks the constructor refuses the file.
                  putI64(b, pointDataOffset(b), static_cast<int64_t>(pointDataOffset(b)));
                  return b;
                },
                "variable-size point-wise chunks cannot be found"},
        Refusal{"points_beyond_the_end",
                [] {
                  Bytes b = laztest::readFile(laztest::fixturePath("simple.laz"));
                  // The file ends exactly where the point data would begin.
                  b.resize(pointDataOffset(b));
                  return b;
                },
                "lies at or beyond the end of the file"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(EmptyLaz, delivers_no_point_and_no_error) {
  // A file with no points is tried with 1 thread and with 0.
  for (const unsigned threads : {1u, 0u}) {
    const auto decoded = laztest::decodeFile(laztest::fixturePath("no-points-1.3.laz"), threads);
    EXPECT_EQ(decoded.count, 0u);
    EXPECT_EQ(decoded.error, "");
  }
}

TEST(LazPointReader, keeps_returning_nothing_after_an_error) {
  Bytes b = laztest::readFile(laztest::fixturePath("simple.laz"));
  b.resize(b.size() / 2);
  const std::string path = laztest::writeTempFile("after_error.laz", b);
  const auto header = laztest::parseHeader(b);
  laz::LazPointReader reader(path, header.info, header.layout, 1);
  // Drains until the first null, which the truncation brings about.
  while (reader.next() != nullptr) {
  }
  const std::string first = reader.error();
  EXPECT_NE(first, "");
  // A further call after the error still gives null and leaves the message unchanged.
  EXPECT_EQ(reader.next(), nullptr);
  EXPECT_EQ(reader.error(), first);
}

}  // namespace
