// The image-circle overlay: a flat schematic per projector in a grid of slots in the
// active view, showing the lens-shift reach, the picture at zero and at the current shift
// (the lens-shift tile), a stacked rig's common reach, and its name band and icon row.
#include "viewport/image_circle_overlay.h"

#include "ground/plugin_ids.h"
#include "records/projector_autoname.h"
#include "records/projector_record_cache.h"
#include "optics/projector_optics.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"
#include "shader/testpattern_shader.h"
#include "viewport/viewport_icons.h"

#include "fontcheck/FontCheck.h"
#include "LensShiftReach.h"
#include "MireText.h"
#include "StackRig.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace cinema {
namespace {

// The defaults stand in for a view that reports no usable size; known tells callers which of the
// two they have.
struct Frame {
  double left = 0, top = 0, right = 640, bottom = 480;
  bool known = false;
};

Frame ReadFrame(BaseDraw* bd) {
  Frame f;
  Int32 l = 0, t = 0, r = 0, b = 0;
  bd->GetFrame(&l, &t, &r, &b);
  if (r > l && b > t) {
    f.left = l;
    f.top = t;
    f.right = r;
    f.bottom = b;
    f.known = true;
  }
  return f;
}

bool ShowsOverlay(BaseObject* op) {
  // The type is checked first because the parameters read below belong to the projector only. An
  // unselected projector appears only if its own setting allows it.
  if (op->GetType() != ID_PROJECTOR_GENERATOR) return false;
  const BaseContainer* bc = op->GetDataInstance();
  return bc && bc->GetBool(PROJ_IMAGE_CIRCLE) && (bc->GetBool(PROJ_DRAW_UNSELECTED) || op->GetBit(BIT_ACTIVE));
}

// A custom projector's whole reach is fitted into its tile.
bool IsCustomSource(BaseObject* op) {
  const BaseContainer* bc = op->GetDataInstance();
  return bc && bc->GetInt32(PROJ_SOURCE_MODE) != 0;
}

// The grip's corner: beyond the schematic's mean radius, or the plain circle's without an
// outline; none where the outline cannot be placed.
bool GripCorner(const IcDrawState* state, const IcSlotPlacement& slot, bool customSource, double& gx, double& gy) {
  if (state && !state->icOutline.empty()) {
    const IcScreenTransform t = ComputeIcScreenTransform(state, slot, customSource);
    if (!t.valid) return false;
    gx = t.centreX + t.meanRadius + 4;
    gy = t.centreY + t.meanRadius + 4;
    return true;
  }
  // For a slot of size 76 the plain circle's radius is 49.4, which puts the corner 53.4 pixels
  // right of and below the centre.
  const double r = 0.65 * slot.size;
  gx = slot.centreX + r + 4;
  gy = slot.centreY + r + 4;
  return true;
}

void ClosedOutline(BaseDraw* bd, const Vector* corners, int count) {
  // The modulo joins the last corner to the first.
  for (int i = 0; i < count; ++i) bd->DrawLine2D(corners[i], corners[(i + 1) % count]);
}

Int32 NextPowerOfTwo(Int32 v) {
  // Never less than 8: 21 becomes 32, 300 becomes 512, and an exact power stays as it is.
  Int32 p = 8;
  while (p < v) p *= 2;
  return p;
}

// Line height over em size of the band's font: the rasteriser sizes text by its line
// height, the band by its glyphs' em (three quarters of the band). 1 without a usable font.
double BandLinePerEm(const std::vector<uint8_t>& font) {
  // Worked out once, from the font passed on the first call; later calls get the stored ratio
  // whatever they pass.
  static const double ratio = [&font] {
    fontcheck::CheckedFont checked;
    if (font.empty() || !checked.Open(font.data(), int(font.size()))) return 1.0;
    const float line = stbtt_ScaleForPixelHeight(&checked.Info(), 1.0f);
    const float em = stbtt_ScaleForMappingEmToPixels(&checked.Info(), 1.0f);
    // Both scales are reciprocals of font units, so their quotient is line height over em: 1200
    // units of line on an em of 1000 gives (1/1000) / (1/1200) = 1.2.
    return line > 0 && em > 0 ? double(em) / double(line) : 1.0;
  }();
  return ratio;
}

// Byte length of the first UTF-8 code point.
size_t FirstCodePointLength(const std::string& s) {
  // Continuation bytes have the bit pattern 10xxxxxx, so a two-byte letter gives 2. An empty
  // string gives 1, so the caller has to check the length first.
  size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return n;
}

void DrawIcHole(BaseDraw* bd, const std::vector<std::pair<double, double>>& polygon,
                const std::vector<std::pair<Int32, Int32>>& edges, const IcScreenTransform& t, const Vector& colour) {
  if (!bd || polygon.empty() || edges.empty() || !t.valid) return;
  bd->SetMatrixScreen();
  bd->SetPen(colour);
  const auto n = Int32(polygon.size());
  for (const auto& [i, j] : edges) {
    // Edges are index pairs into the polygon; a pair pointing outside it is skipped and the rest
    // are still drawn.
    if (i < 0 || j < 0 || i >= n || j >= n) continue;
    bd->DrawLine2D(t.Map(polygon[size_t(i)].first, polygon[size_t(i)].second),
                   t.Map(polygon[size_t(j)].first, polygon[size_t(j)].second));
  }
}

void DrawIcDecoFrame(BaseDraw* bd, const IcDecoLayout& d) {
  if (!bd) return;
  bd->SetMatrixScreen();
  bd->SetPen(Vector(0.45, 0.45, 0.48));
  const Vector c[4] = {Vector(d.frameLeft, d.frameTop, 0), Vector(d.frameRight, d.frameTop, 0),
                       Vector(d.frameRight, d.frameBottom, 0), Vector(d.frameLeft, d.frameBottom, 0)};
  ClosedOutline(bd, c, 4);
}

} // namespace

