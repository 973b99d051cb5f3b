/*
 * Decodes the 29-byte WAVEPACKET13 item of point-wise chunks. The item holds a descriptor index, a
 * 64-bit byte offset, a packet size, a return point location and three values written as x, y and
 * z. Each field is predicted from the previous point's value in last_, which init seeds from the
 * raw first record while resetting every model. The index is a plain symbol and the offset is
 * chosen by kind. The remaining fields are integer differences from IntegerDecompressor, and read
 * stores them all little-endian at fixed offsets.
 */
#include "WavePacket13Decoder.h"

#include "ByteOrder.h"

namespace laz {

namespace {

// The item is a 1-byte index, an 8-byte offset at 1, then 4-byte fields from byte 9 on.
constexpr uint32_t kOffsetIndex = 0;
constexpr uint32_t kOffsetOffset = 1;
constexpr uint32_t kOffsetSize = 9;
constexpr uint32_t kOffsetLocation = 13;
constexpr uint32_t kOffsetX = 17;
constexpr uint32_t kOffsetY = 21;
constexpr uint32_t kOffsetZ = 25;
static_assert(kOffsetZ + 4 == WavePacket13Decoder::kSize, "WAVEPACKET13 layout");

constexpr uint32_t kIndexSymbols = 256;
// Four offset kinds: the three named below, plus one that carries the offset as a raw 64-bit
// value.
constexpr uint32_t kOffsetKinds = 4;

enum OffsetKind : uint32_t { kSameOffset = 0, kFollowsLast = 1, kDiffOffset = 2 };

}  // namespace

WavePacket13Decoder::WavePacket13Decoder()
    : index_(kIndexSymbols),
      offsetKind_{SymbolModel(kOffsetKinds), SymbolModel(kOffsetKinds), SymbolModel(kOffsetKinds),
                  SymbolModel(kOffsetKinds)},
      offsetDiff_(32, 1),
      packetSize_(32, 1),
      location_(32, 1),
      xyz_(32, 3) {}

void WavePacket13Decoder::init(const uint8_t* raw) {
  last_.index = raw[kOffsetIndex];
  last_.offset = loadU64(raw + kOffsetOffset);
  last_.size = loadU32(raw + kOffsetSize);
  last_.location = loadI32(raw + kOffsetLocation);
  last_.x = loadI32(raw + kOffsetX);
  last_.y = loadI32(raw + kOffsetY);
  last_.z = loadI32(raw + kOffsetZ);
  lastDiff_ = 0;
  lastKind_ = 0;
  index_.reset();
  for (auto& m : offsetKind_) m.reset();
  offsetDiff_.reset();
  packetSize_.reset();
  location_.reset();
  xyz_.reset();
}

uint64_t WavePacket13Decoder::readOffset(ArithmeticDecoder& dec) {
  // The model is picked by the previous kind, so each kind is coded conditioned on the one before.
  lastKind_ = dec.decodeSymbol(offsetKind_[lastKind_]);
  switch (lastKind_) {
    case kSameOffset:
      return last_.offset;
    case kFollowsLast:
      // The packet directly follows the previous one: offset 1000 with size 256 gives 1256.
      return last_.offset + last_.size;
    case kDiffOffset:
      // The difference is predicted from the previous difference. It is sign-extended so that a
      // negative difference moves the offset back.
      lastDiff_ = offsetDiff_.decompress(dec, lastDiff_, 0);
      return last_.offset + static_cast<uint64_t>(static_cast<int64_t>(lastDiff_));
    default:
      return dec.readInt64();
  }
}

void WavePacket13Decoder::read(ArithmeticDecoder& dec, uint8_t* out) {
  last_.index = static_cast<uint8_t>(dec.decodeSymbol(index_));
  // The offset is read before the size, so kFollowsLast uses the previous point's size.
  last_.offset = readOffset(dec);
  last_.size = static_cast<uint32_t>(packetSize_.decompress(dec, static_cast<int32_t>(last_.size), 0));
  last_.location = location_.decompress(dec, last_.location, 0);
  // X, Y and Z share one decompressor, told apart by contexts 0, 1 and 2.
  last_.x = xyz_.decompress(dec, last_.x, 0);
  last_.y = xyz_.decompress(dec, last_.y, 1);
  last_.z = xyz_.decompress(dec, last_.z, 2);

  out[kOffsetIndex] = last_.index;
  storeU64(out + kOffsetOffset, last_.offset);
  storeU32(out + kOffsetSize, last_.size);
  storeI32(out + kOffsetLocation, last_.location);
  storeI32(out + kOffsetX, last_.x);
  storeI32(out + kOffsetY, last_.y);
  storeI32(out + kOffsetZ, last_.z);
}

}  // namespace laz
