#include "Mire.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune::mire {
namespace {

// Rounding half away from zero and flooring without a library call: the card
// rounds several times per pixel. Values of 2^52 and more are already whole.
constexpr double kWhole = 0x1p52;

inline double RoundHalfAway(double v) {
  if (!(std::fabs(v) < kWhole)) return v;
  const double t = static_cast<double>(static_cast<int64_t>(v));
  const double f = v - t;
  return f >= 0.5 ? t + 1 : (f <= -0.5 ? t - 1 : t);
}

inline double Floor(double v) {
  if (!(std::fabs(v) < kWhole)) return v;
  const double t = static_cast<double>(static_cast<int64_t>(v));
  return t > v ? t - 1 : t;
}

// Clamp to [0, 1]; NaN counts as 0 so that a bad value never reaches a byte.
inline double Clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// lerp(c, target, a). A zero weight leaves the colour exactly as it was, so
// skipping it changes nothing.
inline void Blend(Rgb& c, const Rgb& target, double a) {
  if (a > 0) {
    c.r += (target.r - c.r) * a;
    c.g += (target.g - c.g) * a;
    c.b += (target.b - c.b) * a;
  }
}

inline uint8_t ToByte(double v) {
  return v > 0 ? static_cast<uint8_t>(static_cast<int>(std::min(v, 1.0) * 255 + 0.5)) : 0;
}

// Larger of two band widths; a NaN band never holds, so it is ignored.
inline double MaxBand(double a, double b) { return b > a ? b : a; }

// What every pixel of one card shares, derived once from the parameters. Both
// EvalBase and the whole-image renderer evaluate through it, so the renderer's
// hoisted per-row and per-column values are bit for bit those of EvalBase.
struct Card {
  const Params& p;
  double aa;
  double W, H, cx, cy;
  bool oddLine;
  double sx, sy;
  double halfLine;
  double lineCut;  // distance from a line's centre beyond which it covers nothing
  bool stepOk;  // grid, rings and edge ticks need a step of at least a pixel
  bool grid;
  bool rings;
  double step;
  double ringPitch;
  double invRingPitch;
  double maxRing;
  double diagLength;
  double diagCutScaled;
  double tickDepth, tickHalfBase, tickBand;
  double markBand;
  double cornerBand;
  double anyBand;  // the widest band of edge ticks, mid-edge and corner marks

  Card(const Params& params, double filter) : p(params) {
    // A zero filter width would divide by zero; the narrowest ramp stands in.
    aa = filter >= 1e-6 ? filter : 1e-6;
    W = p.width;
    H = p.height;
    cx = W / 2;
    cy = H / 2;
    const double n = RoundHalfAway(p.lineWidth);
    oddLine = !(n >= 2) || std::fmod(n, 2.0) == 1.0;
    sx = Snap(cx);
    sy = Snap(cy);
    halfLine = p.lineWidth / 2;
    lineCut = halfLine + aa / 2;
    step = p.gridStep;
    stepOk = step >= 1;
    grid = p.showGrid && stepOk;
    rings = p.showRings && stepOk;
    ringPitch = step * (std::max(p.ringSkip, 0) + 1.0);
    invRingPitch = 1 / ringPitch;
    maxRing = std::ceil(std::hypot(cx, cy) / ringPitch);
    diagLength = std::max(std::hypot(W, H), 1e-9);
    // Safely above lineCut x length, so a quotient below lineCut is never skipped.
    diagCutScaled = lineCut * diagLength * (1 + 1e-9) + 1e-300;
    tickDepth = p.tickSize / 2;
    tickHalfBase = tickDepth / 3;
    tickBand = p.markOutline + tickDepth + aa;
    markBand = p.markOutline + p.tickSize + aa;
    cornerBand = markBand;
    anyBand = -std::numeric_limits<double>::infinity();
    anyBand = MaxBand(anyBand, tickBand);
    anyBand = MaxBand(anyBand, markBand);
  }

  double Snap(double q) const { return oddLine ? Floor(q) + 0.5 : RoundHalfAway(q); }

  double LineCov(double d) const { return d < lineCut ? Clamp01((halfLine - d) / aa + 0.5) : 0; }

