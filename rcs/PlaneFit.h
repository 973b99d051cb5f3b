#pragma once
// Least-squares plane of a set of points, through the eigenvectors of their covariance.

#include "GePlane.h"
#include "GePoint3d.h"
#include "OdTypes.h"

// The symmetric 3 x 3 matrix, row-major; the solver reads the diagonal and the upper triangle.
typedef double OdRcsMatrix3[3][3];

// Cyclic Jacobi: at most 32 sweeps, stopping once every off-diagonal entry is below 1e-10.
// matrix is worked on in place; eigenvectors receives the eigenvectors as its columns.
void solveEigenJacobi(OdRcsMatrix3& matrix, OdRcsMatrix3& eigenvectors, double& e0, double& e1, double& e2);

// The plane through the points' mean whose unit normal is the eigenvector of the smallest
// eigenvalue, signed as the cross product of the other two eigenvectors; count > 0.
OdGePlane fitPlane(const OdGePoint3d* points, OdUInt32 count);
// count planes, up to kMostPlanesAtOnce, each exactly as fitPlane fits sets[i]; the solves
// run side by side, so that each one's divisions and square roots overlap the others'.
constexpr int kMostPlanesAtOnce = 4;
void fitPlanes(const OdGePoint3d* const* sets, const OdUInt32* counts, OdGePlane* planes, int count);

// Index 0-2 of the smallest eigenvalue; ties as the plane fit resolves them.
int smallestEigenvalueIndex(double e0, double e1, double e2);
