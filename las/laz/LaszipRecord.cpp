// Parsing and validation of the "laszip encoded" / 22204 VLR payload.

#include <string>
#include <vector>

#include "ByteOrder.h"
#include "LaszipItemType.h"
#include "LaszipRecord.h"

namespace laz {

namespace {

// The record is 34 fixed bytes followed by 6 bytes per item: type, size and version, each 16 bits.
constexpr size_t kFixedPartSize = 34;
constexpr size_t kItemRecordSize = 6;
// Compressor 3 decodes only layered items; compressors 1 and 2 decode only the others.
constexpr uint16_t kLayeredCompressor = 3;
constexpr uint16_t kLastCompressor = 3;
constexpr uint16_t kArithmeticCoder = 0;

// Byte offsets within the fixed part. Version major and minor are single bytes; the fields after
// them are 16, 32 or 64 bits wide.
constexpr size_t kOffsetCompressor = 0;
constexpr size_t kOffsetCoder = 2;
constexpr size_t kOffsetVersionMajor = 4;
constexpr size_t kOffsetVersionMinor = 5;
constexpr size_t kOffsetVersionRevision = 6;
constexpr size_t kOffsetOptions = 8;
constexpr size_t kOffsetChunkSize = 12;
constexpr size_t kOffsetSpecialEvlrCount = 16;
constexpr size_t kOffsetSpecialEvlrOffset = 24;
constexpr size_t kOffsetItemCount = 32;
static_assert(kOffsetItemCount + 2 == kFixedPartSize, "LASzip record layout");

// Which codec versions each item type may declare; values outside the enum fall out of the switch
// as not allowed.
bool versionAllowed(ItemType type, uint16_t version) {
  switch (type) {
    case ItemType::Byte:
    case ItemType::Point10:
    case ItemType::GpsTime11:
    case ItemType::Rgb12:
      return version == 1 || version == 2;
    case ItemType::WavePacket13:
      // One writer labels the unchanged version 1 codec as version 2.
      return version == 1 || version == 2;
    case ItemType::Point14:
    case ItemType::Rgb14:
    case ItemType::RgbNir14:
    case ItemType::Byte14:
      return version >= 2 && version <= 4;
    case ItemType::WavePacket14:
      return version == 3 || version == 4;
  }
  return false;
}

std::string describe(const LaszipItem& item) {
  return "(size " + std::to_string(item.size) + ", version " + std::to_string(item.version) + ")";
}

// The checks run in this order, so an unknown type is reported before its version or size.
// Compressor 0 skips the compressor match; checkLaszipFitsLayout rejects compressor 0 on its own.
void checkItem(const LaszipItem& item, uint16_t compressor) {
  const char* name = itemTypeName(item.type);
  if (name == nullptr) {
    throw LazError("unknown LASzip item type " + std::to_string(item.type) + " " + describe(item));
  }
  const auto type = static_cast<ItemType>(item.type);
  if (!versionAllowed(type, item.version)) {
    throw LazError(std::string(name) + " item version " + std::to_string(item.version) + " is not supported");
  }
  // Fixed-size items must match exactly, so POINT10 must be 20 bytes; byte items may have any
  // nonzero size.
  const uint16_t expected = itemFixedSize(type);
  if (expected != 0 && item.size != expected) {
    throw LazError(std::string(name) + " item has size " + std::to_string(item.size) + " (" +
                   std::to_string(expected) + " expected)");
  }
  if (expected == 0 && item.size == 0) throw LazError(std::string(name) + " item has size 0");
  // A layered item under compressor 1 or 2, or a POINT10 under compressor 3, throws.
  if (compressor != 0 && isLayeredItemType(type) != (compressor == kLayeredCompressor)) {
    throw LazError("LASzip compressor " + std::to_string(compressor) + " cannot decode " + name + " items " +
                   describe(item));
  }
}

constexpr uint8_t kLastPointFormat = 10;
constexpr uint8_t kFirstExtendedFormat = 6;

// The items every record of a point format is made of, before any extra bytes.
std::vector<ItemType> formatItems(uint8_t format) {
  using T = ItemType;
  // Format 10 falls to the default; checkLaszipFitsLayout rejects formats above 10 before calling
  // this.
  switch (format) {
    case 0: return {T::Point10};
    case 1: return {T::Point10, T::GpsTime11};
    case 2: return {T::Point10, T::Rgb12};
    case 3: return {T::Point10, T::GpsTime11, T::Rgb12};
    case 4: return {T::Point10, T::GpsTime11, T::WavePacket13};
    case 5: return {T::Point10, T::GpsTime11, T::Rgb12, T::WavePacket13};
    case 6: return {T::Point14};
    case 7: return {T::Point14, T::Rgb14};
    case 8: return {T::Point14, T::RgbNir14};
    case 9: return {T::Point14, T::WavePacket14};
    default: return {T::Point14, T::RgbNir14, T::WavePacket14};
  }
}

std::string listItems(const std::vector<LaszipItem>& items) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += ", ";
    const char* name = itemTypeName(item.type);
    // Unknown types appear by number, as in "POINT10, type 99".
    text += name ? name : "type " + std::to_string(item.type);
  }
  return text;
}

}  // namespace

