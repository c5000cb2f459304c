/*
 * Draws the header and footer strips of the manager window and supplies the drawing and
 * hit-testing base they share. Each DrawMsg starts with BeginDrawing, which empties the hit list,
 * then paints and records a box for each place that can be clicked. HitAt reads those boxes
 * between draws, so it answers for what was last painted. Icons come from a small cache of white
 * bitmaps, with hand-drawn glyphs where a bitmap cannot be had.
 */
#include "manager/manager_areas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cinema {
namespace {

// Milliseconds between two looks at the mouse by the footer's Timer.
constexpr Int32 kFooterTimerMs = 70;

// Scales a length k from a 13-pixel design grid to a glyph of size s, rounding down: at s = 20, 8
// becomes 160 / 13 = 12. Small sizes can reach 0, hence the minimums where glyphs use it.
int T(int s, int k) { return k * s / 13; }

} // namespace

// ---------------------------------------------------------------- ManagerArea

Bool ManagerArea::GetMinSize(Int32& w, Int32& h) {
  w = minWidth_;
  h = minHeight_;
  return true;
}

// Must come before any AddHit of a draw, since it drops the boxes of the previous one. It leaves
// FONT_LIST selected, so callers pick their own font before measuring or writing text.
int ManagerArea::BeginDrawing() {
  OffScreenOn();
  SyncPalette();
  hits.Clear();
  return Unit();
}

// The width of a "0" in the list font is the unit layouts scale by. It is at least 1, so nothing
// multiplied by it collapses when the font gives no width.
int ManagerArea::Unit() {
  DrawSetFont(FONT_LIST);
  const int u = paint.TextWidth("0");
  return u < 2 ? 1 : u;
}

// Leaves the four corner pixels out, which makes the box look slightly rounded: with x = 0 and w =
// 10 the top line runs from 1 to 8. At a width or height of 2 or less no line would be left, so
// nothing is drawn.
void ManagerArea::Outline(int x, int y, int w, int h, const Vector& colour) {
  if (w <= 2 || h <= 2) return;
  DrawSetPen(colour);
  DrawLine(x + 1, y, x + w - 2, y);
  DrawLine(x + 1, y + h - 1, x + w - 2, y + h - 1);
  DrawLine(x, y + 1, x, y + h - 2);
  DrawLine(x + w - 1, y + 1, x + w - 1, y + h - 2);
}

void ManagerArea::AddHit(int x0, int y0, int x1, int y1, ManagerAction action, int row) {
  hits.Add({.x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1, .action = action, .value = row});
}

void ManagerArea::Post(ManagerAction action, int row, int value2, int value3) {
  widgets::PostAction(*this, gadgetId,
                      widgets::ActionEvent<ManagerAction>{.action = action, .value = row, .value2 = value2, .value3 = value3});
}

// A miss gives None and -1, the same -1 the footer uses for no hovered button.
std::pair<ManagerAction, int> ManagerArea::HitAt(int x, int y) const {
  const widgets::Hit<ManagerAction>* hit = hits.At(x, y);
  return hit ? std::pair(hit->action, hit->value) : std::pair(ManagerAction::None, -1);
}

// Stamps a square of pen pixels at each step along the longer axis, so neighbouring stamps are at
// most one pixel apart and leave no gap. From (0, 0) to (4, 2) there are n = 4 steps, and y goes
// 0, 0, 1, 1, 2.
void ManagerArea::Stroke(int px, int py, int qx, int qy, int pen, const Vector& colour) {
  DrawSetPen(colour);
  const int n = std::max(std::abs(qx - px), std::abs(qy - py));
  // Both ends coincide: one stamp is enough, and the loop below would divide by zero.
  if (n == 0) {
    DrawRectangle(px - pen / 2, py - pen / 2, px - pen / 2 + pen - 1, py - pen / 2 + pen - 1);
    return;
  }
  for (int k = 0; k <= n; ++k) {
    const int x = px + k * (qx - px) / n - pen / 2;
    const int y = py + k * (qy - py) / n - pen / 2;
    DrawRectangle(x, y, x + pen - 1, y + pen - 1);
  }
}

