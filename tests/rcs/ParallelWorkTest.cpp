#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "OdError.h"
#include "ParallelWork.h"
#include "TempFileRegistry.h"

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

// The temporary files tasks make are their caller's run's, on every thread.
TEST(ParallelWork, tasks_and_background_tasks_run_in_the_callers_run_of_temporary_files) {
  const OdTempFileScope scope;
  const OdUInt64 run = OdTempFileScope::current();
  std::mutex lock;
  std::set<OdUInt64> seen;
  odrcsRunTasks(64, [&](std::size_t) {
    const std::lock_guard<std::mutex> guard(lock);
    seen.insert(OdTempFileScope::current());
  });
  OdRcsBackgroundTask background;
  background.start([&] {
    const std::lock_guard<std::mutex> guard(lock);
    seen.insert(OdTempFileScope::current());
  });
  background.wait();
  EXPECT_EQ(seen, std::set<OdUInt64>{run});
}

}  // namespace

// Tasks in the background run one at a time, in the order started; a failure is raised by the
// wait for its task, and a task's captures go when it is done.
TEST(BackgroundTask, runs_tasks_one_after_another_and_raises_a_failure_at_the_wait) {
  OdRcsBackgroundTask background;
  EXPECT_FALSE(background.pending());
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 20; ++i) {
    background.start([&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      running.fetch_sub(1);
    });
  }
  EXPECT_TRUE(background.pending());
  background.wait();
  EXPECT_FALSE(background.pending());
  EXPECT_FALSE(overlapped.load());
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(order, expected);

  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watched = held;
  background.start([held = std::move(held)] { throw OdError(eFileWriteError); });
  EXPECT_THROW(background.wait(), OdError);
  EXPECT_TRUE(watched.expired());
  background.wait();  // the failure is raised once
}
