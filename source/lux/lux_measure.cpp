#include "lux/lux_measure.h"

#include "ground/plugin_registrations.h"
#include "optics/projector_optics.h"
#include "projector/projector_services.h"
#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_params.h"
#include "settings/projector_values.h"

#include <cinema/polygon.h>

#include <algorithm>
#include <cmath>

namespace cinema {
namespace {


kestrune::Vector3D Metres(const Vector& cm) { return {cm.x * 0.01, cm.y * 0.01, cm.z * 0.01}; }
Vector Centimetres(const kestrune::Vector3D& m) { return Vector(m.x * 100.0, m.y * 100.0, m.z * 100.0); }

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

const BaseSelect* DiapoSelection(const BaseObject* op) {
  if (!op) return nullptr;
  for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext())
    if (tag->GetType() == Tpolygonselection && tag->GetName().ToStdString() == "diapo")
      return static_cast<const SelectionTag*>(tag)->GetBaseSelect();
  return nullptr;
}

void LuxCollectSources(BaseObject* first, LuxSceneSources& out) {
  std::vector<BaseObject*> projectors;
  CollectRenderingProjectors(first, projectors);
  for (BaseObject* op : projectors) {
    if (!op->GetDeformMode()) continue;
    ProjectorConeData cone;
    if (!ProjectorGetConeData(op, cone)) continue;
    out.sources.push_back(ProjectorConeToLightSource(cone));
    out.objects.push_back(op);
    const Float n = ProjectorFloat(op->GetDataInstance(), PROJ_OUT_RES_X, 0.0);
    out.resolutions.push_back(n >= 1.0 && n < 1e9 ? Int32(n) : 0);
  }
}

double LuxPixelPitch(const kestrune::ProjectorLightSource& s, const kestrune::Vector3D& point, Int32 n) {
  if (n <= 0 || !(s.throwDistance > 0.0)) return 0.0;
  kestrune::Matrix4x4 inverse;
  if (!s.transform.TryInverse(inverse)) return 0.0;
  const double z = inverse.TransformPoint(point).z;
  const double a = std::max(s.apertureSize, 0.0);
  const double w = a - (z / s.throwDistance) * (s.imageWidth - a);
  const double pitch = w > 0.0 ? w * 1000.0 / n : 0.0;
  return std::isfinite(pitch) ? pitch : 0.0;
}

// ---------------------------------------------------------------- measurer

struct LuxSceneMeasure::Walk {
  bool slideAware = false;
  const BaseObject* exclude = nullptr;
  const BaseObject* sourceObject = nullptr;
  Vector origin, direction;
  double reach = 1e20;  // world length along the ray that matters
  bool anyHit = false;  // an occlusion test: the first hit within reach settles it
};

LuxSceneMeasure::~LuxSceneMeasure() {
  FreeColliders();
  GeClipMap::Free(_textMeasure);
}

void LuxSceneMeasure::FreeColliders() {
  for (auto& entry : _colliders) GeRayCollider::Free(entry.second.collider);
  _colliders.clear();
}

void LuxSceneMeasure::Clear() {
  _doc = nullptr;
  FreeColliders();
  _rows.clear();
  _totalLux = 0.0;
  _hudDirty = true;
}

void LuxSceneMeasure::FollowDocument(BaseDocument* doc) {
  if (doc == _doc) return;
  FreeColliders();
  _doc = doc;
}

// The cache is trimmed only here, between walks: colliders a walk uses stay for all of
// it. Past the limit, those the last walk did not use go (meshes of a rebuilt cache
// leave entries behind that no walk reaches again); what it used stays, so the next
// walk over the same scene builds nothing.
void LuxSceneMeasure::BeginWalk() {
  ++_walk;
  if (_colliders.size() <= kColliderLimit) return;
  for (auto it = _colliders.begin(); it != _colliders.end();) {
    if (it->second.lastWalk + 1 < _walk) {
      GeRayCollider::Free(it->second.collider);
      it = _colliders.erase(it);
    } else {
      ++it;
    }
  }
}

LuxSceneMeasure::CachedCollider* LuxSceneMeasure::ColliderFor(BaseObject* op) {
  CachedCollider& entry = _colliders[op];
  entry.lastWalk = _walk;
  if (!entry.collider) {
    entry.collider = GeRayCollider::Alloc();
    if (!entry.collider) return nullptr;
  }
  if (!entry.collider->Init(op, false)) return nullptr;
  // The mesh's own box, kept with the counters it was taken at: rays that pass it by
  // never reach the collider.
  const auto* mesh = static_cast<const PolygonObject*>(op);
  const UInt32 dirty = op->GetDirty(DIRTYFLAGS::DATA);
  if (!entry.boxValid || entry.boxDirty != dirty || entry.boxPoints != mesh->GetPointCount()) {
    entry.boxDirty = dirty;
    entry.boxPoints = mesh->GetPointCount();
    entry.boxMin = Vector(1e300, 1e300, 1e300);
    entry.boxMax = Vector(-1e300, -1e300, -1e300);
    const Vector* p = mesh->GetPointR();
    for (Int32 i = 0; p && i < entry.boxPoints; ++i) {
      entry.boxMin = Vector(std::min(entry.boxMin.x, p[i].x), std::min(entry.boxMin.y, p[i].y),
                            std::min(entry.boxMin.z, p[i].z));
      entry.boxMax = Vector(std::max(entry.boxMax.x, p[i].x), std::max(entry.boxMax.y, p[i].y),
                            std::max(entry.boxMax.z, p[i].z));
    }
    entry.boxValid = true;
  }
  return &entry;
}

namespace {
// Whether the ray from o along unit d meets the box within [0, reach] (a margin keeps
// hits on the box's faces).
bool RayMeetsBox(const Vector& o, const Vector& d, double reach, const Vector& lo, const Vector& hi) {
  double t0 = 0.0, t1 = reach;
  const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
  const double los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  for (int k = 0; k < 3; ++k) {
    const double margin = 1e-6 * (1.0 + std::abs(los[k]) + std::abs(his[k]));
    const double a = los[k] - margin, b = his[k] + margin;
    if (std::abs(ds[k]) < 1e-300) {
      if (os[k] < a || os[k] > b) return false;
      continue;
    }
    double ta = (a - os[k]) / ds[k], tb = (b - os[k]) / ds[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}
} // namespace

bool LuxSceneMeasure::RayTestObjectTree(BaseObject* op, bool parentHidden, const Walk& walk, bool insideSource,
                                        LuxSceneRayHit& hit) {
  for (; op; op = op->GetNext()) {
    if (op == walk.exclude) continue;
    const bool inside = insideSource || op == walk.sourceObject;
    const Int32 mode = op->GetEditorMode();
    const bool hidden = mode == MODE_OFF ? true : mode == MODE_ON ? false : parentHidden;
    BaseObject* cache = op->GetDeformCache();
    if (!cache) cache = op->GetCache();
    if (cache) {
      if (!hidden && RayTestObjectTree(cache, false, walk, inside, hit)) return true;
    } else if (!hidden && !op->GetBit(BIT_CONTROLOBJECT) && op->GetType() == Opolygon) {
      const BaseSelect* slides = DiapoSelection(op);
      if (!(inside && walk.slideAware) || slides) {
        if (TestMesh(op, walk, slides, hit) && walk.anyHit) return true;
      }
    }
    if (BaseObject* down = op->GetDown())
      if (RayTestObjectTree(down, hidden, walk, inside, hit)) return true;
  }
  return false;
}

bool LuxSceneMeasure::TestMesh(BaseObject* op, const Walk& walk, const BaseSelect* slides, LuxSceneRayHit& hit) {
  CachedCollider* entry = ColliderFor(op);
  if (!entry) return false;
  GeRayCollider* collider = entry->collider;
  const Matrix mg = op->GetMg();
  const Matrix inv = ~mg;
  const Vector localOrigin = inv * walk.origin;
  Vector localDirection = inv.TransformVector(walk.direction);
  const Float len = localDirection.GetLength();
  if (!(len > 1e-9) || !std::isfinite(len)) return false;
  localDirection = localDirection * (1.0 / len);
  // The world reach in the object's units: a scaled object stretches lengths.
  const Float localReach = walk.reach >= 1e19 ? 1e20 : walk.reach * len;
  if (!RayMeetsBox(localOrigin, localDirection, localReach, entry->boxMin, entry->boxMax)) return false;
  bool accepted = false;
  const auto accept = [&](const GeRayColResult& r) {
    const Vector world = mg * r.hitpos;
    const double d = (world - walk.origin).GetLength();
    if (walk.anyHit && !(d < walk.reach)) return;
    accepted = true;
    if (!hit.hit || d < hit.distance) hit = {true, world, d, op};
  };
  if (!collider->Intersect(localOrigin, localDirection, localReach, false)) return false;
  GeRayColResult r;
  if (walk.slideAware && slides) {
    const Int32 n = collider->GetIntersectionCount();
    for (Int32 i = 0; i < n; ++i)
      if (collider->GetIntersection(i, &r) && !slides->IsSelected(r.face_id)) accept(r);
  } else if (collider->GetNearestIntersection(&r)) {
    accept(r);
  }
  return accepted;
}

LuxSceneRayHit LuxSceneMeasure::CastRay(BaseDocument* doc, const Vector& origin, const Vector& direction,
                                        bool slideAware, const BaseObject* exclude) {
  LuxSceneRayHit hit;
  if (!doc || !Finite(origin) || !Finite(direction)) return hit;
  FollowDocument(doc);
  BeginWalk();
  Walk walk;
  walk.slideAware = slideAware;
  walk.exclude = exclude;
  walk.origin = origin;
  walk.direction = direction;
  RayTestObjectTree(doc->GetFirstObject(), false, walk, false, hit);
  return hit;
}

LuxSceneRayHit LuxSceneMeasure::CastViewRay(BaseDocument* doc, BaseDraw* bd, double x, double y) {
  if (!doc || !bd) return {};
  const Vector nearPoint = bd->SW(Vector(x, y, 0.0));
  const Vector farPoint = bd->SW(Vector(x, y, 1000.0));
  const Vector span = farPoint - nearPoint;
  const Float len = span.GetLength();
  if (!(len >= 1e-9) || !std::isfinite(len)) return {};
  const Vector direction = span / len;
  // A parallel view sees what lies behind its plane too.
  const Vector origin = bd->IsPerspective() ? nearPoint : nearPoint - direction * 1000000.0;
  return CastRay(doc, origin, direction, false, nullptr);
}

bool LuxSceneMeasure::OccludedNoDocCheck(BaseDocument* doc, const Vector& from, const Vector& to,
                                         const BaseObject* exclude, const BaseObject* sourceObject) {
  const Vector span = to - from;
  const Float length = span.GetLength();
  if (!(length > 1e-6) || !std::isfinite(length)) return false;
  BeginWalk();
  Walk walk;
  walk.slideAware = true;
  walk.exclude = exclude;
  walk.sourceObject = sourceObject;
  walk.direction = span / length;
  walk.origin = from + walk.direction * (0.001 * length);
  // Hits from 99.8 % of the segment on never block it: nothing beyond needs finding.
  walk.reach = 0.998 * length;
  walk.anyHit = true;
  LuxSceneRayHit hit;
  RayTestObjectTree(doc->GetFirstObject(), false, walk, false, hit);
  return hit.hit && hit.distance < 0.998 * length;
}

bool LuxSceneMeasure::IsOccluded(BaseDocument* doc, const Vector& from, const Vector& to, const BaseObject* exclude,
                                 const BaseObject* sourceObject) {
  if (!doc) return false;
  FollowDocument(doc);
  return OccludedNoDocCheck(doc, from, to, exclude, sourceObject);
}

void LuxSceneMeasure::MeasureAt(BaseDocument* doc, const Vector& point, bool occlusionCheck,
                                const BaseObject* exclude) {
  if (!doc) return;
  FollowDocument(doc);
  LuxSceneSources lights;
  LuxCollectSources(doc->GetFirstObject(), lights);

  std::vector<LuxMeasureRow> rows;
  double total = 0.0;
  if (Finite(point)) {
    kestrune::LuxSkipPredicate skip;
    if (occlusionCheck)
      skip = [&](std::uint64_t i, const kestrune::ProjectorLightSource& s, const kestrune::Vector3D&) {
        const BaseObject* source = i < lights.objects.size() ? lights.objects[size_t(i)] : nullptr;
        return OccludedNoDocCheck(doc, Centimetres(s.transform.GetPosition()), point, exclude, source);
      };
    const kestrune::Vector3D at = Metres(point);
    const kestrune::LuxMeasurement m = kestrune::MeasureIlluminance(lights.sources, at, skip);
    rows.reserve(m.contributions.size());
    for (const kestrune::LuxContribution& c : m.contributions) {
      // A degenerate frame can give a reading that is no number: it lights nothing.
      if (!(LuxSane(c.lux) > 0.0)) continue;
      const size_t i = size_t(c.index);
      LuxMeasureRow row;
      row.name = lights.objects[i]->GetName().ToStdString();
      row.lux = c.lux;
      row.distance = std::isfinite(c.distance) ? c.distance * 100.0 : 0.0;
      row.pixelPitch = LuxPixelPitch(lights.sources[i], at, lights.resolutions[i]);
      total += c.lux;
      rows.push_back(std::move(row));
    }
  }
  if (rows == _rows && total == _totalLux) return;
  _rows = std::move(rows);
  _totalLux = total;
  _hudDirty = true;
}

void LuxSceneMeasure::SetReadout(bool lux, bool distance, bool pitch) {
  if (lux == _showLux && distance == _showDistance && pitch == _showPitch) return;
  _showLux = lux;
  _showDistance = distance;
  _showPitch = pitch;
  _hudDirty = true;
}

bool LuxSceneMeasure::RebuildHudLines() {
  std::vector<std::string> lines;
  if (_rows.empty()) {
    lines.push_back("No projector lights this point");
  } else {
    if (_showLux && _rows.size() >= 2)
      lines.push_back(FormatText("Total: %.1f lux (%d projectors)", _totalLux, int(_rows.size())));
    for (const LuxMeasureRow& row : _rows) {
      std::string line;
      const auto part = [&line](const std::string& text) { line += (line.empty() ? "" : " | ") + text; };
      if (_showLux) part(FormatText("%.1f lux", row.lux));
      if (_showDistance) part(FormatText("%.2f m", row.distance / 100.0));
      if (_showPitch && row.pixelPitch > 0.0) part(FormatText("%.2f mm/px", row.pixelPitch));
      if (!line.empty()) lines.push_back(std::move(line));
    }
  }
  if (!_textMeasure) _textMeasure = GeClipMap::Alloc();
  if (!_textMeasure || _textMeasure->Init(1, 1, 32) != IMAGERESULT::OK) return false;
  _textMeasure->BeginDraw();
  _lineHeight = std::max(_textMeasure->GetTextHeight(), Int32(10));
  _linePitch = _lineHeight + 2;
  Int32 widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, _textMeasure->GetTextWidth(String(line)));
  _textMeasure->EndDraw();
  _panelWidth = widest + 18;
  _panelHeight = (Int32(lines.size()) - 1) * _linePitch + _lineHeight + 12;
  _hudLines = std::move(lines);
  return true;
}

void LuxSceneMeasure::DrawCross(BaseDraw* bd, const Vector& point) const {
  if (!bd || !Finite(point)) return;
  bd->SetMatrixWorld();
  const Float arm = 8.0 * bd->PW_S(bd->WC(point).z, true);
  bd->SetPen(Vector(1, 1, 0));
  bd->DrawLine(point - Vector(arm, 0, 0), point + Vector(arm, 0, 0));
  bd->DrawLine(point - Vector(0, arm, 0), point + Vector(0, arm, 0));
  bd->DrawLine(point - Vector(0, 0, arm), point + Vector(0, 0, arm));
}

void LuxSceneMeasure::DrawPanel(BaseDraw* bd, const Vector& point, const BaseObject* anchorObject) {
  if (!bd) return;
  if (_hudDirty) {
    _hudDirty = false;
    _hudValid = RebuildHudLines();
    if (!_hudValid) return;
  } else if (!_hudValid) {
    return;
  }
  if (_hudLines.empty() || !Finite(point)) return;
  Int32 left = 0, top = 0, right = 0, bottom = 0;
  bd->GetFrame(&left, &top, &right, &bottom);
  const Vector s = bd->WS(point);
  Vector a = s;
  if (anchorObject) {
    const Matrix mg = anchorObject->GetMg();
    const Vector mp = anchorObject->GetMp(), rad = anchorObject->GetRad();
    for (int i = 0; i < 8; ++i) {
      const Vector corner(mp.x + (i & 1 ? rad.x : -rad.x), mp.y + (i & 2 ? rad.y : -rad.y),
                          mp.z + (i & 4 ? rad.z : -rad.z));
      const Vector c = bd->WS(mg * corner);
      a.x = std::min(a.x, c.x);
      a.y = std::max(a.y, c.y);
    }
    a.x = std::max(a.x, s.x - 140.0);
    a.y = std::min(a.y, s.y + 140.0);
  }
  bd->SetMatrixScreen();
  const double pw = _panelWidth, ph = _panelHeight;
  const double x = std::max(std::min(std::max(double(right) - pw, double(left)), a.x - 30.0 - pw), double(left));
  const double y = std::max(std::min(std::max(double(bottom) - ph, double(top)), a.y + 30.0), double(top));

  // The backdrop: a rounded rectangle as a fan from its first outline point.
  const double radius = std::min({6.0, pw / 2.0, ph / 2.0});
  std::vector<Vector> outline;
  if (radius <= 0.0) {
    outline = {Vector(x, y, 0), Vector(x + pw, y, 0), Vector(x + pw, y + ph, 0), Vector(x, y + ph, 0)};
  } else {
    // Corner centres and the angle each arc starts at (screen y down; degrees).
    const struct { double cx, cy, start; } corners[4] = {
        {x + radius, y + radius, 180.0},            // top left
        {x + pw - radius, y + radius, 270.0},       // top right
        {x + pw - radius, y + ph - radius, 0.0},    // bottom right
        {x + radius, y + ph - radius, 90.0},        // bottom left
    };
    for (const auto& c : corners)
      for (int k = 0; k < 5; ++k) {
        const double t = (c.start + 22.5 * k) * M_PI / 180.0;
        outline.emplace_back(c.cx + radius * std::cos(t), c.cy + radius * std::sin(t), 0.0);
      }
  }
  bd->SetTransparency(-60);
  const Vector black[3] = {Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0)};
  for (size_t i = 1; i + 1 < outline.size(); ++i) {
    const Vector tri[3] = {outline[0], outline[i], outline[i + 1]};
    bd->DrawPolygon(tri, black, 3);
  }
  bd->SetTransparency(0);
  bd->SetPen(Vector(0.55, 0.55, 0.55));
  bd->DrawLine2D(Vector(x + pw - 6.0, y, 0), Vector(s.x, s.y, 0));
  bd->SetPen(Vector(1, 1, 1));
  // The host places heads-up text by its top: each line's middle sits lineHeight / 2
  // below the panel's top margin of 6, one pitch further per line.
  for (size_t i = 0; i < _hudLines.size(); ++i)
    bd->DrawHUDText(Int32(x) + 6, Int32(y) + 6 + Int32(i) * _linePitch, String(_hudLines[i]));
}

} // namespace cinema
