// The converter program as a user may misuse it: a failed or concurrent write, the input named as
// the output, a pipe or folder where a file belongs, links at the output, a file name that is not
// UTF-8, limits and stop signals. Each case runs the program in a child process with a time limit,
// so a hang fails the test instead of stalling it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "AccessLists.h"
#include "AppendOnlyAttribute.h"
#include "LasHeaderPatch.h"
#include "ProgramChild.h"
#include "ShadowMemory.h"

namespace {

using namespace veltrax::test;

using OutputSafety = ProgramRuns;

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
  EXPECT_EQ(r.out, "File write error: \"" + output + "\" (File too large)\n");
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
  limits.stdoutKind = ChildStdout::kPipe;
  const ChildRun r = run({input, output}, limits);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.err, output + ": the output path names something other than a regular file\nError: Invalid parameter\n");
  ASSERT_TRUE(std::filesystem::is_symlink(output));
  EXPECT_EQ(std::filesystem::read_symlink(output), "/proc/self/fd/1");
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"scan.las", "stdout.rcs"}));
}

// An output the scan could not be put at is refused before the input is read, with the code and
// the reason the writer gives at the end. The input here is no LAS file at all: had it been read
// first, the run would have ended with the reader's reason and -2.
enum class RefusedOutput {
  kMissingFolder,
  kTrailingSlash,
  kTrailingSlashAfterFile,
  kNameTooLong,
  kFolderNotWritable,
  kFileWriteProtected,
  kOthersFileInStickyFolder,  // the rename would need the right to delete it, which the user has not
  kStandardOutputClosed
};

