// Scanner channels and item versions 3 and 4. No fixture has more than one channel, so
// points that switch channels are encoded here with the test encoder, mirroring the coding
// of the XY, Z and RGB layers (every other field stays constant, its layer empty).

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ArithmeticEncoder.h"
#include "IntegerCompressor.h"
#include "LayeredContextFollower.h"
#include "Point14Median.h"
#include "layered_test_files.h"

namespace {

using layered_test::LasFile;
using layered_test::LayeredChunk;

// ---- the context rule of the items after POINT14 ----

struct FollowStep {
  uint32_t handed;     // context POINT14 hands over
  uint32_t current;    // context whose models decode the point
  uint32_t predictor;  // context whose last values predict it
  int createdFrom;     // context the new one copies, -1: none created
};

struct FollowCase {
  const char* name;
  bool version4;
  uint32_t start;
  std::vector<FollowStep> steps;
};

class LayeredContextFollower : public ::testing::TestWithParam<FollowCase> {};

// The callback runs only when follow creates a context. It must create the context that becomes
// current; createdFrom stays -1 when the callback is not called.
TEST_P(LayeredContextFollower, picks_models_and_predictor_by_version) {
  const FollowCase& c = GetParam();
  laz::LayeredContextFollower follower(c.version4);
  follower.begin(c.start);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const FollowStep& s = c.steps[i];
    int createdFrom = -1;
    const uint32_t predictor = follower.follow(s.handed, [&](uint32_t created, uint32_t from) {
      EXPECT_EQ(created, s.current);
      createdFrom = static_cast<int>(from);
    });
    EXPECT_EQ(follower.current(), s.current) << "step " << i;
    EXPECT_EQ(predictor, s.predictor) << "step " << i;
    EXPECT_EQ(createdFrom, s.createdFrom) << "step " << i;
  }
}

// With version 3, starting at 0: handing 1 creates 1 from 0 and predicts from 1. Handing 0 then
// predicts from 1, and handing 1 again predicts from 0. With version 4 the predictor is always the
// current context.
INSTANTIATE_TEST_SUITE_P(
    LayeredChannels, LayeredContextFollower,
    ::testing::Values(
        // Version 3 hands 0 on every point that does not switch channels.
        FollowCase{"v3_single_channel_2_moves_to_context_0", false, 2, {{0, 0, 0, 2}, {0, 0, 0, -1}}},
        FollowCase{"v3_switch_back_predicts_from_the_old_context", false, 0,
                   {{1, 1, 1, 0}, {0, 0, 1, -1}, {1, 1, 0, -1}, {1, 1, 1, -1}}},
        FollowCase{"v4_switch_back_predicts_from_the_new_context", true, 0,
                   {{1, 1, 1, 0}, {0, 0, 0, -1}, {1, 1, 1, -1}, {1, 1, 1, -1}}},
        FollowCase{"v4_single_channel_2_stays", true, 2, {{2, 2, 2, -1}, {2, 2, 2, -1}}},
        FollowCase{"new_context_copies_the_current_one", true, 3, {{1, 1, 1, 3}, {2, 2, 2, 1}, {3, 3, 3, -1}}}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return info.param.name; });

// ---- a real chunk whose first point is on another channel ----

void setItemVersion(laz::LaszipInfo& info, uint16_t version) {
  // Every item gets the requested version, except type 13, which is raised to 3 when less than 3
  // is asked.
  for (laz::LaszipItem& item : info.items) {
    item.version = item.type == 13 && version < 3 ? 3 : version;  // WAVEPACKET14 has no version 2
  }
}

struct FirstChannelCase {
  const char* file;
  uint16_t version;
};

class LayeredFirstChannel : public ::testing::TestWithParam<FirstChannelCase> {};

