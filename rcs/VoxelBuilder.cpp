#include "VoxelBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "OdError.h"
#include "OdErrorTypes.h"
#include "PackedPoint.h"
#include "PointShuffle.h"
#include "RxKit.h"
#include "SpatialOrder.h"
#include "SpatialRules.h"
#include "SystemServices.h"

namespace {

constexpr OdUInt32 kZeroWordSize = 4;
constexpr double kMillimetresPerMetre = 1000.0;
constexpr double kFarthestCentreDistance = 9999.0;
// Insertions between asking for a point's record and inserting it.
constexpr std::size_t kPrefetchAhead = 16;

OdUInt32 childCount(const OdRcsOctreeNode* node) {
  OdUInt32 count = 0;
  for (OdUInt8 octant = 0; octant < 8; ++octant)
    if (node->child(octant) != nullptr) ++count;
  return count;
}

// One zero word per node of the inner tree.
void writeZeroWords(OdStreamBuf& stream, OdUInt64 count) {
  static const OdUInt8 zeros[4096] = {};
  OdUInt64 remaining = count * kZeroWordSize;
  while (remaining > 0) {
    const OdUInt64 block = remaining < sizeof(zeros) ? remaining : sizeof(zeros);
    stream.putBytes(zeros, block);
    remaining -= block;
  }
}

}  // namespace

OdRcsVoxelBuilder::OdRcsVoxelBuilder(OdRcsNodeOfMainOctree* voxel) : voxel(voxel) {}

OdRcsVoxelBuilder::~OdRcsVoxelBuilder() {
  // A refined tree of the pool's nodes (buildTree's root and every node newChild made below
  // it) holds no memory of its own: the pool takes it back whole, without a walk.
  if (treeIsPooledAndRefined && treeRoot.get() == pooledRoot) treeRoot->detachChildren();
  treeRoot.release();
  orderedPoints = nullptr;
  ownOrderedPoints.release();
  points.clear();
}

void OdRcsVoxelBuilder::buildVoxel() {
  if (voxel == nullptr) return;
  const OdUInt32 count = static_cast<OdUInt32>(voxel->numPoints());
  loadPoints(count);
  // A voxel small enough to have held its records keeps its data in memory as well.
  const bool small = voxel->recordsHeld();
  // Held to the end: the raw points' file goes once the data file has replaced it,
  // or as soon as the build fails.
  const OdStreamBufPtr oldFile = voxel->releaseRecords();
  odrcsShuffleFreshlySeeded(points);
  buildTree();
  refineTree();
  collapseSingleChildren();
  estimateNormals();
  orderPoints();
  if (small)
    holdData();
  else
    writeDataFile(odrcsNewTempFileName());
}

void OdRcsVoxelBuilder::loadPoints(OdUInt32 count) {
  points.setLogicalLength(count);
  voxel->readRecords(points.data(), count);
}

void OdRcsVoxelBuilder::buildTree() {
  treeRoot = OdCountedPtr<OdRcsNodeOfIntraNodeTree>(new (nodePool) OdRcsNodeOfIntraNodeTree);
  treeRoot->setBox(voxel->box());
  pooledRoot = treeRoot.get();
  walkedRoot = nullptr;
  nodeCount = 1;
  treeIsPooledAndRefined = false;
  // The tree does not depend on the order of insertion, only each leaf's list does, and that
  // is put back into increasing order: inserting neighbours one after another keeps the
  // descent in cache and the nodes of one region together in memory, and lets a point start
  // its descent where the one before it ended.
  const OdArray<OdUInt32> order = odrcsSpatialOrder(points, voxel->box());
  selectedLeaves.clear();
  OdRcsNodeOfIntraNodeTree* leaf = treeRoot.get();
  const bool resumable = isResumable(treeRoot->box());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + kPrefetchAhead < order.size()) odrcsPrefetchCoordinates(points[order[i + kPrefetchAhead]]);
    const OdUInt32 index = order[i];
    OdRcsNodeOfIntraNodeTree* from = treeRoot.get();
    if (resumable) {
      const OdRcsWorkPoint& point = points.at(index);
      for (from = leaf; from != treeRoot.get() && !admits(from, point); from = from->parentNode()) {
      }
    }
    leaf = insertFrom(from, index);
    if (leaf->pointIndexCount() == 2) selectedLeaves.push_back(leaf);
  }
  for (OdRcsNodeOfIntraNodeTree* const several : selectedLeaves) several->sortPointIndices();
  severalPointLeavesKnown = true;
}

bool OdRcsVoxelBuilder::isResumable(const OdGeExtents3d& cube) {
  // The faces of a cell are middles of its ancestors, or faces of the root; telling them
  // apart by value needs every middle to lie strictly inside its cell.
  const OdGePoint3d& lo = cube.minPoint();
  const OdGePoint3d& hi = cube.maxPoint();
  const double side = hi.x - lo.x;
  const double largest = std::max(std::max(std::fabs(lo.x), std::fabs(hi.x)),
                                  std::max(std::max(std::fabs(lo.y), std::fabs(hi.y)),
                                           std::max(std::fabs(lo.z), std::fabs(hi.z))));
  // Cells end at 1.5 mm at the least: up to 1e12 m from the centre their middles still lie inside.
  return side > 0.0 && side > largest * 1e-9 && largest < 1e12 && hi.y - lo.y == side && hi.z - lo.z == side;
}

