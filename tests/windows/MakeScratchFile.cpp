// Makes a scratch file as a run of the writer does and keeps running until its standard input
// ends, so that a test can end it from outside: make_scratch_file <file>. Says "made" once the
// file is there.

#include <cstdio>

#include "FileHandle.h"
#include "SystemServices.h"
#include "TempFileRegistry.h"
#include "UntilInputEnds.h"
#include "WinTypes.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: make_scratch_file <file>\n", stderr);
    return 2;
  }
  OdTempFileScope run;
  const OdString path(argv[1]);
  odTempFileNamed(path);
  {
    const OdFileHandle file = OdFileHandle::open(path, kFileWrite, kShareReadWrite, kCreateAlways);
    OdString reason;
    if (!file.writeAt("scratch", 7, 0, reason)) return 1;
  }
  sayAndWaitForInputEnd("made");
  return 0;
}
