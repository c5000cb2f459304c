// The "Projector Interaction" scene hook (1069639): the per-document coordinator. It owns
// the document's projector registry, keeps the render settings in step with a projector
// the view looks through, reconciles names, slides, solo and materials of the projectors,
// drives camera mapping through main-thread jobs (a render's copy gets its own once the
// copy's caches are built), and takes the viewport gestures over lens-shift tiles,
// projector bodies and overlays before the active tool does.
#pragma once

#include <cinema/cinema.h>

#include "settings/projector_prefs.h"
#include "settings/projector_registry.h"
#include "scenehook/light_mapping_sync.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cinema {

class LumaMapOverlay;
struct LumaMapOverlayDeleter {
  void operator()(LumaMapOverlay* overlay) const;
};

class ProjectorSceneHook : public SceneHookData {
public:
  static NodeData* Alloc();
  ProjectorSceneHook();
  ~ProjectorSceneHook() override;

  EXECUTIONRESULT Execute(BaseSceneHook* node, BaseDocument* doc, BaseThread* bt, Int32 priority,
                          EXECUTIONFLAGS flags) override;
  Bool AddToExecution(BaseSceneHook* node, PriorityList* list) override;
  Bool MouseInput(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, EditorWindow* win,
                  const BaseContainer& msg) override;
  Bool GetCursorInfo(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, Float x, Float y,
                     BaseContainer& bc) override;
  Bool Draw(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, BaseDrawHelp* bh, BaseThread* bt,
            Int32 flags) override;
  // The document's heat map, made on first use (null when it cannot be made).
  LumaMapOverlay* LumaMap();

  // ---- render resolution while a view looks through a projector ----
  // Main thread: writes the active render settings (and restores them). Off the main
  // thread it only tells whether the main thread has work to do.
  void SyncRenderSettingsToActiveCamera(BaseDocument* doc);
  // The Custom Projector the camera belongs to (itself, or the one whose generated camera
  // it is), or null.
  BaseObject* ResolveActiveProjector(BaseObject* camera, BaseDocument* doc) const;
  // Writes the projector's output format into rd; true when a value changed.
  static bool ApplyRenderResolution(RenderData* rd, Int32 width, Int32 height);

  // ---- reconciliation of names, slides, solo ----
  void ReconcileProjectors(BaseDocument* doc);
  // Appends every Custom Projector from first on, depth first, each before its children.
  static void CollectProjectors(BaseObject* first, std::vector<BaseObject*>& list);
  // Posts the one slide-name job of the process unless one is queued.
  static void RequestSlideNameSync();

  // ---- camera-mapping jobs ----
  void EnqueueCameraMappingJob(BaseDocument* doc);
  UInt64 CamMapInputSig(BaseDocument* doc) const;
  void RebuildProjectorsForCamMapSwitch(BaseDocument* doc);

  // ---- registry ----
  // Records a projector (evaluation threads; guarded by the registry lock).
  void RegisterProjector(BaseObject* projector);
  using Entry = ProjectorRegistryEntry;
  // A copy of the registry taken under its lock, links resolved in doc.
  std::vector<Entry> Snapshot(const BaseDocument* doc) const;

  // State shared with the jobs this hook posts: they may run after the hook is gone.
  struct JobState;

private:
  // Camera mapping on the main thread, from the camera-mapping job.
  void RunCameraMappingJob(BaseDocument* doc);
  // The render-sync target of the document's active view now.
  struct RenderTarget {
    BaseObject* projector = nullptr;
    UInt64 key = 0;
    Int32 width = 0;
    Int32 height = 0;
    bool operator==(const RenderTarget&) const = default;
  };
  RenderTarget CurrentRenderTarget(BaseDocument* doc) const;
  void PostRedrawJob(BaseDocument* doc);

  // The document's heat map: its legend under a pixel (0 none, 2 its scale grip, else its
  // body), its placement range, and its drawing in the active view.
  Int32 PickLumaLegend(BaseDraw* bd, Int32 x, Int32 y);
  static OverlayPlaceRange LumaLegendRange(BaseDraw* bd, const OverlayPlacement& placement);
  void DrawLumaOverlay(BaseDocument* doc, BaseDraw* bd);

  std::shared_ptr<JobState> _jobs;
  std::unique_ptr<LumaMapOverlay, LumaMapOverlayDeleter> _lumaMap;

  // Camera mapping (main thread only).
  std::atomic<UInt64> _camMapSignature{0};  // written by the job, read off the main thread
  // The light budget and camera mapping of the document, and the document whose camera
  // mapping was last removed.
  LightMappingSync _lightMapping;
  Int32 _camMapState = -1;  // -1 unknown, 0 off at the last job, 1 on

  // Reconciliation (touched only by this hook's Execute, one evaluation at a time).
  std::vector<BaseObject*> _reconcileList;
  std::unordered_map<UInt64, UInt32> _dirtyCounts;
  std::unordered_map<UInt64, std::string> _recordedNames;

  mutable maxon::Spinlock _registryLock;
  maxon::HashMap<UInt64, BaseLink*> _registry;  // owns the links

  // The projector whose lens-shift tile was last clicked without a change, and when; the
  // marker key keeps a new object at a freed address from passing for it.
  BaseObject* _lastTile = nullptr;
  UInt64 _lastTileKey = 0;
  Float _lastTileTime = 0;

  // What the render settings were last synchronised to; starts unlike any target.
  RenderTarget _renderSync{nullptr, 0, -1, -1};
};

Bool RegisterProjectorSceneHook();
// The heat map the document's scene hook owns, made on first use.
LumaMapOverlay* ProjectorSceneHookLumaMap(BaseDocument* doc);

// The document's projector scene hook, or null.
ProjectorSceneHook* ProjectorSceneHookOf(const BaseDocument* doc);

} // namespace cinema
