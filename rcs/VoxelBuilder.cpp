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

// Cuts items 0 .. count - 1, in order, into at most parts runs of about equal weight, none
// without weight: the first item of each run, then count.
template <class Weight>
std::vector<std::size_t> runsOfEqualWeight(std::size_t count, std::size_t parts, Weight&& weight) {
  OdUInt64 total = 0;
  for (std::size_t i = 0; i < count; ++i) total += weight(i);
  std::vector<std::size_t> bounds(1, 0);
  OdUInt64 before = 0;
  OdUInt64 atBound = 0;
  for (std::size_t i = 0; i + 1 < count && bounds.size() < parts; ++i) {
    before += weight(i);
    if (before * parts >= total * bounds.size() && before > atBound) {
      bounds.push_back(i + 1);
      atBound = before;
    }
  }
  bounds.push_back(count);
  return bounds;
}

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
  treeRoot.release();
  orderedPoints = nullptr;
  ownOrderedPoints.release();
  points.clear();
}

void OdRcsVoxelBuilder::buildVoxel() {
  if (voxel == nullptr) return;
  const OdUInt32 count = static_cast<OdUInt32>(voxel->numPoints());
  loadPoints(count);
  // A voxel small enough to have held its records keeps its data in memory as well, and one whose
  // records were shared puts its data in the shared files.
  const bool small = voxel->recordsHeld();
  OdRcsSharedVoxelFiles* const shared = voxel->recordsShared() ? voxel->sharedFiles() : nullptr;
  // Held to the end: the raw points' file goes once the data file has replaced it,
  // or as soon as the build fails.
  const OdStreamBufPtr oldFile = voxel->releaseRecords();
  odrcsShuffleFreshlySeeded(points);
  thinAndOrder();
  if (small)
    holdData();
  else if (shared != nullptr)
    shareData(*shared);
  else
    writeDataFile(odrcsNewTempFileName());
}

void OdRcsVoxelBuilder::thinAndOrder() {
  refineTree(buildTree());
  const OdUInt32 nodeCount = collapseSingleChildren();
  OdRcsFlatIntraNodeTree::Walk walk;
  OdArray<OdUInt32> kept;
  {
    // The normals' searches read the tree through its flat copy, which copies its nodes
    // for the first search that walks.
    OdRcsFlatIntraNodeTree tree;
    tree.build(treeRoot.get(), points, nodeCount);
    estimateNormals(tree);
    walk = tree.walk();
    kept = tree.takePointIndices();
  }
  // The ordering reads the walk alone, and refuses a tree that kept a list of several points:
  // only then is the tree refined through and through.
  orderPoints(walk, std::move(kept));
  dropRefinedTree();
}

void OdRcsVoxelBuilder::loadPoints(OdUInt32 count) {
  points.setLogicalLength(count);
  voxel->readRecords(points.data(), count);
}

OdRcsIntraNodeArray OdRcsVoxelBuilder::buildTree() {
  treeRoot = OdCountedPtr<OdRcsNodeOfIntraNodeTree>(new (nodePool) OdRcsNodeOfIntraNodeTree);
  treeRoot->setBox(voxel->box());
  // The tree does not depend on the order of insertion, only each leaf's list does, and that
  // is put back into increasing order: inserting neighbours one after another keeps the
  // descent in cache and the nodes of one region together in memory, and lets a point start
  // its descent where the one before it ended.
  OdRcsIntraNodeArray several;
  const bool resumable = isResumable(treeRoot->box());
  const bool shared = partRunner && resumable && points.size() >= 2 * std::size_t{treePointsPerPart} &&
                      depthLimit > static_cast<OdInt32>(kSharedTreeDepth) && treeRoot->side() > 8.0 * minCell;
  if (shared)
    insertInParts(several);
  else
    insertInOrder(treeRoot.get(), odrcsSpatialOrder(points, voxel->box()), resumable, nodePool, several);
  for (OdRcsNodeOfIntraNodeTree* const listed : several) listed->sortPointIndices();
  return several;
}

void OdRcsVoxelBuilder::insertInOrder(OdRcsNodeOfIntraNodeTree* top, const OdArray<OdUInt32>& order, bool resumable,
                                      OdRcsIntraNodePool& pool, OdRcsIntraNodeArray& several) {
  OdRcsNodeOfIntraNodeTree* leaf = top;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + kPrefetchAhead < order.size()) odrcsPrefetchCoordinates(points[order[i + kPrefetchAhead]]);
    const OdUInt32 index = order[i];
    OdRcsNodeOfIntraNodeTree* from = top;
    if (resumable) {
      const OdRcsWorkPoint& point = points.at(index);
      for (from = leaf; from != top && !admits(from, point); from = from->parentNode()) {
      }
    }
    leaf = insertFrom(from, index, pool);
    if (leaf->pointIndexCount() == 2) several.push_back(leaf);
  }
}

