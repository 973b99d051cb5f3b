#pragma once
// Decodes chunks one after the other on the calling thread, a bounded block at a time:
// from the chunk table, or back to back where the table is missing.

#include <cstdint>
#include <memory>
#include <vector>

#include "BlockSource.h"
#include "ChunkDecoder.h"
#include "ChunkTable.h"
#include "LazFile.h"

namespace laz {

class SerialChunkSource final : public BlockSource {
 public:
  // The chunks listed by the chunk table, each read whole as it is reached.
  SerialChunkSource(std::unique_ptr<ChunkDecoder> decoder, const LazFile& file, uint16_t recordLength,
                    std::vector<ChunkEntry> chunks);

  // Chunks back to back in [begin, limit), read at once, each ending where the previous one's data
  // ended. chunkSize points per chunk, or 0: each layered chunk states its own count. A layered
  // chunk (countsStored) never yields more points than it states, whatever chunkSize says.
  SerialChunkSource(std::unique_ptr<ChunkDecoder> decoder, const LazFile& file, uint16_t recordLength,
                    uint64_t begin, uint64_t limit, uint64_t chunkSize, uint64_t pointCount, bool countsStored);

  uint64_t nextBlock(const uint8_t*& records) override;

 private:
  bool openNextChunk();
  bool openListedChunk();
  bool openFollowingChunk();
  void checkChunkEnd() const;
  uint64_t countStoredInChunk(uint64_t start) const;
  std::string where() const;
  // The file offset of a byte of bytes_.
  uint64_t offsetOf(const uint8_t* p) const { return bytesStart_ + static_cast<uint64_t>(p - bytes_.data()); }

  std::unique_ptr<ChunkDecoder> decoder_;
  const LazFile& file_;
  const uint16_t recordLength_;
  std::vector<uint8_t> buffer_;
  uint64_t blockPoints_;

  const bool listed_;
  std::vector<ChunkEntry> chunks_;
  uint64_t limit_ = 0;
  uint64_t chunkSize_ = 0;
  uint64_t pointCount_ = 0;
  bool countsStored_ = false;

  // The compressed bytes at hand: the current listed chunk, or every chunk found back to back.
  std::vector<uint8_t> bytes_;
  uint64_t bytesStart_ = 0;

  bool opened_ = false;
  uint64_t chunkIndex_ = 0;
  ChunkEntry current_;
  uint64_t remainingInChunk_ = 0;
  uint64_t delivered_ = 0;
};

}  // namespace laz
