/*
 * Tests the kit's runtime classes and reference counting. Two classes declared with the kit's
 * macros form a chain under OdRxObject, and a class query gives a counted reference or null. Heap
 * objects made through OdRxObjectImpl are deleted on their last release, while an OdStaticRxObject
 * lives until its scope ends. A global counter raised by Shape's destructor shows when an object
 * dies, so each test zeroes it first.
 */
#include <gtest/gtest.h>

#include "OdSmartPtr.h"
#include "RxModule.h"
#include "RxObjectImpl.h"

namespace {

// Raised once by every Shape destructor, including the base part of a Circle.
int g_deaths = 0;

class Shape : public OdRxObject {
  ODRX_DECLARE_MEMBERS(Shape);
  ~Shape() override { ++g_deaths; }
};
ODRX_DEFINE_MEMBERS(Shape, OdRxObject)

class Circle : public Shape {
  ODRX_DECLARE_MEMBERS(Circle);
};
ODRX_DEFINE_MEMBERS(Circle, Shape)

TEST(RxClass, derivation_follows_the_parent_chain) {
  EXPECT_TRUE(Circle::desc()->isDerivedFrom(Shape::desc()));
  EXPECT_TRUE(Circle::desc()->isDerivedFrom(OdRxObject::desc()));
  // A class counts as derived from itself.
  EXPECT_TRUE(Circle::desc()->isDerivedFrom(Circle::desc()));
  EXPECT_FALSE(Shape::desc()->isDerivedFrom(Circle::desc()));
  EXPECT_EQ(Circle::desc()->name(), OdString(L"Circle"));
  EXPECT_EQ(Circle::desc()->myParent(), Shape::desc());
}

TEST(RxObject, class_query_gives_a_reference_or_empty) {
  g_deaths = 0;
  {
    const OdSmartPtr<Circle> circle = OdRxObjectImpl<Circle>::createObject();
    EXPECT_EQ(circle->isA(), Circle::desc());
    EXPECT_EQ(circle->numRefs(), 1);
    {
      // A successful query adds a reference, taking the count from 1 to 2; a failed one returns
      // null and adds none.
      const OdSmartPtr<Shape> asShape = odrxClassQuery<Shape>(circle.get());
      ASSERT_FALSE(asShape.isNull());
      EXPECT_EQ(circle->numRefs(), 2);
      const OdRxObjectPtr asModule = odrxClassQuery(circle.get(), OdRxModule::desc());
      EXPECT_TRUE(asModule.isNull());
      EXPECT_EQ(circle->numRefs(), 2);
    }
    EXPECT_EQ(circle->numRefs(), 1);
    EXPECT_TRUE(odrxClassQuery<Shape>(nullptr).isNull());
  }
  // The Circle is destroyed exactly once, when the last smart pointer leaves scope.
  EXPECT_EQ(g_deaths, 1);
}

TEST(RxObject, object_impl_deletes_on_last_release) {
  g_deaths = 0;
  OdSmartPtr<Shape> a = OdRxObjectImpl<Shape>::createObject();
  OdSmartPtr<Shape> b = a;
  EXPECT_EQ(a->numRefs(), 2);
  a.release();
  EXPECT_EQ(g_deaths, 0);
  b.release();
  EXPECT_EQ(g_deaths, 1);
}

TEST(RxObject, static_object_is_never_deleted_by_counting) {
  g_deaths = 0;
  {
    OdStaticRxObject<Shape> local;
    {
      const OdSmartPtr<Shape> ref(&local);
      const OdRxObjectRef copy(ref);
    }
    // Releasing a static object does not delete it; only leaving its scope does.
    local.release();
    EXPECT_EQ(g_deaths, 0);
  }
  EXPECT_EQ(g_deaths, 1);  // its owner's scope ends it
}

TEST(OdSmartPtr, attach_and_detach_move_a_reference_without_counting) {
  g_deaths = 0;
  OdSmartPtr<Shape> owner = OdRxObjectImpl<Shape>::createObject();
  // detach gives up the pointer without releasing it, so the count stays 1; kOdRxObjAttach adopts
  // that reference without adding one, so the next release is the last.
  Shape* const raw = owner.detach();
  EXPECT_TRUE(owner.isNull());
  EXPECT_EQ(raw->numRefs(), 1);
  OdSmartPtr<Shape> again(raw, kOdRxObjAttach);
  EXPECT_EQ(raw->numRefs(), 1);
  again.release();
  EXPECT_EQ(g_deaths, 1);
}

}  // namespace
