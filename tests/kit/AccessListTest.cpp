// A replaced file's POSIX access list on the file that replaces it, and the permission bits that
// stand in for a list where the new file's file system keeps none.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "AccessList.h"
#include "AccessLists.h"
#include "FileSystem.h"
#include "TempFolder.h"

using vxtest::AccessEntry;
using vxtest::accessListBlob;
using vxtest::TempFolder;
using Tag = OdAccessListTag;

namespace {

// Ids placed in the named entries of the test lists; the stored list is compared byte for byte, so
// they travel with it.
constexpr std::uint32_t kNamedUser = 1234;
constexpr std::uint32_t kNamedGroup = 2345;
constexpr std::uint32_t kFolderUser = 4321;

// user::rw- user:1234:rw- group::r-- mask::rw- other::---, as st_mode shows it 0660.
std::vector<char> namedUserList() {
  return accessListBlob({{Tag::kUserObj, 6}, {Tag::kUser, 6, kNamedUser}, {Tag::kGroupObj, 4}, {Tag::kMask, 6}, {Tag::kOther, 0}});
}

// What a folder gives its new files: everything, to its owner, a user of its own, its group and others.
std::vector<char> openFolderDefault() {
  return accessListBlob({{Tag::kUserObj, 7}, {Tag::kUser, 7, kFolderUser}, {Tag::kGroupObj, 7}, {Tag::kMask, 7}, {Tag::kOther, 7}});
}

// One replacement scenario: the replaced file's list (or none), its starting mode, whether the new
// file inherits the folder's default list, and the permission bits the replaced path must show
// afterwards.
struct ReplaceCase {
  const char* name;
  std::vector<char> oldList;  // none when empty
  mode_t oldMode;             // the replaced file's, where it has no list
  bool folderDefault;         // the new file is made under the folder's default list
  mode_t expectedMode;
};

// Lets gtest name a case by its name instead of dumping the list bytes.
void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

class FileSystemAccessList : public ::testing::TestWithParam<ReplaceCase> {};

// Writes and lists the old file, optionally gives the folder a default list, writes the new file
// and replaces. The old path must then hold the new content and exactly the old list, where empty
// means none, so an inherited folder list must be gone. It must also show the expected mode.
TEST_P(FileSystemAccessList, replaced_files_list_carries_over_whole_and_nothing_else) {
  const ReplaceCase& c = GetParam();
  TempFolder folder;
  const std::string old = folder.file("out.rcs");
  const std::string made = folder.file("out.rcs.new");
  TempFolder::write(old, "old scan");
  // The mode is set before the list because, on a file that has a list, chmod's group bits rewrite
  // the mask entry and the stored list would no longer equal oldList.
  ASSERT_EQ(::chmod(old.c_str(), c.oldMode), 0);
  int refused = c.oldList.empty() ? 0 : vxtest::setAccessList(old, c.oldList);
  // The folder's default list is set only after the old file exists, so only the new file, written
  // later, inherits it.
  if (refused == 0 && c.folderDefault)
    refused = vxtest::setAccessList(folder.path(), openFolderDefault(), kOdDefaultAccessListAttribute);
  // setAccessList reports errno-style codes, 0 on success.
  if (refused == EOPNOTSUPP) GTEST_SKIP() << "the temporary folder's file system keeps no access lists";
  ASSERT_EQ(refused, 0) << "the lists are as the system stores them";
  TempFolder::write(made, "new scan");
  if (c.folderDefault) {
    // Without this check the over_the_folders_list cases would not show that the replacement drops
    // an inherited list.
    ASSERT_FALSE(vxtest::accessListOf(made).empty()) << "the new file starts with the folder's list";
  }

  odReplaceFile(OdString(made, CP_UTF_8), OdString(old, CP_UTF_8));

  EXPECT_EQ(TempFolder::read(old), "new scan");
  EXPECT_EQ(vxtest::accessListOf(old), c.oldList);
  struct stat info {};
  ASSERT_EQ(::stat(old.c_str(), &info), 0);
  // Only permission, setuid, setgid and sticky bits are compared; the file-type bits are masked
  // off.
  EXPECT_EQ(info.st_mode & 07777, c.expectedMode);
}

// For named_group the mask's rw- becomes the group bits and other keeps r--, so 0600 turns into
// 0664. The none cases keep their own 0640 even over the folder's all-granting list.
INSTANTIATE_TEST_SUITE_P(
    Lists, FileSystemAccessList,
    ::testing::Values(
        // The group's bits are the mask's: the owning group gains no write, the named user keeps it.
        ReplaceCase{"named_user", namedUserList(), 0600, false, 0660},
        ReplaceCase{"named_group",
                    accessListBlob({{Tag::kUserObj, 6}, {Tag::kGroupObj, 0}, {Tag::kGroup, 6, kNamedGroup},
                                    {Tag::kMask, 6}, {Tag::kOther, 4}}),
                    0600, false, 0664},
        ReplaceCase{"named_user_over_the_folders_list", namedUserList(), 0600, true, 0660},
        ReplaceCase{"none_over_the_folders_list", {}, 0640, true, 0640},
        ReplaceCase{"none", {}, 0640, false, 0640}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

// A stored list blob and the permission bits odAccessListModeBits must derive from it, or nullopt
// when the blob must be rejected.
struct ModeBitsCase {
  const char* name;
  std::vector<char> stored;
  std::optional<mode_t> bits;
};

void PrintTo(const ModeBitsCase& c, std::ostream* out) { *out << c.name; }

class AccessListModeBits : public ::testing::TestWithParam<ModeBitsCase> {};

// Across the cases the group bits are the owning group's entry narrowed by the mask when one
// exists: 4 with mask 6 gives 4, 7 with mask 5 gives 5, and 0 with mask 7 gives 0. st_mode, by
// contrast, shows 0660 for namedUserList.
TEST_P(AccessListModeBits, grant_no_one_more_than_the_list) {
  EXPECT_EQ(odAccessListModeBits(GetParam().stored), GetParam().bits);
}

// Takes the blob by value and appends one zero byte, leaving a partial entry at the end that the
// parser has to refuse.
std::vector<char> withTrailingByte(std::vector<char> blob) {
  blob.push_back(0);
  return blob;
}

// A version argument of 1, a tag outside the known set, no other entry, a trailing partial entry
// and no bytes at all each yield nullopt rather than guessed bits.
INSTANTIATE_TEST_SUITE_P(
    Lists, AccessListModeBits,
    ::testing::Values(
        ModeBitsCase{"group_from_its_own_entry_not_the_mask", namedUserList(), 0640},
        ModeBitsCase{"mask_narrows_the_group",
                     accessListBlob({{Tag::kUserObj, 7}, {Tag::kGroupObj, 7}, {Tag::kMask, 5}, {Tag::kOther, 0}}), 0750},
        ModeBitsCase{"named_group_gives_the_owning_group_nothing",
                     accessListBlob({{Tag::kUserObj, 6}, {Tag::kGroupObj, 0}, {Tag::kGroup, 7, kNamedGroup},
                                     {Tag::kMask, 7}, {Tag::kOther, 0}}),
                     0600},
        ModeBitsCase{"without_mask", accessListBlob({{Tag::kUserObj, 6}, {Tag::kGroupObj, 4}, {Tag::kOther, 4}}), 0644},
        ModeBitsCase{"unknown_version",
                     accessListBlob({{Tag::kUserObj, 6}, {Tag::kGroupObj, 4}, {Tag::kOther, 4}}, 1), std::nullopt},
        ModeBitsCase{"unknown_tag",
                     accessListBlob({{Tag::kUserObj, 6}, {Tag::kGroupObj, 4}, {static_cast<Tag>(0x40), 7}, {Tag::kOther, 4}}),
                     std::nullopt},
        ModeBitsCase{"without_others", accessListBlob({{Tag::kUserObj, 6}, {Tag::kGroupObj, 4}}), std::nullopt},
        ModeBitsCase{"cut_inside_an_entry", withTrailingByte(namedUserList()), std::nullopt},
        ModeBitsCase{"empty", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<ModeBitsCase>& info) { return std::string(info.param.name); });

}  // namespace
