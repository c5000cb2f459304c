/*
 * Builds one flat list of rows from the active document, hands it to the drawn areas and turns the
 * actions they post into operations on the document. A change event only sets a flag; the timer
 * sees it and has Refresh read projectors, switches and groups again, after which Push passes the
 * rows on. In the other direction Command resolves the posted row index against those same rows,
 * checks that the projector still exists and lets Dispatch pick the operation. Rows hold raw
 * object pointers, so they are good only until the document changes.
 */
#include "manager/manager_dialog.h"

#include "records/projector_autoname.h"
#include "settings/projector_params.h"
#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_values.h"

#include <algorithm>
#include <unordered_set>

namespace cinema {
namespace {

constexpr Int32 kRefreshTimerMs = 140;
// The bytes are an en dash in UTF-8, written as escapes so that the source file's encoding does
// not matter.
constexpr const char* kEnDashSeparator = " \xE2\x80\x93 ";

// An action missing from this switch counts as a new gesture, so a new follow-up step of a drag or
// stroke has to be listed here or it will wipe the note.
bool StartsGesture(ManagerAction code) {
  switch (code) {
    case ManagerAction::DragSize:
    case ManagerAction::DragBanking:
    case ManagerAction::ValueDragEnd:
    case ManagerAction::TargetDragMove:
    case ManagerAction::TargetDragEnd:
    case ManagerAction::PaintSet:
    case ManagerAction::PaintEnd: return false;
    default: return true;
  }
}

} // namespace

// Bases are destroyed in reverse order, so GeDialog goes before ManagerAreas; keep ManagerAreas
// first in the base list.
ProjectorManagerDialog::~ProjectorManagerDialog() {
  // Let go of the areas before they are destroyed with their base.
  if (IsOpen()) Close();
}

Bool ProjectorManagerDialog::CreateLayout() {
  SetTitle(String("Projector Manager"));
  AddUserArea(MANAGER_HEADER_AREA, BFH_SCALEFIT);
  // Only the list scales vertically, so it takes all the spare height of the window.
  AddUserArea(MANAGER_LIST_AREA, BFH_SCALEFIT | BFV_SCALEFIT);
  AddUserArea(MANAGER_FOOTER_AREA, BFH_SCALEFIT);
  AttachUserArea(header, MANAGER_HEADER_AREA, USERAREAFLAGS::COREMESSAGE);
  header.gadgetId = MANAGER_HEADER_AREA;
  AttachUserArea(list, MANAGER_LIST_AREA, USERAREAFLAGS::COREMESSAGE);
  list.gadgetId = MANAGER_LIST_AREA;
  AttachUserArea(footer, MANAGER_FOOTER_AREA, USERAREAFLAGS::COREMESSAGE);
  footer.gadgetId = MANAGER_FOOTER_AREA;
  return true;
}

Bool ProjectorManagerDialog::InitValues() {
  Refresh();
  SetTimer(kRefreshTimerMs);
  return true;
}

Bool ProjectorManagerDialog::CoreMessage(Int32 id, const BaseContainer& msg) {
  // Nothing is rebuilt here: several changes between two timer ticks cost a single Refresh.
  if (id == EVMSG_CHANGE) dirty = true;
  return GeDialog::CoreMessage(id, msg);
}

void ProjectorManagerDialog::Timer(const BaseContainer&) {
  if (!dirty) return;
  // Cleared before the rebuild, so that a change reported while Refresh runs marks the list again
  // instead of being lost.
  dirty = false;
  Refresh();
}

// Compares addresses only and never dereferences object, so a pointer to a deleted projector may
// be passed in.
bool ProjectorManagerDialog::StillInDocument(BaseDocument* doc, const BaseObject* object) {
  if (!doc || !object) return false;
  for (const BaseObject* p : BwCollectProjectors(doc))
    if (p == object) return true;
  return false;
}

Bool ProjectorManagerDialog::Command(Int32 id, const BaseContainer& msg) {
  if (id != MANAGER_HEADER_AREA && id != MANAGER_LIST_AREA && id != MANAGER_FOOTER_AREA)
    return GeDialog::Command(id, msg);
  const ManagerActionMessage action = ReadManagerAction(msg);
  BaseDocument* doc = GetActiveDocument();
  if (!doc) return true;
  // A new gesture clears the note; the later steps of a refused drag or stroke keep it.
  if (StartsGesture(action.code)) footer.SetNote({});

  ManagerRow* row = nullptr;
  // For the header, the footer or an index outside the rows, row stays null and Dispatch still
  // runs.
  if (id == MANAGER_LIST_AREA && action.value >= 0 && action.value < Int32(rows.size())) {
    row = &rows[size_t(action.value)];
    // A row keeps a raw pointer: act only on a projector that is still in the document.
    if (row->IsProjector() && !StillInDocument(doc, row->object)) {
      // A drag of a projector that is gone still ends; there is nothing of it to take back.
      if (action.code == ManagerAction::ValueDragEnd || action.code == ManagerAction::TargetDragEnd) {
        // This path returns before Dispatch, so the drag state is reset here.
        dragging = false;
        targetUndoTaken = false;
      }
      // Refresh clears rows, which leaves row dangling; do not use it after this call.
      Refresh();
      return true;
    }
    if (action.right) {
      ShowRowMenu(doc, *row);
      return true;
    }
  } else if (id == MANAGER_LIST_AREA && action.right) {
    // A right click that hits no row ends here, otherwise its action would be carried out like a
    // left click.
    return true;
  }
  Dispatch(doc, action, row);
  return true;
}

void ProjectorManagerDialog::Refresh() {
  rows.clear();
  BaseDocument* doc = GetActiveDocument();
  if (!doc) {
    // Counts of a document that is gone would be a lie: show none.
    if (header.onCount != 0 || header.projectorCount != 0 || !header.noneOn) {
      header.onCount = 0;
      header.projectorCount = 0;
      header.noneOn = true;
      header.Redraw();
    }
    viewedProjector = nullptr;
    Push();
    return;
  }
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc);
  std::vector<BwGroup> groups = BwReadGroups(doc);
  // Must come before AppendGroup, which reads the collapsed flags that this call may correct.
  KeepFolds(doc, groups);

