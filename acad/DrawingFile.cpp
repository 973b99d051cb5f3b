/*
 * Maps supported drawing versions to their format tags and writes the host's text drawing file in
 * the layout its header shows.
 */
#include "DrawingFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "HostText.h"

namespace acadhost {

std::optional<std::string> drawingFormatTag(AcDb::AcDbDwgVersion version) {
  switch (version) {
    case AcDb::kDHL_2010:
      return std::string("AC1024");
    case AcDb::kDHL_2013:
      return std::string("AC1027");
    case AcDb::kDHL_2018:
      return std::string("AC1032");
  }
  // Any other version yields nullopt, so the caller can refuse to save.
  return std::nullopt;
}

bool writeDrawingFile(const std::string& path, const std::string& formatTag,
                      const std::vector<DrawingFileEntity>& entities, std::string& error) {
  // trunc replaces any existing file at the path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    // errno here comes from the failed open.
    error = "cannot create drawing file " + path + ": " + std::strerror(errno);
    return false;
  }
  out << kDrawingFileMagic << '\n' << "format " << formatTag << '\n';
  for (const DrawingFileEntity& e : entities) {
    // Each entity becomes one line: the class name, one blank, then its field text.
    out << "entity " << narrowText(e.className) << ' ' << narrowText(e.fields) << '\n';
  }
  out << "end\n";
  // Flushing before the check makes buffered write errors show up in the stream state.
  out.flush();
  if (!out) {
    error = "cannot write drawing file " + path;
    return false;
  }
  return true;
}

}  // namespace acadhost