// ---- slots and grid ----

void CollectIcOverlaySlots(BaseObject* first, std::vector<BaseObject*>& list) {
  // Depth first, a parent before its children and then its next sibling. This order assigns the
  // slots, so rearranging the object tree also rearranges the overlay.
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (ShowsOverlay(op)) list.push_back(op);
    CollectIcOverlaySlots(op->GetDown(), list);
  }
}

void IcGrid::SlotCentre(Int32 index, double& cx, double& cy) const {
  // Guards the division below against a grid that has no columns yet. With three columns, index 4
  // lands in column 1, row 1, both counted from 0.
  const Int32 c = std::max<Int32>(1, columns);
  const Int32 column = index % c, row = index / c;
  // A grid growing left keeps its first slot on the right edge of the placed tile and counts
  // columns leftwards.
  cx = growsLeft ? x + tileWidth - halfTile - column * pitchX : x + halfTile + column * pitchX;
  // The name band sits above each schematic, so a grid growing down leaves room for it before the
  // first centre. One growing up is anchored at the bottom edge, with nothing to leave there.
  cy = growsUp ? y + tileHeight - halfTile - row * pitchY : y + bandHeight + halfTile + row * pitchY;
}

IcGrid ComputeIcGrid(BaseDraw* bd, Int32 slotCount, const OverlayPlacement& placement) {
  IcGrid g;
  if (!bd) return g;
  const Frame f = ReadFrame(bd);
  g.frameKnown = f.known;
  const Int32 n = std::max<Int32>(1, slotCount);
  // The preferred size of a schematic, 76 pixels at scale 1; its tile is 1.7 times as wide, 129.2
  // pixels.
  const double S = 76 * placement.scale;
  const double W = 1.7 * S;
  g.bandHeight = ProjectorOverlayIconSizePref() + 35;
  const double H = W + g.bandHeight;
  g.tileWidth = W;
  g.tileHeight = H;
  g.minX = f.left + 12;
  // In a view narrower than the tile both limits fall together on the left margin, so the range
  // never turns negative. The height is treated alike.
  g.maxX = std::max(f.right - 12 - W, g.minX);
  g.minY = f.top + 40;
  g.maxY = std::max(f.bottom - 42 - H, g.minY);
  // The placement is a fraction of the free range: 0 is the left margin, 1 the right one and 0.5
  // halfway between.
  g.x = g.minX + (g.maxX - g.minX) * placement.x;
  g.y = g.minY + (g.maxY - g.minY) * placement.y;
  // A tile whose middle is past the middle of the view grows back across it, towards the side with
  // more room.
  g.growsLeft = (f.left + f.right) / 2 < g.x + W / 2;
  g.growsUp = (f.top + f.bottom) / 2 < g.y + H / 2;

  // The room from the anchored edge to the opposite margin; V is the same for the height.
  const double A = g.growsLeft ? g.x + W - g.minX : f.right - 12 - g.x;
  const double V = g.growsUp ? g.y + H - g.minY : f.bottom - 42 - g.y;
  const double B = std::min(34.0, S);
  // How many columns fit at the smallest size. With B = 34 each takes 57.8 pixels plus a gap of 6,
  // and the last needs no gap, hence A + 6: 500 pixels give 506 / 63.8 = 7.9, so 7.
  const Int32 fit = A > 0 ? std::max<Int32>(1, Int32(std::trunc((A + 6) / (1.7 * B + 6)))) : 1;
  g.columns = std::min({fit, n, Int32(10)});
  Int32 rows = std::max<Int32>(1, (n + g.columns - 1) / g.columns);
  // Three rows at most. Forty projectors at ten columns would need four rows, so they get (40 + 2)
  // / 3 = 14 columns, which overrides both the fit and the limit of ten.
  if (rows >= 4) {
    rows = 3;
    g.columns = (n + 2) / 3;
  }
  g.slotCount = n;
  // The largest size that fits both ways, but at most S and at least B. Seven columns in 500
  // pixels allow (506 / 7 - 6) / 1.7, about 39. The lower bound wins when the room is too small.
  g.size = std::max(B, std::min({S, ((A + 6) / g.columns - 6) / 1.7, ((V + 12) / rows - g.bandHeight - 12) / 1.7}));
  // The pitch is a tile plus its gap, and half a tile is 0.85 of the size, so neighbouring tiles
  // do not overlap.
  g.pitchX = 1.7 * g.size + 6;
  g.pitchY = 1.7 * g.size + g.bandHeight + 12;
  g.halfTile = 0.85 * g.size;
  g.valid = true;
  return g;
}

