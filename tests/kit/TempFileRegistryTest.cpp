// The list of temporary files: a name stays on it until the kit has removed its file, and a run's
// scope removes the files of that run, on whichever of its threads they were made, and no others.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ExSystemServices.h"
#include "FileSystem.h"
#include "RxObjectImpl.h"
#include "TempFileRegistry.h"
#include "TempFolder.h"

#if defined(_WIN32)
#include "WinTypes.h"
#else
#include <sys/stat.h>

#include <optional>

#include "AppendOnlyAttribute.h"
#endif

using vxtest::TempFolder;

namespace {

class TempFileRegistry : public ::testing::Test {
 protected:
  void SetUp() override { odTakeTempFileNames(); }  // what earlier tests of this process left

  OdString at(const std::string& name) const { return OdString(m_folder.file(name), CP_UTF_8); }
  bool exists(const OdString& path) const { return TempFolder::exists(path.toUtf8()); }

  // Names the file as a run's temporary file and makes it.
  OdString made(const std::string& name) {
    const OdString path = at(name);
    odTempFileNamed(path);
    m_services.createFile(path, kFileWrite, kShareReadWrite, kCreateAlways)->putBytes("abc", 3);
    return path;
  }

  TempFolder m_folder{"vxregistry"};
  OdStaticRxObject<ExSystemServices> m_services;
};

TEST_F(TempFileRegistry, a_name_stays_listed_until_its_file_is_removed) {
  odTrackTempFiles();
  const OdString deletedOnClose = made("deleted");
  const OdString removed = made("removed");
  const OdString kept = made("kept");
  const OdString target = at("out.rcs");
  const OdString replacement = odReplacementPathFor(target, L"1234");
  m_services.createFile(replacement, kFileWrite, kShareReadWrite, kCreateNew).release();

  m_services.createFile(deletedOnClose, kFileDeleteOnClose, kShareNone, kOpenExisting).release();
  EXPECT_TRUE(odRemoveFile(removed));
  odReplaceFile(replacement, target);

  EXPECT_EQ(odTakeTempFileNames(), std::vector<std::string>{kept.toUtf8()});
  EXPECT_TRUE(odTakeTempFileNames().empty()) << "taking the names empties the list";
  EXPECT_TRUE(odRunResultInPlace()) << "the replacement took its target's place";
}

TEST_F(TempFileRegistry, a_scope_removes_the_files_still_listed_when_it_ends) {
  odTrackTempFiles();
  const OdString before = made("before");
  OdString left;
  OdString neverMade;
  {
    const OdTempFileScope run;
    EXPECT_NE(OdTempFileScope::current(), 0u);
    left = made("left");
    const OdString deleted = made("deleted");
    m_services.createFile(deleted, kFileDeleteOnClose, kShareNone, kOpenExisting).release();
    neverMade = at("never made");
    odTempFileNamed(neverMade);
    const OdString replacement = odReplacementPathFor(at("out.rcs"), L"5678");
    m_services.createFile(replacement, kFileWrite, kShareReadWrite, kCreateNew)->putBytes("x", 1);
    EXPECT_TRUE(exists(left));
    EXPECT_TRUE(exists(replacement));
  }
  EXPECT_EQ(OdTempFileScope::current(), 0u);
  EXPECT_FALSE(exists(left));
  EXPECT_FALSE(TempFolder::exists(m_folder.file("out.rcs.5678.tmp")));
  EXPECT_TRUE(exists(before)) << "made outside the run";
  EXPECT_EQ(odTakeTempFileNames(), std::vector<std::string>{before.toUtf8()}) << "the run's names are struck off";
}

// Two runs at once: one ends, and the other's files stay, wherever they were made.
TEST_F(TempFileRegistry, a_scope_removes_its_own_files_and_never_another_runs) {
  std::mutex lock;
  std::condition_variable changed;
  bool ready = false;
  bool otherEnded = false;
  OdString first;
  OdString second;
  std::thread longRun([&] {
    const OdTempFileScope run;
    const OdUInt64 scope = OdTempFileScope::current();
    // Made on a thread the run started, as the writer's spills and voxel builds are.
    std::thread([&, scope] {
      const OdTempFileScope::Joined joined(scope);
      first = this->made("long run 1");
    }).join();
    second = this->made("long run 2");
    std::unique_lock<std::mutex> guard(lock);
    ready = true;
    changed.notify_all();
    changed.wait(guard, [&] { return otherEnded; });
    EXPECT_TRUE(exists(first) && exists(second)) << "the other run's end took this run's files";
  });
  OdString shortFile;
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return ready; });
  }
  {
    const OdTempFileScope run;
    shortFile = made("short run");
  }
  EXPECT_FALSE(exists(shortFile));
  {
    const std::lock_guard<std::mutex> guard(lock);
    otherEnded = true;
    changed.notify_all();
  }
  longRun.join();
  EXPECT_FALSE(exists(first));
  EXPECT_FALSE(exists(second));
}

// What a run cannot remove is named to the run around it, and stays listed for a stop request.
TEST_F(TempFileRegistry, a_file_that_cannot_be_removed_passes_to_the_enclosing_scope) {
  OdTempFileScope outer;
  OdString stuck;
#if defined(_WIN32)
  // Another program reads it without sharing deletion; made outside the kit, nothing of the run holds it.
  stuck = at("read by another");
  TempFolder::write(stuck.toUtf8(), "abc");
  const HANDLE reader = CreateFileW(stuck.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
#else
  // A name under a file cannot be unlinked, as a file in a folder the run may no longer write.
  TempFolder::write(m_folder.file("plain"), "abc");
  stuck = at("plain/inside");
#endif
  {
    OdTempFileScope inner;
    odTempFileNamed(stuck);
    EXPECT_EQ(inner.removeFiles(), std::vector<OdString>{stuck});
  }
  EXPECT_EQ(outer.removeFiles(), std::vector<OdString>{stuck});
#if defined(_WIN32)
  CloseHandle(reader);
  EXPECT_TRUE(outer.removeFiles().empty()) << "once let go, it goes";
  EXPECT_FALSE(exists(stuck));
#endif
  odTakeTempFileNames();
}

#if !defined(_WIN32)
// A file closed for deletion that the system keeps (its folder takes files but lets none go) is
// not struck off: its run's end tries again, names it while it stays and removes it once it can.
TEST_F(TempFileRegistry, a_file_whose_deletion_on_close_fails_stays_listed_and_is_named) {
  ASSERT_EQ(::mkdir(m_folder.file("kept").c_str(), 0755), 0);
  OdTempFileScope run;
  const OdString scratch = made("kept/scratch");
  std::optional<vxtest::AppendOnlyAttribute> appendOnly(std::in_place, m_folder.file("kept"));
  if (!appendOnly->set()) GTEST_SKIP() << appendOnly->whyNot();

  m_services.createFile(scratch, kFileDeleteOnClose, kShareNone, kOpenExisting).release();
  EXPECT_TRUE(exists(scratch));
  EXPECT_EQ(run.removeFiles(), std::vector<OdString>{scratch}) << "struck off though it stays";
  appendOnly.reset();
  EXPECT_TRUE(run.removeFiles().empty()) << "once the folder lets it go, it goes";
  EXPECT_FALSE(exists(scratch));
}
#endif

}  // namespace
