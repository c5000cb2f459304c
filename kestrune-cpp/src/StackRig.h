#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "LensShiftReach.h"

namespace kestrune {

// Identical projectors mounted in one frame: rows on top of each other,
// columns side by side, a fixed pitch apart. Each unit uses its lens shift to
// bring its picture back onto the rig's common one. Pitches and picture
// widths share one length unit; shifts are in picture widths.
struct StackFrame {
  std::uint8_t kind = 0;  // 1: stacked
  std::int32_t rows = 1;
  std::int32_t columns = 1;
  double rowPitch = 0.0;
  double columnPitch = 0.0;

  // A side of 0 or less counts as one unit.
  int TotalUnits() const { return (rows > 1 ? rows : 1) * (columns > 1 ? columns : 1); }
  bool IsStacked() const { return kind == 1 && TotalUnits() >= 2; }
};

struct StackUnitPlan {
  std::int32_t row = 0;
  std::int32_t column = 0;
  double offsetX = 0.0;  // from the rig centre
  double offsetY = 0.0;
  double shiftX = 0.0;  // planned lens shift
  double shiftY = 0.0;
  double shortfallX = 0.0;  // wanted minus held shift
  double shortfallY = 0.0;
  // False when no shift anywhere holds this unit's picture; the unit then
  // keeps its wanted shift and the whole of it is its shortfall.
  bool holdable = true;

  bool FallsShort() const {
    return !holdable || std::abs(shortfallX) > 1e-9 || std::abs(shortfallY) > 1e-9;
  }
};

// Pure functions; nothing throws. Degenerate input gets the neutral answer.

// Row 0 and column 0 lie at the negative ends.
ReachPoint StackUnitOffset(const StackFrame& frame, int row, int column);
// (offset x, -offset y) / width; (0, 0) for a width not above 1e-6.
ReachPoint StackUnitShiftDelta(const StackFrame& frame, double width, int row, int column);
// The corner units' shift deltas (at most four), the probes of the clamps.
void StackCornerShiftDeltas(const StackFrame& frame, double width, ReachPolygon& out);
// Minus the mean of the points; (0, 0) for none.
ReachPoint StackRigWalkOrigin(const ReachPolygon& deltas);
// Whether one common shift holds every unit's picture in the reach.
bool RigCanConverge(const StackFrame& frame, double width, const ImageCircle& reach);
bool RigHoldsShift(double shiftX, double shiftY, const StackFrame& frame, double width,
                   const ImageCircle& reach);
// The largest column pitch, down to minimumPitch, at which the rig converges.
double LargestConvergingCrossPitch(const StackFrame& frame, double minimumPitch, double width,
                                   const ImageCircle& reach);
// The intersection of the convex reach's copies moved by minus each offset.
ReachPolygon RigImageCircle(const ImageCircle& reach, const ReachPolygon& offsets);
// One plan per unit, row by row. Unless ignoreReach, a unit whose picture
// leaves a usable reach is clamped on its own and its shortfall recorded.
std::vector<StackUnitPlan> BuildStackUnitPlans(const StackFrame& frame, double width,
                                               double baseShiftX, double baseShiftY,
                                               const ImageCircle& reach, bool ignoreReach);

}  // namespace kestrune
