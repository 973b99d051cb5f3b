/*
 * Tests how OdPointCloudPtsDataSource turns a shared array of PtsPoint records into
 * OdRcsSourcePoint values through its iterators. Coordinates are copied as they are, while colour
 * and intensity are filled in only when the two constructor flags are on; otherwise the preset
 * values stay. Every iterator from newIterator reads the same shared array at its own position,
 * returns false past the last record and starts over after rewind.
 */
#include "PtsDataSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace veltrax {
namespace {

// Two records with different colours, so that the byte order of the packed colour shows; the first
// has intensity 0.0, equal to no preset value the tests rely on.
SharedPtsPoints makeRecords() {
  auto records = std::make_shared<PtsPointArray>();
  records->push_back(PtsPoint{1.5, -2.5, 3.25, 0.0f, 10, 20, 30});
  records->push_back(PtsPoint{4.0, 5.0, 6.0, 700.0f, 255, 0, 128});
  return records;
}

TEST(PtsDataSource, packs_colour_with_red_in_the_lowest_byte) {
  OdPointCloudPtsDataSource source(makeRecords(), true, true);
  OdSourcePointIteratorPtr it = source.newIterator();
  OdRcsSourcePoint p = OdRcsSourcePoint::preset();
  ASSERT_TRUE(it->nextPoint(p));
  EXPECT_EQ(p.x, 1.5);
  EXPECT_EQ(p.y, -2.5);
  EXPECT_EQ(p.z, 3.25);
  EXPECT_EQ(p.color, 0xFF1E140Au);  // bytes 10, 20, 30, 255 from the lowest up
  EXPECT_EQ(p.intensity, 0.0f);
  p = OdRcsSourcePoint::preset();
  ASSERT_TRUE(it->nextPoint(p));
  // Red 255, green 0 and blue 128 give the bytes FF, 00 and 80 from the lowest up, with FF on top.
  EXPECT_EQ(p.color, 0xFF8000FFu);
  EXPECT_EQ(p.intensity, 700.0f);
}

TEST(PtsDataSource, leaves_the_preset_values_when_colour_and_intensity_are_off) {
  OdPointCloudPtsDataSource source(makeRecords(), false, false);
  OdSourcePointIteratorPtr it = source.newIterator();
  OdRcsSourcePoint p = OdRcsSourcePoint::preset();
  ASSERT_TRUE(it->nextPoint(p));
  EXPECT_EQ(p.color, OdRcsSourcePoint::kPresetColor);
  EXPECT_EQ(p.intensity, OdRcsSourcePoint::kPresetIntensity);  // although the record holds 0.0
  EXPECT_EQ(p.x, 1.5);
}

TEST(PtsDataSource, iterator_stops_after_the_last_record_and_rewinds) {
  OdPointCloudPtsDataSource source(makeRecords(), true, true);
  OdSourcePointIteratorPtr it = source.newIterator();
  OdRcsSourcePoint p = OdRcsSourcePoint::preset();
  EXPECT_FALSE(it->done());
  ASSERT_TRUE(it->nextPoint(p));
  ASSERT_TRUE(it->nextPoint(p));
  EXPECT_TRUE(it->done());

  // Values unlike either record, so any write by a failed nextPoint would show.
  OdRcsSourcePoint untouched{9.0, 9.0, 9.0, 1u, 2.0f};
  EXPECT_FALSE(it->nextPoint(untouched));
  EXPECT_EQ(untouched.x, 9.0);
  EXPECT_EQ(untouched.color, 1u);

  it->rewind();
  EXPECT_FALSE(it->done());
  ASSERT_TRUE(it->nextPoint(p));
  EXPECT_EQ(p.x, 1.5);
  EXPECT_EQ(source.pointCount(), 2u);  // unchanged after the iterator ran out
  EXPECT_EQ(source.unitsCode(), 2);
}

TEST(PtsDataSource, source_and_iterators_share_one_read_only_copy) {
  SharedPtsPoints records = makeRecords();
  {
    OdPointCloudPtsDataSource source(records, true, true);
    OdSourcePointIteratorPtr first = source.newIterator();
    OdSourcePointIteratorPtr second = source.newIterator();
    EXPECT_EQ(records.use_count(), 4);  // the caller, the source and two iterators
    OdRcsSourcePoint p = OdRcsSourcePoint::preset();
    ASSERT_TRUE(first->nextPoint(p));
    ASSERT_TRUE(second->nextPoint(p));
    EXPECT_EQ(p.x, 1.5);  // each iterator keeps its own position
  }
  // Leaving the block drops the source and both iterators, so only the caller still holds the
  // records.
  EXPECT_EQ(records.use_count(), 1);
}

TEST(PtsDataSource, an_empty_source_is_done_at_once) {
  OdPointCloudPtsDataSource source(std::make_shared<PtsPointArray>(), true, true);
  EXPECT_EQ(source.pointCount(), 0u);
  EXPECT_TRUE(source.newIterator()->done());
}

}  // namespace
}  // namespace veltrax
