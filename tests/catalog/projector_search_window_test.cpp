// The Projector Search window as the user meets it: its two pages pictured
// for the development catalogue, and a session driven by clicks and keys.
#include "pixel_colour.h"
#include "plugin_fixture.h"

#include "host_testing_dialogs.h"
#include "host_testing_gui.h"
#include "host_testing_window.h"
#include "catalog/projector_search_dialog.h"
#include "ground/plugin_ids.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"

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
    // The pictures show the default theme, also when an earlier test of the same
    // process changed it.
    hosttest::ResetTheme();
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
  bool ClickHit(Int32 id, SearchAction action, Int32 value, Int32 button = 1, bool twice = false) {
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
      if (h.action == SearchAction::SelectProjector && h.value == projectorId)
        return {area.x + h.x1 - 30, area.y + (h.y0 + h.y1) / 2};
    }
    return {-1, -1};
  }

  // The lens light-loss preference, as the window learns it from a change message.
  void SetLightLoss(bool on) {
    if (!GetWorldPluginData(ID_PROJECTOR_PREFS)) SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(PREF_LENS_LIGHT_LOSS, on ? 1.0 : 0.0);
    window->CoreMessage(EVMSG_CHANGE, BaseContainer());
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
  EXPECT_TRUE(Near(hosttest::WindowPixel(*window, band.x + band.w / 2, band.y + band.h - 1), widgets::kAccent700));
  const hosttest::Rect head = hosttest::GadgetRect(*window, kDetailHeadArea);
  ASSERT_TRUE(head.visible);
  EXPECT_TRUE(Near(hosttest::WindowPixel(*window, head.x + head.w - 20, head.y + 3), pal.panel));
  // Beside the cards the lens table, its first band a panel; the compare page is hidden.
  const hosttest::Rect lenses = hosttest::GadgetRect(*window, kLensTableArea);
  const hosttest::Rect cards = hosttest::GadgetRect(*window, kSpecColumnArea);
  EXPECT_TRUE(lenses.visible && cards.visible);
  EXPECT_LT(cards.x, lenses.x);
  EXPECT_FALSE(hosttest::GadgetRect(*window, kCompareTableArea).visible);
  // "Add to Scene" is in the footer and enabled once a projector is selected.
  const ButtonBar::Btn* add = nullptr;
  for (const ButtonBar::Btn& b : window->Footer().buttons)
    if (b.action == SearchAction::AddToScene) add = &b;
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->label, "Add to Scene");
  EXPECT_TRUE(add->enabled);
}

