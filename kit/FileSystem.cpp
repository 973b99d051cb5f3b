#include "FileSystem.h"

#include "TempFileRegistry.h"

namespace {

// Longest file name, in bytes of its UTF-8 form, that the file systems we write to accept.
constexpr std::size_t kMaxNameBytes = 255;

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
