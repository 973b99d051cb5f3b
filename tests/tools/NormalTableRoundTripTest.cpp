#include <gtest/gtest.h>

#include <cmath>

#include "NormalDecoder.h"
#include "NormalIndex.h"
#include "RcsFormat.h"

namespace {

// The writer's table and the reader's, built apart from the same rule, agree bit for bit.
TEST(NormalTableRoundTrip, writer_and_reader_decode_every_index_alike) {
  for (int index = 0; index <= RcsFormat::kNoNormal + 1; ++index) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    decodeNormal(static_cast<OdUInt16>(index), x, y, z);
    const rcsread::Direction read = rcsread::decodeNormalIndex(static_cast<std::uint16_t>(index));
    ASSERT_EQ(read, (rcsread::Direction{x, y, z})) << index;
  }
}

// Encoding a direction and decoding it again lands near it: the decoder takes the row as an
// elevation where the encoder measured an angle on the face, up to about ten degrees apart.
TEST(NormalTableRoundTrip, encoded_directions_decode_close_to_themselves) {
  const float directions[][3] = {{1, 0, 0}, {0, -1, 0}, {0.6f, 0.8f, 0}, {1, 1, 1}, {-0.2f, 0.3f, -0.9f}};
  for (const auto& d : directions) {
    const rcsread::Direction n = rcsread::decodeNormalIndex(encodeNormal(d[0], d[1], d[2]));
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float cosine = (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / length;
    EXPECT_GT(cosine, std::cos(0.2f)) << d[0] << " " << d[1] << " " << d[2];
  }
}

}  // namespace
