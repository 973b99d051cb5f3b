#pragma once
// What a failure that leaves a stage as an exception comes to: a result code and a reason line.

#include <cstdint>
#include <exception>

namespace veltrax {

// Prints the failure's reason on a line of its own through the kit's console, as kit errors are
// printed, and returns its result code: MemoryAllocationFailed when memory ran out (std::bad_alloc,
// or a kit error eOutOfMemory, described as the kit describes it), otherCode for any other
// failure. A reason that there is no memory left to print is left out; the code stands.
int32_t reportFailure(const std::exception_ptr& failure, int32_t otherCode) noexcept;

}  // namespace veltrax
