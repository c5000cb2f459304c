// The earlier lens-shift reach (see earlier_reach.h), unchanged but for its
// namespace.
#include "earlier_reach.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace kestrune::earlier {

namespace {

const ReachPolygon& ProbesOrNone(const ReachPolygon* probes) {
  return probes != nullptr ? *probes : kNoProbes;
}

// Whether the edge a to b counts for the even-odd rule: the point's height
// lies in the edge's half-open span of heights, and the point left of it.
bool EdgeCounts(double x, double y, const ReachPoint& a, const ReachPoint& b) {
  return ((y >= a.second && y < b.second) || (y < a.second && y >= b.second)) &&
         x < a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second);
}

bool PointInside(double x, double y, const ReachPolygon& polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i)
    if (EdgeCounts(x, y, polygon[i], polygon[i + 1 < n ? i + 1 : 0])) inside = !inside;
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

// floor(t) clamped to [0, count - 1], clamped before the conversion, which
// far-off points would overflow; NaN gives 0.
int CellIndex(double t, int count) {
  if (!(t > 0.0)) return 0;
  if (t >= count - 1.0) return count - 1;
  return static_cast<int>(t);
}

// The reach made ready for many fit tests: its edges are listed per band of
// height, so a point test, and the test for edges through the picture, visit
// only the edges whose span can meet the heights asked about. Each test
// decides exactly as the loops over all edges do: the edges left out are the
// ones those loops pass over.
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
    firstBand_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      firstBand_[i] = Band(std::min(polygon[i].second, polygon[i + 1 < n ? i + 1 : 0].second));
  }

  // The cells cost about as much as a hundred fit tests near the edges:
  // they are built once a search has asked for more than that, or when one
  // is about to.
  void Warm() const {
    if (cellsTried_ || ++asked_ <= kAskedBeforeCells) return;
    WarmNow();
  }
  void WarmNow() const {
    if (cellsTried_) return;
    cellsTried_ = true;
    if (!unprepared_ && !edges_.empty()) BuildCells();
  }

  // Whether a cell decides points at (x, y): 0 outside, 1 inside, -1 when
  // the edges must be asked. A point beyond the grid lies well away from the
  // reach, so outside; a point that is not a number is left to the edges.
  int CellState(double x, double y) const {
    if (cells_.empty()) return -1;
    if (x >= cx0_ && x < cx1_ && y >= cy0_ && y < cy1_) {
      const int s = cells_[static_cast<std::size_t>(CellRow(y)) * kCells + CellColumn(x)];
      return s == kEdgeCell ? -1 : s;
    }
    return std::isnan(x) || std::isnan(y) ? -1 : 0;
  }

  // The cell column of x, or -1 beyond the grid, -2 when x is not a
  // number; RowOf likewise. StateAt then answers as CellState does.
  int ColumnOf(double x) const {
    return x >= cx0_ && x < cx1_ ? CellColumn(x) : std::isnan(x) ? -2 : -1;
  }
  int RowOf(double y) const { return y >= cy0_ && y < cy1_ ? CellRow(y) : std::isnan(y) ? -2 : -1; }
  int StateAt(int column, int row) const {
    if (column == -2 || row == -2) return -1;
    if (column == -1 || row == -1) return 0;
    const int s = cells_[static_cast<std::size_t>(row) * kCells + column];
    return s == kEdgeCell ? -1 : s;
  }

  // Whether the box lies within the grid and wholly in inside cells.
  bool BoxInside(double xmin, double xmax, double ymin, double ymax) const {
    if (!Mapped() || !(xmin >= cx0_ && xmax < cx1_ && ymin >= cy0_ && ymax < cy1_ && xmin <= xmax &&
                       ymin <= ymax))
      return false;
    return NotInside(CellColumn(xmin), CellColumn(xmax), CellRow(ymin), CellRow(ymax)) == 0;
  }

  bool Mapped() const { return !cells_.empty(); }

  // Whether some corner of the picture or of a probe copy lies in a cell
  // wholly outside the reach, so that neither test lets the picture fit.
  bool AnyCornerOutside(double cx, double cy, double hw, double hh,
                        const ReachPolygon& probes) const {
    Warm();
    if (!Mapped()) return false;
    const auto copy = [&](double x, double y) {
      return CellState(x - hw, y - hh) == 0 || CellState(x + hw, y - hh) == 0 ||
             CellState(x + hw, y + hh) == 0 || CellState(x - hw, y + hh) == 0;
    };
    if (copy(cx, cy)) return true;
    for (const ReachPoint& p : probes)
      if (copy(cx + p.first, cy + p.second)) return true;
    return false;
  }

  bool Inside(double x, double y) const {
    const int state = CellState(x, y);
    if (state >= 0) return state == 1;
    return InsideByEdges(x, y);
  }

  bool InsideInclusive(double x, double y) const {
    // A cell that decides lies well away from every edge, where the
    // tolerance of the inclusive test changes nothing.
    const int state = CellState(x, y);
    if (state >= 0) return state == 1;
    return InsideInclusiveByEdges(x, y);
  }

  bool InsideByEdges(double x, double y) const {
    if (edges_.empty() || !(y >= y0_ && y < y1_)) return false;
    const std::size_t n = polygon_.size();
    const int b = Band(y);
    bool inside = false;
    for (std::size_t k = from_[b]; k < from_[b + 1]; ++k) {
      const std::size_t i = edges_[k];
      if (EdgeCounts(x, y, polygon_[i], polygon_[i + 1 < n ? i + 1 : 0])) inside = !inside;
    }
    return inside;
  }

  bool InsideInclusiveByEdges(double x, double y) const {
    if (InsideByEdges(x, y)) return true;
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

  // Only edges whose span of heights meets the box can pass through it; each
  // is tested once, in the first band of the box that lists it.
  bool EdgeCrosses(double xmin, double xmax, double ymin, double ymax) const {
    if (edges_.empty() || ymax < y0_ || ymin > y1_) return false;
    if (Mapped() && Ordered(xmin, xmax, ymin, ymax)) {
      int c0, c1, r0, r1;
      if (!CellsOfBox(xmin, xmax, ymin, ymax, c0, c1, r0, r1)) return false;
      if (EdgeCells(c0, c1, r0, r1) == 0) return false;
    }
    const std::size_t n = polygon_.size();
    const int lo = Band(ymin);
    const int hi = Band(ymax);
    for (int b = lo; b <= hi; ++b) {
      for (std::size_t k = from_[b]; k < from_[b + 1]; ++k) {
        const std::size_t i = edges_[k];
        if (b != lo && firstBand_[i] != b) continue;
        if (EdgeThroughBox(polygon_[i], polygon_[i + 1 < n ? i + 1 : 0], xmin, xmax, ymin, ymax))
          return true;
      }
    }
    return false;
  }

  bool Fits(double cx, double cy, double halfWidth, double halfHeight, double margin,
            const ReachPolygon& probes, bool inclusive) const {
    Warm();
    if (unprepared_)
      return detail::RectFits(cx, cy, halfWidth, halfHeight, polygon_, margin, probes, inclusive);
    const double hw = halfWidth - margin;
    const double hh = halfHeight - margin;
    if (inclusive)
      return FitsWith(cx, cy, hw, hh, probes,
                      [this](double x, double y) { return InsideInclusiveByEdges(x, y); });
    return FitsWith(cx, cy, hw, hh, probes,
                    [this](double x, double y) { return InsideByEdges(x, y); });
  }

 private:
  // The rectangle test of every copy, its parts reordered: the corners of
  // all copies first, then the edges through each copy. The answer is the
  // same; most refusals come from a corner, which costs far less to test.
  // `byEdges` is the point test for corners the cells leave open.
  template <typename In>
  bool FitsWith(double cx, double cy, double hw, double hh, const ReachPolygon& probes,
                const In& byEdges) const {
    // A copy whose rectangle lies wholly in inside cells passes both parts
    // (its corners are inside, no edge comes near it); the first 64 copies
    // are marked so. The corners share two rows and two columns of cells.
    std::uint64_t held = 0;
    const auto corners = [&](double x, double y, std::size_t c) {
      if (!Mapped())
        return byEdges(x - hw, y - hh) && byEdges(x + hw, y - hh) && byEdges(x + hw, y + hh) &&
               byEdges(x - hw, y + hh);
      const int left = ColumnOf(x - hw);
      const int right = ColumnOf(x + hw);
      const int bottom = RowOf(y - hh);
      const int top = RowOf(y + hh);
      if (c < 64 && left >= 0 && right >= 0 && bottom >= 0 && top >= 0 && hw >= 0.0 &&
          hh >= 0.0 && NotInside(left, right, bottom, top) == 0) {
        held |= std::uint64_t{1} << c;
        return true;
      }
      const auto corner = [&](int column, int row, double px, double py) {
        const int state = StateAt(column, row);
        return state >= 0 ? state == 1 : byEdges(px, py);
      };
      return corner(left, bottom, x - hw, y - hh) && corner(right, bottom, x + hw, y - hh) &&
             corner(right, top, x + hw, y + hh) && corner(left, top, x - hw, y + hh);
    };
    if (!corners(cx, cy, 0)) return false;
    for (std::size_t c = 0; c < probes.size(); ++c)
      if (!corners(cx + probes[c].first, cy + probes[c].second, c + 1)) return false;
    const auto clear = [&](double x, double y, std::size_t c) {
      if (c < 64 && (held >> c & 1) != 0) return true;
      const double xmin = x - hw + 1e-9;
      const double xmax = x + hw - 1e-9;
      const double ymin = y - hh + 1e-9;
      const double ymax = y + hh - 1e-9;
      return xmax <= xmin || ymax <= ymin || !EdgeCrosses(xmin, xmax, ymin, ymax);
    };
    if (!clear(cx, cy, 0)) return false;
    for (std::size_t c = 0; c < probes.size(); ++c)
      if (!clear(cx + probes[c].first, cy + probes[c].second, c + 1)) return false;
    return true;
  }

 public:
  // One row of centres at height cy: the reach's crossings at each corner
  // height of each copy, and the edges whose heights meet each copy, found
  // once for the row. FitsInRow then decides as Fits does (not inclusive).
  struct Row {
    std::vector<double> crossings;  // x of each edge counted, per corner height
    std::vector<std::size_t> crossingsFrom;
    std::vector<std::size_t> edges;  // per copy
    std::vector<std::size_t> edgesFrom;
    std::vector<char> flat;  // per copy: no room for an edge to pass
    std::vector<double> ymin, ymax;
  };

  bool Prepared() const { return !unprepared_; }

  void PrepareRow(double cy, double halfHeight, double margin, const ReachPolygon& probes,
                  Row& row) const {
    const double hh = halfHeight - margin;
    const std::size_t n = polygon_.size();
    row.crossings.clear();
    row.crossingsFrom.assign(1, 0);
    row.edges.clear();
    row.edgesFrom.assign(1, 0);
    row.flat.clear();
    row.ymin.clear();
    row.ymax.clear();
    const auto height = [&](double y) {
      if (!edges_.empty())
        for (std::size_t i = 0; i < n; ++i) {
          const ReachPoint& a = polygon_[i];
          const ReachPoint& b = polygon_[i + 1 < n ? i + 1 : 0];
          if ((y >= a.second && y < b.second) || (y < a.second && y >= b.second))
            row.crossings.push_back(a.first + (y - a.second) * (b.first - a.first) /
                                                  (b.second - a.second));
        }
      row.crossingsFrom.push_back(row.crossings.size());
    };
    const auto copy = [&](double y) {
      height(y - hh);
      height(y + hh);
      const double ymin = y - hh + 1e-9;
      const double ymax = y + hh - 1e-9;
      row.ymin.push_back(ymin);
      row.ymax.push_back(ymax);
      row.flat.push_back(ymax <= ymin);
      if (!edges_.empty())
        for (std::size_t i = 0; i < n; ++i) {
          const ReachPoint& a = polygon_[i];
          const ReachPoint& b = polygon_[i + 1 < n ? i + 1 : 0];
          if (!(std::max(a.second, b.second) < ymin || std::min(a.second, b.second) > ymax))
            row.edges.push_back(i);
        }
      row.edgesFrom.push_back(row.edges.size());
    };
    copy(cy);
    for (const ReachPoint& p : probes) copy(cy + p.second);
  }

  bool FitsInRow(double cx, double halfWidth, double margin, const ReachPolygon& probes,
                 const Row& row) const {
    const double hw = halfWidth - margin;
    const std::size_t n = polygon_.size();
    const auto inside = [&](double x, std::size_t h) {
      bool in = false;
      for (std::size_t k = row.crossingsFrom[h]; k < row.crossingsFrom[h + 1]; ++k)
        if (x < row.crossings[k]) in = !in;
      return in;
    };
    const auto corners = [&](double x, std::size_t c) {
      return inside(x - hw, 2 * c) && inside(x + hw, 2 * c) && inside(x + hw, 2 * c + 1) &&
             inside(x - hw, 2 * c + 1);
    };
    if (!corners(cx, 0)) return false;
    for (std::size_t c = 0; c < probes.size(); ++c)
      if (!corners(cx + probes[c].first, c + 1)) return false;
    const auto clear = [&](double x, std::size_t c) {
      const double xmin = x - hw + 1e-9;
      const double xmax = x + hw - 1e-9;
      if (xmax <= xmin || row.flat[c]) return true;
      for (std::size_t k = row.edgesFrom[c]; k < row.edgesFrom[c + 1]; ++k) {
        const std::size_t i = row.edges[k];
        if (EdgeThroughBox(polygon_[i], polygon_[i + 1 < n ? i + 1 : 0], xmin, xmax, row.ymin[c],
                           row.ymax[c]))
          return false;
      }
      return true;
    };
    if (!clear(cx, 0)) return false;
    for (std::size_t c = 0; c < probes.size(); ++c)
      if (!clear(cx + probes[c].first, c + 1)) return false;
    return true;
  }

 private:
  int Band(double y) const { return CellIndex((y - y0_) / bandHeight_, bands_); }

  // The cells: a grid over the reach's bounds, widened by twice `pad`. A
  // cell is an edge cell when some edge comes within twice `pad` of it;
  // every other cell lies more than `pad` from all edges, so that no
  // rounding moves a point of it across one: all its points answer the
  // point tests as its centre does. `pad` is far above any rounding and
  // above the inclusive test's tolerance.
  static constexpr int kCells = 64;
  static constexpr char kEdgeCell = 2;
  static constexpr int kAskedBeforeCells = 128;

  void BuildCells() const {
    const std::size_t n = polygon_.size();
    double x0 = polygon_[0].first, x1 = x0, extent = 0.0;
    for (const ReachPoint& p : polygon_) {
      x0 = std::min(x0, p.first);
      x1 = std::max(x1, p.first);
      extent = std::max({extent, std::abs(p.first), std::abs(p.second)});
    }
    const double pad = 1e-7 * (1.0 + extent);
    cx0_ = x0 - 2.0 * pad;
    cx1_ = x1 + 2.0 * pad;
    cy0_ = y0_ - 2.0 * pad;
    cy1_ = y1_ + 2.0 * pad;
    cellW_ = (cx1_ - cx0_) / kCells;
    cellH_ = (cy1_ - cy0_) / kCells;
    if (!(y1_ > y0_ && x1 > x0 && std::isfinite(cellW_) && std::isfinite(cellH_) &&
          cellW_ > 4.0 * pad && cellH_ > 4.0 * pad))
      return;
    perCellW_ = 1.0 / cellW_;
    perCellH_ = 1.0 / cellH_;
    cells_.assign(static_cast<std::size_t>(kCells) * kCells, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const ReachPoint& a = polygon_[i];
      const ReachPoint& b = polygon_[i + 1 < n ? i + 1 : 0];
      const double ex0 = std::min(a.first, b.first), ex1 = std::max(a.first, b.first);
      const double ey0 = std::min(a.second, b.second), ey1 = std::max(a.second, b.second);
      // A nearly level edge whose run over rise is too large for a double
      // marks its whole width in every row it meets.
      const double slope = a.second != b.second ? (b.first - a.first) / (b.second - a.second) : 0.0;
      const bool sloped = a.second != b.second && std::isfinite(slope);
      for (int r = CellRow(ey0 - 2.0 * pad); r <= CellRow(ey1 + 2.0 * pad); ++r) {
        // The part of the edge within the row's heights, widened.
        double xa = ex0, xb = ex1;
        if (sloped) {
          const double ya = std::max(ey0, cy0_ + r * cellH_ - 2.0 * pad);
          const double yb = std::min(ey1, cy0_ + (r + 1) * cellH_ + 2.0 * pad);
          if (ya > yb) continue;
          const double pa = a.first + (ya - a.second) * slope;
          const double pb = a.first + (yb - a.second) * slope;
          xa = std::clamp(std::min(pa, pb), ex0, ex1);
          xb = std::clamp(std::max(pa, pb), ex0, ex1);
        }
        for (int c = CellColumn(xa - 2.0 * pad); c <= CellColumn(xb + 2.0 * pad); ++c)
          cells_[static_cast<std::size_t>(r) * kCells + c] = kEdgeCell;
      }
    }
    // The other cells by the even-odd rule at their centres, one row's
    // crossings found once, among the edges of the row's band as Inside
    // finds them.
    std::vector<double> crossings;
    for (int r = 0; r < kCells; ++r) {
      const double y = cy0_ + (r + 0.5) * cellH_;
      crossings.clear();
      if (y >= y0_ && y < y1_) {
        const int band = Band(y);
        for (std::size_t k = from_[band]; k < from_[band + 1]; ++k) {
          const ReachPoint& a = polygon_[edges_[k]];
          const ReachPoint& b = polygon_[edges_[k] + 1 < n ? edges_[k] + 1 : 0];
          if ((y >= a.second && y < b.second) || (y < a.second && y >= b.second))
            crossings.push_back(a.first + (y - a.second) * (b.first - a.first) /
                                              (b.second - a.second));
        }
      }
      std::sort(crossings.begin(), crossings.end());
      // A run of cells between edge cells lies on one side of every edge:
      // its first cell's centre decides it.
      std::size_t passed = 0;  // crossings at or left of the centre
      char side = 0;
      bool inRun = false;
      for (int c = 0; c < kCells; ++c) {
        char& cell = cells_[static_cast<std::size_t>(r) * kCells + c];
        if (cell == kEdgeCell) {
          inRun = false;
          continue;
        }
        if (!inRun) {
          const double x = cx0_ + (c + 0.5) * cellW_;
          while (passed < crossings.size() && !(x < crossings[passed])) ++passed;
          side = static_cast<char>((crossings.size() - passed) % 2);
          inRun = true;
        }
        cell = side;
      }
    }
    // Both counts in one sum: edge cells in the low half, cells not wholly
    // inside in the high half; neither exceeds the number of cells.
    constexpr std::size_t kStride = kCells + 1;
    sums_.assign(kStride * kStride, 0);
    for (std::size_t r = 0; r < static_cast<std::size_t>(kCells); ++r) {
      std::uint32_t run = 0;
      for (std::size_t c = 0; c < static_cast<std::size_t>(kCells); ++c) {
        const char cell = cells_[r * kCells + c];
        run += (cell == kEdgeCell ? 1u : 0u) + (cell != 1 ? 1u << 16 : 0u);
        sums_[(r + 1) * kStride + c + 1] = sums_[r * kStride + c + 1] + run;
      }
    }
  }

  // Any rounding of these is far below `pad`.
  int CellColumn(double x) const { return CellIndex((x - cx0_) * perCellW_, kCells); }
  int CellRow(double y) const { return CellIndex((y - cy0_) * perCellH_, kCells); }

  static bool Ordered(double xmin, double xmax, double ymin, double ymax) {
    return xmin <= xmax && ymin <= ymax;
  }

  // The cells a box meets; false when it meets none (or is not ordered).
  bool CellsOfBox(double xmin, double xmax, double ymin, double ymax, int& c0, int& c1, int& r0,
                  int& r1) const {
    if (cells_.empty() || !Ordered(xmin, xmax, ymin, ymax) || xmax < cx0_ || xmin >= cx1_ ||
        ymax < cy0_ || ymin >= cy1_)
      return false;
    c0 = CellColumn(xmin);
    c1 = CellColumn(xmax);
    r0 = CellRow(ymin);
    r1 = CellRow(ymax);
    return true;
  }

  // Sums over a rectangle of cells, in unsigned arithmetic, whose wrapping
  // cancels out since each half of the result is in range.
  std::uint32_t Count(int c0, int c1, int r0, int r1) const {
    const auto at = [&](int r, int c) {
      return sums_[static_cast<std::size_t>(r) * (kCells + 1) + static_cast<std::size_t>(c)];
    };
    return at(r1 + 1, c1 + 1) - at(r0, c1 + 1) - at(r1 + 1, c0) + at(r0, c0);
  }
  std::uint32_t EdgeCells(int c0, int c1, int r0, int r1) const {
    return Count(c0, c1, r0, r1) & 0xffffu;
  }
  std::uint32_t NotInside(int c0, int c1, int r0, int r1) const {
    return Count(c0, c1, r0, r1) >> 16;
  }

  const ReachPolygon& polygon_;
  bool unprepared_ = false;
  double y0_ = 0.0;
  double y1_ = 0.0;
  int bands_ = 1;
  double bandHeight_ = 1.0;
  std::vector<std::size_t> from_;
  std::vector<std::size_t> edges_;
  std::vector<int> firstBand_;  // of each edge
  // Built on demand by const members: a made-ready reach serves one call.
  mutable int asked_ = 0;
  mutable bool cellsTried_ = false;
  mutable double cx0_ = 0.0, cx1_ = 0.0, cy0_ = 0.0, cy1_ = 0.0;
  mutable double cellW_ = 1.0, cellH_ = 1.0;
  mutable double perCellW_ = 1.0, perCellH_ = 1.0;
  mutable std::vector<char> cells_;  // 0 outside, 1 inside, or an edge cell; empty when not built
  mutable std::vector<std::uint32_t> sums_;  // over the rectangles from the origin
};