// Whether the descent from the root takes the point through node: on each axis the point is
// not below a lower face and below an upper face that a middle of an ancestor made.
bool OdRcsVoxelBuilder::admits(const OdRcsNodeOfIntraNodeTree* node, const OdRcsWorkPoint& p) const {
  const OdGePoint3d& lo = node->box().minPoint();
  const OdGePoint3d& hi = node->box().maxPoint();
  const OdGePoint3d& rootLo = treeRoot->box().minPoint();
  const OdGePoint3d& rootHi = treeRoot->box().maxPoint();
  return (lo.x == rootLo.x || p.x >= lo.x) && (hi.x == rootHi.x || p.x < hi.x) &&
         (lo.y == rootLo.y || p.y >= lo.y) && (hi.y == rootHi.y || p.y < hi.y) &&
         (lo.z == rootLo.z || p.z >= lo.z) && (hi.z == rootHi.z || p.z < hi.z);
}

OdRcsNodeOfIntraNodeTree* OdRcsVoxelBuilder::newChild(OdRcsNodeOfIntraNodeTree* parent, OdUInt8 octant,
                                                      const OdGeExtents3d& cube) {
  auto* const child = new (nodePool) OdRcsNodeOfIntraNodeTree;
  ++nodeCount;
  parent->setChild(octant, child);  // the parent owns it from here on
  child->setBox(cube);
  child->setParent(parent);
  child->setDepth(parent->depth() + 1);
  return child;
}

OdRcsNodeOfIntraNodeTree* OdRcsVoxelBuilder::insertFrom(OdRcsNodeOfIntraNodeTree* node, OdUInt32 index) {
  while (!node->isLeaf()) {
    const OdRcsWorkPoint& point = points.at(index);
    OdGeExtents3d cube;
    const OdUInt8 octant = OdRcsOctreeNode::childOctant(node->box(), point.x, point.y, point.z, cube);
    OdRcsNodeOfIntraNodeTree* child = node->childNode(octant);
    if (child == nullptr) {
      child = newChild(node, octant, cube);
      if (child->depth() == static_cast<OdUInt32>(depthLimit) || minCell >= child->side()) child->setLeaf(true);
    }
    node = child;
  }
  node->addPointIndex(index);
  return node;
}

bool OdRcsVoxelBuilder::collectLeaves(bool (*test)(const OdRcsNodeOfIntraNodeTree*), OdRcsIntraNodeArray& out) {
  out.clear();
  odrcsWalkBreadthFirst(treeRoot.get(), nodeQueue, [&](OdRcsNodeOfIntraNodeTree* node, std::size_t) {
    if (node->isLeaf() && test(node)) out.push_back(node);
  });
  return !out.empty();
}

bool OdRcsVoxelBuilder::hasSeveralPoints(const OdRcsNodeOfIntraNodeTree* node) {
  return node->pointIndexCount() > 1;
}

bool OdRcsVoxelBuilder::isCollapsible(const OdRcsNodeOfIntraNodeTree* node) {
  return node->pointIndexCount() == 1 && node->parent() != nullptr && childCount(node->parent()) == 1;
}

void OdRcsVoxelBuilder::refineTree() {
  // Refining a leaf touches nothing but the leaf and its new children, so working through
  // those children instead of collecting the whole tree again gives the same tree. The
  // insertion has listed the leaves with several points already, in another order.
  if (!severalPointLeavesKnown) collectLeaves(&hasSeveralPoints, selectedLeaves);
  severalPointLeavesKnown = false;
  walkedRoot = nullptr;
  while (!selectedLeaves.empty()) {
    OdRcsNodeOfIntraNodeTree* const leaf = selectedLeaves.back();
    selectedLeaves.pop_back();
    if (!leaf->isLeaf() || !hasSeveralPoints(leaf)) continue;
    refineLeaf(leaf);
    if (leaf->isLeaf()) continue;
    for (OdUInt8 octant = 0; octant < 8; ++octant) {
      OdRcsNodeOfIntraNodeTree* const child = leaf->childNode(octant);
      if (child != nullptr && hasSeveralPoints(child)) selectedLeaves.push_back(child);
    }
  }
  // Every list of several indices is gone with its leaf's refinement.
  treeIsPooledAndRefined = treeRoot.get() == pooledRoot;
}

