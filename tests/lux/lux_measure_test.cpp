// Lux at points of a scene: the illuminance model's figures per projector, with and
// without the occlusion test, ray casts from the view, and the panel's lines.
#include "lux_fixture.h"

#include "host_testing_render.h"
#include "test_meshes.h"

#include <cinema/polygon.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace luxtest {
namespace {

class LuxMeasureTest : public LuxTest {};

SelectionTag* AddDiapo(PolygonObject* op) {
  auto* tag = SelectionTag::Alloc(Tpolygonselection);
  tag->SetName(String("diapo"));
  tag->GetWritableBaseSelect()->Select(0);
  op->InsertTag(tag);
  return tag;
}

TEST_F(LuxMeasureTest, MeasureAtGivesTheModelsFiguresAndLeavesOutBlockedLight) {
  LitWall();
  const Vector centre(0, 0, 600);
  const kestrune::LuxMeasurement model = ModelLux(doc.get(), centre);
  ASSERT_EQ(model.contributions.size(), 1u);
  // The model itself: 1000 lm over a 3 m x 1.6875 m picture (16:9) at the wall.
  EXPECT_NEAR(model.totalLux, 1000.0 / (3.0 * 3.0 * 9.0 / 16.0), 2.0);

  LuxSceneMeasure m;
  m.MeasureAt(doc.get(), centre, true, nullptr);
  ASSERT_EQ(m.Rows().size(), 1u);
  EXPECT_EQ(m.Rows()[0].name, "Projector");
  EXPECT_DOUBLE_EQ(m.Rows()[0].lux, model.contributions[0].lux);
  EXPECT_DOUBLE_EQ(m.TotalLux(), model.totalLux);
  EXPECT_NEAR(m.Rows()[0].distance, model.contributions[0].distance * 100.0, 1e-9);
  // 1920 pixels over the picture's 3 m at the wall.
  EXPECT_NEAR(m.Rows()[0].pixelPitch, 3000.0 / 1920.0, 0.02);

  // A panel between lens and wall, and the ways it may let the light through.
  PolygonObject* panel = AddQuad(doc.get(), "Panel", Vector(-50, -50, 300), Vector(-50, 50, 300), Vector(50, 50, 300),
                                 Vector(50, -50, 300));
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool occlusion;
    size_t rows;
  } cases[] = {
      {"a panel in the beam blocks it", [] {}, true, 0},
      {"without the test it is counted", [] {}, false, 1},
      {"a panel hidden in the editor lets it through", [&] { panel->SetEditorMode(MODE_OFF); }, true, 1},
      {"shown again it blocks", [&] { panel->SetEditorMode(MODE_UNDEF); }, true, 0},
      {"slide polygons let light through", [&] { AddDiapo(panel); }, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    LuxSceneMeasure fresh;
    fresh.MeasureAt(doc.get(), centre, c.occlusion, nullptr);
    EXPECT_EQ(fresh.Rows().size(), c.rows);
    EXPECT_DOUBLE_EQ(fresh.TotalLux(), c.rows ? model.totalLux : 0.0);
  }
}

TEST_F(LuxMeasureTest, SegmentsAreNotBlockedByTheirEnds) {
  LitWall();
  LuxSceneMeasure m;
  EXPECT_FALSE(m.IsOccluded(doc.get(), Vector(0, 0, 0), Vector(0, 0, 600), nullptr, nullptr))
      << "the wall at the point does not block";
  EXPECT_TRUE(m.IsOccluded(doc.get(), Vector(0, 0, 0), Vector(0, 0, 700), nullptr, nullptr));
  EXPECT_FALSE(m.IsOccluded(doc.get(), Vector(0, 0, 0), Vector(0, 0, 1e-7), nullptr, nullptr)) << "too short to block";
  EXPECT_FALSE(m.IsOccluded(doc.get(), Vector(0, 0, 0), Vector(0, 0, 700), wall, nullptr)) << "the wall is excluded";
  EXPECT_FALSE(m.IsOccluded(nullptr, Vector(0, 0, 0), Vector(0, 0, 700), nullptr, nullptr));
  // The wall 6 m from the lens stops the way to a point kilometres past it: what the lens's
  // mount spares is a few cm, however long the way.
  for (const double far : {1e3, 1e5, 1e6, 1e8}) {
    SCOPED_TRACE(far);
    EXPECT_TRUE(m.IsOccluded(doc.get(), Vector(0, 0, 0), Vector(0, 0, far), nullptr, nullptr));
    const LuxSceneRayHit hit = m.LightBlocker(doc.get(), Vector(0, 0, 0), Vector(0, 0, far), nullptr, 1.0, nullptr);
    EXPECT_TRUE(hit.hit && hit.object == wall);
    EXPECT_NEAR(hit.distance, 600.0, 0.01);
  }
  // Nor does the surface the point lies on spare more than a face's band, 0.1 % of the
  // way at most: the wall 10 cm before a point stops the light of a lens kilometres off,
  // a wall half a centimetre before it is the surface the point lies on.
  struct Row {
    double far, gapCm;
    bool blocked;
  };
  const Row rows[] = {{1e3, 10.0, true}, {1e5, 10.0, true},  {1e6, 10.0, true},
                      {1e3, 0.5, false}, {1e5, 0.5, false}, {1e6, 0.5, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.far) + " cm off, the wall " + std::to_string(r.gapCm) + " cm before the point");
    const Vector lens(300, 300, 600.0 - r.far), point(300, 300, 600.0 + r.gapCm);
    EXPECT_EQ(m.IsOccluded(doc.get(), lens, point, nullptr, nullptr), r.blocked);
    EXPECT_EQ(m.Blocker(doc.get(), lens, point, nullptr, nullptr).object, r.blocked ? wall : nullptr);
  }
}

