#include "lux/lux_survey.h"

#include "lux/sonde_generator.h"
#include "ground/plugin_ids.h"

#include <cinema/polygon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cinema {
namespace {

struct Lights {
  LuxSceneSources sources;
  std::vector<kestrune::PreparedBeam> beams;  // the sources made ready for the survey
  std::vector<Vector> lenses;  // cm
};

void VisitMeshes(BaseObject* op, bool parentHidden, std::vector<BaseObject*>& out);

void CollectMeshes(BaseObject* op, bool parentHidden, std::vector<BaseObject*>& out) {
  for (; op; op = op->GetNext()) VisitMeshes(op, parentHidden, out);
}

// One object with what lies below it, as the heat map sees them.
void VisitMeshes(BaseObject* op, bool parentHidden, std::vector<BaseObject*>& out) {
  if (op->GetType() == ID_PROJECTOR_GENERATOR || op->GetType() == ID_SONDE) return;
  const Int32 mode = op->GetEditorMode();
  const bool hidden = mode == MODE_OFF ? true : mode == MODE_ON ? false : parentHidden;
  BaseObject* cache = op->GetDeformCache();
  if (!cache) cache = op->GetCache();
  if (cache) {
    if (!hidden) CollectMeshes(cache, false, out);
  } else if (!hidden && !op->GetBit(BIT_CONTROLOBJECT) && op->GetType() == Opolygon) {
    out.push_back(op);
  }
  CollectMeshes(op->GetDown(), hidden, out);
}

// One projector's light kept off a sample by a blocker.
struct Shade {
  UInt32 projector = 0;  // index among the lights
  const BaseObject* blocker = nullptr;
};

// What reaches a point of a face: the lux of every projector whose light gets there, added,
// and how many projectors that is; where a blocker keeps a projector's light off it, which,
// in shades[first, first + count). key tells readings of different light apart.
struct Reading {
  double lux = 0.0;
  int beams = 0;
  UInt32 first = 0, count = 0;
  UInt64 key = 0;
};

inline UInt64 Mix(UInt64 h, UInt64 v) { return (h ^ v) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; }

// normal: the face's, world, towards the side it is seen from.
Reading LuxAt(BaseDocument* doc, const Lights& lights, LuxSceneMeasure& measure, const Vector& p,
              const kestrune::Vector3D& normal, std::vector<Shade>& shades) {
  const kestrune::Vector3D at{p.x * 0.01, p.y * 0.01, p.z * 0.01};
  Reading r;
  r.first = UInt32(shades.size());
  for (size_t i = 0; i < lights.beams.size(); ++i) {
    double lux = 0.0, distance = 0.0;
    if (!kestrune::IlluminanceOnFace(lights.beams[i], at, normal, lux, distance)) continue;
    if (!(lux > 0.0) || !std::isfinite(lux)) continue;
    // Nothing of the projector's own shades its light: the beam gate it draws at its lens
    // is a point's frustum, narrower than the beam that grows from the whole lens, and
    // would cut a band off every picture that lands short of its throw.
    const BaseObject* own = lights.sources.objects[i];
    const LuxSceneRayHit blocker = measure.Blocker(doc, lights.lenses[i], p, own, own);
    if (blocker.hit) {
      shades.push_back({UInt32(i), blocker.named});
      r.key = Mix(Mix(r.key, 2 * i + 1), UInt64(reinterpret_cast<std::uintptr_t>(blocker.named)));
      continue;
    }
    r.lux += lux;
    ++r.beams;
    r.key = Mix(r.key, 2 * i);
  }
  r.count = UInt32(shades.size()) - r.first;
  r.lux = LuxSane(r.lux);
  if (!(r.lux > 0.0)) r.beams = 0;
  return r;
}

// Sums of one surface's samples, each standing for an area (m2).
struct Tally {
  LuxSurfaceFigures& f;
  const Lights& lights;
  double luxArea = 0.0;
  bool any = false, anySingle = false, anyOverlap = false;

