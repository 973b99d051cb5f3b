#pragma once
// Reads the writer's intake and voxel files back for checks.

#include <vector>

#include <cstring>
#include <string>

#include "NodeOfMainOctree.h"
#include "RxKit.h"
#include "SystemServices.h"
#include "WorkPoint.h"

// An intake file: its leading count and the records that follow.
struct IntakeFileContent {
  OdUInt32 count = 0;
  std::vector<OdRcsWorkPoint> points;
};

inline IntakeFileContent readIntakeFile(const OdString& path) {
  const OdStreamBufPtr in = odrxSystemServices()->createFile(path, kFileRead, kShareReadWrite, kOpenExisting);
  IntakeFileContent content;
  OdUInt8 bytes[4];
  in->getBytes(bytes, 4);
  content.count = static_cast<OdUInt32>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | static_cast<OdUInt32>(bytes[3]) << 24;
  const OdUInt64 records = (in->length() - 4) / kRcsWorkPointSize;
  content.points.resize(records);
  for (OdRcsWorkPoint& point : content.points) odrcsReadWorkPoint(point, *in);
  return content;
}

// A voxel file: records only.
inline std::vector<OdRcsWorkPoint> readVoxelFile(const OdString& path) {
  const OdStreamBufPtr in = odrxSystemServices()->createFile(path, kFileRead, kShareReadWrite, kOpenExisting);
  std::vector<OdRcsWorkPoint> points(in->length() / kRcsWorkPointSize);
  for (OdRcsWorkPoint& point : points) odrcsReadWorkPoint(point, *in);
  return points;
}

inline void writeVoxelFile(const OdString& path, const std::vector<OdRcsWorkPoint>& points) {
  const OdStreamBufPtr out = odrxSystemServices()->createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
  for (const OdRcsWorkPoint& point : points) odrcsWriteWorkPoint(point, *out);
}

// An intake file as the spill writes it: the count, then the records.
inline void writeIntakeFile(const OdString& path, const std::vector<OdRcsWorkPoint>& points) {
  const OdStreamBufPtr out = odrxSystemServices()->createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
  const OdUInt32 count = static_cast<OdUInt32>(points.size());
  for (int i = 0; i < 4; ++i) out->putByte(static_cast<OdUInt8>(count >> (8 * i)));
  for (const OdRcsWorkPoint& point : points) odrcsWriteWorkPoint(point, *out);
}

inline OdRcsWorkPoint workPoint(double x, double y, double z, OdUInt32 color = 0xFFFFFFFFu, float intensity = 255.0f) {
  OdRcsWorkPoint point;
  point.x = x;
  point.y = y;
  point.z = z;
  point.color = color;
  point.intensity = intensity;
  return point;
}

// A voxel's records, held in memory, in the shared files or in its voxel file.
inline std::vector<OdRcsWorkPoint> voxelRecords(const OdRcsNodeOfMainOctree& voxel) {
  if (!voxel.recordsHeld() && !voxel.recordsShared()) return readVoxelFile(voxel.filePath());
  std::vector<OdRcsWorkPoint> points(voxel.recordsShared() ? voxel.sharedPoints() : voxel.heldPoints());
  voxel.readRecords(points.data(), points.size());
  return points;
}

// The same as the 40-byte records a voxel file would hold.
inline std::string recordBytesOf(const OdRcsNodeOfMainOctree& voxel) {
  const std::vector<OdRcsWorkPoint> points = voxelRecords(voxel);
  std::string bytes(points.size() * kRcsWorkPointSize, '\0');
  if (!points.empty()) std::memcpy(&bytes[0], points.data(), bytes.size());
  return bytes;
}
