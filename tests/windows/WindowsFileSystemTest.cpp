// The file-system steps on Windows: what a path names, file identity, the folder of a
// path with either slash or a drive, replacement by rename and removal.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "AccessRules.h"
#include "ExSystemServices.h"
#include "FileSystem.h"
#include "OdErrorTypes.h"
#include "RxObjectImpl.h"
#include "SystemPath.h"
#include "TempFolder.h"
#include "WinTypes.h"

// After windows.h.
#include <sddl.h>

using vxtest::TempFolder;

namespace {

// The fixture's folder paths come as UTF-8 strings, so they are read as UTF-8 rather than the
// local code page; this keeps non-ASCII folder names intact.
OdString kitPath(const std::string& path) { return OdString(path, CP_UTF_8); }

// Each test starts with two small files, an empty folder "sub", and "hard.las", which is a second
// name for the same data as "scan.las".
class WindowsFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    TempFolder::write(folder.file("scan.las"), "points");
    TempFolder::write(folder.file("other.las"), "points");
    ASSERT_TRUE(CreateDirectoryW(at("sub").c_str(), nullptr));
    // The hard link lets the identity test show that two different names can still be one file.
    // Without it, that case would compare two separate files.
    ASSERT_TRUE(CreateHardLinkW(at("hard.las").c_str(), at("scan.las").c_str(), nullptr));
  }
  // Joins a name to the folder with a backslash. A name may hold further backslashes, as
  // "sub\\..\\scan.las" does.
  OdString at(const std::string& name) const { return kitPath(folder.path() + "\\" + name); }

  TempFolder folder;
};

TEST_F(WindowsFileSystem, tells_what_a_path_names) {
  const std::pair<const char*, OdPathKind> cases[] = {{"scan.las", OdPathKind::kRegularFile},
                                                      {"sub", OdPathKind::kDirectory},
                                                      {"missing.las", OdPathKind::kMissing},
                                                      {"nowhere\\scan.las", OdPathKind::kMissing}};
  // "nowhere\\scan.las" fails at a folder that does not exist, not at the file, and it must still
  // count as missing rather than as an error.
  for (const auto& c : cases) EXPECT_EQ(odPathKind(at(c.first)), c.second) << c.first;
  EXPECT_EQ(odPathKind(OdString()), OdPathKind::kMissing);
  // "NUL" names a device, not a file or folder, so it falls into the remaining kind.
  EXPECT_EQ(odPathKind(L"NUL"), OdPathKind::kOther) << "a device is not plain data";
}

TEST_F(WindowsFileSystem, same_file_however_it_is_spelt) {
  const OdString scan = at("scan.las");
  // Each spelling reaches the same file in a different way: a dot segment, a climb back out of
  // "sub", a change of case, which Windows ignores, and the hard link's own name.
  for (const char* name : {"scan.las", ".\\scan.las", "sub\\..\\scan.las", "SCAN.LAS", "hard.las"})
    EXPECT_TRUE(odIsSameFile(scan, at(name))) << name;
  EXPECT_TRUE(odIsSameFile(scan, kitPath(folder.path() + "/scan.las"))) << "forward slash";
  for (const char* name : {"other.las", "missing.las", "sub"}) EXPECT_FALSE(odIsSameFile(scan, at(name))) << name;
  // Two equal names of a file that does not exist are not the same file, because there is no file
  // to compare.
  EXPECT_FALSE(odIsSameFile(at("missing.las"), at("missing.las"))) << "a missing file is no file";
}

TEST(WindowsFolderOfPath, either_slash_or_a_drive_ends_the_folder) {
  // The folder keeps its trailing separator. "C:out.rcs" is relative to the current folder of
  // drive C, so its folder is just "C:". A bare name has an empty folder.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\data\\scans\\out.rcs", L"C:\\data\\scans\\"},
      {L"C:/data/out.rcs", L"C:/data/"},
      {L"\\\\server\\share\\out.rcs", L"\\\\server\\share\\"},
      {L"C:out.rcs", L"C:"},
      {L"out.rcs", L""}};
  for (const auto& c : cases) EXPECT_EQ(odFolderOfPath(c.first), OdString(c.second)) << OdString(c.first).toUtf8();
}

