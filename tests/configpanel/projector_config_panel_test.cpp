// The Projector Configuration panel as the user meets it: opened by its command or a
// projector's button, pictures of its window, clicks at the places its layout computed,
// the pickers, the eyes, pending changes, Close's question and Apply with its undo.
#include "pixel_colour.h"
#include "plugin_fixture.h"

#include "host_testing_dialogs.h"
#include "host_testing_window.h"
#include "settings/projector_params.h"
#include "configpanel/projector_config_panel.h"

#include <ProjectorDatabaseWriter.h>

#include <cinema/description.h>
#include <cinema/dialogs.h>

#include <cmath>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

using bwtest::Hex;
using bwtest::Near;

// The shared dialog is driven through a simulated host. SetUp registers the plugins and the
// panel's command and makes an active document; a test then adds projectors, opens the panel and
// works it with clicks, wheel and keys at the places of its gadgets. Results are read from the
// panel's snapshot, picker, header and card, from window pixels and from the projector's
// container. Edits stay in the panel until Apply, whose label counts them. The dialog, the
// database and the host's records outlive a test, so TearDown resets them.
class ConfigPanel : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), fs::path(BW_DEV_DB_DIR) / "projectors.db");
    // A failed ASSERT inside the called function leaves only that function, so the set-up has to
    // be ended here as well.
    if (HasFatalFailure()) return;
    hosttest::ClearResourceFolders();
    hosttest::AddResourceFolder(BW_SOURCE_DIR);
    ASSERT_TRUE(RegisterProjectorConfigDialogCommand());
    hosttest::ClearModalServices();
    hosttest::ClearConsole();
    doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
    bg = ConfigPanelPalette().background;
    text = ConfigPanelPalette().text;
  }
  void TearDown() override {
    // The dialog goes first, while the projector it may be bound to still exists; the documents
    // own those objects and are freed next.
    FreeProjectorQuickConfigDialog();
    hosttest::FreeAllDocuments();
    hosttest::ClearModalServices();
    // A test may have pointed the shared database at a copy in its scratch folder. Both the path
    // and the opened database are dropped, so the next test does not read that copy.
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
    hosttest::ClearResourceFolders();
  }

  BaseObject* AddCatalogueProjector(const char* name, Int32 brand, Int32 model) {
    BaseObject* op = bwtest::AddProjector(doc, nullptr, name);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_BRAND_ID, brand);
    bc->SetInt32(PROJ_MODEL_ID, model);
    return op;
  }
  // Mode 1 is the custom mode; brand and model are left as AddProjector made them.
  BaseObject* AddCustomProjector(const char* name) {
    BaseObject* op = bwtest::AddProjector(doc, nullptr, name);
    op->GetDataInstance()->SetInt32(PROJ_SOURCE_MODE, 1);
    return op;
  }
  // Sends the object the message of a pressed button in its description, so the panel opens by the
  // projector's own handler.
  static void PressConfigButton(BaseObject* op) {
    DescriptionCommand command{DescID(PROJ_OPEN_CONFIG)};
    op->Message(MSG_DESCRIPTION_COMMAND, &command);
  }

  ProjectorQuickConfigDialog& Panel() { return GetProjectorQuickConfigDialog(); }
  hosttest::Rect Rect(Int32 id) { return hosttest::GadgetRect(Panel(), id); }
  // Scrolls the custom content until the gadget shows whole.
  void Reveal(Int32 id) {
    // The limit of 60 wheel steps ends the loop for a gadget that cannot be brought into view;
    // callers then notice it by the visible flag.
    for (int i = 0; i < 60; ++i) {
      const hosttest::Rect r = Rect(id), view = Rect(CFG_CUSTOM_SCROLL);
      // With the catalogue content on show there is no custom scroll area, so there is nothing to
      // scroll.
      if (!view.visible) return;
      if (r.visible && r.y >= view.y && r.y + r.h <= view.y + view.h) return;
      // A positive step moves towards the top and is used when the gadget begins above the view;
      // otherwise the content moves the other way.
      hosttest::Wheel(Panel(), view.CenterX(), view.CenterY(), r.y < view.y ? 120 : -120);
    }
  }
  bool ClickGadget(Int32 id) {
    Reveal(id);
    const hosttest::Rect r = Rect(id);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(r.visible) << "gadget " << id;
    return hosttest::Click(Panel(), r.CenterX(), r.CenterY());
  }
  void Choose(Int32 combo, Int32 child) {
    // The answer is queued before the click, because the list opens and is answered within that
    // click.
    hosttest::QueueComboChoice(child);
    ASSERT_TRUE(ClickGadget(combo));
  }
  void TypeNumber(Int32 id, const std::string& digits) {
    Reveal(id);
    const hosttest::Rect r = Rect(id);
    ASSERT_TRUE(r.visible) << "field " << id;
    ASSERT_TRUE(hosttest::Click(Panel(), r.x + 4, r.CenterY()));
    hosttest::Type(Panel(), digits);
    // Enter ends the typing, so that the panel receives the finished number.
    hosttest::Key(Panel(), KEY_ENTER);
  }
  // The gadget an eye is attached at.
  Int32 EyeGadget(Int32 eyeId) {
    // Eye numbers and gadget numbers are unrelated, so the areas attached at 40 consecutive
    // gadgets are asked for their eyeId. If none matches, the test is marked as failed and -1
    // comes back.
    for (Int32 id = CFG_FIRST_EYE_GADGET; id < CFG_FIRST_EYE_GADGET + 40; ++id)
      if (auto* eye = dynamic_cast<EyeArea*>(hosttest::AttachedUserArea(Panel(), id)); eye && eye->eyeId == eyeId)
        return id;
    ADD_FAILURE() << "no eye " << eyeId;
    return -1;
  }
  // The global eye sits at a fixed gadget of its own and needs no search.
  void ClickEye(Int32 eyeId) { ASSERT_TRUE(ClickGadget(eyeId == EYE_GLOBAL ? CFG_GLOBAL_EYE : EyeGadget(eyeId))); }
  void ScrollToTop() {
    const hosttest::Rect view = Rect(CFG_CUSTOM_SCROLL);
    for (int i = 0; i < 60 && view.visible; ++i) hosttest::Wheel(Panel(), view.CenterX(), view.CenterY(), 120);
  }
  // Clicks the list row that carries value, where the list drew it.
  void ClickRow(Int32 list, Int32 value) {
    // The rows' click rectangles come from drawing, so the window is composed first; after a
    // change of brand or series the old ones would not fit.
    hosttest::ComposeWindow(Panel());
    auto* area = dynamic_cast<PickerListArea*>(hosttest::AttachedUserArea(Panel(), list));
    ASSERT_NE(area, nullptr);
    const hosttest::Rect r = Rect(list);
    for (const auto& hit : area->hits.All())
      if (hit.value == value) {
        // The rectangles are relative to the list, so the list's place in the window is added to
        // the middle of the row.
        ASSERT_TRUE(hosttest::Click(Panel(), r.x + (hit.x0 + hit.x1) / 2, r.y + (hit.y0 + hit.y1) / 2));
        return;
      }
    FAIL() << "no row " << value << " in list " << list;
  }
  std::string ApplyText() {
    String s;
    EXPECT_TRUE(Panel().GetString(CFG_APPLY, s));
    return s.GetUtf8();
  }
  UInt32 Pixel(int x, int y) { return hosttest::WindowPixel(Panel(), x, y); }
  void Save(const char* name) {
    ASSERT_TRUE(hosttest::SaveWindow(Panel(), std::string(BW_TEST_OUTPUT_DIR) + "/" + name));
  }
  std::string LastConsoleLine(const std::string& prefix) {
    std::string found;
    // Later matches replace earlier ones, since several attempts to close can each leave a line.
    // Without a match the result is empty.
    for (const auto& l : hosttest::ConsoleTexts())
      if (l.rfind(prefix, 0) == 0) found = l;
    return found;
  }

  bwtest::ScratchFolder folder{"configpanel"};
  BaseDocument* doc = nullptr;
  // Colours of the panel's palette, set in SetUp. Most expected pixels are mixtures of these two
  // with weights that add up to 1.
  Vector bg, text;
};

