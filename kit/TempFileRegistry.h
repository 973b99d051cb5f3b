#pragma once
// The temporary files of this run that may exist, so that a run told to stop can remove them:
// a name is entered before its file is made and struck off once the file is gone. Off until
// odTrackTempFiles is called, so that runs nobody can stop keep no list.

#include <string>
#include <vector>

#include "OdString.h"

void odTrackTempFiles();

void odTempFileNamed(const OdString& path);

// The name in the system's narrow form (UTF-8), as the kit's POSIX layer holds it.
void odTempFileGone(const std::string& nativePath);
void odTempFileGone(const OdString& path);

// Every name entered and not struck off, in the system's narrow form; the list is empty afterwards.
std::vector<std::string> odTakeTempFileNames();
