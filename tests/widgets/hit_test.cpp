// Typed hit records: the topmost rectangle under a point, and lookups by action.
#include "widgets/hit.h"

#include <gtest/gtest.h>

namespace {

using cinema::widgets::Hit;
using cinema::widgets::HitList;

enum class PanelAction { None, Pick, Remove, Scroll };

TEST(HitList, TheLastRectangleAddedLiesOnTop) {
  HitList<PanelAction> hits;
  hits.Add({0, 0, 100, 20, PanelAction::Pick, 1});
  // Overlaps the first record from x 80 to 99, so (80, 0) must answer Remove while (79, 19) still
  // answers Pick.
  hits.Add({80, 0, 100, 20, PanelAction::Remove, 1});
  hits.Add({0, 20, 100, 40, PanelAction::Pick, 2, 7});
  struct Case {
    int x, y;
    PanelAction action;
    int value;
  } const cases[] = {
      {0, 0, PanelAction::Pick, 1},     {79, 19, PanelAction::Pick, 1},  {80, 0, PanelAction::Remove, 1},
      {99, 19, PanelAction::Remove, 1}, {99, 20, PanelAction::Pick, 2},  {50, 39, PanelAction::Pick, 2},
  };
  for (const Case& c : cases) {
    const Hit<PanelAction>* hit = hits.At(c.x, c.y);
    // Fatal, because the next checks read through the pointer.
    ASSERT_NE(hit, nullptr) << c.x << "," << c.y;
    EXPECT_EQ(hit->action, c.action) << c.x << "," << c.y;
    EXPECT_EQ(hit->value, c.value) << c.x << "," << c.y;
  }
  // Right and bottom edges lie outside.
  for (auto [x, y] : {std::pair{100, 0}, std::pair{0, 40}, std::pair{-1, 5}, std::pair{5, -1}})
    EXPECT_EQ(hits.At(x, y), nullptr) << x << "," << y;
  EXPECT_EQ(hits.At(10, 30)->value2, 7);
}

TEST(HitList, FindsByActionAndClears) {
  HitList<PanelAction> hits;
  EXPECT_TRUE(hits.Empty());
  hits.Add({0, 0, 10, 10, PanelAction::Pick, 3});
  hits.Add({0, 10, 10, 20, PanelAction::Pick, 4});
  // Both records carry Pick, so the value has to tell them apart; a y0 of 10 shows that the second
  // was found.
  ASSERT_NE(hits.Find(PanelAction::Pick, 4), nullptr);
  EXPECT_EQ(hits.Find(PanelAction::Pick, 4)->y0, 10);
  EXPECT_EQ(hits.Find(PanelAction::Remove, 4), nullptr);
  EXPECT_EQ(hits.Size(), 2u);
  // (5, 5) lay inside the first record, so null here means the records are gone, not that the
  // point missed.
  hits.Clear();
  EXPECT_EQ(hits.At(5, 5), nullptr);
}

// A window's own data beside the rectangle: here a clip that narrows where it answers.
struct Clipped {
  // The wide defaults let a record that sets only its tag answer across its whole rectangle.
  double left = -1e9, right = 1e9;
  int tag = 0;
  // Half-open like the rectangle's own edges: with 60 to 70, x 60 is admitted and 70 is not.
  bool Admits(double x, double) const { return x >= left && x < right; }
};

TEST(HitList, FractionalRectanglesAnswerOnlyWhereTheirDataAdmits) {
  HitList<PanelAction, double, Clipped> hits;
  hits.Add({.x0 = 0.5, .y0 = 0.5, .x1 = 100.25, .y1 = 20.5, .action = PanelAction::Pick, .extra = {.tag = 1}});
  hits.Add({.x0 = 50.0, .y0 = 0.0, .x1 = 150.0, .y1 = 20.0, .action = PanelAction::Scroll,
            .extra = {.left = 60.0, .right = 70.0, .tag = 2}});
  struct Case {
    double x, y;
    // Zero can stand for a miss because the records carry tags 1 and 2.
    int tag;  // 0: none
  } const cases[] = {
      {0.5, 0.5, 1}, {0.49, 5, 0}, {100.2, 5, 1}, {100.25, 5, 0}, {55, 5, 1},   // clipped away: the one below
      {60, 5, 2},    {69.9, 5, 2}, {70, 5, 1},    {120, 5, 0},    {65, 20.4, 1},
  };
  for (const Case& c : cases) {
    const auto* hit = hits.At(c.x, c.y);
    EXPECT_EQ(hit ? hit->extra.tag : 0, c.tag) << c.x << "," << c.y;
  }
  // A lookup may pass over the hits it does not take.
  EXPECT_EQ(hits.IndexAt(65, 5), 1u);
  // Both records cover (65, 5); refusing Scroll lets the search go on to the Pick below, at index
  // 0.
  EXPECT_EQ(hits.IndexAt(65, 5, [](const auto& h) { return h.action == PanelAction::Pick; }), 0u);
  // The extra parentheses keep the template's commas from splitting the macro's arguments.
  EXPECT_EQ(hits.IndexAt(65, 30), (HitList<PanelAction, double, Clipped>::kNone));
  // 100.25 - 0.5, so the fractions of both edges are kept.
  EXPECT_DOUBLE_EQ(hits[0].Width(), 99.75);
  EXPECT_DOUBLE_EQ(hits.Last().Height(), 20.0);
}

} // namespace