TEST_F(WindowsFileSystem, replace_puts_the_new_file_in_place_whole) {
  TempFolder::write(folder.file("out.rcs"), "old scan");
  TempFolder::write(folder.file("out.rcs.new"), "new scan");
  odReplaceFile(at("out.rcs.new"), at("out.rcs"));
  EXPECT_EQ(TempFolder::read(folder.file("out.rcs")), "new scan");
  EXPECT_FALSE(TempFolder::exists(folder.file("out.rcs.new")));
}

// The old file is hidden, and the new one must come out hidden too, so the replacement keeps the
// attributes of the file it replaces.
TEST_F(WindowsFileSystem, replacement_takes_the_attributes_of_the_file_it_replaces) {
  TempFolder::write(folder.file("out.rcs"), "old scan");
  TempFolder::write(folder.file("out.rcs.new"), "new scan");
  ASSERT_TRUE(SetFileAttributesW(at("out.rcs").c_str(), FILE_ATTRIBUTE_HIDDEN));
  odReplaceFile(at("out.rcs.new"), at("out.rcs"));
  EXPECT_EQ(TempFolder::read(folder.file("out.rcs")), "new scan");
  EXPECT_NE(GetFileAttributesW(at("out.rcs").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(WindowsFileSystem, failed_replace_names_the_target_and_leaves_both_files) {
  TempFolder::write(folder.file("new"), "new scan");
  TempFolder::write(folder.file("sub/keep"), "x");
  try {
    // The target is a folder that is not empty, so it cannot be replaced. The exception must name
    // the target, and both the new file and the folder's contents must stay as they were.
    odReplaceFile(at("new"), at("sub"));
    ADD_FAILURE() << "a folder in the way must not be replaced";
  } catch (const OdError_FileException& error) {
    EXPECT_EQ(error.fileName(), at("sub"));
  }
  EXPECT_EQ(TempFolder::read(folder.file("new")), "new scan");
  EXPECT_EQ(TempFolder::read(folder.file("sub/keep")), "x");
}

// Another program holding the output open without delete sharing: the system calls the failed
// rename a denied access; the kit says what it is.
TEST_F(WindowsFileSystem, replacing_a_file_held_open_elsewhere_is_a_sharing_violation) {
  TempFolder::write(folder.file("out.rcs"), "old scan");
  TempFolder::write(folder.file("out.rcs.new"), "new scan");
  // The holder shares only reading, not deletion. A rename onto this file needs delete access, so
  // the replace cannot go through while the handle is open.
  const HANDLE holder =
      CreateFileW(at("out.rcs").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  try {
    odReplaceFile(at("out.rcs.new"), at("out.rcs"));
    ADD_FAILURE() << "a file held without delete sharing was replaced";
  } catch (const OdError_FileException& error) {
    EXPECT_EQ(error.code(), eFileSharingViolation);
    EXPECT_EQ(error.description(), OdString(L"File sharing violation: \"") + at("out.rcs") + L"\"");
  }
  CloseHandle(holder);
  // The failed replace leaves the old content in place.
  EXPECT_EQ(TempFolder::read(folder.file("out.rcs")), "old scan");
}

// Failures the kit has no word of its own for carry the system's reason.
TEST_F(WindowsFileSystem, failures_without_a_kit_word_carry_the_systems_reason) {
  OdStaticRxObject<ExSystemServices> services;
  const OdString refused = at("out<.rcs");
  ASSERT_EQ(CreateFileW(refused.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  const DWORD openError = GetLastError();
  try {
    services.createFile(refused, kFileWrite, kShareNone, kCreateNew);
    ADD_FAILURE() << "a name the system refuses was opened";
  } catch (const OdError_FileException& error) {
    EXPECT_EQ(error.code(), eCantOpenFile);
    EXPECT_EQ(error.reason(), OdString(SystemErrorText(openError), CP_UTF_8));
    EXPECT_FALSE(error.reason().isEmpty());
  }
  TempFolder::write(folder.file("out.rcs.new"), "new scan");
  // The .invalid domain never resolves, so this path reaches no server.
  const OdString unreachable(L"\\\\no-such-server.invalid\\scans\\out.rcs");
  try {
    odReplaceFile(at("out.rcs.new"), unreachable);
    ADD_FAILURE() << "replaced a file on a server that does not exist";
  } catch (const OdError_FileException& error) {
    EXPECT_EQ(error.fileName(), unreachable);
    // An access error or a sharing violation has a message of its own in the kit. Any other
    // failure must carry the system's reason inside the generic "Can't open file" description.
    if (error.code() != eFileAccessErr && error.code() != eFileSharingViolation) {
      EXPECT_FALSE(error.reason().isEmpty()) << error.description().toUtf8();
      EXPECT_EQ(error.description(), OdString(L"Can't open file: \"") + unreachable + L"\" (" + error.reason() + L")");
    }
  }
}

// An access list carries over to the new file only when it leaves the user the right to delete
// (and so rename) that file; asked of the system's own access check.
TEST(WindowsAccessRules, a_list_lets_the_user_delete_only_when_it_grants_that_right) {
  struct Case {
    const wchar_t* list;
    bool mayDelete;
  };
  const Case cases[] = {{L"D:P(A;;FA;;;WD)", true},
                        {L"D:P(A;;0x10000;;;WD)", true},               // delete alone
                        {L"D:P(D;;0x10000;;;WD)(A;;FA;;;WD)", false},  // everything but delete
                        {L"D:P(A;;0x12019f;;;WD)", false},             // read and write, no delete
                        {L"D:P", false}};                              // an empty list grants nothing
  // Owned by another (the system): Wine gives an owner every right, Windows only those of its list.
  PSECURITY_DESCRIPTOR owned = nullptr;
  // This descriptor has an owner (SYSTEM) but no access list. It stands for a file owned by
  // someone other than the user, so that no owner's rights add to what each list grants.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYG:SY", SDDL_REVISION_1, &owned, nullptr));
  for (const Case& c : cases) {
    PSECURITY_DESCRIPTOR rules = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.list, SDDL_REVISION_1, &rules, nullptr));
    EXPECT_EQ(odAccessListLetsUserDelete(rules, owned), c.mayDelete) << OdString(c.list).toUtf8();
    LocalFree(rules);
  }
  // No list at all keeps nothing from anyone. (Wine reads "D:NO_ACCESS_CONTROL" as an empty list.)
  SECURITY_DESCRIPTOR noList;
  ASSERT_TRUE(InitializeSecurityDescriptor(&noList, SECURITY_DESCRIPTOR_REVISION));
  // Setting the access list as present but null means no access list at all, which restricts no
  // one. This differs from the empty "D:P" list above, which grants nothing.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&noList, TRUE, nullptr, FALSE));
  EXPECT_TRUE(odAccessListLetsUserDelete(&noList, owned));
  // Only the descriptors made by the conversion call are freed with LocalFree; "noList" lives on
  // the stack.
  LocalFree(owned);
}

TEST_F(WindowsFileSystem, the_users_own_folder_lets_the_user_delete_in_it) {
  EXPECT_TRUE(odFolderLetsUserDelete(at("sub").wstr()));
  // For a folder that does not exist there is nothing to check, and the answer is no.
  EXPECT_FALSE(odFolderLetsUserDelete(at("missing").wstr())) << "nothing to ask: no";
}

TEST_F(WindowsFileSystem, remove_reports_whether_a_file_went) {
  EXPECT_TRUE(odRemoveFile(at("other.las")));
  EXPECT_FALSE(TempFolder::exists(folder.file("other.las")));
  // A second removal of the same file finds nothing and reports false, as it does for an empty
  // path.
  EXPECT_FALSE(odRemoveFile(at("other.las")));
  EXPECT_FALSE(odRemoveFile(OdString()));
}

}  // namespace
