#include "ChunkDecoder.h"

namespace laz {

std::unique_ptr<ChunkDecoder> makeLayeredChunkDecoder(const LaszipInfo&, uint16_t) {
  throw LazError("layered compression is not supported yet");
}

}  // namespace laz
