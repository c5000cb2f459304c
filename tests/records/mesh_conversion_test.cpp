// Database meshes as host polygon objects: metres to centimetres, the mirrored z axis
// with its reversed winding, UVs only with one pair per vertex, and no object from a
// mesh that cannot make one.
#include "records/mesh_conversion.h"

#include "ground/host_ptr.h"

#include "Model3DGeometry.h"
#include "ProceduralCasing.h"
#include "ProjectorDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using namespace cinema;

using PolyPtr = HostPtr<PolygonObject, BaseObject>;

// Two faces over four vertices: a quad and a triangle.
kestrune::Model3DGeometry Sample() {
  // Carries no UVs, so a test that wants them adds its own. Tests below hard-code its size, four
  // points and two polygons, and the corner order of both faces.
  kestrune::Model3DGeometry m;
  m.vertices = {{1, 2, 3}, {0, 0, 0}, {-0.5, 0.25, -0.125}, {0.01, 0, 1}};
  m.faces = {{0, 1, 2, 3}, {0, 1, 2, -1}};
  m.faceMaterials = {1, 0};
  return m;
}

TEST(MeshConversionTest, PointsBecomeCentimetresWithZMirrored) {
  std::vector<Vector> points, uvs;
  std::vector<CPolygon> polygons;
  ConvertMeshGeometryToC4D(Sample(), points, polygons, uvs);
  // Each coordinate is multiplied by 100 and z also changes sign: (-0.5, 0.25, -0.125) becomes
  // (-50, 25, 12.5).
  const Vector expected[] = {{100, 200, -300}, {0, 0, 0}, {-50, 25, 12.5}, {1, 0, -100}};
  // A fatal check, because the loop below indexes expected by the size of points.
  ASSERT_EQ(points.size(), std::size(expected));
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].x, expected[i].x, 1e-12) << i;
    EXPECT_NEAR(points[i].y, expected[i].y, 1e-12) << i;
    EXPECT_NEAR(points[i].z, expected[i].z, 1e-12) << i;
  }
}

TEST(MeshConversionTest, FacesKeepTheirIndexWithTheWindingReversed) {
  struct Case {
    kestrune::Model3DFace face;
    CPolygon polygon;
  };
  // Mirroring one axis turns every face inside out, so the corner order is reversed to keep the
  // front side in front. Corner a stays first. A polygon whose c and d are equal counts as a
  // triangle, so the triangle's old b fills both: (3, 2, 1, -7) becomes (3, 1, 2, 2).
  const Case cases[] = {
      {{0, 1, 2, 3}, CPolygon(0, 3, 2, 1)},   // quad (a, b, c, d) -> (a, d, c, b)
      {{0, 1, 2, -1}, CPolygon(0, 2, 1, 1)},  // triangle (a, b, c) -> (a, c, b, b)
      {{3, 2, 1, -7}, CPolygon(3, 1, 2, 2)},  // any negative d marks a triangle
      {{2, 3, 0, 1}, CPolygon(2, 1, 0, 3)},
  };
  // Only the faces are replaced. The four vertices stay, so the indices 0 to 3 used in the cases
  // remain valid.
  kestrune::Model3DGeometry m = Sample();
  m.faces.clear();
  for (const Case& c : cases) m.faces.push_back(c.face);
  std::vector<Vector> points, uvs;
  std::vector<CPolygon> polygons;
  ConvertMeshGeometryToC4D(m, points, polygons, uvs);
  ASSERT_EQ(polygons.size(), std::size(cases));
  for (size_t i = 0; i < polygons.size(); ++i) {
    EXPECT_EQ(polygons[i], cases[i].polygon) << "face " << i;
    EXPECT_EQ(polygons[i].IsTriangle(), cases[i].face.d < 0) << "face " << i;
  }
}

