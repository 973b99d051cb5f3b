// The converter program: Veltrax <input.las|.laz> <output.rcs>

#include <cstdio>
#include <string>

#include "CodePages.h"
#include "CommandLine.h"
#include "ConvertLas.h"
#include "ErrorState.h"
#include "LocalMemory.h"
#include "OsServices.h"
#include "StopRequests.h"

namespace veltrax {

// Many times the deepest the conversion goes (under 200 KB): taken before memory can run out.
constexpr std::size_t kStackRoom = std::size_t{1} << 20;

int main(int argc, char** argv) {
  odos::reserveStack(kStackRoom);
  odHandleStopRequests();
  if (argc < 3) {
    std::fprintf(stderr, "Usage: %s <input.las> [output.rcs]\n", argv[0]);
    return 1;
  }
  ConvertOptions options;
  options.includeColor = 1;
  options.includeIntensity = 1;
  options.progress = nullptr;
  options.userData = nullptr;

  const ConvertResult result = convertLasFile(argv[1], argv[2], &options);
  if (result.code == Success) {
    std::fprintf(stderr, "Done. %lu points converted.\n",
                 static_cast<unsigned long>(result.pointsConverted));
    return 0;
  }
  std::fprintf(stderr, "Error: %s\n", resultCodeName(result.code));
  return result.code;
}

namespace {

// Frees the first `count` converted arguments, then the vector itself.
void freeArguments(char** argv, int count) {
  for (int i = 0; i < count; ++i) LocalFree(argv[i]);
  LocalFree(argv);
}

// Before main there is no argument vector to name the program by: the line says what failed.
int refuseArguments(const char* what) {
  std::fprintf(stderr, "Error: %s (system error %lu)\n", what, static_cast<unsigned long>(GetLastError()));
  return -1;
}

// The argument as zero-terminated UTF-8 in a new local block, or null. A character that is no
// character (an unpaired surrogate) fails: replaced, it would name another file.
char* toUtf8(LPCWSTR wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return nullptr;
  auto* text = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(bytes)));
  if (text == nullptr) return nullptr;
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, text, bytes, nullptr, nullptr) != bytes) {
    const DWORD error = GetLastError();
    LocalFree(text);
    SetLastError(error);
    return nullptr;
  }
  return text;
}

// Names the argument that cannot be converted, its bad characters shown as U+FFFD.
int refuseArgument(int index, LPCWSTR wide) {
  const DWORD error = GetLastError();
  if (error != ERROR_NO_UNICODE_TRANSLATION) return refuseArguments("an argument cannot be converted to UTF-8");
  std::string shown;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes > 0) {
    shown.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &shown[0], bytes, nullptr, nullptr);
    shown.pop_back();  // the terminator
  }
  std::fprintf(stderr,
               "Error: argument %d cannot be converted to UTF-8, as it holds an unpaired surrogate "
               "(shown as U+FFFD): \"%s\"\n",
               index, shown.c_str());
  return -1;
}

}  // namespace
}  // namespace veltrax

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  LPWSTR* wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wideArgv == nullptr) return veltrax::refuseArguments("the command line cannot be split into arguments");

  auto** argv = static_cast<char**>(
      LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(argc) * sizeof(char*)));
  if (argv == nullptr) {
    const int code = veltrax::refuseArguments("no memory for the argument vector");
    LocalFree(wideArgv);
    return code;
  }
  for (int i = 0; i < argc; ++i) {
    argv[i] = veltrax::toUtf8(wideArgv[i]);
    if (argv[i] == nullptr) {
      const int code = veltrax::refuseArgument(i, wideArgv[i]);
      veltrax::freeArguments(argv, i);
      LocalFree(wideArgv);
      return code;
    }
  }

  const int exitCode = veltrax::main(argc, argv);

  veltrax::freeArguments(argv, argc);
  LocalFree(wideArgv);
  return exitCode;
}