TEST_F(ConfigPanel, CommandOpensOnTheSelectedCatalogueProjectorWithItsCard) {
  BaseObject* op = AddCatalogueProjector("Hall left", 1, 2);
  doc->SetActiveObject(op);
  ASSERT_TRUE(CallCommand(ID_PROJECTOR_CONFIG_COMMAND));
  ProjectorQuickConfigDialog& panel = Panel();
  ASSERT_TRUE(panel.IsOpen());
  EXPECT_EQ(hosttest::WindowTitle(panel), "Projector Configuration");
  EXPECT_EQ(panel.BoundProjector(), op);
  EXPECT_FALSE(panel.CustomMode());
  EXPECT_EQ(panel.Header().name.GetUtf8(), "Hall left");
  EXPECT_EQ(panel.Header().modeTag.GetUtf8(), "Database");
  // Nothing edited and one projector selected: nothing to apply.
  EXPECT_EQ(ApplyText(), "Apply");
  EXPECT_FALSE(panel.IsEnabled(CFG_APPLY));
  ASSERT_TRUE(panel.SpecCard().hasModel);
  EXPECT_EQ(panel.SpecCard().cells[0].value.GetUtf8(), "3840 x 2160");
  EXPECT_EQ(panel.Picker().selectedModelId, 2);
  Save("config_panel_database.png");

  // The frame: header on top, the lists side by side above the card, buttons at the bottom right.
  const auto window = hosttest::WindowRect(panel);
  const auto header = Rect(CFG_HEADER), series = Rect(CFG_SERIES_LIST), models = Rect(CFG_MODEL_LIST);
  const auto card = Rect(CFG_SPEC_CARD), apply = Rect(CFG_APPLY), close = Rect(CFG_CLOSE);
  EXPECT_EQ(header.h, 40);
  EXPECT_GE(header.w, 320);
  EXPECT_LT(header.y, Rect(CFG_TYPE).y);
  EXPECT_LE(series.x + series.w, models.x);
  EXPECT_EQ(series.y, models.y);
  EXPECT_GE(card.h, 158);
  EXPECT_GE(card.y, series.y + series.h);
  EXPECT_GT(apply.y, card.y + card.h);
  // Apply must end at or before the left edge of Close; the added 1 lets the two touch.
  EXPECT_LT(apply.x + apply.w, close.x + 1);
  EXPECT_GT(close.x + close.w, window.w - 40);
  EXPECT_FALSE(Rect(CFG_CUSTOM_SCROLL).visible);
  EXPECT_TRUE(Rect(CFG_BRAND).visible);

  // The header's mark is lit for a bound projector; the card's strip and grid in their mixes.
  EXPECT_EQ(Pixel(header.x + 16, header.y + header.h / 2), Hex(widgets::kIndigoLift));
  EXPECT_TRUE(Near(Pixel(card.x + 3, card.y + 2), bg * 0.95 + text * 0.05));
  EXPECT_TRUE(Near(Pixel(card.x + 5, card.y + 20), bg * 0.87 + text * 0.13));
  // The model's series row and the model's row are selected.
  auto* list = dynamic_cast<PickerListArea*>(hosttest::AttachedUserArea(panel, CFG_MODEL_LIST));
  ASSERT_NE(list, nullptr);
  // Without this flag the test would also pass if the list had not drawn model 2 at all, because
  // the check in the loop would not run.
  bool drawn = false;
  for (const auto& hit : list->hits.All())
    if (hit.value == 2) {
      // The sample lies 20 pixels in, past the accent at the row's left edge, and 1 pixel below
      // its top.
      EXPECT_TRUE(Near(Pixel(models.x + hit.x0 + 20, models.y + hit.y0 + 1), list->SelectionFill()));
      drawn = true;
    }
  EXPECT_TRUE(drawn);
  EXPECT_EQ(panel.Picker().groups[size_t(panel.Picker().selectedGroup)].name, "Lumora");

  // The command again keeps the panel as it is.
  EXPECT_TRUE(CallCommand(ID_PROJECTOR_CONFIG_COMMAND));
  EXPECT_EQ(hosttest::OpenDialogs().size(), 1u);
  // Close with nothing pending closes at once.
  ASSERT_TRUE(ClickGadget(CFG_CLOSE));
  EXPECT_FALSE(panel.IsOpen());
  EXPECT_TRUE(hosttest::Questions().empty());
}

