// Starts a program with arguments no Unix command line can carry, such as a UTF-16 unit
// without its pair: start_with_code_units <program> <argument>... where "\uXXXX" in an
// argument stands for that unit. Standard handles pass on; the exit code is the program's.

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

#include "WinTypes.h"

namespace {

std::wstring withCodeUnits(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, L"\\u") == 0 && i + 6 <= text.size() && std::iswxdigit(text[i + 2]) &&
        std::iswxdigit(text[i + 3]) && std::iswxdigit(text[i + 4]) && std::iswxdigit(text[i + 5])) {
      out += static_cast<wchar_t>(std::wcstoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: start_with_code_units <program> <argument>...\n", stderr);
    return 2;
  }
  // Quoted whole; the tests' arguments hold no quotes and end in no backslash.
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? L" \"" : L"\"") + withCodeUnits(argv[i]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start the program (system error %lu)\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 2;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
