// The "Projector Interaction" scene hook (1069639): the per-document coordinator. It owns
// the small parts that do the work: the document's projector registry, the render settings
// kept in step with a projector the view looks through, the reconciliation of names,
// slides, solo and materials, camera mapping through main-thread jobs (a render's copy gets
// its own once the copy's caches are built), the heat map, and the viewport gestures over
// lens-shift tiles, projector bodies and overlays it takes before the active tool does.
#pragma once

#include <cinema/cinema.h>

#include "scenehook/camera_mapping_jobs.h"
#include "scenehook/luma_map_layer.h"
#include "scenehook/main_thread_job.h"
#include "scenehook/projector_link_registry.h"
#include "scenehook/projector_reconciler.h"
#include "scenehook/render_settings_sync.h"
#include "scenehook/viewport_gestures.h"

namespace cinema {

class ProjectorSceneHook : public SceneHookData {
public:
  static NodeData* Alloc();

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
  LumaMapOverlay* LumaMap() { return _lumaMap.Overlay(); }
  ProjectorLinkRegistry& Registry() { return _registry; }
  CameraMappingJobs& CameraMapping() { return _cameraMapping; }

private:
  void MainThreadPass(BaseDocument* doc);
  void WorkerPass(BaseDocument* doc);

  ProjectorLinkRegistry _registry;
  RenderSettingsSync _renderSync{_registry};
  // Touched only by Execute, one evaluation at a time.
  ProjectorReconciler _reconciler;
  CameraMappingJobs _cameraMapping;
  LumaMapLayer _lumaMap;
  ViewportGestures _gestures{_lumaMap};
  // A redraw asked for off the main thread, whose evaluation then does the main thread's work.
  MainThreadJob _redraw;
  // What the last material clean-up read (main thread).
  UInt64 _orphanInputs = 0;
  bool _orphansChecked = false;
};

Bool RegisterProjectorSceneHook();
// The heat map the document's scene hook owns, made on first use.
LumaMapOverlay* ProjectorSceneHookLumaMap(BaseDocument* doc);

// The document's projector scene hook, or null.
ProjectorSceneHook* ProjectorSceneHookOf(const BaseDocument* doc);

} // namespace cinema
