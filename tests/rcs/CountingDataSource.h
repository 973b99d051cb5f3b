#pragma once
// A data source over a few fixed points that counts how many of its kind are alive.

#include <vector>

#include "PointCloudDataSource.h"

class CountingDataSource : public OdPointCloudDataSource {
 public:
  static int& alive() {
    static int count = 0;
    return count;
  }

  CountingDataSource() { ++alive(); }
  // A source that offers no point at all.
  static CountingDataSource* empty() {
    auto* source = new CountingDataSource;
    source->m_points.clear();
    return source;
  }
  ~CountingDataSource() override { --alive(); }

  OdUInt64 pointCount() override { return m_points.size(); }
  OdInt32 unitsCode() override { return kRcsUnitsMetre; }
  OdSourcePointIteratorPtr newIterator() override { return OdSourcePointIteratorPtr(new Iterator(m_points)); }

 private:
  class Iterator : public OdSourcePointIterator {
   public:
    explicit Iterator(std::vector<OdRcsSourcePoint> points) : m_points(std::move(points)) {}
    void rewind() override { m_next = 0; }
    bool done() override { return m_next >= m_points.size(); }
    bool nextPoint(OdRcsSourcePoint& point) override {
      if (done()) return false;
      point = m_points[m_next++];
      return true;
    }

   private:
    std::vector<OdRcsSourcePoint> m_points;
    std::size_t m_next = 0;
  };

  std::vector<OdRcsSourcePoint> m_points{{1.0, 2.0, 3.0, 0xFF0000FFu, 10.0f}, {4.0, 5.0, 6.0, 0xFF00FF00u, 20.0f}};
};
