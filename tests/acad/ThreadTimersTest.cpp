// Thread timers run on the host's clock through its message loop.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "AcApDocument.h"
#include "AcadSession.h"
#include "WinHost.h"

namespace {

// Each callback appends its timer id and the host time; SetUp clears it.
std::vector<std::pair<UINT_PTR, DWORD>> fired;

// Checks the message is WM_TIMER, then records id and time.
void CALLBACK record(HWND, UINT message, UINT_PTR id, DWORD time) {
  EXPECT_EQ(message, WM_TIMER);
  fired.emplace_back(id, time);
}

// Kills its own timer from inside the callback, so it fires only once.
void CALLBACK recordOnce(HWND window, UINT message, UINT_PTR id, DWORD time) {
  record(window, message, id, time);
  KillTimer(nullptr, id);
}

// Queues a quit for the current document from inside the callback.
void CALLBACK quitOnce(HWND window, UINT message, UINT_PTR id, DWORD time) {
  record(window, message, id, time);
  AcApDocManager* const manager = acDocManagerPtr();
  manager->sendStringToExecute(manager->curDocument(), L"_QUIT\n", false, false, true);
}

// Ends the process with exit code -7, passed as an unsigned value.
void CALLBACK terminateWith7(HWND window, UINT message, UINT_PTR id, DWORD time) {
  record(window, message, id, time);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-7));
}

class ThreadTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    fired.clear();
    session.newDocument();
  }
  acadhost::AcadSession session;
};

// A 500 ms timer is silent at 499 and fires at 500, then again at 1000 and 1500 during the next
// 1000 ms; GetTickCount reads the same host clock.
TEST_F(ThreadTimers, fire_each_period_on_the_host_clock_and_not_before) {
  const UINT_PTR id = SetTimer(nullptr, 0, 500, record);
  ASSERT_NE(id, 0u);
  session.advanceClock(499);
  EXPECT_TRUE(fired.empty());
  session.advanceClock(1);
  session.advanceClock(1000);
  const std::vector<std::pair<UINT_PTR, DWORD>> expected = {{id, 500}, {id, 1000}, {id, 1500}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(GetTickCount(), 1500u);
}

// At 300 the 200 ms timer comes first by due time, and the two due at 300 follow in the order they
// were set.
TEST_F(ThreadTimers, timers_due_together_fire_in_the_order_they_were_set) {
  const UINT_PTR second = SetTimer(nullptr, 0, 300, record);
  const UINT_PTR first = SetTimer(nullptr, 0, 200, record);
  const UINT_PTR third = SetTimer(nullptr, 0, 300, record);
  session.advanceClock(300);
  const std::vector<std::pair<UINT_PTR, DWORD>> expected = {{first, 200}, {second, 300}, {third, 300}};
  EXPECT_EQ(fired, expected);
}

TEST_F(ThreadTimers, a_callback_that_kills_its_timer_runs_once) {
  SetTimer(nullptr, 0, 500, recordOnce);
  session.advanceClock(5000);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(session.timers().pendingCount(), 0u);
}

// Id 0 makes a new timer each time; passing a's id restarts a at 400 with 1000 ms, so by 600 only
// b, due at 500, has fired, and both timers remain.
TEST_F(ThreadTimers, id_zero_makes_a_new_timer_and_a_known_id_replaces_it) {
  const UINT_PTR a = SetTimer(nullptr, 0, 500, record);
  const UINT_PTR b = SetTimer(nullptr, 0, 500, record);
  EXPECT_NE(a, b);
  session.advanceClock(400);
  EXPECT_EQ(SetTimer(nullptr, a, 1000, record), a);
  session.advanceClock(200);  // b at 500; a restarted at 400 with 1000 ms
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].first, b);
  EXPECT_EQ(session.timers().pendingCount(), 2u);
}

// Only timers with no window are accepted, and KillTimer fails for an id that is unknown or
// already killed.
TEST_F(ThreadTimers, window_timers_and_unknown_ids_are_refused) {
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(1), 0, 500, record), 0u);
  EXPECT_EQ(KillTimer(nullptr, 12345), FALSE);
  const UINT_PTR id = SetTimer(nullptr, 0, 500, record);
  EXPECT_EQ(KillTimer(nullptr, id), TRUE);
  EXPECT_EQ(KillTimer(nullptr, id), FALSE);
}

// The quit queued by the first callback runs before the next tick, so the session ends at 500 and
// the timer fires only once.
TEST_F(ThreadTimers, input_queued_by_a_callback_runs_before_the_next_tick) {
  SetTimer(nullptr, 0, 500, quitOnce);
  session.advanceClock(3000);
  EXPECT_TRUE(session.hasEnded());
  EXPECT_FALSE(session.wasTerminated());
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_EQ(fired.size(), 1u);
}

// Both timers fall due at 500; the first ends the process with -7, so the second never runs.
// TerminateProcess fails for any handle other than the current process.
TEST_F(ThreadTimers, ending_the_process_stops_all_dispatch) {
  SetTimer(nullptr, 0, 500, terminateWith7);
  SetTimer(nullptr, 0, 500, record);
  session.advanceClock(3000);
  EXPECT_TRUE(session.wasTerminated());
  EXPECT_EQ(session.exitCode(), -7);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(TerminateProcess(reinterpret_cast<HANDLE>(42), 1), FALSE);
}

// The loop jumps the clock to each due time: 10100 / 250 gives 40 ticks before the ending timer
// fires at 10100, 41 records in all.
TEST_F(ThreadTimers, the_message_loop_jumps_to_each_timer_until_the_session_ends) {
  SetTimer(nullptr, 0, 250, record);
  SetTimer(nullptr, 0, 10100, terminateWith7);
  EXPECT_EQ(session.runMessageLoop(), acadhost::AcadSession::LoopOutcome::Ended);
  EXPECT_EQ(session.timers().now(), 10100u);
  EXPECT_EQ(fired.size(), 41u);  // 40 ticks of 250 ms and the ending one
}

// Once the only timer kills itself nothing is pending, so the loop returns Idle without ending the
// session.
TEST_F(ThreadTimers, the_message_loop_idles_when_nothing_is_left) {
  SetTimer(nullptr, 0, 500, recordOnce);
  EXPECT_EQ(session.runMessageLoop(), acadhost::AcadSession::LoopOutcome::Idle);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_FALSE(session.hasEnded());
}

}  // namespace