TEST_F(SearchWindow, ComparePageWithThreePinnedModels) {
  const std::vector<Int32> ids = LeafIds();
  ASSERT_GE(ids.size(), 3u);
  for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(ClickHit(kResultsTableArea, SearchAction::TogglePin, ids[i]));
  EXPECT_EQ(window->ListState().pinnedIds, (std::vector<Int32>{ids[0], ids[1], ids[2]}));
  ASSERT_TRUE(ClickHit(kTabBarArea, SearchAction::ShowPage, 1));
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
    if (h.action == SearchAction::Unpin && n < 3) crosses[n++] = &h;
  ASSERT_EQ(n, 3);
  EXPECT_TRUE(Near(hosttest::WindowPixel(*window, table.x + crosses[0]->x0 - 20, table.y + 3), pal.selFill));
  EXPECT_TRUE(Near(hosttest::WindowPixel(*window, table.x + crosses[1]->x0 - 20, table.y + 3), pal.band));
  // A cross removes its column.
  ASSERT_TRUE(ClickHit(kCompareTableArea, SearchAction::Unpin, ids[1]));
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
  ASSERT_TRUE(ClickHit(kGroupBarArea, SearchAction::RemoveLevel, 1));
  EXPECT_EQ(window->ListState().groupLevels, std::vector<int32_t>{1});
  int groups = 0;
  for (const ListRow& r : window->Table().Rows()) {
    if (!r.isGroup) continue;
    ++groups;
    EXPECT_EQ(r.level, 0) << r.label;
  }
  EXPECT_GE(groups, 2);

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
  ASSERT_TRUE(ClickHit(kLensTableArea, SearchAction::SelectLens, lens, 1, true));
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
  ASSERT_TRUE(ClickHit(kResultsTableArea, SearchAction::TogglePin, ids[0]));
  ASSERT_TRUE(ClickHit(kResultsTableArea, SearchAction::TogglePin, ids.back()));
  EXPECT_EQ(window->Compare().Page().columns.size(), 2u);

  // Moving BRAND keeps the lumens condition it cannot show.
  hosttest::QueueComboChoice(1);
  const hosttest::Rect combo = hosttest::GadgetRect(*window, kBrandCombo);
  ASSERT_TRUE(hosttest::Click(*window, combo.CenterX(), combo.CenterY()));
  String text;
  window->GetString(kSearchField, text);
  EXPECT_EQ(text.ToStdString(), "lumens>=6000 quad:no chip:dlp brand=Aurelon");

  // A chip's close removes its token.
  ASSERT_TRUE(ClickHit(kChipsBarArea, SearchAction::RemoveChip, 1));
  window->GetString(kSearchField, text);
  EXPECT_EQ(text.ToStdString(), "lumens>=6000 chip:dlp brand=Aurelon");

  // "Fields" offers the keywords in four sub-menus; a choice starts a condition.
  hosttest::QueuePopupAnswer(900100 + 13);
  ASSERT_TRUE(ClickHit(kSearchButtonsArea, SearchAction::Fields, 0));
  ASSERT_EQ(hosttest::ShownPopups().size(), 1u);
  EXPECT_NE(hosttest::PopupOutline(hosttest::ShownPopups()[0]).find("> 900002 Projector - Numbers"),
            std::string::npos);
  window->GetString(kSearchField, text);
  EXPECT_EQ(text.ToStdString(), "lumens>=6000 chip:dlp brand=Aurelon weight=");
  EXPECT_EQ(hosttest::EditCaret(*window, kSearchField), int(text.ToStdString().size()));

  // Reset returns to the opening state.
  ASSERT_TRUE(ClickHit(kSearchButtonsArea, SearchAction::Reset, 0));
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

// A panel edge dragged far past the window's room stops where the neighbour reaches its
// floor: the window keeps its size and its footer buttons stay inside it.
TEST_F(SearchWindow, PanelEdgesStopWhereTheWindowHasNoMoreRoom) {
  struct Case {
    const char* what;
    int edge;    // 0 left, 1 right
    double dx;   // total drag
  };
  const Case cases[] = {{"right edge far right", 1, 2000}, {"left edge far left", 0, -2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ClickHit(kSearchButtonsArea, SearchAction::Reset, 0));
    hosttest::ComposeWindow(*window);
    const hosttest::Rect before = hosttest::WindowRect(*window);
    const hosttest::Rect cards = hosttest::GadgetRect(*window, kSpecColumnArea);
    const hosttest::Rect lenses = hosttest::GadgetRect(*window, kLensTableArea);
    const hosttest::Rect results = hosttest::GadgetRect(*window, kResultsTableArea);
    hosttest::ScriptMouseDrag(Area(kSpecColumnArea), {{c.dx / 2, 0}, {c.dx / 2, 0}});
    const int grabX = c.edge == 1 ? cards.x + cards.w - 1 : cards.x;
    ASSERT_TRUE(hosttest::Click(*window, grabX, cards.CenterY()));
    hosttest::ComposeWindow(*window);
    const hosttest::Rect after = hosttest::WindowRect(*window);
    EXPECT_EQ(after.w, before.w);
    EXPECT_EQ(after.h, before.h);
    const hosttest::Rect cardsAfter = hosttest::GadgetRect(*window, kSpecColumnArea);
    const hosttest::Rect lensesAfter = hosttest::GadgetRect(*window, kLensTableArea);
    const hosttest::Rect resultsAfter = hosttest::GadgetRect(*window, kResultsTableArea);
    EXPECT_GT(cardsAfter.w, cards.w);
    EXPECT_LE(lensesAfter.x + lensesAfter.w, after.w);
    if (c.edge == 1) {
      // The lenses gave up what the cards took, down to their floor.
      EXPECT_EQ(lensesAfter.w, 160);
      EXPECT_EQ(cardsAfter.w + lensesAfter.w, cards.w + lenses.w);
      EXPECT_EQ(resultsAfter.w, results.w);
    } else {
      EXPECT_EQ(lensesAfter.w, lenses.w);
      EXPECT_GE(resultsAfter.w, 320);
      EXPECT_LT(resultsAfter.w, results.w);
    }
    const hosttest::Rect footer = hosttest::GadgetRect(*window, kFooterButtonsArea);
    ASSERT_TRUE(footer.visible);
    ASSERT_FALSE(window->Footer().buttonRects.empty());
    EXPECT_LE(footer.x + window->Footer().buttonRects.back().x1, after.w);
    // No guide line is left behind.
    EXPECT_EQ(Area(kLensTableArea).guideX, -1);
    EXPECT_EQ(Area(kSpecColumnArea).guideX, -1);
    EXPECT_EQ(Area(kResultsTableArea).guideX, -1);
  }
}

// At its narrowest the lens table keeps its range numbers clear of the bars and of the
// loss column: what does not fit is left out, not drawn over the numbers.
TEST_F(SearchWindow, TheNarrowestLensTableKeepsItsNumbersClear) {
  for (const bool loss : {false, true}) {
    SCOPED_TRACE(loss ? "with the light loss" : "without the light loss");
    SetLightLoss(loss);
    ASSERT_TRUE(ClickHit(kSearchButtonsArea, SearchAction::Reset, 0));
    hosttest::ComposeWindow(*window);
    const hosttest::Rect cards = hosttest::GadgetRect(*window, kSpecColumnArea);
    hosttest::ScriptMouseDrag(Area(kSpecColumnArea), {{1000, 0}, {1000, 0}});
    ASSERT_TRUE(hosttest::Click(*window, cards.x + cards.w - 1, cards.CenterY()));
    hosttest::ComposeWindow(*window);
    const hosttest::Rect lenses = hosttest::GadgetRect(*window, kLensTableArea);
    ASSERT_EQ(lenses.w, 160);
    ASSERT_TRUE(hosttest::SaveWindow(*window, OutputPng(loss ? "lenses-narrowest-loss.png" : "lenses-narrowest.png")));
    const auto& table = static_cast<LensTable&>(Area(kLensTableArea));
    ASSERT_FALSE(table.Data().lines.empty());
    const LensTable::Columns& col = table.LastColumns();
    EXPECT_LT(col.rangeLeft, col.rangeRight);
    EXPECT_GE(col.rangeLeft, col.nameEnd);
    if (col.barW > 0) {
      EXPECT_LT(col.nameEnd + col.barW, col.rangeLeft);
    }
    if (col.lossW > 0) {
      EXPECT_GE(col.lossX, col.rangeRight);
    }
    EXPECT_LE(col.lossX + col.lossW, lenses.w);
    // No bar pixel from just before the numbers to the table's right edge, on every row.
    int rows = 0;
    for (const SearchArea::HitRect& h : table.Hits()) {
      if (h.action != SearchAction::SelectLens) continue;
      ++rows;
      for (int x = col.rangeLeft - 3; x < lenses.w; ++x) {
        const int y = (h.y0 + h.y1) / 2;
        const Int32 px = hosttest::WindowPixel(*window, lenses.x + x, lenses.y + y);
        EXPECT_FALSE(Near(px, kLensTrack) || Near(px, kLensSpan)) << "x " << x << " y " << y << " " << std::hex << px;
      }
    }
    EXPECT_GT(rows, 0);
  }
  SetLightLoss(false);
}

// Narrow compare columns: the brand caption gives way to the unpin mark.
TEST_F(SearchWindow, CompareHeadsKeepTheBrandClearOfTheUnpinMark) {
  const std::vector<Int32> ids = LeafIds();
  ASSERT_GE(ids.size(), 7u);
  for (size_t i = 0; i < 7; ++i) ASSERT_TRUE(ClickHit(kResultsTableArea, SearchAction::TogglePin, ids[i]));
  ASSERT_TRUE(ClickHit(kTabBarArea, SearchAction::ShowPage, 1));
  hosttest::ComposeWindow(*window);
  ASSERT_TRUE(hosttest::SaveWindow(*window, OutputPng("compare-seven.png")));
  const hosttest::Rect table = hosttest::GadgetRect(*window, kCompareTableArea);
  const SearchPalette& pal = Area(kCompareTableArea).Palette();
  const ComparePage& page = window->Compare().Page();
  int checked = 0;
  for (const SearchArea::HitRect& h : Area(kCompareTableArea).Hits()) {
    if (h.action != SearchAction::Unpin) continue;
    bool selected = false;
    for (const CompareColumn& c : page.columns)
      if (c.projectorId == h.value) selected = c.selected;
    const Vector back = selected ? pal.selFill : pal.band;
    // The mark spans 4 pixels either side of the middle of its hit rect; the 6 pixels
    // before it hold nothing but the head's ground.
    const int cx = (h.x0 + h.x1) / 2;
    if (cx - 10 < 140 || cx + 5 >= table.w) continue;  // under the label column or out of sight
    ++checked;
    for (int x = cx - 10; x <= cx - 5; ++x)
      for (int y = 1; y < h.y1 - 1; ++y) {
        const Int32 px = hosttest::WindowPixel(*window, table.x + x, table.y + y);
        ASSERT_TRUE(Near(px, back)) << "column " << h.value << " x " << x << " y " << y << " " << std::hex << px;
      }
  }
  EXPECT_GE(checked, 3);
}

// With nothing selected the cards' hint is shortened with "..." in a narrow column
// instead of running into its edge.
TEST_F(SearchWindow, TheEmptyCardsHintIsShortenedNotCut) {
  const hosttest::Rect field = hosttest::GadgetRect(*window, kSearchField);
  ASSERT_TRUE(hosttest::Click(*window, field.CenterX(), field.CenterY()));
  hosttest::Type(*window, "lumens>=999999");
  hosttest::Key(*window, KEY_ENTER);
  ASSERT_TRUE(window->Results().empty());
  hosttest::ComposeWindow(*window);
  const hosttest::Rect cards = hosttest::GadgetRect(*window, kSpecColumnArea);
  hosttest::ScriptMouseDrag(Area(kSpecColumnArea), {{-500, 0}, {-500, 0}});
  ASSERT_TRUE(hosttest::Click(*window, cards.x + cards.w - 1, cards.CenterY()));
  hosttest::ComposeWindow(*window);
  const hosttest::Rect narrow = hosttest::GadgetRect(*window, kSpecColumnArea);
  ASSERT_LT(narrow.w, cards.w);
  ASSERT_TRUE(hosttest::SaveWindow(*window, OutputPng("cards-empty-narrow.png")));
  const SearchPalette& pal = Area(kSpecColumnArea).Palette();
  // Text pixels in the hint's rows, and none in the last 6 pixels before the edge line.
  int text = 0;
  for (int y = 6; y < 48; ++y) {
    for (int x = 6; x < narrow.w - 8; ++x)
      text += !Near(hosttest::WindowPixel(*window, narrow.x + x, narrow.y + y), pal.bg);
    for (int x = narrow.w - 8; x < narrow.w - 1; ++x) {
      const Int32 px = hosttest::WindowPixel(*window, narrow.x + x, narrow.y + y);
      EXPECT_TRUE(Near(px, pal.bg)) << "x " << x << " y " << y << " " << std::hex << px;
    }
  }
  EXPECT_GT(text, 40);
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
  window.HandleAreaAction(kResultsTableArea, SearchAction::TogglePin, 5, 0, false, false);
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
    if (h.action == SearchAction::Close) {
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
    EXPECT_NEAR(p.selFill.z, p.bg.z * 0.8 + cinema::widgets::kAccent.z * 0.2, 1e-9);
  }
}

}  // namespace
