#pragma once
// Buffered stream over one open file; the last release flushes and closes it.

#include <cstddef>
#include <memory>

#include "FileHandle.h"
#include "OdStreamBuf.h"

class OdFileStream : public OdStreamBuf {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;

  OdFileStream(OdFileHandle&& handle, const OdString& path);
  ~OdFileStream() override;

  OdString fileName() const override { return m_path; }
  OdUInt64 tell() override { return m_bufStart + m_bufPos; }
  OdUInt64 length() override;
  OdUInt64 seek(OdInt64 offset, OdSeekOrigin origin) override;
  bool isEof() override { return tell() >= length(); }

  OdUInt8 getByte() override;
  void getBytes(void* buffer, OdUInt64 count) override;
  void putByte(OdUInt8 value) override;
  void putBytes(const void* buffer, OdUInt64 count) override;
  void copyDataTo(OdStreamBuf* destination, OdUInt64 sourceStart, OdUInt64 sourceEnd) override;
  void flush() override { flushBuffer(); }

 private:
  void requireRead() const;
  void requireWrite() const;
  void ensureBuffer();
  // Writes the changed bytes of the buffer to the file.
  void flushBuffer();
  // Flushes and empties the buffer, which then starts at position.
  void restartBufferAt(OdUInt64 position);
  void moveTo(OdUInt64 position);
  // Reads up to count bytes at position, fewer only at the end of the file.
  std::size_t readAt(OdUInt8* buffer, std::size_t count, OdUInt64 position);
  void writeAt(const OdUInt8* buffer, std::size_t count, OdUInt64 position);
  void markDirty(std::size_t begin, std::size_t end);
  [[noreturn]] void raiseEndOfFile() const;

  OdFileHandle m_handle;
  OdString m_path;
  std::unique_ptr<OdUInt8[]> m_buffer;
  OdUInt64 m_bufStart = 0;    // file position of the buffer's first byte
  std::size_t m_bufPos = 0;   // current position inside the buffer, never beyond m_bufValid
  std::size_t m_bufValid = 0; // bytes of the buffer that hold file content
  std::size_t m_dirtyBegin = 0;
  std::size_t m_dirtyEnd = 0;  // dirty range empty when m_dirtyEnd <= m_dirtyBegin
};
