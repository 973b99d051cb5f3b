// A LAZ file loads to the same records as its uncompressed twin, through whole decoded runs,
// with the progress, messages and records of reading it point by point.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ConvertLas.h"
#include "LASreaderLAS.h"
#include "LasFiles.h"
#include "LasPointLoader.h"
#include "LasTwin.h"
#include "LazGenerator.h"
#include "ProcessorCount.h"

namespace veltrax {
namespace {

using test::TempLasFile;

constexpr uint64_t kSourcePoints = 1065;  // simple.laz: one chunk
constexpr uint64_t kCopies = 40;          // several of the decoder's hand-over groups
constexpr size_t kLegacyCountOffset = 107;

void recordProgress(void* context, int32_t percent) {
  static_cast<std::vector<int32_t>*>(context)->push_back(percent);
}

bool sameRecord(const PtsPoint& a, const PtsPoint& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.intensity == b.intensity && a.red == b.red &&
         a.green == b.green && a.blue == b.blue;
}

struct Loaded {
  int32_t code = 0;
  PtsPointArray records;
  std::vector<int32_t> progress;
  std::string messages;
};

Loaded load(const std::string& path) {
  Loaded l;
  ::testing::internal::CaptureStderr();
  l.code = loadLasPoints(path.c_str(), l.records, true, true, recordProgress, &l.progress);
  l.messages = ::testing::internal::GetCapturedStderr();
  return l;
}

// The plain rule: one point at a time, progress whenever the whole percentage changes.
Loaded loadPointByPoint(const std::string& path) {
  Loaded l;
  ::testing::internal::CaptureStderr();
  las::LASreaderLAS reader;
  if (reader.open(path.c_str())) {
    const las::LasHeader& h = reader.header();
    const int64_t n = reader.pointCount();
    int64_t last = -1;
    while (reader.readPoint()) {
      const las::LasPoint& p = reader.point();
      const bool rgb = p.hasRgb;
      l.records.push_back(PtsPoint{p.X * h.xScaleFactor + h.xOffset, p.Y * h.yScaleFactor + h.yOffset,
                                   p.Z * h.zScaleFactor + h.zOffset, static_cast<float>(p.intensity),
                                   rgb ? p.rgb[0] >> 8 : 255, rgb ? p.rgb[1] >> 8 : 255, rgb ? p.rgb[2] >> 8 : 255});
      const int64_t percent = reader.pointsRead() * 100 / n;
      if (n > 100 && percent != last) l.progress.push_back(static_cast<int32_t>(last = percent));
    }
    reader.close();
    l.progress.push_back(100);
  }
  l.messages = ::testing::internal::GetCapturedStderr();
  return l;
}

void expectSameRecords(const PtsPointArray& got, const PtsPointArray& expected, size_t count) {
  ASSERT_GE(got.size(), count);
  ASSERT_GE(expected.size(), count);
  for (size_t i = 0; i < count; ++i) ASSERT_TRUE(sameRecord(got[i], expected[i])) << "record " << i;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// How the LAZ file is spoilt after it is written: its declared count lowered (the last chunk
// then ends part-way), its end cut off, or a chunk's middle overwritten.
enum class Spoil { kNone, kFewerDeclared, kCutShort, kDamagedChunk };

struct LazCase {
  const char* name;
  Spoil spoil;
  bool complete;  // every declared point comes out
};

class LazLoading : public ::testing::TestWithParam<LazCase> {};

TEST_P(LazLoading, gives_the_records_progress_and_messages_of_reading_point_by_point) {
  const LazCase& c = GetParam();
  TempLasFile laz("cloud.laz");
  TempLasFile twin("twin.las");
  const std::string source = std::string(VX_LAS_FIXTURES) + "/simple.laz";
  const lazgen::GeneratedLaz made = lazgen::LazGenerator(source).writeSpread(laz.path(), kCopies);
  // The twin holds every point the whole file holds, before it is spoilt.
  ASSERT_EQ(lazgen::writeLasTwin(laz.path(), twin.path()), kSourcePoints * kCopies);

  std::vector<uint8_t> bytes = bytesOf(laz.path());
  uint64_t declared = made.pointCount;
  const uint64_t chunkBytes = (made.chunkTablePosition - made.pointDataOffset - 8) / made.chunkCount;
  const uint64_t middleChunk = made.pointDataOffset + 8 + chunkBytes * (made.chunkCount / 2);
  switch (c.spoil) {
    case Spoil::kNone:
      break;
    case Spoil::kFewerDeclared:
      declared -= kSourcePoints / 3;
      for (int i = 0; i < 4; ++i) bytes[kLegacyCountOffset + i] = static_cast<uint8_t>(declared >> (8 * i));
      break;
    case Spoil::kCutShort:
      bytes.resize(middleChunk + chunkBytes / 2);
      break;
    case Spoil::kDamagedChunk:
      std::memset(&bytes[middleChunk + chunkBytes / 3], 0xA5, chunkBytes / 3);
      break;
  }
  writeBytes(laz.path(), bytes);

  const Loaded runs = load(laz.path());
  const Loaded plain = loadPointByPoint(laz.path());
  EXPECT_EQ(runs.code, Success);
  ASSERT_EQ(runs.records.size(), plain.records.size());
  expectSameRecords(runs.records, plain.records, plain.records.size());
  EXPECT_EQ(runs.progress, plain.progress);
  EXPECT_EQ(runs.messages, plain.messages);

  const Loaded uncompressed = load(twin.path());
  ASSERT_EQ(uncompressed.code, Success);
  if (c.complete) {
    EXPECT_EQ(runs.records.size(), declared);
    EXPECT_TRUE(runs.messages.empty()) << runs.messages;
  } else {
    EXPECT_LT(runs.records.size(), declared);
    EXPECT_GE(runs.records.size(), kSourcePoints);  // the chunks before the harm arrive whole
    EXPECT_NE(runs.messages.find(laz.path()), std::string::npos) << runs.messages;
  }
  // Points decoded from a spoilt chunk before its harm is found are not the twin's.
  const size_t intact = c.complete ? runs.records.size() : static_cast<size_t>(made.chunkCount / 2 * kSourcePoints);
  expectSameRecords(runs.records, uncompressed.records, intact);
}

INSTANTIATE_TEST_SUITE_P(Files, LazLoading,
                         ::testing::Values(LazCase{"several_chunks", Spoil::kNone, true},
                                           LazCase{"partial_last_chunk", Spoil::kFewerDeclared, true},
                                           LazCase{"cut_short", Spoil::kCutShort, false},
                                           LazCase{"damaged_chunk", Spoil::kDamagedChunk, false}),
                         [](const ::testing::TestParamInfo<LazCase>& info) { return std::string(info.param.name); });

// A real aerial file without a chunk table: decoded on the calling thread, a block at a time.
TEST(LazLoadingFixture, single_chunk_file_loads_like_its_twin) {
  TempLasFile twin("to_core.las");
  const std::string source = std::string(VX_LAS_FIXTURES) + "/TO_core_last_zoom.laz";
  ASSERT_EQ(lazgen::writeLasTwin(source, twin.path()), 213093u);
  const Loaded laz = load(source);
  const Loaded las = load(twin.path());
  ASSERT_EQ(laz.code, Success);
  ASSERT_EQ(laz.records.size(), 213093u);
  ASSERT_EQ(las.records.size(), 213093u);
  expectSameRecords(laz.records, las.records, 213093);
  EXPECT_EQ(laz.progress, las.progress);
}

// A LAZ input that becomes shorter while it is loaded fails as a read failure, with the reader's
// reason, and the writer never starts: no output, no temporary file. The progress callback cuts the
// file once the first run is in; the file has more hand-over groups than the decoder's workers can
// hold ahead (three per worker), so some are read from the cut file.
TEST(LazLoadingShrinking, a_file_cut_while_it_loads_fails_and_leaves_nothing) {
  struct Cut {
    std::string path;
    uint64_t keep = 0;
    bool done = false;
  };
  const uint64_t workers = std::min(odos::logicalProcessorCount(), 64u);
  const uint64_t copies = 16 * (3 * workers + 2);  // a group holds 16 of simple.laz's chunks
  TempLasFile laz("shrinking.laz");
  const lazgen::GeneratedLaz made =
      lazgen::LazGenerator(std::string(VX_LAS_FIXTURES) + "/simple.laz").write(laz.path(), copies);
  const uint64_t chunkBytes = (made.chunkTablePosition - made.pointDataOffset - 8) / made.chunkCount;
  Cut cut{laz.path(), made.pointDataOffset + 8 + chunkBytes};
  const uint64_t opened = std::filesystem::file_size(laz.path());
  const std::string output = laz.path() + ".rcs";
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const auto listing = [&temp] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();

  ConvertOptions options;
  options.userData = &cut;
  options.progress = [](void* context, int32_t) {
    auto* c = static_cast<Cut*>(context);
    if (!c->done) c->done = ::truncate(c->path.c_str(), static_cast<off_t>(c->keep)) == 0;
  };
  ::testing::internal::CaptureStderr();
  const ConvertResult r = convertLasFile(laz.c_str(), output.c_str(), &options);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(cut.done);
  EXPECT_EQ(r.code, LasReadFailed);
  EXPECT_EQ(r.pointsRead, 0u);
  EXPECT_EQ(r.pointsConverted, 0u);
  EXPECT_EQ(said.find(laz.path() + ": "), 0u) << said;
  EXPECT_NE(said.find("the file became shorter while it was read (it is now " + std::to_string(cut.keep) +
                      " bytes long, " + std::to_string(opened) + " when it was opened)"),
            std::string::npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(listing(), before);
}

}  // namespace
}  // namespace veltrax
