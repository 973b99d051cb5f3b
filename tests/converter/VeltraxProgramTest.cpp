// Runs the built converter program as a user would and checks what it says.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LasFiles.h"

namespace {

using veltrax::test::TempLasFile;

struct ProgramRun {
  int exitCode = -1000;
  std::string out;
  std::string err;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The program's exit code as a signed 8-bit value, as Linux reports -4 as 252.
ProgramRun runVeltrax(const std::vector<std::string>& args) {
  TempLasFile out("stdout.txt");
  TempLasFile err("stderr.txt");
  std::string command = shellQuote(VX_VELTRAX_PATH);
  for (const std::string& a : args) command += " " + shellQuote(a);
  command += " >" + shellQuote(out.path()) + " 2>" + shellQuote(err.path());
  const int status = std::system(command.c_str());
  ProgramRun run;
  if (WIFEXITED(status)) run.exitCode = static_cast<int8_t>(WEXITSTATUS(status));
  run.out = readAll(out.path());
  run.err = readAll(err.path());
  return run;
}

TEST(VeltraxProgram, prints_usage_with_the_program_path_when_paths_are_missing) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"only-input.las"}}) {
    const ProgramRun r = runVeltrax(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, std::string("Usage: ") + VX_VELTRAX_PATH + " <input.las> [output.rcs]\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(VeltraxProgram, an_empty_output_path_is_an_invalid_parameter) {
  TempLasFile in("in.las");
  in.writeLine(5);
  const ProgramRun r = runVeltrax({in.path(), ""});
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.err, "Error: Invalid parameter\n");
}

TEST(VeltraxProgram, a_missing_input_is_reported_as_not_found) {
  const ProgramRun r = runVeltrax({"/nonexistent/input.las", "/tmp/out.rcs"});
  EXPECT_EQ(r.exitCode, -2);
  EXPECT_NE(r.err.find("/nonexistent/input.las"), std::string::npos);  // the reader names the file
  EXPECT_NE(r.err.find("Error: File not found\n"), std::string::npos);
}

TEST(VeltraxProgram, a_file_without_points_is_a_read_failure) {
  TempLasFile in("empty.las");
  in.write(vxsample::LasSampleOptions{}, {});
  const ProgramRun r = runVeltrax({in.path(), in.path() + ".rcs"});
  EXPECT_EQ(r.exitCode, -3);
  EXPECT_EQ(r.err, "Error: LAS read failed\n");
}

// A writer failure puts the kit's description on standard output and the
// error line on standard error; no scan file is left behind.
TEST(VeltraxProgram, a_writer_failure_prints_the_kit_error_and_the_error_line) {
  TempLasFile in("in.las");
  in.writeLine(20);
  const std::string output = in.path() + ".missing/out.rcs";
  const ProgramRun r = runVeltrax({in.path(), output, "ignored", "arguments"});
  EXPECT_EQ(r.exitCode, -4);
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back() == '\n', false);  // the description is printed without a line break
  EXPECT_EQ(r.err, "Error: RCS write failed\n");
  EXPECT_EQ(std::fopen(output.c_str(), "rb"), nullptr);
}

// Paths outside ASCII reach the conversion intact: the file is found and loaded.
TEST(VeltraxProgram, non_ascii_paths_reach_the_conversion_intact) {
  TempLasFile in("\xe7\x82\xb9\xe4\xba\x91 \xc3\xa9t\xc3\xa9 \"1\".las");
  in.writeLine(7);
  const ProgramRun r = runVeltrax({in.path(), in.path() + ".missing/out.rcs"});
  EXPECT_EQ(r.exitCode, -4);  // loaded; only the writing failed
  EXPECT_EQ(r.err, "Error: RCS write failed\n");
}

}  // namespace
