// The Attribute Manager gadgets: how their records are stored and compared, and the
// throw-ratio scale as the manager's window shows it and as a drag edits it.
#include "gadget_fixture.h"

#include "host_testing_am.h"
#include "host_testing_gui.h"
#include "host_testing_view.h"
#include "host_testing_window.h"
#include "ground/plugin_threads.h"
#include "optics/gadget_data.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "gadgets/tr_scale_ticks.h"
#include "gadgets/calc_block_gadget.h"
#include "gadgets/info_sheet_gadget.h"
#include "comma_locale.h"

#include <cinema/customgui.h>
#include <cinema/dialogs.h>
#include <cinema/files.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace {

using namespace cinema;
using bwtest::DocPtr;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

// ---- records ----

class GadgetRecords : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    // Other tests in this program fail registrations on purpose, so what they left is dropped
    // before the gadgets are registered again.
    hosttest::ResetRegistrations();
    ASSERT_TRUE(bwtest::AmGadgetsRegistered());
  }
  static CustomDataTypeClass* Type(Int32 id) { return FindCustomDataTypePlugin(id); }
  // Writes record with its type and reads the bytes back at level into a fresh record.
  template <typename Record>
  static bool RoundTrip(Int32 id, const Record& record, Int32 level, Record& read) {
    HyperFile out;
    out.OpenMemoryWrite();
    if (!Type(id)->WriteData(&record, &out)) return false;
    HyperFile in;
    in.OpenMemoryRead(out.GetMemory());
    // The level goes to the reader alone. The bytes are written in the current form whatever the
    // level, so a low level shows which fields the reader leaves aside, not how an older writer
    // stored them.
    return Type(id)->ReadData(&read, &in, level);
  }
};

TEST_F(GadgetRecords, EachTypeStoresWhatADocumentNeedsAndNamesItsResource) {
  ASSERT_NE(Type(ID_INFO_SHEET_DATA), nullptr);
  EXPECT_STREQ(Type(ID_INFO_SHEET_DATA)->GetResourceSym(), "BWINFOSHEET");
  EXPECT_STREQ(Type(ID_CALC_BLOCK_DATA)->GetResourceSym(), "BWCALCBLOCK");
  EXPECT_STREQ(Type(ID_TR_SCALE_DATA)->GetResourceSym(), "BWTRSCALE");

  struct Sheet {
    const char* name;
    Int32 level;
    Int32 frame;
  };
  // Both rows read the same bytes, which hold frame -1. At level 1 it comes back as -1, at level 0
  // as 0. The written frame must differ from 0, or a frame that was skipped would look like one
  // that was read.
  for (const Sheet& c : {Sheet{"level 1 keeps the frame", 1, -1}, Sheet{"level 0 predates the frame", 0, 0}}) {
    SCOPED_TRACE(c.name);
    const InfoSheetData sheet = [] {
      InfoSheetData d;
      d.projectorId = 12;
      d.lensId = 34;
      d.frameId = -1;
      return d;
    }();
    InfoSheetData read;
    ASSERT_TRUE(RoundTrip(ID_INFO_SHEET_DATA, sheet, c.level, read));
    EXPECT_EQ(read.projectorId, 12);
    EXPECT_EQ(read.lensId, 34);
    EXPECT_EQ(read.frameId, c.frame);
  }

  CalcBlockData block;
  block.mode = 3;
  block.sceneWidth = 400;
  block.distanceForWidth = 700;
  block.scenePixelSize = 2.1;
  block.sceneIlluminance = 350;
  // The chain sets four fields to 9, a value that would show up after the read if any of the
  // checked ones were stored.
  block.widthInput = block.pixelSizeInput = block.illuminanceInput = block.throwDistance = 9;
  CalcBlockData readBlock;
  ASSERT_TRUE(RoundTrip(ID_CALC_BLOCK_DATA, block, 0, readBlock));
  EXPECT_EQ(readBlock.mode, 3);
  EXPECT_DOUBLE_EQ(readBlock.scenePixelSize, 2.1);
  EXPECT_DOUBLE_EQ(readBlock.sceneIlluminance, 350);
  EXPECT_EQ(readBlock.widthInput, 0.0);  // the typed values are the optics' to refill
  EXPECT_EQ(readBlock.throwDistance, 0.0);

  TrScaleData scale;
  scale.throwRatio = 1.37;
  scale.lensCount = 2;
  TrScaleData readScale;
  ASSERT_TRUE(RoundTrip(ID_TR_SCALE_DATA, scale, 0, readScale));
  EXPECT_DOUBLE_EQ(readScale.throwRatio, 1.37);
  // Two lenses went in and none come back: a scale that was read from a file has its ratio but no
  // lenses until something fills them.
  EXPECT_EQ(readScale.lensCount, 0);

  // A negative level reads nothing and leaves the record; a short file fails and leaves it too.
  HyperFile empty;
  empty.OpenMemoryRead({});
  TrScaleData kept = scale;
  EXPECT_TRUE(Type(ID_TR_SCALE_DATA)->ReadData(&kept, &empty, -1));
  EXPECT_DOUBLE_EQ(kept.throwRatio, 1.37);
  EXPECT_FALSE(Type(ID_INFO_SHEET_DATA)->ReadData(nullptr, &empty, 0));
  InfoSheetData sheet;
  sheet.lensId = 5;
  EXPECT_FALSE(Type(ID_INFO_SHEET_DATA)->ReadData(&sheet, &empty, 1));
  EXPECT_EQ(sheet.lensId, 5);
}

