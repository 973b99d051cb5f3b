#pragma once
// What the kit's console prints, kept for a test to read instead of going to standard output, while
// a ConsoleCapture lives.

#include <cstdarg>
#include <cwchar>
#include <string>

#include "OdConsole.h"

namespace veltrax::test {

class ConsoleCapture {
 public:
  ConsoleCapture() : m_previous(odSetPrintConsoleFunc(&ConsoleCapture::capture)) { text().clear(); }
  ~ConsoleCapture() { odSetPrintConsoleFunc(m_previous); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  static std::wstring& text() {
    static std::wstring printed;
    return printed;
  }

 private:
  static void capture(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    wchar_t buffer[4096];
    vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    text() += buffer;
  }

  OdPrintConsoleFunc m_previous;
};

}  // namespace veltrax::test
