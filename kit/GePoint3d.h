/*
 * A point of three doubles, zero by default, whose arithmetic is kept apart from vectors. A point
 * minus a point gives a vector, and a point plus or minus a vector gives a point. Equality
 * compares each coordinate exactly.
 */
#pragma once
// A 3D point of doubles.

#include "GeVector3d.h"

class OdGePoint3d {
 public:
  OdGePoint3d() = default;
  constexpr OdGePoint3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}

  static const OdGePoint3d kOrigin;

  OdGePoint3d operator+(const OdGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  OdGePoint3d operator-(const OdGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  OdGeVector3d operator-(const OdGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
  OdGePoint3d& operator+=(const OdGeVector3d& v) { return *this = *this + v; }
  OdGePoint3d& operator-=(const OdGeVector3d& v) { return *this = *this - v; }
  bool operator==(const OdGePoint3d& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const OdGePoint3d& p) const { return !(*this == p); }

  // The offset from the origin, for where a point must enter vector arithmetic, such as building a
  // translation.
  OdGeVector3d asVector() const { return {x, y, z}; }
  double distanceTo(const OdGePoint3d& p) const { return (*this - p).length(); }

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
