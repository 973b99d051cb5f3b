#pragma once
// The chunk table of compressors 2 and 3: where each chunk starts and how many
// points it holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace laz {

struct ChunkEntry {
  uint64_t start = 0;  // file offset
  uint64_t bytes = 0;
  uint64_t count = 0;   // points to decode, at most what the chunk holds
  bool whole = true;    // false when the point count cut the chunk short
};

struct ChunkTable {
  static constexpr uint32_t kVariableChunkSize = 0xFFFFFFFFu;
  static constexpr uint32_t kVersion = 0;
  static constexpr uint32_t kHeaderSize = 8;  // u32 version, u32 chunk count
  static constexpr uint32_t kPointerSize = 8;

  static bool isVariable(uint32_t chunkSize) { return chunkSize == 0 || chunkSize == kVariableChunkSize; }

  // Chunks that together hold at most the file's point count, in file order.
  std::vector<ChunkEntry> chunks;
  uint64_t pointsCovered = 0;
  // Why the table cannot be used; empty when it can.
  std::string problem;
  // First byte after the chunks: the table position when one was found, else the file size.
  uint64_t chunksEnd = 0;
};

// Reads the n bytes at a file offset into `into`, or throws LazError.
using ReadBytes = std::function<void(uint64_t offset, size_t n, uint8_t* into)>;

// Locates and decodes the chunk table of the point data block at pointDataOffset.
// Never reads outside [0, fileSize); a damaged table sets `problem`, a failing read throws. A chunk
// holds at least its raw first record, so minChunkBytes (the record length) bounds
// how many entries a damaged table can make up.
ChunkTable readChunkTable(const ReadBytes& read, uint64_t fileSize, uint64_t pointDataOffset, uint32_t chunkSize,
                          uint64_t pointCount, uint64_t minChunkBytes = 1);
// The same from a whole file in memory.
ChunkTable readChunkTable(const uint8_t* file, uint64_t fileSize, uint64_t pointDataOffset, uint32_t chunkSize,
                          uint64_t pointCount, uint64_t minChunkBytes = 1);

}  // namespace laz
