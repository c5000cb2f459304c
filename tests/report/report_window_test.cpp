// The "Installation Report" window on the demo hall: what it shows, autosave, following
// the active document, the editor's commands, rendering on the timer, the PDF export, the
// report area's input, and the in-window self-test run to its end.
#include "plugin_fixture.h"

#include "host_testing_dialogs.h"
#include "host_testing_render.h"
#include "host_testing_view.h"
#include "host_testing_window.h"
#include "report/report_builder_window.h"
#include "report/report_cache_pictures.h"
#include "report/report_frame_render.h"
#include "report/report_scene.h"
#include "report/report_selftest.h"
#include "report/report_storage.h"

#include <cinema/dialogs.h>
#include <cinema/documentio.h>

#include <fstream>
#include <stdexcept>
#include <sstream>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kOut = fs::path(BW_TEST_OUTPUT_DIR) / "report_window";

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Rgb8 {
  int r = 0, g = 0, b = 0;
  bool operator==(Rgb8 const&) const = default;
};
std::ostream& operator<<(std::ostream& os, Rgb8 const& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }
Rgb8 Of(UInt32 px) { return {int(px >> 16) & 255, int(px >> 8) & 255, int(px) & 255}; }
Rgb8 Of(maxon::Vec3 const& c) {
  auto ch = [](double v) { return std::clamp(int(v * 255.0 + 0.5), 0, 255); };
  return {ch(c.x), ch(c.y), ch(c.z)};
}

class ReportWindow : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), fs::path(BW_DEV_DB_DIR) / "projectors.db");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RegisterReportBuilderCommand());
    hosttest::ResetTheme();
    ClearRecords();
    fs::create_directories(kOut);
    String error;
    doc = bwtest::LoadDemoHall(&error);
    ASSERT_NE(doc, nullptr) << error.ToStdString();
    // The hall without the report it keeps, unless the test is about that report: the
    // window's own behaviour is tested from the default report.
    if (!KeepTheHallsReport()) doc->GetDataInstance()->RemoveData(kRbStorageId);
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    hosttest::PumpMainThread();
  }
  void TearDown() override {
    for (GeDialog* d : hosttest::OpenDialogs()) d->Close();
    hosttest::PumpMainThread();
    hosttest::ScriptInput({});
    hosttest::FreeAllDocuments();
    ClearRecords();
    hosttest::ResetRegistrations();
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  virtual bool KeepTheHallsReport() const { return false; }
  static void ClearRecords() {
    hosttest::ClearModalServices();
    hosttest::ClearPopups();
    hosttest::ClearStatusTexts();
    hosttest::ClearMessageDialogs();
    hosttest::ClearFileSelects();
    hosttest::ClearExecutedFiles();
  }

  // Runs the command as the user does and answers the window it opened.
  ReportBuilderDialog& Open() {
    EXPECT_TRUE(CallCommand(ID_REPORT_BUILDER_COMMAND));
    for (GeDialog* d : hosttest::OpenDialogs())
      if (auto* w = dynamic_cast<ReportBuilderDialog*>(d)) {
        hosttest::ComposeWindow(*w);  // the editor's hits are where it painted them
        return *(window = w);
      }
    throw std::runtime_error("the command opened no report window");
  }

  // Timer ticks of the host's clock.
  static void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      hosttest::AdvanceClock(kRbTimerMs);
      hosttest::PumpMainThread();
    }
  }

  hosttest::Rect AreaRect() const { return hosttest::GadgetRect(*window, kRbAreaGadget); }

  // Clicks the centre of the editor's n-th hit of the action, in window coordinates.
  void ClickAction(const std::string& action, int n = 0) {
    hosttest::ComposeWindow(*window);
    double x = 0, y = 0;
    ASSERT_TRUE(window->area.editor.ActionCenter(action, n, x, y)) << action;
    const hosttest::Rect r = AreaRect();
    hosttest::Click(*window, r.x + int(x), r.y + int(y));
  }

  // Starts editing the report's title and types text at its end.
  void TypeIntoTitle(const std::string& text) {
    ClickAction("field_title");
    ASSERT_EQ(window->area.editor.Fields().editing.field, 1);
    hosttest::Key(*window, KEY_END);
    hosttest::Type(*window, text);
  }

  static std::string StoredTitle(BaseDocument* d) {
    RbReport stored;
    return RbLoadReport(d, stored) ? stored.meta.title : std::string("(none)");
  }

  UInt32 DataDirt() const { return doc->GetDirty(DIRTYFLAGS::DATA); }

  std::string SaveWindow(const std::string& name) {
    const std::string path = (kOut / name).string();
    EXPECT_TRUE(hosttest::SaveWindow(*window, path));
    return path;
  }

  bwtest::ScratchFolder folder{"report_window"};
  BaseDocument* doc = nullptr;
  ReportBuilderDialog* window = nullptr;
};

