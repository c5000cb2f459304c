/*
 * Turns the query's matching projectors into a flat list of group and leaf rows, and applies menu
 * choices and clicks to the state that shapes it. BuildResultList makes the columns, then walks
 * the grouping levels recursively, sorting records only at the innermost level. All lasting state
 * sits in ResultListState: a build reads the sort, columns, levels and collapsed paths from it and
 * writes groupPaths back. A group row carries an index into groupPaths, so ToggleGroup needs the
 * indexes of the latest build. The functions that change state answer whether and how to rebuild,
 * and leave the rebuild to the caller.
 */
#include "catalog/search_results.h"

#include <algorithm>
#include <utility>

#include "catalog/search_attributes.h"
#include "catalog/search_values.h"

namespace cinema {
namespace {

// One bucket of a grouping level. The label alone decides membership; the key only orders the
// buckets and comes from the first record that opened the bucket.
struct GroupNode {
  double key = 0.0;
  std::string label;
  std::vector<const kestrune::ProjectorRecord*> members;  // in arrival order
};

bool Contains(const std::vector<int32_t>& ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The leaves' indent, and the table's: one step per grouping level.
int32_t ListIndent(const ResultListState& state) {
  // Two grouping levels give 2 * 14 = 28, and an ungrouped list gives 0.
  return static_cast<int32_t>(state.groupLevels.size()) * kIndentPerLevel;
}

// A missing number is a negative one; a NaN counts as missing too, so the
// order stays a strict weak one whatever the catalogue holds.
bool IsMissing(double v) { return !(v >= 0); }

class ListBuilder {
 public:
  ListBuilder(const kestrune::ProjectorDatabase& db, ResultListState& state)
      : db_(db), state_(state) {}

  // Appends the rows of one level depth first: a group row, then everything inside it, then the
  // next group. Past the last level it sorts `records` in place and emits leaves, so the top
  // caller must pass a vector it can let change.
  void EmitLevel(std::vector<ListRow>& rows, std::vector<const kestrune::ProjectorRecord*>& records,
                 size_t level, const std::string& parentPath) {
    if (level >= state_.groupLevels.size()) {
      // Stable: projectors equal in both keys keep the query's order.
      std::stable_sort(records.begin(), records.end(),
                       [&](const kestrune::ProjectorRecord* a, const kestrune::ProjectorRecord* b) {
                         return LeafLess(db_, *a, *b, state_.sortAttr, state_.sortAscending);
                       });
      for (const kestrune::ProjectorRecord* record : records) {
        ListRow row = MakeRow(db_, *record, state_);
        row.indent = ListIndent(state_);
        rows.push_back(std::move(row));
      }
      return;
    }

    const int attr = state_.groupLevels[level];
    std::vector<GroupNode> groups;
    for (const kestrune::ProjectorRecord* record : records) {
      double key = 0;
      std::string label;
      GroupKeyFor(db_, *record, attr, key, label);
      // The match is exact, while the sort below ignores case. Labels that differ only in case
      // therefore stay separate groups, side by side when their keys are equal.
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const GroupNode& g) { return g.label == label; });
      if (group == groups.end()) {
        groups.push_back(GroupNode{key, std::move(label), {}});
        // push_back may have moved the buckets, so the iterator has to be taken again.
        group = groups.end() - 1;
      }
      group->members.push_back(record);
    }
    // Stable: groups equal in key and (case-blind) label keep the order in
    // which they first appeared.
    std::stable_sort(groups.begin(), groups.end(), [](const GroupNode& a, const GroupNode& b) {
      if (a.key != b.key) return a.key < b.key;
      return CompareStrCI(a.label, b.label) < 0;
    });

    for (GroupNode& group : groups) {
      std::string path = parentPath;
      // Each label is preceded by the separator, so a second-level path reads separator, outer
      // label, separator, inner label. Equal inner labels under different outer groups thus
      // collapse independently.
      path += kGroupPathSeparator;
      path += group.label;
      ListRow row;
      row.level = static_cast<int32_t>(level);
      row.isGroup = true;
      row.collapsed = state_.collapsedGroups.count(path) > 0;
      // The size before the push below is the index this path will get. Keep both in step, as the
      // row finds its path only through this number.
      row.pathIndex = static_cast<int32_t>(state_.groupPaths.size());
      row.count = static_cast<int32_t>(group.members.size());
      row.label = group.label;
      // Kept aside because the row is moved from before the flag is needed.
      const bool collapsed = row.collapsed;
      rows.push_back(std::move(row));
      state_.groupPaths.push_back(path);
      // A collapsed group keeps its own row, path and full count, but nothing beneath it gets a
      // row or a path in this build.
      if (!collapsed) EmitLevel(rows, group.members, level + 1, path);
    }
  }

 private:
  const kestrune::ProjectorDatabase& db_;
  ResultListState& state_;
};

}  // namespace

