#pragma once
// An open file of the system, read and written at explicit positions; closing it may
// delete the file. One implementation per platform.

#include <cstddef>
#include <memory>

#include "OdString.h"
#include "OdTypes.h"

class OdFileHandle {
 public:
  // Opens with the kit's access, share and creation codes, as the system services promise.
  static OdFileHandle open(const OdString& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation);

  OdFileHandle(OdFileHandle&& other) noexcept;
  OdFileHandle& operator=(OdFileHandle&&) = delete;
  OdFileHandle(const OdFileHandle&) = delete;
  OdFileHandle& operator=(const OdFileHandle&) = delete;
  ~OdFileHandle();

  bool canRead() const { return m_canRead; }
  bool canWrite() const { return m_canWrite; }

  // The file's size in bytes; false when the system cannot tell.
  bool size(OdUInt64& bytes) const;
  // Reads up to count bytes at position, fewer only at the end of the file; -1 on failure, with
  // the system's reason in reason.
  OdInt64 readAt(void* buffer, std::size_t count, OdUInt64 position, OdString& reason) const;
  // Writes all count bytes at position; false on failure (a full disk, a file size limit), with
  // the system's reason in reason.
  bool writeAt(const void* buffer, std::size_t count, OdUInt64 position, OdString& reason) const;

 private:
  struct Native;
  OdFileHandle(std::unique_ptr<Native> native, bool canRead, bool canWrite);

  std::unique_ptr<Native> m_native;
  bool m_canRead;
  bool m_canWrite;
};

// The checked meaning of the kit's codes, shared by every platform's open.
struct OdFileOpenRequest {
  bool read;
  bool write;
  bool deleteOnClose;
  OdUInt32 share;  // one of the OdFileShare codes
  OdUInt32 creation;
};

// Raises OdError_FileException (eNoFileName, eCantOpenFile, eFileAccessErr) for a request
// no system could satisfy: no path, an unknown share or creation code, truncation without write.
OdFileOpenRequest odCheckOpenRequest(const OdString& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation);
