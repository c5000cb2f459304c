/*
 * Decides where a picture rectangle can be centred so that it stays inside an outline polygon, and
 * finds the closest such centre to one asked for. The rectangle test in RectFits underlies the
 * grid sampling, the bisections and the checks on candidate points. For a convex outline the
 * allowed centres form a polygon built by half-plane clipping; for other outlines, or when that
 * polygon comes out empty, a search over candidate segments takes its place. Probes are offsets
 * from the centre at which the same rectangle must fit as well. Nothing is kept between calls, and
 * a function that answers false leaves its output coordinates untouched.
 */
#include "LensShiftReach.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kestrune {

namespace {

// Lets the public functions accept a null list, so that the code behind them works with a
// reference and has no null case.
const ReachPolygon& ProbesOrNone(const ReachPolygon* probes) {
  return probes != nullptr ? *probes : kNoProbes;
}

// Counts the edges crossed by a ray running from the point toward larger x; an odd count means
// inside. The outline itself is treated unevenly: for the square from (0,0) to (1,1), points on
// the left and bottom sides are inside, points on the right and top sides are not.
bool PointInside(double x, double y, const ReachPolygon& polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const ReachPoint& a = polygon[i];
    const ReachPoint& b = polygon[i + 1 < n ? i + 1 : 0];
    // Each edge owns its lower end but not its upper one, so a ray through a shared vertex is not
    // counted twice where the outline passes on upward. A horizontal edge meets neither condition,
    // which keeps the division below from having a zero divisor.
    if ((y >= a.second && y < b.second) || (y < a.second && y >= b.second)) {
      if (x < a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second)) inside = !inside;
    }
  }
  return inside;
}

// The plain test, or within 1e-9 of an edge.
bool PointInsideInclusive(double x, double y, const ReachPolygon& polygon) {
  if (PointInside(x, y, polygon)) return true;
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const ReachPoint& a = polygon[i];
    const ReachPoint& b = polygon[i + 1 < n ? i + 1 : 0];
    const double dx = b.first - a.first;
    const double dy = b.second - a.second;
    const double len2 = dx * dx + dy * dy;
    // Position of the foot of the perpendicular along the edge, clamped below to its ends. An edge
    // of practically no length is treated as its first vertex.
    double t = len2 > 1e-24 ? ((x - a.first) * dx + (y - a.second) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.first + t * dx - x;
    const double ey = a.second + t * dy - y;
    // Squared distances are compared, so 1e-18 stands for the 1e-9 tolerance.
    if (ex * ex + ey * ey <= 1e-18) return true;
  }
  return false;
}

// The picture rectangle at one centre: four corners, then no reach edge may
// cross the slightly shrunk rectangle (that catches notches of a non-convex
// reach between the corners).
bool RectangleInside(double cx, double cy, double hw, double hh, const ReachPolygon& polygon,
                     bool inclusive) {
  const auto inside = inclusive ? PointInsideInclusive : PointInside;
  if (!inside(cx - hw, cy - hh, polygon) || !inside(cx + hw, cy - hh, polygon) ||
      !inside(cx + hw, cy + hh, polygon) || !inside(cx - hw, cy + hh, polygon))
    return false;
  // The shrinking lets a reach edge run exactly along a side of the picture without counting as a
  // crossing.
  const double xmin = cx - hw + 1e-9;
  const double xmax = cx + hw - 1e-9;
  const double ymin = cy - hh + 1e-9;
  const double ymax = cy + hh - 1e-9;
  // Nothing is left to cross when the shrunk rectangle has no area, as when the margin eats up a
  // half size; the corners alone decide then.
  if (xmax <= xmin || ymax <= ymin) return true;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ReachPoint& a = polygon[i];
    const ReachPoint& b = polygon[i + 1 < n ? i + 1 : 0];
    const double dx = b.first - a.first;
    const double dy = b.second - a.second;
    // Clips the edge a + u * d, u from 0 to 1, against the four sides. A negative p enters through
    // that side and raises u0, a positive p leaves and lowers u1. With a rectangle from -1 to 1
    // and an edge from (-2,0) to (2,0), u0 becomes 1/4 and u1 3/4, so half the edge lies inside
    // and the rectangle is refused.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.first - xmin, xmax - a.first, a.second - ymin, ymax - a.second};
    double u0 = 0.0;
    double u1 = 1.0;
    bool missed = false;
    for (int k = 0; k < 4; ++k) {
      // Parallel to this side: there is no crossing parameter, and an edge on or beyond the side
      // misses the rectangle entirely.
      if (p[k] == 0.0) {
        if (q[k] <= 0.0) {
          missed = true;
          break;
        }
      } else if (p[k] < 0.0) {
        u0 = std::max(u0, q[k] / p[k]);
      } else {
        u1 = std::min(u1, q[k] / p[k]);
      }
    }
    // The threshold ignores an edge that merely touches a corner of the shrunk rectangle.
    if (!missed && u1 - u0 > 1e-12) return false;
  }
  return true;
}

}  // namespace

