#include "VoxelBuilder.h"

#include "OdError.h"

OdRcsVoxelBuilder::OdRcsVoxelBuilder(OdRcsNodeOfMainOctree* voxel) : voxel(voxel) {}

OdRcsVoxelBuilder::~OdRcsVoxelBuilder() = default;

void OdRcsVoxelBuilder::buildVoxel() {
  throw OdError(OdString(L"RCS writer is incomplete: no scan file was written"));
}
