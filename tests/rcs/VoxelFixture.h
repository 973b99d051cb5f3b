#pragma once
// A voxel node over a file of work points in the test's temporary folder, and its data
// file read back by the point record's reading rule.

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "KitInTempFolder.h"
#include "NodeOfMainOctree.h"
#include "RxKit.h"
#include "SystemServices.h"
#include "WorkPoint.h"

// Parts spread over threads of the test's own, taken in no particular order: a part runner as
// the voxel stage's shared loops are.
inline std::function<void(std::size_t, const std::function<void(std::size_t)>&)> threadedParts(int threads) {
  return [threads](std::size_t parts, const std::function<void(std::size_t)>& part) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
      running.emplace_back([&] {
        for (std::size_t k = next++; k < parts; k = next++) part(k);
      });
    for (std::thread& thread : running) thread.join();
  };
}

class VoxelInTempFolder : public KitInTempFolder {
 protected:
  struct StoredPoint {
    double x, y, z;  // local coordinates: the voxel's minimum corner plus the millimetre offsets
    OdUInt32 color;
    OdUInt16 normalIndex;
    std::string raw;  // the 16 bytes as stored
  };

  static OdRcsWorkPoint workPoint(double x, double y, double z, OdUInt32 color = 0xFF804020u) {
    OdRcsWorkPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.color = color;
    p.intensity = 1.0f;
    return p;
  }

  static OdGeExtents3d cubeAt(const OdGePoint3d& corner, double side) {
    return OdGeExtents3d(corner, OdGePoint3d(corner.x + side, corner.y + side, corner.z + side));
  }

  // Writes the points as the voxel's file and sets its box, count and path.
  static void makeVoxel(OdRcsNodeOfMainOctree& voxel, const OdGeExtents3d& cube,
                        const std::vector<OdRcsWorkPoint>& points) {
    voxel.setBox(cube);
    voxel.setLeaf(true);
    voxel.setFilePath(odrcsNewTempFileName());
    voxel.setNumPoints(points.size());
    const OdStreamBufPtr out =
        odrxSystemServices()->createFile(voxel.filePath(), kFileWrite, kShareReadWrite, kCreateAlways);
    for (const OdRcsWorkPoint& p : points) odrcsWriteWorkPoint(p, *out);
  }

  static OdInt64 sum(const OdArray<OdInt32>& counts) {
    OdInt64 total = 0;
    for (const OdInt32 c : counts) total += c;
    return total;
  }

  // The voxel's data, from its data file, held in memory or in the shared files.
  static std::string dataBytesOf(const OdRcsNodeOfMainOctree& voxel) {
    if (const std::vector<OdUInt8>* const held = voxel.heldData()) return std::string(held->begin(), held->end());
    if (voxel.dataShared()) {
      std::string bytes(voxel.sharedDataPlace().bytes, '\0');
      voxel.readSharedData(reinterpret_cast<OdUInt8*>(&bytes[0]));
      return bytes;
    }
    return bytesOf(voxel.filePath());
  }

  // The records after the voxel's zero words, decoded as a reader of the file would.
  static std::vector<StoredPoint> readStoredPoints(const OdRcsNodeOfMainOctree& voxel) {
    const std::string bytes = dataBytesOf(voxel);
    const std::size_t words = static_cast<std::size_t>(sum(voxel.innerNodeCounts()) + sum(voxel.leafCounts()));
    std::vector<StoredPoint> stored;
    const OdGePoint3d& c = voxel.box().minPoint();
    for (std::size_t at = 4 * words; at + 16 <= bytes.size(); at += 16) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      OdUInt64 p = 0;
      for (int i = 7; i >= 0; --i) p = (p << 8) | b[i];
      StoredPoint s;
      s.x = c.x + 0.001 * static_cast<float>(p & 0x3FFFF);
      s.y = c.y + 0.001 * static_cast<float>((p >> 18) & 0x3FFFF);
      s.z = c.z + 0.001 * static_cast<float>((p >> 36) & 0x3FFFF);
      s.color = OdUInt32(b[8]) << 24 | OdUInt32(b[9]) << 16 | OdUInt32(b[10]) << 8 | b[11];
      s.normalIndex = static_cast<OdUInt16>((b[12] | b[13] << 8) & 0x3FFF);
      s.raw.assign(bytes, at, 16);
      stored.push_back(s);
    }
    return stored;
  }

  // The zero words that come before the records.
  static bool zeroWordsLead(const OdRcsNodeOfMainOctree& voxel) {
    const std::string bytes = dataBytesOf(voxel);
    const std::size_t words = static_cast<std::size_t>(sum(voxel.innerNodeCounts()) + sum(voxel.leafCounts()));
    if (bytes.size() < 4 * words) return false;
    for (std::size_t i = 0; i < 4 * words; ++i)
      if (bytes[i] != 0) return false;
    return true;
  }
};
