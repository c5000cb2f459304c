// The manager's row actions: switches, lock, solo, colour, size and banking drags, the
// target drag, look-through, selection and paint strokes.
#include "manager/manager_operations.h"

#include "ground/plugin_ids.h"
#include "manager/manager_dialog.h"
#include "projector/projector_view_services.h"
#include "settings/projector_params.h"
#include "hierarchy/projector_scene_queries.h"
#include "projector/projector_services.h"
#include "settings/projector_values.h"

#include <cinema/basedraw.h>
#include <cinema/description.h>
#include <cinema/dialogs.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace cinema {
namespace mgr {
namespace {

// A target nearer the view's eye than this (cm) cannot be dragged on the screen: its
// screen position runs away, and behind the eye it mirrors.
constexpr double kMinTargetDepth = 1.0;

// Compares addresses only and never reads op, so a stale row pointer may be passed in; null is
// never found.
bool Contains(const std::vector<BaseObject*>& list, const BaseObject* op) {
  return op && std::find(list.begin(), list.end(), op) != list.end();
}

// The lock as the document holds it now, not as the row was built.
bool Locked(const BaseObject* op) { return BwReadSwitches(op).locked; }

// Active and lamp count as on until a value is stored, lock and solo as off. A null object gives
// the same answers as one with nothing stored.
bool SwitchOn(const BaseObject* op, int switchId) {
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return switchId != BW_SWITCH_LOCKED && switchId != BW_SWITCH_SOLO;
  const bool fallback = switchId == BW_SWITCH_ACTIVE || switchId == BW_SWITCH_LAMP;
  return bc->GetBool(switchId, fallback);
}

// Draws the active view at once, so each step of a drag or stroke shows while it runs; the general
// update waits for the Changed or EventAdd at its end.
void RedrawViewsNow() {
  DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD | DRAWFLAGS::NO_ANIMATION);
}

void Changed(ManagerContext& ctx) {
  EventAdd();
  ctx.refresh = true;
}

// Every projector of doc carrying the group name, in document order.
std::vector<BaseObject*> Members(BaseDocument* doc, const std::string& group) {
  std::vector<BaseObject*> out;
  for (BaseObject* op : BwCollectProjectors(doc))
    if (BwReadSwitches(op).group == group) out.push_back(op);
  return out;
}

// One step holding a whole-object entry for op.
void RecordWhole(BaseDocument* doc, BaseObject* op) {
  // Must run before the change it covers, because the entry saves the object as it is now. The
  // step is closed right away, so the later moves of a drag add nothing to it and a single undo
  // goes back to this state.
  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::CHANGE, op);
  doc->EndUndo();
}

// Sets the active or lamp switch of the unlocked targets; false when every one is locked.
bool SetUnlocked(const std::vector<BaseObject*>& targets, int switchId, bool value) {
  // Locked targets are passed over one by one, so a mixed selection still changes in part. An
  // empty list also gives false.
  bool any = false;
  for (BaseObject* op : targets) {
    if (Locked(op)) continue;
    BwSetSwitch(op, switchId, value);
    any = true;
  }
  return any;
}

// The toggles a paint stroke starts with; the stroke's undo step is open.
void ToggleSwitch(ManagerContext& ctx, BaseDocument* doc, const ManagerRow& row, int switchId) {
  const std::vector<BaseObject*> targets = Targets(ctx, doc, row);
  if (targets.empty()) return;
  bool value = false;
  // One target that is off is enough to switch them on: on, on, off becomes all on, and only a set
  // that is wholly on goes off.
  for (const BaseObject* op : targets) value = value || !SwitchOn(op, switchId);
  if (SetUnlocked(targets, switchId, value)) Changed(ctx);
  else ctx.note = kManagerLockedNote;
}

void ToggleLock(ManagerContext& ctx, BaseDocument* doc, const ManagerRow& row) {
  if (row.IsGroup()) return;
  // Each target flips its own lock, so a selection of one locked and one unlocked projector swaps
  // the two states.
  for (BaseObject* op : Targets(ctx, doc, row)) BwSetSwitch(op, BW_SWITCH_LOCKED, !Locked(op));
  Changed(ctx);
}

