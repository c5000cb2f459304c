// The calculation block: the texts of its table, and the gadget in the Attribute Manager
// as it looks, as its tabs, arrows, drags and typing change the projector (one undo step
// each) and as it refuses input over projectors that differ.
#include "gadget_fixture.h"

#include "host_testing.h"
#include "host_testing_am.h"
#include "host_testing_gui.h"
#include "host_testing_view.h"
#include "host_testing_window.h"
#include "ground/plugin_registrations.h"
#include "ground/plugin_threads.h"
#include "gadgets/calc_block_gadget.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"

#include <cinema/customgui.h>
#include <cinema/files.h>

#include <algorithm>
#include <sstream>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

// Builds a record from lengths in centimetres, pixel sizes in millimetres and illuminances in lux.
// The one distance fills both distanceForWidth and throwDistance, so the two agree in these
// records.
CalcBlockData Block(Int32 mode, double sceneWidth, double distance, double pixel, double lux, double widthIn,
                    double pixelIn, double luxIn) {
  CalcBlockData d;
  d.mode = mode;
  d.sceneWidth = sceneWidth;
  d.distanceForWidth = distance;
  d.scenePixelSize = pixel;
  d.sceneIlluminance = lux;
  d.widthInput = widthIn;
  d.pixelSizeInput = pixelIn;
  d.illuminanceInput = luxIn;
  d.throwDistance = distance;
  return d;
}

