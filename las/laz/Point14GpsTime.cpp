/*
 * Decodes POINT14 GPS times as raw 64-bit values. Up to four sequences each keep a time, an
 * expected delta and a count of extreme deltas, and current_ names the one in use. read decodes a
 * symbol from the zero-delta model when the current sequence has no expected delta, and from the
 * multiplier model otherwise. That symbol adds a delta, starts a sequence or switches sequence and
 * loops. reset must run before read, and it restarts both models through the generation.
 */
#include "Point14GpsTime.h"

#include "LazPointReader.h"

namespace laz {

namespace {

// 515 symbols: 0..510 are delta cases, 511 starts a sequence and 512..514 switch by 1..3. The
// zero-delta model uses 0, 1 and 2..4 the same way.
constexpr uint32_t kMultiplierSymbols = 515;
constexpr uint32_t kZeroDeltaSymbols = 5;
constexpr uint32_t kDeltaContexts = 9;

// Multiplier model: 0..510 delta cases, then these.
constexpr uint32_t kNewSequence = 511;
constexpr uint32_t kFirstSwitch = 512;
constexpr uint32_t kMultiplierMax = 500;
constexpr int32_t kMultiplierNegativeMax = -10;

// Zero-delta model (the sequence has no expected delta yet).
constexpr uint32_t kZeroFirstDelta = 0;
constexpr uint32_t kZeroNewSequence = 1;
constexpr uint32_t kZeroFirstSwitch = 2;

// An encoder switches at most once before coding a time; allow slack, never loop forever.
constexpr int kMaxSwitches = 8;

// Delta contexts of the integer decoder.
constexpr uint32_t kCtxFirstDelta = 0;
constexpr uint32_t kCtxSameDelta = 1;
constexpr uint32_t kCtxSmallMultiplier = 2;
constexpr uint32_t kCtxMultiplier = 3;
constexpr uint32_t kCtxMaxMultiplier = 4;
constexpr uint32_t kCtxNegative = 5;
constexpr uint32_t kCtxMostNegative = 6;
constexpr uint32_t kCtxZeroMultiplier = 7;
constexpr uint32_t kCtxUpperBits = 8;

// Multiplied unsigned so that overflow wraps.
int32_t wrapMultiply(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The delta is sign-extended to 64 bits, so adding it modulo 2^64 subtracts for negative values:
// -1 lowers the bits by one.
uint64_t addDelta(uint64_t time, int32_t delta) {
  return time + static_cast<uint64_t>(static_cast<int64_t>(delta));
}

}  // namespace

Point14GpsTime::Point14GpsTime()
    : multiplier_(kMultiplierSymbols), zeroDelta_(kZeroDeltaSymbols), delta_(32, kDeltaContexts) {}

// Only sequence 0 gets the starting time; the other three start at zero with no expected delta.
void Point14GpsTime::reset(uint64_t timeBits) {
  ++generation_;
  delta_.reset();
  time_ = {timeBits, 0, 0, 0};
  expectedDelta_ = {};
  extremes_ = {};
  current_ = 0;
  newest_ = 0;
}

uint64_t Point14GpsTime::read(ArithmeticDecoder& dec) {
  // Each pass decodes one symbol, so a run of more than kMaxSwitches switches throws below.
  for (int switches = 0; switches <= kMaxSwitches; ++switches) {
    if (expectedDelta_[current_] == 0) {
      const uint32_t s = dec.decodeSymbol(zeroDelta_.at(generation_));
      if (s == kZeroFirstDelta) {
        // A sequence's first delta is predicted from zero and becomes its expected delta.
        const int32_t g = delta_.decompress(dec, 0, kCtxFirstDelta);
        expectedDelta_[current_] = g;
        time_[current_] = addDelta(time_[current_], g);
        extremes_[current_] = 0;
        return time_[current_];
      }
      if (s == kZeroNewSequence) {
        startSequence(dec);
        return time_[current_];
      }
      // Symbol 2 moves to the next sequence and 4 moves three ahead; from sequence 3, symbol 3
      // gives (3 + 3 - 2 + 1) & 3 = 1.
      current_ = (current_ + s - kZeroFirstSwitch + 1) & (kSequences - 1);
    } else {
      const uint32_t s = dec.decodeSymbol(multiplier_.at(generation_));
      // Symbol 1 means the expected delta again, used as the prediction, and it clears the extreme
      // count.
      if (s == 1) {
        time_[current_] = addDelta(time_[current_], delta_.decompress(dec, expectedDelta_[current_], kCtxSameDelta));
        extremes_[current_] = 0;
        return time_[current_];
      }
      if (s < kNewSequence) {
        time_[current_] = addDelta(time_[current_], decodeMultipliedDelta(dec, s));
        return time_[current_];
      }
      if (s == kNewSequence) {
        startSequence(dec);
        return time_[current_];
      }
      // Symbols 512..514 switch like the zero-delta switches, then loop to decode with the new
      // sequence.
      current_ = (current_ + s - kFirstSwitch + 1) & (kSequences - 1);
    }
  }
  throw LazError("damaged GPS time: the sequence switches do not end");
}

void Point14GpsTime::startSequence(ArithmeticDecoder& dec) {
  // The new sequence takes the slot after newest_ in round-robin order.
  newest_ = (newest_ + 1) & (kSequences - 1);
  // The upper 32 bits are predicted from the current sequence's upper bits; the lower 32 bits are
  // read as a raw integer.
  const int32_t upperPrediction = static_cast<int32_t>(static_cast<uint32_t>(time_[current_] >> 32));
  const uint32_t upper = static_cast<uint32_t>(delta_.decompress(dec, upperPrediction, kCtxUpperBits));
  const uint32_t lower = dec.readInt();
  time_[newest_] = static_cast<uint64_t>(upper) << 32 | lower;
  current_ = newest_;
  // With no expected delta, the next read of this sequence goes through the zero-delta model.
  expectedDelta_[current_] = 0;
  extremes_[current_] = 0;
}

// read handles 1 itself. Multipliers 2..499 predict multiplier times expected, 500 uses its own
// context, and 501..510 give factors -1..-10, e.g. 510 gives -10 and the most-negative context.
int32_t Point14GpsTime::decodeMultipliedDelta(ArithmeticDecoder& dec, uint32_t multiplier) {
  const int32_t expected = expectedDelta_[current_];
  if (multiplier == 0) {
    const int32_t g = delta_.decompress(dec, 0, kCtxZeroMultiplier);
    countExtreme(g);
    return g;
  }
  if (multiplier < kMultiplierMax) {
    const uint32_t context = multiplier < 10 ? kCtxSmallMultiplier : kCtxMultiplier;
    return delta_.decompress(dec, wrapMultiply(static_cast<int32_t>(multiplier), expected), context);
  }
  if (multiplier == kMultiplierMax) {
    const int32_t g =
        delta_.decompress(dec, wrapMultiply(static_cast<int32_t>(kMultiplierMax), expected), kCtxMaxMultiplier);
    countExtreme(g);
    return g;
  }
  const int32_t factor = static_cast<int32_t>(kMultiplierMax) - static_cast<int32_t>(multiplier);
  if (factor > kMultiplierNegativeMax) return delta_.decompress(dec, wrapMultiply(factor, expected), kCtxNegative);
  const int32_t g = delta_.decompress(dec, wrapMultiply(kMultiplierNegativeMax, expected), kCtxMostNegative);
  countExtreme(g);
  return g;
}

// Deltas far from the expected one replace it only after repeating a few times.
void Point14GpsTime::countExtreme(int32_t delta) {
  // Counts extreme deltas since the last reset; the fourth replaces the expected delta and
  // restarts the count.
  if (++extremes_[current_] > 3) {
    expectedDelta_[current_] = delta;
    extremes_[current_] = 0;
  }
}

}  // namespace laz
