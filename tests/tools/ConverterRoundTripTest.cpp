/*
 * Writes a level grid of points through the RCS converter into a temporary folder and reads the
 * file back with the test reader, checking that every grid point comes back exactly once with its
 * position, colour, intensity and normal. Grid makes each point from its index alone. GridSource
 * hands those points to the converter through an iterator. ConverterRoundTrip loads the file
 * services module, converts and names the output file. Each case runs once per grid and threading
 * choice listed at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KitInTempFolder.h"
#include "RcsFileServices.h"
#include "RcsFormat.h"
#include "RcsReader.h"
#include "StaticModules.h"

namespace {

// A level grid of points far from the origin, each with its own colour and intensity.
struct Grid {
  int columns;
  int rows;
  double spacing;
  double originX = 512345.0;
  double originY = 4201234.0;
  double height = 87.5;

  std::size_t count() const { return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows); }
  // Points are numbered row by row: on a 100-column grid, i = 205 gives column 5 and row 2, so red
  // 5, green 2, blue 7 and intensity 205, and at 0.1 spacing x = originX + 0.5 and y = originY +
  // 0.2; the top byte is always 0xFF.
  OdRcsSourcePoint point(std::size_t i) const {
    const int column = static_cast<int>(i % static_cast<std::size_t>(columns));
    const int row = static_cast<int>(i / static_cast<std::size_t>(columns));
    const OdUInt32 red = static_cast<OdUInt32>(column % 256);
    const OdUInt32 green = static_cast<OdUInt32>(row % 256);
    const OdUInt32 blue = static_cast<OdUInt32>((column + row) % 256);
    return OdRcsSourcePoint{originX + column * spacing, originY + row * spacing, height,
                            0xFF000000u | (blue << 16) | (green << 8) | red, intensity(i)};
  }
  // Runs from 0 to 999 whenever the grid has at least 1000 points, which gives the 999 and 0 the
  // test expects as the stored extremes.
  float intensity(std::size_t i) const { return static_cast<float>(i % 1000); }
  // The grid point nearest a world position.
  std::size_t nearest(double x, double y) const {
    // Rounds to the nearest column and row, so a read-back position up to half a spacing off still
    // maps to its point; anything outside the grid gives count(), which the test treats as not
    // found.
    const long column = std::lround((x - originX) / spacing);
    const long row = std::lround((y - originY) / spacing);
    if (column < 0 || row < 0 || column >= columns || row >= rows) return count();
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
  }
};

class GridSource : public OdPointCloudDataSource {
 public:
  explicit GridSource(const Grid& grid) : m_grid(grid) {}
  OdUInt64 pointCount() override { return m_grid.count(); }
  OdInt32 unitsCode() override { return kRcsUnitsMetre; }
  OdSourcePointIteratorPtr newIterator() override { return OdSourcePointIteratorPtr(new Iterator(m_grid)); }

 private:
  // Holds its own copy of the grid and a cursor, so each iterator from newIterator starts at 0 and
  // walks on its own; rewind restarts it, and nextPoint returns false once all count() points have
  // been given.
  class Iterator : public OdSourcePointIterator {
   public:
    explicit Iterator(const Grid& grid) : m_grid(grid) {}
    void rewind() override { m_next = 0; }
    bool done() override { return m_next >= m_grid.count(); }
    bool nextPoint(OdRcsSourcePoint& point) override {
      if (done()) return false;
      point = m_grid.point(m_next++);
      return true;
    }

   private:
    Grid m_grid;
    std::size_t m_next = 0;
  };

  Grid m_grid;
};

struct Conversion {
  Grid grid;
  bool multiThreaded;
};

class ConverterRoundTrip : public KitInTempFolder, public ::testing::WithParamInterface<Conversion> {
 protected:
  void SetUp() override {
    odrxInitStaticModuleMap(staticModuleTable);
    KitInTempFolder::SetUp();
  }
  std::string outputPath() const { return folder() + "/scan.rcs"; }

  // ASSERT_FALSE here returns only from convert, so a missing service stops this helper and leaves
  // the test to fail on the checks that follow; the converter gets an empty settings pointer.
  void convert(const Grid& grid, bool multiThreaded) {
    const OdRxModulePtr module = odrxDynamicLinker()->loadModule(L"RcsFileServices");
    const OdRxRcsFileServicesPtr services = odrxClassQuery<OdRxRcsFileServices>(module.get());
    ASSERT_FALSE(services.isNull());
    OdPointCloudConverterPtr converter;
    services->createConverter(converter, OdPointCloudDataSourcePtr(new GridSource(grid)), OdRcsWriteSettingsPtr());
    converter->writeRcsFile(OdString(outputPath().c_str(), CP_UTF_8), multiThreaded);
  }
};

TEST_P(ConverterRoundTrip, reader_finds_every_grid_point_with_its_colour_intensity_and_an_upright_normal) {
  const Grid& grid = GetParam().grid;
  convert(grid, GetParam().multiThreaded);
  // Converting must leave only the output file in the folder.
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"scan.rcs"}) << "no temporary file is left";

  rcsread::RcsReader reader(outputPath());
  const rcsread::Header& h = reader.header();
  const double maxX = grid.originX + (grid.columns - 1) * grid.spacing;
  const double maxY = grid.originY + (grid.rows - 1) * grid.spacing;
  // The translation is the middle of the grid's x and y span, at its height: for 100 by 80 at 0.1
  // spacing, x = originX + 4.95 and y = originY + 3.95.
  EXPECT_DOUBLE_EQ(h.translation.x, grid.originX + (maxX - grid.originX) * 0.5);
  EXPECT_DOUBLE_EQ(h.translation.y, grid.originY + (maxY - grid.originY) * 0.5);
  EXPECT_DOUBLE_EQ(h.translation.z, grid.height);
  EXPECT_EQ(h.secondTranslation, h.translation);
  // The finest grid spaces its points exactly 0.01 apart, the edge of what must still be kept.
  EXPECT_EQ(h.totalPointCount, grid.count()) << "points 1 cm or more apart are all kept";
  EXPECT_EQ(reader.floatProperty(RcsFormat::kPropertyMaxIntensity), 999.0f);
  EXPECT_EQ(reader.floatProperty(RcsFormat::kPropertyMinIntensity), 0.0f);

  std::vector<int> seen(grid.count(), 0);
  std::uint64_t read = 0;
  for (std::size_t v = 0; v < reader.voxels().size(); ++v) {
    const rcsread::VoxelRecord& record = reader.voxels()[v];
    const rcsread::VoxelData data = reader.readVoxel(v);
    EXPECT_EQ(record.leafTotal(), record.pointCount);
    EXPECT_EQ(data.nonZeroStructureWords, 0u);
    EXPECT_GE(record.levels, 1);
    for (const rcsread::Point& p : data.points) {
      ++read;
      const std::size_t index = grid.nearest(p.world.x, p.world.y);
      ASSERT_LT(index, grid.count()) << p.world.x << " " << p.world.y;
      ++seen[index];
      const OdRcsSourcePoint source = grid.point(index);
      // Read-back positions may differ from the source by a little over a millimetre.
      EXPECT_NEAR(p.world.x, source.x, 0.0011);
      EXPECT_NEAR(p.world.y, source.y, 0.0011);
      EXPECT_NEAR(p.world.z, source.z, 0.0011);
      // Only the low 24 bits are compared; the top byte is left out.
      EXPECT_EQ(p.color & 0xFFFFFFu, source.color & 0xFFFFFFu);
      // Intensities are scaled by the maximum 999 onto 0 to 255 and floored: 500 gives
      // floor(127.6) = 127.
      EXPECT_EQ(p.intensity, static_cast<std::uint8_t>(std::floor(grid.intensity(index) / 999.0 * 255.0)));
      EXPECT_EQ(p.spareBits, 0u);
      // Voxels of at least 9 points must carry a near-vertical normal; smaller ones must carry
      // index 0.
      if (record.pointCount >= 9) {
        EXPECT_GT(std::fabs(p.normal[2]), 0.99f) << "a level grid's normal is vertical";
      } else {
        EXPECT_EQ(p.normalIndex, 0) << "too few points for a normal";
      }
      EXPECT_GE(p.local.x, record.boxMin.x - 1e-9);
      EXPECT_LE(p.local.x, record.boxMax.x + 0.0006);
    }
  }
  // Together with every grid point being seen exactly once, this shows that nothing was lost,
  // duplicated or added.
  EXPECT_EQ(read, grid.count());
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "grid point " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Grids, ConverterRoundTrip,
    ::testing::Values(Conversion{Grid{100, 80, 0.1}, true}, Conversion{Grid{100, 80, 0.1}, false},
                      Conversion{Grid{250, 160, 0.01}, true}),
    [](const ::testing::TestParamInfo<Conversion>& info) {
      // Gives names such as 100x80_parallel; the two 100x80 cases differ only in threading, which
      // keeps their names apart.
      return std::to_string(info.param.grid.columns) + "x" + std::to_string(info.param.grid.rows) +
             (info.param.multiThreaded ? "_parallel" : "_sequential");
    });

}  // namespace
