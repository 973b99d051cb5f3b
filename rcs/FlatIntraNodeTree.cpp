#include "FlatIntraNodeTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "OdError.h"
#include "OdErrorTypes.h"
#include "SpatialRules.h"

namespace {

constexpr double kTolerance = OdRcsFlatIntraNodeTree::kTolerance;

// No cell outside this one can meet the query cube, since the cells tile the voxel.
bool holdsWithRoom(const OdGeExtents3d& cell, const OdGePoint3d& q, const OdGePoint3d& Q) {
  const OdGePoint3d& m = cell.minPoint();
  const OdGePoint3d& M = cell.maxPoint();
  return m.x < q.x - kTolerance && m.y < q.y - kTolerance && m.z < q.z - kTolerance &&
         M.x > Q.x + kTolerance && M.y > Q.y + kTolerance && M.z > Q.z + kTolerance;
}

// Octants whose half of one axis meets [low, high]: lowerBits for the lower half, the rest upper.
unsigned meetingHalves(double lo, double mid, double hi, double low, double high, unsigned lowerBits) {
  const bool lower = !(mid < low) && !(lo > high);
  const bool upper = !(hi < low) && !(mid > high);
  return (lower ? lowerBits : 0u) | (upper ? (~lowerBits & 0xFFu) : 0u);
}

// The corner moved by d along every axis: the query cube widened by the tolerance.
OdGePoint3d moved(const OdGePoint3d& corner, double d) { return OdGePoint3d(corner.x + d, corner.y + d, corner.z + d); }

// A cube over more columns than this is searched faster by the walk, once the nodes are copied.
constexpr OdUInt32 kMostColumnsSearched = 256;
// Nor does a cube whose columns hold more points than this at its heights (a dense patch in a
// few columns, all at one height): the walk enters only the cells the cube meets.
constexpr std::size_t kMostCandidates = 1024;
// A column this short is read whole; a longer one is narrowed to the cube's heights first.
constexpr std::ptrdiff_t kShortColumn = 16;
// Nodes of the walk between asking for a leaf's point records and reaching the leaf.
constexpr std::size_t kPrefetchAhead = 8;

// Both ends of the node: its children's pointers lead, its leaf flag and point list end it.
inline void odrcsPrefetchNode(const OdRcsNodeOfIntraNodeTree* node) {
#if defined(__GNUC__)
  __builtin_prefetch(node);
  __builtin_prefetch(reinterpret_cast<const char*>(node) + sizeof(*node) - 1);
#else
  (void)node;
#endif
}

// Doubles as unsigned integers in the same order: neighbouring doubles get neighbouring keys.
OdUInt64 orderKey(double v) {
  OdUInt64 bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (OdUInt64(1) << 63);
}

double fromOrderKey(OdUInt64 key) {
  const OdUInt64 bits = (key >> 63) != 0 ? key & ~(OdUInt64(1) << 63) : ~key;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

double OdRcsFlatIntraNodeTree::firstPassing(double q) {
  const auto passes = [q](double r) { return r + kTolerance >= q; };
  const double guess = q - kTolerance;
  if (std::isnan(guess)) return guess;
  // Mostly the guess or its neighbour above: a step of one key either way settles it.
  const OdUInt64 key = orderKey(guess);
  if (passes(guess)) {
    if (!passes(fromOrderKey(key - 1))) return guess;
  } else if (passes(fromOrderKey(key + 1))) {
    return fromOrderKey(key + 1);
  }
  // Further off where the tolerance is below the rounding of q, or far above r's: every double
  // from -inf to +inf, in order. +inf passes whatever q is; -inf only when q is -inf.
  OdUInt64 fails = orderKey(-HUGE_VAL), passing = orderKey(HUGE_VAL);
  if (passes(-HUGE_VAL)) return -HUGE_VAL;
  while (passing - fails > 1) {
    const OdUInt64 middle = fails + (passing - fails) / 2;
    (passes(fromOrderKey(middle)) ? passing : fails) = middle;
  }
  return fromOrderKey(passing);
}

void OdRcsFlatIntraNodeTree::build(const OdRcsNodeOfIntraNodeTree* root, const OdArray<OdRcsWorkPoint>& points,
                                   OdUInt32 nodeCount) {
  m_root = root;
  m_nodeCount = nodeCount;
  m_nodes.clear();
  m_nodesCopied.store(false, std::memory_order_relaxed);
  m_cubes.clear();
  m_pointIndices.clear();
  m_positions.clear();
  m_slotLeaves.clear();
  m_deepestLevel = 0;
  m_walk = Walk();
  m_pointsInLeafCells = true;
  m_columns = 0;
  m_columnStarts.clear();
  m_columnCoordinates.reset();
  m_columnSlots.reset();
  m_wideColumnsLeft.store(0, std::memory_order_relaxed);
  // A leaf holds one point at most once refined: the loaded points bound the kept ones.
  m_pointIndices.reserve(points.size());
  m_positions.reserve(points.size());
  OdArray<const OdRcsNodeOfIntraNodeTree*> order;
  if (nodeCount > 0) order.reserve(nodeCount);
  odrcsWalkBreadthFirst(root, order, [&](const OdRcsNodeOfIntraNodeTree* node, std::size_t head) {
    // The points are shuffled: the records of a leaf a few steps ahead in the walk are asked for
    // now, and that leaf itself a few steps earlier still.
    if (head + 2 * kPrefetchAhead < order.size()) odrcsPrefetchNode(order[head + 2 * kPrefetchAhead]);
    if (head + kPrefetchAhead < order.size()) {
      const OdRcsNodeOfIntraNodeTree* const ahead = order[head + kPrefetchAhead];
      if (ahead->isLeaf())
        for (const OdUInt32 index : ahead->pointIndices())
          if (index < points.size()) odrcsPrefetchCoordinates(points[index]);
    }
    countInWalk(node);
    if (!node->isLeaf()) return;
    if (node->pointIndexCount() > 0 && node->depth() > m_deepestLevel) m_deepestLevel = node->depth();
    for (const OdUInt32 index : node->pointIndices()) {
      const OdRcsWorkPoint& p = points.at(index);
      m_pointIndices.push_back(index);
      m_positions.push_back(OdGePoint3d(p.x, p.y, p.z));
      if (!node->box().contains(m_positions.back())) m_pointsInLeafCells = false;
    }
  });
}

void OdRcsFlatIntraNodeTree::copyNodesOnce() {
  if (m_nodesCopied.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> guard(m_copying);
  if (m_nodesCopied.load(std::memory_order_relaxed)) return;
  try {
    copyNodes();
  } catch (...) {
    // Half a copy is none: the next search copies again rather than walk half a tree.
    m_nodes.clear();
    m_cubes.clear();
    m_slotLeaves.clear();
    throw;
  }
  m_nodesCopied.store(true, std::memory_order_release);
}

// The nodes' copy, the same breadth-first walk again, is made for the first search that walks.
void OdRcsFlatIntraNodeTree::copyNodes() {
  if (!m_nodes.empty() || m_root == nullptr) return;
  m_slotLeaves.reserve(m_positions.size());
  OdArray<const OdRcsNodeOfIntraNodeTree*> order;
  OdArray<OdUInt32> parents;
  if (m_nodeCount > 0) {
    m_nodes.reserve(m_nodeCount);
    order.reserve(m_nodeCount);
    parents.reserve(m_nodeCount);
  }
  parents.push_back(0);
  // Breadth-first numbering puts the children of every node next to one another.
  odrcsWalkBreadthFirst(m_root, order, [&](const OdRcsNodeOfIntraNodeTree* node, std::size_t head) {
    Node flat{parents[head], static_cast<OdUInt32>(order.size()), 0, 0, 0, node->isLeaf()};
    if (node->isLeaf()) {
      flat.first = static_cast<OdUInt32>(m_slotLeaves.size());
      flat.count = node->pointIndexCount();
      m_slotLeaves.insert(m_slotLeaves.end(), flat.count, static_cast<OdUInt32>(head));
    } else {
      flat.first = static_cast<OdUInt32>(m_cubes.size());
      m_cubes.push_back(node->box());
      for (OdUInt8 octant = 0; octant < 8; ++octant) {
        if (node->childNode(octant) != nullptr) {
          flat.childMask = static_cast<OdUInt8>(flat.childMask | (1u << octant));
          parents.push_back(static_cast<OdUInt32>(head));
        }
      }
    }
    m_nodes.push_back(flat);
  });
}

void OdRcsFlatIntraNodeTree::countInWalk(const OdRcsNodeOfIntraNodeTree* node) {
  const OdUInt32 d = node->depth();
  if (d > m_walk.deepest) m_walk.deepest = d;
  const auto fault = [this, d](Walk::Fault kind) {
    if (m_walk.fault != Walk::Fault::kNone) return;
    m_walk.fault = kind;
    m_walk.faultDepth = d;
  };
  if (d >= Walk::kDepths) {
    fault(Walk::Fault::kTooDeep);
    return;
  }
  if (node->isLeaf()) {
    ++m_walk.leafCounts[d];
    if (node->pointIndexCount() == 0) fault(Walk::Fault::kEmptyLeaf);
    if (node->pointIndexCount() > 1) fault(Walk::Fault::kSeveralPoints);
  } else {
    ++m_walk.innerCounts[d];
    ++m_walk.innerNodes;
  }
}

OdUInt32 OdRcsFlatIntraNodeTree::startNode(OdUInt32 from, const OdGePoint3d& q, const OdGePoint3d& Q) const {
  OdUInt32 index = m_nodes[m_slotLeaves[from]].parent;
  if (m_nodes[index].leaf) return index;  // the root alone
  while (index != 0 && !holdsWithRoom(m_cubes[m_nodes[index].first], q, Q)) index = m_nodes[index].parent;
  return index;
}

void OdRcsFlatIntraNodeTree::gatherAnyOrder(OdArray<KeptPoint>& found, OdUInt32 from, const OdGePoint3d& q,
                                            const OdGePoint3d& Q, OdArray<OdUInt32>& queue) {
  if (m_columns > 0 && gatherFromColumns(found, q, Q)) return;
  descend(found, from, q, Q, queue);
}

namespace {

// The positions of the points, of distinct slots, in increasing order of slot: each goes where
// the number of smaller slots says. There is no branch to mispredict (an insertion sort of a
// few shuffled slots mispredicts at nearly every step), and counting over a fixed length, the
// slots padded with the largest value, which no slot is smaller than, takes a few vector compares.
template <std::size_t kLength>
void placeByRank(const OdRcsFlatIntraNodeTree::KeptPoint* found, std::size_t count, OdGePoint3d* positions) {
  OdUInt32 padded[kLength];
  for (std::size_t i = 0; i < count; ++i) padded[i] = found[i].slot;
  std::fill(padded + count, padded + kLength, ~OdUInt32(0));
  for (std::size_t i = 0; i < count; ++i) {
    const OdUInt32 value = padded[i];
    OdUInt32 rank = 0;
    for (std::size_t j = 0; j < kLength; ++j) rank += padded[j] < value ? 1u : 0u;
    positions[rank] = found[i].position;
  }
}

}  // namespace

void OdRcsFlatIntraNodeTree::positionsInSlotOrder(const OdArray<KeptPoint>& found, OdArray<OdGePoint3d>& positions) {
  const std::size_t count = found.size();
  positions.resize(count);
  if (count <= 16) {
    placeByRank<16>(found.data(), count, positions.data());
  } else if (count <= 32) {
    placeByRank<32>(found.data(), count, positions.data());
  } else if (count <= 64) {
    placeByRank<64>(found.data(), count, positions.data());
  } else if (count <= 128) {
    placeByRank<128>(found.data(), count, positions.data());
  } else {
    // Slot and place in one key: a sort of numbers, not of the points.
    std::vector<OdUInt64> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = OdUInt64{found[i].slot} << 32 | i;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < count; ++i) positions[i] = found[keys[i] & 0xFFFFFFFFu].position;
  }
}

// Breadth-first down the tree, which lists the slots in order.
void OdRcsFlatIntraNodeTree::descend(OdArray<KeptPoint>& found, OdUInt32 from, const OdGePoint3d& q,
                                     const OdGePoint3d& Q, OdArray<OdUInt32>& queue) {
  copyNodesOnce();
  const OdGePoint3d low = moved(q, -kTolerance);
  const OdGePoint3d high = moved(Q, kTolerance);
  // The queue's length and end live in registers; its array only grows, once per voxel at most.
  if (queue.size() < 64) queue.resize(64);
  OdUInt32* nodes = queue.data();
  std::size_t capacity = queue.size();
  std::size_t tail = 0;
  nodes[tail++] = startNode(from, q, Q);
  for (std::size_t head = 0; head < tail; ++head) {
    const Node& node = m_nodes[nodes[head]];
    if (node.leaf) {
      for (OdUInt32 slot = node.first; slot < node.first + node.count; ++slot)
        if (isInside(m_positions[slot], q, Q)) found.push_back(KeptPoint{m_positions[slot], slot});
      continue;
    }
    const OdGePoint3d& lo = m_cubes[node.first].minPoint();
    const OdGePoint3d& hi = m_cubes[node.first].maxPoint();
    // The children's cubes are the halves the tree made them from: the cell test axis by axis.
    const unsigned meeting =
        meetingHalves(lo.x, odrcsMidPlane(lo.x, hi.x), hi.x, low.x, high.x, 0x55u) &
        meetingHalves(lo.y, odrcsMidPlane(lo.y, hi.y), hi.y, low.y, high.y, 0x33u) &
        meetingHalves(lo.z, odrcsMidPlane(lo.z, hi.z), hi.z, low.z, high.z, 0x0Fu);
    if (tail + 8 > capacity) {
      queue.resize(capacity * 2);
      nodes = queue.data();
      capacity = queue.size();
    }
    OdUInt32 child = node.firstChild;
    for (unsigned present = node.childMask; present != 0; present &= present - 1, ++child)
      if (meeting & present & (0u - present)) nodes[tail++] = child;
  }
}

// Why the columns find what the walk finds. The walk enters a cell when the cell meets the
// cube widened by the tolerance (low to high), and every cell the walk can reach lies inside
// the cell it starts from, a cell wider than that cube; it keeps the points of the leaves it
// enters that pass isInside. A cell's faces are its parent's faces and middles, the same
// values, so a leaf meeting the widened cube has ancestors that all meet it, and a leaf that
// is not below the starting cell lies beyond one of its faces and so misses it. The walk thus
// keeps exactly the points passing isInside whose leaf meets the widened cube. A point lying
// in its leaf's cube and between low and high makes its leaf meet it; the columns stop and
// leave the search to the walk when isInside passes a point that is not between them, which
// rounding at the faces can bring about.
void OdRcsFlatIntraNodeTree::indexColumns(double unit) {
  m_columns = 0;
  m_columnStarts.clear();
  m_columnCoordinates.reset();
  m_columnSlots.reset();
  if (m_root == nullptr || m_root->isLeaf() || !m_pointsInLeafCells || !(unit > 0.0) || m_positions.empty()) return;
  // Over the points' own extent, not the voxel's: a dense patch in a large voxel gets columns
  // as narrow as the points need, not one or two for the whole patch.
  OdGeExtents3d occupied;
  for (const OdGePoint3d& p : m_positions) occupied.addPoint(p);
  const OdGePoint3d& from = occupied.minPoint();
  const OdGePoint3d& to = occupied.maxPoint();
  const double side = std::max(to.x - from.x, to.y - from.y);
  if (!(side > 0.0) || !std::isfinite(side)) return;
  // Columns of about the unit's width, but no narrower than two points a column would make
  // them were the points spread over a plane: the searched cubes hold some tens of points.
  const double fitting = std::max(8.0, std::floor(std::sqrt(0.5 * pointCount())));
  const double columns = std::min(std::ceil(side / unit), fitting);
  if (!(columns >= 1.0)) return;
  m_columns = static_cast<OdUInt32>(columns);
  m_columnScale = columns / side;
  m_columnOrigin = from;

  const std::size_t cells = std::size_t(m_columns) * m_columns;
  m_columnStarts.assign(cells + 1, 0);
  // The column of a point is worked out again rather than kept: it costs less than the memory.
  const auto cellOf = [&](const OdGePoint3d& p) { return column(p.y, from.y) * m_columns + column(p.x, from.x); };
  for (const OdGePoint3d& p : m_positions) ++m_columnStarts[cellOf(p) + 1];
  for (std::size_t c = 0; c < cells; ++c) m_columnStarts[c + 1] += m_columnStarts[c];
  // Every entry is written below: the arrays are not zeroed first.
  const std::size_t n = m_positions.size();
  std::unique_ptr<KeptPoint[]> entries;
  try {
    entries.reset(new KeptPoint[n]);
    m_columnCoordinates.reset(new double[3 * n]);
    m_columnSlots.reset(new OdUInt32[n]);
  } catch (const std::bad_alloc&) {
    m_columns = 0;
    throw OdError(eOutOfMemory);
  }
  OdArray<OdUInt32> next(m_columnStarts.begin(), m_columnStarts.end() - 1);
  for (std::size_t slot = 0; slot < n; ++slot)
    entries[next[cellOf(m_positions[slot])]++] = KeptPoint{m_positions[slot], static_cast<OdUInt32>(slot)};
  for (std::size_t c = 0; c < cells; ++c) {
    KeptPoint* const first = entries.get() + m_columnStarts[c];
    KeptPoint* const last = entries.get() + m_columnStarts[c + 1];
    if (last - first > 1)
      std::sort(first, last, [](const KeptPoint& a, const KeptPoint& b) { return a.position.z < b.position.z; });
  }
  double* const xs = m_columnCoordinates.get();
  for (std::size_t k = 0; k < n; ++k) {
    xs[k] = entries[k].position.x;
    xs[n + k] = entries[k].position.y;
    xs[2 * n + k] = entries[k].position.z;
    m_columnSlots[k] = entries[k].slot;
  }
  // Reading a column costs less than copying a node, and there are more nodes than points.
  m_wideColumnsLeft.store(static_cast<std::ptrdiff_t>(m_positions.size()), std::memory_order_relaxed);
}

// The column holding coordinate v, never decreasing as v grows.
OdUInt32 OdRcsFlatIntraNodeTree::column(double v, double origin) const {
  const double t = (v - origin) * m_columnScale;
  if (!(t > 0.0)) return 0;
  if (t >= static_cast<double>(m_columns)) return m_columns - 1;
  return static_cast<OdUInt32>(t);
}

bool OdRcsFlatIntraNodeTree::gatherFromColumns(OdArray<KeptPoint>& found, const OdGePoint3d& q,
                                               const OdGePoint3d& Q) {
  // Every point isInside passes lies between the bounds: in the columns and at the heights they span.
  const CubeBounds bounds(q, Q);
  const OdGePoint3d& origin = m_columnOrigin;
  const OdUInt32 x0 = column(bounds.from.x, origin.x), x1 = column(bounds.to.x, origin.x);
  const OdUInt32 y0 = column(bounds.from.y, origin.y), y1 = column(bounds.to.y, origin.y);
  const std::size_t spanned = std::size_t(x1 - x0 + 1) * (y1 - y0 + 1);
  // A cube over many columns is left to the walk once the nodes are copied; before, reading
  // the columns of a few such cubes costs less than copying every node for them.
  if (spanned > kMostColumnsSearched &&
      (m_nodesCopied.load(std::memory_order_acquire) ||
       m_wideColumnsLeft.fetch_sub(static_cast<std::ptrdiff_t>(spanned), std::memory_order_relaxed) <
           static_cast<std::ptrdiff_t>(spanned)))
    return false;
  const std::size_t n = m_positions.size();
  const double* const xs = m_columnCoordinates.get();
  const double* const ys = xs + n;
  const double* const zs = ys + n;
  // Every candidate's entry is written and only the ones inside kept, with no branch on the
  // test: about half of them pass, in no pattern a branch could learn.
  OdUInt32 inside[kMostCandidates];
  std::size_t candidates = 0, insideCount = 0;
  const auto scan = [&](std::size_t first, std::size_t last) {
    candidates += last - first;
    if (candidates > kMostCandidates) return false;
    std::size_t k = first;
#if defined(__SSE2__) || defined(_M_X64)
    // Two entries at a time, with the same ordered compares as CubeBounds::holds.
    const __m128d fromX = _mm_set1_pd(bounds.from.x), toX = _mm_set1_pd(bounds.to.x);
    const __m128d fromY = _mm_set1_pd(bounds.from.y), toY = _mm_set1_pd(bounds.to.y);
    const __m128d fromZ = _mm_set1_pd(bounds.from.z), toZ = _mm_set1_pd(bounds.to.z);
    for (; k + 2 <= last; k += 2) {
      const __m128d x = _mm_loadu_pd(xs + k), y = _mm_loadu_pd(ys + k), z = _mm_loadu_pd(zs + k);
      const __m128d inX = _mm_and_pd(_mm_cmpge_pd(x, fromX), _mm_cmple_pd(x, toX));
      const __m128d inY = _mm_and_pd(_mm_cmpge_pd(y, fromY), _mm_cmple_pd(y, toY));
      const __m128d inZ = _mm_and_pd(_mm_cmpge_pd(z, fromZ), _mm_cmple_pd(z, toZ));
      const int mask = _mm_movemask_pd(_mm_and_pd(_mm_and_pd(inX, inY), inZ));
      inside[insideCount] = static_cast<OdUInt32>(k);
      insideCount += static_cast<std::size_t>(mask & 1);
      inside[insideCount] = static_cast<OdUInt32>(k + 1);
      insideCount += static_cast<std::size_t>(mask >> 1);
    }
#endif
    for (; k < last; ++k) {
      inside[insideCount] = static_cast<OdUInt32>(k);
      insideCount += bounds.holds(OdGePoint3d(xs[k], ys[k], zs[k])) ? 1u : 0u;
    }
    return true;
  };
  for (OdUInt32 y = y0; y <= y1; ++y) {
    const OdUInt32* const starts = m_columnStarts.data() + std::size_t(y) * m_columns;
    for (OdUInt32 x = x0; x <= x1;) {
      // Short columns side by side lie one after another: one run reads them all.
      const OdUInt32 stretch = x;
      while (x <= x1 && starts[x + 1] - starts[x] <= OdUInt32(kShortColumn)) ++x;
      if (!scan(starts[stretch], starts[x])) return false;
      if (x > x1) break;
      // A longer column is narrowed to the cube's heights first.
      const double* const lowest = std::lower_bound(zs + starts[x], zs + starts[x + 1], bounds.from.z);
      const double* const highest = std::upper_bound(lowest, zs + starts[x + 1], bounds.to.z);
      if (!scan(static_cast<std::size_t>(lowest - zs), static_cast<std::size_t>(highest - zs))) return false;
      ++x;
    }
  }
  // A point the test passes may still lie beyond the cube widened by the tolerance, through
  // rounding, only where the bounds reach past it: the walk decides then.
  const OdGePoint3d low = moved(q, -kTolerance);
  const OdGePoint3d high = moved(Q, kTolerance);
  if (bounds.from.x < low.x || bounds.from.y < low.y || bounds.from.z < low.z || bounds.to.x > high.x ||
      bounds.to.y > high.y || bounds.to.z > high.z) {
    for (std::size_t k = 0; k < insideCount; ++k) {
      const OdGePoint3d r(xs[inside[k]], ys[inside[k]], zs[inside[k]]);
      if (r.x < low.x || r.y < low.y || r.z < low.z || r.x > high.x || r.y > high.y || r.z > high.z) return false;
    }
  }
  // Written through a pointer: appending one by one stores the list's end at every point.
  const std::size_t before = found.size();
  found.resize(before + insideCount);
  KeptPoint* const out = found.data() + before;
  for (std::size_t k = 0; k < insideCount; ++k) {
    const OdUInt32 e = inside[k];
    out[k] = KeptPoint{OdGePoint3d(xs[e], ys[e], zs[e]), m_columnSlots[e]};
  }
  return true;
}
