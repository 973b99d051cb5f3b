// The converter program as a user may misuse it: a failed or concurrent write, the input named as
// the output, a pipe or folder where a file belongs, links at the output, a file name that is not
// UTF-8, limits and stop signals. Each case runs the program in a child process with a time limit,
// so a hang fails the test instead of stalling it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "LasHeaderPatch.h"
#include "LasSampleWriter.h"
#include "RcsReader.h"
#include "TempFolder.h"

namespace {

// Long enough for a small conversion on a loaded machine; a hang is far longer.
constexpr auto kTimeLimit = std::chrono::seconds(120);

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ChildRun {
  bool timedOut = false;
  int exitCode = -1000;  // as a signed 8-bit value, as Linux reports -4 as 252
  int status = 0;        // as waitpid gives it
  std::string out;
  std::string err;
};

struct ChildLimits {
  rlim_t fileSizeCap = RLIM_INFINITY;  // as a full disk would stop the writes
  std::string tempDir;                 // the writer's temporary folder; inherited when empty
  rlim_t addressSpaceCap = RLIM_INFINITY;
  bool stdoutIsPipe = false;           // nobody reads it; the program writes little there
};

// A started converter program; finish() waits for it within the time limit.
class VeltraxChild {
 public:
  VeltraxChild(const std::string& logDir, const std::vector<std::string>& args, const ChildLimits& limits = {})
      : m_outPath(logDir + "/stdout." + std::to_string(++s_runs)), m_errPath(logDir + "/stderr." + std::to_string(s_runs)) {
    m_pid = ::fork();
    if (m_pid == 0) runInChild(args, limits);
  }

  pid_t pid() const { return m_pid; }

  ChildRun finish() {
    ChildRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        run.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = status;
    if (!run.timedOut && WIFEXITED(status)) run.exitCode = static_cast<int8_t>(WEXITSTATUS(status));
    run.out = readAll(m_outPath);
    run.err = readAll(m_errPath);
    std::remove(m_outPath.c_str());
    std::remove(m_errPath.c_str());
    return run;
  }

 private:
  [[noreturn]] void runInChild(const std::vector<std::string>& args, const ChildLimits& limits) const {
    const int out = ::open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
    int pipeEnds[2];
    if (limits.stdoutIsPipe && (::pipe(pipeEnds) != 0 || ::dup2(pipeEnds[1], 1) < 0)) ::_exit(122);
    if (limits.fileSizeCap != RLIM_INFINITY) {
      const rlimit cap{limits.fileSizeCap, limits.fileSizeCap};
      ::setrlimit(RLIMIT_FSIZE, &cap);
    }
    if (limits.addressSpaceCap != RLIM_INFINITY) {
      const rlimit cap{limits.addressSpaceCap, limits.addressSpaceCap};
      ::setrlimit(RLIMIT_AS, &cap);
    }
    if (!limits.tempDir.empty()) ::setenv("TMPDIR", limits.tempDir.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(VX_VELTRAX_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VX_VELTRAX_PATH, argv.data());
    ::_exit(121);
  }

  static inline int s_runs = 0;
  std::string m_outPath;
  std::string m_errPath;
  pid_t m_pid = -1;
};

// A fresh folder with the inputs and outputs of one test, and a folder for the program's logs.
class OutputSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(m_temp.path() + "/work");
    std::filesystem::create_directory(m_temp.path() + "/logs");
    std::filesystem::create_directory(m_temp.path() + "/tmp");
  }

  std::string at(const std::string& name) const { return m_temp.path() + "/work/" + name; }
  std::string tempDir() const { return m_temp.path() + "/tmp"; }

  // A square grid of count points, 10 cm apart, its corner at (east, north) metres.
  std::string writeGrid(const std::string& name, int count, double east = 0.0, double north = 0.0) const {
    vxsample::LasSampleOptions options;
    options.offset[0] = east;
    options.offset[1] = north;
    const int side = static_cast<int>(std::ceil(std::sqrt(count)));
    vxsample::writeLasSample(at(name), options, static_cast<uint64_t>(count), [side](uint64_t i) {
      vxsample::SamplePoint p;
      p.X = static_cast<int32_t>(i % side) * 10;
      p.Y = static_cast<int32_t>(i / side) * 10;
      p.Z = static_cast<int32_t>(i % 7);
      p.intensity = static_cast<uint16_t>(i);
      p.rgb[0] = p.rgb[1] = p.rgb[2] = static_cast<uint16_t>(i << 4);
      return p;
    });
    return at(name);
  }

