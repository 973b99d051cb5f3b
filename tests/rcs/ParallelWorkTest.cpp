#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "OdError.h"
#include "ParallelWork.h"

namespace {

TEST(ParallelWork, runs_every_task_exactly_once) {
  for (const std::size_t count : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    odrcsRunTasks(count, [&runs](std::size_t task) { ++runs[task]; });
    for (std::size_t task = 0; task < count; ++task) EXPECT_EQ(runs[task].load(), 1) << task << " of " << count;
  }
}

// Tasks are handed out in order, so every task below a failing one has been taken and runs to
// its end: the lowest failure is the one raised, whichever thread failed first.
TEST(ParallelWork, raises_the_failure_of_the_lowest_failing_task_after_the_running_ones_end) {
  std::atomic<int> running{0};
  std::atomic<int> runningAtEnd{-1};
  try {
    odrcsRunTasks(400, [&](std::size_t task) {
      ++running;
      if (task == 350) {
        --running;
        throw OdError(eFileWriteError);
      }
      if (task == 120) {
        --running;
        throw OdError(eEndOfFile);
      }
      --running;
    });
    FAIL() << "no failure raised";
  } catch (const OdError& error) {
    runningAtEnd = running.load();
    EXPECT_EQ(error.code(), eEndOfFile);
  }
  EXPECT_EQ(runningAtEnd.load(), 0);
}

}  // namespace
