#include "OdConsole.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "OdString.h"

namespace {

std::atomic<OdPrintConsoleFunc> g_printHook{nullptr};

bool hasStandardOutput() { return ::fcntl(STDOUT_FILENO, F_GETFD) != -1; }

}  // namespace

OdPrintConsoleFunc odSetPrintConsoleFunc(OdPrintConsoleFunc hook) { return g_printHook.exchange(hook); }

OdPrintConsoleFunc odGetPrintConsoleFunc() { return g_printHook.load(); }

void odPrintConsoleString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const OdString text = OdString::formatV(format, args);
  va_end(args);

  if (const OdPrintConsoleFunc hook = g_printHook.load()) {
    hook(L"%ls", text.c_str());
    return;
  }
  if (!hasStandardOutput()) return;
  const std::string narrow = text.toUtf8();
  std::fwrite(narrow.data(), 1, narrow.size(), stdout);
  std::fflush(stdout);
}
