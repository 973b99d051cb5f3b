/*
 * Derives from std::vector and adds the kit's accessors on top of it. Every call that can allocate
 * runs through grow, which turns std::bad_alloc and std::length_error into OdError(eOutOfMemory).
 * Indexed calls run through checkIndex, which throws OdError_InvalidIndex. Base members such as
 * operator[] stay public and go through neither helper.
 */
#pragma once
// Growable array: std::vector with the kit's names; growth failures raise OdError(eOutOfMemory).

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "OdError.h"
#include "OdErrorTypes.h"

template <class T>
class OdArray : public std::vector<T> {
  typedef std::vector<T> Base;

 public:
  typedef typename Base::size_type size_type;

  using Base::Base;
  OdArray() = default;

  size_type length() const { return Base::size(); }
  bool isEmpty() const { return Base::empty(); }
  size_type logicalLength() const { return Base::size(); }
  size_type physicalLength() const { return Base::capacity(); }

  // Index of the appended element.
  size_type append(const T& value) {
    grow([&] { Base::push_back(value); });
    // push_back puts the new element last, so its index is size - 1.
    return Base::size() - 1;
  }
  size_type append(T&& value) {
    grow([&] { Base::push_back(std::move(value)); });
    return Base::size() - 1;
  }
  OdArray& insertAt(size_type index, const T& value) {
    // The limit is size + 1 because inserting at index size appends.
    checkIndex(index, Base::size() + 1);
    grow([&] { Base::insert(Base::begin() + static_cast<std::ptrdiff_t>(index), value); });
    return *this;
  }
  OdArray& removeAt(size_type index) {
    checkIndex(index, Base::size());
    Base::erase(Base::begin() + static_cast<std::ptrdiff_t>(index));
    return *this;
  }
  OdArray& setLogicalLength(size_type count) {
    // resize shrinks as well as grows; added elements are value-initialized.
    grow([&] { Base::resize(count); });
    return *this;
  }
  OdArray& setPhysicalLength(size_type count) {
    grow([&] { Base::reserve(count); });
    return *this;
  }

  // Checked access: an index outside the array raises OdError_InvalidIndex.
  T& at(size_type index) {
    checkIndex(index, Base::size());
    return Base::operator[](index);
  }
  const T& at(size_type index) const {
    checkIndex(index, Base::size());
    return Base::operator[](index);
  }
  const T& getAt(size_type index) const { return at(index); }
  OdArray& setAt(size_type index, const T& value) {
    at(index) = value;
    return *this;
  }
  T& first() { return at(0); }
  const T& first() const { return at(0); }
  // On an empty array, size - 1 wraps to the largest size_type, so checkIndex throws instead of
  // reading.
  T& last() { return at(Base::size() - 1); }
  const T& last() const { return at(Base::size() - 1); }

  T* asArrayPtr() { return Base::data(); }
  const T* asArrayPtr() const { return Base::data(); }
  const T* getPtr() const { return Base::data(); }

  bool contains(const T& value) const { return std::find(Base::begin(), Base::end(), value) != Base::end(); }
  bool find(const T& value, size_type& foundAt) const {
    const auto it = std::find(Base::begin(), Base::end(), value);
    if (it == Base::end()) return false;
    // Subtracting begin gives the position of the first match; later duplicates are not reported.
    foundAt = static_cast<size_type>(it - Base::begin());
    return true;
  }

 private:
  static void checkIndex(size_type index, size_type limit) {
    // One comparison covers every bad index because size_type is unsigned.
    if (index >= limit) throw OdError_InvalidIndex();
  }
  template <class Op>
  static void grow(Op&& op) {
    try {
      op();
    } catch (const std::bad_alloc&) {
      throw OdError(eOutOfMemory);
    } catch (const std::length_error&) {
      throw OdError(eOutOfMemory);
    }
  }
};
