#pragma once
// The kit running over the real system services, with the temporary folder pointed at a
// fresh directory, so a test sees exactly the temporary files the writer leaves.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExSystemServices.h"
#include "Kit.h"
#include "OdString.h"
#include "RxObjectImpl.h"
#include "TempFolder.h"

class KitInTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) {
      m_hadTmpDir = true;
      m_oldTmpDir = old;
    }
    ::setenv("TMPDIR", m_temp.path().c_str(), 1);
    odrxInitialize(&m_services);
  }

  void TearDown() override {
    if (odrxIsInitialized()) odrxUninitialize();
    if (m_hadTmpDir)
      ::setenv("TMPDIR", m_oldTmpDir.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  const std::string& folder() const { return m_temp.path(); }

  // Names (no directory) of the files in the temporary folder, sorted.
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_temp.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static bool exists(const OdString& path) { return std::filesystem::exists(path.toUtf8()); }
  static std::uintmax_t sizeOf(const OdString& path) { return std::filesystem::file_size(path.toUtf8()); }
  static std::string bytesOf(const OdString& path) {
    std::ifstream in(path.toUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  OdStaticRxObject<ExSystemServices> m_services;

 private:
  vxtest::TempFolder m_temp{"rcs-test"};
  bool m_hadTmpDir = false;
  std::string m_oldTmpDir;
};
