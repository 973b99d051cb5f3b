#pragma once
// The plain rules behind the voxel builder's fast paths, one step at a time: the tests check
// that the writer's paths give exactly what these give.

#include "FlatIntraNodeTree.h"
#include "GeExtents3d.h"
#include "GePlane.h"
#include "GePoint3d.h"
#include "OdArray.h"
#include "PlaneFit.h"
#include "VoxelBuilder.h"

// Appends the index of every kept point of the builder's tree inside cube, breadth-first by
// leaf: a walk from the root into every cell that meets the cube.
void plainGatherNeighbours(OdRcsVoxelBuilder& builder, OdArray<OdUInt32>& list, const OdGeExtents3d& cube);

// The flat tree's search with its finds in slot order, as the walk lists them.
void gatherInSlotOrder(OdRcsFlatIntraNodeTree& tree, OdArray<OdUInt32>& slots, OdUInt32 from,
                       const OdGePoint3d& q, const OdGePoint3d& Q);

// Cyclic Jacobi: at most 32 sweeps, stopping once every off-diagonal entry is below 1e-10.
// matrix is worked on in place; eigenvectors receives the eigenvectors as its columns.
void solveEigenJacobi(OdRcsMatrix3& matrix, OdRcsMatrix3& eigenvectors, double& e0, double& e1, double& e2);

// The plane through the points' mean whose unit normal is the eigenvector of the smallest
// eigenvalue, signed as the cross product of the other two eigenvectors; count > 0.
OdGePlane fitPlane(const OdGePoint3d* points, OdUInt32 count);