void ToggleSolo(ManagerContext& ctx, BaseDocument* doc, const ManagerRow& row) {
  if (row.IsGroup()) return;
  BaseObject* clicked = LiveObject(doc, &row);
  if (!clicked) return;
  // The clicked projector decides the value for the whole selection, so mixed targets end up
  // alike.
  const bool value = !BwReadSwitches(clicked).solo;
  for (BaseObject* op : Targets(ctx, doc, row)) BwSetSwitch(op, BW_SWITCH_SOLO, value);
  // Runs once, after the last target has its solo value, so it works from the final set of solos.
  BwReconcileSolo(doc);
  Changed(ctx);
}

// A whole projector the row acts on alone: its own, unlocked, found again in doc.
BaseObject* UnlockedSingle(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row) {
  // A result that is not null also vouches for row and doc, which callers then use without
  // checking them. The locked note appears only for a projector that was found; null, group and
  // stale rows are refused silently.
  BaseObject* op = row && row->IsProjector() ? LiveObject(doc, row) : nullptr;
  if (!op) return nullptr;
  if (Locked(op)) {
    ctx.note = kManagerLockedNote;
    return nullptr;
  }
  return op;
}

} // namespace

// Finds the row's pointer by comparing it with a fresh collection of the document's projectors,
// and hands it out only on a match.
BaseObject* LiveObject(BaseDocument* doc, const ManagerRow* row) {
  if (!doc || !row || !row->IsProjector() || !row->object) return nullptr;
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc);
  return Contains(projectors, row->object) ? row->object : nullptr;
}

std::vector<BaseObject*> SelectedProjectors(const ManagerContext& ctx, BaseDocument* doc) {
  std::vector<BaseObject*> out;
  if (!doc) return out;
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc);
  // Takes the selection as the rows recorded it when built, not as the document has it now; stale
  // objects and repeats are dropped.
  for (const ManagerRow& r : ctx.rows)
    if (r.IsProjector() && r.selected && Contains(projectors, r.object) && !Contains(out, r.object))
      out.push_back(r.object);
  return out;
}

std::vector<BaseObject*> Targets(const ManagerContext& ctx, BaseDocument* doc, const ManagerRow& row) {
  if (!doc) return {};
  if (row.IsGroup()) return Members(doc, row.name);
  // The row's own projector is checked first: when it is gone the answer is empty, even if other
  // selected rows are still valid.
  BaseObject* op = LiveObject(doc, &row);
  if (!op) return {};
  // An unselected row acts alone whatever else is selected. With three selected projectors, acting
  // on one of them returns all three.
  if (row.selected) {
    std::vector<BaseObject*> selection = SelectedProjectors(ctx, doc);
    if (selection.size() > 1) return selection;
  }
  return {op};
}

void CutAll(ManagerContext& ctx, BaseDocument* doc) {
  if (!doc) return;
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc);
  // True only when no projector emits. If one of five emits, the unlocked ones are switched off;
  // with none emitting, they are switched on.
  const bool value = std::none_of(projectors.begin(), projectors.end(), BwProjectorEmits);
  doc->StartUndo();
  for (BaseObject* op : projectors) {
    // Projectors already at the value get no undo entry, and locked ones keep their state.
    if (Locked(op) || SwitchOn(op, BW_SWITCH_ACTIVE) == value) continue;
    doc->AddUndo(UNDOTYPE::CHANGE_SMALL, op);
    BwSetSwitch(op, BW_SWITCH_ACTIVE, value);
  }
  doc->EndUndo();
  Changed(ctx);
}

void ToggleCollapse(ManagerContext& ctx, BaseDocument* doc, const std::string& groupName) {
  if (!doc) return;
  std::vector<BwGroup> groups = BwReadGroups(doc);
  for (BwGroup& g : groups)
    if (g.name == groupName) g.collapsed = !g.collapsed;
  BwWriteGroups(doc, groups);
  // Only the dialog's rows change, so no scene event is posted.
  ctx.refresh = true;
}

