#pragma once
// POINT14's GPS time: up to four interleaved time sequences, each predicted by its last
// delta times a decoded multiplier. Called only for points whose change flags say the
// time changed, so there is no "unchanged" symbol.

#include <array>
#include <cstdint>

#include "ArithmeticDecoder.h"
#include "IntegerDecompressor.h"
#include "LazyModel.h"

namespace laz {

class Point14GpsTime {
 public:
  Point14GpsTime();

  // Starts a context whose current time is `timeBits` (the raw bits of an f64).
  void reset(uint64_t timeBits);

  // Decodes the next time and returns its raw bits. Throws LazError on a stream that keeps
  // switching sequences (only damaged data does that).
  uint64_t read(ArithmeticDecoder& dec);

 private:
  static constexpr uint32_t kSequences = 4;

  void startSequence(ArithmeticDecoder& dec);
  int32_t decodeMultipliedDelta(ArithmeticDecoder& dec, uint32_t multiplier);
  void countExtreme(int32_t delta);

  ModelGeneration generation_ = 0;
  LazyModel<SymbolModel> multiplier_;
  LazyModel<SymbolModel> zeroDelta_;
  IntegerDecompressor delta_;
  std::array<uint64_t, kSequences> time_{};
  std::array<int32_t, kSequences> expectedDelta_{};
  std::array<uint32_t, kSequences> extremes_{};
  uint32_t current_ = 0;
  uint32_t newest_ = 0;
};

}  // namespace laz
