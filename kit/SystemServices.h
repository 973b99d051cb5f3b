#pragma once
// Services of the host system: files, the temporary folder and GUIDs.

#include "OdStreamBuf.h"
#include "OdTypes.h"

// Access bits of createFile; combine with |.
enum OdFileAccess : OdUInt32 {
  kFileRead = 0x80000000u,
  kFileWrite = 0x40000000u,
  // Removes the file when its last handle closes; alone, opens the file only to delete it.
  kFileDeleteOnClose = 0x10000000u
};

// Which access other handles on the same file may have meanwhile.
enum OdFileShare : OdUInt32 {
  kShareNone = 0x10,
  kShareRead = 0x20,
  kShareWrite = 0x30,
  kShareReadWrite = 0x40
};

enum OdFileCreation : OdUInt32 {
  kCreateNew = 1,         // fails when the file exists
  kCreateAlways = 2,      // an existing file is emptied
  kOpenExisting = 3,      // fails when the file is missing
  kOpenAlways = 4,        // creates the file when missing
  kTruncateExisting = 5   // fails when missing; empties it; needs write access
};

// 16 bytes in the usual GUID layout.
struct OdGUID {
  OdUInt32 data1;
  OdUInt16 data2;
  OdUInt16 data3;
  OdUInt8 data4[8];
};
static_assert(sizeof(OdGUID) == 16, "a GUID is 16 bytes");

class OdRxSystemServices : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdRxSystemServices);

  // A stream with one reference. A missing file raises OdError_FileNotFound; other failures
  // raise OdError_FileException with eNoFileName, eFileAccessErr, eFileSharingViolation
  // or eCantOpenFile.
  virtual OdStreamBufPtr createFile(const OdString& path, OdUInt32 access, OdUInt32 share,
                                    OdUInt32 creation) = 0;
  virtual bool accessFile(const OdString& path, OdUInt32 access) = 0;
  // The system temporary folder with a trailing separator; empty when there is none.
  virtual OdString getTempPath() = 0;
  virtual OdGUID createGuid() = 0;
  // A new GUID in lower case, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x".
  virtual OdString createGuidString() = 0;
};
