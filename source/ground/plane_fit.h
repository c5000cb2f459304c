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

}  // namespace cinema
