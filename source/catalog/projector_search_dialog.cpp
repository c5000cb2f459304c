/*
 * Builds the search window, loads the catalogue into it and turns gadget events into changes of
 * the query, the list, the selection or the scene. The text in the search field is the master copy
 * of the filters: the brand and lumens controls are written into it, RunSearch reads it, and the
 * controls are then set again from its tokens. From there PushListRows hands rows to the table and
 * PushDetail hands the selected projector to the detail panels. CreateLayout must finish before
 * InitValues fills the gadgets, and the flags built and databaseReady keep Command from acting too
 * early.
 */
#include "catalog/projector_search_dialog.h"

#include <cinema/dialogs.h>
#include <cinema/general.h>
#include <cinema/scene.h>

#include <algorithm>

#include "catalog/catalog_entries.h"
#include "catalog/projector_insert.h"
#include "catalog/search_attributes.h"
#include "catalog/search_compare.h"
#include "catalog/search_lists.h"
#include "catalog/search_query.h"
#include "catalog/search_values.h"
#include "widgets/action_message.h"
#include "settings/projector_prefs.h"
#include "database/shared_projector_database.h"

namespace cinema {
namespace {

constexpr Int32 kPopupFlags = 584;
// A menu item's id is this base plus its index in SEARCH_KEYWORDS. The submenu ids 900001 to
// 900004 stay below the base, so subtracting it tells a keyword from anything else.
constexpr Int32 kKeywordMenuItemBase = 900100;
// The narrowest detail panels an edge drag leaves.
constexpr Int32 kSpecColumnFloor = 120;
constexpr Int32 kLensTableFloor = 160;

// The area is told its own gadget id as well, because the actions it posts carry that id and
// Command sorts them by it.
void Attach(GeDialog& dialog, SearchArea& area, Int32 id, Int32 flags, Int32 w = 0, Int32 h = 0) {
  dialog.AddUserArea(id, flags, w, h);
  dialog.AttachUserArea(area, id, USERAREAFLAGS::COREMESSAGE);
  area.SetGadgetId(id);
}

// A row of the window's head: `columns` cells filling the width.
struct RowLook {
  Int32 columns = 1;
  Int32 left = 0, top = 0, right = 0, bottom = 0;  // border space
  Int32 spaceX = 0, spaceY = 0;
};

// Leaves the group open: the caller adds its cells and then calls GroupEnd itself.
void RowGroup(GeDialog& d, const RowLook& row) {
  d.GroupBegin(0, BFH_SCALEFIT, row.columns, 1, String(""), 0);
  d.GroupBorderSpace(row.left, row.top, row.right, row.bottom);
  d.GroupSpace(row.spaceX, row.spaceY);
}

// Any edge value but the right edge's means the left edge.
PanelEdge EdgeOf(Int32 value) {
  return value == Int32(PanelEdge::Right) ? PanelEdge::Right : PanelEdge::Left;
}

}  // namespace

ProjectorSearchDialog::ProjectorSearchDialog() = default;
ProjectorSearchDialog::~ProjectorSearchDialog() = default;

// Gadgets are created in reading order, and each GroupBegin or RowGroup must be closed by its own
// GroupEnd, or the gadgets that follow land inside the wrong group. While built is false, Command
// passes events on to the base class, so none is handled against a half-made layout.
Bool ProjectorSearchDialog::CreateLayout() {
  built = false;
  SetTitle(String("Projector Search  [v7 - search and compare]"));
  Attach(*this, headerBand, kHeaderBandArea, BFH_SCALEFIT);

  // Nine columns: two captions with field and slider make six, the brand caption and its combo
  // two, and the group around the count line the ninth. A gadget added here needs the number
  // raised too.
  RowGroup(*this, {.columns = 9, .left = 14, .top = 8, .right = 14, .spaceX = 8});
  AddStaticText(0, BFH_LEFT, 70, 0, String("BRAND"), 0);
  AddComboBox(kBrandCombo, BFH_LEFT, 240, 0, true);
  AddStaticText(0, BFH_LEFT, 0, 0, String("LUMENS MIN"), 0);
  AddEditNumberArrows(kLumensMinField, BFH_LEFT, 65, 0);
  AddSlider(kLumensMinSlider, BFH_SCALEFIT, 180, 0);
  AddStaticText(0, BFH_LEFT, 0, 0, String("MAX"), 0);
  AddEditNumberArrows(kLumensMaxField, BFH_LEFT, 65, 0);
  AddSlider(kLumensMaxSlider, BFH_SCALEFIT, 180, 0);
  // The extra group takes a share of the spare width, so the right-aligned count sits at the far
  // end of the row.
  GroupBegin(0, BFH_SCALEFIT, 1, 1, String(""), 0);
  AddStaticText(kCountLine, BFH_RIGHT, 160, 0, String(""), 0);
  GroupEnd();
  GroupEnd();

  RowGroup(*this, {.columns = 3, .left = 14, .top = 7, .right = 14, .spaceX = 10});
  AddStaticText(0, BFH_LEFT, 70, 0, String("SEARCH"), 0);
  AddEditText(kSearchField, BFH_SCALEFIT);
  searchButtons.buttons = {{.label = "Fields", .action = SearchAction::Fields},
                           {.label = "Reset", .action = SearchAction::Reset}};
  Attach(*this, searchButtons, kSearchButtonsArea, BFH_LEFT);
  GroupEnd();

  RowGroup(*this, {.columns = 2, .left = 14, .top = 7, .right = 14, .spaceX = 10});
  // An empty caption as wide as the ones above, so that the chips start under the search field.
  AddStaticText(0, BFH_LEFT, 70, 0, String(""), 0);
  Attach(*this, chipsBar, kChipsBarArea, BFH_SCALEFIT);
  GroupEnd();

  GroupBegin(0, BFH_SCALEFIT | BFV_SCALEFIT, 1, 0, String(""), 0);
  GroupBorderSpace(14, 9, 14, 0);
  GroupSpace(0, 0);
  Attach(*this, tabBar, kTabBarArea, BFH_SCALEFIT);
  // Both pages live in this group at once; ShowPage hides one of them and lays out this group
  // again.
  GroupBegin(kPagesGroup, BFH_SCALEFIT | BFV_SCALEFIT, 1, 0, String(""), 0);
  GroupSpace(0, 0);
  BuildResultsPage();
  GroupBegin(kComparePageGroup, BFH_SCALEFIT | BFV_SCALEFIT, 1, 0, String(""), 0);
  GroupSpace(0, 0);
  Attach(*this, compareBar, kCompareBarArea, BFH_SCALEFIT);
  Attach(*this, compareTable, kCompareTableArea, BFH_SCALEFIT | BFV_SCALEFIT);
  GroupEnd();
  GroupEnd();
  GroupEnd();

  GroupBegin(0, BFH_SCALEFIT, 1, 0, String(""), 0);
  GroupBorderSpace(0, 10, 0, 0);
  // Attached without a gadget id of its own, unlike the areas that go through Attach; Command has
  // no case for it.
  AddUserArea(kHairLineArea, BFH_SCALEFIT);
  AttachUserArea(hairLine, kHairLineArea, USERAREAFLAGS::COREMESSAGE);
  GroupEnd();

  GroupBegin(0, BFH_SCALEFIT, 1, 0, String(""), 0);
  GroupBorderSpace(14, 8, 14, 10);
  // "Add to Scene" starts switched off and waits for RefreshFooter, which runs once a search has
  // settled the selection.
  footerButtons.buttons = {
      {.label = "Close", .action = SearchAction::Close},
      {.label = "Add to Scene", .action = SearchAction::AddToScene, .primary = true, .enabled = false}};
  // InitValues may have left the missing-catalogue message here when the window was opened before.
  footerButtons.status.clear();
  Attach(*this, footerButtons, kFooterButtonsArea, BFH_SCALEFIT);
  GroupEnd();
  built = true;
  return true;
}

// The results page: the group bar above the results table, and beside the table the
// detail head above the figures column and the lens table.
void ProjectorSearchDialog::BuildResultsPage() {
  GroupBegin(kResultsPageGroup, BFH_SCALEFIT | BFV_SCALEFIT, 1, 0, String(""), 0);
  GroupSpace(0, 0);
  Attach(*this, groupBar, kGroupBarArea, BFH_SCALEFIT);
  GroupBegin(0, BFH_SCALEFIT | BFV_SCALEFIT, 2, 1, String(""), 0);
  GroupSpace(0, 0);
  GroupBegin(0, BFH_SCALEFIT | BFV_SCALEFIT, 1, 0, String(""), 0);
  Attach(*this, resultsTable, kResultsTableArea, BFH_SCALEFIT | BFV_SCALEFIT);
  GroupEnd();
  // This side has no horizontal scaling, so spare window width goes to the results table and the
  // detail panels keep the widths ResizePanel gave them.
  GroupBegin(0, BFV_SCALEFIT, 1, 0, String(""), 0);
  GroupSpace(0, 0);
  Attach(*this, detailHead, kDetailHeadArea, BFH_SCALEFIT);
  GroupBegin(0, BFH_SCALEFIT | BFV_SCALEFIT, 2, 1, String(""), 0);
  GroupSpace(0, 0);
  Attach(*this, specColumn, kSpecColumnArea, BFV_SCALEFIT);
  Attach(*this, lensTable, kLensTableArea, BFH_SCALEFIT | BFV_SCALEFIT);
  GroupEnd();
  GroupEnd();
  GroupEnd();
  GroupEnd();
}

// Opens the catalogue into a local pointer and touches no member until that has worked, so a
// failed load returns false with the former catalogue, results and selection still in place. An
// override path skips both the key and the path lookup.
bool ProjectorSearchDialog::LoadCatalogue() {
  std::filesystem::path path = catalogueOverride;
  if (path.empty()) {
    // The key first, so that an enciphered catalogue opens even when no sync ran.
    InstallProjectorDbKey();
    if (!ResolveProjectorDbPath(path)) return false;
  }
  std::string error;
  std::unique_ptr<kestrune::ProjectorDatabase> fresh = OpenSearchCatalogue(path, error);
  if (!fresh) return false;
  kestrune::ProjectorDatabaseManifest manifest;
  // The version shown is this file's, or none: never another file's.
  manifestVersion.clear();
  if (kestrune::ProjectorDatabase::ParseManifestFile(path.parent_path() / "projectors.manifest",
                                                     manifest)) {
    manifestVersion = manifest.version;
  }
  // One step: the results, the selection and the pins all move to the new
  // catalogue together, and ids it no longer holds are dropped.
  results.clear();
  // The results are raw pointers to records of the old catalogue, so they had to be emptied before
  // this assignment destroys it. The pins and the selection are ids, which can be looked up in the
  // new one.
  database = std::move(fresh);
  std::erase_if(listState.pinnedIds, [&](Int32 id) { return !database->GetProjectorById(id); });
  if (!database->GetProjectorById(detail.selectedProjector)) detail = DetailState{};
  // The list keeps its own copy of the selected id, which has to follow the detail state whether
  // that was kept or reset.
  listState.selectedProjector = detail.selectedProjector;
  return true;
}

// Order matters once the catalogue is there: the brand list and the lumens ceiling must be set
// before RunSearch, which uses both to bring the controls in line with the query. Without a
// catalogue the window still opens, with its controls switched off and the reason in the footer.
Bool ProjectorSearchDialog::InitValues() {
  // The preference is remembered so that CoreMessage can tell later whether it has changed.
  lightLossShown = ProjectorLensLightLossPref();
  lensTable.showLoss = lightLossShown;
  if (!GeDialog::InitValues()) return false;
  const bool loaded = LoadCatalogue();
  // A failed reload keeps the catalogue loaded before, whole.
  databaseReady = loaded || database != nullptr;
  if (databaseReady) {
    headerBand.modelCount = Int32(database->GetProjectors().size());
    headerBand.dbVersion = manifestVersion;
    headerBand.Redraw();
    FillBrandCombo();
    lumensCeiling = LumensCeiling(*database);
    // SetLumens clamps to lumensCeiling, so the ceiling has to be read from the new catalogue
    // first.
    SetLumens(0, lumensCeiling);
    ShowPage(0);
    BuildCompare();
    RunSearch();
  } else {
    footerButtons.status = kSearchDatabaseMissing;
    footerButtons.Redraw();
    // Both buttons are switched off, whichever of them changed.
    const bool fieldsChanged = searchButtons.SetEnabled(SearchAction::Fields, false);
    if (searchButtons.SetEnabled(SearchAction::Reset, false) || fieldsChanged) searchButtons.Redraw();
    for (Int32 id : {kSearchField, kBrandCombo, kLumensMinField, kLumensMaxField, kLumensMinSlider,
                     kLumensMaxSlider})
      Enable(id, false);
    ShowPage(0);
  }
  return true;
}

void ProjectorSearchDialog::FillBrandCombo() {
  // A combo entry's id is its index in brandIds. Index 0 is "All brands" and holds the id 0, so
  // real brands start at 1.
  brandIds.assign(1, 0);
  FreeChildren(kBrandCombo);
  AddChild(kBrandCombo, 0, String("All brands"));
  std::vector<const kestrune::BrandRecord*> brands;
  for (const kestrune::BrandRecord& b : database->GetBrands()) {
    // A brand without a label would show as a blank entry, so it is left out of both the combo and
    // brandIds.
    if (!b.Label.empty()) brands.push_back(&b);
  }
  // The sort ignores case, and being stable it keeps catalogue order between labels that differ in
  // case alone.
  std::stable_sort(brands.begin(), brands.end(), [](const auto* a, const auto* b) {
    return CompareStrCI(a->Label, b->Label) < 0;
  });
  for (const kestrune::BrandRecord* b : brands) {
    AddChild(kBrandCombo, Int32(brandIds.size()), String(b->Label));
    brandIds.push_back(b->IdBrand);
  }
  SetInt32(kBrandCombo, 0);
}

// Field and slider of each end get the same value, range and step. Values outside the range are
// pulled in: with a ceiling of 50000, a maximum of 60000 becomes 50000. The ceiling must not be
// negative, since std::clamp needs its bounds in order.
void ProjectorSearchDialog::SetLumens(Int32 lo, Int32 hi) {
  lo = std::clamp(lo, 0, lumensCeiling);
  hi = std::clamp(hi, 0, lumensCeiling);
  SetInt32(kLumensMinField, lo, 0, lumensCeiling, kLumensStep);
  SetInt32(kLumensMinSlider, lo, 0, lumensCeiling, kLumensStep);
  SetInt32(kLumensMaxField, hi, 0, lumensCeiling, kLumensStep);
  SetInt32(kLumensMaxSlider, hi, 0, lumensCeiling, kLumensStep);
}

// Copies the value of the gadget that moved to its twin, field to slider or slider to field. An id
// that is none of the four changes nothing.
void ProjectorSearchDialog::SyncLumensPair(Int32 id) {
  Int32 target = 0;
  switch (id) {
    case kLumensMinField: target = kLumensMinSlider; break;
    case kLumensMaxField: target = kLumensMaxSlider; break;
    case kLumensMinSlider: target = kLumensMinField; break;
    case kLumensMaxSlider: target = kLumensMaxField; break;
    default: return;
  }
  Int32 value = 0;
  GetInt32(id, value);
  SetInt32(target, std::clamp(value, 0, lumensCeiling), 0, lumensCeiling, kLumensStep);
}

// Turns the picked controls into query text and searches with it. The lumens are read from the
// number fields alone, so after a slider moves SyncLumensPair must have run first.
void ProjectorSearchDialog::ApplyPickedFilters(PickedControl moved) {
  Int32 lo = 0, hi = 0, brandIndex = 0;
  GetInt32(kLumensMinField, lo);
  GetInt32(kLumensMaxField, hi);
  // Crossed ends are resolved by raising the maximum, whichever end moved: a minimum of 20000 with
  // a maximum of 15000 becomes 20000 to 20000, if the ceiling allows it.
  if (hi < lo) {
    hi = std::clamp(lo, 0, lumensCeiling);
    SetInt32(kLumensMaxField, hi, 0, lumensCeiling, kLumensStep);
    SetInt32(kLumensMaxSlider, hi, 0, lumensCeiling, kLumensStep);
  }
  GetInt32(kBrandCombo, brandIndex);
  std::string brand;
  // Index 0, an index outside the list and a brand the catalogue cannot find all leave the name
  // empty, which stands for no picked brand.
  if (brandIndex > 0 && brandIndex < Int32(brandIds.size())) {
    if (const kestrune::BrandRecord* b = database->GetBrandById(brandIds[size_t(brandIndex)]))
      brand = b->Label;
  }
  WriteSearchText(ApplyPickedFilter(SearchText(), moved, brand, lo, hi, lumensCeiling));
  RunSearch();
}

std::string ProjectorSearchDialog::SearchText() const {
  String text;
  GetString(kSearchField, text);
  return text.ToStdString();
}

void ProjectorSearchDialog::WriteSearchText(const std::string& text) {
  SetString(kSearchField, String(text));
}

// Runs the query in the search field and brings the whole window in line with it: chips, list,
// selection, picked controls, detail and footer. The steps build on each other, as the selection
// is checked against the new results and the rows are pushed with that selection.
void ProjectorSearchDialog::RunSearch() {
  if (!databaseReady) return;
  SearchRun run = RunSearchQuery(*database, SearchText());
  chipsBar.chips = std::move(run.chips);
  chipsBar.Redraw();
  freeWords = std::move(run.freeWords);
  results = std::move(run.results);
  const bool kept = std::any_of(results.begin(), results.end(), [&](const auto* p) {
    return p->IdProjector == detail.selectedProjector;
  });
  if (detail.selectedProjector > 0 && kept) {
    // The projector stays selected, but its lens and accessory lines are loaded again because they
    // depend on the free words, which may have changed with the query.
    detail.lensLines = LoadLenses(*database, detail.selectedProjector, freeWords, detail.selectedLens);
    detail.accLines = LoadAccessories(*database, detail.selectedProjector, detail.selectedLens, freeWords);
  } else {
    detail.selectedProjector = detail.selectedLens = 0;
    detail.lensLines.clear();
    detail.accLines.clear();
  }
  listState.selectedProjector = detail.selectedProjector;
  const Int32 first = PushListRows(false);
  // With nothing selected, the first projector in list order is taken, which grouping and sorting
  // can make a different one from the first result. An id below 1 means there is none to take.
  if (detail.selectedProjector == 0 && first >= 1) SelectProjector(first);
  std::vector<std::string> brandLabels;
  // Starts at 1 to skip "All brands". A brand that cannot be found still adds an empty label,
  // because dropping it would shift the labels after it against the combo's indices.
  for (size_t i = 1; i < brandIds.size(); ++i) {
    const kestrune::BrandRecord* b = database->GetBrandById(brandIds[i]);
    brandLabels.push_back(b ? b->Label : std::string());
  }
  // The controls follow the text here, so a filter typed by hand also shows in the combo and the
  // sliders.
  const PickedFilters picked = SyncPickedFilters(run.tokens, brandLabels, lumensCeiling);
  SetInt32(kBrandCombo, picked.brandIndex);
  SetLumens(picked.lumensMin, picked.lumensMax);
  PushDetail();
  RefreshFooter();
}

// The common path for changes to the results, sorting, grouping, pins or selection. It rebuilds
// the rows from listState, passes the group labels and counts on to the bars, and returns the id
// of the first listed projector for RunSearch to select.
Int32 ProjectorSearchDialog::PushListRows(bool keepScroll) {
  listState.selectedProjector = detail.selectedProjector;
  const ResultList list = BuildResultList(*database, results, listState);
  resultsTable.SetData(list, listState.sortAttr, listState.sortAscending, keepScroll);
  groupBar.levels = list.groupBarLabels;
  groupBar.Redraw();
  RefreshTabs();
  SetString(kCountLine, String(CountText(results.size(), database->GetProjectors().size())));
  return list.firstProjectorId;
}

void ProjectorSearchDialog::RefreshTabs() {
  tabBar.current = page;
  tabBar.resultCount = Int32(results.size());
  tabBar.pinnedCount = Int32(listState.pinnedIds.size());
  tabBar.Redraw();
}

void ProjectorSearchDialog::SelectProjector(Int32 id) {
  // The qualified name calls the free function that updates the detail state; without cinema:: the
  // name would mean this method. When it returns false, nothing is redrawn.
  if (!cinema::SelectProjector(*database, detail, id, freeWords)) return;
  // The user has just clicked a row, so the list must not jump: the scroll position is kept.
  PushListRows(true);
  PushDetail();
  RefreshFooter();
}

void ProjectorSearchDialog::PushDetail() {
  const DetailPage detailPage = cinema::PushDetail(*database, detail);
  specColumn.cells = detailPage.cards;
  // When the page asks for a fresh start, the figures go back to the top left. The lens table gets
  // the same flag and sees to its own scrolling.
  if (!detailPage.keepScroll) specColumn.scrollX = specColumn.scrollY = 0;
  specColumn.Redraw();
  lensTable.SetData(detailPage.lensTable, detailPage.keepScroll);
}

// Hands the button's present state to RefreshAddToScene and redraws the footer when that returns
// true, so repeated calls with an unchanged state cost no repaint.
void ProjectorSearchDialog::RefreshFooter() {
  bool enabled = false;
  for (const ButtonBar::Btn& b : footerButtons.buttons)
    if (b.action == SearchAction::AddToScene) enabled = b.enabled;
  if (RefreshAddToScene(*database, detail.selectedProjector, enabled)) {
    footerButtons.SetEnabled(SearchAction::AddToScene, enabled);
    footerButtons.Redraw();
  }
}

// Pins keep the order in which they were set, and an id is held once: pinning it again returns
// before any redraw. Unpinning an id that is not pinned leaves the pins alone but still refreshes
// the views.
void ProjectorSearchDialog::SetPinned(Int32 id, bool pinned) {
  auto& pins = listState.pinnedIds;
  const auto it = std::find(pins.begin(), pins.end(), id);
  if (pinned) {
    if (it != pins.end()) return;
    pins.push_back(id);
  } else if (it != pins.end()) {
    pins.erase(it);
  }
  PushListRows(true);
  BuildCompare();
  RefreshTabs();
  RefreshFooter();
}

void ProjectorSearchDialog::BuildCompare() {
  compareTable.SetData(cinema::BuildCompare(*database, listState.pinnedIds, detail.selectedProjector,
                                            diffsOnly));
}

void ProjectorSearchDialog::ShowPage(Int32 which) {
  // Anything but 1 means the results page, so page holds 0 or 1.
  page = which == 1 ? 1 : 0;
  HideElement(kResultsPageGroup, page != 0);
  HideElement(kComparePageGroup, page != 1);
  // Hiding an element takes effect on screen after its parent group has been laid out again.
  LayoutChanged(kPagesGroup);
  RefreshTabs();
}

// Adds "key=" to the query, with a space before it if the text needs one, and puts the caret
// behind it. With "brand=Panasonic" in the field, the key "lumens" gives "brand=Panasonic lumens="
// and caret position 23, ready for the value.
void ProjectorSearchDialog::AppendKeyword(const char* key) {
  std::string text = SearchText();
  if (!text.empty() && text.back() != ' ') text += ' ';
  text += key;
  text += '=';
  WriteSearchText(text);
  Activate(kSearchField);
  BaseContainer caret(BFM_EDITFIELD_SETCURSOR);
  caret.SetInt32(BFM_EDITFIELD_CURSOR_POS, Int32(text.size()));
  SendMessage(kSearchField, caret);
}

void ProjectorSearchDialog::ShowKeywordMenu() {
  struct Sub {
    Int32 id;
    const char* title;
    SearchCategory category;
  };
  const Sub subs[] = {{900001, "Projector - Text", SearchCategory::Text},
                      {900002, "Projector - Numbers", SearchCategory::Number},
                      {900003, "Projector - Options", SearchCategory::Option},
                      {900004, "Lenses", SearchCategory::Lens}};
  BaseContainer menu;
  for (const Sub& s : subs) {
    BaseContainer sub;
    sub.SetString(POPUP_SUBMENU_TITLE, String(s.title));
    // The index runs over the whole keyword table and not per submenu, so an item's id leads back
    // to its keyword whichever submenu it stands in.
    for (size_t i = 0; i < SEARCH_KEYWORDS.size(); ++i) {
      const SearchKeyword& k = SEARCH_KEYWORDS[i];
      if (k.category != s.category) continue;
      sub.SetString(kKeywordMenuItemBase + Int32(i),
                    String(std::string(k.key) + ":   " + k.description));
    }
    menu.SetContainer(s.id, sub);
  }
  const Int32 choice = ShowPopupMenu(this, MOUSEPOS, MOUSEPOS, menu, kPopupFlags);
  const Int32 row = choice - kKeywordMenuItemBase;
  // A dismissed menu returns 0, which makes row negative and is turned away here with ids past the
  // table.
  if (row >= 0 && row < Int32(SEARCH_KEYWORDS.size())) AppendKeyword(SEARCH_KEYWORDS[size_t(row)].key);
}

void ProjectorSearchDialog::ShowColumnMenu() {
  BaseContainer menu;
  for (const MenuEntry& e : ColumnMenuEntries(listState)) menu.SetString(e.id, String(e.label));
  // Entries and choice are both worked out from the same listState, which must not change between
  // the two calls. The result says whether the rows need rebuilding and whether the scroll
  // position survives.
  Rebuild(ApplyColumnMenuChoice(listState, ShowPopupMenu(this, MOUSEPOS, MOUSEPOS, menu, kPopupFlags)));
}

void ProjectorSearchDialog::Rebuild(ListRebuild rebuild) {
  if (rebuild != ListRebuild::None) PushListRows(rebuild == ListRebuild::KeepScroll);
}

// The accessories belong to a lens, so they are loaded again before the detail is pushed.
void ProjectorSearchDialog::SelectLens(Int32 lensId, bool addToScene) {
  if (lensId < 1) return;
  detail.selectedLens = lensId;
  detail.accLines = LoadAccessories(*database, detail.selectedProjector, lensId, freeWords);
  PushDetail();
  RefreshFooter();
  if (addToScene) AddToScene(detail.selectedProjector, lensId);
}

void ProjectorSearchDialog::ShowGroupMenu() {
  const std::vector<MenuEntry> entries = GroupMenuEntries(listState);
  // No entries means no further group level can be added, so a message takes the place of an empty
  // menu.
  if (entries.empty()) {
    MessageDialog(String(std::string(kGroupLevelsFullMessage)));
    return;
  }
  BaseContainer menu;
  for (const MenuEntry& e : entries) menu.SetString(e.id, String(e.label));
  if (ApplyGroupMenuChoice(listState, ShowPopupMenu(this, MOUSEPOS, MOUSEPOS, menu, kPopupFlags)))
    PushListRows(false);
}

// Puts the query, sorting, grouping, pins, panel widths and selection back to their starting
// state. RunSearch comes after the states are cleared, so that it selects the first listed
// projector, and before BuildCompare, which reads that selection.
void ProjectorSearchDialog::ResetAll() {
  WriteSearchText("");
  SetInt32(kBrandCombo, 0);
  lumensCeiling = LumensCeiling(*database);
  SetLumens(0, lumensCeiling);
  listState = ResultListState{};
  // A width of 0 drops what ResizePanel stored; the layout call below makes the page use it.
  specColumn.width = lensTable.width = 0;
  LayoutChanged(kResultsPageGroup);
  diffsOnly = false;
  compareBar.diffOnly = false;
  compareBar.Redraw();
  detail = DetailState{};
  RunSearch();
  BuildCompare();
  ShowPage(0);
}

// The widest the figures column may become by dragging this edge: what its neighbour on
// that side can give up above its own floor, so the window never has to grow.
Int32 ProjectorSearchDialog::RoomForSpecColumn(PanelEdge edge) {
  // With a figures column of 200 and a lens table of 300, the right edge leaves 200 + (300 - 160)
  // = 340. A neighbour already below its floor gives nothing, and the answer never drops below the
  // column's own floor.
  const Int32 specW = specColumn.GetWidth();
  Int32 neighbourW = 0, neighbourMinW = 0, minH = 0;
  if (edge == PanelEdge::Right) {
    neighbourW = lensTable.GetWidth();
    neighbourMinW = kLensTableFloor;
  } else {
    neighbourW = resultsTable.GetWidth();
    resultsTable.GetMinSize(neighbourMinW, minH);
  }
  return std::max(kSpecColumnFloor, specW + std::max(0, neighbourW - neighbourMinW));
}

// Shows where a dragged edge would land, as a guide line in whichever area lies under that spot,
// without changing a width. The other area of the pair gets -1, which clears its line.
void ProjectorSearchDialog::PreviewPanel(PanelEdge edge, Int32 width) {
  width = std::min(width, RoomForSpecColumn(edge));
  // Positive when the column would grow. Dragging the right edge of a 200 wide column to 250 gives
  // 50, drawn at x 50 in the lens table; dragging it to 150 draws at x 150 in the column itself.
  const Int32 d = width - specColumn.GetWidth();
  auto guide = [](SearchArea& area, Int32 x) {
    // A drag sends many previews, so an area whose line has not moved is not painted again.
    if (area.guideX == x) return;
    area.guideX = x;
    area.Redraw();
  };
  if (edge == PanelEdge::Right) {
    guide(lensTable, d > 0 ? d : -1);
    guide(specColumn, d <= 0 ? width : -1);
  } else {
    guide(specColumn, d <= 0 ? -d : -1);
    guide(resultsTable, d > 0 ? resultsTable.GetWidth() - d : -1);
  }
}

// Ends a drag: clears the guide lines, then stores the new widths and lays out the page.
void ProjectorSearchDialog::ResizePanel(PanelEdge edge, Int32 width) {
  for (SearchArea* area : {static_cast<SearchArea*>(&lensTable), static_cast<SearchArea*>(&specColumn),
                           static_cast<SearchArea*>(&resultsTable)}) {
    if (area->guideX == -1) continue;
    area->guideX = -1;
    area->Redraw();
  }
  // Limited by the same room as the preview, so the edge lands where the guide line stood.
  width = std::min(width, RoomForSpecColumn(edge));
  const Int32 specW = specColumn.GetWidth();
  const Int32 lensW = lensTable.GetWidth();
  // A right edge drag trades width between the two panels: 200 and 300 with a new width of 250
  // become 250 and 250. A left edge drag keeps the lens table as it is, and the results table
  // takes up the difference.
  lensTable.width = edge == PanelEdge::Right ? std::max(kLensTableFloor, lensW + specW - width) : lensW;
  specColumn.width = std::max(kSpecColumnFloor, width);
  LayoutChanged(kResultsPageGroup);
}

// An id below 1 means nothing is selected and is ignored quietly, while an id the catalogue lacks
// gets a message.
void ProjectorSearchDialog::AddToScene(Int32 projectorId, Int32 lensId) {
  if (projectorId < 1) return;
  const auto choice = SearchWindowChoice(*database, projectorId, lensId);
  if (!choice) {
    MessageDialog(String("The projector could not be added: the catalogue has no projector " +
                         std::to_string(projectorId) + "."));
    return;
  }
  // The shared insertion says why itself when it fails.
  InsertDatabaseProjector(GetActiveDocument(), *choice);
}

Bool ProjectorSearchDialog::CoreMessage(Int32 id, const BaseContainer& msg) {
  // EVMSG_CHANGE arrives for many kinds of scene change, so the table is redrawn just when the
  // preference differs from the remembered value. As both are bools, differing means the
  // remembered one can simply be flipped.
  if (id == EVMSG_CHANGE && ProjectorLensLightLossPref() != lightLossShown) {
    lightLossShown = !lightLossShown;
    lensTable.showLoss = lightLossShown;
    lensTable.Redraw();
    LayoutChanged(kResultsPageGroup);
  }
  return GeDialog::CoreMessage(id, msg);
}

Bool ProjectorSearchDialog::Command(Int32 id, const BaseContainer& msg) {
  if (!built) return GeDialog::Command(id, msg);
  // Close works without a catalogue too.
  const widgets::ActionEvent<SearchAction> action = widgets::ReadAction<SearchAction>(msg);
  if (id == kFooterButtonsArea && action.action == SearchAction::Close && !action.right) {
    Close();
    return true;
  }
  if (!databaseReady) return GeDialog::Command(id, msg);
  switch (id) {
    case kSearchField:
      RunSearch();
      return true;
    case kBrandCombo:
      ApplyPickedFilters(PickedControl::Brand);
      return true;
    case kLumensMinField:
    case kLumensMaxField:
    case kLumensMinSlider:
    case kLumensMaxSlider:
      // The twin gadget has to be level first, since ApplyPickedFilters reads the fields and not
      // the sliders.
      SyncLumensPair(id);
      ApplyPickedFilters(PickedControl::Lumens);
      return true;
    case kChipsBarArea:
    case kTabBarArea:
    case kGroupBarArea:
    case kResultsTableArea:
    case kSpecColumnArea:
    case kLensTableArea:
    case kCompareBarArea:
    case kCompareTableArea:
    case kFooterButtonsArea:
    case kSearchButtonsArea:
      HandleAreaAction(id, action.action, action.value, action.value2, action.doubleClick, action.right);
      return true;
    default:
      return GeDialog::Command(id, msg);
  }
}

// Carries out the action an area posted; what value and value2 mean depends on the action. It is
// public and can be called without going through Command, so it checks for a catalogue itself.
void ProjectorSearchDialog::HandleAreaAction(Int32 gadget, SearchAction action, Int32 value,
                                             Int32 value2, bool doubleClick, bool rightButton) {
  if (!databaseReady) return;
  // A right click never runs the action under it: in the results table it opens the column menu,
  // elsewhere it does nothing.
  if (rightButton) {
    if (gadget == kResultsTableArea) ShowColumnMenu();
    return;
  }
  switch (action) {
    case SearchAction::RemoveChip: {
      // The chip's number is an index into the tokens of the query, so the text is split again and
      // the index checked against what the field holds now.
      const std::vector<SearchToken> tokens = TokenizeSearch(SearchText());
      if (value < 0 || size_t(value) >= tokens.size()) return;
      WriteSearchText(QueryWithout(tokens, size_t(value)));
      RunSearch();
      return;
    }
    case SearchAction::ShowPage:
      ShowPage(value);
      return;
    case SearchAction::SelectProjector:
      if (value < 1) return;
      SelectProjector(value);
      // Selecting comes first, so the lens passed on is the one the selection left in detail.
      if (doubleClick) AddToScene(value, detail.selectedLens);
      return;
    case SearchAction::TogglePin: {
      const auto& pins = listState.pinnedIds;
      SetPinned(value, std::find(pins.begin(), pins.end(), value) == pins.end());
      return;
    }
    case SearchAction::Unpin:
      SetPinned(value, false);
      return;
    case SearchAction::SelectLens:
      SelectLens(value, doubleClick);
      return;
    case SearchAction::Sort:
      // Like the other list actions, this changes listState and returns how much to rebuild, which
      // Rebuild turns into a push of the rows or none.
      Rebuild(catalog::SortBy(listState, value));
      return;
    case SearchAction::RemoveLevel:
      Rebuild(catalog::RemoveGroupLevel(listState, value));
      return;
    case SearchAction::AddLevel:
      ShowGroupMenu();
      return;
    case SearchAction::ToggleGroup:
      Rebuild(catalog::ToggleGroup(listState, value));
      return;
    case SearchAction::DiffsOnly:
      diffsOnly = !diffsOnly;
      compareBar.diffOnly = diffsOnly;
      compareBar.Redraw();
      BuildCompare();
      return;
    case SearchAction::ColumnWidth:
      Rebuild(catalog::SetColumnWidth(listState, value, value2));
      return;
    case SearchAction::ResizePanel:
      ResizePanel(EdgeOf(value), value2);
      return;
    case SearchAction::PreviewPanel:
      PreviewPanel(EdgeOf(value), value2);
      return;
    case SearchAction::Close:
      Close();
      return;
    case SearchAction::AddToScene:
      AddToScene(detail.selectedProjector, detail.selectedLens);
      return;
    case SearchAction::Fields:
      ShowKeywordMenu();
      return;
    case SearchAction::Reset:
      ResetAll();
      return;
    default:
      return;
  }
}

}  // namespace cinema
