/*
 * Finds a worker's processor group by filling the groups in order and wrapping.
 */
#include "ProcessorCount.h"

#include <cstdint>

namespace odos {

unsigned processorGroupOf(unsigned index, const std::vector<unsigned>& groupSizes) {
  std::uint64_t total = 0;
  for (const unsigned size : groupSizes) total += size;
  if (total == 0) return 0;
  // Sizes {4,2}, index 11: 11 % 6 = 5, less 4 leaves 1 < 2, so the result is group 1.
  std::uint64_t position = index % total;
  unsigned group = 0;
  while (position >= groupSizes[group]) position -= groupSizes[group++];
  return group;
}

}  // namespace odos
