// "Projector Catalog": a modal list of every projector of the shared catalogue, narrowed by
// the words typed above it; the row confirmed (double click, Enter or OK) is inserted into
// the document with the lens chosen for it.
#pragma once

#include <cinema/cinema.h>

#include "catalog/catalog_entries.h"

#include <string>
#include <vector>

namespace cinema {

// A shown row; the tree view's objects. Rows are relinked whenever the filter changes.
struct CatalogRow {
  CatalogRow* next = nullptr;
  CatalogRow* prev = nullptr;
  CatalogRow* down = nullptr;  // the root's first row; null in rows (the list is flat)
  bool selected = false;
  int32_t entryIndex = -1;
  int32_t rowIndex = -1;
  std::string label;
};

class CatalogDialog : public GeDialog {
public:
  enum : Int32 { ID_FILTER = 1000, ID_LIST = 1001, ID_COUNT = 1002 };

  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool Command(Int32 id, const BaseContainer& msg) override;
  Int32 Message(const BaseContainer& msg, BaseContainer& result) override;

  void LoadEntries();
  void ApplyFilter(const std::string& text);
  void UpdateCount(bool unfiltered);
  void MoveSelection(int delta);
  // Selects the row (null: none), as the list does.
  void SelectRow(CatalogRow* row);
  // Makes the row's entry the choice and closes the window; false when no choice is made.
  bool Choose(int32_t rowIndex);

  TreeViewCustomGui* tree = nullptr;
  std::vector<CatalogEntry> entries;
  std::vector<CatalogRow> rows;
  CatalogRow root;
  std::string lastFilter;
  int32_t selectedRow = -1;
  int32_t chosenEntry = -1;
};

// The command's insertion of a chosen entry: brand, model, lens and ratio.
void CreateCatalogProjector(BaseDocument* doc, const CatalogEntry& entry);

} // namespace cinema
