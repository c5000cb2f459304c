#include "lux/lux_smooth_normals.h"

#include "lux/lux_mesh_faces.h"
#include "ground/plain_math.h"

#include <algorithm>
#include <cmath>

namespace cinema {

std::optional<Vector> LuxSmoothNormals::At(const BaseObject* op, Int32 polygon, const Vector& point, const Vector& facing) {
  if (!op || op->GetType() != Opolygon) return std::nullopt;
  const auto& mesh = *static_cast<const PolygonObject*>(op);
  const Facets& f = Of(op, mesh);
  if (polygon < 0 || size_t(polygon) >= f.normal.size() || !(f.normal[size_t(polygon)].GetLength() > 0.5)) return std::nullopt;
  Vector c[4];
  const int n = LuxPolygonCorners(mesh, op->GetMg(), polygon, c);
  if (n == 0) return std::nullopt;
  const CPolygon& q = mesh.GetPolygonR()[polygon];
  const Int32 ids[4] = {q.a, q.b, q.c, q.d};
  const Vector own = f.normal[size_t(polygon)];
  Vector at[4];
  for (int k = 0; k < n; ++k) {
    for (const Int32 other : f.around[size_t(ids[k])]) {
      const Vector m = Facing(f.normal[size_t(other)], own);  // however its corners are listed
      if (DegreesBetween(m, own) < kLuxCreaseDeg) at[k] += m;
    }
    if (!(at[k].GetLength() > 1e-9)) at[k] = own;
  }
  // Blended over the triangle of the polygon's fan that holds the point best.
  Vector blend = own;
  double best = -HUGE_VAL;
  for (int k = 1; k + 1 < n; ++k) {
    const Vector e1 = c[k] - c[0], e2 = c[k + 1] - c[0], d = point - c[0];
    const double d11 = maxon::Dot(e1, e1), d12 = maxon::Dot(e1, e2), d22 = maxon::Dot(e2, e2);
    const double det = d11 * d22 - d12 * d12;
    if (!(std::abs(det) > 1e-12)) continue;
    const double b1 = (d22 * maxon::Dot(d, e1) - d12 * maxon::Dot(d, e2)) / det;
    const double b2 = (d11 * maxon::Dot(d, e2) - d12 * maxon::Dot(d, e1)) / det;
    const double b0 = 1.0 - b1 - b2, least = std::min({b0, b1, b2});
    if (least > best) best = least, blend = at[0] * b0 + at[k] * b1 + at[k + 1] * b2;
  }
  const double l = blend.GetLength();
  if (!(l > 1e-9)) return std::nullopt;
  blend = blend / l;
  return Facing(blend, facing);
}

const LuxSmoothNormals::Facets& LuxSmoothNormals::Of(const BaseObject* op, const PolygonObject& mesh) {
  auto [it, added] = meshes_.try_emplace(op);
  if (!added) return it->second;
  Facets& f = it->second;
  const Int32 count = mesh.GetPolygonCount();
  f.normal.resize(size_t(std::max(count, Int32(0))));
  f.around.resize(size_t(std::max(mesh.GetPointCount(), Int32(0))));
  const CPolygon* polygons = mesh.GetPolygonR();
  for (Int32 i = 0; i < count; ++i) {
    Vector c[4];
    const int n = LuxPolygonCorners(mesh, op->GetMg(), i, c);
    if (n == 0) continue;
    f.normal[size_t(i)] = LuxPolygonNormal(c, n);
    const Int32 ids[4] = {polygons[i].a, polygons[i].b, polygons[i].c, polygons[i].d};
    for (int k = 0; k < n; ++k) f.around[size_t(ids[k])].push_back(i);
  }
  return f;
}

}  // namespace cinema