void SelectRow(ManagerContext& ctx, BaseDocument* doc, int rowIndex, bool doubleClick) {
  if (!doc) return;
  // Either bit will do: Shift (1) or Ctrl (2) adds to the selection.
  const bool additive = (ctx.qualifiers & 3) != 0;
  if (rowIndex < 0 || rowIndex >= int(ctx.rows.size())) {
    // An index outside the rows clears the selection, even with Shift or Ctrl held.
    doc->SetActiveObject(nullptr, SELECTION_NEW);
  } else if (const ManagerRow& row = ctx.rows[size_t(rowIndex)]; row.IsProjector()) {
    // A stale row leaves the selection alone, but the rows are still rebuilt below, which brings
    // them up to date.
    if (BaseObject* op = LiveObject(doc, &row)) {
      doc->SetActiveObject(op, additive ? SELECTION_ADD : SELECTION_NEW);
      if (doubleClick) {
        Changed(ctx);
        ctx.beginEdit = rowIndex;
        return;
      }
    }
  } else {
    const std::vector<BaseObject*> members = Members(doc, row.name);
    // The first member replaces the old selection and the others join it: three members go in as
    // new, add, add, or as add throughout when a qualifier is held.
    for (size_t i = 0; i < members.size(); ++i)
      doc->SetActiveObject(members[i], i == 0 && !additive ? SELECTION_NEW : SELECTION_ADD);
    // The loop did nothing for an empty group, so a plain click has to clear the old selection
    // here.
    if (members.empty() && !additive) doc->SetActiveObject(nullptr, SELECTION_NEW);
  }
  Changed(ctx);
}

void PickColor(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row) {
  // Tested before the colour dialog opens, so a locked projector gives the note instead. Past this
  // line row is not null.
  if (!UnlockedSingle(ctx, doc, row)) return;
  maxon::Vec3 colour(row->projectorColor.x, row->projectorColor.y, row->projectorColor.z);
  // Leaving here on cancel comes before StartUndo, so no empty step is recorded.
  if (!GeChooseColor(&colour, 0)) return;
  const Vector chosen(colour.x, colour.y, colour.z);
  doc->StartUndo();
  // The targets are looked up after the dialog has closed, and the locks are tested again for
  // each, since a selection may hold locked projectors beside the clicked one.
  for (BaseObject* op : Targets(ctx, doc, *row)) {
    if (Locked(op)) continue;
    doc->AddUndo(UNDOTYPE::CHANGE_SMALL, op);
    op->SetParameter(DescID(PROJ_COLOUR), GeData(chosen), DESCFLAGS_SET::USERINTERACTION);
    // SetParameter only stores the value; this message tells the object that a parameter was set,
    // so that its own handling can follow.
    DescID id(PROJ_COLOUR);
    op->Message(MSG_DESCRIPTION_POSTSETPARAMETER, &id);
  }
  doc->EndUndo();
  Changed(ctx);
}

void BeginValueDrag(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row) {
  // Cleared first, so that after a refused press the drag's moves and its end do nothing. The lock
  // is tested only here; the moves rely on this flag.
  ctx.dragging = false;
  BaseObject* op = UnlockedSingle(ctx, doc, row);
  if (!op) return;
  // Before any change: undoing once takes the whole drag back.
  RecordWhole(doc, op);
  ctx.dragging = true;
}

void DragSize(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, double widthCm) {
  // NaN would pass through the clamp below, so it is stopped here. A finite 0.2 becomes 1 cm.
  if (!ctx.dragging || !std::isfinite(widthCm)) return;
  BaseObject* op = LiveObject(doc, row);
  if (!op) return;
  ProjectorApplyScreenWidth(op, std::clamp(widthCm, 1.0, kSceneCoordinateLimit));
  RedrawViewsNow();
  ctx.refresh = true;
}

void DragValue(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, int parameterId, double value) {
  if (!ctx.dragging || !std::isfinite(value)) return;
  // Looked up again on each move, because the projector can leave the document between two
  // messages.
  BaseObject* op = LiveObject(doc, row);
  if (!op) return;
  BwSetReal(op, parameterId, value);
  RedrawViewsNow();
  ctx.refresh = true;
}

void EndValueDrag(ManagerContext& ctx, BaseDocument* doc, bool cancelled) {
  // An end without an accepted begin must stop here: no step was recorded for it, and DoUndo would
  // take back an earlier, unrelated action.
  if (!ctx.dragging) return;
  ctx.dragging = false;
  // Nothing else records undo while the drag's own loop runs: the last step is the drag's.
  if (cancelled && doc) doc->DoUndo();
  Changed(ctx);
}

void ResetBanking(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row) {
  // Acts on the row's own projector only, even when the row is part of a larger selection.
  BaseObject* op = UnlockedSingle(ctx, doc, row);
  if (!op) return;
  RecordWhole(doc, op);
  BwSetReal(op, PROJ_BANKING, 0.0);
  Changed(ctx);
}

