/*
 * Exercises the normal-direction index. encodeNormal maps a vector to a cell on one of six faces
 * of 52 by 52 cells, and decodeNormal maps a cell index back to a unit direction read from the
 * shared table returned by odrcsNormalTable. Parameterized cases pin down how faces are chosen,
 * how ties break and where column bounds fall. The remaining tests cover invalid input, the index
 * range, the table's symmetry, round-trip closeness and building the table from many threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "NormalIndex.h"

namespace {

struct EncodeCase {
  float x, y, z;
  OdUInt16 index;
};

// Lets gtest print a failing case as its vector instead of raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << "(" << c.x << ", " << c.y << ", " << c.z << ")"; }

class EncodeNormal : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeNormal, gives_the_index_of_the_cell) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(encodeNormal(c.x, c.y, c.z), c.index);
}

// First index of face 5, since each face holds 52 * 52 = 2704 cells.
constexpr OdUInt16 kFace5 = 5 * 2704;

INSTANTIATE_TEST_SUITE_P(
    Directions, EncodeNormal,
    ::testing::Values(EncodeCase{0, 0, 0, kRcsNoNormal},  // no direction
                      EncodeCase{1, 0, 0, 1325},          // column 25, row 25, face 0
                      EncodeCase{-1, 0, 0, 4029}, EncodeCase{0, 1, 0, 6733}, EncodeCase{0, -1, 0, 9437},
                      EncodeCase{0, 0, 1, 12141}, EncodeCase{0, 0, -1, 14845},
                      EncodeCase{1, 1, 0, 1351},    // x wins the tie with y: column 51
                      EncodeCase{1, -1, 0, 1300},   // column 0
                      EncodeCase{1, 0, 1, 12167},   // a tie with z goes to z
                      EncodeCase{1, 1, 1, 13519},   // z face, column 51, row 51
                      EncodeCase{-1, -1, -1, kFace5},  // face 5, column 0, row 0
                      EncodeCase{0.6f, 0.8f, 0, 6754}, EncodeCase{3, 4, 0, 6754},  // length does not matter
                      EncodeCase{0, 1, 1, 13493},   // y ties with z: z face, row 51
                      EncodeCase{1e-30f, 0, 0, kRcsNoNormal}));  // squares to zero length

// Cells of a minor angle, in steps of (pi / 2) / 52 from the major axis: 1 .. 50 are one
// step wide, 0 takes 1.5 steps below, 51 half a step above.
struct AngleCase {
  // Signed distance from the major axis, counted in angle steps, which may be fractional.
  double steps;
  int column;
};

class EncodeNormalColumn : public ::testing::TestWithParam<AngleCase> {};

TEST_P(EncodeNormalColumn, puts_the_angle_in_its_cell) {
  // Multiplies by the table's angle step (checked in the table test) to get radians. With x fixed
  // at 1, tan gives the y slope, so 0.6 steps crosses the half-step bound and lands in column 26.
  const double angle = GetParam().steps * static_cast<double>(0.030207621f);
  const float y = static_cast<float>(std::tan(angle));
  // z is 0, so the row stays 25 on face 0 and only the column varies.
  EXPECT_EQ(encodeNormal(1.0f, y, 0.0f), 25 * 52 + GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(CellBounds, EncodeNormalColumn,
                         ::testing::Values(AngleCase{0.0, 25}, AngleCase{0.4, 25}, AngleCase{0.6, 26},
                                           AngleCase{-0.4, 25}, AngleCase{-0.6, 24}, AngleCase{24.4, 49},
                                           AngleCase{24.6, 50}, AngleCase{25.4, 50}, AngleCase{25.6, 51},
                                           AngleCase{25.95, 51}, AngleCase{-24.4, 1}, AngleCase{-24.6, 0},
                                           AngleCase{-25.9, 0}));

TEST(NormalIndex, non_finite_components_have_no_direction) {
  EXPECT_EQ(encodeNormal(NAN, 0, 1), kRcsNoNormal);
  EXPECT_EQ(encodeNormal(0, INFINITY, 0), kRcsNoNormal);
}

TEST(NormalIndex, every_encoded_direction_is_below_the_no_direction_index) {
  OdUInt16 largest = 0;
  // A grid of 41^3 points spaced 0.05 apart, which reaches every face and corner.
  for (int i = -20; i <= 20; ++i)
    for (int j = -20; j <= 20; ++j)
      for (int k = -20; k <= 20; ++k) {
        if (i == 0 && j == 0 && k == 0) continue;
        const OdUInt16 index = encodeNormal(i * 0.05f, j * 0.05f, k * 0.05f);
        ASSERT_LT(index, kRcsNoNormal);
        largest = std::max(largest, index);
      }
  // 16223 = 5 * 2704 + 51 * 52 + 51.
  EXPECT_EQ(largest, 16223);  // (1, 1, -1): face 5, column 51, row 51
}

TEST(NormalIndex, decodes_the_documented_cells) {
  float x, y, z;
  decodeNormal(1325, x, y, z);  // half a cell away from (1, 0, 0)
  EXPECT_NEAR(x, 0.99977f, 1e-5f);
  EXPECT_NEAR(y, -0.01510f, 1e-5f);
  EXPECT_NEAR(z, -0.01510f, 1e-5f);
  decodeNormal(0, x, y, z);
  // Index 0 is column 0, row 0 of face 0, so both minor components come out negative.
  EXPECT_NEAR(x, 0.5151f, 1e-4f);
  EXPECT_NEAR(y, -0.4998f, 1e-4f);
  EXPECT_NEAR(z, -0.6963f, 1e-4f);
}

TEST(NormalIndex, indices_above_the_last_direction_decode_to_zero) {
  // Covers the first index past the last direction and values up to the type's maximum.
  for (const OdUInt16 index : {OdUInt16(16224), OdUInt16(16225), OdUInt16(0x3FFF), OdUInt16(0xFFFF)}) {
    float x = 1, y = 1, z = 1;
    decodeNormal(index, x, y, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
  }
}

TEST(NormalIndex, table_holds_unit_directions_mirrored_between_paired_faces) {
  const OdRcsNormalTable& table = odrcsNormalTable();
  ASSERT_TRUE(table.built);
  EXPECT_EQ(table.cellsPerSide, 52);
  EXPECT_EQ(table.maxCell, 51);
  EXPECT_EQ(table.angleStep, 0.030207621f);
  EXPECT_EQ(table.cellsPerFace, 2704);
  // Every entry has unit length, and each odd face copies its even partner with only that face's
  // axis negated, so 4029 is 1325 with x flipped.
  for (int i = 0; i < kRcsNoNormal; ++i) {
    const float* d = table.directions[i];
    ASSERT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0f, 1e-6f) << i;
    const int face = i / 2704;
    const int axis = face / 2;
    ASSERT_EQ(d[axis] < 0, face % 2 == 1) << i;  // the face's axis component carries its sign
    if (face % 2 == 1) {
      const float* positive = table.directions[i - 2704];
      for (int c = 0; c < 3; ++c) ASSERT_EQ(d[c], c == axis ? -positive[c] : positive[c]) << i;
    }
  }
}

TEST(NormalIndex, decoded_cells_lie_near_the_directions_they_encode) {
  // Samples every seventh cell to keep the run short. A dot product above 0.98 allows about 11.5
  // degrees of drift.
  for (int index = 0; index < kRcsNoNormal; index += 7) {
    float x, y, z;
    decodeNormal(static_cast<OdUInt16>(index), x, y, z);
    float rx, ry, rz;
    decodeNormal(encodeNormal(x, y, z), rx, ry, rz);
    // Rows are decoded as elevations but encoded as slopes: near, never far.
    EXPECT_GT(x * rx + y * ry + z * rz, 0.98f) << index;
  }
}

// If the table is not built yet, the 16 threads race to build it. Each thread writes only its own
// three slots in seen.
TEST(NormalIndex, first_use_from_many_threads_builds_one_complete_table) {
  std::vector<std::thread> threads;
  std::vector<float> seen(16 * 3);
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&seen, t] { decodeNormal(16223, seen[3 * t], seen[3 * t + 1], seen[3 * t + 2]); });
  for (std::thread& thread : threads) thread.join();
  const float* last = odrcsNormalTable().directions[16223];
  // A nonzero z shows the last entry was filled before the comparisons below.
  EXPECT_NE(last[2], 0.0f);
  for (int t = 0; t < 16; ++t) {
    EXPECT_EQ(seen[3 * t], last[0]);
    EXPECT_EQ(seen[3 * t + 1], last[1]);
    EXPECT_EQ(seen[3 * t + 2], last[2]);
  }
}

}  // namespace
