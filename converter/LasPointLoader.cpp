#include "LasPointLoader.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "ConvertLas.h"
#include "FailureReport.h"
#include "LASreaderLAS.h"
#include "LasHeaderReader.h"
#include "ParallelWork.h"

namespace veltrax {

namespace {

// Runs of records large enough to share out among the threads that decode them.
constexpr uint32_t kInputBufferBytes = 32u << 20;
constexpr size_t kMaxRecordsPerTask = 65536;
// A LAZ run is one decoded chunk group of some 50,000 records: it is still shared out over the
// threads, in tasks no smaller than this, so that the calling thread does not convert it alone.
constexpr size_t kMinRecordsPerTask = 4096;

size_t recordsPerTask(size_t count, size_t threads) {
  const size_t even = (count + threads - 1) / threads;
  return std::min(kMaxRecordsPerTask, std::max(kMinRecordsPerTask, even));
}

// Only files of more than this many points report progress while loading.
constexpr int64_t kProgressMinimumPoints = 100;

// Point-wise compressed data states no count of its own, so its header's count is bounded by nothing
// but the bytes, which real points never pack below a bit each: memory is taken up front for as many
// points as that allows, and grows only for data that holds more.
constexpr uint64_t kMostPointsPerCompressedByte = 8;

// Makes room for n more records, once for all but point-wise compressed data denser than a bit a
// point, so loading does not move them; the new records are not written, so that the threads that
// decode into them are the first to touch their memory. Raises std::bad_alloc when they cannot be had.
void growRecords(PtsPointArray& records, uint64_t more) {
  if (more > records.max_size() - records.size()) throw std::bad_alloc();
  records.resize(records.size() + static_cast<size_t>(more));
}

PtsPoint makeRecord(const las::LasHeader& h, const las::LasPoint& p, bool colourOn, bool intensityOn) {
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
void reportAbout(const char* path, const char* reason) { std::fprintf(stderr, "%s: %s\n", path, reason); }

// loadLasPoints but for memory running out, which raises.
int32_t appendPoints(const char* path, PtsPointArray& records, bool colour, bool intensity,
                     LoadProgressFn progress, void* progressContext) {
  las::LASreaderLAS reader;
  if (!reader.open(path, kInputBufferBytes)) return FileNotFound;

  const int64_t n = reader.pointCount();
  if (n < 1) {
    reader.close();
    reportAbout(path, "the header declares no points");
    return LasReadFailed;
  }
  // A count the file cannot hold says the file is damaged or cut short: the points it does hold are
  // loaded as from any short file, and memory is reserved for them alone, never for the count.
  const uint64_t room = reader.pointsTheFileCanHold();
  if (static_cast<uint64_t>(n) > room) {
    const std::string reason =
        "the header declares " + std::to_string(n) + " points, the file holds at most " + std::to_string(room);
    reportAbout(path, reason.c_str());
  }
  const bool colourOn = colour && reader.point().hasRgb;
  const size_t base = records.size();
  uint64_t reserved = std::min(static_cast<uint64_t>(n), room);
  const las::LasHeader& header = reader.header();
  if (header.compressed) {
    const uint64_t bytes = las::pointDataEnd(header) - header.pointDataOffset;
    if (bytes < reserved / kMostPointsPerCompressedByte) reserved = bytes * kMostPointsPerCompressedByte;
  }
  growRecords(records, reserved);

  // The reader hands out runs of raw records in file order; the threads decode each run into its
  // place. Progress names every percent reached, in order, as reading point by point would.
  const bool reportEachPercent = progress != nullptr && n > kProgressMinimumPoints;
  int64_t lastPercent = -1;
  const size_t recordLength = header.recordLength;
  size_t loaded = 0;
  const uint8_t* run = nullptr;
  const size_t threads = odrcsWorkerCount();
  for (size_t count = reader.readRecords(run); count > 0; count = reader.readRecords(run)) {
    const uint64_t have = records.size() - base;
    if (loaded + count > have) {
      const uint64_t want = std::max<uint64_t>(loaded + count, std::min<uint64_t>(n, 2 * have));
      growRecords(records, want - have);
    }
    PtsPoint* const into = records.data() + base + loaded;
    const size_t perTask = recordsPerTask(count, threads);
    odrcsRunTasks((count + perTask - 1) / perTask, [&](size_t task) {
      las::LasPoint point = reader.point();
      const size_t last = std::min(count, (task + 1) * perTask);
      for (size_t i = task * perTask; i < last; ++i) {
        reader.decodeRecord(run + i * recordLength, point);
        into[i] = makeRecord(header, point, colourOn, intensity);
      }
    }, threads);
    loaded += count;
    if (reportEachPercent) {
      const int64_t percent = static_cast<int64_t>(loaded) * 100 / n;
      while (lastPercent < percent) progress(progressContext, static_cast<int32_t>(++lastPercent));
    }
  }
  // A file that shrank or failed under the reader is no file cut short: what was read may mix two
  // versions of it, so nothing is kept and the reader's line says why.
  if (reader.readFailed()) {
    records.resize(base);
    reader.close();
    return LasReadFailed;
  }
  records.resize(base + loaded);
  reader.close();
  // A damaged file may end before its first point: loading still succeeds with what it read (nothing),
  // and the writer then refuses the empty array; the line says why there is nothing.
  if (reader.pointsRead() == 0) reportAbout(path, "no point could be read");
  if (progress != nullptr) progress(progressContext, 100);
  return Success;
}

}  // namespace

int32_t loadLasPoints(const char* path, PtsPointArray& records, bool colour, bool intensity,
                      LoadProgressFn progress, void* progressContext) {
  if (path == nullptr || path[0] == '\0') return InvalidParameter;
  const size_t base = records.size();
  try {
    return appendPoints(path, records, colour, intensity, progress, progressContext);
  } catch (...) {
    // The records, or the reader's own buffers and threads, found no memory: nothing is kept.
    records.resize(base);
    return reportFailure(std::current_exception(), LasReadFailed);
  }
}

}  // namespace veltrax
