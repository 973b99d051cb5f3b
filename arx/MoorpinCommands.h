#pragma once
// The commands and the LISP function the plug-in registers, in table order.

#include <array>

#include "AcEdCommandStack.h"

struct CommandTableEntry {
  const ACHAR* group;
  const ACHAR* globalName;
  const ACHAR* localName;
  Adesk::Int32 flags;
  AcRxFunctionPtr function;
  AcEdUIContext* uiContext;
};

struct LispTableEntry {
  const ACHAR* name;
  int (*function)();
  bool registerFunction;  // also hand the function to acedRegFunc
  int nameResourceId;     // -1: none
};

constexpr size_t kCommandCount = 3;
constexpr size_t kLispFunctionCount = 1;

const std::array<CommandTableEntry, kCommandCount>& CommandTable();
const std::array<LispTableEntry, kLispFunctionCount>& LispTable();

void MySessionCmd();
// Asks for the implied (pick-first) selection and releases it again.
void MyPickFirst();
// Returns AutoCAD's normal result code.
int MyLispFunction();
