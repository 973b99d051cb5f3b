#pragma once
// Helpers shared by the LAS reader tests: scratch files and a reader whose
// message lines are collected instead of printed.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LASreaderLAS.h"

namespace las::test {

inline std::string fixturePath(const std::string& name) {
  return std::string(VX_LAS_FIXTURES) + "/" + name;
}

// A folder of its own for one test, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vx_las_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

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