// The tree below a node does not depend on the points outside it: the nodes of the first
// kSharedTreeDepth levels are made here, and the cells of the last of them are filled on
// several threads, each part with a pool of its own.
void OdRcsVoxelBuilder::insertInParts(OdRcsIntraNodeArray& several) {
  constexpr OdUInt32 kCells = 1u << (3 * kSharedTreeDepth);
  const OdUInt32 count = static_cast<OdUInt32>(points.size());
  std::vector<OdUInt8> cellOf(count);
  std::vector<OdRcsNodeOfIntraNodeTree*> cells(kCells, nullptr);
  std::vector<OdUInt32> start(kCells + 1, 0);
  for (OdUInt32 i = 0; i < count; ++i) {
    const OdRcsWorkPoint& p = points[i];
    OdRcsNodeOfIntraNodeTree* node = treeRoot.get();
    OdUInt32 cell = 0;
    for (OdUInt32 depth = 0; depth < kSharedTreeDepth; ++depth) {
      OdGeExtents3d cube;
      const OdUInt8 octant = OdRcsOctreeNode::childOctant(node->box(), p.x, p.y, p.z, cube);
      OdRcsNodeOfIntraNodeTree* child = node->childNode(octant);
      if (child == nullptr) child = newChild(node, octant, cube, nodePool);
      node = child;
      cell = cell * 8 + octant;
    }
    cells[cell] = node;
    cellOf[i] = static_cast<OdUInt8>(cell);
    ++start[cell + 1];
  }
  for (OdUInt32 c = 0; c < kCells; ++c) start[c + 1] += start[c];
  std::vector<OdUInt32> members(count);
  {
    std::vector<OdUInt32> next(start.begin(), start.end() - 1);
    for (OdUInt32 i = 0; i < count; ++i) members[next[cellOf[i]]++] = i;
  }
  // Runs of cells in octant order, about equal in points.
  const std::vector<std::size_t> bounds = runsOfEqualWeight(
      kCells, std::max<std::size_t>(1, count / treePointsPerPart), [&](std::size_t c) { return start[c + 1] - start[c]; });
  std::vector<OdRcsIntraNodeArray> found(bounds.size() - 1);
  runTreeParts(bounds.size() - 1, [&](std::size_t k, OdRcsIntraNodePool& pool) {
    for (std::size_t c = bounds[k]; c < bounds[k + 1]; ++c) {
      const OdUInt32 n = start[c + 1] - start[c];
      if (n == 0) continue;
      insertInOrder(cells[c], odrcsSpatialOrder(points, voxel->box(), members.data() + start[c], n), true, pool,
                    found[k]);
    }
  });
  for (const OdRcsIntraNodeArray& part : found) several.insert(several.end(), part.begin(), part.end());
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
                                                      const OdGeExtents3d& cube, OdRcsIntraNodePool& pool) {
  auto* const child = new (pool) OdRcsNodeOfIntraNodeTree;
  parent->setChild(octant, child);  // the parent owns it from here on
  child->setBox(cube);
  child->setParent(parent);
  child->setDepth(parent->depth() + 1);
  return child;
}

OdRcsNodeOfIntraNodeTree* OdRcsVoxelBuilder::insertFrom(OdRcsNodeOfIntraNodeTree* node, OdUInt32 index,
                                                        OdRcsIntraNodePool& pool) {
  while (!node->isLeaf()) {
    const OdRcsWorkPoint& point = points.at(index);
    OdGeExtents3d cube;
    const OdUInt8 octant = OdRcsOctreeNode::childOctant(node->box(), point.x, point.y, point.z, cube);
    OdRcsNodeOfIntraNodeTree* child = node->childNode(octant);
    if (child == nullptr) {
      child = newChild(node, octant, cube, pool);
      if (child->depth() == static_cast<OdUInt32>(depthLimit) || minCell >= child->side()) child->setLeaf(true);
    }
    node = child;
  }
  node->addPointIndex(index);
  return node;
}

bool OdRcsVoxelBuilder::hasSeveralPoints(const OdRcsNodeOfIntraNodeTree* node) {
  return node->pointIndexCount() > 1;
}

bool OdRcsVoxelBuilder::isCollapsible(const OdRcsNodeOfIntraNodeTree* node) {
  return node->pointIndexCount() == 1 && node->parent() != nullptr && childCount(node->parent()) == 1;
}

