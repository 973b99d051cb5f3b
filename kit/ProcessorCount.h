#pragma once
// The machine's logical processors, asked in one place for the thread pool, the parallel
// stages and the LAZ decoder, and the placing of their worker threads on them; one
// implementation per platform.

#include <vector>

namespace odos {

// Logical processors of the machine, every processor group included; at least 1.
unsigned logicalProcessorCount();

// Puts the calling thread, the index-th worker of a set started for the logical processors,
// on its share of them: where the system splits the processors into groups that a process's
// threads do not leave by themselves (Windows with more than 64), the group processorGroupOf
// names; elsewhere the system spreads the threads and nothing is done.
void placeWorkerThread(unsigned index);

// The group of the index-th worker when group g holds groupSizes[g] active processors: the
// workers fill the groups in order, each with as many as it has processors, and start over at
// the first past the last. 0 when there are no processors.
unsigned processorGroupOf(unsigned index, const std::vector<unsigned>& groupSizes);

}  // namespace odos