void checkLaszipFitsLayout(const LaszipInfo& info, const LazLayout& layout) {
  // The compressor, coder and items are checked again before the layout, so the limits hold for
  // any LaszipInfo passed in.
  if (info.compressor == 0) throw LazError("LASzip compressor 0 stores no compressed points");
  if (info.compressor > kLastCompressor) {
    throw LazError("unsupported LASzip compressor " + std::to_string(info.compressor));
  }
  if (info.coder != kArithmeticCoder) throw LazError("unsupported LASzip coder " + std::to_string(info.coder));
  if (info.items.empty()) throw LazError("LASzip record lists no items");
  for (const auto& item : info.items) checkItem(item, info.compressor);
  if (layout.pointFormat > kLastPointFormat) {
    throw LazError("point format " + std::to_string(layout.pointFormat) + " cannot be LASzip-compressed");
  }
  const std::vector<ItemType> core = formatItems(layout.pointFormat);
  // At most one trailing extra-bytes item is allowed: BYTE for formats 0..5, BYTE14 for 6..10.
  const ItemType extra = layout.pointFormat >= kFirstExtendedFormat ? ItemType::Byte14 : ItemType::Byte;
  // Items must follow the format's list in order. Format 3 is POINT10, GPSTIME11, RGB12,
  // optionally followed by BYTE; any other count or order fails.
  bool fits = info.items.size() == core.size() || info.items.size() == core.size() + 1;
  for (size_t i = 0; fits && i < info.items.size(); ++i) {
    const ItemType wanted = i < core.size() ? core[i] : extra;
    fits = info.items[i].type == static_cast<uint16_t>(wanted);
  }
  if (!fits) {
    throw LazError("LASzip items (" + listItems(info.items) + ") do not make up point format " +
                   std::to_string(layout.pointFormat));
  }
  // Format 3 without extra bytes adds up to 20 + 8 + 6 = 34 bytes, which must equal the record
  // length.
  uint32_t total = 0;
  for (const auto& item : info.items) total += item.size;
  if (total != layout.recordLength) {
    throw LazError("LASzip items add up to " + std::to_string(total) + " bytes but the point record is " +
                   std::to_string(layout.recordLength) + " bytes");
  }
}

