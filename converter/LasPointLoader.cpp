#include "LasPointLoader.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "ConvertLas.h"
#include "LASreaderLAS.h"

namespace veltrax {

namespace {

constexpr uint32_t kInputBufferBytes = 262144;

// Only files of more than this many points report progress while loading.
constexpr int64_t kProgressMinimumPoints = 100;

// Reserves room for n more records once, so loading never moves them.
bool reserveRecords(PtsPointArray& records, int64_t n) {
  const auto more = static_cast<uint64_t>(n);
  if (more > records.max_size() - records.size()) return false;
  try {
    records.reserve(records.size() + static_cast<size_t>(more));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

PtsPoint makeRecord(const las::LASreaderLAS& reader, bool colourOn, bool intensityOn) {
  const las::LasHeader& h = reader.header();
  const las::LasPoint& p = reader.point();
  PtsPoint r;
  r.x = p.X * h.xScaleFactor + h.xOffset;
  r.y = p.Y * h.yScaleFactor + h.yOffset;
  r.z = p.Z * h.zScaleFactor + h.zOffset;
  r.intensity = intensityOn ? static_cast<float>(p.intensity) : 0.0f;
  r.red = colourOn ? p.rgb[0] >> 8 : 255;
  r.green = colourOn ? p.rgb[1] >> 8 : 255;
  r.blue = colourOn ? p.rgb[2] >> 8 : 255;
  return r;
}

// A line like the reader's own, naming the file and why it yields no points.
void reportNoPoints(const char* path, const char* reason) { std::fprintf(stderr, "%s: %s\n", path, reason); }

}  // namespace

int32_t loadLasPoints(const char* path, PtsPointArray& records, bool colour, bool intensity,
                      LoadProgressFn progress, void* progressContext) {
  if (path == nullptr || path[0] == '\0') return InvalidParameter;

  las::LASreaderLAS reader;
  if (!reader.open(path, kInputBufferBytes)) return FileNotFound;

  const int64_t n = reader.pointCount();
  if (n < 1) {
    reader.close();
    reportNoPoints(path, "the header declares no points");
    return LasReadFailed;
  }
  const bool colourOn = colour && reader.point().hasRgb;
  if (!reserveRecords(records, n)) {
    reader.close();
    return MemoryAllocationFailed;
  }

  const bool reportEachPercent = progress != nullptr && n > kProgressMinimumPoints;
  int64_t lastPercent = -1;
  while (reader.readPoint()) {
    records.push_back(makeRecord(reader, colourOn, intensity));
    if (reportEachPercent) {
      const int64_t percent = reader.pointsRead() * 100 / n;
      if (percent != lastPercent) {
        lastPercent = percent;
        progress(progressContext, static_cast<int32_t>(percent));
      }
    }
  }
  reader.close();
  // A damaged file may end before its first point: loading still succeeds with what it read (nothing),
  // and the writer then refuses the empty array; the line says why there is nothing.
  if (reader.pointsRead() == 0) reportNoPoints(path, "no point could be read");
  if (progress != nullptr) progress(progressContext, 100);
  return Success;
}

}  // namespace veltrax
