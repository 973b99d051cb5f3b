/*
 * Chooses how the compressed points of a LAZ file are decoded and hands them out in blocks. Impl
 * validates the layout, keeps a decoder factory for the layered or point-wise compressor and picks
 * one source. That source is a serial one for a single chunk or a missing chunk table, or a
 * multithreaded pipeline when the table allows. LazPointReader pulls blocks from Impl, turns each
 * LazError into a message naming the file and how far decoding got, and drops Impl at the first
 * empty or failed block. next() and nextRun() walk the current block in recordLength strides.
 */
#include "LazPointReader.h"

#include <algorithm>
#include <system_error>

#include "BlockSource.h"
#include "ByteOrder.h"
#include "ChunkDecoder.h"
#include "ChunkPipeline.h"
#include "ChunkTable.h"
#include "LaszipRecord.h"
#include "LazFile.h"
#include "ProcessorCount.h"
#include "SerialChunkSource.h"

namespace laz {

namespace {

// Values from the LASzip record; any compressor other than these two takes the chunked, point-wise
// path in openChunked.
constexpr uint16_t kLayeredCompressor = 3;
constexpr uint16_t kSingleChunkCompressor = 1;
// Chunks larger than this are decoded a block at a time on the calling thread,
// so that the pipeline's buffers stay bounded.
constexpr uint64_t kMaxPipelinedChunkBytes = 32ull << 20;
// More decoding threads than this only add memory in flight.
constexpr unsigned kMaxWorkers = 64;

// Hands out the pipeline's blocks; a block that failed part-way delivers its good
// points first and reports the failure on the following call.
class PipelinedSource final : public BlockSource {
 public:
  PipelinedSource(const LazFile& file, std::vector<ChunkEntry> chunks, uint16_t recordLength,
                  const ChunkPipeline::DecoderFactory& makeDecoder, unsigned threads)
      : pipeline_(file, std::move(chunks), recordLength, makeDecoder, threads) {}

  // Blocks without points are skipped. A block with points and an error returns its points and
  // keeps the error for the next call to throw; an error with no points throws at once. Returns 0
  // only once the pipeline has finished.
  uint64_t nextBlock(const uint8_t*& records) override {
    if (!pendingError_.empty()) throw LazError(pendingError_);
    while (!pipeline_.finished()) {
      ChunkPipeline::Block block = pipeline_.take();
      if (!block.error.empty()) {
        pendingError_ = block.error;
        if (block.count == 0) throw LazError(pendingError_);
      }
      if (block.count > 0) {
        records = block.records;
        return block.count;
      }
    }
    return 0;
  }

 private:
  ChunkPipeline pipeline_;
  std::string pendingError_;
};

// A requested count is capped at kMaxWorkers; 0 uses the logical processor count, with the same
// cap.
unsigned workerCount(unsigned threads) {
  if (threads != 0) return threads < kMaxWorkers ? threads : kMaxWorkers;
  return std::min(odos::logicalProcessorCount(), kMaxWorkers);
}

// e.g. with 30-byte records a chunk may hold at most 33554432 / 30 = 1118481 points to be
// pipelined.
bool fitsPipeline(const std::vector<ChunkEntry>& chunks, uint16_t recordLength) {
  if (chunks.size() < 2) return false;
  for (const auto& c : chunks) {
    if (c.count > kMaxPipelinedChunkBytes / recordLength) return false;
  }
  return true;
}

}  // namespace

class LazPointReader::Impl {
 public:
  Impl(const std::string& path, const LaszipInfo& info, const LazLayout& layout, unsigned threads)
      : path_(path), file_(path), pointCount_(layout.pointCount) {
    checkLaszipFitsLayout(info, layout);
    // source_ stays null, so nextBlock returns 0 at once and no shortfall is reported.
    if (pointCount_ == 0) return;
    if (layout.pointDataOffset >= file_.size()) {
      throw LazError("the point data offset " + std::to_string(layout.pointDataOffset) +
                     " lies at or beyond the end of the file (" + std::to_string(file_.size()) + " bytes)");
    }
    // dataEnd narrows the search only when it lies strictly between the point data start and the
    // file end; 0 or a value past the end means the file size.
    dataEnd_ = layout.dataEnd > layout.pointDataOffset && layout.dataEnd < file_.size() ? layout.dataEnd
                                                                                        : file_.size();
    layered_ = info.compressor == kLayeredCompressor;
    // info is captured by value, so pipeline workers can build their own decoders after the
    // constructor's arguments are gone.
    makeDecoder_ = [info, layered = layered_, length = layout.recordLength] {
      return layered ? makeLayeredChunkDecoder(info, length) : makePointwiseChunkDecoder(info, length);
    };
    // Built up front so a decoder that rejects the item list throws here, before any source or
    // thread exists.
    std::unique_ptr<ChunkDecoder> decoder = makeDecoder_();
    if (info.compressor == kSingleChunkCompressor) {
      source_ = std::make_unique<SerialChunkSource>(std::move(decoder), file_, layout.recordLength,
                                                    layout.pointDataOffset, dataEnd_, pointCount_, pointCount_,
                                                    false);
      return;
    }
    openChunked(std::move(decoder), info, layout, workerCount(threads));
  }

