// The projector's heads-up drawing: the throw-ratio gauge's layout, scale and bar hits; the
// image-circle overlay's slot grid, transform, decoration and picking; the handle icons;
// and what the projector draws of them in the active view (display list and pixels).
#include "view_fixture.h"
#include "ground/plugin_ids.h"

#include "projector/projector_generator.h"
#include "projector/projector_heads_up.h"
#include "settings/projector_prefs.h"
#include "hierarchy/projector_scene_queries.h"
#include "viewport/viewport_overlays.h"

#include "ProjectorDatabaseWriter.h"
#include "comma_locale.h"

#include <cinema/basedraw.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using namespace viewtest;
using hosttest::DisplayItem;

void StorePref(Int32 id, double v) {
  if (!GetWorldPluginData(ID_PROJECTOR_PREFS)) SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
  GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(id, v);
}

LensThrowRange Range(Int32 id, double lo, double hi, Int32 priority = 0) { return LensThrowRange{id, lo, hi, priority}; }

// ---- throw-ratio gauge: layout without a view ----

class GaugeLayoutTest : public ::testing::Test {
protected:
  void SetUp() override { hosttest::ResetWorldPreferences(); }
  void TearDown() override { hosttest::ResetWorldPreferences(); }
  static TrGaugeLayout Layout(const std::vector<LensThrowRange>& lenses, double tr = 1.5, Int32 w = 1280,
                              Int32 h = 720, double lockedMin = 0, double lockedMax = 0) {
    TrGaugeLayout out;
    ComputeTrGaugeLayout(lenses, tr, true, 0, 0, w, h, lockedMin, lockedMax, out);
    return out;
  }
};

TEST_F(GaugeLayoutTest, RefusesWhatCannotBeShown) {
  struct Row {
    const char* what;
    std::vector<LensThrowRange> lenses;
    Int32 w, h;
    bool valid;
  };
  const Row rows[] = {
      {"one lens", {Range(1, 1, 2)}, 1280, 720, false},
      {"two lenses", {Range(1, 1, 2), Range(2, 2.5, 4)}, 1280, 720, true},
      {"frame 119 wide", {Range(1, 1, 2), Range(2, 2.5, 4)}, 119, 720, false},
      {"frame 119 high", {Range(1, 1, 2), Range(2, 2.5, 4)}, 1280, 119, false},
      {"frame 120 square", {Range(1, 1, 2), Range(2, 2.5, 4)}, 120, 120, true},
      {"no usable scale", {Range(1, 2, 2), Range(2, 2, 2)}, 1280, 720, false},
      {"no lens with a positive end", {Range(1, 0, 0), Range(2, -1, 0)}, 1280, 720, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Layout(r.lenses, 1.5, r.w, r.h).valid, r.valid);
  }
}

