// The Projector Search window as the user meets it: its two pages pictured
// for the development catalogue, and a session driven by clicks and keys.
#include "pixel_colour.h"
#include "plugin_fixture.h"

#include "host_testing_dialogs.h"
#include "host_testing_gui.h"
#include "host_testing_window.h"
#include "catalog/projector_search_dialog.h"
#include "ground/plugin_registrations.h"
#include "settings/projector_params.h"

#include <cinema/dialogs.h>

#include <cmath>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

using bwtest::Hex;
using bwtest::Near;

std::string OutputPng(const std::string& name) {
  const fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "search_window";
  fs::create_directories(dir);
  return (dir / name).string();
}

class SearchWindow : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), fs::path(BW_DEV_DB_DIR) / "projectors.db");
    if (HasFatalFailure()) return;
    hosttest::ClearModalServices();
    hosttest::ClearPopups();
    doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
    window = std::make_unique<ProjectorSearchDialog>();
    ASSERT_TRUE(window->Open(DLG_TYPE::ASYNC, ID_PROJECTOR_SEARCH_COMMAND, -1, -1, 1240, 860));
    hosttest::ComposeWindow(*window);
  }
  void TearDown() override {
    if (window) window->Close();
    window.reset();
    hosttest::FreeAllDocuments();
    hosttest::ClearModalServices();
    hosttest::ClearPopups();
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }

  SearchArea& Area(Int32 id) { return *static_cast<SearchArea*>(hosttest::AttachedUserArea(*window, id)); }

  // Clicks the middle of the first hit rect of the area with this action and value.
  bool ClickHit(Int32 id, Int32 action, Int32 value, Int32 button = 1, bool twice = false) {
    hosttest::ComposeWindow(*window);
    const hosttest::Rect area = hosttest::GadgetRect(*window, id);
    for (const SearchArea::HitRect& h : Area(id).Hits()) {
      if (h.action != action || h.value != value) continue;
      return hosttest::Click(*window, area.x + (h.x0 + h.x1) / 2, area.y + (h.y0 + h.y1) / 2, button, twice);
    }
    return false;
  }

  // The window point at the middle of the table row that shows this projector.
  std::pair<int, int> RowPoint(Int32 projectorId) {
    hosttest::ComposeWindow(*window);
    const hosttest::Rect area = hosttest::GadgetRect(*window, kResultsTableArea);
    for (const SearchArea::HitRect& h : Area(kResultsTableArea).Hits()) {
      if (h.action == kActSelectProjector && h.value == projectorId)
        return {area.x + h.x1 - 30, area.y + (h.y0 + h.y1) / 2};
    }
    return {-1, -1};
  }

  std::vector<Int32> LeafIds() const {
    std::vector<Int32> ids;
    for (const ListRow& r : window->Table().Rows())
      if (!r.isGroup) ids.push_back(r.projectorId);
    return ids;
  }

  bwtest::ScratchFolder folder{"searchwindow"};
  BaseDocument* doc = nullptr;
  std::unique_ptr<ProjectorSearchDialog> window;
};

