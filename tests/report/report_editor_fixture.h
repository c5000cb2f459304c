// An editor bound to the demo report of the rich scene, painted off screen.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "report/report_editor.h"
#include "report/report_selftest.h"
#include "report_fixture.h"

namespace cinema::testing {

struct Colour8 {
  int r = 0, g = 0, b = 0;
  bool operator==(Colour8 const&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, Colour8 const& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline Colour8 Rgb(maxon::Vec3 const& c) {
  auto ch = [](double v) { return std::clamp(static_cast<int>(v * 255.0 + 0.5), 0, 255); };
  return {ch(c.x), ch(c.y), ch(c.z)};
}

// Whether each channel of a is within tolerance of b's: glyph strokes seldom
// cover a pixel whole.
inline bool Near(Colour8 const& a, Colour8 const& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The contrast ratio of two colours as the WCAG defines it: 4.5 is the least for text.
inline double ContrastRatio(Colour8 const& a, Colour8 const& b) {
  auto channel = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  auto luminance = [&](Colour8 const& c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline std::tm FixedDay() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 12;
  return t;
}

class RecordingHost : public CountingHost {
public:
  void EditorChanged(int what) override {
    CountingHost::EditorChanged(what);
    reports.push_back(what);
  }
  void EditorFocus() override { ++focus; }
  int EditorPopup(BaseContainer const& m) override {
    menu = m;
    return CountingHost::EditorPopup(m);
  }
  std::vector<int> reports;
  int focus = 0;
  BaseContainer menu;
};

class EditorFixture : public ::testing::Test {
protected:
  EditorFixture() : scene(RichScene()), report(RbDemoReport(scene, FixedDay())) {
    editor.Bind(&report, &scene, &cache, &host);
  }

  void Layout() {
    pages = RbLayoutReport(report, scene, [this](int b, int f) { return cache.State(b, f); });
    sheet = RbLayoutSheet(report, scene, [this](int b, int f) { return cache.State(b, f); });
    editor.SetLayout(&pages, &sheet);
  }

  void Paint(int w = 1332, int h = 1212, double scale = 1.0) {
    Layout();
    Repaint(w, h, scale);
  }

  // Paints without laying out again, as the window does between relayouts.
  void Repaint(int w = 1332, int h = 1212, double scale = 1.0) {
    ASSERT_TRUE(canvas.Begin(w, h));
    editor.Paint(canvas, w, h, scale);
    canvas.End();
  }

  // Clicks the centre of the n-th hit of a named action; false when there is none.
  // Scrolls the sheet down in steps until the hit is in view.
  bool Click(std::string const& action, int n = 0) {
    double x, y;
    Paint();
    bool found = editor.ActionCenter(action, n, x, y);
    for (int i = 0; i < 10 && !found; ++i) {
      editor.scroll[0] = 400.0 * i;
      Paint();
      found = editor.ActionCenter(action, n, x, y);
    }
    if (!found) return false;
    editor.MouseDown(x, y, false);
    editor.MouseUp();
    return true;
  }

  Colour8 Pixel(double x, double y) const {
    UInt16 r, g, b;
    canvas.Bitmap()->GetPixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), &r, &g, &b);
    return {r, g, b};
  }

  void Save(std::string const& name) {
    std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
    ASSERT_TRUE(SavePng(canvas.Bitmap(), std::filesystem::path(BW_TEST_OUTPUT_DIR) / name));
  }

  RbSceneData scene;
  RbReport report;
  RbRenderCache cache;
  RbCanvas canvas;
  RbEditor editor;
  RecordingHost host;
  std::vector<RbPage> pages;
  RbSheet sheet;
};

}  // namespace cinema::testing
