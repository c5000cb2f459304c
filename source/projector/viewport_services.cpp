/*
 * Reads, writes and resets the shift pair in a projector's container. Writing passes through the
 * projector node, which limits the values, while reading and resetting use the container directly.
 */
#include "projector/viewport_services.h"

#include "main/plugin_registrations.h"
#include "projector/projector_generator.h"
#include "projector/projector_params.h"

namespace cinema {

namespace {

// The type is checked before the node data is cast, because GetNodeData does not verify the class
// it is asked for.
ProjectorGenerator* ProjectorNode(BaseObject* op) {
  if (!op || op->GetType() != ID_PROJECTOR_GENERATOR) return nullptr;
  return op->GetNodeData<ProjectorGenerator>();
}

} // namespace

bool ProjectorGetMatrixShift(BaseObject* op, double& x, double& y) {
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return false;
  x = bc->GetFloat(PROJ_SHIFT_X);
  y = bc->GetFloat(PROJ_SHIFT_Y);
  return true;
}

void ProjectorSetMatrixShiftClamped(BaseObject* op, double x, double y, bool full) {
  ProjectorGenerator* node = ProjectorNode(op);
  BaseContainer* bc = node ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  // The probes are refreshed before clamping, and the custom parameters are clamped after the new
  // shift is stored. Records that did not load are passed on as null.
  node->RefreshStackShiftProbes(bc);
  const auto [cx, cy] = node->ClampMatrixShift(x, y);
  bc->SetFloat(PROJ_SHIFT_X, cx);
  bc->SetFloat(PROJ_SHIFT_Y, cy);
  const auto records = node->GetCachedDbRuntimeData(bc);
  node->ClampCustomParameters(op, records && records->loaded ? records.get() : nullptr);
  // With full false the values change without marking the object dirty, which leaves that to the
  // caller.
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

} // namespace cinema
