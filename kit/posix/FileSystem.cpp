#include "FileSystem.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "AccessList.h"
#include "FileShareTable.h"
#include "OdErrorTypes.h"
#include "OsServices.h"
#include "TempFileRegistry.h"

namespace {

bool statOf(const OdString& path, struct stat& info) {
  return !path.isEmpty() && ::stat(path.toUtf8().c_str(), &info) == 0;
}

// fsync of a file or folder by name: 0, or the system's error number (a full disk, a failing
// device). A failure to open it is no failure to sync.
int syncByName(const std::string& nativePath, int flags) {
  const int fd = ::open(nativePath.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return 0;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error == EINVAL ? 0 : error;  // EINVAL: a file system that cannot sync
}

// As many links as the system itself follows before it calls it a loop.
constexpr int kMaxLinkHops = 40;

// The text of the link at path; false when path is no link.
bool readLinkText(const std::string& path, std::string& text) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string folderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

OdResult replaceErrorCode(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
      return eFileAccessErr;
    case ENOSPC:
    case EDQUOT:
    case EIO:
      return eFileWriteError;
    default:
      return eCantOpenFile;
  }
}

// The attributes the file system keeps for the file or folder (FS_IOC_GETFLAGS); 0 where it keeps
// none or cannot be asked.
int attributesOf(const std::string& path, int openFlags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | openFlags);
  if (fd < 0) return 0;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  ::close(fd);
  return flags;
}

}  // namespace

OdPathKind odPathKind(const OdString& path) {
  struct stat info {};
  if (!statOf(path, info)) return OdPathKind::kMissing;
  if (S_ISREG(info.st_mode)) return OdPathKind::kRegularFile;
  if (S_ISDIR(info.st_mode)) return OdPathKind::kDirectory;
  return OdPathKind::kOther;
}

