/*
 * Holds the command and LISP tables that the application registers, built as function-local
 * statics on first call, and the functions those tables point to.
 */
#include "MoorpinCommands.h"

#include "AcedFunctions.h"
#include "AutoAttach.h"

namespace {

constexpr const ACHAR* kCommandGroup = L"ADSKMyGroup";

}  // namespace

const std::array<CommandTableEntry, kCommandCount>& CommandTable() {
  static const std::array<CommandTableEntry, kCommandCount> table = {{
      {kCommandGroup, L"MySessionCmd", L"MySessionCmdLocal", ACRX_CMD_SESSION, MySessionCmd, nullptr},
      {kCommandGroup, L"MyPickFirst", L"MyPickFirstLocal", ACRX_CMD_MODAL | ACRX_CMD_USEPICKSET,
       MyPickFirst, nullptr},
      {kCommandGroup, L"AttachRcs", L"AttachRcs", ACRX_CMD_MODAL | ACRX_CMD_USEPICKSET, AttachRcs,
       nullptr},
  }};
  return table;
}

const std::array<LispTableEntry, kLispFunctionCount>& LispTable() {
  // An entry's position here is its LISP function code; adding an entry also needs
  // kLispFunctionCount raised, because the array size is fixed.
  static const std::array<LispTableEntry, kLispFunctionCount> table = {{
      {L"MyLispFunction", MyLispFunction, false, -1},
  }};
  return table;
}

void MySessionCmd() {}

void MyPickFirst() {
  ads_name selection = {0, 0};
  if (acedSSGet(L"_I", nullptr, nullptr, nullptr, selection) == RTNORM) acedSSFree(selection);
}

int MyLispFunction() { return RTNORM; }
