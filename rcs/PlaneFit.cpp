/*
 * Fits least-squares planes to up to kMostPlanesAtOnce point sets in lockstep. Each set yields a
 * mean and a covariance, and cyclic Jacobi rotates the pairs (0,1), (0,2) and (1,2) of each
 * covariance not yet diagonal. The same rotations accumulate in an eigenvector matrix that starts
 * as the identity. The normal is the normalised cross product of the two eigenvector columns that
 * do not belong to the smallest diagonal entry, and the plane passes through the mean.
 */
#include "PlaneFit.h"

#include <cmath>

namespace {

// An absolute limit, not scaled by the size of the matrix's entries.
constexpr double kOffDiagonalLimit = 1e-10;
constexpr int kMaxSweeps = 32;

bool isDiagonal(const OdRcsMatrix3& a) {
  return std::fabs(a[0][1]) < kOffDiagonalLimit && std::fabs(a[0][2]) < kOffDiagonalLimit &&
         std::fabs(a[1][2]) < kOffDiagonalLimit;
}

// tan of the rotation angle; the smaller root, as 1 / (2 theta) once theta squared overflows.
double rotationTangent(double theta) {
  // t is the smaller root of t^2 + 2 theta t - 1 = 0, so theta = 0 gives t = 1, a 45-degree
  // rotation.
  const double root = std::sqrt(theta * theta + 1.0);
  if (std::isinf(root)) return 0.5 / theta;
  return theta >= 0.0 ? root - theta : -theta - root;
}

// Zeroes a[p][q] with one plane rotation and applies it to v's columns p and q.
void rotate(OdRcsMatrix3& a, OdRcsMatrix3& v, int p, int q) {
  const double apq = a[p][q];
  // There is nothing to zero, and theta below would divide by zero.
  if (apq == 0.0) return;
  const double theta = (a[q][q] - a[p][p]) * 0.5 / apq;
  const double t = rotationTangent(theta);
  const double c = 1.0 / std::sqrt(t * t + 1.0);
  const double s = c * t;
  a[p][p] = a[p][p] - t * apq;
  a[q][q] = a[q][q] + t * apq;
  a[p][q] = 0.0;
  // r is the third index. Only the upper triangle is kept current, so x and y name a[p][r] and
  // a[q][r] by their upper-triangle copies.
  const int r = 3 - p - q;
  double& x = p < r ? a[p][r] : a[r][p];
  double& y = q < r ? a[q][r] : a[r][q];
  const double x0 = x;
  const double y0 = y;
  x = c * x0 - s * y0;
  y = s * x0 + c * y0;
  // Rotating v's columns compounds every rotation, so its columns end as the eigenvectors, with
  // column j for diagonal entry j.
  for (int k = 0; k < 3; ++k) {
    const double vp = v[k][p];
    const double vq = v[k][q];
    v[k][p] = c * vp - s * vq;
    v[k][q] = s * vp + c * vq;
  }
}

void setIdentity(OdRcsMatrix3& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

}  // namespace

int smallestEigenvalueIndex(double e0, double e1, double e2) {
  // Example: (1, 1, 2) gives 0, but (1, 2, 1) and (1, 1, 1) give 2.
  if (e0 <= e1 && e0 < e2) return 0;
  if (e1 <= e0 && e1 < e2) return 1;
  return 2;
}

namespace {

// The points' mean and covariance, the sums taken in point order.
struct PlaneFit {
  double mean[3];
  OdRcsMatrix3 covariance;
  OdRcsMatrix3 eigenvectors;

  void take(const OdGePoint3d* points, OdUInt32 count) {
    // counts must be positive, since zero would make w infinite.
    const double w = 1.0 / count;
    double sum[3] = {0.0, 0.0, 0.0};
    for (OdUInt32 i = 0; i < count; ++i) {
      sum[0] += points[i].x;
      sum[1] += points[i].y;
      sum[2] += points[i].z;
    }
    mean[0] = w * sum[0];
    mean[1] = w * sum[1];
    mean[2] = w * sum[2];

    // Sums of (mean[j] - P[j]) x (mean[i] - P[i]) over the points, in point order.
    double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;
    for (OdUInt32 k = 0; k < count; ++k) {
      // Centring before multiplying keeps the products small when the points lie far from the
      // origin.
      const double dx = mean[0] - points[k].x;
      const double dy = mean[1] - points[k].y;
      const double dz = mean[2] - points[k].z;
      xx += dx * dx;
      xy += dy * dx;
      xz += dz * dx;
      yy += dy * dy;
      yz += dz * dy;
      zz += dz * dz;
    }
    covariance[0][0] = w * xx;
    covariance[0][1] = covariance[1][0] = w * xy;
    covariance[0][2] = covariance[2][0] = w * xz;
    covariance[1][1] = w * yy;
    covariance[1][2] = covariance[2][1] = w * yz;
    covariance[2][2] = w * zz;
  }

  // Once the covariance is diagonalised and its eigenvectors found.
  OdGePlane plane() const {
    const int smallest = smallestEigenvalueIndex(covariance[0][0], covariance[1][1], covariance[2][2]);
    // These are the other two indices in increasing order; for example, smallest 1 leaves 0 and 2.
    const int i1 = smallest == 0 ? 1 : 0;
    const int i2 = smallest == 2 ? 1 : 2;
    const OdRcsMatrix3& v = eigenvectors;
    const OdGeVector3d u(v[0][i1], v[1][i1], v[2][i1]);
    const OdGeVector3d t(v[0][i2], v[1][i2], v[2][i2]);
    const OdGeVector3d normal = u.crossProduct(t).normal();
    const OdGeVector3d centre(mean[0], mean[1], mean[2]);
    // d = -n . mean, so the mean satisfies n . x + d = 0.
    return OdGePlane(normal.x, normal.y, normal.z, -normal.dotProduct(centre));
  }
};

}  // namespace

void fitPlanes(const OdGePoint3d* const* sets, const OdUInt32* counts, OdGePlane* planes, int count) {
  // count must not exceed kMostPlanesAtOnce, the size of these arrays.
  PlaneFit fits[kMostPlanesAtOnce];
  for (int m = 0; m < count; ++m) {
    fits[m].take(sets[m], counts[m]);
    setIdentity(fits[m].eigenvectors);
  }
  // Each matrix gets its own sweeps, until diagonal or kMaxSweeps; they rotate side by side.
  int sweeps[kMostPlanesAtOnce] = {};
  for (;;) {
    PlaneFit* active[kMostPlanesAtOnce];
    int n = 0;
    for (int m = 0; m < count; ++m)
      if (sweeps[m] < kMaxSweeps && !isDiagonal(fits[m].covariance)) {
        active[n++] = &fits[m];
        ++sweeps[m];
      }
    if (n == 0) break;
    for (int k = 0; k < n; ++k) rotate(active[k]->covariance, active[k]->eigenvectors, 0, 1);
    for (int k = 0; k < n; ++k) rotate(active[k]->covariance, active[k]->eigenvectors, 0, 2);
    for (int k = 0; k < n; ++k) rotate(active[k]->covariance, active[k]->eigenvectors, 1, 2);
  }
  for (int m = 0; m < count; ++m) planes[m] = fits[m].plane();
}
