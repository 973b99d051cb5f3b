// Symbolic links on Windows: the text a link's reparse data holds, where that text leads from
// the link, and a link to a missing file, whose target the scan creates as on Linux.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "SymbolicLink.h"
#include "TempFolder.h"
#include "WinTypes.h"

using vxtest::TempFolder;

namespace {

constexpr std::uint32_t kSymbolicLinkTag = 0xA000000Cu;
constexpr std::uint32_t kJunctionTag = 0xA0000003u;

void put16(std::vector<unsigned char>& out, std::size_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Reparse data as the system stores a link: the substitute name, then the name to print.
std::vector<unsigned char> reparseData(std::uint32_t tag, const std::wstring& substitute, const std::wstring& print,
                                       bool relative) {
  std::vector<unsigned char> data;
  put32(data, tag);
  put16(data, 12 + 2 * (substitute.size() + print.size()));
  put16(data, 0);
  put16(data, 0);
  put16(data, 2 * substitute.size());
  put16(data, 2 * substitute.size());
  put16(data, 2 * print.size());
  put32(data, relative ? 1 : 0);
  for (const wchar_t c : substitute + print) put16(data, static_cast<std::size_t>(c));
  return data;
}

struct LinkTextCase {
  const wchar_t* substitute;
  bool relative;
  const wchar_t* text;  // null: no link the kit can follow
};

TEST(WindowsLinkText, reads_the_target_in_the_spelling_the_kit_takes) {
  const LinkTextCase cases[] = {{L"\\??\\C:\\scans\\out.rcs", false, L"C:\\scans\\out.rcs"},
                                {L"\\??\\UNC\\server\\share\\out.rcs", false, L"\\\\server\\share\\out.rcs"},
                                {L"\\??\\Volume{0b1c}\\out.rcs", false, L"\\\\?\\Volume{0b1c}\\out.rcs"},
                                {L"..\\gone.rcs", true, L"..\\gone.rcs"},
                                {L"\\Device\\HarddiskVolume2\\out.rcs", false, nullptr},
                                {L"", true, nullptr}};
  for (const LinkTextCase& c : cases) {
    const std::vector<unsigned char> data = reparseData(kSymbolicLinkTag, c.substitute, L"shown", c.relative);
    std::wstring text;
    EXPECT_EQ(odLinkTextOfReparseData(data.data(), data.size(), text), c.text != nullptr)
        << OdString(c.substitute).toUtf8();
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
  }
}

TEST(WindowsLinkText, refuses_other_reparse_data_and_data_cut_short) {
  std::wstring text;
  const std::vector<unsigned char> junction = reparseData(kJunctionTag, L"\\??\\C:\\scans", L"", false);
  EXPECT_FALSE(odLinkTextOfReparseData(junction.data(), junction.size(), text));
  const std::vector<unsigned char> link = reparseData(kSymbolicLinkTag, L"\\??\\C:\\scans\\out.rcs", L"", false);
  for (std::size_t size = 0; size < link.size(); ++size)
    EXPECT_FALSE(odLinkTextOfReparseData(link.data(), size, text)) << size << " bytes";
  EXPECT_TRUE(odLinkTextOfReparseData(link.data(), link.size(), text));
}

TEST(WindowsLinkText, leads_from_the_links_folder_or_its_root) {
  const std::pair<std::pair<const wchar_t*, const wchar_t*>, const wchar_t*> cases[] = {
      {{L"C:\\a\\link.rcs", L"gone.rcs"}, L"C:\\a\\gone.rcs"},
      {{L"C:\\a\\link.rcs", L"..\\b\\gone.rcs"}, L"C:\\a\\..\\b\\gone.rcs"},
      {{L"C:\\a\\link.rcs", L"D:\\x.rcs"}, L"D:\\x.rcs"},
      {{L"C:\\a\\link.rcs", L"\\\\server\\s\\x.rcs"}, L"\\\\server\\s\\x.rcs"},
      {{L"C:\\a\\link.rcs", L"\\x.rcs"}, L"C:\\x.rcs"},
      {{L"C:/a/link.rcs", L"gone.rcs"}, L"C:/a/gone.rcs"},
      {{L"\\\\server\\share\\a\\link.rcs", L"\\x.rcs"}, L"\\\\server\\share\\x.rcs"},
      {{L"\\\\?\\C:\\a\\link.rcs", L"\\x.rcs"}, L"\\\\?\\C:\\x.rcs"},
      {{L"\\\\?\\UNC\\server\\share\\a\\link.rcs", L"\\x.rcs"}, L"\\\\?\\UNC\\server\\share\\x.rcs"},
      {{L"C:link.rcs", L"gone.rcs"}, L"C:gone.rcs"},
      {{L"link.rcs", L"gone.rcs"}, L"gone.rcs"},
      {{L"link.rcs", L"\\x.rcs"}, L"\\x.rcs"}};
  for (const auto& c : cases)
    EXPECT_EQ(odPathLinkLeadsTo(c.first.first, c.first.second), c.second)
        << OdString(c.first.first).toUtf8() << " -> " << OdString(c.first.second).toUtf8();
}

// Wine makes no symbolic links (its call succeeds and leaves nothing): there only the parts above show.
bool makeLink(const std::wstring& link, const std::wstring& text) {
  constexpr DWORD kUnprivileged = 0x2;  // developer mode lets a user make links
  CreateSymbolicLinkW(link.c_str(), text.c_str(), kUnprivileged);
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(WindowsLinks, a_link_to_a_missing_file_leads_to_where_the_file_is_made) {
  TempFolder folder;
  const std::wstring at = OdString(folder.path(), CP_UTF_8).wstr() + L"\\";
  TempFolder::write(folder.path() + "\\scan.rcs", "old scan");
  if (!makeLink(at + L"dangling.rcs", L"gone.rcs")) {
    GTEST_SKIP() << "this system makes no symbolic links (Wine; Windows without the right to make them)";
  }
  ASSERT_TRUE(makeLink(at + L"chain.rcs", L"dangling.rcs"));
  ASSERT_TRUE(makeLink(at + L"absolute.rcs", at + L"sub\\new.rcs"));
  ASSERT_TRUE(makeLink(at + L"link.rcs", L"scan.rcs"));
  ASSERT_TRUE(makeLink(at + L"loop.rcs", L"loop.rcs"));
  ASSERT_TRUE(CreateDirectoryW((at + L"sub").c_str(), nullptr));
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {{L"dangling.rcs", L"gone.rcs"},
                                                             {L"chain.rcs", L"gone.rcs"},
                                                             {L"absolute.rcs", L"sub\\new.rcs"},
                                                             {L"link.rcs", L"scan.rcs"}};
  for (const auto& c : cases) {
    const OdString target = odLinkTarget(OdString(at + c.first));
    EXPECT_TRUE(target == OdString(at + c.second) || odIsSameFile(target, OdString(at + c.second)))
        << OdString(c.first).toUtf8() << " leads to " << target.toUtf8();
  }
  EXPECT_EQ(odPathKind(odLinkTarget(OdString(at + L"dangling.rcs"))), OdPathKind::kMissing);
  EXPECT_EQ(odLinkTarget(OdString(at + L"loop.rcs")), OdString()) << "a loop leads nowhere";

  // The scan written through the link lands at its target and the link stays a link.
  TempFolder::write(folder.path() + "\\gone.rcs.new", "new scan");
  odReplaceFile(OdString(at + L"gone.rcs.new"), odLinkTarget(OdString(at + L"dangling.rcs")));
  EXPECT_EQ(TempFolder::read(folder.path() + "\\gone.rcs"), "new scan");
  EXPECT_NE(GetFileAttributesW((at + L"dangling.rcs").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

}  // namespace