// With one channel every version codes the same bits; the channel only shows in the records.
TEST_P(LayeredFirstChannel, decodes_a_single_channel_chunk_on_any_channel_in_any_version) {
  const FirstChannelCase& c = GetParam();
  const LasFile f = layered_test::loadLasFile(c.file);
  LayeredChunk chunk = layered_test::firstChunk(f);
  // The chunk decoded as stored gives the records that each channel variant is checked against.
  const std::vector<uint8_t> original = layered_test::decodeChunk(f.info, f.recordLength, chunk.bytes(), chunk.count);
  laz::LaszipInfo info = f.info;
  setItemVersion(info, c.version);
  for (uint8_t channel = 0; channel < 4; ++channel) {
    // The mask 0xCF clears bits 4 and 5 of byte 15 of the raw first record before the channel goes
    // in. For example, 0x12 with channel 3 becomes 0x32.
    chunk.raw[15] = static_cast<uint8_t>((chunk.raw[15] & 0xCF) | channel << 4);
    std::vector<uint8_t> expected = original;
    // Byte 15 of every decoded record is expected to carry the same channel.
    for (size_t at = 15; at < expected.size(); at += f.recordLength) {
      expected[at] = static_cast<uint8_t>((expected[at] & 0xCF) | channel << 4);
    }
    EXPECT_EQ(expected, layered_test::decodeChunk(info, f.recordLength, chunk.bytes(), chunk.count))
        << "channel " << int(channel);
  }
}

INSTANTIATE_TEST_SUITE_P(LayeredChannels, LayeredFirstChannel,
                         ::testing::Values(FirstChannelCase{"1.2-with-color.copc.laz", 2},
                                           FirstChannelCase{"1.2-with-color.copc.laz", 3},
                                           FirstChannelCase{"1.2-with-color.copc.laz", 4},
                                           FirstChannelCase{"append-bug.laz", 3}, FirstChannelCase{"append-bug.laz", 4},
                                           FirstChannelCase{"fullwave.laz", 3}, FirstChannelCase{"fullwave.laz", 4}),
                         [](const ::testing::TestParamInfo<FirstChannelCase>& info) {
                           // Characters that are not letters or digits become underscores, so
                           // append-bug.laz in version 3 gives append_bug_laz_v3.
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name + "_v" + std::to_string(info.param.version);
                         });

// ---- encoded points that switch channels ----

constexpr uint16_t kFormat7Length = 36;
constexpr size_t kLayers = 10;  // POINT14's nine, then RGB14's
// Only these three layers are filled. The others stay empty because every other field is constant.
constexpr size_t kXy = 0, kZ = 1, kRgb = 9;

struct SyntheticPoint {
  int32_t x, y, z;
  uint8_t channel;
  std::array<uint16_t, 3> rgb;
};

// Builds a 36-byte record. X, Y and Z are little-endian at bytes 0, 4 and 8, and the channel sits
// in bits 4 and 5 of byte 15. RGB is three little-endian 16-bit values from byte 30.
std::vector<uint8_t> recordOf(const SyntheticPoint& p) {
  std::vector<uint8_t> r(kFormat7Length, 0);
  layered_test::putU32(r.data(), static_cast<uint32_t>(p.x));
  layered_test::putU32(r.data() + 4, static_cast<uint32_t>(p.y));
  layered_test::putU32(r.data() + 8, static_cast<uint32_t>(p.z));
  r[12] = 77;  // intensity, constant
  r[14] = 0x11;  // return 1 of 1
  r[15] = static_cast<uint8_t>(p.channel << 4);
  r[16] = 2;  // classification
  for (int i = 0; i < 3; ++i) {
    r[30 + 2 * i] = static_cast<uint8_t>(p.rgb[i]);
    r[31 + 2 * i] = static_cast<uint8_t>(p.rgb[i] >> 8);
  }
  return r;
}

