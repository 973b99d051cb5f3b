#pragma once
// Database objects opened here are closed by their owner going out of scope.

#include <memory>

#include "AcDbObject.h"

struct ObjectCloser {
  void operator()(AcDbObject* object) const {
    if (object != nullptr) object->close();
  }
};

template <class T>
using OpenedObject = std::unique_ptr<T, ObjectCloser>;
