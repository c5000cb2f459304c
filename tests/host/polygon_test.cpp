// Polygon objects, UVW tags and polygon selections: counts, writable arrays, copies,
// and the types the generic allocators give for them.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace cinema;

// Exercises polygon objects, UVW tags and polygon selections, first through edge-case counts and
// indices, then together in one cloned object. Objects are held by a smart pointer whose deleter
// hands them back to the host's own Free. Tags made on an object are left to it, while a tag
// allocated alone needs an owner in the test.
struct ObjectFree {
  void operator()(BaseObject* op) const { BaseObject::Free(op); }
};
using ObjectPtr = std::unique_ptr<BaseObject, ObjectFree>;

TEST(PolygonObjectTest, AllocGivesWritableArraysOfTheCountsAsked) {
  struct Case {
    Int32 points, polygons;
    bool made;
  };
  // Zero counts still make an object, but the array for a zero count is null: {3, 0} gives points
  // and no polygon array. One negative count is enough to get no object at all.
  const Case cases[] = {{4, 1, true}, {0, 0, true}, {3, 0, true}, {-1, 1, false}, {1, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " points, " + std::to_string(c.polygons) + " polygons");
    ObjectPtr op(PolygonObject::Alloc(c.points, c.polygons));
    ASSERT_EQ(op != nullptr, c.made);
    if (!c.made) continue;
    auto* poly = static_cast<PolygonObject*>(op.get());
    EXPECT_EQ(poly->GetType(), Opolygon);
    EXPECT_EQ(poly->GetPointCount(), c.points);
    EXPECT_EQ(poly->GetPolygonCount(), c.polygons);
    EXPECT_EQ(poly->GetPointW() != nullptr, c.points > 0);
    EXPECT_EQ(poly->GetPolygonW() != nullptr, c.polygons > 0);
  }
}

TEST(PolygonObjectTest, TrianglesRepeatTheirThirdCorner) {
  EXPECT_TRUE(CPolygon(0, 1, 2).IsTriangle());
  // The three-corner form stores c again as d, so (0, 1, 2) equals (0, 1, 2, 2).
  EXPECT_EQ(CPolygon(0, 1, 2), CPolygon(0, 1, 2, 2));
  EXPECT_FALSE(CPolygon(0, 1, 2, 3).IsTriangle());
}

TEST(PolygonObjectTest, GenericAllocatorsGiveTheTypedNodes) {
  ObjectPtr op(BaseObject::Alloc(Opolygon));
  ASSERT_NE(dynamic_cast<PolygonObject*>(op.get()), nullptr);
  EXPECT_NE(dynamic_cast<UVWTag*>(op->MakeTag(Tuvw)), nullptr);
  EXPECT_NE(dynamic_cast<SelectionTag*>(op->MakeTag(Tpolygonselection)), nullptr);
  // A typed allocator refuses a type that isn't its own instead of returning a mismatched node.
  EXPECT_EQ(SelectionTag::Alloc(Tphong), nullptr);
  EXPECT_EQ(UVWTag::Alloc(-1), nullptr);
}

TEST(PolygonObjectTest, ResizeKeepsWhatWasThere) {
  ObjectPtr op(PolygonObject::Alloc(2, 1));
  auto* poly = static_cast<PolygonObject*>(op.get());
  poly->GetPointW()[1] = Vector(1, 2, 3);
  poly->GetPolygonW()[0] = CPolygon(0, 1, 1);
  ASSERT_TRUE(poly->ResizeObject(3, 2));
  EXPECT_EQ(poly->GetPointR()[1], Vector(1, 2, 3));
  // Points added by growing start at zero.
  EXPECT_EQ(poly->GetPointR()[2], Vector());
  EXPECT_EQ(poly->GetPolygonR()[0], CPolygon(0, 1, 1));
  // A refused resize changes nothing: the count stays at 3 from the earlier call.
  EXPECT_FALSE(poly->ResizeObject(-1, 2));
  EXPECT_EQ(poly->GetPointCount(), 3);
}

