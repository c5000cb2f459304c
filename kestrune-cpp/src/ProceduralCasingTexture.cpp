/*
 * Paints the casing's texture as a grey line drawing on white, one byte per pixel, in the atlas
 * from LayoutProceduralCasingCm. RenderProceduralCasingTexture sizes the canvas, then for each
 * face sets the clip rectangle and a FacePen that maps face centimetres to pixels, and calls that
 * face's painter. Shapes end in Canvas::Cover, which turns a distance-based coverage into a grey
 * value and keeps the darker one. The clip must be set before a face is drawn, because it alone
 * keeps strokes off neighbouring faces and inside the pixel buffer.
 */
#include "ProceduralCasingTexture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace kestrune {
namespace {

constexpr std::string_view kCasingName = "TarselEngine";

// Glyph units: y grows upwards from the glyph's bottom; the baseline is at
// 0.35, capitals reach 1.35, lower case 1.05, the descender 0.
struct GlyphPoint {
  double x;
  double y;
};

// Each stroke is a polyline through its points. The advance leaves out the gap to the next letter,
// which kGlyphSpacing adds.
struct Glyph {
  double advance;
  std::vector<std::vector<GlyphPoint>> strokes;
};

std::map<char, Glyph> MakeGlyphs() {
  return {
      {'T', {0.7, {{{0.0, 1.35}, {0.7, 1.35}}, {{0.35, 1.35}, {0.35, 0.35}}}}},
      {'E', {0.55, {{{0.55, 1.35}, {0.0, 1.35}, {0.0, 0.35}, {0.55, 0.35}}, {{0.0, 0.85}, {0.45, 0.85}}}}},
      {'a',
       {0.5,
        {{{0.05, 0.95}, {0.15, 1.05}, {0.4, 1.05}, {0.5, 0.95}, {0.5, 0.35}},
         {{0.5, 0.7}, {0.15, 0.7}, {0.0, 0.6}, {0.0, 0.45}, {0.1, 0.35}, {0.35, 0.35}, {0.5, 0.45}}}}},
      {'r', {0.4, {{{0.0, 1.05}, {0.0, 0.35}}, {{0.0, 0.85}, {0.15, 1.0}, {0.25, 1.05}, {0.4, 1.05}}}}},
      {'s',
       {0.5,
        {{{0.5, 0.98}, {0.4, 1.05}, {0.1, 1.05}, {0.0, 0.95}, {0.0, 0.8}, {0.1, 0.72}, {0.4, 0.68}, {0.5, 0.6},
          {0.5, 0.42}, {0.4, 0.35}, {0.1, 0.35}, {0.0, 0.42}}}}},
      {'e',
       {0.5,
        {{{0.0, 0.7}, {0.5, 0.7}, {0.5, 0.9}, {0.4, 1.05}, {0.1, 1.05}, {0.0, 0.9}, {0.0, 0.5}, {0.1, 0.35},
          {0.4, 0.35}, {0.5, 0.45}}}}},
      // A single upright stroke at x = 0: no advance, the spacing alone parts it.
      {'l', {0.0, {{{0.0, 1.35}, {0.0, 0.35}}}}},
      {'i', {0.0, {{{0.0, 1.05}, {0.0, 0.35}}, {{0.0, 1.25}, {0.0, 1.3}}}}},
      {'n', {0.5, {{{0.0, 1.05}, {0.0, 0.35}}, {{0.0, 0.9}, {0.15, 1.05}, {0.4, 1.05}, {0.5, 0.95}, {0.5, 0.35}}}}},
      {'g',
       {0.5,
        {{{0.5, 1.05}, {0.5, 0.15}, {0.4, 0.0}, {0.1, 0.0}, {0.0, 0.1}},
         {{0.5, 0.9}, {0.4, 1.05}, {0.1, 1.05}, {0.0, 0.9}, {0.0, 0.5}, {0.1, 0.35}, {0.4, 0.35}, {0.5, 0.5}}}}},
  };
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. A character without a glyph draws nothing but still moves the pen by 0.3.
const Glyph& GlyphOf(char c) {
  static const std::map<char, Glyph> glyphs = MakeGlyphs();
  static const Glyph blank{0.3, {}};
  const auto it = glyphs.find(c);
  return it == glyphs.end() ? blank : it->second;
}

constexpr double kGlyphSpacing = 0.22;

// Spacing lies only between letters, so twelve letters have eleven gaps: 5.15 of advances + 11 *
// 0.22 = 7.57 units.
double NameWidth() {
  double width = 0.0;
  for (char c : kCasingName) width += GlyphOf(c).advance;
  return width + kGlyphSpacing * static_cast<double>(kCasingName.size() - 1);
}

// The pixels [first, last] whose index lies in [lo, hi] and inside
// [clipLo, clipHi); false when none. Safe for infinite and NaN bounds.
bool PixelSpan(double lo, double hi, int clipLo, int clipHi, int& first, int& last) {
  // Written as a negated comparison so that a NaN bound, which fails any comparison, also ends
  // here.
  if (!(lo <= hi)) return false;
  // Bounds are clamped while still doubles, because casting a huge or infinite value to int is
  // undefined.
  lo = std::max(lo, static_cast<double>(clipLo));
  hi = std::min(hi, static_cast<double>(clipHi - 1));
  if (!(lo <= hi)) return false;
  // Rounds outwards: 3.2 to 5.1 gives pixels 3 to 6. The spare pixel does no harm, as its coverage
  // decides whether it is drawn.
  first = static_cast<int>(std::floor(lo));
  last = static_cast<int>(std::ceil(hi));
  first = std::max(first, clipLo);
  last = std::min(last, clipHi - 1);
  return first <= last;
}

// A grey image stored row by row from the top. The clip rectangle is half-open and must lie within
// the image, since Cover checks a pixel against nothing else before writing.
struct Canvas {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;
  std::int32_t clipX0 = 0;
  std::int32_t clipY0 = 0;
  std::int32_t clipX1 = 0;
  std::int32_t clipY1 = 0;

  // Darker always wins, so the order of drawing does not matter.
  void Cover(int x, int y, double coverage) {
    // The negated test also drops a NaN coverage.
    if (!(coverage > 0.0) || x < clipX0 || x >= clipX1 || y < clipY0 || y >= clipY1) return;
    // Full coverage gives 0, black; a coverage of 0.25 gives 0.75 * 255 = 191.25, stored as 191.
    const auto value = static_cast<std::uint8_t>(std::lround((1.0 - std::min(1.0, coverage)) * 255.0));
    std::uint8_t& pixel = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
    if (value < pixel) pixel = value;
  }

  // Calls visit(x, y, pixel centre x, pixel centre y) over a box of pixel
  // coordinates, clipped.
  template <typename Visit>
  void VisitBox(double x0, double y0, double x1, double y1, Visit visit) {
    int xa = 0, xb = 0, ya = 0, yb = 0;
    if (!PixelSpan(x0, x1, clipX0, clipX1, xa, xb) || !PixelSpan(y0, y1, clipY0, clipY1, ya, yb)) return;
    for (int y = ya; y <= yb; ++y) {
      for (int x = xa; x <= xb; ++x) visit(x, y, x + 0.5, y + 0.5);
    }
  }

  void StrokeSegment(double x0, double y0, double x1, double y1, double strokeWidth) {
    // Half the stroke, plus half a pixel of fading rim, plus the half pixel between a pixel's
    // index and its centre.
    const double grow = 1.0 + strokeWidth / 2.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    VisitBox(std::min(x0, x1) - grow, std::min(y0, y1) - grow, std::max(x0, x1) + grow, std::max(y0, y1) + grow,
             [&](int x, int y, double px, double py) {
               // The nearest point of the segment, as a fraction of its length. Clamping it gives
               // round ends, and a segment of no length becomes a dot instead of a division by
               // zero.
               const double t = length2 > 0.0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0) : 0.0;
               const double distance = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
               // For a stroke one pixel wide, a pixel centre on the line gets 1, one half a pixel
               // away 0.5, and one a full pixel away 0.
               Cover(x, y, strokeWidth / 2.0 + 0.5 - distance);
             });
  }
};

// Drawing on one face: positions and radii in face centimetres (x right, y
// down from the face's top-left corner), line widths in pixels times the
// line scale.
struct FacePen {
  Canvas* canvas;
  double scale;
  double originX;
  double originY;
  double lineScale;