// The candidates of the outlined search: on the reach edges moved so that a
// corner of the picture or of a probe copy runs along them, and on the lines
// of centres at which a reach vertex touches a side, each segment's point
// nearest to the wanted point and each crossing of a segment g with a later
// segment h. The first candidate, nearest first, at which the picture fits
// is the answer.
//
// Built in full that is up to hundreds of thousands of points per drag event
// on a 32-point reach with four probes. Instead, segments are expanded
// nearest first, and a candidate is tested as soon as no unexpanded segment
// can offer a nearer one. Every candidate found is the point the full list
// holds, and the one accepted is the one the full sort would reach first
// (up to the order of equal distances, which is free).
//
// A crossing lies within `allowance_` of both its segments, so it can only
// be nearer than the later-expanded of the two by that much; such pairs are
// found through a grid that holds the segments expanded so far, where
// segments that cross share a cell. The crossing of a nearly parallel pair
// is computed to lie on g but may lie anywhere along h, so those pairs are
// formed when g is expanded, its partners found by walking the segments in
// order of direction. No list grows with the number of pairs: a drag event
// would otherwise take and hand back hundreds of kilobytes each time.
//
// One set is kept per thread and prepared afresh for each search, so that
// its lists keep their capacity from one drag event to the next.
class OutlineCandidates {
 public:
  void Prepare(double wantX, double wantY, double hw, double hh, const ReachPolygon& polygon,
               const ReachPolygon& probes) {
    wantX_ = wantX;
    wantY_ = wantY;
    segs_.clear();
    heap_.clear();
    byAngle_.clear();
    entries_.clear();
    segs_.reserve(8 * polygon.size() * (probes.size() + 1));
    AddSegments(hw, hh, polygon, 0.0, 0.0);
    for (const ReachPoint& p : probes) AddSegments(hw, hh, polygon, p.first, p.second);
    MeasureSegments();
    SortByDirection();
    PrepareGrid();
  }