void BeginTargetDrag(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row) {
  // Both flags start cleared, so a press refused below leaves nothing for the moves or the end to
  // act on.
  ctx.targetUndoTaken = false;
  ctx.dragging = false;
  BaseObject* op = UnlockedSingle(ctx, doc, row);
  if (!op) return;
  BaseDraw* bd = doc->GetActiveBaseDraw();
  Vector t;
  if (!bd || !ProjectorGetTargetWorld(op, t)) return;
  // Written as a negated comparison so that a NaN depth is refused too. Depth 1.0 is refused and
  // 1.5 accepted; parallel views skip the test. Nothing has been recorded or changed yet at this
  // point.
  if (bd->IsPerspective() && !(bd->WC(t).z > kMinTargetDepth)) {
    ctx.note = kManagerBehindCameraNote;
    return;
  }
  // Aiming moves the object's axis onto its target: the drag's one undo step is taken
  // before it, so undo puts the projector back as it was before the press.
  RecordWhole(doc, op);
  ctx.targetUndoTaken = true;
  doc->SetActiveObject(op, SELECTION_NEW);
  ProjectorAimAtTarget(op);
  EventAdd();
  // Read again after aiming, so the drag starts from the present target; if there is none, the
  // object's own position stands in.
  if (!ProjectorGetTargetWorld(op, t)) t = op->GetMg().off;
  const Vector screen = bd->WS(t);
  // Keeping the depth with the pixel position lets each move go back to world space at the same
  // distance from the eye.
  ctx.targetDragStart = Vector(screen.x, screen.y, bd->WC(t).z);
  ctx.dragging = true;
}

void MoveTargetDrag(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, int dx, int dy) {
  if (!ctx.dragging) return;
  BaseObject* op = LiveObject(doc, row);
  BaseDraw* bd = doc ? doc->GetActiveBaseDraw() : nullptr;
  if (!op || !bd) return;
  const Vector& s = ctx.targetDragStart;
  // dx and dy count from the press, not from the last move, so no rounding builds up: a start at x
  // 400 with dx 30 is always converted from 430.
  Vector p = bd->SW(Vector(s.x + double(dx), s.y + double(dy), s.z));
  if (op->GetUp()) {
    // SetRelPos expects parent space, so the world point goes through the inverse of the parent's
    // matrix. A parent scaled to nearly zero on an axis has no usable inverse, and the move is
    // skipped.
    const Matrix up = op->GetUpMg();
    if (std::abs(up.GetDeterminant()) < 1e-12) return;
    p = ~up * p;
  }
  op->SetRelPos(BoundedPosition(p));
  // Marks the object's data as changed in addition to the move itself.
  op->SetDirty(DIRTYFLAGS::DATA);
  RedrawViewsNow();
  ctx.refresh = true;
}

void EndTargetDrag(ManagerContext& ctx, BaseDocument* doc, bool cancelled) {
  // Taken and cleared before the early return, so the flag cannot outlast this drag and make a
  // later end undo something else.
  const bool undo = ctx.targetUndoTaken;
  ctx.targetUndoTaken = false;
  if (!ctx.dragging) return;
  ctx.dragging = false;
  if (cancelled && undo && doc) doc->DoUndo();
  Changed(ctx);
}

void LookThrough(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row) {
  // The lock is not tested and no undo is recorded: only the view's camera changes, not the
  // projector.
  BaseObject* op = row && row->IsProjector() ? LiveObject(doc, row) : nullptr;
  BaseDraw* bd = op ? doc->GetActiveBaseDraw() : nullptr;
  // Also covers a null, group or stale row and a null doc, since bd is fetched only when op was
  // found.
  if (!bd) return;
  // The projector's own camera, which its builds keep (the object itself would give the
  // view the object's axis and a default lens).
  BaseObject* camera = FindProjectorCameraInCache(op->GetCache());
  // The cache may not hold a camera yet, so the scene is evaluated once, without animation, and
  // searched again.
  if (!camera) {
    doc->ExecutePasses(nullptr, false, true, true, BUILDFLAGS::NONE);
    camera = FindProjectorCameraInCache(op->GetCache());
  }
  BaseObject* current = bd->GetSceneCamera(doc);
  // The test on current matters: with no scene camera and no camera found, both would be null and
  // compare equal.
  const bool throughIt = current && (current == op || current == camera);
  // Leaving is tested first, so a view set to the object itself can be released even when no
  // camera was found.
  if (throughIt) bd->SetSceneCamera(nullptr);
  else if (camera) bd->SetSceneCamera(camera);
  else return;
  Changed(ctx);
}

