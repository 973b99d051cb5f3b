#pragma once
// The host's stand-in for a drawing file: a UTF-8 text file naming the
// drawing format and listing the model-space entities, one line each:
//
//   ACADHOST DRAWING
//   format AC1024
//   entity AcDbPointCloudEx 0,0,0 1 0 /data/site.rcs
//   end

#include <optional>
#include <string>
#include <vector>

#include "AcTypes.h"

namespace acadhost {

constexpr const char* kDrawingFileMagic = "ACADHOST DRAWING";

struct DrawingFileEntity {
  std::wstring className;
  std::wstring fields;
};

// The format tag of a supported drawing format, e.g. "AC1024" for 2010.
std::optional<std::string> drawingFormatTag(AcDb::AcDbDwgVersion version);

// Writes the whole file; on failure returns false and says what went wrong in error.
bool writeDrawingFile(const std::string& path, const std::string& formatTag,
                      const std::vector<DrawingFileEntity>& entities, std::string& error);

}  // namespace acadhost
