/*
 * Encodes bits, symbols and raw bits into a growing byte vector by narrowing an interval held as
 * base_ and length_. Each call splits length_ by a model's probability or by a power of two, and
 * adds the lower part to base_ when the upper part is chosen. Whole bytes are shifted out whenever
 * length_ drops below the decoder's minimum width, and a base overflow carries back into bytes
 * already written. finish must come last: it flushes base_ and resets the state for a new stream.
 */
#include "ArithmeticEncoder.h"

namespace lazgen {

namespace {
constexpr uint32_t kMinLength = laz::ArithmeticDecoder::kMinWidth;
constexpr uint32_t kRawSplitBits = 19;
}  // namespace

// A 32-bit add that wraps leaves base_ below its old value, which signals a carry. The carry then
// ripples back through out_ from the last byte and stops at the first byte that does not become 0,
// so ..., 0x12, 0xFF, 0xFF becomes ..., 0x13, 0x00, 0x00.
void ArithmeticEncoder::addToBase(uint32_t x) {
  const uint32_t before = base_;
  base_ += x;
  if (base_ >= before) return;
  // Carry into the bytes already written.
  for (auto i = out_.size(); i-- > 0;) {
    if (++out_[i] != 0) break;
  }
}

// Moves the top byte of base_ out and scales both base_ and length_ by 256 until length_ is back
// at kMinLength or more. It is a do-while because callers only invoke it once length_ is already
// short.
void ArithmeticEncoder::renormalise() {
  do {
    out_.push_back(static_cast<uint8_t>(base_ >> 24));
    base_ <<= 8;
    length_ <<= 8;
  } while (length_ < kMinLength);
}

void ArithmeticEncoder::encodeBit(laz::BitModel& m, uint32_t bit) {
  // split is the zero part of the interval: the model's probability of zero times length_,
  // measured in units of 2^-kProbabilityBits.
  const uint32_t split = m.probabilityOfZero() * (length_ >> laz::BitModel::kProbabilityBits);
  if (bit == 0) {
    length_ = split;
  } else {
    addToBase(split);
    length_ -= split;
  }
  if (length_ < kMinLength) renormalise();
  m.update(bit);
}

void ArithmeticEncoder::encodeSymbol(laz::SymbolModel& m, uint32_t s) {
  const uint32_t unit = length_ >> laz::SymbolModel::kCumulativeBits;
  const uint32_t low = m.cumulative(s) * unit;
  // The last symbol's interval reaches the full, unshifted width.
  const uint32_t high = s + 1 == m.symbols() ? length_ : m.cumulative(s + 1) * unit;
  addToBase(low);
  length_ = high - low;
  if (length_ < kMinLength) renormalise();
  m.update(s);
}

void ArithmeticEncoder::writeBits(uint32_t bits, uint32_t value) {
  // Wider values are split so that length_ is never shifted by more than 19 bits at once; a 24-bit
  // value goes as its low 16 bits, then its high 8.
  if (bits > kRawSplitBits) {
    writeBits(16, value & 0xFFFF);
    writeBits(bits - 16, value >> 16);
    return;
  }
  length_ >>= bits;
  addToBase(value * length_);
  if (length_ < kMinLength) renormalise();
}

std::vector<uint8_t> ArithmeticEncoder::finish() {
  // The decoder holds four bytes beyond those renormalisation pushed out; base itself
  // lies inside the final interval.
  for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<uint8_t>(base_ >> shift));
  std::vector<uint8_t> bytes;
  bytes.swap(out_);
  base_ = 0;
  length_ = 0xFFFFFFFFu;
  return bytes;
}

}  // namespace lazgen
