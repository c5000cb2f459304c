// The info sheet: the datasheet texts it builds from the catalogue, and the gadget as the
// Attribute Manager shows it for one projector, for projectors that differ and as the
// scene changes under it.
#include "gadget_fixture.h"

#include "host_testing_am.h"
#include "host_testing_gui.h"
#include "host_testing_window.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_threads.h"
#include "gadgets/info_sheet_gadget.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"

#include "ProjectorDatabase.h"

#include <cinema/customgui.h>

#include <algorithm>
#include <sstream>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

// ---- the texts ----

TEST(InfoSheetValues, FormattersShowWhatIsGivenAndNothingElse) {
  // The name is printed with a mismatch, so a failing row can be told from its neighbours.
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  // The rows pin where a value stops counting as given: Num blanks -1 but prints 0, while IntNum
  // blanks 0 as well. 1920 x 1200 reduces to 8/5 yet must read 16/10. For the loss at a throw, 1.6
  // lies (1.6 - 1.2) / (2.0 - 1.2) = 0.5 along the zoom, so 10 + 0.5 * 10 = 15.0 %; outside the
  // zoom the nearer end's loss holds.
  const Case cases[] = {
      {"a missing number", infosheet::Num(-1.0, "%.1f kg"), ""},
      {"zero is a number", infosheet::Num(0.0, "%.1f kg"), "0.0 kg"},
      {"a count of zero is not given", infosheet::IntNum(0, ":1"), ""},
      {"a contrast", infosheet::IntNum(2000, ":1"), "2000:1"},
      {"both sides missing", infosheet::Pair(-1, -1, "%.0f"), ""},
      {"one side missing", infosheet::Pair(5000, -1, "%.0f"), "5000 / N.C"},
      {"power with a gap", infosheet::Power(450, -1, 300), "450 / N.C / 300 W"},
      {"no power at all", infosheet::Power(-1, -1, -1), ""},
      {"published ratio", infosheet::ImageRatio(16, 9, 1920, 1200), "16/9"},
      {"ratio from 1920 x 1200", infosheet::ImageRatio(0, -1, 1920, 1200), "16/10"},
      {"ratio from 1920 x 1080", infosheet::ImageRatio(0, 0, 1920, 1080), "16/9"},
      {"ratio from 1280 x 800", infosheet::ImageRatio(0, 0, 1280, 800), "16/10"},
      {"no ratio and no matrix", infosheet::ImageRatio(0, 0, 0, 1080), ""},
      {"a cinema ratio rounds", infosheet::ImageRatio(256.4, 135.2, 4096, 2160), "256/135"},
      {"loss halfway along the zoom", infosheet::LossAtThrow(10, 20, 1.2, 2.0, 1.6), "15.0 %"},
      {"loss below the wide end", infosheet::LossAtThrow(10, 20, 1.2, 2.0, 1.0), "10.0 %"},
      {"loss beyond the tele end", infosheet::LossAtThrow(10, 20, 1.2, 2.0, 2.5), "20.0 %"},
      {"a fixed lens", infosheet::LossAtThrow(10, 20, 1.5, 1.5, 1.7), "10.0 %"},
      {"only the tele loss known", infosheet::LossAtThrow(-1, 7, 1.2, 2.0, 1.6), "7.0 %"},
      {"no loss known", infosheet::LossAtThrow(-1, -1, 1.2, 2.0, 1.6), ""},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

// Tests of the sheet's data without a window. The catalogue is loaded once for the suite and
// shared, so a test must leave it unchanged.
class InfoSheetContent : public ::testing::Test {
protected:
  // Runs once before the suite's first test, so the load is not repeated for each one.
  static void SetUpTestSuite() {
    db = new kestrune::ProjectorDatabase(fs::path(BW_DEV_DB_DIR) / "projectors.db");
    ASSERT_TRUE(db->Load());
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  // Builds the sheet for one choice of ids. The defaults leave the light loss off and the live
  // ratio at 0, which the loss test treats as no ratio known.
  static infosheet::Sheet Build(Int32 model, Int32 lens, Int32 frame, bool lightLoss = false, double live = 0.0,
                                bool liveMixed = false) {
    infosheet::Inputs in;
    in.ids.projectorId = model;
    in.ids.lensId = lens;
    in.ids.frameId = frame;
    in.lightLoss = lightLoss;
    in.liveRatio = live;
    in.liveRatioMixed = liveMixed;
    return infosheet::Build(db, in);
  }
  // Searches the sections in order and returns the first cell with this label. A missing cell
  // gives "<absent>", which keeps it apart from a cell that is there with an empty value; the
  // tests rely on that difference.
  static std::string Value(const infosheet::Sheet& s, const std::string& label) {
    for (const infosheet::Section& section : s.sections)
      for (const infosheet::Cell& c : section.cells)
        if (c.label == label) return c.value;
    return "<absent>";
  }
  static kestrune::ProjectorDatabase* db;
};
// Null until SetUpTestSuite fills it, and null again after the suite.
kestrune::ProjectorDatabase* InfoSheetContent::db = nullptr;

TEST_F(InfoSheetContent, MessagesStandInForASheetThatCannotBeShown) {
  struct Case {
    const char* name;
    const kestrune::ProjectorDatabase* database;
    Int32 model;
    const char* message;
  };
  // The null database is paired with model 1, which the catalogue has, so the message can come
  // only from the missing database.
  const Case cases[] = {
      {"a custom projector", db, 0, "No model selected -- this projector is not from the database."},
      {"no database", nullptr, 1, "The projector database is not loaded."},
      {"a model a newer catalogue dropped", db, 1234, "Model 1234 is not in this database."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    infosheet::Inputs in;
    in.ids.projectorId = c.model;
    const infosheet::Sheet s = infosheet::Build(c.database, in);
    EXPECT_EQ(s.message, c.message);
    EXPECT_TRUE(s.sections.empty());
    EXPECT_EQ(infosheet::ContentHeight(s, false), 90);
  }
  // Model 1 has a full sheet of its own, so the empty sections here are due to the mixed flag
  // alone.
  infosheet::Inputs mixed;
  mixed.ids.projectorId = 1;
  mixed.mixed = true;
  EXPECT_TRUE(infosheet::Build(db, mixed).sections.empty());
}

TEST_F(InfoSheetContent, AModelWithItsLensAndFrame) {
  const infosheet::Sheet s = Build(1, 2, 1);
  EXPECT_EQ(s.title, "Lumora L12");
  EXPECT_EQ(s.sideTitle, "Frame");
  EXPECT_EQ(s.sideSubtitle, "AUR-SF-L");
  // Stops the test here if the count is wrong, because the loop below indexes four sections.
  ASSERT_EQ(s.sections.size(), 4u);
  const char* titles[] = {"IMAGING", "LUMINOSITY", "PHYSICAL AND ELECTRICAL", "LENS"};
  // Two cells share a row and an odd one takes a row to itself: 8, 3, 8 and 5 cells make 4, 2, 4
  // and 3 rows, the factors in the height below.
  const size_t cells[] = {8, 3, 8, 5};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.sections[i].title, titles[i]);
    EXPECT_EQ(s.sections[i].cells.size(), cells[i]) << titles[i];
  }
  // 44 header + 6 below, and per section its band and one row per two cells.
  EXPECT_EQ(infosheet::ContentHeight(s, false), 50 + (19 + 4 * 38) + (19 + 2 * 38) + (19 + 4 * 38) + (19 + 3 * 38));
  // With true as the second argument the height is the 90 of a message, although this sheet has
  // four sections.
  EXPECT_EQ(infosheet::ContentHeight(s, true), 90);
  // An empty string means the cell is present without a value, as for the centre lumens;
  // "<absent>" means there is no such cell, as for the light loss while it is off.
  const std::pair<const char*, const char*> values[] = {
      {"RESOLUTION", "1920 x 1200"},
      {"IMAGE RATIO", "16/10"},
      {"QUAD PIXEL DRIVE", "No"},
      {"CENTER LUMENS", ""},
      {"POWER (STRIKE / NORMAL / ECO)", "N.C / 1050 / 720 W"},
      {"STACK MAX WITH NO FRAME", "2"},
      {"WITH FRAME (TABLE / CEILING)", "2 / 2"},
      {"THROW RATIO", "1.22 - 1.53"},
      {"LIGHT LOSS (WIDE / TELE)", "<absent>"},
  };
  for (const auto& [label, value] : values) EXPECT_EQ(Value(s, label), value) << label;
}

TEST_F(InfoSheetContent, FramesAndLensesTheModelDoesNotHaveShowNothing) {
  struct Case {
    const char* name;
    Int32 lens;
    Int32 frame;
    const char* sideSubtitle;
    size_t physicalCells;
    size_t lensCells;
  };
  // A usable frame adds one cell to the physical section, 8 instead of 7, and a usable lens brings
  // the lens section from 2 cells to 5. The custom frame is named at the side but adds no cell.
  const Case cases[] = {
      {"a custom frame", 2, -1, "Custom Frame", 7, 5},
      {"another model's frame", 2, 3, "", 7, 5},
      {"an accessory that is no frame", 2, 5, "", 7, 5},
      {"the half frame, ceiling count not given", 2, 2, "AUR-HF", 8, 5},
      {"no lens", 0, 0, "", 7, 2},
      {"a lens the catalogue lacks", 999, 0, "", 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const infosheet::Sheet s = Build(1, c.lens, c.frame);
    EXPECT_EQ(s.sideSubtitle, c.sideSubtitle);
    // Guards the indexing of sections 2 and 3 below; the four sections stay even when lens and
    // frame are missing.
    ASSERT_EQ(s.sections.size(), 4u);
    EXPECT_EQ(s.sections[2].cells.size(), c.physicalCells);
    EXPECT_EQ(s.sections[3].cells.size(), c.lensCells);
  }
  // One missing count does not remove the cell: the table count is shown and the ceiling count
  // reads N.C.
  EXPECT_EQ(Value(Build(1, 2, 2), "WITH FRAME (TABLE / CEILING)"), "3 / N.C");
  // Without a lens the MODEL cell is still there, only blank; a removed cell would give
  // "<absent>".
  EXPECT_EQ(Value(Build(1, 0, 0), "MODEL"), "");
}

TEST_F(InfoSheetContent, LightLossFollowsThePreferenceAndTheLiveThrowRatio) {
  struct Case {
    const char* name;
    Int32 model, lens;
    double live;
    bool liveMixed;
    const char* loss;
    const char* atThrow;
    const char* ratio;
  };
  // For the zoom from 2.10 to 3.40, a live ratio of 2.75 is (2.75 - 2.10) / 1.30 = 0.5 of the way,
  // so the loss is 2.0 + 0.5 * 7.0 = 5.5 %. The mixed row has a usable ratio of 2.5 and must still
  // read "Multiple", so the flag outranks the number.
  const Case cases[] = {
      {"zoom at its middle", 4, 9, 2.75, false, "2.0 % / 9.0 %", "5.5 %", "2.10 - 3.40"},
      {"zoom below its wide end", 4, 9, 1.0, false, "2.0 % / 9.0 %", "2.0 %", "2.10 - 3.40"},
      {"projectors at different ratios", 4, 9, 2.5, true, "2.0 % / 9.0 %", "Multiple", "2.10 - 3.40"},
      {"no ratio known", 4, 9, 0.0, false, "2.0 % / 9.0 %", "", "2.10 - 3.40"},
      {"a fixed lens with one loss", 1, 5, 0.38, false, "8.0 %", "8.0 %", "0.38"},
      {"losses not published", 5, 12, 2.0, false, "", "", "1.70 - 2.90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const infosheet::Sheet s = Build(c.model, c.lens, 0, true, c.live, c.liveMixed);
    EXPECT_EQ(Value(s, "LIGHT LOSS (WIDE / TELE)"), c.loss);
    EXPECT_EQ(Value(s, "AT CURRENT THROW"), c.atThrow);
    EXPECT_EQ(Value(s, "THROW RATIO"), c.ratio);
    // The preference adds two cells to the usual 5, and they stay when their values are blank, so
    // the height does not depend on whether losses are published.
    EXPECT_EQ(s.sections[3].cells.size(), 7u);
  }
}

// ---- the gadget in the manager ----

class InfoSheetGadget : public bwtest::GadgetFixture {
protected:
  // The name goes to the scratch folder that holds this fixture's copy of the catalogue.
  InfoSheetGadget() : GadgetFixture("infosheet") {}
  // The base comes first because it creates the document used below. The preferences are then
  // emptied, so a test starts from the same settings whatever ran before it.
  void SetUp() override {
    GadgetFixture::SetUp();
    SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    InsertBaseDocument(doc.get());
    SetActiveDocument(doc.get());
  }
  // The base pumps the pending events and drops the document first; the preferences are emptied
  // last, so a light loss setting does not reach the next test.
  void TearDown() override {
    GadgetFixture::TearDown();
    SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
  }
  // A catalogue projector of model with lens at ratio, framed by frameChoice.
  BaseObject* Add(Int32 model, Int32 lens, double ratio, Int32 frameChoice = 0) {
    BaseObject* p = bwtest::AddProjector(doc.get());
    // The callers assert on the returned pointer, so a failed insertion ends the test there.
    if (!p) return nullptr;
    BaseContainer* bc = p->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_MODEL_ID, model);
    bc->SetInt32(PROJ_LENS_ID, lens);
    bc->SetBool(PROJ_LENS_FIXED, true);
    bc->SetFloat(PROJ_THROW_RATIO, ratio);
    bc->SetInt32(PROJ_FRAME_CHOICE, frameChoice);
    // Must follow the writes above: the optics publish the record that the sheet shows, and they
    // work from these parameters.
    Recompute(p);
    return p;
  }
  // Selects the nodes in the document and lets the manager read the active objects, where ShowInAm
  // hands it a fixed list. That lets a test change the selection later and see the open sheet
  // follow.
  void Show(const std::vector<BaseObject*>& nodes) {
    // Passing null clears the old selection, since the loop only adds to it.
    doc->SetActiveObject(nullptr);
    for (BaseObject* op : nodes) doc->SetActiveObject(op, SELECTION_ADD);
    am = std::make_unique<hosttest::AttributeManager>(doc.get());
    am->ShowActiveObjects();
    am->ShowGuis();
    ASSERT_NE(am->Gui(PROJ_INFO_SHEET), nullptr);
    area = hosttest::GadgetRect(*am->Gui(PROJ_INFO_SHEET), 1000);
    ASSERT_TRUE(area.visible);
  }
  // Coordinates are relative to the sheet's top left corner. They rest on the stored area, which
  // has to be read again after the sheet changes size.
  UInt32 Pixel(int x, int y) const { return hosttest::WindowPixel(*am->Window(), area.x + x, area.y + y); }
  void Save(const char* name) {
    ASSERT_TRUE(hosttest::SaveWindow(*am->Window(), std::string(BW_TEST_OUTPUT_DIR) + "/" + name));
  }
  // Needs a manager from Show, since the pointers are dereferenced unchecked.
  GeUserArea& Area() const { return *hosttest::AttachedUserArea(*am->Gui(PROJ_INFO_SHEET), 1000); }
  // The texts the sheet drew last, each as "x y text".
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const std::string& line : hosttest::DrawLog(Area())) {
      // Other drawing commands are in the log too; only the lines for texts are wanted.
      if (line.rfind("text ", 0) != 0) continue;
      std::istringstream in(line.substr(5));
      std::string x, y, font, fg, bg, rest;
      in >> x >> y >> font >> fg >> bg;
      // The text may contain spaces, so the rest of the line is taken whole. It still begins with
      // the space after the last colour, which substr(1) removes.
      std::getline(in, rest);
      texts.push_back(x + " " + y + " " + rest.substr(1));
    }
    return texts;
  }
  // Emptying the log before composing means Texts sees this one drawing, not entries left from an
  // earlier state.
  void ClearDrawLogAndCompose() {
    hosttest::ClearDrawLog(Area());
    hosttest::ComposeWindow(*am->Window());
  }
  // The whole entry must match, so a right text at a wrong position fails as well.
  bool Drew(const std::string& entry) const {
    const auto t = Texts();
    return std::find(t.begin(), t.end(), entry) != t.end();
  }
  // The switch is stored as a float, 1.0 or 0.0. The tests follow this call with EventAdd and a
  // pump, so that the open sheet picks the change up.
  void Pref(bool lightLoss) {
    BaseContainer prefs;
    prefs.SetFloat(1170, lightLoss ? 1.0 : 0.0);
    SetWorldPluginData(ID_PROJECTOR_PREFS, prefs);
  }

};

// 50 + 171 + 95 + 171 + 133 = 620: a band of 19 per section plus 38 for each of its 4, 2, 4 and 3
// rows. It holds while the light loss is off.
constexpr int kFullHeight = 50 + (19 + 4 * 38) + (19 + 2 * 38) + (19 + 4 * 38) + (19 + 3 * 38);

TEST_F(InfoSheetGadget, OneProjectorShowsItsDatasheet) {
  // Frame choice 1001 leads to the side title AUR-SF-L, the same frame that id 1 gives in the text
  // tests.
  BaseObject* op = Add(1, 2, 1.3, 1001);
  ASSERT_TRUE(op);
  Show({op});
  ClearDrawLogAndCompose();
  Save("gadget_info_sheet_one.png");
  EXPECT_EQ(area.h, kFullHeight);
  EXPECT_GE(area.w, 320);
  const int half = area.w / 2;
  // The header band, its accent rule, a section band and the first cell's rule.
  const UInt32 band = Pixel(2, 2), page = Pixel(2, 44 + 19 + 20);
  EXPECT_NE(band, page);
  EXPECT_EQ(Pixel(area.w - 3, 40), band);
  // Row 43 is the last of the 44 header rows, where the accent rule runs.
  EXPECT_NE(Pixel(2, 43), band);
  EXPECT_NE(Pixel(2, 43), page);
  const UInt32 sectionBand = Pixel(2, 50);
  EXPECT_NE(sectionBand, band);
  EXPECT_NE(sectionBand, page);
  EXPECT_NE(Pixel(2, 44 + 19), page);                  // the rule above the first row of cells
  EXPECT_NE(Pixel(half, 44 + 19 + 20), page);          // the rule between the two columns
  // Two pixels left of the middle the page colour is back, so the rule is a thin line and not a
  // filled column.
  EXPECT_EQ(Pixel(half - 2, 44 + 19 + 20), page);
  // What it says, where.
  EXPECT_TRUE(Drew("12 6 Lumora L12"));
  EXPECT_TRUE(Drew(std::to_string(half + 6) + " 6 Frame"));
  EXPECT_TRUE(Drew(std::to_string(half + 6) + " 23 AUR-SF-L"));
  EXPECT_TRUE(Drew("6 " + std::to_string(44 + 19 + 4) + " CHIP TECHNOLOGY"));
  // The fourth cell of the first section: second row, hence the extra 38, and right column.
  EXPECT_TRUE(Drew(std::to_string(half + 6) + " " + std::to_string(44 + 19 + 38 + 17) + " 16/10"));
  // The sheet data holds an empty value here; the N.C comes in when the gadget draws the cell.
  EXPECT_TRUE(Drew("6 " + std::to_string(44 + 19 + 4 * 38 + 19 + 17) + " N.C"));  // centre lumens
  // Text pixels: the title's ink differs from its band.
  bool ink = false;
  // Searches a small box over the title instead of one point, because where the glyphs put their
  // ink depends on the font.
  for (int x = 12; x < 60 && !ink; ++x)
    for (int y = 6; y < 18 && !ink; ++y) ink = Pixel(x, y) != band;
  EXPECT_TRUE(ink);
}

TEST_F(InfoSheetGadget, ProjectorsOfDifferentModelsShowNoSheet) {
  BaseObject* a = Add(1, 2, 1.3);
  BaseObject* b = Add(4, 8, 1.5);
  ASSERT_TRUE(a && b);
  Show({a, b});
  // The gadget's value itself must be marked as mixed; the message and the height of 90 follow
  // from that.
  EXPECT_TRUE(am->Gui(PROJ_INFO_SHEET)->GetData().GetTri());
  ClearDrawLogAndCompose();
  Save("gadget_info_sheet_mixed.png");
  EXPECT_EQ(area.h, 90);
  EXPECT_TRUE(Drew("12 20 Multiple projectors selected"));
  EXPECT_TRUE(Drew("12 42 They are different models, so there is no one datasheet to show."));
  EXPECT_EQ(Pixel(2, 2), Pixel(area.w - 3, 80));  // no header band
}

TEST_F(InfoSheetGadget, TheSheetFollowsThePreferenceAndTheSelectedRatios) {
  BaseObject* a = Add(4, 9, 2.75);
  ASSERT_TRUE(a);
  Show({a});
  EXPECT_EQ(area.h, kFullHeight);
  // The gadget's place in the manager's window, kept to show that the manager makes the same room
  // as the user area gains.
  const hosttest::Rect before = hosttest::GadgetRect(*am->Window(), PROJ_INFO_SHEET);

  // The preference on: the next change event grows the lens section by a row and the
  // manager lays the sheet out again.
  Pref(true);
  EventAdd();
  hosttest::PumpMainThread();
  // The sheet has grown, so the area stored by Show is out of date.
  area = hosttest::GadgetRect(*am->Gui(PROJ_INFO_SHEET), 1000);
  // The two loss cells take the lens section from 5 cells to 7, that is from 3 rows to 4.
  EXPECT_EQ(area.h, kFullHeight + 38);
  EXPECT_EQ(hosttest::GadgetRect(*am->Window(), PROJ_INFO_SHEET).h, before.h + 38);
  ClearDrawLogAndCompose();
  // The top of the lens section's first row: 44 + 171 + 95 + 171 + 19 = 500.
  const int lensTop = 44 + (19 + 4 * 38) + (19 + 2 * 38) + (19 + 4 * 38) + 19;
  const int half = area.w / 2;
  // The sixth lens cell, third row and right column, at y = 500 + 76 + 17 = 593. The ratio 2.75 is
  // halfway along this zoom, hence 5.5 %.
  EXPECT_TRUE(Drew(std::to_string(half + 6) + " " + std::to_string(lensTop + 2 * 38 + 17) + " 5.5 %"));
  Save("gadget_info_sheet_light_loss.png");

  // A second projector of the model and lens at another ratio: the loss is "Multiple".
  BaseObject* b = Add(4, 9, 3.0);
  ASSERT_TRUE(b);
  // SELECTION_ADD keeps the first projector selected, so the sheet now stands for ratios 2.75 and
  // 3.0 together.
  doc->SetActiveObject(b, SELECTION_ADD);
  EventAdd();
  hosttest::PumpMainThread();
  ClearDrawLogAndCompose();
  EXPECT_TRUE(Drew(std::to_string(half + 6) + " " + std::to_string(lensTop + 2 * 38 + 17) + " Multiple"));

  // Off again: back to the shorter sheet.
  Pref(false);
  // The setting alone is not enough; the sheet shrinks when the change event is delivered by the
  // pump.
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(hosttest::GadgetRect(*am->Gui(PROJ_INFO_SHEET), 1000).h, kFullHeight);
}

TEST_F(InfoSheetGadget, ANewValueRelaysOutOnlyWhenTheHeightChanges) {
  BaseObject* a = Add(1, 2, 1.3);
  ASSERT_TRUE(a);
  Show({a});
  iCustomGui* gui = am->Gui(PROJ_INFO_SHEET);
  // This asks the gadget for its height, while the check after SetData also reads the window, so
  // both sides of the layout are covered.
  EXPECT_EQ(gui->CustomGuiHeight(), kFullHeight);
  InfoSheetData other;
  other.projectorId = 1234;
  // The false says the value is not mixed, so the sheet looks the model up and reports it as
  // missing.
  gui->SetData(TriState<GeData>(GeData(ID_INFO_SHEET_DATA, other), false));
  EXPECT_EQ(gui->CustomGuiHeight(), 90);
  // No event is pumped in between: the manager has to lay out again within SetData.
  EXPECT_EQ(hosttest::GadgetRect(*am->Window(), PROJ_INFO_SHEET).h, 90);
  ClearDrawLogAndCompose();
  EXPECT_TRUE(Drew("12 18 Model 1234 is not in this database."));
  Save("gadget_info_sheet_missing_model.png");
}

} // namespace
