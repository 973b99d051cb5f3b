// Files on Windows: the kit's codes go to CreateFileW, so sharing and delete-on-close are
// the system's own, across processes.

#include "FileHandle.h"

#include <algorithm>

#include "FileSystem.h"
#include "OdErrorTypes.h"
#include "OsServices.h"
#include "SystemPath.h"
#include "SystemServices.h"

struct OdFileHandle::Native {
  HANDLE handle = INVALID_HANDLE_VALUE;

  ~Native() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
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
      throw OdError_FileException(eCantOpenFile, path, OdString(SystemErrorText(error), CP_UTF_8));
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

bool inTemporaryFolder(const OdString& path) {
  // Asked once: the folder does not move while the program runs, and files are made there by the thousand.
  static const OdString temporary = odos::temporaryFolder();
  const OdString folder = odFolderOfPath(path);
  return !temporary.isEmpty() &&
         CompareStringOrdinal(folder.c_str(), folder.getLength(), temporary.c_str(), temporary.getLength(), TRUE) ==
             CSTR_EQUAL;
}

// A file made in the system temporary folder is scratch, deleted after its last read: the system
// then keeps its data in memory where it can instead of writing it out.
DWORD attributesOfNew(const OdString& path, const OdFileOpenRequest& request) {
  const bool mayCreate = request.creation != kOpenExisting && request.creation != kTruncateExisting;
  return mayCreate && inTemporaryFolder(path) ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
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
  const DWORD desiredAccess = (access & (GENERIC_READ | GENERIC_WRITE)) | (request.deleteOnClose ? DELETE : 0);
  const DWORD flags = attributesOfNew(path, request) | (request.deleteOnClose ? FILE_FLAG_DELETE_ON_CLOSE : 0);
  auto native = std::make_unique<Native>();
  native->handle = CreateFileW(SystemPath(path.c_str()).c_str(), desiredAccess, shareModeOf(request), nullptr,
                               request.creation, flags, nullptr);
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

OdInt64 OdFileHandle::readAt(void* buffer, std::size_t count, OdUInt64 position) const {
  auto* out = static_cast<OdUInt8*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED where = at(position + done);
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
    if (!ReadFile(m_native->handle, out + done, ask, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<OdInt64>(done);
}

bool OdFileHandle::writeAt(const void* buffer, std::size_t count, OdUInt64 position) const {
  const auto* in = static_cast<const OdUInt8*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED where = at(position + done);
    DWORD put = 0;
    const DWORD ask = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
    if (!WriteFile(m_native->handle, in + done, ask, &put, &where) || put == 0) return false;
    done += put;
  }
  return true;
}