TEST_F(ConfigPanel, PickingBrandSeriesAndModelIsPendingUntilApplyAndOneUndoTakesItBack) {
  BaseObject* op = AddCatalogueProjector("Hall left", 1, 2);
  doc->SetActiveObject(op);
  ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
  ProjectorQuickConfigDialog& panel = Panel();

  Choose(CFG_BRAND, 4);
  EXPECT_EQ(panel.Current().IntOf(CFG_BRAND), 4);
  // The brightest model is chosen and its series row, not "All", is selected.
  EXPECT_EQ(panel.Current().IntOf(CFG_MODEL), 15);
  EXPECT_EQ(panel.Picker().groups[size_t(panel.Picker().selectedGroup)].name, "KX");
  // The brand went from 1 to 4 and, with it, the model from 2 to 15. Both count, though the user
  // made one choice.
  EXPECT_EQ(ApplyText(), "Apply (2)");

  ClickRow(CFG_SERIES_LIST, 1);  // the model without series
  EXPECT_EQ(panel.Picker().selectedGroup, 1);
  EXPECT_EQ(panel.Current().IntOf(CFG_MODEL), 15);  // a series click picks no model
  ClickRow(CFG_MODEL_LIST, 16);
  EXPECT_EQ(panel.Current().IntOf(CFG_MODEL), 16);
  EXPECT_EQ(panel.SpecCard().emptyCount, 8);
  // The number compares the panel with the projector and does not count clicks: the model has
  // changed twice by now and is still one difference.
  EXPECT_EQ(ApplyText(), "Apply (2)");
  EXPECT_TRUE(panel.IsEnabled(CFG_APPLY));
  Save("config_panel_picked.png");
  EXPECT_EQ(op->GetDataInstance()->GetInt32(PROJ_MODEL_ID), 2);  // nothing written yet

  // Close lists what is pending, and No keeps the panel with its edits.
  hosttest::QueueQuestionAnswer(false);
  ASSERT_TRUE(ClickGadget(CFG_CLOSE));
  EXPECT_TRUE(panel.IsOpen());
  ASSERT_EQ(hosttest::Questions().size(), 1u);
  EXPECT_EQ(hosttest::Questions()[0].text, "Close without applying 2 changes?");
  EXPECT_EQ(LastConsoleLine("[BW] pending:"), "[BW] pending: int:1010[1|4]");

  // The count is taken before Apply, so that brand and model can be shown to share one undo step
  // and to come back with a single undo.
  const Int32 steps = doc->GetUndoStepCount();
  ASSERT_TRUE(ClickGadget(CFG_APPLY));
  EXPECT_EQ(op->GetDataInstance()->GetInt32(PROJ_BRAND_ID), 4);
  EXPECT_EQ(op->GetDataInstance()->GetInt32(PROJ_MODEL_ID), 16);
  EXPECT_EQ(ApplyText(), "Apply");
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(op->GetDataInstance()->GetInt32(PROJ_BRAND_ID), 1);
  EXPECT_EQ(op->GetDataInstance()->GetInt32(PROJ_MODEL_ID), 2);
}

