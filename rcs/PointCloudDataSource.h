#pragma once
// How a caller offers its points to the RCS writer: a data source handing out iterators
// that fill one source point per step.

#include "OdCountedPtr.h"
#include "OdTypes.h"

// One point as an iterator step delivers it.
struct OdRcsSourcePoint {
  static constexpr OdUInt32 kPresetColor = 0xFFFFFFFFu;  // white, alpha 255
  static constexpr float kPresetIntensity = 255.0f;

  double x;
  double y;
  double z;
  OdUInt32 color;  // lowest byte red, then green, then blue, highest byte alpha
  float intensity;

  // The values the converter writes before every step; an iterator overwrites only what it carries.
  static OdRcsSourcePoint preset() { return OdRcsSourcePoint{0.0, 0.0, 0.0, kPresetColor, kPresetIntensity}; }
};
static_assert(sizeof(OdRcsSourcePoint) == 32, "a source point is 32 bytes");

class OdSourcePointIterator {
 public:
  virtual ~OdSourcePointIterator() = default;
  // Back to the first point.
  virtual void rewind() = 0;
  // True when no point is left.
  virtual bool done() = 0;
  // When done, returns false and leaves point alone; otherwise fills the fields the source
  // carries, advances by one point and returns true. Returns false only when done.
  virtual bool nextPoint(OdRcsSourcePoint& point) = 0;
};

typedef OdCountedPtr<OdSourcePointIterator> OdSourcePointIteratorPtr;

// Coordinate units a data source names by unitsCode(); any other value means metres.
enum OdRcsUnitsCode : OdInt32 {
  kRcsUnitsMillimetre = 0,
  kRcsUnitsCentimetre = 1,
  kRcsUnitsMetre = 2,
  kRcsUnitsInch = 3,
  kRcsUnitsFoot = 4,
  kRcsUnitsUsSurveyFoot = 5
};

class OdPointCloudDataSource {
 public:
  virtual ~OdPointCloudDataSource() = default;
  virtual OdUInt64 pointCount() = 0;
  virtual OdInt32 unitsCode() = 0;
  // A new iterator at the first point; never empty.
  virtual OdSourcePointIteratorPtr newIterator() = 0;
};

typedef OdCountedPtr<OdPointCloudDataSource> OdPointCloudDataSourcePtr;