TEST_F(GadgetRecords, CompareCallsNullEqualAndOrdersScalesByTheirRatio) {
  TrScaleData low, high;
  low.throwRatio = 0.8;
  high.throwRatio = 1.6;
  struct Case {
    const char* name;
    const TrScaleData* a;
    const TrScaleData* b;
    Int32 expected;
  };
  // The sign follows the first record against the second: 1.6 against 0.8 gives 1, 0.8 against 1.6
  // gives -1. A null on either side gives 0, so a result of 0 alone does not prove that two
  // records were there.
  for (const Case& c : {Case{"a null first", nullptr, &low, 0}, Case{"a null second", &low, nullptr, 0},
                        Case{"equal", &low, &low, 0}, Case{"second lower", &high, &low, 1},
                        Case{"second higher", &low, &high, -1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Type(ID_TR_SCALE_DATA)->Compare(c.a, c.b), c.expected);
  }
  // Scales differ only in what they show: lenses in use and the name up to its end.
  TrScaleData shown;
  shown.lensCount = 2;
  shown.lenses[0].ratioMin = 1.2;
  shown.lenses[1].ratioMax = 2.0;
  std::strcpy(shown.lensName.data(), "Zoom");
  struct Change {
    const char* name;
    void (*apply)(TrScaleData&);
    bool differs;
  };
  // Each change is made to a fresh copy of the two-lens scale. "Zoom" ends at index 4, so a byte
  // at 10 is never shown, while a zero at 2 cuts the name to "Zo". Lens 5 lies past the count of 2
  // and must not matter, but lenses 0 and 1 must.
  for (const Change& c : {
           Change{"a lens past the count", [](TrScaleData& d) { d.lenses[5].ratioMin = 9.0; }, false},
           Change{"bytes after the name's end", [](TrScaleData& d) { d.lensName[10] = 'x'; }, false},
           Change{"a lens in use", [](TrScaleData& d) { d.lenses[1].isCurrent = 1; }, true},
           Change{"the colour of a lens in use", [](TrScaleData& d) { d.lenses[0].color[2] = 0.5; }, true},
           Change{"the name", [](TrScaleData& d) { d.lensName[1] = 'e'; }, true},
           Change{"a shorter name", [](TrScaleData& d) { d.lensName[2] = '\0'; }, true},
           Change{"the lens count", [](TrScaleData& d) { d.lensCount = 3; }, true},
           Change{"a count beyond the lenses", [](TrScaleData& d) { d.lensCount = 99; }, true},
       }) {
    SCOPED_TRACE(c.name);
    TrScaleData other = shown;
    c.apply(other);
    // These cases fix whether the records differ, not which one sorts first, so the sign of the
    // result is left open.
    EXPECT_EQ(Type(ID_TR_SCALE_DATA)->Compare(&shown, &other) != 0, c.differs);
  }
  TrScaleData overfull = shown, overfullToo = shown;  // a damaged count reads only the lenses there are
  overfull.lensCount = overfullToo.lensCount = 99;
  EXPECT_EQ(Type(ID_TR_SCALE_DATA)->Compare(&overfull, &overfullToo), 0);

  InfoSheetData a, b;
  b.frameId = 2;
  EXPECT_NE(Type(ID_INFO_SHEET_DATA)->Compare(&a, &b), 0);
  EXPECT_EQ(Type(ID_INFO_SHEET_DATA)->Compare(&a, &a), 0);
}

// An edit leaves a GUI under the gadget id its window gave it, whatever its own area's id.
TEST_F(GadgetRecords, AnEditNamesTheGadgetTheGuiSitsAt) {
  // A dialog with a single custom GUI at id 77, which notes each command it receives. The GUI's
  // own user area has id 1000, so an edit reported under the wrong id cannot be mistaken for the
  // right one.
  struct Holder : GeDialog {
    Int32 gui = 0;
    std::vector<std::pair<Int32, BaseContainer>> actions;
    Bool CreateLayout() override { return AddCustomGui(77, gui, String(), BFH_SCALEFIT, 300, 0, BaseContainer()) != nullptr; }
    Bool Command(Int32 id, const BaseContainer& msg) override {
      actions.emplace_back(id, msg);
      return true;
    }
  };
  TrScaleData scale;
  scale.editable = 1;
  struct Case {
    const char* name;
    Int32 gui;
    GeData value;
    int y;  // a row of the GUI that edits on a click: the scale's track, the block's tabs
  };
  for (const Case& c : {Case{"throw-ratio scale", ID_THROW_RATIO_SCALE_GUI, GeData(ID_TR_SCALE_DATA, scale), 40},
                        Case{"calculation block", ID_CALCULATION_BLOCK_GUI, GeData(ID_CALC_BLOCK_DATA, CalcBlockData()), 10}}) {
    SCOPED_TRACE(c.name);
    Holder holder;
    // Has to be set before Open, because CreateLayout reads it to choose which GUI to add.
    holder.gui = c.gui;
    ASSERT_TRUE(holder.Open(DLG_TYPE::ASYNC, 4242, 0, 0, 320, 0));
    // The lookup goes from the area with id 1000 back to the dialog that owns it, which is the
    // custom GUI itself.
    auto* gui = dynamic_cast<iCustomGui*>(hosttest::AttachedUserArea(holder, 1000)->GetDialog());
    ASSERT_NE(gui, nullptr);
    gui->SetData(TriState<GeData>(c.value, false));
    const hosttest::Rect area = hosttest::GadgetRect(holder, 1000);
    ASSERT_TRUE(hosttest::Click(holder, area.x + area.w - 20, area.y + c.y));
    ASSERT_FALSE(holder.actions.empty());
    // The id is carried twice, as the command's argument and inside the message, and both must be
    // 77. The check above that actions is not empty keeps this loop from passing without having
    // looked at anything.
    for (const auto& [id, msg] : holder.actions) {
      EXPECT_EQ(id, 77);
      EXPECT_EQ(msg.GetInt32(BFM_ACTION_ID), 77);
    }
    holder.Close();
  }
  // Lets work that the closed dialogs may have queued run now instead of during a later test.
  hosttest::PumpMainThread();
}

TEST_F(GadgetRecords, EachGuiOffersOnlyItsOwnDataType) {
  struct Case {
    Int32 gui;
    Int32 type;
    const char* symbol;
  };
  for (const Case& c : {Case{ID_INFO_SHEET_GUI, ID_INFO_SHEET_DATA, "BWINFOSHEETGUI"},
                        Case{ID_CALCULATION_BLOCK_GUI, ID_CALC_BLOCK_DATA, "BWCALCBLOCKGUI"},
                        Case{ID_THROW_RATIO_SCALE_GUI, ID_TR_SCALE_DATA, "BWTRSCALEGUI"}}) {
    SCOPED_TRACE(c.symbol);
    CustomGuiData* gui = FindCustomGuiPlugin(c.gui);
    ASSERT_NE(gui, nullptr);
    EXPECT_STREQ(gui->GetResourceSym(), c.symbol);
    Int32* table = nullptr;
    // The call points table at the GUI's list of data types and returns its length; the length is
    // asserted first so that reading entry 0 is valid.
    ASSERT_EQ(gui->GetResourceDataType(table), 1);
    EXPECT_EQ(table[0], c.type);
    // A value of another type leaves the GUI's record as it was.
    iCustomGui* instance = gui->Alloc(BaseContainer());
    ASSERT_NE(instance, nullptr);
    const TriState<GeData> before = instance->GetData();
    // A plain floating-point number is not a record of any of these GUIs, so both the type and the
    // content taken before must still be there afterwards.
    instance->SetData(TriState<GeData>(GeData(2.5), false));
    EXPECT_EQ(instance->GetData().GetValue().GetType(), c.type);
    EXPECT_TRUE(instance->GetData().GetValue() == before.GetValue());
    // The instance came from this class's Alloc and goes back through the same class's Free.
    gui->Free(instance, nullptr);
  }
}

TEST(GadgetRegistration, AFailedLibraryInstallRegistersNothing) {
  hosttest::ClaimMainThread();
  struct Case {
    const char* name;
    int failing;          // the registration attempt that fails
    int typesRegistered;  // data types the host holds afterwards
  };
  // Per gadget: library, data type, GUI.
  const Case cases[] = {{"the first library", 1, 0}, {"the second library", 4, 1}, {"the last GUI", 9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hosttest::ResetRegistrations();
    hosttest::FailRegistration(c.failing);
    EXPECT_FALSE(RegisterAmGadgets());
    // Ends the planned failure, so that it cannot reach the registration at the end of the test.
    hosttest::FailRegistration(0);
    int types = 0;
    for (Int32 id : {ID_INFO_SHEET_DATA, ID_CALC_BLOCK_DATA, ID_TR_SCALE_DATA})
      types += FindCustomDataTypePlugin(id) ? 1 : 0;
    EXPECT_EQ(types, c.typesRegistered);
  }
  // The last case left a partial set behind; it is cleared so that the full registration starts
  // from nothing.
  hosttest::ResetRegistrations();
  EXPECT_TRUE(RegisterAmGadgets());
}

// ---- the scale's ticks ----

TEST(ThrowRatioTicks, NarrowRangesStepAndWideRangesTakeEachDecade) {
  struct Case {
    const char* name;
    double lo, hi;
    std::vector<std::string> labels;  // of the ticks drawn (duplicates left out)
  };
  const Case cases[] = {
      {"narrow, step 0.2", 0.8, 2.0, {"0.8", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0"}},
      {"wide, 1 2 3 5 7", 0.3, 8.0, {"0.30", "0.50", "0.70", "1.0", "2.0", "3.0", "5.0", "7.0", "8.0"}},
      {"a decade tick on the top end", 0.5, 2.0, {"0.50", "0.70", "1.0", "2.0"}},
      {"narrow, step 0.05", 1.2, 1.53, {"1.2", "1.25", "1.30", "1.35", "1.40", "1.45", "1.50", "1.53"}},
      {"an empty range: its two ends", 2.0, 1.0, {"1.0", "2.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const trscale::TickList t = trscale::Ticks(c.lo, c.hi);
    std::vector<std::string> shown;
    // A tick within 0.01 % of the one before it is passed over. Between 0.5 and 2.0 the decade
    // tick 2.0 falls on the top end, and "2.0" is then listed once. Label takes the index in the
    // full list, so the skipped ticks still count.
    for (size_t i = 0; i < t.values.size(); ++i)
      if (i == 0 || t.values[i] > 1.0001 * t.values[i - 1]) shown.push_back(trscale::Label(t, i));
    EXPECT_EQ(shown, c.labels);
  }
  // A range far beyond any lens, where a whole step no longer changes the tick, still ends.
  const trscale::TickList huge = trscale::Ticks(1e17, 1e17 + 64);
  // Near 1e17 neighbouring doubles lie 16 apart, so adding a step of less than 8 gives the same
  // number back. A loop that waits for the tick to pass the top would not end; the size limit and
  // the exact ends show that this one does.
  EXPECT_LE(huge.values.size(), 16u);
  EXPECT_EQ(huge.values.front(), 1e17);
  EXPECT_EQ(huge.values.back(), 1e17 + 64);
  // With the last argument true, trailing zeros go but one decimal stays: 1.500 becomes "1.5" and
  // 2.000 becomes "2.0". With false the requested decimals are kept, as in "0.80".
  EXPECT_EQ(trscale::TrFormatFixed(1.5, 3, true), "1.5");
  EXPECT_EQ(trscale::TrFormatFixed(2.0, 3, true), "2.0");
  EXPECT_EQ(trscale::TrFormatFixed(0.8, 2, false), "0.80");
  EXPECT_EQ(trscale::TrFormatRatio(12.4), "12");
}

TEST(GadgetTexts, KeepTheirDecimalPointUnderADecimalCommaLocale) {
  // The C formatting functions take their decimal separator from the locale, so text made with
  // them directly would read "0,30" here.
  bwtest::DecimalCommaLocale comma;
  ASSERT_TRUE(comma.active()) << "no decimal-comma locale could be set";
  // The throw-ratio scale.
  const trscale::TickList t = trscale::Ticks(0.3, 8.0);
  EXPECT_EQ(trscale::Label(t, 0), "0.30");
  EXPECT_EQ(trscale::TrFormatFixed(1.5, 3, true), "1.5");
  EXPECT_EQ(trscale::TrFormatRatio(2.5), "2.5");
  // The calculation block: its values and its "TO HONOUR IT" column.
  CalcBlockData d;
  d.mode = 1;
  d.sceneWidth = 400;
  d.widthInput = 500;
  d.throwDistance = 600;
  d.distanceForWidth = 600;
  d.scenePixelSize = 2.083;
  d.sceneIlluminance = 300;
  // Lengths are held in centimetres and shown in metres: a width of 500 reads "5.00 m".
  EXPECT_EQ(calcblock::ValueFor(d, 0, 0), "5.00 m");
  EXPECT_EQ(calcblock::ValueFor(d, 2, 2), "2.08 mm");
  // The wanted width of 500 is 1.25 times the scene's 400, and the other values grow with it: a
  // distance of 600 becomes 750, shown as "7.50 m", and a pixel of 2.083 mm becomes 2.604, shown
  // as "2.60 mm".
  EXPECT_EQ(calcblock::Honour(d, 1), "7.50 m");
  EXPECT_EQ(calcblock::Honour(d, 2), "2.60 mm");
  // The datasheet.
  EXPECT_EQ(infosheet::Num(2.5, "%.1f kg"), "2.5 kg");
  EXPECT_EQ(infosheet::Pair(1.8, 2.4, "%.1f"), "1.8 / 2.4");
}

TEST(ThrowRatioTicks, TheLensNameNeverRunsPastItsBufferNorEndsInHalfACharacter) {
  char full[64];
  std::memset(full, 'a', sizeof(full));
  // A name that fills all 64 bytes has no terminating zero, so the size passed in is the one thing
  // that stops the read.
  EXPECT_EQ(trscale::LensName(full, sizeof(full)), std::string(64, 'a'));
  const char cut[64] = "Zoom \xC3";  // the writer stopped inside a two-byte character
  // In UTF-8 the byte C3 opens a two-byte character. Alone it is invalid and is dropped, while the
  // space before it stays; followed by A9, as below, it is complete and kept.
  EXPECT_EQ(trscale::LensName(cut, sizeof(cut)), "Zoom ");
  const char whole[64] = "Zoom \xC3\xA9";
  EXPECT_EQ(trscale::LensName(whole, sizeof(whole)), "Zoom \xC3\xA9");
}

// ---- the throw-ratio scale in the manager ----

class ThrowRatioScale : public bwtest::GadgetFixture {
protected:
  ThrowRatioScale() : GadgetFixture("gadgets") {}
  void SetUp() override {
    GadgetFixture::SetUp();
    op = Add(1.2);
    ASSERT_TRUE(op);
  }
  // A projector whose throw distance drives, at this ratio.
  BaseObject* Add(double ratio) {
    BaseObject* p = bwtest::AddProjector(doc.get());
    if (!p) return nullptr;
    p->GetDataInstance()->SetInt32(PROJ_DRIVING_INPUT, 2);
    p->GetDataInstance()->SetFloat(PROJ_THROW_RATIO, ratio);
    // The two values above go straight into the container, so the projector has to be evaluated
    // before its scale record can be expected to match them.
    Recompute(p);
    return p;
  }
  void Show(const std::vector<BaseList2D*>& nodes) {
    ShowInAm(PROJ_TR_SCALE, nodes);
  }
  iCustomGui* Gui() const { return am->Gui(PROJ_TR_SCALE); }
  TrScaleData Held(BaseObject* p) const {
    // The record is returned as a copy, so one taken before a drag keeps its old values for
    // comparison. If there is none, the test is marked as failed and an empty record is returned
    // instead of following a null pointer.
    const auto* d = static_cast<const TrScaleData*>(p->GetDataInstance()->GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA));
    EXPECT_NE(d, nullptr);
    return d ? *d : TrScaleData();
  }
  // The window x of a throw ratio on the track, as the scale maps it.
  int XOf(double v, const TrScaleData& d) const {
    // Equal ratios take equal distances on the track. In a range of 0.5 to 2.0 a ratio of 1.0 sits
    // exactly halfway: in an area 320 wide that is 10 + 300 * 0.5, or 160 pixels from its left
    // edge. This must match the scale's own drawing, or the pixel checks look in the wrong column.
    const double lo = std::log(std::max(d.rangeMin, 1e-6));
    // The limits keep the logarithms and the division below usable for an empty range: a lower end
    // of 0 counts as 1e-6, and a top that does not exceed the bottom is moved just above it.
    double top = std::log(std::max(d.rangeMax, 1.0001 * d.rangeMin));
    if (top <= lo) top = lo + 0.001;
    const double t = std::clamp((std::log(v) - lo) / (top - lo), 0.0, 1.0);
    // The track leaves 10 pixels free on each side, and a width under 21 still gives it one pixel.
    return area.x + int(10 + (std::max(area.w, 21) - 20) * t);
  }
  UInt32 Pixel(int x, int y) const { return hosttest::WindowPixel(*am->Window(), x, y); }
  void Save(const char* name) {
    ASSERT_TRUE(hosttest::SaveWindow(*am->Window(), std::string(BW_TEST_OUTPUT_DIR) + "/" + name));
  }

  BaseObject* op = nullptr;
};

TEST_F(ThrowRatioScale, OneProjectorShowsItsRatioOnTheTrackAndItsValueInTheBox) {
  Show({op});
  const TrScaleData d = Held(op);
  EXPECT_NEAR(d.throwRatio, 1.2, 1e-9);
  Save("gadget_tr_scale_one.png");
  EXPECT_GE(area.w, 150);
  EXPECT_GE(area.h, 72);
  const int marker = XOf(d.throwRatio, d);
  EXPECT_EQ(Pixel(marker, area.y + 40), 0xFFFFFFu);  // the editable marker is white
  // A second point, one pixel to the left and ten higher, shows that the marker is a shape and not
  // a stray white pixel.
  EXPECT_EQ(Pixel(marker - 1, area.y + 30), 0xFFFFFFu);
  // The track beside the marker, and the value box's outline in the accent.
  const UInt32 track = Pixel(area.x + 10, area.y + 33);
  EXPECT_NE(track, 0xFFFFFFu);
  // The box's left edge is 86 pixels in from the area's right side and its top edge 2 pixels down;
  // one point is read on each.
  EXPECT_EQ(Pixel(area.x + area.w - 86, area.y + 10), 0x7F86C8u);
  EXPECT_EQ(Pixel(area.x + area.w - 60, area.y + 2), 0x7F86C8u);
}

TEST_F(ThrowRatioScale, SelectedProjectorsThatDifferShowMixedWithoutMarker) {
  BaseObject* other = Add(1.8);
  ASSERT_TRUE(other);
  Show({op, other});
  // The manager hands the GUI one value for the whole selection and flags it as mixed when the
  // projectors disagree.
  EXPECT_TRUE(Gui()->GetData().GetTri());
  Save("gadget_tr_scale_mixed.png");
  const TrScaleData d = Held(op);
  // No marker anywhere: the track is one colour from end to end.
  const UInt32 track = Pixel(area.x + 10, area.y + 33);
  // Runs over the full track, with the same 10-pixel margins as XOf, so a marker at any ratio
  // would be found.
  for (int x = area.x + 10; x <= area.x + area.w - 11; ++x) ASSERT_EQ(Pixel(x, area.y + 33), track) << x;
  (void)d;
  // A drag cannot replace values that differ: nothing is written, no undo step.
  const Int32 steps = doc->GetUndoStepCount();
  const double first = op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO);
  const double second = other->GetDataInstance()->GetFloat(PROJ_THROW_RATIO);
  // If the two ratios were equal, the selection would not be mixed and the checks below would
  // prove nothing.
  ASSERT_NE(first, second);
  ScriptPress(area.x + area.w / 2, area.y + 40, {15});
  // The click's result is not asserted, since a scale that refuses the edit need not take it; what
  // counts is that the ratios and the undo count stay put.
  hosttest::Click(*am->Window(), area.x + area.w / 2, area.y + 40);
  EXPECT_EQ(op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO), first);
  EXPECT_EQ(other->GetDataInstance()->GetFloat(PROJ_THROW_RATIO), second);
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
  EXPECT_NE(Pixel(area.x + area.w - 86, area.y + 10), Pixel(area.x + 5, area.y + 10));  // the box stays
}

TEST_F(ThrowRatioScale, ADragAlongTheTrackIsOneUndoStep) {
  Show({op});
  const TrScaleData before = Held(op);
  const double ratioBefore = op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO);
  const Int32 steps = doc->GetUndoStepCount();
  // Press on the marker and drag 30 pixels right in three steps.
  const int start = XOf(before.throwRatio, before);
  // The moves are queued before the click, because the drag they feed runs while the click is
  // being handled.
  ScriptPress(start, area.y + 40, {10, 10, 10});
  ASSERT_TRUE(hosttest::Click(*am->Window(), start, area.y + 40));
  const double after = op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO);
  // The gain depends on the range, so the bound is loose. On a 300-pixel track from 0.8 to 2.0, 30
  // pixels multiply the ratio by 2.5 to the power 0.1, about 1.096, which takes 1.2 to about 1.32.
  EXPECT_GT(after, ratioBefore + 0.05);
  EXPECT_NEAR(Held(op).throwRatio, after, 1e-9);
  // Three moves changed the ratio but count as one step, so the single undo below has to bring
  // back the ratio from before the press.
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  // The marker followed: it is white 30 pixels to the right of where it started.
  hosttest::ComposeWindow(*am->Window());
  EXPECT_EQ(Pixel(XOf(Held(op).throwRatio, Held(op)), area.y + 40), 0xFFFFFFu);
  Save("gadget_tr_scale_dragged.png");
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO), ratioBefore, 1e-9);
}

