#pragma once
// Run-time class descriptor: a name and a parent, enough for class queries.

#include "OdString.h"

class OdRxClass {
 public:
  OdRxClass(const wchar_t* name, const OdRxClass* parent) : m_name(name), m_parent(parent) {}
  OdRxClass(const OdRxClass&) = delete;
  OdRxClass& operator=(const OdRxClass&) = delete;

  OdString name() const { return OdString(m_name); }
  const OdRxClass* myParent() const { return m_parent; }
  // True for this class and every class it derives from.
  bool isDerivedFrom(const OdRxClass* other) const;

 private:
  const wchar_t* m_name;
  const OdRxClass* m_parent;
};

// Inside a class body: declares the class descriptor and its run-time class.
#define ODRX_DECLARE_MEMBERS(ClassName) \
 public:                                \
  static const OdRxClass* desc();       \
  const OdRxClass* isA() const override

// In one source file: defines what ODRX_DECLARE_MEMBERS declared.
#define ODRX_DEFINE_MEMBERS(ClassName, ParentName)                      \
  const OdRxClass* ClassName::desc() {                                  \
    static const OdRxClass cls(L## #ClassName, ParentName::desc());     \
    return &cls;                                                        \
  }                                                                     \
  const OdRxClass* ClassName::isA() const { return ClassName::desc(); }
