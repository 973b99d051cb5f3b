/*
 * Checks the kit's geometry types against hand-worked results: the empty and growing 3D extents
 * box and its transform, matrix inversion, rotation signs and scaling, vector products, and a
 * plane built from coefficients. expectNear compares points coordinate by coordinate within a
 * tolerance, while some results must match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GeExtents3d.h"
#include "GeMatrix3d.h"
#include "GePlane.h"
#include "OdError.h"

namespace {

void expectNear(const OdGePoint3d& actual, const OdGePoint3d& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(GeExtents3d, empty_value_is_the_inverted_1e20_box) {
  // The empty box has its minimum above its maximum, so the first added point replaces both
  // corners.
  const OdGeExtents3d empty;
  EXPECT_EQ(empty.minPoint(), OdGePoint3d(1e20, 1e20, 1e20));
  EXPECT_EQ(empty.maxPoint(), OdGePoint3d(-1e20, -1e20, -1e20));
  EXPECT_FALSE(empty.isValidExtents());
}

TEST(GeExtents3d, first_point_becomes_the_box_and_later_points_grow_it) {
  OdGeExtents3d box;
  box.addPoint(OdGePoint3d(1, 2, 3));
  EXPECT_TRUE(box.isValidExtents());
  EXPECT_EQ(box.minPoint(), OdGePoint3d(1, 2, 3));
  EXPECT_EQ(box.maxPoint(), OdGePoint3d(1, 2, 3));
  box.addPoint(OdGePoint3d(-1, 5, 3));
  EXPECT_EQ(box.minPoint(), OdGePoint3d(-1, 2, 3));
  EXPECT_EQ(box.maxPoint(), OdGePoint3d(1, 5, 3));
}

TEST(GeExtents3d, point_beyond_1e20_still_counts) {
  OdGeExtents3d box;
  // 2e20 lies outside the empty box's ±1e20 corners, yet it still sets both, so 1e20 is no bound
  // on valid points.
  box.addPoint(OdGePoint3d(2e20, -2e20, 0));
  EXPECT_EQ(box.minPoint(), OdGePoint3d(2e20, -2e20, 0));
  EXPECT_EQ(box.maxPoint(), OdGePoint3d(2e20, -2e20, 0));
}

TEST(GeExtents3d, transform_gives_the_box_around_the_moved_corners) {
  OdGeExtents3d box(OdGePoint3d(0, 0, 0), OdGePoint3d(2, 1, 1));
  // A quarter turn about z maps (x, y) to (-y, x): x in [0,2] and y in [0,1] become x in [-1,0]
  // and y in [0,2], with z unchanged.
  box.transformBy(OdGeMatrix3d::rotation(M_PI / 2, OdGeVector3d::kZAxis));
  expectNear(box.minPoint(), OdGePoint3d(-1, 0, 0));
  expectNear(box.maxPoint(), OdGePoint3d(0, 2, 1));

  OdGeExtents3d empty;
  // An empty box stays empty under a translation instead of moving its sentinel corners.
  empty.transformBy(OdGeMatrix3d::translation(OdGeVector3d(5, 5, 5)));
  EXPECT_FALSE(empty.isValidExtents());
}

TEST(GeMatrix3d, inverse_of_a_pure_translation_is_the_exact_negation) {
  const OdGeVector3d t(123456.789, -0.1, 1e-7);
  // Exact equality: inverting a translation must bring no rounding into the offset.
  EXPECT_EQ(OdGeMatrix3d::translation(t).inverse(), OdGeMatrix3d::translation(-t));
}

TEST(GeMatrix3d, inverse_undoes_a_general_affine_matrix) {
  const OdGeMatrix3d m = OdGeMatrix3d::translation(OdGeVector3d(10, -20, 5)) *
                         OdGeMatrix3d::rotation(0.3, OdGeVector3d::kZAxis) *
                         OdGeMatrix3d::rotation(-1.1, OdGeVector3d::kYAxis) *
                         OdGeMatrix3d::rotation(2.0, OdGeVector3d::kXAxis) *
                         OdGeMatrix3d::scaling(OdGeVector3d(2, 3, 0.5));
  const OdGeMatrix3d inv = m.inverse();
  EXPECT_TRUE((m * inv).isEqualTo(OdGeMatrix3d(), 1e-12));
  EXPECT_TRUE((inv * m).isEqualTo(OdGeMatrix3d(), 1e-12));
  const OdGePoint3d p(1.5, -2.5, 7);
  expectNear(inv * (m * p), p, 1e-10);
}

TEST(GeMatrix3d, singular_matrix_has_no_inverse) {
  // Zero scale on y flattens space, so the matrix has no inverse and inverse throws.
  const OdGeMatrix3d flat = OdGeMatrix3d::scaling(OdGeVector3d(1, 0, 1));
  EXPECT_TRUE(flat.isSingular());
  EXPECT_THROW(flat.inverse(), OdError);
}

TEST(GeMatrix3d, rotations_are_right_handed) {
  const double a = 0.25;
  const OdGeMatrix3d rx = OdGeMatrix3d::rotation(a, OdGeVector3d::kXAxis);
  EXPECT_DOUBLE_EQ(rx(1, 1), std::cos(a));
  // About x the -sin sits at (1,2); about y it sits at (2,0), leaving +sin at (0,2); a quarter
  // turn about z takes the x axis to y.
  EXPECT_DOUBLE_EQ(rx(1, 2), -std::sin(a));
  EXPECT_DOUBLE_EQ(rx(2, 1), std::sin(a));
  const OdGeMatrix3d ry = OdGeMatrix3d::rotation(a, OdGeVector3d::kYAxis);
  EXPECT_DOUBLE_EQ(ry(0, 2), std::sin(a));
  EXPECT_DOUBLE_EQ(ry(2, 0), -std::sin(a));
  expectNear(OdGeMatrix3d::rotation(M_PI / 2, OdGeVector3d::kZAxis) * OdGePoint3d(1, 0, 0), OdGePoint3d(0, 1, 0));
}

TEST(GeMatrix3d, negligible_angle_gives_the_identity) {
  // The cosine of 2^-53 rounds to exactly 1 in double, and this matrix is expected to count as the
  // identity; 1e-10 must still leave a trace.
  EXPECT_TRUE(OdGeMatrix3d::rotation(std::ldexp(1.0, -53), OdGeVector3d::kXAxis).isIdentity());
  EXPECT_FALSE(OdGeMatrix3d::rotation(1e-10, OdGeVector3d::kXAxis).isIdentity());
}

TEST(GeMatrix3d, scaling_about_a_center_keeps_the_center) {
  const OdGePoint3d c(1, 2, 3);
  const OdGeMatrix3d s = OdGeMatrix3d::scaling(4.0, c);
  expectNear(s * c, c);
  // (2,2,3) is 1 from the center along x; scaled by 4 it lands 4 away, at (5,2,3).
  expectNear(s * OdGePoint3d(2, 2, 3), OdGePoint3d(5, 2, 3));
}

TEST(GeVector3d, cross_dot_and_normalize) {
  const OdGeVector3d x = OdGeVector3d::kXAxis;
  const OdGeVector3d y = OdGeVector3d::kYAxis;
  EXPECT_EQ(x.crossProduct(y), OdGeVector3d::kZAxis);
  EXPECT_EQ(y.crossProduct(x), -OdGeVector3d::kZAxis);
  EXPECT_DOUBLE_EQ(OdGeVector3d(1, 2, 3).dotProduct(OdGeVector3d(4, -5, 6)), 12.0);
  EXPECT_DOUBLE_EQ(OdGeVector3d(3, 0, 4).length(), 5.0);
  EXPECT_DOUBLE_EQ(OdGeVector3d(0, 3, 4).normal().length(), 1.0);
  // Normalizing a zero vector is expected to leave it zero rather than fail.
  EXPECT_TRUE(OdGeVector3d().normalize().isZeroLength());
}

TEST(GePlane, coefficients_give_a_unit_normal_and_the_same_plane) {
  const OdGePlane plane(0.0, 0.0, 2.0, -4.0);  // z = 2
  EXPECT_EQ(plane.normal(), OdGeVector3d(0, 0, 1));
  // 2z - 4 = 0 is z = 2, so the point at z = 5 lies 3 above along the unit normal.
  EXPECT_DOUBLE_EQ(plane.signedDistanceTo(OdGePoint3d(7, 8, 5)), 3.0);
  double a = 0, b = 0, c = 0, d = 0;
  plane.getCoefficients(a, b, c, d);
  // Coefficients come back divided by the normal's length 2: (0,0,2,-4) becomes (0,0,1,-2).
  EXPECT_DOUBLE_EQ(c, 1.0);
  EXPECT_DOUBLE_EQ(d, -2.0);
}

}  // namespace
