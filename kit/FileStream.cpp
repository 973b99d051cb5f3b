/*
 * Reads and writes a file through one lazily allocated buffer that covers the file from
 * m_bufStart, so tell is m_bufStart plus m_bufPos. Writes change the buffer and widen a dirty
 * range. flushBuffer writes that range back when the buffer moves, on flush and in the destructor.
 * Requests of kBufferSize bytes or more go straight to the file once pending bytes are flushed,
 * and handle failures become OdError_FileException with the system's reason.
 */
#include "FileStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "OdErrorTypes.h"

namespace {

constexpr std::size_t kCopyChunk = 1024 * 1024;

}  // namespace

OdFileStream::OdFileStream(OdFileHandle&& handle, const OdString& path) : m_handle(std::move(handle)), m_path(path) {}

OdFileStream::~OdFileStream() {
  try {
    flushBuffer();
  } catch (...) {  // a destructor cannot report; writes fail loudly while the stream is in use
  }
}

void OdFileStream::requireRead() const {
  if (!m_handle.canRead()) throw OdError_FileException(eFileAccessErr, m_path);
}

void OdFileStream::requireWrite() const {
  if (!m_handle.canWrite()) throw OdError_FileException(eFileAccessErr, m_path);
}

void OdFileStream::raiseEndOfFile() const { throw OdError(eEndOfFile); }

void OdFileStream::ensureBuffer() {
  if (!m_buffer) m_buffer.reset(new OdUInt8[kBufferSize]);
}

OdUInt64 OdFileStream::length() {
  OdUInt64 onDisk = 0;
  if (!m_handle.size(onDisk)) throw OdError_FileException(eFileReadError, m_path);
  // Buffered writes past the end are not on disk yet: a 100-byte file with a buffer at 90 holding
  // 20 bytes reports 110.
  return std::max<OdUInt64>(onDisk, m_bufStart + m_bufValid);
}

OdUInt64 OdFileStream::seek(OdInt64 offset, OdSeekOrigin origin) {
  OdInt64 base = 0;
  switch (origin) {
    case kSeekFromStart: base = 0; break;
    case kSeekFromCurrent: base = static_cast<OdInt64>(tell()); break;
    case kSeekFromEnd: base = static_cast<OdInt64>(length()); break;
    default: throw OdError_FileException(eInvalidInput, m_path);
  }
  const OdInt64 target = base + offset;
  // Only a position before the start is refused; one past the end is allowed.
  if (target < 0) throw OdError_FileException(eInvalidInput, m_path);
  moveTo(static_cast<OdUInt64>(target));
  return static_cast<OdUInt64>(target);
}

void OdFileStream::moveTo(OdUInt64 position) {
  // The buffer's end counts as inside: with bufStart 1000 and 500 valid bytes, 1500 keeps the
  // buffer but 1501 restarts it. This keeps m_bufPos from passing m_bufValid.
  if (position >= m_bufStart && position - m_bufStart <= m_bufValid) {
    m_bufPos = static_cast<std::size_t>(position - m_bufStart);
    return;
  }
  restartBufferAt(position);
}

void OdFileStream::markDirty(std::size_t begin, std::size_t end) {
  // One range covers all changes and takes in any bytes between two writes; those bytes lie below
  // m_bufValid and hold buffered content.
  if (m_dirtyEnd <= m_dirtyBegin) {
    m_dirtyBegin = begin;
    m_dirtyEnd = end;
  } else {
    m_dirtyBegin = std::min(m_dirtyBegin, begin);
    m_dirtyEnd = std::max(m_dirtyEnd, end);
  }
}

void OdFileStream::flushBuffer() {
  if (m_dirtyEnd <= m_dirtyBegin) return;
  const std::size_t begin = m_dirtyBegin;
  const std::size_t end = m_dirtyEnd;
  // The range is cleared before writing, so a write that throws is not tried again by the
  // destructor's flush.
  m_dirtyBegin = m_dirtyEnd = 0;
  writeAt(m_buffer.get() + begin, end - begin, m_bufStart + begin);
}

void OdFileStream::restartBufferAt(OdUInt64 position) {
  flushBuffer();
  m_bufStart = position;
  m_bufPos = 0;
  m_bufValid = 0;
}

std::size_t OdFileStream::readAt(OdUInt8* buffer, std::size_t count, OdUInt64 position) {
  OdString reason;
  const OdInt64 got = m_handle.readAt(buffer, count, position, reason);
  if (got < 0) throw OdError_FileException(eFileReadError, m_path, reason);
  return static_cast<std::size_t>(got);
}