  // Nearest grid line on one axis, before snapping.
  double GridLine(double q, double c) const { return RoundHalfAway((q - c) / step) * step + c; }

  double GridCov(double q, double c) const { return LineCov(std::fabs(q - Snap(GridLine(q, c)))); }

  double CrossCov(double q, double s) const { return LineCov(std::fabs(q - s)); }

  // Index of the nearest ring: r / pitch rounded. A product with the inverse
  // pitch rounds the same way unless it lies next to a half, where the
  // quotient itself decides; this keeps the division off most pixels.
  double RingIndex(double r) const {
    const double q = r * invRingPitch;
    const double f = q - Floor(q);
    if (std::fabs(f - 0.5) > 1e-9 * (1 + q)) return RoundHalfAway(q);
    return RoundHalfAway(r / ringPitch);
  }

  void Rings(Rgb& c, double x, double y) const {
    const double dx = x - cx;
    const double dy = y - cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double i = RingIndex(r);
    if (i >= 1 && i <= maxRing) {
      const double a = LineCov(std::fabs(r - i * ringPitch));
      if (a > 0) Blend(c, p.ringColors[static_cast<int>(std::fmod(i - 1, 3.0))], a);
    }
  }

  // Distance to a diagonal times its length: far from both lines, the division
  // would only confirm that they cover nothing.
  double DiagCov(double scaled) const {
    return scaled < diagCutScaled ? LineCov(scaled / diagLength) : 0;
  }

  void Diagonals(Rgb& c, double x, double y) const {
    const double a1 = DiagCov(std::fabs(W * y - H * x));
    const double a2 = DiagCov(std::fabs(W * H - W * y - H * x));
    Blend(c, p.diagonalColor, std::max(a1, a2));
  }

  void Mark(Rgb& c, const Tri& t, const Rgb& fill, double x, double y) const {
    // A point a pixel beyond the reach of the halo around the triangle's box
    // is untouched; the box test spares most of the band its distance.
    const double reach = aa + p.markOutline;
    if (reach > 0) {
      const double m = reach + 1;
      if (x < std::min({t.x0, t.x1, t.x2}) - m || x > std::max({t.x0, t.x1, t.x2}) + m ||
          y < std::min({t.y0, t.y1, t.y2}) - m || y > std::max({t.y0, t.y1, t.y2}) + m) {
        return;
      }
    }
    const double d = SdTri(t, x, y);
    if (d > aa + p.markOutline) return;
    const double halo = Clamp01((p.markOutline - d) / aa + 0.5);
    const double cover = Clamp01(0.5 - d / aa);
    Blend(c, p.markOutlineColor, halo);
    Blend(c, fill, cover);
  }

  // Edge ticks, mid-edge marks and corner marks: only near the edges.
  void Marks(Rgb& c, double x, double y) const {
    if (p.showEdgeTicks && stepOk) {
      const double h = tickDepth;
      const double s = tickHalfBase;
      if (y < tickBand || y > H - tickBand) {
        double gx = GridLine(x, cx);
        if (0.5 < gx && gx < W - 0.5) {
          gx = Snap(gx);
          const Tri t = y < tickBand ? Tri{gx, 0, gx - s, h, gx + s, h}
                                     : Tri{gx, H, gx - s, H - h, gx + s, H - h};
          Mark(c, t, p.tickFillColor, x, y);
        }
      }
      if (x < tickBand || x > W - tickBand) {
        double gy = GridLine(y, cy);
        if (0.5 < gy && gy < H - 0.5) {
          gy = Snap(gy);
          const Tri t = x < tickBand ? Tri{0, gy, h, gy - s, h, gy + s}
                                     : Tri{W, gy, W - h, gy - s, W - h, gy + s};
          Mark(c, t, p.tickFillColor, x, y);
        }
      }
    }
    if (p.showMidMarks) {
      const double t = p.tickSize;
      const double b = t / 3;
      if (y < markBand) {
        Mark(c, Tri{sx, 0, sx - b, t, sx + b, t}, p.markFillColor, x, y);
      } else if (y > H - markBand) {
        Mark(c, Tri{sx, H, sx - b, H - t, sx + b, H - t}, p.markFillColor, x, y);
      }
      if (x < markBand) {
        Mark(c, Tri{0, sy, t, sy - b, t, sy + b}, p.markFillColor, x, y);
      } else if (x > W - markBand) {
        Mark(c, Tri{W, sy, W - t, sy - b, W - t, sy + b}, p.markFillColor, x, y);
      }
    }
    if (p.showCornerMarks) {
      const double k3 = cornerBand;
      if ((x < k3 || x > W - k3) && (y < k3 || y > H - k3)) {
        const double t = p.tickSize;
        const double kx = x < k3 ? 0 : W;
        const double ky = y < k3 ? 0 : H;
        const double vx = kx - cx;
        const double vy = ky - cy;
        const double len = std::max(std::hypot(vx, vy), 1e-9);
        const double ux = vx / len;
        const double uy = vy / len;
        const double bx = kx - t * ux;
        const double by = ky - t * uy;
        const double nx = -uy * (t / 3);
        const double ny = ux * (t / 3);
        Mark(c, Tri{kx, ky, bx + nx, by + ny, bx - nx, by - ny}, p.markFillColor, x, y);
      }
    }
  }

