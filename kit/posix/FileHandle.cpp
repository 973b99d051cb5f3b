// Files on POSIX: the share modes and delete-on-close are kept by this process's share table.

#include "FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "FileShareTable.h"
#include "OdErrorTypes.h"
#include "OsServices.h"
#include "SystemServices.h"
#include "TempFileRegistry.h"

// Per-handle system state: the descriptor, the file's device and inode, and the token of its
// share-table registration.
struct OdFileHandle::Native {
  int fd = -1;
  OdFileIdentity identity{};
  OdUInt64 token = 0;

  // With the share table's mutex held.
  void closeLocked() noexcept;
};

namespace {

// Missing path parts become file-not-found, permission-like refusals an access error, and anything
// else, such as EEXIST, cannot-open.
[[noreturn]] void raiseOpenError(const OdString& path, int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      throw OdError_FileNotFound(path);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      throw OdError_FileException(eFileAccessErr, path);
    default:
      throw OdError_FileException(eCantOpenFile, path);
  }
}

// kShareNone and unknown share values let other handles hold nothing.
OdUInt32 shareBitsOf(const OdFileOpenRequest& request) {
  OdUInt32 bits = 0;
  switch (request.share) {
    case kShareRead: bits = OdFileRights::kRead; break;
    case kShareWrite: bits = OdFileRights::kWrite; break;
    case kShareReadWrite: bits = OdFileRights::kRead | OdFileRights::kWrite; break;
    default: break;
  }
  // A delete-on-close handle lets others delete too, so that it can coexist with its kind.
  if (request.deleteOnClose) bits |= OdFileRights::kDelete;
  return bits;
}

int openFlags(const OdFileOpenRequest& request) {
  int flags = O_CLOEXEC;
  // kOpenExisting and kTruncateExisting need the file to exist already.
  const bool mayCreate = request.creation == kCreateNew || request.creation == kCreateAlways ||
                         request.creation == kOpenAlways;
  if (request.read && request.write) {
    flags |= O_RDWR;
  } else if (request.write) {
    flags |= O_WRONLY;
  } else if (request.read || mayCreate) {
    flags |= O_RDONLY;
  } else {
    flags |= O_PATH;  // a handle that only deletes needs no data access
  }
  if (mayCreate) flags |= O_CREAT;
  if (request.creation == kCreateNew) flags |= O_EXCL;
  return flags;
}

bool parentDirectoryWritable(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  // Example: "a/b.txt" checks "a", "/b.txt" checks "/", and "b.txt" the current folder.
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return ::access(dir.c_str(), W_OK) == 0;
}

// Emptying waits until the share check has passed, so a refused open never truncates.
// Returns 0 or the system's error number.
int truncateIfAsked(int fd, const std::string& nativePath, const OdFileOpenRequest& request,
                    const struct stat& info) {
  if (request.creation != kCreateAlways && request.creation != kTruncateExisting) return 0;
  // An already empty file is left untouched.
  if (info.st_size == 0) return 0;
  // Without write access the file is emptied by path, since ftruncate needs a writable descriptor.
  const int rc = request.write ? ::ftruncate(fd, 0) : ::truncate(nativePath.c_str(), 0);
  return rc == 0 ? 0 : errno;
}

