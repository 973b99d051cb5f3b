/*
 * Decodes the 29-byte wave packet item of each point, keeping one prediction context per scanner
 * channel. readWavePacket and writeWavePacket move the packed little-endian fields between a raw
 * record and WavePacketFields. begin seeds the current channel's context from the first raw
 * record. read then asks the follower which context predicts the point, and restarts any context
 * the follower names from another context's last packet. decode overwrites that predicted packet
 * in place from the arithmetic decoder, and read writes it out whether or not the layer was
 * present.
 */
#include "WavePacket14Decoder.h"

#include <vector>

#include "IntegerDecompressor.h"
#include "LazyModel.h"

namespace laz {

namespace {

// Byte positions in the record: a 1-byte index, an 8-byte offset at 1, then five 4-byte fields, so
// z ends at byte 29.
constexpr size_t kIndexOffset = 0;
constexpr size_t kDataOffset = 1;
constexpr size_t kSizeOffset = 9;
constexpr size_t kLocationOffset = 13;
constexpr size_t kXOffset = 17;
constexpr size_t kYOffset = 21;
constexpr size_t kZOffset = 25;
static_assert(kZOffset + 4 == kWavePacketSize, "the wave packet ends with z(t)");

// How the data offset follows from the last packet.
enum OffsetKind : uint32_t { kSameOffset = 0, kAfterLastPacket = 1, kOffsetDifference = 2, kRawOffset = 3 };
// One offset-kind model per previous kind, each over these four symbols.
constexpr uint32_t kOffsetKinds = 4;

// Little-endian, so byte 0 is the lowest: bytes 01 02 00 00 give 0x0201 = 513.
uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void writeU32(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The fields are unsigned but the decompressor works on int32_t, so each value passes through as
// the same 32 bits; this is how the f32 bit patterns are carried.
uint32_t decodeBits(IntegerDecompressor& d, ArithmeticDecoder& dec, uint32_t last, uint32_t context = 0) {
  return static_cast<uint32_t>(d.decompress(dec, static_cast<int32_t>(last), context));
}

}  // namespace

WavePacketFields readWavePacket(const uint8_t* record) {
  WavePacketFields w;
  w.descriptorIndex = record[kIndexOffset];
  // The 64-bit offset is two little-endian words, low word first.
  w.offset = readU32(record + kDataOffset) | static_cast<uint64_t>(readU32(record + kDataOffset + 4)) << 32;
  w.size = readU32(record + kSizeOffset);
  w.location = readU32(record + kLocationOffset);
  w.x = readU32(record + kXOffset);
  w.y = readU32(record + kYOffset);
  w.z = readU32(record + kZOffset);
  return w;
}

void writeWavePacket(const WavePacketFields& w, uint8_t* record) {
  record[kIndexOffset] = w.descriptorIndex;
  writeU32(static_cast<uint32_t>(w.offset), record + kDataOffset);
  writeU32(static_cast<uint32_t>(w.offset >> 32), record + kDataOffset + 4);
  writeU32(w.size, record + kSizeOffset);
  writeU32(w.location, record + kLocationOffset);
  writeU32(w.x, record + kXOffset);
  writeU32(w.y, record + kYOffset);
  writeU32(w.z, record + kZOffset);
}

struct WavePacket14Decoder::Context {
  // The index model has 256 symbols, one for each byte value of the descriptor index. xyz has
  // three contexts, which decode selects as 0, 1 and 2 for x, y and z.
  Context()
      : index(256),
        offsetKind(kOffsetKinds, LazyModel<SymbolModel>(kOffsetKinds)),
        offsetDifference(32, 1),
        size(32, 1),
        location(32, 1),
        xyz(32, 3) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Passed to every LazyModel lookup; restartContext increments it on each restart.
  ModelGeneration generation = 0;
  LazyModel<SymbolModel> index;
  std::vector<LazyModel<SymbolModel>> offsetKind;  // by the previous offset kind
  IntegerDecompressor offsetDifference;
  IntegerDecompressor size;
  IntegerDecompressor location;
  IntegerDecompressor xyz;
  // The previous decoded offset difference, which predicts the next one.
  int32_t lastDifference = 0;
  // Chooses which offsetKind model decodes the next kind.
  uint32_t lastOffsetKind = kSameOffset;
  WavePacketFields last;
};

WavePacket14Decoder::WavePacket14Decoder(uint16_t version, Layer* layer) : layer_(layer), follower_(version >= 4) {}

WavePacket14Decoder::~WavePacket14Decoder() = default;

// Creates the context on its first use. Later restarts keep the same object but reset the four
// integer decompressors and both predictions, and take from as the last packet. The index and kind
// models are only reached through the new generation.
WavePacket14Decoder::Context& WavePacket14Decoder::restartContext(uint32_t index, const WavePacketFields& from) {
  std::unique_ptr<Context>& slot = contexts_[index];
  if (!slot) slot = std::make_unique<Context>();
  ++slot->generation;
  for (IntegerDecompressor* d : {&slot->offsetDifference, &slot->size, &slot->location, &slot->xyz}) d->reset();
  slot->lastDifference = 0;
  slot->lastOffsetKind = kSameOffset;
  slot->last = from;
  return *slot;
}

void WavePacket14Decoder::begin(const uint8_t* raw, uint32_t& context) {
  follower_.begin(context);
  restartContext(follower_.current(), readWavePacket(raw));
}

void WavePacket14Decoder::read(uint8_t* out, uint32_t& context) {
  // follow returns the index of the context whose last packet predicts this point. The lambda
  // reads contexts_[from], so that context must already exist.
  const uint32_t predictor = follower_.follow(
      context, [this](uint32_t index, uint32_t from) { restartContext(index, contexts_[from]->last); });
  // decode writes into this packet in place, while the models it uses come from the current
  // channel's context.
  WavePacketFields& last = contexts_[predictor]->last;
  // With the layer absent nothing is decoded, and the predicted packet is written out unchanged.
  if (layer_->present) decode(layer_->decoder, *contexts_[follower_.current()], last);
  writeWavePacket(last, out);
}

void WavePacket14Decoder::decode(ArithmeticDecoder& dec, Context& c, WavePacketFields& last) {
  last.descriptorIndex = static_cast<uint8_t>(dec.decodeSymbol(c.index.at(c.generation)));
  // The stored kind chooses the model for the following point's kind.
  c.lastOffsetKind = dec.decodeSymbol(c.offsetKind[c.lastOffsetKind].at(c.generation));
  switch (c.lastOffsetKind) {
    case kSameOffset:
      break;
    case kAfterLastPacket:
      // Offset 1000 with size 256 gives 1256, the byte just after the last packet.
      last.offset += last.size;
      break;
    case kOffsetDifference:
      c.lastDifference = c.offsetDifference.decompress(dec, c.lastDifference);
      // The difference is sign-extended, so -64 moves the offset from 1256 back to 1192.
      last.offset += static_cast<uint64_t>(static_cast<int64_t>(c.lastDifference));
      break;
    default:
      // kRawOffset, and any other symbol, takes the full 64-bit offset unpredicted.
      last.offset = dec.readInt64();
      break;
  }
  last.size = decodeBits(c.size, dec, last.size);
  last.location = decodeBits(c.location, dec, last.location);
  // x, y and z share one decompressor but keep separate contexts.
  last.x = decodeBits(c.xyz, dec, last.x, 0);
  last.y = decodeBits(c.xyz, dec, last.y, 1);
  last.z = decodeBits(c.xyz, dec, last.z, 2);
}

}  // namespace laz