TEST_F(LuxMeasureTest, RaysSkipExcludedAndHiddenObjects) {
  LitWall();
  LuxSceneMeasure m;
  const Vector from(200, 0, 300), along(0, 0, 1);
  LuxSceneRayHit hit = m.CastRay(doc.get(), from, along, false, nullptr);
  ASSERT_TRUE(hit.hit);
  EXPECT_NEAR(hit.point.z, 600.0, 1e-6);
  EXPECT_NEAR(hit.distance, 300.0, 1e-6);
  EXPECT_FALSE(m.CastRay(doc.get(), from, along, false, wall).hit);
  // Under a hidden parent, a child that inherits is hidden too.
  BaseObject* group = BaseObject::Alloc(Onull);
  doc->InsertObject(group, nullptr, nullptr);
  wall->Remove();
  doc->InsertObject(wall, group, nullptr);
  group->SetEditorMode(MODE_OFF);
  EXPECT_FALSE(m.CastRay(doc.get(), from, along, false, nullptr).hit);
  wall->SetEditorMode(MODE_ON);
  EXPECT_TRUE(m.CastRay(doc.get(), from, along, false, nullptr).hit) << "unless it is shown itself";
  EXPECT_FALSE(m.CastRay(nullptr, from, along, false, nullptr).hit);
}

