#pragma once
// An axis-aligned box; empty as minimum (1e20, 1e20, 1e20) and maximum (-1e20, -1e20, -1e20).

#include <algorithm>

#include "GeMatrix3d.h"
#include "GePoint3d.h"

class OdGeExtents3d {
 public:
  static constexpr double kEmptyBound = 1e20;

  OdGeExtents3d() = default;
  OdGeExtents3d(const OdGePoint3d& minPoint, const OdGePoint3d& maxPoint) : m_min(minPoint), m_max(maxPoint) {}

  static const OdGeExtents3d kInvalid;

  const OdGePoint3d& minPoint() const { return m_min; }
  const OdGePoint3d& maxPoint() const { return m_max; }
  void set(const OdGePoint3d& minPoint, const OdGePoint3d& maxPoint) {
    m_min = minPoint;
    m_max = maxPoint;
  }
  OdGePoint3d center() const;

  // An empty box becomes the point itself; otherwise each bound moves outward as needed.
  // Inline: the octree stages grow boxes point by point.
  OdGeExtents3d& addPoint(const OdGePoint3d& point) {
    if (!isValidExtents()) {
      m_min = m_max = point;
      return *this;
    }
    m_min = {std::min(m_min.x, point.x), std::min(m_min.y, point.y), std::min(m_min.z, point.z)};
    m_max = {std::max(m_max.x, point.x), std::max(m_max.y, point.y), std::max(m_max.z, point.z)};
    return *this;
  }
  OdGeExtents3d& addExt(const OdGeExtents3d& other);
  // False when a minimum lies above its maximum on some axis.
  bool isValidExtents() const { return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z; }
  bool contains(const OdGePoint3d& p) const {
    return p.x >= m_min.x && p.x <= m_max.x && p.y >= m_min.y && p.y <= m_max.y && p.z >= m_min.z && p.z <= m_max.z;
  }
  // Becomes the axis-aligned box holding the transformed box; an empty box stays empty.
  void transformBy(const OdGeMatrix3d& matrix);
  bool operator==(const OdGeExtents3d& other) const { return m_min == other.m_min && m_max == other.m_max; }
  bool operator!=(const OdGeExtents3d& other) const { return !(*this == other); }

 private:
  OdGePoint3d m_min{kEmptyBound, kEmptyBound, kEmptyBound};
  OdGePoint3d m_max{-kEmptyBound, -kEmptyBound, -kEmptyBound};
};
