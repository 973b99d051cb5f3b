/*
 * Decodes POINT10 records of versions 1 and 2 into 20-byte raw points. init loads the first point
 * of a run into last_ and restarts every model, and each read then decodes one point as changes
 * against last_ and writes the whole record to out. Version 1 predicts X and Y deltas from the
 * median of the last three deltas. Version 2 decodes the return byte first, and the return kind it
 * gives selects per-kind X/Y medians, intensities and Z values. Both paths keep all state in last_
 * and the member models, so init must come before the first read.
 */
#include "Point10Decoder.h"

#include "ByteOrder.h"

namespace laz {

namespace {

// Byte offsets of each field in the raw record; the static_assert checks that the last field ends
// exactly at kSize.
constexpr uint32_t kOffsetX = 0;
constexpr uint32_t kOffsetY = 4;
constexpr uint32_t kOffsetZ = 8;
constexpr uint32_t kOffsetIntensity = 12;
constexpr uint32_t kOffsetReturns = 14;
constexpr uint32_t kOffsetClassification = 15;
constexpr uint32_t kOffsetScanAngle = 16;
constexpr uint32_t kOffsetUserData = 17;
constexpr uint32_t kOffsetPointSource = 18;
static_assert(kOffsetPointSource + 2 == Point10Decoder::kSize, "POINT10 layout");

constexpr uint32_t kChangeSymbols = 64;
constexpr uint32_t kByteSymbols = 256;

// Which kind of return, indexed [number of returns][return number].
constexpr uint8_t kReturnMap[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8}, {14, 0, 1, 3, 6, 10, 10, 9},   {13, 1, 2, 4, 7, 11, 11, 10},
    {12, 3, 4, 5, 8, 12, 12, 11},   {11, 6, 7, 8, 9, 13, 13, 12},  {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15}};

// Absolute difference of the two 3-bit return fields, so 0..7 and always a valid lastZ_ index;
// n=3, r=1 gives 2.
uint32_t returnLevel(uint32_t n, uint32_t r) { return n > r ? n - r : r - n; }

// Returns the middle of three values: a=5, b=1, c=3 fails a<b, fails a<c, then b<c gives 3.
int32_t median3(int32_t a, int32_t b, int32_t c) {
  if (a < b) {
    if (b < c) return b;
    return a < c ? c : a;
  }
  if (a < c) return a;
  return b < c ? c : b;
}

uint32_t minU(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

// Each second argument is the number of contexts, one more than the largest context its read path
// passes: version 2 dy_ gets at most 1 + 20 = 21, hence 22; version 1 dy_ gets at most 19, hence
// 20.
Point10Decoder::Point10Decoder(uint16_t version)
    : version_(version),
      changed_(kChangeSymbols),
      returnsModels_(kByteSymbols),
      classificationModels_(kByteSymbols),
      userDataModels_(kByteSymbols),
      dx_(32, version == 1 ? 1 : 2),
      dy_(32, version == 1 ? 20 : 22),
      dz_(32, 20),
      intensity_(16, version == 1 ? 1 : 4),
      pointSource_(16, 1),
      scanAngle_(8, 2),
      scanAngleModels_{SymbolModel(kByteSymbols), SymbolModel(kByteSymbols)} {}

void Point10Decoder::init(const uint8_t* raw) {
  last_.x = loadI32(raw + kOffsetX);
  last_.y = loadI32(raw + kOffsetY);
  last_.z = loadI32(raw + kOffsetZ);
  last_.intensity = loadU16(raw + kOffsetIntensity);
  last_.returns = raw[kOffsetReturns];
  last_.classification = raw[kOffsetClassification];
  last_.scanAngle = raw[kOffsetScanAngle];
  last_.userData = raw[kOffsetUserData];
  last_.pointSource = loadU16(raw + kOffsetPointSource);

  // LazySymbolModels::reset only bumps a generation, so restarting the 256-model families costs
  // constant time.
  changed_.reset();
  returnsModels_.reset();
  classificationModels_.reset();
  userDataModels_.reset();
  dx_.reset();
  dy_.reset();
  dz_.reset();
  intensity_.reset();
  pointSource_.reset();
  // Version 1 clears its delta ring, so the first median3 prediction is 0 and the first delta
  // lands in slot 0.
  if (version_ == 1) {
    scanAngle_.reset();
    for (uint32_t i = 0; i < 3; ++i) historyX_[i] = historyY_[i] = 0;
    historySlot_ = 0;
  } else {
    // Version 2 predicts Z and intensity from zero, not from the first point.
    last_.intensity = 0;
    for (auto& m : scanAngleModels_) m.reset();
    for (auto& i : lastIntensity_) i = 0;
    for (auto& m : medianX_) m.reset();
    for (auto& m : medianY_) m.reset();
    for (auto& z : lastZ_) z = 0;
  }
}

// store writes every field from last_, including those no change bit touched.
void Point10Decoder::read(ArithmeticDecoder& dec, uint8_t* out) {
  if (version_ == 1) {
    readVersion1(dec);
  } else {
    readVersion2(dec);
  }
  store(out);
}

void Point10Decoder::readVersion1(ArithmeticDecoder& dec) {
  const int32_t dx = dx_.decompress(dec, median3(historyX_[0], historyX_[1], historyX_[2]), 0);
  last_.x = wrapAdd(last_.x, dx);
  // The magnitude dx_ reached on this delta becomes Y's context, capped at 19 to stay within dy_'s
  // 20 contexts.
  const uint32_t kx = dx_.k();
  const int32_t dy = dy_.decompress(dec, median3(historyY_[0], historyY_[1], historyY_[2]), minU(kx, 19));
  last_.y = wrapAdd(last_.y, dy);
  // Average of both magnitudes: kx=7 and a Y magnitude of 10 give kk=8. Z is predicted from the
  // previous absolute Z, not from a delta.
  const uint32_t kk = (kx + dy_.k()) / 2;
  last_.z = dz_.decompress(dec, last_.z, minU(kk, 19));

  // Each set bit of the change symbol means that field is coded for this point; a clear bit keeps
  // last_'s value.
  const uint32_t changed = dec.decodeSymbol(changed_);
  if (changed & 32) last_.intensity = static_cast<uint16_t>(intensity_.decompress(dec, last_.intensity, 0));
  if (changed & 16) last_.returns = static_cast<uint8_t>(dec.decodeSymbol(returnsModels_[last_.returns]));
  if (changed & 8) {
    last_.classification = static_cast<uint8_t>(dec.decodeSymbol(classificationModels_[last_.classification]));
  }
  if (changed & 4) last_.scanAngle = static_cast<uint8_t>(scanAngle_.decompress(dec, last_.scanAngle, kk < 3 ? 1 : 0));
  if (changed & 2) last_.userData = static_cast<uint8_t>(dec.decodeSymbol(userDataModels_[last_.userData]));
  if (changed & 1) last_.pointSource = static_cast<uint16_t>(pointSource_.decompress(dec, last_.pointSource, 0));

  // Ring of three deltas: historySlot_ cycles 0, 1, 2, 0, so median3 always sees the latest three.
  historyX_[historySlot_] = dx;
  historyY_[historySlot_] = dy;
  historySlot_ = historySlot_ == 2 ? 0 : historySlot_ + 1;
}

// The return byte is decoded before everything else because its n and r select every predictor
// used below.
void Point10Decoder::readVersion2(ArithmeticDecoder& dec) {
  const uint32_t changed = dec.decodeSymbol(changed_);
  if (changed & 32) last_.returns = static_cast<uint8_t>(dec.decodeSymbol(returnsModels_[last_.returns]));
  const uint32_t r = last_.returns & 7;
  const uint32_t n = (last_.returns >> 3) & 7;
  const uint32_t m = kReturnMap[n][r];
  const uint32_t l = returnLevel(n, r);
  // When no bit is set, the attributes, intensity included, keep last_'s values.
  if (changed != 0) readChangedFieldsVersion2(dec, changed, m);

  // Contexts are the even magnitude class plus one for single-return pulses: kx=9 gives 8, or 9
  // when n is 1; kx of 20 or more gives 20.
  const uint32_t one = n == 1 ? 1 : 0;
  const int32_t dx = dx_.decompress(dec, medianX_[m].median(), one);
  last_.x = wrapAdd(last_.x, dx);
  medianX_[m].push(dx);
  const uint32_t kx = dx_.k();
  const int32_t dy = dy_.decompress(dec, medianY_[m].median(), one + (kx < 20 ? (kx & ~1u) : 20));
  last_.y = wrapAdd(last_.y, dy);
  medianY_[m].push(dy);
  const uint32_t kk = (kx + dy_.k()) / 2;
  // Z is predicted from the last Z at the same return level, not from the previous point.
  last_.z = dz_.decompress(dec, lastZ_[l], one + (kk < 18 ? (kk & ~1u) : 18));
  lastZ_[l] = last_.z;
}

void Point10Decoder::readChangedFieldsVersion2(ArithmeticDecoder& dec, uint32_t changed, uint32_t returnMap) {
  if (changed & 16) {
    last_.intensity =
        static_cast<uint16_t>(intensity_.decompress(dec, lastIntensity_[returnMap], minU(returnMap, 3)));
    lastIntensity_[returnMap] = last_.intensity;
  } else {
    // An unchanged intensity takes this return kind's last intensity, not the previous point's.
    last_.intensity = lastIntensity_[returnMap];
  }
  if (changed & 8) {
    last_.classification = static_cast<uint8_t>(dec.decodeSymbol(classificationModels_[last_.classification]));
  }
  if (changed & 4) {
    // Bit 6 of the return byte picks one of two models. The decoded symbol is added with 8-bit
    // wraparound, so 250 + 10 stores 4.
    const uint32_t scanDirection = (last_.returns >> 6) & 1;
    last_.scanAngle = static_cast<uint8_t>(last_.scanAngle + dec.decodeSymbol(scanAngleModels_[scanDirection]));
  }
  if (changed & 2) last_.userData = static_cast<uint8_t>(dec.decodeSymbol(userDataModels_[last_.userData]));
  if (changed & 1) last_.pointSource = static_cast<uint16_t>(pointSource_.decompress(dec, last_.pointSource, 0));
}

void Point10Decoder::store(uint8_t* out) const {
  storeI32(out + kOffsetX, last_.x);
  storeI32(out + kOffsetY, last_.y);
  storeI32(out + kOffsetZ, last_.z);
  storeU16(out + kOffsetIntensity, last_.intensity);
  out[kOffsetReturns] = last_.returns;
  out[kOffsetClassification] = last_.classification;
  out[kOffsetScanAngle] = last_.scanAngle;
  out[kOffsetUserData] = last_.userData;
  storeU16(out + kOffsetPointSource, last_.pointSource);
}

}  // namespace laz
