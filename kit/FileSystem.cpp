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

// The folder as a message names it: without its closing separator, the current one as ".".
OdString shownFolder(const OdString& folder) {
  const std::wstring& text = folder.wstr();
  if (text.empty()) return OdString(L".");
  const bool closed = text.back() == L'/' || text.back() == L'\\';
  if (!closed || text.size() == 1 || text[text.size() - 2] == L':') return folder;
  return OdString(text.substr(0, text.size() - 1));
}

OdError_FileException keepsFiles(const OdString& path, const OdString& folder) {
  return OdError_FileException(
      eFileAccessErr, path, L"files in the folder \"" + shownFolder(folder) + L"\" can be made but not removed or renamed");
}

// Removes a trial file, if it was made, and strikes its name off once it is gone; false when it
// stays, still listed, so that the run's end names it.
bool trialGone(const OdString& trial) {
  if (odPathKind(trial) != OdPathKind::kMissing) return odRemoveTempFile(trial);
  odTempFileGone(trial);
  return true;
}

// Makes the file that will replace target, as the writer will make it, and tries the rename's
// rights over target with it while it is there: the folder's existence and rights, and the name,
// are the system's to judge. The file goes when its handle closes, unless the folder keeps it.
void tryFileBeside(const OdString& target, const OdString& path) {
  OdStaticRxObject<ExSystemServices> services;
  const OdString trial = odReplacementPathFor(target, services.createGuidString());
  try {
    const OdFileHandle made = OdFileHandle::open(trial, kFileWrite | kFileDeleteOnClose, kShareNone, kCreateNew);
    odCheckRenameOver(trial, target, path);
  } catch (const OdError_FileNotFound&) {
    trialGone(trial);
    throw OdError_FileNotFound(path);
  } catch (const OdError_FileException& error) {
    trialGone(trial);  // made, should the system refuse only what follows the making
    throw OdError_FileException(error.code(), path, error.reason());
  }
  if (!trialGone(trial)) throw keepsFiles(path, odFolderOfPath(target));
}

// Makes a scratch file in folder as the run makes its own and removes it as the run does: false
// when it stays. None made is no answer: the run's first scratch file then says why.
bool scratchFileGoes(const OdString& folder) {
  OdStaticRxObject<ExSystemServices> services;
  const OdString trial = folder + services.createGuidString();
  odTempFileNamed(trial);
  try {
    const OdFileHandle made = OdFileHandle::open(trial, kFileWrite, kShareNone, kCreateNew);
  } catch (const OdError&) {
  }
  return trialGone(trial);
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
  // Said by the folder where the system tells, so that no trial file is left there.
  const OdString folder = odFolderOfPath(target);
  if (odFolderKeepsFiles(folder)) throw keepsFiles(path, folder);
  tryFileBeside(target, path);
  return target;
}

OdError odTemporaryFolderMissing() {
  const OdString named = odos::namedTemporaryFolder();
  if (named.isEmpty()) return OdError(L"The system temporary folder is missing: no temporary file can be made");
  return OdError(L"The system temporary folder \"" + named + L"\" is missing: no temporary file can be made");
}

void odCheckTemporaryFolder(const OdString& folder) {
  if (folder.isEmpty()) throw odTemporaryFolderMissing();
  if (odFolderKeepsFiles(folder) || !scratchFileGoes(folder))
    throw OdError_FileException(eFileAccessErr, shownFolder(folder),
                                L"files made in this temporary folder cannot be removed; set " +
                                    odos::temporaryFolderSetting() + L" to another folder");
}