// Faces lying on one another are met as the mesh first in the document, whichever is
// nearer: a quad bent 10 cm out of its plane and its copy wound the other way (so cut
// along the other diagonal, up to 5 cm off it), and two sheets 0.001 cm apart; sheets
// 0.01 cm apart are two surfaces.
TEST_F(LuxMeasureTest, LightRaysMeetFacesLyingOnOneAnotherAsTheFirstInTheDocument) {
  struct Row {
    const char* first;
    double sheetGapCm;  // the later sheet this much nearer the lens
    const char* sheetMet;
  };
  const Row rows[] = {{"Bent", 0.001, "Sheet"}, {"Bent copy", 0.01, "Sheet nearer"}};
  LuxSceneMeasure m;
  for (int k = 0; k < 2; ++k) {
    const Row& row = rows[k];
    SCOPED_TRACE(row.first);
    // Each row's meshes apart from the others', after them in the document.
    const Vector o(5000.0 + 10000.0 * k, 0, 0);
    const Vector a = o + Vector(0, 0, 1000), b = o + Vector(100, 0, 1000), c = o + Vector(100, 100, 1010),
                 d = o + Vector(0, 100, 1000);
    const bool originalFirst = std::string(row.first) == "Bent";
    if (originalFirst) AddQuad(doc.get(), "Bent", a, b, c, d);
    AddQuad(doc.get(), "Bent copy", d, c, b, a);
    if (!originalFirst) AddQuad(doc.get(), "Bent", a, b, c, d);
    const auto sheet = [&](const char* name, double z) {
      AddQuad(doc.get(), name, o + Vector(1000, 0, z), o + Vector(1100, 0, z), o + Vector(1100, 100, z),
              o + Vector(1000, 100, z));
    };
    sheet("Sheet", 2000);
    sheet("Sheet nearer", 2000 - row.sheetGapCm);
    for (const Vector& at : {Vector(25, 75, 0), Vector(75, 25, 0), Vector(50, 50, 0), Vector(90, 80, 0)}) {
      const LuxSceneRayHit hit = m.CastLightRay(doc.get(), o + at, Vector(0, 0, 1), nullptr);
      ASSERT_TRUE(hit.hit && hit.named);
      EXPECT_EQ(hit.named->GetName().ToStdString(), row.first) << at.x << ", " << at.y;
    }
    const LuxSceneRayHit met = m.CastLightRay(doc.get(), o + Vector(1050, 50, 0), Vector(0, 0, 1), nullptr);
    ASSERT_TRUE(met.hit && met.named);
    EXPECT_EQ(met.named->GetName().ToStdString(), row.sheetMet);
  }
}

TEST_F(LuxMeasureTest, ViewRaysStartOnTheViewPlaneOrFarBehindIt) {
  LitWall();
  LuxSceneMeasure m;
  hosttest::LookAt(bd, Vector(200, 0, 300), Vector(200, 0, 900));
  LuxSceneRayHit hit = m.CastViewRay(doc.get(), bd, 320, 180);
  ASSERT_TRUE(hit.hit);
  EXPECT_NEAR(hit.point.x, 200.0, 0.5);
  EXPECT_NEAR(hit.point.z, 600.0, 1e-6);
  // Past the wall, looking away from it: a perspective view does not see it...
  hosttest::LookAt(bd, Vector(200, 0, 650), Vector(200, 0, 900));
  EXPECT_FALSE(m.CastViewRay(doc.get(), bd, 320, 180).hit);
  // ...a parallel one does.
  hosttest::SetViewProjection(bd, VIEWPROJECTION::PARALLEL, 1.0);
  hit = m.CastViewRay(doc.get(), bd, 320, 180);
  ASSERT_TRUE(hit.hit);
  EXPECT_NEAR(hit.point.z, 600.0, 1e-6);
}

