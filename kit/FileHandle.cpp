#include "FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "OdErrorTypes.h"
#include "SystemServices.h"

namespace {

struct OpenRequest {
  bool read;
  bool write;
  bool deleteOnClose;
  OdUInt32 shareBits;
  OdUInt32 creation;
};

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

OdUInt32 shareBitsOf(OdUInt32 share, const OdString& path) {
  switch (share) {
    case kShareNone: return 0;
    case kShareRead: return OdFileRights::kRead;
    case kShareWrite: return OdFileRights::kWrite;
    case kShareReadWrite: return OdFileRights::kRead | OdFileRights::kWrite;
    default: throw OdError_FileException(eCantOpenFile, path);
  }
}

OpenRequest makeRequest(const OdString& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation) {
  if (path.isEmpty()) throw OdError_FileException(eNoFileName, path);
  if (creation < kCreateNew || creation > kTruncateExisting) throw OdError_FileException(eCantOpenFile, path);
  OpenRequest request{(access & kFileRead) != 0, (access & kFileWrite) != 0, (access & kFileDeleteOnClose) != 0,
                      shareBitsOf(share, path), creation};
  // A delete-on-close handle lets others delete too, so that it can coexist with its kind.
  if (request.deleteOnClose) request.shareBits |= OdFileRights::kDelete;
  if (creation == kTruncateExisting && !request.write) throw OdError_FileException(eFileAccessErr, path);
  return request;
}

int openFlags(const OpenRequest& request) {
  int flags = O_CLOEXEC;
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
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return ::access(dir.c_str(), W_OK) == 0;
}

// Emptying waits until the share check has passed, so a refused open never truncates.
// Returns 0 or the system's error number.
int truncateIfAsked(int fd, const std::string& nativePath, const OpenRequest& request, const struct stat& info) {
  if (request.creation != kCreateAlways && request.creation != kTruncateExisting) return 0;
  if (info.st_size == 0) return 0;
  const int rc = request.write ? ::ftruncate(fd, 0) : ::truncate(nativePath.c_str(), 0);
  return rc == 0 ? 0 : errno;
}

void deleteIfSameFile(const std::string& path, const OdFileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && info.st_dev == identity.device && info.st_ino == identity.inode) {
    ::unlink(path.c_str());
  }
}

}  // namespace

OdFileHandle OdFileHandle::open(const OdString& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation) {
  const OpenRequest request = makeRequest(path, access, share, creation);
  const std::string nativePath = path.toUtf8();
  OdFileShareTable& table = OdFileShareTable::instance();
  std::lock_guard<std::mutex> lock(table.mutex());

  const int fd = ::open(nativePath.c_str(), openFlags(request), 0666);
  if (fd < 0) raiseOpenError(path, errno);

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    raiseOpenError(path, error);
  }
  if (S_ISDIR(info.st_mode) || (request.deleteOnClose && !parentDirectoryWritable(nativePath))) {
    ::close(fd);
    throw OdError_FileException(eFileAccessErr, path);
  }

  const OdFileIdentity identity{info.st_dev, info.st_ino};
  const OdFileRights rights{(request.read ? OdFileRights::kRead : 0u) | (request.write ? OdFileRights::kWrite : 0u) |
                                (request.deleteOnClose ? OdFileRights::kDelete : 0u),
                            request.shareBits};
  OdUInt64 token = 0;
  if (!table.tryRegister(identity, rights, request.deleteOnClose, nativePath, token)) {
    ::close(fd);
    throw OdError_FileException(eFileSharingViolation, path);
  }
  OdFileHandle handle(fd, identity, token, request.read, request.write);
  const int truncateError = truncateIfAsked(fd, nativePath, request, info);
  if (truncateError != 0) {
    handle.closeLocked();
    raiseOpenError(path, truncateError);
  }
  return handle;
}

OdFileHandle::OdFileHandle(int fd, const OdFileIdentity& identity, OdUInt64 token, bool canRead, bool canWrite)
    : m_fd(fd), m_identity(identity), m_token(token), m_canRead(canRead), m_canWrite(canWrite) {}

OdFileHandle::OdFileHandle(OdFileHandle&& other) noexcept
    : m_fd(other.m_fd),
      m_identity(other.m_identity),
      m_token(other.m_token),
      m_canRead(other.m_canRead),
      m_canWrite(other.m_canWrite) {
  other.m_fd = -1;
}

OdFileHandle::~OdFileHandle() {
  if (m_fd < 0) return;
  std::lock_guard<std::mutex> lock(OdFileShareTable::instance().mutex());
  closeLocked();
}

void OdFileHandle::closeLocked() noexcept {
  if (m_fd < 0) return;
  const std::string toDelete = OdFileShareTable::instance().unregister(m_identity, m_token);
  if (!toDelete.empty()) deleteIfSameFile(toDelete, m_identity);
  ::close(m_fd);
  m_fd = -1;
}
