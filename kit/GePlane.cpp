/*
 * Builds a plane from a point and normal or from coefficients, and reports coefficients and signed
 * distances. Each of these uses the unit normal the constructors store.
 */
#include "GePlane.h"

OdGePlane::OdGePlane() = default;

OdGePlane::OdGePlane(const OdGePoint3d& origin, const OdGeVector3d& normal) : m_origin(origin), m_normal(normal.normal()) {}

OdGePlane::OdGePlane(double a, double b, double c, double d) {
  const OdGeVector3d n(a, b, c);
  const double lengthSqrd = n.lengthSqrd();
  m_normal = n.normal();
  // The point of the plane nearest the origin.
  m_origin = OdGePoint3d::kOrigin + n * (-d / lengthSqrd);
}

void OdGePlane::getCoefficients(double& a, double& b, double& c, double& d) const {
  a = m_normal.x;
  b = m_normal.y;
  c = m_normal.z;
  // d is taken from the unit normal, so coefficients (2,0,0,4) read back as (1,0,0,2).
  d = -m_normal.dotProduct(m_origin.asVector());
}

double OdGePlane::signedDistanceTo(const OdGePoint3d& point) const { return m_normal.dotProduct(point - m_origin); }
