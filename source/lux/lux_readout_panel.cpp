/*
 * Turns measurement rows into text lines, sizes a panel to fit them, and draws that panel with a
 * line leading to the measured point. Text and size are cached: changed switches or MarkDirty only
 * raise _dirty, and the next Draw rebuilds before it places anything. New rows handed to Draw
 * therefore have no effect until the panel is marked dirty. The cross depends on none of this
 * state.
 */
#include "lux/lux_readout_panel.h"

#include "optics/projector_optics.h"

#include <algorithm>
#include <cmath>

namespace cinema::lux {
namespace {

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

// Unchanged switches leave _dirty alone, so a caller may pass them before every draw without
// forcing a rebuild.
void ReadoutPanel::SetReadout(bool lux, bool distance, bool pitch) {
  if (lux == _showLux && distance == _showDistance && pitch == _showPitch) return;
  _showLux = lux;
  _showDistance = distance;
  _showPitch = pitch;
  _dirty = true;
}

// Collects the lines locally and moves them into _lines only once they have been measured, so a
// failure leaves the previous text and size in place.
bool ReadoutPanel::RebuildLines(const std::vector<LuxMeasureRow>& rows, double totalLux) {
  std::vector<std::string> lines;
  if (rows.empty()) {
    lines.push_back("No projector lights this point");
  } else {
    // With a single row the total would only repeat that row's own value.
    if (_showLux && rows.size() >= 2)
      lines.push_back(FormatText("Total: %.1f lux (%d projectors)", totalLux, int(rows.size())));
    for (const LuxMeasureRow& row : rows) {
      std::string line;
      const auto part = [&line](const std::string& text) { line += (line.empty() ? "" : " | ") + text; };
      if (_showLux) part(FormatText("%.1f lux", row.lux));
      if (_showDistance) part(FormatText("%.2f m", row.distance / 100.0));
      if (_showPitch && row.pixelPitch > 0.0) part(FormatText("%.2f mm/px", row.pixelPitch));
      // With every part switched off no line is kept, and Draw then shows no panel.
      if (!line.empty()) lines.push_back(std::move(line));
    }
  }
  // This bitmap serves only to measure text, so one pixel is enough; it is allocated once and
  // kept.
  if (!_textMeasure) _textMeasure.reset(GeClipMap::Alloc());
  if (!_textMeasure || _textMeasure->Init(1, 1, 32) != IMAGERESULT::OK) return false;
  _textMeasure->BeginDraw();
  _lineHeight = std::max(_textMeasure->GetTextHeight(), Int32(10));
  _linePitch = _lineHeight + 2;
  Int32 widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, _textMeasure->GetTextWidth(String(line)));
  _textMeasure->EndDraw();
  _width = widest + 18;
  // Three lines of height 12 have a pitch of 14: 2 * 14 + 12 + 12 = 52.
  _height = (Int32(lines.size()) - 1) * _linePitch + _lineHeight + 12;
  _lines = std::move(lines);
  return true;
}

void ReadoutPanel::DrawCross(BaseDraw* bd, const Vector& point) {
  if (!bd || !Finite(point)) return;
  bd->SetMatrixWorld();
  // Scaled by the pixel size at the point's depth, so the arms stay about 8 pixels long at any
  // distance.
  const Float arm = 8.0 * bd->PW_S(bd->WC(point).z, true);
  bd->SetPen(Vector(1, 1, 0));
  bd->DrawLine(point - Vector(arm, 0, 0), point + Vector(arm, 0, 0));
  bd->DrawLine(point - Vector(0, arm, 0), point + Vector(0, arm, 0));
  bd->DrawLine(point - Vector(0, 0, arm), point + Vector(0, 0, arm));
}

void ReadoutPanel::Draw(BaseDraw* bd, const Vector& point, const BaseObject* anchorObject,
                        const std::vector<LuxMeasureRow>& rows, double totalLux) {
  if (!bd) return;
  if (_dirty) {
    // Cleared before the attempt, so a failed rebuild is not retried on each redraw; _valid keeps
    // the panel hidden until something marks it dirty again.
    _dirty = false;
    _valid = RebuildLines(rows, totalLux);
    if (!_valid) return;
  } else if (!_valid) {
    return;
  }
  if (_lines.empty() || !Finite(point)) return;
  Int32 left = 0, top = 0, right = 0, bottom = 0;
  bd->GetFrame(&left, &top, &right, &bottom);
  const Vector s = bd->WS(point);
  Vector a = s;
  if (anchorObject) {
    const Matrix mg = anchorObject->GetMg();
    const Vector mp = anchorObject->GetMp(), rad = anchorObject->GetRad();
    // The bits of i pick the signs: i = 5 gives +x, -y, +z. The leftmost and lowest screen
    // positions of the box's corners are kept.
    for (int i = 0; i < 8; ++i) {
      const Vector corner(mp.x + (i & 1 ? rad.x : -rad.x), mp.y + (i & 2 ? rad.y : -rad.y),
                          mp.z + (i & 4 ? rad.z : -rad.z));
      const Vector c = bd->WS(mg * corner);
      a.x = std::min(a.x, c.x);
      a.y = std::max(a.y, c.y);
    }
    // A large or near object pushes the panel at most 140 pixels left of the point and 140 below
    // it.
    a.x = std::max(a.x, s.x - 140.0);
    a.y = std::min(a.y, s.y + 140.0);
  }
  bd->SetMatrixScreen();
  const double pw = _width, ph = _height;
  // The right edge sits 30 pixels left of the anchor, then is held in the frame: anchor 150 and
  // width 200 give -80, so left = 0 wins. The outer max keeps the left edge visible when the panel
  // is wider than the frame.
  const double x = std::max(std::min(std::max(double(right) - pw, double(left)), a.x - 30.0 - pw), double(left));
  const double y = std::max(std::min(std::max(double(bottom) - ph, double(top)), a.y + 30.0), double(top));

  // The backdrop: a rounded rectangle as a fan from its first outline point.
  const double radius = std::min({6.0, pw / 2.0, ph / 2.0});
  std::vector<Vector> outline;
  if (radius <= 0.0) {
    outline = {Vector(x, y, 0), Vector(x + pw, y, 0), Vector(x + pw, y + ph, 0), Vector(x, y + ph, 0)};
  } else {
    // Corner centres and the angle each arc starts at (screen y down; degrees).
    const struct { double cx, cy, start; } corners[4] = {
        {x + radius, y + radius, 180.0},            // top left
        {x + pw - radius, y + radius, 270.0},       // top right
        {x + pw - radius, y + ph - radius, 0.0},    // bottom right
        {x + radius, y + ph - radius, 90.0},        // bottom left
    };
    for (const auto& c : corners)
      for (int k = 0; k < 5; ++k) {
        // Five steps of 22.5 degrees span each quarter turn, ends included; the corners' order
        // makes one convex outline of 20 points, which the fan fills with 18 triangles.
        const double t = (c.start + 22.5 * k) * M_PI / 180.0;
        outline.emplace_back(c.cx + radius * std::cos(t), c.cy + radius * std::sin(t), 0.0);
      }
  }
  bd->SetTransparency(-60);
  const Vector black[3] = {Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0)};
  for (size_t i = 1; i + 1 < outline.size(); ++i) {
    const Vector tri[3] = {outline[0], outline[i], outline[i + 1]};
    bd->DrawPolygon(tri, black, 3);
  }
  bd->SetTransparency(0);
  bd->SetPen(Vector(0.55, 0.55, 0.55));
  bd->DrawLine2D(Vector(x + pw - 6.0, y, 0), Vector(s.x, s.y, 0));
  bd->SetPen(Vector(1, 1, 1));
  // The host places heads-up text by its top: each line's middle sits lineHeight / 2
  // below the panel's top margin of 6, one pitch further per line.
  for (size_t i = 0; i < _lines.size(); ++i)
    bd->DrawHUDText(Int32(x) + 6, Int32(y) + 6 + Int32(i) * _linePitch, String(_lines[i]));
}

} // namespace cinema::lux
