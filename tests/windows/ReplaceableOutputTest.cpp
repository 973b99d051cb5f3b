// What the writer finds out about its output before the conversion on Windows: an output another
// program holds open, a device name. Each is refused with the error the rename at the end would
// meet, naming the output, and leaves nothing behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileSystem.h"
#include "OdErrorTypes.h"
#include "TempFolder.h"
#include "WinTypes.h"

// After windows.h.

using vxtest::TempFolder;

namespace {

// The code odCheckReplaceable raised for path, naming path; 0 when it raised nothing.
OdResult refusalOf(const OdString& path) {
  try {
    odCheckReplaceable(path);
  } catch (const OdError_FileNotFound& error) {
    EXPECT_EQ(error.fileName(), path);
    return eFileNotFound;
  } catch (const OdError_FileException& error) {
    EXPECT_EQ(error.fileName(), path);
    return error.code();
  }
  return static_cast<OdResult>(0);
}

class ReplaceableOutput : public ::testing::Test {
 protected:
  OdString at(const std::string& name) const { return OdString(m_folder.path() + "\\" + name, CP_UTF_8); }
  // The names in the test's folder.
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(at("*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") found.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
  }

  TempFolder m_folder{"vxoutput"};
};

TEST_F(ReplaceableOutput, an_output_another_program_holds_open_is_refused) {
  const OdString output = at("held.rcs");
  TempFolder::write(output.toUtf8(), "old scan");
  const HANDLE holder = CreateFileW(output.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(refusalOf(output), eFileSharingViolation);
  EXPECT_EQ(names(), std::vector<std::wstring>{L"held.rcs"}) << "the check leaves nothing beside it";
  CloseHandle(holder);
  EXPECT_EQ(TempFolder::read(output.toUtf8()), "old scan");
  EXPECT_EQ(refusalOf(output), static_cast<OdResult>(0)) << "once let go, it may be replaced";
  EXPECT_EQ(TempFolder::read(output.toUtf8()), "old scan") << "the check changes nothing";
}

TEST_F(ReplaceableOutput, device_names_are_refused) {
  EXPECT_EQ(refusalOf(L"CON"), eFileAccessErr);
  EXPECT_EQ(refusalOf(L"\\\\.\\NUL"), eFileNotFound);
}

}  // namespace