  void Add(const Reading& r, const std::vector<Shade>& shades, double area) {
    for (UInt32 k = r.first; k < r.first + r.count; ++k) Shadow(shades[k], area);
    if (r.beams <= 0) return;
    f.litArea += area;
    luxArea += r.lux * area;
    f.minLux = any ? std::min(f.minLux, r.lux) : r.lux;
    f.maxLux = any ? std::max(f.maxLux, r.lux) : r.lux;
    any = true;
    if (r.beams == 1) {
      f.singleMinLux = anySingle ? std::min(f.singleMinLux, r.lux) : r.lux;
      f.singleMaxLux = anySingle ? std::max(f.singleMaxLux, r.lux) : r.lux;
      anySingle = true;
    } else {
      f.overlapArea += area;
      f.overlapMinLux = anyOverlap ? std::min(f.overlapMinLux, r.lux) : r.lux;
      f.overlapMaxLux = anyOverlap ? std::max(f.overlapMaxLux, r.lux) : r.lux;
      anyOverlap = true;
    }
  }

  void Shadow(const Shade& s, double area) {
    const BaseObject* projector = lights.sources.objects[s.projector];
    for (LuxShadowFigures& known : f.shadows)
      if (known.projector == projector && known.blocker == s.blocker) {
        known.area += area;
        return;
      }
    f.shadows.push_back({projector, s.blocker, area});
  }
};

// Cells that an edge of light or of a shadow crosses are sampled this many times finer
// each way, so that the lit area is right to a fraction of a cell along every edge of an
// image, and the overlap of two images and each shadow too.
constexpr Int32 kEdgeSplit = 16;

} // namespace

double LuxSurfaceFigures::ShadowArea(const BaseObject* projector, const BaseObject* blocker) const {
  for (const LuxShadowFigures& s : shadows)
    if (s.projector == projector && s.blocker == blocker) return s.area;
  return 0.0;
}

