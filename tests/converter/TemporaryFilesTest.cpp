// However a run of the converter program ends, it leaves its temporary folder as it found it: the
// intake, voxel and voxel data files and the file beside the output all go, on every failure and
// on a stop request that comes once the scan is in place. Each run has a temporary folder of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ProgramChild.h"

namespace {

using namespace veltrax::test;

enum class Failure {
  kOutputWriteProtected,
  kOutputFolderMissing,
  kOutputFolderReadOnly,
  kOutputPastFileSizeLimit,     // as a full disk for the output: the temporary files fit, the scan not
  kTemporaryPastFileSizeLimit,  // as a full temporary folder: the first intake file does not fit
  kOnePoint,                    // no spacing can be estimated from one point
  kCoordinatesOutOfRange,
  kStandardOutputClosedPipe,    // the reason goes to a pipe nobody reads any more
  kStandardOutputClosed
};

struct FailureCase {
  const char* name;
  Failure failure;
  const char* reason;  // how the description on standard output starts; empty when none is seen
  // The whole description, where the case pins it: <output> and <temp> stand for the run's output
  // and temporary folder, <guid> for a temporary file's name.
  const char* line = "";
};

std::string escapedForPattern(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The case's line as a pattern of the run's paths.
std::regex linePattern(const std::string& line, const std::string& output, const std::string& temp) {
  const std::vector<std::pair<std::string, std::string>> holders = {
      {"<output>", escapedForPattern(output)},
      {"<temp>", escapedForPattern(temp)},
      {"<guid>", "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"}};
  std::string pattern;
  for (std::size_t at = 0; at < line.size();) {
    bool held = false;
    for (const auto& holder : holders) {
      if (line.compare(at, holder.first.size(), holder.first) != 0) continue;
      pattern += holder.second;
      at += holder.first.size();
      held = true;
      break;
    }
    if (!held) pattern += escapedForPattern(line.substr(at++, 1));
  }
  return std::regex(pattern);
}

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class TemporaryFilesAfterFailure : public ProgramRuns, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Makes the inputs and limits of the case; returns the arguments of the run.
  std::vector<std::string> prepare(Failure failure, ChildLimits& limits) {
    const std::string output = at("out.rcs");
    switch (failure) {
      case Failure::kOutputWriteProtected:
        vxtest::TempFolder::write(output, "old");
        ::chmod(output.c_str(), 0444);
        limits.unprivileged = true;
        return {writeFloor("scan.las", 4000), output};
      case Failure::kOutputFolderMissing: return {writeFloor("scan.las", 4000), at("missing/out.rcs")};
      case Failure::kOutputFolderReadOnly:
        std::filesystem::create_directory(at("locked"));
        ::chmod(at("locked").c_str(), 0555);
        limits.unprivileged = true;
        return {writeFloor("scan.las", 4000), at("locked/out.rcs")};
      case Failure::kOutputPastFileSizeLimit: {
        // Room for the temporary files (40 bytes a point), not for the scan with its fixed head.
        const std::string input = writeFloor("scan.las", 4000);
        EXPECT_EQ(run({input, at("probe.rcs")}).exitCode, 0);
        const std::uintmax_t scanSize = std::filesystem::file_size(at("probe.rcs"));
        std::filesystem::remove(at("probe.rcs"));
        const std::uintmax_t intakeSize = 40u * 4000u;
        EXPECT_LT(intakeSize, scanSize);
        limits.fileSizeCap = (intakeSize + scanSize) / 2;
        return {input, output};
      }
      case Failure::kTemporaryPastFileSizeLimit:
        limits.fileSizeCap = 64 * 1024;
        return {writeFloor("scan.las", 4000), output};
      case Failure::kOnePoint: return {writeGrid("one.las", 1), output};
      case Failure::kCoordinatesOutOfRange: return {writeFloor("far.las", 4000, 2e10), output};
      case Failure::kStandardOutputClosedPipe:
        limits.stdoutKind = ChildStdout::kClosedPipe;
        return {writeGrid("one.las", 1), output};
      case Failure::kStandardOutputClosed:
        limits.stdoutKind = ChildStdout::kClosed;
        return {writeGrid("one.las", 1), output};
    }
    return {};
  }
};

TEST_P(TemporaryFilesAfterFailure, are_all_removed) {
  const FailureCase& c = GetParam();
  ChildLimits limits;
  const std::vector<std::string> args = prepare(c.failure, limits);
  const std::vector<std::string> before = workFiles();
  const ChildRun r = run(args, limits);
  ASSERT_FALSE(r.timedOut);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(r.exitCode, -4) << r.out << r.err;
  EXPECT_EQ(r.out.substr(0, std::string(c.reason).size()), c.reason) << r.out;
  if (*c.line != '\0') {
    EXPECT_TRUE(std::regex_match(r.out, linePattern(c.line, args.back(), tempDir()))) << r.out;
  }
  const std::string errorLine = "Error: RCS write failed\n";
  ASSERT_GE(r.err.size(), errorLine.size());
  EXPECT_EQ(r.err.substr(r.err.size() - errorLine.size()), errorLine) << r.err;
  EXPECT_EQ(tempFiles(), std::vector<std::string>{}) << "the temporary folder is as the run found it";
  EXPECT_EQ(workFiles(), before) << "nothing is left beside the output";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TemporaryFilesAfterFailure,
    ::testing::Values(
        FailureCase{"output_write_protected", Failure::kOutputWriteProtected, "File access error"},
        FailureCase{"output_folder_missing", Failure::kOutputFolderMissing, "File not found"},
        FailureCase{"output_folder_read_only", Failure::kOutputFolderReadOnly, "File access error"},
        FailureCase{"output_past_the_file_size_limit", Failure::kOutputPastFileSizeLimit, "File write error",
                    "File write error: \"<output>\" (File too large)\n"},
        FailureCase{"temporary_files_past_the_file_size_limit", Failure::kTemporaryPastFileSizeLimit,
                    "File write error",
                    "File write error: \"<temp>/<guid>\" (File too large): a temporary file in the temporary "
                    "folder \"<temp>/\"\n"},
        FailureCase{"one_point", Failure::kOnePoint, "Can't estimate average distance!"},
        FailureCase{"coordinates_out_of_range", Failure::kCoordinatesOutOfRange, "Scan bounds error!"},
        FailureCase{"standard_output_a_closed_pipe", Failure::kStandardOutputClosedPipe, ""},
        FailureCase{"standard_output_closed", Failure::kStandardOutputClosed, ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A stop request that comes once the scan has taken the output's place ends a run that has
// succeeded: it removes what is left and ends with 0, without the Done line of a run that went on.
// The signal comes from inside the program, as its rename over the output has returned.
class TemporaryFilesStoppedAfterRename : public ProgramRuns, public ::testing::WithParamInterface<int> {};

TEST_P(TemporaryFilesStoppedAfterRename, ends_the_run_as_the_success_it_is) {
  const std::string input = writeGrid("scan.las", 50000);
  const std::string output = at("out.rcs");
  ChildLimits limits;
  // The sanitizers' run time would otherwise refuse a library loaded ahead of it.
  const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
  limits.environment = {{"LD_PRELOAD", VX_SIGNAL_AFTER_RENAME_LIBRARY},
                        {"VX_SIGNAL_AFTER_RENAME", std::to_string(GetParam())},
                        {"ASAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
  const ChildRun r = run({input, output}, limits);
  ASSERT_FALSE(r.timedOut);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out << r.err;
  EXPECT_EQ(r.err, "") << "the request ends the run before it says more";
  EXPECT_EQ(shapeOf(output).points, 50000u);
  EXPECT_EQ(tempFiles(), std::vector<std::string>{});
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"out.rcs", "scan.las"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, TemporaryFilesStoppedAfterRename, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
