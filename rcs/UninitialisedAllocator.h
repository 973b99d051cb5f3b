#pragma once
// An allocator for arrays sized at once and then filled whole, possibly by several threads.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Leaves the elements a vector grows by unwritten (plain records are not even given their member
// defaults), so that sizing a large array costs no pass over it and the threads that fill it are
// the first to touch its memory. Every element must be written before it is read.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* element) noexcept(std::is_nothrow_default_constructible<U>::value) {
    constructUnwritten(element, std::integral_constant<bool, std::is_trivially_copyable<U>::value &&
                                                             std::is_trivially_destructible<U>::value>());
  }
  template <class U, class... Args>
  void construct(U* element, Args&&... args) {
    ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
  }

 private:
  template <class U>
  static void constructUnwritten(U*, std::true_type) noexcept {}
  template <class U>
  static void constructUnwritten(U* element, std::false_type) {
    ::new (static_cast<void*>(element)) U;
  }
};
