// The Projector Catalog window on the development catalogue: its layout and picture, the
// filter, the keys, confirming a row, and the insertion as one undo step.
#include "catalog/catalog_command.h"
#include "catalog/projector_insert.h"

#include "host_testing_dialogs.h"
#include "host_testing_window.h"
#include "ground/plugin_registrations.h"
#include "plugin_fixture.h"
#include "settings/projector_params.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = cinema::projector_db_detail;

// Drives the catalog window through a host harness that scripts a modal dialog with typing, keys,
// clicks and pixel reads, then checks the document left behind. The fixture sets up the
// development catalogue, fixed theme colours and an active document. Run queues the script before
// calling the command and pumps the main thread afterwards, so a test looks at the inserted object
// once Run returns. Two tests skip the window and call the insertion functions directly.
// Catalogue, theme, message boxes and documents are shared by the whole process, so TearDown puts
// them back for the next test.
int Materials(BaseDocument* doc) {
  int n = 0;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) ++n;
  return n;
}
// Keeps the order of the rows, so a comparison with a list of names checks the sorting as well as
// the content.
std::vector<std::string> Names(const std::vector<hosttest::TreeRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}
std::string Text(GeDialog& d, Int32 id) {
  String s;
  d.GetString(id, s);
  return s.GetUtf8();
}
// Packs a theme colour as 0xRRGGBB so it can be compared with WindowPixel: the selection colour
// 40, 110, 230 becomes 0x286EE6.
UInt32 Rgb(Int32 id) {
  Int32 r = 0, g = 0, b = 0;
  GetColorRGB(id, r, g, b);
  return (UInt32(r) << 16) | (UInt32(g) << 8) | UInt32(b);
}

class CatalogWindow : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), fs::path(BW_DEV_DB_DIR) / "projectors.db");
    // A fatal failure inside the helper only returns from the helper, so it has to be looked for
    // here before the setup goes on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RegisterCatalogCommand());
    hosttest::ResetTheme();
    // The three colours lie far apart, so that one pixel tells selection, ground and text from
    // each other. The ink check relies on the blue parts of ground and text, 24 and 225.
    hosttest::SetThemeColor(THEME_SELECTION, 40, 110, 230);
    hosttest::SetThemeColor(THEME_EDIT_BACKGROUND, 20, 20, 24);
    hosttest::SetThemeColor(THEME_EDIT_TEXT, 225, 225, 225);
    hosttest::ClearMessageDialogs();
    doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    // CallCommand is given only a command id, so the document the tests inspect is made the active
    // one beforehand.
    SetActiveDocument(doc);
  }
  void TearDown() override {
    // Pending main thread work runs while the documents still exist; freeing them first could
    // leave it with a dead document.
    hosttest::PumpMainThread();
    hosttest::FreeAllDocuments();
    hosttest::ClearMessageDialogs();
    hosttest::ResetTheme();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  // Runs the command with script acting in its window.
  void Run(std::function<void(GeDialog&)> script) {
    // Without this flag a window that never opened would skip every expectation in the script and
    // the test would still pass.
    bool ran = false;
    hosttest::QueueModalScript([&](GeDialog& d) {
      ran = true;
      script(d);
    });
    ASSERT_TRUE(CallCommand(ID_CATALOG_COMMAND));
    EXPECT_TRUE(ran);
    hosttest::PumpMainThread();
  }
  bwtest::ScratchFolder folder{"catalogwindow"};
  // Not freed through this pointer: SetUp puts the document in the host's list and
  // FreeAllDocuments releases it.
  BaseDocument* doc = nullptr;
};

