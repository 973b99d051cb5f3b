/*
 * Makes a uniquely named folder under the system temporary directory for one test and deletes it,
 * with everything in it, on destruction. Static helpers write, read and test files by UTF-8 path.
 * Copying is disabled, so only one object removes the folder.
 */
#pragma once
// A fresh folder for one test's files, removed with everything in it afterwards.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class TempFolder {
 public:
  // Portable, so that the kit's file tests also run on the Windows build; paths are UTF-8.
  TempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    // Up to 100 random names are tried; create_directory fails when the name is taken, and if
    // every attempt fails the process aborts rather than reusing a folder.
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "kit-test-%08x", static_cast<unsigned>(random()));
      std::error_code error;
      if (std::filesystem::create_directory(base / name, error)) {
        m_path = (base / name).string();
        return;
      }
    }
    std::abort();
  }
  ~TempFolder() {
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws.
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return m_path; }
  // Always joins with "/", on every platform.
  std::string file(const std::string& name) const { return m_path + "/" + name; }

  static void write(const std::string& path, const std::string& content) {
    // u8path reads the string as UTF-8, so non-ASCII names also work on Windows; trunc replaces
    // any earlier content.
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
