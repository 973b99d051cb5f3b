/*
 * Computes the midpoint of the box, merges another box into it, and replaces it with the box
 * around its affine image. Merging and transforming skip any box whose minimum exceeds its maximum
 * on some axis.
 */
#include "GeExtents3d.h"

#include <algorithm>

const OdGeExtents3d OdGeExtents3d::kInvalid;

OdGePoint3d OdGeExtents3d::center() const {
  return {(m_min.x + m_max.x) * 0.5, (m_min.y + m_max.y) * 0.5, (m_min.z + m_max.z) * 0.5};
}

OdGeExtents3d& OdGeExtents3d::addExt(const OdGeExtents3d& other) {
  if (!other.isValidExtents()) return *this;
  addPoint(other.m_min);
  return addPoint(other.m_max);
}

void OdGeExtents3d::transformBy(const OdGeMatrix3d& matrix) {
  if (!isValidExtents()) return;
  OdGeExtents3d result;
  // Bits 0, 1 and 2 of corner pick max or min on x, y and z; corner 5 (binary 101) is (max.x,
  // min.y, max.z).
  for (int corner = 0; corner < 8; ++corner) {
    const OdGePoint3d p((corner & 1) ? m_max.x : m_min.x, (corner & 2) ? m_max.y : m_min.y,
                        (corner & 4) ? m_max.z : m_min.z);
    result.addPoint(matrix * p);
  }
  *this = result;
}