  // The border: a band the full line width inside the card's outline.
  double BorderCov(double x, double y) const {
    const double e = std::min(std::min(x, W - x), std::min(y, H - y));
    const double cut = p.lineWidth + aa / 2;
    return e < cut ? Clamp01((p.lineWidth - e) / aa + 0.5) : 0;
  }

  Rgb At(double x, double y) const {
    Rgb c = p.background;
    if (grid) Blend(c, p.gridColor, std::max(GridCov(x, cx), GridCov(y, cy)));
    if (rings) Rings(c, x, y);
    if (p.showDiagonals) Diagonals(c, x, y);
    if (p.showCross) Blend(c, p.crossColor, std::max(CrossCov(x, sx), CrossCov(y, sy)));
    Marks(c, x, y);
    return c;
  }
};

}  // namespace

Rgb EvalBase(const Params& p, double x, double y, double aa) { return Card(p, aa).At(x, y); }

double SdTri(const Tri& t, double x, double y) {
  const double vx[3] = {t.x0, t.x1, t.x2};
  const double vy[3] = {t.y0, t.y1, t.y2};
  double best = std::numeric_limits<double>::infinity();
  int positive = 0;
  int negative = 0;
  for (int k = 0; k < 3; ++k) {
    const double ax = vx[k];
    const double ay = vy[k];
    const double ex = vx[(k + 1) % 3] - ax;
    const double ey = vy[(k + 1) % 3] - ay;
    const double wx = x - ax;
    const double wy = y - ay;
    const double along = std::clamp((wx * ex + wy * ey) / std::max(ex * ex + ey * ey, 1e-12), 0.0, 1.0);
    const double dx = wx - along * ex;
    const double dy = wy - along * ey;
    best = std::min(best, dx * dx + dy * dy);
    const double cross = ex * wy - ey * wx;
    positive += cross >= 0;
    negative += cross <= 0;
  }
  // sqrt is monotonic, so the root of the smallest square is the smallest distance.
  const double d = std::sqrt(best);
  return positive == 3 || negative == 3 ? -d : d;
}