std::vector<ListColumn> BuildColumns(const kestrune::ProjectorDatabase& db,
                                     const std::vector<const kestrune::ProjectorRecord*>& results,
                                     const ResultListState& state) {
  std::vector<ListColumn> columns;
  columns.reserve(state.columns.size());
  for (size_t i = 0; i < state.columns.size(); ++i) {
    const ProjectorAttr& attr = AttrOf(state.columns[i]);
    ListColumn column;
    column.attr = state.columns[i];
    column.label = std::string(attr.label);
    column.numeric = attr.numeric;
    // A column without a stored width is automatic.
    column.width = i < state.columnWidths.size() ? state.columnWidths[i] : 0;
    // Samples cover all results, including those inside collapsed groups, so opening a group does
    // not alter an automatic column width. Length is compared in bytes, and the first of equally
    // long texts stays.
    for (const kestrune::ProjectorRecord* record : results) {
      std::string text = AttrDisplay(db, *record, column.attr);
      if (text.size() > column.sample.size()) column.sample = std::move(text);
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

ResultList BuildResultList(const kestrune::ProjectorDatabase& db,
                           const std::vector<const kestrune::ProjectorRecord*>& results,
                           ResultListState& state) {
  ResultList list;
  list.columns = BuildColumns(db, results, state);
  // Must come before EmitLevel, which numbers group rows by the current size of this vector.
  state.groupPaths.clear();
  std::vector<const kestrune::ProjectorRecord*> working = results;
  ListBuilder(db, state).EmitLevel(list.rows, working, 0, std::string());

  for (const ListRow& row : list.rows) {
    // Only emitted leaves count here, so with every group collapsed the first id stays 0 and the
    // name sample stays empty.
    if (row.isGroup) continue;
    if (list.firstProjectorId == 0) list.firstProjectorId = row.projectorId;
    if (row.name.size() > list.nameSample.size()) list.nameSample = row.name;
  }
  list.indent = ListIndent(state);
  for (int32_t attr : state.groupLevels) list.groupBarLabels.emplace_back(AttrOf(attr).label);
  return list;
}

// Gives the label that identifies the group and the key that orders it; smaller keys come first. A
// record without display text goes to the shared missing group, whose key of 1e18 puts it behind
// ordinary values.
void GroupKeyFor(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& record,
                 int attr, double& key, std::string& label) {
  label = AttrDisplay(db, record, attr);
  if (label.empty()) {
    label = std::string(kMissingGroupLabel);
    key = kMissingGroupKey;
    return;
  }
  if (attr == kAttrBrightnessBand || attr == kAttrPowerBand) {
    // Bands keep their number unnegated, so they run upwards, unlike the other numeric attributes.
    key = AttrNumber(db, record, attr);
  } else if (AttrOf(attr).numeric) {
    // The greatest value first, whatever the direction of the projector order.
    const double v = AttrNumber(db, record, attr);
    // Negating puts large values first in an ascending sort: 20000 becomes -20000 and precedes
    // 10000 at -10000. A negative or NaN number gets 0, after all positive values.
    key = v >= 0 ? -v : 0;
  } else {
    // Equal keys leave the order of text groups to the label comparison.
    key = 0;
  }
}

bool LeafLess(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& a,
              const kestrune::ProjectorRecord& b, int32_t sortAttr, bool ascending) {
  int c = 0;
  // The range test comes first so that AttrOf is asked only about ids within it; any other id is
  // compared as text.
  if (sortAttr >= 1 && sortAttr < kAttrCount && AttrOf(sortAttr).numeric) {
    const double va = AttrNumber(db, a, sortAttr);
    const double vb = AttrNumber(db, b, sortAttr);
    const bool ma = IsMissing(va);
    const bool mb = IsMissing(vb);
    if (ma != mb) return mb;  // the one with the value first, in either direction
    // Two missing numbers leave c at 0, so the model name decides between them.
    if (!ma) c = va < vb ? -1 : va > vb ? 1 : 0;
  } else {
    c = CompareStrCI(AttrText(db, a, sortAttr), AttrText(db, b, sortAttr));
  }
  // Only the key comparison is reversed. The name tie-break below stays A to Z in both directions.
  const int r = ascending ? c : -c;
  if (r != 0) return r < 0;
  return CompareStrCI(ProjectorModelName(a), ProjectorModelName(b)) < 0;
}

ListRow MakeRow(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& record,
                const ResultListState& state) {
  ListRow row;
  row.projectorId = record.IdProjector;
  row.name = ProjectorModelName(record);
  row.cells.reserve(state.columns.size());
  // Cells follow state.columns in the same order as BuildColumns, so cell i belongs to column i.
  for (int32_t attr : state.columns) row.cells.push_back(AttrDisplay(db, record, attr));
  row.pinned = Contains(state.pinnedIds, record.IdProjector);
  row.selected = record.IdProjector == state.selectedProjector;
  return row;
}

std::string CountText(size_t results, size_t projectors) {
  return std::to_string(results) + " of " + std::to_string(projectors);
}

std::vector<MenuEntry> ColumnMenuEntries(const ResultListState& state) {
  std::vector<MenuEntry> entries{{kColumnMenuAddAll, "Add all"}, {kColumnMenuRemoveAll, "Remove all"}};
  for (const ProjectorAttr& attr : PROJECTOR_ATTRS) {
    if (!attr.listable) continue;
    // The bullet marks attributes that are already columns; choosing one of those removes it.
    std::string label = Contains(state.columns, attr.id) ? "\u2022 " : "";
    label += attr.label;
    // The two fixed entries sit at base + 27 and base + 28, so a listable attribute must not have
    // id 27 or 28.
    entries.push_back({kColumnMenuBase + attr.id, std::move(label)});
  }
  return entries;
}

ListRebuild ApplyColumnMenuChoice(ResultListState& state, int32_t choice) {
  if (choice == kColumnMenuAddAll || choice == kColumnMenuRemoveAll) {
    state.columns.clear();
    if (choice == kColumnMenuAddAll) {
      for (const ProjectorAttr& attr : PROJECTOR_ATTRS) {
        if (attr.listable) state.columns.push_back(attr.id);
      }
    }
    state.columnWidths.assign(state.columns.size(), 0);
    // Sorting must not depend on a column that is gone, so it falls back to attribute 0,
    // ascending.
    if (!Contains(state.columns, state.sortAttr)) {
      state.sortAttr = 0;
      state.sortAscending = true;
    }
    return ListRebuild::ResetScroll;
  }

  // Only the attributes the menu offers; Model and the bands never become columns.
  const int32_t id = choice - kColumnMenuBase;
  if (id < 1 || id >= kAttrCount || !AttrOf(id).listable) return ListRebuild::None;
  const auto at = std::find(state.columns.begin(), state.columns.end(), id);
  if (at == state.columns.end()) {
    state.columns.push_back(id);
    state.columnWidths.push_back(0);
  } else {
    // The position is taken before the erase invalidates the iterator, and then removes the
    // matching width so later columns keep theirs.
    const auto position = static_cast<size_t>(at - state.columns.begin());
    state.columns.erase(at);
    if (position < state.columnWidths.size()) {
      state.columnWidths.erase(state.columnWidths.begin() + static_cast<std::ptrdiff_t>(position));
    }
    if (id == state.sortAttr) {
      state.sortAttr = 0;
      state.sortAscending = true;
    }
  }
  return ListRebuild::KeepScroll;
}

std::vector<MenuEntry> GroupMenuEntries(const ResultListState& state) {
  std::vector<MenuEntry> entries;
  if (state.groupLevels.size() >= kMaxGroupLevels) return entries;
  for (const ProjectorAttr& attr : PROJECTOR_ATTRS) {
    // Skipping the levels in use keeps an attribute from being grouped on twice.
    if (attr.id == kAttrModel || Contains(state.groupLevels, attr.id)) continue;
    entries.push_back({kGroupMenuBase + attr.id, std::string(attr.label)});
  }
  return entries;
}

bool ApplyGroupMenuChoice(ResultListState& state, int32_t choice) {
  // Checking against a freshly built menu enforces the three-level limit and the exclusions in one
  // place.
  const std::vector<MenuEntry> offered = GroupMenuEntries(state);
  if (std::none_of(offered.begin(), offered.end(),
                   [&](const MenuEntry& entry) { return entry.id == choice; })) {
    return false;
  }
  state.groupLevels.push_back(choice - kGroupMenuBase);
  state.collapsedGroups.clear();
  return true;
}

namespace catalog {

ListRebuild SortBy(ResultListState& state, int32_t attr) {
  if (attr == state.sortAttr) {
    state.sortAscending = !state.sortAscending;
  } else {
    state.sortAttr = attr;
    // From Lumens descending, another click on Lumens gives ascending, while a first click on a
    // text attribute starts A to Z.
    state.sortAscending = !AttrOf(attr).numeric;
  }
  return ListRebuild::ResetScroll;
}

ListRebuild RemoveGroupLevel(ResultListState& state, int32_t level) {
  if (level < 0 || size_t(level) >= state.groupLevels.size()) return ListRebuild::None;
  state.groupLevels.erase(state.groupLevels.begin() + level);
  // Stored paths spell out every outer label. With levels {1, 6}, removing level 0 shortens the
  // remaining paths from two labels to one, so the old entries no longer fit.
  state.collapsedGroups.clear();
  return ListRebuild::ResetScroll;
}

ListRebuild ToggleGroup(ResultListState& state, int32_t pathIndex) {
  if (pathIndex < 0 || size_t(pathIndex) >= state.groupPaths.size()) return ListRebuild::None;
  const std::string& key = state.groupPaths[size_t(pathIndex)];
  // erase returns 0 when the path was not collapsed, and only then is it inserted. The key refers
  // into groupPaths, not the set, so it survives the erase.
  if (!state.collapsedGroups.erase(key)) state.collapsedGroups.insert(key);
  return ListRebuild::KeepScroll;
}

ListRebuild SetColumnWidth(ResultListState& state, int32_t column, int32_t width) {
  // Brings the widths to one per column before indexing; added entries are automatic.
  state.columnWidths.resize(state.columns.size(), 0);
  if (column >= 0 && size_t(column) < state.columnWidths.size())
    state.columnWidths[size_t(column)] = std::max(0, width);
  return ListRebuild::KeepScroll;
}

}  // namespace catalog
}  // namespace cinema
