// Chunks of compressors 1 and 2: a raw first record, then one arithmetic-coded
// stream in which every further point's items follow each other in record order.

#include <cstring>
#include <string>
#include <vector>

#include "ByteDecoder.h"
#include "ChunkDecoder.h"
#include "GpsTime11Decoder.h"
#include "LaszipItemType.h"
#include "Point10Decoder.h"
#include "Rgb12Decoder.h"
#include "WavePacket13Decoder.h"

namespace laz {

namespace {

// Accepts only versions 1 and 2 and, for fixed-size items, exactly the size the decoder class
// expects. Byte items take any nonzero size, which is handed to the decoder. Every other
// combination, unknown types included, falls through to the throw below.
std::unique_ptr<PointwiseItemDecoder> makeItemDecoder(const LaszipItem& item) {
  const bool known = item.version == 1 || item.version == 2;
  switch (static_cast<ItemType>(item.type)) {
    case ItemType::Point10:
      if (known && item.size == Point10Decoder::kSize) return std::make_unique<Point10Decoder>(item.version);
      break;
    case ItemType::GpsTime11:
      if (known && item.size == GpsTime11Decoder::kSize) return std::make_unique<GpsTime11Decoder>(item.version);
      break;
    case ItemType::Rgb12:
      if (known && item.size == Rgb12Decoder::kSize) return std::make_unique<Rgb12Decoder>(item.version);
      break;
    case ItemType::Byte:
      if (known && item.size > 0) return std::make_unique<ByteDecoder>(item.version, item.size);
      break;
    case ItemType::WavePacket13:
      // WavePacket13Decoder takes no version, so versions 1 and 2 get the same decoder.
      if (known && item.size == WavePacket13Decoder::kSize) return std::make_unique<WavePacket13Decoder>();
      break;
    default:
      break;
  }
  // A type with no name is reported as unknown rather than passing null into the string.
  const char* name = itemTypeName(item.type);
  throw LazError(std::string(name ? name : "unknown") + " item (type " + std::to_string(item.type) + ", size " +
                 std::to_string(item.size) + ", version " + std::to_string(item.version) +
                 ") cannot be decoded point-wise");
}

class PointwiseChunkDecoder final : public ChunkDecoder {
 public:
  // Items lie back to back in list order. For example, sizes 20, 8 and 6 get offsets 0, 20 and 28,
  // and their sum of 34 must equal recordLength or construction throws.
  PointwiseChunkDecoder(const LaszipInfo& info, uint16_t recordLength) : recordLength_(recordLength) {
    uint32_t offset = 0;
    for (const auto& item : info.items) {
      items_.push_back(makeItemDecoder(item));
      offsets_.push_back(offset);
      offset += item.size;
    }
    if (offset != recordLength) {
      throw LazError("LASzip items add up to " + std::to_string(offset) + " bytes but the point record is " +
                     std::to_string(recordLength) + " bytes");
    }
    // Holds the raw first record so decode can emit it after begin returns.
    first_.resize(recordLength);
  }

  // Resets all per-chunk state. With count 0 nothing is read and end() reports data itself.
  // Otherwise the first recordLength bytes are the raw first point, each item is seeded with its
  // slice of it, and the arithmetic stream starts right after.
  void begin(const uint8_t* data, size_t size, uint64_t count) override {
    remaining_ = count;
    firstPending_ = count > 0;
    failure_.clear();
    start_ = data;
    started_ = false;
    if (count == 0) return;
    if (size < recordLength_) {
      throw LazError("chunk is " + std::to_string(size) + " bytes, shorter than its first record (" +
                     std::to_string(recordLength_) + " bytes)");
    }
    std::memcpy(first_.data(), data, recordLength_);
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->init(first_.data() + offsets_[i]);
    dec_.init(data + recordLength_, size - recordLength_);
    started_ = true;
  }

  // A failure stored by an earlier call makes this and every later call throw until begin clears
  // it.
  uint64_t decode(uint8_t* out, uint64_t maxPoints) override {
    if (!failure_.empty()) throw LazError(failure_);
    uint64_t written = 0;
    if (firstPending_ && maxPoints > 0) {
      std::memcpy(out, first_.data(), recordLength_);
      firstPending_ = false;
      --remaining_;
      ++written;
      out += recordLength_;
    }
    const uint64_t room = maxPoints - written;
    const uint64_t todo = written + (room < remaining_ ? room : remaining_);
    const size_t itemCount = items_.size();
    while (written < todo) {
      // All items draw from one shared stream, so they must be read in the same record order the
      // encoder wrote them.
      for (size_t i = 0; i < itemCount; ++i) items_[i]->read(dec_, out + offsets_[i]);
      // Overrun is checked only after a whole point, and that point's bytes in out are not counted
      // as written.
      if (dec_.overrun()) return stopAtDataEnd(written);
      --remaining_;
      ++written;
      out += recordLength_;
    }
    return written;
  }

  // Before any data is consumed the end is the chunk's start. Once started, it is where the
  // arithmetic decoder stopped, which SerialChunkSource compares with the next chunk's position.
  const uint8_t* end() const override { return started_ ? dec_.position() : start_; }

 private:
  // The points decoded so far are good; the next call reports the failure.
  uint64_t stopAtDataEnd(uint64_t written) {
    failure_ = "compressed data ends early";
    remaining_ = 0;
    // With no good points to hand back, the failure cannot wait for the next call.
    if (written == 0) throw LazError(failure_);
    return written;
  }

  const uint16_t recordLength_;
  std::vector<std::unique_ptr<PointwiseItemDecoder>> items_;
  std::vector<uint32_t> offsets_;
  std::vector<uint8_t> first_;
  ArithmeticDecoder dec_;
  const uint8_t* start_ = nullptr;
  bool started_ = false;
  uint64_t remaining_ = 0;
  bool firstPending_ = false;
  std::string failure_;
};

}  // namespace

// Callers see only the ChunkDecoder interface.
std::unique_ptr<ChunkDecoder> makePointwiseChunkDecoder(const LaszipInfo& info, uint16_t recordLength) {
  return std::make_unique<PointwiseChunkDecoder>(info, recordLength);
}

}  // namespace laz
