/*
 * Decodes POINT14 records whose fields are spread over nine layers, each with its own
 * ArithmeticDecoder. All models and the last point live in a Context per scanner channel, which is
 * allocated once and reused by later chunks. begin reads the first raw point, clears used_ and
 * resets the context of that point's channel. read then decodes the change flags, possibly
 * switches channel, and decodes returns and X/Y from the XY layer. It next decodes the other
 * fields from their layers when present and writes the record. Contexts first used in a chunk are
 * reset from the point current at the switch.
 */
#include "Point14Decoder.h"

#include <vector>

#include "IntegerDecompressor.h"
#include "LazyModel.h"
#include "LazySymbolModels.h"
#include "Point14GpsTime.h"
#include "Point14Median.h"

namespace laz {

namespace {

// Change flags decoded first for every point.
constexpr uint32_t kChannelChanged = 1u << 6;
// Bits of the change symbol: 6 channel, 5 point source, 4 GPS time, 3 scan angle, 2 return count,
// and the low two bits select the return number mode. That is seven bits, hence 128 symbols per
// model.
constexpr uint32_t kPointSourceChanged = 1u << 5;
constexpr uint32_t kGpsTimeChangedBit = 4;
constexpr uint32_t kScanAngleChanged = 1u << 3;
constexpr uint32_t kReturnCountChanged = 1u << 2;
constexpr uint32_t kReturnNumberChange = 3;  // 0 same, 1 plus one, 2 minus one, 3 coded

// Return fields have four bits, so the masks with kReturnValues - 1 wrap them within 0..15.
constexpr uint32_t kReturnValues = 16;
// Six X/Y predictor kinds times two GPS-changed states: slot = map << 1 | gpsChanged, so map 5
// with a time change uses slot 11.
constexpr uint32_t kMedianSlots = 12;
constexpr uint32_t kZSlots = 8;
constexpr uint32_t kIntensitySlots = 8;

// Which kind of return (n returns, return number r) predicts X and Y: 0..5.
constexpr uint8_t kReturnMap[kReturnValues][kReturnValues] = {
    {0, 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5}, {1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {2, 1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3}, {3, 3, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {5, 3, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {3, 3, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {4, 3, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4}, {5, 3, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4, 4}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5},
};

// Distance between return number and number of returns, capped: selects the Z predictor.
constexpr uint32_t returnLevel(uint32_t n, uint32_t r) {
  // n=15, r=1 gives a distance of 14, capped to 7, the last Z slot.
  const uint32_t distance = n > r ? n - r : r - n;
  return distance < kZSlots - 1 ? distance : kZSlots - 1;
}

// The addition is done unsigned so that overflow wraps instead of being undefined.
int32_t addWrapped(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Magnitude class rounded down to even, capped: the context of Y and Z.
uint32_t evenClass(uint32_t k, uint32_t cap) { return k < cap ? (k & ~1u) : cap; }

}  // namespace

const char* Point14Decoder::layerName(uint32_t layer) {
  static const char* const kNames[kLayers] = {"POINT14 XY",        "POINT14 Z",         "POINT14 classification",
                                              "POINT14 flags",     "POINT14 intensity", "POINT14 scan angle",
                                              "POINT14 user data", "POINT14 point source ID", "POINT14 GPS time"};
  // Out-of-range indexes get the generic name instead of reading past the table.
  return layer < kLayers ? kNames[layer] : "POINT14";
}

struct Point14Decoder::Context {
  // changes has eight models because prevKind has three bits; returnCount and returnNumber have
  // one model per previous value 0..15.
  Context()
      : changes(8, LazyModel<SymbolModel>(128)),
        channelStep(3),
        returnCount(kReturnValues, LazyModel<SymbolModel>(kReturnValues)),
        returnNumber(kReturnValues, LazyModel<SymbolModel>(kReturnValues)),
        returnStep(13),
        dx(32, 2),
        dy(32, 22),
        dz(32, 20),
        classification(256),
        flags(64),
        userData(256),
        intensity(16, 4),
        scanAngle(16, 2),
        pointSource(16, 1) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Bumping generation restarts every LazyModel member on its next at(), so a reset costs constant
  // time regardless of model count.
  void reset(const Point14Fields& from) {
    ++generation;
    for (IntegerDecompressor* d : {&dx, &dy, &dz, &intensity, &scanAngle, &pointSource}) d->reset();
    classification.reset();
    flags.reset();
    userData.reset();
    last = from;
    // Cleared so the first point's change-flag model ignores the time bit of the point it starts
    // from.
    last.gpsTimeChanged = false;
    for (Point14Median& m : medianX) m.reset();
    for (Point14Median& m : medianY) m.reset();
    // Unlike POINT10 version 2, Z and intensity predictions start from the starting point's
    // values.
    lastZ.fill(from.z);
    lastIntensity.fill(from.intensity);
    gps.reset(from.gpsTimeBits);
  }

  ModelGeneration generation = 0;
  std::vector<LazyModel<SymbolModel>> changes;  // by the previous point's return kind and time change
  LazyModel<SymbolModel> channelStep;
  std::vector<LazyModel<SymbolModel>> returnCount;   // by the previous number of returns
  std::vector<LazyModel<SymbolModel>> returnNumber;  // by the previous return number, time changed
  LazyModel<SymbolModel> returnStep;                 // return number step, time unchanged
  IntegerDecompressor dx;
  IntegerDecompressor dy;
  IntegerDecompressor dz;
  LazySymbolModels<64> classification;
  LazySymbolModels<64> flags;
  LazySymbolModels<64> userData;
  IntegerDecompressor intensity;
  IntegerDecompressor scanAngle;
  IntegerDecompressor pointSource;
  Point14GpsTime gps;

  Point14Fields last;
  std::array<Point14Median, kMedianSlots> medianX;
  std::array<Point14Median, kMedianSlots> medianY;
  std::array<int32_t, kZSlots> lastZ{};
  std::array<uint16_t, kIntensitySlots> lastIntensity{};
};

// With version4_, read writes current_ into context after every point, not only on a channel
// switch.
Point14Decoder::Point14Decoder(uint16_t version, Layer* layers) : version4_(version >= 4), layers_(layers) {}

Point14Decoder::~Point14Decoder() = default;

// The slot is allocated only once but reset on every call, and its bit in used_ marks it as valid
// for this chunk.
Point14Decoder::Context& Point14Decoder::createContext(uint32_t index, const Point14Fields& from) {
  std::unique_ptr<Context>& slot = contexts_[index];
  if (!slot) slot = std::make_unique<Context>();
  slot->reset(from);
  used_ |= 1u << index;
  return *slot;
}

void Point14Decoder::begin(const uint8_t* raw, uint32_t& context) {
  const Point14Fields first = readPoint14(raw);
  // Clearing used_ makes any context left from an earlier chunk be reset when this chunk first
  // switches to it.
  used_ = 0;
  current_ = first.scannerChannel;
  createContext(current_, first);
  context = current_;
}

// The channel step is decoded with the models of the context that was current.
Point14Decoder::Context& Point14Decoder::switchChannel(Context& old, uint32_t& context) {
  // The step, 0..2, is decoded with the old context's model; the new channel is 1..3 ahead,
  // wrapped by the mask, so step 0 moves to the next channel.
  const uint32_t step = layers_[kXyLayer].decoder.decodeSymbol(old.channelStep.at(old.generation));
  const uint32_t channel = (current_ + step + 1) & (kScannerContexts - 1);
  // A channel unused in this chunk starts from the old channel's last point, so prediction carries
  // across the switch.
  if ((used_ & (1u << channel)) == 0) createContext(channel, old.last);
  current_ = channel;
  context = channel;
  Context& c = *contexts_[channel];
  // Set explicitly because the new context's last point may have come from another channel.
  c.last.scannerChannel = static_cast<uint8_t>(channel);
  return c;
}

void Point14Decoder::read(uint8_t* out, uint32_t& context) {
  Context* c = contexts_[current_].get();
  const uint32_t f = decodeChangeFlags(*c);
  if (f & kChannelChanged) c = &switchChannel(*c, context);
  if (version4_) context = current_;
  const uint32_t gpsChanged = (f >> kGpsTimeChangedBit) & 1;
  const Returns returns = decodeReturns(*c, f, gpsChanged);
  decodeXY(*c, returns, gpsChanged);
  decodeAttributes(*c, f, returns, gpsChanged);
  writePoint14(c->last, out);
  // Recorded after the write so it selects the next point's change-flag model.
  c->last.gpsTimeChanged = gpsChanged != 0;
}

// Their model is picked by the previous point, before any channel switch.
uint32_t Point14Decoder::decodeChangeFlags(Context& c) {
  const Point14Fields& prev = c.last;
  // A previous point with return 1 of 1 and a changed time gives 1 | 2 | 4 = 7.
  const uint32_t prevKind = (prev.returnNumber == 1 ? 1u : 0u) | (prev.returnNumber >= prev.numberOfReturns ? 2u : 0u) |
                            (prev.gpsTimeChanged ? 4u : 0u);
  return layers_[kXyLayer].decoder.decodeSymbol(c.changes[prevKind].at(c.generation));
}

Point14Decoder::Returns Point14Decoder::decodeReturns(Context& c, uint32_t f, uint32_t gpsChanged) {
  ArithmeticDecoder& xy = layers_[kXyLayer].decoder;
  Point14Fields& p = c.last;
  uint32_t n = p.numberOfReturns;
  if (f & kReturnCountChanged) n = xy.decodeSymbol(c.returnCount[n].at(c.generation));
  uint32_t r = p.returnNumber;
  switch (f & kReturnNumberChange) {
    case 0:
      break;
    case 1:
      // Plus one wraps 15 to 0.
      r = (r + 1) & (kReturnValues - 1);
      break;
    case 2:
      // Minus one wraps 0 to 15.
      r = (r + kReturnValues - 1) & (kReturnValues - 1);
      break;
    default:
      // With a time change the number is decoded outright. Otherwise the step symbol, 0..12, plus
      // 2 gives steps 2..14, skipping the 0, +1 and -1 handled above; r=3 with symbol 0 gives 5.
      r = gpsChanged ? xy.decodeSymbol(c.returnNumber[r].at(c.generation))
                     : (r + xy.decodeSymbol(c.returnStep.at(c.generation)) + 2) & (kReturnValues - 1);
      break;
  }
  p.numberOfReturns = static_cast<uint8_t>(n);
  p.returnNumber = static_cast<uint8_t>(r);
  Returns returns;
  returns.map = kReturnMap[n][r];
  returns.level = returnLevel(n, r);
  // n=1 and r=1 give kind 3; a first return of several gives 2, a last gives 1, others 0.
  returns.kind = (r == 1 ? 2u : 0u) | (r >= n ? 1u : 0u);
  returns.single = n == 1 ? 1u : 0u;
  return returns;
}

void Point14Decoder::decodeXY(Context& c, const Returns& returns, uint32_t gpsChanged) {
  ArithmeticDecoder& xy = layers_[kXyLayer].decoder;
  Point14Fields& p = c.last;
  const uint32_t slot = returns.map << 1 | gpsChanged;
  const int32_t dx = c.dx.decompress(xy, c.medianX[slot].median(), returns.single);
  p.x = addWrapped(p.x, dx);
  c.medianX[slot].push(dx);
  // Y's context is 0..21: the single bit plus X's even magnitude class capped at 20.
  const int32_t dy = c.dy.decompress(xy, c.medianY[slot].median(), returns.single + evenClass(c.dx.k(), 20));
  p.y = addWrapped(p.y, dy);
  c.medianY[slot].push(dy);
}

// Every layer but XY may be empty: its field then keeps its value for the whole chunk.
void Point14Decoder::decodeAttributes(Context& c, uint32_t f, const Returns& returns, uint32_t gpsChanged) {
  Point14Fields& p = c.last;
  // Z's context averages both X and Y magnitudes, capped at the even class 18.
  if (Layer& z = layers_[kZLayer]; z.present) {
    const uint32_t kk = (c.dx.k() + c.dy.k()) / 2;
    p.z = c.dz.decompress(z.decoder, c.lastZ[returns.level], returns.single + evenClass(kk, 18));
    c.lastZ[returns.level] = p.z;
  }
  if (Layer& layer = layers_[kClassificationLayer]; layer.present) {
    // The low five bits of the previous class, doubled, plus the single-return bit: class 2 of a
    // single return gives 5, at most 63 within 64 models.
    const uint32_t j = ((p.classification & 31u) << 1) | (returns.kind == 3 ? 1u : 0u);
    p.classification = static_cast<uint8_t>(layer.decoder.decodeSymbol(c.classification[j]));
  }
  if (Layer& layer = layers_[kFlagsLayer]; layer.present) {
    // The context packs the previous edge, direction and four flag bits; the decoded symbol is
    // unpacked with the same layout.
    const uint32_t j = p.edgeOfFlightLine << 5 | p.scanDirection << 4 | p.classificationFlags;
    const uint32_t v = layer.decoder.decodeSymbol(c.flags[j]);
    p.edgeOfFlightLine = (v >> 5) & 1;
    p.scanDirection = (v >> 4) & 1;
    p.classificationFlags = v & 15;
  }
  if (Layer& layer = layers_[kIntensityLayer]; layer.present) {
    // Slot kind << 1 | gpsChanged spans 0..7, matching kIntensitySlots; the kind alone is the
    // context.
    const uint32_t j = returns.kind << 1 | gpsChanged;
    p.intensity = static_cast<uint16_t>(c.intensity.decompress(layer.decoder, c.lastIntensity[j], returns.kind));
    c.lastIntensity[j] = p.intensity;
  }
  if (Layer& layer = layers_[kScanAngleLayer]; layer.present && (f & kScanAngleChanged)) {
    // The unsigned 16-bit cast keeps the decoded bits when stored in the signed field.
    p.scanAngle = static_cast<int16_t>(static_cast<uint16_t>(c.scanAngle.decompress(layer.decoder, p.scanAngle, gpsChanged)));
  }
  if (Layer& layer = layers_[kUserDataLayer]; layer.present) {
    // The previous value divided by 4 selects one of the 64 models.
    p.userData = static_cast<uint8_t>(layer.decoder.decodeSymbol(c.userData[p.userData / 4]));
  }
  if (Layer& layer = layers_[kPointSourceLayer]; layer.present && (f & kPointSourceChanged)) {
    p.pointSourceId = static_cast<uint16_t>(c.pointSource.decompress(layer.decoder, p.pointSourceId, 0));
  }
  if (Layer& layer = layers_[kGpsTimeLayer]; layer.present && gpsChanged) p.gpsTimeBits = c.gps.read(layer.decoder);
}

}  // namespace laz
