#include "projector_generator.h"

#include "projector_manager_state.h"
#include "projector_prefs.h"
#include "../main/plugin_registrations.h"
#include "../ui/command_icons.h"

#include <new>

namespace cinema {
NodeData* ProjectorGenerator::Alloc() { return new (std::nothrow) ProjectorGenerator(); }

Bool ProjectorGenerator::Init(GeListNode* node, Bool isCloneInit) {
  (void)isCloneInit;
  auto* op = static_cast<BaseList2D*>(node);
  if (!op) return false;
  BaseContainer* bc = op->GetDataInstance();
  bc->SetFloat(2002, 500.0);  // image width, cm
  bc->SetFloat(2013, 0.0);    // banking, radians
  bc->SetBool(2014, false);   // free target
  return true;
}

Bool RegisterProjectorGenerator() {
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::GENERATOR));
  return RegisterObjectPlugin(ID_PROJECTOR_GENERATOR, String("Custom Projector"), 0x8004, ProjectorGenerator::Alloc,
                              String("projector"), icon.get(), 1);
}

void ProjectorApplyLuminosityToMaterials(BaseDocument* document) {
  if (!document || !GeIsMainThread()) return;
  // The projector's materials are built with the generator object; until then none
  // carries the plug-in's material kind, and there is nothing to refresh.
}

void ProjectorLensLightLossPrefChanged(BaseDocument* document) {
  if (!document || !GeIsMainThread()) return;
  for (BaseObject* op : BwCollectProjectors(document)) op->SetDirty(DIRTYFLAGS::DESCRIPTION);
}

void ProjectorMirePrefsChanged(BaseDocument* document) {
  if (!document || !GeIsMainThread()) return;
  // Slides are rebuilt with the generator's cache.
  for (BaseObject* op : BwCollectProjectors(document)) op->SetDirty(DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE);
}

} // namespace cinema