bool odIsSameFile(const OdString& first, const OdString& second) {
  struct stat a {};
  struct stat b {};
  return statOf(first, a) && statOf(second, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

OdString odLinkTarget(const OdString& path) {
  if (path.isEmpty()) return path;
  const std::string given = path.toUtf8();
  std::string current = given;
  std::string text;
  for (int hops = 0; readLinkText(current, text); ++hops) {
    if (hops == kMaxLinkHops || text.empty()) return OdString();
    current = text[0] == '/' ? text : folderOf(current) + text;
  }
  // The name reached must be the file the system opens through the links, or nothing at all.
  struct stat opened {};
  struct stat reached {};
  const bool exists = ::stat(given.c_str(), &opened) == 0;
  const bool found = ::lstat(current.c_str(), &reached) == 0;
  if (exists != found || (exists && (opened.st_dev != reached.st_dev || opened.st_ino != reached.st_ino)))
    return OdString();
  return current == given ? path : OdString(current, CP_UTF_8);
}

OdString odFolderOfPath(const OdString& path) {
  const std::wstring& text = path.wstr();
  const std::wstring::size_type slash = text.find_last_of(L'/');
  return slash == std::wstring::npos ? OdString() : OdString(text.substr(0, slash + 1));
}

namespace {

// The file's access list into list, empty when it has none; false when the system cannot say.
bool readAccessList(const std::string& path, std::vector<char>& list) {
  list.clear();
  for (;;) {
    const ssize_t size = ::getxattr(path.c_str(), kOdAccessListAttribute, nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP;
    list.resize(static_cast<std::size_t>(size));
    const ssize_t read = ::getxattr(path.c_str(), kOdAccessListAttribute, list.data(), list.size());
    if (read >= 0) {
      list.resize(static_cast<std::size_t>(read));
      return true;
    }
    if (errno != ERANGE) {  // ERANGE: the list grew between the two calls
      list.clear();
      return false;
    }
  }
}

// The replaced file's owner and group stay where the process may set them (the superuser always;
// others their own groups), and its permissions carry over, as when it was rewritten in place: its
// access list whole, named users and groups and mask. A scan is no program, so no set-user,
// set-group or sticky bit comes with them.
void takeOwnerAndModeOf(const std::string& replaced, const std::string& source) {
  struct stat info {};
  if (::stat(replaced.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // First, as a change of owner may clear permission bits.
  if (::chown(source.c_str(), info.st_uid, info.st_gid) != 0) (void)::chown(source.c_str(), static_cast<uid_t>(-1), info.st_gid);
  std::vector<char> list;
  const bool known = readAccessList(replaced, list);
  // The list sets the owner, mask and other bits of the mode itself.
  if (!list.empty() && ::setxattr(source.c_str(), kOdAccessListAttribute, list.data(), list.size(), 0) == 0) return;
  // Else no list inherited from the folder may grant more than the replaced file did.
  (void)::removexattr(source.c_str(), kOdAccessListAttribute);
  // A list that cannot be carried gives way to the bits it grants the owner, owning group and
  // others; one that could not be read or is not understood here, to none for the group.
  const mode_t mode = known && list.empty() ? info.st_mode & 0777 : odAccessListModeBits(list).value_or(info.st_mode & 0707);
  ::chmod(source.c_str(), mode);
}

}  // namespace

void odReplaceFile(const OdString& source, const OdString& target) {
  const std::string from = source.toUtf8();
  const std::string to = target.toUtf8();
  takeOwnerAndModeOf(to, from);
  // Data first, then the name: after a crash the target is the old file or the whole new one.
  const int syncError = syncByName(from, O_RDONLY);
  if (syncError != 0) throw OdError_FileException(eFileWriteError, target, odos::systemErrorText(syncError));
  {
    // One step for a stop request: the result is either not yet in place or in place and known so.
    const std::lock_guard<std::mutex> lock(OdFileShareTable::instance().mutex());
    if (::rename(from.c_str(), to.c_str()) != 0) {
      const int error = errno;
      const OdResult code = replaceErrorCode(error);
      // A full disk, a failing device: the kit's message alone would not say what happened.
      throw OdError_FileException(code, target, code == eFileAccessErr ? OdString() : odos::systemErrorText(error));
    }
    odTempFileCommitted(from);
  }
  const OdString folder = odFolderOfPath(target);
  syncByName(folder.isEmpty() ? std::string(".") : folder.toUtf8(), O_RDONLY | O_DIRECTORY);
}

bool odRemoveFile(const OdString& path) {
  if (path.isEmpty() || ::unlink(path.toUtf8().c_str()) != 0) return false;
  odTempFileGone(path);
  return true;
}

bool odRemoveTempFile(const OdString& path) {
  const std::string name = path.toUtf8();
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) return false;
  odTempFileGone(name);
  return true;
}

void odCheckRenameOver(const OdString&, const OdString& target, const OdString& path) {
  const std::string name = target.toUtf8();
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) {
    // A name the system refuses (too long) fails the rename as it fails here.
    if (errno != ENOENT) throw OdError_FileException(replaceErrorCode(errno), path);
    return;
  }
  // An append-only file takes more data but no file in its place (an immutable one is refused as
  // write-protected before).
  if (S_ISREG(info.st_mode) && (attributesOf(name, O_NOFOLLOW) & FS_APPEND_FL) != 0)
    throw OdError_FileException(eFileAccessErr, path, L"the file is append-only: it cannot be replaced");
  // In a folder that keeps files to their owners (the sticky bit), only the file's owner, the
  // folder's and the superuser may rename over a file.
  const std::string folder = folderOf(name);
  struct stat folderInfo {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0 || (folderInfo.st_mode & S_ISVTX) == 0) return;
  const uid_t self = ::geteuid();
  if (self != 0 && info.st_uid != self && folderInfo.st_uid != self) throw OdError_FileException(eFileAccessErr, path);
}

bool odFolderKeepsFiles(const OdString& folder) {
  const std::string name = folder.isEmpty() ? std::string(".") : folder.toUtf8();
  const int flags = attributesOf(name, O_DIRECTORY);
  // An immutable folder, or one the user may not write, takes no file at all: making one says so.
  return (flags & FS_APPEND_FL) != 0 && (flags & FS_IMMUTABLE_FL) == 0 && ::access(name.c_str(), W_OK | X_OK) == 0;
}
