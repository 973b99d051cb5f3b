#pragma once
// Damage done to a LAS header on purpose, for the tests of what a lying header does.

#include <cstdint>
#include <fstream>
#include <string>

namespace veltrax::test {

namespace detail {

inline void writeLe(std::fstream& file, std::streamoff at, uint64_t value, int bytes) {
  char le[8];
  for (int i = 0; i < bytes; ++i) le[i] = static_cast<char>(value >> (8 * i));
  file.seekp(at);
  file.write(le, bytes);
}

}  // namespace detail

// Overwrites the point count in effect: the 32-bit count of a LAS 1.0-1.3 header, the 64-bit one of
// a LAS 1.4 header (and its legacy count too where that is set, as far as it fits).
inline void declarePointCount(const std::string& path, uint64_t count) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  char version[2] = {};
  file.seekg(24);
  file.read(version, sizeof version);
  unsigned char legacy[4] = {};
  file.seekg(107);
  file.read(reinterpret_cast<char*>(legacy), sizeof legacy);
  const bool legacySet = (legacy[0] | legacy[1] | legacy[2] | legacy[3]) != 0;
  if (version[1] >= 4) {
    detail::writeLe(file, 247, count, 8);
    if (legacySet) detail::writeLe(file, 107, count <= UINT32_MAX ? count : 0, 4);
  } else {
    detail::writeLe(file, 107, count, 4);
  }
}

}  // namespace veltrax::test
