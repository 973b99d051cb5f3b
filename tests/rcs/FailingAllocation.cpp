// The test program's operator new: malloc, unless a FailingAllocation on the calling thread says
// that memory has run out. operator new[] and the nothrow forms come to it by default.

#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

constexpr long kNoFailure = -1;
thread_local long t_allowed = kNoFailure;
thread_local bool t_failed = false;

}  // namespace

void* operator new(std::size_t size) {
  if (t_allowed == 0) {
    t_failed = true;
    throw std::bad_alloc();
  }
  if (t_allowed > 0) --t_allowed;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

FailingAllocation::FailingAllocation(long allowed) {
  t_allowed = allowed;
  t_failed = false;
}

FailingAllocation::~FailingAllocation() { t_allowed = kNoFailure; }

bool FailingAllocation::failed() const { return t_failed; }
