#include "LensShiftReach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace kestrune;

namespace {

// The reach most cases use, with a picture of half sizes 0.5 by 0.25.
const ReachPolygon kSquare = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
const ReachPolygon kSquareCw = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
constexpr double kHw = 0.5;
constexpr double kHh = 0.25;

// An L: the upper right quarter of a 4 by 4 square is missing.
const ReachPolygon kL = {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};

const ReachPolygon kOctagon = {{-1, -0.4}, {-0.4, -1}, {0.4, -1}, {1, -0.4},
                               {1, 0.4},   {0.4, 1},   {-0.4, 1}, {-1, 0.4}};

bool FitsPlain(double x, double y, double hw, double hh, const ReachPolygon& poly,
               const ReachPolygon& probes) {
  return detail::RectFits(x, y, hw, hh, poly, 0.0, probes, false);
}

bool FitsInclusive(double x, double y, double hw, double hh, const ReachPolygon& poly,
                   const ReachPolygon& probes) {
  return detail::RectFits(x, y, hw, hh, poly, 0.0, probes, true);
}

}  // namespace

TEST(LensShiftReach, PointTestCountsLeftAndBottomSidesOnly) {
  struct Case {
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {0, 0, true},
      {-1, 0, true},
      {0, -1, true},
      {-1, -1, true},
      {1, 0, false},
      {0, 1, false},
      {1, 1, false},
      {0.999, 0.999, true},
      {1.001, 0, false},
      {-1.001, 0, false},
      {std::nan(""), 0, false},
  };
  for (const ReachPolygon* poly : {&kSquare, &kSquareCw})
    for (const Case& c : cases)
      EXPECT_EQ(IsPointInPolygon(c.x, c.y, *poly), c.inside) << c.x << ", " << c.y;
  EXPECT_FALSE(IsPointInPolygon(0, 0, {{-1, -1}, {1, 1}}));
}

TEST(LensShiftReach, RectangleFitsTouchingLowerLeftButNotUpperRight) {
  struct Case {
    double x, y, margin;
    bool fits;
  };
  const Case cases[] = {
      {-0.5, -0.75, 0, true},  // lower left corner on the reach's corner
      {0.5, 0.75, 0, false},   // upper right corner on the reach's corner
      {0.5, 0, 0, false},      // right side on the reach's right side
      {0.4999, 0.7499, 0, true}, {0.5, 0.75, 1e-6, true},  // the margin shrinks the picture
      {0, 0, 0, true},           {0.6, 0, 0, false},
  };
  for (const ReachPolygon* poly : {&kSquare, &kSquareCw})
    for (const Case& c : cases)
      EXPECT_EQ(IsRectInsidePolygon(c.x, c.y, kHw, kHh, *poly, c.margin), c.fits)
          << c.x << ", " << c.y;
  // Every probe copy must fit too.
  const ReachPolygon probes = {{0.3, 0}};
  EXPECT_TRUE(IsRectInsidePolygon(0.1, 0, kHw, kHh, kSquare, 0, &probes));
  EXPECT_FALSE(IsRectInsidePolygon(0.3, 0, kHw, kHh, kSquare, 0, &probes));
  EXPECT_FALSE(IsRectInsidePolygon(0, 0, kHw, kHh, {{-1, -1}, {1, -1}}, 0));
}

TEST(LensShiftReach, NotchBetweenCornersRejectsThePicture) {
  // All four corners lie in the L, but the notch corner (2, 2) lies inside
  // the picture.
  const double x = 2.0, y = 2.0, hw = 1.5, hh = 1.2;
  for (const auto& [cx, cy] : ReachPolygon{{x - hw, y - hh}, {x + hw, y - hh}, {x - hw, y + hh}})
    ASSERT_TRUE(IsPointInPolygon(cx, cy, kL));
  const ReachPolygon notched = {{0, 0}, {4, 0}, {4, 4}, {2.2, 4}, {2, 2.3}, {1.8, 4}, {0, 4}};
  EXPECT_FALSE(IsRectInsidePolygon(2.0, 2.0, 1.5, 1.5, notched, 0));
  EXPECT_TRUE(IsRectInsidePolygon(2.0, 1.0, 1.5, 0.9, notched, 0));
  for (const auto& [cx, cy] : ReachPolygon{{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}, {0.5, 3.5}})
    ASSERT_TRUE(IsPointInPolygon(cx, cy, notched));
}

TEST(LensShiftReach, WalkStopsAtTheBoundary) {
  const ReachPoint same = WalkToPolygonBoundary(0.2, 0.1, 0.2, 0.1, kHw, kHh, kSquare, 0);
  EXPECT_EQ(same, ReachPoint(0.2, 0.1));
  const ReachPoint p = WalkToPolygonBoundary(0, 0, 2, 0, kHw, kHh, kSquare, 0);
  EXPECT_LT(p.first, 0.5);
  EXPECT_GT(p.first, 0.5 - 2.0 / (1 << 20) - 1e-12);
  EXPECT_EQ(p.second, 0.0);
  // With no fitting point on the way, the start comes back.
  EXPECT_EQ(WalkToPolygonBoundary(5, 5, 6, 6, kHw, kHh, kSquare, 0), ReachPoint(5, 5));
}

TEST(LensShiftReach, WalkOriginTriesTheProbesCentreFirst) {
  double x = 9, y = 9;
  const ReachPolygon symmetric = {{0.1, 0}, {-0.1, 0}};
  ASSERT_TRUE(ResolveShiftWalkOrigin(kHw, kHh, kSquare, 0, &symmetric, x, y));
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  const ReachPolygon oneSided = {{0.2, 0}, {0.4, 0}};
  ASSERT_TRUE(ResolveShiftWalkOrigin(kHw, kHh, kSquare, 0, &oneSided, x, y));
  EXPECT_DOUBLE_EQ(x, -0.3);
  EXPECT_EQ(y, 0.0);

  // (0, 0) is outside this reach: the samples' mean is taken instead.
  const ReachPolygon away = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
  ASSERT_TRUE(ResolveShiftWalkOrigin(kHw, kHh, away, 0, nullptr, x, y));
  EXPECT_NEAR(x, 3.0, 1e-12);
  EXPECT_NEAR(y, 3.0, 1e-12);

  // In a ring-like U the samples' mean falls in the gap; the nearest sample wins.
  const ReachPolygon u = {{0, 0}, {6, 0}, {6, 4}, {5, 4}, {5, 1}, {1, 1}, {1, 4}, {0, 4}};
  ASSERT_TRUE(ResolveShiftWalkOrigin(0.4, 0.4, u, 0, nullptr, x, y));
  EXPECT_TRUE(IsRectInsidePolygon(x, y, 0.4, 0.4, u, 0));

  // Nothing fits: false, outputs untouched.
  x = 7;
  y = 8;
  EXPECT_FALSE(ResolveShiftWalkOrigin(1.5, kHh, kSquare, 0, nullptr, x, y));
  EXPECT_EQ(x, 7.0);
  EXPECT_EQ(y, 8.0);
}