struct RefusalCase {
  const char* name;
  RefusedOutput output;
  const char* reason;  // the kit error's description before the path; empty when nothing is seen
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class OutputSafetyRefused : public OutputSafety, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  // Makes what the case needs and returns the output path.
  std::string prepare(RefusedOutput output, ChildLimits& limits) {
    switch (output) {
      case RefusedOutput::kMissingFolder: return at("missing/out.rcs");
      case RefusedOutput::kTrailingSlash: return at("out.rcs/");
      case RefusedOutput::kTrailingSlashAfterFile:
        vxtest::TempFolder::write(at("old.rcs"), "old");
        return at("old.rcs/");
      case RefusedOutput::kNameTooLong: return at(std::string(300, 'a') + ".rcs");
      case RefusedOutput::kFolderNotWritable:
        std::filesystem::create_directory(at("locked"));
        std::filesystem::permissions(at("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                       std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                                       std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
        limits.unprivileged = true;
        return at("locked/out.rcs");
      case RefusedOutput::kFileWriteProtected:
        vxtest::TempFolder::write(at("old.rcs"), "old");
        ::chmod(at("old.rcs").c_str(), 0444);
        limits.unprivileged = true;
        return at("old.rcs");
      case RefusedOutput::kOthersFileInStickyFolder:
        std::filesystem::create_directory(at("shared"));
        ::chmod(at("shared").c_str(), 01777);
        vxtest::TempFolder::write(at("shared/out.rcs"), "theirs");
        ::chmod(at("shared/out.rcs").c_str(), 0666);
        limits.unprivileged = true;
        return at("shared/out.rcs");
      case RefusedOutput::kStandardOutputClosed:
        limits.stdoutKind = ChildStdout::kClosed;
        return "/dev/stdout";
    }
    return std::string();
  }
};

TEST_P(OutputSafetyRefused, before_the_input_is_read) {
  const RefusalCase& c = GetParam();
  vxtest::TempFolder::write(at("input.las"), "this is no LAS file");
  ChildLimits limits;
  const std::string output = prepare(c.output, limits);
  std::vector<std::string> before = workFiles();
  const ChildRun r = run({at("input.las"), output}, limits);
  ASSERT_FALSE(r.timedOut);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(r.exitCode, -4);
  EXPECT_EQ(r.out, *c.reason == '\0' ? std::string() : std::string(c.reason) + ": \"" + output + "\"\n");
  EXPECT_EQ(r.err, "Error: RCS write failed\n") << "nothing but the refusal is said";
  EXPECT_EQ(workFiles(), before);
  EXPECT_TRUE(tempFiles().empty());
}

// Another user's file can be made only by the superuser: that case is in the table only when the
// tests run as the superuser, as tools/test.sh runs them.
std::vector<RefusalCase> refusalCases() {
  std::vector<RefusalCase> cases = {
      RefusalCase{"missing_folder", RefusedOutput::kMissingFolder, "File not found"},
      RefusalCase{"trailing_slash", RefusedOutput::kTrailingSlash, "File not found"},
      RefusalCase{"trailing_slash_after_a_file", RefusedOutput::kTrailingSlashAfterFile, "File not found"},
      RefusalCase{"name_too_long", RefusedOutput::kNameTooLong, "Can't open file"},
      RefusalCase{"folder_not_writable", RefusedOutput::kFolderNotWritable, "File access error"},
      RefusalCase{"file_write_protected", RefusedOutput::kFileWriteProtected, "File access error"},
      RefusalCase{"standard_output_closed", RefusedOutput::kStandardOutputClosed, ""}};
  if (::geteuid() == 0)
    cases.push_back(RefusalCase{"others_file_in_a_sticky_folder", RefusedOutput::kOthersFileInStickyFolder,
                                "File access error"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputSafetyRefused, ::testing::ValuesIn(refusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A folder where files can be made but not removed, as the output's or as the temporary folder, is
// refused before the input is read (no LAS file, as above), told by its attributes where the file
// system keeps them and otherwise by a trial file, which stays and is named; a missing temporary
// folder is refused then too, and an append-only output, which takes no file in its place.
enum class UnusableFolder { kOutputKeepsFiles, kTemporaryKeepsFiles, kTemporaryMissing, kOutputFileAppendOnly };

struct UnusableFolderCase {
  const char* name;
  UnusableFolder folder;
  bool attributesTold;  // false: the program cannot read the folder's attributes
};

void PrintTo(const UnusableFolderCase& c, std::ostream* out) { *out << c.name; }

class OutputSafetyUnusableFolder : public OutputSafety, public ::testing::WithParamInterface<UnusableFolderCase> {};

TEST_P(OutputSafetyUnusableFolder, is_refused_before_the_input_is_read) {
  const UnusableFolderCase& c = GetParam();
  vxtest::TempFolder::write(at("input.las"), "this is no LAS file");
  ChildLimits limits;
  if (!c.attributesTold) {
    const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
    limits.environment = {{"LD_PRELOAD", VX_FOLDER_ATTRIBUTES_UNTOLD_LIBRARY},
                          {"ASAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
  }
  std::string output = at("out.rcs");
  std::string folder = tempDir();
  std::string reason;
  switch (c.folder) {
    case UnusableFolder::kOutputKeepsFiles:
      folder = at("kept");
      std::filesystem::create_directory(folder);
      output = folder + "/out.rcs";
      reason = "File access error: \"" + output + "\" (files in the folder \"" + folder +
               "\" can be made but not removed or renamed)";
      break;
    case UnusableFolder::kTemporaryKeepsFiles:
      reason = "File access error: \"" + folder +
               "\" (files made in this temporary folder cannot be removed; set TMPDIR to another folder)";
      break;
    case UnusableFolder::kTemporaryMissing:
      folder = at("no temporary folder");
      limits.tempDir = folder;
      reason = "The system temporary folder \"" + folder + "\" is missing: no temporary file can be made";
      break;
    case UnusableFolder::kOutputFileAppendOnly:
      vxtest::TempFolder::write(output, "old");
      folder = output;
      reason = "File access error: \"" + output + "\" (the file is append-only: it cannot be replaced)";
      break;
  }
  std::optional<vxtest::AppendOnlyAttribute> appendOnly;
  if (c.folder != UnusableFolder::kTemporaryMissing) {
    appendOnly.emplace(folder);
    if (!appendOnly->set()) GTEST_SKIP() << appendOnly->whyNot();
  }
  const std::vector<std::string> work = workFiles();
  const ChildRun r = run({at("input.las"), output}, limits);
  ASSERT_FALSE(r.timedOut);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(r.exitCode, -4);
  EXPECT_EQ(r.out, reason + "\n");
  const bool folderKeepsFiles =
      c.folder == UnusableFolder::kOutputKeepsFiles || c.folder == UnusableFolder::kTemporaryKeepsFiles;
  const std::vector<std::string> left = folderKeepsFiles ? namesIn(folder) : std::vector<std::string>{};
  if (c.attributesTold) {
    EXPECT_EQ(left, std::vector<std::string>{}) << "no trial file where the attributes tell";
    EXPECT_EQ(r.err, "Error: RCS write failed\n");
  } else {
    ASSERT_EQ(left.size(), 1u) << "the trial file stays";
    EXPECT_EQ(r.err, "Warning: the temporary file " + folder + "/" + left[0] +
                         " could not be removed\nError: RCS write failed\n");
  }
  EXPECT_EQ(workFiles(), work);
  if (c.folder != UnusableFolder::kTemporaryKeepsFiles) {
    EXPECT_TRUE(tempFiles().empty());
  }
  if (c.folder == UnusableFolder::kOutputFileAppendOnly) {
    EXPECT_EQ(readAll(output), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OutputSafetyUnusableFolder,
    ::testing::Values(UnusableFolderCase{"output_folder_keeps_files", UnusableFolder::kOutputKeepsFiles, true},
                      UnusableFolderCase{"output_folder_keeps_files_untold", UnusableFolder::kOutputKeepsFiles, false},
                      UnusableFolderCase{"temporary_folder_keeps_files", UnusableFolder::kTemporaryKeepsFiles, true},
                      UnusableFolderCase{"temporary_folder_keeps_files_untold", UnusableFolder::kTemporaryKeepsFiles, false},
                      UnusableFolderCase{"temporary_folder_missing", UnusableFolder::kTemporaryMissing, true},
                      UnusableFolderCase{"output_file_append_only", UnusableFolder::kOutputFileAppendOnly, true}),
    [](const ::testing::TestParamInfo<UnusableFolderCase>& info) { return std::string(info.param.name); });

// A scan is no program: whatever the file it replaces allowed, it never runs as its owner or group.
// It keeps the file's owner and group: the superuser replaces another user's file and gives it
// back; anyone else replaces a file of their own.
TEST_F(OutputSafety, a_replaced_file_gives_the_scan_its_owner_group_and_permissions_without_set_id_or_sticky_bits) {
  const std::string input = writeGrid("scan.las", 500);
  const std::string output = at("out.rcs");
  vxtest::TempFolder::write(output, "old");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(output.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
  }
  ASSERT_EQ(::chmod(output.c_str(), 07751), 0);
  struct stat old {};
  ASSERT_EQ(::stat(output.c_str(), &old), 0);
  const ChildRun r = run({input, output});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  struct stat info {};
  ASSERT_EQ(::stat(output.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, old.st_uid);
  EXPECT_EQ(info.st_gid, old.st_gid);
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_EQ(shapeOf(output).points, 500u);
}

// The replaced file's access list comes whole, as its owner converts over it: the named user and
// group keep their rights, and the owning group gains none from the mask.
TEST_F(OutputSafety, a_replaced_files_access_list_carries_over_to_the_scan_whole) {
  using Tag = OdAccessListTag;
  const std::string input = writeGrid("scan.las", 500);
  const std::string output = at("out.rcs");
  vxtest::TempFolder::write(output, "old");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(output.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
  }
  const std::vector<char> list = vxtest::accessListBlob({{Tag::kUserObj, 6}, {Tag::kUser, 6, 1234}, {Tag::kGroupObj, 4},
                                                         {Tag::kGroup, 6, 2345}, {Tag::kMask, 6}, {Tag::kOther, 0}});
  const int refused = vxtest::setAccessList(output, list);
  if (refused == EOPNOTSUPP) GTEST_SKIP() << "the test folder's file system keeps no access lists";
  ASSERT_EQ(refused, 0);
  struct stat old {};
  ASSERT_EQ(::stat(output.c_str(), &old), 0);
  ChildLimits limits;
  limits.unprivileged = true;
  const ChildRun r = run({input, output}, limits);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(vxtest::accessListOf(output), list);
  struct stat info {};
  ASSERT_EQ(::stat(output.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, old.st_uid);
  EXPECT_EQ(info.st_mode & 07777, 0660u) << "the group bits show the mask";
  EXPECT_EQ(shapeOf(output).points, 500u);
}

// Converts input to out.rcs under a memory limit far below what a lying header's points would take.
class OutputSafetyLying : public OutputSafety {
 protected:
  ChildRun convertWithinHonestMemory(const std::string& input) {
    ChildLimits limits;
    // The sanitizer's shadow memory does not fit under the cap; its own allocator then reports any
    // reservation for the promised points instead.
    if (!vxtest::kShadowMemory) limits.addressSpaceCap = rlim_t{2} << 30;
    return run({input, at("out.rcs")}, limits);
  }
};

// A header that promises more points than the file can hold says so and converts the points that
// are there, under a memory limit far below what the promised points would take.
class OutputSafetyLyingCount : public OutputSafetyLying, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(OutputSafetyLyingCount, says_why_and_converts_the_points_there) {
  const std::string input = writeGrid("lying.las", 300);
  veltrax::test::declarePointCount(input, GetParam());
  const ChildRun r = convertWithinHonestMemory(input);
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
class OutputSafetyLyingCompressedCount : public OutputSafetyLying, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(OutputSafetyLyingCompressedCount, converts_the_points_there_within_the_honest_memory) {
  constexpr std::uint64_t kHeld = 213093;  // compressor 1: one stream, no table
  const std::string input = at("lying.laz");
  std::filesystem::copy_file(std::string(VX_LAS_FIXTURES) + "/TO_core_last_zoom.laz", input);
  std::filesystem::permissions(input, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  veltrax::test::declarePointCount(input, GetParam());
  const ChildRun r = convertWithinHonestMemory(input);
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
