#include "ProcessorCount.h"

#include "WinTypes.h"

namespace laz {

// The C++ library's count is 0 under some Windows run-times; the system's own is not.
unsigned logicalProcessorCount() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

}  // namespace laz
