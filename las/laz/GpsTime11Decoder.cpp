/*
 * Decodes GPS times as 64-bit patterns, predicting each point from the one before through an
 * expected delta and a multiplier symbol. init takes the first point's raw time and resets every
 * model; each later read decodes symbols and writes the current sequence's time to the output.
 * Version 1 keeps one sequence. Version 2 keeps a ring of four, whose symbols add a delta, keep
 * the time, start a new sequence from raw bits, or switch to another sequence and decode again. A
 * sequence's expected delta is replaced once more than three extreme deltas have been counted
 * since its last reset.
 */
#include "GpsTime11Decoder.h"

#include "ByteOrder.h"
#include "LazPointReader.h"

namespace laz {

namespace {

// Version 1 symbols: multiplier 510 means a raw 64-bit time follows and 511 leaves the time
// unchanged. Zero-delta symbol 0 keeps the time, 1 codes a delta and 2 a raw time.
constexpr uint32_t kMultiplierSymbolsV1 = 512;
constexpr uint32_t kZeroSymbolsV1 = 3;
constexpr uint32_t kContextsV1 = 6;
constexpr uint32_t kRawTimeV1 = 510;

// Version 2 symbols: multipliers 0..510 code deltas, 511 keeps the time, 512 starts a new sequence
// and 513..515 switch forward by 1..3 sequences. In the zero-delta model, 2 starts a sequence and
// 3..5 switch.
constexpr uint32_t kMultiplierSymbolsV2 = 516;
constexpr uint32_t kZeroSymbolsV2 = 6;
constexpr uint32_t kContextsV2 = 9;
constexpr int32_t kMultiplierMax = 500;
constexpr int32_t kMultiplierNegative = -10;
constexpr uint32_t kUnchangedV2 = kMultiplierMax + 11;  // 511
constexpr uint32_t kNewSequenceV2 = kUnchangedV2 + 1;   // 512
constexpr uint32_t kZeroNewSequenceV2 = 2;
// A valid point switches sequence at most once; more means damaged data.
constexpr uint32_t kMaxSequenceSwitches = 8;

// countExtreme adopts a new expected delta when one more extreme delta arrives after this many.
constexpr uint32_t kExtremeLimit = 3;

// Sign-extends the delta and adds it modulo 2^64, so time 100 with delta -3 gives 97; the unsigned
// sum makes wraparound defined.
uint64_t addDelta(uint64_t time, int32_t delta) {
  return time + static_cast<uint64_t>(static_cast<int64_t>(delta));
}

}  // namespace

// Any version other than 1 takes the version 2 alphabets. The delta decompressor works on 32 bits,
// with 6 or 9 contexts, one per kind of prediction.
GpsTime11Decoder::GpsTime11Decoder(uint16_t version)
    : version_(version),
      multiplier_(version == 1 ? kMultiplierSymbolsV1 : kMultiplierSymbolsV2),
      zeroDelta_(version == 1 ? kZeroSymbolsV1 : kZeroSymbolsV2),
      delta_(32, version == 1 ? kContextsV1 : kContextsV2) {}

// Must run on each chunk's first point before read; afterwards only sequence 0 holds a time, the
// raw one.
void GpsTime11Decoder::init(const uint8_t* raw) {
  multiplier_.reset();
  zeroDelta_.reset();
  delta_.reset();
  for (uint32_t i = 0; i < kSequences; ++i) {
    time_[i] = 0;
    expectedDelta_[i] = 0;
    extremes_[i] = 0;
  }
  time_[0] = loadU64(raw);
  current_ = newest_ = 0;
}

void GpsTime11Decoder::read(ArithmeticDecoder& dec, uint8_t* out) {
  if (version_ == 1) {
    readVersion1(dec);
  } else {
    readVersion2(dec);
  }
  // The output is the current sequence's time, which after a switch may belong to an older
  // sequence.
  storeU64(out, time_[current_]);
}

void GpsTime11Decoder::countExtreme(int32_t delta) {
  // The fourth counted extreme delta becomes the new expectation: counts 1, 2 and 3 keep the old
  // one, and count 4 replaces it and resets the counter.
  if (++extremes_[current_] > kExtremeLimit) {
    expectedDelta_[current_] = delta;
    extremes_[current_] = 0;
  }
}

void GpsTime11Decoder::readVersion1(ArithmeticDecoder& dec) {
  uint64_t& time = time_[0];
  int32_t& expected = expectedDelta_[0];
  // With no expected delta the zero-delta model decides; its symbol 0 falls through to the return
  // and keeps the time.
  if (expected == 0) {
    const uint32_t s = dec.decodeSymbol(zeroDelta_);
    if (s == 1) {
      expected = delta_.decompress(dec, 0, 0);
      time = addDelta(time, expected);
    } else if (s == 2) {
      time = dec.readInt64();
    }
    return;
  }
  const uint32_t s = dec.decodeSymbol(multiplier_);
  if (s == kRawTimeV1) {
    time = dec.readInt64();
    return;
  }
  // Only symbol 511 gets here, and it leaves the time as it was.
  if (s > kRawTimeV1) return;
  int32_t delta;
  if (s == 1) {
    delta = delta_.decompress(dec, expected, 1);
    expected = delta;
    extremes_[0] = 0;
  } else if (s == 0) {
    // Symbol 0 predicts a quarter of the expected delta, so expected 40 predicts 10.
    delta = delta_.decompress(dec, expected / 4, 2);
    countExtreme(delta);
  } else {
    const int32_t predicted = wrapMul(static_cast<int32_t>(s), expected);
    // Multipliers 2..9 use context 3, 10..49 context 4 and 50..509 context 5; only 509, the
    // largest, counts as extreme.
    const uint32_t context = s < 10 ? 3 : (s < 50 ? 4 : 5);
    delta = delta_.decompress(dec, predicted, context);
    if (s == kRawTimeV1 - 1) countExtreme(delta);
  }
  time = addDelta(time, delta);
}

void GpsTime11Decoder::readVersion2(ArithmeticDecoder& dec) {
  // Each switch symbol makes the loop decode again for the new sequence; nine passes without a
  // result throw.
  for (uint32_t switches = 0; switches <= kMaxSequenceSwitches; ++switches) {
    const bool done = expectedDelta_[current_] == 0 ? readZeroDeltaVersion2(dec) : readDeltaVersion2(dec);
    if (done) return;
  }
  throw LazError("damaged GPS time: too many sequence switches in one point");
}

// Returns false when the symbol only switched to another sequence.
bool GpsTime11Decoder::readZeroDeltaVersion2(ArithmeticDecoder& dec) {
  const uint32_t s = dec.decodeSymbol(zeroDelta_);
  if (s == 0) return true;
  if (s == 1) {
    const int32_t delta = delta_.decompress(dec, 0, 0);
    expectedDelta_[current_] = delta;
    time_[current_] = addDelta(time_[current_], delta);
    extremes_[current_] = 0;
    return true;
  }
  if (s == kZeroNewSequenceV2) {
    startSequence(dec);
    return true;
  }
  // Symbols 3..5 step the current sequence forward by 1..3 in the ring of four: current 3 with
  // symbol 4 gives (3 + 2) & 3 = 1.
  current_ = (current_ + s - kZeroNewSequenceV2) & (kSequences - 1);
  return false;
}

bool GpsTime11Decoder::readDeltaVersion2(ArithmeticDecoder& dec) {
  const uint32_t s = dec.decodeSymbol(multiplier_);
  if (s == 1) {
    // The expected delta stays as it is here, unlike version 1.
    time_[current_] = addDelta(time_[current_], delta_.decompress(dec, expectedDelta_[current_], 1));
    extremes_[current_] = 0;
    return true;
  }
  if (s < kUnchangedV2) {
    time_[current_] = addDelta(time_[current_], readMultipliedDelta(dec, s));
    return true;
  }
  if (s == kUnchangedV2) return true;
  if (s == kNewSequenceV2) {
    startSequence(dec);
    return true;
  }
  // Symbols 513..515 step forward by 1..3, masked to the four slots in the same way.
  current_ = (current_ + s - kNewSequenceV2) & (kSequences - 1);
  return false;
}

int32_t GpsTime11Decoder::readMultipliedDelta(ArithmeticDecoder& dec, uint32_t multiplier) {
  const int32_t expected = expectedDelta_[current_];
  const int32_t s = static_cast<int32_t>(multiplier);
  // Multiplier 0 predicts no delta at all, uses its own context 7, and counts as extreme.
  if (s == 0) {
    const int32_t delta = delta_.decompress(dec, 0, 7);
    countExtreme(delta);
    return delta;
  }
  // Multipliers 2..9 use context 2 and 10..499 context 3; multiplier 1 is handled by the caller
  // and never reaches this method.
  if (s < kMultiplierMax) return delta_.decompress(dec, wrapMul(s, expected), s < 10 ? 2 : 3);
  if (s == kMultiplierMax) {
    const int32_t delta = delta_.decompress(dec, wrapMul(kMultiplierMax, expected), 4);
    countExtreme(delta);
    return delta;
  }
  // Symbols 501..510 are negative multipliers, so 503 gives factor -3. Factors -1..-9 use context
  // 5; -10 (symbol 510) uses context 6 and counts as extreme.
  const int32_t factor = kMultiplierMax - s;
  if (factor > kMultiplierNegative) return delta_.decompress(dec, wrapMul(factor, expected), 5);
  const int32_t delta = delta_.decompress(dec, wrapMul(kMultiplierNegative, expected), 6);
  countExtreme(delta);
  return delta;
}

void GpsTime11Decoder::startSequence(ArithmeticDecoder& dec) {
  // The new sequence takes the slot after the newest one, overwriting the oldest of the four.
  newest_ = (newest_ + 1) & (kSequences - 1);
  // The high 32 bits are coded against the high half of current_'s time, read before current_
  // moves; the low 32 bits follow raw.
  const int32_t high = delta_.decompress(dec, static_cast<int32_t>(time_[current_] >> 32), 8);
  const uint32_t low = dec.readInt();
  time_[newest_] = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
  current_ = newest_;
  expectedDelta_[current_] = 0;
  extremes_[current_] = 0;
}

}  // namespace laz
