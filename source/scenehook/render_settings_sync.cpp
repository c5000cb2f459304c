#include "scenehook/render_settings_sync.h"
#include "ground/plugin_ids.h"

#include "scenehook/projector_link_registry.h"

#include "ground/plugin_registrations.h"
#include "settings/projector_settings.h"

#include <cinema/basedraw.h>

#include <vector>

namespace cinema {

namespace {

// Render settings a projector view replaces, in the order they are saved and restored.
constexpr Int32 kRenderIds[] = {RDATA_RESOLUTION_PRESET, RDATA_XRES, RDATA_YRES, RDATA_FILMASPECT,
                                RDATA_PIXELASPECT};

// Every render setting of the document, the children of each after it.
void CollectRenderData(RenderData* rd, std::vector<RenderData*>& out) {
  for (; rd; rd = rd->GetNext()) {
    out.push_back(rd);
    CollectRenderData(static_cast<RenderData*>(rd->GetDown()), out);
  }
}

// Puts back the values saved in rd's backup and drops the backup; false without one.
bool RestoreRenderBackup(RenderData* rd) {
  BaseContainer* bc = rd ? rd->GetDataInstance() : nullptr;
  const BaseContainer* saved = bc ? bc->GetContainerInstance(ID_PROJECTOR_SCENEHOOK) : nullptr;
  if (!saved) return false;
  const BaseContainer backup = *saved;
  for (Int32 id : kRenderIds) {
    const GeData* value = backup.GetDataPointer(id);
    // An id that was absent before comes back absent.
    if (!value || value->GetType() == DA_NIL)
      bc->RemoveData(id);
    else
      bc->SetData(id, *value);
  }
  bc->RemoveData(ID_PROJECTOR_SCENEHOOK);
  return true;
}

} // namespace

BaseObject* RenderSettingsSync::ResolveActiveProjector(BaseObject* camera, BaseDocument* doc) const {
  if (!camera) return nullptr;
  if (camera->GetType() == ID_PROJECTOR_GENERATOR) return camera;
  return _registry.ProjectorOfCamera(camera, doc);
}

RenderSettingsSync::Target RenderSettingsSync::CurrentTarget(BaseDocument* doc) const {
  Target t;
  BaseDraw* bd = doc ? doc->GetActiveBaseDraw() : nullptr;
  BaseObject* camera = bd ? bd->GetSceneCamera(doc) : nullptr;
  t.projector = ResolveActiveProjector(camera, doc);
  if (!t.projector) return t;
  t.key = ProjectorMarkerKey(t.projector);
  if (const BaseContainer* bc = t.projector->GetDataInstance()) {
    const ProjectorSettings settings = ReadSettings(*bc);
    t.width = settings.outResX;
    t.height = settings.outResY;
  }
  return t;
}

bool RenderSettingsSync::HasWork(BaseDocument* doc) const { return !(CurrentTarget(doc) == _synced); }

bool RenderSettingsSync::ApplyRenderResolution(RenderData* rd, Int32 width, Int32 height) {
  BaseContainer* bc = rd ? rd->GetDataInstance() : nullptr;
  if (!bc || height == 0) return false;
  bool changed = false;
  if (bc->GetInt32(RDATA_RESOLUTION_PRESET) != 0) {
    bc->SetInt32(RDATA_RESOLUTION_PRESET, 0);
    changed = true;
  }
  if (bc->GetInt32(RDATA_XRES) != width) {
    bc->SetInt32(RDATA_XRES, width);
    changed = true;
  }
  if (bc->GetInt32(RDATA_YRES) != height) {
    bc->SetInt32(RDATA_YRES, height);
    changed = true;
  }
  const Float aspect = Float(width) / Float(height);
  if (bc->GetFloat(RDATA_FILMASPECT) != aspect) {
    bc->SetFloat(RDATA_FILMASPECT, aspect);
    changed = true;
  }
  if (bc->GetFloat(RDATA_PIXELASPECT) != 1.0) {
    bc->SetFloat(RDATA_PIXELASPECT, 1.0);
    changed = true;
  }
  return changed;
}

void RenderSettingsSync::Sync(BaseDocument* doc) {
  // The render settings are the document's, not the evaluation's: main thread only.
  if (!doc || !GeIsMainThread()) return;
  const Target target = CurrentTarget(doc);
  if (target == _synced) return;
  _synced = target;
  if (!target.projector) RestoreAll(doc);
  else Apply(doc->GetActiveRenderData(), target);
}

// Every render setting that holds a backup gets its values back, not only the active one:
// the user may have made another entry active meanwhile.
void RenderSettingsSync::RestoreAll(BaseDocument* doc) {
  std::vector<RenderData*> all;
  CollectRenderData(doc->GetFirstRenderData(), all);
  bool restored = false;
  for (RenderData* rd : all) restored = RestoreRenderBackup(rd) || restored;
  if (restored) EventAdd();
}

// Saves rd's own values once, then writes the projector's format.
void RenderSettingsSync::Apply(RenderData* rd, const Target& target) {
  BaseContainer* bc = rd ? rd->GetDataInstance() : nullptr;
  if (!bc || target.width <= 0 || target.height <= 0) return;
  bool made = false;
  if (!bc->GetContainerInstance(ID_PROJECTOR_SCENEHOOK)) {
    BaseContainer backup;
    for (Int32 id : kRenderIds) {
      const GeData* value = bc->GetDataPointer(id);
      backup.SetData(id, value ? *value : GeData());
    }
    bc->SetContainer(ID_PROJECTOR_SCENEHOOK, backup);
    made = true;
  }
  const bool changed = ApplyRenderResolution(rd, target.width, target.height);
  if (made || changed) EventAdd();
}

} // namespace cinema
