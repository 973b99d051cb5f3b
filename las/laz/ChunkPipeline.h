#pragma once
// Decodes the chunks of a chunk table on worker threads, a bounded number ahead of
// the consumer, and hands them out in file order.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChunkDecoder.h"
#include "ChunkTable.h"

namespace laz {

class ChunkPipeline {
 public:
  using DecoderFactory = std::function<std::unique_ptr<ChunkDecoder>()>;

  struct Block {
    const uint8_t* records = nullptr;
    uint64_t count = 0;
    std::string error;  // set when the chunk could not be decoded completely
  };

  ChunkPipeline(const uint8_t* file, std::vector<ChunkEntry> chunks, uint16_t recordLength,
                const DecoderFactory& makeDecoder, unsigned threads);
  ~ChunkPipeline();
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  bool finished() const { return taken_ == chunks_.size(); }
  // The next chunk's records, valid until the next call; frees the previous chunk.
  Block take();

 private:
  struct Slot {
    uint64_t chunk = 0;
    bool ready = false;
    std::vector<uint8_t> records;
    uint64_t count = 0;
    std::string error;
  };

  void work(ChunkDecoder& decoder);
  void decodeChunk(ChunkDecoder& decoder, const ChunkEntry& entry, Slot& slot) const;

  const uint8_t* const file_;
  const std::vector<ChunkEntry> chunks_;
  const uint16_t recordLength_;
  std::vector<Slot> slots_;

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable chunkReady_;
  uint64_t claimed_ = 0;  // chunks handed to workers
  uint64_t freed_ = 0;    // chunks whose slot the consumer gave back
  uint64_t taken_ = 0;    // chunks handed to the consumer
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace laz