  double PixelX(double x) const { return (x + originX) * scale; }
  double PixelY(double y) const { return (y + originY) * scale; }

  // A rounded-rectangle outline whose stroke lies inside the bounds.
  void Rect(double x0, double y0, double x1, double y1, double lineWidth, double radius) const {
    const double left = PixelX(x0);
    const double right = PixelX(x1);
    const double top = PixelY(y0);
    const double bottom = PixelY(y1);
    // From here on the shape is the stroke's centre line, which runs f inside the bounds; rx and
    // ry are its half extents.
    const double f = lineWidth * lineScale / 2.0;
    const double rx = (right - left) / 2.0 - f;
    const double ry = (bottom - top) / 2.0 - f;
    // Bounds that are reversed or too small for the stroke draw nothing. Painters rely on this
    // when a face is tiny, and the clamp below needs both extents positive.
    if (!(rx > 0.0) || !(ry > 0.0)) return;
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    // The centre line's corner radius: the outer radius less half the stroke, kept small enough to
    // fit the shorter side.
    const double g = std::clamp(radius * scale - f, 0.0, std::min(rx, ry));
    const auto cover = [&](int x, int y) {
      // Signed distance to the rounded rectangle, negative inside and zero on the centre line. Its
      // absolute value fades the stroke towards both sides.
      const double qx = std::abs(x + 0.5 - cx) - (rx - g);
      const double qy = std::abs(y + 0.5 - cy) - (ry - g);
      const double distance = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - g;
      canvas->Cover(x, y, f + 0.5 - std::abs(distance));
    };
    int ya = 0, yb = 0;
    if (!PixelSpan(top - 1.0, bottom + 1.0, canvas->clipY0, canvas->clipY1, ya, yb)) return;
    // Away from the top and bottom edges only the left and right strokes
    // can reach a pixel: visit two narrow spans there.
    const double reach = f + g + 2.0;
    for (int y = ya; y <= yb; ++y) {
      int xa = 0, xb = 0;
      if (std::abs(y + 0.5 - cy) <= ry - f - 2.0) {
        // In a narrow rectangle the two spans may overlap; a pixel visited twice keeps the same
        // value, because Cover only ever darkens.
        for (const double edge : {cx - rx, cx + rx}) {
          if (PixelSpan(edge - reach, edge + reach, canvas->clipX0, canvas->clipX1, xa, xb)) {
            for (int x = xa; x <= xb; ++x) cover(x, y);
          }
        }
      } else if (PixelSpan(left - 1.0, right + 1.0, canvas->clipX0, canvas->clipX1, xa, xb)) {
        for (int x = xa; x <= xb; ++x) cover(x, y);
      }
    }
  }