TEST_F(ThrowRatioScale, TypingAndTheClipboardEditTheValueField) {
  Show({op});
  const int boxX = area.x + area.w - 40, boxY = area.y + 11;
  struct Case {
    const char* name;
    const char* typed;    // keys typed over the whole selected field
    const char* pasted;   // clipboard text pasted after them, or null
    double sent;          // the ratio after Enter; 0 when nothing goes out
  };
  // The cases share one projector, and each starts from the ratio the one before it left. In
  // "1x.1.1" the x and the second point are dropped, which leaves 1.11; the paste "a1.2.3b" leaves
  // 1.23 in the same way.
  const Case cases[] = {
      {"a comma is a decimal point", "1,25", nullptr, 1.25},
      {"beyond the range stops at its end", "12", nullptr, Held(op).rangeMax},
      {"letters and a second point go nowhere", "1x.1.1", nullptr, 1.11},
      {"a paste keeps digits and one point", "", "a1.2.3b", 1.23},
      {"zero sends nothing", "0", nullptr, 0.0},
      {"a lone point sends nothing", ".", nullptr, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double before = op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO);
    const Int32 steps = doc->GetUndoStepCount();
    // With the whole text selected, the first key or the paste replaces it; otherwise the input
    // would be added to the old value.
    ASSERT_TRUE(hosttest::Click(*am->Window(), boxX, boxY, 1, true));  // double click selects all
    if (*c.typed) hosttest::Type(*am->Window(), c.typed);
    if (c.pasted) {
      ASSERT_TRUE(CopyStringToClipboard(String(c.pasted)));
      hosttest::Key(*am->Window(), 'V', "v", QUALIFIER_CTRL_KEY);
    }
    if (std::string(c.name) == "a comma is a decimal point") {
      hosttest::ComposeWindow(*am->Window());
      Save("gadget_tr_scale_editing.png");
      // The field shows the typed text on the box colour, not the value it had.
      EXPECT_NE(Pixel(area.x + area.w - 80, boxY), Pixel(area.x + 5, boxY));
    }
    hosttest::Key(*am->Window(), KEY_ENTER);
    if (c.sent > 0.0) {
      EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO), c.sent, 1e-9);
      // However many keys were typed, Enter adds one undo step.
      EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
    } else {
      EXPECT_EQ(op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO), before);
      EXPECT_EQ(doc->GetUndoStepCount(), steps);
    }
  }
  // Copy puts the selected text on the clipboard; Esc leaves without sending.
  const double ratio = op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO);
  ASSERT_TRUE(hosttest::Click(*am->Window(), boxX, boxY, 1, true));
  hosttest::Key(*am->Window(), 'C', "c", QUALIFIER_CTRL_KEY);
  String clip;
  ASSERT_TRUE(GetStringFromClipboard(clip));
  char expected[32];
  // The field holds three decimals. The last case that sent a value left 1.23, so the clipboard
  // should read "1.230".
  std::snprintf(expected, sizeof(expected), "%.3f", ratio);
  EXPECT_EQ(clip.GetUtf8(), expected);
  // The 9 replaces the selected text, so the field does hold a different value when Esc throws it
  // away.
  hosttest::Type(*am->Window(), "9");
  hosttest::Key(*am->Window(), KEY_ESCAPE);
  EXPECT_EQ(op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO), ratio);
}

