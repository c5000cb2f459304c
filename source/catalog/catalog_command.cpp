// "Projector Catalog": the command, its modal window and the window's list.
#include "catalog/catalog_command.h"

#include "catalog/projector_insert.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "database/shared_projector_database.h"
#include "ground/command_icons.h"

#include "ProjectorDatabase.h"

#include <algorithm>
#include <new>

namespace cinema {

namespace {

// The list's one column: the tree of brands, series and models.
constexpr Int32 kTreeColumn = 1;

// The list hands back as void* what the dialog gave it: its root, its rows and, as user data, the
// dialog itself. The casts hold only while SetRoot gets exactly those types.
CatalogRow* Row(void* obj) { return static_cast<CatalogRow*>(obj); }
CatalogDialog* Dialog(void* userdata) { return static_cast<CatalogDialog*>(userdata); }

// Lets the tree view walk the links that ApplyFilter sets up. It keeps no state of its own:
// selection and choice go through the dialog, so the list and the keyboard share one path.
class CatalogTreeFunctions : public TreeViewFunctions {
public:
  void* GetFirst(void* root, void*) override { return root ? Row(root)->down : nullptr; }
  void* GetDown(void*, void*, void*) override { return nullptr; }
  void* GetNext(void*, void*, void* obj) override { return obj ? Row(obj)->next : nullptr; }
  void* GetPred(void*, void*, void* obj) override { return obj ? Row(obj)->prev : nullptr; }
  Int32 GetColumnWidth(void*, void*, void*, Int32, GeUserArea*) override { return -1; }
  Int32 GetLineHeight(void*, void*, void*, Int32, GeUserArea* area) override {
    return area ? area->DrawGetFontHeight() + 4 : 16;
  }
  Bool IsSelected(void*, void*, void* obj) override { return obj && Row(obj)->selected; }
  void Select(void*, void* userdata, void* obj, Int32) override {
    if (CatalogDialog* d = Dialog(userdata)) d->SelectRow(Row(obj));
  }
  Bool IsOpened(void*, void*, void*) override { return false; }
  void Open(void*, void*, void*, Bool) override {}
  String GetName(void*, void*, void* obj) override { return obj ? String(Row(obj)->label) : String(); }
  // The row's address tells rows apart within one filter result. After the next filter the same
  // address may stand for another entry.
  Int GetId(void*, void*, void* obj) override { return Int(reinterpret_cast<std::intptr_t>(obj)); }
  Int32 GetDragType(void*, void*, void*) override { return -1; }
  // A double click with the left button confirms its row; anything else is the list's.
  Bool MouseDown(void*, void* userdata, void* obj, Int32, MouseInfo* info, Bool rightButton) override {
    if (rightButton || !obj || !info || !info->doubleClick) return false;
    CatalogDialog* d = Dialog(userdata);
    return d && d->Choose(Row(obj)->rowIndex);
  }
};

// One instance can serve every window, since all state arrives through root and userdata.
CatalogTreeFunctions g_catalogTreeFunctions;

} // namespace

// Open is modal, so the choice is read after the window has closed. The dialog is a local and its
// entries are still alive then; closing without a choice leaves chosenEntry at -1 and nothing is
// inserted.
Bool CatalogCommand::Execute(BaseDocument* doc, GeDialog*) {
  CatalogDialog dialog;
  dialog.Open(DLG_TYPE::MODAL_RESIZEABLE, ID_CATALOG_COMMAND, -1, -1, 380, 460);
  const int32_t chosen = dialog.chosenEntry;
  if (chosen >= 0 && size_t(chosen) < dialog.entries.size()) {
    const CatalogEntry& e = dialog.entries[size_t(chosen)];
    CreateProjector(doc, e.brandId, e.projectorId, e.lensId, e.throwRatio);
  }
  return true;
}

Int32 CatalogCommand::GetState(BaseDocument*, GeDialog*) { return CMD_ENABLED; }

// Only ids and ratio are carried over; CatalogChoice cleans them up and composes the name. Without
// a catalogue the name is plain "Projector" but the ids are still written.
void CatalogCommand::CreateProjector(BaseDocument* doc, int32_t brandId, int32_t projectorId, int32_t lensId,
                                     double throwRatio) {
  // The name comes from the catalogue as it is now.
  const auto db = GetSharedProjectorDatabase();
  CatalogEntry entry;
  entry.brandId = brandId;
  entry.projectorId = projectorId;
  entry.lensId = lensId;
  entry.throwRatio = throwRatio;
  InsertDatabaseProjector(doc, CatalogChoice(db.get(), entry));
}

Bool CatalogDialog::CreateLayout() {
  SetTitle(String("Projector Catalog"));
  GroupBegin(0, BFH_SCALEFIT | BFV_SCALEFIT, 1, 0, String(), 0);
  GroupBorderSpace(6, 6, 6, 6);
  GroupSpace(0, 4);
  // The arrow keys asked for here arrive in Command, where they move the list's selection while
  // the typing focus stays in the field.
  AddEditText(ID_FILTER, BFH_SCALEFIT, 0, 0, EDITTEXT_UPDOWN_KEYS);
  BaseContainer settings;
  settings.SetBool(TREEVIEW_BORDER, true);
  settings.SetBool(TREEVIEW_HAS_HEADER, false);
  settings.SetBool(TREEVIEW_FIXED_LAYOUT, true);
  settings.SetBool(TREEVIEW_ALTERNATE_BG, true);
  settings.SetBool(TREEVIEW_NOMULTISELECT, true);
  tree = static_cast<TreeViewCustomGui*>(
      AddCustomGui(ID_LIST, CUSTOMGUI_TREEVIEW, String(), BFH_SCALEFIT | BFV_SCALEFIT, 0, 320, settings));
  AddStaticText(ID_COUNT, BFH_SCALEFIT, 0, 0, String(), 0);
  GroupEnd();
  return true;
}

// The order matters: ApplyFilter reads the entries, and its refresh should find the tree already
// attached to its root.
Bool CatalogDialog::InitValues() {
  if (!GeDialog::InitValues()) return false;
  LoadEntries();
  if (tree) {
    BaseContainer layout;
    layout.SetInt32(kTreeColumn, LV_TREE);
    tree->SetLayout(1, layout);
    // The tree keeps the address of root, a member that stays in place for the dialog's life; a
    // new filter changes only what root.down points to.
    tree->SetRoot(&root, &g_catalogTreeFunctions, this);
  }
  ApplyFilter(std::string());
  Activate(ID_FILTER);
  return true;
}

void CatalogDialog::LoadEntries() {
  // The entries are copies: the shared catalogue may be replaced while the window is open.
  const auto db = GetSharedProjectorDatabase();
  entries = LoadCatalogEntries(db.get());
}

// Rebuilds the rows from scratch, so pointers to earlier rows are no longer valid after this call.
void CatalogDialog::ApplyFilter(const std::string& text) {
  lastFilter = text;
  // Judged by the words, not the text: a field holding only blanks still counts as unfiltered.
  const bool unfiltered = SplitTerms(text).empty();
  const std::vector<int32_t> shown = FilterCatalogEntries(entries, text);
  // Unhooked first, so that root does not point at destroyed rows during the rebuild.
  root.down = nullptr;
  rows.clear();
  rows.reserve(entries.size());
  for (int32_t index : shown) {
    CatalogRow r;
    r.entryIndex = index;
    r.label = entries[size_t(index)].label;
    rows.push_back(std::move(r));
  }
  // Linked in a second pass, once the vector has its final size; a push_back that reallocated
  // would leave earlier prev and next pointers dangling.
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].rowIndex = int32_t(i);
    rows[i].prev = i > 0 ? &rows[i - 1] : nullptr;
    rows[i].next = i + 1 < rows.size() ? &rows[i + 1] : nullptr;
  }
  root.down = rows.empty() ? nullptr : &rows.front();
  // A new filter selects its best-sorted match, so that Enter right after typing takes it.
  SelectRow(rows.empty() ? nullptr : &rows.front());
  if (tree) {
    tree->Refresh();
    if (selectedRow >= 0) tree->MakeVisible(&rows[size_t(selectedRow)]);
  }
  UpdateCount(unfiltered);
}