IcSlotPlacement ComputeIcSlotPlacement(BaseObject* op, BaseDraw* bd) {
  IcSlotPlacement p;
  if (!bd || !op) return p;
  std::vector<BaseObject*> slots;
  if (BaseDocument* doc = op->GetDocument()) CollectIcOverlaySlots(doc->GetFirstObject(), slots);
  const auto it = std::find(slots.begin(), slots.end(), op);
  // An object that is not among the shown overlays is given the first slot, so there is always a
  // position to work with.
  p.slotIndex = it == slots.end() ? 0 : Int32(it - slots.begin());
  p.slotCount = std::max<Int32>(1, Int32(slots.size()));
  const IcGrid g = ComputeIcGrid(bd, p.slotCount, ProjectorIcOverlayPlacementPref());
  g.SlotCentre(p.slotIndex, p.centreX, p.centreY);
  p.size = g.size;
  return p;
}

IcScreenTransform ComputeIcScreenTransform(const IcDrawState* state, const IcSlotPlacement& slot,
                                           bool customSource) {
  IcScreenTransform t;
  if (!state || state->icOutline.empty()) return t;
  const auto& poly = state->icOutline;
  // A reach from the catalogue with a point that is no number cannot be placed on screen.
  for (const auto& [x, y] : poly)
    if (!std::isfinite(x) || !std::isfinite(y)) return t;
  double minX = poly[0].first, maxX = minX, minY = poly[0].second, maxY = minY;
  for (const auto& [x, y] : poly) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // The stored scale takes precedence; without one the outline's own width is the reference.
  const double reference = state->icScale > 1e-6 ? state->icScale : maxX - minX;
  const double bx = (minX + maxX) / 2, by = (minY + maxY) / 2;
  t.slotCount = slot.slotCount;
  t.centreX = slot.centreX;
  t.centreY = slot.centreY;
  // The reference becomes the slot's size in pixels: a reference of 2 in a slot of 76 gives 38
  // pixels per unit. An outline without width falls back to 1 instead of dividing by zero.
  t.scale = reference > 1e-6 ? slot.size / reference : 1.0;
  if (customSource && reference > 1e-6) {
    double far = 0;
    for (const auto& [x, y] : poly) far = std::max(far, std::hypot(x - bx, y - by));
    const double D = 2 * far;
    // Shrinks the outline until twice its farthest reach equals the tile's width. With reference 2
    // and a farthest point at 2.5, D is 5 against 3.4, so the scale is multiplied by 0.68 and 5
    // units cover 129.2 pixels of a slot of 76.
    if (D > 1.7 * reference) t.scale *= 1.7 * reference / D;
  }
  t.originX = RoundPixels(slot.centreX - bx * t.scale);
  // The sign is opposite to the x line because outline y points up and screen y down. Both origins
  // are whole pixels.
  t.originY = RoundPixels(slot.centreY + by * t.scale);
  double sum = 0;
  for (const auto& [x, y] : poly) {
    // Mapping needs the scale and the origin, so the radius can only be measured once both are
    // set. It is the average distance of the points from the slot's centre, in pixels.
    const Vector m = t.Map(x, y);
    sum += std::hypot(m.x - slot.centreX, m.y - slot.centreY);
  }
  t.meanRadius = sum / double(poly.size());
  t.valid = true;
  return t;
}

