#pragma once
// Holder of a reference to an OdRxObject: copying adds a reference, release drops it.

#include <type_traits>
#include <utility>

#include "RxObject.h"

// Passed to take over a reference the caller already owns instead of adding one.
enum OdRxObjMod { kOdRxObjAttach };

template <class T>
class OdSmartPtr {
 public:
  OdSmartPtr() noexcept = default;
  OdSmartPtr(std::nullptr_t) noexcept {}  // NOLINT
  OdSmartPtr(T* object) noexcept : m_object(object) { addRef(); }  // NOLINT: as in the kit
  OdSmartPtr(T* object, OdRxObjMod) noexcept : m_object(object) {}
  OdSmartPtr(const OdSmartPtr& other) noexcept : m_object(other.m_object) { addRef(); }
  OdSmartPtr(OdSmartPtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  OdSmartPtr(const OdSmartPtr<U>& other) noexcept : m_object(other.get()) {  // NOLINT
    addRef();
  }
  ~OdSmartPtr() { release(); }

  OdSmartPtr& operator=(const OdSmartPtr& other) noexcept {
    OdSmartPtr copy(other);
    std::swap(m_object, copy.m_object);
    return *this;
  }
  OdSmartPtr& operator=(OdSmartPtr&& other) noexcept {
    OdSmartPtr moved(std::move(other));
    std::swap(m_object, moved.m_object);
    return *this;
  }

  void release() noexcept {
    if (m_object) {
      T* const object = m_object;
      m_object = nullptr;
      object->release();
    }
  }
  // Takes over a reference the caller owns.
  void attach(T* object) noexcept {
    release();
    m_object = object;
  }
  // Hands this holder's reference to the caller.
  T* detach() noexcept {
    T* const object = m_object;
    m_object = nullptr;
    return object;
  }

  T* get() const noexcept { return m_object; }
  T* operator->() const noexcept { return m_object; }
  T& operator*() const noexcept { return *m_object; }
  bool isNull() const noexcept { return m_object == nullptr; }
  explicit operator bool() const noexcept { return m_object != nullptr; }
  bool operator==(const T* other) const noexcept { return m_object == other; }
  bool operator!=(const T* other) const noexcept { return m_object != other; }

 private:
  void addRef() noexcept {
    if (m_object) m_object->addRef();
  }

  T* m_object = nullptr;
};

typedef OdSmartPtr<OdRxObject> OdRxObjectPtr;
typedef OdRxObjectPtr OdRxObjectRef;

// Class query: the object with a reference when it is of the wanted class, else empty.
OdRxObjectPtr odrxClassQuery(const OdRxObject* object, const OdRxClass* wanted);

template <class T>
OdSmartPtr<T> odrxClassQuery(const OdRxObject* object) {
  if (!object) return OdSmartPtr<T>();
  return OdSmartPtr<T>(static_cast<T*>(object->queryX(T::desc())), kOdRxObjAttach);
}
