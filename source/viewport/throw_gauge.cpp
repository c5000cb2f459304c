// The throw-ratio gauge: a logarithmic scale with one bar per lens of the model and a
// marker at the projector's throw ratio, laid out afresh on every draw.
#include "optics/projector_optics.h"
#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "viewport/throw_ratio_gauge.h"
#include "viewport/viewport_overlays.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cinema {
namespace {

// Turns the lens ranges into a box of pixel coordinates, paints it and answers hits from the same
// numbers. ComputeTrGaugeLayout starts from an empty layout and sets valid only at its end, so an
// early return leaves a gauge that TrGaugeBarAt reports as not hit. LayOut has to run before Draw
// and BeginDrag, which read the stored layout. BeginDrag saves the scale's range in the drag
// state, and LayOut passes it back while the ratio is dragged, so the scale does not move under
// the pointer. MapTr and TrForMain convert between ratios and pixels in opposite directions.
struct TextMeasure {
  HudTextMetrics metrics;
  bool ok = false;
  TextMeasure() {
    metrics.clipMap.reset(GeClipMap::Alloc());
    if (!metrics.clipMap) return;
    // One pixel is enough, since the clip map is only asked for text sizes. On failure it is
    // dropped, so the metrics' destructor does not call EndDraw without a BeginDraw.
    if (metrics.clipMap->Init(1, 1, 32) != IMAGERESULT::OK) {
      metrics.clipMap.reset();
      return;
    }
    metrics.clipMap->BeginDraw();
    ok = true;
  }
  // Without a clip map the width is estimated at 7 pixels a character, so "TR" counts as 14.
  double Width(const std::string& text) const {
    return ok ? double(metrics.clipMap->GetTextWidth(String(text))) : 7.0 * double(text.size());
  }
  double Height() const { return ok ? std::max(double(metrics.clipMap->GetTextHeight()), 10.0) : 13.0; }
};

// Fewer decimals as the value grows: 0.5 gives 0.50, 20 gives 20.0 and 200 gives 200.
std::string TickLabel(double v) { return FormatText(v < 10 ? "%.2f" : v < 100 ? "%.1f" : "%.0f", v); }

bool WithinTwoPercent(double a, double b) { return std::abs(a - b) <= 0.02 * std::max(std::abs(a), std::abs(b)); }

} // namespace

// Closes the BeginDraw made by TextMeasure; a map that is still held here has been begun.
HudTextMetrics::~HudTextMetrics() {
  if (clipMap) clipMap->EndDraw();
}

// Interpolates between logarithms, so equal factors cover equal distances: on a scale from 0.5 to
// 2 the ratio 1 lands in the middle. The fraction is not clamped, so a ratio outside the range
// lands beyond the scale's ends. The floor of 1e-6 keeps the logarithm finite at zero.
double TrGaugeLayout::MapTr(double tr) const {
  const double a = std::log(std::max(trMin, 1e-6)), b = std::log(std::max(trMax, 1e-6));
  const double f = b > a ? (std::log(std::max(tr, 1e-6)) - a) / (b - a) : 0.0;
  return ScaleStart() + f * (ScaleEnd() - ScaleStart());
}

// The reverse of MapTr, but clamped: a position beyond either end gives that end's ratio. A scale
// without length gives trMin instead of dividing by zero.
double TrGaugeLayout::TrForMain(double pos) const {
  const double a = std::log(std::max(trMin, 1e-6)), b = std::log(std::max(trMax, 1e-6));
  const double span = ScaleEnd() - ScaleStart();
  const double f = std::abs(span) <= 1e-6 ? 0.0 : std::clamp((pos - ScaleStart()) / span, 0.0, 1.0);
  return std::exp(a + f * (b - a));
}