TEST(MeshConversionTest, UvsOnlyWithOnePairPerVertex) {
  struct Case {
    size_t pairs;
    bool kept;
  };
  // One pair too few or too many drops the whole set; nothing is padded or cut to fit.
  const Case cases[] = {{4, true}, {3, false}, {5, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pairs) + " UV pairs for 4 vertices");
    kestrune::Model3DGeometry m = Sample();
    // Each pair differs from the others, so a swapped corner shows up: pair 1 is (0.25, 0.75) and
    // pair 3 is (0.75, 0.25). Quarters are exact in binary, which allows the exact comparisons
    // below.
    for (size_t i = 0; i < c.pairs; ++i) m.uvs.push_back({0.25 * double(i), 1.0 - 0.25 * double(i)});
    // Outputs start full: the call replaces what they held.
    std::vector<Vector> points(9), uvs(9);
    std::vector<CPolygon> polygons(9);
    ConvertMeshGeometryToC4D(m, points, polygons, uvs);
    EXPECT_EQ(points.size(), 4u);
    EXPECT_EQ(polygons.size(), 2u);
    // An empty uvs is also how the object builder learns that no UVW tag is wanted.
    ASSERT_EQ(uvs.size(), c.kept ? 4u : 0u);
    for (size_t i = 0; i < uvs.size(); ++i) EXPECT_EQ(uvs[i], Vector(0.25 * double(i), 1.0 - 0.25 * double(i), 0));

    PolyPtr op(CreatePolygonMeshObject(points, polygons, uvs));
    ASSERT_NE(op, nullptr);
    // A missing tag stays null through the cast, so the check below covers both outcomes.
    auto* uvw = dynamic_cast<UVWTag*>(op->GetTag(Tuvw));
    ASSERT_EQ(uvw != nullptr, c.kept);
    if (!uvw) continue;
    // The tag holds one entry per polygon, not per point.
    ASSERT_EQ(uvw->GetDataCount(), 2);
    // Polygon 0 is (0, 3, 2, 1): its corners take the UVs of those points.
    const UVWStruct q = uvw->GetSlow(0);
    EXPECT_EQ(q.a, uvs[0]);
    EXPECT_EQ(q.b, uvs[3]);
    EXPECT_EQ(q.c, uvs[2]);
    EXPECT_EQ(q.d, uvs[1]);
    const UVWStruct t = uvw->GetSlow(1);
    // Polygon 1 is (0, 2, 1, 1), so its repeated last corner must repeat the UV of point 1 as
    // well.
    EXPECT_EQ(t.c, uvs[1]);
    EXPECT_EQ(t.d, uvs[1]);
  }
}

TEST(MeshConversionTest, PolygonObjectCopiesPointsAndPolygons) {
  std::vector<Vector> points, uvs;
  std::vector<CPolygon> polygons;
  ConvertMeshGeometryToC4D(Sample(), points, polygons, uvs);
  PolyPtr op(CreatePolygonMeshObject(points, polygons, uvs));
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetType(), Opolygon);
  ASSERT_EQ(op->GetPointCount(), 4);
  ASSERT_EQ(op->GetPolygonCount(), 2);
  EXPECT_EQ(op->GetPointR()[0], Vector(100, 200, -300));
  EXPECT_EQ(op->GetPolygonR()[0], CPolygon(0, 3, 2, 1));
  EXPECT_EQ(op->GetPolygonR()[1], CPolygon(0, 2, 1, 1));
  // The sample has no UVs, so the object must carry no tag of any kind.
  EXPECT_EQ(op->GetFirstTag(), nullptr);
}

