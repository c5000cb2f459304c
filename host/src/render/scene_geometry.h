// The scene as rays see it: the polygon meshes of a document (its own and those inside
// generator caches) with their world placement and texture tags, and their polygons as
// Embree quad geometries. Shared by the ray collider and the renderer.
#pragma once

#include <cinema/polygon.h>
#include <cinema/scene.h>

#include <embree3/rtcore.h>

#include <vector>

namespace hostrender {

using cinema::BaseObject;
using cinema::Float;
using cinema::Int32;
using cinema::Matrix;
using cinema::PolygonObject;
using cinema::TextureTag;
using cinema::Vector;

// The process's Embree device, made on first use; null when Embree cannot start.
RTCDevice EmbreeDevice();

// Commits a scene; false when Embree could not build it (it has said why, and noted the
// run short of memory when memory ran out). A scene that failed is not to be traced.
bool CommitScene(RTCScene scene);

// Which visibility switch a walk honours: the editor's (and the editor-hide bit) or the render's.
enum class Visibility { EDITOR, RENDER };

// One polygon mesh where it lies in the world.
struct SceneMesh {
  PolygonObject* object = nullptr;  // in the document or in a generator's cache
  BaseObject* source = nullptr;     // the document object it comes from (the outermost generator, or itself)
  Matrix mg;                        // object to world
  // The texture tags that reach it: its parents' and generators' first, its own last (on top).
  std::vector<TextureTag*> textures;
  // The objects it lies under, outermost first, generators included, ending with itself.
  std::vector<BaseObject*> path;
};

// A light where it lies in the world.
struct SceneLight {
  BaseObject* object = nullptr;
  Matrix mg;
  BaseObject* source = nullptr;  // as for meshes: the outermost generator whose cache holds it, or itself
};

// The meshes of a document in hierarchy order, and its visible lights. A generator's
// cache stands in for the generator; the inputs it consumed (control bit) are left out;
// a switched-off object hides itself and the children that inherit.
void CollectScene(const cinema::BaseDocument* doc, Visibility visibility, std::vector<SceneMesh>& meshes,
                  std::vector<SceneLight>& lights);

// The same walk from one object and its cache, in the object's own space (the object's
// tags and its siblings are not visited).
std::vector<SceneMesh> CollectObjectMeshes(BaseObject* op);

// A mesh's points mapped by m, and its polygons as quads (as triangles when all of them
// are): primitive i is polygon i either way. A polygon naming a point that does not exist
// becomes degenerate, so it is never hit. Null without points or polygons or when Embree
// fails.
// A mesh's polygons in the layout Embree reads (see MakeQuadGeometry), to share between
// geometries with rtcSetSharedGeometryBuffer.
struct QuadArrays {
  bool triangles = false;      // three indices per primitive, else four
  std::vector<float> vertices;  // x, y, z per point, padded for Embree's wide loads
  std::vector<unsigned> indices;
  size_t pointCount = 0, primitiveCount = 0;
};
bool MakeQuadArrays(const Vector* points, Int32 pointCount, const cinema::CPolygon* polygons, Int32 polygonCount,
                    const Matrix& m, QuadArrays& out);
// A geometry reading the arrays (which must outlive it); null when Embree fails.
RTCGeometry MakeSharedGeometry(RTCDevice device, const QuadArrays& arrays);

RTCGeometry MakeQuadGeometry(RTCDevice device, const Vector* points, Int32 pointCount,
                             const cinema::CPolygon* polygons, Int32 polygonCount, const Matrix& m);

// Whether Embree takes a ray from org along dir: every coordinate, as the float it is
// handed, within its largest (about 1.8e18). A ray from beyond that, or with a coordinate
// that is not a number, trips its assertion instead of missing.
inline bool RayFits(const Vector& org, const Vector& dir) {
  constexpr double kLargest = 1.8e18;
  for (const double c : {org.x, org.y, org.z, dir.x, dir.y, dir.z})
    if (!(c >= -kLargest && c <= kLargest)) return false;
  return true;
}

// A ray from org along dir between tnear and tfar, seen by every geometry (check it with
// RayFits first).
inline RTCRay MakeRay(const Vector& org, const Vector& dir, float tnear, float tfar) {
  RTCRay ray{};
  ray.org_x = float(org.x);
  ray.org_y = float(org.y);
  ray.org_z = float(org.z);
  ray.dir_x = float(dir.x);
  ray.dir_y = float(dir.y);
  ray.dir_z = float(dir.z);
  ray.tnear = tnear;
  ray.tfar = tfar;
  ray.mask = ~0u;
  return ray;
}

// The same ray with no hit yet, for rtcIntersect1.
inline RTCRayHit MakeRayHit(const Vector& org, const Vector& dir, float tnear, float tfar) {
  RTCRayHit rh{};
  rh.ray = MakeRay(org, dir, tnear, tfar);
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  return rh;
}


} // namespace hostrender
