// Database meshes (metres, the library's axes) as host polygon objects (centimetres,
// the host's axes).
#pragma once

#include <cinema/polygon.h>

#include <vector>

namespace kestrune {
struct Model3DGeometry;
}

namespace cinema {

// Clears the outputs and fills them from the model: points scaled to centimetres with z
// negated, faces with their winding reversed to match (face i stays polygon i), and one
// UVW per point only when the model has exactly one UV pair per vertex.
void ConvertMeshGeometryToC4D(const kestrune::Model3DGeometry& model, std::vector<Vector>& points,
                              std::vector<CPolygon>& polygons, std::vector<Vector>& uvs);

// A new polygon object owned by the caller, with a UVW tag when there is one UV per
// point; null without points or polygons, with a polygon naming a point that does not
// exist, or when out of memory.
PolygonObject* CreatePolygonMeshObject(const std::vector<Vector>& points, const std::vector<CPolygon>& polygons,
                                       const std::vector<Vector>& uvs);

} // namespace cinema