TEST(LensShiftReach, ReachBoxAndSampling) {
  double w = -1, h = -1;
  ShiftReachExtent(kHw, kHh, kSquare, 0, nullptr, w, h);
  EXPECT_DOUBLE_EQ(w, 1.0);
  EXPECT_DOUBLE_EQ(h, 1.5);
  const ReachPolygon probes = {{0.2, 0.1}, {-0.1, 0}};
  ShiftReachExtent(kHw, kHh, kSquare, 0.05, &probes, w, h);
  EXPECT_DOUBLE_EQ(w, 1.1 - 0.3);
  EXPECT_DOUBLE_EQ(h, 1.6 - 0.1);
  ShiftReachExtent(kHw, kHh, {{0, 0}, {1, 1}}, 0, nullptr, w, h);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 0.0);
  ShiftReachExtent(1.5, kHh, kSquare, 0, nullptr, w, h);
  EXPECT_EQ(w, 0.0);

  const detail::ReachBox box = detail::BuildReachBox(kHw, kHh, kSquare, 0, kNoProbes);
  ReachPolygon samples{{42, 42}};
  detail::SampleReach(box, kHw, kHh, kSquare, 0, kNoProbes, samples);
  ASSERT_EQ(samples.size(), 2304u);  // the strict test still holds inside the box
  EXPECT_DOUBLE_EQ(samples[0].first, -0.5 + 0.5 / 48);
  EXPECT_DOUBLE_EQ(samples[0].second, -0.75 + 0.75 / 48);
  EXPECT_DOUBLE_EQ(samples[1].first, -0.5 + 1.5 / 48);  // columns run inside rows
  EXPECT_DOUBLE_EQ(samples[1].second, samples[0].second);
  detail::SampleReach(detail::BuildReachBox(1.5, kHh, kSquare, 0, kNoProbes), 1.5, kHh, kSquare, 0,
                      kNoProbes, samples);
  EXPECT_TRUE(samples.empty());
}

