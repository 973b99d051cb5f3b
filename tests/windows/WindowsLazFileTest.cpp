// The LAZ decoder's file reads on Windows: another process may shorten the file while it is read,
// and a read past the new end is an error the decoder reports, never an in-page fault.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LazFile.h"
#include "LazPointReader.h"
#include "SystemPath.h"
#include "TempFolder.h"

namespace {

TEST(WindowsLazFile, a_file_shortened_under_the_reader_fails_the_read) {
  vxtest::TempFolder folder;
  const std::string path = folder.file("points.laz");
  vxtest::TempFolder::write(path, std::string(64 * 1024, 'p'));
  const laz::LazFile file(path);
  ASSERT_EQ(file.size(), 64u * 1024u);
  std::vector<uint8_t> bytes;
  file.read(60 * 1024, 4 * 1024, bytes);
  EXPECT_EQ(bytes, std::vector<uint8_t>(4 * 1024, 'p'));
  EXPECT_FALSE(file.readFailed());

  // As another program would: through its own handle, while the reader holds the file open.
  const HANDLE other = CreateFileW(SystemPathFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  end.QuadPart = 16 * 1024;
  ASSERT_TRUE(SetFilePointerEx(other, end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(other)) << "the reader keeps no mapping that would forbid it";
  CloseHandle(other);

  file.read(0, 16 * 1024, bytes);
  EXPECT_FALSE(file.readFailed());
  try {
    file.read(12 * 1024, 8 * 1024, bytes);
    FAIL() << "read past the new end";
  } catch (const laz::LazError& e) {
    EXPECT_EQ(std::string(e.what()), "the file became shorter while it was read (it is now 16384 bytes long, 65536 "
                                     "when it was opened)");
  }
  EXPECT_TRUE(file.readFailed());
}

TEST(WindowsLazFile, a_missing_file_is_refused_naming_it) {
  vxtest::TempFolder folder;
  const std::string path = folder.file("missing.laz");
  try {
    const laz::LazFile file(path);
    FAIL() << "opened";
  } catch (const laz::LazError& e) {
    EXPECT_EQ(std::string(e.what()).find(path + ": cannot open file ("), 0u) << e.what();
  }
}

}  // namespace