  // A ring whose outer edge has the given radius.
  void Circle(double cx, double cy, double radius, double lineWidth) const {
    const double outer = radius * scale;
    const double e = lineWidth * lineScale / 2.0;
    // The radius of the stroke's centre line. A ring whose stroke is as wide as its diameter or
    // wider has none and is skipped.
    const double middle = outer - e;
    if (!(middle > 0.0)) return;
    const double px = PixelX(cx);
    const double py = PixelY(cy);
    canvas->VisitBox(px - outer - 1.0, py - outer - 1.0, px + outer + 1.0, py + outer + 1.0,
                     [&](int x, int y, double sx, double sy) {
                       canvas->Cover(x, y, e + 0.5 - std::abs(std::hypot(sx - px, sy - py) - middle));
                     });
  }

  void Line(double x0, double y0, double x1, double y1) const {
    canvas->StrokeSegment(PixelX(x0), PixelY(y0), PixelX(x1), PixelY(y1), lineScale);
  }

  // A ring with a cross inside, its arms ending at 0.6 of the radius.
  void Screw(double x, double y, double r) const {
    Circle(x, y, r, 1.0);
    Line(x - 0.6 * r, y, x + 0.6 * r, y);
    Line(x, y - 0.6 * r, x, y + 0.6 * r);
  }

