/*
 * Checks the reader's decoding of normal indices. Chosen indices are compared with their expected
 * directions, including indices that decode to the zero vector, and every index below kNoNormal is
 * checked for unit length and for lying on its face's side of the axis.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "NormalDecoder.h"
#include "RcsFormat.h"

namespace {

using rcsread::decodeNormalIndex;

struct Decoded {
  std::uint16_t index;
  float x, y, z;
};

class NormalDecoding : public ::testing::TestWithParam<Decoded> {};

TEST_P(NormalDecoding, gives_the_direction_of_the_cell) {
  const Decoded& d = GetParam();
  const rcsread::Direction n = decodeNormalIndex(d.index);
  EXPECT_NEAR(n[0], d.x, 5e-5) << d.index;
  EXPECT_NEAR(n[1], d.y, 5e-5) << d.index;
  EXPECT_NEAR(n[2], d.z, 5e-5) << d.index;
}

// Indices 1325, 4029, 6733, 9437, 12141 and 14845 are expected near +x, -x, +y, -y, +z and -z;
// 16224, 16225 and 65535 give the zero vector.
INSTANTIATE_TEST_SUITE_P(
    Cells, NormalDecoding,
    ::testing::Values(Decoded{1325, 0.99977f, -0.01510f, -0.01510f}, Decoded{0, 0.51514f, -0.49982f, -0.69633f},
                      Decoded{4029, -0.99977f, -0.01510f, -0.01510f}, Decoded{6733, -0.01510f, 0.99977f, -0.01510f},
                      Decoded{9437, -0.01510f, -0.99977f, -0.01510f}, Decoded{12141, -0.01510f, -0.01510f, 0.99977f},
                      Decoded{14845, -0.01510f, -0.01510f, -0.99977f}, Decoded{16224, 0, 0, 0},
                      Decoded{16225, 0, 0, 0}, Decoded{65535, 0, 0, 0}));

TEST(NormalDecoder, every_direction_is_a_unit_vector_on_its_face_side) {
  for (int index = 0; index < RcsFormat::kNoNormal; ++index) {
    const rcsread::Direction n = decodeNormalIndex(static_cast<std::uint16_t>(index));
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    ASSERT_NEAR(length, 1.0f, 1e-5f) << index;
    // Faces pair up per axis: faces 2k and 2k+1 share axis k, and the odd face is the one pointing
    // negative.
    const int face = index / RcsFormat::kNormalCellsPerFace;
    const int axis = face / 2;
    // The cell angles stay within 45 degrees of the face's axis, so its sign is the face's.
    EXPECT_EQ(n[axis] < 0.0f, face % 2 == 1) << index;
    EXPECT_GT(std::fabs(n[axis]), 0.5f) << index;
  }
}

}  // namespace
