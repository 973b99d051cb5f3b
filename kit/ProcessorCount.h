#pragma once
// The machine's logical processors, asked in one place for the thread pool, the parallel
// stages and the LAZ decoder; one implementation per platform.

namespace odos {

// Logical processors of the machine, every processor group included; at least 1.
unsigned logicalProcessorCount();

}  // namespace odos
