// The way one ray of a projector's picture takes through the scene: where the picture
// lies at its throw, and what a ray from the lens through a point of it meets, nearest
// first. The picture survey walks its rays with these. Main thread only, as the measurer.
#pragma once

#include "lux/lux_measure.h"
#include "optics/projector_optics.h"

#include <cinema/cinema.h>

#include <array>
#include <optional>

namespace cinema {

// Where the picture lies at the distance it lands: the lens, the frame, the picture's
// centre offset and size (cm), as the lux measurement places it.
struct ImagePlane {
  Vector lens, x, y, z;
  double depth = 0.0, ox = 0.0, oy = 0.0, halfW = 0.0, halfH = 0.0;

  explicit ImagePlane(const ProjectorConeData& c);
  // The point (u, v) of the picture, from its centre, relative to the lens.
  Vector Offset(double u, double v) const { return x * (ox + u) + y * (oy + v) - z * depth; }
  // The ray from the lens through that point.
  Vector Direction(double u, double v) const {
    const Vector to = Offset(u, v);
    const double l = to.GetLength();
    return l > 1e-9 ? to / l : -z;
  }
};

// One thing a ray from the lens meets: the object it is named by, the mesh and polygon
// met, where, how far along the ray, and the polygon's normal there facing the lens (none
// where the polygon's facing is not known).
struct RayHit {
  const BaseObject* object = nullptr;
  const BaseObject* mesh = nullptr;
  Int32 polygon = 0;
  Vector point;
  std::optional<Vector> normal;
  double distance = 0.0;
};

// A ray is followed through this many objects.
constexpr int kPathDepth = 3;

// What one ray of the projector's light meets, nearest first, each object passed through
// to find the next, each once.
struct RayPath {
  std::array<RayHit, kPathDepth> hits;
  int count = 0;

  // What it meets first; null: nothing.
  const BaseObject* First() const { return count > 0 ? hits[0].object : nullptr; }
  // Where it meets the object; null where it does not.
  const RayHit* Find(const BaseObject* op) const {
    for (int i = 0; i < count; ++i)
      if (hits[size_t(i)].object == op) return &hits[size_t(i)];
    return nullptr;
  }
};

// The ray of projector `self`'s light from `origin` along the unit `direction`, followed
// through what stops that light (CastLightRay's rule).
RayPath TracePath(BaseDocument* doc, LuxSceneMeasure& measure, const BaseObject* self, const Vector& origin,
                  const Vector& direction);

}  // namespace cinema