TEST(LensShiftReach, ConvexityAndClipping) {
  EXPECT_EQ(detail::ConvexCcw(kSquare), kSquare);
  const ReachPolygon reversed(kSquareCw.rbegin(), kSquareCw.rend());
  EXPECT_EQ(detail::ConvexCcw(kSquareCw), reversed);
  struct Case {
    const char* what;
    ReachPolygon poly;
    bool convex;
  };
  const Case cases[] = {
      {"square", kSquare, true},
      {"octagon", kOctagon, true},
      {"collinear point kept", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, true},
      {"L", kL, false},
      {"flat", {{0, 0}, {1, 0}, {2, 0}}, false},
      {"two points", {{0, 0}, {1, 0}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsConvexPolygon(c.poly), c.convex) << c.what;

  ReachPolygon zone = kSquare;
  detail::ClipToHalfPlane(zone, 0.5, -5, 0.5, 5);  // keep x <= 0.5
  const ReachPolygon expected = {{-1, -1}, {0.5, -1}, {0.5, 1}, {-1, 1}};
  EXPECT_EQ(zone, expected);
  detail::ClipToHalfPlane(zone, 5, 5, 5, -5);  // keep x >= 5: nothing left
  EXPECT_TRUE(zone.empty());
  detail::ClipToHalfPlane(zone, 0, 0, 1, 0);
  EXPECT_TRUE(zone.empty());
}

TEST(LensShiftReach, DisplayOfShifts) {
  struct Case {
    double value, step, expected;
  };
  const Case cases[] = {
      {0.3, 0.1, 0.30000000000000004},  // 0.3 / 0.1 is just below 3
      {-0.12349, 0.0001, -0.1234},
      {0.12349, 0.0001, 0.1234},
      {0.09999951, 0.0001, 0.1},  // within half a percent of the next step
      {0.099951, 0.0001, 0.0999},
      {5, 0, 5},
      {5, 1e-12, 5},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TruncShiftTowardZero(c.value, c.step), c.expected) << c.value;
  EXPECT_TRUE(std::isnan(TruncShiftTowardZero(std::nan(""), 0.1)));

  EXPECT_DOUBLE_EQ(ShiftDisplayScale(false, 1920, 1080), 2.0 * 1920 / 1080);
  EXPECT_EQ(ShiftDisplayScale(false, 0, 1080), 1.0);
  EXPECT_EQ(ShiftDisplayScale(false, 1920, 0), 1.0);
  EXPECT_EQ(ShiftDisplayScale(true, 1920, 1080), 2.0);
  EXPECT_EQ(ShiftDisplayScale(true, 0, 0), 2.0);
  EXPECT_NEAR(ShiftToDisplayPercent(0.1, false, 1920, 1080), 35.55, 1e-9);
  EXPECT_NEAR(ShiftToDisplayFraction(0.1, false, 1920, 1080), 0.3555, 1e-12);
  EXPECT_NEAR(ShiftToDisplayFraction(-0.25, true, 1920, 1080), -0.5, 1e-12);
}

TEST(LensShiftReach, ImageCircleHalfSizes) {
  ImageCircle c{kSquare, 1.0, 0.0};
  EXPECT_TRUE(c.Valid());
  EXPECT_EQ(c.HalfW(), 0.5);
  EXPECT_EQ(c.HalfH(), 0.5);  // no aspect: square picture
  c.aspect = 0.5625;
  EXPECT_DOUBLE_EQ(c.HalfH(), 0.28125);
  c.width = 1e-6;
  EXPECT_FALSE(c.Valid());
  EXPECT_FALSE((ImageCircle{{{0, 0}, {1, 0}}, 1.0, 1.0}.Valid()));
}

TEST(LensShiftClamp, NearestHoldableShiftOnTheSquare) {
  double x = 0, y = 0;
  ASSERT_TRUE(NearestHoldableShift(0.2, 0.3, kHw, kHh, kSquare, 0, nullptr, x, y));
  EXPECT_EQ(x, 0.2);
  EXPECT_EQ(y, 0.3);

  // The zone's nearest point (0.5, 0) puts the picture on the right side;
  // a 1e-9 step toward the walk origin (0, 0) takes it off.
  ASSERT_TRUE(NearestHoldableShift(2, 0, kHw, kHh, kSquare, 0, nullptr, x, y));
  EXPECT_DOUBLE_EQ(x, 0.5 - 5e-10);
  EXPECT_EQ(y, 0.0);
  EXPECT_TRUE(IsRectInsidePolygon(x, y, kHw, kHh, kSquare, 0));

  const ReachPolygon probes = {{0, 0.3}, {0, -0.3}};
  ASSERT_TRUE(NearestHoldableShift(0, 1, kHw, kHh, kSquare, 0, &probes, x, y));
  EXPECT_LT(y, 0.45);
  EXPECT_GT(y, 0.45 - 1e-8);
  EXPECT_NEAR(x, 0.0, 1e-12);
}

TEST(LensShiftClamp, ExactZoneOfAConvexReach) {
  const ReachPolygon zone = detail::BuildReachZone(kHw, kHh, kSquare, 0, kNoProbes);
  ASSERT_EQ(zone.size(), 4u);
  for (const auto& [x, y] : zone) {
    EXPECT_NEAR(std::abs(x), 0.5, 1e-12);
    EXPECT_NEAR(std::abs(y), 0.75, 1e-12);
  }
  EXPECT_TRUE(detail::BuildReachZone(1.5, kHh, kSquare, 0, kNoProbes).empty());
  EXPECT_TRUE(detail::BuildReachZone(kHw, kHh, kL, 0, kNoProbes).empty());
}

TEST(LensShiftClamp, PictureLargerThanReachIsRefused) {
  double x = 7, y = 8;
  EXPECT_FALSE(NearestHoldableShift(0, 0, 1.5, kHh, kSquare, 0, nullptr, x, y));
  EXPECT_FALSE(ClampShiftAxisToReach(true, 0, 0, 1.5, kHh, kSquare, 0, nullptr, x, y));
  EXPECT_FALSE(detail::NearestOnOutlinedReach(0, 0, 1.5, kHh, kSquare, 0, kNoProbes, x, y));
  EXPECT_FALSE(NearestHoldableShift(0, 0, 2.5, kHh, kL, 0, nullptr, x, y));
  EXPECT_FALSE(ClampShiftAxisToReach(false, 0, 0, 2.5, 2.5, kL, 0, nullptr, x, y));
  EXPECT_FALSE(NearestHoldableShift(0, 0, kHw, kHh, {{0, 0}, {1, 1}}, 0, nullptr, x, y));
  EXPECT_EQ(x, 7.0);
  EXPECT_EQ(y, 8.0);
}

TEST(LensShiftClamp, ThinZoneMissedByTheSamplingIsReported) {
  // A slanted strip just wide enough for a square picture: the zone exists
  // but is about 1e-7 thin, and neither (0, 0) nor any grid point holds the
  // picture.
  const double ux = 2 / std::sqrt(5.0), uy = 1 / std::sqrt(5.0);  // along the strip
  const double nx = -uy, ny = ux;
  const double half = (3 / std::sqrt(5.0) + 1e-7) / 2;
  const auto at = [&](double along, double across) {
    return ReachPoint(10 + along * ux + across * nx, 10 + along * uy + across * ny);
  };
  const ReachPolygon strip = {at(0, -half), at(12, -half), at(12, half), at(0, half)};
  ASSERT_GE(detail::BuildReachZone(0.5, 0.5, strip, 0, kNoProbes).size(), 3u);
  double x = 7, y = 8;
  EXPECT_FALSE(NearestHoldableShift(0, 0, 0.5, 0.5, strip, 0, nullptr, x, y));
  EXPECT_EQ(x, 7.0);
}

TEST(LensShiftClamp, OutlinedSearchOnANotch) {
  // Wanted in the missing quarter of the L: the nearest admissible centre is
  // (3, 1.5), where the picture touches the notch's lower side from below;
  // the nudges step 1e-8 down to where the strict test holds.
  double x = 0, y = 0;
  ASSERT_TRUE(NearestHoldableShift(3, 2.8, 0.5, 0.5, kL, 0, nullptr, x, y));
  EXPECT_NEAR(x, 3.0, 1e-12);
  EXPECT_NEAR(y, 1.5 - 1e-8, 1e-12);
  EXPECT_TRUE(IsRectInsidePolygon(x, y, 0.5, 0.5, kL, 0));

  ASSERT_TRUE(detail::NearestOnOutlinedReach(2.6, 3, 0.5, 0.5, kL, 0, kNoProbes, x, y));
  EXPECT_NEAR(x, 1.5 - 1e-8, 1e-12);
  EXPECT_NEAR(y, 3.0, 1e-12);
}

TEST(LensShiftClamp, ClampOneAxis) {
  double x = 0, y = 0;
  ASSERT_TRUE(ClampShiftAxisToReach(true, 0.3, 0.1, kHw, kHh, kSquare, 0, nullptr, x, y));
  EXPECT_DOUBLE_EQ(x, 0.3);
  EXPECT_DOUBLE_EQ(y, 0.1);

  ASSERT_TRUE(ClampShiftAxisToReach(true, 2, 0, kHw, kHh, kSquare, 0, nullptr, x, y));
  EXPECT_LT(x, 0.5);
  EXPECT_GT(x, 0.5 - 2.0 / (1 << 24));
  EXPECT_EQ(y, 0.0);

  ASSERT_TRUE(ClampShiftAxisToReach(false, -2, 0.2, kHw, kHh, kSquare, 0, nullptr, x, y));
  EXPECT_NEAR(y, -0.75, 1e-6);
  EXPECT_GE(y, -0.75);
  EXPECT_DOUBLE_EQ(x, 0.2);

  // The fixed axis comes back only as far as the reach lets it.
  ASSERT_TRUE(ClampShiftAxisToReach(true, 0.4, 0.9, kHw, kHh, kOctagon, 0, nullptr, x, y));
  EXPECT_TRUE(IsRectInsidePolygon(x, y, kHw, kHh, kOctagon, 0));
  EXPECT_NEAR(x, 0.4, 1e-12);

  // In the L, moving right at a height only the upper arm offers: the
  // outlined search finds the lower arm's far end.
  ASSERT_TRUE(ClampShiftAxisToReach(true, 3.5, 3, 0.5, 0.5, kL, 0, nullptr, x, y));
  EXPECT_GT(x, 3.49);
  EXPECT_NEAR(y, 1.5, 1e-6);
  EXPECT_TRUE(detail::RectFits(x, y, 0.5, 0.5, kL, 0, kNoProbes, true));
}

namespace {

// The fit test written out plainly, edge by edge, to check the quicker
// paths against.
bool ReferencePointInside(double x, double y, const ReachPolygon& poly, bool inclusive) {
  const std::size_t n = poly.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [ax, ay] = poly[i];
    const auto [bx, by] = poly[(i + 1) % n];
    if (((y >= ay && y < by) || (y < ay && y >= by)) && x < ax + (y - ay) * (bx - ax) / (by - ay))
      inside = !inside;
  }
  if (inside || !inclusive) return inside;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [ax, ay] = poly[i];
    const auto [bx, by] = poly[(i + 1) % n];
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    const double t = std::clamp(l2 > 1e-24 ? ((x - ax) * dx + (y - ay) * dy) / l2 : 0.0, 0.0, 1.0);
    const double ex = ax + t * dx - x, ey = ay + t * dy - y;
    if (ex * ex + ey * ey <= 1e-18) return true;
  }
  return false;
}

bool ReferenceFits(double cx, double cy, double hw, double hh, const ReachPolygon& poly,
                   const ReachPolygon& probes, bool inclusive) {
  ReachPolygon centres = {{cx, cy}};
  for (const auto& [px, py] : probes) centres.emplace_back(cx + px, cy + py);
  for (const auto& [x, y] : centres) {
    const double corners[4][2] = {
        {x - hw, y - hh}, {x + hw, y - hh}, {x + hw, y + hh}, {x - hw, y + hh}};
    for (const auto& c : corners)
      if (!ReferencePointInside(c[0], c[1], poly, inclusive)) return false;
    const double x0 = x - hw + 1e-9, x1 = x + hw - 1e-9, y0 = y - hh + 1e-9, y1 = y + hh - 1e-9;
    if (x1 <= x0 || y1 <= y0) continue;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const auto [ax, ay] = poly[i];
      const auto [bx, by] = poly[(i + 1) % poly.size()];
      const double p[4] = {-(bx - ax), bx - ax, -(by - ay), by - ay};
      const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
      double u0 = 0, u1 = 1;
      bool missed = false;
      for (int k = 0; k < 4 && !missed; ++k) {
        if (p[k] == 0)
          missed = q[k] <= 0;
        else if (p[k] < 0)
          u0 = std::max(u0, q[k] / p[k]);
        else
          u1 = std::min(u1, q[k] / p[k]);
      }
      if (!missed && u1 - u0 > 1e-12) return false;
    }
  }
  return true;
}