void ManagerArea::Disc(int cx, int cy, int d, const Vector& colour) {
  if (d <= 0) return;
  DrawSetPen(colour);
  // The box is exactly d pixels wide, both ends included: cx = 10 and d = 5 give 8 to 12. Ring
  // uses the same sums, so it lands on the edge of a Disc of equal size.
  const int x0 = cx - d / 2, y0 = cy - d / 2;
  DrawEllipseFill(x0, y0, x0 + d - 1, y0 + d - 1);
}

void ManagerArea::Ring(int cx, int cy, int d, const Vector& colour) {
  if (d <= 0) return;
  DrawSetPen(colour);
  const int x0 = cx - d / 2, y0 = cy - d / 2;
  DrawEllipseLine(x0, y0, x0 + d - 1, y0 + d - 1);
}

// Two strokes sharing their lower corner, so the tick has no break there: on the 13 grid (2, 7) to
// (5, 10) to (11, 3).
void ManagerArea::CheckGlyph(int cx, int cy, int s, const Vector& colour) {
  const int p = std::max(T(s, 2), 2);
  const int ox = cx - s / 2, oy = cy - s / 2;
  Stroke(ox + T(s, 2), oy + T(s, 7), ox + T(s, 5), oy + T(s, 10), p, colour);
  Stroke(ox + T(s, 5), oy + T(s, 10), ox + T(s, 11), oy + T(s, 3), p, colour);
}

// From top to bottom: the bulb, a solid base that overlaps its lowest row, and two separate lines.
// The widths below the bulb follow its diameter d, so the parts keep their proportions when the
// minimum of 5 applies.
void ManagerArea::LampGlyph(int cx, int cy, int s, const Vector& colour) {
  const int d = std::max(T(s, 8), 5);
  Disc(cx, cy - T(s, 2), d, colour);
  DrawSetPen(colour);
  const int x0 = cx - d / 3, x1 = cx + d / 3;
  DrawRectangle(x0, cy + T(s, 1), x1, cy + T(s, 1) + std::max(T(s, 3), 2) - 1);
  DrawLine(x0, cy + T(s, 5), x1, cy + T(s, 5));
  DrawLine(cx - d / 4, cy + T(s, 7), cx + d / 4, cy + T(s, 7));
}

void ManagerArea::CameraGlyph(int cx, int cy, int s, const Vector& body, const Vector& lens) {
  const int w = std::max(T(s, 12), 9), h = std::max(T(s, 8), 6);
  const int left = cx - w / 2, top = cy - h / 2;
  DrawSetPen(body);
  DrawRectangle(left + w / 4, top - std::max(T(s, 2), 1) + 1, left + w / 4 + w / 3 - 1, top);
  DrawRectangle(left, top + 1, left + w - 1, top + h);
  // The radius is a quarter of the body's height, 2 for the height of 8 at s = 13. The lens is
  // painted last because it lies on the body.
  const int r = (h / 2) / 2;
  DrawSetPen(lens);
  DrawEllipseFill(cx - r, cy + 1 - r, cx + r, cy + 1 + r);
}

void ManagerArea::LockGlyph(int cx, int cy, int s, const Vector& line, const Vector& fill) {
  const int w = std::max(T(s, 10), 7), h = std::max(T(s, 7), 4);
  const int left = cx - w / 2;
  const int top = cy - s / 2;
  // The body fills the lowest h rows and the shackle gets the s - h above: 6 of 13 at s = 13. At s
  // = 5 the minimum body height of 4 leaves one row, too little for the legs, so only the top bar
  // is drawn.
  const int b = top + (s - h);
  const int xl = left + w / 4, xr = left + w - w / 4 - 1;
  DrawSetPen(line);
  if (s - h >= 2) {
    DrawLine(xl, top + 1, xl, b - 1);
    DrawLine(xr, top + 1, xr, b - 1);
  }
  DrawLine(xl, top, xl + (w - w / 2) - 1, top);
  DrawSetPen(fill);
  DrawRectangle(left, b, left + w - 1, b + h - 1);
  // The border follows the fill, which would otherwise cover it.
  Outline(left, b, w, h, line);
}