  ChildRun run(const std::vector<std::string>& args, ChildLimits limits = {}) const {
    if (limits.tempDir.empty()) limits.tempDir = tempDir();
    return VeltraxChild(m_temp.path() + "/logs", args, limits).finish();
  }
  VeltraxChild start(const std::vector<std::string>& args) const {
    ChildLimits limits;
    limits.tempDir = tempDir();
    return VeltraxChild(m_temp.path() + "/logs", args, limits);
  }

  // Names in the work folder, sorted.
  std::vector<std::string> workFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_temp.path() + "/work"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  vxtest::TempFolder m_temp{"vxsafe"};
};

// What identifies one run's scan apart from the random order and id.
struct ScanShape {
  std::uint64_t size = 0;
  std::uint64_t points = 0;
  double translationX = 0.0;
  bool operator==(const ScanShape& o) const {
    return size == o.size && points == o.points && translationX == o.translationX;
  }
};

// Reads the whole scan back; raises when it is not a scan the reader accepts.
ScanShape shapeOf(const std::string& path) {
  rcsread::RcsReader reader(path);
  std::uint64_t stored = 0;
  reader.forEachPoint([&stored](const rcsread::Point&) { ++stored; });
  EXPECT_EQ(stored, reader.header().totalPointCount) << path;
  return {reader.fileSize(), reader.header().totalPointCount, reader.header().translation.x};
}

// The cap of the file size stops the final write; the program is not killed by the limit's
// signal but fails with its reason.
TEST_F(OutputSafety, failed_rewrite_leaves_the_previous_scan_byte_for_byte) {
  const std::string small = writeGrid("small.las", 300);
  const std::string big = writeGrid("big.las", 4000);
  const std::string output = at("out.rcs");
  ASSERT_EQ(run({big, at("big.rcs")}).exitCode, 0);
  const std::uint64_t bigScanSize = std::filesystem::file_size(at("big.rcs"));
  const std::uint64_t intakeSize = 40u * 4000u;  // every point once in the writer's temporary files
  ASSERT_LT(intakeSize, bigScanSize);
  ASSERT_EQ(run({small, output}).exitCode, 0);
  const std::string previous = readAll(output);
  ASSERT_LT(previous.size(), bigScanSize);

  // Room for the temporary files, not for the new scan: the final write fails part-way.
  ChildLimits capped;
  capped.fileSizeCap = (intakeSize + bigScanSize) / 2;
  const ChildRun r = run({big, output}, capped);
  ASSERT_FALSE(r.timedOut);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(r.exitCode, -4);
  EXPECT_EQ(r.out, "File write error: \"" + output + "\"\n");
  EXPECT_EQ(r.err, "Error: RCS write failed\n");
  EXPECT_EQ(readAll(output), previous);
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"big.las", "big.rcs", "out.rcs", "small.las"}));
}

TEST_F(OutputSafety, concurrent_conversions_to_one_path_leave_one_whole_scan) {
  const std::string west = writeGrid("west.las", 2500, 1000.0);
  const std::string east = writeGrid("east.las", 3600, 5000.0);
  ASSERT_EQ(run({west, at("west.rcs")}).exitCode, 0);
  ASSERT_EQ(run({east, at("east.rcs")}).exitCode, 0);
  const ScanShape westShape = shapeOf(at("west.rcs"));
  const ScanShape eastShape = shapeOf(at("east.rcs"));
  ASSERT_FALSE(westShape == eastShape);

  const std::string output = at("out.rcs");
  for (int round = 0; round < 4; ++round) {
    VeltraxChild first = start({west, output});
    VeltraxChild second = start({east, output});
    const ChildRun a = first.finish();
    const ChildRun b = second.finish();
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    const ScanShape result = shapeOf(output);
    EXPECT_TRUE(result == westShape || result == eastShape) << "round " << round << ": a mix of two runs";
  }
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"east.las", "east.rcs", "out.rcs", "west.las", "west.rcs"}));
}

// The same file in and out, however the output names it: refused before anything is read.
class OutputSafetySameFile : public OutputSafety, public ::testing::WithParamInterface<const char*> {};

