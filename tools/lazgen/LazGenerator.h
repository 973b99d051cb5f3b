#pragma once
// Makes large LAZ files for benchmarks and tests by repeating the compressed chunks of
// a small LAZ file (compressor 2 or 3, with a chunk table) many times over.

#include <cstdint>
#include <string>
#include <vector>

#include "ChunkTable.h"
#include "LazPointReader.h"

namespace lazgen {

// What LazPointReader needs to open a LAZ file, read from its header and LASzip record.
struct LazFileLayout {
  laz::LaszipInfo info;
  laz::LazLayout layout;
};
// Throws std::runtime_error (or laz::LazError for a bad LASzip record).
LazFileLayout readLazFileLayout(const std::string& path);

enum class ChunkSizing {
  // One fixed chunk size when every chunk holds the same number of points, else variable.
  Automatic,
  // Always a variable-size chunk table (point counts stored in the table).
  Variable,
};

struct GeneratedLaz {
  uint64_t pointCount = 0;
  uint64_t chunkCount = 0;
  uint32_t chunkSize = 0;  // as written to the LASzip record
  uint64_t pointDataOffset = 0;
  uint64_t chunkTablePosition = 0;
};

class LazGenerator {
 public:
  // Throws std::runtime_error when the source is not a chunked LAZ file with a chunk table.
  explicit LazGenerator(const std::string& sourcePath);

  uint64_t sourcePointCount() const { return pointCount_; }
  // Copies needed for at least minPoints points.
  uint64_t copiesFor(uint64_t minPoints) const;

  // Writes the source's header and VLRs, then its chunks `copies` times, then a new
  // chunk table; the point counts of the header are scaled to match.
  GeneratedLaz write(const std::string& outPath, uint64_t copies,
                     ChunkSizing sizing = ChunkSizing::Automatic) const;
  // The same, each copy after the first shifted in X and Y by a pseudo-random offset within the
  // source's extent, so that the copies make one denser cloud instead of points stacked up.
  GeneratedLaz writeSpread(const std::string& outPath, uint64_t copies) const;

 private:
  GeneratedLaz writeCopies(const std::string& outPath, uint64_t copies, ChunkSizing sizing, bool spread) const;
  std::vector<uint8_t> headerFor(uint64_t copies, uint32_t chunkSize) const;
  int64_t rawExtent(size_t maxAt, size_t minAt, size_t scaleAt) const;
  std::vector<uint8_t> encodeTable(uint64_t copies, bool variable) const;

  std::string sourcePath_;
  std::vector<uint8_t> bytes_;
  uint64_t pointDataOffset_ = 0;
  uint64_t pointCount_ = 0;
  uint16_t headerSize_ = 0;
  uint8_t pointFormat_ = 0;
  uint64_t chunkSizeOffset_ = 0;  // file offset of the LASzip record's chunk size
  LazFileLayout layout_;
  std::vector<laz::ChunkEntry> chunks_;
};

}  // namespace lazgen
