/*
 * Checks how ExSystemServices::createFile treats each creation disposition on a missing or an
 * existing file, and which error codes its failures carry. A case opens the file read-write and
 * records the OdError code when the open throws. It then checks whether the file is present and
 * what it holds. The failure fixture turns a throw into its code, returning eOk when the stream
 * opens.
 */
#include <gtest/gtest.h>

#include "ExSystemServices.h"
#include "OdErrorTypes.h"
#include "RxObjectImpl.h"
#include "TempFolder.h"

using vxtest::TempFolder;

namespace {

const char* const kOldContent = "old content";

// An empty contentAfter string means the file exists but is empty.
struct CreationCase {
  const char* name;
  bool fileExists;
  OdUInt32 creation;
  OdResult outcome;          // eOk when the stream opens
  const char* contentAfter;  // nullptr: no file afterwards
};

// Names the case in gtest output.
std::ostream& operator<<(std::ostream& os, const CreationCase& c) { return os << c.name; }

class FileCreation : public ::testing::TestWithParam<CreationCase> {
 protected:
  TempFolder m_folder;
  OdStaticRxObject<ExSystemServices> m_services;
};

TEST_P(FileCreation, disposition_opens_creates_or_fails_like_the_windows_rule) {
  const CreationCase& c = GetParam();
  const std::string path = m_folder.file("target.bin");
  if (c.fileExists) TempFolder::write(path, kOldContent);

  OdResult outcome = eOk;
  try {
    OdStreamBufPtr stream = m_services.createFile(OdString(path, CP_UTF_8), kFileRead | kFileWrite, kShareReadWrite,
                                                  c.creation);
    // A count of one means the caller's pointer is the only reference, so the stream closes when
    // it leaves this scope, before the file is read back.
    EXPECT_EQ(stream->numRefs(), 1);
    // The position starts at zero even when open_always keeps existing content.
    EXPECT_EQ(stream->tell(), 0u);
  } catch (const OdError& e) {
    outcome = e.code();
  }
  EXPECT_EQ(outcome, c.outcome);
  if (c.contentAfter) {
    ASSERT_TRUE(TempFolder::exists(path));
    EXPECT_EQ(TempFolder::read(path), c.contentAfter);
  } else {
    EXPECT_FALSE(TempFolder::exists(path));
  }
}

// On a missing file, create_new, create_always and open_always make an empty file, while
// open_existing and truncate_existing fail with eFileNotFound and create nothing. On an existing
// file, create_new fails with eCantOpenFile and keeps the content, create_always and
// truncate_existing empty it, and the two opens keep it.
INSTANTIATE_TEST_SUITE_P(
    Dispositions, FileCreation,
    ::testing::Values(CreationCase{"missing_create_new", false, kCreateNew, eOk, ""},
                      CreationCase{"missing_create_always", false, kCreateAlways, eOk, ""},
                      CreationCase{"missing_open_existing", false, kOpenExisting, eFileNotFound, nullptr},
                      CreationCase{"missing_open_always", false, kOpenAlways, eOk, ""},
                      CreationCase{"missing_truncate_existing", false, kTruncateExisting, eFileNotFound, nullptr},
                      CreationCase{"existing_create_new", true, kCreateNew, eCantOpenFile, kOldContent},
                      CreationCase{"existing_create_always", true, kCreateAlways, eOk, ""},
                      CreationCase{"existing_open_existing", true, kOpenExisting, eOk, kOldContent},
                      CreationCase{"existing_open_always", true, kOpenAlways, eOk, kOldContent},
                      CreationCase{"existing_truncate_existing", true, kTruncateExisting, eOk, ""}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

class FileCreationFailure : public ::testing::Test {
 protected:
  OdResult failureOf(const std::string& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation) {
    try {
      // The returned stream is dropped at once; only whether the call throws matters.
      m_services.createFile(OdString(path, CP_UTF_8), access, share, creation);
    } catch (const OdError& e) {
      return e.code();
    }
    return eOk;
  }

  TempFolder m_folder;
  OdStaticRxObject<ExSystemServices> m_services;
};

TEST_F(FileCreationFailure, empty_path_is_no_file_name) {
  EXPECT_EQ(failureOf("", kFileRead, kShareRead, kOpenExisting), eNoFileName);
}

// The error names the full requested path, both in fileName and inside its description.
TEST_F(FileCreationFailure, missing_folder_is_file_not_found_naming_the_file) {
  const std::string path = m_folder.file("no-such-folder/file.bin");
  try {
    m_services.createFile(OdString(path, CP_UTF_8), kFileWrite, kShareReadWrite, kCreateAlways);
    FAIL() << "no error raised";
  } catch (const OdError_FileNotFound& e) {
    EXPECT_EQ(e.fileName(), OdString(path, CP_UTF_8));
    EXPECT_NE(e.description().toUtf8().find(path), std::string::npos);
  }
}

// Opening a folder as a file gives eFileAccessErr rather than not found.
TEST_F(FileCreationFailure, folder_as_file_is_access_error) {
  EXPECT_EQ(failureOf(m_folder.path(), kFileRead, kShareReadWrite, kOpenExisting), eFileAccessErr);
}

// Truncating through a read-only handle fails with eFileAccessErr and the content is not lost.
TEST_F(FileCreationFailure, truncate_existing_needs_write_access_and_leaves_the_file) {
  const std::string path = m_folder.file("keep.bin");
  TempFolder::write(path, kOldContent);
  EXPECT_EQ(failureOf(path, kFileRead, kShareReadWrite, kTruncateExisting), eFileAccessErr);
  EXPECT_EQ(TempFolder::read(path), kOldContent);
}

// Creating a file fails only with the file codes, whatever the caller passed.
TEST_F(FileCreationFailure, unknown_share_or_creation_code_cannot_open_the_file) {
  const std::string path = m_folder.file("x.bin");
  // 0x50 is not a share code here, and creation codes 6 and 0 are outside the dispositions. Each
  // fails with eCantOpenFile and leaves no file behind.
  EXPECT_EQ(failureOf(path, kFileWrite, 0x50, kCreateAlways), eCantOpenFile);
  EXPECT_EQ(failureOf(path, kFileWrite, kShareReadWrite, 6), eCantOpenFile);
  EXPECT_EQ(failureOf(path, kFileWrite, kShareReadWrite, 0), eCantOpenFile);
  EXPECT_FALSE(TempFolder::exists(path));
}

// A multibyte UTF-8 name passed through OdString must reach the same file that a byte-string read
// finds.
TEST_F(FileCreationFailure, utf8_path_names_the_same_file) {
  const std::string path = m_folder.file("\xE6\xB8\xAC\xE9\x87\x8F.bin");
  {
    OdStreamBufPtr stream = m_services.createFile(OdString(path, CP_UTF_8), kFileWrite, kShareReadWrite, kCreateNew);
    stream->putBytes("abc", 3);
  }
  EXPECT_EQ(TempFolder::read(path), "abc");
}

}  // namespace
