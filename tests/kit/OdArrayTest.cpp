/*
 * Checks OdArray's index errors, insertion and length changes, its out-of-memory error on
 * impossible growth, and OdList's order.
 */
#include <gtest/gtest.h>

#include "OdArray.h"
#include "OdErrorTypes.h"
#include "OdList.h"

namespace {

TEST(OdArray, checked_access_outside_raises_invalid_index) {
  OdArray<int> values;
  // append returns the index the new element takes.
  EXPECT_EQ(values.append(7), 0u);
  EXPECT_EQ(values.append(9), 1u);
  EXPECT_EQ(values.at(1), 9);
  try {
    values.at(2);
    FAIL() << "no error raised";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eInvalidIndex);
  }
  const OdArray<int> empty;
  EXPECT_THROW(empty.first(), OdError_InvalidIndex);
  EXPECT_THROW(values.removeAt(2), OdError_InvalidIndex);
}

TEST(OdArray, insert_remove_and_lengths) {
  OdArray<int> values;
  values.append(1);
  values.append(3);
  // insertAt returns the array, so calls chain; index 3 in a 3-element array puts 4 at the end.
  values.insertAt(1, 2).insertAt(3, 4);
  EXPECT_EQ(values, (OdArray<int>{1, 2, 3, 4}));
  values.removeAt(0);
  EXPECT_EQ(values.first(), 2);
  EXPECT_EQ(values.last(), 4);
  // Growing the logical length fills the new int slots with 0.
  values.setLogicalLength(32);
  EXPECT_EQ(values.length(), 32u);
  EXPECT_EQ(values[31], 0);
  std::size_t at = 0;
  EXPECT_TRUE(values.find(4, at));
  EXPECT_EQ(at, 2u);
}

TEST(OdArray, impossible_growth_is_out_of_memory) {
  OdArray<double> values;
  try {
    // A length past max_size is refused with eOutOfMemory, not a standard allocation error.
    values.setLogicalLength(values.max_size() + 1);
    FAIL() << "no error raised";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eOutOfMemory);
  }
}

TEST(OdList, keeps_insertion_order) {
  OdList<int> list;
  list.push_back(2);
  list.push_front(1);
  list.push_back(3);
  EXPECT_EQ(list, (OdList<int>{1, 2, 3}));
}

}  // namespace
