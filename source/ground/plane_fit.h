// The plane that fits a cloud of points best, for the surveys' tests of how flat a
// surface lies under a picture and of whether a mesh's face bends.
#pragma once

#include <cinema/cinema.h>

#include <optional>
#include <span>

namespace cinema {

// A plane as its unit normal (either way round) and the points' centroid.
struct BwFittedPlane {
  Vector normal, centroid;
};

// The plane that fits the points best across it (least squares square to the plane);
// none for fewer than three points or points along one line.
std::optional<BwFittedPlane> BwFitPlane(std::span<const Vector> points);

// Whether the planes fitted to two halves of a surface turn from each other: their unit
// normals, facing one way, meet at a cosine under the limit. Each caller keeps its own
// limit, a judgement of its own (a face that bends, a picture on a curve).
constexpr bool BwHalvesTurn(const Vector& a, const Vector& b, double cosLimit) { return maxon::Dot(a, b) < cosLimit; }

}  // namespace cinema
