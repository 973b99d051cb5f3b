/*
 * Checks OdCountedPtr's shared count: copies and assignment add to it, release and scope exit take
 * from it, and the last owner deletes. Moves and self-assignment leave the count unchanged, and a
 * base pointer shares a derived object's count.
 */
#include <gtest/gtest.h>

#include <utility>

#include "OdCountedPtr.h"

namespace {

// Counts destructions through a caller's int, so each test sees exactly when an object is deleted.
struct Tracked {
  explicit Tracked(int* deaths) : deaths(deaths) {}
  // Virtual, so deleting a TrackedDerived through an OdCountedPtr<Tracked> also counts.
  virtual ~Tracked() { ++*deaths; }
  int* deaths;
};

struct TrackedDerived : Tracked {
  using Tracked::Tracked;
};

TEST(OdCountedPtr, copies_share_one_count_and_the_last_release_deletes) {
  int deaths = 0;
  OdCountedPtr<Tracked> first(new Tracked(&deaths));
  EXPECT_EQ(first.numRefs(), 1);
  {
    OdCountedPtr<Tracked> second(first);
    OdCountedPtr<Tracked> third;
    third = second;
    EXPECT_EQ(first.numRefs(), 3);
    EXPECT_EQ(third.get(), first.get());
    // Releasing one copy nulls it and drops the shared count from 3 to 2; the others keep the
    // object.
    second.release();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(first.numRefs(), 2);
  }
  // second and third went with the scope, leaving first as the only owner.
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(first.numRefs(), 1);
  first.release();
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(first.numRefs(), 0);
}

TEST(OdCountedPtr, empty_pointer_has_no_count_and_release_is_harmless) {
  OdCountedPtr<Tracked> empty;
  EXPECT_TRUE(empty.isNull());
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.numRefs(), 0);
  const OdCountedPtr<Tracked> copy(empty);
  EXPECT_EQ(copy.numRefs(), 0);
  empty.release();
  EXPECT_EQ(OdCountedPtr<Tracked>(nullptr).numRefs(), 0);
}

TEST(OdCountedPtr, move_transfers_without_counting) {
  int deaths = 0;
  OdCountedPtr<Tracked> source(new Tracked(&deaths));
  OdCountedPtr<Tracked> target(std::move(source));
  EXPECT_TRUE(source.isNull());  // NOLINT: moved-from state is specified
  EXPECT_EQ(target.numRefs(), 1);
  OdCountedPtr<Tracked> other(new Tracked(&deaths));
  other = std::move(target);
  EXPECT_EQ(deaths, 1);  // other's first object went with the assignment
  EXPECT_EQ(other.numRefs(), 1);
}

TEST(OdCountedPtr, self_assignment_keeps_the_object) {
  int deaths = 0;
  OdCountedPtr<Tracked> p(new Tracked(&deaths));
  OdCountedPtr<Tracked>& alias = p;
  p = alias;
  EXPECT_EQ(p.numRefs(), 1);
  EXPECT_EQ(deaths, 0);
}

TEST(OdCountedPtr, base_pointer_shares_the_derived_count_and_deletes_through_it) {
  int deaths = 0;
  OdCountedPtr<TrackedDerived> derived(new TrackedDerived(&deaths));
  {
    // The converted pointer adds to the same count; after it leaves its scope, releasing derived
    // deletes the object once.
    const OdCountedPtr<Tracked> base(derived);
    EXPECT_EQ(derived.numRefs(), 2);
  }
  derived.release();
  EXPECT_EQ(deaths, 1);
}

TEST(OdCountedPtr, reset_replaces_the_object) {
  int deaths = 0;
  OdCountedPtr<Tracked> p(new Tracked(&deaths));
  // p was the only owner, so reset deletes the first object; reset with no argument deletes the
  // second and leaves p null.
  p.reset(new Tracked(&deaths));
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(p.numRefs(), 1);
  p.reset();
  EXPECT_EQ(deaths, 2);
  EXPECT_TRUE(p.isNull());
}

}  // namespace