  // A field of slots; the slot unit grows on small images so that slots
  // stay a few pixels tall.
  void Grille(double x0, double y0, double x1, double y1) const {
    // Keeps the row pitch at five pixels or more. At 40 pixels per cm the unit stays 1; at 2
    // pixels per cm it grows to 2.78, so a pitch of 2.5 cm still covers 5 pixels.
    const double u = std::max(1.0, 5.0 / (0.9 * scale));
    const double w = x1 - x0;
    const double h = y1 - y0;
    // Also turns away reversed bounds, which PaintFront passes when the lens leaves no room beside
    // it.
    if (!(3.0 * u <= w) || !(1.8 * u <= h)) return;
    const double pitch = 0.9 * u;
    const double slot = 0.55 * u;
    // The most rows that fit when the last one needs no gap after it. With u = 1 and h = 10 this
    // is floor(10.35 / 0.9) = 11, which take 10 * 0.9 + 0.55 = 9.55; the remaining 0.45 is split
    // evenly above and below.
    const double rows = std::floor((h + pitch - slot) / pitch);
    if (!(rows >= 1.0)) return;
    // Slots aim at 4.5 units in length and are stretched to fill the width: 20 cm gives 4 columns
    // of 5 cm.
    const double columns = std::max(1.0, static_cast<double>(std::lround(w / (4.5 * u))));
    const double first = y0 + (h - ((rows - 1.0) * pitch + slot)) / 2.0;
    for (int i = 0; i < static_cast<int>(rows); ++i) {
      const double top = first + i * pitch;
      for (int j = 1; j <= static_cast<int>(columns); ++j) {
        // The trim at both ends leaves 0.12 units between neighbouring slots.
        Rect(x0 + (j - 1) * w / columns + 0.06 * u, top, x0 + j * w / columns - 0.06 * u, top + slot, 1.0,
             0.08 * u);
      }
    }
  }
};

// The inset of a face's inner frame: 3.5% of its shorter side, held between 0.5 and 2 cm. A face
// of 40 x 15 cm gets 0.525.
double Border(double a, double b) { return std::clamp(0.035 * std::min(a, b), 0.5, 2.0); }

struct Sizes {
  double w;  // body width, cm
  double h;  // body height, cm
  double d;  // body depth, cm
};

// Without a usable lens diameter, one grille fills the face; otherwise the lens rings and plate
// are drawn with a grille on either side.
void PaintFront(const FacePen& pen, const Sizes& s, const ProceduralProjectorBody& body, double lensDiameter) {
  const double w = s.w;
  const double h = s.h;
  const double b1 = Border(w, h);
  if (!(std::isfinite(lensDiameter) && lensDiameter > 0.0)) {
    pen.Grille(b1 + 1.2, 0.16 * h, w - b1 - 1.2, 0.84 * h);
    return;
  }
  // Metres to a radius in centimetres: a diameter of 0.1 gives 5.
  const double r = 50.0 * lensDiameter;
  const double cx = w / 2.0 + 100.0 * body.lensOffsetX;
  // The offset counts upwards but y on the face grows downwards, hence the minus.
  const double cy = h / 2.0 - 100.0 * body.lensOffsetY;
  // Half the side of the square plate around the lens, 7.55 for a radius of 5. The plate is cut
  // off 0.4 cm inside the frame, so a lens near an edge gets a plate that is no longer square.
  const double bz = 1.35 * r + 0.8;
  const double l0 = std::max(b1 + 0.4, cx - bz);
  const double r0 = std::min(w - b1 - 0.4, cx + bz);
  const double t0 = std::max(b1 + 0.4, cy - bz);
  const double b0 = std::min(h - b1 - 0.4, cy + bz);
  if (r0 - l0 > 1.0 && b0 - t0 > 1.0) {
    pen.Rect(l0, t0, r0, b0, 2.0, std::min(1.0, 0.08 * bz));
    const double q = std::clamp(0.05 * bz, 0.2, 0.45);
    const double k = 0.5 + q;
    // Screws are left out on a plate too small to keep them apart.
    if (r0 - l0 > 6.0 * k && b0 - t0 > 6.0 * k) {
      pen.Screw(l0 + k, t0 + k, q);
      pen.Screw(l0 + k, b0 - k, q);
      pen.Screw(r0 - k, t0 + k, q);
      pen.Screw(r0 - k, b0 - k, q);
    }
  }
  pen.Circle(cx, cy, 1.12 * r + 0.3, 2.0);
  pen.Circle(cx, cy, 1.04 * r + 0.1, 1.0);
  // Each grille stops 1.2 cm short of the plate's uncut extent; where too little width is left,
  // Grille itself draws nothing.
  pen.Grille(b1 + 1.2, 0.16 * h, std::min(w - b1 - 1.2, cx - bz - 1.2), 0.84 * h);
  pen.Grille(std::max(b1 + 1.2, cx + bz + 1.2), 0.16 * h, w - b1 - 1.2, 0.84 * h);
}

void PaintBack(const FacePen& pen, const Sizes& s) {
  const double w = s.w;
  const double h = s.h;
  const double b1 = Border(w, h);
  const double t = std::min(4.0, 0.16 * h);
  pen.Rect(w - b1 - 1.0 - t, b1 + 1.0, w - b1 - 1.0, b1 + 1.0 + t, 1.0, 0.0);
  pen.Grille(0.08 * w, 0.2 * h, 0.56 * w, 0.82 * h);
  // Starts at least 0.8 cm below the small square in the top right corner, whose lower edge is at
  // b1 + 1 + t.
  pen.Grille(0.62 * w, std::max(b1 + t + 1.8, 0.2 * h), 0.92 * w, 0.82 * h);
  pen.Screw(0.59 * w, 0.9 * h, std::min(0.45, 0.03 * h));
}

void PaintRight(const FacePen& pen, const Sizes& s) {
  const double d = s.d;
  const double h = s.h;
  const double b2 = Border(h, d);
  // The body's front edge is on the left of this face, so the line runs near the front.
  pen.Line(0.07 * d, b2, 0.07 * d, h - b2);
  pen.Line(b2, 0.86 * h, d - b2, 0.86 * h);
  pen.Grille(0.14 * d, 0.14 * h, 0.92 * d, 0.76 * h);
  const double m = std::min(0.45, 0.03 * h);
  pen.Screw(0.105 * d, 0.2 * h, m);
  pen.Screw(0.105 * d, 0.78 * h, m);
  pen.Screw(0.955 * d, 0.2 * h, m);
  pen.Screw(0.955 * d, 0.78 * h, m);
}

// The connector side.
void PaintLeft(const FacePen& pen, const Sizes& s) {
  const double d = s.d;
  const double h = s.h;
  const double b2 = Border(h, d);
  // Seen from outside, this side has the front edge on its right. The line at 0.93 therefore sits
  // at the same depth as the one at 0.07 in PaintRight.
  pen.Line(0.93 * d, b2, 0.93 * d, h - b2);
  pen.Line(b2, 0.86 * h, d - b2, 0.86 * h);
  pen.Rect(0.1 * d, 0.18 * h, 0.88 * d, 0.8 * h, 2.0, 0.3);
  // The size of the panel just drawn: 0.88 - 0.1 of the depth and 0.8 - 0.18 of the height.
  // Changing the panel means changing these too.
  const double pw = 0.78 * d;
  const double ph = 0.62 * h;
  const double top = 0.18 * h;
  // Limited by both panel width and height so that the square leaves room for the boxes to its
  // right; it is then centred vertically.
  const double side = std::min(0.28 * pw, 0.9 * ph);
  const double x0 = 0.1 * d + 0.05 * ph;
  const double y0 = top + (ph - side) / 2.0;
  pen.Rect(x0, y0, x0 + side, y0 + side, 1.0, 0.0);
  for (const double a : {0.2, 0.5, 0.8}) {
    for (const double b : {0.2, 0.5, 0.8}) pen.Circle(x0 + a * side, y0 + b * side, 0.1 * side, 1.0);
  }
  const double xs = x0 + side + 0.04 * pw;
  const double xe = 0.88 * d - 0.04 * pw;
  // Boxes are about 3.2 cm apart, from one to eight of them. A span of 14 cm gives floor(4.375) =
  // 4 boxes at a pitch of 3.5.
  const double n = std::clamp(std::floor((xe - xs) / 3.2), 1.0, 8.0);
  const double p = (xe - xs) / n;
  for (int k = 0; k < static_cast<int>(n); ++k) {
    // The 0.3 cm trims leave 0.6 between boxes. At a pitch below that the bounds are reversed and
    // Rect draws nothing.
    pen.Rect(xs + k * p + 0.3, top + 0.12 * ph, xs + (k + 1) * p - 0.3, top + 0.42 * ph, 1.0, 0.15);
  }
  const double bw = std::min(4.0, 0.2 * pw);
  pen.Rect(xe - bw, top + 0.58 * ph, xe, top + 0.9 * ph, 2.0, 0.2);
  // Takes what is left of the lower half beside the box on the right.
  pen.Grille(xs, top + 0.56 * ph, xe - bw - 0.04 * pw, top + 0.92 * ph);
  const double e = std::min(1.2, 0.02 * d);
  const double m = std::min(0.45, 0.03 * h);
  pen.Screw(0.1 * d - e, 0.18 * h + 0.6, m);
  pen.Screw(0.1 * d - e, 0.8 * h - 0.6, m);
  pen.Screw(0.88 * d + e, 0.18 * h + 0.6, m);
  pen.Screw(0.88 * d + e, 0.8 * h - 0.6, m);
}

void PaintTop(const FacePen& pen, const Sizes& s, bool drawLabel) {
  const double w = s.w;
  const double d = s.d;
  const double b3 = Border(w, d);
  for (const double y : {0.16 * d, 0.84 * d, 0.84 * d + 0.4}) pen.Line(b3, y, w - b3, y);

  const double nw = NameWidth();
  // The plate's width. The first limit keeps its height, 2.25 * g, within 0.42 of the depth; the
  // others cap the width at 24 cm and at half the face. For a top of 40 x 30 cm the limits are
  // about 50.5, 24 and 20, so 20 is taken.
  const double a = std::min({0.5 * d * nw / 2.25, 24.0, 0.5 * w});
  // Centimetres per glyph unit, chosen so that the name fills 84% of the plate: 0.84 * 20 / 7.57
  // is about 2.22.
  const double g = 0.84 * a / nw;
  pen.Rect(w / 2.0 - a / 2.0, d / 2.0 - 1.125 * g, w / 2.0 + a / 2.0, d / 2.0 + 1.125 * g, 1.0, 0.2 * g);
  if (drawLabel) {
    // Glyph x runs to the left on the face, so the label is mirrored in the
    // image; the glyph box's middle sits on the plate's centre line.
    const double stroke = std::max(1.0, 0.13 * g * pen.scale);
    // Starting half the name's width before zero centres the label on the face.
    double cursor = -nw / 2.0;
    for (const char c : kCasingName) {
      const Glyph& glyph = GlyphOf(c);
      for (const auto& line : glyph.strokes) {
        for (std::size_t i = 1; i < line.size(); ++i) {
          const double fx0 = w / 2.0 - (cursor + line[i - 1].x) * g;
          // 0.675 is half the capitals' top at 1.35, which puts the glyph box's middle at d / 2;
          // the minus turns the upward glyph axis downwards.
          const double fy0 = d / 2.0 - (line[i - 1].y - 0.675) * g;
          const double fx1 = w / 2.0 - (cursor + line[i].x) * g;
          const double fy1 = d / 2.0 - (line[i].y - 0.675) * g;
          // Goes straight to the canvas because Line always uses the thin line width, while
          // letters need a stroke that grows with their size.
          pen.canvas->StrokeSegment(pen.PixelX(fx0), pen.PixelY(fy0), pen.PixelX(fx1), pen.PixelY(fy1), stroke);
        }
      }
      cursor += glyph.advance + kGlyphSpacing;
    }
  }
  for (int k = 0; k < 3; ++k) {
    pen.Rect(0.08 * w + 1.6 * k, 0.95 * d - 0.5, 0.08 * w + 1.6 * k + 0.9, 0.95 * d, 1.0, 0.0);
  }
}

void PaintBottom(const FacePen& pen, const Sizes& s) {
  const double w = s.w;
  const double d = s.d;
  const double b3 = Border(w, d);
  const double fr = std::min(2.2, 0.06 * std::min(w, d));
  // Puts the outer edge of each corner ring 0.8 cm inside the inner frame. On 40 x 30 cm this is
  // 1.8 + 1.05 + 0.8 = 3.65.
  const double inset = fr + b3 + 0.8;
  for (const double x : {inset, w - inset}) {
    for (const double y : {inset, d - inset}) {
      pen.Circle(x, y, fr, 2.0);
      pen.Circle(x, y, 0.6 * fr, 1.0);
      pen.Circle(x, y, 0.2 * fr, 1.0);
    }
  }
  // Half the width of the two long strips, which are placed around 0.27 and 0.73 of the width.
  const double q2 = std::min(1.5, 0.03 * w);
  pen.Rect(0.27 * w - q2, 0.14 * d, 0.27 * w + q2, 0.86 * d, 1.0, 0.4);
  pen.Rect(0.73 * w - q2, 0.14 * d, 0.73 * w + q2, 0.86 * d, 1.0, 0.4);
  pen.Rect(0.38 * w, 0.36 * d, 0.62 * w, 0.64 * d, 1.0, 0.4);
  const double m = std::min(0.45, 0.02 * w);
  for (const double x : {0.4 * w, 0.6 * w}) {
    for (const double y : {0.3 * d, 0.7 * d}) pen.Screw(x, y, m);
  }
  pen.Grille(0.36 * w, 0.72 * d, 0.64 * w, 0.84 * d);
}

}  // namespace

