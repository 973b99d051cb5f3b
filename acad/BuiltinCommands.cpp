/*
 * Implements the host's own commands and the lookup that maps a typed global name to one. Both
 * commands read answers line by line through ask, which prints the prompt, echoes the answer when
 * the document echoes input, and cancels when input runs out. The attach command collects all four
 * answers before it checks any of them, so a rejected path still consumes the whole answer set. It
 * then parses point, scale and rotation, using defaults for blank answers, and appends an entity
 * to model space. Quit asks for confirmation only when the document's database is modified.
 */
#include "BuiltinCommands.h"

#include <cwctype>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "AcApDocument.h"
#include "AcadSession.h"
#include "CommandInput.h"
#include "HostText.h"

namespace acadhost {

namespace {

constexpr char kRcsMagic[] = "ADOCT";
// sizeof counts the literal's terminating null, so subtracting one gives the five bytes that
// isRcsScan compares.
constexpr size_t kRcsMagicSize = sizeof(kRcsMagic) - 1;
static_assert(kRcsMagicSize == 5, "an RCS scan starts with five magic bytes");

std::wstring upperCase(std::wstring text) {
  // Each character is upper-cased under the current C locale, so command names and yes answers
  // match in any case.
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

std::wstring trimmed(const std::wstring& text) {
  // Only blanks and tabs are trimmed, not line ends; an all-blank string yields an empty one.
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

std::wstring unquoted(const std::wstring& text) {
  const std::wstring t = trimmed(text);
  // Strips one pair of quotes only when both ends are quotes, e.g. "\"a b\"" becomes "a b", while
  // a lone leading quote stays.
  if (t.size() >= 2 && t.front() == L'"' && t.back() == L'"') return t.substr(1, t.size() - 2);
  return t;
}

bool isRcsScan(const std::wstring& path) {
  // A missing or unreadable file reads no bytes, so the gcount check below fails and the result is
  // false; the path is first narrowed to the system code page.
  std::ifstream in(narrowText(path), std::ios::binary);
  char magic[kRcsMagicSize] = {};
  in.read(magic, kRcsMagicSize);
  // The gcount check also rejects files shorter than five bytes.
  return in.gcount() == static_cast<std::streamsize>(kRcsMagicSize) &&
         std::string(magic, kRcsMagicSize) == kRcsMagic;
}

std::optional<double> parseNumber(const std::wstring& text) {
  const std::wstring t = trimmed(text);
  if (t.empty()) return std::nullopt;
  size_t used = 0;
  try {
    // stod skips leading blanks but stops at trailing text, so "2.5" gives 2.5 while "2.5m" leaves
    // used short and gives nullopt; non-numeric or out-of-range text throws and is caught.
    const double value = std::stod(t, &used);
    if (used == t.size()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// "x,y" or "x,y,z".
std::optional<AcGePoint3d> parsePoint(const std::wstring& text) {
  std::vector<double> coords;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    // The last field has no comma after it and runs to the end of the text.
    const size_t length = comma == std::wstring::npos ? std::wstring::npos : comma - start;
    // Each field is trimmed by parseNumber, so "1, 2" is accepted, but an empty field as in "1,,2"
    // fails the whole point.
    const std::optional<double> value = parseNumber(text.substr(start, length));
    if (!value) return std::nullopt;
    coords.push_back(*value);
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  // Two coordinates get z = 0, e.g. "3,4" gives (3,4,0); one field or four fields are rejected.
  if (coords.size() < 2 || coords.size() > 3) return std::nullopt;
  return AcGePoint3d{coords[0], coords[1], coords.size() == 3 ? coords[2] : 0.0};
}

// Prompts and reads one answer; input running out cancels the command.
bool ask(AcadSession& session, const AcApDocument& document, CommandInput& input,
         const std::wstring& prompt, std::wstring& answer) {
  session.print(prompt);
  const std::optional<std::wstring> typed = input.answer();
  if (!typed) {
    session.print(L"*Cancel*");
    return false;
  }
  // The answer is echoed only after it has been read, so it follows its prompt.
  if (document.echoInput()) session.print(*typed);
  answer = *typed;
  return true;
}

std::wstring orDefault(const std::wstring& answer, const wchar_t* fallback) {
  // A blank or all-blank answer takes the fallback; any other answer is returned untrimmed, and
  // the parsers trim it.
  return trimmed(answer).empty() ? fallback : answer;
}

}  // namespace

BuiltinCommand findBuiltinCommand(const std::wstring& globalName) {
  // Upper-casing makes "quit" and "Quit" find the same command.
  const std::wstring name = upperCase(globalName);
  if (name == L"-POINTCLOUDATTACH") return runPointCloudAttach;
  if (name == L"QUIT") return runQuit;
  return nullptr;
}

void runPointCloudAttach(AcadSession& session, AcApDocument& document, CommandInput& input) {
  std::wstring pathAnswer, pointAnswer, scaleAnswer, rotationAnswer;
  // The || chain stops at the first cancelled prompt, so later prompts are not shown.
  if (!ask(session, document, input, L"\nPath to point cloud file to attach: ", pathAnswer) ||
      !ask(session, document, input, L"\nSpecify insertion point <0,0,0>: ", pointAnswer) ||
      !ask(session, document, input, L"\nSpecify scale factor <1>: ", scaleAnswer) ||
      !ask(session, document, input, L"\nSpecify rotation angle <0>: ", rotationAnswer))
    return;
  const std::wstring path = unquoted(pathAnswer);
  // An empty path after unquoting skips the file check entirely.
  if (path.empty() || !isRcsScan(path)) {
    session.print(L"\n" + path + L" is not a point cloud scan file; nothing attached.");
    return;
  }
  const std::optional<AcGePoint3d> location = parsePoint(orDefault(pointAnswer, L"0,0,0"));
  const std::optional<double> scale = parseNumber(orDefault(scaleAnswer, L"1"));
  const std::optional<double> rotation = parseNumber(orDefault(rotationAnswer, L"0"));
  // Scale must be strictly positive, so 0 and negative values are rejected; any rotation value is
  // accepted.
  if (!location || !scale || *scale <= 0.0 || !rotation) {
    session.print(L"\nInvalid insertion point, scale or rotation; nothing attached.");
    return;
  }
  AcDbDatabase* const database = document.database();
  // A document without a database yields eNoDatabase and goes through the same error report as a
  // failed append.
  const Acad::ErrorStatus es =
      database == nullptr
          ? Acad::eNoDatabase
          : database->appendToModelSpace(
                std::make_unique<AcDbPointCloudEx>(path, *location, *scale, *rotation));
  if (es != Acad::eOk) {
    session.print(L"\nThe point cloud could not be added to model space (error " +
                  std::to_wstring(es) + L").");
    return;
  }
  session.print(L"\nPoint cloud attached: " + path);
}

void runQuit(AcadSession& session, AcApDocument& document, CommandInput& input) {
  const AcDbDatabase* const database = document.database();
  // With no database, or an unmodified one, the session quits without asking.
  if (database != nullptr && database->isModified()) {
    std::wstring answer;
    if (!ask(session, document, input, L"\nReally want to discard all changes to drawing? <N>: ",
             answer))
      return;
    // Only Y or YES, in any case and with surrounding blanks, confirms; a blank answer takes the
    // <N> default and cancels.
    const std::wstring choice = upperCase(trimmed(answer));
    if (choice != L"Y" && choice != L"YES") {
      session.print(L"\n*Cancel*");
      return;
    }
  }
  session.quit();
}

}  // namespace acadhost