TEST_F(CatalogWindow, LayoutListAndFilteredPicture) {
  Run([&](GeDialog& d) {
    EXPECT_EQ(hosttest::WindowTitle(d), "Projector Catalog");
    const auto win = hosttest::WindowRect(d);
    EXPECT_EQ(win.w, 380);
    EXPECT_EQ(win.h, 460);
    // 1000 is the filter field, 1001 the list and 1002 the line with the count; the later tests
    // use the same ids.
    const auto filter = hosttest::GadgetRect(d, 1000), list = hosttest::GadgetRect(d, 1001),
               count = hosttest::GadgetRect(d, 1002);
    // One column with 6 pixels of border and 4 between the gadgets; the list takes the height.
    EXPECT_EQ(filter.x, 4 + 6);
    // The filter starts at 10 and is 360 wide, which leaves the same 10 pixels on the right.
    EXPECT_EQ(filter.w, 380 - 2 * (4 + 6));
    EXPECT_EQ(list.y, filter.y + filter.h + 4);
    EXPECT_EQ(count.y, list.y + list.h + 4);
    EXPECT_EQ(count.y + count.h, 460 - 4 - 6);
    EXPECT_GE(list.h, 320);
    // The scripts type into the filter without clicking it first, which depends on this focus.
    EXPECT_EQ(hosttest::FocusedGadget(d), 1000);
    // Every projector, the first selected.
    const auto all = hosttest::TreeRows(d, 1001);
    const size_t total = all.size();
    // Rows 2 and 3 are indexed below, and "3 of N" only shows a narrowed list when N is larger
    // than 3.
    ASSERT_GT(total, 3u);
    EXPECT_TRUE(all[0].selected);
    EXPECT_EQ(Text(d, 1002), std::to_string(total) + " projectors");
    // Every other row on a lighter ground.
    hosttest::ComposeWindow(d);
    // Samples near the right edge of the list, away from the names, which begin at the left.
    const int x = list.x + list.w - 20;
    // Row 2 stands for the plain rows because row 0 is selected and would show the selection
    // colour.
    EXPECT_EQ(hosttest::WindowPixel(d, x, all[2].rect.CenterY()), Rgb(THEME_EDIT_BACKGROUND));
    const UInt32 odd = hosttest::WindowPixel(d, x, all[3].rect.CenterY());
    EXPECT_NE(odd, Rgb(THEME_EDIT_BACKGROUND));
    EXPECT_NE(odd, Rgb(THEME_SELECTION));

    // Upper case, a word cut short and the words in reverse order still have to find the "Aurelon
    // Lumora" models.
    hosttest::Type(d, "LUMORA aur");
    const auto rows = hosttest::TreeRows(d, 1001);
    EXPECT_EQ(Names(rows),
              (std::vector<std::string>{"Aurelon Lumora L12", "Aurelon Lumora L20U", "Aurelon Lumora S7"}));
    EXPECT_EQ(Text(d, 1002), "3 of " + std::to_string(total) + " projectors");
    EXPECT_TRUE(rows[0].selected);
    hosttest::Key(d, KEY_DOWN_ARROW);
    ASSERT_TRUE(hosttest::SaveWindow(d, std::string(BW_TEST_OUTPUT_DIR) + "/catalog_window_filtered.png"));
    // Read again because rows is a snapshot from before the arrow key.
    const auto shown = hosttest::TreeRows(d, 1001);
    EXPECT_TRUE(shown[1].selected);
    EXPECT_EQ(shown[0].rect.y, list.y + 1);
    EXPECT_EQ(hosttest::WindowPixel(d, x, shown[0].rect.CenterY()), Rgb(THEME_EDIT_BACKGROUND));
    // As an odd row this one would have the lighter ground; the selection colour takes its place.
    EXPECT_EQ(hosttest::WindowPixel(d, x, shown[1].rect.CenterY()), Rgb(THEME_SELECTION));
    EXPECT_EQ(hosttest::WindowPixel(d, x, shown[2].rect.CenterY()), Rgb(THEME_EDIT_BACKGROUND));
    // Below the rows the list is empty ground.
    EXPECT_EQ(hosttest::WindowPixel(d, x, shown[2].rect.y + shown[2].rect.h + 10), Rgb(THEME_EDIT_BACKGROUND));
    // Text in the first row's left part.
    bool ink = false;
    // Looks at the blue byte only: 24 for the ground, 225 for full text, so above 150 means text.
    // The row must be an unselected one, since the selection's blue of 230 would pass as ink too.
    for (int px = list.x + 4; px < list.x + 60 && !ink; ++px)
      for (int py = shown[0].rect.y; py < shown[0].rect.y + shown[0].rect.h; ++py)
        if ((hosttest::WindowPixel(d, px, py) & 0xFF) > 150) ink = true;
    EXPECT_TRUE(ink);
    d.Close();
  });
  EXPECT_EQ(doc->GetFirstObject(), nullptr);  // closed without a choice
}

