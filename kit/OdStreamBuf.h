#pragma once
// Reference-counted byte stream with a position, as files are handed out by the kit.

#include "OdSmartPtr.h"
#include "OdTypes.h"

enum OdSeekOrigin {
  kSeekFromStart = 0,
  kSeekFromCurrent = 1,
  kSeekFromEnd = 2
};

class OdStreamBuf : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdStreamBuf);

  virtual OdString fileName() const = 0;
  virtual OdUInt64 tell() = 0;
  virtual OdUInt64 length() = 0;
  // Moves the position and returns it; a position before the start raises OdError(eInvalidInput).
  virtual OdUInt64 seek(OdInt64 offset, OdSeekOrigin origin) = 0;
  virtual bool isEof() = 0;

  // Reads raise OdError(eEndOfFile) "Unexpected end of file" when the stream ends first.
  virtual OdUInt8 getByte() = 0;
  virtual void getBytes(void* buffer, OdUInt64 count) = 0;
  virtual void putByte(OdUInt8 value) = 0;
  virtual void putBytes(const void* buffer, OdUInt64 count) = 0;

  // Copies the bytes [sourceStart, sourceEnd) of this stream to destination at its position;
  // this stream's position is left where it was.
  virtual void copyDataTo(OdStreamBuf* destination, OdUInt64 sourceStart, OdUInt64 sourceEnd) = 0;

  // Writes out whatever the stream still buffers; a failure raises. Releasing the last
  // reference writes it too, but can no longer report a failure, so writers call this first.
  virtual void flush() {}
};

typedef OdSmartPtr<OdStreamBuf> OdStreamBufPtr;