void ManagerArea::TargetGlyph(int cx, int cy, int s, const Vector& line, const Vector& fill) {
  const int d = std::max(T(s, 9), 7);
  // Painted from the back forwards: the filled disc, its ring, the centre dot, then the four ticks
  // pointing outwards.
  Disc(cx, cy, d, fill);
  Ring(cx, cy, d, line);
  Disc(cx, cy, std::max(T(s, 3), 2), line);
  const int t = std::max(T(s, 2), 2), r = d / 2;
  DrawSetPen(line);
  DrawLine(cx - r - t, cy, cx - r - 1, cy);
  DrawLine(cx + r, cy, cx + r + t - 1, cy);
  DrawLine(cx, cy - r - t, cx, cy - r - 1);
  DrawLine(cx, cy + r, cx, cy + r + t - 1);
}

// The angle is in radians. Screen y grows downwards, so the sine is subtracted at the right end
// and a positive angle raises it: at s = 13 and 30 degrees that end lies 4 right of and 2 above
// the centre.
void ManagerArea::BankGlyph(int cx, int cy, int s, const Vector& colour, double angle) {
  const int L = std::max(T(s, 5), 4);
  const int c = int(std::cos(angle) * L), n = int(std::sin(angle) * L);
  Stroke(cx - c, cy + n, cx + c, cy - n, std::max(T(s, 2), 2), colour);
  Disc(cx, cy, std::max(T(s, 4), 3), colour);
}

void ManagerArea::HandleIcon(ProjectorIcon icon, int cx, int cy, int s, const Vector& colour, bool enabled) {
  // The tint is for the fallback glyphs below, brighter when enabled. There, colour serves only as
  // the fill of the lens shift target.
  const Vector tint = palette.Percent(enabled ? 88 : 42);
  if (BaseBitmap* bmp = WhiteIcon(icon, s); bmp && bmp->GetBw() > 0 && bmp->GetBh() > 0) {
    DrawSetPen(colour);
    DrawBitmap(bmp, cx - s / 2, cy - s / 2, s, s, 0, 0, bmp->GetBw(), bmp->GetBh(), BMP_SCALE | BMP_ALLOWALPHA);
    return;
  }
  switch (icon) {
    case ProjectorIcon::BANKING: BankGlyph(cx, cy, s, tint, 0.0); break;
    case ProjectorIcon::LENS_SHIFT: TargetGlyph(cx, cy, s, tint, colour); break;
    case ProjectorIcon::SCREEN_WIDTH: {
      const int w = std::max(s, 9), h = std::max(T(s, 9), 6), x0 = cx - w / 2;
      Outline(x0, cy - h / 2, w, h, tint);
      DrawSetPen(tint);
      DrawLine(x0 + 2, cy, x0 + w - 3, cy);
      DrawLine(x0 + 2, cy - 1, x0 + 2, cy + 1);
      DrawLine(x0 + w - 3, cy - 1, x0 + w - 3, cy + 1);
      break;
    }
    default: break;
  }
}

// Holds the three icons at one size, and asking for another size frees them all. The cache keeps
// ownership, so a returned pointer must not be kept across a call with a different size. An icon
// number outside 0 to 2 gives null.
BaseBitmap* ManagerArea::WhiteIcon(ProjectorIcon icon, int s) {
  const int i = int(icon);
  if (s != whiteIconSize) {
    for (HostPtr<BaseBitmap>& b : whiteIcons) b.reset();
    whiteIconSize = s;
    whiteIconsMade = false;
  } else if (whiteIconsMade) {
    return i >= 0 && i <= 2 ? whiteIcons[size_t(i)].get() : nullptr;
  }
  // Set whatever the outcome, so an icon that failed is not tried again at each draw, only after a
  // change of size.
  whiteIconsMade = true;
  for (int k = 0; k < 3; ++k) whiteIcons[size_t(k)] = RasteriseWhite(ProjectorGetHandleIcon(ProjectorIcon(k)), s);
  return i >= 0 && i <= 2 ? whiteIcons[size_t(i)].get() : nullptr;
}

