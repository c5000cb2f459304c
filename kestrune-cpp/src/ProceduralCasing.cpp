/*
 * Lays out the six faces of a box-shaped casing in one texture atlas and builds the matching mesh.
 * The layout is worked out once in centimetres, then divided by the atlas size to give the UV
 * rectangles the mesh uses. The face order front, back, right, left, top, bottom is shared by the
 * tables here and must change in all of them together.
 */
#include "ProceduralCasing.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

bool IsValidProceduralBody(const ProceduralProjectorBody& body) {
  // NaN fails both tests; infinity passes the comparison and is stopped by isfinite.
  const auto valid = [](double v) { return std::isfinite(v) && v > 0.0; };
  return valid(body.width) && valid(body.height) && valid(body.depth);
}

ProceduralCasingAtlasCm LayoutProceduralCasingCm(const ProceduralProjectorBody& body) {
  ProceduralCasingAtlasCm atlas;
  // The zero width of this empty atlas is what LayoutProceduralCasing tests to recognise an
  // invalid body.
  if (!IsValidProceduralBody(body)) return atlas;
  const double w = body.width * 100.0;
  const double h = body.height * 100.0;
  const double d = body.depth * 100.0;
  // 2 cm margins and gaps: front and back in the first column, the sides in
  // the second, top and bottom in a row below.
  atlas.width = w + std::max(w, d) + 6.0;
  // For a body of 40 x 15 x 30 cm the atlas is 40 + 40 + 6 = 86 wide and 30 + 30 + 8 = 68 high.
  // The second column holds both the sides, d wide, and the bottom, w wide, hence the larger of
  // the two in the width.
  atlas.height = 2.0 * h + d + 8.0;
  const double rects[6][4] = {
      {2.0, 2.0, w + 2.0, h + 2.0},                              // front
      {2.0, h + 4.0, w + 2.0, 2.0 * h + 4.0},                    // back
      {w + 4.0, 2.0, w + 4.0 + d, h + 2.0},                      // right
      {w + 4.0, h + 4.0, w + 4.0 + d, 2.0 * h + 4.0},            // left
      {2.0, 2.0 * h + 6.0, w + 2.0, 2.0 * h + 6.0 + d},          // top
      {w + 4.0, 2.0 * h + 6.0, 2.0 * w + 4.0, 2.0 * h + 6.0 + d} // bottom
  };
  std::copy(&rects[0][0], &rects[0][0] + 24, &atlas.faces[0][0]);
  return atlas;
}

ProceduralCasingLayout LayoutProceduralCasing(const ProceduralProjectorBody& body) {
  ProceduralCasingLayout layout;
  const ProceduralCasingAtlasCm atlas = LayoutProceduralCasingCm(body);
  if (atlas.width <= 0.0) return layout;
  layout.atlasWidth = atlas.width / 100.0;
  layout.atlasHeight = atlas.height / 100.0;
  // Listed in the order of the atlas rows, since the loop pairs them by index.
  ProceduralCasingRect* rects[6] = {&layout.front, &layout.back, &layout.right,
                                    &layout.left,  &layout.top,  &layout.bottom};
  for (int i = 0; i < 6; ++i) {
    *rects[i] = {atlas.faces[i][0] / atlas.width, atlas.faces[i][1] / atlas.height,
                 atlas.faces[i][2] / atlas.width, atlas.faces[i][3] / atlas.height};
  }
  return layout;
}

Model3DGeometry BuildProceduralCasingGeometry(const ProceduralProjectorBody& body) {
  Model3DGeometry geometry;
  if (!IsValidProceduralBody(body)) return geometry;
  const ProceduralCasingLayout layout = LayoutProceduralCasing(body);
  const double hx = body.width / 2.0;
  const double hy = body.height / 2.0;
  const double z = -body.depth;
  // Corners c0..c3 of each face, clockwise as seen from outside, c0 at the
  // face's top-left.
  const Vector3D corners[6][4] = {
      {{-hx, hy, 0.0}, {hx, hy, 0.0}, {hx, -hy, 0.0}, {-hx, -hy, 0.0}},  // front
      {{hx, hy, z}, {-hx, hy, z}, {-hx, -hy, z}, {hx, -hy, z}},          // back
      {{hx, hy, 0.0}, {hx, hy, z}, {hx, -hy, z}, {hx, -hy, 0.0}},        // right
      {{-hx, hy, z}, {-hx, hy, 0.0}, {-hx, -hy, 0.0}, {-hx, -hy, z}},    // left
      {{-hx, hy, z}, {hx, hy, z}, {hx, hy, 0.0}, {-hx, hy, 0.0}},        // top
      {{hx, -hy, z}, {-hx, -hy, z}, {-hx, -hy, 0.0}, {hx, -hy, 0.0}},    // bottom
  };
  // Must follow the row order of the corners above, or a face would show another face's picture.
  const ProceduralCasingRect rects[6] = {layout.front, layout.back, layout.right,
                                         layout.left,  layout.top,  layout.bottom};
  geometry.vertices.reserve(24);
  geometry.uvs.reserve(24);
  geometry.faces.reserve(6);
  for (int f = 0; f < 6; ++f) {
    // Each face gets four vertices of its own: a box corner belongs to three faces and needs a
    // different UV in each.
    const auto n = static_cast<std::int32_t>(geometry.vertices.size());
    const ProceduralCasingRect& r = rects[f];
    // Counter-clockwise from outside, down the left edge first; v grows
    // downwards in the atlas image.
    geometry.vertices.push_back(corners[f][0]);
    // Corner c3 is the face's bottom-left and pairs with (uMin, vMax) below; positions and UVs
    // must be pushed in the same order.
    geometry.vertices.push_back(corners[f][3]);
    geometry.vertices.push_back(corners[f][2]);
    geometry.vertices.push_back(corners[f][1]);
    geometry.uvs.emplace_back(r.uMin, r.vMin);
    geometry.uvs.emplace_back(r.uMin, r.vMax);
    geometry.uvs.emplace_back(r.uMax, r.vMax);
    geometry.uvs.emplace_back(r.uMax, r.vMin);
    geometry.faces.push_back({n, n + 1, n + 2, n + 3});
  }
  return geometry;
}

}  // namespace kestrune