TEST_F(ConfigPanel, CustomRowsFollowTheOpticsTypeAndTypedValuesSurviveTheRebuilds) {
  BaseObject* op = AddCustomProjector("Booth");
  // Type 2 shows the L3 row, so its field exists when the panel opens and can be read and changed
  // below.
  op->GetDataInstance()->SetInt32(PROJ_LENS_TYPE, 2);
  op->GetDataInstance()->SetFloat(PROJ_LENS_L3, 12.0);
  PressConfigButton(op);
  ProjectorQuickConfigDialog& panel = Panel();
  ASSERT_TRUE(panel.IsOpen());
  EXPECT_EQ(panel.BoundProjector(), op);
  ASSERT_TRUE(panel.CustomMode());
  EXPECT_EQ(panel.Header().modeTag.GetUtf8(), "Custom");
  Save("config_panel_custom.png");
  const auto header = Rect(CFG_HEADER);
  EXPECT_FALSE(Rect(CFG_DB_GROUP).visible);
  EXPECT_FALSE(Rect(CFG_BRAND).visible);
  // The "Custom" pill at the header's right, in its mix of the accent.
  EXPECT_TRUE(Near(Pixel(header.x + header.w - 12, header.y + header.h / 2 - 5), widgets::kIndigo * 0.22 + bg * 0.78));
  // The global eye is open: its pupil is drawn.
  const auto eye = Rect(CFG_GLOBAL_EYE);
  EXPECT_TRUE(Near(Pixel(eye.x + eye.w / 2, eye.y + eye.h / 2), bg * 0.06 + text * 0.94));

  Float l3 = 0;
  ASSERT_TRUE(panel.GetFloat(1144, l3));
  EXPECT_DOUBLE_EQ(l3, 12.0);
  // The value is put straight into the field, with no click or key, so it has to be collected from
  // there before the rows are rebuilt.
  panel.SetFloat(1144, 33.0);  // what the user left in the field

  struct Step {
    Int32 type;
    bool l2, l3, rotation;
  } steps[] = {{1, true, false, true}, {0, false, false, false}, {2, true, true, true}};
  // Type 1 takes L3 away, type 0 takes all three rows and type 2 brings them back. GetFloat fails
  // for a field that is not in the layout, so its result tells whether the row exists.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.type);
    Choose(CFG_OPTICS_TYPE, s.type);
    Float f = 0;
    EXPECT_EQ(panel.GetFloat(1143, f), s.l2);
    EXPECT_EQ(panel.GetFloat(1144, f), s.l3);
    EXPECT_EQ(panel.GetFloat(1145, f), s.rotation);
    EXPECT_TRUE(panel.GetFloat(1133, f));
  }
  ASSERT_TRUE(panel.GetFloat(1144, l3));
  EXPECT_DOUBLE_EQ(l3, 33.0);
  // Back at the projector's type, only L3 differs.
  EXPECT_EQ(ApplyText(), "Apply (1)");
  // The snapshot kept 33 while the row was gone; had the rebuild read the projector again, it
  // would be 12.
  EXPECT_DOUBLE_EQ(panel.Current().floats.at(1144), 33.0);
}

TEST_F(ConfigPanel, HiddenEyesAndATypedValueArePendingAndApplyWritesThemAsOneUndoStep) {
  BaseObject* op = AddCustomProjector("Booth");
  // A copy, not a pointer, since Apply changes the projector's container and the values before it
  // are needed after the undo.
  const BaseContainer before = *op->GetDataInstance();
  doc->SetActiveObject(op);
  ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
  ProjectorQuickConfigDialog& panel = Panel();

  for (Int32 eye : {1301, 1302, 1303}) ClickEye(eye);
  // The group and global eyes are derived from the single ones: hidden body eyes turn off the
  // body's master and the global one, while the matrix group is untouched.
  EXPECT_FALSE(panel.EyeState(EYE_GROUP_BODY));
  EXPECT_FALSE(panel.EyeState(EYE_GLOBAL));
  EXPECT_TRUE(panel.EyeState(EYE_GROUP_MATRIX));
  TypeNumber(1121, "3840");
  // Three eyes and one number. The two masters that changed along with them are not counted.
  EXPECT_EQ(ApplyText(), "Apply (4)");
  Save("config_panel_pending.png");
  // A hidden eye shows a lowered lid and no pupil.
  const auto closed = Rect(EyeGadget(1301));
  // An open eye has its pupil at the centre. Here the centre must be plain background, and the lid
  // lies 5 pixels below it.
  const int cx = closed.x + closed.w / 2, cy = closed.y + closed.h / 2;
  EXPECT_TRUE(Near(Pixel(cx, cy + 5), bg * 0.68 + text * 0.32));
  EXPECT_EQ(Pixel(cx, cy), Hex(bg));

  hosttest::QueueQuestionAnswer(false);
  ASSERT_TRUE(ClickGadget(CFG_CLOSE));
  EXPECT_TRUE(panel.IsOpen());
  EXPECT_EQ(hosttest::Questions().back().text, "Close without applying 4 changes?");
  // Eyes are listed by number, values with the projector's one before the bar and the panel's one
  // after it.
  EXPECT_EQ(LastConsoleLine("[BW] pending:"), "[BW] pending: eye:1301 eye:1302 eye:1303 int:1121[1920|3840]");

  // Showing an eye again takes its change back; the group master then shows all of them.
  ClickEye(1301);
  EXPECT_EQ(ApplyText(), "Apply (3)");
  ClickEye(EYE_GROUP_BODY);
  // Eyes 1302 and 1303 are back at what the projector holds, which leaves the typed width. Hiding
  // 1302 once more makes it two.
  EXPECT_EQ(ApplyText(), "Apply (1)");
  ClickEye(1302);
  EXPECT_EQ(ApplyText(), "Apply (2)");

  const Int32 steps = doc->GetUndoStepCount();
  ASSERT_TRUE(ClickGadget(CFG_APPLY));
  const BaseContainer* bc = op->GetDataInstance();
  EXPECT_EQ(bc->GetInt32(PROJ_RES_X), 3840);
  // The bits 16, 32 and 64 belong to the eyes 1301, 1302 and 1303. Only 1302 is still hidden, so
  // just 32 is missing: 16 + 64 = 80.
  EXPECT_EQ(bc->GetInt32(PROJ_CUSTOM_FIELD_MASK) & (16 | 32 | 64), 16 | 64);
  // The body width was shown but not edited, so Apply must leave it at its old value.
  EXPECT_DOUBLE_EQ(bc->GetFloat(PROJ_BODY_WIDTH), before.GetFloat(PROJ_BODY_WIDTH));
  EXPECT_EQ(ApplyText(), "Apply");
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(op->GetDataInstance()->GetInt32(PROJ_RES_X), before.GetInt32(PROJ_RES_X));
  EXPECT_EQ(op->GetDataInstance()->GetInt32(PROJ_CUSTOM_FIELD_MASK), before.GetInt32(PROJ_CUSTOM_FIELD_MASK));
  EXPECT_DOUBLE_EQ(op->GetDataInstance()->GetFloat(PROJ_BODY_WIDTH), before.GetFloat(PROJ_BODY_WIDTH));
}

