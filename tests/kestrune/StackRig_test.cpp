/*
 * Checks the geometry of a rig of units in rows and columns against a reach polygon that the
 * picture must stay inside. Distances divided by a width become shifts, so a unit 60 from the
 * centre at width 100 wants 0.6. The early tests settle offsets and unit counts; the later ones
 * rest on them, first with per-unit plans that clamp a shift and record the shortfall, then with
 * questions about the whole rig. An empty ImageCircle sets no limit on plans or convergence, yet
 * yields an empty common reach.
 */
#include "StackRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kestrune;

namespace {

// A reach of -1..1 on both axes holding a picture of half sizes 0.5 by 0.25.
const ImageCircle kSquareReach{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 1.0, 0.5};

// Kind 1, the default, allows stacking, while the tests pass 0 for a frame that is not stacked.
// Frame(1, 3, 0, 40) is three columns 40 apart; with a single row the row pitch plays no part.
StackFrame Frame(int rows, int columns, double rowPitch, double columnPitch,
                 std::uint8_t kind = 1) {
  StackFrame f;
  f.kind = kind;
  f.rows = rows;
  f.columns = columns;
  f.rowPitch = rowPitch;
  f.columnPitch = columnPitch;
  return f;
}

}  // namespace

// Offsets are centred: the index less half of (count - 1), times the pitch. Horizontal deltas keep
// the sign of the offset and vertical ones flip it: row 0 of two at pitch 30 sits at -15, which at
// width 300 gives +0.05.
TEST(StackRig, OffsetsAndCornerDeltas) {
  struct Case {
    const char* what;
    StackFrame frame;
    double width;
    // Corner units row by row, left before right. Inner units are left out, so three columns give
    // two entries.
    ReachPolygon deltas;
  };
  const Case cases[] = {
      {"2 rows", Frame(2, 1, 30, 0), 300, {{0, 0.05}, {0, -0.05}}},
      {"3 columns", Frame(1, 3, 0, 40), 400, {{-0.1, 0}, {0.1, 0}}},
      {"2 by 3", Frame(2, 3, 10, 20), 100, {{-0.2, 0.05}, {0.2, 0.05}, {-0.2, -0.05}, {0.2, -0.05}}},
      {"0 rows, 2 columns", Frame(0, 2, 10, 20), 100, {{-0.1, 0}, {0.1, 0}}},
      {"not stacked", Frame(2, 2, 10, 10, 0), 100, {}},
      {"single unit", Frame(1, 1, 10, 10), 100, {}},
      {"no width", Frame(2, 2, 10, 10), 1e-6, {}},
  };
  for (const Case& c : cases) {
    // The stale entry makes the cases that expect an empty list prove that the function clears its
    // output.
    ReachPolygon out = {{9, 9}};
    StackCornerShiftDeltas(c.frame, c.width, out);
    ASSERT_EQ(out.size(), c.deltas.size()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_DOUBLE_EQ(out[i].first, c.deltas[i].first) << c.what << " " << i;
      EXPECT_DOUBLE_EQ(out[i].second, c.deltas[i].second) << c.what << " " << i;
    }
  }
  EXPECT_EQ(StackUnitOffset(Frame(2, 1, 30, 0), 0, 0), ReachPoint(0, -15));
  EXPECT_EQ(StackUnitOffset(Frame(2, 1, 30, 0), 1, 0), ReachPoint(0, 15));
  const StackFrame row3 = Frame(1, 3, 0, 40);
  EXPECT_EQ(StackUnitOffset(row3, 0, 0).first, -40.0);
  EXPECT_EQ(StackUnitOffset(row3, 0, 1).first, 0.0);
  EXPECT_EQ(StackUnitOffset(row3, 0, 2).first, 40.0);
  EXPECT_EQ(StackUnitShiftDelta(row3, 0, 0, 0), ReachPoint(0, 0));
  // A width this small counts as none; dividing by it would turn the offset of -40 into a shift of
  // -4e7.
  EXPECT_EQ(StackUnitShiftDelta(row3, 1e-6, 0, 0), ReachPoint(0, 0));
  // The origin is the negated centre of the deltas: 0.2 and 0.4 centre on 0.3.
  EXPECT_DOUBLE_EQ(StackRigWalkOrigin({{0.2, 0}, {0.4, 0}}).first, -0.3);
  EXPECT_EQ(StackRigWalkOrigin({{0.2, 0}, {0.4, 0}}).second, 0.0);
  EXPECT_EQ(StackRigWalkOrigin({}), ReachPoint(0, 0));
}