// The outlined search as first written: every candidate built, all sorted.
bool ReferenceOutlined(double wx, double wy, double hw, double hh, const ReachPolygon& poly,
                       const ReachPolygon& probes, double& ox, double& oy) {
  const std::size_t n = poly.size();
  struct Seg {
    double x1, y1, x2, y2;
  };
  std::vector<Seg> segs;
  ReachPolygon q = {{0, 0}};
  q.insert(q.end(), probes.begin(), probes.end());
  for (const auto& [px, py] : q)
    for (std::size_t i = 0; i < n; ++i) {
      const auto [vx0, vy0] = poly[i];
      const auto [wx0, wy0] = poly[(i + 1) % n];
      const double kx[4] = {px - hw, px + hw, px + hw, px - hw};
      const double ky[4] = {py - hh, py - hh, py + hh, py + hh};
      for (int k = 0; k < 4; ++k)
        segs.push_back({vx0 - kx[k], vy0 - ky[k], wx0 - kx[k], wy0 - ky[k]});
      const double vx = vx0 - px, vy = vy0 - py;
      segs.push_back({vx + hw, vy - hh, vx + hw, vy + hh});
      segs.push_back({vx - hw, vy - hh, vx - hw, vy + hh});
      segs.push_back({vx - hw, vy + hh, vx + hw, vy + hh});
      segs.push_back({vx - hw, vy - hh, vx + hw, vy - hh});
    }
  struct Cand {
    double d2, x, y;
  };
  std::vector<Cand> cands;
  const auto add = [&](double x, double y) {
    cands.push_back({(x - wx) * (x - wx) + (y - wy) * (y - wy), x, y});
  };
  for (std::size_t g = 0; g < segs.size(); ++g) {
    const Seg& a = segs[g];
    const double sx = a.x2 - a.x1, sy = a.y2 - a.y1, l2 = sx * sx + sy * sy;
    const double t =
        l2 <= 1e-24 ? 0.0 : std::clamp(((wx - a.x1) * sx + (wy - a.y1) * sy) / l2, 0.0, 1.0);
    add(a.x1 + t * sx, a.y1 + t * sy);
    for (std::size_t h = g + 1; h < segs.size(); ++h) {
      const Seg& b = segs[h];
      const double dx = b.x2 - b.x1, dy = b.y2 - b.y1, c = sx * dy - sy * dx;
      if (std::abs(c) < 1e-18) continue;
      const double ex = b.x1 - a.x1, ey = b.y1 - a.y1;
      const double tt = (ex * dy - ey * dx) / c, u = (ex * sy - ey * sx) / c;
      if (tt >= -1e-12 && tt <= 1.000000000001 && u >= -1e-12 && u <= 1.000000000001)
        add(a.x1 + tt * sx, a.y1 + tt * sy);
    }
  }
  std::stable_sort(cands.begin(), cands.end(),
                   [](const Cand& a, const Cand& b) { return a.d2 < b.d2; });
  for (const Cand& c : cands) {
    if (!ReferenceFits(c.x, c.y, hw, hh, poly, probes, true)) continue;
    ox = c.x;
    oy = c.y;
    const double dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                               {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto& d : dirs)
      if (ReferenceFits(c.x + 1e-8 * d[0], c.y + 1e-8 * d[1], hw, hh, poly, probes, false)) {
        ox = c.x + 1e-8 * d[0];
        oy = c.y + 1e-8 * d[1];
        break;
      }
    return true;
  }
  return false;
}

