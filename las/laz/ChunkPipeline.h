#pragma once
// Decodes the chunks of a chunk table on worker threads, a bounded number ahead of
// the consumer, and hands them out in file order. Small chunks travel in groups so
// that hand-over costs stay small next to decoding.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChunkDecoder.h"
#include "ChunkTable.h"
#include "LazFile.h"

namespace laz {

class ChunkPipeline {
 public:
  using DecoderFactory = std::function<std::unique_ptr<ChunkDecoder>()>;

  struct Block {
    const uint8_t* records = nullptr;
    uint64_t count = 0;
    std::string error;  // set when a chunk of the block could not be decoded completely
  };

  // Each worker reads the compressed bytes of the group it decodes.
  ChunkPipeline(const LazFile& file, std::vector<ChunkEntry> chunks, uint16_t recordLength,
                const DecoderFactory& makeDecoder, unsigned threads);
  ~ChunkPipeline();
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  bool finished() const { return taken_ == groups_.size(); }
  // The next group's records, valid until the next call; frees the previous group. Raises what
  // decoding the group raised other than a fault of the file (std::bad_alloc), as it was.
  Block take();

 private:
  struct Group {
    size_t firstChunk = 0;
    size_t endChunk = 0;
    uint64_t points = 0;
  };
  struct Slot {
    uint64_t group = 0;
    bool ready = false;
    std::vector<uint8_t> records;
    std::vector<uint8_t> compressed;  // the group's chunks, as read from the file
    uint64_t count = 0;
    std::string error;
    std::exception_ptr failure;  // not the file's fault (memory ran out): raised again by take
  };

  void formGroups();
  size_t slotCount(unsigned workers) const;
  void work(ChunkDecoder& decoder);
  void decodeGroup(ChunkDecoder& decoder, const Group& group, Slot& slot) const;
  void decodeChunk(ChunkDecoder& decoder, const ChunkEntry& entry, const uint8_t* data, Slot& slot) const;

  const LazFile& file_;
  const std::vector<ChunkEntry> chunks_;
  const uint16_t recordLength_;
  std::vector<Group> groups_;
  std::vector<Slot> slots_;

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable groupReady_;
  uint64_t claimed_ = 0;  // groups handed to workers
  uint64_t freed_ = 0;    // groups whose slot the consumer gave back
  uint64_t taken_ = 0;    // groups handed to the consumer
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace laz