TEST(StackRig, UnitCountAgreesWithThePlans) {
  struct Case {
    // A count below one is taken as one, so 3 by -1 has 3 units. Kind 0 at 2 by 2 still counts 4
    // units although it is not stacked, and then gets one plan instead of four.
    int kind, rows, columns, units;
    bool stacked;
  };
  const Case cases[] = {
      {1, 2, 2, 4, true}, {1, 0, 3, 3, true},  {1, 3, -1, 3, true},
      {1, 1, 1, 1, false}, {0, 2, 2, 4, false}, {1, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    const StackFrame f = Frame(c.rows, c.columns, 10, 10, static_cast<std::uint8_t>(c.kind));
    EXPECT_EQ(f.TotalUnits(), c.units);
    EXPECT_EQ(f.IsStacked(), c.stacked);
    const auto plans = BuildStackUnitPlans(f, 100, 0.01, -0.02, kSquareReach, false);
    EXPECT_EQ(plans.size(), c.stacked ? static_cast<std::size_t>(c.units) : 1u)
        << c.rows << " x " << c.columns;
  }
  // Not stacked: one plan holding the base shift.
  const auto single = BuildStackUnitPlans(Frame(2, 2, 10, 10, 0), 100, 0.01, -0.02, kSquareReach, false);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].row, 0);
  EXPECT_EQ(single[0].shiftX, 0.01);
  EXPECT_EQ(single[0].shiftY, -0.02);
  EXPECT_FALSE(single[0].FallsShort());
}

TEST(StackRig, PlansClampUnitsThatLeaveTheReach) {
  // A 1 by 3 rig whose outer units want shifts of -0.6 and 0.6: the picture
  // (half width 0.5) only reaches up to 0.5 each way.
  const StackFrame f = Frame(1, 3, 0, 60);
  const auto plans = BuildStackUnitPlans(f, 100, 0, 0, kSquareReach, false);
  ASSERT_EQ(plans.size(), 3u);
  EXPECT_EQ(plans[0].column, 0);
  EXPECT_EQ(plans[2].column, 2);
  EXPECT_EQ(plans[1].offsetX, 0.0);
  EXPECT_FALSE(plans[1].FallsShort());
  for (const int i : {0, 2}) {
    const StackUnitPlan& p = plans[i];
    EXPECT_TRUE(p.FallsShort());
    EXPECT_TRUE(IsRectInsidePolygon(p.shiftX, p.shiftY, 0.5, 0.25, kSquareReach.polygon, 0));
    // Compared loosely because the clamped shift need not land exactly on 0.5.
    EXPECT_NEAR(std::abs(p.shortfallX), 0.1, 1e-8);
    // Shift and shortfall must add up to the wanted value, here about 0.5 + 0.1 for column 2.
    EXPECT_DOUBLE_EQ(p.shortfallX + p.shiftX, i == 0 ? -0.6 : 0.6);
  }
  // Ignoring the reach, or with no usable reach, the wanted shifts stay.
  for (const auto& planned : {BuildStackUnitPlans(f, 100, 0, 0, kSquareReach, true),
                              BuildStackUnitPlans(f, 100, 0, 0, ImageCircle{}, false)}) {
    EXPECT_DOUBLE_EQ(planned[0].shiftX, -0.6);
    EXPECT_FALSE(planned[0].FallsShort());
  }
  // A rig that fits keeps every wanted shift.
  for (const StackUnitPlan& p : BuildStackUnitPlans(Frame(2, 2, 10, 10), 100, 0, 0, kSquareReach, false)) {
    // These units want 0.05 each way, well within the 0.5 across and 0.75 up that the picture can
    // move.
    EXPECT_EQ(p.shortfallX, 0.0);
    EXPECT_EQ(p.shortfallY, 0.0);
    EXPECT_FALSE(p.FallsShort());
  }
}

TEST(StackRig, UnitHeldNowhereFallsShort) {
  // The picture is wider than the reach: no shift holds any unit.
  const ImageCircle tooWide{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 2.5, 0.2};
  const auto plans = BuildStackUnitPlans(Frame(1, 2, 0, 10), 100, 0, 0, tooWide, false);
  ASSERT_EQ(plans.size(), 2u);
  for (const StackUnitPlan& p : plans) {
    // Half the width is 1.25 against a reach of 1, so there is no position to clamp to and the
    // whole wanted shift is reported as shortfall.
    EXPECT_FALSE(p.holdable);
    EXPECT_TRUE(p.FallsShort());
    EXPECT_DOUBLE_EQ(p.shiftX, p.offsetX / 100);  // keeps its wanted shift
    EXPECT_DOUBLE_EQ(p.shortfallX, p.shiftX);
  }
}

TEST(StackRig, FallsShortThreshold) {
  struct Case {
    double x, y;
    bool falls;
  };
  // The limit is strict and applies to either axis by magnitude: 1e-9 still passes as rounding,
  // 2e-9 does not.
  const Case cases[] = {{0, 0, false}, {1e-9, 0, false}, {2e-9, 0, true}, {0, -2e-9, true}, {0, -1e-9, false}};
  for (const Case& c : cases) {
    StackUnitPlan p;
    p.shortfallX = c.x;
    p.shortfallY = c.y;
    EXPECT_EQ(p.FallsShort(), c.falls) << c.x << ", " << c.y;
  }
}

