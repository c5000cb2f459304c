/*
 * Gives view code free functions over a projector object: most resolve it to its generator node,
 * then work through the node's handles, overlay and placement or the object's container. A tile
 * drag maps pixels to shift, scales the motion by a gain read before its loop, and writes the
 * clamped result back at each step. A body drag is armed first and then stepped frame by frame,
 * and both stages use the same placement test to tell a rig drag from a plain body drag.
 */
#include "projector/projector_view_services.h"

#include "ground/plugin_ids.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "settings/projector_values.h"
#include "viewport/projector_handles.h"

#include <LensShiftReach.h>

#include <algorithm>
#include <cmath>

namespace cinema {

namespace {

ProjectorGenerator* GeneratorOf(BaseObject* op) {
  // The type test must come first, because GetNodeData casts the node to the requested class
  // without checking it.
  if (!op || op->GetType() != ID_PROJECTOR_GENERATOR) return nullptr;
  return op->GetNodeData<ProjectorGenerator>();
}

// A rig drag was armed (its handle is hot and the lens pinned): a body drag carries it on.
bool RigDragArmed(const ProjectorGenerator& node) {
  const ProjectorGenerator::Placement& p = node.GetPlacement();
  // Both conditions are needed: RestoreLensAnchorAfterTargetMove drops the pin but leaves
  // lastHandle as it was.
  return p.lastHandle == HandleId(ProjectorHandle::Rig) && p.lensPinValid;
}

// The overlay's mapping with the projector's current outline.
IcScreenTransform OverlayTransform(ProjectorGenerator* node, BaseObject* op, BaseDraw* bd) {
  node->GetCachedDbRuntimeData(op->GetDataInstance());
  return node->ComputeIcScreenTransform(op, bd);
}

} // namespace

void ProjectorArmMatrixHandleHighlight(BaseObject* op) {
  ProjectorGenerator* node = GeneratorOf(op);
  if (!node) return;
  // The lens-shift tile is shown as dragged and the drag starts from the shift set now.
  const BaseContainer* bc = op->GetDataInstance();
  node->Overlay().SetLensShiftHighlight(true);
  if (bc) node->Handles().SetArmedShift(ProjectorFloat(bc, PROJ_SHIFT_X), ProjectorFloat(bc, PROJ_SHIFT_Y));
}

void ProjectorAimAtTarget(BaseObject* op) {
  if (ProjectorGenerator* node = GeneratorOf(op)) node->TeleportToHandle(op, HandleId(ProjectorHandle::AimPoint));
}

void ProjectorArmRigHandle(BaseObject* op) {
  // If no rig axis is found, the teleport adds no offset but still records the handle and pins the
  // lens, so RigDragArmed holds afterwards.
  if (ProjectorGenerator* node = GeneratorOf(op)) node->TeleportToHandle(op, HandleId(ProjectorHandle::Rig));
}

bool ProjectorScreenToMatrixShift(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, double& sx, double& sy) {
  ProjectorGenerator* node = GeneratorOf(op);
  if (!node || !bd) return false;
  const IcScreenTransform t = OverlayTransform(node, op, bd);
  if (!t.valid || std::abs(t.scale) < 1e-9) return false;
  // With the origin at (400, 300) and a scale of 200, pixel (500, 250) gives a shift of (0.5,
  // 0.25).
  sx = (x - t.originX) / t.scale;
  sy = (t.originY - y) / t.scale;  // screen y runs down, shift y up
  return true;
}

double ProjectorMatrixShiftDragGain(BaseObject* op, BaseDraw* bd) {
  ProjectorGenerator* node = GeneratorOf(op);
  const BaseContainer* bc = node ? op->GetDataInstance() : nullptr;
  if (!bc || !bd) return 1.0;
  const IcScreenTransform t = OverlayTransform(node, op, bd);
  const std::shared_ptr<const IcDrawState> state = node->GetRecordCache().GetIcDrawState();
  if (!state || state->icOutline.empty() || !(state->icScale > 1e-6)) return 1.0;
  if (!t.valid || std::abs(t.scale) < 1e-9) return 1.0;

  const double halfWidth = state->icScale / 2;
  // Without a usable aspect the image is taken as square.
  const double halfHeight = state->icAspect > 1e-6 ? state->icScale * state->icAspect / 2 : halfWidth;
  node->RefreshStackShiftProbes(bc);
  double ew = 0, eh = 0;
  kestrune::ShiftReachExtent(halfWidth, halfHeight, state->icOutline, 0.0, &node->GetStackShiftProbes(), ew, eh);
  // The room the shift has, in pixels: its smaller side counts.
  double m = -1;
  // A side with practically no reach is skipped, so a shift locked on one axis does not slow the
  // other; m stays -1 when neither side counts.
  for (double side : {ew * std::abs(t.scale), eh * std::abs(t.scale)})
    if (side > 0.001) m = m < 0 ? side : std::min(m, side);
  if (m < 0 || m / 10 >= 1) return 1.0;
  // The square slows the drag progressively: 5 pixels of room give 0.25, 10 give 1, and 1 pixel
  // would give 0.01 but is held at 0.02.
  return std::max((m / 10) * (m / 10), 0.02);
}

bool ProjectorGetMatrixShift(BaseObject* op, double& x, double& y) {
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return false;
  x = ProjectorFloat(bc, PROJ_SHIFT_X);
  y = ProjectorFloat(bc, PROJ_SHIFT_Y);
  return true;
}

void ProjectorSetMatrixShiftClamped(BaseObject* op, double x, double y, bool full) {
  ProjectorGenerator* node = GeneratorOf(op);
  BaseContainer* bc = node ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  // The probes are refreshed before the clamp so that it works from the container's present
  // settings.
  node->RefreshStackShiftProbes(bc);
  const auto [cx, cy] = node->ClampMatrixShift(x, y);
  bc->SetFloat(PROJ_SHIFT_X, cx);
  bc->SetFloat(PROJ_SHIFT_Y, cy);
  const auto records = node->GetCachedDbRuntimeData(bc);
  // Runs after the new shift is stored, and gets null unless the records have loaded.
  node->ClampCustomParameters(op, records && records->loaded ? records.get() : nullptr);
  if (full) op->SetDirty(DIRTYFLAGS::DATA);
}

bool ProjectorResetMatrixShift(BaseObject* op) {
  BaseContainer* bc = op && op->GetType() == ID_PROJECTOR_GENERATOR ? op->GetDataInstance() : nullptr;
  if (!bc) return false;
  bc->SetFloat(PROJ_SHIFT_X, 0.0);
  bc->SetFloat(PROJ_SHIFT_Y, 0.0);
  op->SetDirty(DIRTYFLAGS::DATA);
  return true;
}

BaseObject* ProjectorPickMatrixTile(BaseDocument* doc, BaseDraw* bd, Int32 x, Int32 y) {
  if (!doc || !bd) return nullptr;
  std::vector<BaseObject*> slots;
  CollectIcOverlaySlots(doc->GetFirstObject(), slots);
  // Where tiles overlap, the first projector in collection order wins.
  for (BaseObject* op : slots)
    if (ProjectorGenerator* node = GeneratorOf(op);
        node && node->DetectHandle(op, bd, x, y, QUALIFIER::NONE) == HandleId(ProjectorHandle::ShiftTile))
      return op;
  return nullptr;
}

BaseObject* ProjectorPickActiveBody(BaseDocument* doc, BaseDraw* bd, Int32 x, Int32 y) {
  if (!doc || !bd) return nullptr;
  const std::vector<BaseObject*> selected = doc->GetActiveObjects();
  if (selected.size() != 1) return nullptr;
  BaseObject* op = selected.front();
  ProjectorGenerator* node = GeneratorOf(op);
  if (!node) return nullptr;
  if (PointOnProjectorBody(op, bd, x, y)) return op;
  // Near its origin counts too: a small or distant body is hard to hit.
  const Vector s = bd->WS(op->GetMg().off);
  // An origin that is not in front of the view has no meaningful pixel to measure from.
  if (!(s.z > 0)) return nullptr;
  const double dx = s.x - x, dy = s.y - y;
  // Squares are compared, so no root is needed; offsets of 90 and 120 pixels lie exactly on the
  // limit and still count.
  return dx * dx + dy * dy <= 150.0 * 150.0 ? op : nullptr;
}

bool ProjectorArmBodyDrag(BaseObject* op, bool ctrl, BaseDraw* bd, double x, double y) {
  ProjectorGenerator* node = GeneratorOf(op);
  if (!node) return false;
  if (RigDragArmed(*node)) {
    // A rig drag was armed: the body drag carries it on.
    node->Handles().RestartPositional();
  } else {
    // This can move the origin and writes the placement to the container, so the caller's undo
    // step has to be recorded beforehand.
    node->TeleportToHandle(op, HandleId(ProjectorHandle::Body));
  }
  node->Handles().NotePress(x, y);
  node->Handles().ArmCtrlDuplicate(ctrl);
  Vector axis;
  // Without a view no axis is picked, and the drag is left unconstrained.
  const bool constrained = bd && PickGizmoAxis(op, bd, x, y, axis);
  node->Handles().SetAxisConstraint(constrained, axis);
  op->SetDirty(DIRTYFLAGS::DATA);
  return true;
}

bool ProjectorBodyDragFrame(BaseObject* op, BaseDraw* bd, double x, double y, bool shift) {
  ProjectorGenerator* node = GeneratorOf(op);
  if (!node || !bd) return false;
  // Chosen anew for each frame from the placement, so a carried-on rig drag keeps moving lens and
  // target together.
  const Int32 handle = HandleId(RigDragArmed(*node) ? ProjectorHandle::Rig : ProjectorHandle::Body);
  return node->MoveHandle(op, nullptr, Vector(x, y, 0), handle, shift ? QUALIFIER::SHIFT : QUALIFIER::NONE, bd);
}

} // namespace cinema