void PaintBegin(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, ManagerAction column) {
  if (!doc || !row) return;
  const int switchId = ManagerColumnSwitch(column);
  // Group rows take part only in the active and lamp columns, and an action that is not a switch
  // column gives 0.
  if (switchId == 0 || (row->IsGroup() && (switchId == BW_SWITCH_LOCKED || switchId == BW_SWITCH_SOLO))) return;
  // Only a stroke that changes something records a step.
  const std::vector<BaseObject*> targets = Targets(ctx, doc, *row);
  if (targets.empty()) return;
  // Foresees the case where SetUnlocked would change nothing, before a step is opened. Lock and
  // solo are exempt, or a locked projector could never be unlocked.
  if ((switchId == BW_SWITCH_ACTIVE || switchId == BW_SWITCH_LAMP) && std::all_of(targets.begin(), targets.end(), Locked)) {
    ctx.note = kManagerLockedNote;
    return;
  }
  // Every projector: later rows of the stroke, and the mutes a solo changes, undo with it.
  doc->StartUndo();
  for (BaseObject* op : BwCollectProjectors(doc)) doc->AddUndo(UNDOTYPE::CHANGE_SMALL, op);
  switch (switchId) {
    case BW_SWITCH_ACTIVE:
    case BW_SWITCH_LAMP: ToggleSwitch(ctx, doc, *row, switchId); break;
    case BW_SWITCH_LOCKED: ToggleLock(ctx, doc, *row); break;
    case BW_SWITCH_SOLO: ToggleSolo(ctx, doc, *row); break;
    default: break;
  }
  doc->EndUndo();
}

// Adds no undo entries of its own: PaintBegin saved every projector before the stroke's first
// change. Setting a value instead of toggling means a row crossed twice ends the same.
void PaintSet(ManagerContext& ctx, BaseDocument* doc, const ManagerRow* row, ManagerAction column, bool value) {
  if (!doc || !row) return;
  const int switchId = ManagerColumnSwitch(column);
  if (switchId == BW_SWITCH_ACTIVE || switchId == BW_SWITCH_LAMP) {
    // A stroke passes over rows one by one: a projector row is its own projector only.
    std::vector<BaseObject*> targets;
    if (row->IsGroup()) targets = Members(doc, row->name);
    else if (BaseObject* op = LiveObject(doc, row)) targets.push_back(op);
    // Locked, stale or empty targets change nothing, so the redraw and the rebuild are skipped;
    // unlike the first row, they give no note.
    if (!SetUnlocked(targets, switchId, value)) return;
  } else if (switchId == BW_SWITCH_LOCKED || switchId == BW_SWITCH_SOLO) {
    BaseObject* op = row->IsProjector() ? LiveObject(doc, row) : nullptr;
    if (!op) return;
    BwSetSwitch(op, switchId, value);
    // Repeated for each row painted, so the mutes agree with the solos while the stroke is still
    // going on.
    if (switchId == BW_SWITCH_SOLO) BwReconcileSolo(doc);
  } else {
    return;
  }
  RedrawViewsNow();
  ctx.refresh = true;
}

void PaintEnd(ManagerContext& ctx, BaseDocument* doc) {
  (void)ctx;
  // The one general update for the stroke's later rows, which redraw the active view only; they
  // have already asked for the rebuild themselves.
  if (doc) EventAdd();
}

Int32 SizeDragValue(double s0, double d) {
  if (!std::isfinite(s0) || !std::isfinite(d)) return 1;
  // From 200 cm, 50 pixels give a factor of 1.4 and 280 cm; -200 pixels would give -0.6, held at
  // 0.05, so 10 cm. The 0.5 turns the cast's truncation into rounding.
  const double width = std::max(s0 * std::max(1.0 + 0.008 * d, 0.05), 1.0) + 0.5;
  // Tested before the cast, because converting a double outside int range is undefined; the lower
  // end needs no test, as width is at least 1.5.
  return width >= double(INT_MAX) ? INT_MAX : Int32(width);
}

Int32 BankingDragValue(double s0Degrees, double d) {
  if (!std::isfinite(s0Degrees) || !std::isfinite(d)) return 0;
  // 10 degrees and 3 pixels give 11.5 degrees, sent as 1150. The clamp comes before the cast and
  // also catches a sum that overflowed to infinity.
  const double hundredths = std::clamp((s0Degrees + 0.5 * d) * 100.0, double(INT_MIN), double(INT_MAX));
  return Int32(std::trunc(hundredths));
}

} // namespace mgr
} // namespace cinema
