// Illuminance at points of a scene: the emitting projectors' lux at a point (with an
// occlusion test against the scene's meshes) and ray casts from a view pixel. The readout
// in the viewport is the measurer's panel (lux/lux_readout_panel.h).
#pragma once

#include "lux/lux_measure_row.h"
#include "lux/lux_readout_panel.h"

#include <cinema/basedraw.h>
#include <cinema/cinema.h>

#include <Illuminance.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cinema {

class LuxMeshFaceCache;

namespace lux {
// The meshes of one document that can block light, in world space, with a tree of their
// boxes and the ray colliders made for them. On the main thread every measurer of a
// document shares one; elsewhere (a render's copy) a measurer keeps its own.
class OccluderScene;
} // namespace lux

struct LuxSceneRayHit {
  bool hit = false;
  Vector point;
  double distance = 0.0;
  const BaseObject* object = nullptr;  // the mesh hit
  const BaseObject* named = nullptr;   // the object the user named it by (hierarchy/light_stops.h)
  Int32 polygon = -1;                  // the polygon hit, as the mesh numbers it
};

// Every emitting projector of a tree as a light source (generator switched on, cone
// known), with the projector object and its horizontal output resolution beside it.
struct LuxSceneSources {
  kestrune::LightSourceList sources;
  std::vector<BaseObject*> objects;
  std::vector<Int32> resolutions;
};
void LuxCollectSources(BaseObject* first, LuxSceneSources& out);

// Width of one projected pixel (mm) at a point (metres) for a source of n horizontal
// pixels; 0 when it cannot be known.
double LuxPixelPitch(const kestrune::ProjectorLightSource& source, const kestrune::Vector3D& point, Int32 n);

// A point of the scene (cm) as the light model reads it (metres), and back.
inline kestrune::Vector3D Metres(const Vector& cm) { return {cm.x * 0.01, cm.y * 0.01, cm.z * 0.01}; }
inline Vector Centimetres(const kestrune::Vector3D& m) { return Vector(m.x * 100.0, m.y * 100.0, m.z * 100.0); }

// A lux figure as the readouts print it: below 0 or not finite counts as 0.
inline double LuxSane(double lux) { return lux > 0.0 && lux < 1e300 ? lux : 0.0; }

// One per owner (the Lux Meter tool, each Sonde, the heat map, a render's video post).
class LuxSceneMeasure {
public:
  LuxSceneMeasure();
  ~LuxSceneMeasure();
  LuxSceneMeasure(const LuxSceneMeasure&) = delete;
  LuxSceneMeasure& operator=(const LuxSceneMeasure&) = delete;

  void MeasureAt(BaseDocument* doc, const Vector& point, bool occlusionCheck, const BaseObject* exclude);
  // The same from an object's draw in a view: nothing changes the document while a view
  // draws, so the draw's first such measurement brings the shared scene and its light
  // sources up to date and the others use them as they are.
  void MeasureInViewDraw(BaseDocument* doc, const Vector& point, bool occlusionCheck, const BaseObject* exclude);
  // Called where the document may change (an evaluation) and when a view draw ends: the
  // next measurement in a view draw checks the document again.
  static void DocumentMayChange(BaseDocument* doc);
  bool IsOccluded(BaseDocument* doc, const Vector& from, const Vector& to, const BaseObject* exclude,
                  const BaseObject* sourceObject);
  // By the same rule, the surface that blocks the segment first seen from `from`; no hit
  // when nothing does. It costs a ray test as IsOccluded does, and more only where blocked.
  LuxSceneRayHit Blocker(BaseDocument* doc, const Vector& from, const Vector& to, const BaseObject* exclude,
                         const BaseObject* sourceObject);
  // The surface that first stops a projector's light on its way from `from` to `to`, a
  // point of a surface, by CastLightRay's rules; no hit when nothing does. Only hits more
  // than `near` (cm) before `to` count, and none that `passes` lets through (the face `to`
  // lies on, which its own bumps never shade): so a surface close before another still
  // shades it, however far both are from the lens.
  LuxSceneRayHit LightBlocker(BaseDocument* doc, const Vector& from, const Vector& to, const BaseObject* projector,
                              double near, const std::function<bool(const LuxSceneRayHit&)>& passes);
  // By the same rules, the surface of a mesh other than `own` that the light meets within
  // `near` (cm) either side of `at`, a point of a surface of `own`: one lying on it, as a
  // copy of a wall lies on the wall; of several, the one first in the document, and none
  // where `own` comes before them all.
  LuxSceneRayHit LightSharer(BaseDocument* doc, const Vector& from, const Vector& at, const BaseObject* projector,
                             double near, const BaseObject* own);
  // The object named by a mesh before `mesh` in the document that holds polygon `polygon`
  // of `mesh` on the same points, in any order: a copy's face lies on it, whichever
  // diagonal each is cut along. Null where none does.
  const BaseObject* HeldBefore(BaseDocument* doc, const BaseObject* mesh, Int32 polygon);
  // The mesh first in the document of those meeting `mesh` flush (lux/lux_flush.h): the
  // place they all take where faces lying on one another tie. The mesh itself where it
  // meets none, or the scene does not hold it.
  const BaseObject* FlushFirst(BaseDocument* doc, const BaseObject* mesh);
  LuxSceneRayHit CastRay(BaseDocument* doc, const Vector& origin, const Vector& direction, bool slideAware,
                         const BaseObject* exclude);
  // A ray of the projector's light: what it meets first that stops that light (none of the
  // projector's own meshes, no slide, no light meter), by the one rule of
  // hierarchy/light_stops.h. Of faces lying on one another (within kLyingOnCm along the
  // ray, or a polygon and its copy), the mesh first in the document, whatever their winding;
  // meshes meeting flush take the place of the first of them.
  LuxSceneRayHit CastLightRay(BaseDocument* doc, const Vector& origin, const Vector& direction,
                              const BaseObject* projector);
  LuxSceneRayHit CastViewRay(BaseDocument* doc, BaseDraw* bd, double x, double y);
  // The surface a projector's lens lies on: one that passes within kLensOnSurfaceCm of
  // the lens along any axis (none of the projector's own meshes); no hit where none does.
  // No light leaves such a lens: every occlusion test from it is blocked there, so that
  // the Sondes, the lux survey, the heat map and the setup checks read the same light.
  LuxSceneRayHit LensSurface(BaseDocument* doc, const Vector& lens, const BaseObject* projector);
  static constexpr double kLensOnSurfaceCm = 0.1;
  // Ray tests place a surface to a few thousandths of a centimetre: two faces nearer each
  // other than this lie on one another, as paint lies on a wall.
  static constexpr double kLyingOnCm = 0.002;

