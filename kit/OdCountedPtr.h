#pragma once
// Shared owner of a plain object: the object and a separately allocated count.
// Copies add 1, releases subtract 1; the count is not atomic, so a pointer and
// its copies belong to one thread at a time. The last holder deletes the object.

#include <type_traits>
#include <utility>

// GCC 12 cannot see that a shared count outlives a release that does not reach zero.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#define OD_COUNTED_PTR_RESTORE_WARNINGS
#endif

template <class T>
class OdCountedPtr {
 public:
  OdCountedPtr() noexcept = default;

  // Takes ownership of object with a new count of 1; deletes it if the count cannot be had.
  explicit OdCountedPtr(T* object) {
    if (!object) return;
    try {
      m_count = new int(1);
    } catch (...) {
      delete object;
      throw;
    }
    m_object = object;
  }

  OdCountedPtr(const OdCountedPtr& other) noexcept : m_object(other.m_object), m_count(other.m_count) { addRef(); }
  OdCountedPtr(OdCountedPtr&& other) noexcept : m_object(other.m_object), m_count(other.m_count) {
    other.m_object = nullptr;
    other.m_count = nullptr;
  }

  // Shares the count of a pointer to a derived class; T needs a virtual destructor.
  template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  OdCountedPtr(const OdCountedPtr<U>& other) noexcept  // NOLINT: as raw pointers convert
      : m_object(other.m_object), m_count(other.m_count) {
    addRef();
  }

  ~OdCountedPtr() { release(); }

  OdCountedPtr& operator=(const OdCountedPtr& other) noexcept {
    OdCountedPtr copy(other);
    swap(copy);
    return *this;
  }
  OdCountedPtr& operator=(OdCountedPtr&& other) noexcept {
    OdCountedPtr moved(std::move(other));
    swap(moved);
    return *this;
  }

  // Drops this holder's share and leaves the pointer empty.
  void release() noexcept {
    T* const object = m_object;
    int* const count = m_count;
    m_object = nullptr;
    m_count = nullptr;
    if (count && --*count == 0) {
      delete object;
      delete count;
    }
  }

  // Releases the current object and takes ownership of another.
  void reset(T* object = nullptr) {
    OdCountedPtr fresh(object);
    swap(fresh);
  }

  void swap(OdCountedPtr& other) noexcept {
    std::swap(m_object, other.m_object);
    std::swap(m_count, other.m_count);
  }

  T* get() const noexcept { return m_object; }
  T* operator->() const noexcept { return m_object; }
  T& operator*() const noexcept { return *m_object; }
  bool isNull() const noexcept { return m_object == nullptr; }
  explicit operator bool() const noexcept { return m_object != nullptr; }
  // Number of holders sharing the object; 0 when empty.
  int numRefs() const noexcept { return m_count ? *m_count : 0; }

  template <class... Args>
  static OdCountedPtr create(Args&&... args) {
    return OdCountedPtr(new T(std::forward<Args>(args)...));
  }

 private:
  template <class U>
  friend class OdCountedPtr;

  void addRef() noexcept {
    if (m_count) ++*m_count;
  }

  T* m_object = nullptr;
  int* m_count = nullptr;
};

#ifdef OD_COUNTED_PTR_RESTORE_WARNINGS
#pragma GCC diagnostic pop
#undef OD_COUNTED_PTR_RESTORE_WARNINGS
#endif