void ComputeTrGaugeLayout(const std::vector<LensThrowRange>& lenses, double throwRatio, bool editable, Int32 left,
                          Int32 top, Int32 right, Int32 bottom, double lockedTrMin, double lockedTrMax,
                          TrGaugeLayout& out) {
  out = TrGaugeLayout();
  out.editable = editable;
  if (lenses.size() < 2) return;

  double trMin = 0, trMax = 0;
  // The scale spans all lenses. A bound of zero or less counts as unknown and takes no part.
  for (const LensThrowRange& r : lenses) {
    if (r.minRatio > 0 && (trMin <= 0 || r.minRatio < trMin)) trMin = r.minRatio;
    if (r.maxRatio > 0 && r.maxRatio > trMax) trMax = r.maxRatio;
  }
  // A locked range replaces the lenses' own; LayOut passes zeros when nothing is locked.
  if (lockedTrMin > 0 && lockedTrMin < lockedTrMax) {
    trMin = lockedTrMin;
    trMax = lockedTrMax;
  }
  // The logarithmic scale needs a positive start and a larger end.
  if (!(trMin > 0 && trMin < trMax)) return;
  if (right - left < 120 || bottom - top < 120) return;

  out.trMin = trMin;
  out.trMax = trMax;
  out.horizontal = ProjectorTrGaugeHorizontalPref();
  out.rowThickness = std::max(ProjectorTrGaugeThicknessPref(), 2.0);
  out.rowGap = out.rowThickness >= 6 ? 2 : 1;

  // Tries 1, 2, 3, 5 and 7 in each decade the range touches. For 0.8 to 4 the exponents run from
  // -1 to 1, and the ticks 1, 2 and 3 remain.
  for (auto k = Int32(std::floor(std::log10(trMin))); k <= Int32(std::ceil(std::log10(trMax))); ++k)
    for (const double m : {1.0, 2.0, 3.0, 5.0, 7.0}) {
      const double v = m * std::pow(10.0, k);
      // The 0.1 % slack keeps a tick that equals an end of the range despite rounding in pow.
      if (v >= 0.999 * trMin && v <= 1.001 * trMax) out.ticks.push_back(v);
    }

  const TextMeasure measure;
  out.labelHeight = measure.Height();
  const double trWidth = measure.Width("TR");
  // Starts from the width of "TR", which shares the label column when the gauge is vertical.
  double widest = trWidth;
  for (const double v : out.ticks) {
    out.tickLabels.push_back(TickLabel(v));
    out.tickLabelWidths.push_back(measure.Width(out.tickLabels.back()));
    widest = std::max(widest, out.tickLabelWidths.back());
  }

  const auto n = double(lenses.size());
  // Rows with gaps only between them: four lenses at thickness 6 and gap 2 take 30 pixels.
  const double cross = n * out.rowThickness + (n - 1) * out.rowGap;
  const double frameW = right - left, frameH = bottom - top;
  const double along = out.horizontal ? frameW : frameH;
  // The preference is a share of the frame, kept 30 pixels short of it but at least 60 long: in a
  // frame 1000 high, 0.5 gives 500 and 1 gives 970.
  const double length = std::max(std::min(ProjectorTrGaugeLengthPref() * along, std::max(along - 30, 60.0)), 60.0);
  // These sums must match the track and label offsets set below. Horizontally, 18 is the 3 pixel
  // margin on both sides plus the 12 between "TR" and the track.
  const double boxW = out.horizontal ? length + trWidth + 18 : cross + widest + 16;
  const double boxH = out.horizontal ? cross + out.labelHeight + 16 : length + out.labelHeight + 12;

  // The saved position is a share of the frame, so it follows a resized view. Negative values mean
  // none is saved, and the gauge then sits at the bottom centre or the right middle.
  double x = 0, y = 0, px = -1, py = -1;
  if (ProjectorTrGaugePosPref(px, py) && px >= 0 && py >= 0) {
    x = left + px * frameW;
    y = top + py * frameH;
  } else if (out.horizontal) {
    x = left + (frameW - boxW) / 2;
    y = bottom - 12 - boxH;
  } else {
    x = right - 12 - boxW;
    y = top + (frameH - boxH) / 2;
  }
  // The lower limit is applied last, so a box too large for the frame keeps its left and top edges
  // visible.
  x = std::max(std::min(x, right - boxW - 2), left + 2.0);
  y = std::max(std::min(y, bottom - boxH - 2), top + 2.0);
  out.boxX0 = x;
  out.boxY0 = y;
  out.boxX1 = x + boxW;
  out.boxY1 = y + boxH;

  const double ix = x + 3, iy = y + 3;
  if (out.horizontal) {
    out.trackX0 = ix + trWidth + 12;
    out.trackX1 = out.trackX0 + length;
    out.trackY0 = iy;
    out.trackY1 = iy + cross;
    out.labelLine = out.trackY1 + 10;
    out.trLabelX = ix;
    out.trLabelY = std::max(iy + (cross - out.labelHeight) / 2, out.boxY0 + 1);
  } else {
    out.trackX0 = ix + widest + 10;
    out.trackX1 = out.trackX0 + cross;
    out.trackY0 = iy + out.labelHeight + 6;
    out.trackY1 = out.trackY0 + length;
    out.labelLine = ix;
    out.trLabelX = ix;
    out.trLabelY = iy;
  }
  out.gripX0 = out.boxX1 - 9;
  out.gripY0 = out.boxY1 - 9;
  out.gripX1 = out.boxX1;
  out.gripY1 = out.boxY1;

  // Rows: lenses that start within 2 % of an earlier one share its key, so their order
  // falls to the priority and then the longer reach.
  std::vector<double> keys(lenses.size());
  for (size_t i = 0; i < lenses.size(); ++i) {
    keys[i] = lenses[i].minRatio > 0 ? lenses[i].minRatio : lenses[i].maxRatio;
    // Comparing with the shared key, not the raw start, stops groups from drifting: 1.00, 1.015
    // and 1.03 get the keys 1.00, 1.00 and 1.03. Testing the 2 % inside the sort would not give a
    // consistent order.
    for (size_t j = 0; j < i; ++j)
      if (WithinTwoPercent(keys[i], keys[j])) {
        keys[i] = keys[j];
        break;
      }
  }
  std::vector<size_t> order(lenses.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Smaller priority values come first, then smaller maxRatio; the index settles full ties, so
  // rows do not swap between draws.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (keys[a] != keys[b]) return keys[a] < keys[b];
    if (lenses[a].priority != lenses[b].priority) return lenses[a].priority < lenses[b].priority;
    if (lenses[a].maxRatio != lenses[b].maxRatio) return lenses[a].maxRatio < lenses[b].maxRatio;
    return a < b;
  });

  for (size_t r = 0; r < order.size(); ++r) {
    const LensThrowRange& lens = lenses[order[r]];
    // A lens without bounds gets no bar, but its row stays reserved because r still advances.
    if (!(lens.minRatio > 0) && !(lens.maxRatio > 0)) continue;
    // A missing bound takes the other's value, which gives a bar without length that is widened
    // below.
    const double lo = lens.minRatio > 0 ? lens.minRatio : lens.maxRatio;
    const double hi = lens.maxRatio > 0 ? lens.maxRatio : lo;
    double a = out.MapTr(lo), b = out.MapTr(hi);
    // MapTr falls with the ratio when the scale's end lies before its start.
    if (a > b) std::swap(a, b);
    // Keeps a fixed-ratio lens visible: a bar at 200 becomes 198.5 to 201.5.
    if (b - a < 3) {
      const double mid = (a + b) / 2;
      a = mid - 1.5;
      b = mid + 1.5;
    }
    const double rowStart = (out.horizontal ? out.trackY0 : out.trackX0) + double(r) * (out.rowThickness + out.rowGap);
    TrGaugeSlot slot{lens.lensId, lens.minRatio, lens.maxRatio};
    if (out.horizontal) {
      slot.x0 = a;
      slot.x1 = b;
      slot.y0 = rowStart;
      slot.y1 = rowStart + out.rowThickness;
    } else {
      slot.y0 = a;
      slot.y1 = b;
      slot.x0 = rowStart;
      slot.x1 = rowStart + out.rowThickness;
    }
    out.slots.push_back(slot);
  }

  if (out.slots.empty()) return;
  const double lo = std::min(out.ScaleStart(), out.ScaleEnd()), hi = std::max(out.ScaleStart(), out.ScaleEnd());
  // A ratio outside the scale puts the marker on the nearer end; clamp needs its limits in
  // ascending order, hence the min and max above.
  out.markerPos = std::clamp(out.MapTr(throwRatio), lo, hi);
  out.valid = true;
}

