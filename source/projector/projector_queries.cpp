/*
 * Answers questions about a projector object by finding its node, taking the database records the
 * node holds when the source mode is 0, and handing object and records to the optics functions.
 * Other source modes pass null records. The beam query takes another path: it checks that the
 * object emits and then asks the node itself.
 */
#include "projector/projector_queries.h"

#include "ground/plugin_registrations.h"
#include "optics/optics_operations.h"
#include "projector/projector_generator.h"
#include "settings/projector_manager_state.h"

namespace cinema {
namespace {

// The type is compared first because GetNodeData is told the class and not asked for it.
const ProjectorGenerator* NodeOf(BaseObject* op) {
  return op && op->GetType() == ID_PROJECTOR_GENERATOR ? op->GetNodeData<ProjectorGenerator>() : nullptr;
}

// The records the node holds for a catalogue projector; none for a custom one.
std::shared_ptr<const DbRuntimeData> HeldRecords(const ProjectorGenerator* node, const BaseContainer* bc) {
  if (!node || !bc || bc->GetInt32(PROJ_SOURCE_MODE) != 0) return nullptr;
  return node->GetCachedDbRuntimeData(bc);
}

} // namespace

bool ProjectorGetConeData(BaseObject* op, ProjectorConeData& cone) {
  if (!op || op->GetType() != ID_PROJECTOR_GENERATOR || !BwProjectorEmits(op)) return false;
  const ProjectorGenerator* node = NodeOf(op);
  return node && node->GetWorldConeData(op, cone);
}

bool ProjectorGetStackRig(BaseObject* op, ProjectorStackRig& rig) {
  const ProjectorGenerator* node = NodeOf(op);
  // The shared pointer stays in a local so that the raw pointer passed on remains valid during the
  // call.
  const auto records = HeldRecords(node, op ? op->GetDataInstance() : nullptr);
  return optics::StackRigOf(op, records.get(), rig);
}

void UpdateStackInfoStrings(BaseObject* op) {
  const auto records = HeldRecords(op ? op->GetNodeData<ProjectorGenerator>() : nullptr,
                                   op ? op->GetDataInstance() : nullptr);
  optics::UpdateStackInfoStringsWith(op, records.get());
}

} // namespace cinema