TEST(MeshConversionTest, NoObjectFromAMeshThatCannotMakeOne) {
  const std::vector<Vector> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    const char* what;
    std::vector<Vector> points;
    std::vector<CPolygon> polygons;
  };
  // With three points the valid corners are 0 to 2, so 3 is the first index past the end. The
  // negative corner sits in the second polygon, behind a good one, so checking only the first
  // polygon would not be enough.
  const Case cases[] = {
      {"no points", {}, {CPolygon(0, 1, 2)}},
      {"no polygons", pts, {}},
      {"a corner past the last point", pts, {CPolygon(0, 1, 3)}},
      {"a negative corner", pts, {CPolygon(0, 1, 2), CPolygon(-1, 1, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CreatePolygonMeshObject(c.points, c.polygons, {}), nullptr);
  }
}

TEST(MeshConversionTest, ProceduralCasingBecomesATexturedPolygonObject) {
  kestrune::ProceduralProjectorBody body;
  body.width = 0.8;
  body.height = 0.4;
  body.depth = 1.1;
  const kestrune::Model3DGeometry casing = kestrune::BuildProceduralCasingGeometry(body);
  std::vector<Vector> points, uvs;
  std::vector<CPolygon> polygons;
  ConvertMeshGeometryToC4D(casing, points, polygons, uvs);
  PolyPtr op(CreatePolygonMeshObject(points, polygons, uvs));
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetPointCount(), Int32(casing.vertices.size()));
  EXPECT_EQ(op->GetPolygonCount(), Int32(casing.faces.size()));
  // The tag exists only when there is one UV pair per vertex, so this also holds the casing
  // builder to that rule.
  EXPECT_NE(op->GetTag(Tuvw), nullptr);
  // The front face sits at z = 0 and the casing runs back to -depth: +z in the host.
  double minZ = 1e9, maxZ = -1e9;
  for (const Vector& p : points) {
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
  }
  EXPECT_NEAR(minZ, 0.0, 1e-9);
  EXPECT_NEAR(maxZ, 110.0, 1e-9);

  // An invalid body gives the empty geometry, and no object.
  body.depth = 0;
  // The vectors are still full from the first conversion, so finding points empty also proves that
  // an empty mesh clears old output.
  ConvertMeshGeometryToC4D(kestrune::BuildProceduralCasingGeometry(body), points, polygons, uvs);
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(CreatePolygonMeshObject(points, polygons, uvs), nullptr);
}

TEST(MeshConversionTest, CatalogueModelsBecomePolygonObjects) {
  kestrune::ProjectorDatabase db(std::filesystem::path(BW_DEV_DB_DIR) / "projectors.db");
  ASSERT_TRUE(db.Load());
  for (const char* name : {"body_aur_l12", "body_aur_l20", "lens_aur_zoom"}) {
    SCOPED_TRACE(name);
    const kestrune::Model3DGeometry* model = db.GetModel3DGeometry(name);
    ASSERT_NE(model, nullptr);
    std::vector<Vector> points, uvs;
    std::vector<CPolygon> polygons;
    ConvertMeshGeometryToC4D(*model, points, polygons, uvs);
    PolyPtr op(CreatePolygonMeshObject(points, polygons, uvs));
    ASSERT_NE(op, nullptr);
    // Both counts are fatal checks because the loops below read the object's arrays by the model's
    // indices.
    ASSERT_EQ(op->GetPointCount(), Int32(model->vertices.size()));
    ASSERT_EQ(op->GetPolygonCount(), Int32(model->faces.size()));
    for (size_t i = 0; i < model->vertices.size(); ++i) {
      const auto& v = model->vertices[i];
      EXPECT_NEAR(op->GetPointR()[i].x, 100 * v.x, 1e-9);
      EXPECT_NEAR(op->GetPointR()[i].z, -100 * v.z, 1e-9);
    }
    // Face i stays polygon i, so per-face material indices still name the right polygons.
    for (size_t i = 0; i < model->faces.size(); ++i) EXPECT_EQ(op->GetPolygonR()[i].a, model->faces[i].a);
    // The expectation comes from the model itself, so a catalogue entry without a full set of UVs
    // passes as long as it gets no tag.
    EXPECT_EQ(op->GetTag(Tuvw) != nullptr, model->uvs.size() == model->vertices.size());
  }
}

} // namespace