void OdFileStream::writeAt(const OdUInt8* buffer, std::size_t count, OdUInt64 position) {
  OdString reason;
  if (!m_handle.writeAt(buffer, count, position, reason)) throw OdError_FileException(eFileWriteError, m_path, reason);
}

OdUInt8 OdFileStream::getByte() {
  // The fast path needs no file call; anything else goes through getBytes, which checks rights and
  // refills.
  if (m_bufPos < m_bufValid && m_handle.canRead()) return m_buffer[m_bufPos++];
  OdUInt8 value = 0;
  getBytes(&value, 1);
  return value;
}

void OdFileStream::getBytes(void* buffer, OdUInt64 count) {
  requireRead();
  auto* out = static_cast<OdUInt8*>(buffer);
  while (count > 0) {
    const std::size_t available = m_bufValid - m_bufPos;
    if (available > 0) {
      // For example, with 10 bytes asked and 4 buffered, 4 are copied, the buffer is refilled and
      // the loop copies the other 6.
      const std::size_t take = static_cast<std::size_t>(std::min<OdUInt64>(available, count));
      std::memcpy(out, m_buffer.get() + m_bufPos, take);
      m_bufPos += take;
      out += take;
      count -= take;
      continue;
    }
    const OdUInt64 position = tell();
    if (count >= kBufferSize) {
      // Large reads bypass the buffer.
      restartBufferAt(position);
      const std::size_t got = readAt(out, static_cast<std::size_t>(count), position);
      // The buffer is left empty at the end of the bytes read, so tell moves past them, also
      // before a short read raises end of file.
      m_bufStart = position + got;
      if (got < count) raiseEndOfFile();
      return;
    }
    restartBufferAt(position);
    ensureBuffer();
    m_bufValid = readAt(m_buffer.get(), kBufferSize, position);
    if (m_bufValid == 0) raiseEndOfFile();
  }
}

void OdFileStream::putByte(OdUInt8 value) {
  // Works only once getBytes or putBytes has allocated the buffer and it has room.
  if (m_buffer && m_bufPos < kBufferSize && m_handle.canWrite()) {
    m_buffer[m_bufPos] = value;
    markDirty(m_bufPos, m_bufPos + 1);
    ++m_bufPos;
    m_bufValid = std::max(m_bufValid, m_bufPos);
    return;
  }
  putBytes(&value, 1);
}

void OdFileStream::putBytes(const void* buffer, OdUInt64 count) {
  requireWrite();
  const auto* in = static_cast<const OdUInt8*>(buffer);
  if (count >= kBufferSize) {
    // Large writes bypass the buffer.
    const OdUInt64 position = tell();
    // Flushing first keeps pending buffered bytes from landing later on top of this write.
    restartBufferAt(position);
    writeAt(in, static_cast<std::size_t>(count), position);
    m_bufStart = position + count;
    return;
  }
  ensureBuffer();
  while (count > 0) {
    // A full buffer is flushed and started afresh at the next file position.
    if (m_bufPos == kBufferSize) restartBufferAt(tell());
    const std::size_t take = static_cast<std::size_t>(std::min<OdUInt64>(kBufferSize - m_bufPos, count));
    std::memcpy(m_buffer.get() + m_bufPos, in, take);
    markDirty(m_bufPos, m_bufPos + take);
    m_bufPos += take;
    m_bufValid = std::max(m_bufValid, m_bufPos);
    in += take;
    count -= take;
  }
}

void OdFileStream::copyDataTo(OdStreamBuf* destination, OdUInt64 sourceStart, OdUInt64 sourceEnd) {
  if (!destination || destination == this || sourceEnd < sourceStart) {
    throw OdError_FileException(eInvalidInput, m_path);
  }
  const OdUInt64 saved = tell();
  moveTo(sourceStart);
  // The chunk is at most 1 MB, and an empty range gives an empty chunk and no copy. A range past
  // the file's end raises end of file from getBytes.
  std::vector<OdUInt8> chunk(static_cast<std::size_t>(std::min<OdUInt64>(kCopyChunk, sourceEnd - sourceStart)));
  OdUInt64 remaining = sourceEnd - sourceStart;
  while (remaining > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<OdUInt64>(chunk.size(), remaining));
    getBytes(chunk.data(), take);
    destination->putBytes(chunk.data(), take);
    remaining -= take;
  }
  moveTo(saved);
}