// Returns an empty image for an invalid body or a size limit below 16. An unusable lens diameter
// is no failure: it only changes the front.
ProceduralCasingImage RenderProceduralCasingTexture(const ProceduralProjectorBody& body, double lensDiameter,
                                                    int maxSize, bool drawLabel) {
  ProceduralCasingImage image;
  if (!IsValidProceduralBody(body) || maxSize < 16) return image;
  const ProceduralCasingAtlasCm atlas = LayoutProceduralCasingCm(body);
  // A body so large that its size in centimetres overflows has no image.
  if (!std::isfinite(atlas.width) || !std::isfinite(atlas.height)) return image;

  // Pixels per centimetre, at most 40 and small enough for the longer side to fit maxSize. An
  // atlas of 86 x 68 cm with a limit of 2048 gets about 23.8, which makes 2048 x 1619 pixels.
  const double s = std::min(40.0, maxSize / std::max(atlas.width, atlas.height));
  Canvas canvas;
  // A very elongated atlas could round to zero pixels on its short side; that would make sp zero,
  // and the pen's origin is divided by sp.
  canvas.width = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(atlas.width * s)));
  canvas.height = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(atlas.height * s)));
  // White to begin with, as Cover can only darken.
  canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height), 255);
  const double sx = canvas.width / atlas.width;
  const double sy = canvas.height / atlas.height;
  // Rounding the sides makes the two scales differ slightly. One common scale keeps circles round,
  // and the smaller one keeps a face's drawing within its rectangle.
  const double sp = std::min(sx, sy);
  // Strokes keep their visible weight on images above 2048 pixels.
  const double lineScale = std::max(1.0, std::max(canvas.width, canvas.height) / 2048.0);

  const Sizes sizes{body.width * 100.0, body.height * 100.0, body.depth * 100.0};
  const double faceSize[6][2] = {{sizes.w, sizes.h}, {sizes.w, sizes.h}, {sizes.d, sizes.h},
                                 {sizes.d, sizes.h}, {sizes.w, sizes.d}, {sizes.w, sizes.d}};
  const double borders[6] = {Border(sizes.w, sizes.h), Border(sizes.w, sizes.h), Border(sizes.h, sizes.d),
                             Border(sizes.h, sizes.d), Border(sizes.w, sizes.d), Border(sizes.w, sizes.d)};
  for (int f = 0; f < 6; ++f) {
    const double* r = atlas.faces[f];
    // Rounded outwards so that pixels the face covers only in part are kept, then limited to the
    // image as Cover requires.
    canvas.clipX0 = std::max(0, static_cast<std::int32_t>(std::floor(r[0] * sx)));
    canvas.clipX1 = std::min(canvas.width, static_cast<std::int32_t>(std::ceil(r[2] * sx)));
    canvas.clipY0 = std::max(0, static_cast<std::int32_t>(std::floor(r[1] * sy)));
    canvas.clipY1 = std::min(canvas.height, static_cast<std::int32_t>(std::ceil(r[3] * sy)));
    // The pen multiplies its origin by sp, so dividing by sp here puts the face's corner at
    // exactly r[0] * sx and r[1] * sy, where the mesh's UVs expect it.
    const FacePen pen{&canvas, sp, r[0] * sx / sp, r[1] * sy / sp, lineScale};
    const double fw = faceSize[f][0];
    const double fh = faceSize[f][1];
    const double b = borders[f];
    pen.Rect(0.0, 0.0, fw, fh, 3.0, 0.0);
    pen.Rect(b, b, fw - b, fh - b, 1.0, 0.6 * b);
    // The cases follow the face order of the atlas rows, as do faceSize and borders.
    switch (f) {
      case 0:
        PaintFront(pen, sizes, body, lensDiameter);
        break;
      case 1:
        PaintBack(pen, sizes);
        break;
      case 2:
        PaintRight(pen, sizes);
        break;
      case 3:
        PaintLeft(pen, sizes);
        break;
      case 4:
        PaintTop(pen, sizes, drawLabel);
        break;
      default:
        PaintBottom(pen, sizes);
        break;
    }
  }
  image.width = canvas.width;
  image.height = canvas.height;
  image.pixels = std::move(canvas.pixels);
  return image;
}

}  // namespace kestrune
