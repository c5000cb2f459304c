#include "scenehook/projector_scenehook.h"

#include "lux/luma_map_overlay.h"
#include "lux/lux_measure.h"

#include "ground/plugin_registrations.h"
#include "projector/callback_guard.h"
#include "projector/projector_heads_up.h"
#include "hierarchy/material_pass.h"
#include "projector/projector_view_drags.h"
#include "records/projector_autoname.h"
#include "settings/projector_manager_state.h"
#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_settings.h"
#include "materials/scene_materials.h"
#include "materials/slide_material.h"
#include "projector/projector_view_services.h"

#include <cinema/basedraw.h>
#include <maxon/jobs.h>

#include <new>

namespace cinema {

namespace {

constexpr Int32 kHookPriority = 3000;
constexpr Int32 kRenderCopyPriority = EXECUTIONPRIORITY_GENERATOR + 1;
// Redraw only the active view, without threading.
constexpr DRAWFLAGS kRedrawFlags = DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD;
// Matrix, data and cache changes: what the camera-mapping input signature watches.
constexpr DIRTYFLAGS kSignatureDirty = DIRTYFLAGS::MATRIX | DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE;

// Render settings a projector view replaces, in the order they are saved and restored.
constexpr Int32 kRenderIds[] = {RDATA_RESOLUTION_PRESET, RDATA_XRES, RDATA_YRES, RDATA_FILMASPECT,
                                RDATA_PIXELASPECT};

// Two clicks on the same lens-shift tile closer than this are a double click.
constexpr Float kDoubleClickMs = 400.0;
// A qualifier bit some hosts set on the second press of a double click.
constexpr Int32 kDoubleClickQualifier = 0x8000;

constexpr UInt64 kSignatureSeed = 0x14650FB0739D0383ull;

inline UInt64 Mix(UInt64 h, UInt64 v) { return (h ^ v) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; }

bool IsProjector(const BaseList2D* node) { return node && node->GetType() == ID_PROJECTOR_GENERATOR; }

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

struct ProjectorSceneHook::JobState {
  // Cleared when the hook is destroyed; a job that finds it null does nothing.
  std::atomic<ProjectorSceneHook*> hook{nullptr};
  std::atomic<bool> camMapPending{false};
  std::atomic<bool> redrawPending{false};
};

// ---------------------------------------------------------------- life

NodeData* ProjectorSceneHook::Alloc() { return new (std::nothrow) ProjectorSceneHook(); }

ProjectorSceneHook::ProjectorSceneHook() : _jobs(std::make_shared<JobState>()) { _jobs->hook.store(this); }

ProjectorSceneHook::~ProjectorSceneHook() {
  _jobs->hook.store(nullptr);
  for (auto& entry : _registry) BaseLink::Free(entry.second);
  _registry.Reset();
}

Bool RegisterProjectorSceneHook() {
  return RegisterSceneHookPlugin(ID_PROJECTOR_SCENEHOOK, String("Projector Interaction"), 0, ProjectorSceneHook::Alloc,
                                 kHookPriority, 1);
}

// ---------------------------------------------------------------- evaluation

Bool ProjectorSceneHook::AddToExecution(BaseSceneHook* node, PriorityList* list) {
  if (!node || !list) return true;
  list->Add(node, kHookPriority, EXECUTIONFLAGS::NONE);
  // Once every cache is built: a render's copy gets its camera mapping then.
  list->Add(node, kRenderCopyPriority, EXECUTIONFLAGS::NONE);
  return true;
}

EXECUTIONRESULT ProjectorSceneHook::Execute(BaseSceneHook* node, BaseDocument* doc, BaseThread* bt, Int32 priority,
                                            EXECUTIONFLAGS flags) {
  (void)bt;
  LuxSceneMeasure::DocumentMayChange(doc);
  if (priority == kRenderCopyPriority) {
    // A render's copy gets the mapping cameras and tags the scene hook gives the document,
    // from the caches just built; nothing is posted to the host.
    if (doc && HasFlag(flags, EXECUTIONFLAGS::RENDER))
      GuardCallback("Render camera mapping", node, 0, [&] {
        if (!BwCollectProjectors(doc).empty()) LightMappingSync().SyncRenderCopy(doc);
        return 0;
      });
    return EXECUTIONRESULT::OK;
  }
  // Documents not shown, and the copies made for rendering, are left alone.
  if (!doc || doc != GetActiveDocument()) return EXECUTIONRESULT::OK;
  GuardCallback("Scene pass", node, 0, [&] {
    if (GeIsMainThread()) {
      SyncRenderSettingsToActiveCamera(doc);
      ReconcileProjectors(doc);
      ProjectorApplyLuminosityToMaterials(doc);
      ProjectorCleanupOrphanClassicMaterials(doc);
      // With the preference off, one job removes what camera mapping left; then none
      // until it is switched on again. On, a job runs when the preference was switched or
      // the mapping's inputs changed since the last sync: a pass that changes nothing
      // queues nothing.
      const bool on = ProjectorCamMapEnabled();
      if (_camMapState != (on ? 1 : 0) ||
          (on ? CamMapInputSig(doc) != _camMapSignature.load() : doc != _lightMapping.RemovalDocument()))
        EnqueueCameraMappingJob(doc);
    } else {
      // Off the main thread only the document's own evaluation is safe: render settings
      // and camera mapping wait for a redraw, which evaluates on the main thread.
      ReconcileProjectors(doc);
      const bool renderWork = !(CurrentRenderTarget(doc) == _renderSync);
      if (renderWork || CamMapInputSig(doc) != _camMapSignature.load()) PostRedrawJob(doc);
    }
    return 0;
  });
  return EXECUTIONRESULT::OK;
}

void ProjectorSceneHook::PostRedrawJob(BaseDocument* doc) {
  std::shared_ptr<JobState> state = _jobs;
  if (state->redrawPending.exchange(true)) return;
  auto posted = maxon::ExecuteOnMainThread([state, doc] {
    if (!state->hook.load()) return;
    state->redrawPending.store(false);
    // A hook that lives has its document alive; it may have stopped being the active one.
    if (doc != GetActiveDocument()) return;
    (void)DrawViews(kRedrawFlags);
  });
  if (!posted) state->redrawPending.store(false);
}

void ProjectorSceneHook::EnqueueCameraMappingJob(BaseDocument* doc) {
  std::shared_ptr<JobState> state = _jobs;
  if (state->camMapPending.exchange(true)) return;
  auto posted = maxon::ExecuteOnMainThread([state, doc] {
    ProjectorSceneHook* hook = state->hook.load();
    if (!hook) return;
    // Cleared whatever document is active, so that a document shown again queues anew.
    state->camMapPending.store(false);
    if (doc != GetActiveDocument()) return;
    hook->RunCameraMappingJob(doc);
  });
  if (!posted) state->camMapPending.store(false);
}

void ProjectorSceneHook::RunCameraMappingJob(BaseDocument* doc) {
  const bool on = ProjectorCamMapEnabled();
  const Int32 now = on ? 1 : 0;
  const bool switched = _camMapState >= 0 && _camMapState != now;
  _camMapState = now;
  if (switched) RebuildProjectorsForCamMapSwitch(doc);
  if (!on) {
    _lightMapping.RemoveCameraMapping(doc);
    if (switched) {
      _camMapSignature.store(0);
      EventAdd();
    } else {
      _camMapSignature.store(CamMapInputSig(doc));
    }
    return;
  }
  _lightMapping.ClearRemovalDocument();
  const bool changed = _lightMapping.SyncCameraMapping(doc);
  if (!switched && !changed) {
    _camMapSignature.store(CamMapInputSig(doc));
    return;
  }
  // Changed or switched: ask for another pass until a sync finds nothing to do.
  _camMapSignature.store(0);
  EventAdd();
}

void ProjectorSceneHook::RebuildProjectorsForCamMapSwitch(BaseDocument* doc) {
  if (!doc) return;
  std::vector<BaseObject*> projectors;
  CollectProjectors(doc->GetFirstObject(), projectors);
  for (BaseObject* op : projectors) {
    op->SetDirty(DIRTYFLAGS::DATA);
    ProjectorSyncSlideAppearance(op);
  }
  EventAdd();
}

UInt64 ProjectorSceneHook::CamMapInputSig(BaseDocument* doc) const {
  UInt64 h = kSignatureSeed;
  h = Mix(h, ProjectorCamMapEnabled() ? 1 : 2);
  h = Mix(h, UInt64(Int64(ProjectorLightProjectorsPref())));
  if (!doc) return h;
  std::vector<BaseObject*> projectors;
  CollectProjectors(doc->GetFirstObject(), projectors);
  for (BaseObject* op : projectors) {
    h = Mix(h, UInt64(reinterpret_cast<std::uintptr_t>(op)));
    h = Mix(h, op->GetBit(BIT_ACTIVE) ? 1 : 2);
    h = Mix(h, UInt64(UInt32(op->GetDirty(kSignatureDirty))));
  }
  return h;
}

// ---------------------------------------------------------------- render resolution

BaseObject* ProjectorSceneHook::ResolveActiveProjector(BaseObject* camera, BaseDocument* doc) const {
  if (!camera) return nullptr;
  if (IsProjector(camera)) return camera;
  maxon::ScopedLock guard(_registryLock);
  for (const auto& [key, link] : _registry) {
    (void)key;
    BaseList2D* node = link ? link->GetLink(doc) : nullptr;
    if (!IsProjector(node)) continue;
    auto* op = static_cast<BaseObject*>(node);
    if (FindProjectorCameraInCache(op->GetCache()) == camera) return op;
  }
  return nullptr;
}

ProjectorSceneHook::RenderTarget ProjectorSceneHook::CurrentRenderTarget(BaseDocument* doc) const {
  RenderTarget t;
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

bool ProjectorSceneHook::ApplyRenderResolution(RenderData* rd, Int32 width, Int32 height) {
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

void ProjectorSceneHook::SyncRenderSettingsToActiveCamera(BaseDocument* doc) {
  // The render settings are the document's, not the evaluation's: main thread only.
  if (!doc || !GeIsMainThread()) return;
  const RenderTarget target = CurrentRenderTarget(doc);
  if (target == _renderSync) return;
  _renderSync = target;

  if (!target.projector) {
    // Every render setting that holds a backup gets its values back, not only the active
    // one: the user may have made another entry active meanwhile.
    std::vector<RenderData*> all;
    CollectRenderData(doc->GetFirstRenderData(), all);
    bool restored = false;
    for (RenderData* rd : all) restored = RestoreRenderBackup(rd) || restored;
    if (restored) EventAdd();
    return;
  }
  RenderData* rd = doc->GetActiveRenderData();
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

// ---------------------------------------------------------------- reconciliation

void ProjectorSceneHook::CollectProjectors(BaseObject* first, std::vector<BaseObject*>& list) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetType() == ID_PROJECTOR_GENERATOR) list.push_back(op);
    CollectProjectors(op->GetDown(), list);
  }
}

void ProjectorSceneHook::ReconcileProjectors(BaseDocument* doc) {
  _reconcileList.clear();
  if (doc) CollectProjectors(doc->GetFirstObject(), _reconcileList);
  if (_reconcileList.empty()) {
    _dirtyCounts.clear();
    _recordedNames.clear();
    return;
  }
  const bool main = GeIsMainThread();
  bool namesChanged = false;
  for (BaseObject* op : _reconcileList) {
    ApplyProjectorAutoName(op, true);
    const UInt64 key = ProjectorMarkerKey(op);
    const UInt32 dirty = op->GetDirty(DIRTYFLAGS::DATA);
    auto seen = _dirtyCounts.find(key);
    // Off the main thread the material waits for the next main-thread pass.
    if ((seen == _dirtyCounts.end() || seen->second != dirty) && main) {
      ProjectorSyncSlideAppearance(op);
      _dirtyCounts[key] = dirty;
    }
    std::string name = op->GetName().ToStdString();
    auto recorded = _recordedNames.find(key);
    if (recorded == _recordedNames.end() || recorded->second != name) {
      _recordedNames[key] = std::move(name);
      namesChanged = true;
    }
  }
  if (namesChanged) {
    if (main) {
      for (BaseObject* op : _reconcileList) ProjectorSyncSlideName(op);
    } else {
      RequestSlideNameSync();
    }
  }
  // Entries of deleted projectors pile up; past this bound a map starts afresh.
  const size_t bound = 4 * _reconcileList.size() + 16;
  if (_dirtyCounts.size() > bound) _dirtyCounts.clear();
  if (_recordedNames.size() > bound) _recordedNames.clear();
  if (BwReconcileSolo(_reconcileList)) EventAdd();
}

void ProjectorSceneHook::RequestSlideNameSync() {
  static std::atomic<bool> g_pending{false};
  if (g_pending.exchange(true)) return;
  auto posted = maxon::ExecuteOnMainThread([] {
    g_pending.store(false);
    BaseDocument* doc = GetActiveDocument();
    if (!doc) return;
    std::vector<BaseObject*> projectors;
    CollectProjectors(doc->GetFirstObject(), projectors);
    for (BaseObject* op : projectors) ProjectorSyncSlideName(op);
    EventAdd();
  });
  if (!posted) g_pending.store(false);
}

// ---------------------------------------------------------------- mouse and cursor

Int32 ProjectorSceneHook::PickLumaLegend(BaseDraw* bd, Int32 x, Int32 y) {
  LumaMapOverlay* overlay = LumaMap();
  return overlay ? overlay->PickLegend(bd, x, y) : 0;
}

OverlayPlaceRange ProjectorSceneHook::LumaLegendRange(BaseDraw* bd, const OverlayPlacement& placement) {
  return LumaMapOverlay::LegendRange(bd, placement);
}

void ProjectorSceneHook::DrawLumaOverlay(BaseDocument* doc, BaseDraw* bd) {
  if (LumaMapOverlay* overlay = LumaMap()) overlay->Draw(doc, bd);
}

Bool ProjectorSceneHook::MouseInput(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, EditorWindow* win,
                                    const BaseContainer& msg) {
  if (!doc || !bd || !win) return false;
  return GuardCallback("Scene mouse input", node, Bool(false), [&]() -> Bool {
    const bool leftPress = msg.GetInt32(INPUT_CHANNEL) == INPUT_MOUSE_LEFT && msg.GetInt32(INPUT_VALUE, 1) != 0;
    if (!leftPress) return false;
    const Int32 qualifier = msg.GetInt32(INPUT_QUALIFIER);
    const bool ctrl = (qualifier & QUALIFIER_CTRL_KEY) != 0;
    const bool shift = (qualifier & QUALIFIER_SHIFT_KEY) != 0;
    const Int32 x = Int32(msg.GetFloat(INPUT_X));
    const Int32 y = Int32(msg.GetFloat(INPUT_Y));

    if (ctrl) {
      if (const Int32 p = PickLumaLegend(bd, x, y))
        return RunOverlayPlaceDrag(bd, win, msg, p == 2, ProjectorLumaLegendPlacementPref,
                                   ProjectorSetLumaLegendPlacement, LumaLegendRange);
      if (const Int32 q = ProjectorPickIcOverlayPlace(doc, bd, x, y))
        return RunOverlayPlaceDrag(bd, win, msg, q == 2, ProjectorIcOverlayPlacementPref,
                                   ProjectorSetIcOverlayPlacement, ProjectorIcOverlayPlaceRange);
    } else if (BaseObject* tile = ProjectorPickMatrixTile(doc, bd, x, y)) {
      const bool again = tile == _lastTile && ProjectorMarkerKey(tile) == _lastTileKey &&
                         GeGetMilliSeconds() - _lastTileTime < kDoubleClickMs;
      const bool doubleClick =
          msg.GetBool(INPUT_DOUBLECLICK, false) || (qualifier & kDoubleClickQualifier) != 0 || again;
      _lastTile = nullptr;
      _lastTileKey = 0;
      if (doubleClick) {
        doc->StartUndo();
        doc->AddUndo(UNDOTYPE::CHANGE, tile);
        ProjectorResetMatrixShift(tile);
        doc->EndUndo();
        EventAdd();
        return true;
      }
      bool changed = false;
      if (RunMatrixShiftDrag(doc, bd, win, msg, tile, &changed)) {
        if (!changed) {
          _lastTile = tile;
          _lastTileKey = ProjectorMarkerKey(tile);
          _lastTileTime = GeGetMilliSeconds();
        }
        return true;
      }
    }

    if (doc->GetAction() == ID_MODELING_MOVE && (shift || ctrl)) {
      BaseObject* body = ProjectorPickActiveBody(doc, bd, x, y);
      // The body's own handles lie within its pick radius: a Shift or Ctrl drag there is
      // the handle's (the banking knob snaps with Shift), so the body gives way to them.
      auto* data = body ? body->GetNodeData<ObjectData>() : nullptr;
      const bool onHandle = data && data->DetectHandle(body, bd, x, y, QUALIFIER(qualifier)) >= 0;
      if (body && !onHandle && RunProjectorBodyDrag(doc, bd, win, msg, body, ctrl)) return true;
    }
    return false;
  });
}

Bool ProjectorSceneHook::GetCursorInfo(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, Float x, Float y,
                                       BaseContainer& bc) {
  if (!doc || !bd) return false;
  return GuardCallback("Scene cursor", node, Bool(false), [&]() -> Bool {
    const Int32 px = Int32(x);
    const Int32 py = Int32(y);
    BaseContainer keys;
    if (GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, keys) &&
        (keys.GetInt32(INPUT_QUALIFIER) & QUALIFIER_CTRL_KEY) != 0) {
      Int32 p = PickLumaLegend(bd, px, py);
      if (p == 0) p = ProjectorPickIcOverlayPlace(doc, bd, px, py);
      if (p != 0) {
        bc.SetInt32(RESULT_CURSOR, p == 2 ? MOUSE_ARROW_H : MOUSE_MOVE_HAND);
        return true;
      }
    }
    if (ProjectorPickMatrixTile(doc, bd, px, py)) {
      bc.SetInt32(RESULT_CURSOR, MOUSE_MOVE_HAND);
      return true;
    }
    return false;
  });
}

Bool ProjectorSceneHook::Draw(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, BaseDrawHelp* bh, BaseThread* bt,
                              Int32 flags) {
  (void)bh;
  (void)bt;
  // Only the normal pass of the document's active view.
  if (doc && bd && flags == 1 && bd == doc->GetActiveBaseDraw())
    GuardCallback("Scene draw", node, 0, [&] {
      DrawLumaOverlay(doc, bd);
      return 0;
    });
  // The draw is over: what changes before the next one, that one's measurements see.
  LuxSceneMeasure::DocumentMayChange(doc);
  return true;
}

// ---------------------------------------------------------------- registry

void ProjectorSceneHook::RegisterProjector(BaseObject* projector) {
  if (!projector) return;
  const UInt64 key = ProjectorMarkerKey(projector);
  maxon::ScopedLock guard(_registryLock);
  if (BaseLink** link = _registry.Find(key)) {
    (*link)->SetLink(projector);
    return;
  }
  BaseLink* link = BaseLink::Alloc();
  if (!link) return;
  link->SetLink(projector);
  if (!_registry.Insert(key, link)) BaseLink::Free(link);
}

std::vector<ProjectorSceneHook::Entry> ProjectorSceneHook::Snapshot(const BaseDocument* doc) const {
  std::vector<Entry> out;
  maxon::ScopedLock guard(_registryLock);
  out.reserve(size_t(_registry.GetCount()));
  for (const auto& [key, link] : _registry) out.push_back({key, link ? link->GetLink(doc) : nullptr});
  return out;
}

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
  UInt64 hash = 0xcbf29ce484222325ull;
  const auto* bytes = static_cast<const UChar*>(data);
  for (Int32 i = 0; bytes && i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

void ProjectorRegistryRegister(BaseObject* projector) {
  if (!projector) return;
  if (ProjectorSceneHook* hook = ProjectorSceneHookOf(projector->GetDocument())) hook->RegisterProjector(projector);
}

std::optional<std::vector<ProjectorSceneHook::Entry>> ProjectorRegistryGetMap(BaseDocument* doc) {
  ProjectorSceneHook* hook = ProjectorSceneHookOf(doc);
  if (!hook) return std::nullopt;
  return hook->Snapshot(doc);
}

} // namespace cinema
