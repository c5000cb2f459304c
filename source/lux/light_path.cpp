#include "lux/light_path.h"

#include "lux/lux_mesh_faces.h"
#include "ground/plain_math.h"

#include <cinema/polygon.h>

namespace cinema {
namespace {

// A ray is followed in at most this many steps, each started this far (cm) past the last
// hit.
constexpr int kPathPasses = 16;
constexpr double kPassStepCm = 0.01;

// The normal of the polygon a ray met where it met it, facing the way the ray came; none
// where unknown.
std::optional<Vector> HitNormal(const BaseObject* mesh, Int32 polygon, const Vector& point, const Vector& direction) {
  if (!mesh || mesh->GetType() != Opolygon) return std::nullopt;
  Vector c[4];
  const int n = LuxPolygonCorners(*static_cast<const PolygonObject*>(mesh), mesh->GetMg(), polygon, c);
  if (n == 0) return std::nullopt;
  const Vector normal = LuxPolygonNormalAt(c, n, point);
  if (!(normal.GetLength() > 0.5)) return std::nullopt;
  return Facing(normal, -direction);
}

}  // namespace

ImagePlane::ImagePlane(const ProjectorConeData& c)
    : lens(c.position), x(c.axisX), y(c.axisY), z(c.axisZ), depth(c.throwDistance) {
  const double unit = c.shiftUnit > 1e-12 ? c.shiftUnit : 1.0;
  const double s = c.nominalThrow > 1e-6 ? depth / c.nominalThrow : 1.0;
  ox = -c.shiftX / unit * c.imageWidth * s;
  oy = c.shiftY / unit * c.imageWidth * s;
  halfW = 0.5 * c.imageWidth;
  halfH = 0.5 * c.imageWidth * c.aspect;
}

RayPath TracePath(BaseDocument* doc, LuxSceneMeasure& measure, const BaseObject* self, const Vector& origin,
                  const Vector& direction) {
  RayPath path;
  Vector from = origin;
  for (int pass = 0; pass < kPathPasses && path.count < kPathDepth; ++pass) {
    const LuxSceneRayHit hit = measure.CastLightRay(doc, from, direction, self);
    if (!hit.hit || !hit.named) break;
    if (!path.Find(hit.named)) {
      RayHit& h = path.hits[size_t(path.count++)];
      h = {hit.named, hit.object, hit.polygon, hit.point, HitNormal(hit.object, hit.polygon, hit.point, direction),
           maxon::Dot(hit.point - origin, direction)};
    }
    from = hit.point + direction * kPassStepCm;
  }
  return path;
}

}  // namespace cinema
