// The "Projector Manager": every Custom Projector of the active document on one list,
// grouped into named groups, with switches, lock, solo, colour, size, banking and target
// drags and look-through. The dialog builds the rows from the document, hands them to its
// areas and carries out the actions they post; the row operations and the group
// operations live in files of their own. Main thread only.
#pragma once

#include "manager/manager_areas.h"
#include "manager/manager_row.h"

#include <cinema/gedialog.h>

#include <map>
#include <string>
#include <vector>

namespace cinema {

inline constexpr const char* kManagerLockedNote = "Locked -- unlock the row to change it";

// The areas outlive the window that holds them.
struct ManagerAreas {
  ManagerHeader header;
  ManagerList list;
  ManagerFooter footer;
};

class ProjectorManagerDialog : private ManagerAreas, public GeDialog {
public:
  ProjectorManagerDialog() = default;
  ~ProjectorManagerDialog() override;

  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override;
  Bool Command(Int32 id, const BaseContainer& msg) override;
  void Timer(const BaseContainer& msg) override;

  // ---- rows ----
  void Refresh();
  void Push();
  void AppendGroup(BaseDocument* doc, const BwGroup& group, const std::vector<BaseObject*>& projectors,
                   const std::vector<BwSwitches>& switches);
  ManagerRow MakeRow(BaseObject* object, const BwSwitches& switches);
  std::vector<BaseObject*> SelectedProjectors() const;
  // Whether object is still one of the document's Custom Projectors.
  static bool StillInDocument(BaseDocument* doc, const BaseObject* object);

  // ---- row operations ----
  std::vector<BaseObject*> Targets(const ManagerRow& row) const;
  void CutAll(BaseDocument* doc);
  void ToggleCollapse(BaseDocument* doc, const std::string& groupName);
  void SelectRow(BaseDocument* doc, int rowIndex, bool doubleClick);
  void ToggleSwitch(BaseDocument* doc, ManagerRow* row, int switchId);
  void ToggleLock(BaseDocument* doc, ManagerRow* row);
  void ToggleSolo(BaseDocument* doc, ManagerRow* row);
  void PickColor(BaseDocument* doc, ManagerRow* row);
  void BeginValueDrag(BaseDocument* doc, ManagerRow* row);
  void DragSize(BaseDocument* doc, ManagerRow* row, double widthCm);
  void DragValue(BaseDocument* doc, ManagerRow* row, int parameterId, double value);
  // cancelled: Escape ended the drag (the action's 'psv3' set), which is taken back.
  void EndValueDrag(bool cancelled = false);
  void ResetBanking(BaseDocument* doc, ManagerRow* row);
  void BeginTargetDrag(BaseDocument* doc, ManagerRow* row);
  void MoveTargetDrag(BaseDocument* doc, ManagerRow* row, int dx, int dy);
  // The end of a target drag (TargetDragEnd); cancelled as for EndValueDrag.
  void EndTargetDrag(BaseDocument* doc, bool cancelled = false);
  void LookThrough(BaseDocument* doc, ManagerRow* row);
  void PaintBegin(BaseDocument* doc, ManagerRow* row, ManagerAction column);
  void PaintSet(BaseDocument* doc, ManagerRow* row, ManagerAction column, bool value);

  // ---- group operations ----
  void GroupSelection(BaseDocument* doc);
  void UngroupSelection(BaseDocument* doc);
  void CommitRename(BaseDocument* doc, int rowIndex);
  void ApplyRename(BaseDocument* doc, ManagerRow row, const std::string& text);
  void DropRow(BaseDocument* doc, const ManagerRow* row, int dropIndex);
  void PruneEmptyGroups(BaseDocument* doc);
  void DeleteGroup(BaseDocument* doc, const std::string& name);
  void MoveGroup(BaseDocument* doc, const std::string& name, int delta);
  void ShowRowMenu(BaseDocument* doc, const ManagerRow& row);

  // For the operations and tests.
  ManagerHeader& Header() { return header; }
  ManagerList& List() { return list; }
  ManagerFooter& Footer() { return footer; }
  const std::vector<ManagerRow>& Rows() const { return rows; }

  std::vector<ManagerRow> rows;
  BaseObject* viewedProjector = nullptr;
  bool dirty = false;
  bool dragging = false;
  Vector targetDragStart;
  bool targetUndoTaken = false;

private:
  void Dispatch(BaseDocument* doc, const ManagerActionMessage& action, ManagerRow* row);
  // Folding is a view of the list, not a change of it: after an undo or redo, puts
  // back into groups (and the stored list) the folds this window last saw for their
  // names in doc, which the list put back may have lost.
  void KeepFolds(BaseDocument* doc, std::vector<BwGroup>& groups);

  std::map<std::string, bool> folds;  // group name -> folded
  const BaseDocument* foldsDocument = nullptr;
  Int32 foldsUndo = -1, foldsRedo = -1;  // the document's undo and redo step counts then
};

} // namespace cinema
