/*
 * Builds and combines 4x4 matrices stored as entry[row][column], with the fourth column holding
 * the translation and points treated as columns. The factories start from the identity that the
 * default constructor sets and fill in only the entries they need. Rotation about a center wraps
 * the origin rotation between two translations. inverse and det both run pivoted elimination on a
 * local copy, so the matrix itself is never changed. transform divides by the weight only when the
 * fourth row yields one other than 0 or 1.
 */
#include "GeMatrix3d.h"

#include <cmath>
#include <utility>

#include "OdError.h"

namespace {

// Below this magnitude an angle is taken as no rotation at all.
const double kNegligibleAngle = std::ldexp(1.0, -52);

}  // namespace

OdGeMatrix3d::OdGeMatrix3d() { setToIdentity(); }

OdGeMatrix3d& OdGeMatrix3d::setToIdentity() {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) entry[r][c] = r == c ? 1.0 : 0.0;
  }
  return *this;
}

bool OdGeMatrix3d::isIdentity() const { return *this == OdGeMatrix3d(); }

OdGeMatrix3d OdGeMatrix3d::translation(const OdGeVector3d& offset) {
  OdGeMatrix3d m;
  m.entry[0][3] = offset.x;
  m.entry[1][3] = offset.y;
  m.entry[2][3] = offset.z;
  return m;
}

OdGeMatrix3d OdGeMatrix3d::rotation(double angle, const OdGeVector3d& axis, const OdGePoint3d& center) {
  OdGeMatrix3d m;
  // A zero angle returns the identity here, before the axis is even normalized.
  if (std::fabs(angle) < kNegligibleAngle) return m;
  // The formula below assumes a unit axis; a zero axis stays zero, which leaves c on the diagonal
  // and zeros elsewhere in the 3x3 block.
  const OdGeVector3d u = axis.normal();
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double t = 1.0 - c;
  m.entry[0][0] = t * u.x * u.x + c;
  m.entry[0][1] = t * u.x * u.y - s * u.z;
  m.entry[0][2] = t * u.x * u.z + s * u.y;
  m.entry[1][0] = t * u.x * u.y + s * u.z;
  m.entry[1][1] = t * u.y * u.y + c;
  m.entry[1][2] = t * u.y * u.z - s * u.x;
  m.entry[2][0] = t * u.x * u.z - s * u.y;
  m.entry[2][1] = t * u.y * u.z + s * u.x;
  m.entry[2][2] = t * u.z * u.z + c;
  if (center != OdGePoint3d::kOrigin) {
    // Read right to left: move center to the origin, rotate, move back; a quarter turn about Z
    // through (1,0,0) sends (2,0,0) to (1,1,0).
    m = translation(center.asVector()) * m * translation(-center.asVector());
  }
  return m;
}

OdGeMatrix3d OdGeMatrix3d::scaling(double factor, const OdGePoint3d& center) {
  return scaling(OdGeVector3d(factor, factor, factor), center);
}

OdGeMatrix3d OdGeMatrix3d::scaling(const OdGeVector3d& factors, const OdGePoint3d& center) {
  OdGeMatrix3d m;
  m.entry[0][0] = factors.x;
  m.entry[1][1] = factors.y;
  m.entry[2][2] = factors.z;
  // These offsets keep center fixed: factor 2 about (1,0,0) gives x' = 2x - 1, so x = 1 maps to 1.
  m.entry[0][3] = center.x - factors.x * center.x;
  m.entry[1][3] = center.y - factors.y * center.y;
  m.entry[2][3] = center.z - factors.z * center.z;
  return m;
}

OdGeMatrix3d OdGeMatrix3d::operator*(const OdGeMatrix3d& right) const {
  OdGeMatrix3d product;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      // Row of this times column of right, so (A * B) * p applies B to p first.
      for (int k = 0; k < 4; ++k) sum += entry[r][k] * right.entry[k][c];
      product.entry[r][c] = sum;
    }
  }
  return product;
}