  // Set before any row is made, because MakeRow compares each object with it.
  viewedProjector = nullptr;
  if (BaseDraw* view = doc->GetActiveBaseDraw()) {
    if (BaseObject* camera = view->GetSceneCamera(doc)) {
      for (BaseObject* p : projectors) {
        // The view may look through the projector itself or through a camera inside its generated
        // cache; both count as looking through that projector.
        if (p == camera || FindProjectorCameraInCache(p->GetCache()) == camera) {
          viewedProjector = p;
          break;
        }
      }
    }
  }

  // Runs parallel to projectors: index i means the same projector in both, and AppendGroup relies
  // on it.
  std::vector<BwSwitches> switches;
  switches.reserve(projectors.size());
  Int32 onCount = 0;
  for (BaseObject* p : projectors) {
    switches.push_back(BwReadSwitches(p));
    const BwSwitches& s = switches.back();
    if (s.active && s.lamp && !s.mutedBySolo) ++onCount;
  }

  rows.reserve(projectors.size() + groups.size());
  for (const BwGroup& group : groups) AppendGroup(doc, group, projectors, switches);
  for (size_t i = 0; i < projectors.size(); ++i)
    if (switches[i].group.empty()) rows.push_back(MakeRow(projectors[i], switches[i]));

  const Int32 count = Int32(projectors.size());
  if (onCount != header.onCount || count != header.projectorCount || (onCount == 0) != header.noneOn) {
    header.onCount = onCount;
    header.projectorCount = count;
    header.noneOn = onCount == 0;
    header.Redraw();
  }
  Push();
}

void ProjectorManagerDialog::KeepFolds(BaseDocument* doc, std::vector<BwGroup>& groups) {
  const Int32 undo = doc->GetUndoStepCount(), redo = doc->GetRedoStepCount();
  if (doc != foldsDocument) {
    // Another document may use the same group names, so remembered folds must not carry over.
    folds.clear();
    foldsDocument = doc;
  } else if (undo != foldsUndo || redo != foldsRedo) {
    // An undo, a redo or a new step since the last look: a list it put back may
    // carry older folds. Folds changed without a step are taken as they are.
    bool restored = false;
    // For example, "Front" was last seen folded and an undo brings back a list where it is open:
    // the step count differs, so it is folded again and the list is written back.
    for (BwGroup& g : groups) {
      const auto it = folds.find(g.name);
      if (it != folds.end() && it->second != g.collapsed) {
        g.collapsed = it->second;
        restored = true;
      }
    }
    if (restored) BwWriteGroups(doc, groups);
  }
  // Names that have left the document stay in the map, so a group brought back by an undo regains
  // its fold.
  for (const BwGroup& g : groups) folds[g.name] = g.collapsed;
  foldsUndo = undo;
  foldsRedo = redo;
}

void ProjectorManagerDialog::AppendGroup(BaseDocument*, const BwGroup& group, const std::vector<BaseObject*>& projectors,
                                         const std::vector<BwSwitches>& switches) {
  std::vector<size_t> members;
  for (size_t i = 0; i < projectors.size(); ++i)
    if (switches[i].group == group.name) members.push_back(i);
  ManagerRow g;
  g.kind = ManagerRowKind::Group;
  g.name = group.name;
  g.memberCount = Int32(members.size());
  g.collapsed = group.collapsed;
  size_t active = 0, lit = 0;
  for (size_t i : members) {
    if (switches[i].active) ++active;
    // Solo muting is ignored here, unlike in the header's count of projectors that give light.
    if (switches[i].active && switches[i].lamp) ++lit;
  }
  // 1 means all members, 2 some, 0 none: of three members, 3 gives 1, 1 gives 2 and 0 gives 0. An
  // empty group gives 0, though n equals its size.
  const auto state = [&](size_t n) { return !members.empty() && n == members.size() ? 1 : (n > 0 ? 2 : 0); };
  g.activeState = state(active);
  g.lampState = state(lit);
  rows.push_back(std::move(g));
  if (group.collapsed) return;
  for (size_t i : members) {
    ManagerRow r = MakeRow(projectors[i], switches[i]);
    r.inGroup = true;
    rows.push_back(std::move(r));
  }
  // Without members the last row would be the group's own.
  if (!members.empty()) rows.back().lastInGroup = true;
}