// The demo hall as saved: the window shows the report written for it, and showing it
// changes nothing in the document.
class ReportWindowOnTheSavedHall : public ReportWindow {
protected:
  bool KeepTheHallsReport() const override { return true; }
};

TEST_F(ReportWindowOnTheSavedHall, OpensWithTheReportTheHallKeeps) {
  RbReport stored;
  ASSERT_TRUE(RbLoadReport(doc, stored));
  ReportBuilderDialog& w = Open();
  ASSERT_TRUE(w.IsOpen());
  EXPECT_EQ(w.report, stored);
  EXPECT_EQ(w.report.meta.title, "Demo Hall \u2014 Front and Side Wall Projection");
  EXPECT_EQ(w.report.sections.size(), 5u);
  EXPECT_FALSE(w.pages.empty());
  Tick(30);
  EXPECT_FALSE(w.dirty);
  EXPECT_FALSE(doc->GetChanged());
}

TEST_F(ReportWindow, OpensOnAHallWithoutAReportWithTheDefaultReport) {
  EXPECT_EQ(StoredTitle(doc), "(none)");
  ReportBuilderDialog& w = Open();
  ASSERT_TRUE(w.IsOpen());
  EXPECT_EQ(hosttest::WindowTitle(w), "Installation Report");
  EXPECT_EQ(w.document, doc);
  EXPECT_EQ(w.report, RbDefaultReport(w.scene));
  EXPECT_EQ(w.report.meta.title, "Untitled installation report");
  EXPECT_EQ(w.scene.documentName, "demo_hall.bws");
  EXPECT_EQ(w.scene.projectors.size(), 4u);
  EXPECT_FALSE(w.pages.empty());
  Tick(30);
  // Showing is not editing: nothing was written into the document.
  EXPECT_FALSE(w.dirty);
  EXPECT_FALSE(doc->GetChanged());
  EXPECT_EQ(StoredTitle(doc), "(none)");

  // The user area fills the window at the size the command asked for.
  const hosttest::Rect win = hosttest::WindowRect(w), area = AreaRect();
  SaveWindow("window-default.png");
  EXPECT_EQ(win.w, 1320);
  EXPECT_EQ(win.h, 880);
  ASSERT_TRUE(area.visible);
  EXPECT_GE(area.w, win.w - 16);
  EXPECT_GE(area.h, win.h - 16);
  EXPECT_EQ(w.area.GetWidth(), area.w);
  EXPECT_DOUBLE_EQ(w.area.uiScale, 1.0);  // the host's body font draws a 7-pixel "0"

  // The top bar's buttons where the editor put them, the page of paper under the title,
  // the window's dark background beside the sheet.
  const report::EditorColours dark = report::DarkColours();
  double x = 0, y = 0;
  for (const char* action : {"demo", "reload", "render_all", "export"}) {
    ASSERT_TRUE(w.area.editor.ActionCenter(action, 0, x, y)) << action;
    EXPECT_LT(y, 60.0) << action;
  }
  ASSERT_TRUE(w.area.editor.ActionCenter("field_title", 0, x, y));
  const int paperX = area.x + int(x), paperY = area.y + int(y);
  EXPECT_GT(y, 60.0);
  // Somewhere along the title's row the paper shows.
  bool paper = false;
  for (int dx = -200; dx <= 200 && !paper; dx += 4)
    paper = Of(hosttest::WindowPixel(w, paperX + dx, paperY - 14)) == Of(kPaper);
  EXPECT_TRUE(paper);
  EXPECT_EQ(Of(hosttest::WindowPixel(w, area.x + 3, area.y + area.h - 3)), Of(dark.well))
      << "the well below the sheet";
}

TEST_F(ReportWindow, AutosaveWritesOnceAfterTheLastEditAndMarksTheDocument) {
  ReportBuilderDialog& w = Open();
  Tick(2);
  TypeIntoTitle(" A");
  // Keys 300 ms apart: the typing pauses never long enough for a save.
  for (const char* key : {"B", "C", "D"}) {
    Tick(7);
    hosttest::Type(w, key);
  }
  EXPECT_TRUE(w.dirty);
  EXPECT_EQ(StoredTitle(doc), "(none)");
  const UInt32 before = DataDirt();
  EXPECT_FALSE(doc->GetChanged());
  // Layout follows 80-120 ms after the last key, the save 700-740 ms after it.
  Tick(3);
  EXPECT_FALSE(w.relayoutPending);
  Tick(13);  // 640 ms
  EXPECT_TRUE(w.dirty);
  EXPECT_EQ(StoredTitle(doc), "(none)");
  EXPECT_EQ(DataDirt(), before);
  Tick(3);  // 760 ms
  EXPECT_FALSE(w.dirty);
  EXPECT_TRUE(doc->GetChanged());
  // The title is still being edited: the stored report has what the field holds.
  EXPECT_EQ(w.area.editor.Fields().editing.field, 1);
  EXPECT_EQ(StoredTitle(doc), "Untitled installation report ABCD");
  const UInt32 once = DataDirt();
  EXPECT_GT(once, before);
  Tick(50);
  EXPECT_EQ(DataDirt(), once) << "written once, not again while nothing changes";
}

