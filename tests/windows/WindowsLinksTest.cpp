// Symbolic links on Windows: the text a link's reparse data holds, and where that text leads from
// the link, a missing file included, whose target the scan creates as on Linux. Wine makes no
// symbolic links, so the links themselves are not made here.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OdString.h"
#include "SymbolicLink.h"
#include "WinTypes.h"

namespace {

// The reparse tags the system stores for a symbolic link and for a junction. Only the first is one
// the kit reads as a link.
constexpr std::uint32_t kSymbolicLinkTag = 0xA000000Cu;
constexpr std::uint32_t kJunctionTag = 0xA0000003u;

// Writes the low 16 bits, low byte first. Larger values are cut to their low 16 bits.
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
  // The length counts the bytes after the 8-byte header: four 16-bit fields and the 4-byte flags
  // make 12, then the two names follow. For "..\\gone.rcs" (11 units) and "shown" (5 units) this
  // gives 12 + 32 = 44, so the whole buffer is 52 bytes.
  put16(data, 12 + 2 * (substitute.size() + print.size()));
  put16(data, 0);
  put16(data, 0);
  put16(data, 2 * substitute.size());
  put16(data, 2 * substitute.size());
  put16(data, 2 * print.size());
  // Flag 1 marks the target as relative to the link's folder.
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
  // A relative target is joined to the link's folder without resolving "..". A drive or server
  // path stands alone. A target starting with one backslash takes the link's root, whether that is
  // a drive, a share, or an extended-length prefix. A link with no folder or root leaves the
  // target as it is.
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

}  // namespace