  // Running dry before the header's count is an error, with the table's shortfall message when one
  // was recorded.
  uint64_t nextBlock(const uint8_t*& records) {
    const uint64_t n = source_ ? source_->nextBlock(records) : 0;
    delivered_ += n;
    if (n == 0 && delivered_ < pointCount_) {
      throw LazError(shortfall_.empty() ? "the compressed data holds fewer points than the header states"
                                        : shortfall_);
    }
    return n;
  }

  uint64_t pointsListed() const { return pointsListed_; }
  bool readFailed() const { return file_.readFailed(); }

  std::string describe(const std::string& what) const {
    return path_ + ": " + what + " (after " + std::to_string(delivered_) + " of " + std::to_string(pointCount_) +
           " points)";
  }

 private:
  void openChunked(std::unique_ptr<ChunkDecoder> decoder, const LaszipInfo& info, const LazLayout& layout,
                   unsigned workers) {
    // The chunk table reader reads through LazFile, so its reads get the same bounds check and
    // failure flag.
    const ReadBytes read = [this](uint64_t offset, size_t n, uint8_t* into) { file_.read(offset, n, into); };
    ChunkTable table = readChunkTable(read, file_.size(), layout.pointDataOffset, info.chunkSize, pointCount_,
                                      layout.recordLength);
    const uint16_t length = layout.recordLength;
    const bool variable = ChunkTable::isVariable(info.chunkSize);
    if (table.problem.empty()) {
      // Only layered chunks store their own count, so only a layered fixed-size table can be
      // corrected by it.
      const bool heldToItsCount = layered_ && !variable && holdLastChunkToItsCount(table, length);
      pointsListed_ = table.pointsCovered;
      if (table.pointsCovered < pointCount_) {
        shortfall_ = (heldToItsCount ? "the chunks hold only " : "the chunk table lists only ") +
                     std::to_string(table.pointsCovered) + " points";
      }
      // Falls back to serial decoding with one worker, with too few or too large chunks, or when
      // threads cannot be started.
      if (workers > 1 && fitsPipeline(table.chunks, length) && startPipeline(table.chunks, length, workers)) return;
      source_ = std::make_unique<SerialChunkSource>(std::move(decoder), file_, length, std::move(table.chunks));
      return;
    }
    // Without a table, fixed-size chunks are walked by the chunk size and layered chunks state
    // their own counts; variable point-wise chunks have neither. The serial source starts past the
    // table pointer and stops at the earlier of the table start and dataEnd_, with chunk size 0
    // meaning variable.
    if (variable && !layered_) {
      throw LazError(table.problem + ", and variable-size point-wise chunks cannot be found without it");
    }
    // Without a table the chunks are found back to back.
    source_ = std::make_unique<SerialChunkSource>(
        std::move(decoder), file_, length, layout.pointDataOffset + ChunkTable::kPointerSize,
        std::min(table.chunksEnd, dataEnd_), variable ? 0 : info.chunkSize, pointCount_, layered_);
  }

