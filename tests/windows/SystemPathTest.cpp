// Paths as the file calls take them: the classic limit holds for the full path, so a short
// name under a long current folder, and the replacement name beside the output, get the
// extended-length form. (Wine takes long paths without it; the forms show what Windows needs.)

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ExSystemServices.h"
#include "FileSystem.h"
#include "RxObjectImpl.h"
#include "SystemPath.h"
#include "TempFolder.h"
#include "WinTypes.h"

using vxtest::TempFolder;

namespace {

// The file calls' classic limit, and a current folder just short of it, as deep as a user's can be.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;
constexpr std::size_t kLongFolderLength = kClassicLimit - 16;

std::wstring currentFolder() {
  std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr));
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  return std::wstring(buffer.data(), length);
}

// Works in a folder whose own path is under the limit while every name in it takes the path beyond.
class SystemPathUnderLongFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = currentFolder();
    m_long = OdString(m_folder.path(), CP_UTF_8).wstr();
    for (std::size_t i = 0; i < m_long.size(); ++i)
      if (m_long[i] == L'/') m_long[i] = L'\\';
    while (m_long.size() < kLongFolderLength) {
      m_long += L'\\' + std::wstring(std::min<std::size_t>(kLongFolderLength - m_long.size() - 1, 40), L'd');
      ASSERT_TRUE(CreateDirectoryW(m_long.c_str(), nullptr));
    }
    ASSERT_TRUE(SetCurrentDirectoryW(m_long.c_str()));
  }
  void TearDown() override { SetCurrentDirectoryW(m_previous.c_str()); }

  TempFolder m_folder;
  std::wstring m_previous;
  std::wstring m_long;
};

TEST_F(SystemPathUnderLongFolder, judges_a_relative_path_by_its_full_length) {
  ASSERT_EQ(currentFolder(), m_long);
  const std::wstring name = L"scan of the northern facade.rcs";
  ASSERT_GE(m_long.size() + 1 + name.size(), kClassicLimit);
  const std::pair<std::wstring, std::wstring> cases[] = {
      {name, L"\\\\?\\" + m_long + L"\\" + name},
      {L".\\sub/../" + name, L"\\\\?\\" + m_long + L"\\" + name},
      {L"x.rcs", L"x.rcs"},
      {L"\\\\?\\" + m_long + L"\\" + name, L"\\\\?\\" + m_long + L"\\" + name}};
  for (const auto& c : cases) EXPECT_EQ(SystemPath(c.first.c_str()), c.second) << OdString(c.first).toUtf8();
}

TEST_F(SystemPathUnderLongFolder, the_replacement_beside_a_relative_output_is_written_and_put_in_place) {
  OdStaticRxObject<ExSystemServices> services;
  const OdString output(L"scan.rcs");
  const OdString replacement = odReplacementPathFor(output, services.createGuidString());
  ASSERT_GE(m_long.size() + 1 + replacement.getLength(), kClassicLimit);
  EXPECT_EQ(SystemPath(replacement.c_str()), L"\\\\?\\" + m_long + L"\\" + replacement.wstr());

  services.createFile(output, kFileWrite, kShareNone, kCreateNew)->putBytes("old", 3);
  services.createFile(replacement, kFileWrite, kShareNone, kCreateNew)->putBytes("new scan", 8);
  odReplaceFile(replacement, output);
  EXPECT_EQ(services.createFile(output, kFileRead, kShareRead, kOpenExisting)->length(), 8u);
  EXPECT_EQ(odPathKind(replacement), OdPathKind::kMissing);
  EXPECT_TRUE(odRemoveFile(output));
}

}  // namespace
