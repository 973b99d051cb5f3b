#pragma once
// What the kit takes from the operating system besides open files; one implementation
// per platform.

#include <cstddef>

#include "OdString.h"
#include "OdTypes.h"

namespace odos {

// Whether the file exists and allows the kit's read and write access bits asked for.
bool fileAccessible(const OdString& path, OdUInt32 access);

// The system temporary folder in long form with a trailing separator; empty when it is missing.
OdString temporaryFolder();

// The temporary folder as the system names it (TMPDIR or /tmp; GetTempPathW), whether or not it
// exists, so that a message can say which folder is missing; empty when the system names none.
OdString namedTemporaryFolder();

// The system's own words for one of its error codes (errno; GetLastError's), as a message's reason.
OdString systemErrorText(OdUInt32 code);

// What the user sets to name another temporary folder, for a message that asks for one: TMPDIR;
// TMP and TEMP.
OdString temporaryFolderSetting();

// Gives the calling thread's stack room for bytes more now, while memory is there. On Linux the
// main thread's stack grows only as it is used, counted in the address space: under a cap of that
// space it could not grow once the heap had taken the rest, and the process would end with SIGSEGV
// where an allocation would have failed with an error. A thread's stack of its own is whole from
// its start, as is every stack on Windows (reserved at start, its pages committed as used).
void reserveStack(std::size_t bytes);

// Fills bytes from the system's nondeterministic random source; raises OdError when it fails.
void fillRandom(void* bytes, std::size_t count);

// Writes text to standard output: wide to a console, UTF-8 to a file or pipe (on Windows
// with CR LF line ends, as the C run time writes text), nothing when the process has no
// standard output.
void writeStandardOutput(const OdString& text);

}  // namespace odos
