#pragma once
// Where the drawing of a scan goes: beside the RCS file, with its name and ".dwg".

#include <optional>
#include <string>

// The folder part ends at the last '/', or at the last backslash when there is
// no '/'; the stem is the file name up to its last '.'; folder and stem are
// joined with '/'. A path without a folder gives a drawing in the same
// (current) folder. nullopt when the file name has no stem (an empty path,
// one ending in a separator, ".rcs").
std::optional<std::wstring> DrawingPathBesideRcs(const std::wstring& rcsPath);
