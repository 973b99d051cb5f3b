/*
 * The constructor groups consecutive chunks, sizes a ring of slots and starts workers, each with
 * its own decoder. Workers claim groups in order under the mutex, decode into slot group % slots
 * without the lock, then mark the slot ready. take waits for the next group's slot and frees the
 * previous one on its following call. A worker may claim only while fewer than slots groups are
 * claimed but not yet freed, so a slot is never refilled while the consumer still reads it.
 */
#include "ChunkPipeline.h"

#include "ProcessorCount.h"

namespace laz {

namespace {
// Groups in flight per worker: enough to keep every worker busy while the consumer
// drains the oldest one.
constexpr size_t kSlotsPerWorker = 3;
// Chunks are grouped up to this many points (a chunk is never split).
constexpr uint64_t kGroupPoints = 16384;
constexpr uint64_t kMaxBytesInFlight = 512ull << 20;
}  // namespace

ChunkPipeline::ChunkPipeline(const LazFile& file, std::vector<ChunkEntry> chunks, uint16_t recordLength,
                             const DecoderFactory& makeDecoder, unsigned threads)
    : file_(file), chunks_(std::move(chunks)), recordLength_(recordLength) {
  formGroups();
  // Zero threads means one worker; workers beyond the group count would have nothing to claim.
  unsigned workers = threads == 0 ? 1 : threads;
  if (workers > groups_.size()) workers = static_cast<unsigned>(groups_.size());
  slots_.resize(slotCount(workers));
  std::vector<std::shared_ptr<ChunkDecoder>> decoders;
  // All decoders are made before any thread starts, so a throwing factory leaves no thread behind.
  for (unsigned i = 0; i < workers; ++i) decoders.push_back(makeDecoder());
  try {
    for (unsigned i = 0; i < workers; ++i)
      workers_.emplace_back([this, d = decoders[i], i] {
        odos::placeWorkerThread(i);
        work(*d);
      });
  } catch (...) {
    {
      // A thread failed to start: the running workers must be stopped and joined, because
      // destroying a joinable std::thread calls std::terminate.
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

// Three groups per worker, fewer when groups are large, never fewer than keep every
// worker and the consumer busy.
size_t ChunkPipeline::slotCount(unsigned workers) const {
  uint64_t largest = 1;
  for (const auto& g : groups_) largest = g.points > largest ? g.points : largest;
  // Example: 16384-point groups of 34-byte records need 557,056 bytes a slot, so 963 are
  // affordable; with 4 workers, 12 are wanted and used. A single 10-million-point group affords 0,
  // which the minimum of 5 overrides.
  const uint64_t affordable = kMaxBytesInFlight / (largest * recordLength_);
  const uint64_t wanted = static_cast<uint64_t>(workers) * kSlotsPerWorker;
  const uint64_t minimum = static_cast<uint64_t>(workers) + 1;
  return static_cast<size_t>(affordable < minimum ? minimum : (affordable < wanted ? affordable : wanted));
}

void ChunkPipeline::formGroups() {
  Group group;
  for (size_t i = 0; i < chunks_.size(); ++i) {
    group.points += chunks_[i].count;
    group.endChunk = i + 1;
    // Chunks of 10000, 10000 and 5000 points form the groups [0,2) and [2,3); the last chunk
    // always closes a group.
    if (group.points >= kGroupPoints || i + 1 == chunks_.size()) {
      groups_.push_back(group);
      group = Group{};
      group.firstChunk = i + 1;
    }
  }
}

ChunkPipeline::Block ChunkPipeline::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_ > freed_) {
    freed_ = taken_;
    workAvailable_.notify_all();
  }
  Block block;
  if (taken_ == groups_.size()) return block;
  Slot& slot = slots_[taken_ % slots_.size()];
  const uint64_t wanted = taken_;
  // The group check matters because the slot may still show ready from the group it held one ring
  // turn earlier.
  groupReady_.wait(lock, [&] { return slot.ready && slot.group == wanted; });
  ++taken_;
  if (slot.failure) std::rethrow_exception(slot.failure);
  block.records = slot.records.data();
  block.count = slot.count;
  block.error = slot.error;
  return block;
}

void ChunkPipeline::work(ChunkDecoder& decoder) {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Wakes on stop, when no group is left to claim, or when a slot has been freed.
    workAvailable_.wait(lock, [&] {
      return stopping_ || claimed_ == groups_.size() || claimed_ < freed_ + slots_.size();
    });
    if (stopping_ || claimed_ == groups_.size()) return;
    const uint64_t group = claimed_++;
    Slot& slot = slots_[group % slots_.size()];
    slot.ready = false;
    lock.unlock();

    // Slot fields are written without the lock: no other worker can claim this slot, and take
    // reads it only after ready is set under the lock.
    slot.failure = nullptr;
    try {
      decodeGroup(decoder, groups_[group], slot);
    } catch (...) {
      slot.failure = std::current_exception();
    }

    lock.lock();
    slot.group = group;
    slot.ready = true;
    groupReady_.notify_all();
  }
}

void ChunkPipeline::decodeGroup(ChunkDecoder& decoder, const Group& group, Slot& slot) const {
  slot.count = 0;
  slot.error.clear();
  slot.records.resize(group.points * recordLength_);
  // The chunks of a group lie back to back: one read brings them all.
  const uint64_t begin = chunks_[group.firstChunk].start;
  const ChunkEntry& last = chunks_[group.endChunk - 1];
  try {
    // One read covers the first chunk's start through the last chunk's end; a failed read leaves
    // the group with 0 records.
    file_.read(begin, static_cast<size_t>(last.start + last.bytes - begin), slot.compressed);
  } catch (const LazError& e) {
    slot.error = "chunk " + std::to_string(group.firstChunk) + " at byte " + std::to_string(begin) + ": " + e.what();
    return;
  }
  for (size_t i = group.firstChunk; i < group.endChunk && slot.error.empty(); ++i) {
    decodeChunk(decoder, chunks_[i], slot.compressed.data() + (chunks_[i].start - begin), slot);
    if (!slot.error.empty()) {
      slot.error = "chunk " + std::to_string(i) + " at byte " + std::to_string(chunks_[i].start) + ": " + slot.error;
    }
  }
}

void ChunkPipeline::decodeChunk(ChunkDecoder& decoder, const ChunkEntry& entry, const uint8_t* data,
                                Slot& slot) const {
  uint64_t done = 0;
  try {
    decoder.begin(data, entry.bytes, entry.count);
    uint8_t* out = slot.records.data() + slot.count * recordLength_;
    while (done < entry.count) {
      const uint64_t n = decoder.decode(out + done * recordLength_, entry.count - done);
      // A decoder that makes no progress would otherwise loop forever.
      if (n == 0) throw LazError("chunk holds fewer points than listed");
      done += n;
    }
    // Only whole chunks must end exactly where their listed size says; a last chunk cut by the
    // point count skips this.
    if (entry.whole && decoder.end() != data + entry.bytes) {
      throw LazError("its data ends at byte " + std::to_string(entry.start + (decoder.end() - data)) +
                     " instead of byte " + std::to_string(entry.start + entry.bytes));
    }
  } catch (const LazError& e) {
    slot.error = e.what();
  }
  // Counted even after an error, so the points decoded before the failure are still handed out.
  slot.count += done;
}

}  // namespace laz
