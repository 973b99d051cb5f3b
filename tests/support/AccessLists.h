#pragma once
// POSIX access lists written and read as the system keeps them, in extended attributes, so that a
// test needs no tool of its own to give a file or folder one. Linux only.

#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "AccessList.h"

namespace vxtest {

// The id of the entries that name nobody.
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

struct AccessEntry {
  OdAccessListTag tag;
  std::uint16_t permissions;
  std::uint32_t id = kNoId;
};

// The stored form of a list, the entries in the order given (the system wants them by tag, then id).
inline std::vector<char> accessListBlob(std::initializer_list<AccessEntry> entries,
                                        std::uint32_t version = kOdAccessListVersion) {
  std::vector<char> blob;
  const auto put = [&blob](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) blob.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  put(version, 4);
  for (const AccessEntry& entry : entries) {
    put(static_cast<std::uint16_t>(entry.tag), 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return blob;
}

// 0 when the list was set, else the system's error (EOPNOTSUPP where the file system keeps none).
inline int setAccessList(const std::string& path, const std::vector<char>& blob,
                         const char* attribute = kOdAccessListAttribute) {
  return ::setxattr(path.c_str(), attribute, blob.data(), blob.size(), 0) == 0 ? 0 : errno;
}

// The stored list; empty when the file has none.
inline std::vector<char> accessListOf(const std::string& path, const char* attribute = kOdAccessListAttribute) {
  std::vector<char> blob(1024);
  const ssize_t size = ::getxattr(path.c_str(), attribute, blob.data(), blob.size());
  blob.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return blob;
}

}  // namespace vxtest
