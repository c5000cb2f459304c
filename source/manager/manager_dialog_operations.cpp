// The dialog's row and group operations: each runs the operation on the dialog's rows and
// drag state, then shows its note, rebuilds the rows and starts a rename as it asks.
#include "manager/manager_dialog.h"
#include "manager/manager_operations.h"

namespace cinema {
namespace {

// Carries the dialog's state into a ManagerContext, lets the operation work on it, then copies the
// drag fields back. What the operation wants shown comes back as requests in the context (note,
// refresh, beginEdit), and these are carried out here once it has returned.
template <class Operation>
void Run(ProjectorManagerDialog& dialog, Operation&& operation) {
  ManagerContext ctx(dialog.rows);
  // These are the Shift and Ctrl bits the list stored at its last input event, not the state of
  // the keyboard at this moment.
  ctx.qualifiers = dialog.List().lastQualifier;
  ctx.parent = &dialog;
  ctx.dragging = dialog.dragging;
  ctx.targetDragStart = dialog.targetDragStart;
  ctx.targetUndoTaken = dialog.targetUndoTaken;
  operation(ctx);
  // The drag state goes back before Refresh, so whatever the rebuild reads from the dialog is
  // already current.
  dialog.dragging = ctx.dragging;
  dialog.targetDragStart = ctx.targetDragStart;
  dialog.targetUndoTaken = ctx.targetUndoTaken;
  if (!ctx.note.empty()) dialog.Footer().SetNote(ctx.note);
  if (ctx.refresh) dialog.Refresh();
  // The index is applied to the rows as they stand after the refresh. Row 0 is a valid request; a
  // negative value means no rename was asked for.
  if (ctx.beginEdit >= 0) dialog.List().BeginEdit(ctx.beginEdit);
}

} // namespace

// Only a list is wanted, so a bare context over the rows is enough: no qualifiers, parent or drag
// state go in, and nothing is copied back.
std::vector<BaseObject*> ProjectorManagerDialog::Targets(const ManagerRow& row) const {
  ManagerContext ctx(rows);
  return mgr::Targets(ctx, GetActiveDocument(), row);
}

void ProjectorManagerDialog::CutAll(BaseDocument* doc) {
  Run(*this, [&](ManagerContext& c) { mgr::CutAll(c, doc); });
}
void ProjectorManagerDialog::ToggleCollapse(BaseDocument* doc, const std::string& groupName) {
  Run(*this, [&](ManagerContext& c) { mgr::ToggleCollapse(c, doc, groupName); });
}
void ProjectorManagerDialog::SelectRow(BaseDocument* doc, int rowIndex, bool doubleClick) {
  Run(*this, [&](ManagerContext& c) { mgr::SelectRow(c, doc, rowIndex, doubleClick); });
}
// Enters through PaintBegin, the same operation that starts a paint stroke in the list. Any
// switchId other than BW_SWITCH_LAMP is taken as the active switch.
void ProjectorManagerDialog::ToggleSwitch(BaseDocument* doc, ManagerRow* row, int switchId) {
  const ManagerAction column = switchId == BW_SWITCH_LAMP ? ManagerAction::CellLamp : ManagerAction::CellActive;
  Run(*this, [&](ManagerContext& c) { mgr::PaintBegin(c, doc, row, column); });
}
void ProjectorManagerDialog::ToggleLock(BaseDocument* doc, ManagerRow* row) {
  Run(*this, [&](ManagerContext& c) { mgr::PaintBegin(c, doc, row, ManagerAction::CellLock); });
}
void ProjectorManagerDialog::ToggleSolo(BaseDocument* doc, ManagerRow* row) {
  Run(*this, [&](ManagerContext& c) { mgr::PaintBegin(c, doc, row, ManagerAction::CellSolo); });
}
void ProjectorManagerDialog::PickColor(BaseDocument* doc, ManagerRow* row) {
  Run(*this, [&](ManagerContext& c) { mgr::PickColor(c, doc, row); });
}
void ProjectorManagerDialog::BeginValueDrag(BaseDocument* doc, ManagerRow* row) {
  Run(*this, [&](ManagerContext& c) { mgr::BeginValueDrag(c, doc, row); });
}
void ProjectorManagerDialog::DragSize(BaseDocument* doc, ManagerRow* row, double widthCm) {
  Run(*this, [&](ManagerContext& c) { mgr::DragSize(c, doc, row, widthCm); });
}
void ProjectorManagerDialog::DragValue(BaseDocument* doc, ManagerRow* row, int parameterId, double value) {
  Run(*this, [&](ManagerContext& c) { mgr::DragValue(c, doc, row, parameterId, value); });
}
// The signature carries no document, so the active one at the time of the call is used, unlike the
// other drag methods, which are handed theirs.
void ProjectorManagerDialog::EndValueDrag(bool cancelled) {
  Run(*this, [&](ManagerContext& c) { mgr::EndValueDrag(c, GetActiveDocument(), cancelled); });
}
void ProjectorManagerDialog::ResetBanking(BaseDocument* doc, ManagerRow* row) {
  Run(*this, [&](ManagerContext& c) { mgr::ResetBanking(c, doc, row); });
}
void ProjectorManagerDialog::BeginTargetDrag(BaseDocument* doc, ManagerRow* row) {
  Run(*this, [&](ManagerContext& c) { mgr::BeginTargetDrag(c, doc, row); });
}
void ProjectorManagerDialog::MoveTargetDrag(BaseDocument* doc, ManagerRow* row, int dx, int dy) {
  Run(*this, [&](ManagerContext& c) { mgr::MoveTargetDrag(c, doc, row, dx, dy); });
}
void ProjectorManagerDialog::EndTargetDrag(BaseDocument* doc, bool cancelled) {
  Run(*this, [&](ManagerContext& c) { mgr::EndTargetDrag(c, doc, cancelled); });
}
void ProjectorManagerDialog::LookThrough(BaseDocument* doc, ManagerRow* row) {
  Run(*this, [&](ManagerContext& c) { mgr::LookThrough(c, doc, row); });
}
void ProjectorManagerDialog::PaintBegin(BaseDocument* doc, ManagerRow* row, ManagerAction column) {
  Run(*this, [&](ManagerContext& c) { mgr::PaintBegin(c, doc, row, column); });
}
void ProjectorManagerDialog::PaintSet(BaseDocument* doc, ManagerRow* row, ManagerAction column, bool value) {
  Run(*this, [&](ManagerContext& c) { mgr::PaintSet(c, doc, row, column, value); });
}

void ProjectorManagerDialog::GroupSelection(BaseDocument* doc) {
  Run(*this, [&](ManagerContext& c) { mgr::GroupSelection(c, doc); });
}
void ProjectorManagerDialog::UngroupSelection(BaseDocument* doc) {
  Run(*this, [&](ManagerContext& c) { mgr::UngroupSelection(c, doc); });
}
// The text is copied first because CancelEdit clears it. The field is closed before the operation
// runs, so the refresh that follows finds no open edit to carry over to the new rows.
void ProjectorManagerDialog::CommitRename(BaseDocument* doc, int rowIndex) {
  const std::string text = List().edit.text;
  if (List().Renaming()) List().CancelEdit();
  Run(*this, [&](ManagerContext& c) { mgr::CommitRename(c, doc, rowIndex, text); });
}
// The row is taken by value, so it stays valid when the operation or the refresh replaces the
// element it came from.
void ProjectorManagerDialog::ApplyRename(BaseDocument* doc, ManagerRow row, const std::string& text) {
  Run(*this, [&](ManagerContext& c) { mgr::ApplyRename(c, doc, row, text); });
}
void ProjectorManagerDialog::DropRow(BaseDocument* doc, const ManagerRow* row, int dropIndex) {
  Run(*this, [&](ManagerContext& c) { mgr::DropRow(c, doc, row, dropIndex); });
}
// Goes past Run because the operation asks for nothing back. It therefore does not refresh: rows
// of dropped groups stay in the dialog until its next Refresh.
void ProjectorManagerDialog::PruneEmptyGroups(BaseDocument* doc) { mgr::PruneEmptyGroups(doc); }
void ProjectorManagerDialog::DeleteGroup(BaseDocument* doc, const std::string& name) {
  Run(*this, [&](ManagerContext& c) { mgr::DeleteGroup(c, doc, name); });
}
void ProjectorManagerDialog::MoveGroup(BaseDocument* doc, const std::string& name, int delta) {
  Run(*this, [&](ManagerContext& c) { mgr::MoveGroup(c, doc, name, delta); });
}
// Turns the row into an index, because the operation and a rename started from the menu both
// address rows by position. If no row matches, the index stays -1 and mgr::ShowRowMenu returns
// without a menu.
void ProjectorManagerDialog::ShowRowMenu(BaseDocument* doc, const ManagerRow& row) {
  // The row the dispatch resolved is an element of rows; a copy is found by what it shows.
  int index = -1;
  // Pointer distance gives the index directly: a reference to the fourth element yields 3.
  if (!rows.empty() && &row >= rows.data() && &row < rows.data() + rows.size()) {
    index = int(&row - rows.data());
  } else {
    // Groups are matched by name and projectors by object, and the search stops at the first
    // match.
    for (size_t i = 0; i < rows.size() && index < 0; ++i)
      if (rows[i].kind == row.kind && (row.IsGroup() ? rows[i].name == row.name : rows[i].object == row.object))
        index = int(i);
  }
  Run(*this, [&](ManagerContext& c) { mgr::ShowRowMenu(c, doc, index); });
}

} // namespace cinema
