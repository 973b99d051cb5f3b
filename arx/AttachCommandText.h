#pragma once
// The point-cloud attach command queued for a scan, with its four answers:
// the path in double quotes, insertion point 0,0,0, scale 1, rotation 0.

#include <optional>
#include <string>

// The text in the system's ANSI code page; empty when it cannot be converted.
std::string AnsiText(const std::wstring& text);

// The command text for a path in ANSI text. nullopt when the path is empty,
// holds a double quote or a control character (either would end the answer
// early and let the rest run as further commands), or the text does not fit
// the command buffer.
std::optional<std::wstring> AttachCommandText(const std::string& ansiPath);
