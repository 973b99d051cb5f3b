#pragma once
// Fixture access for the LAZ decoder tests: a minimal header parse of our own (so the
// tests do not depend on the LAS reader), the trusted dumps, and whole-file decoding.

#include <cstdint>
#include <string>
#include <vector>

#include "FixturePath.h"
#include "LazPointReader.h"

namespace laztest {

using vxtest::fixturePath;
std::vector<uint8_t> readFile(const std::string& path);
// Writes bytes to a fresh file under the build folder and returns its path.
std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes);

struct LasFile {
  laz::LazLayout layout;
  bool hasLaszip = false;
  laz::LaszipInfo info;
  uint64_t laszipPayloadOffset = 0;  // file offset of the LASzip VLR payload
};
LasFile parseHeader(const std::vector<uint8_t>& bytes);

// Header fields the tests patch.
constexpr size_t kLegacyPointCountOffset = 107;
constexpr size_t kLaszipChunkSizeOffset = 12;

struct DumpPoint {
  uint64_t index = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint16_t intensity = 0;
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};
std::vector<DumpPoint> readDump(const std::string& path);

// The dump's fields taken from a raw record of the given point format.
DumpPoint fieldsOf(const uint8_t* record, uint8_t pointFormat, uint64_t index);

struct Decoded {
  std::vector<uint8_t> records;  // every record delivered, back to back
  uint64_t count = 0;
  std::string error;
};
Decoded decodeFile(const std::string& path, unsigned threads);
// The same, taking the records a run at a time.
Decoded decodeFileByRuns(const std::string& path, unsigned threads);

}  // namespace laztest
