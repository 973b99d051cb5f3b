/*
 * Gets the logical processor count from the standard library, which returns 0 when it cannot tell.
 */
#include "ProcessorCount.h"

#include <thread>

namespace laz {

unsigned logicalProcessorCount() { return std::thread::hardware_concurrency(); }

}  // namespace laz
