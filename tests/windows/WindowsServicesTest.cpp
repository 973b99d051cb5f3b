// What the kit takes from Windows itself: the temporary folder, GUIDs, the processor
// count, wide paths beyond the classic limit and characters beyond U+FFFF.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ExSystemServices.h"
#include "OdErrorTypes.h"
#include "OsServices.h"
#include "ProcessorCount.h"
#include "RxObjectImpl.h"
#include "TempFolder.h"
#include "WinTypes.h"

// After windows.h.
#include <sddl.h>

using vxtest::TempFolder;

namespace {

// Wine, run as root, lets every access list be opened past; what shows only on Windows itself is
// skipped there.
bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WindowsServices : public ::testing::Test {
 protected:
  TempFolder m_folder;
  OdStaticRxObject<ExSystemServices> m_services;

  OdString inFolder(const wchar_t* name) const { return OdString(m_folder.path(), CP_UTF_8) + L"\\" + name; }
};

TEST_F(WindowsServices, temporary_folder_is_the_systems_in_long_form_with_a_backslash) {
  const OdString temp = m_services.getTempPath();
  ASSERT_FALSE(temp.isEmpty());
  EXPECT_EQ(temp.wstr().back(), L'\\');
  wchar_t longForm[MAX_PATH * 4];
  ASSERT_NE(GetLongPathNameW(temp.c_str(), longForm, MAX_PATH * 4), 0u);
  EXPECT_EQ(temp, OdString(longForm));
  const DWORD attributes = GetFileAttributesW(temp.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(WindowsServices, guids_are_random_version_4_in_the_kits_text_form) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::string first = m_services.createGuidString().toUtf8();
  const std::string second = m_services.createGuidString().toUtf8();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_NE(first, second);
}

TEST(WindowsProcessors, count_takes_every_processor_group) {
  EXPECT_EQ(odos::logicalProcessorCount(), GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  // GetSystemInfo sees only the group of the calling thread.
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  EXPECT_GE(odos::logicalProcessorCount(), info.dwNumberOfProcessors);
}

// Before Windows 11 a thread stays in its process's group unless it is put elsewhere.
TEST(WindowsProcessors, a_placed_worker_runs_in_its_share_of_the_groups) {
  std::vector<unsigned> sizes;
  for (WORD group = 0; group < GetActiveProcessorGroupCount(); ++group) sizes.push_back(GetActiveProcessorCount(group));
  const unsigned count = odos::logicalProcessorCount();
  for (const unsigned index : {0u, count - 1, count}) {
    GROUP_AFFINITY affinity{};
    std::thread([&] {
      odos::placeWorkerThread(index);
      GetThreadGroupAffinity(GetCurrentThread(), &affinity);
    }).join();
    EXPECT_EQ(affinity.Group, odos::processorGroupOf(index, sizes)) << index;
    EXPECT_NE(affinity.Mask, 0u) << index;
  }
}

// Sets a variable of this process's environment for one test; the old value comes back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const wchar_t* value) : m_name(name) {
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(name, old, 32768);
    m_had = length > 0 && length < 32768;
    if (m_had) m_old.assign(old, length);
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedEnvironment() { SetEnvironmentVariableW(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::wstring m_name;
  std::wstring m_old;
  bool m_had = false;
};

TEST_F(WindowsServices, no_temporary_folder_when_the_system_names_a_missing_one) {
  const OdString missing = inFolder(L"no such folder");
  const ScopedEnvironment tmp(L"TMP", missing.c_str());
  const ScopedEnvironment temp(L"TEMP", missing.c_str());
  EXPECT_TRUE(m_services.getTempPath().isEmpty());
  EXPECT_EQ(odos::namedTemporaryFolder(), missing + L"\\") << "named as the system gives it, for the message";
}

// Asked as the system itself decides when the file is opened: the read-only attribute and the
// access list both protect a file; another holder's share mode does not take the right away.
TEST_F(WindowsServices, write_access_is_the_one_the_system_grants) {
  struct Case {
    const wchar_t* name;
    DWORD attributes;
    const wchar_t* accessList;  // in the system's descriptor language; null: the folder's
    bool writable;
  };
  // Everyone may do all but write the file's data.
  const wchar_t* const denyWrite = L"D:P(D;;0x2;;;WD)(A;;FA;;;WD)";
  const Case cases[] = {{L"plain.rcs", FILE_ATTRIBUTE_NORMAL, nullptr, true},
                        {L"read-only.rcs", FILE_ATTRIBUTE_READONLY, nullptr, false},
                        {L"denied.rcs", FILE_ATTRIBUTE_NORMAL, denyWrite, false}};
  for (const Case& c : cases) {
    const OdString path = inFolder(c.name);
    m_services.createFile(path, kFileWrite, kShareNone, kCreateNew)->putBytes("abc", 3);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), c.attributes));
    if (c.accessList != nullptr) {
      if (underWine()) continue;  // Wine opens past an access list when run as root
      PSECURITY_DESCRIPTOR descriptor = nullptr;
      ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.accessList, SDDL_REVISION_1, &descriptor,
                                                                       nullptr));
      const BOOL set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
      LocalFree(descriptor);
      ASSERT_TRUE(set);
    }
    EXPECT_EQ(m_services.accessFile(path, kFileWrite), c.writable) << path.toUtf8();
    EXPECT_TRUE(m_services.accessFile(path, kFileRead)) << path.toUtf8();
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  const OdString held = inFolder(L"plain.rcs");
  OdStreamBufPtr holder = m_services.createFile(held, kFileRead, kShareNone, kOpenExisting);
  EXPECT_TRUE(m_services.accessFile(held, kFileWrite)) << "held without sharing, yet the user may write it";
}