// Gauss-Jordan elimination with partial pivoting; zero factors are skipped so that
// entries untouched by the elimination stay exact.
OdGeMatrix3d OdGeMatrix3d::inverse() const {
  // Elimination works on a copy; inv starts as the identity and receives every row operation
  // applied to a.
  double a[4][4];
  OdGeMatrix3d inv;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = entry[r][c];
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    // The pivot is the largest magnitude left in the column, so zero here means the column is all
    // zero from col down.
    if (a[pivot][col] == 0.0 || !std::isfinite(a[pivot][col])) throw OdError(eInvalidInput);
    if (pivot != col) {
      std::swap(a[pivot], a[col]);
      // The same swap on inv keeps it equal to the product of the row operations done so far.
      std::swap(inv.entry[pivot], inv.entry[col]);
    }
    const double p = a[col][col];
    // A pivot of exactly 1 needs no division, which leaves the row's entries bit for bit
    // unchanged.
    if (p != 1.0) {
      for (int c = 0; c < 4; ++c) {
        a[col][c] /= p;
        inv.entry[col][c] /= p;
      }
    }
    // Clears the column above and below the pivot, so a ends as the identity and inv as the
    // inverse.
    for (int r = 0; r < 4; ++r) {
      const double factor = a[r][col];
      if (r == col || factor == 0.0) continue;
      for (int c = 0; c < 4; ++c) {
        a[r][c] -= factor * a[col][c];
        inv.entry[r][c] -= factor * inv.entry[col][c];
      }
    }
  }
  return inv;
}

double OdGeMatrix3d::det() const {
  double a[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = entry[r][c];
  }
  // The determinant is the product of the pivots of the triangular form, negated once per row
  // swap.
  double result = 1.0;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    // A zero column from col down makes the matrix singular, so there is no need to finish.
    if (a[pivot][col] == 0.0) return 0.0;
    if (pivot != col) {
      std::swap(a[pivot], a[col]);
      result = -result;
    }
    result *= a[col][col];
    for (int r = col + 1; r < 4; ++r) {
      const double factor = a[r][col] / a[col][col];
      for (int c = col; c < 4; ++c) a[r][c] -= factor * a[col][c];
    }
  }
  return result;
}

// Only an exactly zero determinant counts; a tiny nonzero one does not.
bool OdGeMatrix3d::isSingular() const { return det() == 0.0; }

OdGePoint3d OdGeMatrix3d::transform(const OdGePoint3d& p) const {
  const double x = entry[0][0] * p.x + entry[0][1] * p.y + entry[0][2] * p.z + entry[0][3];
  const double y = entry[1][0] * p.x + entry[1][1] * p.y + entry[1][2] * p.z + entry[1][3];
  const double z = entry[2][0] * p.x + entry[2][1] * p.y + entry[2][2] * p.z + entry[2][3];
  const double w = entry[3][0] * p.x + entry[3][1] * p.y + entry[3][2] * p.z + entry[3][3];
  // w is exactly 1 for a last row of 0 0 0 1, the affine case; w of 0 is returned without
  // dividing.
  if (w == 1.0 || w == 0.0) return {x, y, z};
  return {x / w, y / w, z / w};
}

// The fourth column is ignored, so translations leave directions unchanged.
OdGeVector3d OdGeMatrix3d::transform(const OdGeVector3d& v) const {
  return {entry[0][0] * v.x + entry[0][1] * v.y + entry[0][2] * v.z,
          entry[1][0] * v.x + entry[1][1] * v.y + entry[1][2] * v.z,
          entry[2][0] * v.x + entry[2][1] * v.y + entry[2][2] * v.z};
}

// Tolerance 0 makes this an exact comparison of all sixteen entries.
bool OdGeMatrix3d::operator==(const OdGeMatrix3d& other) const { return isEqualTo(other, 0.0); }

bool OdGeMatrix3d::isEqualTo(const OdGeMatrix3d& other, double tolerance) const {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (std::fabs(entry[r][c] - other.entry[r][c]) > tolerance) return false;
    }
  }
  return true;
}
