// What a path names, whether two paths name one file, and replacing a file whole.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "AppendOnlyAttribute.h"
#include "FileSystem.h"
#include "OdErrorTypes.h"
#include "TempFileRegistry.h"
#include "TempFolder.h"

using vxtest::TempFolder;

namespace {

// Makes an OdString from a path held as UTF-8 bytes.
OdString kitPath(const std::string& path) { return OdString(path, CP_UTF_8); }

// One folder holding a file, a folder, a pipe and links, for the questions about paths.
class FileSystemPaths : public ::testing::Test {
 protected:
  // link.las and dangling.las hold relative targets, read against this folder; hard.las shares
  // scan.las's file, while other.las only shares its content.
  void SetUp() override {
    TempFolder::write(folder.file("scan.las"), "points");
    ASSERT_EQ(::mkdir(folder.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("scan.las", folder.file("link.las").c_str()), 0);
    ASSERT_EQ(::symlink("gone.las", folder.file("dangling.las").c_str()), 0);
    ASSERT_EQ(::link(folder.file("scan.las").c_str(), folder.file("hard.las").c_str()), 0);
    TempFolder::write(folder.file("other.las"), "points");
  }
  OdString at(const std::string& name) const { return kitPath(folder.file(name)); }

  TempFolder folder;
};

TEST_F(FileSystemPaths, tells_what_a_path_names_following_links) {
  const std::pair<const char*, OdPathKind> cases[] = {
      {"scan.las", OdPathKind::kRegularFile}, {"link.las", OdPathKind::kRegularFile},
      {"sub", OdPathKind::kDirectory},        {"pipe", OdPathKind::kOther},
      {"missing.las", OdPathKind::kMissing},  {"dangling.las", OdPathKind::kMissing},
      {"scan.las/x", OdPathKind::kMissing}};
  // Links are followed, so a dangling one counts as missing, as does a path that goes through a
  // regular file as if it were a folder.
  for (const auto& [name, kind] : cases) EXPECT_EQ(odPathKind(at(name)), kind) << name;
  // An empty path is missing; /dev/null exists but is neither a regular file nor a folder.
  EXPECT_EQ(odPathKind(OdString()), OdPathKind::kMissing);
  EXPECT_EQ(odPathKind(kitPath("/dev/null")), OdPathKind::kOther);
}

TEST_F(FileSystemPaths, same_file_however_it_is_spelt) {
  const OdString scan = at("scan.las");
  // Sameness goes by the file reached, not by text or content: dot segments, a symlink and a hard
  // link all match, while other.las with equal bytes does not.
  for (const char* name : {"scan.las", "./scan.las", "sub/../scan.las", "link.las", "hard.las"})
    EXPECT_TRUE(odIsSameFile(scan, at(name))) << name;
  for (const char* name : {"other.las", "missing.las", "dangling.las", "sub"})
    EXPECT_FALSE(odIsSameFile(scan, at(name))) << name;
  EXPECT_FALSE(odIsSameFile(at("missing.las"), at("missing.las"))) << "a missing file is no file";
}

TEST_F(FileSystemPaths, link_target_is_where_a_file_written_at_the_path_lands) {
  ASSERT_EQ(::symlink("link.las", folder.file("chain.las").c_str()), 0);
  ASSERT_EQ(::symlink(folder.file("sub/new.rcs").c_str(), folder.file("absolute.rcs").c_str()), 0);
  ASSERT_EQ(::symlink("loop.rcs", folder.file("loop.rcs").c_str()), 0);
  // Links are followed to the end of a chain, chain.las through link.las to scan.las; a dangling
  // link still yields its target's path, read beside the link, and a path that is no link yields
  // itself.
  const std::pair<const char*, const char*> cases[] = {
      {"scan.las", "scan.las"},        {"missing.las", "missing.las"}, {"link.las", "scan.las"},
      {"chain.las", "scan.las"},       {"dangling.las", "gone.las"},   {"absolute.rcs", "sub/new.rcs"},
      {"pipe", "pipe"},                {"sub", "sub"}};
  for (const auto& [name, target] : cases) EXPECT_EQ(odLinkTarget(at(name)), at(target)) << name;
  EXPECT_EQ(odLinkTarget(at("loop.rcs")), OdString()) << "a loop leads nowhere";
  EXPECT_EQ(odLinkTarget(OdString()), OdString());
}

TEST(FileSystem, link_to_a_descriptor_that_names_no_file_leads_nowhere) {
  TempFolder folder;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string link = folder.file("pipe.rcs");
  // The link points at the pipe's write end under /proc/self/fd, an entry with no file path behind
  // it; the result is empty, as for a loop.
  ASSERT_EQ(::symlink(("/proc/self/fd/" + std::to_string(ends[1])).c_str(), link.c_str()), 0);
  EXPECT_EQ(odLinkTarget(kitPath(link)), OdString());
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(FileSystem, folder_of_a_path_keeps_its_separator) {
  // The folder part runs through the last '/' and keeps it; a bare name has no folder and gives an
  // empty string.
  EXPECT_EQ(odFolderOfPath(L"/data/scans/out.rcs"), OdString(L"/data/scans/"));
  EXPECT_EQ(odFolderOfPath(L"/out.rcs"), OdString(L"/"));
  EXPECT_EQ(odFolderOfPath(L"out.rcs"), OdString());
  EXPECT_EQ(odFolderOfPath(L"./out.rcs"), OdString(L"./"));
}

TEST(FileSystem, replacement_sits_beside_the_target_under_a_unique_name) {
  // The replacement is the target's path plus ".", the given id and ".tmp".
  EXPECT_EQ(odReplacementPathFor(L"/data/out.rcs", L"1234"), OdString(L"/data/out.rcs.1234.tmp"));
  EXPECT_EQ(odReplacementPathFor(L"out.rcs", L"1234"), OdString(L"out.rcs.1234.tmp"));
  // A name already near the file system's limit cannot take the suffix; the folder stays.
  const OdString longName(std::wstring(250, L'n'));
  // 250 name characters plus ".1234.tmp" would make 259, over the 255-byte limit Linux file
  // systems commonly set for one name, so only the id with ".tmp" is used.
  EXPECT_EQ(odReplacementPathFor(L"/data/" + longName, L"1234"), OdString(L"/data/1234.tmp"));
}

TEST(FileSystem, replace_puts_the_new_file_in_place_whole) {
  TempFolder folder;
  TempFolder::write(folder.file("out.rcs"), "old scan");
  TempFolder::write(folder.file("out.rcs.new"), "new scan");
  // Giving the target 0640 before the replace lets the check below tell whether its permissions
  // carry over to the new content.
  ASSERT_EQ(::chmod(folder.file("out.rcs").c_str(), 0640), 0);
  odReplaceFile(kitPath(folder.file("out.rcs.new")), kitPath(folder.file("out.rcs")));
  EXPECT_EQ(TempFolder::read(folder.file("out.rcs")), "new scan");
  // No file is left under the replacement's name.
  EXPECT_FALSE(TempFolder::exists(folder.file("out.rcs.new")));
  struct stat info {};
  ASSERT_EQ(::stat(folder.file("out.rcs").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the replaced file's permissions carry over";
}

TEST(FileSystem, failed_replace_names_the_target_and_leaves_both_files) {
  TempFolder folder;
  TempFolder::write(folder.file("new"), "new scan");
  // A non-empty folder holds the target's name, so the replace has to fail; the error names the
  // target, and neither the new file nor the folder's content is touched.
  ASSERT_EQ(::mkdir(folder.file("out.rcs").c_str(), 0755), 0);
  TempFolder::write(folder.file("out.rcs/keep"), "x");
  try {
    odReplaceFile(kitPath(folder.file("new")), kitPath(folder.file("out.rcs")));
    ADD_FAILURE() << "a folder in the way must not be replaced";
  } catch (const OdError_FileException& error) {
    EXPECT_EQ(error.fileName(), kitPath(folder.file("out.rcs")));
  }
  EXPECT_EQ(TempFolder::read(folder.file("new")), "new scan");
  EXPECT_EQ(TempFolder::read(folder.file("out.rcs/keep")), "x");
}

TEST(FileSystem, remove_reports_whether_a_file_went) {
  TempFolder folder;
  TempFolder::write(folder.file("a"), "x");
  // The first removal reports true; removing the same path again, or an empty path, reports false
  // without throwing.
  EXPECT_TRUE(odRemoveFile(kitPath(folder.file("a"))));
  EXPECT_FALSE(TempFolder::exists(folder.file("a")));
  EXPECT_FALSE(odRemoveFile(kitPath(folder.file("a"))));
  EXPECT_FALSE(odRemoveFile(OdString()));
}

// A folder where files can be made but not removed is told by its attributes, before any file is
// made there: as the output's folder (the error names the output, its reason the folder) and as
// the temporary folder (the error names the folder). Without the attribute both checks pass, and
// leave nothing either.
TEST(FileSystem, a_folder_that_keeps_its_files_is_refused_without_a_trial_file) {
  TempFolder folder;
  const std::string kept = folder.file("kept");
  ASSERT_EQ(::mkdir(kept.c_str(), 0755), 0);
  const OdString output = kitPath(kept + "/out.rcs");
  // kept starts without the attribute, and a missing folder is not reported as keeping its files
  // either.
  EXPECT_FALSE(odFolderKeepsFiles(kitPath(kept)));
  EXPECT_FALSE(odFolderKeepsFiles(kitPath(folder.file("missing"))));
  {
    // The attribute is set inside a run scope; if it cannot be set here, the test is skipped with
    // the helper's reason.
    const OdTempFileScope run;
    vxtest::AppendOnlyAttribute appendOnly(kept);
    if (!appendOnly.set()) GTEST_SKIP() << appendOnly.whyNot();
    EXPECT_TRUE(odFolderKeepsFiles(kitPath(kept)));
    try {
      odCheckReplaceable(output);
      ADD_FAILURE() << "the scan could not take the output's place";
    } catch (const OdError_FileException& error) {
      EXPECT_EQ(error.code(), eFileAccessErr);
      EXPECT_EQ(error.fileName(), output);
      EXPECT_EQ(error.reason(), kitPath("files in the folder \"" + kept + "\" can be made but not removed or renamed"));
    }
    try {
      odCheckTemporaryFolder(kitPath(kept + "/"));
      ADD_FAILURE() << "the run's scratch files would stay";
    } catch (const OdError_FileException& error) {
      EXPECT_EQ(error.code(), eFileAccessErr);
      EXPECT_EQ(error.fileName(), kitPath(kept));
      EXPECT_EQ(error.reason(), OdString(L"files made in this temporary folder cannot be removed; set TMPDIR to another folder"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(kept)) << "no trial file where the attributes tell";
  }
  // Once appendOnly has left its scope, the output check passes and returns the path it was given,
  // and the folder is still empty.
  EXPECT_EQ(odCheckReplaceable(output), output);
  EXPECT_NO_THROW(odCheckTemporaryFolder(kitPath(kept + "/")));
  EXPECT_TRUE(std::filesystem::is_empty(kept));
}

// A name that is not UTF-8, as Linux allows, reaches the file system byte for byte.
TEST(FileSystem, paths_that_are_not_utf8_keep_their_bytes) {
  TempFolder folder;
  // The same std::string names the file for TempFolder and, through kitPath, for the kit calls, so
  // any change to its bytes would show as a missing file.
  const std::string name = folder.file("scan-\xE9t\xE9-\xFF.las");
  TempFolder::write(name, "x");
  EXPECT_EQ(odPathKind(kitPath(name)), OdPathKind::kRegularFile);
  EXPECT_TRUE(odRemoveFile(kitPath(name)));
  EXPECT_FALSE(TempFolder::exists(name));
}

}  // namespace
