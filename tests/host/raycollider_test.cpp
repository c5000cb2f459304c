// The ray collider: hits in object space with the polygon's own index (quads are split
// into two triangles inside), every hit along a ray, occlusion tests, generators through
// their caches, and rebuilding only when the object changed.
#include <cinema/cinema.h>
#include <cinema/raycollider.h>

#include "host_testing.h"
#include "host_testing_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace cinema;

struct ObjectFree {
  void operator()(BaseObject* op) const { BaseObject::Free(op); }
};
using ObjectPtr = std::unique_ptr<BaseObject, ObjectFree>;
struct ColliderFree {
  void operator()(GeRayCollider* c) const { GeRayCollider::Free(c); }
};
using ColliderPtr = std::unique_ptr<GeRayCollider, ColliderFree>;

// Builds of colliders since the test began (colliders made with Alloc below).
cinema::Int64 g_buildsBefore = 0;
cinema::Int64 Builds() { return hosttest::RayColliderBuilds() - g_buildsBefore; }

// A strip of unit squares along X at height z: quads and triangles mixed (even polygons
// are quads, odd ones triangles covering the lower-left half of their square).
PolygonObject* Strip(Int32 cells, Float z) {
  PolygonObject* op = PolygonObject::Alloc(2 * (cells + 1), cells);
  Vector* p = op->GetPointW();
  for (Int32 i = 0; i <= cells; ++i) {
    p[2 * i] = Vector(i, 0, z);
    p[2 * i + 1] = Vector(i, 1, z);
  }
  CPolygon* v = op->GetPolygonW();
  for (Int32 i = 0; i < cells; ++i) {
    const Int32 a = 2 * i, b = 2 * i + 2, c = 2 * i + 3, d = 2 * i + 1;
    v[i] = i % 2 == 0 ? CPolygon(a, b, c, d) : CPolygon(a, b, d);
  }
  return op;
}

TEST(RayColliderTest, HitsKeepThePolygonIndexThroughQuadSplits) {
  ObjectPtr strip(Strip(6, 5));
  g_buildsBefore = hosttest::RayColliderBuilds();
  ColliderPtr rc(GeRayCollider::Alloc());
  ASSERT_TRUE(rc->Init(strip.get()));
  struct Case {
    Float x, y;
    Int32 face, tri;  // -1: no hit
  };
  const Case cases[] = {
      {0.2, 0.3, 0, 0},  // quad 0, first triangle (a, b, d)
      {0.8, 0.7, 0, 1},  // quad 0, second triangle (c, d, b)
      {1.2, 0.2, 1, 2},  // triangle 1
      {1.8, 0.8, -1, -1},  // the open half of triangle 1's square
      {4.9, 0.9, 4, 9},  // quad 4, second triangle
      {6.5, 0.5, -1, -1},  // past the strip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    const bool hit = rc->Intersect(Vector(c.x, c.y, 0), Vector(0, 0, 2), 1e20);
    ASSERT_EQ(hit, c.face >= 0);
    if (!hit) {
      EXPECT_EQ(rc->GetIntersectionCount(), 0);
      continue;
    }
    GeRayColResult r;
    ASSERT_TRUE(rc->GetNearestIntersection(&r));
    EXPECT_EQ(r.face_id, c.face);
    EXPECT_EQ(r.tri_face_id, c.tri);
    EXPECT_NEAR(r.distance, 5, 1e-5);
    EXPECT_NEAR((r.hitpos - Vector(c.x, c.y, 5)).GetLength(), 0, 1e-5);
    EXPECT_NEAR(r.f_normal.z, 1, 1e-9);
    EXPECT_TRUE(r.backface);  // the normal points along +Z, the ray too
    EXPECT_EQ(r.object, strip.get());
  }
}

