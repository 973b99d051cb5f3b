#pragma once
// Chunks of the layered compressor (3): the raw first record, the chunk's point count, the
// byte size of every layer of every item, then the layers themselves.

#include <cstddef>
#include <cstdint>

#include "ChunkDecoder.h"

namespace laz {

// The point count a layered chunk stores for itself (its raw first point included), for
// readers that have no chunk table to take the count from. Throws LazError when the chunk's
// bytes end before the count.
uint32_t readLayeredChunkPointCount(const uint8_t* data, size_t size, uint16_t recordLength);

}  // namespace laz