// A star-like reach of n points with seeded radii: usually not convex.
ReachPolygon Star(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> radius(0.6, 1.4);
  ReachPolygon poly;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double r = radius(rng);
    poly.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  return poly;
}

}  // namespace

TEST(LensShiftClamp, OutlinedSearchMatchesTheFullSort) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> want(-1.5, 1.5);
  std::uniform_real_distribution<double> probe(-0.06, 0.06);
  int found = 0;
  for (int i = 0; i < 60; ++i) {
    // Every third reach has 32 points and the probes of a 2 by 2 rig, as a
    // lens with a notched reach on a stack would.
    const ReachPolygon poly = Star(rng, i % 3 == 0 ? 32 : 10);
    ReachPolygon probes;
    if (i % 2 == 1)
      for (int k = 0; k < 4; ++k) probes.emplace_back(probe(rng), probe(rng));
    if (i % 3 == 0) {
      const double px = std::abs(probe(rng)), py = std::abs(probe(rng));
      probes = {{-px, py}, {px, py}, {-px, -py}, {px, -py}};
    }
    const double wx = want(rng), wy = want(rng);
    double x = 0, y = 0, rx = 0, ry = 0;
    const bool ok = detail::NearestOnOutlinedReach(wx, wy, 0.2, 0.12, poly, 0, probes, x, y);
    const bool rok = ReferenceOutlined(wx, wy, 0.2, 0.12, poly, probes, rx, ry);
    ASSERT_EQ(ok, rok) << "case " << i;
    if (!ok) continue;
    ++found;
    EXPECT_NEAR(x, rx, 1e-12) << "case " << i;
    EXPECT_NEAR(y, ry, 1e-12) << "case " << i;
  }
  EXPECT_GT(found, 40);
}

TEST(LensShiftClamp, OutlinedSearchMatchesTheFullSortOnRuledShapes) {
  // Reaches with sides exactly along the axes, or nearly parallel to each
  // other and to the axes, where many segments are parallel and crossings
  // are close calls.
  struct Shape {
    const char* what;
    ReachPolygon poly;
  };
  const Shape shapes[] = {
      {"L", kL},
      {"U", {{0, 0}, {6, 0}, {6, 4}, {5, 4}, {5, 1}, {1, 1}, {1, 4}, {0, 4}}},
      {"stairs", {{0, 0}, {4, 0}, {4, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 3}, {1, 3}, {1, 4}, {0, 4}}},
      {"comb of slants",
       {{0, 0}, {4, 0}, {4, 3}, {3.5, 3.00001}, {3, 1}, {2.5, 3}, {2, 1.00002}, {1.5, 3},
        {1, 1}, {0.5, 3.00003}, {0, 3}}},
      {"tilted notch", {{0, 0}, {4, 1e-5}, {4, 4}, {2.1, 4}, {2, 2}, {1.9, 4.00001}, {0, 4}}},
  };
  const ReachPolygon rig = {{-0.1, 0.08}, {0.1, 0.08}, {-0.1, -0.08}, {0.1, -0.08}};
  const ReachPoint wanted[] = {{2, 2.5}, {3.7, 3.9}, {-1, 2}, {2, -1}, {5, 5}, {1.2, 1.6}};
  for (const Shape& s : shapes)
    for (const ReachPolygon* probes : {&kNoProbes, &rig})
      for (const auto& [wx, wy] : wanted) {
        double x = 0, y = 0, rx = 0, ry = 0;
        const bool ok = detail::NearestOnOutlinedReach(wx, wy, 0.4, 0.3, s.poly, 0, *probes, x, y);
        ASSERT_EQ(ok, ReferenceOutlined(wx, wy, 0.4, 0.3, s.poly, *probes, rx, ry))
            << s.what << " " << wx << "," << wy;
        if (!ok) continue;
        EXPECT_NEAR(x, rx, 1e-12) << s.what << " " << wx << "," << wy;
        EXPECT_NEAR(y, ry, 1e-12) << s.what << " " << wx << "," << wy;
      }
}