TEST_F(ConfigPanel, CloseAsksOnlyWithPendingChangesInTheRightNumber) {
  struct Case {
    int hidden;
    bool answer;
    const char* question;  // null: none asked
    bool openAfter;
  } cases[] = {
      {0, false, nullptr, false},
      {1, true, "Close without applying 1 change?", false},
      {2, false, "Close without applying 2 changes?", true},
  };
  BaseObject* op = AddCustomProjector("Booth");
  doc->SetActiveObject(op);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden);
    // The first case queues an answer that no question takes. Cleared here, it cannot answer the
    // next case, and the questions are counted from zero again.
    hosttest::ClearModalServices();
    ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
    const Int32 eyes[] = {1304, 1305};
    for (int i = 0; i < c.hidden; ++i) ClickEye(eyes[i]);
    hosttest::QueueQuestionAnswer(c.answer);
    ASSERT_TRUE(ClickGadget(CFG_CLOSE));
    if (c.question) {
      ASSERT_EQ(hosttest::Questions().size(), 1u);
      EXPECT_EQ(hosttest::Questions()[0].text, c.question);
    } else {
      EXPECT_TRUE(hosttest::Questions().empty());
    }
    // An answer of No keeps the panel open. The other cases close it, one by a Yes and one because
    // there was nothing to ask.
    EXPECT_EQ(Panel().IsOpen(), c.openAfter);
    // Closed by its frame the panel asks nothing and keeps what is pending for the
    // same projector; answered Yes, the edits are gone.
    if (c.openAfter) {
      // This closes the dialog directly, not through the Close button, so no question is asked and
      // the edits are not dropped.
      Panel().Close();
      ASSERT_TRUE(OpenProjectorQuickConfigDialog(op));
      EXPECT_EQ(ApplyText(), "Apply (2)");
      Panel().Close();
    }
  }
  // The two hidden eyes of the last case are still pending after two such closings. Only the Yes
  // below discards them.
  ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
  EXPECT_EQ(ApplyText(), "Apply (2)");
  hosttest::QueueQuestionAnswer(true);
  ASSERT_TRUE(ClickGadget(CFG_CLOSE));
  ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
  EXPECT_EQ(ApplyText(), "Apply");
  for (Int32 eye : {1304, 1305}) EXPECT_TRUE(Panel().EyeState(eye));
}

TEST_F(ConfigPanel, AnotherProjectorsButtonRebindsAndDropsEditsWithoutAsking) {
  BaseObject* a = AddCustomProjector("A");
  BaseObject* b = AddCatalogueProjector("B", 1, 1);
  PressConfigButton(a);
  ProjectorQuickConfigDialog& panel = Panel();
  ClickEye(1301);
  EXPECT_EQ(ApplyText(), "Apply (1)");
  // The same projector's button again must not read its values anew, since that would drop the
  // hidden eye.
  PressConfigButton(a);
  EXPECT_EQ(ApplyText(), "Apply (1)");
  PressConfigButton(b);
  EXPECT_EQ(panel.BoundProjector(), b);
  EXPECT_FALSE(panel.CustomMode());  // the custom content and its eyes went, the catalogue's came
  EXPECT_EQ(panel.Header().name.GetUtf8(), "B");
  EXPECT_EQ(ApplyText(), "Apply");
  // The eye was hidden for A alone. Showing again, it proves that the edit was dropped and not
  // carried over to B.
  EXPECT_TRUE(panel.EyeState(1301));
  EXPECT_TRUE(hosttest::Questions().empty());

  // The next change event binds the document's active object, here none.
  doc->SetActiveObject(nullptr);
  // EventAdd only announces the change; the panel rebinds when the main thread's queue is worked
  // off on the next line.
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(panel.BoundProjector(), nullptr);
  EXPECT_FALSE(panel.Header().hasProjector);
  EXPECT_FALSE(panel.IsEnabled(CFG_APPLY));
  Save("config_panel_unbound.png");
  const auto header = Rect(CFG_HEADER);
  EXPECT_TRUE(Near(Pixel(header.x + 16, header.y + header.h / 2), bg * 0.38 + text * 0.62));  // the unlit mark

  // Selecting a projector rebinds at once.
  doc->SetActiveObject(a);
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(panel.BoundProjector(), a);
}