// Channels in runs, switching back to used ones; each channel its own area and colour.
std::vector<SyntheticPoint> makePoints(uint8_t firstChannel) {
  // Only the first run's channel comes from the parameter. The rest revisit channels already used.
  const uint8_t runs[] = {firstChannel, 1, 1, 3, 0, 0, 0, 2, 1, 3, 3, 0, 2, 2, 1};
  std::vector<SyntheticPoint> points;
  uint32_t seed = 12345;
  // A fixed linear congruential sequence, so the same first channel always gives the same points.
  // It uses the state from bit 8 up, taken modulo the range.
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % range);
  };
  for (size_t run = 0; run < std::size(runs); ++run) {
    const uint8_t ch = runs[run];
    // Each run is 1 to 7 points long.
    const int length = 1 + next(7);
    for (int i = 0; i < length; ++i) {
      SyntheticPoint p;
      p.channel = ch;
      // Each channel keeps to its own range of X, and within it X grows by 37 per point plus up to
      // 49.
      p.x = 100000 * ch + static_cast<int32_t>(points.size()) * 37 + next(50);
      p.y = -20000 * ch + next(4000);
      p.z = 500 + 100 * ch + next(20);
      // The base colour is 10000 times (channel + 1). With channel 3 that is 40000, and 40000 +
      // 699 still fits in 16 bits.
      const uint16_t base = static_cast<uint16_t>(10000 * (ch + 1));
      if (next(4) == 0) {
        p.rgb = {base, base, base};  // grey
      } else {
        p.rgb = {static_cast<uint16_t>(base + next(700)), static_cast<uint16_t>(base + next(300)),
                 static_cast<uint16_t>(base / 2 + next(300))};
      }
      points.push_back(p);
    }
  }
  return points;
}

uint32_t magnitudeClass(int32_t pred, int32_t real) {
  // The difference wraps like 32-bit arithmetic. k is the bit length of -c when c is at most 0,
  // and of c-1 otherwise. So 5 gives 3, -4 gives 3, and 1 gives 0.
  const int64_t c = static_cast<int32_t>(static_cast<uint32_t>(real) - static_cast<uint32_t>(pred));
  uint64_t rest = c <= 0 ? static_cast<uint64_t>(-c) : static_cast<uint64_t>(c - 1);
  uint32_t k = 0;
  for (; rest != 0; rest >>= 1) ++k;
  return k;
}

// Below the cap, k is rounded down to even; at or above it, the cap is used. With cap 20, k of 5
// gives 4 and k of 21 gives 20.
uint32_t evenClass(uint32_t k, uint32_t cap) { return k < cap ? (k & ~1u) : cap; }