TEST_F(GaugeLayoutTest, TicksAndLabelsFollowTheDecades) {
  struct Row {
    double lo, hi;
    std::vector<std::string> labels;
  };
  const Row rows[] = {
      {0.3, 6, {"0.30", "0.50", "0.70", "1.00", "2.00", "3.00", "5.00"}},
      {0.8, 1.5, {"1.00"}},
      {7, 150, {"7.00", "10.0", "20.0", "30.0", "50.0", "70.0", "100"}},
      {0.05, 0.09, {"0.05", "0.07"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lo);
    const TrGaugeLayout g = Layout({Range(1, r.lo, r.lo), Range(2, r.lo, r.hi)});
    ASSERT_TRUE(g.valid);
    EXPECT_EQ(g.tickLabels, r.labels);
    ASSERT_EQ(g.tickLabelWidths.size(), r.labels.size());
    for (double w : g.tickLabelWidths) EXPECT_GT(w, 0);
  }
}

TEST_F(GaugeLayoutTest, LabelsKeepTheirDecimalPointUnderADecimalCommaLocale) {
  bwtest::DecimalCommaLocale comma;
  ASSERT_TRUE(comma.active()) << "no decimal-comma locale could be set";
  const TrGaugeLayout g = Layout({Range(1, 0.3, 0.3), Range(2, 0.3, 60)});
  ASSERT_TRUE(g.valid);
  EXPECT_EQ(g.tickLabels, (std::vector<std::string>{"0.30", "0.50", "0.70", "1.00", "2.00", "3.00", "5.00", "7.00",
                                                     "10.0", "20.0", "30.0", "50.0"}));
}

TEST_F(GaugeLayoutTest, VerticalScaleRisesWithTheThrowRatioAndHoldsItsEnds) {
  const TrGaugeLayout g = Layout({Range(1, 0.5, 1.0), Range(2, 1.5, 8)}, 2);
  ASSERT_TRUE(g.valid);
  ASSERT_FALSE(g.horizontal);
  EXPECT_NEAR(g.MapTr(0.5), g.trackY1, 1e-9);
  EXPECT_NEAR(g.MapTr(8), g.trackY0, 1e-9);
  EXPECT_LT(g.MapTr(4), g.MapTr(2));
  EXPECT_NEAR(g.markerPos, g.MapTr(2), 1e-9);
  // Logarithmic: equal ratios are equal distances.
  EXPECT_NEAR(g.MapTr(1) - g.MapTr(2), g.MapTr(2) - g.MapTr(4), 1e-9);
  struct Row {
    double pos, tr;
  };
  const Row rows[] = {{g.trackY1 + 50, 0.5}, {g.trackY0 - 50, 8}, {g.MapTr(3), 3}};
  for (const Row& r : rows) EXPECT_NEAR(g.TrForMain(r.pos), r.tr, 1e-9) << r.pos;
  // A marker beyond the scale stays on the track.
  EXPECT_NEAR(Layout({Range(1, 0.5, 1.0), Range(2, 1.5, 8)}, 50).markerPos, g.trackY0, 1e-9);
  // The vertical gauge hangs 12 pixels left of the right edge, centred in height.
  EXPECT_NEAR(g.boxX1, 1280 - 12, 1e-9);
  EXPECT_NEAR((g.boxY0 + g.boxY1) / 2, 360, 1e-9);
}

TEST_F(GaugeLayoutTest, RowsSortByStartThenPriorityThenReachAndKeepEmptyRows) {
  // 1.00 and 1.01 share a key (within 2 %): priority decides, then the shorter reach.
  const std::vector<LensThrowRange> lenses = {Range(10, 2, 3), Range(11, 1.01, 1.4, 1), Range(12, 1.0, 1.6, 0),
                                              Range(13, 0, 0), Range(14, 1.0, 1.3, 0), Range(15, 0.9, 0.9)};
  const TrGaugeLayout g = Layout(lenses);
  ASSERT_TRUE(g.valid);
  std::vector<Int32> order;
  for (const TrGaugeSlot& s : g.slots) order.push_back(s.lensId);
  // Lens 13 has no ends: its row (key 0, first) stays empty.
  EXPECT_EQ(order, (std::vector<Int32>{15, 14, 12, 11, 10}));
  const double pitch = g.rowThickness + g.rowGap;
  for (size_t i = 0; i < g.slots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(g.slots[i].x0, g.trackX0 + double(i + 1) * pitch, 1e-9);
    EXPECT_NEAR(g.slots[i].x1 - g.slots[i].x0, g.rowThickness, 1e-9);
  }
  // The fixed lens is a bar 3 pixels long centred on its value.
  EXPECT_NEAR(g.slots[0].y1 - g.slots[0].y0, 3, 1e-9);
  EXPECT_NEAR((g.slots[0].y0 + g.slots[0].y1) / 2, g.MapTr(0.9), 1e-9);
}

TEST_F(GaugeLayoutTest, HorizontalGaugeAndPlacementFromThePreferences) {
  StorePref(1020, 1);
  StorePref(1021, 8);
  const std::vector<LensThrowRange> lenses = {Range(1, 1, 2), Range(2, 2.5, 4)};
  TrGaugeLayout g = Layout(lenses, 2);
  ASSERT_TRUE(g.valid);
  EXPECT_TRUE(g.horizontal);
  EXPECT_EQ(g.rowThickness, 8);
  EXPECT_EQ(g.rowGap, 2);
  EXPECT_NEAR(g.MapTr(1), g.trackX0, 1e-9);
  EXPECT_NEAR(g.MapTr(4), g.trackX1, 1e-9);
  EXPECT_NEAR(g.trackX1 - g.trackX0, 0.9 * 1280, 1e-9);
  EXPECT_NEAR(g.boxY1, 720 - 12, 1e-9);
  EXPECT_NEAR(g.gripX1, g.boxX1, 1e-9);
  EXPECT_NEAR(g.gripY0, g.boxY1 - 9, 1e-9);

  // A set position places the box's top left at those fractions of the frame.
  StorePref(1023, 0.25);
  StorePref(1024, 0.5);
  StorePref(1022, 0.2);
  g = Layout(lenses, 2);
  EXPECT_NEAR(g.boxX0, 320, 1e-9);
  EXPECT_NEAR(g.boxY0, 360, 1e-9);
  // A box larger than the frame sticks to its top left plus 2 pixels.
  StorePref(1022, 1);
  StorePref(1023, 0.9);
  StorePref(1024, 0.9);
  ComputeTrGaugeLayout(lenses, 2, true, 10, 20, 150, 160, 0, 0, g);
  ASSERT_TRUE(g.valid);
  EXPECT_GT(g.boxX1 - g.boxX0, 140.0 - 4);
  EXPECT_NEAR(g.boxX0, 12, 1e-9);
}

TEST_F(GaugeLayoutTest, LockedRangeKeepsTheScaleStill) {
  const std::vector<LensThrowRange> lenses = {Range(1, 1, 2), Range(2, 2.5, 4)};
  const TrGaugeLayout locked = Layout(lenses, 3, 1280, 720, 0.5, 8);
  EXPECT_EQ(locked.trMin, 0.5);
  EXPECT_EQ(locked.trMax, 8);
  // A locked pair that is no range is ignored.
  EXPECT_EQ(Layout(lenses, 3, 1280, 720, 8, 0.5).trMin, 1);
}

TEST_F(GaugeLayoutTest, BarHitTakesTheNearestRowAndTheLaterOnATie) {
  TrGaugeLayout g;
  g.valid = true;
  g.horizontal = true;
  g.rowThickness = 4;
  g.rowGap = 2;
  // Rows whose centres lie at y = 12 and y = 16: y = 14 is equally close to both.
  g.slots = {{1, 1, 2, 100, 10, 200, 14}, {2, 1, 3, 100, 14, 300, 18}};
  struct Row {
    double x, y;
    Int32 lens;  // 0: none
  };
  const Row rows[] = {{150, 12, 1}, {150, 14, 2}, {150, 16.5, 2}, {250, 12, 0},
                      {99, 12, 1},  {98, 12, 0},  {150, 30, 0},   {301, 16, 2}};
  for (const Row& r : rows) {
    const TrGaugeSlot* s = TrGaugeBarAt(g, r.x, r.y);
    EXPECT_EQ(s ? s->lensId : 0, r.lens) << r.x << ", " << r.y;
  }
  g.valid = false;
  EXPECT_EQ(TrGaugeBarAt(g, 150, 12), nullptr);
}

TEST_F(GaugeLayoutTest, RatioIsEditableOnlyWhenWidthOrDistanceDrives) {
  BaseContainer bc;
  const std::pair<Int32, bool> rows[] = {{1, true}, {2, true}, {3, false}, {4, false}, {0, false}};
  for (const auto& [input, editable] : rows) {
    bc.SetInt32(PROJ_DRIVING_INPUT, input);
    EXPECT_EQ(ProjectorGenerator::TrGaugeRatioIsEditable(&bc), editable) << input;
  }
  EXPECT_FALSE(ProjectorGenerator::TrGaugeRatioIsEditable(nullptr));
}

// ---- the overlay, icons and the projector's drawing in a view ----

class OverlayViewTest : public ViewTest {
protected:
  OverlayViewTest() : ViewTest(1280, 720) {}

  // The reach model with a second lens, so that it shows a gauge as well as its reach.
  void GiveReachASecondLens() {
    kestrune::ProjectorDatabaseWriter writer(folder.path() / kDbRelPath);
    std::string error;
    ASSERT_TRUE(writer.Open(&error)) << error;
    kestrune::RelationRecord r;
    r.IdProjector = cat.reach;
    r.IdLens = cat.lens["Z25"];
    r.CommercialRatioMin = 2.5;
    r.CommercialRatioMax = 4.0;
    ASSERT_TRUE(writer.AddOrReplaceRelation(r, &error)) << error;
  }
  BaseObject* Shown(BaseObject* op, std::initializer_list<Int32> switches) {
    BaseContainer* bc = Bc(op);
    bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
    bc->SetFloat(PROJ_REMEMBERED_WIDTH, 300);
    bc->SetFloat(PROJ_THROW_RATIO, 1.5);
    bc->SetInt32(PROJ_DRIVING_INPUT, 1);
    for (Int32 id : {PROJ_SHOW_BEAM, PROJ_SHOW_HANDLE_ICONS, PROJ_IMAGE_CIRCLE, PROJ_OVERLAY_DECORATION,
                     PROJ_SHOW_THROW_RANGE, PROJ_SHOW_IMAGE_PLANE, PROJ_SHOW_BANKING_RING})
      bc->SetBool(id, false);
    for (Int32 id : switches) bc->SetBool(id, true);
    doc->SetActiveObject(op);
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    hosttest::LookAt(bd, Vector(600, 350, -400), Vector(0, 0, 300));
    return op;
  }
  // A custom projector with its icons and banking ring, the view looking through its camera.
  BaseObject* CustomLookedThrough() {
    BaseObject* op = Custom();
    Bc(op)->SetInt32(PROJ_SOURCE_MODE, 1);
    Shown(op, {PROJ_SHOW_HANDLE_ICONS, PROJ_SHOW_BANKING_RING});
    BaseObject* camera = FindProjectorCameraInCache(op->GetCache());
    EXPECT_TRUE(camera);
    bd->SetSceneCamera(camera);
    return camera ? op : nullptr;
  }
  static std::vector<DisplayItem> Screen(const std::vector<DisplayItem>& items, DisplayItem::Kind kind,
                                         const Vector& colour, DRAWPASS pass = DRAWPASS::OBJECT) {
    std::vector<DisplayItem> out;
    for (const DisplayItem& it : items)
      if (it.kind == kind && it.pass == pass && it.screenSpace && Near(it.colour, colour, 1e-3)) out.push_back(it);
    return out;
  }
  static bool Inside(const Vector& p, double x0, double y0, double x1, double y1) {
    return p.x >= x0 - 1e-6 && p.x <= x1 + 1e-6 && p.y >= y0 - 1e-6 && p.y <= y1 + 1e-6;
  }
};

TEST_F(OverlayViewTest, GridPlacesSlotsFromTheChosenCorner) {
  // One projector at the default placement: bottom left, growing up and to the right.
  IcGrid g = ComputeIcGrid(bd, 1, OverlayPlacement());
  ASSERT_TRUE(g.valid);
  const double W = 1.7 * 76, band = ProjectorOverlayIconSizePref() + 35;
  EXPECT_NEAR(g.x, 12, 1e-9);
  EXPECT_NEAR(g.y, 720 - 42 - (W + band), 1e-9);
  EXPECT_FALSE(g.growsLeft);
  EXPECT_TRUE(g.growsUp);
  EXPECT_NEAR(g.size, 76, 1e-9);

  struct Row {
    const char* what;
    Int32 width, slots;
    Int32 columns;
    double minSize;
  };
  const Row rows[] = {
      {"eleven in a wide view: ten columns", 2400, 11, 10, 34},
      {"thirteen where three columns fit: three rows of five", 230, 13, 5, 34},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    hosttest::SetViewSize(bd, r.width, 720);
    g = ComputeIcGrid(bd, r.slots, OverlayPlacement());
    EXPECT_EQ(g.columns, r.columns);
    EXPECT_GE(g.size, r.minSize - 1e-9);
    EXPECT_NEAR(g.pitchX, 1.7 * g.size + 6, 1e-9);
  }
  // Placed at the top right the grid grows down and to the left.
  hosttest::SetViewSize(bd, 1280, 720);
  g = ComputeIcGrid(bd, 3, OverlayPlacement{1, 0, 1});
  EXPECT_TRUE(g.growsLeft);
  EXPECT_FALSE(g.growsUp);
  EXPECT_NEAR(g.x, 1280 - 12 - W, 1e-9);
  EXPECT_NEAR(g.y, 40, 1e-9);
  // Without a view: the defaults.
  g = ComputeIcGrid(nullptr, 3, OverlayPlacement());
  EXPECT_FALSE(g.valid);
  EXPECT_EQ(g.size, 76);
}

TEST_F(OverlayViewTest, DecorationLayoutAroundASlot) {
  const IcDecoLayout d = ProjectorGenerator::ComputeIcDecoLayout(100, 200, 50, true);
  // span 102: icons (102 - 16) / 5 = 17.2 (below the preference 22), gap (102 - 86) / 4 = 4.
  EXPECT_NEAR(d.iconSize, 17.2, 1e-9);
  EXPECT_NEAR(d.iconGap, 4, 1e-9);
  EXPECT_NEAR(d.firstIconX + 4 * (d.iconGap + d.iconSize), 200 - d.firstIconX, 1e-9);  // row centred on x = 100
  EXPECT_NEAR(d.iconRowY, 200 - 50 - 4 - 8.6, 1e-9);
  EXPECT_NEAR(d.frameLeft, 46, 1e-9);
  EXPECT_NEAR(d.frameBottom, 254, 1e-9);
  // Without icons the band reaches 6 pixels below the top of the radius.
  EXPECT_NEAR(ProjectorGenerator::ComputeIcDecoLayout(100, 200, 50, false).bandBottom, 200 - 50 + 6, 1e-9);
}

TEST_F(OverlayViewTest, ReachSchematicDrawsInTheFirstSlotWithGaugeAndIcons) {
  GiveReachASecondLens();
  BaseObject* op = Database(cat.reach, cat.lens["RZ"]);
  op->SetName(String("Hall Left"));
  Shown(op, {PROJ_SHOW_BEAM, PROJ_SHOW_IMAGE_PLANE, PROJ_SHOW_THROW_RANGE, PROJ_IMAGE_CIRCLE,
             PROJ_OVERLAY_DECORATION, PROJ_SHOW_HANDLE_ICONS, PROJ_SHOW_BANKING_RING});
  Bc(op)->SetFloat(PROJ_SHIFT_X, 0.1);
  Bc(op)->SetFloat(PROJ_SHIFT_Y, 0.05);
  const auto items = Drawn(op);
  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("projector-overlays.png")));
  ProjectorGenerator* node = Node(op);

  // The reach outline: amber screen lines, one per edge of the octagon, in the bottom-left
  // slot, and the transform's scale kept for the tile drag.
  const IcScreenTransform t = node->ComputeIcScreenTransform(op, bd);
  ASSERT_TRUE(t.valid);
  const IcSlotPlacement slot = node->ComputeIcSlotPlacement(op, bd);
  EXPECT_EQ(slot.slotIndex, 0);
  EXPECT_NEAR(t.centreX, 12 + 0.85 * 76, 1e-9);
  EXPECT_EQ(node->Overlay().Scale(), t.scale);
  const auto amber = Screen(items, DisplayItem::LINE, Vector(1, 0.8, 0));
  ASSERT_EQ(amber.size(), 8u);
  // The octagon is two image widths wide: 76 pixels each side of the slot's centre.
  for (const DisplayItem& it : amber) {
    EXPECT_LE(std::abs(it.screen[0].x - t.centreX), 76 + 0.5);  // the origin is a whole pixel
    EXPECT_LE(std::abs(it.screen[0].y - t.centreY), RoundPixels((0.5625 / 2 + 0.3) * 76) + 0.5);
  }
  // The unshifted picture in grey, the shifted one in pink moved by the shift in pixels.
  const auto grey = Screen(items, DisplayItem::LINE, Vector(0.3, 0.3, 0.3));
  const auto pink = Screen(items, DisplayItem::LINE, Vector(1, 0.4, 0.7));
  ASSERT_EQ(grey.size(), 4u);
  ASSERT_EQ(pink.size(), 4u);
  EXPECT_NEAR(pink[0].screen[0].x - grey[0].screen[0].x, RoundPixels(0.1 * t.scale), 1e-9);
  EXPECT_NEAR(pink[0].screen[0].y - grey[0].screen[0].y, -RoundPixels(0.05 * t.scale), 1e-9);
  // The grey rectangle is one image width wide at the transform's scale.
  double minX = 1e9, maxX = -1e9;
  for (const DisplayItem& it : grey) {
    minX = std::min(minX, it.screen[0].x);
    maxX = std::max(maxX, it.screen[0].x);
  }
  EXPECT_NEAR(maxX - minX, 2 * RoundPixels(0.5 * t.scale), 1e-9);

  // The name band above the slot: a texture drawn with the further draw state -1.
  const IcDecoLayout d = ProjectorGenerator::ComputeIcDecoLayout(t.centreX, t.centreY, t.meanRadius, true);
  int bands = 0;
  for (const DisplayItem& it : items)
    if (it.kind == DisplayItem::TEXTURE && it.pass == DRAWPASS::OBJECT && it.screenSpace &&
        it.alpha == DRAW_ALPHA::NONE) {
      ++bands;
      EXPECT_EQ(it.drawParam, -1);
      EXPECT_NEAR(it.screen[0].x, std::floor(d.frameLeft + 1), 1e-9);
      EXPECT_NEAR(it.screen[2].y, std::floor(d.bandBottom), 1e-9);
    }
  EXPECT_EQ(bands, 1);
  // Its text is light on the band's dark colour somewhere along the band.
  int light = 0;
  for (Int32 x = Int32(d.frameLeft) + 2; x < Int32(d.frameRight) - 2; ++x)
    for (Int32 y = Int32(d.bandTop); y < Int32(d.bandBottom); ++y) light += hosttest::ViewPixel(bd, x, y).r > 150;
  EXPECT_GT(light, 10);

  // The gauge: vertical at the right, the current lens's bar in full colour, the other
  // dimmed, a white marker at the throw ratio, the caption.
  const TrGaugeLayout& g = node->Gauge().Layout();
  ASSERT_TRUE(g.valid);
  ASSERT_EQ(g.slots.size(), 2u);
  EXPECT_NEAR(g.boxX1, 1280 - 12, 1e-9);
  const Int32 lens = Bc(op)->GetInt32(PROJ_LENS_ID);
  for (const TrGaugeSlot& s : g.slots) {
    const Vector colour = ThrowRatioSpectralColor(RepresentativeThrowRatio(s.minRatio, s.maxRatio)) *
                          (s.lensId == lens ? 1.0 : 0.45);
    EXPECT_FALSE(Screen(items, DisplayItem::POLYGON, colour).empty()) << s.lensId;
    const auto px = hosttest::ViewPixel(bd, Int32((s.x0 + s.x1) / 2), Int32((s.y0 + s.y1) / 2));
    EXPECT_NEAR(px.r, colour.x * 255, 2) << s.lensId;
    EXPECT_NEAR(px.g, colour.y * 255, 2) << s.lensId;
  }
  const auto marker = Screen(items, DisplayItem::LINE, Vector(1, 1, 1));
  ASSERT_EQ(marker.size(), 2u);
  EXPECT_NEAR(marker[0].screen[0].y, g.MapTr(1.5), 1e-9);
  EXPECT_NEAR(marker[0].screen[0].x, g.trackX0 - 5, 1e-9);
  bool caption = false;
  for (const DisplayItem& it : items) caption |= it.kind == DisplayItem::TEXT && it.text == "TR";
  EXPECT_TRUE(caption);

  // The handles pass: the reach and rectangles again, then the icon row over its tile.
  std::vector<DisplayItem> row;
  for (const DisplayItem& it : items)
    if (it.pass == DRAWPASS::HANDLES && it.kind == DisplayItem::TEXTURE && it.screenSpace &&
        std::abs((it.screen[0].y + it.screen[2].y) / 2 - d.iconRowY) < 1e-6)
      row.push_back(it);
  ASSERT_EQ(row.size(), 6u);  // the tile and five icons
  EXPECT_EQ(row[0].alpha, DRAW_ALPHA::NONE);
  for (size_t k = 1; k < row.size(); ++k)
    EXPECT_NEAR((row[k].screen[0].x + row[k].screen[2].x) / 2, d.firstIconX + double(k - 1) * (d.iconGap + d.iconSize),
                1e-9);
  EXPECT_EQ(Screen(items, DisplayItem::LINE, Vector(1, 0.8, 0), DRAWPASS::HANDLES).size(), 8u);
}

