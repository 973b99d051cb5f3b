/*
 * Serves decoded records a block at a time from chunks decoded in file order on the calling
 * thread. nextBlock opens chunks on demand through openNextChunk, which finds the next chunk's
 * bytes and starts the ChunkDecoder on them. In listed mode the bytes come from chunk table
 * entries. In following mode they come from the point where the previous chunk's data ended,
 * inside one read of [begin, limit). bytes_ and bytesStart_ map file offsets onto the buffer both
 * modes share, and current_ describes the chunk being decoded. Every error is rethrown prefixed
 * with the chunk's index and start.
 */
#include "SerialChunkSource.h"

#include <algorithm>
#include <string>

#include "ByteOrder.h"

namespace laz {

namespace {
// Records decoded per block: large enough to amortise the call, small enough to stay in cache.
constexpr uint64_t kBlockBytes = 256 * 1024;
// A layered chunk stores its point count in 4 bytes right after its raw first record.
constexpr uint64_t kLayeredCountSize = 4;
// Listed chunks are read at least this many bytes at a time, so that a file of small chunks does
// not cost a read each.
constexpr uint64_t kReadWindow = 1 << 20;

// With 34-byte records, 262144 / 34 gives 7710 points per block. A length of 0 counts as 1, and a
// block always holds at least one point.
uint64_t blockPointsFor(uint16_t recordLength) {
  const uint64_t n = kBlockBytes / (recordLength == 0 ? 1 : recordLength);
  return n == 0 ? 1 : n;
}
}  // namespace

SerialChunkSource::SerialChunkSource(std::unique_ptr<ChunkDecoder> decoder, const LazFile& file,
                                     uint16_t recordLength, std::vector<ChunkEntry> chunks)
    : decoder_(std::move(decoder)),
      file_(file),
      recordLength_(recordLength),
      blockPoints_(blockPointsFor(recordLength)),
      listed_(true),
      chunks_(std::move(chunks)) {
  // Sized once for a full block and reused for every call.
  buffer_.resize(blockPoints_ * recordLength_);
}

// A chunkSize of 0 forces countsStored_, since the counts can then come only from the chunks
// themselves.
SerialChunkSource::SerialChunkSource(std::unique_ptr<ChunkDecoder> decoder, const LazFile& file,
                                     uint16_t recordLength, uint64_t begin, uint64_t limit, uint64_t chunkSize,
                                     uint64_t pointCount, bool countsStored)
    : decoder_(std::move(decoder)),
      file_(file),
      recordLength_(recordLength),
      blockPoints_(blockPointsFor(recordLength)),
      listed_(false),
      limit_(limit),
      chunkSize_(chunkSize),
      pointCount_(pointCount),
      countsStored_(countsStored || chunkSize == 0) {
  buffer_.resize(blockPoints_ * recordLength_);
  current_.start = begin;
  // bytes_ is still empty, so the first openFollowingChunk reads from begin.
  bytesStart_ = begin;
}

uint64_t SerialChunkSource::nextBlock(const uint8_t*& records) {
  if (remainingInChunk_ == 0 && !openNextChunk()) return 0;
  // Never asks for more than the chunk has left or more than one block.
  const uint64_t wanted = remainingInChunk_ < blockPoints_ ? remainingInChunk_ : blockPoints_;
  uint64_t n = 0;
  try {
    n = decoder_->decode(buffer_.data(), wanted);
  } catch (const LazError& e) {
    throw LazError(where() + e.what());
  }
  // Zero points while the chunk still owes points means its data ran short.
  if (n == 0) throw LazError(where() + "holds fewer points than expected");
  remainingInChunk_ -= n;
  delivered_ += n;
  records = buffer_.data();
  return n;
}

std::string SerialChunkSource::where() const {
  return "chunk " + std::to_string(chunkIndex_) + " at byte " + std::to_string(current_.start) + ": ";
}

bool SerialChunkSource::openNextChunk() {
  // The finished chunk is checked before moving on. The first call has no previous chunk to check.
  if (opened_) {
    checkChunkEnd();
    ++chunkIndex_;
  }
  const bool more = listed_ ? openListedChunk() : openFollowingChunk();
  if (!more) return false;
  opened_ = true;
  remainingInChunk_ = current_.count;
  try {
    // The chunk's position inside bytes_ is its file offset minus bytesStart_.
    decoder_->begin(bytes_.data() + (current_.start - bytesStart_), current_.bytes, current_.count);
  } catch (const LazError& e) {
    throw LazError(where() + e.what());
  }
  return true;
}

// The chunk just finished must end where the table puts the next one.
void SerialChunkSource::checkChunkEnd() const {
  // Skipped in following mode, where the next chunk starts wherever this one ended, and for
  // entries that are not whole.
  if (!listed_ || !current_.whole) return;
  const uint8_t* expected = bytes_.data() + (current_.start - bytesStart_) + current_.bytes;
  if (decoder_->end() != expected) {
    throw LazError(where() + "its data ends at byte " + std::to_string(offsetOf(decoder_->end())) +
                   " instead of byte " + std::to_string(current_.start + current_.bytes));
  }
}

bool SerialChunkSource::openListedChunk() {
  if (chunkIndex_ >= chunks_.size()) return false;
  current_ = chunks_[chunkIndex_];
  const uint64_t end = current_.start + current_.bytes;
  // The chunk was already buffered by an earlier window read, so no file read is needed.
  if (current_.start >= bytesStart_ && end <= bytesStart_ + bytes_.size()) return true;
  // The listed chunks lie back to back: small ones are read many at a time.
  const uint64_t chunksEnd = chunks_.back().start + chunks_.back().bytes;
  // Reads at least to this chunk's end, and otherwise up to kReadWindow past its start, but not
  // past the last listed chunk. A 200-byte chunk at 1000 in a long file therefore reads up to byte
  // 1000 + 1048576.
  const uint64_t readEnd = std::max(end, std::min(chunksEnd, current_.start + kReadWindow));
  try {
    file_.read(current_.start, static_cast<size_t>(readEnd - current_.start), bytes_);
  } catch (const LazError& e) {
    throw LazError(where() + e.what());
  }
  bytesStart_ = current_.start;
  return true;
}

bool SerialChunkSource::openFollowingChunk() {
  // Stops once every expected point has been delivered.
  if (delivered_ >= pointCount_) return false;
  if (opened_) {
    // The next chunk starts where the decoder stopped. It must lie past the current start, or the
    // same bytes would be decoded forever.
    const uint64_t next = offsetOf(decoder_->end());
    if (next <= current_.start) throw LazError(where() + "the chunk's data ends where it starts");
    current_.start = next;
  } else if (bytesStart_ < limit_) {
    try {
      file_.read(bytesStart_, static_cast<size_t>(limit_ - bytesStart_), bytes_);
    } catch (const LazError& e) {
      throw LazError(where() + e.what());
    }
  }
  if (current_.start >= limit_) {
    throw LazError("the compressed points end at byte " + std::to_string(current_.start) +
                   " without holding all points");
  }
  // The chunk's real length is known only after decoding, so it is allowed to run to limit_.
  current_.bytes = limit_ - current_.start;
  const uint64_t left = pointCount_ - delivered_;
  uint64_t listed = chunkSize_;
  if (countsStored_) {
    const uint64_t stored = countStoredInChunk(current_.start);
    // chunkSize caps the stored count: 50000 against a stored 60000 gives 50000, and chunkSize 0
    // takes the stored count.
    listed = chunkSize_ != 0 && chunkSize_ < stored ? chunkSize_ : stored;
  }
  // The last chunk may be cut short by the remaining point count, and whole records whether it
  // yields every point it lists.
  current_.count = listed < left ? listed : left;
  current_.whole = current_.count == listed;
  return true;
}

uint64_t SerialChunkSource::countStoredInChunk(uint64_t start) const {
  // The first record and the 4-byte count must fit before limit_: 34-byte records need 38 bytes.
  if (limit_ - start < recordLength_ + kLayeredCountSize) {
    throw LazError(where() + "the file ends inside the chunk's first record");
  }
  const uint64_t count = loadU32(bytes_.data() + (start - bytesStart_) + recordLength_);
  if (count == 0) throw LazError(where() + "the chunk claims to hold no points");
  return count;
}

}  // namespace laz