TEST_F(SearchWindow, ResultsPageWithTheDetailPanels) {
  ASSERT_NE(window->Database(), nullptr);
  EXPECT_EQ(window->Results().size(), 16u);
  EXPECT_EQ(window->LumensCeilingValue(), 40000);
  // Grouped by brand, then resolution; the brightest first inside each group.
  const std::vector<ListRow>& rows = window->Table().Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(rows[0].isGroup);
  EXPECT_EQ(rows[0].label, "Aurelon");
  EXPECT_TRUE(rows[1].isGroup);
  EXPECT_EQ(rows[1].level, 1);
  // The first projector shown is selected, with its lenses and cards.
  const Int32 first = LeafIds().front();
  EXPECT_EQ(window->Detail().selectedProjector, first);
  EXPECT_FALSE(window->Detail().lensLines.empty());
  hosttest::ComposeWindow(*window);
  ASSERT_TRUE(hosttest::SaveWindow(*window, OutputPng("results.png")));

  const SearchPalette& pal = Area(kResultsTableArea).Palette();
  // The selected row carries the selection fill right of the name column.
  const auto [rx, ry] = RowPoint(first);
  ASSERT_GE(rx, 0);
  EXPECT_TRUE(Near(hosttest::WindowPixel(*window, rx, ry), pal.selFill));
  // The header band ends on its accent line; the detail head is a panel.
  const hosttest::Rect band = hosttest::GadgetRect(*window, kHeaderBandArea);
  EXPECT_TRUE(Near(hosttest::WindowPixel(*window, band.x + band.w / 2, band.y + band.h - 1), kAccent700));
  const hosttest::Rect head = hosttest::GadgetRect(*window, kDetailHeadArea);
  ASSERT_TRUE(head.visible);
  EXPECT_TRUE(Near(hosttest::WindowPixel(*window, head.x + head.w - 20, head.y + 3), pal.panel));
  // Beside the cards the lens table, its first band a panel; the compare page is hidden.
  const hosttest::Rect lenses = hosttest::GadgetRect(*window, kLensTableArea);
  const hosttest::Rect cards = hosttest::GadgetRect(*window, kSpecColumnArea);
  EXPECT_TRUE(lenses.visible && cards.visible);
  EXPECT_LT(cards.x, lenses.x);
  EXPECT_FALSE(hosttest::GadgetRect(*window, kCompareTableArea).visible);
  // "Add to Scene" is enabled once a projector is selected.
  for (const ButtonBar::Btn& b : window->Footer().buttons) {
    if (b.action == kActAddToScene) {
      EXPECT_TRUE(b.enabled);
    }
  }
}

TEST_F(SearchWindow, ComparePageWithThreePinnedModels) {
  const std::vector<Int32> ids = LeafIds();
  ASSERT_GE(ids.size(), 3u);
  for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(ClickHit(kResultsTableArea, kActTogglePin, ids[i]));
  EXPECT_EQ(window->ListState().pinnedIds, (std::vector<Int32>{ids[0], ids[1], ids[2]}));
  ASSERT_TRUE(ClickHit(kTabBarArea, kActShowPage, 1));
  EXPECT_EQ(window->Page(), 1);
  hosttest::ComposeWindow(*window);
  ASSERT_TRUE(hosttest::SaveWindow(*window, OutputPng("compare.png")));

  const ComparePage& page = window->Compare().Page();
  ASSERT_EQ(page.columns.size(), 3u);
  EXPECT_TRUE(page.columns[0].selected);
  const hosttest::Rect table = hosttest::GadgetRect(*window, kCompareTableArea);
  ASSERT_TRUE(table.visible);
  EXPECT_FALSE(hosttest::GadgetRect(*window, kResultsTableArea).visible);
  const SearchPalette& pal = Area(kCompareTableArea).Palette();
  // The selected projector's column head is tinted; the others keep the band.
  const SearchArea::HitRect* crosses[3] = {};
  int n = 0;
  for (const SearchArea::HitRect& h : Area(kCompareTableArea).Hits())
    if (h.action == kActUnpin && n < 3) crosses[n++] = &h;
  ASSERT_EQ(n, 3);
  EXPECT_TRUE(Near(hosttest::WindowPixel(*window, table.x + crosses[0]->x0 - 20, table.y + 3), pal.selFill));
  EXPECT_TRUE(Near(hosttest::WindowPixel(*window, table.x + crosses[1]->x0 - 20, table.y + 3), pal.band));
  // A cross removes its column.
  ASSERT_TRUE(ClickHit(kCompareTableArea, kActUnpin, ids[1]));
  EXPECT_EQ(window->Compare().Page().columns.size(), 2u);
}

