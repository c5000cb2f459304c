// The Projector Search window's result list: the projectors that pass the
// query, grouped on up to three attributes and sorted inside each group, as
// the group and leaf rows and the columns the results table draws; and the
// two menus that change the column set and add grouping levels. Pure data
// work on the state handed in; the window calls it on the main thread and
// draws, shows menus and message boxes itself.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ProjectorDatabase.h"
#include "ProjectorRecords.h"

namespace cinema {

// One row of the list: a group, or one projector (a leaf).
struct ListRow {
  int32_t level = 0;          // grouping level of a group row, 0 to 2
  bool isGroup = false;
  bool collapsed = false;
  int32_t pathIndex = 0;      // a group row's index into the build's group paths
  int32_t count = 0;          // projectors in the group, collapsed sub-groups included
  std::string label;          // group label
  int32_t projectorId = 0;    // leaf
  std::string name;           // leaf: the model name
  std::vector<std::string> cells;  // leaf: one display text per column, empty when missing
  int32_t indent = 0;         // leaf: 14 per grouping level
  bool pinned = false;
  bool selected = false;
};

// One column after the model name.
struct ListColumn {
  int32_t attr = 0;
  std::string label;
  std::string sample;   // the longest display text of the attribute over the results (bytes)
  bool numeric = false;
  int32_t width = 0;    // 0 is automatic
};

// What the list is built from and what its menus change, with the values a
// new window starts with.
struct ResultListState {
  std::vector<int32_t> pinnedIds;
  int32_t selectedProjector = 0;
  int32_t sortAttr = 3;            // Lumens
  bool sortAscending = false;
  std::vector<int32_t> columns{3, 6};
  std::vector<int32_t> columnWidths{0, 0};
  std::vector<int32_t> groupLevels{1, 6};  // never more than three
  std::vector<std::string> groupPaths;     // written by every build
  std::set<std::string> collapsedGroups;
};

// Everything one build hands to the table, the group bar and the caller.
struct ResultList {
  std::vector<ListRow> rows;
  std::vector<ListColumn> columns;
  std::string nameSample;
  int32_t indent = 0;
  std::vector<std::string> groupBarLabels;
  int32_t firstProjectorId = 0;  // of the first leaf row, 0 when there is none
};

inline constexpr char kGroupPathSeparator = '\x1F';
inline constexpr int32_t kIndentPerLevel = 14;
inline constexpr size_t kMaxGroupLevels = 3;
inline constexpr std::string_view kMissingGroupLabel = "(N.C)";
inline constexpr double kMissingGroupKey = 1e18;

// Rebuilds the whole list; `state.groupPaths` is replaced. `results` keeps its
// order: the leaves are sorted in a copy.
ResultList BuildResultList(const kestrune::ProjectorDatabase& db,
                           const std::vector<const kestrune::ProjectorRecord*>& results,
                           ResultListState& state);

std::vector<ListColumn> BuildColumns(const kestrune::ProjectorDatabase& db,
                                     const std::vector<const kestrune::ProjectorRecord*>& results,
                                     const ResultListState& state);

// The group a projector falls into on attribute `attr`.
void GroupKeyFor(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& record,
                 int attr, double& key, std::string& label);

// The projector order: by `sortAttr` in the given direction (missing numbers
// last either way), ties by model name from A to Z.
bool LeafLess(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& a,
              const kestrune::ProjectorRecord& b, int32_t sortAttr, bool ascending);

ListRow MakeRow(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& record,
                const ResultListState& state);

// "12 of 345".
std::string CountText(size_t results, size_t projectors);

// The popup menus' entries, in the order shown.
struct MenuEntry {
  int32_t id = 0;
  std::string label;
};

inline constexpr int32_t kColumnMenuBase = 900600;
inline constexpr int32_t kColumnMenuAddAll = 900627;
inline constexpr int32_t kColumnMenuRemoveAll = 900628;
inline constexpr int32_t kGroupMenuBase = 900200;
inline constexpr std::string_view kGroupLevelsFullMessage =
    "Three levels is as deep as the tree goes. Drop one to add another.";

// How the list must be rebuilt after a menu choice.
enum class ListRebuild { None, KeepScroll, ResetScroll };

std::vector<MenuEntry> ColumnMenuEntries(const ResultListState& state);

// Applies the id the column menu answered; an id it did not offer changes nothing.
ListRebuild ApplyColumnMenuChoice(ResultListState& state, int32_t choice);

// Nothing to offer when three levels are in use: the window then shows
// kGroupLevelsFullMessage instead of the menu.
std::vector<MenuEntry> GroupMenuEntries(const ResultListState& state);

// Applies the id the group menu answered; true when a level was added (the
// list is then rebuilt from the top). Any other id changes nothing.
bool ApplyGroupMenuChoice(ResultListState& state, int32_t choice);

// What the clicks on the results table and the group bar change in the list state, each
// answering how the list must be rebuilt; a value out of range changes nothing.
namespace catalog {

// A column head: the same attribute again turns the order round; another becomes the
// sort key, A to Z for text and the largest first for numbers.
ListRebuild SortBy(ResultListState& state, int32_t attr);
// The cross of a grouping level's chip: the level goes and every group opens again.
ListRebuild RemoveGroupLevel(ResultListState& state, int32_t level);
// A group heading: it closes when open and opens when closed.
ListRebuild ToggleGroup(ResultListState& state, int32_t pathIndex);
// A dragged or double-clicked column divider: the column's width, 0 automatic.
ListRebuild SetColumnWidth(ResultListState& state, int32_t column, int32_t width);

}  // namespace catalog
}  // namespace cinema
