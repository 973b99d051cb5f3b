#pragma once
// Local memory blocks, as the Windows heap functions hand them out.

#include "WinTypes.h"

// Allocates bytes; LMEM_ZEROINIT fills them with zeros. Null when memory runs out.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);

// Frees a block from LocalAlloc (null is allowed). Returns null on success.
HLOCAL LocalFree(HLOCAL block);
