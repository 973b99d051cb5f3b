// A run's scratch files on Windows: marked temporary, they alone; held by a handle of the run
// that deletes them however the process ends; deleted as the system's delete call deletes,
// whoever else reads them.

#include <gtest/gtest.h>

#include <string>

#include "ExSystemServices.h"
#include "FileSystem.h"
#include "RxObjectImpl.h"
#include "TempFileRegistry.h"
#include "TempFolder.h"
#include "WinTypes.h"

using vxtest::TempFolder;

namespace {

// Wine accepts the temporary attribute but does not keep it.
bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool exists(const OdString& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Another program's handle on a file, as a virus scanner reading a new file holds it.
class ForeignHandle {
 public:
  ForeignHandle(const OdString& path, DWORD share)
      : m_handle(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
        m_error(GetLastError()) {}
  ~ForeignHandle() { close(); }
  ForeignHandle(const ForeignHandle&) = delete;
  ForeignHandle& operator=(const ForeignHandle&) = delete;

  bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
  DWORD error() const { return m_error; }
  void close() {
    if (valid()) CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE m_handle;
  DWORD m_error;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class ScratchFiles : public ::testing::Test {
 protected:
  // A scratch file of the run, as the writer names and makes one, in the system temporary folder.
  OdString makeScratch() {
    const OdString path = m_services.getTempPath() + m_services.createGuidString();
    odTempFileNamed(path);
    m_services.createFile(path, kFileWrite, kShareReadWrite, kCreateAlways)->putBytes("abc", 3);
    return path;
  }

  OdTempFileScope m_run;
  OdStaticRxObject<ExSystemServices> m_services;
};

TEST_F(ScratchFiles, only_the_runs_scratch_files_are_marked_temporary) {
  const OdString scratch = makeScratch();
  // The file that becomes the scan, even when the output is in the temporary folder.
  const OdString replacement =
      odReplacementPathFor(m_services.getTempPath() + L"scan.rcs", m_services.createGuidString());
  const OdString unlisted = m_services.getTempPath() + m_services.createGuidString();
  for (const OdString& path : {replacement, unlisted})
    m_services.createFile(path, kFileWrite, kShareReadWrite, kCreateNew)->putBytes("abc", 3);
  if (!underWine()) {
    EXPECT_NE(GetFileAttributesW(scratch.c_str()) & FILE_ATTRIBUTE_TEMPORARY, 0u);
  }
  EXPECT_EQ(GetFileAttributesW(replacement.c_str()) & FILE_ATTRIBUTE_TEMPORARY, 0u);
  EXPECT_EQ(GetFileAttributesW(unlisted.c_str()) & FILE_ATTRIBUTE_TEMPORARY, 0u) << "not the run's";
  odRemoveFile(replacement);
  odRemoveFile(unlisted);
}

// The run's own handle that deletes the file on close is there from the first open: another
// program may open the file only sharing deletion, and the run's own opens share it.
TEST_F(ScratchFiles, a_scratch_file_is_held_from_its_first_open_to_its_removal) {
  const OdString scratch = makeScratch();
  EXPECT_TRUE(odTempFileHeld(scratch));
  const ForeignHandle notSharingDeletion(scratch, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_FALSE(notSharingDeletion.valid());
  EXPECT_EQ(notSharingDeletion.error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(ForeignHandle(scratch, kShareAll).valid());
  OdStreamBufPtr reading = m_services.createFile(scratch, kFileRead, kShareRead, kOpenExisting);
  EXPECT_EQ(reading->length(), 3u);
  reading.release();
  EXPECT_TRUE(m_run.removeFiles().empty());
  EXPECT_FALSE(exists(scratch));
}

// A scanner reading the file when the run deletes it: the deletion fails nothing, and the file
// goes once the scanner lets go.
TEST_F(ScratchFiles, deleting_a_scratch_file_another_program_reads_fails_nothing) {
  const OdString scratch = makeScratch();
  ForeignHandle scanner(scratch, kShareAll);
  ASSERT_TRUE(scanner.valid());
  EXPECT_NO_THROW(m_services.createFile(scratch, kFileDeleteOnClose, kShareNone, kOpenExisting).release());
  EXPECT_FALSE(odTempFileHeld(scratch));
  scanner.close();
  EXPECT_FALSE(exists(scratch));
  EXPECT_TRUE(m_run.removeFiles().empty()) << "struck off";
}

// A run ended from outside (Task Manager, taskkill /F, log-off) runs no code of its own: the system
// deletes its scratch files as it closes their handles.
TEST_F(ScratchFiles, a_scratch_file_goes_when_its_process_is_ended_from_outside) {
  wchar_t self[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  ASSERT_GT(length, 0u);
  std::wstring maker(self, length);
  maker = maker.substr(0, maker.find_last_of(L"\\/") + 1) + L"make_scratch_file.exe";
  const OdString scratch = m_services.getTempPath() + m_services.createGuidString();

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherited, 0) && CreatePipe(&inRead, &inWrite, &inherited, 0));
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring command = L"\"" + maker + L"\" \"" + scratch.wstr() + L"\"";
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(maker.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      << "cannot start " << OdString(maker.c_str()).toUtf8();
  CloseHandle(outWrite);
  CloseHandle(inRead);
  char said[8] = {};
  DWORD got = 0;
  const bool made = ReadFile(outRead, said, 4, &got, nullptr) && got == 4 && std::string(said, 4) == "made";
  EXPECT_TRUE(made) << "the maker said '" << std::string(said, got) << "'";
  if (made) {
    EXPECT_TRUE(exists(scratch));
  }

  TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, 10000);
  EXPECT_FALSE(exists(scratch)) << "the ended process left its scratch file";
  for (HANDLE handle : {outRead, inWrite, process.hProcess, process.hThread}) CloseHandle(handle);
  DeleteFileW(scratch.c_str());
}

}  // namespace
