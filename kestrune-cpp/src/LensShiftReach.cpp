#include "LensShiftReach.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

const ReachPolygon& ProbesOrNone(const ReachPolygon* probes) {
  return probes != nullptr ? *probes : kNoProbes;
}

bool PointInside(double x, double y, const ReachPolygon& polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const ReachPoint& a = polygon[i];
    const ReachPoint& b = polygon[i + 1 < n ? i + 1 : 0];
    if ((y >= a.second && y < b.second) || (y < a.second && y >= b.second)) {
      if (x < a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second))
        inside = !inside;
    }
  }
  return inside;
}

// Whether (x, y) lies within 1e-9 of the edge a to b. `near`, well above
// 1e-9 plus any rounding, skips edges clearly away from the point.
bool NearEdge(double x, double y, const ReachPoint& a, const ReachPoint& b, double near) {
  if (x < std::min(a.first, b.first) - near || x > std::max(a.first, b.first) + near ||
      y < std::min(a.second, b.second) - near || y > std::max(a.second, b.second) + near)
    return false;
  const double dx = b.first - a.first;
  const double dy = b.second - a.second;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 1e-24 ? ((x - a.first) * dx + (y - a.second) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.first + t * dx - x;
  const double ey = a.second + t * dy - y;
  return ex * ex + ey * ey <= 1e-18;
}

// The plain test, or within 1e-9 of an edge.
bool PointInsideInclusive(double x, double y, const ReachPolygon& polygon) {
  if (PointInside(x, y, polygon)) return true;
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  const double near = 1e-8 * (1.0 + std::abs(x) + std::abs(y));
  for (std::size_t i = 0; i < n; ++i)
    if (NearEdge(x, y, polygon[i], polygon[i + 1 < n ? i + 1 : 0], near)) return true;
  return false;
}

// Whether the edge a to b passes through the box (Liang-Barsky).
bool EdgeThroughBox(const ReachPoint& a, const ReachPoint& b, double xmin, double xmax, double ymin,
                    double ymax) {
  // Wholly to one side of the box: the clipping below would find an empty
  // span too, so it is skipped.
  if (std::max(a.first, b.first) < xmin || std::min(a.first, b.first) > xmax ||
      std::max(a.second, b.second) < ymin || std::min(a.second, b.second) > ymax)
    return false;
  const double dx = b.first - a.first;
  const double dy = b.second - a.second;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.first - xmin, xmax - a.first, a.second - ymin, ymax - a.second};
  double u0 = 0.0;
  double u1 = 1.0;
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0) {
      if (q[k] <= 0.0) return false;
    } else if (p[k] < 0.0) {
      u0 = std::max(u0, q[k] / p[k]);
    } else {
      u1 = std::min(u1, q[k] / p[k]);
    }
  }
  return u1 - u0 > 1e-12;
}

bool EdgeCrossesBox(const ReachPolygon& polygon, double xmin, double xmax, double ymin,
                    double ymax) {
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i)
    if (EdgeThroughBox(polygon[i], polygon[i + 1 < n ? i + 1 : 0], xmin, xmax, ymin, ymax))
      return true;
  return false;
}

// The picture rectangle at one centre: four corners, then no reach edge may
// cross the slightly shrunk rectangle (that catches notches of a non-convex
// reach between the corners). `inside` is the point test, `crosses` the
// edge test.
template <typename Inside, typename Crosses>
bool RectangleInside(double cx, double cy, double hw, double hh, const Inside& inside,
                     const Crosses& crosses) {
  if (!inside(cx - hw, cy - hh) || !inside(cx + hw, cy - hh) || !inside(cx + hw, cy + hh) ||
      !inside(cx - hw, cy + hh))
    return false;
  const double xmin = cx - hw + 1e-9;
  const double xmax = cx + hw - 1e-9;
  const double ymin = cy - hh + 1e-9;
  const double ymax = cy + hh - 1e-9;
  if (xmax <= xmin || ymax <= ymin) return true;
  return !crosses(xmin, xmax, ymin, ymax);
}

