#include "ChunkTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ArithmeticDecoder.h"
#include "ByteOrder.h"
#include "IntegerDecompressor.h"

namespace laz {

namespace {

constexpr uint32_t kCountContext = 0;
constexpr uint32_t kBytesContext = 1;
// The first read of a table's entries takes this many bytes an entry (real entries take two to
// six), between these bounds, so that a damaged chunk count reads little of a large file.
constexpr uint64_t kEntryBytesGuess = 8;
constexpr uint64_t kFirstEntriesWindowMin = 64 * 1024;
constexpr uint64_t kFirstEntriesWindowMax = 16 << 20;

// The table position, or 0 when there is none; a writer that could not seek back
// leaves -1 at the pointer and appends the position as the file's last 8 bytes.
uint64_t locateTable(const ReadBytes& read, uint64_t fileSize, uint64_t pointDataOffset, ChunkTable& table) {
  uint8_t bytes[ChunkTable::kPointerSize];
  read(pointDataOffset, sizeof bytes, bytes);
  const int64_t pointer = loadI64(bytes);
  const uint64_t chunksBegin = pointDataOffset + ChunkTable::kPointerSize;
  const auto plausible = [&](int64_t position) {
    return position >= static_cast<int64_t>(chunksBegin) &&
           static_cast<uint64_t>(position) <= fileSize - ChunkTable::kHeaderSize;
  };
  if (pointer > static_cast<int64_t>(pointDataOffset)) {
    if (plausible(pointer)) return static_cast<uint64_t>(pointer);
    table.problem = "chunk table position " + std::to_string(pointer) + " lies outside the file (" +
                    std::to_string(fileSize) + " bytes)";
    return 0;
  }
  if (fileSize >= chunksBegin + ChunkTable::kPointerSize) {
    read(fileSize - ChunkTable::kPointerSize, sizeof bytes, bytes);
    const int64_t appended = loadI64(bytes);
    if (plausible(appended)) return static_cast<uint64_t>(appended);
  }
  table.problem = "no chunk table was written";
  return 0;
}

// Decodes the entries from the bytes after the table's header; false when those bytes ran out
// before the entries did.
bool decodeEntries(const uint8_t* entries, uint64_t size, uint64_t tablePosition, uint32_t chunkCount,
                   uint64_t chunksBegin, uint32_t chunkSize, uint64_t pointCount, uint64_t minChunkBytes,
                   ChunkTable& table) {
  const bool variable = ChunkTable::isVariable(chunkSize);
  ArithmeticDecoder dec;
  dec.init(entries, size);
  IntegerDecompressor values(32, 2);
  uint32_t lastCount = 0;
  uint32_t lastBytes = 0;
  uint64_t start = chunksBegin;
  for (uint32_t i = 0; i < chunkCount && table.pointsCovered < pointCount; ++i) {
    if (variable) lastCount = static_cast<uint32_t>(values.decompress(dec, static_cast<int32_t>(lastCount), kCountContext));
    lastBytes = static_cast<uint32_t>(values.decompress(dec, static_cast<int32_t>(lastBytes), kBytesContext));
    const std::string where = "chunk table entry " + std::to_string(i) + " ";
    if (dec.overrun()) {
      table.problem = "chunk table is cut short at entry " + std::to_string(i);
      return false;
    }
    if (lastBytes < minChunkBytes || lastBytes > tablePosition - start) {
      table.problem = where + "gives " + std::to_string(lastBytes) + " bytes for a chunk at byte " +
                      std::to_string(start) + ", which does not fit before the table at byte " +
                      std::to_string(tablePosition);
      return true;
    }
    const uint64_t listed = variable ? lastCount : chunkSize;
    if (listed == 0) {
      table.problem = where + "gives a chunk of 0 points";
      return true;
    }
    ChunkEntry entry;
    entry.start = start;
    entry.bytes = lastBytes;
    const uint64_t left = pointCount - table.pointsCovered;
    entry.count = listed < left ? listed : left;
    // A fixed-size table leaves the last chunk's size to the point count.
    entry.whole = entry.count == listed || !variable;
    table.chunks.push_back(entry);
    table.pointsCovered += entry.count;
    start += lastBytes;
  }
  return true;
}

// Reads the entries in a window sized from their count, and decodes them from their start again in
// a window four times larger should they reach past it.
void readEntries(const ReadBytes& read, uint64_t fileSize, uint64_t tablePosition, uint32_t chunkCount,
                 uint64_t chunksBegin, uint32_t chunkSize, uint64_t pointCount, uint64_t minChunkBytes,
                 ChunkTable& table) {
  const uint64_t entriesBegin = tablePosition + ChunkTable::kHeaderSize;
  const uint64_t available = fileSize - entriesBegin;
  const uint64_t guess = std::max(kFirstEntriesWindowMin, std::min(kFirstEntriesWindowMax, chunkCount * kEntryBytesGuess));
  std::vector<uint8_t> bytes;
  for (uint64_t window = std::min(available, guess);; window = std::min(available, window * 4)) {
    bytes.resize(static_cast<size_t>(window));
    read(entriesBegin, bytes.size(), bytes.data());
    table.chunks.clear();
    table.pointsCovered = 0;
    table.problem.clear();
    if (decodeEntries(bytes.data(), window, tablePosition, chunkCount, chunksBegin, chunkSize, pointCount,
                      minChunkBytes, table) ||
        window == available)
      return;
  }
}

}  // namespace

ChunkTable readChunkTable(const uint8_t* file, uint64_t fileSize, uint64_t pointDataOffset, uint32_t chunkSize,
                          uint64_t pointCount, uint64_t minChunkBytes) {
  const ReadBytes copy = [file](uint64_t offset, size_t n, uint8_t* into) { std::memcpy(into, file + offset, n); };
  return readChunkTable(copy, fileSize, pointDataOffset, chunkSize, pointCount, minChunkBytes);
}

ChunkTable readChunkTable(const ReadBytes& read, uint64_t fileSize, uint64_t pointDataOffset, uint32_t chunkSize,
                          uint64_t pointCount, uint64_t minChunkBytes) {
  ChunkTable table;
  table.chunksEnd = fileSize;
  if (pointDataOffset > fileSize || fileSize - pointDataOffset < ChunkTable::kPointerSize) {
    table.problem = "the file ends before the chunk table pointer";
    return table;
  }
  const uint64_t position = locateTable(read, fileSize, pointDataOffset, table);
  if (position == 0) return table;
  table.chunksEnd = position;
  uint8_t header[ChunkTable::kHeaderSize];
  read(position, sizeof header, header);
  const uint32_t version = loadU32(header);
  const uint32_t chunkCount = loadU32(header + 4);
  if (version != ChunkTable::kVersion) {
    table.problem = "chunk table version " + std::to_string(version) + " is not supported";
  } else if (chunkCount == 0) {
    if (pointCount > 0) table.problem = "chunk table lists no chunks";
  } else {
    readEntries(read, fileSize, position, chunkCount, pointDataOffset + ChunkTable::kPointerSize, chunkSize,
                pointCount, minChunkBytes == 0 ? 1 : minChunkBytes, table);
  }
  if (!table.problem.empty()) {
    // A table that does not decode may have been found at a wrong position.
    table.chunks.clear();
    table.pointsCovered = 0;
    table.chunksEnd = fileSize;
  }
  return table;
}

}  // namespace laz
