#pragma once
// Shared by the host and plug-in tests: a scratch folder, file helpers and
// running a built program.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace hosttest {

using ScratchFolder = vxtest::TempFolder;

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

struct ProgramRun {
  int exitCode = -1000;  // as a signed 8-bit value: Linux reports -1001 as 23
  std::string out;
  std::string err;
};

inline std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
  const ScratchFolder outputs;
  std::string command = shellQuote(program);
  for (const std::string& a : args) command += " " + shellQuote(a);
  command += " >" + shellQuote(outputs.file("out")) + " 2>" + shellQuote(outputs.file("err"));
  const int status = std::system(command.c_str());
  ProgramRun run;
  if (WIFEXITED(status)) run.exitCode = static_cast<int8_t>(WEXITSTATUS(status));
  run.out = readFile(outputs.file("out"));
  run.err = readFile(outputs.file("err"));
  return run;
}

// How a 32-bit process exit code shows on Linux.
inline int shownExitCode(int code) { return static_cast<int8_t>(code & 0xFF); }

}  // namespace hosttest
