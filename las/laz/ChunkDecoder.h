#pragma once
// One chunk of compressed points in, uncompressed LAS records out.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "LazPointReader.h"

namespace laz {

// Decodes the points of one chunk into uncompressed LAS records.
class ChunkDecoder {
 public:
  virtual ~ChunkDecoder() = default;
  // Starts a chunk of `count` points whose bytes are [data, data + size)
  // (the raw first record included). Throws LazError when the chunk's framing is damaged.
  virtual void begin(const uint8_t* data, size_t size, uint64_t count) = 0;
  // Decodes up to maxPoints further points of the chunk into out (recordLength bytes each),
  // returns how many it wrote. Throws LazError when the data ends early or is damaged.
  virtual uint64_t decode(uint8_t* out, uint64_t maxPoints) = 0;
  // Where the chunk's data ended (after the last point decoded so far).
  virtual const uint8_t* end() const = 0;
};

// Compressors 1 and 2, item versions 1 and 2.
std::unique_ptr<ChunkDecoder> makePointwiseChunkDecoder(const LaszipInfo& info, uint16_t recordLength);
// Compressor 3, item versions 3 and 4.
std::unique_ptr<ChunkDecoder> makeLayeredChunkDecoder(const LaszipInfo& info, uint16_t recordLength);

}  // namespace laz
