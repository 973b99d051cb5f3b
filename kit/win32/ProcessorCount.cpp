#include "ProcessorCount.h"

#include "WinTypes.h"

namespace odos {

unsigned logicalProcessorCount() {
  // GetSystemInfo and the C++ library see one processor group, at most 64 processors.
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? count : 1;
}

}  // namespace odos