TEST(PolygonObjectTest, UvwTagIgnoresIndicesOutsideItsPolygons) {
  std::unique_ptr<UVWTag> owner(UVWTag::Alloc(2));
  UVWTag* tag = owner.get();
  const UVWStruct s{Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
  tag->SetSlow(1, s);
  // With two polygons the valid indices are 0 and 1, so 2 is the first one past the end. Writes
  // there are dropped, and reading it back gives zero vectors.
  tag->SetSlow(2, s);
  tag->SetSlow(-1, s);
  EXPECT_EQ(tag->GetDataCount(), 2);
  EXPECT_EQ(tag->GetSlow(1).c, Vector(1, 1, 0));
  EXPECT_EQ(tag->GetSlow(0).c, Vector());
  EXPECT_EQ(tag->GetSlow(2).c, Vector());
}

TEST(PolygonObjectTest, SelectionsKeepIndicesOnceAndInOrder) {
  BaseSelect sel;
  // The repeated 5 is stored once and -2 is dropped, which leaves 1, 3, 5.
  for (Int32 i : {5, 1, 5, 3, -2}) sel.Select(i);
  EXPECT_EQ(sel.GetIndices(), (std::vector<Int32>{1, 3, 5}));
  EXPECT_TRUE(sel.IsSelected(3));
  EXPECT_FALSE(sel.IsSelected(2));
  EXPECT_TRUE(sel.Deselect(3));
  // The result tells whether the index was selected, so the second call gives false.
  EXPECT_FALSE(sel.Deselect(3));
  EXPECT_EQ(sel.GetCount(), 2);
  sel.DeselectAll();
  EXPECT_EQ(sel.GetCount(), 0);
}

TEST(PolygonObjectTest, ClonesCarryPointsPolygonsUvsAndSelections) {
  ObjectPtr op(PolygonObject::Alloc(3, 1));
  auto* poly = static_cast<PolygonObject*>(op.get());
  poly->GetPointW()[2] = Vector(0, 0, -300);
  poly->GetPolygonW()[0] = CPolygon(0, 2, 1);
  auto* uvw = static_cast<UVWTag*>(poly->MakeTag(Tuvw));
  ASSERT_TRUE(uvw);
  auto* sized = UVWTag::Alloc(1);
  sized->SetSlow(0, UVWStruct{Vector(0.5, 0.25, 0), Vector(), Vector(), Vector()});
  // The sized tag goes in after the made one, which must still exist as the anchor; freeing that
  // one next leaves a single UVW tag for GetTag to find in the clone.
  poly->InsertTag(sized, uvw);
  BaseTag* t = uvw;
  BaseTag::Free(t);
  auto* glass = static_cast<SelectionTag*>(poly->MakeTag(Tpolygonselection));
  glass->SetName(String("Glass"));
  glass->GetWritableBaseSelect()->Select(0);

  ObjectPtr copy(static_cast<BaseObject*>(poly->GetClone(COPYFLAGS::NONE)));
  auto* c = dynamic_cast<PolygonObject*>(copy.get());
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetPointCount(), 3);
  EXPECT_EQ(c->GetPointR()[2], Vector(0, 0, -300));
  EXPECT_EQ(c->GetPolygonR()[0], CPolygon(0, 2, 1));
  auto* cu = dynamic_cast<UVWTag*>(c->GetTag(Tuvw));
  ASSERT_NE(cu, nullptr);
  EXPECT_EQ(cu->GetSlow(0).a, Vector(0.5, 0.25, 0));
  auto* cs = dynamic_cast<SelectionTag*>(c->GetTag(Tpolygonselection));
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->GetName().GetUtf8(), "Glass");
  EXPECT_TRUE(cs->GetBaseSelect()->IsSelected(0));
  // The copy owns its arrays.
  c->GetPointW()[2] = Vector();
  EXPECT_EQ(poly->GetPointR()[2], Vector(0, 0, -300));
}

} // namespace