TEST(LensShiftClamp, EquallyNearShiftsGoToTheSmallerXThenTheSmallerY) {
  // A U, and the same U lying on its side, each mirror-symmetric about an
  // axis through the wanted shift in its notch: the picture holds as near
  // on either prong, so the nearest candidates come in mirror pairs at the
  // same distance. The one of smaller x wins, and at equal x the one of
  // smaller y, whatever order the search met them in.
  const ReachPolygon u = {{-3, 0}, {3, 0}, {3, 4}, {2, 4}, {2, 1}, {-2, 1}, {-2, 4}, {-3, 4}};
  ReachPolygon side;
  for (const auto& [x, y] : u) side.emplace_back(y, x);
  const ReachPolygon rig = {{-0.05, 0.04}, {0.05, 0.04}, {-0.05, -0.04}, {0.05, -0.04}};
  struct Case {
    const char* what;
    const ReachPolygon* poly;
    const ReachPolygon* probes;
    double wx, wy;
    bool mirrorX;  // mirrored across x = 0, else across y = 0
  };
  const Case cases[] = {
      {"U", &u, &kNoProbes, 0, 3.5, true},
      {"U with a rig", &u, &rig, 0, 3.2, true},
      {"U, above it", &u, &kNoProbes, 0, 5, true},
      {"U on its side", &side, &kNoProbes, 3.5, 0, false},
      {"U on its side with a rig", &side, &rig, 3.2, 0, false},
  };
  for (const Case& c : cases) {
    double x = 0, y = 0;
    ASSERT_TRUE(detail::NearestOnOutlinedReach(c.wx, c.wy, 0.4, 0.3, *c.poly, 0, *c.probes, x, y))
        << c.what;
    EXPECT_TRUE(FitsInclusive(x, y, 0.4, 0.3, *c.poly, *c.probes)) << c.what;
    // Its mirror image holds as well, as near: the two are tied.
    const double mx = c.mirrorX ? -x : x, my = c.mirrorX ? y : -y;
    EXPECT_TRUE(FitsInclusive(mx, my, 0.4, 0.3, *c.poly, *c.probes)) << c.what;
    EXPECT_NEAR(std::hypot(mx - c.wx, my - c.wy), std::hypot(x - c.wx, y - c.wy), 1e-12) << c.what;
    if (c.mirrorX)
      EXPECT_LT(x, -1) << c.what;
    else
      EXPECT_LT(y, -1) << c.what;
    // The clamp of both axes takes the same point.
    double nx = 0, ny = 0;
    ASSERT_TRUE(NearestHoldableShift(c.wx, c.wy, 0.4, 0.3, *c.poly, 0, c.probes, nx, ny)) << c.what;
    EXPECT_EQ(nx, x) << c.what;
    EXPECT_EQ(ny, y) << c.what;
  }
}

TEST(LensShiftClamp, ScriptedDragAlwaysLandsInsideTheReach) {
  // On a convex reach every result holds by the strict test; on the L a
  // point of the outline may hold only by the inclusive one, when none of
  // the nudges helps.
  struct Shape {
    const char* what;
    ReachPolygon poly;
    double hw, hh;
    bool strict;
  };
  const Shape shapes[] = {
      {"square", kSquare, kHw, kHh, true},
      {"octagon", kOctagon, 0.4, 0.25, true},
      {"L", kL, 0.5, 0.5, false},
  };
  const auto holds = [](const Shape& s, double x, double y, const ReachPolygon& probes) {
    return s.strict ? FitsPlain(x, y, s.hw, s.hh, s.poly, probes)
                    : FitsInclusive(x, y, s.hw, s.hh, s.poly, probes);
  };
  const ReachPolygon rig = {{-0.05, 0.04}, {0.05, 0.04}, {-0.05, -0.04}, {0.05, -0.04}};
  std::mt19937 rng(11);
  for (const Shape& s : shapes) {
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& [px, py] : s.poly) {
      minX = std::min(minX, px);
      maxX = std::max(maxX, px);
      minY = std::min(minY, py);
      maxY = std::max(maxY, py);
    }
    std::uniform_real_distribution<double> ux(minX - 0.5, maxX + 0.5), uy(minY - 0.5, maxY + 0.5);
    for (const ReachPolygon* probes : {&kNoProbes, &rig}) {
      for (int i = 0; i < 150; ++i) {
        const double wx = ux(rng), wy = uy(rng);
        const bool wantFits = FitsPlain(wx, wy, s.hw, s.hh, s.poly, *probes);
        double x = 0, y = 0;
        ASSERT_TRUE(NearestHoldableShift(wx, wy, s.hw, s.hh, s.poly, 0, probes, x, y)) << s.what;
        EXPECT_TRUE(holds(s, x, y, *probes)) << s.what << " " << wx << "," << wy;
        if (wantFits) {
          EXPECT_EQ(x, wx);
          EXPECT_EQ(y, wy);
        }
        for (const bool horizontal : {true, false}) {
          ASSERT_TRUE(ClampShiftAxisToReach(horizontal, horizontal ? wx : wy, horizontal ? wy : wx,
                                            s.hw, s.hh, s.poly, 0, probes, x, y))
              << s.what;
          EXPECT_TRUE(holds(s, x, y, *probes)) << s.what;
          if (wantFits) {
            EXPECT_NEAR(x, wx, 1e-12) << s.what;
            EXPECT_NEAR(y, wy, 1e-12) << s.what;
          }
        }
      }
    }
  }
}

TEST(LensShiftReach, SamplingAgreesWithTheSingleFitTest) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> probe(-0.05, 0.05);
  for (int i = 0; i < 20; ++i) {
    const ReachPolygon poly = Star(rng, 8 + i);
    ReachPolygon probes;
    for (int k = 0; k < i % 5; ++k) probes.emplace_back(probe(rng), probe(rng));
    const double hw = 0.25, hh = 0.15;
    const detail::ReachBox box = detail::BuildReachBox(hw, hh, poly, 0.0, probes);
    ASSERT_TRUE(box.valid);
    ReachPolygon samples;
    detail::SampleReach(box, hw, hh, poly, 0.0, probes, samples);
    ReachPolygon expected;
    const double sx = (box.maxX - box.minX) / 48, sy = (box.maxY - box.minY) / 48;
    for (int r = 0; r < 48; ++r)
      for (int c = 0; c < 48; ++c) {
        const double x = box.minX + (c + 0.5) * sx, y = box.minY + (r + 0.5) * sy;
        if (ReferenceFits(x, y, hw, hh, poly, probes, false)) expected.emplace_back(x, y);
      }
    EXPECT_EQ(samples, expected) << "case " << i;
    EXPECT_FALSE(samples.empty());
  }
}

