/*
 * Reference versions of the neighbour search, slot-ordered gathering, Jacobi eigen solve and plane
 * fit, against which the builder's fast paths are compared. plainGatherNeighbours walks the
 * builder's intra-node tree breadth-first through the probe, visiting each child whose box meets
 * the query cube within the flat tree's tolerance, and collects the indices of leaf points inside
 * the cube. fitPlane forms the mean and covariance of the points, diagonalizes the covariance with
 * solveEigenJacobi, and builds the normal from the two eigenvectors of the larger eigenvalues.
 */
#include "PlainRules.h"

#include <algorithm>
#include <cmath>

#include "VoxelBuilderProbe.h"

namespace {

// The cell test of the flat tree's walk, stated plainly over the whole cube.
bool cubesMeet(const OdGeExtents3d& cell, const OdGePoint3d& q, const OdGePoint3d& Q) {
  // The tolerance widens the cube on every side, so a cell touching it within kTolerance is still
  // visited.
  const double tolerance = OdRcsFlatIntraNodeTree::kTolerance;
  const OdGePoint3d& m = cell.minPoint();
  const OdGePoint3d& M = cell.maxPoint();
  // A cell is rejected only when it lies wholly beyond one face; e.g. a cell whose max x is 1.0
  // against a cube whose min x is 1.5 fails.
  return !(M.x < q.x - tolerance || M.y < q.y - tolerance || M.z < q.z - tolerance || m.x > Q.x + tolerance ||
           m.y > Q.y + tolerance || m.z > Q.z + tolerance);
}

}  // namespace

// Appends to list without clearing it; indices come in breadth-first leaf order, and only leaves
// contribute points.
void plainGatherNeighbours(OdRcsVoxelBuilder& builder, OdArray<OdUInt32>& list, const OdGeExtents3d& cube) {
  const OdGePoint3d& q = cube.minPoint();
  const OdGePoint3d& Q = cube.maxPoint();
  const OdRcsWorkPointArray& points = OdRcsVoxelBuilderProbe::points(builder);
  OdArray<const OdRcsNodeOfIntraNodeTree*> queue;
  queue.push_back(OdRcsVoxelBuilderProbe::root(builder));
  // Indexing by head instead of popping lets children be appended while the loop runs, with size
  // re-read each pass.
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const OdRcsNodeOfIntraNodeTree* const node = queue[head];
    for (OdUInt8 octant = 0; octant < 8; ++octant) {
      const OdRcsNodeOfIntraNodeTree* const child = node->childNode(octant);
      if (child != nullptr && cubesMeet(child->box(), q, Q)) queue.push_back(child);
    }
    if (!node->isLeaf()) continue;
    for (const OdUInt32 j : node->pointIndices()) {
      // at() throws if a leaf holds an index beyond the loaded points.
      const OdRcsWorkPoint& r = points.at(j);
      if (OdRcsFlatIntraNodeTree::isInside(OdGePoint3d(r.x, r.y, r.z), q, Q)) list.push_back(j);
    }
  }
}

// Appends to slots in ascending slot order, since gatherAnyOrder gives no fixed order.
void gatherInSlotOrder(OdRcsFlatIntraNodeTree& tree, OdArray<OdUInt32>& slots, OdUInt32 from, const OdGePoint3d& q,
                       const OdGePoint3d& Q) {
  OdArray<OdRcsFlatIntraNodeTree::KeptPoint> found;
  OdArray<OdUInt32> queue;
  tree.gatherAnyOrder(found, from, q, Q, queue);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });
  for (const OdRcsFlatIntraNodeTree::KeptPoint& point : found) slots.push_back(point.slot);
}

