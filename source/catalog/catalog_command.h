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
  static std::vector<std::string> SplitTerms(const std::string& text) { return SplitCatalogTerms(text); }
  static bool Matches(const std::string& searchText, const std::vector<std::string>& terms) {
    return CatalogEntryMatches(searchText, terms);
  }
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

class CatalogCommand : public CommandData {
public:
  Bool Execute(BaseDocument* doc, GeDialog* parent) override;
  Int32 GetState(BaseDocument* doc, GeDialog* parent) override;
  // Inserts the projector into doc with the lens and ratio (0: the projector's own), named
  // from the shared catalogue. Uses no state of the command.
  static void CreateProjector(BaseDocument* doc, int32_t brandId, int32_t projectorId, int32_t lensId,
                              double throwRatio);
};

} // namespace cinema