// The old selection is cleared before the check, so a refused row leaves nothing selected. A row
// is accepted only if the element at its rowIndex is that very object; root, with rowIndex -1, is
// refused.
void CatalogDialog::SelectRow(CatalogRow* row) {
  for (CatalogRow& r : rows) r.selected = false;
  selectedRow = -1;
  if (!row || row->rowIndex < 0 || size_t(row->rowIndex) >= rows.size() || &rows[size_t(row->rowIndex)] != row) return;
  row->selected = true;
  selectedRow = row->rowIndex;
}

void CatalogDialog::UpdateCount(bool unfiltered) {
  SetString(ID_COUNT, String(CatalogCountText(rows.size(), entries.size(), !unfiltered)));
}

// With nothing selected, down starts at the first row and up at the last. The ends do not wrap: of
// 10 rows with row 9 selected, delta 1 gives 10, clamped to 9, and nothing is redrawn.
void CatalogDialog::MoveSelection(int delta) {
  if (rows.empty()) return;
  const int last = int(rows.size()) - 1;
  int target = selectedRow >= 0 ? selectedRow + delta : (delta > 0 ? 0 : last);
  target = std::clamp(target, 0, last);
  if (target == selectedRow) return;
  SelectRow(&rows[size_t(target)]);
  if (tree) {
    tree->Refresh();
    tree->MakeVisible(&rows[size_t(target)]);
  }
}