IcScreenTransform ComputeIcScreenTransform(const IcDrawState* state, BaseObject* op, BaseDraw* bd) {
  // The outline is tested before the slot is looked up, which would walk the whole document.
  if (!bd || !op || !state || state->icOutline.empty()) return IcScreenTransform();
  return ComputeIcScreenTransform(state, ComputeIcSlotPlacement(op, bd), IsCustomSource(op));
}

bool IcGripCorner(const IcDrawState* state, BaseObject* op, BaseDraw* bd, double& gx, double& gy) {
  if (!op || !bd) return false;
  return GripCorner(state, ComputeIcSlotPlacement(op, bd), IsCustomSource(op), gx, gy);
}

IcDecoLayout ComputeIcDecoLayout(double a, double b, double c, bool icons) {
  IcDecoLayout d;
  // a and b are the schematic's centre and c its radius. The row of icons gets the diameter plus 2
  // pixels.
  const double span = 2 * c + 2;
  // Five icons share what four gaps of 4 pixels leave. With c = 60 the span is 122 and each may
  // take 21.2; the preference can make them smaller, but not below 10.
  d.iconSize = std::max(10.0, std::min((span - 16) / 5, ProjectorOverlayIconSizePref()));
  d.iconGap = std::max(4.0, (span - 5 * d.iconSize) / 4);
  // Centres the whole row on a. Icons of 16 in that span leave gaps of 10.5, so the row is 122
  // wide and its first icon is centred at a - 53.
  d.firstIconX = a - (4 * d.iconGap + 5 * d.iconSize) / 2 + d.iconSize / 2;
  d.iconRowY = b - c - 4 - d.iconSize / 2;
  // The band hangs from this line. With icons it moves up by the row and a margin.
  const double t = icons ? b - c - 4 - d.iconSize - 10 : b - c - 4;
  d.bandLeft = a - c;
  d.bandTop = t - 13;
  d.bandWidth = 2 * c;
  // Over an icon row the band is 21 pixels high and ends 2 above the row. Without one it is 23
  // high and reaches 6 pixels below the circle's top edge.
  d.bandBottom = icons ? b - c - 4 - d.iconSize - 2 : d.bandTop + 23;
  d.frameLeft = a - c - 4;
  d.frameRight = a + c + 4;
  d.frameTop = t - 16;
  d.frameBottom = b + c + 4;
  return d;
}

Int32 IcOverlayPlaceAt(const IcGrid& g, bool gripShown, double gx, double gy, double x, double y) {
  if (!g.valid) return 0;
  // Returns 2 for the grip, 1 for a tile or its band, 0 for neither. The grip is tested first
  // because it can lie over a tile, which would otherwise claim the point.
  if (gripShown && x >= gx - 10 && x <= gx + 2 && y >= gy - 10 && y <= gy + 2) return 2;
  for (Int32 i = 0; i < g.slotCount; ++i) {
    double cx = 0, cy = 0;
    g.SlotCentre(i, cx, cy);
    if (x >= cx - g.halfTile && x <= cx + g.halfTile && y >= cy - g.halfTile - g.bandHeight && y <= cy + g.halfTile)
      return 1;
  }
  return 0;
}

OverlayPlaceRange ProjectorIcOverlayPlaceRange(BaseDraw* bd, const OverlayPlacement& placement) {
  OverlayPlaceRange r;
  // Computed for a single slot, because the range describes where the first tile may be put,
  // however many follow it.
  const IcGrid g = ComputeIcGrid(bd, 1, placement);
  r.valid = g.frameKnown;
  r.minX = g.minX;
  r.maxX = g.maxX;
  r.minY = g.minY;
  r.maxY = g.maxY;
  r.x = g.x;
  r.y = g.y;
  r.width = g.tileWidth;
  r.height = g.tileHeight;
  return r;
}

// ---- drawing ----

void DrawIcGrip(BaseDraw* bd, double gx, double gy) {
  if (!bd) return;
  bd->SetMatrixScreen();
  bd->SetPen(Vector(0.45, 0.45, 0.5));
  // Three parallel diagonals, the longest from 9 pixels left of the corner to 9 above it, which
  // keeps them inside the square that answers as the grip.
  for (const double k : {3.0, 6.0, 9.0}) bd->DrawLine2D(Vector(gx - k, gy - 1, 0), Vector(gx - 1, gy - k, 0));
}