// The eigen solve and the plane fit are stated here on their own, not through the writer's
// batched fit, on purpose: that fit must give these very bits, and a shared slip would hide.
namespace {

// Sweeps stop once all three upper off-diagonal entries are below this, or after kMaxSweeps.
constexpr double kOffDiagonalLimit = 1e-10;
constexpr int kMaxSweeps = 32;

// Zeroes a[p][q] with one plane rotation of tangent t, the smaller root, and turns v's columns.
void rotate(OdRcsMatrix3& a, OdRcsMatrix3& v, int p, int q) {
  const double apq = a[p][q];
  // Skipping a zero entry also avoids dividing by it in theta.
  if (apq == 0.0) return;
  const double theta = (a[q][q] - a[p][p]) * 0.5 / apq;
  const double root = std::sqrt(theta * theta + 1.0);
  // When theta is so large that its square overflows, t is taken as 1/(2 theta); e.g. theta 1e200
  // gives t = 5e-201.
  const double t = std::isinf(root) ? 0.5 / theta : (theta >= 0.0 ? root - theta : -theta - root);
  const double c = 1.0 / std::sqrt(t * t + 1.0);
  const double s = c * t;
  // E.g. a[p][p] = a[q][q] = 2 and a[p][q] = 1 give theta 0, t 1, so the diagonal becomes 1 and 3.
  a[p][p] = a[p][p] - t * apq;
  a[q][q] = a[q][q] + t * apq;
  a[p][q] = 0.0;
  // p, q and r are distinct and sum to 3, so r is the third index; only upper-triangle entries are
  // updated and read.
  const int r = 3 - p - q;
  double& x = p < r ? a[p][r] : a[r][p];
  double& y = q < r ? a[q][r] : a[r][q];
  const double x0 = x;
  const double y0 = y;
  x = c * x0 - s * y0;
  y = s * x0 + c * y0;
  // Accumulating each rotation into v's columns makes them the eigenvectors of the final diagonal.
  for (int k = 0; k < 3; ++k) {
    const double vp = v[k][p];
    const double vq = v[k][q];
    v[k][p] = c * vp - s * vq;
    v[k][q] = s * vp + c * vq;
  }
}

}  // namespace

// Resets v to identity and overwrites a; eigenvalues come out unsorted, each matching the same
// column of v.
void solveEigenJacobi(OdRcsMatrix3& a, OdRcsMatrix3& v, double& e0, double& e1, double& e2) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    // Checked before each sweep, so an already diagonal matrix gets no rotation.
    if (std::fabs(a[0][1]) < kOffDiagonalLimit && std::fabs(a[0][2]) < kOffDiagonalLimit &&
        std::fabs(a[1][2]) < kOffDiagonalLimit)
      break;
    rotate(a, v, 0, 1);
    rotate(a, v, 0, 2);
    rotate(a, v, 1, 2);
  }
  e0 = a[0][0];
  e1 = a[1][1];
  e2 = a[2][2];
}

OdGePlane fitPlane(const OdGePoint3d* points, OdUInt32 count) {
  // count must be nonzero, or w is infinite and the mean is NaN.
  const double w = 1.0 / count;
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (OdUInt32 i = 0; i < count; ++i) {
    sx += points[i].x;
    sy += points[i].y;
    sz += points[i].z;
  }
  const double mean[3] = {w * sx, w * sy, w * sz};
  // Sums of (mean[j] - P[j]) x (mean[i] - P[i]) over the points, in point order.
  double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;
  for (OdUInt32 k = 0; k < count; ++k) {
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
  // The covariance is symmetric, so the three upper entries are mirrored into the lower ones.
  OdRcsMatrix3 a = {{w * xx, w * xy, w * xz}, {w * xy, w * yy, w * yz}, {w * xz, w * yz, w * zz}};
  OdRcsMatrix3 v;
  double e[3];
  solveEigenJacobi(a, v, e[0], e[1], e[2]);
  const int smallest = smallestEigenvalueIndex(e[0], e[1], e[2]);
  // i1 and i2 are the other two indices in ascending order: smallest 0 gives 1 and 2, 1 gives 0
  // and 2, 2 gives 0 and 1.
  const int i1 = smallest == 0 ? 1 : 0;
  const int i2 = smallest == 2 ? 1 : 2;
  const OdGeVector3d u(v[0][i1], v[1][i1], v[2][i1]);
  const OdGeVector3d t(v[0][i2], v[1][i2], v[2][i2]);
  const OdGeVector3d normal = u.crossProduct(t).normal();
  const OdGeVector3d centre(mean[0], mean[1], mean[2]);
  // d = -n·centre puts the mean point on the plane n·P + d = 0.
  return OdGePlane(normal.x, normal.y, normal.z, -normal.dotProduct(centre));
}
