#include "scenehook/light_mapping_sync.h"

#include <new>

namespace cinema {

struct LightMappingSync::State {
  BaseDocument* removalDocument = nullptr;
};

LightMappingSync::LightMappingSync() : _state(std::make_unique<State>()) {}
LightMappingSync::~LightMappingSync() = default;

Bool LightMappingSync::SyncCameraMapping(BaseDocument* doc) {
  (void)doc;
  return false;
}

void LightMappingSync::RemoveCameraMapping(BaseDocument* doc) { _state->removalDocument = doc; }

void LightMappingSync::UpdateLightProjectors(BaseDocument* doc, Bool& changed) {
  (void)doc;
  (void)changed;
}

BaseDocument* LightMappingSync::RemovalDocument() const { return _state->removalDocument; }
void LightMappingSync::ClearRemovalDocument() { _state->removalDocument = nullptr; }

} // namespace cinema