  // The nearest candidate that `fits` accepts; `worthKeeping` drops
  // candidates outside the box (minX, maxX, minY, maxY) before they are
  // queued. A segment whose bounds, widened by the allowance, miss the box
  // is not expanded: its own candidate and its crossings with segments that
  // are not nearly parallel to it lie within those bounds, and the crossings
  // it would form with later nearly parallel ones lie on it; all of them
  // would be dropped.
  template <typename Keep, typename Fits>
  bool NearestAccepted(const double (&box)[4], const Keep& worthKeeping, const Fits& fits,
                       double& x, double& y) {
    const auto candAfter = [](const Cand& a, const Cand& b) { return a.d2 > b.d2; };
    const auto pendingAfter = [](const Pending& a, const Pending& b) {
      return a.bound2 > b.bound2;
    };
    std::make_heap(pending_.begin(), pending_.end(), pendingAfter);
    heap_.reserve(segs_.size());
    const auto push = [&](const Cand& c) {
      if (!worthKeeping(c.x, c.y)) return;
      heap_.push_back(c);
      std::push_heap(heap_.begin(), heap_.end(), candAfter);
    };
    while (true) {
      const double limit2 =
          pending_.empty() ? std::numeric_limits<double>::infinity() : pending_.front().bound2;
      while (!heap_.empty() && heap_.front().d2 <= limit2) {
        std::pop_heap(heap_.begin(), heap_.end(), candAfter);
        const Cand c = heap_.back();
        heap_.pop_back();
        if (fits(c.x, c.y)) {
          x = c.x;
          y = c.y;
          return true;
        }
      }
      if (pending_.empty()) return false;
      std::pop_heap(pending_.begin(), pending_.end(), pendingAfter);
      const Index k = pending_.back().seg;
      pending_.pop_back();
      const Seg& g = segs_[k];
      if (std::max(g.x1, g.x1 + g.dx) + allowance_ < box[0] ||
          std::min(g.x1, g.x1 + g.dx) - allowance_ > box[1] ||
          std::max(g.y1, g.y1 + g.dy) + allowance_ < box[2] ||
          std::min(g.y1, g.y1 + g.dy) - allowance_ > box[3])
        continue;
      Expand(k, push);
    }
  }

