/*
 * Writes a buffer of source points to a new temporary file: a record count, then each chunk's
 * records converted to work points and written in blocks of at most 256. With giveBack, each chunk
 * is detached from the front of the buffer once written and handed over, so memory is released as
 * the file grows. Without it, the buffer is only walked and keeps every chunk.
 */
#include "IntakeFile.h"

#include <algorithm>

#include "OdError.h"
#include "RxKit.h"
#include "SystemServices.h"

namespace {

// Bounds the stack buffer used for conversion whatever a chunk's size: a chunk with 600 used
// records is written as 256, 256 and then 88.
constexpr OdUInt32 kSpillBlockRecords = 256;

// Copies only position, color and intensity; any other field of the work point stays as its
// default construction leaves it.
OdRcsWorkPoint workPointOf(const OdRcsSourcePoint& source) {
  OdRcsWorkPoint point;
  point.x = source.x;
  point.y = source.y;
  point.z = source.z;
  point.color = source.color;
  point.intensity = source.intensity;
  return point;
}

// The chunk's records as work points, written in blocks.
void spillChunk(const OdRcsSourcePointChunkList::Chunk& chunk, OdStreamBuf& out) {
  OdRcsWorkPoint block[kSpillBlockRecords];
  for (OdUInt32 done = 0; done < chunk.used;) {
    const OdUInt32 n = std::min<OdUInt32>(chunk.used - done, kSpillBlockRecords);
    for (OdUInt32 i = 0; i < n; ++i) block[i] = workPointOf(chunk.records()[done + i]);
    odrcsWriteWorkPoints(block, n, out);
    done += n;
  }
}

}  // namespace

OdString odrcsWriteIntakeFile(OdRcsSourcePointChunkList& buffer,
                              const std::function<void(OdRcsSourcePointChunkList::Chunk*)>& giveBack) {
  try {
    const OdString path = odrcsNewTempFileName();
    const OdStreamBufPtr out = odrxSystemServices()->createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
    // Taken before any chunk is detached, so the count covers every record the loop writes.
    odrcsWriteRecordCount(*out, buffer.total());
    for (auto* chunk = buffer.firstChunk(); chunk != nullptr;) {
      spillChunk(*chunk, *out);
      if (!giveBack) {
        chunk = chunk->next;
        continue;
      }
      // A detached chunk belongs to giveBack, which may free it, so the next chunk is read from
      // the buffer's front and not from chunk->next.
      giveBack(buffer.detachFirstChunk());
      chunk = buffer.firstChunk();
    }
    out->flush();  // a failed final write shows here; the release that closes the file cannot report it
    return path;
  } catch (const OdError& error) {
    throw OdError(error);
  }
}
