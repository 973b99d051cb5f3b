#pragma once
// A fresh folder of a test's own under the system's temporary folder, removed with everything
// in it when the test is done.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vxtest {

class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder() { remove(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Makes the folder prefix-XXXXXX (a fresh name); false when it cannot be made.
  bool create(const std::string& prefix) {
    remove();
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    m_path = pattern;
    return true;
  }
  // Removes the folder and everything in it.
  void remove() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    m_path.clear();
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace vxtest
