#pragma once
// The 30-byte LAS 1.4 core point record (formats 6..10) as the POINT14 codec sees it.

#include <cstddef>
#include <cstdint>

namespace laz {

constexpr size_t kPoint14Size = 30;

struct Point14Fields {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint16_t intensity = 0;
  uint8_t returnNumber = 0;     // 0..15
  uint8_t numberOfReturns = 0;  // 0..15
  uint8_t classificationFlags = 0;  // 0..15
  uint8_t scannerChannel = 0;   // 0..3
  uint8_t scanDirection = 0;    // 0..1
  uint8_t edgeOfFlightLine = 0; // 0..1
  uint8_t classification = 0;
  uint8_t userData = 0;
  int16_t scanAngle = 0;
  uint16_t pointSourceId = 0;
  uint64_t gpsTimeBits = 0;  // raw bits of the f64
  bool gpsTimeChanged = false;  // codec state, not part of the record
};

namespace point14 {
constexpr size_t kX = 0;
constexpr size_t kY = 4;
constexpr size_t kZ = 8;
constexpr size_t kIntensity = 12;
constexpr size_t kReturns = 14;
constexpr size_t kFlags = 15;
constexpr size_t kClassification = 16;
constexpr size_t kUserData = 17;
constexpr size_t kScanAngle = 18;
constexpr size_t kPointSourceId = 20;
constexpr size_t kGpsTime = 22;
static_assert(kGpsTime + 8 == kPoint14Size, "POINT14 ends with the GPS time");
}  // namespace point14

Point14Fields readPoint14(const uint8_t* record);
void writePoint14(const Point14Fields& p, uint8_t* record);

}  // namespace laz
