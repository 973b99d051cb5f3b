#pragma once
// Least-squares plane of a set of points, through the eigenvectors of their covariance.

#include "GePlane.h"
#include "GePoint3d.h"
#include "OdTypes.h"

// The symmetric 3 x 3 matrix, row-major; the solver reads the diagonal and the upper triangle.
typedef double OdRcsMatrix3[3][3];

// count planes, up to kMostPlanesAtOnce: each the plane through the mean of sets[i] whose unit
// normal is the eigenvector of the smallest eigenvalue of their covariance, signed as the cross
// product of the other two eigenvectors; counts[i] > 0. The eigenvectors come from cyclic
// Jacobi, at most 32 sweeps, stopping once every off-diagonal entry is below 1e-10. The solves
// run side by side, so that each one's divisions and square roots overlap the others'.
constexpr int kMostPlanesAtOnce = 4;
void fitPlanes(const OdGePoint3d* const* sets, const OdUInt32* counts, OdGePlane* planes, int count);

// Index 0-2 of the smallest eigenvalue; ties as the plane fit resolves them.
int smallestEigenvalueIndex(double e0, double e1, double e2);
