// The manager's groups: grouping and ungrouping the selection, renaming rows in place,
// dropping rows onto groups, deleting and reordering groups, and the row menu.
#include "manager/manager_operations.h"

#include "ground/plugin_ids.h"

#include <cinema/dialogs.h>
#include <cinema/gedialog.h>

#include <algorithm>

namespace cinema {
namespace mgr {
namespace {

// Null without a document or when the hook is not found; StartGroupStep then opens its step
// without the list entry.
BaseSceneHook* GroupHook(BaseDocument* doc) { return doc ? doc->FindSceneHook(ID_PROJECTOR_SCENEHOOK) : nullptr; }

// Opens a step whose first entry is the group list, so that undo puts the list back
// together with the memberships of the same step.
void StartGroupStep(BaseDocument* doc) {
  // The step is left open, so each caller has to close it with EndUndo. It must be opened before
  // the list or a membership is written, since an undo entry holds the state at the moment it is
  // added.
  doc->StartUndo();
  if (BaseSceneHook* hook = GroupHook(doc)) doc->AddUndo(UNDOTYPE::CHANGE_SMALL, hook);
}

// Gives each target the group name, recording each one whose name changes.
void SetMembers(BaseDocument* doc, const std::vector<BaseObject*>& targets, const std::string& name) {
  // Needs an open undo step. An empty name takes the targets out of their groups.
  for (BaseObject* op : targets) {
    if (BwReadSwitches(op).group == name) continue;
    // Recorded before BwSetGroup, or undo would restore the new name.
    doc->AddUndo(UNDOTYPE::CHANGE_SMALL, op);
    BwSetGroup(op, name);
  }
}

// False for an empty target list, so MoveMembers then opens no step.
bool Differs(const std::vector<BaseObject*>& targets, const std::string& name) {
  return std::any_of(targets.begin(), targets.end(),
                     [&](const BaseObject* op) { return BwReadSwitches(op).group != name; });
}

// Membership change of the targets in one step, with the groups no one carries any more
// dropped. Nothing is recorded when no target changes.
void MoveMembers(ManagerContext& ctx, BaseDocument* doc, const std::vector<BaseObject*>& targets,
                 const std::string& name) {
  if (Differs(targets, name)) {
    StartGroupStep(doc);
    SetMembers(doc, targets, name);
    // Pruning reads the memberships, so it has to follow SetMembers. Inside the same step, one
    // undo brings back both the members and the group that lost its last one.
    PruneEmptyGroups(doc);
    doc->EndUndo();
    EventAdd();
  }
  // Asked for even when nothing moved, so the list is brought up to date after any attempt.
  ctx.refresh = true;
}

bool Named(const std::vector<BwGroup>& groups, const std::string& name) {
  return std::any_of(groups.begin(), groups.end(), [&](const BwGroup& g) { return g.name == name; });
}

// The list with every later entry of a name already listed left out.
std::vector<BwGroup> WithoutDuplicates(const std::vector<BwGroup>& groups) {
  // The first entry of a name wins and order is kept: A, B, A becomes A, B.
  std::vector<BwGroup> out;
  for (const BwGroup& g : groups)
    if (!Named(out, g.name)) out.push_back(g);
  return out;
}

} // namespace

// Opens no undo step of its own. A caller that wants the removal undoable must have recorded the
// group list first, as MoveMembers does through StartGroupStep.
void PruneEmptyGroups(BaseDocument* doc) {
  if (!doc) return;
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc);
  const std::vector<BwGroup> groups = BwReadGroups(doc);
  std::vector<BwGroup> kept;
  for (const BwGroup& g : groups) {
    const bool used = std::any_of(projectors.begin(), projectors.end(),
                                  [&](const BaseObject* op) { return BwReadSwitches(op).group == g.name; });
    if (used) kept.push_back(g);
  }
  // Entries are only left out, never changed or reordered, so equal sizes mean equal lists and the
  // write can be skipped.
  if (kept.size() != groups.size()) BwWriteGroups(doc, kept);
}

// Asks for a name and puts the selection into that group, creating it if needed. A cancelled
// dialog or an empty name leaves the document untouched. Unlike MoveMembers it does not prune, so
// a group emptied by this stays listed.
void GroupSelection(ManagerContext& ctx, BaseDocument* doc) {
  if (!doc) return;
  const std::vector<BaseObject*> selection = SelectedProjectors(ctx, doc);
  if (selection.empty()) return;
  maxon::String text("Group");
  if (!RenameDialog(&text)) return;
  const std::string name = text.GetUtf8();
  if (name.empty()) return;
  std::vector<BwGroup> groups = BwReadGroups(doc);
  // An existing group of that name is joined.
  const bool listed = Named(groups, name);
  // Everyone is already a member of a listed group, so no undo step is made. An unlisted name goes
  // on even if the selection carries it, because the list entry still has to be added.
  if (listed && !Differs(selection, name)) {
    ctx.refresh = true;
    return;
  }
  StartGroupStep(doc);
  if (!listed) {
    groups.push_back({name, false});
    BwWriteGroups(doc, groups);
  }
  SetMembers(doc, selection, name);
  doc->EndUndo();
  EventAdd();
  ctx.refresh = true;
}

void UngroupSelection(ManagerContext& ctx, BaseDocument* doc) {
  if (!doc) return;
  const std::vector<BaseObject*> selection = SelectedProjectors(ctx, doc);
  if (selection.empty()) return;
  MoveMembers(ctx, doc, selection, std::string());
}

// Unusable input, whether a bad index, empty text or an unchanged name, only asks for a refresh,
// which shows the row with its old name again.
void CommitRename(ManagerContext& ctx, BaseDocument* doc, int rowIndex, const std::string& text) {
  if (!doc || rowIndex < 0 || rowIndex >= int(ctx.rows.size()) || text.empty() ||
      text == ctx.rows[size_t(rowIndex)].name) {
    ctx.refresh = true;
    return;
  }
  // A copy: the rename rebuilds the rows.
  const ManagerRow row = ctx.rows[size_t(rowIndex)];
  ApplyRename(ctx, doc, row, text);
}

void ApplyRename(ManagerContext& ctx, BaseDocument* doc, const ManagerRow& row, const std::string& text) {
  if (!doc) return;
  if (row.IsGroup()) {
    if (text.empty() || text == row.name) {
      ctx.refresh = true;
      return;
    }
    // Renaming onto the name of another group merges the two: that group keeps its place
    // and its fold, and the renamed group's members join it.
    std::vector<BwGroup> groups = BwReadGroups(doc);
    // With groups A, B, C, renaming A to C merges: A's entry is skipped, leaving B, C. Renaming A
    // to D keeps the position and gives D, B, C.
    const bool merge = Named(groups, text);
    std::vector<BwGroup> renamed;
    for (BwGroup g : groups) {
      if (g.name == row.name) {
        if (merge) continue;
        g.name = text;
      }
      renamed.push_back(g);
    }
    StartGroupStep(doc);
    BwWriteGroups(doc, WithoutDuplicates(renamed));
    std::vector<BaseObject*> members;
    // Members are found by the old name, so they must be gathered before SetMembers gives them the
    // new one.
    for (BaseObject* op : BwCollectProjectors(doc))
      if (BwReadSwitches(op).group == row.name) members.push_back(op);
    SetMembers(doc, members, text);
    doc->EndUndo();
  } else {
    // If no live object comes back, or the text is empty, the name is left alone, but the event
    // and the refresh below still follow.
    BaseObject* op = LiveObject(doc, &row);
    if (op && !text.empty()) {
      doc->StartUndo();
      doc->AddUndo(UNDOTYPE::CHANGE, op);
      op->SetName(maxon::String(text));
      doc->EndUndo();
    }
  }
  EventAdd();
  ctx.refresh = true;
}

// The row under the pointer decides the group: a group row gives its own name, a projector row the
// group it belongs to. An index outside the rows leaves the name empty, which takes the targets
// out of their groups.
void DropRow(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, int dropIndex) {
  if (!doc || !row || !LiveObject(doc, row)) return;
  std::string name;
  if (dropIndex >= 0 && dropIndex < int(ctx.rows.size())) {
    const ManagerRow& drop = ctx.rows[size_t(dropIndex)];
    name = drop.IsGroup() ? drop.name : drop.switches.group;
  }
  MoveMembers(ctx, doc, Targets(ctx, doc, *row), name);
}

void DeleteGroup(ManagerContext& ctx, BaseDocument* doc, const std::string& name) {
  if (!doc) return;
  std::vector<BwGroup> groups = BwReadGroups(doc);
  // Removes every entry of that name from the local copy; an unknown name ends here, before an
  // undo step is opened. The projectors themselves are kept and only lose their membership.
  if (std::erase_if(groups, [&](const BwGroup& g) { return g.name == name; }) == 0) return;
  std::vector<BaseObject*> members;
  for (BaseObject* op : BwCollectProjectors(doc))
    if (BwReadSwitches(op).group == name) members.push_back(op);
  StartGroupStep(doc);
  SetMembers(doc, members, std::string());
  BwWriteGroups(doc, groups);
  doc->EndUndo();
  EventAdd();
  ctx.refresh = true;
}

// Swaps two entries rather than shifting those between: with A, B, C, moving A by +1 gives B, A,
// C. A move past either end is ignored without an undo step.
void MoveGroup(ManagerContext& ctx, BaseDocument* doc, const std::string& name, int delta) {
  if (!doc) return;
  std::vector<BwGroup> groups = BwReadGroups(doc);
  const auto it = std::find_if(groups.begin(), groups.end(), [&](const BwGroup& g) { return g.name == name; });
  if (it == groups.end()) return;
  const long i = long(it - groups.begin());
  const long j = i + delta;
  if (j < 0 || j >= long(groups.size())) return;
  std::swap(groups[size_t(i)], groups[size_t(j)]);
  // Only the local copy has been swapped so far, so the step still records the old order.
  StartGroupStep(doc);
  BwWriteGroups(doc, groups);
  doc->EndUndo();
  EventAdd();
  ctx.refresh = true;
}

std::vector<std::pair<Int32, std::string>> RowMenuEntries(const ManagerRow& row, const std::vector<BwGroup>& groups) {
  if (row.IsGroup())
    return {{MenuId(ManagerMenu::Rename), "Rename group..."},
            {MenuId(ManagerMenu::SelectMembers), "Select members"},
            {MenuId(ManagerMenu::MoveUp), "Move up"},
            {MenuId(ManagerMenu::MoveDown), "Move down"},
            {MenuId(ManagerMenu::DeleteGroup), "Delete group"}};
  // Id 0 marks a separator, which ShowRowMenu inserts as an empty entry.
  std::vector<std::pair<Int32, std::string>> entries{{MenuId(ManagerMenu::Rename), "Rename..."}, {0, ""}};
  // The id carries the group's position: the third group gets MoveToFirst + 2, and ShowRowMenu
  // subtracts MoveToFirst to find it again.
  for (size_t i = 0; i < groups.size(); ++i)
    entries.emplace_back(MenuId(ManagerMenu::MoveToFirst, Int32(i)), "Move to \"" + groups[i].name + "\"");
  entries.emplace_back(MenuId(ManagerMenu::RemoveFromGroup), "Remove from group");
  return entries;
}

void ShowRowMenu(ManagerContext& ctx, BaseDocument* doc, int rowIndex) {
  if (!doc || rowIndex < 0 || rowIndex >= int(ctx.rows.size())) return;
  // The choice works on a copy: it rebuilds the rows.
  const ManagerRow row = ctx.rows[size_t(rowIndex)];
  const std::vector<BwGroup> groups = BwReadGroups(doc);
  BaseContainer menu;
  for (const auto& [id, text] : RowMenuEntries(row, groups)) {
    if (id == 0) menu.InsData(0, GeData(maxon::String()));
    else menu.SetString(id, maxon::String(text));
  }
  const Int32 chosen = ShowPopupMenu(ctx.parent, MOUSEPOS, MOUSEPOS, menu, POPUP_BELOW | POPUP_CENTERHORIZ | POPUP_ALLOW_FILTERING);
  // A result below the id of Rename stands for no choice and changes nothing.
  if (chosen < MenuId(ManagerMenu::Rename)) return;
  switch (ManagerMenu(chosen)) {
    // Nothing is renamed yet. The index goes back through the context, the dialog opens the list's
    // edit field on it, and the typed text arrives later through CommitRename.
    case ManagerMenu::Rename: ctx.beginEdit = rowIndex; return;
    case ManagerMenu::SelectMembers: SelectRow(ctx, doc, rowIndex, false); return;
    case ManagerMenu::RemoveFromGroup: MoveMembers(ctx, doc, Targets(ctx, doc, row), std::string()); return;
    case ManagerMenu::DeleteGroup: DeleteGroup(ctx, doc, row.name); return;
    case ManagerMenu::MoveUp: MoveGroup(ctx, doc, row.name, -1); return;
    case ManagerMenu::MoveDown: MoveGroup(ctx, doc, row.name, +1); return;
    default: break;
  }
  // An id below MoveToFirst would give a negative difference, which wraps to a huge size_t and
  // fails the bound check. The index refers to the same groups copy the menu was built from, so it
  // matches the text that was clicked.
  const size_t i = size_t(chosen - MenuId(ManagerMenu::MoveToFirst));
  if (i < groups.size()) MoveMembers(ctx, doc, Targets(ctx, doc, row), groups[i].name);
}

} // namespace mgr
} // namespace cinema