TEST_F(ReportWindow, ASwitchOfTheActiveDocumentSavesIntoThePreviousOne) {
  ReportBuilderDialog& w = Open();
  w.report.meta.title = "Hall plan";
  w.EditorChanged(-1);
  Tick(2);  // well before the autosave
  EXPECT_EQ(StoredTitle(doc), "(none)");

  BaseDocument* other = BaseDocument::Alloc();
  other->SetDocumentName(Filename("second.c4d"));
  RbReport second = RbDefaultReport({});
  second.meta.title = "Second plan";
  RbSaveReport(other, second);
  InsertBaseDocument(other);
  SetActiveDocument(other);
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(StoredTitle(doc), "Hall plan");
  EXPECT_EQ(w.document, other);
  EXPECT_EQ(w.report.meta.title, "Second plan");
  EXPECT_EQ(w.scene.documentName, "second.c4d");
  EXPECT_FALSE(w.dirty);

  // Back again: the first document's report comes back from the document.
  SetActiveDocument(doc);
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(w.document, doc);
  EXPECT_EQ(w.report.meta.title, "Hall plan");
  EXPECT_EQ(StoredTitle(other), "Second plan");
}

// The window's document is closed, and new documents may take its address: the edits
// go to none of them, and the user is told they were dropped.
TEST_F(ReportWindow, EditsOfAClosedDocumentAreDroppedWithANotice) {
  BaseDocument* keep = BaseDocument::Alloc();
  InsertBaseDocument(keep);
  ReportBuilderDialog& w = Open();
  w.report.meta.title = "Lost plan";
  w.EditorChanged(-1);
  const void* address = doc;
  KillDocument(doc);
  std::vector<BaseDocument*> successors;
  for (int i = 0; i < 16; ++i) {
    successors.push_back(BaseDocument::Alloc());
    InsertBaseDocument(successors.back());
    if (successors.back() == address) break;
  }
  EXPECT_FALSE(w.DocumentOpen());
  Tick(20);
  EXPECT_FALSE(w.dirty);
  for (BaseDocument* d : successors) EXPECT_EQ(StoredTitle(d), "(none)");
  EXPECT_EQ(StoredTitle(keep), "(none)");
  EXPECT_EQ(hosttest::CurrentStatusText(),
            "Installation report: the report's document was closed, so its last edits were not saved.");
  doc = nullptr;
}

TEST_F(ReportWindow, ClosingWhileEditingCommitsAndSavesAtOnce) {
  ReportBuilderDialog& w = Open();
  TypeIntoTitle(" (draft)");
  EXPECT_TRUE(w.dirty);
  EXPECT_EQ(StoredTitle(doc), "(none)");
  EXPECT_TRUE(w.Close());
  EXPECT_FALSE(w.IsOpen());
  EXPECT_EQ(w.area.editor.Fields().editing.field, 0);
  EXPECT_EQ(StoredTitle(doc), "Untitled installation report (draft)");
  EXPECT_TRUE(doc->GetChanged());
  // Reopened, the window reads it back from the document.
  Open();
  EXPECT_EQ(window, &w);
  EXPECT_EQ(w.report.meta.title, "Untitled installation report (draft)");
}

TEST_F(ReportWindow, DemoAsksOnlyWhenItWouldReplaceSections) {
  ReportBuilderDialog& w = Open();
  ASSERT_TRUE(w.report.sections.empty());
  // No sections: the top bar's Demo replaces the report without a question.
  ClickAction("demo");
  EXPECT_TRUE(hosttest::Questions().empty());
  EXPECT_EQ(w.report.meta.title, RbDemoReport(w.scene).meta.title);
  EXPECT_EQ(w.report.sections.size(), 5u);
  EXPECT_TRUE(w.dirty);
  Tick(19);
  EXPECT_EQ(StoredTitle(doc), RbDemoReport(w.scene).meta.title);

  // With sections it asks; No keeps the report as it is.
  w.report.sections.pop_back();
  const RbReport edited = w.report;
  hosttest::QueueQuestionAnswer(false);
  w.EditorCommand(RbCommand::Demo, 0);
  ASSERT_EQ(hosttest::Questions().size(), 1u);
  EXPECT_EQ(hosttest::Questions()[0].text, "Replace the report with the demo content?");
  EXPECT_EQ(w.report, edited);
  EXPECT_FALSE(w.dirty);
  hosttest::QueueQuestionAnswer(true);
  w.EditorCommand(RbCommand::Demo, 0);
  EXPECT_EQ(hosttest::Questions().size(), 2u);
  EXPECT_EQ(w.report.sections.size(), 5u);
  EXPECT_TRUE(w.dirty);
}

