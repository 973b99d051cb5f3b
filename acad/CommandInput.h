#pragma once
// Reads typed input queued to a document: command names at the command
// prompt and answers to a command's prompts.

#include <optional>
#include <string>

namespace acadhost {

class CommandInput {
 public:
  explicit CommandInput(std::wstring& pending) : m_pending(pending) {}

  bool exhausted() const { return m_pending.empty(); }
  // A blank or a line end ends a command name; empty lines before it are skipped.
  std::optional<std::wstring> commandName();
  // An answer runs to the line end, which is consumed.
  std::optional<std::wstring> answer();
  void discardAll() { m_pending.clear(); }

 private:
  std::wstring& m_pending;
};

}  // namespace acadhost