 private:
  struct Seg {
    double x1, y1, dx, dy;
  };
  struct Cand {
    double d2, x, y;
  };
  // Segment numbers; 8 per reach point and probe copy stay far below its
  // range.
  using Index = std::uint32_t;
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  struct Pending {
    double bound2;  // no candidate of the segment is nearer
    Index seg;
  };
  // Single precision is ample to find neighbours within the walk's window,
  // and halves the list.
  struct Direction {
    float angle;
    Index seg;
  };
  struct CellEntry {
    Index seg;
    Index next;  // the entry below it in its cell, or kNone
  };
  struct CellRange {
    int c0, c1, r0, r1;
  };
  static constexpr double kNearlyParallel = 1e-4;  // |sin| of the angle between segments

  void AddSegments(double hw, double hh, const ReachPolygon& polygon, double px, double py) {
    const std::size_t n = polygon.size();
    const auto add = [&](double x1, double y1, double x2, double y2) {
      segs_.push_back({x1, y1, x2 - x1, y2 - y1});
    };
    for (std::size_t i = 0; i < n; ++i) {
      const ReachPoint& v = polygon[i];
      const ReachPoint& w = polygon[(i + 1) % n];
      const double kx[4] = {px - hw, px + hw, px + hw, px - hw};
      const double ky[4] = {py - hh, py - hh, py + hh, py + hh};
      for (int k = 0; k < 4; ++k)
        add(v.first - kx[k], v.second - ky[k], w.first - kx[k], w.second - ky[k]);
      const double vx = v.first - px;
      const double vy = v.second - py;
      add(vx + hw, vy - hh, vx + hw, vy + hh);  // right side
      add(vx - hw, vy - hh, vx - hw, vy + hh);  // left side
      add(vx - hw, vy + hh, vx + hw, vy + hh);  // top side
      add(vx - hw, vy - hh, vx + hw, vy - hh);  // bottom side
    }
  }