TEST(LensShiftReach, SamplingAgreesWithTheSingleFitTestOnRuledShapes) {
  // Sides along the axes, where corners of the picture and of its probe
  // copies fall on the reach's sides and heights of its corners.
  const ReachPolygon shapes[] = {
      kSquare,
      kL,
      {{0, 0}, {6, 0}, {6, 4}, {5, 4}, {5, 1}, {1, 1}, {1, 4}, {0, 4}},
      {{0, 0}, {4, 0}, {4, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 3}, {1, 3}, {1, 4}, {0, 4}},
      kOctagon,
      // With a picture of 0.25 by 0.25 the grid's step is 1, and the
      // corners of the pictures lie on the whole numbers of the steps.
      {{0, 0}, {48.5, 0}, {48.5, 10}, {30, 10}, {30, 20}, {20, 20}, {20, 30}, {10, 30}, {10, 48.5},
       {0, 48.5}},
  };
  const ReachPolygon probeSets[] = {kNoProbes, {{-0.25, 0.125}, {0.25, 0.125}, {0, -0.25}}};
  const double sizes[][2] = {{0.5, 0.25}, {0.25, 0.25}, {1.0, 0.5}, {0.375, 0.0}};
  int sampled = 0;
  for (const ReachPolygon& poly : shapes)
    for (const ReachPolygon& probes : probeSets)
      for (const auto& size : sizes) {
        const double hw = size[0], hh = size[1];
        const detail::ReachBox box = detail::BuildReachBox(hw, hh, poly, 0.0, probes);
        ReachPolygon samples;
        detail::SampleReach(box, hw, hh, poly, 0.0, probes, samples);
        ReachPolygon expected;
        if (box.valid) {
          const double sx = (box.maxX - box.minX) / 48, sy = (box.maxY - box.minY) / 48;
          for (int r = 0; r < 48; ++r)
            for (int c = 0; c < 48; ++c) {
              const double x = box.minX + (c + 0.5) * sx, y = box.minY + (r + 0.5) * sy;
              if (ReferenceFits(x, y, hw, hh, poly, probes, false)) expected.emplace_back(x, y);
            }
        }
        EXPECT_EQ(samples, expected) << poly.size() << " points, " << probes.size()
                                     << " probes, " << hw << " by " << hh;
        sampled += samples.empty() ? 0 : 1;
      }
  EXPECT_GT(sampled, 20);
}

TEST(LensShiftClamp, ShiftsThatAreNotNumbersAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const ReachPolygon* poly : {&kSquare, &kL}) {
    double x = 7, y = 8;
    EXPECT_FALSE(NearestHoldableShift(nan, 0, 0.5, 0.25, *poly, 0, nullptr, x, y));
    EXPECT_FALSE(NearestHoldableShift(0, inf, 0.5, 0.25, *poly, 0, nullptr, x, y));
    EXPECT_FALSE(ClampShiftAxisToReach(true, nan, 0, 0.5, 0.25, *poly, 0, nullptr, x, y));
    EXPECT_FALSE(ClampShiftAxisToReach(false, 0.1, -inf, 0.5, 0.25, *poly, 0, nullptr, x, y));
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(y, 8.0);
  }
  // A reach with a point that is not a number is searched without harm.
  const ReachPolygon broken = {{0, 0}, {4, 0}, {4, 2}, {nan, 2}, {2, 4}, {0, 4}};
  double x = 0, y = 0;
  (void)NearestHoldableShift(9, 9, 0.5, 0.5, broken, 0, nullptr, x, y);
  (void)ClampShiftAxisToReach(true, 9, 1, 0.5, 0.5, broken, 0, nullptr, x, y);
  // Far-off wanted shifts still land inside.
  ASSERT_TRUE(NearestHoldableShift(1e300, -1e300, 0.5, 0.5, kL, 0, nullptr, x, y));
  EXPECT_TRUE(FitsInclusive(x, y, 0.5, 0.5, kL, kNoProbes));
  ASSERT_TRUE(ClampShiftAxisToReach(true, 1e300, 3, 0.5, 0.5, kL, 0, nullptr, x, y));
  EXPECT_TRUE(FitsInclusive(x, y, 0.5, 0.5, kL, kNoProbes));
}

TEST(LensShiftReach, QuickFitTestsAgreeWithThePlainOnes) {
  // Seeded points around star-shaped reaches, many of them on or within a
  // hair of an edge, where the tolerances decide.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.6, 1.6), hair(-3e-9, 3e-9);
  for (int i = 0; i < 30; ++i) {
    const ReachPolygon poly = Star(rng, 6 + i);
    const ReachPolygon probes = i % 2 ? ReachPolygon{{0.03, 0.02}, {-0.03, -0.02}} : kNoProbes;
    for (int k = 0; k < 400; ++k) {
      double x = u(rng), y = u(rng);
      if (k % 2) {  // a corner placed next to an edge
        const auto [ax, ay] = poly[k % poly.size()];
        const auto [bx, by] = poly[(k + 1) % poly.size()];
        const double t = (k % 7) / 6.0;
        x = ax + t * (bx - ax) + 0.2 + hair(rng);
        y = ay + t * (by - ay) + 0.1 + hair(rng);
      }
      for (const bool inclusive : {false, true}) {
        ASSERT_EQ(detail::RectFits(x, y, 0.2, 0.1, poly, 0, probes, inclusive),
                  ReferenceFits(x, y, 0.2, 0.1, poly, probes, inclusive))
            << i << " " << k << " " << inclusive;
        ASSERT_EQ(IsPointInPolygon(x, y, poly), ReferencePointInside(x, y, poly, false));
      }
    }
  }
}

namespace {

// Seeded cases for the clamps, built from the generator's raw numbers and
// without trigonometry, so that every build forms the same reaches.
struct ClampCases {
  std::mt19937 rng;
  explicit ClampCases(unsigned seed) : rng(seed) {}
  double Uniform(double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); }

  // Around the square's outline, point i of n at a seeded radius.
  ReachPolygon Reach(int n, double rlo, double rhi) {
    ReachPolygon poly;
    for (int i = 0; i < n; ++i) {
      const double t = 8.0 * i / n;  // perimeter of the square from -1 to 1
      const double dx = t < 2 ? 1 : t < 4 ? 3 - t : t < 6 ? -1 : t - 7;
      const double dy = t < 2 ? t - 1 : t < 4 ? 1 : t < 6 ? 5 - t : -1;
      const double r = Uniform(rlo, rhi) / std::hypot(dx, dy);
      poly.emplace_back(r * dx, 0.8 * r * dy);
    }
    return poly;
  }
};

