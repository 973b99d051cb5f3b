#pragma once
// The machine's logical processors, as the system reports them; 0 when it cannot tell.

namespace laz {

unsigned logicalProcessorCount();

}  // namespace laz
