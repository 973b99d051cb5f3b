// A LAZ file that becomes shorter while it is decoded: every point handed out before comes out
// right, then decoding stops with the reason, and the reader tells a file that failed under it
// from a damaged one. Never a fault.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LazGenerator.h"
#include "LazTestFiles.h"
#include "TempFolder.h"

namespace {

constexpr uint64_t kCopies = 160;  // simple.laz's one chunk: 10 hand-over groups of 16 chunks

struct Shrinking {
  const char* name;
  unsigned threads;
  bool cutToNothing;  // else everything after the first chunk goes
};

void PrintTo(const Shrinking& c, std::ostream* os) { *os << c.name; }

class ShrinkingLaz : public ::testing::TestWithParam<Shrinking> {};

// The file is cut after the first run is handed out. Serially about a megabyte of chunks is read at
// a time (some 60 of these); two workers hold at most six groups ahead: later chunks meet the cut.
TEST_P(ShrinkingLaz, stops_with_the_reason_after_the_points_read_before) {
  const Shrinking& c = GetParam();
  vxtest::TempFolder dir("vxlaz");
  const std::string path = dir.file("shrinking.laz");
  const lazgen::GeneratedLaz made = lazgen::LazGenerator(laztest::fixturePath("simple.laz")).write(path, kCopies);
  const laztest::Decoded whole = laztest::decodeFile(path, c.threads);
  ASSERT_EQ(whole.count, made.pointCount);
  const lazgen::LazFileLayout file = lazgen::readLazFileLayout(path);
  const size_t length = file.layout.recordLength;
  const uint64_t chunksBegin = made.pointDataOffset + 8;
  const uint64_t chunkBytes = (made.chunkTablePosition - chunksBegin) / made.chunkCount;

  const uint64_t opened = std::filesystem::file_size(path);
  laz::LazPointReader reader(path, file.info, file.layout, c.threads);
  const uint8_t* run = nullptr;
  uint64_t delivered = reader.nextRun(run);
  ASSERT_GT(delivered, 0u);
  ASSERT_EQ(std::memcmp(run, whole.records.data(), delivered * length), 0);
  const uint64_t cut = c.cutToNothing ? 0 : chunksBegin + chunkBytes;
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
  for (size_t n = reader.nextRun(run); n > 0; n = reader.nextRun(run)) {
    ASSERT_LE(delivered + n, whole.count);
    ASSERT_EQ(std::memcmp(run, whole.records.data() + delivered * length, n * length), 0) << "after " << delivered;
    delivered += n;
  }
  EXPECT_LT(delivered, whole.count);
  EXPECT_TRUE(reader.readFailed());
  EXPECT_NE(reader.error().find("the file became shorter while it was read (it is now " + std::to_string(cut) +
                                " bytes long, " + std::to_string(opened) + " when it was opened)"),
            std::string::npos)
      << reader.error();
  EXPECT_EQ(reader.error().find(path), 0u) << reader.error();
  EXPECT_EQ(reader.next(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cuts, ShrinkingLaz,
                         ::testing::Values(Shrinking{"serial_after_the_first_chunk", 1, false},
                                           Shrinking{"serial_to_nothing", 1, true},
                                           Shrinking{"two_workers_after_the_first_chunk", 2, false},
                                           Shrinking{"two_workers_to_nothing", 2, true}),
                         [](const ::testing::TestParamInfo<Shrinking>& info) { return std::string(info.param.name); });

// Damage is not a failing file: a file cut before it is opened ends early with readFailed() false.
TEST(ShrinkingLaz, a_file_cut_before_opening_is_damaged_not_failing) {
  std::vector<uint8_t> bytes = laztest::readFile(laztest::fixturePath("simple.laz"));
  bytes.resize(bytes.size() / 2);
  const std::string path = laztest::writeTempFile("cut_before_opening.laz", bytes);
  const laztest::LasFile header = laztest::parseHeader(bytes);
  laz::LazPointReader reader(path, header.info, header.layout, 1);
  while (reader.next() != nullptr) {
  }
  EXPECT_NE(reader.error(), "");
  EXPECT_FALSE(reader.readFailed());
}

}  // namespace