TEST_F(ReportWindow, RenderAllQueuesOnlyFrameBlocksAndTheTimerRendersOnePerTick) {
  ReportBuilderDialog& w = Open();
  w.report = RbDemoReport(w.scene);
  RbSection& first = w.report.sections.front();
  first.blocks.push_back(RbMakeBlock(w.report, RbBlockType::AllVps, w.scene));
  for (RbSection& s : w.report.sections)
    for (RbBlock& b : s.blocks) b.quality = RbQuality::Viewport;
  w.EditorChanged(-1);
  Tick(3);

  // RenderBlock with an id no block has queues nothing, but lays out again.
  w.relayoutPending = true;
  w.EditorCommand(RbCommand::RenderBlock, 9999);
  EXPECT_TRUE(w.cache.queue.empty());
  EXPECT_FALSE(w.relayoutPending);

  w.EditorCommand(RbCommand::RenderAll, 0);
  int frames = 0;
  for (const RbSection& s : w.report.sections)
    for (const RbBlock& b : s.blocks) {
      const bool frameBlock = b.type == RbBlockType::RenderFrames || b.type == RbBlockType::AllVps;
      EXPECT_EQ(w.cache.PendingOf(b.id), frameBlock ? RbBlockFrameCount(b, w.scene) : 0) << b.id;
      frames += frameBlock ? RbBlockFrameCount(b, w.scene) : 0;
    }
  ASSERT_EQ(frames, 8);  // the hero's three, the audience view, four projectors
  ASSERT_EQ(int(w.cache.queue.size()), frames);
  // The layout shows the queued frames as queued.
  const auto front = w.cache.queue.front();
  EXPECT_EQ(w.cache.State(front.first, front.second), RbFrameState::Queued);

  hosttest::ClearStatusTexts();
  Tick();
  EXPECT_EQ(int(w.cache.queue.size()), frames - 1);
  EXPECT_NE(w.cache.Get(front.first, front.second), nullptr);
  EXPECT_TRUE(w.renderErrors.empty());
  EXPECT_TRUE(hosttest::StatusSpinning());
  EXPECT_EQ(hosttest::CurrentStatusText(), "Installation report: rendering frames");
  Tick();
  EXPECT_EQ(int(w.cache.queue.size()), frames - 2);
  SaveWindow("window-rendering.png");

  // The document goes: the next tick drops the queue and renders nothing.
  BaseDocument* keep = BaseDocument::Alloc();
  InsertBaseDocument(keep);
  KillDocument(doc);
  Tick();
  EXPECT_TRUE(w.cache.queue.empty());
  EXPECT_TRUE(w.cache.pictures.empty());
  EXPECT_TRUE(w.renderErrors.empty());
}

TEST_F(ReportWindow, AChangedBlockDropsOnlyItsOwnPictures) {
  ReportBuilderDialog& w = Open();
  w.EditorCommand(RbCommand::Demo, 0);
  std::vector<int> frameBlocks;
  for (const RbSection& s : w.report.sections)
    for (const RbBlock& b : s.blocks)
      if (b.type == RbBlockType::RenderFrames) frameBlocks.push_back(b.id);
  ASSERT_EQ(frameBlocks.size(), 2u);
  for (int id : frameBlocks) {
    BaseBitmap* picture = BaseBitmap::Alloc();
    ASSERT_EQ(picture->Init(16, 16), IMAGERESULT::OK);
    w.cache.Store(id, 0, HostPtr<BaseBitmap>(picture), 0);
  }
  Tick(3);
  EXPECT_EQ(w.cache.State(frameBlocks[0], 0), RbFrameState::Ready);
  // A text change keeps every picture; a change of one block drops that block's only.
  w.EditorChanged(-1);
  EXPECT_EQ(w.cache.pictures.size(), 2u);
  w.EditorChanged(frameBlocks[0]);
  EXPECT_EQ(w.cache.Get(frameBlocks[0], 0), nullptr);
  EXPECT_NE(w.cache.Get(frameBlocks[1], 0), nullptr);
  EXPECT_TRUE(w.relayoutPending);
  EXPECT_TRUE(w.dirty);
}