TEST(CalcBlockTable, TheHonouredColumnScalesTheSceneToTheAskedValue) {
  struct Case {
    const char* name;
    CalcBlockData d;
    const char* honour[4];  // width, distance, pixel size, illuminance
  };
  // Lengths and pixel size scale by one ratio and illuminance by its inverse square. Asking for
  // 500 over a scene width of 400 gives 1.25: 600 cm becomes 7.50 m, 2.083 mm becomes 2.60 mm, and
  // 300 lux becomes 300 / 1.5625 = 192. Asking for 1200 lux from 300 gives the ratio sqrt(300 /
  // 1200) = 0.5. When the distance drives, the column stays blank.
  const Case cases[] = {
      {"a wider image asked for", Block(1, 400, 600, 2.083, 300, 500, 0, 0),
       {"5.00 m", "7.50 m", "2.60 mm", "192 lux"}},
      {"four times the light", Block(4, 400, 600, 2.0, 300, 0, 0, 1200), {"2.00 m", "3.00 m", "1.00 mm", "1200 lux"}},
      {"a finer pixel", Block(3, 400, 600, 2.0, 300, 0, 1.0, 0), {"2.00 m", "3.00 m", "1.00 mm", "1200 lux"}},
      {"the distance drives", Block(2, 400, 600, 2.0, 300, 500, 1, 1), {"", "", "", ""}},
      {"no image: the scene as it is", Block(1, 0, 600, 0, 0, 500, 0, 0), {"5.00 m", "0.00 m", "0.00 mm", "0 lux"}},
      {"a damaged driving input reads as the width", Block(9, 400, 600, 2.0, 300, 800, 0, 0),
       {"8.00 m", "12.00 m", "4.00 mm", "75 lux"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(calcblock::Honour(c.d, q), c.honour[q]) << q;
  }
  const CalcBlockData d = Block(2, 412, 733, 2.146, 287.4, 500, 1.5, 800);
  // The first number picks the source and the second the quantity. Source 0 is the value asked
  // for, so width 500 reads "5.00 m"; source 2 is the scene, so 412 reads "4.12 m". Distance reads
  // 7.33 m from both 0 and 1.
  const std::pair<std::pair<int, int>, const char*> values[] = {
      {{0, 0}, "5.00 m"},   {{0, 1}, "7.33 m"},   {{0, 2}, "1.50 mm"},  {{0, 3}, "800 lux"},
      {{1, 1}, "7.33 m"},   {{2, 0}, "4.12 m"},   {{2, 2}, "2.15 mm"},  {{2, 3}, "287 lux"},
  };
  for (const auto& [at, text] : values) EXPECT_EQ(calcblock::ValueFor(d, at.first, at.second), text);
  int order[4];
  // Row mode - 1 holds the order for that driving input. The driving quantity comes first; for
  // pixel size and illuminance the distance follows, then the remaining ones in ascending order.
  const int expected[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 1, 0, 3}, {3, 1, 0, 2}};
  for (int mode = 1; mode <= 4; ++mode) {
    calcblock::RowOrder(mode, order);
    EXPECT_TRUE(std::equal(order, order + 4, expected[mode - 1])) << mode;
  }
}

TEST(CalcBlockRecord, CompareOrdersByModeThenByTheFirstValueThatDiffers) {
  hosttest::ClaimMainThread();
  // Registers the gadgets only if the GUI is not found yet, because another test in the same
  // process may have done so. This has to precede the lookup of the data type below.
  ASSERT_TRUE(FindCustomGuiPlugin(ID_CALCULATION_BLOCK_GUI) != nullptr || RegisterAmGadgets());
  CustomDataTypeClass* type = FindCustomDataTypePlugin(ID_CALC_BLOCK_DATA);
  ASSERT_NE(type, nullptr);
  const CalcBlockData base = Block(2, 400, 600, 2, 300, 500, 1, 800);
  // Each copy differs from the base in a single field, so the sign of a comparison can come from
  // that field alone.
  CalcBlockData higherMode = base, lowerWidth = base, higherInput = base, nan = base;
  higherMode.mode = 3;
  lowerWidth.sceneWidth = 300;
  higherInput.throwDistance = 700;
  nan.sceneIlluminance = std::nan("");
  struct Case {
    const char* name;
    const CalcBlockData* a;
    const CalcBlockData* b;
    Int32 expected;
  };
  // A NaN is neither equal to nor less than the number it meets, and the expected answer is 1. A
  // null record compares as 0, the same as an equal one.
  const Case cases[] = {
      {"equal", &base, &base, 0},          {"a null record", &base, nullptr, 0},
      {"a higher mode first", &higherMode, &base, 1}, {"a higher mode second", &base, &higherMode, -1},
      {"the second narrower", &base, &lowerWidth, 1}, {"the second wider", &lowerWidth, &base, -1},
      {"the last input differs", &base, &higherInput, -1}, {"a NaN", &base, &nan, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(type->Compare(c.a, c.b), c.expected) << c.name;

  // A stored driving input outside 1..4 reads back as the screen width.
  CalcBlockData damaged = base;
  damaged.mode = 77;
  HyperFile out;
  out.OpenMemoryWrite();
  ASSERT_TRUE(type->WriteData(&damaged, &out));
  HyperFile in;
  in.OpenMemoryRead(out.GetMemory());
  CalcBlockData read;
  ASSERT_TRUE(type->ReadData(&read, &in, 0));
  EXPECT_EQ(read.mode, 1);
  // Only the driving input is replaced on reading; the scene width written beside it comes back
  // unchanged.
  EXPECT_DOUBLE_EQ(read.sceneWidth, 400);
}

// ---- the gadget in the manager ----

class CalcBlockGadget : public bwtest::GadgetFixture {
protected:
  CalcBlockGadget() : GadgetFixture("calcblock") {}
  void SetUp() override {
    GadgetFixture::SetUp();
    // The pixel checks compare against fixed accent colours, so each test starts from the reset
    // theme.
    hosttest::ResetTheme();
    op = Add(1);
    ASSERT_TRUE(op);
  }
  // Returns null if no projector could be added, which callers must check. The parameters are
  // written straight into the container, so Recompute has to follow to bring the derived values in
  // line with them.
  BaseObject* Add(Int32 driving, double width = 300.0) {
    BaseObject* p = bwtest::AddProjector(doc.get());
    if (!p) return nullptr;
    p->GetDataInstance()->SetInt32(PROJ_DRIVING_INPUT, driving);
    // This value need not survive the recompute: with the width driving, the tests find 500 here
    // afterwards, not the default 300.
    p->GetDataInstance()->SetFloat(PROJ_IMAGE_WIDTH, width);
    Recompute(p);
    return p;
  }
  void Show(const std::vector<BaseList2D*>& nodes) {
    ShowInAm(PROJ_CALC_BLOCK, nodes);
    // A failed assertion inside ShowInAm returns from that helper only, so this check stops Show
    // before it touches an area that may not exist.
    if (HasFatalFailure()) return;
    // The layout of the block, from the body font's widths as the area measures them.
    GeUserArea& a = Area();
    // Text widths depend on the current font, so it is set before anything is measured.
    a.DrawSetFont(FONT_LIST);
    int widest = a.DrawGetTextWidth(String("INPUT"));
    for (int q = 0; q < 4; ++q) widest = std::max(widest, int(a.DrawGetTextWidth(String(calcblock::QtyLabel(q)))));
    // The label column is the widest text plus 16, at most half the area and at least 40. With a
    // widest text of 120 in an area of 400 it is min(200, 136) = 136.
    labelWidth = std::max(40, std::min(area.w / 2, 16 + widest));
    boxLeft = labelWidth + (area.w - labelWidth) / 2;
    // Subtracting the half, rather than halving again, gives an odd leftover pixel to the box, so
    // boxLeft + boxW is exactly the area's width. For a label of 136 in 401, the box starts at 268
    // and is 133 wide.
    boxW = (area.w - labelWidth) - (area.w - labelWidth) / 2;
  }
  iCustomGui* Gui() const { return am->Gui(PROJ_CALC_BLOCK); }
  GeUserArea& Area() const { return *hosttest::AttachedUserArea(*Gui(), 1000); }
  const BaseContainer& Bc(BaseObject* p = nullptr) const { return *(p ? p : op)->GetDataInstance(); }
  // Returns a copy of the record in the first projector, so a test can keep it and compare after
  // later changes. A missing record fails the test and yields a default one instead of a null
  // access.
  CalcBlockData Held() const {
    const auto* d = static_cast<const CalcBlockData*>(Bc().GetCustomDataType(PROJ_CALC_BLOCK, ID_CALC_BLOCK_DATA));
    EXPECT_NE(d, nullptr);
    return d ? *d : CalcBlockData();
  }
  // A window point of the area.
  int X(int x) const { return area.x + x; }
  int Y(int y) const { return area.y + y; }
  UInt32 Pixel(int x, int y) const { return hosttest::WindowPixel(*am->Window(), X(x), Y(y)); }
  void Compose() { hosttest::ComposeWindow(*am->Window()); }
  void Save(const char* name) {
    ASSERT_TRUE(hosttest::SaveWindow(*am->Window(), std::string(BW_TEST_OUTPUT_DIR) + "/" + name));
  }
  bool Click(int x, int y, bool doubleClick = false) {
    return hosttest::Click(*am->Window(), X(x), Y(y), 1, doubleClick);
  }
  // The button held at area point (x, y), then moved by each dx after 5 ms, then released.
  void Drag(int x, int y, const std::vector<int>& dxs) {
    // The moves are queued before the click, because the press that the click delivers is what
    // reads them.
    ScriptPress(X(x), Y(y), dxs);
    ASSERT_TRUE(Click(x, y));
  }
  // Searches the draw log for a text drawn by the area, optionally at a given x or y; -1 accepts
  // any position. The whole text must match, so "0 lux" is not found in "300 lux". Clear the log
  // before composing, or an earlier drawing can satisfy the search.
  bool Drew(const std::string& text, int x = -1, int y = -1) const {
    for (const std::string& line : hosttest::DrawLog(Area())) {
      if (line.rfind("text ", 0) != 0) continue;
      std::istringstream in(line.substr(5));
      int lx = 0, ly = 0;
      std::string font, fg, bg, rest;
      in >> lx >> ly >> font >> fg >> bg;
      std::getline(in, rest);
      // The stream stops after the background colour, so the remainder still begins with the
      // separating space, which is skipped here. Reading the rest as a line keeps spaces inside
      // the text.
      if (rest.substr(1) == text && (x < 0 || lx == x) && (y < 0 || ly == y)) return true;
    }
    return false;
  }
  // Timer ticks of the host: each due tick runs at the next pump.
  static void Ticks(int n) {
    // Advances and pumps once per tick, so the timer sees n separate ticks and not one long jump.
    for (int i = 0; i < n; ++i) {
      hosttest::AdvanceClock(60);
      hosttest::PumpMainThread();
    }
  }
  // The first three tabs get a quarter of the space, rounded down, and the last takes what
  // remains. With an area of 403 and a label of 136 the columns are 66 wide, the last is 69, and
  // its centre is 334 + 34 = 368.
  int TabCentre(int i) const {
    const int colW = (area.w - labelWidth) / 4;
    const int width = i == 3 ? area.w - (labelWidth + 3 * colW) : colW;
    return labelWidth + i * colW + width / 2;
  }

  BaseObject* op = nullptr;
  // Zero until Show has measured the area.
  int labelWidth = 0, boxLeft = 0, boxW = 0;
};

// The lighter accent outlines the active tab and the value box; the darker one marks the left edge
// of the input row.
constexpr UInt32 kAccentLiftRgb = 0x7F86C8;
constexpr UInt32 kAccentRgb = 0x545A99;

TEST_F(CalcBlockGadget, OneProjectorShowsItsDrivingInputAndTable) {
  Show({op});
  EXPECT_GE(area.w, 150);
  // The fixed height lets the tests use constant rows: y 12 hits the tabs, 40 the input row and
  // 120 the table.
  EXPECT_EQ(area.h, 168);
  hosttest::ClearDrawLog(Area());
  Compose();
  Save("gadget_calc_block_one.png");
  const CalcBlockData d = Held();
  // The checks below assume that the width drives, so another mode ends the test here.
  ASSERT_EQ(d.mode, 1);
  // The input row: its accent edge, the quantity, the value box and its outline.
  EXPECT_EQ(Pixel(0, 40), kAccentRgb);
  EXPECT_EQ(Pixel(1, 27), kAccentRgb);
  EXPECT_EQ(Pixel(boxLeft + 2, 40), kAccentLiftRgb);
  EXPECT_EQ(Pixel(boxLeft + boxW - 3, 40), kAccentLiftRgb);
  EXPECT_EQ(Pixel(boxLeft + 20, 29), kAccentLiftRgb);
  EXPECT_NE(Pixel(boxLeft + 5, 32), Pixel(boxLeft - 5, 32));  // the box's own fill
  EXPECT_TRUE(Drew("Screen width", 8));
  EXPECT_TRUE(Drew(calcblock::ValueFor(d, 0, 0)));
  // Tabs: the active one outlined in the accent, the others in the wash.
  const int colW = (area.w - labelWidth) / 4;
  EXPECT_EQ(Pixel(labelWidth + 2, 12), kAccentLiftRgb);
  EXPECT_NE(Pixel(labelWidth + colW + 2, 12), kAccentLiftRgb);
  // Points inside the first two tabs, away from their outlines, show that the active tab also
  // differs in its fill.
  EXPECT_NE(Pixel(labelWidth + 4, 5), Pixel(labelWidth + colW + 4, 5));
  // The table: rows in order, values right-aligned in their columns.
  EXPECT_TRUE(Drew("FROM SCENE"));
  EXPECT_TRUE(Drew("TO HONOUR IT"));
  const char* rows[] = {"Screen width", "Distance from target", "Pixel size", "Illuminance"};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Drew(rows[i], 8)) << rows[i];
  EXPECT_TRUE(Drew(calcblock::ValueFor(d, 2, 0)));
  EXPECT_TRUE(Drew(calcblock::Honour(d, 3)));
  EXPECT_NE(Pixel(10, 71), Pixel(10, 65));  // the rule under the column heads
}

TEST_F(CalcBlockGadget, ATabClickSwitchesTheDrivingInputInOneUndoStep) {
  Show({op});
  ASSERT_NEAR(Bc().GetFloat(PROJ_IMAGE_WIDTH), 500, 1e-9);  // the width it remembers
  const Int32 steps = doc->GetUndoStepCount();
  ASSERT_TRUE(Click(TabCentre(3), 12));  // "Lux"
  EXPECT_EQ(Bc().GetInt32(PROJ_DRIVING_INPUT), 4);
  // The parameter and the record shown by the gadget are checked separately, since both must
  // follow the click.
  EXPECT_EQ(Held().mode, 4);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  hosttest::ClearDrawLog(Area());
  Compose();
  Save("gadget_calc_block_lux.png");
  // The projector is as it was: 5000 lumens on its 5 m picture of 16:9 are 356 lux, and
  // the lux asked for is the lux the scene has, so every figure honours itself.
  EXPECT_NEAR(Bc().GetFloat(PROJ_IMAGE_WIDTH), 500, 1e-6);
  const CalcBlockData d = Held();
  // A 5 m wide 16:9 picture is 2.8125 m high and covers 0.5625 * 25 = 14.0625 square metres; 5000
  // / 14.0625 is about 355.6, drawn as "356 lux".
  EXPECT_NEAR(d.sceneIlluminance, 5000 / (0.5625 * 25), 1e-6);
  EXPECT_NEAR(d.illuminanceInput, d.sceneIlluminance, 1e-6);
  EXPECT_TRUE(Drew("Illuminance", 8, -1));
  EXPECT_TRUE(Drew("356 lux"));
  EXPECT_TRUE(Drew("5.00 m"));
  EXPECT_TRUE(Drew("2.60 mm"));
  // Distance is read from source 1 and the other quantities from source 2, so each honoured figure
  // is compared with the scene's own.
  for (int q = 0; q < 4; ++q) EXPECT_EQ(calcblock::Honour(d, q), calcblock::ValueFor(d, q == 1 ? 1 : 2, q)) << q;
  EXPECT_FALSE(Drew("0 lux"));
  // The active tab outlined in the accent; the input row's edge and its value box.
  EXPECT_EQ(Pixel(labelWidth + 3 * ((area.w - labelWidth) / 4) + 2, 12), kAccentLiftRgb);
  EXPECT_NE(Pixel(labelWidth + 2, 12), kAccentLiftRgb);
  EXPECT_EQ(Pixel(0, 40), kAccentRgb);
  EXPECT_EQ(Pixel(boxLeft + 2, 40), kAccentLiftRgb);
  EXPECT_EQ(Pixel(boxLeft + boxW - 3, 40), kAccentLiftRgb);
  // The active tab again sends nothing; a click left of the tabs is not theirs.
  ASSERT_TRUE(Click(TabCentre(3), 12));
  ASSERT_TRUE(Click(labelWidth / 2, 12));
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  // A single undo must bring back the old driving input, which shows that the switch was complete
  // in one step.
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(Bc().GetInt32(PROJ_DRIVING_INPUT), 1);
}

TEST_F(CalcBlockGadget, ATabSwitchAloneLeavesEveryFigureAsItWas) {
  Show({op});
  const CalcBlockData before = Held();
  const double width = Bc().GetFloat(PROJ_IMAGE_WIDTH), distance = Bc().GetFloat(PROJ_THROW_DISTANCE);
  ASSERT_NEAR(width, 500, 1e-9);
  // "Pixel", "Lux", "L" and back to "SW".
  for (int tab : {2, 3, 1, 0}) {
    SCOPED_TRACE(calcblock::TabLabel(tab));
    ASSERT_TRUE(Click(TabCentre(tab), 12));
    const CalcBlockData d = Held();
    // Tabs count from 0 and driving inputs from 1.
    ASSERT_EQ(d.mode, tab + 1);
    EXPECT_NEAR(Bc().GetFloat(PROJ_IMAGE_WIDTH), width, 1e-6);
    EXPECT_NEAR(Bc().GetFloat(PROJ_THROW_DISTANCE), distance, 1e-6);
    EXPECT_NEAR(d.sceneWidth, before.sceneWidth, 1e-6);
    EXPECT_NEAR(d.throwDistance, before.throwDistance, 1e-6);
    EXPECT_NEAR(d.scenePixelSize, before.scenePixelSize, 1e-9);
    EXPECT_NEAR(d.sceneIlluminance, before.sceneIlluminance, 1e-6);
    // The value the new driving input asks for is the one the scene has.
    const int q = tab;
    EXPECT_EQ(calcblock::ValueFor(d, 0, q), calcblock::ValueFor(d, q == 1 ? 1 : 2, q));
    am->ShowGuis();
    hosttest::ClearDrawLog(Area());
    Compose();
    // The drawn figures must match the texts of the original record, even though the rows change
    // order with the driving input.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Drew(calcblock::ValueFor(before, k == 1 ? 1 : 2, k))) << k;
  }
}

TEST_F(CalcBlockGadget, ArrowsStepAndADragFollowsThePointer) {
  // Set before Show, so that the gadget opens on the pixel size with a known value.
  op->GetDataInstance()->SetInt32(PROJ_DRIVING_INPUT, 3);
  op->GetDataInstance()->SetFloat(PROJ_PIXEL_SIZE, 1.5);
  Recompute(op);
  Show({op});
  struct Case {
    const char* name;
    int x;
    double expected;
  };
  // The cases build on each other with a step of 0.05: 1.5 falls to 1.45, returns to 1.5 and rises
  // to 1.55. The last x is the leftmost pixel that still counts as the right arrow.
  const Case cases[] = {
      {"the left arrow lowers", boxLeft + 5, 1.45},
      {"the right arrow raises", boxLeft + boxW - 5, 1.5},
      {"the right arrow's first pixel", boxLeft + boxW - 13, 1.55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Int32 steps = doc->GetUndoStepCount();
    ASSERT_TRUE(Click(c.x, 40));
    EXPECT_NEAR(Bc().GetFloat(PROJ_PIXEL_SIZE), c.expected, 1e-9);
    EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  }
  // Never below the least pixel size.
  op->GetDataInstance()->SetFloat(PROJ_PIXEL_SIZE, 0.02);
  Recompute(op);
  // The container was changed behind the gadget's back, so the manager must show its values again
  // before the click can start from 0.02. One step down would give -0.03, and the result is held
  // at 0.001.
  am->ShowGuis();
  ASSERT_TRUE(Click(boxLeft + 5, 40));
  EXPECT_NEAR(Bc().GetFloat(PROJ_PIXEL_SIZE), 0.001, 1e-12);

  // Illuminance: 100 pixels right in three moves add 500 lux, one undo step for the drag.
  ASSERT_TRUE(Click(TabCentre(3), 12));
  op->GetDataInstance()->SetFloat(PROJ_ILLUMINANCE, 300);
  Recompute(op);
  am->ShowGuis();
  const Int32 steps = doc->GetUndoStepCount();
  // The moves add up to 100 pixels at 5 lux each, taking 300 to 800. The undo below returns
  // straight to 300, so the three moves form one step.
  Drag(boxLeft + boxW / 2, 40, {40, 40, 20});
  EXPECT_NEAR(Bc().GetFloat(PROJ_ILLUMINANCE), 800, 1e-9);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_NEAR(Bc().GetFloat(PROJ_ILLUMINANCE), 300, 1e-9);
  // A press that does not move sends nothing.
  const Int32 still = doc->GetUndoStepCount();
  Drag(boxLeft + boxW / 2, 40, {0, 0});
  EXPECT_EQ(doc->GetUndoStepCount(), still);
  EXPECT_NEAR(Bc().GetFloat(PROJ_ILLUMINANCE), 300, 1e-9);
}

TEST_F(CalcBlockGadget, TypingInTheValueBox) {
  op->GetDataInstance()->SetInt32(PROJ_DRIVING_INPUT, 4);
  op->GetDataInstance()->SetFloat(PROJ_ILLUMINANCE, 300);
  Recompute(op);
  Show({op});
  const int boxX = boxLeft + boxW / 2;
  struct Case {
    const char* name;
    const char* typed;
    Int32 key;        // the key that ends the edit
    double expected;  // illuminance afterwards
    bool sent;
  };
  // The cases run in order on one projector. "2.5.x5" loses its second point and the x and becomes
  // 2.55; "-3" is raised to the least value, 0.1, which the last two cases then expect to find
  // untouched.
  const Case cases[] = {
      {"a number replaces the selected text", "450", KEY_ENTER, 450, true},
      {"a comma is the decimal point", "12,5", KEY_ENTER, 12.5, true},
      {"a second point and letters go nowhere", "2.5.x5", KEY_ENTER, 2.55, true},
      {"a minus sign only in front, then the least value", "-3", KEY_ENTER, 0.1, true},
      {"a point alone sends nothing", ".", KEY_ENTER, 0.1, false},
      {"escape sends nothing", "900", KEY_ESCAPE, 0.1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Int32 steps = doc->GetUndoStepCount();
    // A double click opens the edit with the whole text selected, so typing replaces the old
    // value.
    ASSERT_TRUE(Click(boxX, 40, true));
    EXPECT_EQ(hosttest::FocusedGadget(*am->Window()), 1000);
    hosttest::Type(*am->Window(), c.typed);
    if (std::string(c.typed) == "450") {
      hosttest::ClearDrawLog(Area());
      Compose();
      Save("gadget_calc_block_editing.png");
      EXPECT_TRUE(Drew("450", boxLeft + 7));
      // The two-pixel frame of the field being typed in, in the selection colour.
      Int32 r = 51, g = 115, b = 242;  // the selection's colour when the theme has none
      GetColorRGB(THEME_SELECTION, r, g, b);
      // Packs the channels as 0xRRGGBB to match the window's pixels; the defaults 51, 115, 242
      // give 0x3373F2.
      const UInt32 selection = UInt32(r << 16 | g << 8 | b);
      EXPECT_EQ(Pixel(boxLeft + 2, 40), selection);
      EXPECT_EQ(Pixel(boxLeft + 3, 40), selection);
      EXPECT_EQ(Pixel(boxLeft + 20, 30), selection);
      EXPECT_EQ(Pixel(boxLeft + boxW - 3, 40), selection);
    }
    hosttest::Key(*am->Window(), c.key);
    EXPECT_NEAR(Bc().GetFloat(PROJ_ILLUMINANCE), c.expected, 1e-9);
    // Only an edit that sends a value may add an undo step, so a rejected or cancelled edit leaves
    // the count alone.
    EXPECT_EQ(doc->GetUndoStepCount(), steps + (c.sent ? 1 : 0));
  }

  // Caret keys: Shift+Left selects the last byte, a digit replaces it; Left alone drops
  // the selection; Ctrl+A selects everything again.
  ASSERT_TRUE(Click(boxX, 40, true));  // "0" selected
  hosttest::Type(*am->Window(), "123");
  hosttest::Key(*am->Window(), KEY_LEFT_ARROW, {}, QUALIFIER_SHIFT_KEY);
  hosttest::Type(*am->Window(), "9");  // 129
  hosttest::Key(*am->Window(), KEY_HOME);
  hosttest::Key(*am->Window(), KEY_DELETE);  // 29
  hosttest::Key(*am->Window(), KEY_END);
  hosttest::Key(*am->Window(), KEY_BACKSPACE);  // 2
  hosttest::Type(*am->Window(), "7");           // 27
  hosttest::Key(*am->Window(), KEY_ENTER);
  EXPECT_NEAR(Bc().GetFloat(PROJ_ILLUMINANCE), 27, 1e-9);
  ASSERT_TRUE(Click(boxX, 40, true));
  hosttest::Type(*am->Window(), "55");
  hosttest::Key(*am->Window(), 'a', "a", QUALIFIER_CTRL_KEY);
  // The 6 must replace the selected "55"; without the selection it would be appended and give 556.
  hosttest::Type(*am->Window(), "6");
  hosttest::Key(*am->Window(), KEY_ENTER);
  EXPECT_NEAR(Bc().GetFloat(PROJ_ILLUMINANCE), 6, 1e-9);

  // Width: metres typed, centimetres sent.
  ASSERT_TRUE(Click(TabCentre(0), 12));
  ASSERT_TRUE(Click(boxX, 40, true));
  hosttest::Type(*am->Window(), "1,5");
  hosttest::Key(*am->Window(), KEY_ENTER);
  // 1.5 m is stored as 150 cm, read here from the asked width in the record.
  EXPECT_NEAR(Held().widthInput, 150, 1e-6);
}

TEST_F(CalcBlockGadget, AnEditEndsWhenTheFocusGoesOrTheUserClicksElsewhere) {
  op->GetDataInstance()->SetInt32(PROJ_DRIVING_INPUT, 4);
  op->GetDataInstance()->SetFloat(PROJ_ILLUMINANCE, 300);
  Recompute(op);
  Show({op});
  const int boxX = boxLeft + boxW / 2;
  ASSERT_TRUE(Click(boxX, 40, true));
  hosttest::Type(*am->Window(), "640");
  Ticks(2);  // the area notices it holds the focus
  hosttest::TakeFocusAway(*am->Window());
  // The loss of focus is noticed on a timer tick, so the typed 640 is sent only once this tick has
  // run, without Enter.
  Ticks(1);
  EXPECT_NEAR(Bc().GetFloat(PROJ_ILLUMINANCE), 640, 1e-9);

  ASSERT_TRUE(Click(boxX, 40, true));
  hosttest::Type(*am->Window(), "720");
  ASSERT_TRUE(Click(10, 120));  // on the table
  EXPECT_NEAR(Bc().GetFloat(PROJ_ILLUMINANCE), 720, 1e-9);

  // The caret blinks every eight ticks of 60 ms while typing.
  ASSERT_TRUE(Click(boxX, 40, true));
  hosttest::Key(*am->Window(), KEY_END);
  // Counted after the End key, so a redraw caused by that key is not mistaken for the blink.
  const int redraws = hosttest::RedrawRequests(Area());
  Ticks(8);
  EXPECT_GT(hosttest::RedrawRequests(Area()), redraws);
  // Leaves the edit without sending a value.
  hosttest::Key(*am->Window(), KEY_ESCAPE);
}

TEST_F(CalcBlockGadget, HoveringTheBoxShowsArrowsAndTheSizingCursor) {
  Show({op});
  // One sample stands for a pointer at rest over the box. The area looks at the pointer on its
  // timer, so a tick must pass before the cursor and the arrows can change.
  std::vector<hosttest::InputSample> rest(1);
  rest[0].x = X(boxLeft + boxW / 2);
  rest[0].y = Y(40);
  hosttest::ScriptInput(rest);
  Ticks(1);
  EXPECT_EQ(hosttest::CursorAt(*am->Window(), X(boxLeft + boxW / 2), Y(40)), 16);
  hosttest::ClearDrawLog(Area());
  Compose();
  Save("gadget_calc_block_hover.png");
  EXPECT_TRUE(Drew("<", boxLeft + 7));
  EXPECT_TRUE(Drew(">"));
  // Moves the pointer down to the table, where the cursor must return to the default after the
  // next tick.
  rest[0].y = Y(120);
  hosttest::ScriptInput(rest);
  Ticks(1);
  EXPECT_EQ(hosttest::CursorAt(*am->Window(), X(boxLeft + boxW / 2), Y(120)), 0);
}

TEST_F(CalcBlockGadget, ProjectorsThatDifferShowOnlyANoteAndTakeNoInput) {
  // Differs from the first projector in its driving input, 3 against 1, which is enough to make
  // the selection mixed.
  BaseObject* other = Add(3);
  ASSERT_TRUE(other);
  Show({op, other});
  EXPECT_TRUE(Gui()->GetData().GetTri());
  hosttest::ClearDrawLog(Area());
  Compose();
  Save("gadget_calc_block_mixed.png");
  EXPECT_TRUE(Drew("Selection differs", 8));
  EXPECT_FALSE(Drew("FROM SCENE"));
  // Where the accent edge of the input row would be, the pixel must equal the plain background
  // near the lower right corner.
  EXPECT_EQ(Pixel(0, 40), Pixel(area.w - 2, 150));  // no input row
  const Int32 steps = doc->GetUndoStepCount();
  // Tries a tab, an arrow and typing in the box in turn. The click results are not checked, since
  // the area may decline them; what matters is that no undo step appears and each projector keeps
  // its own driving input.
  Click(TabCentre(3), 12);
  Click(boxLeft + 5, 40);
  Click(boxLeft + boxW / 2, 40, true);
  hosttest::Type(*am->Window(), "5");
  hosttest::Key(*am->Window(), KEY_ENTER);
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
  EXPECT_EQ(Bc().GetInt32(PROJ_DRIVING_INPUT), 1);
  EXPECT_EQ(Bc(other).GetInt32(PROJ_DRIVING_INPUT), 3);
}

} // namespace
