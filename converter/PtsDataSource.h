#pragma once
// The loaded points offered to the RCS writer as a data source.

#include <memory>

#include "PointCloudDataSource.h"
#include "PtsPoint.h"

namespace veltrax {

// Records are shared read-only between the conversion call, the data source
// and its iterators: nothing writes them after loading.
using SharedPtsPoints = std::shared_ptr<const PtsPointArray>;

class OdSourcePointPtsIterator : public OdSourcePointIterator {
 public:
  OdSourcePointPtsIterator(SharedPtsPoints records, bool includeColor, bool includeIntensity,
                           OdUInt64 count);

  void rewind() override;
  bool done() override;
  bool nextPoint(OdRcsSourcePoint& point) override;

 private:
  SharedPtsPoints records;
  bool includeColor;
  bool includeIntensity;
  OdUInt64 count;
  OdUInt64 index = 0;
};

class OdPointCloudPtsDataSource : public OdPointCloudDataSource {
 public:
  // Coordinates are taken as metres whatever unit the LAS file used.
  static constexpr OdInt32 kUnits = kRcsUnitsMetre;

  OdPointCloudPtsDataSource(SharedPtsPoints records, bool includeColor, bool includeIntensity);

  OdUInt64 pointCount() override;
  OdInt32 unitsCode() override;
  OdSourcePointIteratorPtr newIterator() override;

 private:
  SharedPtsPoints records;
  OdUInt64 count;
  OdInt32 units = kUnits;
  bool includeColor;
  bool includeIntensity;
};

}  // namespace veltrax
