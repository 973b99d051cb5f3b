/*
 * Maps a direction to one of 16224 cells, 52 x 52 on each of six cube faces, and maps a cell back
 * to a direction. Encoding works from angles alone: the largest component sets the face and its
 * sign, and the other two components set the column and row. Decoding reads a process-wide table
 * that is filled once under std::call_once, with each negative face mirrored from its positive
 * one.
 */
#include "NormalIndex.h"

#include <cmath>
#include <mutex>

namespace {

constexpr float kAngleStep = 0.030207621f;
constexpr float kCellOffset = 25.5f;  // maxCell x 0.5

// Written only inside the once-call, which every reader goes through before reading.
OdRcsNormalTable g_table;
std::once_flag g_tableOnce;

// Face rows and columns are the angles (k - 25.5) steps, k = 0 to 51.
void fillAngles(float sines[kRcsNormalSideCells], float cosines[kRcsNormalSideCells]) {
  float theta = static_cast<float>(static_cast<double>(kAngleStep) * -25.5);
  for (int k = 0; k < kRcsNormalSideCells; ++k) {
    sines[k] = std::sin(theta);
    cosines[k] = std::cos(theta);
    theta = theta + kAngleStep;
  }
}

void setDirection(int index, float x, float y, float z) {
  g_table.directions[index][0] = x;
  g_table.directions[index][1] = y;
  g_table.directions[index][2] = z;
}

void fillPositiveFaces(const float sines[], const float cosines[]) {
  for (int r = 0; r < kRcsNormalSideCells; ++r) {
    for (int s = 0; s < kRcsNormalSideCells; ++s) {
      const float u = cosines[s] * cosines[r];
      const float v = sines[s] * cosines[r];
      const float w = sines[r];
      const int i = r * kRcsNormalSideCells + s;
      setDirection(i, u, v, w);
      // Swapping components moves u onto y for the +y face and onto z for the +z face.
      setDirection(2 * kRcsNormalFaceCells + i, v, u, w);
      setDirection(4 * kRcsNormalFaceCells + i, v, w, u);
    }
  }
}

// Each negative face mirrors the positive face of its axis.
void fillNegativeFaces() {
  for (int i = 0; i < kRcsNormalFaceCells; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      const float* positive = g_table.directions[2 * axis * kRcsNormalFaceCells + i];
      float* negative = g_table.directions[(2 * axis + 1) * kRcsNormalFaceCells + i];
      // Only the major component flips, which matches encodeNormal's face number of 2 x axis plus
      // the sign.
      for (int c = 0; c < 3; ++c) negative[c] = c == axis ? -positive[c] : positive[c];
    }
  }
}

void fillTable() {
  g_table.cellsPerSide = kRcsNormalSideCells;
  g_table.maxCell = kRcsNormalSideCells - 1;
  g_table.angleStep = kAngleStep;
  g_table.cellsPerFace = kRcsNormalFaceCells;
  float sines[kRcsNormalSideCells];
  float cosines[kRcsNormalSideCells];
  fillAngles(sines, cosines);
  fillPositiveFaces(sines, cosines);
  fillNegativeFaces();
  g_table.built = true;
}

// Cell 0-51 of the angle atan(t / |major|); the outer cells take what is left of the face.
int angleCell(float t, float absMajor) {
  const float q = std::atan(t / absMajor) / kAngleStep;
  // Since |t| never exceeds |major|, the atan stays within plus or minus pi/4. For example, t = 0
  // gives q + 25.5 = 25.5, which is cell 25, and fabs turns a slightly negative sum into cell 0.
  return static_cast<int>(std::trunc(std::fabs(static_cast<double>(q) + kCellOffset)));
}

}  // namespace

void buildNormalTable() { std::call_once(g_tableOnce, fillTable); }

const OdRcsNormalTable& odrcsNormalTable() {
  buildNormalTable();
  return g_table;
}

OdUInt16 encodeNormal(float x, float y, float z) {
  // The cell comes from the direction's angles alone, not from the table.
  // A NaN or infinite component has no cell; it is stored as no direction.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return kRcsNoNormal;
  const float length = std::sqrt((x * x + y * y) + z * z);
  if (length == 0.0f) return kRcsNoNormal;
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  const float az = std::fabs(z);
  int axis;
  // Ties go to z over both others and to x over y, so (1, 1, 1) takes the z face.
  if (ay > ax)
    axis = ay > az ? 1 : 2;
  else
    axis = ax > az ? 0 : 2;
  const float major = axis == 0 ? x : axis == 1 ? y : z;
  const float a = axis == 0 ? y : x;
  const float c = axis == 2 ? y : z;
  const float absMajor = std::fabs(major);
  const int column = angleCell(a, absMajor);
  const int row = angleCell(c, absMajor);
  const int face = 2 * axis + (major < 0.0f ? 1 : 0);
  // Example: (1, 0, 0) gives face 0 with column and row 25, so the index is 25 + 52 x 25 = 1325.
  return static_cast<OdUInt16>(column + kRcsNormalSideCells * row + kRcsNormalFaceCells * face);
}

void decodeNormal(OdUInt16 index, float& x, float& y, float& z) {
  buildNormalTable();
  // kRcsNoNormal itself, the encoder's no-direction value, also decodes to zero.
  if (index >= kRcsNoNormal) {
    x = y = z = 0.0f;
    return;
  }
  x = g_table.directions[index][0];
  y = g_table.directions[index][1];
  z = g_table.directions[index][2];
}