  // The bounds of all segments, the allowance, which is far above the
  // rounding of any crossing, and each segment's bound.
  void MeasureSegments() {
    const std::size_t m = segs_.size();
    x0_ = x1_ = segs_[0].x1;
    y0_ = y1_ = segs_[0].y1;
    for (const Seg& g : segs_) {
      x0_ = std::min({x0_, g.x1, g.x1 + g.dx});
      x1_ = std::max({x1_, g.x1, g.x1 + g.dx});
      y0_ = std::min({y0_, g.y1, g.y1 + g.dy});
      y1_ = std::max({y1_, g.y1, g.y1 + g.dy});
    }
    const double extent = std::max({std::abs(wantX_), std::abs(wantY_), std::abs(x0_),
                                    std::abs(x1_), std::abs(y0_), std::abs(y1_)});
    allowance_ = 1e-9 * (1.0 + extent);
    pending_.resize(m);
    for (Index g = 0; g < m; ++g) {
      const double bound = std::max(0.0, std::sqrt(Nearest(g).d2) - allowance_);
      pending_[g] = {bound * bound, g};
    }
  }

  // The segment's point nearest to the wanted point.
  Cand Nearest(Index g) const {
    const Seg& s = segs_[g];
    const double len2 = s.dx * s.dx + s.dy * s.dy;
    double t = len2 > 1e-24 ? ((wantX_ - s.x1) * s.dx + (wantY_ - s.y1) * s.dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return Candidate(s.x1 + t * s.dx, s.y1 + t * s.dy);
  }

  // Segments in order of direction, so that nearly parallel ones sit close
  // together; segments of no length have no direction and are left out.
  void SortByDirection() {
    const std::size_t m = segs_.size();
    byAngle_.reserve(m);
    for (Index g = 0; g < m; ++g) {
      if (segs_[g].dx == 0.0 && segs_[g].dy == 0.0) continue;
      double angle = std::atan2(segs_[g].dy, segs_[g].dx);
      if (angle < 0.0) angle += std::numbers::pi;
      if (angle >= std::numbers::pi) angle -= std::numbers::pi;
      byAngle_.push_back({static_cast<float>(angle), g});
    }
    SortDirections();
    const Index count = static_cast<Index>(byAngle_.size());
    place_.assign(m, count);
    for (Index i = 0; i < count; ++i) place_[byAngle_[i].seg] = i;
    // The picture's sides give long runs of exactly horizontal or vertical
    // segments, which never cross each other: a walk from one of them skips
    // its own run.
    runFirst_.resize(count);
    runEnd_.resize(count);
    const auto sameRun = [&](Index i, Index j) {
      return byAngle_[i].angle == byAngle_[j].angle && AxisAligned(byAngle_[i].seg) &&
             AxisAligned(byAngle_[j].seg);
    };
    for (Index i = 0; i < count; ++i)
      runFirst_[i] = i > 0 && sameRun(i - 1, i) ? runFirst_[i - 1] : i;
    for (Index i = count; i-- > 0;)
      runEnd_[i] = i + 1 < count && sameRun(i, i + 1) ? runEnd_[i + 1] : i + 1;
  }

  // By angle, equal angles by segment number. The list is built in segment
  // order and the angles are not negative, so a stable sort on the angle's
  // bits, byte by byte, gives that order; an angle that is not a number
  // (from a reach too large for its differences) leaves it to the
  // comparison sort.
  void SortDirections() {
    const auto byAngle = [](const Direction& a, const Direction& b) {
      return a.angle < b.angle || (a.angle == b.angle && a.seg < b.seg);
    };
    const std::size_t count = byAngle_.size();
    keys_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const float angle = byAngle_[i].angle;
      if (!(angle >= 0.0f)) {
        std::sort(byAngle_.begin(), byAngle_.end(), byAngle);
        return;
      }
      // Adding zero turns a negative zero, equal to zero, into zero.
      keys_[i] = std::bit_cast<std::uint32_t>(angle + 0.0f);
    }
    sorted_.resize(count);
    sortedKeys_.resize(count);
    for (int shift = 0; shift < 32; shift += 8) {
      std::size_t start[257] = {};
      for (std::size_t i = 0; i < count; ++i) ++start[((keys_[i] >> shift) & 0xffu) + 1];
      for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t to = start[(keys_[i] >> shift) & 0xffu]++;
        sorted_[to] = byAngle_[i];
        sortedKeys_[to] = keys_[i];
      }
      byAngle_.swap(sorted_);
      keys_.swap(sortedKeys_);
    }
  }

  bool AxisAligned(Index g) const { return segs_[g].dx == 0.0 || segs_[g].dy == 0.0; }

  // The later segments nearly parallel to g, found by walking both ways
  // from g's direction.
  template <typename Visit>
  void ForEachNearlyParallelAfter(Index g, const Visit& visit) const {
    const Index count = static_cast<Index>(byAngle_.size());
    const Index i = place_[g];
    if (i == count) return;
    const double angle = byAngle_[i].angle;
    const auto consider = [&](Index j, double apart) {
      if (apart > 2.0 * kNearlyParallel) return false;
      const Index h = byAngle_[j].seg;
      if (h > g) {
        const double c = Cross(g, h);
        if (std::abs(c) >= 1e-18 && NearlyParallel(g, h, c)) visit(h, c);
      }
      return true;
    };
    const bool aligned = AxisAligned(g);
    for (Index step = aligned ? runEnd_[i] - i : 1; step < count; ++step) {
      const bool wrapped = step >= count - i;
      const Index j = wrapped ? step - (count - i) : i + step;
      if (!consider(j, byAngle_[j].angle - angle + (wrapped ? std::numbers::pi : 0.0))) break;
    }
    for (Index step = aligned ? i - runFirst_[i] + 1 : 1; step < count; ++step) {
      const bool wrapped = step > i;
      const Index j = wrapped ? count - (step - i) : i - step;
      if (!consider(j, angle - byAngle_[j].angle + (wrapped ? std::numbers::pi : 0.0))) break;
    }
  }

  // The grid covers all segments; each expanded segment is listed in every
  // cell that its box, widened by the allowance, touches.
  void PrepareGrid() {
    const std::size_t m = segs_.size();
    // Coarse enough that a segment, often as long as the picture is wide,
    // is listed in few cells.
    cells_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(m)) / 2), 4, 64);
    x0_ -= allowance_;
    y0_ -= allowance_;
    x1_ += allowance_;
    y1_ += allowance_;
    cellW_ = x1_ > x0_ ? (x1_ - x0_) / cells_ : 1.0;
    cellH_ = y1_ > y0_ ? (y1_ - y0_) / cells_ : 1.0;
    cellTop_.assign(static_cast<std::size_t>(cells_) * cells_, kNone);
    seenBy_.assign(m, kNone);
  }

  // Queues segment k's nearest point, its crossings with the segments
  // expanded before it and with the later nearly parallel ones, then lists
  // k in the grid.
  template <typename Push>
  void Expand(Index k, const Push& push) {
    push(Nearest(k));
    double x = 0.0;
    double y = 0.0;
    const CellRange range = CellsOf(k);
    ForEachCell(range, [&](std::size_t cell) {
      for (Index e = cellTop_[cell]; e != kNone; e = entries_[e].next) {
        const Index j = entries_[e].seg;
        if (seenBy_[j] == k) continue;
        seenBy_[j] = k;
        const Index g = std::min(j, k);
        const Index h = std::max(j, k);
        const double c = Cross(g, h);
        if (!(std::abs(c) >= 1e-18) || NearlyParallel(g, h, c)) continue;
        if (Crossing(g, h, c, x, y)) push(Candidate(x, y));
      }
    });
    ForEachNearlyParallelAfter(k, [&](Index h, double c) {
      if (Crossing(k, h, c, x, y)) push(Candidate(x, y));
    });
    ForEachCell(range, [&](std::size_t cell) {
      entries_.push_back({k, cellTop_[cell]});
      cellTop_[cell] = static_cast<Index>(entries_.size() - 1);
    });
  }

  CellRange CellsOf(Index g) const {
    const Seg& s = segs_[g];
    return {Column(std::min(s.x1, s.x1 + s.dx) - allowance_),
            Column(std::max(s.x1, s.x1 + s.dx) + allowance_),
            Row(std::min(s.y1, s.y1 + s.dy) - allowance_),
            Row(std::max(s.y1, s.y1 + s.dy) + allowance_)};
  }

  double Cross(Index g, Index h) const {
    return segs_[g].dx * segs_[h].dy - segs_[g].dy * segs_[h].dx;
  }

  bool NearlyParallel(Index g, Index h, double c) const {
    const Seg& a = segs_[g];
    const Seg& b = segs_[h];
    return c * c < kNearlyParallel * kNearlyParallel * (a.dx * a.dx + a.dy * a.dy) *
                       (b.dx * b.dx + b.dy * b.dy);
  }

  // The crossing of g with a later h, formed exactly as the full list forms
  // it; c is their cross product, not below 1e-18 in size.
  bool Crossing(Index g, Index h, double c, double& x, double& y) const {
    const Seg& a = segs_[g];
    const Seg& b = segs_[h];
    const double absC = std::abs(c);
    const double ex = b.x1 - a.x1;
    const double ey = b.y1 - a.y1;
    const double tNum = ex * b.dy - ey * b.dx;
    const double uNum = ex * a.dy - ey * a.dx;
    // Clear misses are refused without dividing; the margin is far above
    // rounding, so the exact test below decides every pair it would decide.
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
  }

  Cand Candidate(double x, double y) const {
    return {(x - wantX_) * (x - wantX_) + (y - wantY_) * (y - wantY_), x, y};
  }

  int Column(double x) const { return CellIndex((x - x0_) / cellW_, cells_); }
  int Row(double y) const { return CellIndex((y - y0_) / cellH_, cells_); }
  template <typename Visit>
  void ForEachCell(const CellRange& r, const Visit& visit) const {
    for (int row = r.r0; row <= r.r1; ++row)
      for (int column = r.c0; column <= r.c1; ++column)
        visit(static_cast<std::size_t>(row) * cells_ + column);
  }

  double wantX_ = 0.0;
  double wantY_ = 0.0;
  std::vector<Seg> segs_;
  std::vector<Pending> pending_;  // a heap, nearest bound first
  std::vector<Cand> heap_;        // a heap, nearest first
  double allowance_ = 0.0;
  double x0_ = 0.0, x1_ = 0.0, y0_ = 0.0, y1_ = 0.0;
  std::vector<Direction> byAngle_;  // by angle in [0, pi)
  std::vector<Direction> sorted_;   // scratch of the sort
  std::vector<std::uint32_t> keys_, sortedKeys_;
  std::vector<Index> place_;        // of each segment in byAngle_
  std::vector<Index> runFirst_;
  std::vector<Index> runEnd_;
  int cells_ = 4;
  double cellW_ = 1.0;
  double cellH_ = 1.0;
  std::vector<Index> cellTop_;  // the last entry listed in each cell
  std::vector<CellEntry> entries_;
  std::vector<Index> seenBy_;  // the expansion that last met each segment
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

