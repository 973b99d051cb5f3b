// What the writer finds out about its output before the conversion on Windows: an output another
// program holds open, a device name, a folder where the user may make files but not delete them.
// Each is refused with the error the rename at the end would meet, naming the output, and leaves
// nothing behind.

#include <gtest/gtest.h>

#include <string>

#include "FileSystem.h"
#include "OdErrorTypes.h"
#include "TempFolder.h"
#include "WinTypes.h"

// After windows.h.
#include <sddl.h>

using vxtest::TempFolder;

namespace {

// Wine, run as root, opens past every access list.
bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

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

bool setAccessList(const std::wstring& path, const wchar_t* accessList) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(accessList, SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  const BOOL set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return set != 0;
}

class ReplaceableOutput : public ::testing::Test {
 protected:
  OdString at(const std::string& name) const { return OdString(m_folder.path() + "\\" + name, CP_UTF_8); }
  bool folderEmpty(const std::string& sub = std::string()) const {
    WIN32_FIND_DATAW found{};
    const OdString pattern = at(sub.empty() ? "*" : sub + "\\*");
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") empty = false;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return empty;
  }

  TempFolder m_folder{"vxoutput"};
};

TEST_F(ReplaceableOutput, an_output_another_program_holds_open_is_refused) {
  const OdString output = at("held.rcs");
  TempFolder::write(output.toUtf8(), "old scan");
  const HANDLE holder = CreateFileW(output.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(refusalOf(output), eFileSharingViolation);
  CloseHandle(holder);
  EXPECT_EQ(TempFolder::read(output.toUtf8()), "old scan");
  EXPECT_EQ(refusalOf(output), static_cast<OdResult>(0)) << "once let go, it may be replaced";
  EXPECT_EQ(TempFolder::read(output.toUtf8()), "old scan") << "the check changes nothing";
}

TEST_F(ReplaceableOutput, device_names_are_refused) {
  EXPECT_EQ(refusalOf(L"CON"), eFileAccessErr);
  EXPECT_EQ(refusalOf(L"\\\\.\\NUL"), eFileNotFound);
}

// Common on shared drop folders: the rename over the output needs the right to delete, which the
// folder's access list does not give.
TEST_F(ReplaceableOutput, a_folder_where_files_may_be_made_but_not_deleted_is_refused) {
  if (underWine()) GTEST_SKIP() << "Wine, run as root, opens past every access list";
  const std::wstring drop = at("drop").wstr();
  ASSERT_TRUE(CreateDirectoryW(drop.c_str(), nullptr));
  // Everyone may do everything but delete, in the folder and in what is made there.
  ASSERT_TRUE(setAccessList(drop, L"D:P(A;OICI;0x1E01BF;;;WD)"));
  EXPECT_EQ(refusalOf(at("drop\\out.rcs")), eFileAccessErr);
  EXPECT_TRUE(folderEmpty("drop")) << "the try left a file it could not delete";
  setAccessList(drop, L"D:P(A;OICI;FA;;;WD)");
}

}  // namespace