void OdRcsVoxelBuilder::refineLeaf(OdRcsNodeOfIntraNodeTree* leaf) {
  if (!(leaf->side() > minCell)) {
    keepPointNearestCentre(leaf);
    return;
  }
  // No depth limit here: cells keep splitting until they are small enough.
  for (const OdUInt32 index : leaf->pointIndices())
    if (index < points.size()) odrcsPrefetchCoordinates(points[index]);
  for (const OdUInt32 index : leaf->pointIndices()) {
    const OdRcsWorkPoint& point = points.at(index);
    OdGeExtents3d cube;
    const OdUInt8 octant = OdRcsOctreeNode::childOctant(leaf->box(), point.x, point.y, point.z, cube);
    OdRcsNodeOfIntraNodeTree* child = leaf->childNode(octant);
    if (child == nullptr) {
      child = newChild(leaf, octant, cube);
      child->setLeaf(true);
    }
    child->addPointIndex(index);
  }
  leaf->clearPointIndices();
  leaf->setLeaf(false);
}

void OdRcsVoxelBuilder::keepPointNearestCentre(OdRcsNodeOfIntraNodeTree* leaf) {
  const OdGePoint3d& lo = leaf->box().minPoint();
  const OdGePoint3d& hi = leaf->box().maxPoint();
  const OdGePoint3d c(odrcsMidPlane(lo.x, hi.x), odrcsMidPlane(lo.y, hi.y), odrcsMidPlane(lo.z, hi.z));
  double bestDistance = kFarthestCentreDistance;
  bool found = false;
  OdUInt32 best = 0;
  for (const OdUInt32 index : leaf->pointIndices()) {
    const OdRcsWorkPoint& p = points.at(index);
    const double d = odrcsSquaredLength(p.x - c.x, p.y - c.y, p.z - c.z);
    // Strictly nearer only: of equals the earliest in the shuffled order stays.
    if (bestDistance > d) {
      bestDistance = d;
      best = index;
      found = true;
    }
  }
  if (!found) return;
  leaf->clearPointIndices();
  leaf->addPointIndex(best);
}

void OdRcsVoxelBuilder::collapseSingleChildren() {
  walkedRoot = nullptr;
  // A fold changes only the parent, which may then fold in turn: following parents up
  // gives the same tree as collecting the whole tree again after each level.
  collectLeaves(&isCollapsible, selectedLeaves);
  while (!selectedLeaves.empty()) {
    OdRcsNodeOfIntraNodeTree* const leaf = selectedLeaves.back();
    selectedLeaves.pop_back();
    OdRcsNodeOfIntraNodeTree* const parent = leaf->parentNode();
    collapseInto(leaf);
    if (isCollapsible(parent)) selectedLeaves.push_back(parent);
  }
}

void OdRcsVoxelBuilder::collapseInto(OdRcsNodeOfIntraNodeTree* leaf) {
  OdRcsNodeOfIntraNodeTree* const parent = leaf->parentNode();
  parent->setLeaf(true);
  parent->addPointIndex(leaf->pointIndex(0));
  parent->detachChildren();
  // A refined pooled leaf holds nothing of its own: the pool takes its memory back with the rest.
  if (!treeIsPooledAndRefined) delete leaf;
  if (nodeCount > 0) --nodeCount;
}

void OdRcsVoxelBuilder::writeDataFile(const OdString& path) {
  const OdStreamBufPtr out = odrxSystemServices()->createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
  writeZeroWords(*out, OdUInt64(innerNodeCount) + keptCount);
  writePackedPoints(*out);
  out->flush();  // a failed write must fail the build before the raw voxel file goes
  voxel->setFilePath(path);
}

void OdRcsVoxelBuilder::holdData() {
  const std::size_t zeroBytes = (std::size_t{innerNodeCount} + keptCount) * kZeroWordSize;
  std::vector<OdUInt8> data(zeroBytes + std::size_t{keptCount} * kRcsPackedPointSize, 0);
  OdUInt8* at = data.data() + zeroBytes;
  putPackedPoints([&at](const OdRcsPackedPoint& record) {
    std::memcpy(at, record.bytes(), kRcsPackedPointSize);
    at += kRcsPackedPointSize;
  });
  voxel->holdData(std::move(data));
}

void OdRcsVoxelBuilder::writePackedPoints(OdStreamBuf& stream) {
  putPackedPoints([&stream](const OdRcsPackedPoint& record) { stream.putBytes(record.bytes(), kRcsPackedPointSize); });
}

template <class Put>
void OdRcsVoxelBuilder::putPackedPoints(Put&& put) {
  const OdGePoint3d& corner = treeRoot->box().minPoint();
  for (OdUInt32 i = 0; i < keptCount; ++i) {
    if (orderedPoints == nullptr) throw OdError_InvalidIndex();
    const OdRcsWorkPoint& p = orderedPoints->at(i);
    OdRcsPackedPoint record;
    record.setPosition(static_cast<float>((p.x - corner.x) * kMillimetresPerMetre),
                       static_cast<float>((p.y - corner.y) * kMillimetresPerMetre),
                       static_cast<float>((p.z - corner.z) * kMillimetresPerMetre));
    record.setColor(p.color);
    record.setNormalIndex(static_cast<OdUInt16>(p.normalIndex));
    put(record);
  }
  if (orderedPoints == nullptr) return;
  orderedPoints->clear();
  if (orderedPoints == &points) orderedPoints = nullptr;
}