// Returns the bar whose centre line is nearest, or null. The pointer goes into the layout's slots
// and must not be kept past the next layout.
const TrGaugeSlot* TrGaugeBarAt(const TrGaugeLayout& layout, double x, double y) {
  if (!layout.valid || layout.slots.empty()) return nullptr;
  const double m = layout.horizontal ? x : y, c = layout.horizontal ? y : x;
  // Half the distance between rows, 4 pixels for thickness 6 and gap 2, so neighbouring rows meet
  // without a dead strip. It shrinks with each hit, leaving the nearest row.
  double tolerance = (layout.rowThickness + layout.rowGap) / 2;
  const TrGaugeSlot* hit = nullptr;
  for (const TrGaugeSlot& s : layout.slots) {
    const double a = layout.horizontal ? s.x0 : s.y0, b = layout.horizontal ? s.x1 : s.y1;
    if (m < std::min(a, b) - 1 || m > std::max(a, b) + 1) continue;
    const double centre = layout.horizontal ? (s.y0 + s.y1) / 2 : (s.x0 + s.x1) / 2;
    const double distance = std::abs(centre - c);
    if (distance <= tolerance) {
      hit = &s;
      tolerance = distance;
    }
  }
  return hit;
}

void ThrowRatioGauge::LayOut(BaseDraw* bd, const std::vector<LensThrowRange>& lenses, double throwRatio, bool editable,
                             bool draggingRatio) {
  Int32 left = 0, top = 0, right = 0, bottom = 0;
  bd->GetFrame(&left, &top, &right, &bottom);
  // Both conditions are needed: moving or resizing the gauge is a drag too, but leaves the range
  // to the lenses.
  const bool locked = drag_.active && draggingRatio;
  ComputeTrGaugeLayout(lenses, throwRatio, editable, left, top, right, bottom, locked ? drag_.lockedTrMin : 0.0,
                       locked ? drag_.lockedTrMax : 0.0, layout_);
}

