/*
 * Maps a normal index to a unit direction through a table built on first use. The table holds six
 * cube faces of kSide by kSide cells, and each cell holds the direction for its row and column
 * angles. Indices from kNoNormal up decode to the zero vector.
 */
#include "NormalDecoder.h"

#include <cmath>
#include <vector>

#include "RcsFormat.h"

namespace rcsread {
namespace {

constexpr int kSide = RcsFormat::kNormalCellsPerSide;
constexpr int kFace = RcsFormat::kNormalCellsPerFace;
constexpr float kAngleStep = 0.030207621f;  // (pi / 2) / 52 in single precision

// Face 0 (+x), 2 (+y) and 4 (+z) from the cell angles; the odd faces mirror them.
std::vector<Direction> buildTable() {
  float sines[kSide];
  float cosines[kSide];
  // The angles are accumulated by repeated float addition rather than computed per cell, so each
  // table entry carries the rounding of those sums.
  float angle = static_cast<float>(static_cast<double>(kAngleStep) * -25.5);
  for (int k = 0; k < kSide; ++k) {
    sines[k] = std::sin(angle);
    cosines[k] = std::cos(angle);
    angle += kAngleStep;
  }
  std::vector<Direction> table(RcsFormat::kNoNormal);
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      // (u, v, w) has length 1, with u along the face's axis. Faces 2 and 4 permute the same
      // triple so that this axis becomes y and z respectively.
      const float u = cosines[column] * cosines[row];
      const float v = sines[column] * cosines[row];
      const float w = sines[row];
      const int cell = row * kSide + column;
      table[cell] = {u, v, w};
      table[2 * kFace + cell] = {v, u, w};
      table[4 * kFace + cell] = {v, w, u};
    }
  }
  // Face 2a + 1 is face 2a with the face axis negated; for example, index kFace + cell is the -x
  // copy of cell.
  for (int cell = 0; cell < kFace; ++cell) {
    for (int axis = 0; axis < 3; ++axis) {
      Direction mirrored = table[2 * axis * kFace + cell];
      mirrored[axis] = -mirrored[axis];
      table[(2 * axis + 1) * kFace + cell] = mirrored;
    }
  }
  return table;
}

}  // namespace

Direction decodeNormalIndex(std::uint16_t index) {
  // A function-local static builds the table once, and its initialisation is thread-safe under
  // C++11.
  static const std::vector<Direction> table = buildTable();
  if (index >= RcsFormat::kNoNormal) return Direction{0.0f, 0.0f, 0.0f};
  return table[index];
}

}  // namespace rcsread
