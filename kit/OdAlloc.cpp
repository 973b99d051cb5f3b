#include "OdAlloc.h"

#include <cstdlib>

void* odrxAlloc(std::size_t size) { return std::malloc(size); }

void* odrxRealloc(void* block, std::size_t newSize) { return std::realloc(block, newSize); }

void odrxFree(void* block) { std::free(block); }