int clamp8(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

struct PointContext {
  // The integer compressors' context counts cover the contexts used: dx uses 1, dy uses 1 plus up
  // to 20 (22 in all), and dz uses 1 plus up to 18 (20 in all).
  std::vector<laz::SymbolModel> changes = std::vector<laz::SymbolModel>(8, laz::SymbolModel(128));
  laz::SymbolModel channelStep{3};
  lazgen::IntegerCompressor dx{32, 2}, dy{32, 22}, dz{32, 20};
  laz::Point14Median medianX, medianY;  // one slot: every point is a single return
  int32_t lastZ = 0;
  SyntheticPoint last{};
};

struct RgbContext {
  // The changed-bits symbol is below 128, since its highest bit is 64.
  laz::SymbolModel used{128};
  std::vector<laz::SymbolModel> bytes = std::vector<laz::SymbolModel>(6, laz::SymbolModel(256));
  std::array<uint16_t, 3> last{};
};

// The colour as byte differences to `last`, green and blue relative to red's change.
void encodeRgb(lazgen::ArithmeticEncoder& enc, RgbContext& m, const std::array<uint16_t, 3>& last,
               const std::array<uint16_t, 3>& rgb) {
  const int lo[3] = {last[0] & 255, last[1] & 255, last[2] & 255};
  const int hi[3] = {last[0] >> 8, last[1] >> 8, last[2] >> 8};
  const int nlo[3] = {rgb[0] & 255, rgb[1] & 255, rgb[2] & 255};
  const int nhi[3] = {rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8};
  // A grey colour codes only red's bytes; green and blue follow from red.
  const bool colour = rgb[1] != rgb[0] || rgb[2] != rgb[0];
  // Bits 1 and 2 mark changes to red's low and high byte, 4 and 8 green's, 16 and 32 blue's, and
  // 64 marks a non-grey colour.
  uint32_t s = (nlo[0] != lo[0] ? 1u : 0u) | (nhi[0] != hi[0] ? 2u : 0u);
  if (colour) {
    s |= (nlo[1] != lo[1] ? 4u : 0u) | (nhi[1] != hi[1] ? 8u : 0u) | (nlo[2] != lo[2] ? 16u : 0u) |
         (nhi[2] != hi[2] ? 32u : 0u) | 64u;
  }
  enc.encodeSymbol(m.used, s);
  auto put = [&](int model, int value, int prediction) {
    // Values are coded as differences modulo 256, so 3 predicted as 250 is coded as 9.
    enc.encodeSymbol(m.bytes[model], static_cast<uint32_t>((value - prediction) & 255));
  };
  if (s & 1) put(0, nlo[0], lo[0]);
  if (s & 2) put(1, nhi[0], hi[0]);
  if (!colour) return;
  // Green is predicted from its old byte plus red's change. Blue is predicted from its old byte
  // plus the average of red's and green's changes, clamped to 0 to 255.
  int d = nlo[0] - lo[0];
  if (s & 4) put(2, nlo[1], clamp8(d + lo[1]));
  if (s & 16) put(4, nlo[2], clamp8((d + nlo[1] - lo[1]) / 2 + lo[2]));
  d = nhi[0] - hi[0];
  if (s & 8) put(3, nhi[1], clamp8(d + hi[1]));
  if (s & 32) put(5, nhi[2], clamp8((d + nhi[1] - hi[1]) / 2 + hi[2]));
}

// One chunk of format 7 points as the given item version codes it.
std::vector<uint8_t> encodeChunk(const std::vector<SyntheticPoint>& points, bool version4) {
  // The XY, Z and RGB layers each get their own encoder. A channel's contexts are made only when
  // the channel is first used.
  lazgen::ArithmeticEncoder xy, z, rgb;
  std::array<std::unique_ptr<PointContext>, 4> pc;
  std::array<std::unique_ptr<RgbContext>, 4> rc;
  // The first point is not coded; it goes out as the raw record and seeds the first channel's
  // contexts.
  uint32_t current = points[0].channel;
  uint32_t rgbCurrent = current;
  pc[current] = std::make_unique<PointContext>();
  pc[current]->last = points[0];
  pc[current]->lastZ = points[0].z;
  rc[current] = std::make_unique<RgbContext>();
  rc[current]->last = points[0].rgb;
  for (size_t i = 1; i < points.size(); ++i) {
    const SyntheticPoint& p = points[i];
    PointContext* c = pc[current].get();
    const uint32_t flags = p.channel != current ? 64u : 0u;
    xy.encodeSymbol(c->changes[3], flags);  // previous point: single return, time unchanged
    if (flags) {
      // The step to the new channel is coded as a value from 0 to 2: going from 1 to 3 codes 1,
      // and going from 3 to 0 codes (0-3-1)&3, which is 0.
      xy.encodeSymbol(c->channelStep, (p.channel - current - 1) & 3u);
      if (!pc[p.channel]) {
        pc[p.channel] = std::make_unique<PointContext>();
        // A new channel context starts from the point coded last, so its first differences are
        // taken against that point.
        pc[p.channel]->last = c->last;
        pc[p.channel]->lastZ = c->last.z;
      }
      current = p.channel;
      c = pc[current].get();
    }
    const int32_t dx = p.x - c->last.x;
    // X is predicted by the median of this context's earlier differences.
    c->dx.compress(xy, c->medianX.median(), dx, 1);
    const uint32_t kx = magnitudeClass(c->medianX.median(), dx);
    c->medianX.push(dx);
    const int32_t dy = p.y - c->last.y;
    c->dy.compress(xy, c->medianY.median(), dy, 1 + evenClass(kx, 20));
    const uint32_t ky = magnitudeClass(c->medianY.median(), dy);
    c->medianY.push(dy);
    c->dz.compress(z, c->lastZ, p.z, 1 + evenClass((kx + ky) / 2, 18));
    c->lastZ = p.z;
    c->last = p;

    // Follows the context rule tested above: version 4 always hands the current channel, and
    // version 3 hands it only when the point switches, otherwise 0.
    const uint32_t handed = version4 || flags ? current : 0;
    uint32_t predictor = rgbCurrent;
    if (handed != rgbCurrent) {
      rgbCurrent = handed;
      if (!rc[handed]) {
        rc[handed] = std::make_unique<RgbContext>();
        // A new colour context copies the colour of the context it replaces and predicts from
        // itself. An existing one predicts from itself only in version 4; version 3 keeps
        // predicting from the old context.
        rc[handed]->last = rc[predictor]->last;
        predictor = handed;
      } else if (version4) {
        predictor = handed;
      }
    }
    // Models come from the current colour context, and the reference colour from the predictor.
    // Only the predictor's last colour is updated.
    encodeRgb(rgb, *rc[rgbCurrent], rc[predictor]->last, p.rgb);
    rc[predictor]->last = p.rgb;
  }
  LayeredChunk chunk;
  chunk.raw = recordOf(points[0]);
  chunk.count = static_cast<uint32_t>(points.size());
  chunk.layers.resize(kLayers);
  chunk.layers[kXy] = xy.finish();
  chunk.layers[kZ] = z.finish();
  chunk.layers[kRgb] = rgb.finish();
  return chunk.bytes();
}

laz::LaszipInfo format7Items(uint16_t version) {
  laz::LaszipInfo info;
  info.compressor = 3;
  // The two item sizes, 30 and 6 bytes, add up to the 36-byte record.
  info.items = {{10, 30, version}, {11, 6, version}};
  return info;
}

std::vector<uint8_t> recordsOf(const std::vector<SyntheticPoint>& points) {
  std::vector<uint8_t> records;
  for (const SyntheticPoint& p : points) {
    const std::vector<uint8_t> r = recordOf(p);
    records.insert(records.end(), r.begin(), r.end());
  }
  return records;
}

struct SwitchCase {
  uint16_t version;
  uint8_t firstChannel;
};

class LayeredChannelSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(LayeredChannelSwitch, decodes_points_that_switch_between_channels) {
  const SwitchCase& c = GetParam();
  const std::vector<SyntheticPoint> points = makePoints(c.firstChannel);
  const std::vector<uint8_t> chunk = encodeChunk(points, c.version == 4);
  // Every record, including the first, must come back exactly.
  EXPECT_EQ(recordsOf(points), layered_test::decodeChunk(format7Items(c.version), kFormat7Length, chunk, points.size()));
}

// The colour of a point that returns to a used channel is predicted differently.
TEST_P(LayeredChannelSwitch, the_other_version_reads_other_colours) {
  const SwitchCase& c = GetParam();
  const std::vector<SyntheticPoint> points = makePoints(c.firstChannel);
  const std::vector<uint8_t> chunk = encodeChunk(points, c.version == 4);
  const uint16_t other = c.version == 4 ? 3 : 4;
  std::vector<uint8_t> decoded;
  // If the other version's decoder throws, the result stays empty, and that also counts as
  // different.
  try {
    decoded = layered_test::decodeChunk(format7Items(other), kFormat7Length, chunk, points.size());
  } catch (const laz::LazError&) {
  }
  EXPECT_NE(recordsOf(points), decoded);
}

INSTANTIATE_TEST_SUITE_P(LayeredChannels, LayeredChannelSwitch,
                         ::testing::Values(SwitchCase{3, 0}, SwitchCase{3, 2}, SwitchCase{4, 0}, SwitchCase{4, 2}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                           // For example, version 3 with first channel 2 is named
                           // v3_first_channel_2.
                           return "v" + std::to_string(info.param.version) + "_first_channel_" +
                                  std::to_string(info.param.firstChannel);
                         });

}  // namespace