TEST_F(CatalogWindow, FilterThenDoubleClickInsertsAsOneUndoStep) {
  const int steps = doc->GetUndoStepCount();
  Run([&](GeDialog& d) {
    hosttest::Type(d, "lumora");
    // The row rectangles are reused for all three clicks, as selecting a row does not move the
    // rows.
    const auto rows = hosttest::TreeRows(d, 1001);
    ASSERT_EQ(rows.size(), 3u);
    // A single click selects; the right button does nothing.
    hosttest::Click(d, rows[1].rect.CenterX(), rows[1].rect.CenterY());
    EXPECT_TRUE(d.IsOpen());
    EXPECT_TRUE(hosttest::TreeRows(d, 1001)[1].selected);
    // The 2 is the right button. It lands on row 2, so the selection staying on row 1 proves the
    // click was ignored.
    hosttest::Click(d, rows[2].rect.CenterX(), rows[2].rect.CenterY(), 2);
    EXPECT_TRUE(d.IsOpen());
    EXPECT_TRUE(hosttest::TreeRows(d, 1001)[1].selected);
    hosttest::Click(d, rows[1].rect.CenterX(), rows[1].rect.CenterY(), 1, true);
    EXPECT_FALSE(d.IsOpen());
  });
  BaseObject* op = doc->GetFirstObject();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetType(), ID_PROJECTOR_GENERATOR);
  EXPECT_EQ(op->GetNext(), nullptr);
  const BaseContainer* bc = op->GetDataInstance();
  // The default of -1 tells a mode written as 0 from one that was never written.
  EXPECT_EQ(bc->GetInt32(PROJ_SOURCE_MODE, -1), 0);
  EXPECT_EQ(bc->GetInt32(PROJ_PLACEMENT_MARKER), 1);
  EXPECT_EQ(bc->GetInt32(PROJ_BRAND_ID), 1);
  EXPECT_EQ(bc->GetInt32(PROJ_MODEL_ID), 2);  // Lumora L20U
  // The script only picked a row, never a lens, yet the inserted projector must come with a lens
  // and a throw ratio.
  EXPECT_GT(bc->GetInt32(PROJ_LENS_ID), 0);
  EXPECT_GT(bc->GetFloat(PROJ_THROW_RATIO), 0.0);
  EXPECT_EQ(bc->GetInt32(PROJ_CUSTOM_FIELD_MASK), 2147483647);
  // A match at position 0 means "starts with". The escaped bytes are an en dash in UTF-8; what
  // follows it is left open.
  EXPECT_EQ(op->GetName().GetUtf8().rfind("Aurelon Lumora L20U \xE2\x80\x93 ", 0), 0u) << op->GetName().GetUtf8();
  EXPECT_EQ(bc->GetString(PROJ_AUTO_NAME).GetUtf8(), op->GetName().GetUtf8());
  EXPECT_TRUE(op->GetBit(BIT_ACTIVE));
  EXPECT_NE(op->GetCache(), nullptr);  // evaluated once: its hierarchy is built
  // Makes sure there are materials at all, otherwise the count of 0 after the undo would prove
  // nothing.
  EXPECT_GT(Materials(doc), 0);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  EXPECT_TRUE(hosttest::MessageDialogs().empty());
  // One undo takes the projector and everything made for it.
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(doc->GetFirstObject(), nullptr);
  EXPECT_EQ(Materials(doc), 0);
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
}

