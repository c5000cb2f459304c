// The Luma Map's render pass on a small image with fragments laid out by hand: coverage,
// opacity, the unlit switch, the automatic range, the linear colours and the break.
#include "lux_fixture.h"
#include "ground/plugin_ids.h"

#include <cinema/render.h>
#include <host_testing_render.h>

#include <cmath>
#include <memory>

namespace luxtest {
namespace {

// Fragments per pixel of a 4 x 2 image, each pixel's list made on request.
class HandFragments : public hosttest::FragmentFeed {
public:
  struct Entry {
    Vector p;
    UInt16 weight;
  };
  std::vector<std::vector<Entry>> pixels = std::vector<std::vector<Entry>>(8);
  mutable int outstanding = 0;
  VPFragment** Get(Int32 x, Int32 y, Int32 cnt) const override {
    auto** list = new VPFragment*[size_t(cnt)];
    for (Int32 i = 0; i < cnt; ++i) {
      list[i] = nullptr;
      for (auto it = pixels[size_t(y * 4 + x + i)].rbegin(); it != pixels[size_t(y * 4 + x + i)].rend(); ++it)
        list[i] = new VPFragment{list[i], it->p, it->weight};
    }
    ++outstanding;
    lengths_.push_back({list, cnt});
    return list;
  }
  void Release(VPFragment** list) const override {
    for (auto& [l, n] : lengths_)
      if (l == list) {
        for (Int32 i = 0; i < n; ++i)
          for (VPFragment* f = l[i]; f;) {
            VPFragment* next = f->next;
            delete f;
            f = next;
          }
        delete[] l;
        l = nullptr;
      }
    --outstanding;
  }

private:
  mutable std::vector<std::pair<VPFragment**, Int32>> lengths_;
};

// Breaks from the n-th question on.
class BreakAfter : public BaseThread {
public:
  explicit BreakAfter(int n) : n_(n) {}
  Bool TestBreak() override { return ++asked_ > n_; }

private:
  int n_, asked_ = 0;
};

class LumaMapPassTest : public LuxTest {
protected:
  void SetUp() override {
    LuxTest::SetUp();
    LitWall();
    vp = BaseVideoPost::Alloc(ID_LUMA_MAP_VIDEOPOST);
    doc->GetActiveRenderData()->InsertVideoPostLast(vp);
    lux = ModelLux(doc.get(), Vector(0, 0, 600)).totalLux;
    // Row 0: lit and whole, lit and half covered, unlit, nothing. Row 1: the same lit
    // point twice at half weight each, then nothing.
    frags.pixels[0] = {{Vector(0, 0, 600), 256}};
    frags.pixels[1] = {{Vector(10, 0, 600), 128}};
    frags.pixels[2] = {{Vector(0, 2000, 600), 256}};
    frags.pixels[4] = {{Vector(0, 0, 600), 128}, {Vector(5, 5, 600), 128}};
  }
  void TearDown() override {
    BaseVideoPost::Free(vp);
    LuxTest::TearDown();
  }
  void Set(Int32 id, const GeData& value) { vp->SetParameter(DescID(id), value, DESCFLAGS_SET::NONE); }
  // Runs the closing call over an image of grey 0.5 and answers its pixels (r, g, b).
  std::vector<Vector> Run(bool linear = true, BaseThread* thread = nullptr, RENDERRESULT expect = RENDERRESULT::OK) {
    VPBuffer buffer(4, 2);
    std::vector<Float32> grey(16, 0.5f);
    for (Int32 y = 0; y < 2; ++y) buffer.SetLine(0, y, 4, grey.data(), 32, false);
    Render render(&buffer);
    RayParameter region{0, 0, 3, 1};
    VolumeData vd;
    vd.rayParameter = &region;
    const auto keep = hosttest::SetFragments(vd, frags);
    VideoPostStruct vps;
    vps.open = false;
    vps.doc = doc.get();
    vps.render = &render;
    vps.vd = &vd;
    vps.thread = thread;
    vps.linear = linear;
    auto* data = vp->GetNodeData<LumaMapVideoPost>();
    EXPECT_EQ(data->Execute(vp, &vps), expect);
    EXPECT_EQ(frags.outstanding, 0) << "every list given back";
    std::vector<Vector> out;
    std::vector<Float32> line(16);
    for (Int32 y = 0; y < 2; ++y) {
      buffer.GetLine(0, y, 4, line.data(), 32, false);
      for (Int32 x = 0; x < 4; ++x) out.emplace_back(line[size_t(x * 4)], line[size_t(x * 4 + 1)], line[size_t(x * 4 + 2)]);
    }
    return out;
  }
  static Vector Pow(const Vector& c) { return Vector(std::pow(c.x, 2.2), std::pow(c.y, 2.2), std::pow(c.z, 2.2)); }

