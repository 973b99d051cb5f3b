#include "FileSystem.h"

#include "ExSystemServices.h"
#include "FileHandle.h"
#include "OdErrorTypes.h"
#include "OsServices.h"
#include "RxObjectImpl.h"
#include "TempFileRegistry.h"

namespace {

// Longest file name, in bytes of its UTF-8 form, that the file systems we write to accept.
constexpr std::size_t kMaxNameBytes = 255;

// Makes the file that will replace target, as the writer will make it, and tries the rename's
// rights over target with it while it is there: the folder's existence and rights, and the name,
// are the system's to judge. The file goes when its handle closes.
void tryFileBeside(const OdString& target, const OdString& path) {
  OdStaticRxObject<ExSystemServices> services;
  const OdString trial = odReplacementPathFor(target, services.createGuidString());
  try {
    const OdFileHandle made = OdFileHandle::open(trial, kFileWrite | kFileDeleteOnClose, kShareNone, kCreateNew);
    odCheckRenameOver(trial, target, path);
  } catch (const OdError_FileNotFound&) {
    odTempFileGone(trial);
    throw OdError_FileNotFound(path);
  } catch (const OdError_FileException& error) {
    odRemoveFile(trial);  // made, should the system refuse only what follows the making
    odTempFileGone(trial);
    throw OdError_FileException(error.code(), path, error.reason());
  }
  odTempFileGone(trial);
}

}  // namespace

OdString odReplacementPathFor(const OdString& path, const OdString& unique) {
  const OdString folder = odFolderOfPath(path);
  const OdString suffix = L"." + unique + L".tmp";
  const OdString name(path.wstr().substr(static_cast<std::size_t>(folder.getLength())));
  const OdString replacement =
      (name + suffix).toUtf8().size() <= kMaxNameBytes ? path + suffix : folder + unique + L".tmp";
  odTempFileNamed(replacement, OdTempFileKind::kReplacement);
  return replacement;
}

OdString odCheckReplaceable(const OdString& path) {
  // In the order the write meets them, so that each says what the write would have said.
  const OdString target = odLinkTarget(path);
  if (target.isEmpty()) throw OdError_FileException(eFileAccessErr, path);
  // A write-protected output stays as it is, as when the scan was written into it in place.
  if (odPathKind(target) != OdPathKind::kMissing && !odos::fileAccessible(target, kFileWrite))
    throw OdError_FileException(eFileAccessErr, path);
  tryFileBeside(target, path);
  return target;
}