// Translates a row of the filtered list into an index in entries: if the filter shows entries 4
// and 9, row 1 chooses 9.
bool CatalogDialog::Choose(int32_t rowIndex) {
  // A choice is made once; a second confirmation while the window closes is refused.
  if (chosenEntry != -1 || rowIndex < 0 || size_t(rowIndex) >= rows.size()) return false;
  const int32_t entry = rows[size_t(rowIndex)].entryIndex;
  if (entry < 0 || size_t(entry) >= entries.size()) return false;
  // Stored before Close, because Execute reads it as soon as the window is gone.
  chosenEntry = entry;
  Close();
  return true;
}

// The filter field reports both arrow keys and edits under its one id, so the keys are told apart
// first.
Bool CatalogDialog::Command(Int32 id, const BaseContainer& msg) {
  if (id == ID_FILTER) {
    if (msg.GetBool(BFM_ACTION_KEY_DOWN)) {
      MoveSelection(1);
    } else if (msg.GetBool(BFM_ACTION_KEY_UP)) {
      MoveSelection(-1);
    } else {
      String text;
      // Unchanged text is skipped: filtering again would move the selection back to the first row.
      if (GetString(ID_FILTER, text) && text.GetUtf8() != lastFilter) ApplyFilter(text.GetUtf8());
    }
    return true;
  }
  if (id == IDC_OK) {
    Choose(selectedRow);
    return true;
  }
  return GeDialog::Command(id, msg);
}

// Enter is consumed only when it made a choice; with no row selected it goes on to the base class.
Int32 CatalogDialog::Message(const BaseContainer& msg, BaseContainer& result) {
  if (msg.GetId() == BFM_INPUT && msg.GetInt32(INPUT_DEVICE) == INPUT_DEVICE_KEYBOARD_EVENT &&
      msg.GetInt32(INPUT_CHANNEL) == KEY_ENTER && Choose(selectedRow))
    return 1;
  return GeDialog::Message(msg, result);
}

Bool RegisterCatalogCommand() {
  auto* command = new (std::nothrow) CatalogCommand();
  if (!command) return false;
  // Held in a local so that the icon's pointer stays valid through the registration call.
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::CATALOG));
  return RegisterCommandPlugin(ID_CATALOG_COMMAND, String("Projector Catalog"), 0, icon.get(),
                               String("Search the catalog and add a projector with its default lens"), command);
}

} // namespace cinema
