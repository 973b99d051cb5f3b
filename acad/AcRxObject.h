#pragma once
// Run-time classes: every object knows its class, and classes know their parent.

#include <string>

#include "AcTypes.h"

class AcRxClass;

class AcRxObject {
 public:
  virtual ~AcRxObject() = default;
  static AcRxClass* desc();
  virtual AcRxClass* isA() const;
  bool isKindOf(const AcRxClass* cls) const;
};

class AcRxClass {
 public:
  AcRxClass(const ACHAR* name, AcRxClass* parent);
  AcRxClass(const AcRxClass&) = delete;
  AcRxClass& operator=(const AcRxClass&) = delete;

  const ACHAR* name() const { return m_name.c_str(); }
  AcRxClass* myParent() const { return m_parent; }
  bool isDerivedFrom(const AcRxClass* other) const;

 private:
  std::wstring m_name;
  AcRxClass* m_parent;
};

// Declares desc(), isA() and cast() in a class derived from AcRxObject.
#define ACRX_DECLARE_MEMBERS(CLASS)                                     \
  static AcRxClass* desc();                                             \
  AcRxClass* isA() const override;                                      \
  static CLASS* cast(const AcRxObject* object) {                        \
    return object != nullptr && object->isKindOf(desc())                \
               ? static_cast<CLASS*>(const_cast<AcRxObject*>(object))   \
               : nullptr;                                               \
  }

#define ACRX_WIDEN_LITERAL(text) L##text
#define ACRX_WIDEN(text) ACRX_WIDEN_LITERAL(text)

// Defines what ACRX_DECLARE_MEMBERS declares, with the class name as its run-time name.
#define ACRX_DEFINE_MEMBERS(CLASS, PARENT)                           \
  AcRxClass* CLASS::desc() {                                         \
    static AcRxClass cls(ACRX_WIDEN(#CLASS), PARENT::desc());        \
    return &cls;                                                     \
  }                                                                  \
  AcRxClass* CLASS::isA() const { return CLASS::desc(); }
