/*
 * Formats each entity's data as the text fields that follow its class name on a drawing-file line.
 * Points become x,y,z with no spaces, and fields are separated by single blanks. For example, a
 * circle at (1,2,0) with radius 2.5 gives "1,2,0 2.5".
 */
#include "AcDbEntities.h"

#include <sstream>
#include <utility>

namespace {

std::wstring pointText(const AcGePoint3d& p) {
  std::wostringstream s;
  s << p.x << L',' << p.y << L',' << p.z;
  return s.str();
}

// Uses the stream's default formatting of six significant digits, so 0.1234567 is written as
// 0.123457.
std::wstring numberText(double value) {
  std::wostringstream s;
  s << value;
  return s.str();
}

}  // namespace

ACRX_DEFINE_MEMBERS(AcDbEntity, AcDbObject)
ACRX_DEFINE_MEMBERS(AcDbLine, AcDbEntity)
ACRX_DEFINE_MEMBERS(AcDbCircle, AcDbEntity)
ACRX_DEFINE_MEMBERS(AcDbPointCloudEx, AcDbEntity)

std::wstring AcDbLine::drawingFileFields() const { return pointText(m_start) + L' ' + pointText(m_end); }

std::wstring AcDbCircle::drawingFileFields() const {
  return pointText(m_center) + L' ' + numberText(m_radius);
}

AcDbPointCloudEx::AcDbPointCloudEx(std::wstring scanPath, const AcGePoint3d& location, double scale,
                                   double rotation)
    : m_scanPath(std::move(scanPath)), m_location(location), m_scale(scale), m_rotation(rotation) {}

std::wstring AcDbPointCloudEx::drawingFileFields() const {
  return pointText(m_location) + L' ' + numberText(m_scale) + L' ' + numberText(m_rotation) + L' ' +
         m_scanPath;
}