// Unlinks path while it still names the file; true when it no longer does (removed, or its name
// gone or given to another file), false when the file stays.
bool deleteIfSameFile(const std::string& path, const OdFileIdentity& identity) {
  struct stat info {};
  // A stat failure other than a missing name counts as the file staying.
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  // The name now leads to another file, so this handle's file is already gone from it and nothing
  // is unlinked.
  if (info.st_dev != identity.device || info.st_ino != identity.inode) return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

void OdFileHandle::Native::closeLocked() noexcept {
  if (fd < 0) return;
  // When unregister hands back a name, the file is unlinked only while that name still leads to
  // this handle's device and inode.
  const std::string toDelete = OdFileShareTable::instance().unregister(identity, token);
  // A file that stays is still listed: its run's end tries again and names it.
  if (!toDelete.empty() && deleteIfSameFile(toDelete, identity)) odTempFileGone(toDelete);
  ::close(fd);
  fd = -1;
}

OdFileHandle OdFileHandle::open(const OdString& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation) {
  const OdFileOpenRequest request = odCheckOpenRequest(path, access, share, creation);
  const std::string nativePath = path.toUtf8();
  OdFileShareTable& table = OdFileShareTable::instance();
  // The share table's mutex is held from the system open through truncation, so no other open in
  // this process comes between the share check and the registration.
  std::lock_guard<std::mutex> lock(table.mutex());

  // 0666 applies only when the file is created, and the process umask narrows it.
  const int fd = ::open(nativePath.c_str(), openFlags(request), 0666);
  if (fd < 0) raiseOpenError(path, errno);

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    raiseOpenError(path, error);
  }
  // A directory can open read-only, so it is refused here; delete-on-close also needs a writable
  // parent folder for the unlink.
  if (S_ISDIR(info.st_mode) || (request.deleteOnClose && !parentDirectoryWritable(nativePath))) {
    ::close(fd);
    throw OdError_FileException(eFileAccessErr, path);
  }

  auto native = std::make_unique<Native>();
  native->fd = fd;
  native->identity = OdFileIdentity{info.st_dev, info.st_ino};
  // Example: read and write with kShareRead register own rights read|write and let other handles
  // only read.
  const OdFileRights rights{(request.read ? OdFileRights::kRead : 0u) | (request.write ? OdFileRights::kWrite : 0u) |
                                (request.deleteOnClose ? OdFileRights::kDelete : 0u),
                            shareBitsOf(request)};
  if (!table.tryRegister(native->identity, rights, request.deleteOnClose, nativePath, native->token)) {
    ::close(fd);
    throw OdError_FileException(eFileSharingViolation, path);
  }
  const int truncateError = truncateIfAsked(fd, nativePath, request, info);
  if (truncateError != 0) {
    // Already registered, so it closes through closeLocked, which also drops the registration.
    native->closeLocked();
    raiseOpenError(path, truncateError);
  }
  return OdFileHandle(std::move(native), request.read, request.write);
}

OdFileHandle::OdFileHandle(std::unique_ptr<Native> native, bool canRead, bool canWrite)
    : m_native(std::move(native)), m_canRead(canRead), m_canWrite(canWrite) {}

OdFileHandle::OdFileHandle(OdFileHandle&& other) noexcept = default;

OdFileHandle::~OdFileHandle() {
  // A moved-from handle has no state and closes nothing.
  if (!m_native) return;
  // Closing takes the mutex open holds, as closeLocked requires.
  std::lock_guard<std::mutex> lock(OdFileShareTable::instance().mutex());
  m_native->closeLocked();
}

bool OdFileHandle::size(OdUInt64& bytes) const {
  struct stat info {};
  if (::fstat(m_native->fd, &info) != 0) return false;
  bytes = static_cast<OdUInt64>(info.st_size);
  return true;
}

OdInt64 OdFileHandle::readAt(void* buffer, std::size_t count, OdUInt64 position, OdString& reason) const {
  auto* out = static_cast<OdUInt8*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // Short reads continue at the advanced offset until count bytes or end of file.
    const ssize_t got = ::pread(m_native->fd, out + done, count - done, static_cast<off_t>(position + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      reason = odos::systemErrorText(errno);
      return -1;
    }
    // End of file returns the bytes read so far, possibly fewer than count.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<OdInt64>(done);
}

bool OdFileHandle::writeAt(const void* buffer, std::size_t count, OdUInt64 position, OdString& reason) const {
  const auto* in = static_cast<const OdUInt8*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // Short writes continue at the advanced offset; an error other than EINTR stops with its text
    // in reason, and the bytes already written stay.
    const ssize_t put = ::pwrite(m_native->fd, in + done, count - done, static_cast<off_t>(position + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      reason = odos::systemErrorText(errno);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}