TEST_F(ThrowRatioScale, WhileTheWidthDrivesTheScaleIsGreyAndDragsNothing) {
  op->GetDataInstance()->SetInt32(PROJ_DRIVING_INPUT, 1);
  Recompute(op);
  Show({op});
  const TrScaleData d = Held(op);
  ASSERT_EQ(d.editable, 0);
  Save("gadget_tr_scale_fixed.png");
  const int marker = XOf(d.throwRatio, d);
  EXPECT_NE(Pixel(marker, area.y + 40), 0xFFFFFFu);  // the marker is a grey
  // The marker must differ from the track as well as from white, or a marker that was not drawn at
  // all would pass.
  EXPECT_NE(Pixel(marker, area.y + 40), Pixel(area.x + 10, area.y + 33));
  const double ratio = op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO);
  const Int32 steps = doc->GetUndoStepCount();
  ScriptPress(marker, area.y + 40, {20});
  hosttest::Click(*am->Window(), marker, area.y + 40);
  EXPECT_EQ(op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO), ratio);
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
}

TEST_F(ThrowRatioScale, LabelsKeepTheirRoomAndTheCursorShowsWhereADragWorks) {
  Show({op});
  // A wide range drawn from a record the host hands over.
  TrScaleData wide = Held(op);
  wide.rangeMin = 0.3;
  wide.rangeMax = 8.0;
  wide.throwRatio = 1.0;
  // The record goes to the GUI directly and the projector keeps its own range, so any range can be
  // drawn without a lens that has it.
  Gui()->SetData(TriState<GeData>(GeData(ID_TR_SCALE_DATA, wide), false));
  GeUserArea& scale = *hosttest::AttachedUserArea(*Gui(), 1000);
  // Emptied just before the window is composed, so the lines read below come from this drawing and
  // not from an earlier one.
  hosttest::ClearDrawLog(scale);
  hosttest::ComposeWindow(*am->Window());
  Save("gadget_tr_scale_wide.png");
  std::map<std::string, std::pair<int, std::string>> labels;  // text -> left edge, colour
  for (const std::string& line : hosttest::DrawLog(scale)) {
    if (line.rfind("text ", 0) != 0) continue;
    // After the word "text" a line holds x, y, font, two colours and the string. Reading stops at
    // a space, which is enough for tick labels. Row 55 is theirs, so text on other rows is passed
    // over.
    std::istringstream in(line.substr(5));
    int x = 0, y = 0;
    std::string font, fg, bg, text;
    in >> x >> y >> font >> fg >> bg >> text;
    if (y == 55) labels[text] = {x, fg};
  }
  ASSERT_TRUE(labels.count("0.30"));
  ASSERT_TRUE(labels.count("8.0"));
  EXPECT_EQ(labels["0.30"].first, 0);
  // Widths depend on the current font, so the caption font is set before any label is measured.
  scale.DrawSetFont(FONT_CAPTION);
  const int lw = scale.DrawGetTextWidth(String("8.0"));
  EXPECT_LE(labels["8.0"].first + lw, area.w);  // held inside the area
  ASSERT_TRUE(labels.count("1.0"));
  EXPECT_NE(labels["1.0"].second, labels["0.30"].second);  // a power of ten stands out
  int previousRight = -100;
  std::vector<std::pair<int, int>> spans;
  for (const auto& [text, at] : labels)
    spans.push_back({at.first, at.first + scale.DrawGetTextWidth(String(text.c_str()))});
  // The map orders labels by their text; the overlap check needs them from left to right. The
  // starting value of -100 lets the first label begin at 0.
  std::sort(spans.begin(), spans.end());
  for (const auto& [left, right] : spans) {
    EXPECT_GT(left, previousRight) << left;  // no two labels touch
    previousRight = right;
  }

  // The sizing cursor over the track while the scale takes drags, none over the heading.
  const int x = area.x + area.w / 2;
  EXPECT_EQ(hosttest::CursorAt(*am->Window(), x, area.y + 40), 16);
  EXPECT_EQ(hosttest::CursorAt(*am->Window(), x, area.y + 12), 0);
  wide.editable = 0;
  Gui()->SetData(TriState<GeData>(GeData(ID_TR_SCALE_DATA, wide), false));
  // The spot is the same as two checks before and only the editable flag has changed, so the flag
  // decides the cursor.
  EXPECT_EQ(hosttest::CursorAt(*am->Window(), x, area.y + 40), 0);
}