TEST_F(CatalogWindow, KeysMoveTheSelectionAndEnterConfirms) {
  Run([&](GeDialog& d) {
    hosttest::Type(d, "lumora");
    hosttest::Key(d, KEY_UP_ARROW);  // at the first row: stays
    EXPECT_TRUE(hosttest::TreeRows(d, 1001)[0].selected);
    // Three rows and four presses: the selection goes from 0 to 1 to 2, and the last two presses
    // change nothing.
    for (int i = 0; i < 4; ++i) hosttest::Key(d, KEY_DOWN_ARROW);  // stops at the last
    EXPECT_TRUE(hosttest::TreeRows(d, 1001)[2].selected);
    hosttest::Key(d, KEY_UP_ARROW);
    EXPECT_TRUE(hosttest::TreeRows(d, 1001)[1].selected);
    // A filter that matches nothing: no row, nothing to confirm.
    hosttest::Type(d, "zzz");
    EXPECT_TRUE(hosttest::TreeRows(d, 1001).empty());
    hosttest::Key(d, KEY_ENTER);
    EXPECT_TRUE(d.IsOpen());
    for (int i = 0; i < 3; ++i) hosttest::Key(d, KEY_BACKSPACE);
    EXPECT_EQ(hosttest::TreeRows(d, 1001).size(), 3u);
    EXPECT_TRUE(hosttest::TreeRows(d, 1001)[0].selected);  // a new filter selects its first row
    hosttest::Key(d, KEY_DOWN_ARROW);
    hosttest::Key(d, KEY_DOWN_ARROW);
    hosttest::Key(d, KEY_ENTER);
    EXPECT_FALSE(d.IsOpen());
  });
  BaseObject* op = doc->GetFirstObject();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetDataInstance()->GetInt32(PROJ_MODEL_ID), 3);  // Lumora S7
}

TEST_F(CatalogWindow, WithoutACatalogueTheListIsEmptyAndSaysWhatToDo) {
  // SetUp has already provided a catalogue. Both calls are needed: one removes the places to load
  // it from, the other drops the shared database.
  detail::SetDevelopmentCandidates({});
  detail::ResetSharedDatabase();
  Run([&](GeDialog& d) {
    EXPECT_TRUE(hosttest::TreeRows(d, 1001).empty());
    EXPECT_EQ(Text(d, 1002), "No projector database is available. Run Force Database Update to download it.");
    hosttest::Key(d, KEY_ENTER);
    const auto list = hosttest::GadgetRect(d, 1001);
    // A double click where the first row would be; with no row there it must not confirm anything.
    hosttest::Click(d, list.CenterX(), list.y + 8, 1, true);
    EXPECT_TRUE(d.IsOpen());
    d.Close();
  });
  EXPECT_EQ(doc->GetFirstObject(), nullptr);
}

TEST_F(CatalogWindow, TheListLetsGoOfTheWindowWhenItCloses) {
  GeDialog* seen = nullptr;
  Run([&](GeDialog& d) {
    seen = &d;
    EXPECT_TRUE(hosttest::TreeHasRoot(d, 1001));
    d.Close();
    // Checked inside the script, while the dialog object still exists; after Run its address is
    // only compared with null.
    EXPECT_FALSE(hosttest::TreeHasRoot(d, 1001));
  });
  EXPECT_NE(seen, nullptr);
}

