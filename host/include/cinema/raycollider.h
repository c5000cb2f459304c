// Rays against one object's polygons, in the object's own space.
#pragma once

#include <cinema/scene.h>

#include <memory>

namespace cinema {

// One intersection of a ray with a polygon.
struct BWHOST_API GeRayColResult {
  Int32 face_id = -1;      // the polygon's index in its mesh
  Int32 tri_face_id = -1;  // 2 x face_id, plus 1 for the second triangle of a quad (c, d, b)
  Vector hitpos;           // object space
  Float distance = 0;      // from the ray's start, in object units
  Vector s_normal;         // the polygon's normal (flat shading; meshes carry no vertex normals)
  Vector f_normal;         // the hit triangle's normal, unit length, by its winding
  Vector barrycoords;      // (u, v, 0): the hit in the polygon's parametrisation
  Bool backface = false;   // the ray met the side the normal points away from
  // The mesh hit, when the collider was made for a generator (its cache holds the meshes).
  const BaseObject* object = nullptr;
};

struct RayColliderState;

// Built for a polygon object, or for a generator from the meshes of its cache (each hit
// names its mesh). Init rebuilds only when the object (or its cache) changed, judged by
// identity and dirty counters, never by address.
class BWHOST_API GeRayCollider {
public:
  static GeRayCollider* Alloc();
  static void Free(GeRayCollider*& collider);
  ~GeRayCollider();

  // False for null, an object without polygons, or when the acceleration structure cannot be made.
  Bool Init(BaseObject* goal, Bool force = false);
  // Intersections of the ray from ray_p along ray_dir (object space) up to distance. With
  // only_test, the answer says whether anything is hit and no records are kept.
  Bool Intersect(const Vector& ray_p, const Vector& ray_dir, Float distance, Bool only_test = false);
  // The records of the last Intersect, nearest first.
  Int32 GetIntersectionCount() const;
  Bool GetIntersection(Int32 number, GeRayColResult* res) const;
  Bool GetNearestIntersection(GeRayColResult* res) const;

private:
  GeRayCollider();
  std::unique_ptr<RayColliderState> _state;
};

} // namespace cinema