void OdRcsVoxelBuilder::refineTree(OdRcsIntraNodeArray leaves) {
  // Refining a leaf touches nothing but the leaf and its new children, so working through
  // those children instead of collecting the whole tree again gives the same tree, whatever
  // the order the leaves are listed in; for the same reason leaves can be refined on several
  // threads at once, each part with a pool of its own.
  OdUInt64 total = 0;
  for (const OdRcsNodeOfIntraNodeTree* const leaf : leaves) total += leaf->pointIndexCount();
  if (!partRunner || total < 2 * OdUInt64{treePointsPerPart}) {
    refineFrom(leaves, nodePool);
    return;
  }
  // A leaf of far more than a part's points (a dense patch that the insertion's depth limit
  // left in one cell) is refined a level at a time here first, so that no part gets most of it.
  const OdUInt64 share = std::max<OdUInt64>(treePointsPerPart, total / kMostRefineParts);
  OdRcsIntraNodeArray large;
  OdRcsIntraNodeArray small;
  small.reserve(leaves.size());
  const auto sortOut = [&](OdRcsNodeOfIntraNodeTree* leaf) {
    if (leaf->pointIndexCount() > share && leaf->side() > minCell)
      large.push_back(leaf);
    else if (hasSeveralPoints(leaf))
      small.push_back(leaf);
  };
  for (OdRcsNodeOfIntraNodeTree* const leaf : leaves) sortOut(leaf);
  while (!large.empty()) {
    OdRcsNodeOfIntraNodeTree* const leaf = large.back();
    large.pop_back();
    refineLeaf(leaf, nodePool);
    for (OdUInt8 octant = 0; octant < 8; ++octant)
      if (OdRcsNodeOfIntraNodeTree* const child = leaf->childNode(octant)) sortOut(child);
  }
  if (small.empty()) return;
  // Runs of the list in its order, about equal in points: neighbouring leaves stay together.
  const std::vector<std::size_t> bounds =
      runsOfEqualWeight(small.size(), static_cast<std::size_t>(total / treePointsPerPart),
                        [&](std::size_t i) { return small[i]->pointIndexCount(); });
  runTreeParts(bounds.size() - 1, [&](std::size_t k, OdRcsIntraNodePool& pool) {
    OdRcsIntraNodeArray stack(small.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                              small.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]));
    refineFrom(stack, pool);
  });
}

void OdRcsVoxelBuilder::runTreeParts(std::size_t parts,
                                     const std::function<void(std::size_t, OdRcsIntraNodePool&)>& part) {
  const std::size_t firstPool = partPools.size();
  for (std::size_t k = 0; k < parts; ++k) partPools.emplace_back(new OdRcsIntraNodePool);
  partRunner(parts, [&](std::size_t k) { part(k, *partPools[firstPool + k]); });
}

void OdRcsVoxelBuilder::refineFrom(OdRcsIntraNodeArray& stack, OdRcsIntraNodePool& pool) {
  while (!stack.empty()) {
    OdRcsNodeOfIntraNodeTree* const leaf = stack.back();
    stack.pop_back();
    if (!leaf->isLeaf() || !hasSeveralPoints(leaf)) continue;
    refineLeaf(leaf, pool);
    if (leaf->isLeaf()) continue;
    for (OdUInt8 octant = 0; octant < 8; ++octant) {
      OdRcsNodeOfIntraNodeTree* const child = leaf->childNode(octant);
      if (child != nullptr && hasSeveralPoints(child)) stack.push_back(child);
    }
  }
}

void OdRcsVoxelBuilder::dropRefinedTree() {
  // The ordering found one point in every leaf: no node holds a list of its own.
  treeRoot->detachChildren();
  treeRoot.release();
  nodePool.clear();
  partPools.clear();
}

