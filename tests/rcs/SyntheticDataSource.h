#pragma once
// A data source whose points come from a function of their index, so a test can offer
// millions of points without storing them.

#include <functional>
#include <utility>
#include <vector>

#include "PointCloudConverterImpl.h"
#include "PointCloudDataSource.h"

class SyntheticDataSource : public OdPointCloudDataSource {
 public:
  // Fills the point for a step; false makes that step deliver nothing (the iterator is not done).
  using Generator = std::function<bool(OdUInt64 index, OdRcsSourcePoint& point)>;

  SyntheticDataSource(OdUInt64 steps, Generator generator, OdInt32 units = kRcsUnitsMetre)
      : m_steps(steps), m_reportedCount(steps), m_units(units), m_generator(std::move(generator)) {}

  static OdPointCloudDataSourcePtr create(OdUInt64 steps, Generator generator, OdInt32 units = kRcsUnitsMetre) {
    return OdPointCloudDataSourcePtr(new SyntheticDataSource(steps, std::move(generator), units));
  }

  // A source over fixed points: position, colour and intensity as given.
  static OdPointCloudDataSourcePtr of(std::vector<OdRcsSourcePoint> points, OdInt32 units = kRcsUnitsMetre) {
    const OdUInt64 count = points.size();
    return create(
        count,
        [points = std::move(points)](OdUInt64 i, OdRcsSourcePoint& point) {
          point = points[i];
          return true;
        },
        units);
  }

  // Only the position; colour and intensity stay at the converter's preset.
  static OdPointCloudDataSourcePtr ofPositions(std::vector<OdGePoint3d> positions, OdInt32 units = kRcsUnitsMetre) {
    const OdUInt64 count = positions.size();
    return create(
        count,
        [positions = std::move(positions)](OdUInt64 i, OdRcsSourcePoint& point) {
          point.x = positions[i].x;
          point.y = positions[i].y;
          point.z = positions[i].z;
          return true;
        },
        units);
  }

  void setReportedCount(OdUInt64 count) { m_reportedCount = count; }
  int unitQueries() const { return m_unitQueries; }

  OdUInt64 pointCount() override { return m_reportedCount; }
  OdInt32 unitsCode() override {
    ++m_unitQueries;
    return m_units;
  }
  OdSourcePointIteratorPtr newIterator() override { return OdSourcePointIteratorPtr(new Iterator(*this)); }

 private:
  class Iterator : public OdSourcePointIterator {
   public:
    explicit Iterator(const SyntheticDataSource& source) : m_steps(source.m_steps), m_generator(source.m_generator) {}
    void rewind() override { m_next = 0; }
    bool done() override { return m_next >= m_steps; }
    bool nextPoint(OdRcsSourcePoint& point) override {
      if (done()) return false;
      return m_generator(m_next++, point);
    }

   private:
    OdUInt64 m_steps;
    Generator m_generator;
    OdUInt64 m_next = 0;
  };

  OdUInt64 m_steps;
  OdUInt64 m_reportedCount;
  OdInt32 m_units;
  int m_unitQueries = 0;
  Generator m_generator;
};

inline OdRcsSourcePoint sourcePoint(double x, double y, double z, float intensity = 255.0f,
                                    OdUInt32 color = OdRcsSourcePoint::kPresetColor) {
  return OdRcsSourcePoint{x, y, z, color, intensity};
}

inline OdRcsWriteSettingsPtr writeSettings(float minPercent = 0.0f, float maxPercent = 100.0f,
                                           bool estimateVoxelSize = true) {
  return OdRcsWriteSettingsPtr(new OdRcsWriteSettings{minPercent, maxPercent, estimateVoxelSize});
}
