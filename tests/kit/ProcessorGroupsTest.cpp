// Worker threads spread over processor groups: each group gets as many as it has processors.

#include <gtest/gtest.h>

#include <vector>

#include "ProcessorCount.h"

namespace {

struct GroupCase {
  std::vector<unsigned> groupSizes;
  unsigned index;
  unsigned group;
};

class ProcessorGroupOf : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ProcessorGroupOf, names_the_group_a_worker_belongs_to) {
  const GroupCase& c = GetParam();
  EXPECT_EQ(odos::processorGroupOf(c.index, c.groupSizes), c.group);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ProcessorGroupOf,
    ::testing::Values(GroupCase{{8}, 0, 0}, GroupCase{{8}, 7, 0}, GroupCase{{8}, 8, 0},
                      // Two full groups, as Windows makes of 128 processors.
                      GroupCase{{64, 64}, 63, 0}, GroupCase{{64, 64}, 64, 1}, GroupCase{{64, 64}, 127, 1},
                      GroupCase{{64, 64}, 128, 0},
                      // Uneven groups, and one whose processors are all inactive.
                      GroupCase{{48, 48, 40}, 95, 1}, GroupCase{{48, 48, 40}, 96, 2},
                      GroupCase{{48, 48, 40}, 135, 2}, GroupCase{{48, 48, 40}, 136, 0}, GroupCase{{0, 8}, 0, 1},
                      GroupCase{{8, 0, 8}, 8, 2},
                      // Nothing counted: the threads stay where they are.
                      GroupCase{{}, 5, 0}, GroupCase{{0}, 5, 0}));

TEST(ProcessorGroups, a_pool_of_one_thread_per_processor_fills_every_group_exactly) {
  const std::vector<unsigned> sizes = {64, 64, 16};
  std::vector<unsigned> placed(sizes.size(), 0);
  for (unsigned index = 0; index < 144; ++index) ++placed[odos::processorGroupOf(index, sizes)];
  EXPECT_EQ(placed, sizes);
}

}  // namespace
