#pragma once
// The entities a drawing can hold here: lines, circles and attached point clouds.

#include <string>

#include "AcDbObject.h"

struct AcGePoint3d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

class AcDbEntity : public AcDbObject {
 public:
  ACRX_DECLARE_MEMBERS(AcDbEntity)
  // Host side: the entity's data as one line of a drawing file, after its class name.
  virtual std::wstring drawingFileFields() const = 0;
};

class AcDbLine : public AcDbEntity {
 public:
  ACRX_DECLARE_MEMBERS(AcDbLine)
  AcDbLine() = default;
  AcDbLine(const AcGePoint3d& start, const AcGePoint3d& end) : m_start(start), m_end(end) {}
  AcGePoint3d startPoint() const { return m_start; }
  AcGePoint3d endPoint() const { return m_end; }
  std::wstring drawingFileFields() const override;

 private:
  AcGePoint3d m_start;
  AcGePoint3d m_end;
};

class AcDbCircle : public AcDbEntity {
 public:
  ACRX_DECLARE_MEMBERS(AcDbCircle)
  AcDbCircle() = default;
  AcDbCircle(const AcGePoint3d& center, double radius) : m_center(center), m_radius(radius) {}
  AcGePoint3d center() const { return m_center; }
  double radius() const { return m_radius; }
  std::wstring drawingFileFields() const override;

 private:
  AcGePoint3d m_center;
  double m_radius = 1.0;
};

// A point cloud attached from a scan file.
class AcDbPointCloudEx : public AcDbEntity {
 public:
  ACRX_DECLARE_MEMBERS(AcDbPointCloudEx)
  AcDbPointCloudEx(std::wstring scanPath, const AcGePoint3d& location, double scale,
                   double rotation);
  const ACHAR* scanPath() const { return m_scanPath.c_str(); }
  AcGePoint3d location() const { return m_location; }
  double scale() const { return m_scale; }
  double rotation() const { return m_rotation; }
  // The path comes last, so it may hold blanks.
  std::wstring drawingFileFields() const override;

 private:
  std::wstring m_scanPath;
  AcGePoint3d m_location;
  double m_scale;
  double m_rotation;
};
