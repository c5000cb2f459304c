// The Custom Projector object (1067157) as the core sees it: its registration, the values
// it writes when created, and the callbacks the preferences page calls.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

class ProjectorGenerator : public ObjectData {
public:
  static NodeData* Alloc();
  Bool Init(GeListNode* node, Bool isCloneInit) override;
};

Bool RegisterProjectorGenerator();

// Each does nothing unless document is set and the call runs on the main thread.
void ProjectorApplyLuminosityToMaterials(BaseDocument* document);
void ProjectorLensLightLossPrefChanged(BaseDocument* document);
void ProjectorMirePrefsChanged(BaseDocument* document);

} // namespace cinema
