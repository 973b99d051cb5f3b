// acadhost: runs ObjectARX applications in a simulated AutoCAD session.
//
//   acadhost /ld <application.arx> [/ld ...] [other arguments]
//
// Every argument, /ld and its path included, becomes the process command
// line the applications see. The host loads the applications, opens a first
// drawing, runs the message loop and ends with the session's exit code: 0
// after the quit command, the code given when the process was terminated,
// 0 when nothing is left to run, 1 when an application cannot be loaded, and
// 2 on wrong usage. The command-line window is written to standard output.

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "AcadSession.h"
#include "CommandLine.h"
#include "HostText.h"

namespace {

constexpr int kExitCannotLoad = 1;
constexpr int kExitUsage = 2;

void writeOut(const std::wstring& text) {
  const std::string narrow = acadhost::narrowText(text);
  std::fwrite(narrow.data(), 1, narrow.size(), stdout);
  std::fflush(stdout);
}

bool applicationPaths(int argc, char** argv, std::vector<std::string>& paths) {
  for (int i = 1; i < argc; ++i) {
    if (strcasecmp(argv[i], "/ld") != 0) continue;
    if (i + 1 >= argc) return false;
    paths.emplace_back(argv[++i]);
  }
  return true;
}

int runSession(const std::vector<std::string>& applications) {
  acadhost::AcadSession session;
  session.setOutputSink(writeOut);
  for (const std::string& path : applications) {
    std::wstring error;
    if (!session.loadApplication(path, &error)) {
      std::fprintf(stderr, "acadhost: cannot load %s: %s\n", path.c_str(),
                   acadhost::narrowText(error).c_str());
      return kExitCannotLoad;
    }
  }
  session.newDocument();
  if (session.runMessageLoop() == acadhost::AcadSession::LoopOutcome::Idle) {
    std::fprintf(stderr, "\nacadhost: nothing is left to run; the session closes\n");
  }
  return session.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
  // Narrow text in the attach command widens under the user's locale, as the C run time does.
  std::setlocale(LC_CTYPE, "");
  std::vector<std::string> applications;
  if (!applicationPaths(argc, argv, applications)) {
    std::fprintf(stderr, "Usage: %s /ld <application.arx> [arguments]\n", argv[0]);
    return kExitUsage;
  }
  SetProcessCommandLine(argc, argv);
  const int exitCode = runSession(applications);
  std::fputc('\n', stdout);  // the session's last words stay on their own line
  return exitCode;
}