// Takes its start values from the layout of the last draw. The box offset is relative to the
// frame's corner, and the frame size is at least 1 even without a view.
void ThrowRatioGauge::BeginDrag(BaseDraw* bd, double x, double y) {
  Int32 left = 0, top = 0, right = 0, bottom = 0;
  if (bd) bd->GetFrame(&left, &top, &right, &bottom);
  TrGaugeDragState& s = drag_;
  const TrGaugeLayout& g = layout_;
  s.frameWidth = std::max(double(right - left), 1.0);
  s.frameHeight = std::max(double(bottom - top), 1.0);
  s.startMouseX = x;
  s.startMouseY = y;
  s.startOffsetX = g.boxX0 - left;
  s.startOffsetY = g.boxY0 - top;
  s.startLength = ProjectorTrGaugeLengthPref();
  s.startThickness = ProjectorTrGaugeThicknessPref();
  s.startMarker = g.markerPos;
  s.lockedTrMin = g.trMin;
  s.lockedTrMax = g.trMax;
  s.moved = false;
  s.active = true;
}

// Expects a layout that LayOut left valid; that is not tested here.
void ThrowRatioGauge::Draw(BaseDraw* bd, Int32 currentLens) const {
  const TrGaugeLayout& g = layout_;
  const bool h = g.horizontal;
  // Draws across the scale at position t, from a to b, whichever way the gauge lies.
  auto axisLine = [&](double t, double a, double b) {
    if (h) bd->DrawLine2D(Vector(t, a, 0), Vector(t, b, 0));
    else bd->DrawLine2D(Vector(a, t, 0), Vector(b, t, 0));
  };
  auto fillRect = [&](double x0, double y0, double x1, double y1, const Vector& colour) {
    const Vector first[3] = {Vector(x0, y0, 0), Vector(x1, y0, 0), Vector(x1, y1, 0)};
    const Vector second[3] = {Vector(x0, y0, 0), Vector(x1, y1, 0), Vector(x0, y1, 0)};
    const Vector colours[3] = {colour, colour, colour};
    bd->DrawPolygon(first, colours, 3);
    bd->DrawPolygon(second, colours, 3);
  };

  bd->SetMatrixScreen();
  DrawGadgetBackdrop(bd, g.boxX0, g.boxY0, g.boxX1, g.boxY1);
  bd->SetMatrixScreen();
  const double acrossA = h ? g.trackY0 : g.trackX0, acrossB = h ? g.trackY1 : g.trackX1;
  // Far enough away that the first label is drawn.
  double last = -1e9;
  for (size_t i = 0; i < g.ticks.size(); ++i) {
    const double t = g.MapTr(g.ticks[i]);
    bd->SetPen(Vector(0.24, 0.24, 0.28));
    axisLine(t, acrossA, acrossB);
    bd->SetPen(Vector(0.55, 0.55, 0.6));
    if (h) axisLine(t, g.trackY1, g.trackY1 + 4);
    else axisLine(t, g.trackX0, g.trackX0 - 4);
    const double room = h ? g.tickLabelWidths[i] + 3 : g.labelHeight + 2;
    // A label too close to the last one drawn is left out, though its tick line stays. Only drawn
    // labels move last, so crowding does not add up.
    if (std::abs(t - last) < room) continue;
    if (h) bd->DrawHUDText(Int32(t - g.tickLabelWidths[i] / 2), Int32(g.labelLine), String(g.tickLabels[i]));
    else bd->DrawHUDText(Int32(g.labelLine), Int32(t - g.labelHeight / 2), String(g.tickLabels[i]));
    last = t;
  }
  bd->DrawHUDText(Int32(g.trLabelX), Int32(g.trLabelY), String("TR"));

  for (const TrGaugeSlot& s : g.slots) {
    const double k = s.lensId == currentLens ? 1.0 : 0.45;
    fillRect(s.x0, s.y0, s.x1, s.y1, ThrowRatioSpectralColor(RepresentativeThrowRatio(s.minRatio, s.maxRatio)) * k);
  }

  if (g.editable) {
    bd->SetPen(Vector(1, 1, 1));
    // An editable marker is two lines wide and white, a read-only one a single grey line.
    axisLine(g.markerPos, acrossA - 5, acrossB + 5);
    axisLine(g.markerPos + 1, acrossA - 5, acrossB + 5);
  } else {
    bd->SetPen(Vector(0.62, 0.62, 0.66));
    axisLine(g.markerPos, acrossA - 5, acrossB + 5);
  }

  DrawIcGrip(bd, g.gripX1, g.gripY1);
}

} // namespace cinema