void BlitBand(BaseDraw* bd, const BaseBitmap* bmp, double x1, double y1, double x2, double y2, double u, double v,
              bool restore) {
  if (!bd || !bmp) return;
  bd->SetDrawParam(-1);
  const Vector quad[4] = {Vector(x1, y1, 0), Vector(x2, y1, 0), Vector(x2, y2, 0), Vector(x1, y2, 0)};
  const Vector white(1, 1, 1);
  const Vector colours[4] = {white, white, white, white};
  const Vector normals[4] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
  // u and v are the used share of the bitmap, so the padding of a power-of-two texture stays out
  // of sight.
  const Vector uvw[4] = {Vector(0, 0, 0), Vector(u, 0, 0), Vector(u, v, 0), Vector(0, v, 0)};
  bd->DrawTexture(bmp, quad, colours, normals, uvw, 4, DRAW_ALPHA::NONE, DRAW_TEXTUREFLAGS::NONE);
  // Without restore the draw parameter stays at -1 for the textures the caller draws next.
  if (restore) bd->SetDrawParam(0);
}

void ImageCircleOverlay::DrawReach(BaseDraw* bd, const IcScreenTransform& t, const BaseContainer& bc,
                                   const IcOverlayInput& in) {
  const IcDrawState* state = in.state;
  if (!bd || !t.valid || !state) return;
  const Vector amber(1, 0.8, 0);
  kestrune::ReachPolygon deltas;
  if (state->icOutline.size() >= 3) {
    const StackConfig config = ReadStackConfig(&bc, in.records);
    // A stack counts only with two or more positions. A single one leaves deltas empty, and the
    // projector's own reach is drawn as the whole answer.
    if (config.enabled && std::max(1, config.rows) * std::max(1, config.columns) >= 2) {
      kestrune::StackFrame frame;
      frame.kind = 1;
      frame.rows = config.rows;
      frame.columns = config.columns;
      frame.rowPitch = config.rowPitch;
      frame.columnPitch = config.columnPitch;
      kestrune::StackCornerShiftDeltas(frame, ReadFlooredWidth(bc), deltas);
    }
  }
  if (deltas.empty()) {
    DrawIcHole(bd, state->icOutline, state->icEdges, t, amber);
    return;
  }
  kestrune::ImageCircle reach;
  reach.polygon = state->icOutline;
  // The outline is measured in picture widths, so the width is 1 and the height is the aspect.
  reach.width = 1;
  reach.aspect = state->icAspect > 1e-6 ? state->icAspect : 1;
  const kestrune::ReachPolygon rig = kestrune::RigImageCircle(reach, deltas);
  // Fewer than three points enclose no area. For a convex outline there is then nothing shared to
  // draw, so the projector's own reach is shown in amber.
  if (rig.size() <= 2 && kestrune::IsConvexPolygon(state->icOutline)) {
    DrawIcHole(bd, state->icOutline, state->icEdges, t, amber);
    return;
  }
  // Grey marks the single projector's reach, so that amber is left for the rig's.
  DrawIcHole(bd, state->icOutline, state->icEdges, t, Vector(0.78, 0.78, 0.78));
  bd->SetMatrixScreen();
  bd->SetPen(amber);
  if (rig.size() >= 3) {
    for (size_t k = 0; k < rig.size(); ++k) {
      const auto& a = rig[k];
      const auto& b = rig[(k + 1) % rig.size()];
      bd->DrawLine2D(t.Map(a.first, a.second), t.Map(b.first, b.second));
    }
    return;
  }
  const auto& poly = state->icOutline;
  const auto n = Int32(poly.size());
  // For an outline that is not convex, a copy is drawn for each position, moved by minus its
  // delta: with a delta of 0.1 an edge at 0.5 appears at 0.4. The shared reach is where the copies
  // overlap.
  for (const auto& d : deltas)
    for (const auto& [i, j] : state->icEdges) {
      if (i < 0 || j < 0 || i >= n || j >= n) continue;
      bd->DrawLine2D(t.Map(poly[size_t(i)].first - d.first, poly[size_t(i)].second - d.second),
                     t.Map(poly[size_t(j)].first - d.first, poly[size_t(j)].second - d.second));
    }
}

void ImageCircleOverlay::DrawPictures(BaseDraw* bd, const IcScreenTransform& t, const BaseContainer& bc,
                                      const IcOverlayInput& in) const {
  if (!bd || !t.valid) return;
  const double aspect = in.state && in.state->icAspect > 1e-6 ? in.state->icAspect : in.aspect;
  // The picture is one unit wide, so half its height is half the aspect: 0.5625 gives 0.28125.
  const double h = aspect / 2;
  bd->SetMatrixScreen();
  Vector c[4] = {t.Map(-0.5, -h), t.Map(0.5, -h), t.Map(0.5, h), t.Map(-0.5, h)};
  bd->SetPen(Vector(0.3, 0.3, 0.3));
  ClosedOutline(bd, c, 4);
  // The shift is in picture widths: 0.5 at 38 pixels per unit moves the tile 19 pixels. Rounding
  // makes it move by whole pixels.
  const double dx = RoundPixels(ProjectorFloat(bc, PROJ_SHIFT_X) * t.scale);
  const double dy = RoundPixels(ProjectorFloat(bc, PROJ_SHIFT_Y) * t.scale);
  // The same four corners are reused, so the grey outline at zero shift has to be drawn before
  // this. dy is negated because screen y points down.
  for (Vector& p : c) p += Vector(dx, -dy, 0);
  const bool tileHot = lensShiftHighlight_ || in.hotHandle == HandleId(ProjectorHandle::ShiftTile);
  bd->SetPen(tileHot ? Vector(1, 0.6, 0.1) : Vector(1, 0.4, 0.7));
  ClosedOutline(bd, c, 4);
}

