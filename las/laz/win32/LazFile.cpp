/*
 * Opens a file by its UTF-8 path for positioned reads and records its size at open time. The
 * handle lets others read and write the file at the same time. readUpTo reads at an explicit
 * offset in chunks of at most kLargestRead bytes.
 */
#include "LazFile.h"

#include <algorithm>

#include "LazPointReader.h"
#include "SystemPath.h"

namespace laz {

namespace {

// ReadFile takes a 32-bit count.
constexpr size_t kLargestRead = size_t{1} << 30;

// file_ keeps the HANDLE as an integer, so the handle is converted back here.
HANDLE handleOf(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

LazError systemError(const std::string& path, const char* what) {
  return LazError(path + ": " + what + ": " + SystemErrorText(GetLastError()));
}

}  // namespace

LazFile::LazFile(const std::string& path) {
  const HANDLE handle = CreateFileW(SystemPathFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw systemError(path, "cannot open");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) {
    // The error is built before CloseHandle, so GetLastError still reports the size query.
    const LazError error = systemError(path, "cannot read the file size");
    CloseHandle(handle);
    throw error;
  }
  file_ = reinterpret_cast<intptr_t>(handle);
  size_ = static_cast<uint64_t>(size.QuadPart);
}

LazFile::~LazFile() {
  if (file_ != kNoFile) CloseHandle(handleOf(file_));
}

// Positioned reads on one handle, so that several threads may read at once.
bool LazFile::readUpTo(uint64_t offset, size_t n, uint8_t* into, size_t& got, std::string& problem) const {
  got = 0;
  while (got < n) {
    // The 64-bit position is split into low and high halves: 0x100000010 gives Offset 0x10 and
    // OffsetHigh 1.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset + got);
    where.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD read = 0;
    // Each call asks for at most 1 GiB, so a larger n takes several turns of the loop.
    if (!ReadFile(handleOf(file_), into + got, static_cast<DWORD>(std::min(n - got, kLargestRead)), &read, &where)) {
      const DWORD code = GetLastError();
      // A read at or past the end is not an error: the call returns true with got below n.
      if (code == ERROR_HANDLE_EOF) break;
      problem = "read error (" + SystemErrorText(code) + ")";
      return false;
    }
    if (read == 0) break;
    got += read;
  }
  return true;
}

}  // namespace laz