// Any 16-bit value may be cast, since the enum has that underlying type; a value without a case
// returns nullptr.
const char* itemTypeName(uint16_t type) {
  switch (static_cast<ItemType>(type)) {
    case ItemType::Byte:
      return "BYTE";
    case ItemType::Point10:
      return "POINT10";
    case ItemType::GpsTime11:
      return "GPSTIME11";
    case ItemType::Rgb12:
      return "RGB12";
    case ItemType::WavePacket13:
      return "WAVEPACKET13";
    case ItemType::Point14:
      return "POINT14";
    case ItemType::Rgb14:
      return "RGB14";
    case ItemType::RgbNir14:
      return "RGBNIR14";
    case ItemType::WavePacket14:
      return "WAVEPACKET14";
    case ItemType::Byte14:
      return "BYTE14";
  }
  return nullptr;
}

// Returns 0 for unknown values as well, so callers check the name first.
uint16_t itemFixedSize(ItemType type) {
  switch (type) {
    case ItemType::Point10:
      return 20;
    case ItemType::GpsTime11:
      return 8;
    case ItemType::Rgb12:
    case ItemType::Rgb14:
      return 6;
    case ItemType::WavePacket13:
    case ItemType::WavePacket14:
      return 29;
    case ItemType::Point14:
      return 30;
    case ItemType::RgbNir14:
      return 8;
    case ItemType::Byte:
    case ItemType::Byte14:
      return 0;
  }
  return 0;
}

// Compares by value, so every type from 10 upward counts as layered.
bool isLayeredItemType(ItemType type) { return static_cast<uint16_t>(type) >= static_cast<uint16_t>(ItemType::Point14); }

LaszipInfo parseLaszipRecord(const uint8_t* payload, size_t size) {
  // A null payload is reported as too short.
  if (payload == nullptr || size < kFixedPartSize) {
    throw LazError("LASzip record is too short: " + std::to_string(size) + " bytes, at least " +
                   std::to_string(kFixedPartSize) + " expected");
  }
  LaszipInfo info;
  info.compressor = loadU16(payload + kOffsetCompressor);
  info.coder = loadU16(payload + kOffsetCoder);
  info.versionMajor = payload[kOffsetVersionMajor];
  info.versionMinor = payload[kOffsetVersionMinor];
  info.versionRevision = loadU16(payload + kOffsetVersionRevision);
  info.options = loadU32(payload + kOffsetOptions);
  info.chunkSize = loadU32(payload + kOffsetChunkSize);
  // The special EVLR count and offset are read as signed 64-bit values and not checked.
  info.numberOfSpecialEvlrs = loadI64(payload + kOffsetSpecialEvlrCount);
  info.offsetToSpecialEvlrs = loadI64(payload + kOffsetSpecialEvlrOffset);
  const uint16_t itemCount = loadU16(payload + kOffsetItemCount);

  // Compressor 0 passes here; only checkLaszipFitsLayout rejects it.
  if (info.compressor > kLastCompressor) {
    throw LazError("unsupported LASzip compressor " + std::to_string(info.compressor));
  }
  if (info.coder != kArithmeticCoder) throw LazError("unsupported LASzip coder " + std::to_string(info.coder));
  if (itemCount == 0) throw LazError("LASzip record lists no items");
  // The size must match exactly, and extra bytes are rejected as well as missing ones: 3 items
  // need 34 + 18 = 52 bytes.
  const size_t expectedSize = kFixedPartSize + kItemRecordSize * itemCount;
  if (size != expectedSize) {
    throw LazError("LASzip record is " + std::to_string(size) + " bytes but lists " + std::to_string(itemCount) +
                   " items (" + std::to_string(expectedSize) + " bytes expected)");
  }
  info.items.reserve(itemCount);
  for (size_t i = 0; i < itemCount; ++i) {
    const uint8_t* p = payload + kFixedPartSize + kItemRecordSize * i;
    LaszipItem item;
    item.type = loadU16(p);
    item.size = loadU16(p + 2);
    item.version = loadU16(p + 4);
    // Each item is checked as it is read, so the first bad one throws and no partial info is
    // returned.
    checkItem(item, info.compressor);
    info.items.push_back(item);
  }
  return info;
}

}  // namespace laz