namespace detail {

// The margin is an allowance, not a clearance: it is taken off the half sizes, so the full picture
// may overhang the reach by that much. The rectangle must fit at the centre and at the centre plus
// each probe; one refusal refuses the centre.
bool RectFits(double centreX, double centreY, double halfWidth, double halfHeight,
              const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
              bool inclusive) {
  const double hw = halfWidth - margin;
  const double hh = halfHeight - margin;
  if (!RectangleInside(centreX, centreY, hw, hh, polygon, inclusive)) return false;
  for (const ReachPoint& p : probes)
    if (!RectangleInside(centreX + p.first, centreY + p.second, hw, hh, polygon, inclusive))
      return false;
  return true;
}

// Bounds the possible centres using just the extremes of the outline. The box is necessary but not
// sufficient, since a slanted or notched outline can refuse centres within it. For an outline from
// x = 0 to 10, half width 2 and no margin, centres run from 2 to 8; a probe at +1 lowers the upper
// limit to 7.
ReachBox BuildReachBox(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                       double margin, const ReachPolygon& probes) {
  ReachBox box;
  if (polygon.size() < 3) return box;
  double minPx = polygon[0].first, maxPx = minPx;
  double minPy = polygon[0].second, maxPy = minPy;
  for (const ReachPoint& p : polygon) {
    minPx = std::min(minPx, p.first);
    maxPx = std::max(maxPx, p.first);
    minPy = std::min(minPy, p.second);
    maxPy = std::max(maxPy, p.second);
  }
  const double lo0x = minPx + halfWidth - margin;
  const double lo0y = minPy + halfHeight - margin;
  const double hi0x = maxPx - halfWidth + margin;
  const double hi0y = maxPy - halfHeight + margin;
  double lox = lo0x, loy = lo0y, hix = hi0x, hiy = hi0y;
  // The centre plus the probe must respect the same limits, so the limits move by minus the probe
  // and the tightest ones win. Probes that lie far apart can leave the lower limit above the upper
  // one, which makes the box invalid.
  for (const ReachPoint& p : probes) {
    lox = std::max(lox, lo0x - p.first);
    loy = std::max(loy, lo0y - p.second);
    hix = std::min(hix, hi0x - p.first);
    hiy = std::min(hiy, hi0y - p.second);
  }
  box.valid = lox <= hix && loy <= hiy;
  box.minX = lox;
  box.maxX = hix;
  box.minY = loy;
  box.maxY = hiy;
  return box;
}

// Tests the middles of a 48 by 48 grid over the box and keeps those that fit strictly, replacing
// whatever out held. Taking cell middles avoids the border of the box, where the strict test
// refuses right and top contact. The order is by rising y, then rising x, which settles ties for
// callers that keep the first best sample.
void SampleReach(const ReachBox& box, double halfWidth, double halfHeight,
                 const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
                 ReachPolygon& out) {
  out.clear();
  if (!box.valid) return;
  const double stepX = (box.maxX - box.minX) / 48.0;
  const double stepY = (box.maxY - box.minY) / 48.0;
  for (int j = 0; j < 48; ++j) {
    const double y = box.minY + (j + 0.5) * stepY;
    for (int i = 0; i < 48; ++i) {
      const double x = box.minX + (i + 0.5) * stepX;
      if (RectFits(x, y, halfWidth, halfHeight, polygon, margin, probes, false)) out.emplace_back(x, y);
    }
  }
}

// Gives a counter-clockwise copy of the outline, or an empty polygon when it has fewer than three
// vertices, practically no area or a right turn. Callers use the empty result as the answer "not
// convex".
ReachPolygon ConvexCcw(const ReachPolygon& polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return {};
  double twiceArea = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const ReachPoint& a = polygon[i];
    const ReachPoint& b = polygon[(i + 1) % n];
    twiceArea += a.first * b.second - b.first * a.second;
  }
  if (std::abs(twiceArea) < 1e-12) return {};
  ReachPolygon ccw = polygon;
  // A negative area means clockwise order. The turn test below and ClipToHalfPlane both take the
  // interior to be on the left of each edge.
  if (twiceArea < 0.0) std::reverse(ccw.begin(), ccw.end());
  for (std::size_t i = 0; i < n; ++i) {
    const ReachPoint& a = ccw[(i + n - 1) % n];
    const ReachPoint& b = ccw[i];
    const ReachPoint& c = ccw[(i + 1) % n];
    const double cross =
        (b.first - a.first) * (c.second - b.second) - (b.second - a.second) * (c.first - b.first);
    // The tolerance accepts vertices in the middle of a straight side, whose cross product is zero
    // apart from rounding.
    if (cross < -1e-9) return {};
  }
  return ccw;
}

