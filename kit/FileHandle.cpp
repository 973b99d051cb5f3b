/*
 * Checks the kit's open codes and turns them into flags before any platform opens a file.
 */
#include "FileHandle.h"

#include "OdErrorTypes.h"
#include "SystemServices.h"

OdFileOpenRequest odCheckOpenRequest(const OdString& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation) {
  if (path.isEmpty()) throw OdError_FileException(eNoFileName, path);
  // Any creation value from kCreateNew through kTruncateExisting passes.
  if (creation < kCreateNew || creation > kTruncateExisting) throw OdError_FileException(eCantOpenFile, path);
  if (share != kShareNone && share != kShareRead && share != kShareWrite && share != kShareReadWrite)
    throw OdError_FileException(eCantOpenFile, path);
  // Access bits other than read, write and delete-on-close are ignored.
  const OdFileOpenRequest request{(access & kFileRead) != 0, (access & kFileWrite) != 0,
                                  (access & kFileDeleteOnClose) != 0, share, creation};
  if (creation == kTruncateExisting && !request.write) throw OdError_FileException(eFileAccessErr, path);
  return request;
}