TEST_P(OutputSafetySameFile, is_refused_and_the_input_stays) {
  const std::string input = writeGrid("scan.las", 200);
  ASSERT_EQ(::symlink("scan.las", at("link.las").c_str()), 0);
  ASSERT_EQ(::link(input.c_str(), at("hard.las").c_str()), 0);
  const std::string before = readAll(input);

  const ChildRun r = run({input, at(GetParam())});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_NE(r.err.find("the output is the input file"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "Error: Invalid parameter\n");
  EXPECT_EQ(readAll(input), before);
}

INSTANTIATE_TEST_SUITE_P(Spellings, OutputSafetySameFile,
                         ::testing::Values("scan.las", "./scan.las", "../work/scan.las", "link.las", "hard.las"));

TEST_F(OutputSafety, a_pipe_as_input_is_refused_at_once) {
  ASSERT_EQ(::mkfifo(at("pipe.las").c_str(), 0600), 0);
  const ChildRun r = run({at("pipe.las"), at("out.rcs")});
  ASSERT_FALSE(r.timedOut) << "the program waited for a writer on the pipe";
  EXPECT_EQ(r.exitCode, -2);
  EXPECT_EQ(r.err, at("pipe.las") + ": not a regular file\nError: File not found\n");
  EXPECT_EQ(workFiles(), std::vector<std::string>{"pipe.las"});
}

// An output path that names a pipe or a folder is refused before the conversion starts.
class OutputSafetyOddOutput : public OutputSafety, public ::testing::WithParamInterface<bool> {};

TEST_P(OutputSafetyOddOutput, is_refused_before_the_conversion) {
  const bool pipe = GetParam();
  const std::string input = writeGrid("scan.las", 200);
  const std::string output = at("out.rcs");
  ASSERT_EQ(pipe ? ::mkfifo(output.c_str(), 0600) : ::mkdir(output.c_str(), 0755), 0);
  const ChildRun r = run({input, output});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.err, output + ": the output path names something other than a regular file\nError: Invalid parameter\n");
  EXPECT_EQ(std::filesystem::status(output).type(),
            pipe ? std::filesystem::file_type::fifo : std::filesystem::file_type::directory);
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"out.rcs", "scan.las"}));
  EXPECT_TRUE(std::filesystem::is_empty(tempDir())) << "no point was taken in";
}

INSTANTIATE_TEST_SUITE_P(PipeOrFolder, OutputSafetyOddOutput, ::testing::Bool());

TEST_F(OutputSafety, an_output_name_that_is_not_utf8_is_written_under_exactly_that_name) {
  const std::string input = writeGrid("scan.las", 500);
  const std::string name = "scan-\xE9t\xE9-\xFF.rcs";
  const ChildRun r = run({input, at(name)});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(workFiles(), (std::vector<std::string>{name, "scan.las"}));
  EXPECT_GT(shapeOf(at(name)).points, 0u);
}

// A link at the output stays a link: the scan replaces the file it leads to, in another folder,
// and a link that leads to no file yet gets its file.
class OutputSafetyLink : public OutputSafety, public ::testing::WithParamInterface<bool> {};

TEST_P(OutputSafetyLink, gets_the_scan_written_through_it) {
  const bool targetExists = GetParam();
  const std::string input = writeGrid("scan.las", 400);
  std::filesystem::create_directory(at("other"));
  const std::string target = at("other/real.rcs");
  if (targetExists) {
    ASSERT_EQ(run({writeGrid("old.las", 900, 50.0), target}).exitCode, 0);
    std::filesystem::remove(at("old.las"));
  }
  ASSERT_EQ(::symlink("other/real.rcs", at("link.rcs").c_str()), 0);

  const ChildRun r = run({input, at("link.rcs")});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_TRUE(std::filesystem::is_symlink(at("link.rcs")));
  EXPECT_EQ(std::filesystem::read_symlink(at("link.rcs")), "other/real.rcs");
  ASSERT_TRUE(std::filesystem::is_regular_file(target));
  EXPECT_EQ(shapeOf(target).points, 400u);
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"link.rcs", "other", "scan.las"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(at("other")), {}), 1) << "no file left beside the scan";
}

INSTANTIATE_TEST_SUITE_P(TargetThereOrNot, OutputSafetyLink, ::testing::Bool());