TEST_F(ConfigPanel, SwitchingModesKeepsEveryEditAndTheBrandList) {
  BaseObject* op = AddCatalogueProjector("Hall left", 2, 6);
  doc->SetActiveObject(op);
  ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
  ProjectorQuickConfigDialog& panel = Panel();
  // Eye 1022 belongs to the catalogue content and 1301, below, to the custom content. One edit on
  // each side shows that a switch keeps both.
  ClickEye(1022);
  Choose(CFG_TYPE, 1);
  ASSERT_TRUE(panel.CustomMode());
  ClickEye(1301);
  TypeNumber(1112, "44");
  Choose(CFG_TYPE, 0);
  ASSERT_FALSE(panel.CustomMode());
  EXPECT_EQ(panel.Picker().selectedModelId, 6);
  // The lists are built anew on the way back, so the series row has to be found again from model
  // 6.
  EXPECT_EQ(panel.Picker().groups[size_t(panel.Picker().selectedGroup)].shortName, "Install");
  EXPECT_FALSE(panel.EyeState(1022));
  Choose(CFG_TYPE, 1);
  EXPECT_FALSE(panel.EyeState(1301));
  Float width = 0;
  ASSERT_TRUE(panel.GetFloat(1112, width));
  EXPECT_DOUBLE_EQ(width, 44.0);
  // Type, two eyes and the width.
  EXPECT_EQ(ApplyText(), "Apply (4)");
  Choose(CFG_TYPE, 0);
  // The type is back at the projector's own and the custom width no longer counts, so 4 - 2 = 2.
  // Both eyes still count, because eyes of either content are written in both modes.
  EXPECT_EQ(ApplyText(), "Apply (2)");
  Save("config_panel_switched.png");
  // Brands in byte order; a list closed without a choice changes nothing.
  ASSERT_TRUE(ClickGadget(CFG_BRAND));
  const auto lists = hosttest::ShownComboLists();
  ASSERT_FALSE(lists.empty());
  // Each entry is the brand's id and its name. The order follows the names, which puts id 4 second
  // and id 2 last.
  EXPECT_EQ(lists.back(), (std::vector<std::string>{"1 Aurelon", "4 Kaspen", "3 Norhaven", "2 Veltrix"}));
  EXPECT_EQ(panel.Current().IntOf(CFG_BRAND), 2);
}

TEST_F(ConfigPanel, BrandsListInByteOrderAndUnratedModelsComeLast) {
  // The brands are added to a copy in the scratch folder, so the catalogue that other tests read
  // stays as it is.
  const fs::path copy = folder.path() / "brands.db";
  fs::copy_file(fs::path(BW_DEV_DB_DIR) / "projectors.db", copy, fs::copy_options::overwrite_existing);
  int beta = 0, alpha = 0, rated = 0, ansi = 0, unrated = 0, nameless = 0;
  {
    // The writer lives in its own block and is closed at its end, before the panel opens the same
    // file.
    kestrune::ProjectorDatabaseWriter writer(copy);
    std::string error;
    ASSERT_TRUE(writer.Open(&error)) << error;
    beta = writer.AddBrand("Beta");
    alpha = writer.AddBrand("alpha");
    // Adds a model without series and returns its new id. A rating of -1 stands for a missing one.
    auto model = [&](const char* label, const char* ref, int brand, double iso, double ansiLumens) {
      kestrune::ProjectorRecord r;
      r.Label = label;
      r.Ref = ref;
      r.IdBrand = brand;
      r.LumensNormalISO = iso;
      r.LumensNormalANSI = ansiLumens;
      return writer.AddProjector(r, &error);
    };
    unrated = model("Zeta", "", beta, -1, -1);
    rated = model("Omega", "", beta, 4000, -1);
    ansi = model("Kappa", "", beta, -1, 6000);
    nameless = model("", "", beta, -1, -1);
    ASSERT_GT(model("Solo", "", alpha, 1000, -1), 0) << error;
    writer.Close();
  }
  // The path is set before the reset, so the next use of the shared database opens the copy and
  // not the catalogue already loaded.
  detail::SetDevelopmentCandidates({copy});
  detail::ResetSharedDatabase();
  BaseObject* op = AddCatalogueProjector("Hall left", beta, rated);
  doc->SetActiveObject(op);
  ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
  ASSERT_TRUE(ClickGadget(CFG_BRAND));  // looked at, closed without a choice
  const auto lists = hosttest::ShownComboLists();
  ASSERT_FALSE(lists.empty());
  const auto& brands = lists.back();
  auto at = [&](const std::string& label) {
    // Entries have the form "id name", so the name begins after the first space. The position is
    // returned as an int to leave room for -1, not found.
    for (size_t i = 0; i < brands.size(); ++i)
      if (brands[i].substr(brands[i].find(' ') + 1) == label) return int(i);
    return -1;
  };
  ASSERT_GE(at("alpha"), 0);
  EXPECT_LT(at("Beta"), at("alpha"));  // upper case before lower case
  EXPECT_LT(at("Veltrix"), at("alpha"));

  // Models without series are rows of their own, counted as no series; models go by
  // their rating, ANSI standing in, the unrated last by label.
  const PickerData& picker = Panel().Picker();
  std::vector<std::string> rows;
  for (const auto& g : picker.groups) rows.push_back(g.shortName);
  EXPECT_EQ(rows, (std::vector<std::string>{"All", "Kappa", "Omega", "Projector", "Zeta"}));
  EXPECT_EQ(picker.SeriesCount(), 0);
  std::vector<Int32> order;
  std::vector<std::string> labels;
  for (const auto& item : picker.items) {
    order.push_back(item.id);
    labels.push_back(item.label);
  }
  // Kappa's 6000 ANSI comes before Omega's 4000 ISO. The two unrated models follow by label, where
  // the nameless one takes part as "Projector" and so stands before "Zeta".
  EXPECT_EQ(order, (std::vector<Int32>{ansi, rated, nameless, unrated}));
  EXPECT_EQ(labels[2], "Projector");
  hosttest::ComposeWindow(Panel());
  Save("config_panel_no_series.png");
  // A brand with a single model shows no series rows either, and picks it.
  Choose(CFG_BRAND, alpha);
  EXPECT_TRUE(Panel().Picker().groups.empty());
  EXPECT_EQ(Panel().Picker().items.size(), 1u);
  // With one model there is nothing to group, yet it is chosen: the snapshot holds its id although
  // no row was clicked.
  EXPECT_NE(Panel().Current().IntOf(CFG_MODEL), 0);
}