namespace {

// The sampling and the outlined search on a reach made ready by the caller,
// which may share it among several.

void SampleReady(const PreparedReach& reach, const ReachBox& box, double halfWidth,
                 double halfHeight, double margin, const ReachPolygon& probes, ReachPolygon& out) {
  out.clear();
  if (!box.valid) return;
  out.reserve(48 * 48);
  reach.WarmNow();
  const double stepX = (box.maxX - box.minX) / 48.0;
  const double stepY = (box.maxY - box.minY) / 48.0;
  // Rows are made ready only where the cells cannot answer most tests.
  const bool byRow = reach.Prepared() && !reach.Mapped();
  PreparedReach::Row row;
  for (int j = 0; j < 48; ++j) {
    const double y = box.minY + (j + 0.5) * stepY;
    if (byRow) reach.PrepareRow(y, halfHeight, margin, probes, row);
    for (int i = 0; i < 48; ++i) {
      const double x = box.minX + (i + 0.5) * stepX;
      if (byRow ? reach.FitsInRow(x, halfWidth, margin, probes, row)
                : reach.Fits(x, y, halfWidth, halfHeight, margin, probes, false))
        out.emplace_back(x, y);
    }
  }
}

}  // namespace

void SampleReach(const ReachBox& box, double halfWidth, double halfHeight,
                 const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
                 ReachPolygon& out) {
  SampleReady(PreparedReach(polygon), box, halfWidth, halfHeight, margin, probes, out);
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

  return IntersectMovedHulls(hull, corners);
}

