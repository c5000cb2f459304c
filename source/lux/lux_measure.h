// Illuminance at points of a scene: the emitting projectors' lux at a point (with an
// occlusion test against the scene's meshes), ray casts from a view pixel, and the
// readout drawn in the viewport (a cross at the point and a heads-up panel).
#pragma once

#include <cinema/basedraw.h>
#include <cinema/cinema.h>
#include <cinema/clipmap.h>
#include <cinema/raycollider.h>

#include <Illuminance.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace cinema {

// One projector's share of a measurement.
struct LuxMeasureRow {
  std::string name;
  double lux = 0.0;
  double distance = 0.0;    // projector to point, cm
  double pixelPitch = 0.0;  // mm per projected pixel at the point; 0 when unknown
  bool operator==(const LuxMeasureRow&) const = default;
};

struct LuxSceneRayHit {
  bool hit = false;
  Vector point;
  double distance = 0.0;
  const BaseObject* object = nullptr;  // the mesh hit
};

// Every emitting projector of a tree as a light source (generator switched on, cone
// known), with the projector object and its horizontal output resolution beside it.
struct LuxSceneSources {
  std::vector<kestrune::ProjectorLightSource> sources;
  std::vector<BaseObject*> objects;
  std::vector<Int32> resolutions;
};
void LuxCollectSources(BaseObject* first, LuxSceneSources& out);

// Width of one projected pixel (mm) at a point (metres) for a source of n horizontal
// pixels; 0 when it cannot be known.
double LuxPixelPitch(const kestrune::ProjectorLightSource& source, const kestrune::Vector3D& point, Int32 n);

// A lux figure as the readouts print it: below 0 or not finite counts as 0.
inline double LuxSane(double lux) { return lux > 0.0 && lux < 1e300 ? lux : 0.0; }

// One per owner (the Lux Meter tool, each Sonde, the heat map). Main thread only.
class LuxSceneMeasure {
public:
  LuxSceneMeasure() = default;
  ~LuxSceneMeasure();
  LuxSceneMeasure(const LuxSceneMeasure&) = delete;
  LuxSceneMeasure& operator=(const LuxSceneMeasure&) = delete;

  void MeasureAt(BaseDocument* doc, const Vector& point, bool occlusionCheck, const BaseObject* exclude);
  bool IsOccluded(BaseDocument* doc, const Vector& from, const Vector& to, const BaseObject* exclude,
                  const BaseObject* sourceObject);
  LuxSceneRayHit CastRay(BaseDocument* doc, const Vector& origin, const Vector& direction, bool slideAware,
                         const BaseObject* exclude);
  LuxSceneRayHit CastViewRay(BaseDocument* doc, BaseDraw* bd, double x, double y);

  void SetReadout(bool lux, bool distance, bool pitch);
  void DrawCross(BaseDraw* bd, const Vector& point) const;
  void DrawPanel(BaseDraw* bd, const Vector& point, const BaseObject* anchorObject);
  void Clear();
  void FreeColliders();

  double TotalLux() const { return _totalLux; }
  const std::vector<LuxMeasureRow>& Rows() const { return _rows; }
  const std::vector<std::string>& HudLines() const { return _hudLines; }
  bool HudDirty() const { return _hudDirty; }
  Int32 PanelWidth() const { return _panelWidth; }
  Int32 PanelHeight() const { return _panelHeight; }
  // Colliders held now, and the most it keeps between walks.
  size_t ColliderCount() const { return _colliders.size(); }
  static constexpr size_t kColliderLimit = 4096;

private:
  struct CachedCollider {
    GeRayCollider* collider = nullptr;
    UInt64 lastWalk = 0;
    bool boxValid = false;
    UInt32 boxDirty = 0;
    Int32 boxPoints = 0;
    Vector boxMin, boxMax;
  };
  struct Walk;
  void FollowDocument(BaseDocument* doc);
  void BeginWalk();
  // True when an occlusion walk found its answer and stops.
  bool RayTestObjectTree(BaseObject* op, bool parentHidden, const Walk& walk, bool insideSource,
                         LuxSceneRayHit& hit);
  bool TestMesh(BaseObject* op, const Walk& walk, const BaseSelect* slides, LuxSceneRayHit& hit);
  bool OccludedNoDocCheck(BaseDocument* doc, const Vector& from, const Vector& to, const BaseObject* exclude,
                          const BaseObject* sourceObject);
  CachedCollider* ColliderFor(BaseObject* op);
  bool RebuildHudLines();

  BaseDocument* _doc = nullptr;
  double _totalLux = 0.0;
  std::vector<LuxMeasureRow> _rows;
  std::unordered_map<BaseObject*, CachedCollider> _colliders;
  UInt64 _walk = 0;
  GeClipMap* _textMeasure = nullptr;
  std::vector<std::string> _hudLines;
  Int32 _panelWidth = 0, _panelHeight = 0;
  Int32 _lineHeight = 12, _linePitch = 14;
  bool _hudDirty = true;
  bool _showLux = true, _showDistance = true, _showPitch = false;
  bool _hudValid = false;
};

// The slide polygons of an object (its polygon selection named "diapo"), or null.
const BaseSelect* DiapoSelection(const BaseObject* op);

} // namespace cinema
