// The file-system steps on Windows: identity from the volume serial number and file index,
// replacement by MoveFileExW.

#include "FileSystem.h"

#include <string>
#include <vector>

#include "AccessRules.h"
#include "OdErrorTypes.h"
#include "OsServices.h"
#include "SymbolicLink.h"
#include "SystemPath.h"
#include "TempFileRegistry.h"

// After windows.h, which the platform header brings in.
#include <winioctl.h>

namespace {

// Share everything: looking at a file must not stand in anyone's way.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle {
 public:
  explicit Handle(HANDLE handle) : m_handle(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(m_handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

std::wstring systemPathOf(const OdString& path) { return SystemPath(path.c_str()); }

// A handle that can only ask about the file (no data access, so no share mode refuses it);
// folders open too.
HANDLE openToQuery(const OdString& path) {
  return CreateFileW(systemPathOf(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

bool identityOf(const OdString& path, BY_HANDLE_FILE_INFORMATION& info) {
  if (path.isEmpty()) return false;
  const Handle file(openToQuery(path));
  return file.valid() && GetFileInformationByHandle(file.get(), &info) != 0;
}

// As many links as the system itself follows before it calls it a loop.
constexpr int kMaxLinkHops = 63;

// The text of the symbolic link at path; false when path is no symbolic link.
bool readLinkText(const std::wstring& path, std::wstring& text) {
  const std::wstring systemPath = SystemPath(path.c_str());
  const DWORD attributes = GetFileAttributesW(systemPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  const Handle link(CreateFileW(systemPath.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!link.valid()) return false;
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  return DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                         &got, nullptr) != 0 &&
         odLinkTextOfReparseData(data.data(), got, text);
}

// Where the links at path lead when the file at their end is missing, so that the file is made
// there, as on Linux; empty when they loop or end at something that exists after all.
OdString missingTargetOf(const OdString& path) {
  std::wstring current = path.wstr();
  std::wstring text;
  for (int hops = 0; readLinkText(current, text); ++hops) {
    if (hops == kMaxLinkHops) return OdString();
    current = odPathLinkLeadsTo(current, text);
  }
  if (current == path.wstr()) return path;  // no link we can read: the open says why later
  return GetFileAttributesW(SystemPath(current.c_str()).c_str()) == INVALID_FILE_ATTRIBUTES ? OdString(current)
                                                                                           : OdString();
}

// Whether another holder of the file at path keeps it from being deleted or replaced.
bool heldWithoutDeleteSharing(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

OdResult replaceErrorCode(DWORD error, const std::wstring& target) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      // The system says so also when the target is open elsewhere without delete sharing.
      return heldWithoutDeleteSharing(target) ? eFileSharingViolation : eFileAccessErr;
    case ERROR_WRITE_PROTECT:
      return eFileAccessErr;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return eFileSharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return eFileWriteError;
    default:
      return eCantOpenFile;
  }
}

// Flushes a file's data by name: ERROR_SUCCESS, or the system's error code (a full disk, a lost
// network share). A failure to open it is no failure to flush.
DWORD flushByName(const OdString& path) {
  const Handle file(CreateFileW(systemPathOf(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return !file.valid() || FlushFileBuffers(file.get()) != 0 ? ERROR_SUCCESS : GetLastError();
}

// The replaced file's access rules and attributes carry over, as when it was rewritten in place.
// Read-only is not among them: a read-only target is not replaced. Nor are rules that would take
// from the user the right to delete the new file, which the rename into place and a clean-up
// need (a folder where one may create files but not delete them): it keeps its folder's then.
void takePermissionsOf(const std::wstring& replaced, const std::wstring& source) {
  const DWORD attributes = GetFileAttributesW(replaced.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  DWORD needed = 0;
  GetFileSecurityW(replaced.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed > 0) {
    std::vector<BYTE> rules(needed);
    if (GetFileSecurityW(replaced.c_str(), DACL_SECURITY_INFORMATION, rules.data(), needed, &needed) &&
        odUserMayDeleteUnder(rules.data(), source))
      SetFileSecurityW(source.c_str(), DACL_SECURITY_INFORMATION, rules.data());
  }
  constexpr DWORD kCarried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                             FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD sourceAttributes = GetFileAttributesW(source.c_str());
  if (sourceAttributes != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesW(source.c_str(), (sourceAttributes & ~kCarried & ~FILE_ATTRIBUTE_NORMAL) | (attributes & kCarried));
}

}  // namespace

OdPathKind odPathKind(const OdString& path) {
  if (path.isEmpty()) return OdPathKind::kMissing;
  const DWORD attributes = GetFileAttributesW(systemPathOf(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return OdPathKind::kMissing;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OdPathKind::kDirectory;
  // Devices (NUL, COM1) and pipes have attributes too; only a disk file is plain data.
  const Handle file(openToQuery(path));
  if (!file.valid()) return OdPathKind::kRegularFile;
  return GetFileType(file.get()) == FILE_TYPE_DISK ? OdPathKind::kRegularFile : OdPathKind::kOther;
}

bool odIsSameFile(const OdString& first, const OdString& second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return identityOf(first, a) && identityOf(second, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

OdString odLinkTarget(const OdString& path) {
  if (path.isEmpty()) return path;
  const DWORD attributes = GetFileAttributesW(systemPathOf(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  // The system names the file the link leads to.
  const HANDLE opened = openToQuery(path);
  const DWORD error = GetLastError();
  const Handle file(opened);
  if (!file.valid()) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return missingTargetOf(path);
    return error == ERROR_CANT_RESOLVE_FILENAME ? OdString() : path;  // a loop; else the open says why later
  }
  std::wstring target(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file.get(), &target[0], static_cast<DWORD>(target.size()), 0);
  if (length >= target.size()) {
    target.resize(length);
    length = GetFinalPathNameByHandleW(file.get(), &target[0], static_cast<DWORD>(target.size()), 0);
  }
  if (length == 0 || length >= target.size()) return OdString();
  target.resize(length);
  // "\\?\C:\..." and "\\?\UNC\server\..." back to the spelling the rest of the kit takes.
  const std::wstring kUncPrefix = L"\\\\?\\UNC\\";
  if (target.compare(0, kUncPrefix.size(), kUncPrefix) == 0) return OdString(L"\\\\" + target.substr(kUncPrefix.size()));
  if (target.compare(0, 4, L"\\\\?\\") == 0) return OdString(target.substr(4));
  return OdString(target);
}

OdString odFolderOfPath(const OdString& path) {
  const std::wstring& text = path.wstr();
  // Either slash separates; "C:name" is a name in the current folder of drive C.
  const std::wstring::size_type end = text.find_last_of(L"\\/:");
  return end == std::wstring::npos ? OdString() : OdString(text.substr(0, end + 1));
}

void odReplaceFile(const OdString& source, const OdString& target) {
  const std::wstring from = systemPathOf(source);
  const std::wstring to = systemPathOf(target);
  takePermissionsOf(to, from);
  // Data first, then the name: after a crash the target is the old file or the whole new one.
  const DWORD flushError = flushByName(source);
  if (flushError != ERROR_SUCCESS)
    throw OdError_FileException(eFileWriteError, target, odos::systemErrorText(flushError));
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    const OdResult code = replaceErrorCode(error, to);
    // A full disk, a lost network share: the kit's message alone would not say what happened.
    const bool saysWhy = code == eFileAccessErr || code == eFileSharingViolation;
    throw OdError_FileException(code, target, saysWhy ? OdString() : odos::systemErrorText(error));
  }
  odTempFileCommitted(source.toUtf8());
}

bool odRemoveFile(const OdString& path) {
  if (path.isEmpty() || !DeleteFileW(systemPathOf(path).c_str())) return false;
  odTempFileGone(path);
  return true;
}

namespace {

// How long a removal waits for another program to let go of a file (a virus scanner reads a new
// file for a moment), in tries and milliseconds between them.
constexpr int kRemovalTries = 20;
constexpr DWORD kRemovalPause = 50;

bool removalMayPass(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

}  // namespace

bool odRemoveTempFile(const OdString& path) {
  // The run's hold deletes the file as it closes, or once the last other holder lets go.
  if (odTakeTempFileHold(path)) {
    odTempFileGone(path);
    return true;
  }
  const std::wstring name = systemPathOf(path);
  for (int attempt = 1;; ++attempt) {
    if (DeleteFileW(name.c_str())) break;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
    if (!removalMayPass(error) || attempt == kRemovalTries) return false;
    Sleep(kRemovalPause);
  }
  odTempFileGone(path);
  return true;
}

void odCheckRenameOver(const OdString& source, const OdString& target, const OdString& path) {
  // The rename needs the right to delete both files. The maker of a file may hold that right on
  // it from its making whatever the folder allows, so a second handle asks for it.
  const Handle again(CreateFileW(systemPathOf(source).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!again.valid() && GetLastError() == ERROR_ACCESS_DENIED) throw OdError_FileException(eFileAccessErr, path);
  const std::wstring name = systemPathOf(target);
  if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  // Nor does it replace a file another program holds without sharing deletion.
  const Handle file(CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.valid()) return;
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
    throw OdError_FileException(replaceErrorCode(error, name), path);
}

// Windows says so only through access lists, which only making and removing a file asks.
bool odFolderKeepsFiles(const OdString&) { return false; }
