#pragma once
// Damage done to a LAS header on purpose, for the tests of what a lying header does.

#include <cstdint>
#include <fstream>
#include <string>

namespace veltrax::test {

// Overwrites the 32-bit point count of a LAS 1.0-1.3 header.
inline void declarePointCount(const std::string& path, uint32_t count) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  const char bytes[4] = {static_cast<char>(count), static_cast<char>(count >> 8), static_cast<char>(count >> 16),
                         static_cast<char>(count >> 24)};
  file.seekp(107);
  file.write(bytes, sizeof bytes);
}

}  // namespace veltrax::test
