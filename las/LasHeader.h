#pragma once
// The public header of a LAS file with its VLRs and the directory of its EVLRs.

#include <cstdint>
#include <string>
#include <vector>

namespace las {

struct LasVlr {
  uint16_t reserved = 0;
  std::string userId;  // NUL padding removed
  uint16_t recordId = 0;
  std::string description;
  std::vector<uint8_t> payload;
};

// EVLR payloads may be large, so only where they lie is kept.
struct LasEvlr {
  std::string userId;
  uint16_t recordId = 0;
  std::string description;
  uint64_t payloadOffset = 0;
  uint64_t payloadLength = 0;
};

struct LasHeader {
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
  uint16_t fileSourceId = 0;
  uint16_t globalEncoding = 0;
  std::string systemIdentifier;
  std::string generatingSoftware;
  uint16_t creationDay = 0;
  uint16_t creationYear = 0;
  uint16_t headerSize = 0;
  uint32_t pointDataOffset = 0;
  uint32_t numberOfVlrs = 0;  // as declared; vlrs holds those that fit
  uint8_t pointFormat = 0;    // 0..10, compression bits removed
  uint8_t pointFormatByte = 0;  // as stored
  uint16_t recordLength = 0;
  uint16_t extraBytes = 0;  // record bytes beyond the point format's own fields
  uint32_t legacyPointCount = 0;
  uint64_t extendedPointCount = 0;  // LAS 1.4 only
  int64_t pointCount = 0;           // the count in effect
  double xScaleFactor = 0, yScaleFactor = 0, zScaleFactor = 0;
  double xOffset = 0, yOffset = 0, zOffset = 0;
  double minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
  uint64_t waveformDataStart = 0;  // LAS 1.3+
  uint64_t firstEvlrStart = 0;     // LAS 1.4
  uint32_t numberOfEvlrs = 0;      // as declared; evlrs holds those that fit
  bool compressed = false;
  uint64_t fileSize = 0;
  std::vector<LasVlr> vlrs;
  std::vector<LasEvlr> evlrs;

  const LasVlr* findVlr(const std::string& userId, uint16_t recordId) const {
    for (const LasVlr& v : vlrs)
      if (v.recordId == recordId && v.userId == userId) return &v;
    return nullptr;
  }
};

}  // namespace las
