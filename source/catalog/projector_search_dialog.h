// The Projector Search window: a floating window with its own catalogue, in
// which the user narrows the projectors by a one-line query, groups and sorts
// the results, reads one projector's details, compares pinned models and adds
// the chosen projector with its lens to the active document.
#pragma once

#include <cinema/cinema.h>
#include <cinema/gedialog.h>

#include <ProjectorDatabase.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalog/search_detail.h"
#include "catalog/search_results.h"
#include "catalog/search_run.h"
#include "catalog/search_button_bar.h"
#include "catalog/search_chips_bar.h"
#include "catalog/search_compare_bar.h"
#include "catalog/search_compare_table.h"
#include "catalog/search_detail_head.h"
#include "catalog/search_group_bar.h"
#include "catalog/search_hair_line.h"
#include "catalog/search_header_band.h"
#include "catalog/search_lens_table.h"
#include "catalog/search_results_table.h"
#include "catalog/search_figures_column.h"
#include "catalog/search_tab_bar.h"

namespace cinema {

// Gadget ids of the window.
enum : Int32 {
  kSearchField = 1000,
  kBrandCombo = 1003,
  kLumensMinField = 1004,
  kLumensMaxField = 1005,
  kCountLine = 1006,
  kLumensMinSlider = 1007,
  kLumensMaxSlider = 1008,
  kHeaderBandArea = 1010,
  kChipsBarArea = 1011,
  kTabBarArea = 1012,
  kGroupBarArea = 1013,
  kResultsTableArea = 1015,
  kDetailHeadArea = 1016,
  kSpecColumnArea = 1017,
  kLensTableArea = 1018,
  kCompareBarArea = 1019,
  kCompareTableArea = 1020,
  kFooterButtonsArea = 1021,
  kHairLineArea = 1022,
  kSearchButtonsArea = 1023,
  kPagesGroup = 1030,
  kResultsPageGroup = 1031,
  kComparePageGroup = 1032,
};

inline constexpr const char* kSearchDatabaseMissing =
    "Projector database not found or unreadable. Check the plugin installation.";

class ProjectorSearchDialog : public GeDialog {
public:
  ProjectorSearchDialog();
  ~ProjectorSearchDialog() override;

  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override;
  Bool Command(Int32 id, const BaseContainer& msg) override;

  void HandleAreaAction(Int32 gadget, SearchAction action, Int32 value, Int32 value2,
                        bool doubleClick, bool rightButton);

  // The catalogue this window reads; a test may point it elsewhere before opening.
  void SetCatalogueOverride(std::filesystem::path path) { catalogueOverride = std::move(path); }

  // What the window holds, for tests and the host program.
  const kestrune::ProjectorDatabase* Database() const { return database.get(); }
  const std::vector<const kestrune::ProjectorRecord*>& Results() const { return results; }
  const ResultListState& ListState() const { return listState; }
  const DetailState& Detail() const { return detail; }
  Int32 Page() const { return page; }
  Int32 LumensCeilingValue() const { return lumensCeiling; }
  const ResultsTable& Table() const { return resultsTable; }
  const CompareTable& Compare() const { return compareTable; }
  const ChipsBar& Chips() const { return chipsBar; }
  const ButtonBar& Footer() const { return footerButtons; }

private:
  void BuildResultsPage();
  bool LoadCatalogue();
  void FillBrandCombo();
  void SetLumens(Int32 lo, Int32 hi);
  void SyncLumensPair(Int32 id);
  void ApplyPickedFilters(PickedControl moved);
  void RunSearch();
  Int32 PushListRows(bool keepScroll);
  void SelectProjector(Int32 id);
  // Selects the lens and loads its accessories; a double click also adds it.
  void SelectLens(Int32 lensId, bool addToScene);
  void Rebuild(ListRebuild rebuild);
  void PushDetail();
  void RefreshFooter();
  void RefreshTabs();
  void SetPinned(Int32 id, bool pinned);
  void BuildCompare();
  void ShowPage(Int32 which);
  void ShowKeywordMenu();
  void AppendKeyword(const char* key);
  void ShowColumnMenu();
  void ShowGroupMenu();
  void ResetAll();
  Int32 RoomForSpecColumn(PanelEdge edge);
  void PreviewPanel(PanelEdge edge, Int32 width);
  void ResizePanel(PanelEdge edge, Int32 width);
  void AddToScene(Int32 projectorId, Int32 lensId);
  std::string SearchText() const;
  void WriteSearchText(const std::string& text);

  std::unique_ptr<kestrune::ProjectorDatabase> database;
  std::filesystem::path catalogueOverride;
  bool databaseReady = false;
  std::string manifestVersion;
  HeaderBand headerBand;
  ChipsBar chipsBar;
  TabBar tabBar;
  GroupBar groupBar;
  ResultsTable resultsTable;
  DetailHead detailHead;
  SpecColumn specColumn;
  LensTable lensTable;
  CompareBar compareBar;
  CompareTable compareTable;
  ButtonBar searchButtons;
  ButtonBar footerButtons;
  HairLine hairLine;
  Int32 page = 0;
  std::vector<const kestrune::ProjectorRecord*> results;
  std::vector<std::string> freeWords;
  ResultListState listState;
  DetailState detail;
  bool diffsOnly = false;
  bool lightLossShown = false;
  std::vector<Int32> brandIds;
  Int32 lumensCeiling = kLumensCeilingBeforeLoad;
  bool built = false;
};

}  // namespace cinema
