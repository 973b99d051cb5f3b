#pragma once
// Work spread over the machine's logical processors, for the steps outside the voxel stage
// whose work splits into independent tasks. Every thread has ended when a call returns or raises.

#include <cstddef>
#include <functional>

// Threads to use: the logical processor count, at least 1.
std::size_t odrcsWorkerCount();

// Calls work(task) once for each task in [0, count), handed out in order to the threads as
// they come free. After a failure no further task is started; the failure of the lowest
// task is raised again once the running ones have ended.
void odrcsRunTasks(std::size_t count, const std::function<void(std::size_t task)>& work);