BaseBitmap* ImageCircleOverlay::SolidTile() {
  Cache& cache = cache_;
  if (cache.solidTile) return cache.solidTile->GetBitmap();
  // A failure is remembered, so the allocation is not tried again on each redraw.
  if (cache.solidTileFailed) return nullptr;
  HostPtr<GeClipMap> cm(GeClipMap::Alloc());
  if (!cm || cm->Init(8, 8, 32) != IMAGERESULT::OK) {
    cache.solidTileFailed = true;
    return nullptr;
  }
  cm->BeginDraw();
  cm->SetColor(38, 39, 47, 255);
  cm->FillRect(0, 0, 7, 7);
  cm->EndDraw();
  cache.solidTile = std::move(cm);
  // The bitmap belongs to the clip map, which therefore stays in the cache for as long as the tile
  // is used.
  return cache.solidTile->GetBitmap();
}

BaseBitmap* ImageCircleOverlay::NameBand(const String& name, Int32 w, Int32 h, Int32 inset) {
  if (w < 8 || h < 6) return nullptr;
  Cache& cache = cache_;
  // One band is kept, and everything that affects its pixels is compared; a different name or size
  // builds it anew.
  if (cache.band && cache.bandName == name && cache.bandW == w && cache.bandH == h && cache.bandInset == inset)
    return cache.band.get();
  cache.band.reset();

  // Sides are powers of two, from 8 up to 4096: a band of 130 by 21 gets a bitmap of 256 by 32.
  const Int32 bw = NextPowerOfTwo(std::min<Int32>(w, 4096)), bh = NextPowerOfTwo(std::min<Int32>(h, 4096));
  HostPtr<BaseBitmap> bmp(BaseBitmap::Alloc());
  if (!bmp || bmp->Init(bw, bh, 24) != IMAGERESULT::OK) return nullptr;
  for (Int32 y = 0; y < bh; ++y)
    for (Int32 x = 0; x < bw; ++x) bmp->SetPixel(x, y, 38, 39, 47);

  const std::vector<uint8_t>& font = MireFontBytes();
  if (!font.empty()) {
    // The text is laid out within the visible band only: never wider than the bitmap
    // nor than what the inset leaves of it.
    const Int32 visibleW = std::min(w, bw), visibleH = std::min(h, bh);
    // An inset on both sides but at least 8 pixels, and never past the visible part: 130 wide with
    // an inset of 4 leaves 122.
    const Int32 A = std::min(std::max<Int32>(8, w - 2 * inset), std::max<Int32>(0, visibleW - inset));
    if (A > 0) {
      // Filled with the band's background first, because the text is blended over these pixels.
      std::vector<uint8_t> rgba(size_t(A) * size_t(visibleH) * 4);
      for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 38;
        rgba[i + 1] = 39;
        rgba[i + 2] = 47;
        rgba[i + 3] = 255;
      }
      kestrune::mire::TextField field;
      field.text = AutoNameToStd(name);
      // The size is relative to the layout width. For a band of 21 over 122 it is 15.75 / 122,
      // about 0.129, then multiplied by the ratio from em to line height.
      field.size = 0.75 * visibleH / A * BandLinePerEm(font);
      field.anchorX = 0;
      field.anchorY = 0.5;
      field.outlineRel = 0;
      field.outlinePx = 0;
      field.opacity = 1;
      // The least height the inked rows must span, 52% of the band but no less than 9: a band of
      // 21 asks for 10.
      const Int32 leastInk = std::max<Int32>(9, (52 * visibleH) / 100);
      kestrune::mire::TextRaster raster;
      // Each round drops the first character until the text is drawn tall enough, so a long name
      // loses its beginning and keeps its end. The loop also stops at a failed raster, at a single
      // byte or after 128 rounds.
      for (int attempt = 0; attempt < 128; ++attempt) {
        raster = kestrune::mire::RasterizeField(field, A, visibleH, font.data(), int(font.size()));
        if (!raster.ok) break;
        if (raster.width > 0 && raster.height > 0 &&
            raster.coverage.size() >= size_t(raster.width) * size_t(raster.height)) {
          // First and last row holding coverage above 16; fainter edge pixels do not count as ink.
          // Both stay at -1 for a raster without any.
          Int32 first = -1, last = -1;
          for (Int32 row = 0; row < raster.height; ++row)
            for (Int32 col = 0; col < raster.width; ++col)
              if (raster.coverage[size_t(row) * size_t(raster.width) + size_t(col)] > 16) {
                if (first < 0) first = row;
                last = row;
                break;
              }
          if (first >= 0 && last - first + 1 >= leastInk) break;
        }
        if (field.text.size() < 2) break;
        // Removes a whole code point, since cutting inside one would leave invalid UTF-8.
        field.text.erase(0, FirstCodePointLength(field.text));
      }
      kestrune::mire::CompositeField(raster, rgba, A, visibleH);
      for (Int32 row = 0; row < visibleH; ++row)
        for (Int32 col = 0; col < A && inset + col < bw; ++col) {
          const size_t i = (size_t(row) * size_t(A) + size_t(col)) * 4;
          bmp->SetPixel(inset + col, row, rgba[i], rgba[i + 1], rgba[i + 2]);
        }
    }
  }
  cache.band = std::move(bmp);
  cache.bandName = name;
  cache.bandW = w;
  cache.bandH = h;
  cache.bandInset = inset;
  // The visible share of the bitmap, for the texture coordinates: 130 of 256 is about 0.508.
  cache.bandU = double(w) / bw;
  cache.bandV = double(h) / bh;
  return cache.band.get();
}

