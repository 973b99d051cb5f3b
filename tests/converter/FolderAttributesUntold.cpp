// Loaded into the converter program ahead of the C library (LD_PRELOAD) by the tests of folders
// that keep the files made in them: no folder's attributes can be read, as on a file system that
// keeps none, so that only a trial file can tell.

#include <dlfcn.h>
#include <linux/fs.h>

#include <cerrno>
#include <cstdarg>

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list rest;
  va_start(rest, request);
  void* const argument = va_arg(rest, void*);
  va_end(rest);
  if (request == FS_IOC_GETFLAGS) {
    errno = ENOTTY;
    return -1;
  }
  static const auto real = reinterpret_cast<int (*)(int, unsigned long, void*)>(::dlsym(RTLD_NEXT, "ioctl"));
  return real(fd, request, argument);
}
