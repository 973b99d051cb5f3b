/*
 * Offers a shared, read-only array of loaded points to the point-cloud writer. The data source
 * gives the point count and unit and hands out iterators, each with its own index over the same
 * records. Each iterator copies the position of every point and, when asked, its intensity and
 * packed colour.
 */
#include "PtsDataSource.h"

#include <utility>

namespace veltrax {

namespace {

// Red goes in bits 0-7, green in 8-15, blue in 16-23 and an opaque 255 on top: 200, 100 and 50
// give 0xFF3264C8.
OdUInt32 packColor(const PtsPoint& r) {
  return static_cast<OdUInt32>(r.red & 255) | static_cast<OdUInt32>(r.green & 255) << 8 |
         static_cast<OdUInt32>(r.blue & 255) << 16 | 255u << 24;
}

}  // namespace

OdSourcePointPtsIterator::OdSourcePointPtsIterator(SharedPtsPoints records, bool includeColor,
                                                   bool includeIntensity, OdUInt64 count)
    : records(std::move(records)),
      includeColor(includeColor),
      includeIntensity(includeIntensity),
      count(count) {}

void OdSourcePointPtsIterator::rewind() { index = 0; }

bool OdSourcePointPtsIterator::done() { return index >= count; }

bool OdSourcePointPtsIterator::nextPoint(OdRcsSourcePoint& point) {
  if (done()) return false;
  const PtsPoint& r = (*records)[index];
  point.x = r.x;
  point.y = r.y;
  point.z = r.z;
  // A channel that is off leaves the caller's field as it was.
  if (includeIntensity) point.intensity = r.intensity;
  if (includeColor) point.color = packColor(r);
  ++index;
  return true;
}

// count reads this->records, which is declared before it and so already holds the moved-in
// pointer; null records give 0.
OdPointCloudPtsDataSource::OdPointCloudPtsDataSource(SharedPtsPoints records, bool includeColor,
                                                     bool includeIntensity)
    : records(std::move(records)),
      count(this->records ? this->records->size() : 0),
      includeColor(includeColor),
      includeIntensity(includeIntensity) {}

OdUInt64 OdPointCloudPtsDataSource::pointCount() { return count; }

OdInt32 OdPointCloudPtsDataSource::unitsCode() { return units; }

OdSourcePointIteratorPtr OdPointCloudPtsDataSource::newIterator() {
  return OdSourcePointIteratorPtr(
      new OdSourcePointPtsIterator(records, includeColor, includeIntensity, count));
}

}  // namespace veltrax
