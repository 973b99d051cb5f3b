// Files on Windows: the kit's codes go to CreateFileW, so sharing and delete-on-close are
// the system's own, across processes.

#include "FileHandle.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "FileSystem.h"
#include "OdErrorTypes.h"
#include "OsServices.h"
#include "SystemPath.h"
#include "SystemServices.h"
#include "TempFileRegistry.h"

struct OdFileHandle::Native {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OdString removeOnClose;  // a scratch file opened only to delete it

  ~Native() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    // A file that stays, or that there is no memory to remove, is still listed: its run's end
    // tries again and names it.
    if (removeOnClose.isEmpty()) return;
    try {
      odRemoveTempFile(removeOnClose);
    } catch (...) {
    }
  }
};

namespace {

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kLargestTransfer = 1u << 30;

static_assert(kFileRead == GENERIC_READ && kFileWrite == GENERIC_WRITE, "the kit's access bits are the system's");
static_assert(kCreateNew == CREATE_NEW && kCreateAlways == CREATE_ALWAYS && kOpenExisting == OPEN_EXISTING &&
                  kOpenAlways == OPEN_ALWAYS && kTruncateExisting == TRUNCATE_EXISTING,
              "the kit's creation codes are the system's");

[[noreturn]] void raiseOpenError(const OdString& path, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      throw OdError_FileNotFound(path);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      throw OdError_FileException(eFileAccessErr, path);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      throw OdError_FileException(eFileSharingViolation, path);
    default:
      // A network failure, a name the system refuses: the system says which.
      throw OdError_FileException(eCantOpenFile, path, odos::systemErrorText(error));
  }
}

DWORD shareModeOf(const OdFileOpenRequest& request) {
  DWORD mode = 0;
  switch (request.share) {
    case kShareRead: mode = FILE_SHARE_READ; break;
    case kShareWrite: mode = FILE_SHARE_WRITE; break;
    case kShareReadWrite: mode = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: break;
  }
  // A delete-on-close handle lets others delete too, so that it can coexist with its kind.
  if (request.deleteOnClose) mode |= FILE_SHARE_DELETE;
  return mode;
}

// The run's scratch files (TempFileRegistry.h), and only they, are marked temporary: the system
// then keeps their data in memory where it can instead of writing it out. Never the file that
// becomes the scan, wherever it is.
DWORD attributesOfNew(bool scratch, const OdFileOpenRequest& request) {
  const bool mayCreate = request.creation != kOpenExisting && request.creation != kTruncateExisting;
  return mayCreate && scratch ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
}

// Made once per file, whichever of the run's threads opens it first.
std::mutex& holdMutex() {
  static std::mutex mutex;
  return mutex;
}

// At its first open a scratch file gets a handle of its own, held while it is listed, that deletes
// it when it closes: when the run removes the file, or when the system ends the process however it
// ends (Task Manager, log-off). Every other handle on it must then share deletion. True when that
// handle made the file.
bool holdScratchFile(const std::wstring& systemPath, const OdString& path, const OdFileOpenRequest& request) {
  const std::lock_guard<std::mutex> lock(holdMutex());
  if (odTempFileHeld(path)) return false;
  DWORD disposition = OPEN_ALWAYS;
  if (request.creation == kCreateNew) disposition = CREATE_NEW;
  if (request.creation == kOpenExisting || request.creation == kTruncateExisting) disposition = OPEN_EXISTING;
  const HANDLE hold = CreateFileW(systemPath.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, disposition, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // Without it the open below says what is wrong, or the file is deleted by name later.
  if (hold == INVALID_HANDLE_VALUE) return false;
  const bool made = disposition == CREATE_NEW || (disposition == OPEN_ALWAYS && GetLastError() != ERROR_ALREADY_EXISTS);
  odHoldTempFile(path, std::shared_ptr<void>(hold, [](void* handle) { CloseHandle(handle); }));
  return made;
}

OVERLAPPED at(OdUInt64 position) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(position);
  where.OffsetHigh = static_cast<DWORD>(position >> 32);
  return where;
}

}  // namespace

OdFileHandle OdFileHandle::open(const OdString& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation) {
  const OdFileOpenRequest request = odCheckOpenRequest(path, access, share, creation);
  const std::wstring systemPath = SystemPath(path.c_str());
  const bool scratch = odIsScratchFile(path);
  auto native = std::make_unique<Native>();
  if (scratch && request.deleteOnClose && !request.read && !request.write) {
    // Deleted as the system's delete call deletes, once this handle goes: never refused because
    // another program reads the file, as a delete-on-close handle without sharing would be.
    if (GetFileAttributesW(systemPath.c_str()) == INVALID_FILE_ATTRIBUTES) raiseOpenError(path, GetLastError());
    native->removeOnClose = path;
    return OdFileHandle(std::move(native), false, false);
  }
  const bool made = scratch && holdScratchFile(systemPath, path, request);
  const DWORD desiredAccess = (access & (GENERIC_READ | GENERIC_WRITE)) | (request.deleteOnClose ? DELETE : 0);
  const DWORD flags = attributesOfNew(scratch, request) | (request.deleteOnClose ? FILE_FLAG_DELETE_ON_CLOSE : 0);
  const DWORD shareMode = shareModeOf(request) | (scratch ? FILE_SHARE_DELETE : 0);
  const DWORD disposition = made && request.creation == kCreateNew ? OPEN_EXISTING : request.creation;
  native->handle = CreateFileW(systemPath.c_str(), desiredAccess, shareMode, nullptr, disposition, flags, nullptr);
  if (native->handle == INVALID_HANDLE_VALUE) raiseOpenError(path, GetLastError());
  return OdFileHandle(std::move(native), request.read, request.write);
}

OdFileHandle::OdFileHandle(std::unique_ptr<Native> native, bool canRead, bool canWrite)
    : m_native(std::move(native)), m_canRead(canRead), m_canWrite(canWrite) {}

OdFileHandle::OdFileHandle(OdFileHandle&& other) noexcept = default;

OdFileHandle::~OdFileHandle() = default;

bool OdFileHandle::size(OdUInt64& bytes) const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(m_native->handle, &size)) return false;
  bytes = static_cast<OdUInt64>(size.QuadPart);
  return true;
}

OdInt64 OdFileHandle::readAt(void* buffer, std::size_t count, OdUInt64 position, OdString& reason) const {
  auto* out = static_cast<OdUInt8*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED where = at(position + done);
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
    if (!ReadFile(m_native->handle, out + done, ask, &got, &where)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      reason = odos::systemErrorText(error);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<OdInt64>(done);
}

bool OdFileHandle::writeAt(const void* buffer, std::size_t count, OdUInt64 position, OdString& reason) const {
  const auto* in = static_cast<const OdUInt8*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED where = at(position + done);
    DWORD put = 0;
    const DWORD ask = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
    const bool written = WriteFile(m_native->handle, in + done, ask, &put, &where) != FALSE;
    if (!written || put == 0) {
      // A device that takes no byte and names no error has failed the write all the same.
      reason = odos::systemErrorText(written ? ERROR_WRITE_FAULT : GetLastError());
      return false;
    }
    done += put;
  }
  return true;
}
