/*
 * Maps a file read-only through a file mapping object and a view of it. The file and mapping
 * handles close when the constructor ends, whether it returns or throws. The destructor unmaps the
 * view.
 */
#include "MappedFile.h"

#include "LazPointReader.h"
#include "SystemPath.h"

namespace laz {

namespace {

// Owns one HANDLE and closes it once. It treats both null and INVALID_HANDLE_VALUE as no handle,
// since CreateFileW fails with the second and CreateFileMappingW with the first.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

LazError systemError(const std::string& path, const char* what) {
  return LazError(path + ": " + what + ": " + SystemErrorText(GetLastError()));
}

}  // namespace

MappedFile::MappedFile(const std::string& path) {
  const Handle file(CreateFileW(SystemPathFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) throw systemError(path, "cannot open");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) throw systemError(path, "cannot read the file size");
  size_ = static_cast<uint64_t>(size.QuadPart);
  if (size_ == 0) return;  // an empty file cannot be mapped
  // The view keeps the mapping alive after both handles are closed.
  const Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.valid()) throw systemError(path, "cannot map");
  // Offset 0 and length 0 give a view of the whole mapping.
  const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) throw systemError(path, "cannot map");
  data_ = static_cast<const uint8_t*>(view);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
}

}  // namespace laz
