#pragma once
// One loaded LAS point.

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace veltrax {

struct PtsPoint {
  double x;         // X * scale + offset of the file header
  double y;
  double z;
  float intensity;  // the 16-bit LAS intensity as a number; 0 when intensity is off
  int32_t red;      // high byte of the 16-bit LAS colour; 255 when colour is off or absent
  int32_t green;
  int32_t blue;
};
static_assert(sizeof(PtsPoint) == 40, "a loaded point takes 40 bytes");

// Makes the elements a vector grows by without writing them, so that loading can size the array
// at once and the threads that fill it are the first to touch its memory.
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
    ::new (static_cast<void*>(element)) U;
  }
  template <class U, class... Args>
  void construct(U* element, Args&&... args) {
    ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
  }
};

using PtsPointArray = std::vector<PtsPoint, UninitialisedAllocator<PtsPoint>>;

}  // namespace veltrax
