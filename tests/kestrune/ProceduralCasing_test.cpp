/*
 * Checks the atlas layout and the box mesh of a projector body against fixed numbers. Bodies are
 * given in metres, while the expected rectangles are written in centimetres with 2 cm margins and
 * gaps. The mesh test takes its expected UVs from the same layout function, so a wrong layout
 * shows up in the layout test and not in the mesh one. A body with an unusable dimension must give
 * an all-zero layout and an empty mesh.
 */
#include "ProceduralCasing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrune {
namespace {

// Takes the edges and the atlas size in centimetres and compares them as fractions: a left edge at
// 2 cm in a 206 cm atlas must give uMin = 2 / 206.
void ExpectRect(const ProceduralCasingRect& r, double x0, double y0, double x1, double y1, double aw, double ah) {
  EXPECT_DOUBLE_EQ(r.uMin, x0 / aw);
  EXPECT_DOUBLE_EQ(r.vMin, y0 / ah);
  EXPECT_DOUBLE_EQ(r.uMax, x1 / aw);
  EXPECT_DOUBLE_EQ(r.vMax, y1 / ah);
}

TEST(ProceduralCasing, LaysOutTheAtlas) {
  // Two columns by three rows: the width is 2 + 100 + 2 + 100 + 2 = 206 cm and the height 2 + 3 *
  // (100 + 2) = 308 cm.
  const ProceduralCasingLayout cube = LayoutProceduralCasing({1.0, 1.0, 1.0, 0.0, 0.0});
  EXPECT_DOUBLE_EQ(cube.atlasWidth, 2.06);
  EXPECT_DOUBLE_EQ(cube.atlasHeight, 3.08);
  ExpectRect(cube.front, 2, 2, 102, 102, 206, 308);
  ExpectRect(cube.back, 2, 104, 102, 204, 206, 308);
  ExpectRect(cube.right, 104, 2, 204, 102, 206, 308);
  ExpectRect(cube.left, 104, 104, 204, 204, 206, 308);
  ExpectRect(cube.top, 2, 206, 102, 306, 206, 308);
  ExpectRect(cube.bottom, 104, 206, 204, 306, 206, 308);

  // Deeper than wide: the sides set the atlas width, the bottom ends short.
  const ProceduralCasingLayout deep = LayoutProceduralCasing({0.4, 0.3, 0.9, 0.0, 0.0});
  // The second column starts at 2 + 40 + 2 = 44 cm and the 90 cm depth takes it to 134, so 136
  // with the margin. The bottom is only 40 cm wide and ends at 84.
  EXPECT_DOUBLE_EQ(deep.atlasWidth, 1.36);
  EXPECT_DOUBLE_EQ(deep.atlasHeight, 1.58);
  ExpectRect(deep.right, 44, 2, 134, 32, 136, 158);
  ExpectRect(deep.bottom, 44, 66, 84, 156, 136, 158);
}

TEST(ProceduralCasing, InvalidBodiesGiveNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ProceduralProjectorBody bodies[] = {
      {0.0, 1.0, 1.0, 0, 0}, {1.0, -1.0, 1.0, 0, 0}, {1.0, 1.0, inf, 0, 0}, {nan, 1.0, 1.0, 0, 0}, {1.0, 1.0, -0.0, 0, 0},
  };
  for (const ProceduralProjectorBody& body : bodies) {
    const ProceduralCasingLayout layout = LayoutProceduralCasing(body);
    const double* values = &layout.atlasWidth;
    // 26 doubles are the two atlas sizes plus six rectangles of four edges; a new field in either
    // struct changes this count.
    for (int i = 0; i < 26; ++i) EXPECT_EQ(values[i], 0.0) << i;
    const Model3DGeometry geometry = BuildProceduralCasingGeometry(body);
    EXPECT_TRUE(geometry.vertices.empty());
    EXPECT_TRUE(geometry.uvs.empty());
    EXPECT_TRUE(geometry.faces.empty());
  }
}

TEST(ProceduralCasing, BuildsAnOutwardBoxWithAtlasUvs) {
  const ProceduralProjectorBody body{0.6, 0.2, 0.5, 0.0, 0.0};
  const Model3DGeometry g = BuildProceduralCasingGeometry(body);
  // The box has eight corners, but each is repeated for the three faces that meet there, because
  // its UV differs from face to face.
  ASSERT_EQ(g.vertices.size(), 24u);
  ASSERT_EQ(g.uvs.size(), 24u);
  ASSERT_EQ(g.faces.size(), 6u);
  EXPECT_TRUE(g.faceMaterials.empty());
  EXPECT_TRUE(g.materialNames.empty());
  EXPECT_FALSE(g.hasBoxOrigin);
  EXPECT_FALSE(g.hasDirection);
  EXPECT_FALSE(g.isProcedural);
  EXPECT_EQ(g.procedural, ProceduralModel3D{});

  // Face 0 is the front, down its left edge first.
  const ProceduralCasingLayout layout = LayoutProceduralCasing(body);
  const Vector3D front[4] = {{-0.3, 0.1, 0}, {-0.3, -0.1, 0}, {0.3, -0.1, 0}, {0.3, 0.1, 0}};
  const std::pair<double, double> frontUv[4] = {{layout.front.uMin, layout.front.vMin},
                                                {layout.front.uMin, layout.front.vMax},
                                                {layout.front.uMax, layout.front.vMax},
                                                {layout.front.uMax, layout.front.vMin}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(g.vertices[i] == front[i]) << i;
    EXPECT_EQ(g.uvs[i], frontUv[i]) << i;
  }

  // The front lies at z = 0 and the body reaches back to z = -0.5, hence a centre at half the
  // depth.
  const Vector3D centre(0.0, 0.0, -0.25);
  const ProceduralCasingRect rects[6] = {layout.front, layout.back, layout.right,
                                         layout.left,  layout.top,  layout.bottom};
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    const Model3DFace& face = g.faces[f];
    EXPECT_EQ(face.a, 4 * f);
    EXPECT_EQ(face.b, 4 * f + 1);
    EXPECT_EQ(face.c, 4 * f + 2);
    EXPECT_EQ(face.d, 4 * f + 3);
    const Vector3D& v0 = g.vertices[face.a];
    const Vector3D& v1 = g.vertices[face.b];
    const Vector3D& v2 = g.vertices[face.c];
    // For the front, (0, -0.2, 0) x (0.6, 0, 0) = (0, 0, 0.12), which points along +z, away from
    // the centre.
    const Vector3D normal = (v1 - v0).Cross(v2 - v1);
    const Vector3D mid = (v0 + v2) * 0.5;
    EXPECT_GT(normal.Dot(mid - centre), 0.0) << "counter-clockwise from outside";
    // The first vertex is the face's top-left seen from outside: the UV's
    // top edge (smaller v) is the face's upper edge for the four sides.
    EXPECT_EQ(g.uvs[face.a], std::make_pair(rects[f].uMin, rects[f].vMin));
    EXPECT_EQ(g.uvs[face.c], std::make_pair(rects[f].uMax, rects[f].vMax));
    // Top and bottom are level, so their vertices share one y and this test can't apply.
    if (f < 4) {
      EXPECT_GT(v0.y, v1.y);
    }
  }

  // The lens offsets do not touch the mesh.
  const Model3DGeometry shifted = BuildProceduralCasingGeometry({0.6, 0.2, 0.5, 0.1, -0.05});
  for (std::size_t i = 0; i < 24; ++i) {
    EXPECT_TRUE(shifted.vertices[i] == g.vertices[i]);
    EXPECT_EQ(shifted.uvs[i], g.uvs[i]);
  }
}

}  // namespace
}  // namespace kestrune
