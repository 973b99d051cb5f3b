/*
 * Declares the pointwise GPSTIME11 decoder: its three models are shared by every sequence, while
 * time, expected delta and extreme count are kept per sequence in four-slot arrays indexed by
 * current_ and newest_.
 */
#pragma once
// GPSTIME11 item (the f64 GPS time, coded on its 64 raw bits), versions 1 and 2.

#include <cstdint>

#include "IntegerDecompressor.h"
#include "PointwiseItemDecoder.h"

namespace laz {

class GpsTime11Decoder final : public PointwiseItemDecoder {
 public:
  static constexpr uint16_t kSize = 8;

  explicit GpsTime11Decoder(uint16_t version);
  void init(const uint8_t* raw) override;
  void read(ArithmeticDecoder& dec, uint8_t* out) override;

 private:
  // Must stay a power of two, because sequence indices wrap with & (kSequences - 1).
  static constexpr uint32_t kSequences = 4;

  void readVersion1(ArithmeticDecoder& dec);
  void readVersion2(ArithmeticDecoder& dec);
  bool readZeroDeltaVersion2(ArithmeticDecoder& dec);
  bool readDeltaVersion2(ArithmeticDecoder& dec);
  int32_t readMultipliedDelta(ArithmeticDecoder& dec, uint32_t multiplier);
  void startSequence(ArithmeticDecoder& dec);
  void countExtreme(int32_t delta);

  const uint16_t version_;
  SymbolModel multiplier_;
  SymbolModel zeroDelta_;
  IntegerDecompressor delta_;

  uint64_t time_[kSequences] = {};
  int32_t expectedDelta_[kSequences] = {};
  // Extreme deltas counted per sequence since its expectation was last set or confirmed.
  uint32_t extremes_[kSequences] = {};
  // current_ is the sequence being decoded; newest_ is the slot most recently started.
  uint32_t current_ = 0;
  uint32_t newest_ = 0;
};

}  // namespace laz
