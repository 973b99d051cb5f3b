#pragma once
// A folder or file given the append-only attribute while the object lives: files can be made in
// the folder but neither removed nor renamed, and the file takes more data but nothing in its
// place, by the superuser too. Setting it takes the superuser and a file system that keeps the
// attribute; the attribute goes again with the object, or the test's folder could not be removed.
// Linux only.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vxtest {

class AppendOnlyAttribute {
 public:
  explicit AppendOnlyAttribute(const std::string& path) : m_path(path) {
    if (change(FS_APPEND_FL, 0)) {
      m_set = true;
      return;
    }
    const int error = errno;
    m_whyNot = error == EPERM ? "making a file or folder append-only takes the superuser"
                              : "the file system of " + path + " keeps no append-only attribute (" +
                                    std::strerror(error) + ")";
  }
  ~AppendOnlyAttribute() {
    if (m_set) change(0, FS_APPEND_FL);
  }
  AppendOnlyAttribute(const AppendOnlyAttribute&) = delete;
  AppendOnlyAttribute& operator=(const AppendOnlyAttribute&) = delete;

  bool set() const { return m_set; }
  const std::string& whyNot() const { return m_whyNot; }

 private:
  bool change(int add, int remove) const {
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool changed = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (changed) {
      flags = (flags | add) & ~remove;
      changed = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return changed;
  }

  std::string m_path;
  bool m_set = false;
  std::string m_whyNot;
};

}  // namespace vxtest
