// The acadhost program as a starter would run it.

#include <gtest/gtest.h>

#include <string>

#include "HostTestSupport.h"

namespace {

using hosttest::runProgram;

// The host executable's path, taken from a macro.
const std::string kHost = VX_ACADHOST_PROGRAM;

// The extra arguments after the application path do not stop the run. Exit code 0 and the probe's
// full output from attach to detach show that the application was loaded, run and unloaded before
// the host closed itself.
TEST(AcadHostProgram, runs_an_application_and_closes_when_nothing_is_left_to_run) {
  const hosttest::ProgramRun run = runProgram(kHost, {"/ld", VX_PROBE_APP, "/other", "argument"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "[probe attach][probe 1][probe 3][probe 4][probe 2][probe detach]\n");
  EXPECT_NE(run.err.find("nothing is left to run"), std::string::npos);
}

TEST(AcadHostProgram, the_load_switch_is_taken_in_any_case) {
  // Upper-case /LD has the same effect as /ld.
  const hosttest::ProgramRun run = runProgram(kHost, {"/LD", VX_PROBE_APP});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("[probe 1]"), std::string::npos);
}

// A load failure exits with 1. The message names the program and the path, and the reason that
// follows is not checked.
TEST(AcadHostProgram, an_application_that_cannot_be_loaded_ends_the_host_with_1) {
  const hosttest::ProgramRun run = runProgram(kHost, {"/ld", "/no/such/app.arx"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("acadhost: cannot load /no/such/app.arx: "), std::string::npos);
}

// Wrong usage exits with 2, apart from a load failure, and the usage line names the program by the
// path it was run as.
TEST(AcadHostProgram, a_load_switch_without_a_path_is_wrong_usage) {
  const hosttest::ProgramRun run = runProgram(kHost, {"/ld"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "Usage: " + kHost + " /ld <application.arx> [arguments]\n");
}

}  // namespace
