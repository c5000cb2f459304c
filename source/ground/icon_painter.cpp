/*
 * Paints each shape twice on 128 x 128 canvases, its colour on one and its coverage as a grey on
 * the other, then averages both down to a 32 x 32 bitmap with an alpha channel. Painter owns the
 * two canvases and their open drawing, so Begin must succeed before Draw, and every return from
 * PaintIconShapes ends the drawing and frees them.
 */
#include "ground/icon_painter.h"

#include <algorithm>
#include <initializer_list>

namespace cinema {
namespace {

// The colour and coverage canvases of one painted icon.
class Painter {
public:
  Painter() = default;
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  ~Painter() {
    // Set only once both canvases are open, so a Begin that gave up early leaves nothing to end.
    // The canvases are members and outlive this body.
    if (!drawing) return;
    colour->EndDraw();
    coverage->EndDraw();
  }
  bool Begin() {
    colour.reset(GeClipMap::Alloc());
    coverage.reset(GeClipMap::Alloc());
    if (!colour || !coverage) return false;
    if (colour->Init(128, 128, 32) != IMAGERESULT::OK || coverage->Init(128, 128, 32) != IMAGERESULT::OK) return false;
    colour->BeginDraw();
    coverage->BeginDraw();
    drawing = true;
    return true;
  }
  void Draw(const IconShape& s) {
    colour->SetColor(s.colour.r, s.colour.g, s.colour.b);
    Fill(*colour, s);
    coverage->SetColor(s.colour.coverage, s.colour.coverage, s.colour.coverage);
    Fill(*coverage, s);
  }
  HostPtr<GeClipMap> colour;
  HostPtr<GeClipMap> coverage;
  bool drawing = false;

private:
  static void Fill(GeClipMap& cm, const IconShape& s) {
    const auto& c = s.coords;
    switch (s.kind) {
      case IconShapeKind::RECT: cm.FillRect(c[0], c[1], c[2], c[3]); break;
      case IconShapeKind::ELLIPSE: cm.FillEllipse(c[0], c[1], c[2], c[3]); break;
      case IconShapeKind::POLYGON: {
        std::vector<Int32> xs, ys;
        // Corners are taken in pairs; an odd coordinate left at the end is dropped.
        for (size_t i = 0; i + 1 < c.size(); i += 2) {
          xs.push_back(c[i]);
          ys.push_back(c[i + 1]);
        }
        cm.FillPolygon(Int32(xs.size()), xs.data(), ys.data());
        break;
      }
    }
  }
};

} // namespace

HostPtr<BaseBitmap> PaintIconShapes(const std::vector<IconShape>& shapes) {
  if (shapes.empty()) return nullptr;
  Painter p;
  if (!p.Begin()) return nullptr;
  // Starts both canvases at black, so that samples no shape reaches count as zero coverage.
  p.Draw({IconShapeKind::RECT, {0, 0, 127, 127}, {0, 0, 0, 0}});
  for (const IconShape& s : shapes) p.Draw(s);

  HostPtr<BaseBitmap> bmp(BaseBitmap::Alloc());
  if (!bmp) return nullptr;
  BaseBitmap* alpha = nullptr;
  if (bmp->Init(32, 32, 24) != IMAGERESULT::OK || !(alpha = bmp->AddChannel(true, true))) return nullptr;
  for (Int32 y = 0; y < 32; ++y) {
    for (Int32 x = 0; x < 32; ++x) {
      Int32 sum[3] = {0, 0, 0}, cover = 0;
      // Each pixel averages a 4 x 4 block: pixel (1, 0) reads columns 4 to 7 of rows 0 to 3.
      for (Int32 dy = 0; dy < 4; ++dy) {
        for (Int32 dx = 0; dx < 4; ++dx) {
          Int32 r = 0, g = 0, b = 0, a = 0;
          p.colour->GetPixelRGBA(4 * x + dx, 4 * y + dy, &r, &g, &b, &a);
          sum[0] += r;
          sum[1] += g;
          sum[2] += b;
          p.coverage->GetPixelRGBA(4 * x + dx, 4 * y + dy, &r, &g, &b, &a);
          cover += r;
        }
      }
      // The canvas holds colour times coverage: divide it back out where anything covers.
      const Int32 a = cover / 16;
      // With 8 of 16 samples an opaque red of 200, the red averages 100 and the coverage 127, and
      // 100 * 255 / 127 gives 200 back. The cap holds a colour brighter than its coverage to 255.
      Int32 rgb[3] = {0, 0, 0};
      if (a > 0)
        for (int i = 0; i < 3; ++i) rgb[i] = std::min(255, (sum[i] / 16) * 255 / a);
      bmp->SetPixel(x, y, rgb[0], rgb[1], rgb[2]);
      bmp->SetAlphaPixel(alpha, x, y, a);
    }
  }
  return bmp;
}

} // namespace cinema
