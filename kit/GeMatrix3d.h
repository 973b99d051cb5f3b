#pragma once
// A 4x4 affine matrix for column vectors: a point p maps to M * p.

#include "GePoint3d.h"
#include "GeVector3d.h"

class OdGeMatrix3d {
 public:
  OdGeMatrix3d();  // identity

  static OdGeMatrix3d translation(const OdGeVector3d& offset);
  // Right-handed rotation by angle (radians) about axis through center; the identity when
  // |angle| < 2^-52.
  static OdGeMatrix3d rotation(double angle, const OdGeVector3d& axis,
                               const OdGePoint3d& center = OdGePoint3d::kOrigin);
  static OdGeMatrix3d scaling(double factor, const OdGePoint3d& center = OdGePoint3d::kOrigin);
  static OdGeMatrix3d scaling(const OdGeVector3d& factors, const OdGePoint3d& center = OdGePoint3d::kOrigin);

  OdGeMatrix3d& setToIdentity();
  bool isIdentity() const;

  OdGeMatrix3d operator*(const OdGeMatrix3d& right) const;
  OdGeMatrix3d& operator*=(const OdGeMatrix3d& right) { return *this = *this * right; }
  OdGeMatrix3d& preMultBy(const OdGeMatrix3d& left) { return *this = left * *this; }
  OdGeMatrix3d& postMultBy(const OdGeMatrix3d& right) { return *this = *this * right; }

  // The inverse; raises OdError(eInvalidInput) for a singular matrix.
  OdGeMatrix3d inverse() const;
  bool isSingular() const;
  double det() const;

  OdGePoint3d transform(const OdGePoint3d& point) const;
  OdGeVector3d transform(const OdGeVector3d& vector) const;

  double operator()(int row, int column) const { return entry[row][column]; }
  double& operator()(int row, int column) { return entry[row][column]; }
  bool operator==(const OdGeMatrix3d& other) const;
  bool isEqualTo(const OdGeMatrix3d& other, double tolerance = 1e-10) const;

  double entry[4][4];
};

inline OdGePoint3d operator*(const OdGeMatrix3d& m, const OdGePoint3d& p) { return m.transform(p); }
inline OdGeVector3d operator*(const OdGeMatrix3d& m, const OdGeVector3d& v) { return m.transform(v); }
