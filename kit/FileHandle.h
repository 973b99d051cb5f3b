#pragma once
// An open file descriptor registered in the share table; closing it may delete the file.

#include "FileShareTable.h"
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

  int fd() const { return m_fd; }
  bool canRead() const { return m_canRead; }
  bool canWrite() const { return m_canWrite; }

 private:
  OdFileHandle(int fd, const OdFileIdentity& identity, OdUInt64 token, bool canRead, bool canWrite);
  // With the share table's mutex held.
  void closeLocked() noexcept;

  int m_fd;
  OdFileIdentity m_identity;
  OdUInt64 m_token;
  bool m_canRead;
  bool m_canWrite;
};