TEST_F(ConfigPanel, AFreedProjectorLeavesThePanelUnboundAndIsNeverTouched) {
  BaseObject* op = AddCustomProjector("Gone");
  PressConfigButton(op);
  ClickEye(1301);
  // Closed like this the panel would keep the edit for its projector, so the projector is freed
  // while a change is pending.
  Panel().Close();
  // The object is taken out of the document first, so the document does not go on holding a freed
  // object.
  op->Remove();
  BaseObject::Free(op);
  // Nothing selected: the panel opens on nothing, the dropped edits with it.
  ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
  EXPECT_EQ(Panel().BoundProjector(), nullptr);
  EXPECT_FALSE(Panel().Header().hasProjector);
  // The hidden eye went with its projector; shown again, it leaves nothing pending, and Close asks
  // no question.
  EXPECT_TRUE(Panel().EyeState(1301));
  ASSERT_TRUE(ClickGadget(CFG_CLOSE));
  EXPECT_TRUE(hosttest::Questions().empty());
}

TEST_F(ConfigPanel, TwoSelectedProjectorsBothReceiveThePanelsValues) {
  BaseObject* a = AddCustomProjector("A");
  BaseObject* b = AddCustomProjector("B");
  // Different widths make it visible which projector's value ended up in both.
  a->GetDataInstance()->SetFloat(PROJ_BODY_WIDTH, 61.0);
  b->GetDataInstance()->SetFloat(PROJ_BODY_WIDTH, 52.0);
  doc->SetActiveObject(a);
  doc->SetActiveObject(b, SELECTION_ADD);
  ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
  ProjectorQuickConfigDialog& panel = Panel();
  EXPECT_EQ(panel.Header().selectionCount, 2);
  EXPECT_EQ(ApplyText(), "Apply");
  // Nothing is pending, but with two projectors selected Apply still has work: it gives the bound
  // one's values to the other.
  EXPECT_TRUE(panel.IsEnabled(CFG_APPLY));
  Save("config_panel_two_selected.png");
  const Int32 steps = doc->GetUndoStepCount();
  ASSERT_TRUE(ClickGadget(CFG_APPLY));
  // Both now hold the bound projector's values.
  ASSERT_NE(panel.BoundProjector(), nullptr);
  // Either of the two may be the bound one, so the expected width is taken from whichever the
  // panel reports.
  const double bound = panel.BoundProjector() == a ? 61.0 : 52.0;
  EXPECT_DOUBLE_EQ(a->GetDataInstance()->GetFloat(PROJ_BODY_WIDTH), bound);
  EXPECT_DOUBLE_EQ(b->GetDataInstance()->GetFloat(PROJ_BODY_WIDTH), bound);
  // One step covers both projectors, so the single undo below restores 61 and 52 together.
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_DOUBLE_EQ(a->GetDataInstance()->GetFloat(PROJ_BODY_WIDTH), 61.0);
  EXPECT_DOUBLE_EQ(b->GetDataInstance()->GetFloat(PROJ_BODY_WIDTH), 52.0);
}

TEST_F(ConfigPanel, ASavedLayoutReopensThePanelOnTheSelection) {
  BaseObject* op = AddCatalogueProjector("Hall left", 3, 11);
  doc->SetActiveObject(op);
  ASSERT_TRUE(RestoreCommandLayout(ID_PROJECTOR_CONFIG_COMMAND, nullptr));
  ASSERT_TRUE(Panel().IsOpen());
  EXPECT_EQ(Panel().BoundProjector(), op);
  EXPECT_EQ(Panel().Picker().groups[size_t(Panel().Picker().selectedGroup)].name, "Meridian");
  // Restoring once more succeeds without opening a second dialog.
  EXPECT_TRUE(RestoreCommandLayout(ID_PROJECTOR_CONFIG_COMMAND, nullptr));
  EXPECT_EQ(hosttest::OpenDialogs().size(), 1u);
}

