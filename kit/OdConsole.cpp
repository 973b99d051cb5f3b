/*
 * Formats a console message once, then hands it to the installed hook or writes it to standard
 * output. The hook sits in an atomic, so it can be installed and read without a lock.
 */
#include "OdConsole.h"

#include <atomic>
#include <cstdarg>

#include "OdString.h"
#include "OsServices.h"

namespace {

std::atomic<OdPrintConsoleFunc> g_printHook{nullptr};

}  // namespace

OdPrintConsoleFunc odSetPrintConsoleFunc(OdPrintConsoleFunc hook) { return g_printHook.exchange(hook); }

OdPrintConsoleFunc odGetPrintConsoleFunc() { return g_printHook.load(); }

void odPrintConsoleString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const OdString text = OdString::formatV(format, args);
  va_end(args);

  if (const OdPrintConsoleFunc hook = g_printHook.load()) {
    // Passing the text as the argument of "%ls" keeps any % in it from being read as a format.
    hook(L"%ls", text.c_str());
    return;
  }
  odos::writeStandardOutput(text);
}
