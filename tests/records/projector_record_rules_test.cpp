// Rules the catalogue records follow in the host: faces naming missing points, commercial
// throw-ratio ranges, stored shift travel, and where a catalogue lens's nodes put the
// beam (the quarter turn of the node positions).
#include "plugin_fixture.h"

#include "settings/projector_params.h"
#include "records/projector_record_cache.h"

#include "Model3DGeometry.h"
#include "ProjectorDatabase.h"

#include <cmath>
#include <limits>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

TEST(RecordRules, FacesNamingMissingPointsAreDroppedAndZonesRenumbered) {
  const std::vector<Vector> points(4);
  const struct {
    const char* what;
    std::vector<CPolygon> polygons;
    std::vector<std::vector<Int32>> zoneFaces;
    size_t keptPolygons;
    std::vector<std::vector<Int32>> wantZones;
  } cases[] = {
      {"all good", {CPolygon(0, 1, 2), CPolygon(0, 2, 3)}, {{0}, {1}}, 2, {{0}, {1}}},
      {"the first face names point 9", {CPolygon(0, 1, 9), CPolygon(0, 2, 3), CPolygon(1, 2, 3)}, {{0, 2}, {1}}, 2,
       {{1}, {0}}},
      {"a negative index in the fourth corner", {CPolygon(0, 1, 2, -1), CPolygon(0, 1, 2)}, {{0}, {1}}, 1, {{0}}},
      {"every face bad", {CPolygon(7, 8, 9)}, {{0}}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CPolygon> polygons = c.polygons;
    std::vector<MeshMaterialZone> zones;
    for (size_t i = 0; i < c.zoneFaces.size(); ++i) {
      MeshMaterialZone z;
      z.slot = Int32(i);
      z.faces = c.zoneFaces[i];
      zones.push_back(z);
    }
    DropFacesWithMissingPoints(points, polygons, &zones);
    EXPECT_EQ(polygons.size(), c.keptPolygons);
    ASSERT_EQ(zones.size(), c.wantZones.size());
    for (size_t i = 0; i < zones.size(); ++i) EXPECT_EQ(zones[i].faces, c.wantZones[i]);
  }
}

TEST(RecordRules, CommercialThrowRatioRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double a, b;
    bool known;
    double lower, upper;
  } cases[] = {
      {0.75, 0.93, true, 0.75, 0.93},
      {2.0, 1.5, true, 1.5, 2.0},
      {0.0, 0.0, false, 0.0, 0.0},  // known only through its formulas
      {0.0, 1.2, true, 1.2, 1.2},
      {-1.0, nan, false, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    double lower = -5, upper = -5;
    EXPECT_EQ(CommercialThrowRatioRange(c.a, c.b, lower, upper), c.known) << c.a << " " << c.b;
    EXPECT_DOUBLE_EQ(lower, c.lower);
    EXPECT_DOUBLE_EQ(upper, c.upper);
  }
}

TEST(RecordRules, StoredShiftTravelOneThreshold) {
  const struct {
    double stored, travel;
  } cases[] = {{0.5, 0.5}, {5.0, 5.0}, {10.0, 10.0}, {10.5, 0.105}, {60.0, 0.6}, {-2.0, 0.0},
               {std::numeric_limits<double>::quiet_NaN(), 0.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ShiftTravelFromStored(c.stored), c.travel) << c.stored;
}

TEST(RecordRules, CatalogueLensNodesTurnAQuarterAboutTheVertical) {
  hosttest::EchoConsole(false);
  detail::SetDevelopmentCandidates({fs::path(BW_DEV_DB_DIR) / "projectors.db"});
  detail::ResetSharedDatabase();
  SetPluginRootPath({});
  BaseContainer bc;
  bc.SetInt32(PROJ_SOURCE_MODE, 0);
  bc.SetInt32(PROJ_MODEL_ID, 1);
  bc.SetInt32(PROJ_LENS_ID, 1);
  DbRuntimeData r;
  ASSERT_TRUE(LoadDbRuntimeData(&bc, r));
  // The zoom lens's mesh runs from its mount at z = 0 forward to its glass at z = 0.16 m;
  // its nodes are written a quarter turn from the mesh: BoxOrigin at (0.16, 0, 0), the
  // direction node at (1.16, 0, 0). Node points turn by T(p) = (100 (p.x c - p.z), 100 p.y,
  // -100 (p.z c + p.x)), c = cos 90 degrees: BoxOrigin to (~0, 0, -16), on the glass of the
  // mesh (whose points only get z mirrored), and the beam leaves along -z, away from the body.
  ASSERT_TRUE(r.hasBoxOrigin);
  ASSERT_TRUE(r.hasLensDirection);
  constexpr double c = 6.123233995736766e-17;
  EXPECT_NEAR(r.boxOriginOffset.x, -16.0 * c, 1e-20);
  EXPECT_NEAR(r.boxOriginOffset.y, 0.0, 1e-12);
  EXPECT_NEAR(r.boxOriginOffset.z, 16.0, 1e-12);
  EXPECT_NEAR(r.lensDirection.x, c, 1e-20);
  EXPECT_NEAR(r.lensDirection.y, 0.0, 1e-12);
  EXPECT_NEAR(r.lensDirection.z, -1.0, 1e-12);
  double minX, maxX, minY, maxY, minZ, maxZ;
  ASSERT_TRUE(ComputeMeshBounds(r.lensPoints, minX, maxX, minY, maxY, minZ, maxZ));
  EXPECT_NEAR(minZ, -16.0, 1e-9);
  EXPECT_NEAR(maxZ, 0.0, 1e-9);
  // The body lies behind the mount, on the far side from the beam.
  ASSERT_TRUE(ComputeMeshBounds(r.bodyPoints, minX, maxX, minY, maxY, minZ, maxZ));
  EXPECT_NEAR(minZ, 0.0, 1e-9);
  EXPECT_GT(maxZ, 40.0);
  detail::SetDevelopmentCandidates({});
  detail::ResetSharedDatabase();
}

} // namespace