void ImageCircleOverlay::DrawNameBand(BaseDraw* bd, const String& name, double x1, double y1, double x2, double y2,
                                      double inset) {
  if (!bd || name.IsEmpty()) return;
  // Whole-pixel corners make the quad exactly as large as the band requested below, so the text is
  // not resampled.
  x1 = std::floor(x1);
  y1 = std::floor(y1);
  x2 = std::floor(x2);
  y2 = std::floor(y2);
  BaseBitmap* bmp = NameBand(name, Int32(x2 - x1), Int32(y2 - y1), std::max<Int32>(0, Int32(inset)));
  if (!bmp) return;
  bd->SetMatrixScreen();
  BlitBand(bd, bmp, x1, y1, x2, y2, cache_.bandU, cache_.bandV, true);
}

// ---- composition in the two passes ----

void ImageCircleOverlay::DrawObjectPass(BaseObject* op, BaseDraw* bd, const BaseContainer& bc,
                                        const IcOverlayInput& in) {
  const bool decoration = bc.GetBool(PROJ_OVERLAY_DECORATION);
  const bool custom = IsCustomSource(op);
  // One slot for the whole draw: finding it walks the document.
  const IcSlotPlacement slot = ComputeIcSlotPlacement(op, bd);
  if (in.state && !in.state->icOutline.empty()) {
    const IcScreenTransform t = ComputeIcScreenTransform(in.state, slot, custom);
    if (t.valid) {
      scale_ = t.scale;
      // With two or more overlays the name is shown even without the decoration setting, so the
      // tiles can be told apart.
      const bool deco = decoration || t.slotCount >= 2;
      // Space for the icon row is reserved here, although the icons are drawn later by
      // DrawHandlesPass.
      const IcDecoLayout d = ComputeIcDecoLayout(t.centreX, t.centreY, t.meanRadius, decoration);
      // With a band the backdrop starts below it, because the band brings its own background.
      DrawGadgetBackdrop(bd, d.frameLeft, deco ? d.bandBottom : t.centreY - t.meanRadius - 4, d.frameRight,
                         d.frameBottom);
      DrawReach(bd, t, bc, in);
      DrawPictures(bd, t, bc, in);
      if (deco) {
        DrawIcDecoFrame(bd, d);
        // The band starts one pixel inside the frame, and the inset of 3 makes up the rest, so the
        // text begins at bandLeft.
        DrawNameBand(bd, op->GetName(), d.frameLeft + 1, d.bandTop - 2, d.frameRight - 1, d.bandBottom,
                     d.bandLeft - d.frameLeft - 1);
      }
    }
  } else {
    // Without an outline a plain circle and the shifted picture are drawn in slot units, the
    // picture being as wide as the slot's size.
    const double shiftX = ProjectorFloat(bc, PROJ_SHIFT_X), shiftY = ProjectorFloat(bc, PROJ_SHIFT_Y);
    const double x = slot.centreX, y = slot.centreY, s = slot.size, r = 0.65 * s;
    DrawGadgetBackdrop(bd, x - r - 4, y - r - 4, x + r + 4, y + r + 4);
    bd->SetMatrixScreen();
    bd->SetPen(Vector(1, 0.8, 0));
    for (Int32 j = 0; j < 16; ++j) {
      // Sixteen chords of 22.5 degrees each; 0.0625 is one sixteenth of the turn.
      const double a0 = j * 0.0625 * 6.2831853, a1 = (j + 1) * 0.0625 * 6.2831853;
      bd->DrawLine2D(Vector(x + r * std::cos(a0), y + r * std::sin(a0), 0),
                     Vector(x + r * std::cos(a1), y + r * std::sin(a1), 0));
    }
    bd->SetPen(Vector(1, 0.4, 0.7));
    const double cx = x + shiftX * s, cy = y - shiftY * s, hx = s / 2, hy = in.aspect * s / 2;
    const Vector c[4] = {Vector(cx - hx, cy - hy, 0), Vector(cx + hx, cy - hy, 0), Vector(cx + hx, cy + hy, 0),
                         Vector(cx - hx, cy + hy, 0)};
    ClosedOutline(bd, c, 4);
    if (slot.slotCount > 1 || decoration)
      DrawNameBand(bd, op->GetName(), x - r - 4, y - r - 18, x + r + 4, y - r + 7, 4);
  }
  double gx = 0, gy = 0;
  // Only the first slot carries the grip, so a grid shows one however many projectors it holds.
  if (slot.slotIndex == 0 && GripCorner(in.state, slot, custom, gx, gy)) DrawIcGrip(bd, gx, gy);
  // The drawing above left the view in screen space; world space is put back for whatever is drawn
  // next.
  bd->SetMatrixWorld();
}

