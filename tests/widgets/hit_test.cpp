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
  ASSERT_NE(hits.Find(PanelAction::Pick, 4), nullptr);
  EXPECT_EQ(hits.Find(PanelAction::Pick, 4)->y0, 10);
  EXPECT_EQ(hits.Find(PanelAction::Remove, 4), nullptr);
  EXPECT_EQ(hits.Size(), 2u);
  hits.Clear();
  EXPECT_EQ(hits.At(5, 5), nullptr);
}

} // namespace