TEST(RayColliderTest, EveryHitAlongARayNearestFirst) {
  // Two strips in one mesh: at z = 2 and z = 7.
  ObjectPtr a(Strip(2, 7)), b(Strip(2, 2));
  auto* pa = static_cast<PolygonObject*>(a.get());
  auto* pb = static_cast<PolygonObject*>(b.get());
  ObjectPtr both(PolygonObject::Alloc(12, 4));
  auto* m = static_cast<PolygonObject*>(both.get());
  for (Int32 i = 0; i < 6; ++i) {
    m->GetPointW()[i] = pa->GetPointR()[i];
    m->GetPointW()[6 + i] = pb->GetPointR()[i];
  }
  for (Int32 i = 0; i < 2; ++i) {
    m->GetPolygonW()[i] = pa->GetPolygonR()[i];
    CPolygon q = pb->GetPolygonR()[i];
    m->GetPolygonW()[2 + i] = CPolygon(q.a + 6, q.b + 6, q.c + 6, q.d + 6);
  }
  g_buildsBefore = hosttest::RayColliderBuilds();
  ColliderPtr rc(GeRayCollider::Alloc());
  ASSERT_TRUE(rc->Init(m));
  ASSERT_TRUE(rc->Intersect(Vector(0.5, 0.5, 0), Vector(0, 0, 1), 1e20));
  ASSERT_EQ(rc->GetIntersectionCount(), 2);  // a hit on a quad's diagonal is counted once
  GeRayColResult first, second;
  ASSERT_TRUE(rc->GetIntersection(0, &first));
  ASSERT_TRUE(rc->GetIntersection(1, &second));
  EXPECT_EQ(first.face_id, 2);
  EXPECT_NEAR(first.distance, 2, 1e-5);
  EXPECT_EQ(second.face_id, 0);
  EXPECT_NEAR(second.distance, 7, 1e-5);
  EXPECT_FALSE(rc->GetIntersection(2, &first));
  EXPECT_FALSE(rc->GetIntersection(-1, &first));

  // A shorter ray reaches only the nearer strip; only_test keeps no records.
  ASSERT_TRUE(rc->Intersect(Vector(0.5, 0.5, 0), Vector(0, 0, 3), 5));
  EXPECT_EQ(rc->GetIntersectionCount(), 1);
  EXPECT_TRUE(rc->Intersect(Vector(0.5, 0.5, 0), Vector(0, 0, 1), 5, true));
  EXPECT_EQ(rc->GetIntersectionCount(), 0);
  EXPECT_FALSE(rc->Intersect(Vector(0.5, 0.5, 0), Vector(0, 0, 1), 1.5, true));
  EXPECT_FALSE(rc->Intersect(Vector(0.5, 0.5, 0), Vector(0, 0, -1), 1e20, true));
  EXPECT_FALSE(rc->Intersect(Vector(0.5, 0.5, 0), Vector(0, 0, 0), 1e20));
}

TEST(RayColliderTest, RefusesWhatHasNoPolygonsAndSkipsBrokenOnes) {
  g_buildsBefore = hosttest::RayColliderBuilds();
  ColliderPtr rc(GeRayCollider::Alloc());
  EXPECT_FALSE(rc->Init(nullptr));
  EXPECT_FALSE(rc->Intersect(Vector(), Vector(0, 0, 1), 1e20));
  ObjectPtr empty(PolygonObject::Alloc(0, 0));
  EXPECT_FALSE(rc->Init(empty.get()));
  ObjectPtr null(BaseObject::Alloc(Onull));
  EXPECT_FALSE(rc->Init(null.get()));

  // Polygon 0 names a point that does not exist: never hit, and polygon 1 keeps its index.
  ObjectPtr strip(Strip(2, 1));
  auto* mesh = static_cast<PolygonObject*>(strip.get());
  mesh->GetPolygonW()[0] = CPolygon(0, 2, 99, 1);
  ASSERT_TRUE(rc->Init(mesh));
  EXPECT_FALSE(rc->Intersect(Vector(0.5, 0.5, 0), Vector(0, 0, 1), 1e20));
  ASSERT_TRUE(rc->Intersect(Vector(1.2, 0.2, 0), Vector(0, 0, 1), 1e20));
  GeRayColResult r;
  ASSERT_TRUE(rc->GetNearestIntersection(&r));
  EXPECT_EQ(r.face_id, 1);
}