// Keeps the part of zone on the left of the directed line from a to b, the line included. The zone
// becomes empty when it lies wholly on the right.
void ClipToHalfPlane(ReachPolygon& zone, double ax, double ay, double bx, double by) {
  const std::size_t n = zone.size();
  if (n == 0) return;
  ReachPolygon out;
  out.reserve(n + 1);
  const auto side = [&](const ReachPoint& p) {
    return (bx - ax) * (p.second - ay) - (by - ay) * (p.first - ax);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const ReachPoint& pi = zone[i];
    const ReachPoint& pj = zone[(i + 1) % n];
    const double si = side(pi);
    const double sj = side(pj);
    if (si >= 0.0) out.push_back(pi);
    // A crossing is added just for a strict change of sides. A vertex lying on the line has
    // already been kept by the test above, and adding it here would duplicate it.
    if ((si > 0.0 && sj < 0.0) || (si < 0.0 && sj > 0.0)) {
      // Fraction of the way from pi to pj at which the side value reaches zero: for si = 3 and sj
      // = -1 it is 3/4.
      const double f = si / (si - sj);
      out.emplace_back(pi.first + f * (pj.first - pi.first), pi.second + f * (pj.second - pi.second));
    }
  }
  zone = std::move(out);
}

// Builds the polygon of allowed centres of a convex outline. There it is enough that every corner
// is inside, so the zone is the intersection of the outline moved by minus each corner offset. For
// an outline from x = 0 to 10 and an effective half width of 2, the left corners allow 2 to 12 and
// the right ones -2 to 8, leaving 2 to 8. An empty result means a non-convex outline or no room
// with an area.
ReachPolygon BuildReachZone(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                            double margin, const ReachPolygon& probes) {
  const ReachPolygon hull = ConvexCcw(polygon);
  if (hull.empty()) return {};
  const double hw = halfWidth - margin;
  const double hh = halfHeight - margin;
  ReachPolygon corners;
  corners.reserve(4 * (probes.size() + 1));
  const auto addCorners = [&](double px, double py) {
    corners.emplace_back(px - hw, py - hh);
    corners.emplace_back(px + hw, py - hh);
    corners.emplace_back(px + hw, py + hh);
    corners.emplace_back(px - hw, py + hh);
  };
  addCorners(0.0, 0.0);
  for (const ReachPoint& p : probes) addCorners(p.first, p.second);

  // The first corner's copy of the outline is the starting zone, so the clipping loop begins at
  // the second corner.
  ReachPolygon zone = hull;
  for (ReachPoint& p : zone) {
    p.first -= corners[0].first;
    p.second -= corners[0].second;
  }
  const std::size_t n = hull.size();
  for (std::size_t k = 1; k < corners.size(); ++k) {
    const ReachPoint& c = corners[k];
    for (std::size_t j = 0; j < n && !zone.empty(); ++j) {
      const ReachPoint& a = hull[j];
      const ReachPoint& b = hull[(j + 1) % n];
      ClipToHalfPlane(zone, a.first - c.first, a.second - c.second, b.first - c.first,
                      b.second - c.second);
    }
  }
  // Fewer than three vertices is no polygon, so callers can rely on a non-empty zone having edges
  // to project on.
  if (zone.size() < 3) return {};
  return zone;
}