TEST_F(LuxMeasureTest, PanelLinesFollowTheRowsAndSwitches) {
  LitWall();
  // A second, brighter projector beside the first lights the same point.
  BaseObject* second = Custom();
  second->SetName(String("Second"));
  BaseContainer* bc = Bc(second);
  bc->SetInt32(PROJ_SOURCE_MODE, 1);
  bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
  bc->SetFloat(PROJ_REMEMBERED_WIDTH, 300);
  bc->SetFloat(PROJ_THROW_RATIO, 2);
  bc->SetFloat(PROJ_THROW_DISTANCE, 600);
  bc->SetFloat(PROJ_TR_MIN, 0.5);
  bc->SetFloat(PROJ_TR_MAX, 8);
  bc->SetFloat(PROJ_LUMENS, 2000);
  bc->SetInt32(PROJ_RES_X, 3840);
  bc->SetInt32(PROJ_RES_Y, 2160);
  second->SetRelPos(Vector(50, 0, 0));
  Evaluate();
  Evaluate();
  LuxSceneMeasure m;
  m.MeasureAt(doc.get(), Vector(0, 0, 600), true, nullptr);
  ASSERT_EQ(m.Rows().size(), 2u);
  EXPECT_EQ(m.Rows()[0].name, "Second") << "largest lux first";
  EXPECT_NEAR(m.Rows()[0].lux, 2.0 * m.Rows()[1].lux, 1e-6 * m.Rows()[1].lux);
  EXPECT_NEAR(m.Rows()[0].pixelPitch, 3000.0 / 3840.0, 0.02);
  // A projector of 1920 pixels whose picture is 4 m wide at the point: 2.08 mm a pixel.
  kestrune::ProjectorLightSource s;
  s.imageWidth = 4.0;
  s.throwDistance = 8.0;
  s.aspect = 0.5625;
  EXPECT_NEAR(LuxPixelPitch(s, {0, 0, -8}, 1920), 2.08, 0.005);
  EXPECT_EQ(LuxPixelPitch(s, {0, 0, -8}, 0), 0.0) << "no resolution, no pitch";

  struct Case {
    bool lux, distance, pitch;
    std::vector<std::string> lines;
  };
  const auto f = [](const char* fmt, double v) { return FormatText(fmt, v); };
  const LuxMeasureRow a = m.Rows()[0], b = m.Rows()[1];
  const Case cases[] = {
      {true, true, true,
       {FormatText("Total: %.1f lux (2 projectors)", m.TotalLux()),
        f("%.1f lux", a.lux) + " | " + f("%.2f m", a.distance / 100) + " | " + f("%.2f mm/px", a.pixelPitch),
        f("%.1f lux", b.lux) + " | " + f("%.2f m", b.distance / 100) + " | " + f("%.2f mm/px", b.pixelPitch)}},
      {false, true, false, {f("%.2f m", a.distance / 100), f("%.2f m", b.distance / 100)}},
      {false, false, true, {f("%.2f mm/px", a.pixelPitch), f("%.2f mm/px", b.pixelPitch)}},
  };
  for (const Case& c : cases) {
    m.SetReadout(c.lux, c.distance, c.pitch);
    EXPECT_TRUE(m.HudDirty());
    ASSERT_TRUE(hosttest::DrawView(bd));
    m.DrawPanel(bd, Vector(0, 0, 600), nullptr);
    EXPECT_EQ(m.HudLines(), c.lines);
    EXPECT_FALSE(m.HudDirty());
  }
  // Measuring the same again changes nothing, and the panel is not rebuilt.
  m.MeasureAt(doc.get(), Vector(0, 0, 600), true, nullptr);
  EXPECT_FALSE(m.HudDirty());

  LuxSceneMeasure dark;
  dark.MeasureAt(doc.get(), Vector(0, 2000, 600), true, nullptr);
  EXPECT_TRUE(dark.Rows().empty());
  EXPECT_EQ(dark.TotalLux(), 0.0);
  dark.DrawPanel(bd, Vector(0, 2000, 600), nullptr);
  EXPECT_EQ(dark.HudLines(), std::vector<std::string>{"No projector lights this point"});
}

// A projector of no lumens still covers the point: it is listed, at 0 lux.
TEST_F(LuxMeasureTest, AProjectorOfNoLumensCoveringThePointIsListedAtNoLux) {
  LitWall(0);
  LuxSceneMeasure m;
  m.MeasureAt(doc.get(), Vector(0, 0, 600), true, nullptr);
  ASSERT_EQ(m.Rows().size(), 1u);
  EXPECT_EQ(m.Rows()[0].name, "Projector");
  EXPECT_EQ(m.Rows()[0].lux, 0.0);
  EXPECT_NEAR(m.Rows()[0].distance, 600.0, 1.0);
  EXPECT_EQ(m.TotalLux(), 0.0);
  ASSERT_TRUE(hosttest::DrawView(bd));
  m.DrawPanel(bd, Vector(0, 0, 600), nullptr);
  ASSERT_EQ(m.HudLines().size(), 1u);
  EXPECT_EQ(m.HudLines()[0].substr(0, 8), "0.0 lux ") << m.HudLines()[0];
}

