#include "ChunkPipeline.h"

#include <new>

namespace laz {

namespace {
// Chunks in flight per worker: enough to keep every worker busy while the
// consumer drains the oldest one.
constexpr size_t kSlotsPerWorker = 3;
}  // namespace

ChunkPipeline::ChunkPipeline(const uint8_t* file, std::vector<ChunkEntry> chunks, uint16_t recordLength,
                             const DecoderFactory& makeDecoder, unsigned threads)
    : file_(file), chunks_(std::move(chunks)), recordLength_(recordLength) {
  const unsigned workers = threads == 0 ? 1 : threads;
  slots_.resize(static_cast<size_t>(workers) * kSlotsPerWorker);
  std::vector<std::unique_ptr<ChunkDecoder>> decoders;
  for (unsigned i = 0; i < workers; ++i) decoders.push_back(makeDecoder());
  try {
    for (auto& d : decoders) {
      workers_.emplace_back([this, decoder = std::shared_ptr<ChunkDecoder>(std::move(d))] { work(*decoder); });
    }
  } catch (...) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workAvailable_.notify_all();
    for (auto& t : workers_) t.join();
    throw;
  }
}

ChunkPipeline::~ChunkPipeline() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workAvailable_.notify_all();
  for (auto& t : workers_) t.join();
}

ChunkPipeline::Block ChunkPipeline::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_ > freed_) {
    freed_ = taken_;
    workAvailable_.notify_all();
  }
  Block block;
  if (taken_ == chunks_.size()) return block;
  Slot& slot = slots_[taken_ % slots_.size()];
  const uint64_t wanted = taken_;
  chunkReady_.wait(lock, [&] { return slot.ready && slot.chunk == wanted; });
  ++taken_;
  block.records = slot.records.data();
  block.count = slot.count;
  block.error = slot.error;
  return block;
}

void ChunkPipeline::work(ChunkDecoder& decoder) {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    workAvailable_.wait(lock, [&] {
      return stopping_ || claimed_ == chunks_.size() || claimed_ < freed_ + slots_.size();
    });
    if (stopping_ || claimed_ == chunks_.size()) return;
    const uint64_t chunk = claimed_++;
    Slot& slot = slots_[chunk % slots_.size()];
    slot.ready = false;
    lock.unlock();

    decodeChunk(decoder, chunks_[chunk], slot);

    lock.lock();
    slot.chunk = chunk;
    slot.ready = true;
    chunkReady_.notify_all();
  }
}

void ChunkPipeline::decodeChunk(ChunkDecoder& decoder, const ChunkEntry& entry, Slot& slot) const {
  slot.count = 0;
  slot.error.clear();
  try {
    slot.records.resize(entry.count * recordLength_);
    const uint8_t* data = file_ + entry.start;
    decoder.begin(data, entry.bytes, entry.count);
    while (slot.count < entry.count) {
      const uint64_t n =
          decoder.decode(slot.records.data() + slot.count * recordLength_, entry.count - slot.count);
      if (n == 0) throw LazError("chunk holds fewer points than listed");
      slot.count += n;
    }
    if (entry.whole && decoder.end() != data + entry.bytes) {
      throw LazError("chunk data ends at byte " + std::to_string(entry.start + (decoder.end() - data)) +
                     " instead of byte " + std::to_string(entry.start + entry.bytes));
    }
  } catch (const LazError& e) {
    slot.error = e.what();
  } catch (const std::bad_alloc&) {
    slot.error = "out of memory for a chunk of " + std::to_string(entry.count) + " points";
  }
}

}  // namespace laz
