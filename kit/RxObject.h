#pragma once
// Base of the kit's reference-counted objects.

#include "RxClass.h"

class OdRxObject {
 public:
  OdRxObject() = default;
  OdRxObject(const OdRxObject&) = delete;
  OdRxObject& operator=(const OdRxObject&) = delete;
  virtual ~OdRxObject() = default;

  static const OdRxClass* desc();
  virtual const OdRxClass* isA() const;

  // The object with one more reference when it is of the class (or derives from it), else null.
  virtual OdRxObject* queryX(const OdRxClass* wanted) const;

  virtual void addRef() = 0;
  virtual void release() = 0;
  virtual long numRefs() const = 0;

  bool isKindOf(const OdRxClass* wanted) const { return isA()->isDerivedFrom(wanted); }
};
