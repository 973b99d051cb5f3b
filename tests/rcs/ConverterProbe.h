#pragma once
// Read access to the converter's state between its stages, for tests.

#include <algorithm>
#include <memory>
#include <vector>

#include "PointCloudConverterImpl.h"
#include "TempPointFiles.h"

struct OdRcsConverterProbe {
  using C = OdPointCloudConverterImpl;
  static const OdPointCloudDataSourcePtr& dataSource(const C& c) { return c.dataSource; }
  static const OdRcsWriteSettingsPtr& settings(const C& c) { return c.settings; }
  static const OdRcsSourcePointChunkList& pointBuffer(const C& c) { return *c.pointBuffer; }
  static const OdArray<OdString>& intakeFiles(const C& c) { return c.intakeFiles; }
  static const OdGeExtents3d& extents(const C& c) { return c.extents; }
  static const OdGePoint3d& centre(const C& c) { return c.centre; }
  static const OdGeVector3d& translation(const C& c) { return c.translation; }
  static const OdGeExtents3d& rootCube(const C& c) { return c.rootCube; }
  static bool estimateVoxelSize(const C& c) { return c.estimateVoxelSize; }
  static double leafSize(const C& c) { return c.leafSize; }
  static OdUInt64 acceptedCount(const C& c) { return c.acceptedCount; }
  static OdRcsNodeOfMainOctree* root(const C& c) { return c.root.get(); }
  static const OdRcsVoxelList& voxels(const C& c) { return c.voxels; }
  static float maxIntensity(const C& c) { return c.maxIntensity; }
  static float minIntensity(const C& c) { return c.minIntensity; }
  // Lets a test set up the state a stage starts from.
  static C& mutate(const C& c) { return const_cast<C&>(c); }
  static OdRcsVoxelList& voxelList(C& c) { return c.voxels; }
  static void setLeafSize(C& c, double size) { c.leafSize = size; }
  // Every voxel keeps its records in a voxel file and its data in a data file, however small.
  static void holdNothingInMemory(C& c) { c.mostHeldPerVoxel = 0; }
  static void setHeldBudget(C& c, OdUInt64 records) { c.heldBudget = records; }
  static OdArray<OdString>& intakeFileList(C& c) { return c.intakeFiles; }
  static void setExtents(C& c, const OdGeExtents3d& box) { c.extents = box; }
  static void setIntensityRange(C& c, float minimum, float maximum) {
    c.minIntensity = minimum;
    c.maxIntensity = maximum;
  }
  static OdUInt8 intensityByte(const C& c, float intensity) { return c.intensityByte(intensity); }
  static bool withinIntensityWindow(const C& c, const OdRcsWorkPoint& point) { return c.withinIntensityWindow(point); }
  static OdRcsNodeOfMainOctree* findOrCreateVoxel(C& c, const OdRcsWorkPoint& point) {
    return c.findOrCreateVoxel(point);
  }
  static void mergeNearDuplicates(C& c, OdRcsNodeOfMainOctree* onlyChild) { c.mergeNearDuplicates(onlyChild); }
};

// A converter that starts at the octree stage: over its own copy of the intake files, with the
// extents and intensity range that intake would have found for them.
inline std::unique_ptr<OdPointCloudConverterImpl> odrcsConverterOverIntake(
    const std::vector<std::vector<OdRcsWorkPoint>>& files, const OdRcsWriteSettingsPtr& settings) {
  using Probe = OdRcsConverterProbe;
  std::unique_ptr<OdPointCloudConverterImpl> converter(new OdPointCloudConverterImpl(OdPointCloudDataSourcePtr(), settings));
  OdGeExtents3d extents;
  float lowest = 999999.0f;
  float highest = -999999.0f;
  for (const std::vector<OdRcsWorkPoint>& file : files) {
    const OdString path = odrcsNewTempFileName();
    writeIntakeFile(path, file);
    Probe::intakeFileList(*converter).append(path);
    for (const OdRcsWorkPoint& p : file) {
      extents.addPoint(OdGePoint3d(p.x, p.y, p.z));
      lowest = std::min(lowest, p.intensity);
      highest = std::max(highest, p.intensity);
    }
  }
  Probe::setExtents(*converter, extents);
  Probe::setIntensityRange(*converter, lowest, highest);
  return converter;
}