bool RenderRGBA8(const Params& p, std::vector<uint8_t>& out, double aa, std::string* error) {
  out.clear();
  // Truncation keeps sides below kMaxCardSide + 1 within the bound.
  const bool sizeOk = p.width >= 0 && p.height >= 0 && p.width < kMaxCardSide + 1.0 &&
                      p.height < kMaxCardSide + 1.0;
  if (!sizeOk) {
    if (error) *error = "card size out of range (0 to " + std::to_string(kMaxCardSide) + " pixels per side)";
    return false;
  }
  const int W = static_cast<int>(p.width);
  const int H = static_cast<int>(p.height);
  out.assign(static_cast<size_t>(W) * static_cast<size_t>(H) * 4, 255);
  if (W == 0 || H == 0) return true;

  const Card card(p, aa);
  const double lastX = W - 0.5;
  // Columns [lo, hi] (card x) of one row get `bit` in the work mask.
  std::vector<uint8_t> work(W);
  const auto markSpan = [&](double lo, double hi, uint8_t bit) {
    if (!(hi >= 0.5 && lo <= lastX)) return;
    const int a = lo <= 0.5 ? 0 : static_cast<int>(std::ceil(lo - 0.5));
    const int b = hi >= lastX ? W - 1 : static_cast<int>(std::floor(hi - 0.5));
    for (int i = a; i <= b; ++i) work[i] |= bit;
  };
  constexpr uint8_t kRing = 1;
  constexpr uint8_t kDiagonal = 2;
  // Rings and diagonals are evaluated only where they can cover a pixel: a
  // pixel's margin around every ring and diagonal band of the row.
  // A negative line width can leave rings nothing to cover.
  const bool ringsShow = card.rings && card.lineCut > 0;
  const double ringReach = card.lineCut + 1;
  const bool everyRing = ringsShow && !(ringReach < card.ringPitch / 2);
  const double diagReach = card.lineCut * card.diagLength / card.H + 1;

  // Grid and cross coverage depend on one axis only: once per column, once per row.
  std::vector<double> gridX(card.grid ? W : 0);
  std::vector<double> crossX(p.showCross ? W : 0);
  std::vector<uint8_t> edgeColumn(W);
  for (int i = 0; i < W; ++i) {
    const double x = i + 0.5;
    if (card.grid) gridX[i] = card.GridCov(x, card.cx);
    if (p.showCross) crossX[i] = card.CrossCov(x, card.sx);
    edgeColumn[i] = x < card.anyBand || x > card.W - card.anyBand;
  }

  for (int j = 0; j < H; ++j) {
    const double y = j + 0.5;
    const double gridY = card.grid ? card.GridCov(y, card.cy) : 0;
    const double crossY = p.showCross ? card.CrossCov(y, card.sy) : 0;
    const bool edgeRow = y < card.anyBand || y > card.H - card.anyBand;
    std::fill(work.begin(), work.end(), uint8_t{0});
    if (everyRing) {
      markSpan(0, card.W, kRing);
    } else if (ringsShow) {
      const double dy = y - card.cy;
      const double dy2 = dy * dy;
      for (double k = 1; k <= card.maxRing; ++k) {
        const double outer = k * card.ringPitch + ringReach;
        if (outer * outer <= dy2) continue;
        const double xo = std::sqrt(outer * outer - dy2);
        const double inner = k * card.ringPitch - ringReach;
        if (inner > 0 && inner * inner > dy2) {
          const double xi = std::sqrt(inner * inner - dy2);
          markSpan(card.cx - xo, card.cx - xi, kRing);
          markSpan(card.cx + xi, card.cx + xo, kRing);
        } else {
          markSpan(card.cx - xo, card.cx + xo, kRing);
        }
      }
    }
    if (p.showDiagonals) {
      const double x1 = card.W * y / card.H;
      const double x2 = (card.W * card.H - card.W * y) / card.H;
      markSpan(x1 - diagReach, x1 + diagReach, kDiagonal);
      markSpan(x2 - diagReach, x2 + diagReach, kDiagonal);
    }
    uint8_t* px = out.data() + static_cast<size_t>(j) * W * 4;
    for (int i = 0; i < W; ++i, px += 4) {
      const double x = i + 0.5;
      Rgb c = p.background;
      if (card.grid) Blend(c, p.gridColor, std::max(gridX[i], gridY));
      if (work[i] & kRing) card.Rings(c, x, y);
      if (work[i] & kDiagonal) card.Diagonals(c, x, y);
      if (p.showCross) Blend(c, p.crossColor, std::max(crossX[i], crossY));
      if (edgeRow || edgeColumn[i]) card.Marks(c, x, y);
      if (p.showBorder) Blend(c, p.borderColor, card.BorderCov(x, y));
      px[0] = ToByte(c.r);
      px[1] = ToByte(c.g);
      px[2] = ToByte(c.b);
    }
  }
  return true;
}

}  // namespace kestrune::mire
