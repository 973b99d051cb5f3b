/*
 * Serves the kit's file, temporary-folder and GUID requests from the operating-system helpers.
 * createFile opens a handle and moves it into a reference-counted buffered stream that then owns
 * it. A GUID is built from 16 random bytes and then formatted as text.
 */
#include "ExSystemServices.h"

#include "FileHandle.h"
#include "FileStream.h"
#include "OdErrorTypes.h"
#include "OsServices.h"
#include "RxObjectImpl.h"

OdStreamBufPtr ExSystemServices::createFile(const OdString& path, OdUInt32 access, OdUInt32 share,
                                            OdUInt32 creation) {
  OdFileHandle handle = OdFileHandle::open(path, access, share, creation);
  // The stream takes the handle over, so the file closes with the stream.
  return OdRxObjectImpl<OdFileStream>::createObject(std::move(handle), path);
}

bool ExSystemServices::accessFile(const OdString& path, OdUInt32 access) {
  return odos::fileAccessible(path, access);
}

OdString ExSystemServices::getTempPath() { return odos::temporaryFolder(); }

OdGUID ExSystemServices::createGuid() {
  OdUInt8 bytes[16];
  odos::fillRandom(bytes, sizeof bytes);
  OdGUID guid{};
  // Bytes are assembled low byte first: 01 02 03 04 give data1 0x04030201.
  guid.data1 = static_cast<OdUInt32>(bytes[0]) | static_cast<OdUInt32>(bytes[1]) << 8 |
               static_cast<OdUInt32>(bytes[2]) << 16 | static_cast<OdUInt32>(bytes[3]) << 24;
  guid.data2 = static_cast<OdUInt16>(bytes[4] | bytes[5] << 8);
  // Version 4 (random) in the top nibble of data3, variant 10xx in the first byte of data4.
  guid.data3 = static_cast<OdUInt16>(((bytes[6] | bytes[7] << 8) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) guid.data4[i] = bytes[8 + i];
  // Keeping the low six bits and setting 0x80 turns 0xFF into 0xBF.
  guid.data4[0] = static_cast<OdUInt8>((guid.data4[0] & 0x3F) | 0x80);
  return guid;
}

OdString ExSystemServices::createGuidString() { return odrxGuidToString(createGuid()); }

OdString odrxGuidToString(const OdGUID& guid) {
  // Lowercase hex in groups of 8-4-4-4-12 digits, with data4's first two bytes forming the fourth
  // group.
  return OdString::format(L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(guid.data1),
                          static_cast<unsigned>(guid.data2), static_cast<unsigned>(guid.data3),
                          static_cast<unsigned>(guid.data4[0]), static_cast<unsigned>(guid.data4[1]),
                          static_cast<unsigned>(guid.data4[2]), static_cast<unsigned>(guid.data4[3]),
                          static_cast<unsigned>(guid.data4[4]), static_cast<unsigned>(guid.data4[5]),
                          static_cast<unsigned>(guid.data4[6]), static_cast<unsigned>(guid.data4[7]));
}