TEST_F(ConfigPanel, CommandsBeforeTheValuesAreShownDoNothing) {
  BaseObject* op = AddCustomProjector("Booth");
  ProjectorQuickConfigDialog& panel = Panel();
  // Bound without being opened, the panel has no fields to show the values in yet and reports
  // itself as busy.
  panel.Bind(op);
  ASSERT_TRUE(panel.Busy());
  BaseContainer msg;
  // Both commands return true although nothing is done: no undo step, no question. Acting now
  // would mean working with values that were never shown.
  EXPECT_TRUE(panel.Command(CFG_APPLY, msg));
  EXPECT_TRUE(panel.Command(CFG_CLOSE, msg));
  EXPECT_EQ(doc->GetUndoStepCount(), 0);
  EXPECT_TRUE(hosttest::Questions().empty());
  EXPECT_FALSE(panel.IsOpen());
}

TEST_F(ConfigPanel, UnboundItKeepsNothingOfTheProjectorBoundBefore) {
  BaseObject* custom = AddCustomProjector("Booth");
  custom->GetDataInstance()->SetFloat(PROJ_BODY_WIDTH, 61.0);
  // The custom projector gets a brand and a model as well, so both rounds begin with model 2 in
  // the snapshot and the same checks fit each.
  custom->GetDataInstance()->SetInt32(PROJ_BRAND_ID, 1);
  custom->GetDataInstance()->SetInt32(PROJ_MODEL_ID, 2);
  BaseObject* catalogue = AddCatalogueProjector("Hall left", 1, 2);
  for (BaseObject* op : {custom, catalogue}) {
    SCOPED_TRACE(op->GetName().GetUtf8());
    doc->SetActiveObject(op);
    ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
    ProjectorQuickConfigDialog& panel = Panel();
    ASSERT_EQ(panel.BoundProjector(), op);
    ASSERT_EQ(panel.Current().IntOf(CFG_MODEL), 2);

    doc->SetActiveObject(nullptr);
    EventAdd();
    hosttest::PumpMainThread();
    ASSERT_EQ(panel.BoundProjector(), nullptr);
    EXPECT_FALSE(panel.CustomMode());
    EXPECT_EQ(panel.Current().IntOf(CFG_BRAND), 0);
    EXPECT_EQ(panel.Current().IntOf(CFG_MODEL), 0);
    // Starts at -1, so the 0 expected below must come from the combo box itself and not from this
    // variable.
    Int32 brand = -1;
    ASSERT_TRUE(panel.GetInt32(CFG_BRAND, brand));
    EXPECT_EQ(brand, 0);
    EXPECT_TRUE(panel.Picker().items.empty());
    EXPECT_FALSE(panel.SpecCard().hasModel);
    EXPECT_TRUE(panel.SpecCard().cells.empty());
    // Each number must be back at its table default. Looking only at the fields this test set
    // would miss others left over.
    for (const PanelWidgetRow& row : kCustomWidgets) {
      if (row.kind == PANEL_KIND_FLOAT) {
        EXPECT_EQ(panel.Current().FloatOf(row), row.floatDefault) << row.widget;
      }
      if (row.kind == PANEL_KIND_INT) {
        EXPECT_EQ(panel.Current().IntOf(row), row.intDefault) << row.widget;
      }
    }
    // The custom content shows the table's defaults, not the custom projector's body.
    Choose(CFG_TYPE, 1);
    Float width = 0;
    ASSERT_TRUE(panel.GetFloat(1112, width));
    // 30 is the table's width. A value of 61 would be left over from the custom projector.
    EXPECT_EQ(width, 30.0);
    // Closed at the end of each round, so the second projector is bound by a fresh opening.
    Panel().Close();
  }
}

TEST_F(ConfigPanel, AModelStoredWithoutItsBrandShowsTheBrandOfItsRecord) {
  BaseObject* op = AddCatalogueProjector("No brand", 0, 2);
  // The helper stored brand 0; removing the entry makes the brand absent and not merely zero.
  op->GetDataInstance()->RemoveData(PROJ_BRAND_ID);
  doc->SetActiveObject(op);
  ASSERT_TRUE(OpenProjectorQuickConfigDialog(nullptr));
  ProjectorQuickConfigDialog& panel = Panel();
  // The record of model 2 names brand 1. The panel takes it into its snapshot, and the combo box
  // and the lists follow.
  EXPECT_EQ(panel.Current().IntOf(CFG_BRAND), 1);
  Int32 brand = 0;
  ASSERT_TRUE(panel.GetInt32(CFG_BRAND, brand));
  EXPECT_EQ(brand, 1);
  EXPECT_FALSE(panel.Picker().items.empty());
  EXPECT_EQ(panel.Picker().selectedModelId, 2);
  EXPECT_EQ(panel.Picker().groups[size_t(panel.Picker().selectedGroup)].name, "Lumora");
  ASSERT_TRUE(panel.SpecCard().hasModel);
  EXPECT_EQ(ApplyText(), "Apply") << "what the panel found is no change of the user's";
}

} // namespace