// The reach made ready for many fit tests: its edges are listed per band of
// height, so a point test visits only the edges whose span can hold the
// point's height. Each test decides exactly as the loops over all edges do:
// the edges left out are the ones those loops pass over.
class PreparedReach {
 public:
  explicit PreparedReach(const ReachPolygon& polygon) : polygon_(polygon) {
    const std::size_t n = polygon.size();
    if (n < 3) return;
    for (const ReachPoint& p : polygon)
      if (!std::isfinite(p.first) || !std::isfinite(p.second)) {
        unprepared_ = true;  // tested edge by edge instead
        return;
      }
    y0_ = y1_ = polygon[0].second;
    for (const ReachPoint& p : polygon) {
      y0_ = std::min(y0_, p.second);
      y1_ = std::max(y1_, p.second);
    }
    bands_ = static_cast<int>(std::clamp<std::size_t>(n, 4, 256));
    bandHeight_ = y1_ > y0_ ? (y1_ - y0_) / bands_ : 1.0;
    from_.assign(static_cast<std::size_t>(bands_) + 1, 0);
    const auto each = [&](auto&& visit) {
      for (std::size_t i = 0; i < n; ++i) {
        const double ya = polygon[i].second;
        const double yb = polygon[i + 1 < n ? i + 1 : 0].second;
        for (int b = Band(std::min(ya, yb)); b <= Band(std::max(ya, yb)); ++b) visit(b, i);
      }
    };
    each([&](int b, std::size_t) { ++from_[static_cast<std::size_t>(b) + 1]; });
    for (std::size_t b = 1; b < from_.size(); ++b) from_[b] += from_[b - 1];
    edges_.resize(from_.back());
    std::vector<std::size_t> fill(from_.begin(), from_.end() - 1);
    each([&](int b, std::size_t i) { edges_[fill[static_cast<std::size_t>(b)]++] = i; });
  }

  bool Inside(double x, double y) const {
    if (edges_.empty() || !(y >= y0_ && y < y1_)) return false;
    const std::size_t n = polygon_.size();
    const int b = Band(y);
    bool inside = false;
    for (std::size_t k = from_[b]; k < from_[b + 1]; ++k) {
      const std::size_t i = edges_[k];
      const ReachPoint& a = polygon_[i];
      const ReachPoint& e = polygon_[i + 1 < n ? i + 1 : 0];
      if ((y >= a.second && y < e.second) || (y < a.second && y >= e.second)) {
        if (x < a.first + (y - a.second) * (e.first - a.first) / (e.second - a.second))
          inside = !inside;
      }
    }
    return inside;
  }

  bool InsideInclusive(double x, double y) const {
    if (Inside(x, y)) return true;
    if (edges_.empty()) return false;
    const double near = 1e-8 * (1.0 + std::abs(x) + std::abs(y));
    if (!(y + near >= y0_ && y - near <= y1_)) return false;
    const std::size_t n = polygon_.size();
    for (std::size_t k = from_[Band(y - near)]; k < from_[Band(y + near) + 1]; ++k) {
      const std::size_t i = edges_[k];
      if (NearEdge(x, y, polygon_[i], polygon_[i + 1 < n ? i + 1 : 0], near)) return true;
    }
    return false;
  }

  bool Fits(double cx, double cy, double halfWidth, double halfHeight, double margin,
            const ReachPolygon& probes, bool inclusive) const {
    if (unprepared_)
      return detail::RectFits(cx, cy, halfWidth, halfHeight, polygon_, margin, probes, inclusive);
    const double hw = halfWidth - margin;
    const double hh = halfHeight - margin;
    const auto plain = [this](double x, double y) { return Inside(x, y); };
    const auto loose = [this](double x, double y) { return InsideInclusive(x, y); };
    const auto crosses = [this](double x0, double x1, double y0, double y1) {
      return EdgeCrossesBox(polygon_, x0, x1, y0, y1);
    };
    const auto one = [&](double x, double y) {
      return inclusive ? RectangleInside(x, y, hw, hh, loose, crosses)
                       : RectangleInside(x, y, hw, hh, plain, crosses);
    };
    if (!one(cx, cy)) return false;
    for (const ReachPoint& p : probes)
      if (!one(cx + p.first, cy + p.second)) return false;
    return true;
  }

 private:
  // Clamped before the conversion, which far-off heights would overflow.
  int Band(double y) const {
    return static_cast<int>(std::clamp(std::floor((y - y0_) / bandHeight_), 0.0, bands_ - 1.0));
  }

  const ReachPolygon& polygon_;
  bool unprepared_ = false;
  double y0_ = 0.0;
  double y1_ = 0.0;
  int bands_ = 1;
  double bandHeight_ = 1.0;
  std::vector<std::size_t> from_;
  std::vector<std::size_t> edges_;
};

}  // namespace

