#include "ProcessorCount.h"

#include <thread>

namespace odos {

unsigned logicalProcessorCount() {
  // The C++ library says 0 when it cannot tell.
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

// The scheduler spreads a process's threads over every processor of the machine.
void placeWorkerThread(unsigned /*index*/) {}

}  // namespace odos
