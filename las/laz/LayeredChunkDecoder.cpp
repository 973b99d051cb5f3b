/*
 * Decodes chunks of the layered compressor. The constructor checks the LASzip item list against
 * the record length, sizes one Layer per field stream and builds one LayeredItem decoder per item,
 * each pointed at its own slice of layers_. begin() takes a chunk's bytes and checks the layer
 * size table against what remains. It then starts each item from the raw first record. decode()
 * copies that raw record once, then asks every item, in record order, to decode its bytes of each
 * further point while a scanner context is passed from item to item, and after each call every
 * present layer is checked for having run past its bytes.
 */
#include "LayeredChunkDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Byte14Decoder.h"
#include "LayeredItem.h"
#include "Point14Decoder.h"
#include "Rgb14Decoder.h"
#include "WavePacket14Decoder.h"

namespace laz {

namespace {

// Item type codes as stored in the LASzip record; checkItem accepts only kPoint14 through kByte14,
// so addItem's default branch is reached by BYTE14 alone.
enum LayeredItemType : uint16_t { kPoint14 = 10, kRgb14 = 11, kRgbNir14 = 12, kWavePacket14 = 13, kByte14 = 14 };

constexpr uint16_t kRgb14Size = 6;
constexpr uint16_t kRgbNir14Size = 8;
// The chunk's own point count and every layer size are 4-byte little-endian values, read with
// readU32.
constexpr size_t kCountSize = 4;
constexpr size_t kLayerSizeSize = 4;

// Assembles the value byte by byte, so it works on unaligned pointers and on any host byte order;
// e.g. bytes 01 02 00 00 give 0x0201 = 513.
uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Used only for error text; unknown codes get a generic name, since checkItem throws for them
// without using it.
const char* itemName(uint16_t type) {
  switch (type) {
    case kPoint14:
      return "POINT14";
    case kRgb14:
      return "RGB14";
    case kRgbNir14:
      return "RGBNIR14";
    case kWavePacket14:
      return "WAVEPACKET14";
    case kByte14:
      return "BYTE14";
    default:
      return "LASzip";
  }
}

// Returns the fixed size of types that have one; BYTE14 echoes the given size back, so its size
// check only rejects zero.
uint16_t expectedSize(uint16_t type, uint16_t size) {
  switch (type) {
    case kPoint14:
      return kPoint14Size;
    case kRgb14:
      return kRgb14Size;
    case kRgbNir14:
      return kRgbNir14Size;
    case kWavePacket14:
      return kWavePacketSize;
    default:
      return size;
  }
}

// How many layers an item owns in the chunk's size table: POINT14 has Point14Decoder::kLayers,
// RGBNIR14 two, BYTE14 one per byte, RGB14 and WAVEPACKET14 one. readLayers indexes layerNames_ by
// layer, so addItem must push names in the same counts and order.
uint32_t layerCount(const LaszipItem& item) {
  switch (item.type) {
    case kPoint14:
      return Point14Decoder::kLayers;
    case kRgbNir14:
      return 2;
    case kByte14:
      return item.size;
    default:
      return 1;
  }
}

// Version 2 of the layered items came from a prototype writer and codes like version 3.
void checkItem(const LaszipItem& item, size_t position) {
  const std::string name = itemName(item.type);
  if (item.type < kPoint14 || item.type > kByte14) {
    throw LazError("LASzip item type " + std::to_string(item.type) + " (version " + std::to_string(item.version) +
                   ") cannot be decoded by the layered compressor");
  }
  // WAVEPACKET14 needs version 3 or 4; the other layered types accept 2 to 4.
  const uint16_t lowestVersion = item.type == kWavePacket14 ? 3 : 2;
  if (item.version < lowestVersion || item.version > 4) {
    throw LazError(name + " item version " + std::to_string(item.version) + " is not supported");
  }
  // e.g. an RGB14 item declared with 8 bytes fails against 6; zero is rejected separately because
  // BYTE14's expected size is its own size.
  if (item.size == 0 || item.size != expectedSize(item.type, item.size)) {
    throw LazError(name + " item has size " + std::to_string(item.size) + ", expected " +
                   std::to_string(expectedSize(item.type, 1)));
  }
  // POINT14 must be at position 0 and nowhere else: the inequality throws both for a list not
  // starting with POINT14 and for a second POINT14 later on.
  if ((item.type == kPoint14) != (position == 0)) {
    throw LazError("layered LASzip items must start with one POINT14 item, found " + name + " at position " +
                   std::to_string(position));
  }
}

// One instance is reused for every chunk: layers_ and items_ are built once in the constructor,
// and begin() resets all per-chunk state.
class LayeredChunkDecoder final : public ChunkDecoder {
 public:
  LayeredChunkDecoder(const LaszipInfo& info, uint16_t recordLength);