// Works for any outline shape by testing points on the possible borders of the allowed centres,
// nearest first. The answer comes from those borders even when the wanted point itself fits, so
// NearestHoldableShift tests that point beforehand. The result passes the inclusive test, and the
// strict one too if one of the final nudges succeeds.
bool NearestOnOutlinedReach(double wantX, double wantY, double halfWidth, double halfHeight,
                            const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
                            double& outX, double& outY) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  const double hw = halfWidth - margin;
  const double hh = halfHeight - margin;

  // A candidate can fit only inside the admissible box, widened for the
  // inclusive test's 1e-9 tolerance; no box means nothing can fit.
  ReachBox box = BuildReachBox(halfWidth, halfHeight, polygon, margin, probes);
  // The box's own valid flag is not consulted, because a picture exactly as wide as the reach may
  // come out with its limits crossed by a rounding error. The slack keeps that case alive, and the
  // negated comparison below also turns away NaN limits.
  constexpr double kSlack = 1e-8;
  box.minX -= kSlack;
  box.minY -= kSlack;
  box.maxX += kSlack;
  box.maxY += kSlack;
  if (!(box.minX <= box.maxX && box.minY <= box.maxY)) return false;

  // The reach edges moved so that a corner of the picture or of a probe copy
  // runs along them, and the centres at which a reach vertex touches a side.
  struct Seg {
    double x1, y1, x2, y2;
  };
  std::vector<Seg> segs;
  // Each outline edge gives eight segments per picture copy: four moved edges and four sides
  // around its first vertex.
  segs.reserve(8 * n * (probes.size() + 1));
  const auto addProbe = [&](double px, double py) {
    for (std::size_t i = 0; i < n; ++i) {
      const ReachPoint& v = polygon[i];
      const ReachPoint& w = polygon[(i + 1) % n];
      const double kx[4] = {px - hw, px + hw, px + hw, px - hw};
      const double ky[4] = {py - hh, py - hh, py + hh, py + hh};
      for (int k = 0; k < 4; ++k)
        segs.push_back({v.first - kx[k], v.second - ky[k], w.first - kx[k], w.second - ky[k]});
      const double vx = v.first - px;
      const double vy = v.second - py;
      // With the centre at vx + hw the vertex lies on the picture's left side, for any centre
      // height within hh of vy. The next three segments do the same for the right, bottom and top
      // sides.
      segs.push_back({vx + hw, vy - hh, vx + hw, vy + hh});
      segs.push_back({vx - hw, vy - hh, vx - hw, vy + hh});
      segs.push_back({vx - hw, vy + hh, vx + hw, vy + hh});
      segs.push_back({vx - hw, vy - hh, vx + hw, vy - hh});
    }
  };
  addProbe(0.0, 0.0);
  for (const ReachPoint& p : probes) addProbe(p.first, p.second);

  // Every candidate is the nearest point of a segment or the crossing of a
  // segment with a later one, and lies on the first of the two (within the
  // 1e-12 parameter tolerance). So no candidate of segment g is nearer than
  // g's own distance, less a small allowance: segments are expanded nearest
  // first, and a candidate is tested as soon as nothing unexpanded can beat
  // it. The result is that of sorting every candidate, without building and
  // sorting hundreds of thousands of them per drag event.
  struct Cand {
    double d2, x, y;
  };
  // The standard heap keeps its largest element in front, so the comparison is reversed to have
  // the nearest one there; pendingAfter does likewise.
  const auto candAfter = [](const Cand& a, const Cand& b) { return a.d2 > b.d2; };
  struct Pending {
    double bound2;
    std::size_t seg;
  };
  const auto pendingAfter = [](const Pending& a, const Pending& b) { return a.bound2 > b.bound2; };

  std::vector<Cand> nearest(segs.size());
  std::vector<Pending> pending(segs.size());
  for (std::size_t g = 0; g < segs.size(); ++g) {
    const Seg& s = segs[g];
    const double sx = s.x2 - s.x1;
    const double sy = s.y2 - s.y1;
    const double len2 = sx * sx + sy * sy;
    double t = len2 > 1e-24 ? ((wantX - s.x1) * sx + (wantY - s.y1) * sy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double x = s.x1 + t * sx;
    const double y = s.y1 + t * sy;
    const double d2 = (x - wantX) * (x - wantX) + (y - wantY) * (y - wantY);
    nearest[g] = {d2, x, y};
    // Covers rounding, which grows with the size of the coordinates, and crossings accepted
    // slightly beyond a segment's end. Too small an allowance could let a farther candidate be
    // accepted before a nearer one is generated.
    const double allowance =
        1e-11 * (1.0 + std::sqrt(len2) + std::abs(s.x1) + std::abs(s.y1) + std::abs(wantX) +
                 std::abs(wantY));
    // Clamped before squaring: a negative bound would otherwise turn into a positive one and delay
    // its segment.
    const double bound = std::max(0.0, std::sqrt(d2) - allowance);
    pending[g] = {bound * bound, g};
  }
  std::make_heap(pending.begin(), pending.end(), pendingAfter);

  std::vector<Cand> heap;
  heap.reserve(4 * segs.size());
  const auto fitsInclusive = [&](const Cand& c) {
    // A cheap rejection that spares most of the cost of the full test for candidates that cannot
    // fit.
    if (c.x < box.minX || c.x > box.maxX || c.y < box.minY || c.y > box.maxY) return false;
    return RectFits(c.x, c.y, halfWidth, halfHeight, polygon, margin, probes, true);
  };
  const auto push = [&](const Cand& c) {
    heap.push_back(c);
    std::push_heap(heap.begin(), heap.end(), candAfter);
  };

  bool found = false;
  Cand best{};
  while (!found) {
    // No segment still pending can yield a candidate nearer than this. Once all are expanded the
    // limit is infinite, and the remaining candidates are tested to the last.
    const double limit2 =
        pending.empty() ? std::numeric_limits<double>::infinity() : pending.front().bound2;
    while (!heap.empty() && heap.front().d2 <= limit2) {
      std::pop_heap(heap.begin(), heap.end(), candAfter);
      const Cand c = heap.back();
      heap.pop_back();
      if (fitsInclusive(c)) {
        best = c;
        found = true;
        break;
      }
    }
    if (found || pending.empty()) break;

    std::pop_heap(pending.begin(), pending.end(), pendingAfter);
    const std::size_t g = pending.back().seg;
    pending.pop_back();
    push(nearest[g]);
    const Seg& a = segs[g];
    const double sx = a.x2 - a.x1;
    const double sy = a.y2 - a.y1;
    // Each pair is handled once, when the segment with the lower index is expanded. If the later
    // one comes up first the crossing is still missing, but the earlier segment's bound holds the
    // limit down until it is added.
    for (std::size_t h = g + 1; h < segs.size(); ++h) {
      const Seg& b = segs[h];
      const double dx = b.x2 - b.x1;
      const double dy = b.y2 - b.y1;
      const double c = sx * dy - sy * dx;
      // Parallel segments and those without length have no single crossing. Written as a negation,
      // the test skips NaN as well.
      if (!(std::abs(c) >= 1e-18)) continue;
      const double ex = b.x1 - a.x1;
      const double ey = b.y1 - a.y1;
      // Solves a + t * s = b + u * d with cross products. For a from (0,0) to (2,0) and b from
      // (1,-1) to (1,1), c is 4 and both t and u are 1/2, which gives the crossing (1,0).
      const double t = (ex * dy - ey * dx) / c;
      const double u = (ex * sy - ey * sx) / c;
      if (t < -1e-12 || t > 1.000000000001 || u < -1e-12 || u > 1.000000000001) continue;
      const double x = a.x1 + t * sx;
      const double y = a.y1 + t * sy;
      push({(x - wantX) * (x - wantX) + (y - wantY) * (y - wantY), x, y});
    }
  }
  if (!found) return false;

  // Step off the outline where the strict test may still refuse the point.
  static constexpr double kDir[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                        {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  // The point on the outline remains the answer when none of the eight nudges passes the strict
  // test, so it may still be refused by IsRectInsidePolygon.
  outX = best.x;
  outY = best.y;
  for (const auto& d : kDir) {
    const double x = best.x + 1e-8 * d[0];
    const double y = best.y + 1e-8 * d[1];
    if (RectFits(x, y, halfWidth, halfHeight, polygon, margin, probes, false)) {
      outX = x;
      outY = y;
      break;
    }
  }
  return true;
}

}  // namespace detail

bool IsPointInPolygon(double x, double y, const ReachPolygon& polygon) {
  return PointInside(x, y, polygon);
}

bool IsRectInsidePolygon(double centreX, double centreY, double halfWidth, double halfHeight,
                         const ReachPolygon& polygon, double margin, const ReachPolygon* probes) {
  return detail::RectFits(centreX, centreY, halfWidth, halfHeight, polygon, margin,
                          ProbesOrNone(probes), false);
}

// Bisects the way between the two points, with lo as the last fraction that fitted. The start must
// fit, since neither end is tested; the result then fits too. With the limit at 0.3 the tries are
// 0.5 (no), 0.25 (yes), 0.375 (no) and so on, 20 in all. In a notched reach this finds one border
// on the way, not necessarily the first.
ReachPoint WalkToPolygonBoundary(double fromX, double fromY, double toX, double toY,
                                 double halfWidth, double halfHeight, const ReachPolygon& polygon,
                                 double margin, const ReachPolygon* probes) {
  const ReachPolygon& q = ProbesOrNone(probes);
  const double dx = toX - fromX;
  const double dy = toY - fromY;
  double lo = 0.0;
  double hi = 1.0;
  for (int i = 0; i < 20; ++i) {
    const double mid = (lo + hi) / 2.0;
    if (detail::RectFits(fromX + mid * dx, fromY + mid * dy, halfWidth, halfHeight, polygon, margin,
                         q, false))
      lo = mid;
    else
      hi = mid;
  }
  return {fromX + lo * dx, fromY + lo * dy};
}

// Finds a centre that passes the strict test, for walks to start from. It tries the balanced
// position of the probes, then the mean of the grid samples, then the sample closest to that mean;
// false means that the balanced position and all samples failed.
bool ResolveShiftWalkOrigin(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                            double margin, const ReachPolygon* probes, double& outX,
                            double& outY) {
  const ReachPolygon& q = ProbesOrNone(probes);
  double gx = 0.0;
  double gy = 0.0;
  if (!q.empty()) {
    for (const ReachPoint& p : q) {
      gx += p.first;
      gy += p.second;
    }
    // Minus the mean of the probes puts their copies evenly around zero: probes at x = 2 and 4
    // give -3. Without probes the first try is the plain zero shift.
    gx = -gx / static_cast<double>(q.size());
    gy = -gy / static_cast<double>(q.size());
  }
  if (detail::RectFits(gx, gy, halfWidth, halfHeight, polygon, margin, q, false)) {
    outX = gx;
    outY = gy;
    return true;
  }
  ReachPolygon samples;
  detail::SampleReach(detail::BuildReachBox(halfWidth, halfHeight, polygon, margin, q), halfWidth,
                      halfHeight, polygon, margin, q, samples);
  if (samples.empty()) return false;
  double mx = 0.0;
  double my = 0.0;
  for (const ReachPoint& s : samples) {
    mx += s.first;
    my += s.second;
  }
  mx /= static_cast<double>(samples.size());
  my /= static_cast<double>(samples.size());
  if (detail::RectFits(mx, my, halfWidth, halfHeight, polygon, margin, q, false)) {
    outX = mx;
    outY = my;
    return true;
  }
  // The mean of a notched or ring-like set of samples can fall where the picture does not fit,
  // whereas each sample is known to fit.
  const ReachPoint* nearest = &samples.front();
  double nearestD2 = std::numeric_limits<double>::infinity();
  for (const ReachPoint& s : samples) {
    const double d2 = (s.first - mx) * (s.first - mx) + (s.second - my) * (s.second - my);
    if (d2 < nearestD2) {
      nearestD2 = d2;
      nearest = &s;
    }
  }
  outX = nearest->first;
  outY = nearest->second;
  return true;
}

// Either winding and vertices along a straight side are accepted; an outline without area is not.
bool IsConvexPolygon(const ReachPolygon& polygon) { return !detail::ConvexCcw(polygon).empty(); }

// Reports the size of the bounding box of centres, so for slanted or notched outlines it is an
// upper limit on the travel. Both sizes are zero when there is no room.
void ShiftReachExtent(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                      double margin, const ReachPolygon* probes, double& outWidth,
                      double& outHeight) {
  const detail::ReachBox box =
      detail::BuildReachBox(halfWidth, halfHeight, polygon, margin, ProbesOrNone(probes));
  outWidth = box.valid ? box.maxX - box.minX : 0.0;
  outHeight = box.valid ? box.maxY - box.minY : 0.0;
}

// Horizontal shifts are doubled; vertical ones are also multiplied by the aspect ratio, so 1920 by
// 1080 gives about 3.556. A size that is not positive gives 1 for vertical shifts, avoiding a
// division by zero.
double ShiftDisplayScale(bool horizontal, double widthPx, double heightPx) {
  if (horizontal) return 2.0;
  return widthPx > 0.0 && heightPx > 0.0 ? 2.0 * widthPx / heightPx : 1.0;
}

namespace {

// Whole steps of q toward zero, where q within 0.005 below the next step
// reaches it. NaN falls to the ceiling branch.
double SnapSteps(double q) { return q >= 0.0 ? std::floor(q + 0.005) : std::ceil(q - 0.005); }

}  // namespace

// With a step of 0.1, 0.27 becomes 0.2 and -0.27 becomes -0.2, while 0.29996 is within the
// snapping tolerance and becomes 0.3. A zero, negative or minute step leaves the value as it is.
double TruncShiftTowardZero(double value, double step) {
  if (step <= 1e-12) return value;
  return SnapSteps(value / step) * step;
}

// Scales first and truncates after, so the result is a whole number of 0.0001 steps in display
// units. A horizontal shift of 0.12347 gives 0.24694, that is 2469.4 steps, and is shown as
// 0.2469, or 24.69 percent.
double ShiftToDisplayFraction(double shift, bool horizontal, double widthPx, double heightPx) {
  return SnapSteps(shift * ShiftDisplayScale(horizontal, widthPx, heightPx) / 0.0001) * 0.0001;
}

double ShiftToDisplayPercent(double shift, bool horizontal, double widthPx, double heightPx) {
  return ShiftToDisplayFraction(shift, horizontal, widthPx, heightPx) * 100.0;
}

// Returns the wanted shift unchanged when it fits. Otherwise it projects onto the convex zone if
// there is one, or else uses the outline search, with a walk from the origin as the last resort.
bool NearestHoldableShift(double wantX, double wantY, double halfWidth, double halfHeight,
                          const ReachPolygon& polygon, double margin, const ReachPolygon* probes,
                          double& outX, double& outY) {
  const ReachPolygon& q = ProbesOrNone(probes);
  if (detail::RectFits(wantX, wantY, halfWidth, halfHeight, polygon, margin, q, false)) {
    outX = wantX;
    outY = wantY;
    return true;
  }
  ReachPolygon zone;
  if (!detail::ConvexCcw(polygon).empty())
    zone = detail::BuildReachZone(halfWidth, halfHeight, polygon, margin, q);
  // Also reached by a convex outline whose zone is empty, for example when the picture is exactly
  // as large as the reach and the inclusive test can still accept it.
  if (zone.empty() && detail::NearestOnOutlinedReach(wantX, wantY, halfWidth, halfHeight, polygon,
                                                     margin, q, outX, outY))
    return true;

  double originX = 0.0;
  double originY = 0.0;
  if (!ResolveShiftWalkOrigin(halfWidth, halfHeight, polygon, margin, &q, originX, originY))
    return false;
  if (zone.empty()) {
    const ReachPoint p = WalkToPolygonBoundary(originX, originY, wantX, wantY, halfWidth,
                                               halfHeight, polygon, margin, &q);
    outX = p.first;
    outY = p.second;
    return true;
  }

  // The wanted point was refused above, so the closest point of the zone is sought on its edges.
  double ox = 0.0;
  double oy = 0.0;
  double bestD2 = std::numeric_limits<double>::infinity();
  const std::size_t n = zone.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ReachPoint& a = zone[i];
    const ReachPoint& b = zone[(i + 1) % n];
    const double dx = b.first - a.first;
    const double dy = b.second - a.second;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 1e-24 ? ((wantX - a.first) * dx + (wantY - a.second) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double x = a.first + t * dx;
    const double y = a.second + t * dy;
    const double d2 = (x - wantX) * (x - wantX) + (y - wantY) * (y - wantY);
    if (d2 < bestD2) {
      bestD2 = d2;
      ox = x;
      oy = y;
    }
  }
  // A small step toward the origin takes the point off the zone's edge, where
  // the strict test refuses a picture touching the reach's right or top side.
  const double nx = originX - ox;
  const double ny = originY - oy;
  // The steps are fractions of the way to the origin, not lengths: at a distance of 10 they move
  // the point by 1e-8 and 1e-6. The smaller is tried first to stay closer to the projection.
  for (const double step : {1e-9, 1e-7}) {
    if (detail::RectFits(ox + step * nx, oy + step * ny, halfWidth, halfHeight, polygon, margin, q,
                         false)) {
      outX = ox + step * nx;
      outY = oy + step * ny;
      return true;
    }
  }
  const ReachPoint p =
      WalkToPolygonBoundary(originX, originY, ox, oy, halfWidth, halfHeight, polygon, margin, &q);
  outX = p.first;
  outY = p.second;
  return true;
}

// Moves one axis and lets the other give way: getting the moving axis near wanted comes first, and
// staying near fixedValue second. It starts at a fitting sample, walks along the moving axis,
// tries side steps, then slides the other axis back. The pair (h, z) fits at every stage, which
// each bisection relies on.
bool ClampShiftAxisToReach(bool horizontal, double wanted, double fixedValue, double halfWidth,
                           double halfHeight, const ReachPolygon& polygon, double margin,
                           const ReachPolygon* probes, double& outX, double& outY) {
  const ReachPolygon& q = ProbesOrNone(probes);
  // Coordinates below are (moving, fixed); this maps them to the plane.
  const auto fits = [&](double moving, double fixed) {
    return horizontal
               ? detail::RectFits(moving, fixed, halfWidth, halfHeight, polygon, margin, q, false)
               : detail::RectFits(fixed, moving, halfWidth, halfHeight, polygon, margin, q, false);
  };

  const bool convex = !detail::ConvexCcw(polygon).empty();
  bool outlinedFound = false;
  double outlinedMoving = 0.0;
  double outlinedFixed = 0.0;
  if (!convex) {
    double x = 0.0;
    double y = 0.0;
    const double wx = horizontal ? wanted : fixedValue;
    const double wy = horizontal ? fixedValue : wanted;
    outlinedFound =
        detail::NearestOnOutlinedReach(wx, wy, halfWidth, halfHeight, polygon, margin, q, x, y);
    outlinedMoving = horizontal ? x : y;
    outlinedFixed = horizontal ? y : x;
  }
  const auto output = [&](double moving, double fixed) {
    outX = horizontal ? moving : fixed;
    outY = horizontal ? fixed : moving;
  };

  const detail::ReachBox box = detail::BuildReachBox(halfWidth, halfHeight, polygon, margin, q);
  ReachPolygon samples;
  detail::SampleReach(box, halfWidth, halfHeight, polygon, margin, q, samples);
  // No sample fits, so there is no starting point for a walk and the outline search is the sole
  // remaining source of an answer.
  if (samples.empty()) {
    if (!outlinedFound) return false;
    output(outlinedMoving, outlinedFixed);
    return true;
  }

  const ReachPoint* start = nullptr;
  double startD = 0.0;
  double startFixedD = 0.0;
  for (const ReachPoint& s : samples) {
    const double moving = horizontal ? s.first : s.second;
    const double fixed = horizontal ? s.second : s.first;
    const double d = std::abs(moving - wanted);
    const double fd = std::abs(fixed - fixedValue);
    // A whole grid line of samples shares one moving coordinate, so ties are common; the tolerance
    // recognises them despite rounding and the distance on the fixed axis decides.
    if (start == nullptr || d < startD - 1e-12 || (std::abs(d - startD) <= 1e-12 && fd < startFixedD)) {
      start = &s;
      startD = d;
      startFixedD = fd;
    }
  }
  double z = horizontal ? start->second : start->first;

  // Goes as far from a fitting position toward target as 24 halvings can tell, at the fixed
  // coordinate f. The caller must have checked that (from, f) fits, as the loop below does before
  // each call.
  const auto walk = [&](double target, double from, double f) {
    if (fits(target, f)) return target;
    double lo = 0.0;
    double hi = 1.0;
    for (int i = 0; i < 24; ++i) {
      const double mid = (lo + hi) / 2.0;
      if (fits(from + mid * (target - from), f))
        lo = mid;
      else
        hi = mid;
    }
    return from + lo * (target - from);
  };
  double h = walk(wanted, horizontal ? start->first : start->second, z);

  // Side steps on the fixed axis, taken only when they let the moving axis
  // get closer to what was asked.
  double s = (horizontal ? box.maxY - box.minY : box.maxX - box.minX) / 48.0;
  if (s > 1e-9) {
    for (int pass = 0; pass < 40 && std::abs(h - wanted) > 1e-12; ++pass) {
      bool accepted = false;
      for (const double z2 : {z + s, z - s}) {
        if (!fits(h, z2)) continue;
        const double h2 = walk(wanted, h, z2);
        // Demanding a real gain stops the search from drifting sideways on rounding noise.
        if (std::abs(h2 - wanted) < std::abs(h - wanted) - 1e-12) {
          z = z2;
          h = h2;
          accepted = true;
          break;
        }
      }
      if (!accepted) {
        s /= 2.0;
        if (s <= 1e-9) break;
      }
    }
  }

  double fixed = fixedValue;
  // The moving axis is settled now, so the fixed one goes back toward its requested value as far
  // as h allows, starting from z, which is known to fit.
  if (!fits(h, fixedValue)) {
    double lo = 0.0;
    double hi = 1.0;
    for (int i = 0; i < 24; ++i) {
      const double mid = (lo + hi) / 2.0;
      if (fits(h, z + mid * (fixedValue - z)))
        lo = mid;
      else
        hi = mid;
    }
    fixed = z + lo * (fixedValue - z);
  }

  // The sampled walk can get stuck in one part of a notched reach while the outline search sees
  // all of it. Both coordinates are taken over together, because they were tested as a pair.
  if (outlinedFound && std::abs(outlinedMoving - wanted) < std::abs(h - wanted) - 1e-12) {
    h = outlinedMoving;
    fixed = outlinedFixed;
  }
  output(h, fixed);
  return true;
}

}  // namespace kestrune
