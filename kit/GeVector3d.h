/*
 * A vector of three doubles with componentwise arithmetic, dot and cross products, and lengths.
 * length takes the square root of lengthSqrd. normalize divides by that length only when it is
 * positive, so normalizing a zero vector gives zero back. Equality and isZeroLength compare
 * exactly, with no tolerance.
 */
#pragma once
// A 3D vector of doubles.

#include <cmath>

class OdGeVector3d {
 public:
  OdGeVector3d() = default;
  constexpr OdGeVector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}

  static const OdGeVector3d kIdentity;
  static const OdGeVector3d kXAxis;
  static const OdGeVector3d kYAxis;
  static const OdGeVector3d kZAxis;

  OdGeVector3d operator+(const OdGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  OdGeVector3d operator-(const OdGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  OdGeVector3d operator-() const { return {-x, -y, -z}; }
  OdGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
  OdGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
  OdGeVector3d& operator+=(const OdGeVector3d& v) { return *this = *this + v; }
  OdGeVector3d& operator-=(const OdGeVector3d& v) { return *this = *this - v; }
  OdGeVector3d& operator*=(double s) { return *this = *this * s; }
  OdGeVector3d& operator/=(double s) { return *this = *this / s; }
  bool operator==(const OdGeVector3d& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const OdGeVector3d& v) const { return !(*this == v); }

  double dotProduct(const OdGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
  OdGeVector3d crossProduct(const OdGeVector3d& v) const {
    // Right-handed: kXAxis crossed with kYAxis gives kZAxis.
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
  }
  double lengthSqrd() const { return dotProduct(*this); }
  double length() const { return std::sqrt(lengthSqrd()); }
  // Scales to unit length; a zero vector stays zero.
  OdGeVector3d& normalize() {
    const double len = length();
    // Skipping the division at zero length avoids 0/0 components.
    if (len > 0.0) *this /= len;
    return *this;
  }
  // Normalizes a copy and leaves the vector itself unchanged.
  OdGeVector3d normal() const { return OdGeVector3d(*this).normalize(); }
  bool isZeroLength() const { return x == 0.0 && y == 0.0 && z == 0.0; }

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Lets the scalar stand on the left, as in 2.0 * v.
inline OdGeVector3d operator*(double s, const OdGeVector3d& v) { return v * s; }