TEST_F(OverlayViewTest, GaugeShowsOnlyForTheActiveObjectInTheActiveView) {
  struct Row {
    const char* what;
    bool preview, fixedLens, custom, active, otherView;
    bool drawn, validAfter;
  };
  const Row rows[] = {
      {"shown", true, false, false, true, false, true, true},
      {"preview off: nothing, and nothing to hit", false, false, false, true, false, false, false},
      {"lens fixed by the user", true, true, false, true, false, false, false},
      {"custom projector", true, false, true, true, false, false, false},
      {"not the active object", true, false, false, false, false, false, false},
      {"another view keeps the last layout", true, false, false, true, true, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseObject* op = Database(cat.twoZooms, cat.lens["Z12"]);
    Shown(op, {PROJ_SHOW_BEAM});
    Bc(op)->SetBool(PROJ_SHOW_THROW_RANGE, true);
    ASSERT_TRUE(hosttest::DrawView(bd));
    ASSERT_TRUE(Node(op)->Gauge().Layout().valid);
    Bc(op)->SetBool(PROJ_SHOW_THROW_RANGE, r.preview);
    Bc(op)->SetBool(PROJ_LENS_FIXED, r.fixedLens);
    if (r.custom) Bc(op)->SetInt32(PROJ_SOURCE_MODE, 1);
    Bc(op)->SetBool(PROJ_DRAW_UNSELECTED, true);
    if (!r.active) doc->SetActiveObject(nullptr);
    BaseDraw* view = bd;
    if (r.otherView) {
      view = hosttest::AddView(doc.get());
      hosttest::SetViewSize(view, 800, 600);
      hosttest::LookAt(view, Vector(600, 350, -400), Vector(0, 0, 300));
    }
    ASSERT_TRUE(hosttest::DrawView(view));
    bool caption = false;
    for (const DisplayItem& it : hosttest::DisplayItemsOf(view, op))
      caption |= it.kind == DisplayItem::TEXT && it.text == "TR";
    EXPECT_EQ(caption, r.drawn);
    EXPECT_EQ(Node(op)->Gauge().Layout().valid, r.validAfter);
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(OverlayViewTest, OverlayPickFindsTheGripAndTheTiles) {
  std::vector<BaseObject*> ops;
  for (int i = 0; i < 2; ++i) {
    BaseObject* op = Custom();
    Bc(op)->SetInt32(PROJ_SOURCE_MODE, 1);
    Bc(op)->SetBool(PROJ_IMAGE_CIRCLE, true);
    Bc(op)->SetBool(PROJ_DRAW_UNSELECTED, true);
    ops.push_back(op);
  }
  // A third that neither is selected nor draws unselected takes no slot.
  BaseObject* hidden = Custom();
  Bc(hidden)->SetBool(PROJ_IMAGE_CIRCLE, true);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(hosttest::DrawView(bd));
  ProjectorGenerator* first = Node(ops[0]);
  std::vector<BaseObject*> slots;
  CollectIcOverlaySlots(doc->GetFirstObject(), slots);
  EXPECT_EQ(slots, ops);
  EXPECT_EQ(Node(ops[1])->ComputeIcSlotPlacement(ops[1], bd).slotIndex, 1);
  EXPECT_EQ(Node(hidden)->ComputeIcSlotPlacement(hidden, bd).slotIndex, 0);

  double gx = 0, gy = 0;
  ASSERT_TRUE(first->IcGripCorner(ops[0], bd, gx, gy));
  const IcSlotPlacement second = Node(ops[1])->ComputeIcSlotPlacement(ops[1], bd);
  double sx = 0, sy = 0;
  ASSERT_TRUE(Node(ops[1])->IcGripCorner(ops[1], bd, sx, sy));
  struct Row {
    const char* what;
    double x, y;
    Int32 result;
  };
  const Row rows[] = {
      {"the first slot's grip", gx - 4, gy - 4, 2},
      {"the grip box's far corner", gx + 2, gy + 2, 2},
      {"the first tile", first->ComputeIcSlotPlacement(ops[0], bd).centreX, gy - 40, 1},
      {"the second slot's corner moves", sx - 4, sy - 4, 1},
      {"the second tile's band", second.centreX, second.centreY - 0.85 * second.size - 5, 1},
      {"empty view", 640, 100, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ProjectorPickIcOverlayPlace(doc.get(), bd, r.x, r.y), r.result) << r.what;
  EXPECT_EQ(ProjectorPickIcOverlayPlace(nullptr, bd, gx, gy), 0);

  const OverlayPlaceRange range = ProjectorIcOverlayPlaceRange(bd, OverlayPlacement());
  EXPECT_TRUE(range.valid);
  EXPECT_NEAR(range.x, range.minX, 1e-9);
  EXPECT_NEAR(range.y, range.maxY, 1e-9);
  EXPECT_NEAR(range.width, 1.7 * 76, 1e-9);
}

TEST_F(OverlayViewTest, NameBandStaysInsideItsBitmapAndKeepsTheNamesEnd) {
  BaseObject* op = Custom();
  ProjectorGenerator* node = Node(op);
  struct Row {
    const char* what;
    Int32 w, h, inset;
    bool made;
  };
  const Row rows[] = {
      {"too narrow", 7, 20, 0, false},
      {"too low", 100, 5, 0, false},
      {"inset wider than the band", 8, 20, 4, true},
      {"wider than any bitmap side", 5000, 20, 4, true},
      {"ordinary", 150, 25, 4, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseBitmap* bmp = node->Overlay().NameBand(String("Projector Hall Left"), r.w, r.h, r.inset);
    EXPECT_EQ(bmp != nullptr, r.made);
    if (bmp) {
      EXPECT_LE(bmp->GetBw(), 4096);
    }
  }
  // A name that fits keeps every letter, capitals only or not: its ink spans most of its
  // natural width; a name far too long loses letters at its start, never its end.
  auto inkSpan = [&](const char* name, Int32 w) {
    BaseBitmap* bmp = node->Overlay().NameBand(String(name), w, 23, 4);
    Int32 first = -1, last = -1;
    for (Int32 x = 0; bmp && x < w; ++x)
      for (Int32 y = 0; y < 23; ++y) {
        UInt16 r = 0, g = 0, b = 0;
        bmp->GetPixel(x, y, &r, &g, &b);
        if (r > 150) {
          if (first < 0) first = x;
          last = x;
        }
      }
    return first < 0 ? 0 : last - first + 1;
  };
  EXPECT_GT(inkSpan("HALL", 150), 40);
  EXPECT_GT(inkSpan("Hall", 150), 20);
  const Int32 longName = inkSpan("Projector of the north gallery, upper level", 60);
  EXPECT_GT(longName, 20);
  EXPECT_LE(longName, 60 - 4);

  // The same key gives the same band back.
  BaseBitmap* a = node->Overlay().NameBand(String("North"), 150, 25, 4);
  EXPECT_EQ(node->Overlay().NameBand(String("North"), 150, 25, 4), a);
}

TEST_F(OverlayViewTest, EmptyReachShowsTheCircleAndItsGrip) {
  BaseObject* op = Database(cat.twoZooms, cat.lens["Z12"]);
  Shown(op, {PROJ_IMAGE_CIRCLE});
  const auto items = Drawn(op);
  const IcSlotPlacement p = Node(op)->ComputeIcSlotPlacement(op, bd);
  const double r = 0.65 * p.size;
  const auto circle = Screen(items, DisplayItem::LINE, Vector(1, 0.8, 0));
  ASSERT_EQ(circle.size(), 16u);
  for (const DisplayItem& it : circle)
    EXPECT_NEAR((it.screen[0] - Vector(p.centreX, p.centreY, it.screen[0].z)).GetLength(), r, 1e-6);
  // No name band for a single slot without decoration; the grip at the circle's corner.
  for (const DisplayItem& it : items) {
    if (it.pass == DRAWPASS::OBJECT) {
      EXPECT_NE(it.kind, DisplayItem::TEXTURE);
    }
  }
  const auto grip = Screen(items, DisplayItem::LINE, Vector(0.45, 0.45, 0.5));
  ASSERT_EQ(grip.size(), 3u);
  EXPECT_NEAR(grip[0].screen[1].x, p.centreX + r + 4 - 1, 1e-9);
}

TEST_F(OverlayViewTest, BackdropOpacityNeverReachesOpaque) {
  struct Row {
    double opacity;
    Int32 transparency;  // 0: nothing drawn
  };
  const Row rows[] = {{1, -5}, {0.5, -128}, {0.2, -204}, {0, 0}};
  BaseObject* op = Database(cat.twoZooms, cat.lens["Z12"]);
  Shown(op, {PROJ_IMAGE_CIRCLE});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.opacity);
    StorePref(1012, r.opacity);
    const auto dark = Screen(Drawn(op), DisplayItem::POLYGON, Vector(0.05, 0.05, 0.07));
    if (r.transparency == 0) {
      EXPECT_TRUE(dark.empty());
      continue;
    }
    ASSERT_EQ(dark.size(), 2u);
    for (const DisplayItem& it : dark) EXPECT_EQ(it.transparency, r.transparency);
  }
}

TEST_F(OverlayViewTest, LookingThroughTheProjectorCentresItsIcons) {
  BaseObject* op = CustomLookedThrough();
  ASSERT_TRUE(op);
  auto icons = [&] {
    std::vector<Vector> centres;
    for (const DisplayItem& it : Drawn(op))
      if (it.pass == DRAWPASS::HANDLES && it.kind == DisplayItem::TEXTURE)
        centres.push_back((it.screen[0] + it.screen[2]) * 0.5);
    return centres;
  };
  const auto looking = icons();
  // Target at the centre, screen width 110 pixels above it, banking; no rig icon.
  ASSERT_EQ(looking.size(), 3u);
  EXPECT_TRUE(Near(looking[0], Vector(640, 360, 0), 1e-9));
  EXPECT_TRUE(Near(looking[1], Vector(640, 250, 0), 1e-9));
  Vector pos;
  EXPECT_TRUE(ProjectorGenerator::ProjectorCameraCenteredIconPos(op, bd, 3, pos));
  EXPECT_FALSE(ProjectorGenerator::ProjectorCameraCenteredIconPos(op, bd, 5, pos));
  // Banking 0 puts the knob straight above the aim point in the view through the lens.
  EXPECT_NEAR(looking[2].x, 640, 0.5);
  EXPECT_LT(looking[2].y, 360);
  bd->SetSceneCamera(nullptr);
  EXPECT_EQ(icons().size(), 4u);
  EXPECT_FALSE(ProjectorGenerator::ProjectorCameraCenteredIconPos(op, bd, 2, pos));
}

TEST_F(OverlayViewTest, TheBankingKnobsIconTurnsWithTheKnobWhileLookingThrough) {
  BaseObject* op = CustomLookedThrough();
  ASSERT_TRUE(op);
  // The knob's place about the view's centre and its icon's turn (from the quad's top edge).
  struct Knob {
    double place, turn;
  };
  auto knob = [&](double banking) {
    Bc(op)->SetFloat(PROJ_BANKING, banking);
    std::vector<DisplayItem> icons;
    for (const DisplayItem& it : Drawn(op))
      if (it.pass == DRAWPASS::HANDLES && it.kind == DisplayItem::TEXTURE) icons.push_back(it);
    EXPECT_EQ(icons.size(), 3u);
    const DisplayItem& it = icons.back();
    const Vector c = (it.screen[0] + it.screen[2]) * 0.5, edge = it.screen[1] - it.screen[0];
    return Knob{std::atan2(c.y - 360, c.x - 640), std::atan2(edge.y, edge.x)};
  };
  auto wrapped = [](double a) { return std::remainder(a, 2 * 3.14159265358979323846); };
  const Knob upright = knob(0);
  for (const double banking : {0.5, 3.14159265358979323846 / 2, -1.0}) {
    SCOPED_TRACE(banking);
    const Knob turned = knob(banking);
    // The ring faces the view: the knob goes round the centre by the banking, and its icon
    // turns as much.
    EXPECT_NEAR(std::abs(wrapped(turned.place - upright.place)), std::abs(banking), 1e-3);
    EXPECT_NEAR(wrapped((turned.turn - upright.turn) - (turned.place - upright.place)), 0, 1e-3);
  }
  bd->SetSceneCamera(nullptr);
}

TEST_F(OverlayViewTest, IconsComeFromTheResourceFolderFirst) {
  auto write = [&](const std::filesystem::path& file, Int32 r) {
    std::filesystem::create_directories(file.parent_path());
    BaseBitmap* bmp = BaseBitmap::Alloc();
    ASSERT_EQ(bmp->Init(6, 6, 24), IMAGERESULT::OK);
    for (Int32 y = 0; y < 6; ++y)
      for (Int32 x = 0; x < 6; ++x) bmp->SetPixel(x, y, r, 0, 0);
    ASSERT_EQ(bmp->Save(Filename(String(file.string())), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
    BaseBitmap::Free(bmp);
  };
  auto red = [](HostPtr<BaseBitmap> bmp) {
    if (!bmp) return -1;
    UInt16 r = 0, g = 0, b = 0;
    bmp->GetPixel(1, 1, &r, &g, &b);
    return int(r);
  };
  // Every icon exists (painted while no file has it; the cache is filled once per
  // process), and nothing outside the five.
  for (Int32 i = 0; i < kProjectorIconCount; ++i) {
    BaseBitmap* icon = ProjectorGetHandleIcon(ProjectorIcon(i));
    ASSERT_TRUE(icon) << i;
    EXPECT_TRUE(icon->GetInternalChannel()) << i;
  }
  EXPECT_EQ(ProjectorGetHandleIcon(ProjectorIcon(5)), nullptr);
  EXPECT_EQ(ProjectorGetHandleIcon(ProjectorIcon(-1)), nullptr);

  const auto root = folder.path();
  EXPECT_EQ(red(LoadHandleIconNamed("banking.png")), -1);
  write(root / "modules" / "icons" / "banking.png", 100);
  EXPECT_EQ(red(LoadHandleIconNamed("banking.png")), 100);
  write(root / "res" / "icons" / "banking.png", 200);
  EXPECT_EQ(red(LoadHandleIconNamed("banking.png")), 200);

  // A painted icon is see-through at its corners and opaque where it is drawn.
  HostPtr<BaseBitmap> painted = PaintHandleIcon(ProjectorIcon::AXIS_CENTRE);
  ASSERT_TRUE(painted);
  BaseBitmap* alpha = painted->GetInternalChannel();
  UInt16 corner = 1, middle = 0;
  painted->GetAlphaPixel(alpha, 0, 0, &corner);
  painted->GetAlphaPixel(alpha, 16, 16, &middle);
  EXPECT_EQ(corner, 0);
  EXPECT_EQ(middle, 255);
}

TEST_F(OverlayViewTest, ObjectPassHidesTheProjectorsCameraEvenWhenItDrawsNothing) {
  BaseObject* op = Custom();
  Shown(op, {});
  Bc(op)->SetBool(BW_SWITCH_ACTIVE, false);
  BaseObject* camera = FindProjectorCameraInCache(op->GetCache());
  ASSERT_TRUE(camera);
  camera->ChangeNBit(NBIT::EHIDE, NBITCONTROL::CLEAR);
  EXPECT_TRUE(Drawn(op).empty());
  EXPECT_TRUE(camera->GetNBit(NBIT::EHIDE));
}

TEST_F(OverlayViewTest, StackedRigShowsItsCommonReachInsideTheLensReach) {
  BaseObject* op = Custom();
  Bc(op)->SetInt32(PROJ_SOURCE_MODE, 1);
  Shown(op, {PROJ_IMAGE_CIRCLE});
  const auto single = Drawn(op);
  const auto reach = Screen(single, DisplayItem::LINE, Vector(1, 0.8, 0));
  ASSERT_GE(reach.size(), 3u);
  EXPECT_TRUE(Screen(single, DisplayItem::LINE, Vector(0.78, 0.78, 0.78)).empty());

  Bc(op)->SetBool(PROJ_STACK_ON, true);
  Bc(op)->SetInt32(PROJ_STACK_ROWS, 2);
  Bc(op)->SetInt32(PROJ_STACK_COLUMNS, 1);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  const auto stacked = Drawn(op);
  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("projector-overlay-stack.png")));
  // The lens's own reach turns grey; the rig's common reach is the amber outline, which
  // lies within the lens's reach on screen.
  const auto grey = Screen(stacked, DisplayItem::LINE, Vector(0.78, 0.78, 0.78));
  const auto rig = Screen(stacked, DisplayItem::LINE, Vector(1, 0.8, 0));
  EXPECT_EQ(grey.size(), reach.size());
  ASSERT_FALSE(rig.empty());
  double top = 1e9, bottom = -1e9, rigTop = 1e9, rigBottom = -1e9;
  for (const DisplayItem& it : grey) {
    top = std::min(top, it.screen[0].y);
    bottom = std::max(bottom, it.screen[0].y);
  }
  for (const DisplayItem& it : rig) {
    rigTop = std::min(rigTop, it.screen[0].y);
    rigBottom = std::max(rigBottom, it.screen[0].y);
  }
  EXPECT_LT(rigBottom - rigTop, bottom - top);
}

TEST_F(OverlayViewTest, ReachThatIsNoNumberDrawsTheDefaultReach) {
  BaseObject* op = Custom();
  Bc(op)->SetInt32(PROJ_SOURCE_MODE, 1);
  Shown(op, {PROJ_IMAGE_CIRCLE, PROJ_OVERLAY_DECORATION});
  Bc(op)->SetFloat(PROJ_SHIFT_UP_MAX, 1.0);
  const auto reference = Screen(Drawn(op), DisplayItem::LINE, Vector(1, 0.8, 0));
  ASSERT_FALSE(reference.empty());
  // A stored travel that is no number reads as the default travel of 1.
  Bc(op)->SetFloat(PROJ_SHIFT_UP_MAX, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(Node(op)->ComputeIcScreenTransform(op, bd).valid);
  const auto items = Drawn(op);
  for (const DisplayItem& it : items)
    for (const Vector& p : it.screen) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  const auto amber = Screen(items, DisplayItem::LINE, Vector(1, 0.8, 0));
  ASSERT_EQ(amber.size(), reference.size());
  for (size_t i = 0; i < amber.size(); ++i) EXPECT_EQ(amber[i].screen, reference[i].screen) << i;
}

TEST_F(OverlayViewTest, BankingRingRadiusIsAQuarterOfTheSmallerSide) {
  BaseObject* op = Custom();
  Bc(op)->SetInt32(PROJ_SOURCE_MODE, 1);
  Bc(op)->SetInt32(PROJ_RES_X, 1920);
  Bc(op)->SetInt32(PROJ_RES_Y, 1080);
  Shown(op, {});
  Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 500);
  Vector c, x, y, z;
  double r = 0;
  ASSERT_TRUE(Node(op)->GetBankingRingFrame(op, Bc(op), c, x, y, z, r));
  EXPECT_NEAR(r, 70.3125, 1e-9);
  EXPECT_NEAR(x.GetLength(), 1, 1e-9);
}

} // namespace
