#include "scenehook/projector_scenehook.h"

#include "ground/hash_mix.h"
#include "ground/plugin_ids.h"
#include "lux/lux_measure.h"

#include "database/shared_projector_database.h"
#include "ground/plugin_registrations.h"
#include "hierarchy/material_pass.h"
#include "hierarchy/projector_scene_queries.h"
#include "materials/scene_materials.h"
#include "settings/projector_manager_state.h"
#include "projector/callback_guard.h"

#include <new>

namespace cinema {

namespace {

constexpr Int32 kHookPriority = 3000;
constexpr Int32 kRenderCopyPriority = EXECUTIONPRIORITY_GENERATOR + 1;
// Redraw only the active view, without threading.
constexpr DRAWFLAGS kRedrawFlags = DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD;

} // namespace

NodeData* ProjectorSceneHook::Alloc() { return new (std::nothrow) ProjectorSceneHook(); }

Bool RegisterProjectorSceneHook() {
  return RegisterSceneHookPlugin(ID_PROJECTOR_SCENEHOOK, String("Projector Interaction"), 0, ProjectorSceneHook::Alloc,
                                 kHookPriority, 1);
}

// ---------------------------------------------------------------- evaluation

Bool ProjectorSceneHook::AddToExecution(BaseSceneHook* node, PriorityList* list) {
  if (!node || !list) return true;
  // The pass starts: the catalogue file is looked at once in it, not by every projector.
  BeginProjectorDbPass();
  list->Add(node, kHookPriority, EXECUTIONFLAGS::NONE);
  // Once every cache is built: a render's copy gets its camera mapping then.
  list->Add(node, kRenderCopyPriority, EXECUTIONFLAGS::NONE);
  return true;
}

EXECUTIONRESULT ProjectorSceneHook::Execute(BaseSceneHook* node, BaseDocument* doc, BaseThread* bt, Int32 priority,
                                            EXECUTIONFLAGS flags) {
  (void)bt;
  const ProjectorDbPassCall call;
  LuxSceneMeasure::DocumentMayChange(doc);
  if (priority == kRenderCopyPriority) {
    // The last of the pass: later uses look at the catalogue file again.
    EndProjectorDbPass();
    // A render's copy gets the mapping cameras and tags the scene hook gives the document,
    // from the caches just built; nothing is posted to the host.
    if (doc && HasFlag(flags, EXECUTIONFLAGS::RENDER))
      GuardCallback("Render camera mapping", node, 0, [&] {
        if (!BwCollectProjectors(doc).empty()) LightMappingSync().SyncRenderCopy(doc);
        return 0;
      });
    return EXECUTIONRESULT::OK;
  }
  // A render's copy, before its projectors are built: each of them draws its picture with
  // a real light, whatever budget the viewport keeps.
  if (doc && HasFlag(flags, EXECUTIONFLAGS::RENDER) && doc != GetActiveDocument()) {
    GuardCallback("Render lights", node, 0, [&] {
      LightMappingSync::GrantEveryLight(doc);
      return 0;
    });
    return EXECUTIONRESULT::OK;
  }
  // Documents not shown are left alone.
  if (!doc || doc != GetActiveDocument()) return EXECUTIONRESULT::OK;
  GuardCallback("Scene pass", node, 0, [&] {
    if (GeIsMainThread()) MainThreadPass(doc);
    else WorkerPass(doc);
    return 0;
  });
  return EXECUTIONRESULT::OK;
}

void ProjectorSceneHook::MainThreadPass(BaseDocument* doc) {
  _renderSync.Sync(doc);
  _reconciler.Reconcile(doc);
  ProjectorApplyLuminosityToMaterials(doc);
  // Once after every change of what it reads, not on every pass.
  if (const UInt64 inputs = OrphanMaterialInputs(doc); !_orphansChecked || inputs != _orphanInputs) {
    const auto count = [&] {
      size_t n = 0;
      for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) ++n;
      return n;
    };
    const size_t before = count();
    ProjectorCleanupOrphanClassicMaterials(doc);
    // Only a removal changes what the clean-up read.
    _orphanInputs = count() == before ? inputs : OrphanMaterialInputs(doc);
    _orphansChecked = true;
  }
  if (_cameraMapping.Wanted(doc)) _cameraMapping.Enqueue(doc);
}

// Off the main thread only the document's own evaluation is safe: render settings and
// camera mapping wait for a redraw, which evaluates on the main thread.
void ProjectorSceneHook::WorkerPass(BaseDocument* doc) {
  _reconciler.Reconcile(doc);
  if (_renderSync.HasWork(doc) || _cameraMapping.InputChanged(doc))
    _redraw.Post(doc, [](BaseDocument*) { (void)DrawViews(kRedrawFlags); });
}

// ---------------------------------------------------------------- mouse, cursor, draw

Bool ProjectorSceneHook::MouseInput(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, EditorWindow* win,
                                    const BaseContainer& msg) {
  if (!doc || !bd || !win) return false;
  return GuardCallback("Scene mouse input", node, Bool(false),
                       [&]() -> Bool { return _gestures.MouseInput(doc, bd, win, msg); });
}

Bool ProjectorSceneHook::GetCursorInfo(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, Float x, Float y,
                                       BaseContainer& bc) {
  if (!doc || !bd) return false;
  return GuardCallback("Scene cursor", node, Bool(false),
                       [&]() -> Bool { return _gestures.CursorInfo(doc, bd, x, y, bc); });
}

Bool ProjectorSceneHook::Draw(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, BaseDrawHelp* bh, BaseThread* bt,
                              Int32 flags) {
  (void)bh;
  (void)bt;
  // Only the normal pass of the document's active view.
  if (doc && bd && flags == 1 && bd == doc->GetActiveBaseDraw())
    GuardCallback("Scene draw", node, 0, [&] {
      _lumaMap.Draw(doc, bd);
      return 0;
    });
  // The draw is over: what changes before the next one, that one's measurements see.
  LuxSceneMeasure::DocumentMayChange(doc);
  return true;
}

// ---------------------------------------------------------------- registry

ProjectorSceneHook* ProjectorSceneHookOf(const BaseDocument* doc) {
  if (!doc) return nullptr;
  BaseSceneHook* hook = doc->FindSceneHook(ID_PROJECTOR_SCENEHOOK);
  return hook ? hook->GetNodeData<ProjectorSceneHook>() : nullptr;
}

UInt64 ProjectorMarkerKey(const BaseObject* op) {
  if (!op) return 0;
  const void* data = nullptr;
  Int32 size = 0;
  op->GetMarker().GetMemory(data, size);
  UInt64 hash = kFnvBasis;
  const auto* bytes = static_cast<const UChar*>(data);
  for (Int32 i = 0; bytes && i < size; ++i) {
    hash = FnvStep(hash, bytes[i]);
  }
  return hash;
}

void ProjectorRegistryRegister(BaseObject* projector) {
  if (!projector) return;
  if (ProjectorSceneHook* hook = ProjectorSceneHookOf(projector->GetDocument())) hook->Registry().Register(projector);
}

std::optional<std::vector<ProjectorRegistryEntry>> ProjectorRegistryGetMap(BaseDocument* doc) {
  ProjectorSceneHook* hook = ProjectorSceneHookOf(doc);
  if (!hook) return std::nullopt;
  return hook->Registry().Snapshot(doc);
}

} // namespace cinema