  // A fixed-size table leaves the last chunk's count to the header; a layered chunk states its own,
  // which a header that overstates its count must not outgrow. True when it held the chunk back.
  bool holdLastChunkToItsCount(ChunkTable& table, uint16_t recordLength) const {
    if (table.chunks.empty()) return false;
    ChunkEntry& last = table.chunks.back();
    // A chunk too short for the raw record plus the count keeps its listed count.
    if (last.bytes < recordLength + uint64_t{4}) return false;
    uint8_t count[4];
    file_.read(last.start + recordLength, sizeof count, count);
    const uint64_t stored = loadU32(count);
    // Only a smaller nonzero stored count shrinks the chunk; e.g. listed 50000 and stored 1234
    // lower pointsCovered by 48766 and set the count to 1234.
    if (stored == 0 || stored >= last.count) return false;
    table.pointsCovered -= last.count - stored;
    last.count = stored;
    return true;
  }

  bool startPipeline(const std::vector<ChunkEntry>& chunks, uint16_t length, unsigned workers) {
    try {
      // PipelinedSource takes the entries by value, so table.chunks stays intact for the serial
      // fallback.
      source_ = std::make_unique<PipelinedSource>(file_, chunks, length, makeDecoder_, workers);
      return true;
    } catch (const std::system_error&) {
      return false;  // no threads to be had: decode on the calling thread instead
    }
  }

  const std::string path_;
  const LazFile file_;
  const uint64_t pointCount_;
  uint64_t dataEnd_ = 0;
  bool layered_ = false;
  ChunkPipeline::DecoderFactory makeDecoder_;
  std::unique_ptr<BlockSource> source_;
  uint64_t delivered_ = 0;
  std::string shortfall_;
  // Initialised after pointCount_, which is declared earlier, so the header count is already set.
  uint64_t pointsListed_ = pointCount_;
};

LazPointReader::LazPointReader(const std::string& path, const LaszipInfo& info, const LazLayout& layout,
                               unsigned threads)
    : stride_(layout.recordLength) {
  try {
    impl_ = std::make_unique<Impl>(path, info, layout, threads);
  } catch (const LazError& e) {
    const std::string what = e.what();
    // Messages that already begin with the path, such as LazFile's open error, are rethrown
    // unchanged; others get it prefixed.
    if (what.compare(0, path.size() + 1, path + ":") == 0) throw;
    throw LazError(path + ": " + what);
  }
}

LazPointReader::~LazPointReader() = default;

uint64_t LazPointReader::pointsListed() const { return impl_->pointsListed(); }

const uint8_t* LazPointReader::nextBlock() {
  // Once impl_ is reset or an error is stored, every later call returns nullptr.
  if (!impl_ || !error_.empty()) return nullptr;
  const uint8_t* records = nullptr;
  uint64_t n = 0;
  try {
    n = impl_->nextBlock(records);
  } catch (const LazError& e) {
    error_ = impl_->describe(e.what());
  }
  if (n == 0) {
    // Read before impl_ is destroyed, and set only when decoding stopped with an error.
    readFailed_ = !error_.empty() && impl_->readFailed();
    impl_.reset();
    return nullptr;
  }
  // cursor_ starts one record in because the first record is returned to the caller directly.
  cursor_ = records + stride_;
  blockEnd_ = records + n * stride_;
  return records;
}

size_t LazPointReader::nextRun(const uint8_t*& first) {
  if (cursor_ == blockEnd_) {
    const uint8_t* block = nextBlock();
    if (block == nullptr) return 0;
    cursor_ = block;  // the block's first record goes out with the rest
  }
  first = cursor_;
  // Hands out the rest of the block at once and marks it used up, so the next call fetches a new
  // block.
  const size_t records = static_cast<size_t>(blockEnd_ - cursor_) / stride_;
  cursor_ = blockEnd_;
  return records;
}

}  // namespace laz
