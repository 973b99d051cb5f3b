/*
 * Implements the editor functions by reaching the running session through AcadSession::current().
 * Without a session, most return RTERROR. LISP definitions live per document, keyed by uppercase
 * name and tagged with the application being messaged, so acedDefun works only from inside that
 * application's message handler. Selection sets come only from the current document's pick-first
 * list. Printing rewrites the host's wide-text format convention for the C library before
 * formatting.
 */
#include "AcedFunctions.h"

#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "AcadSession.h"

using acadhost::AcadSession;

namespace {

std::wstring upperCase(const ACHAR* text) {
  std::wstring upper = text;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  return upper;
}

// The letters that can end a printf conversion specification.
bool isConversion(wchar_t c) { return std::wcschr(L"diouxXeEfFgGaAcspn", c) != nullptr; }

// Rewrites the format for the C library, where plain %s and %c take narrow text.
std::wstring libraryFormat(const ACHAR* format) {
  std::wstring out;
  for (const ACHAR* p = format; *p != L'\0'; ++p) {
    // Every character is copied. After a percent sign, the flags, width, precision and length are
    // collected so the length can be adjusted before the conversion letter is written.
    out += *p;
    if (*p != L'%') continue;
    ++p;
    std::wstring spec;
    while (*p != L'\0' && !isConversion(*p) && *p != L'%') spec += *p++;
    // A specification cut off by the end of the format is copied unchanged.
    if (*p == L'\0') {
      out += spec;
      break;
    }
    // For %s and %c, a trailing h is dropped, and l is added when absent. So %5s becomes %5ls, %hs
    // becomes %s and %ls stays. A %% passes through with an empty spec.
    const bool text = *p == L's' || *p == L'c';
    if (text && !spec.empty() && spec.back() == L'h') {
      spec.pop_back();  // narrow text: the library's plain form
    } else if (text && (spec.empty() || spec.back() != L'l')) {
      spec += L'l';
    }
    out += spec;
    out += *p;
  }
  return out;
}

std::wstring formatted(const ACHAR* format, va_list args) {
  const std::wstring libraryForm = libraryFormat(format);
  // vswprintf returns a negative count when the buffer is too small. The buffer therefore doubles
  // from 256 wide characters up to 1<<22 (4194304) before giving up.
  std::vector<wchar_t> buffer(256);
  constexpr size_t kLimit = size_t{1} << 22;
  for (;;) {
    va_list copy;
    // Each attempt consumes a copy, leaving args intact for the next try.
    va_copy(copy, args);
    const int n = std::vswprintf(buffer.data(), buffer.size(), libraryForm.c_str(), copy);
    va_end(copy);
    if (n >= 0) return std::wstring(buffer.data(), static_cast<size_t>(n));
    if (buffer.size() >= kLimit) return libraryForm;  // cannot be formatted: show the format
    buffer.resize(buffer.size() * 2);
  }
}

// Null when no session runs or it has no current document.
AcApDocument* currentDocument() {
  AcadSession* const session = AcadSession::current();
  return session != nullptr ? session->documentManager().curDocument() : nullptr;
}

}  // namespace

AcRxDictionary* acrxSysRegistry() {
  AcadSession* const session = AcadSession::current();
  return session != nullptr ? &session->registry() : nullptr;
}

AcApDocManager* acDocManagerPtr() {
  AcadSession* const session = AcadSession::current();
  return session != nullptr ? &session->documentManager() : nullptr;
}

AcDbHostApplicationServices* acdbHostApplicationServices() {
  AcadSession* const session = AcadSession::current();
  return session != nullptr ? &session->services() : nullptr;
}

int acedDefun(const ACHAR* name, int functionCode) {
  AcadSession* const session = AcadSession::current();
  AcApDocument* const document = currentDocument();
  // Needs a running session, a current document and a non-empty name.
  if (session == nullptr || document == nullptr || name == nullptr || name[0] == L'\0') return RTERROR;
  // Only an application that is inside one of its own messages can define functions; a call from
  // anywhere else fails.
  acadhost::LoadedApplication* const app = session->loader().messagingApp();
  if (app == nullptr) return RTERROR;
  // Redefining a name replaces its owner and code.
  document->lispFunctions()[upperCase(name)] = {app->appId(), functionCode};
  return RTNORM;
}

int acedUndef(const ACHAR* name, int functionCode) {
  AcApDocument* const document = currentDocument();
  if (document == nullptr || name == nullptr) return RTERROR;
  auto& functions = document->lispFunctions();
  const auto it = functions.find(upperCase(name));
  // The code must match the one the name was defined with, or nothing is removed.
  if (it == functions.end() || it->second.index != functionCode) return RTERROR;
  functions.erase(it);
  return RTNORM;
}

int acedRegFunc(int (*handler)(), int functionCode) {
  AcadSession* const session = AcadSession::current();
  acadhost::LoadedApplication* const app =
      session != nullptr ? session->loader().messagingApp() : nullptr;
  if (app == nullptr) return RTERROR;
  // A null handler unregisters the code for the messaging application.
  if (handler == nullptr) {
    app->registeredFunctions.erase(functionCode);
  } else {
    app->registeredFunctions[functionCode] = handler;
  }
  return RTNORM;
}

int acedGetFunCode() {
  AcadSession* const session = AcadSession::current();
  // RTERROR without a session, and -1 when no invocation is running.
  return session != nullptr ? session->functionCode() : RTERROR;
}

int acedSSGet(const ACHAR* mode, const void*, const void*, const resbuf*, ads_name selection) {
  AcadSession* const session = AcadSession::current();
  AcApDocument* const document = currentDocument();
  if (session == nullptr) return RTERROR;
  // A null mode is treated as empty and so fails. The points and filter are never read.
  const std::wstring requested = mode != nullptr ? mode : L"";
  const std::wstring upper = upperCase(requested.c_str());
  int result = RTERROR;
  if (document != nullptr && (upper == L"_I" || upper == L"I") && !document->pickFirst().empty()) {
    session->selectionSets().create(document->pickFirst(), selection);
    result = RTNORM;
  }
  // Every request is recorded with its result, failures included.
  session->selectionSets().record(requested, result);
  return result;
}

int acedSSFree(const ads_name selection) {
  AcadSession* const session = AcadSession::current();
  // RTNORM only when the session's selection sets report the name as released.
  return session != nullptr && session->selectionSets().release(selection) ? RTNORM : RTERROR;
}

int acedSSLength(const ads_name selection, Adesk::Int32* length) {
  AcadSession* const session = AcadSession::current();
  const std::vector<AcDbObjectId>* const set =
      session != nullptr ? session->selectionSets().find(selection) : nullptr;
  // An unknown selection or a null length pointer fails without writing anything.
  if (set == nullptr || length == nullptr) return RTERROR;
  *length = static_cast<Adesk::Int32>(set->size());
  return RTNORM;
}

int acutPrintf(const ACHAR* format, ...) {
  AcadSession* const session = AcadSession::current();
  if (session == nullptr || format == nullptr) return RTERROR;
  va_list args;
  va_start(args, format);
  const std::wstring text = formatted(format, args);
  va_end(args);
  // The formatted text is appended to the command line and passed to any output sink.
  session->print(text);
  return RTNORM;
}
