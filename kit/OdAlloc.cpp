/*
 * Wraps the C library allocator; on Windows or glibc the release call asks the heap to return free
 * memory, and elsewhere it does nothing.
 */
#include "OdAlloc.h"

#include <cstdlib>

#if defined(_WIN32) || defined(__GLIBC__)
#include <malloc.h>
#endif

void* odrxAlloc(std::size_t size) { return std::malloc(size); }

void* odrxRealloc(void* block, std::size_t newSize) { return std::realloc(block, newSize); }

void odrxFree(void* block) { std::free(block); }

void odrxReleaseFreeMemory() {
#if defined(_WIN32)
  _heapmin();
#elif defined(__GLIBC__)
  malloc_trim(0);
#endif
}
