#include "lux/lux_survey.h"

#include "lux/luma_map.h"
#include "lux/sonde_generator.h"
#include "ground/plugin_registrations.h"

#include <cinema/polygon.h>

#include <algorithm>
#include <cmath>

namespace cinema {
namespace {

struct Lights {
  LuxSceneSources sources;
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

double LuxAt(BaseDocument* doc, const Lights& lights, LuxSceneMeasure& measure, const Vector& p) {
  const kestrune::Vector3D at{p.x * 0.01, p.y * 0.01, p.z * 0.01};
  double sum = 0.0;
  for (size_t i = 0; i < lights.sources.sources.size(); ++i) {
    const auto [lit, lux] = LumaMapSampleBeam(lights.sources.sources[i], at);
    if (!lit || !(lux > 0.0)) continue;
    if (measure.IsOccluded(doc, lights.lenses[i], p, nullptr, lights.sources.objects[i])) continue;
    sum += lux;
  }
  return LuxSane(sum);
}

} // namespace

std::vector<LuxSurfaceFigures> LuxSurveySurfaces(BaseDocument* doc, double cellSize) {
  std::vector<LuxSurfaceFigures> out;
  if (!doc) return out;
  Lights lights;
  LuxCollectSources(doc->GetFirstObject(), lights.sources);
  for (const auto& s : lights.sources.sources) {
    const kestrune::Vector3D p = s.transform.GetPosition();
    lights.lenses.emplace_back(p.x * 100.0, p.y * 100.0, p.z * 100.0);
  }
  const double step = std::max(cellSize, 0.2);
  LuxSceneMeasure measure;
  for (BaseObject* top = doc->GetFirstObject(); top; top = top->GetNext()) {
    std::vector<BaseObject*> meshes;
    VisitMeshes(top, false, meshes);
    if (meshes.empty()) continue;
    LuxSurfaceFigures f;
    f.name = top->GetName().ToStdString();
    double luxArea = 0.0;
    bool any = false;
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
        for (Int32 j = 0; j < nv; ++j)
          for (Int32 i = 0; i < nu; ++i) {
            const double u = (i + 0.5) / nu, v = (j + 0.5) / nv;
            const Vector p = (a * (1 - u) + b * u) * (1 - v) + (d * (1 - u) + c * u) * v;
            const double lux = LuxAt(doc, lights, measure, p);
            if (!(lux > 0.0)) continue;
            f.litArea += cellArea;
            luxArea += lux * cellArea;
            f.minLux = any ? std::min(f.minLux, lux) : lux;
            f.maxLux = any ? std::max(f.maxLux, lux) : lux;
            any = true;
          }
      }
    }
    f.meanLux = f.litArea > 0.0 ? luxArea / f.litArea : 0.0;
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
