#pragma once
// Text conversions at the host's edges: file names and output are narrow
// text in the system code page, the ObjectARX surface is wide.

#include <string>

namespace acadhost {

std::string narrowText(const std::wstring& wide);
std::wstring wideText(const std::string& narrow);

}  // namespace acadhost
