/*
 * Windows counterpart of the POSIX reader: opens by a UTF-8 path converted to the system form,
 * refuses directories and anything that is not a disk file, records the size, and reads at
 * offsets. The handle allows others to keep reading and writing the file. Reads are split into
 * chunks of at most kLargestRead bytes.
 */
#include "LasFile.h"

#include <algorithm>

#include "SystemPath.h"

namespace las {

namespace {

// ReadFile takes a 32-bit count.
constexpr size_t kLargestRead = size_t{1} << 30;

HANDLE handleOf(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

bool LasFile::open(const std::string& path, std::string& error) {
  close();
  const std::wstring systemPath = SystemPathFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(systemPath.c_str());
  // Checked before opening so that a directory gets its own message. If the attributes cannot be
  // read, CreateFileW below reports the error.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = "cannot open file (it is a directory)";
    return false;
  }
  const HANDLE handle = CreateFileW(systemPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot open file (" + SystemErrorText(GetLastError()) + ")";
    return false;
  }
  LARGE_INTEGER size{};
  // GetFileType refuses pipes, consoles and character devices. The handle is closed before
  // returning.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    error = "cannot open file (not a regular file)";
    CloseHandle(handle);
    return false;
  }
  file_ = reinterpret_cast<intptr_t>(handle);
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

void LasFile::close() {
  if (file_ != kNoFile) CloseHandle(handleOf(file_));
  file_ = kNoFile;
  size_ = 0;
}

// Asks for the size again, so growth since open is seen; size_ is not updated.
bool LasFile::sizeNow(uint64_t& bytes) const {
  LARGE_INTEGER size{};
  if (file_ == kNoFile || !GetFileSizeEx(handleOf(file_), &size)) return false;
  bytes = static_cast<uint64_t>(size.QuadPart);
  return true;
}

int64_t LasFile::readAt(uint64_t offset, void* buffer, size_t n, std::string& error) const {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset + done);
    where.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    // The offset goes into the OVERLAPPED as low and high 32-bit halves, and each call reads at
    // most 1 GiB.
    if (!ReadFile(handleOf(file_), out + done, static_cast<DWORD>(std::min(n - done, kLargestRead)), &got, &where)) {
      const DWORD code = GetLastError();
      // At end of file the loop stops and returns the shorter count instead of -1.
      if (code == ERROR_HANDLE_EOF) break;
      error = "read error (" + SystemErrorText(code) + ")";
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

}  // namespace las
