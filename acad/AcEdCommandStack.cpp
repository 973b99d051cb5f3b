/*
 * Keeps registered commands in one list, newest at the front, and looks them up by name. Every
 * lookup is a linear scan from the front that ignores case, so when two groups share a global or
 * local name, the more recently added one is found. addCommand refuses a group and global name
 * pair that already exists. Removal works on one pair or on a whole group.
 */
#include "AcEdCommandStack.h"

#include <cwctype>
#include <utility>

namespace {

// Equal when the characters match after towupper and both strings end at the same index.
bool sameName(const ACHAR* a, const ACHAR* b) {
  size_t i = 0;
  for (; a[i] != L'\0' && b[i] != L'\0'; ++i) {
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  }
  return a[i] == b[i];
}

// Null and empty names are treated alike.
bool isBlank(const ACHAR* name) { return name == nullptr || name[0] == L'\0'; }

}  // namespace

const AcRxResourceInstance& AcRxResourceInstance::empty() {
  // A single shared instance with a null module, used as addCommand's default argument.
  static const AcRxResourceInstance none;
  return none;
}

ACRX_DEFINE_MEMBERS(AcEdCommand, AcRxObject)

AcEdCommand::AcEdCommand(std::wstring group, std::wstring globalName, std::wstring localName,
                         Adesk::Int32 flags, AcRxFunctionPtr function, AcEdUIContext* uiContext,
                         int functionCode, AcRxResourceInstance resource)
    : m_group(std::move(group)),
      m_globalName(std::move(globalName)),
      m_localName(std::move(localName)),
      m_flags(flags),
      m_function(function),
      m_uiContext(uiContext),
      m_functionCode(functionCode),
      m_resource(resource) {}

ACRX_DEFINE_MEMBERS(AcEdCommandStack, AcRxObject)

Acad::ErrorStatus AcEdCommandStack::addCommand(const ACHAR* groupName, const ACHAR* globalName,
                                               const ACHAR* localName, Adesk::Int32 flags,
                                               AcRxFunctionPtr function, AcEdUIContext* uiContext,
                                               int functionCode,
                                               const AcRxResourceInstance& resource,
                                               AcEdCommand** created) {
  // A missing group name, global name or function rejects the call before any search.
  if (isBlank(groupName) || isBlank(globalName) || function == nullptr) return Acad::eInvalidInput;
  // The duplicate check covers one group only, so the same global name may be registered in two
  // groups.
  if (lookupCmd(groupName, globalName) != nullptr) return Acad::eDuplicateKey;
  // Without a local name, the command answers to its global name as its local name too.
  const ACHAR* const local = isBlank(localName) ? globalName : localName;
  // push_front keeps the newest command first, which gives it precedence in every lookup.
  m_commands.push_front(std::make_unique<AcEdCommand>(groupName, globalName, local, flags, function,
                                                      uiContext, functionCode, resource));
  // The pointer stays valid until the command or its group is removed.
  if (created != nullptr) *created = m_commands.front().get();
  return Acad::eOk;
}

Acad::ErrorStatus AcEdCommandStack::removeCmd(const ACHAR* groupName, const ACHAR* globalName) {
  if (isBlank(groupName) || isBlank(globalName)) return Acad::eInvalidInput;
  for (auto it = m_commands.begin(); it != m_commands.end(); ++it) {
    if (sameName((*it)->groupName(), groupName) && sameName((*it)->globalName(), globalName)) {
      // Returns right after erase, so the invalidated iterator is never advanced; addCommand keeps
      // pairs unique, so at most one entry matches.
      m_commands.erase(it);
      return Acad::eOk;
    }
  }
  return Acad::eKeyNotFound;
}

Acad::ErrorStatus AcEdCommandStack::removeGroup(const ACHAR* groupName) {
  if (isBlank(groupName)) return Acad::eInvalidInput;
  const size_t before = m_commands.size();
  m_commands.remove_if([&](const std::unique_ptr<AcEdCommand>& c) { return sameName(c->groupName(), groupName); });
  // Comparing sizes before and after shows whether anything matched.
  return m_commands.size() == before ? Acad::eKeyNotFound : Acad::eOk;
}

// Searches all groups; the front-most match wins.
AcEdCommand* AcEdCommandStack::lookupGlobalCmd(const ACHAR* globalName) const {
  if (isBlank(globalName)) return nullptr;
  for (const auto& c : m_commands) {
    if (sameName(c->globalName(), globalName)) return c.get();
  }
  return nullptr;
}

AcEdCommand* AcEdCommandStack::lookupLocalCmd(const ACHAR* localName) const {
  // Local names are not checked for uniqueness, so the newest command with this local name is
  // returned.
  if (isBlank(localName)) return nullptr;
  for (const auto& c : m_commands) {
    if (sameName(c->localName(), localName)) return c.get();
  }
  return nullptr;
}

AcEdCommand* AcEdCommandStack::lookupCmd(const ACHAR* groupName, const ACHAR* globalName) const {
  if (isBlank(groupName) || isBlank(globalName)) return nullptr;
  for (const auto& c : m_commands) {
    if (sameName(c->groupName(), groupName) && sameName(c->globalName(), globalName)) return c.get();
  }
  return nullptr;
}