// Characters beyond U+FFFF take two UTF-16 units; the file name on disk must hold the pair.
TEST_F(WindowsServices, a_name_beyond_the_basic_plane_reaches_the_file_system_intact) {
  const OdString name(std::string("scan \xF0\x9F\x93\xA1 \xE6\xB8\xAC.rcs"), CP_UTF_8);
  EXPECT_EQ(name, OdString(L"scan \U0001F4E1 \u6E2C.rcs"));
  m_services.createFile(inFolder(name.c_str()), kFileWrite, kShareNone, kCreateNew)->putBytes("x", 1);

  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(inFolder(L"scan *").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(OdString(found.cFileName), name);
  EXPECT_EQ(OdString(found.cFileName).toUtf8(), "scan \xF0\x9F\x93\xA1 \xE6\xB8\xAC.rcs");
}

// Beyond MAX_PATH the file calls need the extended-length form; the kit adds it.
TEST_F(WindowsServices, paths_longer_than_the_classic_limit_open_create_and_delete) {
  OdString folder = OdString(m_folder.path(), CP_UTF_8);
  std::vector<std::wstring> folders;
  while (folder.getLength() < 300) {
    folder += L"\\a folder with a long name";
    folders.push_back(L"\\\\?\\" + folder.wstr());
    ASSERT_TRUE(CreateDirectoryW(folders.back().c_str(), nullptr));
  }
  const OdString path = folder + L"\\scan.rcs";
  ASSERT_GT(path.getLength(), MAX_PATH);
  m_services.createFile(path, kFileWrite, kShareNone, kCreateNew)->putBytes("abc", 3);
  {
    OdStreamBufPtr in = m_services.createFile(path, kFileRead, kShareRead, kOpenExisting);
    EXPECT_EQ(in->length(), 3u);
  }
  m_services.createFile(path, kFileDeleteOnClose, kShareNone, kOpenExisting);
  EXPECT_THROW(m_services.createFile(path, kFileRead, kShareRead, kOpenExisting), OdError_FileNotFound);
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
}

// The share codes reach the system: a handle opened without sharing shuts out
// another handle of the same file, whatever opened it.
TEST_F(WindowsServices, sharing_is_the_systems_own) {
  const OdString path = inFolder(L"shared.bin");
  OdStreamBufPtr exclusive = m_services.createFile(path, kFileWrite, kShareNone, kCreateNew);
  const HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
}

}  // namespace