TEST_F(LuxMeasureTest, PointsThatAreNoNumbersMeasureNothing) {
  LitWall();
  LuxSceneMeasure m;
  const double nan = std::nan("");
  m.MeasureAt(doc.get(), Vector(nan, 0, 600), true, nullptr);
  EXPECT_TRUE(m.Rows().empty());
  EXPECT_FALSE(m.CastRay(doc.get(), Vector(0, 0, nan), Vector(0, 0, 1), false, nullptr).hit);
  EXPECT_FALSE(m.IsOccluded(doc.get(), Vector(0, 0, 0), Vector(nan, 0, 600), nullptr, nullptr));
  for (double v : {nan, HUGE_VAL, -HUGE_VAL, -5.0}) EXPECT_EQ(LuxSane(v), 0.0) << v;
  EXPECT_EQ(LuxSane(12.5), 12.5);
}

// Six hundred meshes beside the ray: a collider is made only for a mesh whose box a ray
// meets, and none is made again while the mesh stays as it is.
TEST_F(LuxMeasureTest, CollidersAreMadeOnlyForMeshesARayMeets) {
  for (int i = 0; i < 600; ++i) {
    const double x = 1000.0 + 20.0 * (i % 30), y = 20.0 * (i / 30);
    AddQuad(doc.get(), "Tile", Vector(x, y, 600), Vector(x, y + 10, 600), Vector(x + 10, y + 10, 600),
            Vector(x + 10, y, 600));
  }
  LuxSceneMeasure m;
  const Int64 before = hosttest::RayColliderBuilds();
  EXPECT_FALSE(m.CastRay(doc.get(), Vector(0, 0, 0), Vector(0, 0, 1), false, nullptr).hit);
  EXPECT_EQ(hosttest::RayColliderBuilds() - before, 0) << "the ray meets no tile's box";
  EXPECT_EQ(m.ColliderCount(), 0u);
  EXPECT_EQ(m.OccluderCount(), 600u);
  // Straight at one tile: one collider, kept for the rays after it.
  const LuxSceneRayHit hit = m.CastRay(doc.get(), Vector(1005, 5, 0), Vector(0, 0, 1), false, nullptr);
  ASSERT_TRUE(hit.hit);
  EXPECT_NEAR(hit.point.z, 600.0, 1e-6);
  EXPECT_EQ(hosttest::RayColliderBuilds() - before, 1);
  EXPECT_EQ(m.ColliderCount(), 1u);
  for (int k = 0; k < 3; ++k) m.CastRay(doc.get(), Vector(1005, 5, 0), Vector(0, 0, 1), false, nullptr);
  EXPECT_EQ(hosttest::RayColliderBuilds() - before, 1) << "nothing changed, nothing is built";
  // Another document starts afresh.
  bwtest::DocPtr other(BaseDocument::Alloc());
  m.CastRay(other.get(), Vector(0, 0, 0), Vector(0, 0, 1), false, nullptr);
  EXPECT_EQ(m.ColliderCount(), 0u);
  EXPECT_EQ(m.OccluderCount(), 0u);
}

// Every measurer of a document on the main thread tests its rays in one scene of the
// document's meshes: a second measurer builds neither the scene nor a collider again,
// and a change to the document is seen by all of them.
TEST_F(LuxMeasureTest, MeasurersOfADocumentShareOneScene) {
  LitWall();
  LuxSceneMeasure a;
  a.MeasureAt(doc.get(), Vector(0, 0, 600), true, nullptr);
  ASSERT_EQ(a.Rows().size(), 1u);
  const UInt64 builds = LuxSceneMeasure::SceneBuilds();
  const Int64 colliders = hosttest::RayColliderBuilds();
  {
    LuxSceneMeasure b;
    b.MeasureAt(doc.get(), Vector(0, 0, 600), true, nullptr);
    ASSERT_EQ(b.Rows().size(), 1u);
    EXPECT_EQ(b.Scene(), a.Scene());
    EXPECT_EQ(LuxSceneMeasure::SceneBuilds(), builds);
    EXPECT_EQ(hosttest::RayColliderBuilds(), colliders);
  }
  // A panel in the beam: the scene is made again once, and blocks for both.
  AddQuad(doc.get(), "Panel", Vector(-50, -50, 300), Vector(-50, 50, 300), Vector(50, 50, 300), Vector(50, -50, 300));
  LuxSceneMeasure c;
  c.MeasureAt(doc.get(), Vector(0, 0, 600), true, nullptr);
  EXPECT_TRUE(c.Rows().empty());
  a.MeasureAt(doc.get(), Vector(0, 0, 600), true, nullptr);
  EXPECT_TRUE(a.Rows().empty());
  EXPECT_EQ(LuxSceneMeasure::SceneBuilds(), builds + 1);
  // A measurer off the main thread keeps a scene of its own.
  const lux::OccluderScene* own = nullptr;
  bool blocked = false;
  std::thread([&] {
    LuxSceneMeasure d;
    blocked = d.IsOccluded(doc.get(), Vector(0, 0, 0), Vector(0, 0, 600), nullptr, nullptr);
    own = d.Scene();
  }).join();
  EXPECT_TRUE(blocked);
  EXPECT_NE(own, a.Scene());
}

