/*
 * Serves callers that hold only a projector object: each function finds the object's node, then
 * reads its container or has the node do the work. Database records come from what the node holds
 * and only for source mode 0. Most functions only answer a question; the slide material pass and
 * the screen width change the projector, and the width alone is compared before and after to tell
 * whether anything happened.
 */
#include "projector/projector_services.h"

#include "projector/projector_generator.h"
#include "settings/projector_manager_state.h"
#include "optics/optics_operations.h"
#include "ground/plugin_ids.h"
#include "settings/projector_params.h"
#include "settings/projector_values.h"
#include "materials/slide_material.h"

#include <utility>

namespace cinema {
namespace {

ProjectorGenerator* NodeOf(BaseObject* op) {
  return op && op->GetType() == ID_PROJECTOR_GENERATOR ? op->GetNodeData<ProjectorGenerator>() : nullptr;
}

// The records the node holds for a catalogue projector; none for a custom one.
std::shared_ptr<const DbRuntimeData> HeldRecords(const ProjectorGenerator* node, const BaseContainer* bc) {
  if (!node || !bc || bc->GetInt32(PROJ_SOURCE_MODE) != 0) return nullptr;
  return node->GetCachedDbRuntimeData(bc);
}

} // namespace

void EnsureProjectorSlideMaterial(BaseObject* object) {
  ProjectorGenerator* node = NodeOf(object);
  if (!node) return;
  RefreshSlideMaterialForProjector(object, nullptr);
  // The slide material is refreshed before the material pass runs, and an object outside a
  // document gets no pass.
  if (BaseDocument* doc = object->GetDocument()) node->EnsureProjectorMaterialsForGvo(object, doc);
}

Bool ProjectorGetTargetWorld(BaseObject* op, Vector& out) {
  const ProjectorGenerator* node = NodeOf(op);
  return node && node->TargetWorldForPanel(op, out);
}

// The values are read before and after the node applies the width, because the node may settle the
// input differently from what was typed. The ratio and the remembered width are compared too, as
// either can change while the width stays.
Bool ProjectorApplyScreenWidth(BaseObject* op, Float widthCm) {
  ProjectorGenerator* node = NodeOf(op);
  // A null node also gives a null container, so the one test below covers both.
  BaseContainer* bc = node ? op->GetDataInstance() : nullptr;
  if (!bc) return false;
  const Float width = ProjectorFloat(bc, PROJ_IMAGE_WIDTH);
  const Float ratio = ProjectorFloat(bc, PROJ_THROW_RATIO);
  const Float remembered = ProjectorFloat(bc, PROJ_REMEMBERED_WIDTH);
  if (!node->ApplyDrivingInput(op, bc, {DrivingInput::Width, widthCm})) return false;
  // Only a real change counts: the same width again marks nothing.
  if (ProjectorFloat(bc, PROJ_IMAGE_WIDTH) == width && ProjectorFloat(bc, PROJ_THROW_RATIO) == ratio &&
      ProjectorFloat(bc, PROJ_REMEMBERED_WIDTH) == remembered)
    return false;
  // The records as the node holds them now, not reloaded; the lens stays.
  auto records = bc->GetInt32(PROJ_SOURCE_MODE) == 0 ? node->GetRecordCache().Peek() : nullptr;
  // Reached only after a real change. The values that depend on the width follow first, then the
  // object is marked dirty, so a rebuild finds them up to date.
  node->FollowDrivingInput(op, bc, std::move(records), false, false);
  op->SetDirty(DIRTYFLAGS::DATA);
  return true;
}

bool ProjectorGetConeData(BaseObject* op, ProjectorConeData& cone) {
  if (!op || op->GetType() != ID_PROJECTOR_GENERATOR || !BwProjectorEmits(op)) return false;
  const ProjectorGenerator* node = NodeOf(op);
  return node && node->GetWorldConeData(op, cone);
}

bool ProjectorGetStackRig(BaseObject* op, ProjectorStackRig& rig) {
  const ProjectorGenerator* node = NodeOf(op);
  // Held in a local so the records outlive the call that gets only the raw pointer.
  const auto records = HeldRecords(node, op ? op->GetDataInstance() : nullptr);
  return optics::StackRigOf(op, records.get(), rig);
}

bool ProjectorShiftWithinReach(BaseObject* op, double x, double y, double slack) {
  const ProjectorGenerator* node = NodeOf(op);
  const BaseContainer* bc = node ? op->GetDataInstance() : nullptr;
  // With nothing to judge by, the shift counts as reachable, so a caller does not reject it.
  if (!bc) return true;
  const auto records = HeldRecords(node, bc);
  return optics::ShiftWithinReach(bc, records.get(), x, y, slack);
}

void UpdateStackInfoStrings(BaseObject* op) {
  const auto records = HeldRecords(op ? op->GetNodeData<ProjectorGenerator>() : nullptr,
                                   op ? op->GetDataInstance() : nullptr);
  optics::UpdateStackInfoStringsWith(op, records.get());
}

} // namespace cinema
