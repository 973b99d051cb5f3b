#pragma once
// The kit's raw allocation: a block or null, never an exception; freed with free.

#include <cstddef>

void* odrxAlloc(std::size_t size);
void* odrxRealloc(void* block, std::size_t newSize);
void odrxFree(void* block);
// Hands the memory the C library's heap holds free back to the system, where it can: a stage
// that freed much leaves it resident otherwise, on top of what the next stage takes.
void odrxReleaseFreeMemory();
