#pragma once
// Where LazPointReader gets its decoded records from, a block at a time.

#include <cstdint>

namespace laz {

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // The next block of records in file order; returns how many, 0 once every point
  // is delivered. Throws LazError when the data is damaged or ends early.
  virtual uint64_t nextBlock(const uint8_t*& records) = 0;
};

}  // namespace laz