  // Where a survey holds the scene still and finds each mesh's faces itself, the
  // occlusion tests read them there; null (the default): the scene keeps its own.
  void UseFaces(LuxMeshFaceCache* faces) { _faces = faces; }

  // The readout: drawn by the panel from this measurer's rows.
  void SetReadout(bool lux, bool distance, bool pitch) { _panel.SetReadout(lux, distance, pitch); }
  void DrawCross(BaseDraw* bd, const Vector& point) const { lux::ReadoutPanel::DrawCross(bd, point); }
  void DrawPanel(BaseDraw* bd, const Vector& point, const BaseObject* anchorObject) {
    _panel.Draw(bd, point, anchorObject, _rows, _totalLux);
  }
  // Forgets the document and the readings; the document's shared scene stays for its
  // other measurers.
  void Clear();
  // Frees the colliders of the scene this measurer uses (they are made again on need).
  void FreeColliders();

  double TotalLux() const { return _totalLux; }
  const std::vector<LuxMeasureRow>& Rows() const { return _rows; }
  const std::vector<std::string>& HudLines() const { return _panel.Lines(); }
  bool HudDirty() const { return _panel.Dirty(); }
  Int32 PanelWidth() const { return _panel.Width(); }
  Int32 PanelHeight() const { return _panel.Height(); }
  // Colliders held now by the scene this measurer uses, and the most it keeps between
  // rays: a collider is made only for a mesh whose box a ray meets.
  size_t ColliderCount() const;
  static constexpr size_t kColliderLimit = 4096;
  // Meshes in that scene, and the scene itself (null before the first measurement).
  size_t OccluderCount() const;
  const lux::OccluderScene* Scene() const { return _scene; }
  // Scenes kept for the main thread's documents now, and how many times any scene was
  // (re)built from its document.
  static size_t SharedSceneCount();
  static UInt64 SceneBuilds();
  // How many times a document was walked to bring a scene or its light sources up to date.
  static UInt64 DocumentWalks();

  // One ray's rules: what it skips, which light it carries, how far it looks.
  struct Walk;

  // For a batch of rays over a document nothing changes during (a heat map's samples):
  // while one lives, the scene is brought up to date with the document only once.
  class SceneHold {
  public:
    explicit SceneHold(LuxSceneMeasure& m) : _m(m) { _m._held = true, _m._heldFresh = false; }
    ~SceneHold() { _m._held = false; }
    SceneHold(const SceneHold&) = delete;
    SceneHold& operator=(const SceneHold&) = delete;

  private:
    LuxSceneMeasure& _m;
  };

private:
  // The scene of doc, brought up to date with it; null without doc.
  lux::OccluderScene* Follow(BaseDocument* doc);
  // One ray through the scene of doc by the walk's rules; no hit without doc or a ray.
  LuxSceneRayHit Cast(BaseDocument* doc, Walk& walk);
  void Release();
  bool OccludedNoDocCheck(lux::OccluderScene& scene, const Vector& from, const Vector& to, const BaseObject* exclude,
                          const BaseObject* sourceObject, LuxSceneRayHit* first = nullptr);
  LuxSceneRayHit LensSurfaceNoDocCheck(lux::OccluderScene& scene, const Vector& lens, const BaseObject* projector);

  BaseDocument* _doc = nullptr;
  double _totalLux = 0.0;
  std::vector<LuxMeasureRow> _rows;
  lux::OccluderScene* _scene = nullptr;  // shared (main thread) or _own
  std::unique_ptr<lux::OccluderScene> _own;
  lux::ReadoutPanel _panel;
  LuxMeshFaceCache* _faces = nullptr;
  bool _held = false, _heldFresh = false;
  bool _inViewDraw = false;
};

// The slide polygons of an object (its polygon selection named "diapo"), or null.
const BaseSelect* DiapoSelection(const BaseObject* op);

} // namespace cinema
