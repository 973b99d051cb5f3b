#pragma once
// Helpers shared by the LAS reader tests: scratch files and a reader whose
// message lines are collected instead of printed.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FixturePath.h"
#include "LASreaderLAS.h"
#include "TempFolder.h"

namespace las::test {

using vxtest::fixturePath;
using ScratchDir = vxtest::TempFolder;

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A reader that keeps its message lines for the test to inspect.
struct CollectingReader {
  CollectingReader() {
    reader.setMessageSink([this](const std::string& line) { lines.push_back(line); });
  }
  int64_t readAll() {
    while (reader.readPoint()) {
    }
    return reader.pointsRead();
  }
  LASreaderLAS reader;
  std::vector<std::string> lines;
};

}  // namespace las::test
