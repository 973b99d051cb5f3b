#pragma once
// Reference counting for concrete OdRxObject classes.

#include <atomic>
#include <utility>

#include "OdSmartPtr.h"

// Atomic reference count starting at 1; the last release deletes the object.
template <class T>
class OdRxObjectImpl : public T {
 public:
  template <class... Args>
  explicit OdRxObjectImpl(Args&&... args) : T(std::forward<Args>(args)...) {}

  // A new object held by the returned pointer's single reference.
  template <class... Args>
  static OdSmartPtr<T> createObject(Args&&... args) {
    return OdSmartPtr<T>(new OdRxObjectImpl(std::forward<Args>(args)...), kOdRxObjAttach);
  }

  void addRef() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release() override {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  long numRefs() const override { return m_refs.load(std::memory_order_acquire); }

 private:
  std::atomic<long> m_refs{1};
};

// An object whose lifetime its owner controls (a local or a static): counting never deletes it.
template <class T>
class OdStaticRxObject : public T {
 public:
  template <class... Args>
  explicit OdStaticRxObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  void addRef() override {}
  void release() override {}
  long numRefs() const override { return 1; }
};