  void begin(const uint8_t* data, size_t size, uint64_t count) override;
  uint64_t decode(uint8_t* out, uint64_t maxPoints) override;
  const uint8_t* end() const override { return end_; }

 private:
  void addItem(const LaszipItem& item, uint32_t firstLayer);
  const uint8_t* readLayers(const uint8_t* p, size_t left, uint64_t count);
  void checkOverrun() const;

  uint16_t recordLength_;
  std::vector<Layer> layers_;
  std::vector<std::string> layerNames_;
  std::vector<std::unique_ptr<LayeredItem>> items_;
  // Byte offset of each item within a record, parallel to items_.
  std::vector<uint32_t> itemOffsets_;
  // Points into the caller's chunk bytes; decode() copies the first record from here later, so
  // those bytes must stay valid until it has been delivered.
  const uint8_t* raw_ = nullptr;
  const uint8_t* end_ = nullptr;
  // Points of the chunk not yet delivered, the raw first record included until rawPending_ clears.
  uint64_t remaining_ = 0;
  bool rawPending_ = false;
};

LayeredChunkDecoder::LayeredChunkDecoder(const LaszipInfo& info, uint16_t recordLength)
    : recordLength_(recordLength) {
  if (info.items.empty()) throw LazError("the LASzip record lists no items");
  uint32_t totalLayers = 0;
  uint32_t totalSize = 0;
  for (size_t i = 0; i < info.items.size(); ++i) {
    checkItem(info.items[i], i);
    totalLayers += layerCount(info.items[i]);
    totalSize += info.items[i].size;
  }
  // e.g. POINT14 followed by RGB14 must add up to exactly kPoint14Size + 6 bytes.
  if (totalSize != recordLength) {
    throw LazError("LASzip items add up to " + std::to_string(totalSize) + " bytes but the point record has " +
                   std::to_string(recordLength));
  }
  // Sized once: the items keep pointers to their layers.
  layers_.resize(totalLayers);
  // These advance in the same order as the validation loop, so item i owns layers from firstLayer
  // for layerCount(item) entries and bytes from offset for item.size bytes.
  uint32_t firstLayer = 0;
  uint32_t offset = 0;
  for (const LaszipItem& item : info.items) {
    addItem(item, firstLayer);
    itemOffsets_.push_back(offset);
    firstLayer += layerCount(item);
    offset += item.size;
  }
}

// The Layer pointer handed to each item stays valid only because layers_ is never resized after
// the constructor's single resize.
void LayeredChunkDecoder::addItem(const LaszipItem& item, uint32_t firstLayer) {
  Layer* layers = layers_.data() + firstLayer;
  switch (item.type) {
    case kPoint14:
      items_.push_back(std::make_unique<Point14Decoder>(item.version, layers));
      for (uint32_t i = 0; i < Point14Decoder::kLayers; ++i) layerNames_.emplace_back(Point14Decoder::layerName(i));
      break;
    case kRgb14:
    case kRgbNir14: {
      // RGBNIR14 shares Rgb14Decoder, with the NIR flag set.
      auto rgb = std::make_unique<Rgb14Decoder>(item.version, item.type == kRgbNir14, layers);
      for (uint32_t i = 0; i < rgb->layerCount(); ++i) layerNames_.emplace_back(rgb->layerName(i));
      items_.push_back(std::move(rgb));
      break;
    }
    case kWavePacket14:
      items_.push_back(std::make_unique<WavePacket14Decoder>(item.version, layers));
      layerNames_.emplace_back("WAVEPACKET14");
      break;
    default:
      items_.push_back(std::make_unique<Byte14Decoder>(item.version, item.size, layers));
      for (uint32_t i = 0; i < item.size; ++i) layerNames_.push_back("BYTE14 byte " + std::to_string(i));
      break;
  }
}

void LayeredChunkDecoder::begin(const uint8_t* data, size_t size, uint64_t count) {
  // Nothing is decodable until the whole framing has been checked.
  remaining_ = 0;
  rawPending_ = false;
  raw_ = data;
  end_ = data;
  // Clearing present first means an empty chunk, or one whose framing throws, leaves no layer
  // marked readable.
  for (Layer& layer : layers_) layer.present = false;
  // With count 0, rawPending_ false and remaining_ 0 make decode() return 0 at once.
  if (count == 0) return;
  if (size < recordLength_) {
    throw LazError("layered chunk of " + std::to_string(size) + " bytes is shorter than its raw first record (" +
                   std::to_string(recordLength_) + " bytes)");
  }
  // The layer table starts right after the raw record; end_ becomes the first byte after the last
  // layer, or just after the raw record for a lone point without a table.
  end_ = readLayers(data + recordLength_, size - recordLength_, count);
  uint32_t context = 0;
  // Items begin in record order, so POINT14 runs first and fills context before the others read
  // it.
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->begin(raw_ + itemOffsets_[i], context);
  remaining_ = count;
  rawPending_ = true;
}

// Checks every layer size against the bytes that remain before trusting any of them.
const uint8_t* LayeredChunkDecoder::readLayers(const uint8_t* p, size_t left, uint64_t count) {
  // The table is the 4-byte point count, skipped here, then one 4-byte size per layer; e.g. 3
  // layers give 4 + 12 = 16 bytes.
  const size_t tableSize = kCountSize + kLayerSizeSize * layers_.size();
  if (left < tableSize) {
    // A lone raw point needs no layers; anything more does.
    if (count == 1) return p;
    throw LazError("layered chunk ends after " + std::to_string(left) + " bytes, before its " +
                   std::to_string(layers_.size()) + " layer sizes");
  }
  const uint8_t* sizes = p + kCountSize;
  p += tableSize;
  left -= tableSize;
  for (size_t i = 0; i < layers_.size(); ++i) {
    const uint32_t layerSize = readU32(sizes + kLayerSizeSize * i);
    // Because left shrinks by each size in turn, the sizes together can never reach past the
    // chunk's end, even when each one alone would fit.
    if (layerSize > left) {
      throw LazError("the " + layerNames_[i] + " layer claims " + std::to_string(layerSize) +
                     " bytes but only " + std::to_string(left) + " remain in the chunk");
    }
    // A chunk of one point decodes nothing, so its layers stay unused.
    Layer& layer = layers_[i];
    layer.present = layerSize > 0 && count > 1;
    // Each present layer's decoder reads only its own slice of the chunk.
    if (layer.present) layer.decoder.init(p, layerSize);
    p += layerSize;
    left -= layerSize;
  }
  // Other layers may be empty to mean their field never changes, but positions must be coded
  // whenever points follow the raw one.
  if (count > 1 && !layers_[Point14Decoder::kXyLayer].present) {
    throw LazError("the POINT14 XY layer is empty in a chunk of " + std::to_string(count) + " points");
  }
  return p;
}

// Writes up to maxPoints records of recordLength bytes into out: the raw first record once, then
// decoded points. Returns how many, 0 once the chunk is exhausted.
uint64_t LayeredChunkDecoder::decode(uint8_t* out, uint64_t maxPoints) {
  uint64_t written = 0;
  if (rawPending_ && maxPoints > 0) {
    std::memcpy(out, raw_, recordLength_);
    out += recordLength_;
    rawPending_ = false;
    --remaining_;
    ++written;
  }
  // written is 0 or 1 and never above maxPoints, so the subtraction cannot wrap; e.g. maxPoints
  // 100 on a fresh 50-point chunk writes 1 raw record plus min(99, 49) = 49.
  const uint64_t todo = std::min(maxPoints - written, remaining_);
  const size_t itemCount = items_.size();
  for (uint64_t n = 0; n < todo; ++n) {
    // context restarts at 0 for every point; POINT14's read sets it for the items after it.
    uint32_t context = 0;
    for (size_t i = 0; i < itemCount; ++i) items_[i]->read(out + itemOffsets_[i], context);
    out += recordLength_;
  }
  remaining_ -= todo;
  // Checked once per call rather than per point, so a layer that ran out is reported at the end of
  // the batch that passed it.
  checkOverrun();
  return written + todo;
}

void LayeredChunkDecoder::checkOverrun() const {
  for (size_t i = 0; i < layers_.size(); ++i) {
    // Only present layers are checked; the others were not initialised for this chunk.
    if (layers_[i].present && layers_[i].decoder.overrun()) {
      throw LazError("layered chunk is damaged: the " + layerNames_[i] + " layer ends before its points do");
    }
  }
}

}  // namespace

// The count sits right after the raw first record; e.g. with 30-byte records it is bytes 30 to 33
// of the chunk.
uint32_t readLayeredChunkPointCount(const uint8_t* data, size_t size, uint16_t recordLength) {
  if (size < recordLength + kCountSize) {
    throw LazError("layered chunk of " + std::to_string(size) + " bytes ends before its point count");
  }
  return readU32(data + recordLength);
}

std::unique_ptr<ChunkDecoder> makeLayeredChunkDecoder(const LaszipInfo& info, uint16_t recordLength) {
  return std::make_unique<LayeredChunkDecoder>(info, recordLength);
}

}  // namespace laz