std::vector<LuxSurfaceFigures> LuxSurveySurfaces(BaseDocument* doc, double cellSize) {
  std::vector<LuxSurfaceFigures> out;
  if (!doc) return out;
  Lights lights;
  LuxCollectSources(doc->GetFirstObject(), lights.sources);
  for (const auto& s : lights.sources.sources) {
    lights.beams.emplace_back(s);
    const kestrune::Vector3D p = s.transform.GetPosition();
    lights.lenses.emplace_back(p.x * 100.0, p.y * 100.0, p.z * 100.0);
  }
  const double step = std::max(cellSize, 0.2);
  LuxSceneMeasure measure;
  // Nothing changes the document during the survey: its scene is brought up to date once.
  const LuxSceneMeasure::SceneHold hold(measure);
  std::vector<Reading> centres;
  std::vector<Shade> centreShades, edgeShades;
  for (BaseObject* top = doc->GetFirstObject(); top; top = top->GetNext()) {
    std::vector<BaseObject*> meshes;
    VisitMeshes(top, false, meshes);
    if (meshes.empty()) continue;
    LuxSurfaceFigures f;
    f.object = top;
    f.name = top->GetName().ToStdString();
    Tally tally{f, lights};
    for (BaseObject* op : meshes) {
      const auto* mesh = static_cast<const PolygonObject*>(op);
      const Vector* points = mesh->GetPointR();
      const CPolygon* polygons = mesh->GetPolygonR();
      const Int32 pointCount = mesh->GetPointCount();
      const Matrix mg = op->GetMg();
      const auto inRange = [pointCount](Int32 k) { return k >= 0 && k < pointCount; };
      for (Int32 pi = 0; points && polygons && pi < mesh->GetPolygonCount(); ++pi) {
        const CPolygon& q = polygons[pi];
        if (!(inRange(q.a) && inRange(q.b) && inRange(q.c) && inRange(q.d))) continue;
        const Vector a = mg * points[q.a], b = mg * points[q.b], c = mg * points[q.c];
        const Vector d = q.c == q.d ? c : mg * points[q.d];
        // Area of the polygon in m2 (two triangles), sampled at cell centres over its
        // bilinear parametrisation.
        const double area = (maxon::Cross(b - a, c - a).GetLength() + (q.c == q.d ? 0.0 : maxon::Cross(c - a, d - a).GetLength())) * 0.5e-4;
        if (!(area > 0.0) || !std::isfinite(area)) continue;
        f.area += area;
        // The face's normal across its diagonals, on the side its corners' order makes
        // its front (where the heat map lifts its cells too).
        const Vector n = maxon::Cross(c - a, d - b);
        const kestrune::Vector3D normal{n.x, n.y, n.z};
        const double lu = std::max((b - a).GetLength(), (c - d).GetLength());
        const double lv = std::max((d - a).GetLength(), (c - b).GetLength());
        const Int32 nu = Int32(std::clamp(std::ceil(lu / step), 1.0, 256.0));
        const Int32 nv = Int32(std::clamp(std::ceil(lv / step), 1.0, 256.0));
        const double cellArea = area / (double(nu) * nv);
        const auto at = [&](double u, double v) { return (a * (1 - u) + b * u) * (1 - v) + (d * (1 - u) + c * u) * v; };
        centres.assign(size_t(nu) * size_t(nv), Reading{});
        centreShades.clear();
        for (Int32 j = 0; j < nv; ++j)
          for (Int32 i = 0; i < nu; ++i)
            centres[size_t(j) * nu + i] =
                LuxAt(doc, lights, measure, at((i + 0.5) / nu, (j + 0.5) / nv), normal, centreShades);
        const auto keyAt = [&](Int32 i, Int32 j) { return centres[size_t(j) * nu + i].key; };
        for (Int32 j = 0; j < nv; ++j)
          for (Int32 i = 0; i < nu; ++i) {
            const Reading& centre = centres[size_t(j) * nu + i];
            // An edge of light or shadow lies between two centres that read different
            // light, in one of their cells; a lit or shaded cell on the polygon's border may
            // be so only in part. The corner of an image may cut a cell that reads as all
            // four neighbours across its sides do, so the neighbours across its corners
            // count too.
            const bool border = i == 0 || j == 0 || i == nu - 1 || j == nv - 1;
            bool edge = border && (centre.beams > 0 || centre.count > 0);
            for (Int32 dj = -1; dj <= 1 && !edge; ++dj)
              for (Int32 di = -1; di <= 1 && !edge; ++di) {
                const Int32 ni = i + di, nj = j + dj;
                edge = ni >= 0 && nj >= 0 && ni < nu && nj < nv && keyAt(ni, nj) != centre.key;
              }
            if (!edge) {
              tally.Add(centre, centreShades, cellArea);
              continue;
            }
            const double subArea = cellArea / double(kEdgeSplit * kEdgeSplit);
            for (Int32 sj = 0; sj < kEdgeSplit; ++sj)
              for (Int32 si = 0; si < kEdgeSplit; ++si) {
                const double u = (i + (si + 0.5) / kEdgeSplit) / nu, v = (j + (sj + 0.5) / kEdgeSplit) / nv;
                edgeShades.clear();
                tally.Add(LuxAt(doc, lights, measure, at(u, v), normal, edgeShades), edgeShades, subArea);
              }
          }
      }
    }
    f.meanLux = f.litArea > 0.0 ? tally.luxArea / f.litArea : 0.0;
    out.push_back(f);
  }
  return out;
}

std::vector<LuxSondeFigures> LuxSurveySondes(BaseDocument* doc) {
  std::vector<LuxSondeFigures> out;
  if (!doc) return out;
  std::vector<BaseObject*> sondes;
  const auto walk = [&](auto&& self, BaseObject* op) -> void {
    for (; op; op = op->GetNext()) {
      if (op->GetType() == ID_SONDE) sondes.push_back(op);
      self(self, op->GetDown());
    }
  };
  walk(walk, doc->GetFirstObject());
  // One measurer for all: the scene it tests rays in is made once.
  LuxSceneMeasure measure;
  for (BaseObject* op : sondes) {
    const BaseContainer* bc = op->GetDataInstance();
    LuxSondeFigures f;
    f.name = op->GetName().ToStdString();
    f.position = op->GetMg().off;
    f.occlusion = bc ? bc->GetBool(SONDE_OCCLUSION, true) : true;
    measure.MeasureAt(doc, f.position, f.occlusion, op);
    f.totalLux = measure.TotalLux();
    f.rows = measure.Rows();
    out.push_back(std::move(f));
  }
  return out;
}

} // namespace cinema