// Turns the icon into an n by n white bitmap whose alpha is the averaged source coverage,
// stretched so that its strongest pixel is opaque. Null for a missing or blank source sends
// HandleIcon to its drawn glyphs.
HostPtr<BaseBitmap> ManagerArea::RasteriseWhite(BaseBitmap* source, int n) {
  if (n <= 0 || !source) return nullptr;
  const int W = source->GetBw(), H = source->GetBh();
  if (W <= 0 || H <= 0) return nullptr;
  BaseBitmap* alpha = source->GetInternalChannel();
  std::vector<double> v(size_t(n) * size_t(n), 0.0);
  double M = 0.0;
  for (int y = 0; y < n; ++y) {
    // The product is formed in 64 bits so that large sizes cannot overflow. Each target row
    // averages source rows y0 up to but not including y1, at least one even when enlarging: H = 4
    // and n = 8 give row 1 the source row 0.
    const int y0 = int((long long)H * y / n);
    const int y1 = std::min(H, std::max(int((long long)H * (y + 1) / n), y0 + 1));
    for (int x = 0; x < n; ++x) {
      const int x0 = int((long long)W * x / n);
      const int x1 = std::min(W, std::max(int((long long)W * (x + 1) / n), x0 + 1));
      double sum = 0.0;
      int count = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          // Coverage is the alpha where the source has it, else the brightest of the three
          // colours, so coloured artwork on black counts too.
          if (alpha) {
            UInt16 a = 255;
            source->GetAlphaPixel(alpha, sx, sy, &a);
            sum += a;
          } else {
            UInt16 r = 0, g = 0, b = 0;
            source->GetPixel(sx, sy, &r, &g, &b);
            sum += std::max({r, g, b});
          }
          ++count;
        }
      const double value = count > 0 ? sum / count : 0.0;
      v[size_t(y) * size_t(n) + size_t(x)] = value;
      M = std::max(M, value);
    }
  }
  // A practically blank icon is refused, as stretching by 255 / M would blow up its noise or
  // divide by zero.
  if (M < 1.0) return nullptr;
  HostPtr<BaseBitmap> out(BaseBitmap::Alloc());
  if (!out || out->Init(n, n, 24) != IMAGERESULT::OK) return nullptr;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) out->SetPixel(x, y, 255, 255, 255);
  if (BaseBitmap* channel = out->AddChannel(true, true)) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        out->SetAlphaPixel(channel, x, y, std::min(255, int(v[size_t(y) * size_t(n) + size_t(x)] * 255.0 / M)));
  }
  return out;
}

// ---------------------------------------------------------------- ManagerHeader

void ManagerHeader::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  const int u = BeginDrawing();
  const int W = GetWidth(), H = GetHeight();
  const auto S = [u](int k) { return ManagerArea::S(u, k); };
  paint.Gradient(0, 0, W, H - 1, palette.background * 0.91 + palette.text * 0.09, palette.Panel());
  if (W > 0) {
    DrawSetPen(widgets::kAccent700);
    DrawLine(0, H - 1, W - 1, H - 1);
  }
  DrawSetFont(FONT_UI_BOLD);
  paint.Text(S(10), (H - DrawGetFontHeight()) / 2, "Projector Manager", palette.text, palette.background);

  DrawSetFont(FONT_CAPTION);
  const int R = W - S(10);
  const std::string cut = "CUT ALL";
  const int textWidth = paint.TextWidth(cut);
  const int g = S(11);
  // Laid out from the right margin inwards: tick, label, divider, then the count, each placed from
  // the one before. A wider label font therefore moves the rest left by itself.
  const int labelX = R - (S(5) + textWidth + g);
  const int labelY = (H - DrawGetFontHeight()) / 2;
  paint.Text(labelX, labelY, cut, palette.Percent(75), palette.background);
  CheckGlyph(R - (11 * u + 3) / 14, H / 2, g, noneOn ? widgets::kOk : palette.Percent(42));
  // The label and its tick form one target over the full height of the strip.
  AddHit(labelX - S(6), 0, R, H, ManagerAction::CutAll, 0);
  const int x = labelX - S(8);
  // Below this height the divider would have no length left between its margins.
  if (H > S(11)) {
    DrawSetPen(palette.Percent(13));
    DrawLine(x, S(5), x, S(5) + H - S(11) - 1);
  }
  char count[64];
  std::snprintf(count, sizeof count, "%d / %d ON", int(onCount), int(projectorCount));
  DrawSetFont(FONT_CAPTION);
  paint.TextRight(x - S(8), labelY, count, palette.Percent(75), palette.background);
}

