/*
 * Provides the Windows command-line calls on a POSIX system. SetProcessCommandLine converts argv
 * from CP_ACP and joins it into one wide string, quoting each argument so that the splitting rules
 * give it back unchanged. GetCommandLineW hands out that stored string. CommandLineToArgvW splits
 * any line by the same rules into a single LocalAlloc block. The stored line lives in a
 * function-local static, so it exists before its first use, and each call to SetProcessCommandLine
 * replaces it.
 */
#include "CommandLine.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "CodePages.h"
#include "ErrorState.h"
#include "LocalMemory.h"

namespace {

// Starts empty, so GetCommandLineW gives an empty string before anything is recorded.
std::wstring& processCommandLine() {
  static std::wstring line;
  return line;
}

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Gives an empty string on failure. The first call counts the terminator, which is then converted
// and dropped.
std::wstring widen(const char* text) {
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], chars);
  wide.pop_back();  // the terminator
  return wide;
}

// The program path is taken up to the next quote without escapes, so it can
// only be quoted as a whole.
void appendProgramPath(std::wstring& line, const std::wstring& path) {
  // An empty path is quoted, so the line still has a program field before the arguments.
  const bool needsQuotes = path.empty() || path.find_first_of(L" \t") != std::wstring::npos;
  if (needsQuotes) {
    line += L'"';
    line += path;
    line += L'"';
  } else {
    line += path;
  }
}

void appendArgument(std::wstring& line, const std::wstring& arg) {
  // An argument with no blank, newline, vertical tab or quote goes in as it is. An empty one is
  // written as "", so it is not lost.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    line += c;
    backslashes = 0;
  }
  line.append(backslashes * 2, L'\\');  // so the closing quote stays a quote
  line += L'"';
}

std::wstring runningProgramPath() {
  // readlink writes no terminator, so one byte is kept for it. A failure gives an empty path.
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::wstring();
  buffer[static_cast<size_t>(n)] = '\0';
  return widen(buffer.data());
}

// A quoted path ends at the next quote with no escape handling; otherwise it ends at the first
// blank. Returns the index after the path, where split skips blanks.
size_t parseProgramPath(const std::wstring& s, std::vector<std::wstring>& args) {
  size_t i = 0;
  std::wstring path;
  if (!s.empty() && s[0] == L'"') {
    for (i = 1; i < s.size() && s[i] != L'"'; ++i) path += s[i];
    if (i < s.size()) ++i;  // the closing quote
  } else {
    for (; i < s.size() && !isBlank(s[i]); ++i) path += s[i];
  }
  args.push_back(path);
  return i;
}

// One argument starting at s[i]; returns the index after it.
size_t parseArgument(const std::wstring& s, size_t i, std::wstring& arg) {
  int quotes = 0;  // 1 inside a quoted part
  size_t backslashes = 0;
  while (i < s.size()) {
    const wchar_t c = s[i];
    if (isBlank(c) && quotes == 0) break;
    if (c == L'\\') {
      ++backslashes;
      ++i;
      continue;
    }
    if (c != L'"') {
      arg.append(backslashes, L'\\');
      backslashes = 0;
      arg += c;
      ++i;
      continue;
    }
    // Before a quote, 2n backslashes give n, and the quote then opens or closes a quoted part.
    // 2n+1 backslashes give n and a literal quote.
    arg.append(backslashes / 2, L'\\');
    const bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    ++i;
    if (escaped) {
      arg += L'"';
      continue;
    }
    // A run of quotes: every third one in a row stands for a literal quote.
    ++quotes;
    for (; i < s.size() && s[i] == L'"'; ++i) {
      if (++quotes == 3) {
        arg += L'"';
        quotes = 0;
      }
    }
    // A run that ends at 2 was an opening and a closing quote, so the argument is outside quotes
    // again.
    if (quotes == 2) quotes = 0;
  }
  // Backslashes not followed by a quote are literal.
  arg.append(backslashes, L'\\');
  return i;
}

std::vector<std::wstring> split(const std::wstring& s) {
  std::vector<std::wstring> args;
  // An empty line gives the path of the running program alone.
  if (s.empty()) {
    args.push_back(runningProgramPath());
    return args;
  }
  size_t i = parseProgramPath(s, args);
  for (;;) {
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i >= s.size()) break;
    std::wstring arg;
    i = parseArgument(s, i, arg);
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace

void SetProcessCommandLine(int argc, const char* const* argv) {
  std::wstring line;
  for (int i = 0; i < argc; ++i) {
    const std::wstring arg = widen(argv[i] != nullptr ? argv[i] : "");
    if (i == 0) {
      appendProgramPath(line, arg);
    } else {
      line += L' ';
      appendArgument(line, arg);
    }
  }
  processCommandLine() = line;
}

// Points into the stored string, which stays valid until the next SetProcessCommandLine.
LPWSTR GetCommandLineW() { return &processCommandLine()[0]; }

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argc) {
  if (commandLine == nullptr || argc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::vector<std::wstring> args = split(commandLine);
  if (args.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // One block: the pointer array, then every argument with its terminator.
  size_t bytes = args.size() * sizeof(LPWSTR);
  for (const std::wstring& arg : args) bytes += (arg.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The strings follow the pointer array in the same block, so one LocalFree frees the pointers
  // and the text together.
  auto* text = reinterpret_cast<wchar_t*>(block + args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    block[i] = text;
    std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(wchar_t));
    text += args[i].size() + 1;
  }
  *argc = static_cast<int>(args.size());
  return block;
}