TEST_F(SearchWindow, AScriptedSession) {
  // Three conditions typed into the search field.
  const hosttest::Rect field = hosttest::GadgetRect(*window, kSearchField);
  ASSERT_TRUE(hosttest::Click(*window, field.CenterX(), field.CenterY()));
  hosttest::Type(*window, "lumens>=6000 quad:no chip:dlp");
  hosttest::Key(*window, KEY_ENTER);
  EXPECT_EQ(window->Chips().chips.size(), 3u);
  for (const kestrune::ProjectorRecord* p : window->Results()) {
    EXPECT_GE(p->LumensNormalISO, 6000);
    EXPECT_FALSE(p->HasQuadPixelDrive);
  }
  const size_t found = window->Results().size();
  EXPECT_GT(found, 2u);
  EXPECT_LT(found, 16u);

  // Grouped by brand only: the resolution level's chip closed.
  ASSERT_TRUE(ClickHit(kGroupBarArea, kActRemoveLevel, 1));
  EXPECT_EQ(window->ListState().groupLevels, std::vector<int32_t>{1});
  for (const ListRow& r : window->Table().Rows()) {
    if (r.isGroup) {
      EXPECT_EQ(r.level, 0);
    }
  }

  // A result opened: the last one shown becomes the selection with its lenses.
  const std::vector<Int32> ids = LeafIds();
  ASSERT_GE(ids.size(), 2u);
  const auto [rx, ry] = RowPoint(ids.back());
  ASSERT_TRUE(hosttest::Click(*window, rx, ry));
  EXPECT_EQ(window->Detail().selectedProjector, ids.back());

  // A lens double-clicked: it becomes the chosen lens, and the projector is
  // added with it; one undo removes it and the materials made for it.
  ASSERT_FALSE(window->Detail().lensLines.empty());
  const Int32 lens = window->Detail().lensLines.back().lensId;
  hosttest::ClearMessageDialogs();
  auto objects = [&] {
    int n = 0;
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext()) ++n;
    return n;
  };
  auto materials = [&] {
    int n = 0;
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) ++n;
    return n;
  };
  const int before = objects(), materialsBefore = materials(), steps = doc->GetUndoStepCount();
  ASSERT_TRUE(ClickHit(kLensTableArea, kActSelectLens, lens, 1, true));
  EXPECT_EQ(window->Detail().selectedLens, lens);
  EXPECT_TRUE(hosttest::MessageDialogs().empty());
  ASSERT_EQ(objects(), before + 1);
  BaseObject* added = doc->GetActiveObject();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetDataInstance()->GetInt32(PROJ_MODEL_ID), ids.back());
  EXPECT_EQ(added->GetDataInstance()->GetInt32(PROJ_LENS_ID), lens);
  EXPECT_GT(materials(), materialsBefore);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(objects(), before);
  EXPECT_EQ(materials(), materialsBefore);

  // Two pinned for the compare page.
  ASSERT_TRUE(ClickHit(kResultsTableArea, kActTogglePin, ids[0]));
  ASSERT_TRUE(ClickHit(kResultsTableArea, kActTogglePin, ids.back()));
  EXPECT_EQ(window->Compare().Page().columns.size(), 2u);

  // Moving BRAND keeps the lumens condition it cannot show.
  hosttest::QueueComboChoice(1);
  const hosttest::Rect combo = hosttest::GadgetRect(*window, kBrandCombo);
  ASSERT_TRUE(hosttest::Click(*window, combo.CenterX(), combo.CenterY()));
  String text;
  window->GetString(kSearchField, text);
  EXPECT_EQ(text.ToStdString(), "lumens>=6000 quad:no chip:dlp brand=Aurelon");

  // A chip's close removes its token.
  ASSERT_TRUE(ClickHit(kChipsBarArea, kActRemoveChip, 1));
  window->GetString(kSearchField, text);
  EXPECT_EQ(text.ToStdString(), "lumens>=6000 chip:dlp brand=Aurelon");

  // "Fields" offers the keywords in four sub-menus; a choice starts a condition.
  hosttest::QueuePopupAnswer(900100 + 13);
  ASSERT_TRUE(ClickHit(kSearchButtonsArea, kActFields, 0));
  ASSERT_EQ(hosttest::ShownPopups().size(), 1u);
  EXPECT_NE(hosttest::PopupOutline(hosttest::ShownPopups()[0]).find("> 900002 Projector - Numbers"),
            std::string::npos);
  window->GetString(kSearchField, text);
  EXPECT_EQ(text.ToStdString(), "lumens>=6000 chip:dlp brand=Aurelon weight=");
  EXPECT_EQ(hosttest::EditCaret(*window, kSearchField), int(text.ToStdString().size()));

  // Reset returns to the opening state.
  ASSERT_TRUE(ClickHit(kSearchButtonsArea, kActReset, 0));
  EXPECT_EQ(window->Results().size(), 16u);
  EXPECT_TRUE(window->ListState().pinnedIds.empty());
  EXPECT_EQ(window->ListState().groupLevels, (std::vector<int32_t>{1, 6}));
}

