// Where the drawing of a scan is saved.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DrawingPath.h"
#include "HostText.h"

namespace {

struct PathCase {
  std::wstring rcs;
  std::optional<std::wstring> drawing;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << acadhost::narrowText(c.rcs) << '"'; }

class DrawingPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DrawingPaths, go_beside_the_scan_with_its_stem_and_dwg) {
  EXPECT_EQ(DrawingPathBesideRcs(GetParam().rcs), GetParam().drawing);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DrawingPaths,
    ::testing::Values(
        PathCase{L"D:\\scan\\site.rcs", L"D:\\scan/site.dwg"},
        PathCase{L"C:/x/a.b.rcs", L"C:/x/a.b.dwg"},
        // The dot search looks only after the last separator.
        PathCase{L"C:\\d.old\\scan", L"C:\\d.old/scan.dwg"},
        // A '/' anywhere splits before any backslash; the name keeps its backslash.
        PathCase{L"C:\\a/b\\c.rcs", L"C:\\a/b\\c.dwg"},
        PathCase{L"/data/scans/site.rcs", L"/data/scans/site.dwg"},
        PathCase{L"/site.rcs", L"/site.dwg"},
        PathCase{L"site.rcs", L"site.dwg"},
        PathCase{L"场地 一.rcs", L"场地 一.dwg"},
        PathCase{L"", std::nullopt},
        PathCase{L"C:/scans/", std::nullopt},
        PathCase{L"/data/.rcs", std::nullopt}));

}  // namespace