ManagerRow ProjectorManagerDialog::MakeRow(BaseObject* object, const BwSwitches& switches) {
  ManagerRow row;
  row.object = object;
  row.switches = switches;
  if (!object) return row;
  if (const BaseContainer* bc = object->GetDataInstance())
    row.projectorColor = ProjectorVector(bc, PROJ_COLOUR, Vector(1.0, 1.0, 1.0));
  row.name = object->GetName().GetUtf8();
  const ProjectorDbIdentity identity = ProjectorGetDbIdentity(object);
  for (const std::string* part : {&identity.model, &identity.lens}) {
    // A part already in the name is not repeated: for "Left A10" with model "A10" and lens "L2",
    // only the lens is appended.
    if (part->empty() || row.name.find(*part) != std::string::npos) continue;
    row.suffix += kEnDashSeparator;
    row.suffix += *part;
  }
  row.selected = object->GetBit(BIT_ACTIVE);
  row.lookThrough = object == viewedProjector;
  return row;
}

// Selection is as of the last Refresh, in row order; members of folded groups have no rows and are
// left out. Stored pointers are checked against the document before they are handed out.
std::vector<BaseObject*> ProjectorManagerDialog::SelectedProjectors() const {
  std::vector<BaseObject*> out;
  BaseDocument* doc = GetActiveDocument();
  if (!doc) return out;
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc);
  const std::unordered_set<const BaseObject*> alive(projectors.begin(), projectors.end());
  for (const ManagerRow& row : rows)
    if (row.IsProjector() && row.selected && row.object && alive.count(row.object)) out.push_back(row.object);
  return out;
}

void ProjectorManagerDialog::Push() {
  const bool anySelected =
      std::any_of(rows.begin(), rows.end(), [](const ManagerRow& r) { return r.IsProjector() && r.selected; });
  footer.buttons = {{"Group", ManagerAction::GroupSelection, anySelected}, {"Ungroup", ManagerAction::UngroupSelection, anySelected}};
  footer.Redraw();
  // The list gets its own copy, and the indexes it posts refer to the dialog's rows, so both must
  // be replaced together.
  list.SetRows(rows);
}

// Except for ToggleCollapse, a null row is passed on unchecked, so the operations have to deal
// with it themselves.
void ProjectorManagerDialog::Dispatch(BaseDocument* doc, const ManagerActionMessage& a, ManagerRow* row) {
  switch (a.code) {
    case ManagerAction::CutAll: CutAll(doc); break;
    case ManagerAction::ToggleCollapse:
      if (row && row->IsGroup()) ToggleCollapse(doc, row->name);
      break;
    case ManagerAction::SelectRow: SelectRow(doc, a.value, a.doubleClick); break;
    case ManagerAction::PickColor: PickColor(doc, row); break;
    case ManagerAction::ValueDragBegin: BeginValueDrag(doc, row); break;
    case ManagerAction::DragSize: DragSize(doc, row, double(a.value2)); break;
    case ManagerAction::DragBanking: DragValue(doc, row, PROJ_BANKING, ManagerBankingRadians(a.value2)); break;
    case ManagerAction::ValueDragEnd: EndValueDrag(a.value3 != 0); break;
    case ManagerAction::ResetBanking: ResetBanking(doc, row); break;
    case ManagerAction::TargetDragBegin: BeginTargetDrag(doc, row); break;
    case ManagerAction::TargetDragMove: MoveTargetDrag(doc, row, a.value2, a.value3); break;
    case ManagerAction::TargetDragEnd: EndTargetDrag(doc, a.value3 != 0); break;
    case ManagerAction::LookThrough: LookThrough(doc, row); break;
    case ManagerAction::GroupSelection: GroupSelection(doc); break;
    case ManagerAction::UngroupSelection: UngroupSelection(doc); break;
    // Takes the raw index, which has not been limited to the rows.
    case ManagerAction::CommitRename: CommitRename(doc, a.value); break;
    case ManagerAction::DropRow: DropRow(doc, row, a.value2); break;
    // For paint actions value2 carries the switch column as an action code, and PaintSet takes the
    // new state from value3.
    case ManagerAction::PaintBegin: PaintBegin(doc, row, ManagerAction(a.value2)); break;
    case ManagerAction::PaintSet: PaintSet(doc, row, ManagerAction(a.value2), a.value3 != 0); break;
    // EventAdd announces the change to Cinema 4D, which comes back as EVMSG_CHANGE and marks the
    // list for a rebuild.
    case ManagerAction::PaintEnd: EventAdd(); break;
    default: break;
  }
}

} // namespace cinema
