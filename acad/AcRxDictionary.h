#pragma once
// The system registry: a dictionary of the host's service objects by key.

#include <map>
#include <string>

#include "AcRxObject.h"

constexpr const ACHAR* ACRX_DYNAMIC_LINKER = L"DynamicLinker";
constexpr const ACHAR* ACRX_COMMAND_DOCK = L"ACAD_REGISTERED_COMMANDS";

class AcRxDictionary : public AcRxObject {
 public:
  ACRX_DECLARE_MEMBERS(AcRxDictionary)

  // The object under key, or null.
  AcRxObject* at(const ACHAR* key) const;
  // Stores object under key (not owned); returns the object it replaced, or null.
  AcRxObject* atPut(const ACHAR* key, AcRxObject* object);
  // Removes the entry; returns the object it held, or null.
  AcRxObject* remove(const ACHAR* key);

 private:
  std::map<std::wstring, AcRxObject*> m_entries;
};

// The registry of the running host; null when no host session is running.
AcRxDictionary* acrxSysRegistry();
