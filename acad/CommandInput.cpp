/*
 * Consumes the document's pending input string in place, one command name or one answer line at a
 * time, so each read leaves only the unread text behind.
 */
#include "CommandInput.h"

namespace acadhost {

namespace {

bool endsCommandName(wchar_t c) { return c == L' ' || c == L'\n' || c == L'\r' || c == L'\t'; }

}  // namespace

std::optional<std::wstring> CommandInput::commandName() {
  size_t start = 0;
  while (start < m_pending.size() && endsCommandName(m_pending[start])) ++start;
  // Input holding nothing but separators is emptied and yields no name.
  if (start == m_pending.size()) {
    m_pending.clear();
    return std::nullopt;
  }
  size_t end = start;
  while (end < m_pending.size() && !endsCommandName(m_pending[end])) ++end;
  std::wstring name = m_pending.substr(start, end - start);
  m_pending.erase(0, end < m_pending.size() ? end + 1 : end);
  return name;
}

std::optional<std::wstring> CommandInput::answer() {
  if (m_pending.empty()) return std::nullopt;
  const size_t end = m_pending.find(L'\n');
  std::wstring line = m_pending.substr(0, end);
  // A last line with no line end consumes all remaining input.
  m_pending.erase(0, end == std::wstring::npos ? std::wstring::npos : end + 1);
  // The carriage return of a CRLF line end is dropped.
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  return line;
}

}  // namespace acadhost