TEST_F(SearchWindow, DraggedDividersAndPanelEdgesResize) {
  hosttest::ComposeWindow(*window);
  auto& table = static_cast<ResultsTable&>(Area(kResultsTableArea));
  const hosttest::Rect area = hosttest::GadgetRect(*window, kResultsTableArea);
  const ListLayout before = table.Layout();
  ASSERT_EQ(before.colW.size(), 2u);
  // The divider after the first value column, dragged 40 pixels to the right.
  const int dx = before.gap / 2 + before.colX[0] + before.colW[0];
  EXPECT_EQ(hosttest::CursorAt(*window, area.x + dx, area.y + table.HeadHeight() / 2), 16);
  EXPECT_EQ(hosttest::CursorAt(*window, area.x + dx + 20, area.y + table.HeadHeight() / 2), 0);
  hosttest::ScriptMouseDrag(table, {{20, 0}, {20, 0}});
  ASSERT_TRUE(hosttest::Click(*window, area.x + dx, area.y + table.HeadHeight() / 2));
  EXPECT_EQ(window->ListState().columnWidths[0], before.colW[0] + 40);
  hosttest::ComposeWindow(*window);
  EXPECT_EQ(table.Layout().colW[0], before.colW[0] + 40);
  // A double click gives it back its automatic width.
  ASSERT_TRUE(hosttest::Click(*window, area.x + table.Layout().gap / 2 + table.Layout().colX[0] +
                                  table.Layout().colW[0], area.y + table.HeadHeight() / 2, 1, true));
  EXPECT_EQ(window->ListState().columnWidths[0], 0);

  // The cards' right edge dragged 60 pixels: the cards widen, the lenses give way.
  const hosttest::Rect cards = hosttest::GadgetRect(*window, kSpecColumnArea);
  const hosttest::Rect lenses = hosttest::GadgetRect(*window, kLensTableArea);
  EXPECT_EQ(hosttest::CursorAt(*window, cards.x + cards.w - 1, cards.CenterY()), 16);
  hosttest::ScriptMouseDrag(Area(kSpecColumnArea), {{30, 0}, {30, 0}});
  ASSERT_TRUE(hosttest::Click(*window, cards.x + cards.w - 1, cards.CenterY()));
  hosttest::ComposeWindow(*window);
  EXPECT_EQ(hosttest::GadgetRect(*window, kSpecColumnArea).w, cards.w + 60);
  EXPECT_EQ(hosttest::GadgetRect(*window, kLensTableArea).w, lenses.w - 60);
  EXPECT_EQ(Area(kLensTableArea).guideX, -1);
}

}  // namespace

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// Opening the window again reloads its catalogue as one step: a catalogue that
// cannot be read keeps everything of the last load, a good one replaces it all.
TEST(SearchWindowReload, AFailedReloadKeepsTheLastCatalogueWhole) {
  bwtest::ScratchFolder folder{"searchreload"};
  bwtest::RegisterBuildPlugins(folder.path(), fs::path(BW_DEV_DB_DIR) / "projectors.db");
  ProjectorSearchDialog window;
  ASSERT_TRUE(window.Open(DLG_TYPE::ASYNC, ID_PROJECTOR_SEARCH_COMMAND, -1, -1, 1240, 860));
  window.HandleAreaAction(kResultsTableArea, kActTogglePin, 5, 0, false, false);
  const kestrune::ProjectorDatabase* first = window.Database();
  ASSERT_NE(first, nullptr);
  window.Close();

  // A good catalogue: everything moves to the new load, pins kept by id.
  ASSERT_TRUE(window.Open(DLG_TYPE::ASYNC, ID_PROJECTOR_SEARCH_COMMAND, -1, -1, 1240, 860));
  const kestrune::ProjectorDatabase* second = window.Database();
  ASSERT_NE(second, nullptr);
  const auto& projectors = second->GetProjectors();
  for (const kestrune::ProjectorRecord* p : window.Results())
    EXPECT_TRUE(p >= projectors.data() && p < projectors.data() + projectors.size());
  EXPECT_EQ(window.ListState().pinnedIds, std::vector<int32_t>{5});
  window.Close();

  // No catalogue any more: the window keeps the one it has, and still works.
  projector_db_detail::SetDevelopmentCandidates({folder.path() / "absent.db"});
  projector_db_detail::ResetSharedDatabase();
  ASSERT_TRUE(window.Open(DLG_TYPE::ASYNC, ID_PROJECTOR_SEARCH_COMMAND, -1, -1, 1240, 860));
  EXPECT_EQ(window.Database(), second);
  EXPECT_EQ(window.Results().size(), 16u);
  EXPECT_TRUE(window.Footer().status.empty());
  window.Close();

  // A window that never loaded one shows why, and its controls are off.
  ProjectorSearchDialog fresh;
  ASSERT_TRUE(fresh.Open(DLG_TYPE::ASYNC, ID_PROJECTOR_SEARCH_COMMAND, -1, -1, 1240, 860));
  EXPECT_EQ(fresh.Database(), nullptr);
  EXPECT_EQ(fresh.Footer().status, kSearchDatabaseMissing);
  EXPECT_FALSE(fresh.IsEnabled(kSearchField));
  // Its Close button still closes it.
  hosttest::ComposeWindow(fresh);
  const hosttest::Rect footer = hosttest::GadgetRect(fresh, kFooterButtonsArea);
  auto* bar = static_cast<SearchArea*>(hosttest::AttachedUserArea(fresh, kFooterButtonsArea));
  ASSERT_NE(bar, nullptr);
  for (const SearchArea::HitRect& h : bar->Hits()) {
    if (h.action == kActClose) {
      EXPECT_TRUE(hosttest::Click(fresh, footer.x + (h.x0 + h.x1) / 2, footer.y + (h.y0 + h.y1) / 2));
    }
  }
  EXPECT_FALSE(fresh.IsOpen());
  projector_db_detail::SetDevelopmentCandidates({});
  projector_db_detail::ResetSharedDatabase();
  SetPluginRootPath({});
}

}  // namespace

namespace {

// The window's palette follows the theme: dark and light grounds, and the
// fixed colours when the theme gives none.
TEST(SearchPalette, FollowsTheTheme) {
  struct Case {
    bool haveBg;
    double bg;
    bool haveText;
    double text;
    double wantText, wantPanel;
  };
  const Case cases[] = {
      {true, 0.2, true, 0.9, 0.95, 0.16},
      {true, 0.9, true, 0.1, 0.05, 0.819},
      {true, 0.5, true, 0.2, 0.1, 0.455},  // channels summing to exactly 1.5 count as light
      {false, 0.0, false, 0.0, 0.447 + 0.5, 0.145 * 0.8},
  };
  for (const Case& c : cases) {
    const cinema::SearchPalette p = cinema::MakeSearchPalette(
        c.haveBg, cinema::Vector(c.bg), c.haveText, cinema::Vector(c.text));
    EXPECT_NEAR(p.text.x, c.wantText, 1e-9) << c.bg;
    EXPECT_NEAR(p.panel.x, c.wantPanel, 1e-9) << c.bg;
    EXPECT_NEAR(p.selFill.z, p.bg.z * 0.8 + cinema::kAccent.z * 0.2, 1e-9);
  }
}

}  // namespace
