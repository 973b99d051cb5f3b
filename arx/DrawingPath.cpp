/*
 * Builds the drawing path from the scan path by slicing the string alone; the file system is never
 * consulted.
 */
#include "DrawingPath.h"

std::optional<std::wstring> DrawingPathBesideRcs(const std::wstring& rcsPath) {
  size_t split = rcsPath.rfind(L'/');
  if (split == std::wstring::npos) split = rcsPath.rfind(L'\\');
  const bool hasFolder = split != std::wstring::npos;
  const std::wstring name = hasFolder ? rcsPath.substr(split + 1) : rcsPath;
  // Without any '.', rfind gives npos and the whole name is the stem, so "scan" gives "scan.dwg".
  const std::wstring stem = name.substr(0, name.rfind(L'.'));
  if (stem.empty()) return std::nullopt;
  const std::wstring drawing = stem + L".dwg";
  return hasFolder ? rcsPath.substr(0, split) + L"/" + drawing : drawing;
}