void ImageCircleOverlay::DrawHandlesPass(BaseObject* op, BaseDraw* bd, bool highlighted, const BaseContainer& bc,
                                         const IcOverlayInput& in, const HandleIconSet& icons) {
  const IcScreenTransform t = ComputeIcScreenTransform(in.state, op, bd);
  // There is no plain-circle fallback in this pass: without a placed outline nothing is drawn.
  if (!t.valid) return;
  DrawReach(bd, t, bc, in);
  DrawPictures(bd, t, bc, in);
  if (!bc.GetBool(PROJ_OVERLAY_DECORATION)) return;
  // Gets the same centre and radius as the object pass, so the icons fall into the space reserved
  // there.
  const IcDecoLayout d = ComputeIcDecoLayout(t.centreX, t.centreY, t.meanRadius, true);
  bd->SetMatrixScreen();
  const double half = d.iconSize / 2;
  BlitBand(bd, SolidTile(), d.frameLeft + 1, d.iconRowY - half - 2, d.frameRight - 1, d.iconRowY + half + 2, 1, 1,
           false);
  static constexpr ProjectorIcon kRow[5] = {ProjectorIcon::PROJECTOR, ProjectorIcon::AXIS_CENTRE,
                                            ProjectorIcon::LENS_SHIFT, ProjectorIcon::SCREEN_WIDTH,
                                            ProjectorIcon::BANKING};
  Int32 hotSlot = -1;
  if (highlighted)
    for (Int32 k = 0; k < 5; ++k)
      if (kIcBarHandles[k] == in.hotHandle) hotSlot = k;
  for (Int32 k = 0; k < 5; ++k) {
    const double cx = d.firstIconX + k * (d.iconGap + d.iconSize), cy = d.iconRowY;
    if (k == hotSlot) {
      const double e = half + 2;
      const Vector box[4] = {Vector(cx - e, cy - e, 0), Vector(cx + e, cy - e, 0), Vector(cx + e, cy + e, 0),
                             Vector(cx - e, cy + e, 0)};
      FillFan(bd, box, 4, Vector(44, 60, 78) / 255.0);
    }
    const BaseBitmap* icon = icons.Get(kRow[k]);
    // An icon that is not available leaves its place empty; the others do not move up.
    if (!icon) continue;
    const Vector tint = k == hotSlot ? Vector(87, 165, 234) / 255.0 : Vector(1, 1, 1);
    const Vector quad[4] = {Vector(cx - half, cy - half, 0), Vector(cx + half, cy - half, 0),
                            Vector(cx + half, cy + half, 0), Vector(cx - half, cy + half, 0)};
    const Vector colours[4] = {tint, tint, tint, tint};
    const Vector normals[4] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
    const Vector uvw[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
    bd->DrawTexture(icon, quad, colours, normals, uvw, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::NONE);
  }
}

} // namespace cinema