TEST_F(ThrowRatioScale, TypingEndsWhenTheFocusGoesElsewhere) {
  Show({op});
  const int boxX = area.x + area.w - 40, boxY = area.y + 11;
  ASSERT_TRUE(hosttest::Click(*am->Window(), boxX, boxY, 1, true));
  hosttest::Type(*am->Window(), "1,4");
  GeUserArea& scale = *hosttest::AttachedUserArea(*Gui(), 1000);
  // Read after the typing, so that the redraws the keys caused do not count as blinking.
  const int redraws = hosttest::RedrawRequests(scale);
  for (int i = 0; i < 8; ++i) {  // the caret blinks on the eighth tick
    hosttest::AdvanceClock(60);
    hosttest::PumpMainThread();
  }
  EXPECT_GT(hosttest::RedrawRequests(scale), redraws);
  // Typed text stays in the field until it is confirmed; the projector must not see it yet.
  EXPECT_NE(op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO), 1.4);
  hosttest::TakeFocusAway(*am->Window());
  // The scale gets one more timer tick after losing the focus, and by then "1,4" must have been
  // sent as 1.4 without Enter.
  hosttest::AdvanceClock(60);
  hosttest::PumpMainThread();
  EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_THROW_RATIO), 1.4, 1e-9);
}

} // namespace
