#pragma once
// Symbolic links as the system stores them: the text a link holds, from its reparse data, and
// the path that text leads to from where the link is.

#include <cstddef>
#include <string>

// The target of a symbolic link's reparse data (size bytes at data) in the spelling the kit
// takes: "C:\...", "\\server\share\..." or "\\?\..." for an absolute target, the text as written
// for a relative one. False for other reparse data (a junction, a file kept elsewhere) and for
// data cut short.
bool odLinkTextOfReparseData(const unsigned char* data, std::size_t size, std::wstring& text);

// Where a link at path holding text leads: text itself when it is absolute, from the root of
// the link's drive or share when it starts with one backslash, else from the link's folder.
std::wstring odPathLinkLeadsTo(const std::wstring& path, const std::wstring& text);