// A link to the program's own standard output, a pipe here, is refused as the pipe itself would be
// and never replaced by a file.
TEST_F(OutputSafety, a_link_to_standard_output_is_refused_and_stays_a_link) {
  const std::string input = writeGrid("scan.las", 200);
  const std::string output = at("stdout.rcs");
  ASSERT_EQ(::symlink("/proc/self/fd/1", output.c_str()), 0);
  ChildLimits limits;
  limits.stdoutIsPipe = true;
  const ChildRun r = run({input, output}, limits);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.err, output + ": the output path names something other than a regular file\nError: Invalid parameter\n");
  ASSERT_TRUE(std::filesystem::is_symlink(output));
  EXPECT_EQ(std::filesystem::read_symlink(output), "/proc/self/fd/1");
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"scan.las", "stdout.rcs"}));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A header that promises more points than the file can hold says so and converts the points that
// are there, under a memory limit far below what the promised points would take.
class OutputSafetyLyingCount : public OutputSafety, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(OutputSafetyLyingCount, says_why_and_converts_the_points_there) {
  const std::string input = writeGrid("lying.las", 300);
  veltrax::test::declarePointCount(input, GetParam());
  ChildLimits limits;
  // The sanitizer's shadow memory does not fit under the cap; its own allocator then reports any
  // reservation for the promised points instead.
  if (!kAddressSanitizer) limits.addressSpaceCap = rlim_t{2} << 30;
  const ChildRun r = run({input, at("out.rcs")}, limits);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  const std::string declared = std::to_string(GetParam());
  EXPECT_EQ(r.err, input + ": the header declares " + declared + " points, the file holds at most 300\n" + input +
                       ": end of file after 300 of " + declared + " points\nDone. 300 points converted.\n");
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"lying.las", "out.rcs"}));
}

INSTANTIATE_TEST_SUITE_P(Counts, OutputSafetyLyingCount, ::testing::Values(301u, 268435456u, 4294967295u));

// Point-wise compressed data without a chunk table states no count of its own: a header promising
// far more points than its bytes could hold converts the points there, under the same memory limit
// as the honest file, and the reader's line says where the data ended.
class OutputSafetyLyingCompressedCount : public OutputSafety, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(OutputSafetyLyingCompressedCount, converts_the_points_there_within_the_honest_memory) {
  constexpr std::uint64_t kHeld = 213093;  // compressor 1: one stream, no table
  const std::string input = at("lying.laz");
  std::filesystem::copy_file(std::string(VX_LAS_FIXTURES) + "/TO_core_last_zoom.laz", input);
  std::filesystem::permissions(input, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  veltrax::test::declarePointCount(input, GetParam());
  ChildLimits limits;
  if (!kAddressSanitizer) limits.addressSpaceCap = rlim_t{2} << 30;
  const ChildRun r = run({input, at("out.rcs")}, limits);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  const std::string declared = std::to_string(GetParam());
  const std::string readerLine = GetParam() == kHeld ? "" :
      input + ": chunk 0 at byte 329: compressed data ends early (after 213093 of " + declared + " points)\n";
  EXPECT_EQ(r.err, readerLine + "Done. 213093 points converted.\n");
  // What the honest file's scan stores (the first case): the intake merges two duplicates.
  EXPECT_EQ(rcsread::RcsReader(at("out.rcs")).header().totalPointCount, kHeld - 2);
  EXPECT_TRUE(std::filesystem::is_empty(tempDir()));
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"lying.laz", "out.rcs"}));
}

INSTANTIATE_TEST_SUITE_P(Counts, OutputSafetyLyingCompressedCount,
                         ::testing::Values(213093u, 213094u, 300000000u, 1000000000u, 4294967295u));

// A run told to stop removes the temporary files it made, and the file beside the output, and
// ends with 128 + the signal's number.
class OutputSafetyStopped : public OutputSafety, public ::testing::WithParamInterface<int> {};

TEST_P(OutputSafetyStopped, leaves_no_temporary_file) {
  const std::string input = writeGrid("scan.las", 600000);
  VeltraxChild child = start({input, at("out.rcs")});
  // Stopped while it works: once its first temporary file is there.
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  while (std::filesystem::is_empty(tempDir()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(std::filesystem::is_empty(tempDir())) << "no temporary file appeared";
  ASSERT_EQ(::kill(child.pid(), GetParam()), 0);
  const ChildRun r = child.finish();
  ASSERT_FALSE(r.timedOut);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(WEXITSTATUS(r.status), 128 + GetParam());
  EXPECT_TRUE(std::filesystem::is_empty(tempDir()));
  const std::vector<std::string> left = workFiles();
  EXPECT_TRUE(left == std::vector<std::string>{"scan.las"} ||
              left == (std::vector<std::string>{"out.rcs", "scan.las"}))
      << "only the input, and the scan when it was whole before the signal";
}

INSTANTIATE_TEST_SUITE_P(Signals, OutputSafetyStopped, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
