#pragma once
// Byte layout of the LAS public header, the VLR/EVLR headers and the point
// records of formats 0 to 10; readers, writers and tests use these names.

#include <cstdint>

namespace las {

constexpr char kSignature[4] = {'L', 'A', 'S', 'F'};

// Public header field offsets (all versions unless noted).
namespace hdr {
constexpr uint32_t kSignature = 0;
constexpr uint32_t kFileSourceId = 4;
constexpr uint32_t kGlobalEncoding = 6;
constexpr uint32_t kProjectGuid = 8;
constexpr uint32_t kVersionMajor = 24;
constexpr uint32_t kVersionMinor = 25;
constexpr uint32_t kSystemIdentifier = 26;
constexpr uint32_t kGeneratingSoftware = 58;
constexpr uint32_t kTextFieldLength = 32;
constexpr uint32_t kCreationDay = 90;
constexpr uint32_t kCreationYear = 92;
constexpr uint32_t kHeaderSize = 94;
constexpr uint32_t kPointDataOffset = 96;
constexpr uint32_t kNumberOfVlrs = 100;
constexpr uint32_t kPointFormat = 104;
constexpr uint32_t kRecordLength = 105;
constexpr uint32_t kLegacyPointCount = 107;
constexpr uint32_t kLegacyPointsByReturn = 111;  // 5 x u32
constexpr uint32_t kScaleFactors = 131;          // x, y, z
constexpr uint32_t kOffsets = 155;               // x, y, z
constexpr uint32_t kBounds = 179;                // max x, min x, max y, min y, max z, min z
constexpr uint32_t kWaveformDataStart = 227;     // 1.3+
constexpr uint32_t kFirstEvlrStart = 235;        // 1.4
constexpr uint32_t kNumberOfEvlrs = 243;         // 1.4
constexpr uint32_t kPointCount = 247;            // 1.4, u64
constexpr uint32_t kPointsByReturn = 255;        // 1.4, 15 x u64

constexpr uint16_t kSize10 = 227;  // LAS 1.0 to 1.2
constexpr uint16_t kSize13 = 235;
constexpr uint16_t kSize14 = 375;
static_assert(kSize10 == kBounds + 6 * 8, "1.0 header ends after the bounds");
static_assert(kSize13 == kWaveformDataStart + 8, "1.3 header adds the waveform start");
static_assert(kSize14 == kPointsByReturn + 15 * 8, "1.4 header ends after the 15 return counts");

// Global encoding bit: the waveform data packet record follows the points in this file.
constexpr uint16_t kInternalWaveforms = 0x2;

// Bits of the point format byte that mark LASzip compression.
constexpr uint8_t kCompressionBits = 0xC0;
constexpr uint8_t kFormatMask = 0x3F;
}  // namespace hdr

// Smallest header a file of version 1.minor must have.
constexpr uint16_t minimumHeaderSize(uint8_t versionMinor) {
  return versionMinor >= 4 ? hdr::kSize14 : versionMinor == 3 ? hdr::kSize13 : hdr::kSize10;
}

namespace vlr {
constexpr uint32_t kReserved = 0;
constexpr uint32_t kUserId = 2;
constexpr uint32_t kUserIdLength = 16;
constexpr uint32_t kRecordId = 18;
constexpr uint32_t kPayloadLength = 20;
constexpr uint32_t kDescription = 22;
constexpr uint32_t kDescriptionLength = 32;
constexpr uint32_t kHeaderSize = 54;
static_assert(kHeaderSize == kDescription + kDescriptionLength, "VLR header layout");
}  // namespace vlr

namespace evlr {
constexpr uint32_t kReserved = 0;
constexpr uint32_t kUserId = 2;
constexpr uint32_t kRecordId = 18;
constexpr uint32_t kPayloadLength = 20;  // u64
constexpr uint32_t kDescription = 28;
constexpr uint32_t kHeaderSize = 60;
static_assert(kHeaderSize == kDescription + vlr::kDescriptionLength, "EVLR header layout");
}  // namespace evlr

// The LASzip VLR that marks and describes compressed point data.
constexpr char kLaszipUserId[] = "laszip encoded";
constexpr uint16_t kLaszipRecordId = 22204;

// The Extra Bytes VLR.
constexpr char kSpecUserId[] = "LASF_Spec";
constexpr uint16_t kExtraBytesRecordId = 4;
constexpr uint32_t kExtraBytesDescriptorSize = 192;

// Point record layouts.
namespace rec {
constexpr uint8_t kMaxFormat = 10;
constexpr uint16_t kLength[kMaxFormat + 1] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};

constexpr uint32_t kX = 0;
constexpr uint32_t kY = 4;
constexpr uint32_t kZ = 8;
constexpr uint32_t kIntensity = 12;

// Formats 0-5: flags at 14, classification 15, scan angle rank 16, user data 17,
// point source 18, then GPS time at 20 (formats 1, 3, 4, 5).
constexpr uint32_t kLegacyReturnBits = 14;
constexpr uint32_t kLegacyGpsTime = 20;
constexpr uint32_t kLegacyRgbAfterCore = 20;  // format 2
constexpr uint32_t kLegacyRgbAfterTime = 28;  // formats 3 and 5
// Formats 6-10: return bits 14, flags 15, classification 16, user data 17,
// scan angle 18, point source 20, GPS time 22, RGB 30 (7, 8, 10).
constexpr uint32_t kReturnBits = 14;
constexpr uint32_t kGpsTime = 22;
constexpr uint32_t kRgb = 30;
constexpr uint32_t kRgbSize = 6;

static_assert(kLegacyRgbAfterCore + kRgbSize == kLength[2], "format 2 ends with RGB");
static_assert(kLegacyRgbAfterTime + kRgbSize == kLength[3], "format 3 ends with RGB");
static_assert(kRgb + kRgbSize == kLength[7], "format 7 ends with RGB");
static_assert(kGpsTime + 8 == kLength[6], "format 6 ends with the GPS time");

constexpr bool hasGpsTime(uint8_t format) { return format != 0 && format != 2; }

// Offset of red in the record, or 0 when the format carries no colour.
constexpr uint32_t rgbOffset(uint8_t format) {
  switch (format) {
    case 2: return kLegacyRgbAfterCore;
    case 3:
    case 5: return kLegacyRgbAfterTime;
    case 7:
    case 8:
    case 10: return kRgb;
    default: return 0;
  }
}

constexpr uint32_t gpsTimeOffset(uint8_t format) { return format >= 6 ? kGpsTime : kLegacyGpsTime; }
}  // namespace rec

}  // namespace las