  BaseVideoPost* vp = nullptr;
  HandFragments frags;
  double lux = 0.0;
};

TEST_F(LumaMapPassTest, CoverageBlendsAtTheOpacityAndUnlitSurfacesKeepTheirColour) {
  Set(LUMAMAP_AUTO_RANGE, GeData(false));
  Set(LUMAMAP_MAX_LUX, GeData(2.0 * lux));
  Set(LUMAMAP_OPACITY, GeData(0.6));
  const Vector grey(0.5, 0.5, 0.5), green = Pow(Vector(0.1, 0.85, 0.2));
  std::vector<Vector> px = Run();
  EXPECT_TRUE(Near(px[0], grey * 0.4 + green * 0.6, 0.01)) << "whole: the opacity";
  EXPECT_TRUE(Near(px[1], grey * (1 - 0.5 * 0.6) + green * 0.5 * 0.6, 0.01)) << "half covered: half the opacity";
  EXPECT_TRUE(Near(px[2], grey, 1e-6)) << "unlit keeps its colour";
  EXPECT_TRUE(Near(px[3], grey, 1e-6)) << "nothing seen, nothing changed";
  EXPECT_TRUE(Near(px[4], grey * 0.4 + green * 0.6, 0.01)) << "two halves make a whole";
  // Without the linear workflow the scale's colours are used as they are.
  px = Run(false);
  EXPECT_TRUE(Near(px[0], grey * 0.4 + Vector(0.1, 0.85, 0.2) * 0.6, 0.01));
  // Unlit shown: the scale's low end.
  Set(LUMAMAP_SHOW_UNLIT, GeData(true));
  px = Run();
  EXPECT_TRUE(Near(px[2], grey * 0.4 + Pow(Vector(0.02, 0.02, 0.25)) * 0.6, 0.01));
  // Opacity 0 changes nothing; 1 replaces a whole pixel.
  Set(LUMAMAP_OPACITY, GeData(0.0));
  px = Run();
  for (const Vector& c : px) EXPECT_TRUE(Near(c, grey, 1e-6));
  Set(LUMAMAP_OPACITY, GeData(1.0));
  EXPECT_TRUE(Near(Run()[0], green, 0.01));
}

TEST_F(LumaMapPassTest, AutomaticRangeTopsAtTheBrightestSampledPixel) {
  Set(LUMAMAP_OPACITY, GeData(1.0));
  // The pixel sampled (every fourth of every fourth line) is the lit one: the top, red.
  EXPECT_TRUE(Near(Run()[0], Pow(Vector(1, 0.1, 0.05)), 0.01));
  // Nothing lit in the sampled grid: the range stays 0 ... 1000.
  frags.pixels[0] = {};
  Set(LUMAMAP_MAX_LUX, GeData(2.0 * lux));
  const std::vector<Vector> px = Run();
  LumaMapSettings s;
  ASSERT_TRUE(LumaMapGetSettings(doc.get(), s));
  // The half-covered lit pixel, coloured against 0 ... 2 x lux: the middle of the scale.
  EXPECT_TRUE(Near(px[1], Vector(0.5, 0.5, 0.5) * 0.5 + Pow(s.Sample(0.5)) * 0.5, 0.01));
}

// A range maximum at or below its minimum reads as minimum ... minimum + 1: the lit pixel,
// half a lux above the minimum, takes the middle of the scale.
TEST_F(LumaMapPassTest, ARangeMaximumAtOrBelowItsMinimumSpansOneLux) {
  Set(LUMAMAP_OPACITY, GeData(1.0));
  Set(LUMAMAP_AUTO_RANGE, GeData(false));
  Set(LUMAMAP_MIN_LUX, GeData(lux - 0.5));
  LumaMapSettings s;
  ASSERT_TRUE(LumaMapGetSettings(doc.get(), s));
  for (double max : {20.0, lux - 0.5}) {
    SCOPED_TRACE(max);
    Set(LUMAMAP_MAX_LUX, GeData(max));
    EXPECT_TRUE(Near(Run()[0], Pow(s.Sample(0.5)), 0.01));
  }
}

TEST_F(LumaMapPassTest, BreaksAndOtherCallsLeaveTheImageAlone) {
  Set(LUMAMAP_OPACITY, GeData(1.0));
  Set(LUMAMAP_AUTO_RANGE, GeData(false));
  const Vector grey(0.5, 0.5, 0.5);
  // The first question is the pass's own; the second comes before line 0, the third
  // before line 1: a break there keeps line 0 coloured.
  BreakAfter afterFirstLine(2);
  std::vector<Vector> px = Run(true, &afterFirstLine);
  EXPECT_FALSE(Near(px[0], grey, 1e-6));
  EXPECT_TRUE(Near(px[4], grey, 1e-6));
  BreakAfter atOnce(0);
  px = Run(true, &atOnce);
  for (const Vector& c : px) EXPECT_TRUE(Near(c, grey, 1e-6));
  // Switched off, or a render engine that does not offer it: the host does not call it;
  // the opening call does nothing either.
  VPBuffer buffer(4, 2);
  Render render(&buffer);
  VideoPostStruct open;
  open.open = true;
  open.doc = doc.get();
  open.render = &render;
  EXPECT_EQ(vp->GetNodeData<LumaMapVideoPost>()->Execute(vp, &open), RENDERRESULT::OK);
}

} // namespace
} // namespace luxtest
