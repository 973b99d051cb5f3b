#pragma once
// The converter program run in a child process with a time limit, so that a hang fails a test
// instead of stalling it, under the limits a test sets (file size, memory, its own temporary
// folder, an odd standard output, an ordinary user's rights); and a test's folders for it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LasSampleWriter.h"
#include "RcsReader.h"
#include "SampleShapes.h"
#include "TempFolder.h"

namespace veltrax::test {

// Long enough for a small conversion on a loaded machine; a hang is far longer.
constexpr auto kTimeLimit = std::chrono::seconds(120);

// The ordinary user a root test run gives its child the rights of.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

// Exit codes of a child that could not become the program.
constexpr int kChildSetupFailed = 120;
constexpr int kChildExecFailed = 121;

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ChildRun {
  bool timedOut = false;
  int exitCode = -1000;  // as a signed 8-bit value, as Linux reports -4 as 252
  int status = 0;        // as waitpid gives it
  std::string out;
  std::string err;
  long peakResidentKb = 0;  // the most memory the child held, in KiB (its part before exec included)
};

enum class ChildStdout {
  kFile,        // captured in ChildRun::out
  kPipe,        // a pipe nobody reads; the program writes little there
  kClosedPipe,  // a pipe whose reader has gone
  kClosed       // no descriptor 1 at all
};

struct ChildLimits {
  rlim_t fileSizeCap = RLIM_INFINITY;  // as a full disk would stop the writes
  std::string tempDir;                 // the writer's temporary folder; inherited when empty
  rlim_t addressSpaceCap = RLIM_INFINITY;
  ChildStdout stdoutKind = ChildStdout::kFile;
  bool unprivileged = false;           // run as kUnprivilegedUser when the tests run as root
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program, beside the inherited
  std::string program = VX_VELTRAX_PATH;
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
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    while (::wait4(m_pid, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        run.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = status;
    run.peakResidentKb = usage.ru_maxrss;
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
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(kChildSetupFailed);
    ::close(out);
    ::close(err);
    int pipeEnds[2];
    switch (limits.stdoutKind) {
      case ChildStdout::kFile: break;
      case ChildStdout::kPipe:
      case ChildStdout::kClosedPipe:
        if (::pipe(pipeEnds) != 0 || ::dup2(pipeEnds[1], 1) < 0) ::_exit(kChildSetupFailed);
        ::close(pipeEnds[1]);
        if (limits.stdoutKind == ChildStdout::kClosedPipe) ::close(pipeEnds[0]);
        break;
      case ChildStdout::kClosed: ::close(1); break;
    }
    if (limits.fileSizeCap != RLIM_INFINITY) {
      const rlimit cap{limits.fileSizeCap, limits.fileSizeCap};
      ::setrlimit(RLIMIT_FSIZE, &cap);
    }
    if (limits.addressSpaceCap != RLIM_INFINITY) {
      const rlimit cap{limits.addressSpaceCap, limits.addressSpaceCap};
      ::setrlimit(RLIMIT_AS, &cap);
    }
    if (limits.unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGroup) != 0 || ::setuid(kUnprivilegedUser) != 0))
      ::_exit(kChildSetupFailed);
    if (!limits.tempDir.empty()) ::setenv("TMPDIR", limits.tempDir.c_str(), 1);
    for (const auto& variable : limits.environment) ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(limits.program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(limits.program.c_str(), argv.data());
    ::_exit(kChildExecFailed);
  }

  static inline int s_runs = 0;
  std::string m_outPath;
  std::string m_errPath;
  pid_t m_pid = -1;
};

// A fresh folder with the inputs and outputs of one test (work), the program's temporary folder
// (tmp) and a folder for its logs; all open to the ordinary user an unprivileged child runs as.
class ProgramRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"/work", "/logs", "/tmp"}) std::filesystem::create_directory(m_temp.path() + folder);
    for (const char* folder : {"", "/work", "/tmp"})
      std::filesystem::permissions(m_temp.path() + folder, std::filesystem::perms::all);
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

  // count points on a dense floor inside large voxels, east metres along: voxels too full to be
  // held in memory, so that a run makes voxel and voxel data files.
  std::string writeFloor(const std::string& name, uint64_t count, double east = 0.0) const {
    vxsample::LasSampleOptions options;
    options.scale[0] = options.scale[1] = options.scale[2] = 0.001;
    options.offset[0] = east;
    vxsample::writeLasSample(at(name), options, count, vxsample::denseFloor(options, count));
    return at(name);
  }

  ChildRun run(const std::vector<std::string>& args, ChildLimits limits = {}) const {
    return VeltraxChild(m_temp.path() + "/logs", args, completed(limits)).finish();
  }
  VeltraxChild start(const std::vector<std::string>& args, ChildLimits limits = {}) const {
    return VeltraxChild(m_temp.path() + "/logs", args, completed(limits));
  }
  std::string logDir() const { return m_temp.path() + "/logs"; }

  // Names in the work folder, sorted.
  std::vector<std::string> workFiles() const { return namesIn(m_temp.path() + "/work"); }
  std::vector<std::string> tempFiles() const { return namesIn(tempDir()); }

  static std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  vxtest::TempFolder m_temp{"vxsafe"};

 private:
  // The test's own temporary folder, and for an ordinary user a copy of the program in the test's
  // folder: the build folder may be closed to others.
  ChildLimits completed(ChildLimits limits) const {
    if (limits.tempDir.empty()) limits.tempDir = tempDir();
    if (limits.unprivileged && ::geteuid() == 0) {
      const std::string copy = m_temp.path() + "/Veltrax";
      if (!std::filesystem::exists(copy)) std::filesystem::copy_file(limits.program, copy);
      limits.program = copy;
    }
    return limits;
  }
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
inline ScanShape shapeOf(const std::string& path) {
  rcsread::RcsReader reader(path);
  std::uint64_t stored = 0;
  reader.forEachPoint([&stored](const rcsread::Point&) { ++stored; });
  EXPECT_EQ(stored, reader.header().totalPointCount) << path;
  return {reader.fileSize(), reader.header().totalPointCount, reader.header().translation.x};
}

}  // namespace veltrax::test
