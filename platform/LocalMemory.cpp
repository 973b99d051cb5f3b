#include "LocalMemory.h"

#include <cstdlib>
#include <cstring>

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A zero-byte request still yields a distinct block, as on Windows.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr && (flags & LMEM_ZEROINIT) != 0) std::memset(block, 0, bytes == 0 ? 1 : bytes);
  return block;
}

HLOCAL LocalFree(HLOCAL block) {
  std::free(block);
  return nullptr;
}