// ---------------------------------------------------------------- ManagerFooter

Bool ManagerFooter::Init() {
  // Hover is found by polling, which also notices the pointer leaving the strip.
  SetTimer(kFooterTimerMs);
  return GeUserArea::Init();
}

void ManagerFooter::SetNote(const std::string& t) {
  // An unchanged note costs no redraw, so callers may set it as often as they like.
  if (t == note) return;
  note = t;
  Redraw();
}

void ManagerFooter::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  const int u = BeginDrawing();
  const int W = GetWidth(), H = GetHeight();
  const auto S = [u](int k) { return ManagerArea::S(u, k); };
  if (H >= 1 && W >= 1) {
    DrawSetPen(palette.background);
    DrawRectangle(0, 0, W - 1, H - 1);
  }
  DrawSetPen(palette.Percent(13));
  DrawLine(0, 0, W - 1, 0);

  DrawSetFont(FONT_UI);
  const int fh = DrawGetFontHeight();
  const int bh = std::min(fh + S(6), H - S(4));
  const int rr = std::min(bh / 3, 4);
  const int by = (H - bh) / 2;
  int x = S(6);
  for (size_t i = 0; i < buttons.size(); ++i) {
    const Btn& b = buttons[i];
    DrawSetFont(FONT_UI);
    const int bw = paint.TextWidth(b.label) + 2 * u;
    // The first button that does not fit ends the row. It and those after it get no hit box
    // either, so they cannot be hovered.
    if (x + bw > W - S(6)) break;
    const bool hot = b.enabled && Int32(i) == hoverButton;
    widgets::RoundButton(paint, {.x = x, .y = by, .w = bw, .h = bh, .radius = rr, .label = b.label, .font = FONT_UI,
                                 .fill = hot ? palette.Percent(11) : palette.background,
                                 .border = hot ? palette.Percent(75) : palette.Percent(13),
                                 .ink = !b.enabled ? palette.Percent(42) : (hot ? palette.Percent(96) : palette.Percent(88))});
    // The button's index is stored as the row, which is what Timer compares with hoverButton. A
    // disabled button has no box and so never turns hot.
    if (b.enabled) AddHit(x, by, x + bw, by + bh, b.action, Int32(i));
    x += bw + S(5);
  }
  if (!note.empty()) {
    // The note takes what the buttons leave, since x now stands past the last one drawn. It is
    // dropped when that space is too narrow to be readable.
    const int room = W - x - S(12);
    if (room > S(60)) {
      DrawSetFont(FONT_CAPTION);
      paint.TextRight(W - S(10), (H - DrawGetFontHeight()) / 2, paint.Fit(note, room), palette.Percent(42), palette.background);
    }
  }
}

void ManagerFooter::Timer(const BaseContainer&) {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state)) return;
  Int32 px = Int32(state.GetFloat(INPUT_X)), py = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&px, &py);
  Int32 hover = -1;
  // Outside the strip, and over a gap between buttons, the result is -1 and the highlight goes
  // out.
  if (px >= 0 && py >= 0 && px < GetWidth() && py < GetHeight()) hover = HitAt(px, py).second;
  // Redrawing only on a change keeps a resting mouse from repainting the strip at each tick.
  if (hover == hoverButton) return;
  hoverButton = hover;
  Redraw();
}

} // namespace cinema
