#pragma once
// A plane a*x + b*y + c*z + d = 0, kept as a point on it and a unit normal.

#include "GePoint3d.h"
#include "GeVector3d.h"

class OdGePlane {
 public:
  OdGePlane();  // the XY plane
  OdGePlane(const OdGePoint3d& origin, const OdGeVector3d& normal);
  // From the coefficients; (a, b, c) must not be the zero vector.
  OdGePlane(double a, double b, double c, double d);

  const OdGePoint3d& pointOnPlane() const { return m_origin; }
  const OdGeVector3d& normal() const { return m_normal; }
  void getCoefficients(double& a, double& b, double& c, double& d) const;
  double signedDistanceTo(const OdGePoint3d& point) const;

 private:
  OdGePoint3d m_origin;
  OdGeVector3d m_normal{0.0, 0.0, 1.0};
};
