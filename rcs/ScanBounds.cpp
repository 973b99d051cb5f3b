/*
 * Sets up the empty octree for a conversion: the root cube is centred on the input extents, sized
 * from a leaf size chosen by extent and sample spacing, and the root node is rebuilt.
 * `buildOctree` must run `createRootCube` before `distributeTempFiles` and `splitOverfullVoxels`,
 * since both work from the root and `leafSize` set here. `chooseLeafSize` may clear
 * `estimateVoxelSize`, which later goes into the scan summary.
 */
#include <cmath>
#include <cstring>

#include "OdError.h"
#include "PointCloudConverterImpl.h"
#include "RxKit.h"
#include "SpatialRules.h"
#include "SystemServices.h"

namespace {

constexpr double kBoundsLimit = 1e10;          // beyond this coordinates lose millimetres
constexpr double kHalfSizeMargin = 0.01;
constexpr double kLeafSizeLimit = 261.9;       // keeps voxel sides within the packed 18-bit millimetres
constexpr double kVoxelSideFactor = 0.9;
constexpr double kSmallHalfSize = 1.25;
constexpr double kMediumHalfSize = 131.0;
constexpr double kLargeHalfSize = 262.0;
constexpr double kDenseSpacing = 0.05;
constexpr OdUInt32 kSpacingSamples = 10;
constexpr OdInt64 kRecordTailSize = kRcsWorkPointSize - 24;  // the record after x, y, z

double readCoordinate(OdStreamBuf& stream) {
  OdUInt8 bytes[8];
  stream.getBytes(bytes, sizeof bytes);
  OdUInt64 bits = 0;
  // Assembles the bytes little-endian, so bytes[7] ends up as the highest byte of the word.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  double value;
  static_assert(sizeof value == sizeof bits, "a double is 64 bits");
  std::memcpy(&value, &bits, sizeof value);
  return odrcsSanitizeCoordinate(value);
}

// A NaN is out of bounds too.
bool withinBounds(const OdGeExtents3d& box) {
  const double values[6] = {box.minPoint().x, box.minPoint().y, box.minPoint().z,
                            box.maxPoint().x, box.maxPoint().y, box.maxPoint().z};
  // Negated test so a NaN, which fails every comparison, also counts as out of bounds.
  for (const double value : values)
    if (!(std::fabs(value) < kBoundsLimit)) return false;
  return true;
}

}  // namespace

void OdPointCloudConverterImpl::buildOctree() {
  createRootCube();
  distributeTempFiles();
  splitOverfullVoxels();
}

void OdPointCloudConverterImpl::createRootCube() {
  if (intakeFileAt(0).isEmpty()) throw OdError(OdString(L"Data source parsing result is empty!"));
  const OdGePoint3d& lo = extents.minPoint();
  const OdGePoint3d& hi = extents.maxPoint();
  const double dx = hi.x - lo.x;
  const double dy = hi.y - lo.y;
  const double dz = hi.z - lo.z;
  double largest = dy > dx ? dy : dx;
  largest = dz > largest ? dz : largest;
  // The 0.01 margin keeps points on the extreme faces strictly inside the cube.
  const double halfSize = largest * 0.5 + kHalfSizeMargin;

  centre = OdGePoint3d(lo.x + dx * 0.5, lo.y + dy * 0.5, lo.z + dz * 0.5);
  // The root cube below is centred on the origin, so points are placed relative to this
  // translation.
  translation = OdGeVector3d(centre.x, centre.y, centre.z);
  // Checked after centre and translation are assigned, so a throw leaves those members changed.
  if (!withinBounds(extents)) throw OdError(OdString(L"Scan bounds error!"));

  double leaf = chooseLeafSize(halfSize);
  if (leaf > kLeafSizeLimit) leaf = kLeafSizeLimit;
  leafSize = leaf;

  double rootHalfSide = kVoxelSideFactor * leafSize;
  while (halfSize > rootHalfSide) rootHalfSide += rootHalfSide;
  rootCube.set(OdGePoint3d(-rootHalfSide, -rootHalfSide, -rootHalfSide),
               OdGePoint3d(rootHalfSide, rootHalfSide, rootHalfSide));
  createRoot();
}

// The leaf-size rule: small and dense clouds keep fine voxels, large sparse ones get coarse ones.
double OdPointCloudConverterImpl::chooseLeafSize(double halfSize) {
  // With estimation off, only half sizes under 262 get a fifth of the half size; larger ones keep
  // the current leafSize.
  if (!estimateVoxelSize) return halfSize < kLargeHalfSize ? halfSize / 5.0 : leafSize;
  // Mid-sized clouds from 1.25 to 131 keep the current leafSize without sampling.
  if (halfSize >= kSmallHalfSize && halfSize <= kMediumHalfSize) return leafSize;

  double spacing = 0.0;
  if (!estimateAverageSpacing(spacing)) throw OdError(OdString(L"Can't estimate average distance!"));
  if (halfSize < kSmallHalfSize) return spacing < kDenseSpacing ? halfSize / 5.0 : leafSize;
  if (spacing <= kDenseSpacing) return leafSize;
  // Coarse voxels switch estimation off, which the summary and so the written header later carry.
  estimateVoxelSize = false;
  // E.g. half size 200 with spacing 0.1 gives floor(20) - 0.1 = 19.9.
  return halfSize < kLargeHalfSize ? std::floor(halfSize / 10.0) - 0.1 : kLeafSizeLimit;
}

void OdPointCloudConverterImpl::createRoot() {
  // The voxel list points into the old tree, which goes with the old root.
  if (!root.isNull()) voxels.clear();
  root.reset(new OdRcsNodeOfMainOctree);
  root->setBox(rootCube);
  root->setDepth(0);
  root->setLeaf(false);
  root->setParent(nullptr);
}

bool OdPointCloudConverterImpl::estimateAverageSpacing(double& spacing) {
  const OdString first = intakeFileAt(0);
  if (first.isEmpty()) return false;
  OdStreamBufPtr in = odrcsOpenForReading(first);
  const OdUInt32 count = odrcsReadRecordCount(*in);
  const OdUInt32 samples = count > kSpacingSamples ? kSpacingSamples : count;
  // At least two records are needed for one distance; fewer makes the caller throw.
  if (samples <= 1) return false;

  OdGePoint3d points[kSpacingSamples];
  for (OdUInt32 i = 0; i < samples; ++i) {
    points[i].x = readCoordinate(*in);
    points[i].y = readCoordinate(*in);
    points[i].z = readCoordinate(*in);
    // Skips the rest of the record so the next read starts at the next point's x.
    in->seek(kRecordTailSize, kSeekFromCurrent);
  }
  double sum = 0.0;
  for (OdUInt32 i = 0; i + 1 < samples; ++i) {
    const double dx = points[i + 1].x - points[i].x;
    const double dy = points[i + 1].y - points[i].y;
    const double dz = points[i + 1].z - points[i].z;
    sum += std::sqrt(odrcsSquaredLength(dx, dy, dz));
  }
  // Mean gap between consecutive records, e.g. x at 0, 1, 3 gives (1 + 2) / 2 = 1.5.
  spacing = sum / (samples - 1);
  return true;
}
