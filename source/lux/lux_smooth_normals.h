// The smooth surface a faceted mesh stands for (a column, a rounded corner, a dome of
// quads): its normal at any point of one of its polygons. Main thread only, as the
// measurer; nothing may change the meshes while one is in use.
#pragma once

#include <cinema/cinema.h>
#include <cinema/polygon.h>

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace cinema {

// Polygons that meet turned less than this (degrees) from each other are facets of one
// smooth surface (a column, a rounded corner); a sharper turn is a crease.
constexpr double kLuxCreaseDeg = 30.0;

// The normal of a mesh at a point of one of its polygons as the smooth surface its facets
// stand for has it: at each corner the mean of the polygons meeting there that turn less
// than a crease from this one, blended across the polygon. A facet's own normal is off
// the curve's by up to half its turn, at an edge of the picture that is most of the error.
// Each polygon weighs by its angle at the corner, and corners are joined by where they
// lie, not by their point; the normal is blended across the piece the polygon stands in
// (the quad a fan of slivers was cut from), between its corners: a surface cut into other
// polygons (thin triangles, points repeated at a seam, a neighbour's side split, points of
// their own along its sides) has the same normals.
// Each mesh's facets are found the first time it is asked about.
class LuxMeshFaces;
class LuxSmoothNormals {
public:
  // Facing as `facing` does; none where the mesh or polygon is unknown. `faces`: the
  // mesh's flat faces.
  std::optional<Vector> At(const LuxMeshFaces& faces, Int32 polygon, const Vector& point, const Vector& facing);

private:
  using Key = std::array<long long, 3>;
  struct Facets {
    std::vector<Vector> normal;  // by polygon, by its winding
    std::vector<Int32> place;    // by point, the place it lies at
    std::vector<std::pair<Key, Int32>> placeAt;  // each place by where it lies, sorted
    // By place, the polygons with a corner there, or a side through it (a T-junction),
    // each with its angle there (radians).
    std::vector<std::vector<std::pair<Int32, double>>> around;
  };
  const Facets& Of(const BaseObject* op, const PolygonObject& mesh);
  std::map<const BaseObject*, Facets> meshes_;
};

}  // namespace cinema