TEST_F(ReportWindow, AFailedFrameLeavesItsReasonOnTheStatusBar) {
  ReportBuilderDialog& w = Open();
  w.report.sections.push_back({});
  RbSection& s = w.report.sections.back();
  s.id = w.report.nextId++;
  RbBlock block = RbMakeBlock(w.report, RbBlockType::RenderFrames, w.scene);
  block.layout = RbLayout::SideBySide;
  block.cameras = {"top", "cam:00000000deadbeef"};
  s.blocks.push_back(block);
  w.EditorChanged(-1);
  w.EditorCommand(RbCommand::RenderBlock, block.id);
  ASSERT_EQ(w.cache.queue.size(), 2u);
  Tick();
  EXPECT_NE(w.cache.Get(block.id, 0), nullptr);
  EXPECT_TRUE(w.renderErrors.empty());
  EXPECT_EQ(hosttest::CurrentStatusText(), "Installation report: rendering frames");
  // The last frame fails: the spinner goes, the reason stays.
  Tick();
  EXPECT_TRUE(w.cache.queue.empty());
  EXPECT_EQ(w.cache.Get(block.id, 1), nullptr);
  ASSERT_EQ(w.renderErrors.size(), 1u);
  EXPECT_FALSE(w.renderErrors[0].empty());
  EXPECT_FALSE(hosttest::StatusSpinning());
  EXPECT_EQ(hosttest::CurrentStatusText(), "Installation report: " + w.renderErrors[0]);
  Tick(5);
  EXPECT_EQ(hosttest::CurrentStatusText(), "Installation report: " + w.renderErrors[0]);
  EXPECT_EQ(w.renderErrors.size(), 1u);
}

TEST_F(ReportWindow, ExportWritesThePdfAndOffersToOpenIt) {
  ReportBuilderDialog& w = Open();
  w.EditorCommand(RbCommand::Demo, 0);
  Tick(3);
  const std::string path = (folder.path() / "hall").string();
  hosttest::QueueFileSelectAnswer(path);
  hosttest::QueueQuestionAnswer(true);
  const RbReport shown = w.report;
  const bool dirty = w.dirty;
  ClickAction("export");
  const auto asked = hosttest::FileSelects();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Export PDF");
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].forcedSuffix, "pdf");
  EXPECT_EQ(fs::path(asked[0].proposed).filename(), "demo_hall_report.pdf");
  const fs::path written = path + ".pdf";
  ASSERT_TRUE(fs::exists(written));
  std::string reason;
  EXPECT_TRUE(RbPdfWellFormed(written, reason)) << reason;
  const size_t pages = RbLayoutReport(w.report, w.scene, RbCachedStates(w.cache)).size();
  ASSERT_EQ(hosttest::Questions().size(), 1u);
  EXPECT_EQ(hosttest::Questions()[0].text, "PDF exported (" + std::to_string(pages) + " pages).\n\nOpen it now?");
  EXPECT_EQ(hosttest::ExecutedFiles(), std::vector<std::string>{written.string()});
  EXPECT_TRUE(hosttest::MessageDialogs().empty());
  EXPECT_EQ(w.area.editor.Fields().editing.field, 0);

  // No: nothing is opened.
  hosttest::QueueFileSelectAnswer(path);
  w.Export();
  EXPECT_EQ(hosttest::Questions().size(), 2u);
  EXPECT_EQ(hosttest::ExecutedFiles().size(), 1u);

  // Cancelled: no file, no question, no message.
  hosttest::ClearModalServices();
  w.Export();
  EXPECT_TRUE(hosttest::Questions().empty());
  EXPECT_TRUE(hosttest::MessageDialogs().empty());

  // A file the writer cannot create: the message with the writer's reason, nothing opened.
  hosttest::QueueFileSelectAnswer((folder.path() / "no such folder" / "x.pdf").string());
  w.Export();
  ASSERT_EQ(hosttest::MessageDialogs().size(), 1u);
  const std::string message = hosttest::MessageDialogs()[0].text;
  EXPECT_EQ(message.rfind("The PDF could not be exported.\n", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("The PDF could not be exported.\n").size());
  EXPECT_TRUE(hosttest::Questions().empty());
  EXPECT_EQ(hosttest::ExecutedFiles().size(), 1u);
  // Exporting changes nothing in the window.
  EXPECT_EQ(w.report, shown);
  EXPECT_EQ(w.dirty, dirty);
}

