/*
 * Codes an integer as the corrector real - pred. The corrector's magnitude class goes through a
 * per-context symbol model, then its exact place within the class goes through a per-class model,
 * with the low bits written raw once the class is wider than bitsHigh. With bits below 32, the
 * corrector is first folded into a range of 2^bits values around zero.
 */
#include "IntegerCompressor.h"

namespace lazgen {

namespace {
constexpr uint32_t kFullBits = 32;
}

IntegerCompressor::IntegerCompressor(uint32_t bits, uint32_t contexts, uint32_t bitsHigh) : bitsHigh_(bitsHigh) {
  // For bits 1..31 the corrector range is -2^(bits-1) .. 2^(bits-1)-1, so bits 16 gives
  // -32768..32767 and a span of 65536. A value of 0, or 32 and above, means the full 32-bit range
  // with no folding.
  if (bits > 0 && bits < kFullBits) {
    correctorBits_ = bits;
    span_ = 1u << bits;
    correctorMin_ = -static_cast<int32_t>(1u << (bits - 1));
    correctorMax_ = static_cast<int32_t>((1u << (bits - 1)) - 1);
  } else {
    correctorBits_ = kFullBits;
    span_ = 0;
    correctorMin_ = INT32_MIN;
    correctorMax_ = INT32_MAX;
  }
  // There is one magnitude model per context, with correctorBits_ + 1 symbols for classes
  // 0..correctorBits_. There is also one fine model per class k, with 2^min(k, bitsHigh) symbols.
  for (uint32_t i = 0; i < contexts; ++i) magnitude_.emplace_back(correctorBits_ + 1);
  for (uint32_t k = 1; k <= correctorBits_; ++k) fine_.emplace_back(1u << (k < bitsHigh_ ? k : bitsHigh_));
}

void IntegerCompressor::compress(ArithmeticEncoder& enc, int32_t pred, int32_t real, uint32_t context) {
  // The difference is taken modulo 2^32 so it cannot overflow, then read as signed. Folding then
  // brings it into range: with bits 8, a corrector of 200 lies above 127 and becomes -56.
  int64_t corrector = static_cast<int32_t>(static_cast<uint32_t>(real) - static_cast<uint32_t>(pred));
  if (span_ != 0) {
    if (corrector < correctorMin_) {
      corrector += span_;
    } else if (corrector > correctorMax_) {
      corrector -= span_;
    }
  }
  writeCorrector(enc, static_cast<int32_t>(corrector), context);
}

void IntegerCompressor::writeCorrector(ArithmeticEncoder& enc, int32_t corrector, uint32_t context) {
  // Class k holds -(2^k - 1) .. -2^(k-1) and 2^(k-1) + 1 .. 2^k; class 0 holds 0 and 1.
  const int64_t c = corrector;
  // rest is |c| when c <= 0 and c - 1 when c > 0, so k is the bit length of rest. For c = 5, rest
  // is 4 and k is 3, the class holding 5..8.
  uint64_t rest = c <= 0 ? static_cast<uint64_t>(-c) : static_cast<uint64_t>(c - 1);
  uint32_t k = 0;
  while (rest != 0) {
    rest >>= 1;
    ++k;
  }
  enc.encodeSymbol(magnitude_[context], k);
  if (k == 0) {
    enc.encodeBit(small_, static_cast<uint32_t>(c));
    return;
  }
  // Only INT32_MIN reaches class 32, and it is the sole value there, so nothing further is coded.
  if (k >= kFullBits) return;
  // offset numbers the values of class k from 0: for k 3, the values -7..-4 map to 0..3 and 5..8
  // map to 4..7.
  const uint64_t offset = c < 0 ? static_cast<uint64_t>(c + ((int64_t{1} << k) - 1)) : static_cast<uint64_t>(c - 1);
  const auto value = static_cast<uint32_t>(offset);
  if (k <= bitsHigh_) {
    enc.encodeSymbol(fine_[k - 1], value);
  } else {
    // Above bitsHigh, only the top bitsHigh bits go through the model and the remaining extra low
    // bits go raw; class 10 with bitsHigh 8 sends 2 raw bits.
    const uint32_t extra = k - bitsHigh_;
    enc.encodeSymbol(fine_[k - 1], value >> extra);
    enc.writeBits(extra, value & ((1u << extra) - 1));
  }
}

}  // namespace lazgen
