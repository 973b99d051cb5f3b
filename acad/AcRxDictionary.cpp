/*
 * Implements the registry's keyed lookups over a std::map from wide-string keys to borrowed object
 * pointers. Stores and removals hand back the previous pointer, and the caller decides what
 * becomes of it.
 */
#include "AcRxDictionary.h"

ACRX_DEFINE_MEMBERS(AcRxDictionary, AcRxObject)

AcRxObject* AcRxDictionary::at(const ACHAR* key) const {
  if (key == nullptr) return nullptr;
  const auto it = m_entries.find(key);
  return it == m_entries.end() ? nullptr : it->second;
}

AcRxObject* AcRxDictionary::atPut(const ACHAR* key, AcRxObject* object) {
  // operator[] inserts a null slot for a new key, so the first store under a key returns null.
  AcRxObject*& slot = m_entries[key];
  AcRxObject* const previous = slot;
  slot = object;
  return previous;
}

AcRxObject* AcRxDictionary::remove(const ACHAR* key) {
  const auto it = m_entries.find(key);
  if (it == m_entries.end()) return nullptr;
  AcRxObject* const previous = it->second;
  m_entries.erase(it);
  return previous;
}
