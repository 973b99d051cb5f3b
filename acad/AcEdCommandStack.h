/*
 * Declares the command registry. Each AcEdCommand holds the names, flags, function pointer, UI
 * context and resource module given at registration, and AcEdCommandStack owns the commands in a
 * list. Commands are created only by addCommand and destroyed only by removeCmd or removeGroup, so
 * pointers from the lookup methods stay valid until then.
 */
#pragma once
// Registered commands: the command stack keeps them by group and global name.

#include <list>
#include <memory>
#include <string>

#include "AcRxObject.h"
#include "WinTypes.h"

using AcRxFunctionPtr = void (*)();

// Only stored and handed back; nothing here dereferences it.
class AcEdUIContext;

// The module whose resources a command uses; empty for none.
class AcRxResourceInstance {
 public:
  // A default-built instance has a null module and so counts as empty.
  AcRxResourceInstance() = default;
  // Built from a null module, this is also empty.
  explicit AcRxResourceInstance(HINSTANCE module) : m_module(module) {}
  HINSTANCE module() const { return m_module; }
  bool isEmpty() const { return m_module == nullptr; }
  static const AcRxResourceInstance& empty();

 private:
  // Stored as given; nothing here loads from or frees the module.
  HINSTANCE m_module = nullptr;
};

class AcEdCommand : public AcRxObject {
 public:
  ACRX_DECLARE_MEMBERS(AcEdCommand)

  AcEdCommand(std::wstring group, std::wstring globalName, std::wstring localName,
              Adesk::Int32 flags, AcRxFunctionPtr function, AcEdUIContext* uiContext,
              int functionCode, AcRxResourceInstance resource);

  const ACHAR* groupName() const { return m_group.c_str(); }
  const ACHAR* globalName() const { return m_globalName.c_str(); }
  const ACHAR* localName() const { return m_localName.c_str(); }
  Adesk::Int32 commandFlags() const { return m_flags; }
  AcRxFunctionPtr functionAddr() const { return m_function; }
  AcEdUIContext* UIContext() const { return m_uiContext; }
  int functionCode() const { return m_functionCode; }
  const AcRxResourceInstance& resourceInstance() const { return m_resource; }

 private:
  std::wstring m_group;
  std::wstring m_globalName;
  std::wstring m_localName;
  // Stored and returned unchanged; no code here reads its bits.
  Adesk::Int32 m_flags;
  AcRxFunctionPtr m_function;
  // Not owned by the command, which only returns it.
  AcEdUIContext* m_uiContext;
  // -1 when registered through addCommand without a code.
  int m_functionCode;
  // Held by value, copied from the argument at registration.
  AcRxResourceInstance m_resource;
};

// Names compare without regard to case; the group added last is searched first.
class AcEdCommandStack : public AcRxObject {
 public:
  ACRX_DECLARE_MEMBERS(AcEdCommandStack)

  Acad::ErrorStatus addCommand(const ACHAR* groupName, const ACHAR* globalName,
                               const ACHAR* localName, Adesk::Int32 flags,
                               AcRxFunctionPtr function, AcEdUIContext* uiContext = nullptr,
                               int functionCode = -1,
                               const AcRxResourceInstance& resource = AcRxResourceInstance::empty(),
                               AcEdCommand** created = nullptr);
  // Returns eInvalidInput for blank names and eKeyNotFound when no command matches.
  Acad::ErrorStatus removeCmd(const ACHAR* groupName, const ACHAR* globalName);
  // Returns eKeyNotFound when no command had that group.
  Acad::ErrorStatus removeGroup(const ACHAR* groupName);

  // Returns null for a blank name or no match.
  AcEdCommand* lookupGlobalCmd(const ACHAR* globalName) const;
  AcEdCommand* lookupLocalCmd(const ACHAR* localName) const;
  // In one group only.
  AcEdCommand* lookupCmd(const ACHAR* groupName, const ACHAR* globalName) const;

 private:
  // Held by unique_ptr, so removing an entry destroys the command and any pointer to it becomes
  // invalid.
  std::list<std::unique_ptr<AcEdCommand>> m_commands;  // newest first
};
