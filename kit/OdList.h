#pragma once
// Doubly linked list: std::list under the kit's name.

#include <list>

template <class T>
class OdList : public std::list<T> {
 public:
  using std::list<T>::list;
  OdList() = default;
};