// A ray Embree cannot take (a coordinate beyond what a float holds, or not a number)
// meets nothing, rather than tripping its assertion; one from far but in reach still hits.
TEST(RayColliderTest, ARayFromWhereNoFloatReachesMeetsNothing) {
  ObjectPtr strip(Strip(2, 5));
  ColliderPtr rc(GeRayCollider::Alloc());
  ASSERT_TRUE(rc->Init(strip.get()));
  const Float nan = std::nan("");
  struct Case {
    const char* what;
    Vector from, along;
    bool hit;
  };
  const Case cases[] = {
      {"from in front", Vector(0.5, 0.5, 0), Vector(0, 0, 1), true},
      {"from 1e15 behind", Vector(0.5, 0.5, -1e15), Vector(0, 0, 1), true},
      {"from 1e19 behind", Vector(0.5, 0.5, -1e19), Vector(0, 0, 1), false},
      {"from (1e308, -1e308, 1e308)", Vector(1e308, -1e308, 1e308), Vector(-1, 1, -1), false},
      {"from no number", Vector(nan, 0.5, 0), Vector(0, 0, 1), false},
      {"from infinity", Vector(0.5, 0.5, -HUGE_VAL), Vector(0, 0, 1), false},
      {"along no number", Vector(0.5, 0.5, 0), Vector(0, nan, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rc->Intersect(c.from, c.along, 1e20), c.hit);
    EXPECT_EQ(rc->Intersect(c.from, c.along, 1e20, true), c.hit);
  }
}

// A unit quad with one corner pulled out as far as a scene holds (1e17 cm) is still met
// where it lies in front of the ray: a mesh the scene keeps keeps blocking. At 1e19 the
// single-precision products leave their range and it would not be; a scene file holding
// such a point drops its mesh at load.
TEST(RayColliderTest, AMeshReachingTheEdgeOfTheSceneIsStillMet) {
  for (const Float far : {1e11, 1e15, 1e17}) {
    SCOPED_TRACE(far);
    ObjectPtr quad(Strip(1, 5));
    static_cast<PolygonObject*>(quad.get())->GetPointW()[3] = Vector(far, far, 5);
    ColliderPtr rc(GeRayCollider::Alloc());
    ASSERT_TRUE(rc->Init(quad.get()));
    for (const auto& [x, y] : {std::pair{0.5, 0.5}, std::pair{0.2, 0.6}, std::pair{0.9, 0.1}}) {
      EXPECT_TRUE(rc->Intersect(Vector(x, y, 0), Vector(0, 0, 1), 100, false)) << x << " " << y;
      GeRayColResult r;
      ASSERT_TRUE(rc->GetNearestIntersection(&r));
      EXPECT_NEAR(r.distance, 5.0, 1e-4);
    }
  }
}

TEST(RayColliderTest, RebuildsOnlyWhenTheObjectChanged) {
  g_buildsBefore = hosttest::RayColliderBuilds();
  ColliderPtr rc(GeRayCollider::Alloc());
  ObjectPtr strip(Strip(2, 4));
  auto* mesh = static_cast<PolygonObject*>(strip.get());
  ASSERT_TRUE(rc->Init(mesh));
  ASSERT_TRUE(rc->Init(mesh));
  EXPECT_EQ(Builds(), 1);
  // A move of the object leaves its own space as it was.
  mesh->SetRelPos(Vector(10, 0, 0));
  ASSERT_TRUE(rc->Init(mesh));
  EXPECT_EQ(Builds(), 1);
  ASSERT_TRUE(rc->Init(mesh, true));
  EXPECT_EQ(Builds(), 2);

  // Points edited in place and announced.
  for (Int32 i = 0; i < mesh->GetPointCount(); ++i) mesh->GetPointW()[i].z = 9;
  mesh->Message(MSG_UPDATE);
  ASSERT_TRUE(rc->Init(mesh));
  EXPECT_EQ(Builds(), 3);
  ASSERT_TRUE(rc->Intersect(Vector(0.5, 0.5, 0), Vector(0, 0, 1), 1e20));
  GeRayColResult r;
  ASSERT_TRUE(rc->GetNearestIntersection(&r));
  EXPECT_NEAR(r.distance, 9, 1e-5);

  // Another object, even one that took the freed one's address, is built anew.
  strip.reset();
  ObjectPtr other(Strip(2, 3));
  ASSERT_TRUE(rc->Init(other.get()));
  EXPECT_EQ(Builds(), 4);
  ASSERT_TRUE(rc->Intersect(Vector(0.5, 0.5, 0), Vector(0, 0, 1), 1e20));
  ASSERT_TRUE(rc->GetNearestIntersection(&r));
  EXPECT_NEAR(r.distance, 3, 1e-5);
}

TEST(RayColliderTest, AGeneratorIsHitThroughItsCacheInItsOwnSpace) {
  ObjectPtr gen(BaseObject::Alloc(Onull));
  gen->SetRelPos(Vector(100, 0, 0));  // the generator's placement plays no part
  BaseObject* root = BaseObject::Alloc(Onull);
  root->SetRelPos(Vector(0, 0, 10));
  PolygonObject* inner = Strip(3, 0);
  inner->InsertUnder(root);
  hosttest::SetGeneratorCache(*gen, root);
  g_buildsBefore = hosttest::RayColliderBuilds();
  ColliderPtr rc(GeRayCollider::Alloc());
  ASSERT_TRUE(rc->Init(gen.get()));
  ASSERT_TRUE(rc->Intersect(Vector(2.5, 0.5, 0), Vector(0, 0, 1), 1e20));
  GeRayColResult r;
  ASSERT_TRUE(rc->GetNearestIntersection(&r));
  EXPECT_EQ(r.face_id, 2);
  EXPECT_EQ(r.object, inner);
  EXPECT_NEAR(r.distance, 10, 1e-5);
  EXPECT_NEAR(r.hitpos.z, 10, 1e-5);
  ASSERT_TRUE(rc->Init(gen.get()));
  EXPECT_EQ(Builds(), 1);

  // A new cache is a new build, wherever its objects were allocated.
  BaseObject* root2 = BaseObject::Alloc(Onull);
  Strip(3, 20)->InsertUnder(root2);
  hosttest::SetGeneratorCache(*gen, root2);
  ASSERT_TRUE(rc->Init(gen.get()));
  EXPECT_EQ(Builds(), 2);
  ASSERT_TRUE(rc->Intersect(Vector(2.5, 0.5, 0), Vector(0, 0, 1), 1e20));
  ASSERT_TRUE(rc->GetNearestIntersection(&r));
  EXPECT_NEAR(r.distance, 20, 1e-5);
}

} // namespace