TEST(ReportExport, TheProposedNameIsTheDocumentsBaseAsOneFile) {
  const struct {
    const char* document;
    const char* proposed;
  } cases[] = {
      {"stage.c4d", "stage_report.pdf"},
      {"Untitled 1", "Untitled 1_report.pdf"},
      {".c4d", ".c4d_report.pdf"},
      {"a.b.c", "a.b_report.pdf"},
      {"", "installation_report.pdf"},
      {"shows/hall.c4d", "shows_hall_report.pdf"},
      {"..\\..\\x.c4d", ".._.._x_report.pdf"},
      {"a\tb\n.c4d", "a_b__report.pdf"},
      {"Salle des f\xC3\xAAtes.c4d", "Salle des f\xC3\xAAtes_report.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(RbDefaultPdfName(c.document), c.proposed) << c.document;
}

TEST(ReportAreaScale, FollowsTheWidthOfTheBodyFontsZero) {
  const struct {
    int zero;
    double scale;
  } cases[] = {{7, 1.0}, {14, 2.0}, {3, 0.8}, {30, 3.0}, {1, 0.8}, {0, 0.8}, {8, 8.0 / 7.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RbUiScaleFor(c.zero), c.scale) << c.zero;
}

TEST_F(ReportWindow, TheAreaKeepsItsMinimumSizeAndHandsTheWheelToTheEditor) {
  ReportBuilderDialog& w = Open();
  Int32 mw = 0, mh = 0;
  EXPECT_TRUE(w.area.GetMinSize(mw, mh));
  EXPECT_EQ(mw, 760);
  EXPECT_EQ(mh, 480);

  w.EditorCommand(RbCommand::Demo, 0);
  Tick(3);
  hosttest::ComposeWindow(w);
  RbEditor& e = w.area.editor;
  ASSERT_GT(e.contentHeight[0], e.areaHeight + 1000.0);
  const hosttest::Rect r = AreaRect();
  const struct {
    double amount;
    int value;
    double steps;
  } cases[] = {{0.0, 240, 2.0}, {0.0, 600, 3.0}, {-7.0, 0, -3.0}, {0.5, 120, 0.5}, {0.0, -120, -1.0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RbWheelSteps(c.amount, c.value), c.steps);
    e.scroll[0] = 500.0;
    BaseContainer wheel(INPUT_EVENT);
    wheel.SetInt32(INPUT_DEVICE, INPUT_DEVICE_MOUSE);
    wheel.SetInt32(INPUT_CHANNEL, INPUT_MOUSE_WHEEL);
    wheel.SetFloat(INPUT_X, r.x + 200);
    wheel.SetFloat(INPUT_Y, r.y + 300);
    wheel.SetInt32(INPUT_VALUE, c.value);
    wheel.SetFloat(INPUT_SCROLL, c.amount);
    EXPECT_TRUE(w.area.InputEvent(wheel));
    EXPECT_DOUBLE_EQ(e.scroll[0], 500.0 - 48.0 * c.steps) << c.amount << " " << c.value;
  }
  // Through the host: a wheel over the area scrolls the sheet.
  e.scroll[0] = 0.0;
  hosttest::Wheel(w, r.x + 200, r.y + 300, -120);
  EXPECT_NE(e.scroll[0], 0.0);
}

TEST_F(ReportWindow, KeysAreTheHostsUnlessAFieldIsBeingEdited) {
  ReportBuilderDialog& w = Open();
  BaseContainer key(INPUT_EVENT);
  key.SetInt32(INPUT_DEVICE, INPUT_DEVICE_KEYBOARD_EVENT);
  key.SetInt32(INPUT_CHANNEL, 'x');
  key.SetString(INPUT_ASCII, String("x"));
  EXPECT_FALSE(w.area.InputEvent(key));
  EXPECT_EQ(w.report.meta.title, "Untitled installation report");
  ClickAction("field_title");
  ASSERT_EQ(w.area.editor.Fields().editing.field, 1);
  EXPECT_EQ(hosttest::FocusedGadget(w), kRbAreaGadget);
  hosttest::Key(w, KEY_END);
  EXPECT_TRUE(w.area.InputEvent(key));
  EXPECT_EQ(w.report.meta.title, "Untitled installation reportx");
  // A double click selects the word under the pointer.
  double x = 0, y = 0;
  ASSERT_TRUE(w.area.editor.ActionCenter("field_title", 0, x, y));
  hosttest::Click(w, AreaRect().x + int(x), AreaRect().y + int(y), 1, true);
  EXPECT_NE(w.area.editor.Fields().anchor, w.area.editor.Fields().caret);
}

TEST_F(ReportWindow, HoverFollowsThePointerAndClearsWhenItLeaves) {
  ReportBuilderDialog& w = Open();
  Tick();
  double x = 0, y = 0;
  ASSERT_TRUE(w.area.editor.ActionCenter("demo", 0, x, y));
  const hosttest::Rect r = AreaRect();
  hosttest::ScriptInput({{0, Float(r.x + x), Float(r.y + y)}});
  Tick(2);
  EXPECT_GE(w.area.editor.Ui().hoverIndex, 0);
  hosttest::ScriptInput({{0, Float(r.x + r.w + 30), Float(r.y + 10)}});
  Tick(2);
  EXPECT_EQ(w.area.editor.Ui().hoverIndex, -1);
  EXPECT_EQ(w.area.editor.Ui().mouseX, -1.0);
}

// A release the host never reports ends the drag after the area's limit, not never.
TEST_F(ReportWindow, ADragWithoutAReleaseEndsAfterTheLimit) {
  ReportBuilderDialog& w = Open();
  Tick();
  double x = 0, y = 0;
  ASSERT_TRUE(w.area.editor.ActionCenter("field_title", 0, x, y));
  const hosttest::Rect r = AreaRect();
  const Float px = Float(r.x + x), py = Float(r.y + y);
  const Int64 hold = Int64(ReportArea::kDragLimitMs) * 4;
  hosttest::ScriptInput({{0, px, py, true}, {hold, px, py, true}});
  BaseContainer press(INPUT_EVENT);
  press.SetInt32(INPUT_DEVICE, INPUT_DEVICE_MOUSE);
  press.SetInt32(INPUT_CHANNEL, INPUT_MOUSE_LEFT);
  press.SetFloat(INPUT_X, px);
  press.SetFloat(INPUT_Y, py);
  const Int64 start = hosttest::ClockMilliseconds();
  EXPECT_TRUE(w.area.InputEvent(press));
  const Int64 held = hosttest::ClockMilliseconds() - start;
  EXPECT_GE(held, Int64(ReportArea::kDragLimitMs));
  EXPECT_LT(held, hold);
  EXPECT_EQ(w.area.editor.drag, report::EditorDrag::None);
  EXPECT_EQ(w.area.editor.Fields().editing.field, 1);
  hosttest::ScriptInput({});
}

// A Realistic frame has no time limit: Escape is how the user stops it.
TEST_F(ReportWindow, EscapeStopsAFrameRenderWithoutATimeLimit) {
  std::string error;
  hosttest::ScriptInput({{0, 0, 0, false, 0, 0, true}, {600000, 0, 0, false, 0, 0, true}});
  HostPtr<BaseBitmap> stopped =
      RbRenderFrame(doc, {.cameraKey = "top", .width = 320, .height = 180, .quality = RbQuality::Realistic}, error);
  EXPECT_EQ(stopped.get(), nullptr);
  EXPECT_EQ(error, "Render cancelled.");
  EXPECT_LT(hosttest::LastRenderCounters().rows, 180);
  hosttest::ScriptInput({});
  hosttest::AdvanceClock(1);
  error.clear();
  HostPtr<BaseBitmap> done =
      RbRenderFrame(doc, {.cameraKey = "top", .width = 320, .height = 180, .quality = RbQuality::Realistic}, error);
  EXPECT_NE(done.get(), nullptr) << error;
}

class ReportWindowSelfTest : public ReportWindow {
protected:
  // Opens a window as the start-up run does and starts the test in a fresh folder.
  void Start(ReportBuilderDialog& w, const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(w.Open(DLG_TYPE::ASYNC, 0, -1, -1, 1332, 1212));
    window = &w;
    hosttest::ResetExitCode();
    hosttest::ClearConsole();
    w.StartSelfTest(dir);
  }
  void TearDown() override {
    hosttest::ResetExitCode();
    ReportWindow::TearDown();
  }
  // The run's outcome for the host program: its exit status, and the line that says why.
  static void ExpectOutcome(int failures, const fs::path& dir) {
    EXPECT_EQ(hosttest::ExitCode(), failures > 0 ? 1 : 0);
    const std::string said = "Report self-test: " + std::to_string(failures) + " check(s) of the window failed; see " +
                             (dir / "dialog_test.txt").string();
    EXPECT_EQ(bwtest::ConsoleHasPrefix(said), failures > 0) << said;
  }
  // The same, then runs the test until the window closes.
  void Run(ReportBuilderDialog& w, const fs::path& dir) {
    Start(w, dir);
    for (int i = 0; i < 2000 && w.IsOpen(); ++i) Tick();
    EXPECT_FALSE(w.IsOpen());
  }
};

TEST_F(ReportWindowSelfTest, RendersEveryFramePaintsAndWritesItsPdf) {
  const fs::path dir = kOut / "selftest";
  ReportBuilderDialog w;
  Run(w, dir);
  const std::string log = ReadText(dir / "dialog_test.txt");
  EXPECT_NE(log.find("PASS  window: frames were queued (8)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("PASS  window: every frame produced a picture (8/8)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("PASS  window: painted to dialog.png\n"), std::string::npos) << log;
  EXPECT_NE(log.find("PASS  window: every picture is placed on a page (8)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("PASS  window: dialog.pdf written with its pictures (8/8)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("      elapsed "), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 12), "\nALL PASSED\n") << log;
  ExpectOutcome(0, dir);
  EXPECT_TRUE(w.renderErrors.empty());
  // The demo report gained the All VPs block, and every frame block rendered at Viewport.
  const RbBlock& last = w.report.sections.front().blocks.back();
  EXPECT_EQ(last.type, RbBlockType::AllVps);
  for (const RbSection& s : w.report.sections)
    for (const RbBlock& b : s.blocks)
      if (b.type == RbBlockType::RenderFrames || b.type == RbBlockType::AllVps) {
        EXPECT_EQ(b.quality, RbQuality::Viewport);
      }

  std::string reason;
  EXPECT_TRUE(RbPdfWellFormed(dir / "dialog.pdf", reason)) << reason;
  const std::string pdf = ReadText(dir / "dialog.pdf");
  EXPECT_NE(pdf.find("/Subtype /Image"), std::string::npos);

  // The picture: the window's size, the pictures of the hero block painted over the
  // placeholder's paper.
  BaseBitmap* png = BaseBitmap::Alloc();
  ASSERT_EQ(png->Init(Filename(String((dir / "dialog.png").string().c_str()))), IMAGERESULT::OK);
  EXPECT_EQ(png->GetBw(), 1332);
  EXPECT_EQ(png->GetBh(), 1212);
  const auto pixel = [png](int x, int y) {
    UInt16 r = 0, g = 0, b = 0;
    png->GetPixel(x, y, &r, &g, &b);
    return Rgb8{r, g, b};
  };
  EXPECT_EQ(pixel(1000, 600), Of(report::DarkColours().well)) << "the well beside the sheet";
  EXPECT_EQ(pixel(290, 150), Of(kPaper)) << "the sheet's paper";
  // The hero block's top view, rendered: the scene's black ground left of the hall.
  const Rgb8 top = pixel(340, 600);
  EXPECT_LT(top.r + top.g + top.b, 30) << top;
  BaseBitmap::Free(png);

  const std::string progress = ReadText(dir / "dialog_progress.txt");
  EXPECT_NE(progress.find(" s  window open on demo_hall.bws, 4 projector(s)\n"), std::string::npos) << progress;
  EXPECT_NE(progress.find(" s  8 frame(s) queued\n"), std::string::npos) << progress;
  EXPECT_NE(progress.find(" s  frame 8/8 in "), std::string::npos) << progress;
  EXPECT_EQ(progress.substr(progress.size() - 7), "  done\n") << progress;
  // The test keeps its document: the report it made was never saved.
  EXPECT_EQ(StoredTitle(doc), "(none)");
}

// Frames that never finish do not keep the test open: past its deadline the test stops
// waiting, and the log says what was left.
TEST_F(ReportWindowSelfTest, FramesStillQueuedAfterTheDeadlineFailTheRun) {
  const fs::path dir = kOut / "selftest-deadline";
  ReportBuilderDialog w;
  Start(w, dir);
  if (HasFatalFailure()) return;
  ASSERT_EQ(w.testFrameTotal, 8);
  hosttest::AdvanceClock(Int64(w.TestDeadlineMs()) + kRbTimerMs);
  hosttest::PumpMainThread();
  EXPECT_FALSE(w.IsOpen());
  const std::string log = ReadText(dir / "dialog_test.txt");
  EXPECT_NE(log.find("FAIL  window: every frame produced a picture (1/8)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("      render error: 7 frame(s) still queued after "), std::string::npos) << log;
  EXPECT_NE(log.find("; the test stopped waiting\n"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 14), "\n1 FAILURE(S)\n") << log;
  ExpectOutcome(1, dir);
  const std::string progress = ReadText(dir / "dialog_progress.txt");
  EXPECT_NE(progress.find("frame 8/8 in "), std::string::npos) << progress;
  EXPECT_NE(progress.find(" -- last error: 7 frame(s) still queued"), std::string::npos) << progress;
}

TEST_F(ReportWindowSelfTest, WithoutFramesTheFirstTickEndsItAndTheLogSaysSo) {
  const fs::path dir = kOut / "selftest-empty";
  ReportBuilderDialog w;
  Start(w, dir);
  if (HasFatalFailure()) return;
  // A report whose blocks hold no frame: nothing is left to render.
  w.report = RbDefaultReport(w.scene);
  w.cache.Clear();
  w.testFrameTotal = w.testLastPending = 0;
  w.area.editor.Bind(&w.report, &w.scene, &w.cache, &w);
  Tick();
  EXPECT_FALSE(w.IsOpen());
  const std::string log = ReadText(dir / "dialog_test.txt");
  EXPECT_NE(log.find("FAIL  window: frames were queued (0)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("PASS  window: every frame produced a picture (0/0)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("PASS  window: every picture is placed on a page (0)\n"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 14), "\n1 FAILURE(S)\n") << log;
  ExpectOutcome(1, dir);
}

}  // namespace
