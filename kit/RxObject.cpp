#include "RxObject.h"

#include "OdSmartPtr.h"

const OdRxClass* OdRxObject::desc() {
  static const OdRxClass cls(L"OdRxObject", nullptr);
  return &cls;
}

const OdRxClass* OdRxObject::isA() const { return OdRxObject::desc(); }

OdRxObject* OdRxObject::queryX(const OdRxClass* wanted) const {
  if (!wanted || !isKindOf(wanted)) return nullptr;
  // Queries hand out a reference; counting is not part of the object's logical state.
  auto* self = const_cast<OdRxObject*>(this);
  self->addRef();
  return self;
}

OdRxObjectPtr odrxClassQuery(const OdRxObject* object, const OdRxClass* wanted) {
  if (!object) return OdRxObjectPtr();
  return OdRxObjectPtr(object->queryX(wanted), kOdRxObjAttach);
}