TEST_F(CatalogWindow, AFailedInsertionSaysWhyAndLeavesNothing) {
  DatabaseProjectorChoice choice;
  choice.brandId = 1;
  choice.projectorId = 1;
  choice.name = "Aurelon Lumora L12";
  EXPECT_EQ(InsertDatabaseProjector(nullptr, choice), nullptr);
  // An id of 0 counts as no projector chosen, even though brand and name are filled in.
  choice.projectorId = 0;
  EXPECT_EQ(InsertDatabaseProjector(doc, choice), nullptr);
  // The projector object is not registered: it cannot be made.
  hosttest::ResetRegistrations();
  // A valid id again, so the missing registration is the only reason left for the failure.
  choice.projectorId = 1;
  EXPECT_EQ(InsertDatabaseProjector(doc, choice), nullptr);
  EXPECT_EQ(doc->GetFirstObject(), nullptr);
  EXPECT_EQ(doc->GetUndoStepCount(), 0);
  const auto boxes = hosttest::MessageDialogs();
  // One box for each failed call, in the order of the calls.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "The projector could not be added: there is no document to add it to.");
  EXPECT_EQ(boxes[1].text, "The projector could not be added: no projector was chosen.");
  EXPECT_EQ(boxes[2].text, "The projector could not be added: the Custom Projector object is not available.");
}

TEST_F(CatalogWindow, InsertionWritesOnlyWhatTheChoiceHolds) {
  struct Case {
    int32_t brand, projector, lens;
    double ratio;
    bool lensWritten, ratioWritten;
    const char* name;  // prefix
  };
  // A lens of 0 means none, and a ratio is expected to be written only when positive: 1.4 is
  // checked, 0.0 and -2.0 are not.
  const Case cases[] = {
      {1, 1, 0, 0.0, false, false, "Aurelon Lumora L12"},
      {1, 1, 0, 1.4, false, true, "Aurelon Lumora L12"},
      {1, 1, 1, 0.0, true, false, "Aurelon Lumora L12 \xE2\x80\x93 "},
      {1, 1, 1, -2.0, true, false, "Aurelon Lumora L12 \xE2\x80\x93 "},
      // A brand id the catalogue lacks: named at first without it, the shown document's
      // evaluation names it after the model's own brand.
      {9, 1, 0, 0.0, false, false, "Aurelon Lumora L12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    CatalogCommand::CreateProjector(doc, c.brand, c.projector, c.lens, c.ratio);
    BaseObject* op = doc->GetFirstObject();
    ASSERT_NE(op, nullptr);
    const BaseContainer* bc = op->GetDataInstance();
    EXPECT_EQ(op->GetName().GetUtf8().rfind(c.name, 0), 0u) << op->GetName().GetUtf8();
    // Without a lens the name must match in full; with one, only the part up to the dash is fixed.
    if (!c.lensWritten) {
      EXPECT_EQ(op->GetName().GetUtf8(), c.name);
    }
    EXPECT_EQ(bc->GetInt32(PROJ_BRAND_ID), c.brand);
    // The projector's own evaluation may fill lens and ratio; the written ones are kept.
    if (c.lensWritten) {
      EXPECT_EQ(bc->GetInt32(PROJ_LENS_ID), c.lens);
    }
    if (c.ratioWritten) {
      EXPECT_DOUBLE_EQ(bc->GetFloat(PROJ_THROW_RATIO), c.ratio);
    }
    EXPECT_TRUE(op->GetBit(BIT_ACTIVE));
    // Empties the document again, so GetFirstObject in the next round returns that round's
    // projector.
    ASSERT_TRUE(doc->DoUndo());
    EXPECT_EQ(doc->GetFirstObject(), nullptr);
  }
  // Without a catalogue the projector is still made, named "Projector".
  detail::SetDevelopmentCandidates({});
  detail::ResetSharedDatabase();
  CatalogCommand::CreateProjector(doc, 1, 1, 0, 0.0);
  ASSERT_NE(doc->GetFirstObject(), nullptr);
  EXPECT_EQ(doc->GetFirstObject()->GetName().GetUtf8(), "Projector");
  // Unlike the failed insertions, a missing catalogue is not reported here.
  EXPECT_TRUE(hosttest::MessageDialogs().empty());
}

} // namespace
