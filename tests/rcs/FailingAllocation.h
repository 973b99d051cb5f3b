#pragma once
// Memory that runs out on purpose: while a FailingAllocation lives, the given allocation of its
// thread through operator new (any form) fails, as on a heap with no room left, and so
// does every one after it. The test program's operator new (FailingAllocation.cpp) counts them.

class FailingAllocation {
 public:
  // allowed: how many allocations still succeed before the first that fails.
  explicit FailingAllocation(long allowed);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether an allocation has failed since it was made.
  bool failed() const;
};