// More meshes met than the scene keeps colliders for: one is made per mesh a ray meets,
// and between rays those no longer used go.
TEST_F(LuxMeasureTest, ColliderCacheStaysBoundedBetweenWalks) {
  const size_t many = LuxSceneMeasure::kColliderLimit + 400;
  for (size_t i = 0; i < many; ++i) {
    const double x = 1000.0 + 20.0 * double(i % 80), y = 20.0 * double(i / 80);
    AddQuad(doc.get(), "Tile", Vector(x, y, 600), Vector(x, y + 10, 600), Vector(x + 10, y + 10, 600),
            Vector(x + 10, y, 600));
  }
  LuxSceneMeasure m;
  const Int64 before = hosttest::RayColliderBuilds();
  size_t most = 0, hits = 0;
  for (size_t i = 0; i < many; ++i) {
    const double x = 1005.0 + 20.0 * double(i % 80), y = 5.0 + 20.0 * double(i / 80);
    hits += m.CastRay(doc.get(), Vector(x, y, 0), Vector(0, 0, 1), false, nullptr).hit;
    most = std::max(most, m.ColliderCount());
  }
  EXPECT_EQ(hits, many);
  EXPECT_EQ(hosttest::RayColliderBuilds() - before, Int64(many)) << "one build per tile met";
  EXPECT_LE(most, LuxSceneMeasure::kColliderLimit + 1);
  EXPECT_LE(m.ColliderCount(), LuxSceneMeasure::kColliderLimit);
}

// Five hundred copies of one panel at one place, and one more panel moved a hair behind
// them: a ray tests the pile once (one collider, not one per copy), the first copy in the
// document answers unless the ray leaves it out, and the moved panel stays apart.
TEST_F(LuxMeasureTest, CopiesAtOnePlaceAreTestedOnceAndTheFirstAnswers) {
  const auto panel = [&](const char* name, double z) {
    return AddQuad(doc.get(), name, Vector(-50, -50, z), Vector(-50, 50, z), Vector(50, 50, z), Vector(50, -50, z));
  };
  std::vector<PolygonObject*> copies;
  for (int i = 0; i < 500; ++i) copies.push_back(panel("Copy", 300.0));
  PolygonObject* moved = panel("Moved", 300.001);
  LuxSceneMeasure m;
  const Int64 before = hosttest::RayColliderBuilds();
  struct Case {
    const BaseObject* exclude;
    const BaseObject* met;
  };
  for (const Case& c : {Case{nullptr, copies[0]}, Case{copies[0], copies[1]}, Case{copies[1], copies[0]}}) {
    const LuxSceneRayHit hit = m.CastRay(doc.get(), Vector(0, 0, 0), Vector(0, 0, 1), false, c.exclude);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.distance, 300.0, 1e-6);
    EXPECT_EQ(hit.object, c.met) << "left out: " << (c.exclude == copies[0] ? "the first" : "the second or none");
  }
  EXPECT_EQ(m.OccluderCount(), 501u);
  EXPECT_LE(hosttest::RayColliderBuilds() - before, 3) << "the pile, its second copy, the moved panel";
  EXPECT_LE(m.ColliderCount(), 3u);
  const LuxSceneRayHit back = m.CastRay(doc.get(), Vector(0, 0, 300.0005), Vector(0, 0, 1), false, nullptr);
  ASSERT_TRUE(back.hit) << "past the pile, the moved panel";
  EXPECT_EQ(back.object, moved);
}

