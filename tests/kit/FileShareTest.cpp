/*
 * Checks the sharing rules of ExSystemServices::createFile between two handles on one file, and
 * how delete-on-close handles behave. The parameterized test holds a first handle and tries a
 * second, expecting eFileSharingViolation exactly for conflicting pairs. It then shows the
 * conflict ends once the first handle is released. The DeleteOnClose tests check when the file
 * disappears and that an open refused for sharing leaves the data alone.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "ExSystemServices.h"
#include "OdErrorTypes.h"
#include "RxObjectImpl.h"
#include "TempFolder.h"

using vxtest::TempFolder;

namespace {

// Short names for the access flags in the case table; kDelete is passed as an access flag like
// read and write.
constexpr OdUInt32 kRead = kFileRead;
constexpr OdUInt32 kWrite = kFileWrite;
constexpr OdUInt32 kReadWrite = kFileRead | kFileWrite;
constexpr OdUInt32 kDelete = kFileDeleteOnClose;

struct ShareCase {
  const char* name;
  OdUInt32 firstAccess;
  OdUInt32 firstShare;
  OdUInt32 secondAccess;
  OdUInt32 secondShare;
  // True when the second open must fail with eFileSharingViolation.
  bool conflict;
};

std::ostream& operator<<(std::ostream& os, const ShareCase& c) { return os << c.name; }

class FileShare : public ::testing::TestWithParam<ShareCase> {
 protected:
  // Every case starts from a ten-byte file, and every open uses kOpenExisting.
  void SetUp() override {
    m_path = OdString(m_folder.file("shared.bin"), CP_UTF_8);
    TempFolder::write(m_folder.file("shared.bin"), "0123456789");
  }
  OdStreamBufPtr open(OdUInt32 access, OdUInt32 share) {
    return m_services.createFile(m_path, access, share, kOpenExisting);
  }

  TempFolder m_folder;
  OdStaticRxObject<ExSystemServices> m_services;
  OdString m_path;
};

TEST_P(FileShare, second_open_conflicts_exactly_when_either_side_denies_the_others_access) {
  const ShareCase& c = GetParam();
  // The first handle stays held through the second attempt; the second stream, if it opens, is
  // dropped at once.
  OdStreamBufPtr first = open(c.firstAccess, c.firstShare);
  OdResult outcome = eOk;
  try {
    open(c.secondAccess, c.secondShare);
  } catch (const OdError& e) {
    outcome = e.code();
  }
  EXPECT_EQ(outcome, c.conflict ? eFileSharingViolation : eOk);

  // Releasing the first handle is what must lift the conflict.
  first.release();
  // A first handle with delete-on-close removed the file at its release, so the file is recreated
  // for the final kOpenExisting open.
  if (c.firstAccess & kDelete) {
    EXPECT_FALSE(TempFolder::exists(m_folder.file("shared.bin")));
    TempFolder::write(m_folder.file("shared.bin"), "0123456789");
  }
  EXPECT_NO_THROW(open(c.secondAccess, c.secondShare)) << "the conflict ends with the first handle";
}

// A conflict arises when one side's share flags leave out the other's access. A reader sharing
// only read blocks a writer and the reverse, and share-none blocks the second open. A
// delete-on-close handle conflicts with a plain reader in either order, yet two read and
// delete-on-close handles sharing read and write coexist.
INSTANTIATE_TEST_SUITE_P(
    Modes, FileShare,
    ::testing::Values(ShareCase{"readers_sharing_read", kRead, kShareRead, kRead, kShareRead, false},
                      ShareCase{"writer_after_reader_denying_write", kRead, kShareRead, kWrite, kShareReadWrite, true},
                      ShareCase{"reader_denying_existing_write", kWrite, kShareReadWrite, kRead, kShareRead, true},
                      ShareCase{"read_writers_sharing_all", kReadWrite, kShareReadWrite, kReadWrite, kShareReadWrite,
                                false},
                      ShareCase{"exclusive_first", kRead, kShareNone, kRead, kShareReadWrite, true},
                      ShareCase{"writers_sharing_write", kWrite, kShareWrite, kWrite, kShareWrite, false},
                      ShareCase{"reader_after_writer_sharing_only_write", kWrite, kShareWrite, kRead,
                                kShareReadWrite, true},
                      ShareCase{"reader_after_delete_on_close", kDelete, kShareNone, kRead, kShareReadWrite, true},
                      ShareCase{"delete_on_close_after_reader", kRead, kShareReadWrite, kDelete, kShareReadWrite,
                                true},
                      ShareCase{"two_delete_on_close_readers", kRead | kDelete, kShareReadWrite, kRead | kDelete,
                                kShareReadWrite, false}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

class DeleteOnClose : public ::testing::Test {
 protected:
  OdStreamBufPtr open(const std::string& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation) {
    return m_services.createFile(OdString(path, CP_UTF_8), access, share, creation);
  }

  TempFolder m_folder;
  OdStaticRxObject<ExSystemServices> m_services;
};

// A handle opened only for deletion leaves the file in place while open and removes it at release.
TEST_F(DeleteOnClose, delete_only_handle_removes_the_file_at_its_release) {
  const std::string path = m_folder.file("intake");
  TempFolder::write(path, "points");
  OdStreamBufPtr deleter = open(path, kDelete, kShareNone, kOpenExisting);
  EXPECT_TRUE(TempFolder::exists(path));
  deleter.release();
  EXPECT_FALSE(TempFolder::exists(path));
}

// With two delete-on-close handles the file lasts until the last one goes, and the survivor still
// reads the first byte of "points".
TEST_F(DeleteOnClose, file_stays_while_another_handle_is_open) {
  const std::string path = m_folder.file("voxel");
  TempFolder::write(path, "points");
  OdStreamBufPtr first = open(path, kRead | kDelete, kShareReadWrite, kOpenExisting);
  OdStreamBufPtr second = open(path, kRead | kDelete, kShareReadWrite, kOpenExisting);
  first.release();
  EXPECT_TRUE(TempFolder::exists(path));
  EXPECT_EQ(second->getByte(), 'p');
  second.release();
  EXPECT_FALSE(TempFolder::exists(path));
}

// A file created with delete-on-close can be written, sought and read back: after six bytes, a
// seek to 2 reads 'c'. The file exists while the handle is open and is gone after the scope.
TEST_F(DeleteOnClose, written_file_is_readable_until_its_last_handle_goes) {
  const std::string path = m_folder.file("scratch");
  {
    OdStreamBufPtr stream = open(path, kReadWrite | kDelete, kShareReadWrite, kCreateAlways);
    stream->putBytes("abcdef", 6);
    stream->seek(2, kSeekFromStart);
    EXPECT_EQ(stream->getByte(), 'c');
    EXPECT_TRUE(TempFolder::exists(path));
  }
  EXPECT_FALSE(TempFolder::exists(path));
}

TEST_F(DeleteOnClose, missing_file_is_file_not_found) {
  EXPECT_THROW(open(m_folder.file("gone"), kDelete, kShareNone, kOpenExisting), OdError_FileNotFound);
}

// A create_always refused for sharing must fail without truncating, so the held reader's file
// keeps its old text.
TEST_F(DeleteOnClose, refused_create_always_leaves_the_content) {
  const std::string path = m_folder.file("busy");
  TempFolder::write(path, "keep me");
  OdStreamBufPtr holder = open(path, kRead, kShareRead, kOpenExisting);
  EXPECT_THROW(open(path, kWrite, kShareReadWrite, kCreateAlways), OdError);
  EXPECT_EQ(TempFolder::read(path), "keep me");
}

// Deletion follows the opened file, not its path: after a rename, a new file written at the old
// path survives the release.
TEST_F(DeleteOnClose, replaced_file_at_the_same_path_is_not_deleted) {
  const std::string path = m_folder.file("renamed");
  TempFolder::write(path, "old");
  OdStreamBufPtr deleter = open(path, kDelete, kShareNone, kOpenExisting);
  ASSERT_EQ(std::rename(path.c_str(), m_folder.file("moved").c_str()), 0);
  TempFolder::write(path, "new");
  deleter.release();
  EXPECT_EQ(TempFolder::read(path), "new");
}

}  // namespace
