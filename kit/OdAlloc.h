#pragma once
// The kit's raw allocation: a block or null, never an exception; freed with free.

#include <cstddef>

void* odrxAlloc(std::size_t size);
void* odrxRealloc(void* block, std::size_t newSize);
void odrxFree(void* block);