// Each point a ray from a lens lands on first gets that lens's light, on an uneven
// surface whose faces stand for their planes as on a curve: neither the bumps of the face
// it lies on nor the planes of its neighbours stand before it. A wall 10 x 5 m of 20 cm
// quads, each point up to 3 cm off its plane (one face), lit from 0 to 85 degrees off
// square; the inside of a bumpy ball of radius 10 m (100,000 triangles, bumps 50 cm
// high), lit from lenses 1 m off its middle.
TEST_F(LuxMeasureTest, PointsOnAnUnevenSurfaceGetTheLightTheirRaysBring) {
  const auto roughWall = [] {
    constexpr int kCols = 50, kRows = 25;
    PolygonObject* op = PolygonObject::Alloc((kCols + 1) * (kRows + 1), kCols * kRows);
    Vector* p = op->GetPointW();
    std::mt19937 draw(3);
    std::uniform_real_distribution<double> off(-3.0, 3.0);
    for (int j = 0; j <= kRows; ++j)
      for (int i = 0; i <= kCols; ++i) p[j * (kCols + 1) + i] = Vector(-500.0 + 20.0 * i, 20.0 * j, off(draw));
    CPolygon* q = op->GetPolygonW();
    for (int j = 0; j < kRows; ++j)
      for (int i = 0; i < kCols; ++i) {
        const Int32 a = j * (kCols + 1) + i;
        q[j * kCols + i] = CPolygon(a, a + kCols + 1, a + kCols + 2, a + 1);
      }
    return op;
  };
  struct Row {
    const char* name;
    PolygonObject* mesh;
    std::vector<Vector> lenses, targets;
  };
  std::vector<Row> rows;
  {
    Row rough{"a rough wall", roughWall(), {}, {}};
    for (const double deg : {0.0, 45.0, 70.0, 80.0, 85.0})
      rough.lenses.push_back(Vector(-800.0 * std::sin(deg * M_PI / 180.0), 250.0, -800.0 * std::cos(deg * M_PI / 180.0)));
    for (int j = 1; j < 10; ++j)
      for (int i = 1; i < 20; ++i) rough.targets.push_back(Vector(-500.0 + 50.0 * i, 50.0 * j, 0.0));
    rows.push_back(std::move(rough));
  }
  {
    Row ball{"a bumpy ball", bwtest::BumpyBall(100000, 1000), {}, {}};
    for (int k = 0; k < 8; ++k) ball.lenses.push_back(Vector(100 * std::sin(k * M_PI / 4), 0, 100 * std::cos(k * M_PI / 4)));
    // Ways spread evenly over the sphere (a golden-angle spiral).
    for (int i = 0; i < 400; ++i) {
      const double y = 1.0 - 2.0 * (i + 0.5) / 400, r = std::sqrt(1.0 - y * y), t = i * M_PI * (3.0 - std::sqrt(5.0));
      ball.targets.push_back(Vector(r * std::cos(t), y, r * std::sin(t)) * 2000.0);
    }
    rows.push_back(std::move(ball));
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    doc->InsertObject(row.mesh, nullptr, nullptr);
    LuxSceneMeasure m;
    int landed = 0, blocked = 0;
    for (const Vector& lens : row.lenses)
      for (const Vector& target : row.targets) {
        const Vector way = target - lens;
        const LuxSceneRayHit hit = m.CastRay(doc.get(), lens, way / way.GetLength(), false, nullptr);
        if (!hit.hit) continue;
        ++landed;
        blocked += m.IsOccluded(doc.get(), lens, hit.point, nullptr, nullptr);
      }
    EXPECT_EQ(landed, int(row.lenses.size() * row.targets.size()));
    EXPECT_EQ(blocked, 0);
    row.mesh->Remove();
    BaseObject* gone = row.mesh;
    BaseObject::Free(gone);
  }
}

} // namespace
} // namespace luxtest
