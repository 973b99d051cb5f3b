/*
 * Takes the next command name from a document's pending input, strips its prefixes, and runs
 * either a built-in command or one found on the session's command stack. Registered commands have
 * pickfirst cleared unless they accept it, and document commands hold the document lock while they
 * run.
 */
#include "CommandProcessor.h"

#include <cwctype>

#include "AcApDocument.h"
#include "AcEdCommandStack.h"
#include "AcadSession.h"
#include "BuiltinCommands.h"
#include "CommandInput.h"

namespace acadhost {

bool CommandProcessor::runNext(AcApDocument& document) {
  CommandInput input(document.pendingInput());
  const std::optional<std::wstring> typed = input.commandName();
  // When no name is left, false tells the caller to stop.
  if (!typed) return false;
  if (document.echoInput()) m_session.print(L"\nCommand: " + *typed);
  // "_" asks for the global name, "." for the host's own command.
  std::wstring name = *typed;
  bool global = false;
  // Any mix of prefixes is stripped, e.g. "._QUIT" becomes QUIT with global set; a "." alone
  // leaves global false.
  while (!name.empty() && (name[0] == L'_' || name[0] == L'.')) {
    global = global || name[0] == L'_';
    name.erase(0, 1);
  }
  // Built-ins are checked before the command stack, so they win over registered commands of the
  // same name.
  if (const BuiltinCommand builtin = findBuiltinCommand(name)) {
    builtin(m_session, document, input);
    return true;
  }
  const AcEdCommandStack& stack = m_session.commandStack();
  // A "_" prefix skips the local lookup; otherwise the local name is tried first and the global
  // one is the fallback.
  const AcEdCommand* command = global ? nullptr : stack.lookupLocalCmd(name.c_str());
  if (command == nullptr) command = stack.lookupGlobalCmd(name.c_str());
  if (command == nullptr) {
    std::wstring shown = name;
    for (wchar_t& c : shown) c = static_cast<wchar_t>(std::towupper(c));
    m_session.print(L"\nUnknown command \"" + shown + L"\".");
    // An unknown command still returns true, so the caller goes on with the remaining input.
    return true;
  }
  runRegistered(*command, document);
  return true;
}

void CommandProcessor::runRegistered(const AcEdCommand& command, AcApDocument& document) {
  const Adesk::Int32 flags = command.commandFlags();
  const bool inDocument = (flags & ACRX_CMD_SESSION) == 0;
  if ((flags & ACRX_CMD_USEPICKSET) == 0) document.pickFirst().clear();
  // A document command runs with its document locked for it.
  if (inDocument) document.lock();
  command.functionAddr()();
  // If the command closed the document, the manager no longer owns it, and it is neither unlocked
  // nor has its pickfirst cleared.
  if (!m_session.documentManager().owns(&document)) return;
  if (inDocument) document.unlock();
  document.pickFirst().clear();
}

}  // namespace acadhost
