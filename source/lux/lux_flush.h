// Meshes that meet flush: a face cut into two objects, a wall built of two sheets side by
// side. To a designer such meshes are one surface: light landing where one of them lies
// on another object is theirs as it would be the face's, and the lux survey reads them as
// one surface.
#pragma once

#include <cinema/cinema.h>
#include <cinema/polygon.h>

#include <span>
#include <vector>

namespace cinema {

// A mesh as it stands in the world.
struct LuxPlacedMesh {
  const PolygonObject* mesh = nullptr;
  Matrix mg;
};

// Two polygons of two meshes meet flush where they share a side (its ends within
// kLuxFlushCornerCm) that no other polygon has, lie on either side of it and in one plane
// to the digits of their corners (normals within kLuxFlushTurn, each corner within
// kLuxFlushCornerCm of the other's plane), as the halves of a face cut in two do: no
// crease and no overlap between them. A box's end meeting the front of the wall it stands
// against faces the other way, a copy of a wall lies on it and beside its other polygons,
// the small faces of two scanned panels lie at angles the noise happens to give them: none
// meets flush.
constexpr double kLuxFlushCornerCm = 0.01;
constexpr double kLuxFlushTurn = 1.0 - 1e-9;
// A quad bent out of its plane (a scan's) and cut across two opposite sides makes halves
// that lie in no one plane: they meet flush where they face alike and each end of the side
// they share lies on the straight line between the corners beside it, one of either half,
// to this share of that line's length.
constexpr double kLuxFlushStraight = 1e-6;

// For each mesh, the index of the first mesh (in the order given) of those meeting it
// flush, directly or through others; its own index where it meets none.
std::vector<UInt32> LuxFlushFirsts(std::span<const LuxPlacedMesh> meshes);

}  // namespace cinema
