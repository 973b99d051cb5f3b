#pragma once
// A fresh folder of a test's own under the system's temporary folder, removed with everything
// in it when the test is done, and the small file steps the tests take in it.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vxtest {

class TempFolder {
 public:
  // Makes <prefix>-XXXXXXXX (a fresh name); throws when it cannot be made. Portable, so that
  // the kit's file tests also run on the Windows build; paths are UTF-8.
  explicit TempFolder(const std::string& prefix = "vx-test") {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(random()));
      std::error_code error;
      if (std::filesystem::create_directory(base / (prefix + suffix), error)) {
        m_path = (base / (prefix + suffix)).u8string();
        return;
      }
    }
    throw std::runtime_error("cannot make a temporary folder under " + base.u8string());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(m_path), ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

  static void write(const std::string& path, const std::string& content) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out << content;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
  }

 private:
  std::string m_path;
};

}  // namespace vxtest
