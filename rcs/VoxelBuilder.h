#pragma once
// Builds one voxel: thins its points on an inner octree, estimates normals,
// orders the points and writes the voxel data file.

#include "NodeOfMainOctree.h"

class OdRcsVoxelBuilder {
 public:
  explicit OdRcsVoxelBuilder(OdRcsNodeOfMainOctree* voxel);
  ~OdRcsVoxelBuilder();
  OdRcsVoxelBuilder(const OdRcsVoxelBuilder&) = delete;
  OdRcsVoxelBuilder& operator=(const OdRcsVoxelBuilder&) = delete;

  // Replaces the voxel's file by its data file; raises OdError on failure.
  void buildVoxel();

 private:
  OdRcsNodeOfMainOctree* voxel;
};
