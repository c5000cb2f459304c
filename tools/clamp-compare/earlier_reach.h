// The lens-shift reach as it stood before its outlined search broke ties
// between equally near candidates by their coordinates: kept, under its own
// namespace, only so that clamp_compare can set the two side by side.
#pragma once

#include <utility>
#include <vector>

namespace kestrune::earlier {

// The lens-shift plane: origin at the picture centre at zero shift, x to the
// right, y up, both measured in ImageCircle::width units (picture widths in
// the plug-in). A shift is the displacement of the picture's centre.
using ReachPoint = std::pair<double, double>;
// Implicitly closed, either orientation; fewer than 3 points cover nothing.
using ReachPolygon = std::vector<ReachPoint>;

// Further displacements every fit test also checks; a stacked rig passes its
// corner units' shift deltas. A null probe list means this empty one.
inline const ReachPolygon kNoProbes{};

// The lens's reach with the picture it has to hold.
struct ImageCircle {
  ReachPolygon polygon;
  double width = 0.0;   // picture width in polygon units
  double aspect = 0.0;  // picture height over width

  bool Valid() const { return polygon.size() >= 3 && width > 1e-6; }
  double HalfW() const { return width * 0.5; }
  double HalfH() const { return (aspect > 1e-6 ? aspect * width : width) * 0.5; }
};

// None of these functions throws or keeps state; any thread may call them.
// The margin is taken off both half sizes before testing. Out-parameters are
// written only when the function succeeds.

// Even-odd test: the left and bottom sides of an axis-aligned reach count as
// inside, the right and top sides as outside.
bool IsPointInPolygon(double x, double y, const ReachPolygon& polygon);

// Whether the picture centred at (centreX, centreY), and every probe copy of
// it, lies inside the reach.
bool IsRectInsidePolygon(double centreX, double centreY, double halfWidth, double halfHeight,
                         const ReachPolygon& polygon, double margin,
                         const ReachPolygon* probes = nullptr);

// Bisects (20 steps) for the furthest point of from..to at which the picture
// still fits. The start is assumed to fit and is never tested.
ReachPoint WalkToPolygonBoundary(double fromX, double fromY, double toX, double toY,
                                 double halfWidth, double halfHeight, const ReachPolygon& polygon,
                                 double margin, const ReachPolygon* probes = nullptr);

// A shift at which the picture fits, to start walks from: the common shift
// that centres the probes, else a point of a 48 by 48 sampling.
bool ResolveShiftWalkOrigin(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                            double margin, const ReachPolygon* probes, double& outX, double& outY);

bool IsConvexPolygon(const ReachPolygon& polygon);

// Size of the box of admissible picture centres; (0, 0) when it is empty.
void ShiftReachExtent(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                      double margin, const ReachPolygon* probes, double& outWidth,
                      double& outHeight);

// Display of a stored shift: 1 means half the picture's width (horizontal)
// or half its height (vertical). Sizes are the output resolution in pixels.
double ShiftDisplayScale(bool horizontal, double widthPx, double heightPx);
// Cuts value to whole steps toward zero; a value within half a percent of a
// step below the next step reaches it.
double TruncShiftTowardZero(double value, double step);
double ShiftToDisplayFraction(double shift, bool horizontal, double widthPx, double heightPx);
double ShiftToDisplayPercent(double shift, bool horizontal, double widthPx, double heightPx);

// The wanted shift when the picture fits there, otherwise a nearest shift
// that holds it; false when none is found.
bool NearestHoldableShift(double wantX, double wantY, double halfWidth, double halfHeight,
                          const ReachPolygon& polygon, double margin, const ReachPolygon* probes,
                          double& outX, double& outY);

// Moves one axis (x when horizontal) toward wanted as far as the reach
// allows, side-stepping on the other axis only when that lets it get
// further, then brings the other axis back toward fixedValue.
bool ClampShiftAxisToReach(bool horizontal, double wanted, double fixedValue, double halfWidth,
                           double halfHeight, const ReachPolygon& polygon, double margin,
                           const ReachPolygon* probes, double& outX, double& outY);

// Shared by the reach, the clamps and the stack planner; not meant for other
// callers.
namespace detail {

// The box of admissible picture centres.
struct ReachBox {
  double minX = 0.0;
  double maxX = 0.0;
  double minY = 0.0;
  double maxY = 0.0;
  bool valid = false;
};

bool RectFits(double centreX, double centreY, double halfWidth, double halfHeight,
              const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
              bool inclusive);
ReachBox BuildReachBox(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                       double margin, const ReachPolygon& probes);
// The fitting centres of a 48 by 48 grid over the box, row by row.
void SampleReach(const ReachBox& box, double halfWidth, double halfHeight,
                 const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
                 ReachPolygon& out);
// Counter-clockwise copy, or empty when degenerate or not convex.
ReachPolygon ConvexCcw(const ReachPolygon& polygon);
// Keeps the part of a convex zone left of the directed line a to b.
void ClipToHalfPlane(ReachPolygon& zone, double ax, double ay, double bx, double by);
// The intersection of the counter-clockwise convex hull's copies moved by
// minus each offset (at least one); empty when fewer than 3 points remain.
ReachPolygon IntersectMovedHulls(const ReachPolygon& hull, const ReachPolygon& offsets);
// The exact convex zone of admissible centres of a convex reach; empty when
// there is none.
ReachPolygon BuildReachZone(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                            double margin, const ReachPolygon& probes);
// The nearest point of the outlined admissible region of any reach.
bool NearestOnOutlinedReach(double wantX, double wantY, double halfWidth, double halfHeight,
                            const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
                            double& outX, double& outY);

}  // namespace detail

}  // namespace kestrune::earlier
