#pragma once
// The normal of a kept point by the plain rule, which the builder's fast search must match.

#include <vector>

#include "GeExtents3d.h"
#include "NormalIndex.h"
#include "PlainRules.h"
#include "PlaneFit.h"
#include "VoxelBuilder.h"

// The builder's search from the root with the cube of half-side h x cell for h = 1, 2, 4, ...
// until it holds 9 points, then a plane fit.
inline OdUInt16 plainNormalIndex(OdRcsVoxelBuilder& b, const OdRcsWorkPointArray& loaded, const OdRcsWorkPoint& p,
                                 double cell) {
  OdArray<OdUInt32> found;
  for (float h = 1.0f; found.size() < 9; h = h + h) {
    found.clear();
    const double u = static_cast<double>(h) * cell;
    plainGatherNeighbours(b, found,
                          OdGeExtents3d(OdGePoint3d(p.x - u, p.y - u, p.z - u), OdGePoint3d(p.x + u, p.y + u, p.z + u)));
  }
  std::vector<OdGePoint3d> positions;
  for (const OdUInt32 j : found) positions.emplace_back(loaded[j].x, loaded[j].y, loaded[j].z);
  const OdGeVector3d n = fitPlane(positions.data(), static_cast<OdUInt32>(positions.size())).normal();
  return encodeNormal(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
}
