/*
 * Implements run-time class identity: each class links to its parent, and an object's kind is
 * tested by walking that chain up from its own class.
 */
#include "AcRxObject.h"

AcRxClass::AcRxClass(const ACHAR* name, AcRxClass* parent) : m_name(name), m_parent(parent) {}

bool AcRxClass::isDerivedFrom(const AcRxClass* other) const {
  // A class counts as derived from itself. Because c starts non-null, a null other never matches.
  for (const AcRxClass* c = this; c != nullptr; c = c->m_parent) {
    if (c == other) return true;
  }
  return false;
}

AcRxClass* AcRxObject::desc() {
  // A function-local static, built once on the first call.
  static AcRxClass cls(L"AcRxObject", nullptr);
  return &cls;
}

AcRxClass* AcRxObject::isA() const { return AcRxObject::desc(); }

bool AcRxObject::isKindOf(const AcRxClass* cls) const { return isA()->isDerivedFrom(cls); }