// 64-bit FNV-1a over the bits of each result.
struct ResultHash {
  std::uint64_t h = 1469598103934665603ull;
  void Byte(unsigned char b) { h = (h ^ b) * 1099511628211ull; }
  void Add(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) Byte(static_cast<unsigned char>(bits >> (8 * i)));
  }
  void Add(bool ok) { Byte(ok ? 1 : 0); }
};

}  // namespace

TEST(LensShiftClamp, ResultsOfManySeededCasesKeepTheirBits) {
  // 1,500 reaches, each clamped to the nearest shift and along both axes:
  // star-shaped ones of 8 to 40 points (most not convex), convex ones, and
  // ruled ones, with and without the probes of a rig, wanted shifts inside
  // and beyond. Any change of any result's bits changes the hash.
  const ReachPolygon ruled[] = {
      kL,
      {{0, 0}, {6, 0}, {6, 4}, {5, 4}, {5, 1}, {1, 1}, {1, 4}, {0, 4}},
      {{0, 0}, {4, 0}, {4, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 3}, {1, 3}, {1, 4}, {0, 4}},
      kOctagon,
  };
  ClampCases cases(2026);
  ResultHash hash;
  int found = 0;
  for (int i = 0; i < 1500; ++i) {
    ReachPolygon poly;
    double scale = 1.0;
    if (i % 10 == 9) {
      poly = ruled[(i / 10) % 4];
      scale = 4.0;
    } else if (i % 10 == 8) {
      poly = cases.Reach(8 + i % 9, 1.0, 1.0);  // convex
    } else {
      poly = cases.Reach(8 + i % 33, 0.7, 1.3);
    }
    ReachPolygon probes;
    if (i % 3 == 1) {
      const double px = cases.Uniform(0.0, 0.08), py = cases.Uniform(0.0, 0.06);
      probes = {{-px, py}, {px, py}, {-px, -py}, {px, -py}};
    } else if (i % 3 == 2) {
      for (int k = 0; k < 3; ++k) {
        // Drawn one statement each: the order a call's arguments are worked out in is the
        // compiler's, and the hash pins the draws' order (the later draw is the x).
        const double py = cases.Uniform(-0.05, 0.05);
        const double px = cases.Uniform(-0.05, 0.05);
        probes.emplace_back(px, py);
      }
    }
    const double hw = cases.Uniform(0.1, 0.5) * scale, hh = hw * cases.Uniform(0.4, 0.8);
    const double margin = i % 4 == 0 ? 0.01 : 0.0;
    const double wx = cases.Uniform(-1.6, 1.6) * scale, wy = cases.Uniform(-1.4, 1.4) * scale;
    double x = 0, y = 0;
    const bool ok = NearestHoldableShift(wx, wy, hw, hh, poly, margin, &probes, x, y);
    hash.Add(ok);
    if (ok) {
      hash.Add(x);
      hash.Add(y);
      ++found;
    }
    for (const bool horizontal : {true, false}) {
      x = y = 0;
      const bool okAxis = ClampShiftAxisToReach(horizontal, horizontal ? wx : wy,
                                                horizontal ? wy : wx, hw, hh, poly, margin,
                                                &probes, x, y);
      hash.Add(okAxis);
      if (okAxis) {
        hash.Add(x);
        hash.Add(y);
      }
    }
  }
  EXPECT_GT(found, 1000);
  // Recorded again when candidates at exactly the same distance came to be
  // taken by the smaller x, then y, instead of in the order the search met
  // them: a comparison with the earlier search over 120,000 cases found every
  // answer that changed to be such a tie, at the same distance to the last
  // bit (the tool, tools/clamp-compare, is in the history at b267164).
  EXPECT_EQ(hash.h, 11687656524870344341ull);
}

TEST(LensShiftReach, NearlyLevelEdgesAreTestedAsThePlainLoopsTestThem) {
  // Sides that rise by less than the smallest normal double over their
  // width, whose run over rise is too large to be a number: the bottom of a
  // reach, and the floor of a notch with the reach going on below it.
  const ReachPolygon shapes[] = {
      {{0, 0}, {4, 1e-310}, {4, 4}, {0, 4}},
      {{0, -2}, {6, -2}, {6, 4}, {5, 4}, {5, 1e-310}, {1, 0}, {1, 4}, {0, 4}},
  };
  const double sizes[][2] = {{0.5, 0.02}, {0.4, 0.3}, {0.3, 0.04}, {0.5, 0.12}};
  const ReachPoint wanted[] = {{2, -0.9}, {1, -0.01}, {3, 0.01}, {-1, 1}, {3, 1}, {3, 0.04}};
  for (const ReachPolygon& poly : shapes)
    for (const auto& size : sizes) {
      const double hw = size[0], hh = size[1];
      const detail::ReachBox box = detail::BuildReachBox(hw, hh, poly, 0.0, kNoProbes);
      ASSERT_TRUE(box.valid);
      ReachPolygon samples, expected;
      detail::SampleReach(box, hw, hh, poly, 0.0, kNoProbes, samples);
      const double sx = (box.maxX - box.minX) / 48, sy = (box.maxY - box.minY) / 48;
      for (int r = 0; r < 48; ++r)
        for (int c = 0; c < 48; ++c) {
          const double x = box.minX + (c + 0.5) * sx, y = box.minY + (r + 0.5) * sy;
          if (ReferenceFits(x, y, hw, hh, poly, kNoProbes, false)) expected.emplace_back(x, y);
        }
      EXPECT_EQ(samples, expected) << poly.size() << " points, " << hw << " by " << hh;
      for (const auto& [wx, wy] : wanted) {
        double x = 0, y = 0, rx = 0, ry = 0;
        const bool ok = detail::NearestOnOutlinedReach(wx, wy, hw, hh, poly, 0, kNoProbes, x, y);
        ASSERT_EQ(ok, ReferenceOutlined(wx, wy, hw, hh, poly, kNoProbes, rx, ry)) << wx << "," << wy;
        if (!ok) continue;
        EXPECT_NEAR(x, rx, 1e-12) << wx << "," << wy;
        EXPECT_NEAR(y, ry, 1e-12) << wx << "," << wy;
      }
    }
}