namespace detail {

bool RectFits(double centreX, double centreY, double halfWidth, double halfHeight,
              const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
              bool inclusive) {
  const double hw = halfWidth - margin;
  const double hh = halfHeight - margin;
  const auto plain = [&](double x, double y) { return PointInside(x, y, polygon); };
  const auto loose = [&](double x, double y) { return PointInsideInclusive(x, y, polygon); };
  const auto crosses = [&](double x0, double x1, double y0, double y1) {
    return EdgeCrossesBox(polygon, x0, x1, y0, y1);
  };
  const auto one = [&](double x, double y) {
    return inclusive ? RectangleInside(x, y, hw, hh, loose, crosses)
                     : RectangleInside(x, y, hw, hh, plain, crosses);
  };
  if (!one(centreX, centreY)) return false;
  for (const ReachPoint& p : probes)
    if (!one(centreX + p.first, centreY + p.second)) return false;
  return true;
}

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

void SampleReach(const ReachBox& box, double halfWidth, double halfHeight,
                 const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
                 ReachPolygon& out) {
  out.clear();
  if (!box.valid) return;
  const PreparedReach reach(polygon);
  const double stepX = (box.maxX - box.minX) / 48.0;
  const double stepY = (box.maxY - box.minY) / 48.0;
  for (int j = 0; j < 48; ++j) {
    const double y = box.minY + (j + 0.5) * stepY;
    for (int i = 0; i < 48; ++i) {
      const double x = box.minX + (i + 0.5) * stepX;
      if (reach.Fits(x, y, halfWidth, halfHeight, margin, probes, false)) out.emplace_back(x, y);
    }
  }
}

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
  if (twiceArea < 0.0) std::reverse(ccw.begin(), ccw.end());
  for (std::size_t i = 0; i < n; ++i) {
    const ReachPoint& a = ccw[(i + n - 1) % n];
    const ReachPoint& b = ccw[i];
    const ReachPoint& c = ccw[(i + 1) % n];
    const double cross =
        (b.first - a.first) * (c.second - b.second) - (b.second - a.second) * (c.first - b.first);
    if (cross < -1e-9) return {};
  }
  return ccw;
}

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
    if ((si > 0.0 && sj < 0.0) || (si < 0.0 && sj > 0.0)) {
      const double f = si / (si - sj);
      out.emplace_back(pi.first + f * (pj.first - pi.first),
                       pi.second + f * (pj.second - pi.second));
    }
  }
  zone = std::move(out);
}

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
  if (zone.size() < 3) return {};
  return zone;
}

