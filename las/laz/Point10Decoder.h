#pragma once
// POINT10 item (the 20-byte core of point formats 0..5), versions 1 and 2.

#include <cstdint>

#include "IntegerDecompressor.h"
#include "LazySymbolModels.h"
#include "PointwiseItemDecoder.h"
#include "StreamingMedian.h"

namespace laz {

class Point10Decoder final : public PointwiseItemDecoder {
 public:
  static constexpr uint16_t kSize = 20;

  explicit Point10Decoder(uint16_t version);
  void init(const uint8_t* raw) override;
  void read(ArithmeticDecoder& dec, uint8_t* out) override;

 private:
  struct Fields {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint16_t intensity = 0;
    uint8_t returns = 0;         // return number, number of returns, scan direction, edge
    uint8_t classification = 0;  // class and its flags, as one byte
    uint8_t scanAngle = 0;
    uint8_t userData = 0;
    uint16_t pointSource = 0;
  };

  void readVersion1(ArithmeticDecoder& dec);
  void readVersion2(ArithmeticDecoder& dec);
  void readChangedFieldsVersion2(ArithmeticDecoder& dec, uint32_t changed, uint32_t returnMap);
  void store(uint8_t* out) const;

  const uint16_t version_;
  Fields last_;

  SymbolModel changed_;
  LazySymbolModels<256> returnsModels_;
  LazySymbolModels<256> classificationModels_;
  LazySymbolModels<256> userDataModels_;
  IntegerDecompressor dx_;
  IntegerDecompressor dy_;
  IntegerDecompressor dz_;
  IntegerDecompressor intensity_;
  IntegerDecompressor pointSource_;

  // Version 1: scan angle as an integer; the last three X/Y deltas.
  IntegerDecompressor scanAngle_;
  int32_t historyX_[3] = {0, 0, 0};
  int32_t historyY_[3] = {0, 0, 0};
  uint32_t historySlot_ = 0;

  // Version 2: scan angle as a byte difference; predictions per return kind.
  SymbolModel scanAngleModels_[2];
  uint16_t lastIntensity_[16] = {};
  StreamingMedian medianX_[16];
  StreamingMedian medianY_[16];
  int32_t lastZ_[8] = {};
};

}  // namespace laz