TEST(StackRig, ConvergenceAndHeldShifts) {
  EXPECT_TRUE(RigCanConverge(Frame(1, 2, 0, 60), 100, kSquareReach));
  // The two units stand 1.2 apart in shift, but the picture centre can only range from -0.5 to
  // 0.5, a span of 1. The next three checks use the same pitch and expect true because there is no
  // reach, no stacking or no width to test against.
  EXPECT_FALSE(RigCanConverge(Frame(1, 2, 0, 120), 100, kSquareReach));
  EXPECT_TRUE(RigCanConverge(Frame(1, 2, 0, 120), 100, ImageCircle{}));
  EXPECT_TRUE(RigCanConverge(Frame(1, 2, 0, 120, 0), 100, kSquareReach));
  EXPECT_TRUE(RigCanConverge(Frame(1, 2, 0, 120), 0, kSquareReach));

  // Units at -0.3 and +0.3 around the common shift.
  const StackFrame f = Frame(1, 2, 0, 60);
  EXPECT_TRUE(RigHoldsShift(0, 0, f, 100, kSquareReach));
  // The right unit lands at 0.19 + 0.3 = 0.49 across, and 0.7 + 0.25 = 0.95 stays below the top
  // edge at 1.
  EXPECT_TRUE(RigHoldsShift(0.19, 0.7, f, 100, kSquareReach));
  // Here 0.2 + 0.3 puts the picture's edge exactly on the reach, which does not count as held.
  EXPECT_FALSE(RigHoldsShift(0.2, 0, f, 100, kSquareReach));
  EXPECT_TRUE(RigHoldsShift(5, 5, f, 100, ImageCircle{}));
}

TEST(StackRig, LargestConvergingCrossPitch) {
  // Two columns converge while the pitch stays below the picture width (100).
  const StackFrame wide = Frame(1, 2, 0, 150);
  // The second argument is the smallest pitch to consider. The answer lies just under 100, and the
  // checks below confirm that it converges while a pitch 1e-6 larger does not.
  const double pitch = LargestConvergingCrossPitch(wide, 20, 100, kSquareReach);
  EXPECT_LT(pitch, 100.0);
  EXPECT_GT(pitch, 100.0 - 1e-6);
  StackFrame at = wide;
  at.columnPitch = pitch;
  EXPECT_TRUE(RigCanConverge(at, 100, kSquareReach));
  at.columnPitch = pitch + 1e-6;
  EXPECT_FALSE(RigCanConverge(at, 100, kSquareReach));

  EXPECT_EQ(LargestConvergingCrossPitch(wide, 150, 100, kSquareReach), 150.0);
  EXPECT_EQ(LargestConvergingCrossPitch(wide, 120, 100, kSquareReach), 150.0);  // never converges
  // A pitch that already converges comes back unchanged.
  EXPECT_EQ(LargestConvergingCrossPitch(Frame(1, 2, 0, 60), 20, 100, kSquareReach), 60.0);
  // A single column has no spacing across to reduce.
  EXPECT_EQ(LargestConvergingCrossPitch(Frame(2, 1, 150, 150), 20, 100, kSquareReach), 150.0);
  EXPECT_EQ(LargestConvergingCrossPitch(wide, 20, 100, ImageCircle{}), 150.0);
}

TEST(StackRig, CommonReachOfTheUnits) {
  // Comparing extents keeps the check independent of which vertex the clipped polygon starts from.
  const auto bounds = [](const ReachPolygon& p) {
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& [x, y] : p) {
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
    return std::vector<double>{minX, maxX, minY, maxY};
  };
  // The reach moves against the delta: a unit already 0.1 to the right allows common shifts from
  // -1.1 to 0.9.
  const ReachPolygon moved = RigImageCircle(kSquareReach, {{0.1, 0}});
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved[0], ReachPoint(-1.1, -1));
  EXPECT_EQ(moved[2], ReachPoint(0.9, 1));

  const auto both = bounds(RigImageCircle(kSquareReach, {{0.1, 0}, {-0.1, 0}}));
  EXPECT_NEAR(both[0], -0.9, 1e-12);
  EXPECT_NEAR(both[1], 0.9, 1e-12);
  EXPECT_NEAR(both[2], -1, 1e-12);
  EXPECT_NEAR(both[3], 1, 1e-12);

  const ImageCircle cw{{{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}, 1.0, 0.5};
  EXPECT_EQ(RigImageCircle(cw, {}), kSquareReach.polygon);  // counter-clockwise copy
  // The moved copies span -2.5 to -0.5 and 0.5 to 2.5, so they share nothing.
  EXPECT_TRUE(RigImageCircle(kSquareReach, {{1.5, 0}, {-1.5, 0}}).empty());
  const ImageCircle l{{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}, 1.0, 1.0};
  // The notch at (2, 2) makes this outline concave, and a concave reach gives an empty result.
  EXPECT_TRUE(RigImageCircle(l, {}).empty());
  EXPECT_TRUE(RigImageCircle(ImageCircle{}, {}).empty());
}