bool NearestOnOutlinedReach(double wantX, double wantY, double halfWidth, double halfHeight,
                            const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
                            double& outX, double& outY) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  const double hw = halfWidth - margin;
  const double hh = halfHeight - margin;
  // Distances that are not numbers cannot be ordered: such input holds no
  // shift.
  const auto finite = [](const ReachPolygon& points) {
    return std::all_of(points.begin(), points.end(), [](const ReachPoint& p) {
      return std::isfinite(p.first) && std::isfinite(p.second);
    });
  };
  if (!std::isfinite(wantX) || !std::isfinite(wantY) || !std::isfinite(hw) || !std::isfinite(hh) ||
      !finite(polygon) || !finite(probes))
    return false;

  // A candidate can fit only inside the admissible box, widened for the
  // inclusive test's 1e-9 tolerance; no box means nothing can fit.
  ReachBox box = BuildReachBox(halfWidth, halfHeight, polygon, margin, probes);
  constexpr double kSlack = 1e-8;
  box.minX -= kSlack;
  box.minY -= kSlack;
  box.maxX += kSlack;
  box.maxY += kSlack;
  if (!(box.minX <= box.maxX && box.minY <= box.maxY)) return false;

  // The reach edges moved so that a corner of the picture or of a probe copy
  // runs along them, and the centres at which a reach vertex touches a side.
  struct Seg {
    double x1, y1, dx, dy;
  };
  std::vector<Seg> segs;
  segs.reserve(8 * n * (probes.size() + 1));
  const auto addSeg = [&](double x1, double y1, double x2, double y2) {
    segs.push_back({x1, y1, x2 - x1, y2 - y1});
  };
  const auto addProbe = [&](double px, double py) {
    for (std::size_t i = 0; i < n; ++i) {
      const ReachPoint& v = polygon[i];
      const ReachPoint& w = polygon[(i + 1) % n];
      const double kx[4] = {px - hw, px + hw, px + hw, px - hw};
      const double ky[4] = {py - hh, py - hh, py + hh, py + hh};
      for (int k = 0; k < 4; ++k)
        addSeg(v.first - kx[k], v.second - ky[k], w.first - kx[k], w.second - ky[k]);
      const double vx = v.first - px;
      const double vy = v.second - py;
      addSeg(vx + hw, vy - hh, vx + hw, vy + hh);
      addSeg(vx - hw, vy - hh, vx - hw, vy + hh);
      addSeg(vx - hw, vy + hh, vx + hw, vy + hh);
      addSeg(vx - hw, vy - hh, vx + hw, vy - hh);
    }
  };
  addProbe(0.0, 0.0);
  for (const ReachPoint& p : probes) addProbe(p.first, p.second);
  const std::size_t m = segs.size();

  // Candidates are each segment's point nearest to the wanted point and the
  // crossings of each segment g with every later segment h, taken nearest
  // first; the first at which the picture fits (inclusive test) wins. Built
  // in full that is up to hundreds of thousands of points per drag event, so
  // segments are expanded nearest first and a candidate is tested as soon as
  // no unexpanded segment can offer a nearer one. A crossing lies within
  // `allowance` of both its segments, except for nearly parallel pairs,
  // whose computed point is only known to lie on g: those are formed with g.
  // Well-conditioned pairs are found through a grid, as only segments that
  // share a cell can cross.
  double extent = std::max(std::abs(wantX), std::abs(wantY));
  double gx0 = segs[0].x1, gx1 = gx0, gy0 = segs[0].y1, gy1 = gy0;
  for (const Seg& g : segs) {
    gx0 = std::min({gx0, g.x1, g.x1 + g.dx});
    gx1 = std::max({gx1, g.x1, g.x1 + g.dx});
    gy0 = std::min({gy0, g.y1, g.y1 + g.dy});
    gy1 = std::max({gy1, g.y1, g.y1 + g.dy});
  }
  extent = std::max({extent, std::abs(gx0), std::abs(gx1), std::abs(gy0), std::abs(gy1)});
  const double allowance = 1e-9 * (1.0 + extent);
  constexpr double kNearlyParallel = 1e-4;  // |sin| of the angle between the segments

  const auto cross = [&](std::size_t g, std::size_t h) {
    return segs[g].dx * segs[h].dy - segs[g].dy * segs[h].dx;
  };
  const auto nearlyParallel = [&](std::size_t g, std::size_t h, double c) {
    const Seg& a = segs[g];
    const Seg& b = segs[h];
    return c * c < kNearlyParallel * kNearlyParallel * (a.dx * a.dx + a.dy * a.dy) *
                       (b.dx * b.dx + b.dy * b.dy);
  };
  // The crossing of g with a later h, as the full search forms it.
  const auto crossing = [&](std::size_t g, std::size_t h, double c, double& x, double& y) {
    const Seg& a = segs[g];
    const Seg& b = segs[h];
    const double absC = std::abs(c);
    const double ex = b.x1 - a.x1;
    const double ey = b.y1 - a.y1;
    const double tNum = ex * b.dy - ey * b.dx;
    const double uNum = ex * a.dy - ey * a.dx;
    // Refuse clear misses without dividing; the margin is far above
    // rounding, so the exact test decides every pair it would have decided.
    const double tScaled = c > 0.0 ? tNum : -tNum;
    const double uScaled = c > 0.0 ? uNum : -uNum;
    if (tScaled < -1e-9 * absC || tScaled > (1.0 + 1e-9) * absC || uScaled < -1e-9 * absC ||
        uScaled > (1.0 + 1e-9) * absC)
      return false;
    const double t = tNum / c;
    const double u = uNum / c;
    if (t < -1e-12 || t > 1.000000000001 || u < -1e-12 || u > 1.000000000001) return false;
    x = a.x1 + t * a.dx;
    y = a.y1 + t * a.dy;
    return true;
  };

  struct Cand {
    double d2, x, y;
  };
  struct Pending {
    double bound2;
    std::size_t seg;
  };
  std::vector<Cand> nearest(m);
  std::vector<Pending> pending(m);
  for (std::size_t g = 0; g < m; ++g) {
    const Seg& s = segs[g];
    const double len2 = s.dx * s.dx + s.dy * s.dy;
    double t = len2 > 1e-24 ? ((wantX - s.x1) * s.dx + (wantY - s.y1) * s.dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double x = s.x1 + t * s.dx;
    const double y = s.y1 + t * s.dy;
    const double d2 = (x - wantX) * (x - wantX) + (y - wantY) * (y - wantY);
    nearest[g] = {d2, x, y};
    const double bound = std::max(0.0, std::sqrt(d2) - allowance);
    pending[g] = {bound * bound, g};
  }

  // Nearly parallel pairs, found by direction angle, listed under their
  // first segment.
  std::vector<std::pair<double, std::size_t>> byAngle;
  byAngle.reserve(m);
  for (std::size_t g = 0; g < m; ++g) {
    if (segs[g].dx == 0.0 && segs[g].dy == 0.0) continue;
    double angle = std::atan2(segs[g].dy, segs[g].dx);
    if (angle < 0.0) angle += std::numbers::pi;
    if (angle >= std::numbers::pi) angle -= std::numbers::pi;
    byAngle.emplace_back(angle, g);
  }
  std::sort(byAngle.begin(), byAngle.end());
  // The picture's sides give long runs of exactly horizontal or vertical
  // segments, which never cross each other: the walk skips over its own run.
  const auto axisAligned = [&](std::size_t g) { return segs[g].dx == 0.0 || segs[g].dy == 0.0; };
  std::vector<std::size_t> runEnd(byAngle.size());
  for (std::size_t i = byAngle.size(); i-- > 0;)
    runEnd[i] = i + 1 < byAngle.size() && byAngle[i + 1].first == byAngle[i].first &&
                        axisAligned(byAngle[i].second) && axisAligned(byAngle[i + 1].second)
                    ? runEnd[i + 1]
                    : i + 1;
  std::vector<std::pair<std::size_t, std::size_t>> parallelPairs;
  for (std::size_t i = 0; i < byAngle.size(); ++i) {
    const std::size_t first = axisAligned(byAngle[i].second) ? runEnd[i] - i : 1;
    for (std::size_t step = first; step < byAngle.size(); ++step) {
      const bool wrapped = i + step >= byAngle.size();
      const std::size_t j = wrapped ? i + step - byAngle.size() : i + step;
      double apart = byAngle[j].first - byAngle[i].first;
      if (wrapped) apart += std::numbers::pi;
      if (apart > 2.0 * kNearlyParallel) break;
      const std::size_t g = std::min(byAngle[i].second, byAngle[j].second);
      const std::size_t h = std::max(byAngle[i].second, byAngle[j].second);
      const double c = cross(g, h);
      if (std::abs(c) >= 1e-18 && nearlyParallel(g, h, c)) parallelPairs.emplace_back(g, h);
    }
  }
  // Listed by first segment (a counting sort); a pair met twice only repeats
  // a candidate.
  std::vector<std::size_t> parallelFrom(m + 1, 0);
  for (const auto& pair : parallelPairs) ++parallelFrom[pair.first + 1];
  for (std::size_t g = 0; g < m; ++g) parallelFrom[g + 1] += parallelFrom[g];
  std::vector<std::size_t> parallelTo(parallelPairs.size());
  {
    std::vector<std::size_t> fill(parallelFrom.begin(), parallelFrom.end() - 1);
    for (const auto& pair : parallelPairs) parallelTo[fill[pair.first]++] = pair.second;
  }

  // The grid: each segment is listed in every cell its box, widened by the
  // allowance, touches.
  const int cells = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(m))), 4, 64);
  gx0 -= allowance;
  gy0 -= allowance;
  gx1 += allowance;
  gy1 += allowance;
  const double cellW = gx1 > gx0 ? (gx1 - gx0) / cells : 1.0;
  const double cellH = gy1 > gy0 ? (gy1 - gy0) / cells : 1.0;
  const auto column = [&](double x) {
    return static_cast<int>(std::clamp(std::floor((x - gx0) / cellW), 0.0, cells - 1.0));
  };
  const auto row = [&](double y) {
    return static_cast<int>(std::clamp(std::floor((y - gy0) / cellH), 0.0, cells - 1.0));
  };
  struct CellRange {
    int c0, c1, r0, r1;
  };
  std::vector<CellRange> ranges(m);
  std::vector<std::size_t> cellFrom(static_cast<std::size_t>(cells) * cells + 1, 0);
  for (std::size_t g = 0; g < m; ++g) {
    const Seg& s = segs[g];
    CellRange& r = ranges[g];
    r.c0 = column(std::min(s.x1, s.x1 + s.dx) - allowance);
    r.c1 = column(std::max(s.x1, s.x1 + s.dx) + allowance);
    r.r0 = row(std::min(s.y1, s.y1 + s.dy) - allowance);
    r.r1 = row(std::max(s.y1, s.y1 + s.dy) + allowance);
    for (int rr = r.r0; rr <= r.r1; ++rr)
      for (int cc = r.c0; cc <= r.c1; ++cc)
        ++cellFrom[static_cast<std::size_t>(rr) * cells + cc + 1];
  }
  for (std::size_t i = 1; i < cellFrom.size(); ++i) cellFrom[i] += cellFrom[i - 1];
  std::vector<std::size_t> cellSegs(cellFrom.back());
  {
    std::vector<std::size_t> fill(cellFrom.begin(), cellFrom.end() - 1);
    for (std::size_t g = 0; g < m; ++g)
      for (int rr = ranges[g].r0; rr <= ranges[g].r1; ++rr)
        for (int cc = ranges[g].c0; cc <= ranges[g].c1; ++cc)
          cellSegs[fill[static_cast<std::size_t>(rr) * cells + cc]++] = g;
  }

  const auto candAfter = [](const Cand& a, const Cand& b) { return a.d2 > b.d2; };
  const auto pendingAfter = [](const Pending& a, const Pending& b) { return a.bound2 > b.bound2; };
  std::make_heap(pending.begin(), pending.end(), pendingAfter);
  std::vector<Cand> heap;
  heap.reserve(4 * m);
  // Candidates outside the box cannot fit and are not kept.
  const auto push = [&](const Cand& c) {
    if (c.x < box.minX || c.x > box.maxX || c.y < box.minY || c.y > box.maxY) return;
    heap.push_back(c);
    std::push_heap(heap.begin(), heap.end(), candAfter);
  };
  const auto pushPoint = [&](double x, double y) {
    push({(x - wantX) * (x - wantX) + (y - wantY) * (y - wantY), x, y});
  };

  const PreparedReach reach(polygon);
  std::vector<char> expanded(m, 0);
  std::vector<std::size_t> seenBy(m, m);
  bool found = false;
  Cand best{};
  while (!found) {
    const double limit2 =
        pending.empty() ? std::numeric_limits<double>::infinity() : pending.front().bound2;
    while (!heap.empty() && heap.front().d2 <= limit2) {
      std::pop_heap(heap.begin(), heap.end(), candAfter);
      const Cand c = heap.back();
      heap.pop_back();
      if (reach.Fits(c.x, c.y, halfWidth, halfHeight, margin, probes, true)) {
        best = c;
        found = true;
        break;
      }
    }
    if (found || pending.empty()) break;

    std::pop_heap(pending.begin(), pending.end(), pendingAfter);
    const std::size_t k = pending.back().seg;
    pending.pop_back();
    push(nearest[k]);
    double x = 0.0;
    double y = 0.0;
    const CellRange& r = ranges[k];
    for (int rr = r.r0; rr <= r.r1; ++rr) {
      for (int cc = r.c0; cc <= r.c1; ++cc) {
        const std::size_t cell = static_cast<std::size_t>(rr) * cells + cc;
        for (std::size_t i = cellFrom[cell]; i < cellFrom[cell + 1]; ++i) {
          const std::size_t j = cellSegs[i];
          if (!expanded[j] || seenBy[j] == k) continue;
          seenBy[j] = k;
          const std::size_t g = std::min(j, k);
          const std::size_t h = std::max(j, k);
          const double c = cross(g, h);
          if (!(std::abs(c) >= 1e-18) || nearlyParallel(g, h, c)) continue;
          if (crossing(g, h, c, x, y)) pushPoint(x, y);
        }
      }
    }
    for (std::size_t i = parallelFrom[k]; i < parallelFrom[k + 1]; ++i) {
      const std::size_t h = parallelTo[i];
      if (crossing(k, h, cross(k, h), x, y)) pushPoint(x, y);
    }
    expanded[k] = 1;
  }
  if (!found) return false;

  // Step off the outline where the strict test may still refuse the point.
  static constexpr double kDir[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                        {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  outX = best.x;
  outY = best.y;
  for (const auto& d : kDir) {
    const double nx = best.x + 1e-8 * d[0];
    const double ny = best.y + 1e-8 * d[1];
    if (reach.Fits(nx, ny, halfWidth, halfHeight, margin, probes, false)) {
      outX = nx;
      outY = ny;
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

bool ResolveShiftWalkOrigin(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                            double margin, const ReachPolygon* probes, double& outX, double& outY) {
  const ReachPolygon& q = ProbesOrNone(probes);
  double gx = 0.0;
  double gy = 0.0;
  if (!q.empty()) {
    for (const ReachPoint& p : q) {
      gx += p.first;
      gy += p.second;
    }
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

bool IsConvexPolygon(const ReachPolygon& polygon) { return !detail::ConvexCcw(polygon).empty(); }

void ShiftReachExtent(double halfWidth, double halfHeight, const ReachPolygon& polygon,
                      double margin, const ReachPolygon* probes, double& outWidth,
                      double& outHeight) {
  const detail::ReachBox box =
      detail::BuildReachBox(halfWidth, halfHeight, polygon, margin, ProbesOrNone(probes));
  outWidth = box.valid ? box.maxX - box.minX : 0.0;
  outHeight = box.valid ? box.maxY - box.minY : 0.0;
}

double ShiftDisplayScale(bool horizontal, double widthPx, double heightPx) {
  if (horizontal) return 2.0;
  return widthPx > 0.0 && heightPx > 0.0 ? 2.0 * widthPx / heightPx : 1.0;
}

namespace {

// Whole steps of q toward zero, where q within 0.005 below the next step
// reaches it. NaN falls to the ceiling branch.
double SnapSteps(double q) { return q >= 0.0 ? std::floor(q + 0.005) : std::ceil(q - 0.005); }

}  // namespace

double TruncShiftTowardZero(double value, double step) {
  if (step <= 1e-12) return value;
  return SnapSteps(value / step) * step;
}

double ShiftToDisplayFraction(double shift, bool horizontal, double widthPx, double heightPx) {
  return SnapSteps(shift * ShiftDisplayScale(horizontal, widthPx, heightPx) / 0.0001) * 0.0001;
}

double ShiftToDisplayPercent(double shift, bool horizontal, double widthPx, double heightPx) {
  return ShiftToDisplayFraction(shift, horizontal, widthPx, heightPx) * 100.0;
}

bool NearestHoldableShift(double wantX, double wantY, double halfWidth, double halfHeight,
                          const ReachPolygon& polygon, double margin, const ReachPolygon* probes,
                          double& outX, double& outY) {
  const ReachPolygon& q = ProbesOrNone(probes);
  // A wanted shift that is not a number has no nearest holdable shift; the
  // walks would answer one that is not a number either.
  if (!std::isfinite(wantX) || !std::isfinite(wantY)) return false;
  if (detail::RectFits(wantX, wantY, halfWidth, halfHeight, polygon, margin, q, false)) {
    outX = wantX;
    outY = wantY;
    return true;
  }
  ReachPolygon zone;
  if (!detail::ConvexCcw(polygon).empty())
    zone = detail::BuildReachZone(halfWidth, halfHeight, polygon, margin, q);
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

bool ClampShiftAxisToReach(bool horizontal, double wanted, double fixedValue, double halfWidth,
                           double halfHeight, const ReachPolygon& polygon, double margin,
                           const ReachPolygon* probes, double& outX, double& outY) {
  const ReachPolygon& q = ProbesOrNone(probes);
  if (!std::isfinite(wanted) || !std::isfinite(fixedValue)) return false;
  // Coordinates below are (moving, fixed); this maps them to the plane.
  const PreparedReach reach(polygon);
  const auto fits = [&](double moving, double fixed) {
    return horizontal ? reach.Fits(moving, fixed, halfWidth, halfHeight, margin, q, false)
                      : reach.Fits(fixed, moving, halfWidth, halfHeight, margin, q, false);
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
    if (start == nullptr || d < startD - 1e-12 ||
        (std::abs(d - startD) <= 1e-12 && fd < startFixedD)) {
      start = &s;
      startD = d;
      startFixedD = fd;
    }
  }
  double z = horizontal ? start->second : start->first;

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

  if (outlinedFound && std::abs(outlinedMoving - wanted) < std::abs(h - wanted) - 1e-12) {
    h = outlinedMoving;
    fixed = outlinedFixed;
  }
  output(h, fixed);
  return true;
}

}  // namespace kestrune