void OdRcsVoxelBuilder::refineLeaf(OdRcsNodeOfIntraNodeTree* leaf, OdRcsIntraNodePool& pool) {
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
      child = newChild(leaf, octant, cube, pool);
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

OdUInt32 OdRcsVoxelBuilder::collapseSingleChildren() {
  // A fold changes only the parent, which may then fold in turn: following parents up
  // gives the same tree as collecting the whole tree again after each level, and the folds
  // below a node touch nothing above it but the node itself. So the cells of the level
  // kSharedTreeDepth can fold on several threads, and the levels above them afterwards.
  OdRcsIntraNodeArray cells;
  OdRcsIntraNodeArray above;  // every node above the cells, and the leaves among the cells' peers
  if (partRunner && points.size() >= 2 * std::size_t{treePointsPerPart}) {
    above.push_back(treeRoot.get());
    for (std::size_t head = 0; head < above.size(); ++head) {
      const OdRcsNodeOfIntraNodeTree* const node = above[head];
      if (node->isLeaf()) continue;
      for (OdUInt8 octant = 0; octant < 8; ++octant) {
        OdRcsNodeOfIntraNodeTree* const child = node->childNode(octant);
        if (child == nullptr) continue;
        (child->depth() == kSharedTreeDepth && !child->isLeaf() ? cells : above).push_back(child);
      }
    }
  }
  if (cells.size() < 2) return collapseBelow(treeRoot.get(), true);
  const std::size_t runs = std::min<std::size_t>(cells.size(), points.size() / treePointsPerPart);
  std::vector<OdUInt32> counts(runs, 0);
  partRunner(runs, [&](std::size_t k) {
    for (std::size_t c = cells.size() * k / runs; c < cells.size() * (k + 1) / runs; ++c)
      counts[k] += collapseBelow(cells[c], false);
  });
  OdUInt32 nodeCount = static_cast<OdUInt32>(above.size());
  for (const OdUInt32 count : counts) nodeCount += count;
  OdRcsIntraNodeArray leaves;
  for (OdRcsNodeOfIntraNodeTree* const node : above)
    if (node->isLeaf() && isCollapsible(node)) leaves.push_back(node);
  for (OdRcsNodeOfIntraNodeTree* const cell : cells)
    if (cell->isLeaf() && isCollapsible(cell)) leaves.push_back(cell);
  return nodeCount - foldUp(leaves, nullptr);
}

OdUInt32 OdRcsVoxelBuilder::collapseBelow(OdRcsNodeOfIntraNodeTree* top, bool whole) {
  OdRcsIntraNodeArray leaves;
  OdRcsIntraNodeArray queue;
  odrcsWalkBreadthFirst(top, queue, [&](OdRcsNodeOfIntraNodeTree* node, std::size_t) {
    if (node->isLeaf() && (whole || node != top) && isCollapsible(node)) leaves.push_back(node);
  });
  // The walk met every node; each fold takes one away.
  return static_cast<OdUInt32>(queue.size()) - foldUp(leaves, whole ? nullptr : top);
}

OdUInt32 OdRcsVoxelBuilder::foldUp(OdRcsIntraNodeArray& leaves, const OdRcsNodeOfIntraNodeTree* stop) {
  OdUInt32 folds = 0;
  while (!leaves.empty()) {
    OdRcsNodeOfIntraNodeTree* const leaf = leaves.back();
    leaves.pop_back();
    OdRcsNodeOfIntraNodeTree* const parent = leaf->parentNode();
    collapseInto(leaf);
    ++folds;
    if (parent != stop && isCollapsible(parent)) leaves.push_back(parent);
  }
  return folds;
}

void OdRcsVoxelBuilder::collapseInto(OdRcsNodeOfIntraNodeTree* leaf) {
  OdRcsNodeOfIntraNodeTree* const parent = leaf->parentNode();
  parent->setLeaf(true);
  parent->addPointIndex(leaf->pointIndex(0));
  parent->detachChildren();
  delete leaf;  // a pooled leaf's memory goes back with the pool
}

void OdRcsVoxelBuilder::writeDataFile(const OdString& path) {
  const OdStreamBufPtr out = odrxSystemServices()->createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
  writeZeroWords(*out, OdUInt64(innerNodeCount) + keptCount);
  writePackedPoints(*out);
  out->flush();  // a failed write must fail the build before the raw voxel file goes
  voxel->setFilePath(path);
}

void OdRcsVoxelBuilder::holdData() {
  std::vector<OdUInt8> data;
  dataBytes(data);
  voxel->holdData(std::move(data));
}

void OdRcsVoxelBuilder::shareData(OdRcsSharedVoxelFiles& files) {
  std::vector<OdUInt8> data;
  dataBytes(data);
  voxel->shareData(files, files.appendData(data.data(), data.size()));
}

void OdRcsVoxelBuilder::dataBytes(std::vector<OdUInt8>& data) {
  const std::size_t zeroBytes = (std::size_t{innerNodeCount} + keptCount) * kZeroWordSize;
  data.assign(zeroBytes + std::size_t{keptCount} * kRcsPackedPointSize, 0);
  OdUInt8* at = data.data() + zeroBytes;
  putPackedPoints([&at](const OdRcsPackedPoint& record) {
    std::memcpy(at, record.bytes(), kRcsPackedPointSize);
    at += kRcsPackedPointSize;
  });
}

void OdRcsVoxelBuilder::writePackedPoints(OdStreamBuf& stream) {
  putPackedPoints([&stream](const OdRcsPackedPoint& record) { stream.putBytes(record.bytes(), kRcsPackedPointSize); });
}

template <class Put>
void OdRcsVoxelBuilder::putPackedPoints(Put&& put) {
  const OdGePoint3d& corner = voxel->box().minPoint();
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
