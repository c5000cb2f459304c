// What the Projector Manager does for its rows and groups: switches, lock, solo, colour,
// size, banking and target drags, look-through, selection, and the group operations.
// Each works on the document and on the rows the dialog last built, and reports back
// what the dialog has to do next (rebuild the rows, show a note, start a rename); the
// dialog's members of the same names call them.
//
// Rows carry raw object pointers that may be stale (the object deleted, undone or moved
// to another document since the rows were built): an operation acts only on projectors
// it finds again among the document's projectors, and never reads a row's pointer
// otherwise. A group row stands for every projector of the document that carries the
// group's name, listed or folded away.
//
// Undo: every change is one undo step per user action. Group-list edits (name, order,
// pruning) record the scene hook's container in the same step as the membership changes
// they go with, so undo and redo keep the list and the projectors in agreement. Folding a
// group is display state and records nothing.
//
// Drags end with Escape by taking back the drag's own undo step: the area sends the end
// of a value drag (ValueDragEnd) or of a target drag (TargetDragEnd) with 'psv3' 1 when
// Escape ended it.
//
// Main thread only.
#pragma once

#include "manager/manager_row.h"

#include <cinema/cinema.h>

#include <string>
#include <vector>

namespace cinema {

class GeDialog;

inline constexpr const char* kManagerBehindCameraNote = "The target is behind the view -- turn the view to drag it";

// Row-menu entries, as the menu's ids; "Move to" entries follow MoveToFirst, one per
// listed group in list order.
enum class ManagerMenu : Int32 {
  Rename = 900100,
  SelectMembers,
  RemoveFromGroup,
  DeleteGroup,
  MoveUp,
  MoveDown,
  MoveToFirst,
};

// The menu id of an entry, and of the "Move to" entry of the group listed at `index`.
constexpr Int32 MenuId(ManagerMenu entry, Int32 index = 0) { return Int32(entry) + index; }

// The state an operation reads and the answers it leaves for the dialog.
struct ManagerContext {
  explicit ManagerContext(const std::vector<ManagerRow>& r) : rows(r) {}

  const std::vector<ManagerRow>& rows;
  Int32 qualifiers = 0;        // of the list's last input: 1 Shift, 2 Ctrl
  GeDialog* parent = nullptr;  // owner of the row menu

  // Drag state, kept by the dialog between the actions of one drag.
  bool dragging = false;
  Vector targetDragStart;      // screen x, y (pixels) and camera depth of the target
  bool targetUndoTaken = false;

  // Answers.
  bool refresh = false;  // the rows must be rebuilt
  std::string note;      // footer note; empty leaves the footer as it is
  int beginEdit = -1;    // row to rename in place, after the rows were rebuilt
};

namespace mgr {

// The document's projectors that row stands for: a group row's members, a selected
// projector row's whole selection (when more than one), else the row's projector; each
// one found again in the document.
std::vector<BaseObject*> Targets(const ManagerContext& ctx, BaseDocument* doc, const ManagerRow& row);
// The selected projector rows' objects that are still projectors of doc, in row order.
std::vector<BaseObject*> SelectedProjectors(const ManagerContext& ctx, BaseDocument* doc);
// The projector of a projector row when it is still one of doc's projectors, else null.
BaseObject* LiveObject(BaseDocument* doc, const ManagerRow* row);

// ---- row actions ----
void CutAll(ManagerContext& ctx, BaseDocument* doc);
void ToggleCollapse(ManagerContext& ctx, BaseDocument* doc, const std::string& groupName);
void SelectRow(ManagerContext& ctx, BaseDocument* doc, int rowIndex, bool doubleClick);
void PickColor(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row);
void BeginValueDrag(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row);
void DragSize(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, double widthCm);
void DragValue(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, int parameterId, double value);
// cancelled: Escape ended the drag, which is taken back whole.
void EndValueDrag(ManagerContext& ctx, BaseDocument* doc, bool cancelled);
void ResetBanking(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row);
void BeginTargetDrag(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row);
void MoveTargetDrag(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, int dx, int dy);
void EndTargetDrag(ManagerContext& ctx, BaseDocument* doc, bool cancelled);
void LookThrough(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row);
// A paint stroke over a switch column (CellActive, CellLamp, CellLock, CellSolo): the first
// row toggles in one undo step that covers every projector; later rows are set to a value.
void PaintBegin(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, ManagerAction column);
void PaintSet(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, ManagerAction column, bool value);
void PaintEnd(ManagerContext& ctx, BaseDocument* doc);

// ---- groups ----
void GroupSelection(ManagerContext& ctx, BaseDocument* doc);
void UngroupSelection(ManagerContext& ctx, BaseDocument* doc);
// The in-place rename of row rowIndex ended with text (the list has already closed it).
void CommitRename(ManagerContext& ctx, BaseDocument* doc, int rowIndex, const std::string& text);
void ApplyRename(ManagerContext& ctx, BaseDocument* doc, const ManagerRow& row, const std::string& text);
void DropRow(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, int dropIndex);
// Drops the listed groups no projector carries; part of the caller's undo step.
void PruneEmptyGroups(BaseDocument* doc);
void DeleteGroup(ManagerContext& ctx, BaseDocument* doc, const std::string& name);
void MoveGroup(ManagerContext& ctx, BaseDocument* doc, const std::string& name, int delta);
// Builds the row menu of row rowIndex, shows it at the pointer and carries out the choice.
void ShowRowMenu(ManagerContext& ctx, BaseDocument* doc, int rowIndex);
// The menu of a row: (id, text) in order, a separator as (0, "").
std::vector<std::pair<Int32, std::string>> RowMenuEntries(const ManagerRow& row, const std::vector<BwGroup>& groups);

// ---- drag values ----
// The width a size drag sends after d pixels of travel from s0 cm: 0.8 % of s0 per pixel,
// at least 5 % of s0 and 1 cm, rounded; held within int range for any start and travel.
Int32 SizeDragValue(double s0, double d);
// The banking a banking drag sends after d pixels from s0 degrees, in hundredths of a
// degree (half a degree per pixel), truncated toward zero and held within int range.
Int32 BankingDragValue(double s0Degrees, double d);

} // namespace mgr
} // namespace cinema
