#include "LazPointReader.h"

namespace laz {

LaszipInfo parseLaszipRecord(const uint8_t*, size_t) {
  throw LazError("LAZ decompression is not available yet");
}

class LazPointReader::Impl {};

LazPointReader::LazPointReader(const std::string&, const LaszipInfo&, const LazLayout&, unsigned) {
  throw LazError("LAZ decompression is not available yet");
}

LazPointReader::~LazPointReader() = default;

const uint8_t* LazPointReader::next() { return nullptr; }

}  // namespace laz
