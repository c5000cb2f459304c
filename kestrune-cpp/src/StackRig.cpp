/*
 * Works out where each unit of a projector stack sits, which lens shift brings its picture onto
 * the common one, and whether the lens reach allows it. Unit offsets are divided by the picture
 * width to become shift deltas. The deltas of the corner units feed the tests on the whole rig,
 * which the pitch search repeats with trial frames. The plans instead treat units one by one and
 * record how far each falls short.
 */
#include "StackRig.h"

#include <algorithm>
#include <cstddef>

namespace kestrune {

// Offsets are measured from the middle of the grid. Three columns at pitch 0.5 give -0.5, 0 and
// 0.5; two give -0.25 and 0.25.
ReachPoint StackUnitOffset(const StackFrame& frame, int row, int column) {
  const double columns = std::max(frame.columns, 1);
  const double rows = std::max(frame.rows, 1);
  return {(column - (columns - 1.0) / 2.0) * frame.columnPitch,
          (row - (rows - 1.0) / 2.0) * frame.rowPitch};
}

ReachPoint StackUnitShiftDelta(const StackFrame& frame, double width, int row, int column) {
  // Written as a negated comparison so that a NaN width is refused too, not only zero and negative
  // ones.
  if (!(width > 1e-6)) return {0.0, 0.0};
  const ReachPoint offset = StackUnitOffset(frame, row, column);
  // Shifts run y up while rows are counted the other way.
  return {offset.first / width, -offset.second / width};
}

// Offsets grow evenly with row and column, so every unit's delta lies in the box spanned by the
// corner deltas. For a convex reach, testing the corners therefore covers the units between them.
void StackCornerShiftDeltas(const StackFrame& frame, double width, ReachPolygon& out) {
  out.clear();
  if (frame.kind != 1 || !(width > 1e-6) || frame.TotalUnits() < 2) return;
  const int cornerRows[2] = {0, frame.rows - 1};
  const int cornerColumns[2] = {0, frame.columns - 1};
  // A single row or column uses index 0 alone. This avoids pushing the same corner twice, and
  // keeps the -1 that a count of 0 puts in the second entry from being used.
  const int rowCount = frame.rows < 2 ? 1 : 2;
  const int columnCount = frame.columns < 2 ? 1 : 2;
  for (int i = 0; i < rowCount; ++i)
    for (int j = 0; j < columnCount; ++j)
      out.push_back(StackUnitShiftDelta(frame, width, cornerRows[i], cornerColumns[j]));
}

// The negated mean of the deltas is the shift at which the units' own shifts centre on zero.
// Deltas of 0.1 and 0.3 in x give -0.2, which leaves the units at -0.1 and 0.1.
ReachPoint StackRigWalkOrigin(const ReachPolygon& deltas) {
  if (deltas.empty()) return {0.0, 0.0};
  double x = 0.0;
  double y = 0.0;
  for (const ReachPoint& d : deltas) {
    x += d.first;
    y += d.second;
  }
  const double n = static_cast<double>(deltas.size());
  return {-x / n, -y / n};
}

bool RigCanConverge(const StackFrame& frame, double width, const ImageCircle& reach) {
  // Without a valid reach there is nothing to break, and a lone unit has nothing to meet, so both
  // count as converging.
  if (!reach.Valid() || !frame.IsStacked()) return true;
  ReachPolygon deltas;
  StackCornerShiftDeltas(frame, width, deltas);
  if (deltas.empty()) return true;
  double x = 0.0;
  double y = 0.0;
  // Only the yes or no is used; the origin found in x and y is dropped.
  return ResolveShiftWalkOrigin(reach.HalfW(), reach.HalfH(), reach.polygon, 0.0, &deltas, x, y);
}

// Tests one given shift, where RigCanConverge asks whether any will do.
bool RigHoldsShift(double shiftX, double shiftY, const StackFrame& frame, double width,
                   const ImageCircle& reach) {
  if (!reach.Valid()) return true;
  ReachPolygon deltas;
  StackCornerShiftDeltas(frame, width, deltas);
  return IsRectInsidePolygon(shiftX, shiftY, reach.HalfW(), reach.HalfH(), reach.polygon, 0.0,
                             &deltas);
}

double LargestConvergingCrossPitch(const StackFrame& frame, double minimumPitch, double width,
                                   const ImageCircle& reach) {
  if (!reach.Valid() || !frame.IsStacked() || frame.columns < 2 || frame.TotalUnits() < 2 ||
      !(minimumPitch < frame.columnPitch) || RigCanConverge(frame, width, reach))
    return frame.columnPitch;
  StackFrame trial = frame;
  trial.columnPitch = minimumPitch;
  // If even the tightest pitch fails, the frame's own pitch comes back, so the result alone does
  // not prove that the rig converges.
  if (!RigCanConverge(trial, width, reach)) return frame.columnPitch;
  // From here on lo is a pitch that converges and hi one that does not; each halving keeps it so.
  // Between 0.4 and 0.8 the first trial is 0.6.
  double lo = minimumPitch;
  double hi = frame.columnPitch;
  // Thirty-two halvings shrink the gap by a factor of about 4.3 billion.
  for (int i = 0; i < 32; ++i) {
    const double mid = (lo + hi) / 2.0;
    trial.columnPitch = mid;
    if (RigCanConverge(trial, width, reach))
      lo = mid;
    else
      hi = mid;
  }
  // Returning lo, not the midpoint, gives a pitch that has passed the test.
  return lo;
}

ReachPolygon RigImageCircle(const ImageCircle& reach, const ReachPolygon& offsets) {
  if (!reach.Valid()) return {};
  const ReachPolygon hull = detail::ConvexCcw(reach.polygon);
  if (hull.empty()) return {};
  if (offsets.empty()) return hull;
  return detail::IntersectMovedHulls(hull, offsets);
}

std::vector<StackUnitPlan> BuildStackUnitPlans(const StackFrame& frame, double width,
                                               double baseShiftX, double baseShiftY,
                                               const ImageCircle& reach, bool ignoreReach) {
  std::vector<StackUnitPlan> plans;
  // A lone unit takes the base shift as it is, without a test against the reach.
  if (!frame.IsStacked()) {
    StackUnitPlan single;
    single.shiftX = baseShiftX;
    single.shiftY = baseShiftY;
    plans.push_back(single);
    return plans;
  }
  const bool tested = !ignoreReach && reach.Valid();
  const double hw = reach.HalfW();
  const double hh = reach.HalfH();
  // A side of 0 or less counts as one unit, as TotalUnits does, so the plan
  // list always holds TotalUnits plans.
  const int rows = std::max(frame.rows, 1);
  const int columns = std::max(frame.columns, 1);
  // Each factor is widened before multiplying, so the product is not formed in int.
  plans.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      StackUnitPlan plan;
      plan.row = r;
      plan.column = c;
      const ReachPoint offset = StackUnitOffset(frame, r, c);
      plan.offsetX = offset.first;
      plan.offsetY = offset.second;
      const ReachPoint delta = StackUnitShiftDelta(frame, width, r, c);
      const double wantX = baseShiftX + delta.first;
      const double wantY = baseShiftY + delta.second;
      plan.shiftX = wantX;
      plan.shiftY = wantY;
      // Each unit is tested at its own wanted shift, so no deltas are passed. If 0.6 is wanted and
      // 0.5 is the nearest holdable, the plan shifts 0.5 and notes a shortfall of 0.1.
      if (tested && !IsRectInsidePolygon(wantX, wantY, hw, hh, reach.polygon, 0.0)) {
        double heldX = 0.0;
        double heldY = 0.0;
        if (NearestHoldableShift(wantX, wantY, hw, hh, reach.polygon, 0.0, nullptr, heldX, heldY)) {
          plan.shiftX = heldX;
          plan.shiftY = heldY;
          plan.shortfallX = wantX - heldX;
          plan.shortfallY = wantY - heldY;
        } else {
          // With no holdable shift at all, the plan keeps the wanted shift and counts the whole of
          // it as shortfall; check holdable before using it.
          plan.holdable = false;
          plan.shortfallX = wantX;
          plan.shortfallY = wantY;
        }
      }
      // Plans are stored row by row, so unit (r, c) is at index r * columns + c.
      plans.push_back(plan);
    }
  }
  return plans;
}

}  // namespace kestrune
