#pragma once
// The 40-byte point record of the writer's intake and voxel files, and the
// names and deletion of its temporary files.

#include <cstddef>

#include "OdStreamBuf.h"
#include "OdString.h"
#include "OdTypes.h"

// Same field order in memory and on disk; little-endian, no gaps.
struct OdRcsWorkPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  OdInt16 normalIndex = 0;
  OdInt16 spare = 0;
  OdUInt32 color = 0;  // red in the lowest byte, then green, blue; the top byte is alpha or intensity
  float intensity = 0.0f;
  OdUInt8 reserved[4] = {0, 0, 0, 0};
};

constexpr OdUInt32 kRcsWorkPointSize = 40;
static_assert(sizeof(OdRcsWorkPoint) == kRcsWorkPointSize, "a work point is 40 bytes");

// Asks for the record's coordinates to be brought into the cache before they are read: the
// voxel's points are shuffled, so a walk in space reads them at random. A hint only.
inline void odrcsPrefetchCoordinates(const OdRcsWorkPoint& point) {
#if defined(__GNUC__)
  __builtin_prefetch(&point.x);
  __builtin_prefetch(&point.z);  // the record may straddle two cache lines
#else
  (void)point;
#endif
}

// Writes the 40 bytes of a record at the stream's position.
void odrcsWriteWorkPoint(const OdRcsWorkPoint& point, OdStreamBuf& stream);

// Reads a record; a coordinate that is zero, subnormal, infinite or NaN is read as +0.0.
// A stream that ends first raises OdError(eEndOfFile).
void odrcsReadWorkPoint(OdRcsWorkPoint& point, OdStreamBuf& stream);

// The same for count consecutive records, in blocks: one stream call per block, not per field.
void odrcsWriteWorkPoints(const OdRcsWorkPoint* points, std::size_t count, OdStreamBuf& stream);
void odrcsReadWorkPoints(OdRcsWorkPoint* points, std::size_t count, OdStreamBuf& stream);

// The same for records in memory: count records into or out of count * 40 bytes.
void odrcsEncodeWorkPoints(const OdRcsWorkPoint* points, std::size_t count, OdUInt8* bytes);
void odrcsDecodeWorkPoints(const OdUInt8* bytes, std::size_t count, OdRcsWorkPoint* points);

// +0.0 for a value whose exponent field is 0 or 2047, else the value.
double odrcsSanitizeCoordinate(double value);

// A fresh temporary file path: the system temporary directory followed by new GUID text, entered
// in the run's list of temporary files (TempFileRegistry.h); raises OdError when the system has no
// temporary directory.
OdString odrcsNewTempFileName();

// Deletes a temporary file by opening it delete-on-close (no access, share none,
// open existing) and releasing the stream at once. On Windows a file the run made this way goes by
// the system's delete call, never refused because another program reads it.
void odrcsDeleteTempFile(const OdString& path);

// Opens an existing temporary file for reading, others free to read and write it.
OdStreamBufPtr odrcsOpenForReading(const OdString& path);

// The record count that heads an intake file, 4 bytes little-endian. A stream that ends first
// raises OdError(eEndOfFile).
void odrcsWriteRecordCount(OdStreamBuf& stream, OdUInt32 count);
OdUInt32 odrcsReadRecordCount(OdStreamBuf& stream);

// Opens a temporary file delete-on-close and returns the stream: the file goes
// when the caller releases it.
OdStreamBufPtr odrcsOpenForDeletion(const OdString& path);