ReachPolygon IntersectMovedHulls(const ReachPolygon& hull, const ReachPolygon& offsets) {
  ReachPolygon zone = hull;
  for (ReachPoint& p : zone) {
    p.first -= offsets[0].first;
    p.second -= offsets[0].second;
  }
  const std::size_t n = hull.size();
  for (std::size_t k = 1; k < offsets.size(); ++k) {
    const ReachPoint& o = offsets[k];
    for (std::size_t j = 0; j < n && !zone.empty(); ++j) {
      const ReachPoint& a = hull[j];
      const ReachPoint& b = hull[(j + 1) % n];
      ClipToHalfPlane(zone, a.first - o.first, a.second - o.second, b.first - o.first,
                      b.second - o.second);
    }
  }
  if (zone.size() < 3) return {};
  return zone;
}

namespace {

bool NearestOnOutlineReady(const PreparedReach& reach, double wantX, double wantY,
                           double halfWidth, double halfHeight, const ReachPolygon& polygon,
                           double margin, const ReachPolygon& probes, double& outX, double& outY) {
  if (polygon.size() < 3) return false;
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

  thread_local OutlineCandidates candidates;
  candidates.Prepare(wantX, wantY, hw, hh, polygon, probes);
  double x = 0.0;
  double y = 0.0;
  const double bounds[4] = {box.minX, box.maxX, box.minY, box.maxY};
  const bool found = candidates.NearestAccepted(
      bounds,
      [&](double cx, double cy) {
        return cx >= box.minX && cx <= box.maxX && cy >= box.minY && cy <= box.maxY;
      },
      [&](double cx, double cy) {
        return !reach.AnyCornerOutside(cx, cy, hw, hh, probes) &&
               reach.Fits(cx, cy, halfWidth, halfHeight, margin, probes, true);
      },
      x, y);
  if (!found) return false;

  // Step off the outline where the strict test may still refuse the point.
  static constexpr double kDir[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                        {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  outX = x;
  outY = y;
  for (const auto& d : kDir) {
    const double nx = x + 1e-8 * d[0];
    const double ny = y + 1e-8 * d[1];
    if (reach.Fits(nx, ny, halfWidth, halfHeight, margin, probes, false)) {
      outX = nx;
      outY = ny;
      break;
    }
  }
  return true;
}

}  // namespace

bool NearestOnOutlinedReach(double wantX, double wantY, double halfWidth, double halfHeight,
                            const ReachPolygon& polygon, double margin, const ReachPolygon& probes,
                            double& outX, double& outY) {
  return NearestOnOutlineReady(PreparedReach(polygon), wantX, wantY, halfWidth, halfHeight,
                               polygon, margin, probes, outX, outY);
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
    outlinedFound = detail::NearestOnOutlineReady(reach, wx, wy, halfWidth, halfHeight, polygon,
                                                  margin, q, x, y);
    outlinedMoving = horizontal ? x : y;
    outlinedFixed = horizontal ? y : x;
  }
  const auto output = [&](double moving, double fixed) {
    outX = horizontal ? moving : fixed;
    outY = horizontal ? fixed : moving;
  };

  const detail::ReachBox box = detail::BuildReachBox(halfWidth, halfHeight, polygon, margin, q);
  ReachPolygon samples;
  detail::SampleReady(reach, box, halfWidth, halfHeight, margin, q, samples);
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

  // A horizontal walk keeps to one row of centres, made ready once.
  PreparedReach::Row row;
  const auto walk = [&](double target, double from, double f) {
    const bool byRow = horizontal && reach.Prepared() && !reach.Mapped();
    if (byRow) reach.PrepareRow(f, halfHeight, margin, q, row);
    const auto fitsOnWalk = [&](double moving) {
      return byRow ? reach.FitsInRow(moving, halfWidth, margin, q, row) : fits(moving, f);
    };
    if (fitsOnWalk(target)) return target;
    double lo = 0.0;
    double hi = 1.0;
    for (int i = 0; i < 24; ++i) {
      const double mid = (lo + hi) / 2.0;
      if (fitsOnWalk(from + mid * (target - from)))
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

}  // namespace kestrune::earlier
