/*
 * Walks the parent chain, so a class counts as derived from itself.
 */
#include "RxClass.h"

bool OdRxClass::isDerivedFrom(const OdRxClass* other) const {
  for (const OdRxClass* cls = this; cls; cls = cls->m_parent) {
    if (cls == other) return true;
  }
  return false;
}
