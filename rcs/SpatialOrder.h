#pragma once
// An order of a voxel's points in which neighbours in space come close together
// (Z-order of their cells), for building the voxel's inner tree with few cache misses.

#include "GeExtents3d.h"
#include "OdArray.h"
#include "WorkPoint.h"

// The indices 0 .. points.length() - 1, sorted by the Z-order of the points' cells in cube;
// points outside the cube are ranked at its nearest face. Equal cells keep increasing index order.
OdArray<OdUInt32> odrcsSpatialOrder(const OdArray<OdRcsWorkPoint>& points, const OdGeExtents3d& cube);

// The same for the points indices[0] ... indices[count - 1] (in increasing order) alone: their
// indices in the order the whole list would give them.
OdArray<OdUInt32> odrcsSpatialOrder(const OdArray<OdRcsWorkPoint>& points, const OdGeExtents3d& cube,
                                    const OdUInt32* indices, OdUInt32 count);
