// The converter program: Veltrax <input.las|.laz> <output.rcs>

#include <cstdio>

#include "CodePages.h"
#include "CommandLine.h"
#include "ConvertLas.h"
#include "ErrorState.h"
#include "LocalMemory.h"
#include "StopRequests.h"

namespace veltrax {

int main(int argc, char** argv) {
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

// The argument as zero-terminated UTF-8 in a new local block, or null.
char* toUtf8(LPCWSTR wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return nullptr;
  auto* text = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(bytes)));
  if (text == nullptr) return nullptr;
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, bytes, nullptr, nullptr) != bytes) {
    LocalFree(text);
    return nullptr;
  }
  return text;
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
      const int code = veltrax::refuseArguments("an argument cannot be converted to UTF-8");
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
