#pragma once
// The arithmetic every path that places or compares points must share bit for bit: the
// fast paths are checked against the plain ones by equal results, not by nearness.

#include "OdTypes.h"

// The plane that splits [lo, hi] into a cell's two halves.
inline double odrcsMidPlane(double lo, double hi) { return lo + (hi - lo) * 0.5; }

// A main-octree cell of this side is a voxel: the tree grows no deeper there.
inline bool odrcsIsVoxelSide(double leafSize, double side) { return leafSize >= side; }

// The squared length of (dx, dy, dz), y first: a sum rounds by its order, and every scan so
// far was made with this one, so it must not change.
inline double odrcsSquaredLength(double dx, double dy, double dz) { return (dy * dy + dx * dx) + dz * dz; }