namespace {

// The host's cube is a generator: an evaluation gives it a mesh of six outward quads of
// its size, which rays (and renders) meet.
TEST(RayColliderTest, ACubeIsHitThroughTheMeshItsEvaluationBuilds) {
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* cube = BaseObject::Alloc(Ocube);
  cube->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(100, 200, 300));
  doc->InsertObject(cube, nullptr, nullptr);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  auto* mesh = dynamic_cast<PolygonObject*>(cube->GetCache());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetPolygonCount(), 6);
  ASSERT_NE(mesh->GetTag(Tuvw), nullptr);

  g_buildsBefore = hosttest::RayColliderBuilds();
  ColliderPtr rc(GeRayCollider::Alloc());
  struct Case {
    Vector from, dir, normal;
    Float distance;
  };
  const Case cases[] = {
      {Vector(0, 0, -1000), Vector(0, 0, 1), Vector(0, 0, -1), 850},
      {Vector(1000, 0, 0), Vector(-1, 0, 0), Vector(1, 0, 0), 950},
      {Vector(0, 1000, 0), Vector(0, -1, 0), Vector(0, 1, 0), 900},
  };
  ASSERT_TRUE(rc->Init(cube));
  for (const Case& c : cases) {
    ASSERT_TRUE(rc->Intersect(c.from, c.dir, 1e20));
    GeRayColResult r;
    ASSERT_TRUE(rc->GetNearestIntersection(&r));
    EXPECT_NEAR(r.distance, c.distance, 1e-3);
    EXPECT_NEAR((r.f_normal - c.normal).GetLength(), 0, 1e-9);
    EXPECT_FALSE(r.backface);
    EXPECT_EQ(rc->GetIntersectionCount(), 2);  // in and out
  }
  // A new size is a new mesh at the next pass, and a new build.
  cube->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(100, 200, 500));
  cube->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(rc->Init(cube));
  EXPECT_EQ(Builds(), 2);
  ASSERT_TRUE(rc->Intersect(Vector(0, 0, -1000), Vector(0, 0, 1), 1e20));
  GeRayColResult r;
  ASSERT_TRUE(rc->GetNearestIntersection(&r));
  EXPECT_NEAR(r.distance, 750, 1e-3);
  BaseDocument::Free(doc);
}

// Embree itself runs out of memory while the collider builds: the build fails as a build
// with no meshes does (no hit is answered from a scene Embree left unbuilt), the run learns
// that memory ran out, and the next build, given its memory, works.
TEST(RayColliderTest, EmbreeRunningOutOfMemoryFailsTheBuildAndIsNoted) {
  ObjectPtr strip(Strip(6, 5));
  ColliderPtr rc(GeRayCollider::Alloc());
  hosttest::ForgetOutOfMemory();
  hosttest::ClearConsole();
  hosttest::EchoConsole(false);
  hosttest::FailEmbreeMemory(1);
  EXPECT_FALSE(rc->Init(strip.get()));
  EXPECT_FALSE(rc->Intersect(Vector(0.2, 0.3, 0), Vector(0, 0, 1), 1e20));
  EXPECT_TRUE(hosttest::RanOutOfMemory());
  bool said = false;
  for (const std::string& line : hosttest::ConsoleTexts()) said = said || line.find("Embree error") == 0;
  EXPECT_TRUE(said);
  hosttest::EchoConsole(true);
  hosttest::ForgetOutOfMemory();

  EXPECT_TRUE(rc->Init(strip.get()));
  EXPECT_TRUE(rc->Intersect(Vector(0.2, 0.3, 0), Vector(0, 0, 1), 1e20));
  EXPECT_FALSE(hosttest::RanOutOfMemory());
  hosttest::ClearConsole();
}

} // namespace
