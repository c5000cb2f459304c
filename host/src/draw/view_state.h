// What a view keeps: its camera settings, its draw state while drawing, the display list
// of the last draw and its pixels.
#pragma once

#include <cinema/basedraw.h>

#include "detail/testing_api.h"
#include "detail/view_records.h"
#include "raster.h"

#include <vector>

namespace cinema {

using hostdetail::ViewCamera;

enum class MatrixMode { WORLD, OBJECT, SCREEN };

struct ViewState {
  BaseDocument* doc = nullptr;
  BaseObject* editorCamera = nullptr;  // owned
  BaseLink sceneCamera;
  bool hasSceneCamera = false;
  Int32 width = 640, height = 480;
  VIEWPROJECTION projection = VIEWPROJECTION::PERSPECTIVE;
  Float parallelZoom = 1;      // pixels per unit of the parallel projections
  Vector parallelCentre;       // the point a fixed-axis view is centred on

  // One draw.
  bool drawing = false;
  ViewCamera cam;
  MatrixMode mode = MatrixMode::WORLD;
  Matrix m;
  const BaseList2D* owner = nullptr;
  DRAWPASS pass = DRAWPASS::OBJECT;
  bool hostGeometry = false;
  Vector pen{1, 1, 1};
  Int32 transparency = 0;
  Int32 depthOffset = 0;
  bool depthTest = true;
  Int32 drawParam = 0;

  hostdetail::DisplayList list;
  // The host's own mesh polygons recorded in this draw: the list keeps the first
  // kHostGeometryItems of them (the pixels have them all), so a scene of millions of
  // polygons is not copied into it polygon by polygon.
  static constexpr size_t kHostGeometryItems = size_t(1) << 16;
  size_t hostItems = 0;
  hostdraw::Raster scene;    // 3D drawing
  hostdraw::Raster overlay;  // screen-space drawing, premultiplied, composed over the scene
  std::vector<std::uint8_t> picture;  // the composed RGBA of the last draw
  Int32 draws = 0;
};

struct ViewAccess {
  static ViewState& State(const BaseView* v) { return *v->_state; }
  static BaseDraw* New();
};

BWHOST_TESTING_API ViewCamera ResolveCamera(const ViewState& s);
// Whether the host's own polygons on these points (in the object matrix set) would draw
// nothing and go unrecorded: all behind the camera or all past one edge of the picture,
// with the list's share of them full.
bool HostMeshDrawsNothing(const ViewState& s, const Vector* points, Int32 count);
// A further view of the document, and the view it shows active.
BWHOST_TESTING_API BaseDraw* AddDocumentView(BaseDocument* doc);
BWHOST_TESTING_API void SetActiveDocumentView(BaseDocument* doc, BaseDraw* bd);
// The settings of a tool in a document (its defaults on first use).
BWHOST_TESTING_API BaseContainer& ToolSettings(BaseDocument* doc, Int32 toolId);

} // namespace cinema

#include "draw_hooks.h"
