#include "lux/lux_survey.h"

#include "lux/luma_map.h"
#include "lux/sonde_generator.h"
#include "ground/plugin_ids.h"

#include <cinema/polygon.h>

#include <algorithm>
#include <cmath>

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

// What reaches a point: the lux of every projector whose light gets there, added, and how
// many projectors that is.
struct Reading {
  double lux = 0.0;
  int beams = 0;
};

Reading LuxAt(BaseDocument* doc, const Lights& lights, LuxSceneMeasure& measure, const Vector& p) {
  const kestrune::Vector3D at{p.x * 0.01, p.y * 0.01, p.z * 0.01};
  Reading r;
  for (size_t i = 0; i < lights.beams.size(); ++i) {
    const auto [lit, lux] = LumaMapSampleBeam(lights.beams[i], at);
    if (!lit || !(lux > 0.0)) continue;
    if (measure.IsOccluded(doc, lights.lenses[i], p, nullptr, lights.sources.objects[i])) continue;
    r.lux += lux;
    ++r.beams;
  }
  r.lux = LuxSane(r.lux);
  if (!(r.lux > 0.0)) r.beams = 0;
  return r;
}

// Sums of one surface's samples, each standing for an area (m2).
struct Tally {
  LuxSurfaceFigures& f;
  double luxArea = 0.0;
  bool any = false, anySingle = false, anyOverlap = false;

  void Add(const Reading& r, double area) {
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
};

// Cells that an edge of light crosses are sampled this many times finer each way, so that
// the lit area is right to a fraction of a cell along every edge of an image, and the
// overlap of two images too.
constexpr Int32 kEdgeSplit = 16;

} // namespace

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
  std::vector<Reading> centres;
  for (BaseObject* top = doc->GetFirstObject(); top; top = top->GetNext()) {
    std::vector<BaseObject*> meshes;
    VisitMeshes(top, false, meshes);
    if (meshes.empty()) continue;
    LuxSurfaceFigures f;
    f.name = top->GetName().ToStdString();
    Tally tally{f};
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
        const double lu = std::max((b - a).GetLength(), (c - d).GetLength());
        const double lv = std::max((d - a).GetLength(), (c - b).GetLength());
        const Int32 nu = Int32(std::clamp(std::ceil(lu / step), 1.0, 256.0));
        const Int32 nv = Int32(std::clamp(std::ceil(lv / step), 1.0, 256.0));
        const double cellArea = area / (double(nu) * nv);
        const auto at = [&](double u, double v) { return (a * (1 - u) + b * u) * (1 - v) + (d * (1 - u) + c * u) * v; };
        centres.assign(size_t(nu) * size_t(nv), Reading{});
        for (Int32 j = 0; j < nv; ++j)
          for (Int32 i = 0; i < nu; ++i)
            centres[size_t(j) * nu + i] = LuxAt(doc, lights, measure, at((i + 0.5) / nu, (j + 0.5) / nv));
        const auto beamsAt = [&](Int32 i, Int32 j) { return centres[size_t(j) * nu + i].beams; };
        for (Int32 j = 0; j < nv; ++j)
          for (Int32 i = 0; i < nu; ++i) {
            const Reading& centre = centres[size_t(j) * nu + i];
            // An edge of light lies between two centres that differ, in one of their cells;
            // a lit cell on the polygon's border may be lit only in part. The corner of an
            // image may cut a cell that reads as all four neighbours across its sides do,
            // so the neighbours across its corners count too.
            const bool border = i == 0 || j == 0 || i == nu - 1 || j == nv - 1;
            bool edge = border && centre.beams > 0;
            for (Int32 dj = -1; dj <= 1 && !edge; ++dj)
              for (Int32 di = -1; di <= 1 && !edge; ++di) {
                const Int32 ni = i + di, nj = j + dj;
                edge = ni >= 0 && nj >= 0 && ni < nu && nj < nv && beamsAt(ni, nj) != centre.beams;
              }
            if (!edge) {
              tally.Add(centre, cellArea);
              continue;
            }
            const double subArea = cellArea / double(kEdgeSplit * kEdgeSplit);
            for (Int32 sj = 0; sj < kEdgeSplit; ++sj)
              for (Int32 si = 0; si < kEdgeSplit; ++si) {
                const double u = (i + (si + 0.5) / kEdgeSplit) / nu, v = (j + (sj + 0.5) / kEdgeSplit) / nv;
                tally.Add(LuxAt(doc, lights, measure, at(u, v)), subArea);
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
