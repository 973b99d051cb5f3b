#pragma once
// The 14-bit normal index of a stored point: six cube faces of 52 x 52 cells,
// and one more index for "no direction".

#include "OdTypes.h"

constexpr OdUInt16 kRcsNoNormal = 16224;  // 6 faces x 2704 cells
constexpr int kRcsNormalFaceCells = 2704;
constexpr int kRcsNormalSideCells = 52;

// One per process; filled on first use and never changed afterwards.
struct OdRcsNormalTable {
  OdInt32 cellsPerSide = 0;
  OdInt32 maxCell = 0;
  float angleStep = 0.0f;  // (pi / 2) / 52 in single precision
  OdInt32 cellsPerFace = 0;
  float directions[kRcsNoNormal][3] = {};
  bool built = false;
};

// Fills the table once; later calls, from any thread, wait for that fill and return.
void buildNormalTable();

// The table, built first when it is not yet.
const OdRcsNormalTable& odrcsNormalTable();

// Index 0-16223 of the cell that holds the direction (need not be of unit length);
// kRcsNoNormal for a zero or non-finite vector.
OdUInt16 encodeNormal(float x, float y, float z);

// The direction of the index's cell; (0, 0, 0) for an index above 16223.
void decodeNormal(OdUInt16 index, float& x, float& y, float& z);
