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

// Fills bytes from the system's nondeterministic random source; raises OdError when it fails.
void fillRandom(void* bytes, std::size_t count);

// Writes text to standard output: wide to a console, UTF-8 to a file or pipe (on Windows
// with CR LF line ends, as the C run time writes text), nothing when the process has no
// standard output.
void writeStandardOutput(const OdString& text);

}  // namespace odos
