// Views: the camera model and its transforms, draw calls into the display list and the
// rasteriser, the host's drawing of the scene, material previews and DrawViews.
#include <cinema/cinema.h>
#include <cinema/material_channels.h>

#include "host_testing.h"
#include "host_testing_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

namespace {

using namespace cinema;
using hosttest::DisplayItem;

constexpr Int32 kDrawer = 1090001;
constexpr Int32 kCardShader = 1090002;
constexpr Int32 kHook = 1090003;

// An object whose drawing the test writes.
std::function<void(BaseObject*, DRAWPASS, BaseDraw*, BaseDrawHelp*)> g_draw;
std::vector<std::string> g_order;

int g_executions = 0;
int g_drawsInEvaluation = 0;  // DrawViews calls that drew from inside Execute

struct Drawer : ObjectData {
  static NodeData* Alloc() { return new Drawer(); }
  Bool AddToExecution(BaseObject* op, PriorityList* list) override {
    list->Add(op, 1000, EXECUTIONFLAGS::NONE);
    return true;
  }
  EXECUTIONRESULT Execute(BaseObject*, BaseDocument*, BaseThread*, Int32, EXECUTIONFLAGS) override {
    ++g_executions;
    g_drawsInEvaluation += DrawViews(DRAWFLAGS::NONE) ? 1 : 0;
    return EXECUTIONRESULT::OK;
  }
  DRAWRESULT Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) override {
    g_order.push_back(std::string(pass == DRAWPASS::OBJECT ? "object " : "handles ") + op->GetName().GetUtf8());
    if (g_draw) g_draw(op, pass, bd, bh);
    return ObjectData::Draw(op, pass, bd, bh);
  }
};

struct Hook : SceneHookData {
  static NodeData* Alloc() { return new Hook(); }
  Bool Draw(BaseSceneHook*, BaseDocument*, BaseDraw* bd, BaseDrawHelp*, BaseThread*, Int32 flags) override {
    g_order.push_back("hook " + std::to_string(flags));
    bd->SetMatrixScreen();
    bd->SetPen(Vector(0, 1, 0));
    bd->DrawLine(Vector(0, 5, 0), Vector(50, 5, 0));
    return true;
  }
};

// A shader whose preview is red on the left half and blue on the right.
int g_previews = 0;
struct CardShader : ShaderData {
  static NodeData* Alloc() { return new CardShader(); }
  Bool GetGLImageSize(BaseShader*, BaseDocument*, Int32 requested, Bool, Int32& w, Int32& h) override {
    w = 1 << std::min(requested, 6);
    h = w / 2;
    return true;
  }
  Bool InitGLImage(BaseShader*, BaseDocument*, BaseThread*, BaseBitmap* bmp, Bool, Int32, Bool) override {
    ++g_previews;
    for (Int32 y = 0; y < bmp->GetBh(); ++y)
      for (Int32 x = 0; x < bmp->GetBw(); ++x)
        x < bmp->GetBw() / 2 ? bmp->SetPixel(x, y, 255, 0, 0) : bmp->SetPixel(x, y, 0, 0, 255);
    return true;
  }
};

std::string OutputPath(const std::string& name) {
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  return std::string(BW_TEST_OUTPUT_DIR) + "/" + name;
}

void ExpectNear(const Vector& a, const Vector& b, Float tol, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// A flat rectangle in the XZ plane (y = 0), facing up; w x d centred on the origin.
PolygonObject* Floor(Float w, Float d) {
  PolygonObject* p = PolygonObject::Alloc(4, 1);
  Vector* pts = p->GetPointW();
  pts[0] = Vector(-w / 2, 0, -d / 2);
  pts[1] = Vector(-w / 2, 0, d / 2);
  pts[2] = Vector(w / 2, 0, d / 2);
  pts[3] = Vector(w / 2, 0, -d / 2);
  p->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  return p;
}

// A level grid of side by side unit squares, centred on the origin.
PolygonObject* Grid(Int32 side) {
  PolygonObject* grid = PolygonObject::Alloc((side + 1) * (side + 1), side * side);
  Vector* pts = grid->GetPointW();
  for (Int32 j = 0; j <= side; ++j)
    for (Int32 i = 0; i <= side; ++i) pts[j * (side + 1) + i] = Vector(i - side / 2.0, 0, j - side / 2.0);
  CPolygon* polys = grid->GetPolygonW();
  for (Int32 j = 0; j < side; ++j)
    for (Int32 i = 0; i < side; ++i) {
      const Int32 a = j * (side + 1) + i;
      polys[j * side + i] = CPolygon(a, a + side + 1, a + side + 2, a + 1);
    }
  return grid;
}

class View : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetRegistrations();
    hosttest::ClaimMainThread();
    ASSERT_TRUE(RegisterObjectPlugin(kDrawer, String("Drawer"), OBJECT_CALL_ADDEXECUTION, Drawer::Alloc, String("drawer"),
                                     nullptr, 0));
    ASSERT_TRUE(RegisterShaderPlugin(kCardShader, String("Card"), 0, CardShader::Alloc, String("card"), 0));
    g_draw = nullptr;
    g_order.clear();
    doc = BaseDocument::Alloc();
    bd = doc->GetActiveBaseDraw();
    ASSERT_NE(bd, nullptr);
    hosttest::SetViewSize(bd, 320, 240);
    // Looking along +Z from the origin: focal = aperture, so 320 px per unit at depth 1.
    hosttest::LookAt(bd, Vector(0, 0, 0), Vector(0, 0, 1));
  }
  void TearDown() override {
    g_draw = nullptr;
    BaseDocument::Free(doc);
    hosttest::PumpMainThread();
  }
  BaseObject* AddDrawer(const char* name) {
    BaseObject* op = BaseObject::Alloc(kDrawer);
    op->SetName(String(name));
    doc->InsertObject(op, nullptr, nullptr);
    return op;
  }
  BaseDocument* doc = nullptr;
  BaseDraw* bd = nullptr;
};

TEST_F(View, KnownProjectionsOfTheCameraModel) {
  struct Row {
    VIEWPROJECTION projection;
    Float zoom;
    Vector centre;
    Vector world;
    Vector screen;
  };
  const Row rows[] = {
      {VIEWPROJECTION::PERSPECTIVE, 1, {}, {0, 0, 100}, {160, 120, 100}},
      {VIEWPROJECTION::PERSPECTIVE, 1, {}, {50, 25, 100}, {320, 40, 100}},
      {VIEWPROJECTION::TOP, 2, {}, {10, 0, 20}, {180, 80, 0}},
      {VIEWPROJECTION::TOP, 2, {10, 5, 20}, {10, 0, 20}, {160, 120, 5}},
      {VIEWPROJECTION::FRONT, 0.5, {}, {-40, 20, 7}, {140, 110, 7}},
      {VIEWPROJECTION::RIGHT, 1, {}, {0, 0, 30}, {190, 120, 0}},
  };
  for (const Row& r : rows) {
    hosttest::SetViewProjection(bd, r.projection, r.zoom, r.centre);
    const std::string what = "projection " + std::to_string(Int32(r.projection));
    ExpectNear(bd->WS(r.world), r.screen, 1e-9, what);
    ExpectNear(bd->SW(r.screen), r.world, 1e-9, what);
  }
  // Film offsets (film widths) move the window: a quarter width right, a tenth up.
  hosttest::SetViewProjection(bd, VIEWPROJECTION::PERSPECTIVE);
  BaseContainer* cam = bd->GetEditorCamera()->GetDataInstance();
  cam->SetFloat(CAMERA_FILM_OFFSET_X, 0.25);
  cam->SetFloat(CAMERA_FILM_OFFSET_Y, 0.1);
  ExpectNear(bd->WS(Vector(0, 0, 100)), Vector(80, 152, 100), 1e-9, "film offset");
  ExpectNear(bd->WS(Vector(25, 10, 100)), Vector(160, 120, 100), 1e-9, "film offset");
  Int32 l, t, rr, b;
  bd->GetFrame(&l, &t, &rr, &b);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(rr, 320);
  EXPECT_EQ(b, 240);
}

TEST_F(View, ScreenToWorldToScreenGivesThePointBackForRandomViews) {
  std::mt19937 rng(20261212);
  std::uniform_real_distribution<Float> u(-1, 1);
  auto randomVec = [&](Float s) { return Vector(u(rng) * s, u(rng) * s, u(rng) * s); };
  const VIEWPROJECTION kinds[] = {VIEWPROJECTION::PERSPECTIVE, VIEWPROJECTION::PARALLEL, VIEWPROJECTION::TOP,
                                  VIEWPROJECTION::BOTTOM, VIEWPROJECTION::LEFT, VIEWPROJECTION::BACK};
  for (int view = 0; view < 200; ++view) {
    const VIEWPROJECTION kind = kinds[view % 6];
    hosttest::SetViewSize(bd, 100 + Int32(rng() % 1800), 100 + Int32(rng() % 1000));
    hosttest::LookAt(bd, randomVec(3000), randomVec(500));
    BaseContainer* cam = bd->GetEditorCamera()->GetDataInstance();
    cam->SetFloat(CAMERA_FOCAL_LENGTH, 10 + 190 * (u(rng) + 1));
    cam->SetFloat(CAMERA_APERTURE, 20 + 20 * (u(rng) + 1));
    cam->SetFloat(CAMERA_FILM_OFFSET_X, 0.3 * u(rng));
    cam->SetFloat(CAMERA_FILM_OFFSET_Y, 0.3 * u(rng));
    hosttest::SetViewProjection(bd, kind, 0.05 + 4 * (u(rng) + 1), randomVec(1000));
    Int32 l, t, r, b;
    bd->GetFrame(&l, &t, &r, &b);
    for (int k = 0; k < 20; ++k) {
      const Vector s((u(rng) + 1) / 2 * r, (u(rng) + 1) / 2 * b, 1 + 5000 * (u(rng) + 1));
      const Vector back = bd->WS(bd->SW(s));
      const std::string what = "view " + std::to_string(view) + " point " + std::to_string(k);
      ExpectNear(back, s, 1e-7 * (1 + std::fabs(s.z)), what);
      const Vector w = randomVec(2000);
      ExpectNear(bd->CW(bd->WC(w)), w, 1e-8, what);
      ExpectNear(bd->SC(bd->CS(bd->WC(w))), bd->WC(w), 1e-6, what);
      // One pixel to the right at the same depth is PW_S world units away.
      const Float step = (bd->SW(s + Vector(1, 0, 0)) - bd->SW(s)).GetLength();
      EXPECT_NEAR(step, bd->PW_S(s.z), 1e-9 * (1 + step)) << what;
    }
  }
}

TEST_F(View, ViewParametersAreKeptPerView) {
  ASSERT_TRUE(bd->SetParameter(DescID(VIEW_SHADOW_MODE), GeData(Int32(3)), DESCFLAGS_SET::NONE));
  GeData d;
  ASSERT_TRUE(bd->GetParameter(DescID(VIEW_SHADOW_MODE), d, DESCFLAGS_GET::NONE));
  EXPECT_EQ(d.GetInt32(), 3);
  EXPECT_EQ(hosttest::AddView(doc)->GetDataInstance()->GetInt32(VIEW_SHADOW_MODE, -1), -1);
}

TEST_F(View, PointInRangeTakesTenPixelsAndOnlyPointsInFront) {
  // (0, 0, 100) lands on pixel (160, 120).
  EXPECT_TRUE(bd->PointInRange(Vector(0, 0, 100), 170, 130));
  EXPECT_FALSE(bd->PointInRange(Vector(0, 0, 100), 171, 120));
  EXPECT_FALSE(bd->PointInRange(Vector(0, 0, -100), 160, 120));
}

TEST_F(View, DrawCallsAreRecordedWithPassOwnerColourAndCoordinates) {
  BaseObject* op = AddDrawer("a");
  op->SetBit(BIT_ACTIVE);
  BaseBitmap* tile = BaseBitmap::Alloc();
  ASSERT_EQ(tile->Init(2, 2, 32), IMAGERESULT::OK);
  g_draw = [&](BaseObject* o, DRAWPASS pass, BaseDraw* v, BaseDrawHelp* bh) {
    EXPECT_EQ(bh->GetDocument(), doc);
    if (pass != DRAWPASS::OBJECT) return;
    v->SetMatrixObject(o, Matrix(Vector(0, 0, 100), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)));
    v->SetPen(Vector(1, 0, 0));
    v->SetTransparency(-60);
    v->SetLineDepthOffset(-1000);
    v->SetDepthTest(false);
    v->DrawLine(Vector(0, 0, 0), Vector(10, 0, 0));
    v->SetTransparency(0);
    v->SetMatrixScreen();
    v->SetDrawParam(-1);
    const Vector q[4] = {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}};
    const Vector c[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    const Vector uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    v->DrawTexture(tile, q, c, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::NONE);
    v->DrawHUDText(30, 40, String("TR"));
  };
  ASSERT_TRUE(hosttest::DrawView(bd));
  const auto items = hosttest::DisplayItemsOf(bd, op);
  ASSERT_GE(items.size(), 3u);
  const DisplayItem& line = items[0];
  EXPECT_EQ(line.kind, DisplayItem::LINE);
  EXPECT_EQ(line.pass, DRAWPASS::OBJECT);
  EXPECT_FALSE(line.screenSpace);
  EXPECT_EQ(line.colour, Vector(1, 0, 0));
  EXPECT_EQ(line.transparency, -60);
  EXPECT_EQ(line.depthOffset, -1000);
  EXPECT_FALSE(line.depthTest);
  ExpectNear(line.world[1], Vector(10, 0, 100), 1e-12, "world end");
  ExpectNear(line.screen[1], Vector(192, 120, 100), 1e-9, "screen end");
  const DisplayItem& quad = items[1];
  EXPECT_EQ(quad.kind, DisplayItem::TEXTURE);
  EXPECT_TRUE(quad.screenSpace);
  EXPECT_EQ(quad.drawParam, -1);
  EXPECT_EQ(quad.alpha, DRAW_ALPHA::NORMAL);
  EXPECT_EQ(quad.screen[2], Vector(20, 20, 0));
  EXPECT_EQ(items[2].kind, DisplayItem::TEXT);
  EXPECT_EQ(items[2].text, "TR");
  // The selected object's handles pass follows the object pass.
  ASSERT_EQ(g_order.size(), 2u);
  EXPECT_EQ(g_order[1], "handles a");
  BaseBitmap::Free(tile);
}

bool SameBits(const Vector& a, const Vector& b) {
  const double x[3] = {a.x, a.y, a.z}, y[3] = {b.x, b.y, b.z};
  return std::memcmp(x, y, sizeof x) == 0;
}

bool SameBits(const hostdetail::CornerList& a, const std::vector<Vector>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}

// The list keeps its items packed: each comes back as drawn, to the bit, whatever its
// kind, its corners and colours, and the camera it was drawn through.
TEST_F(View, TheDisplayListHandsBackEveryCallAsDrawnToTheBit) {
  BaseObject* op = AddDrawer("a");
  BaseBitmap* tile = BaseBitmap::Alloc();
  ASSERT_EQ(tile->Init(2, 2, 32), IMAGERESULT::OK);
  BaseObject* camera = BaseObject::Alloc(Ocamera);
  camera->SetMg(Matrix(Vector(3, -2, -50), Vector(0, 0, -1), Vector(0, 1, 0), Vector(1, 0, 0)));
  doc->InsertObject(camera, nullptr, nullptr);
  const double nan = std::nan("");
  struct Expected {
    DisplayItem::Kind kind;
    bool screenSpace;
    Vector colour;
    std::vector<Vector> colours, world, screen;
    std::string text;
  };
  std::vector<Expected> expected;
  g_draw = [&](BaseObject* o, DRAWPASS pass, BaseDraw* v, BaseDrawHelp*) {
    if (pass != DRAWPASS::OBJECT) return;
    const Matrix m(Vector(0.1, -0.0, 40), Vector(1, 0, 0.3), Vector(0, 1, 0), Vector(-0.3, 0, 1));
    const auto world = [&](const Vector* p, int n) {
      std::vector<Vector> w, s;
      for (int i = 0; i < n; ++i) w.push_back(m * p[i]), s.push_back(v->WS(m * p[i]));
      return std::make_pair(w, s);
    };
    for (int view = 0; view < 2; ++view) {
      // The second half is drawn through another camera, switched during the draw.
      if (view == 1) v->SetSceneCamera(camera);
      v->SetMatrixObject(o, m);
      const Vector q[4] = {{-0.0, 0, 0}, {1e-300, 0, 0}, {1, 1, -0.0}, {0, 1, 0}};
      const Vector flat[4] = {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}};
      const Vector mixed[3] = {{1, 0, 0}, {-0.0, 1, 0}, {nan, 0, 1}};
      v->DrawPolygon(q, flat, 4);
      auto [w, s] = world(q, 4);
      expected.push_back({DisplayItem::POLYGON, false, flat[0], {flat, flat + 4}, w, s, ""});
      v->DrawPolygon(q, mixed, 3);
      std::tie(w, s) = world(q, 3);
      expected.push_back({DisplayItem::POLYGON, false, mixed[0], {mixed, mixed + 3}, w, s, ""});
      v->SetPen(Vector(nan, -0.0, 1));
      v->DrawLine(q[0], q[2]);
      const Vector ends[2] = {q[0], q[2]};
      std::tie(w, s) = world(ends, 2);
      expected.push_back({DisplayItem::LINE, false, Vector(nan, -0.0, 1), {}, w, s, ""});
      // A corner behind the camera and one at no distance from it.
      const Vector behind[3] = {{0, 0, -1000}, ~m * v->GetCameraMatrix().off, {0, 1, 0}};
      v->DrawTexture(tile, behind, nullptr, nullptr, nullptr, 3, DRAW_ALPHA::INVERTED, DRAW_TEXTUREFLAGS::NONE);
      std::tie(w, s) = world(behind, 3);
      const Vector white(1, 1, 1);
      expected.push_back({DisplayItem::TEXTURE, false, white, {white, white, white}, w, s, ""});
      v->SetMatrixScreen();
      const Vector px[4] = {{10, 10, 7}, {-0.0, 10, 0}, {20, 20, 0}, {10, 20, 0}};
      v->DrawPolygon(px, nullptr, 4);
      const Vector pen = Vector(nan, -0.0, 1);
      expected.push_back({DisplayItem::POLYGON, true, pen, {pen, pen, pen, pen}, {},
                          {{10, 10, 0}, {-0.0, 10, 0}, {20, 20, 0}, {10, 20, 0}}, ""});
      v->DrawHUDText(30, 40, String(view ? "second" : "first"));
    }
  };
  ASSERT_TRUE(hosttest::DrawView(bd));
  const auto items = hosttest::DisplayItemsOf(bd, op);
  std::vector<DisplayItem> drawn, texts;
  for (const DisplayItem& it : items) (it.kind == DisplayItem::TEXT ? texts : drawn).push_back(it);
  ASSERT_EQ(drawn.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const DisplayItem& it = drawn[i];
    EXPECT_EQ(it.kind, e.kind) << i;
    EXPECT_EQ(it.screenSpace, e.screenSpace) << i;
    EXPECT_TRUE(SameBits(it.colour, e.colour)) << i;
    EXPECT_TRUE(SameBits(it.colours, e.colours)) << i;
    EXPECT_TRUE(SameBits(it.world, e.world)) << i;
    EXPECT_TRUE(SameBits(it.screen, e.screen)) << i;
  }
  EXPECT_EQ(drawn[3].bitmap, tile);
  EXPECT_EQ(drawn[3].alpha, DRAW_ALPHA::INVERTED);
  // The two cameras see the same corner in different places.
  EXPECT_FALSE(SameBits(drawn[0].screen[2], drawn[5].screen[2]));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "first");
  EXPECT_EQ(texts[1].text, "second");
  EXPECT_EQ(texts[1].screen[0], Vector(30, 40, 0));
  EXPECT_EQ(hosttest::DisplayList(bd).size(), hosttest::DisplayItemsOf(bd, nullptr).size() + items.size());
  BaseBitmap::Free(tile);
}

// A scene of many polygons: the list keeps each in well under the 424 bytes of an item
// unpacked (its scalars and its five corners: the colour and four in the world).
TEST_F(View, TheDisplayListKeepsAPolygonInAFewDozenBytes) {
  constexpr int kQuads = 50000;
  PolygonObject* grid = PolygonObject::Alloc(4 * kQuads, kQuads);
  Vector* p = grid->GetPointW();
  CPolygon* polys = grid->GetPolygonW();
  for (int i = 0; i < kQuads; ++i) {
    const Float x = Float(i % 250) - 125.0, y = Float(i / 250) - 100.0;
    p[4 * i] = Vector(x, y, 400), p[4 * i + 1] = Vector(x + 1, y, 400), p[4 * i + 2] = Vector(x + 1, y + 1, 400),
              p[4 * i + 3] = Vector(x, y + 1, 400);
    polys[i] = CPolygon(4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3);
  }
  doc->InsertObject(grid, nullptr, nullptr);
  ASSERT_TRUE(hosttest::DrawView(bd));
  const auto& list = hosttest::DisplayList(bd);
  ASSERT_EQ(list.size(), size_t(kQuads));
  EXPECT_TRUE(list[kQuads - 1].hostGeometry);
  EXPECT_LT(list.BytesHeld(), size_t(kQuads) * 200);
  // A second draw of the same scene takes no more.
  const size_t first = list.BytesHeld();
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(list.BytesHeld(), first);
}

TEST_F(View, RasterisesPolygonsLinesTexturesAndTextInOrder) {
  BaseObject* op = AddDrawer("raster");
  BaseBitmap* icon = BaseBitmap::Alloc();
  ASSERT_EQ(icon->Init(2, 2, 32), IMAGERESULT::OK);
  BaseBitmap* alpha = icon->GetInternalChannel();
  ASSERT_NE(alpha, nullptr);
  // Left column opaque green, right column fully transparent.
  for (Int32 y = 0; y < 2; ++y) {
    icon->SetPixel(0, y, 0, 255, 0);
    icon->SetAlphaPixel(alpha, 0, y, 255);
    icon->SetPixel(1, y, 255, 0, 255);
    icon->SetAlphaPixel(alpha, 1, y, 0);
  }
  g_draw = [&](BaseObject*, DRAWPASS pass, BaseDraw* v, BaseDrawHelp*) {
    if (pass != DRAWPASS::OBJECT) return;
    v->SetMatrixWorld();
    // A vertex-coloured quad at depth 100 covering the left half of the view.
    const Vector q[4] = {{-50, 37.5, 100}, {0, 37.5, 100}, {0, -37.5, 100}, {-50, -37.5, 100}};
    const Vector c[4] = {{1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}};
    v->DrawPolygon(q, c, 4);
    // A nearer grey triangle in front of its middle, half transparent.
    v->SetTransparency(-128);
    const Vector t[3] = {{-15, -5, 50}, {-5, -5, 50}, {-10, 5, 50}};
    const Vector g[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    v->DrawPolygon(t, g, 3);
    v->SetTransparency(0);
    // A line behind the quad: hidden unless pulled forward.
    v->SetPen(Vector(1, 1, 0));
    v->DrawLine(Vector(-20, 10, 200), Vector(-2, 10, 200));
    v->SetLineDepthOffset(9000);
    v->DrawLine(Vector(-20, 5, 200), Vector(-2, 5, 200));
    v->SetLineDepthOffset(0);
    // Screen space after the 3D drawing, even when called before it would be covered.
    v->SetMatrixScreen();
    const Vector s[4] = {{200, 100, 0}, {240, 100, 0}, {240, 140, 0}, {200, 140, 0}};
    const Vector w[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    const Vector uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    v->DrawTexture(icon, s, w, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::NONE);
    v->SetPen(Vector(1, 1, 1));
    v->DrawHUDText(250, 200, String("HUD 42"));
    v->SetMatrixWorld();
    const Vector f[4] = {{0, 18.75, 10}, {25, 18.75, 10}, {25, -18.75, 10}, {0, -18.75, 10}};
    const Vector k[4] = {{0.2, 0.2, 0.2}, {0.2, 0.2, 0.2}, {0.2, 0.2, 0.2}, {0.2, 0.2, 0.2}};
    v->DrawPolygon(f, k, 4);
  };
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(hosttest::SaveViewPng(bd, OutputPath("view_raster.png")));
  (void)op;
  // Colours ramp from red at the left edge to blue at the middle.
  const auto left = hosttest::ViewPixel(bd, 2, 200), mid = hosttest::ViewPixel(bd, 157, 200);
  EXPECT_GT(left.r, 240);
  EXPECT_LT(left.b, 15);
  EXPECT_LT(mid.r, 15);
  EXPECT_GT(mid.b, 240);
  EXPECT_NEAR(hosttest::ViewDepth(bd, 2, 200), 100, 1e-3);
  // Half-transparent white over the quad's middle (pixel 80: half red, half blue below it).
  const auto blended = hosttest::ViewPixel(bd, 80, 125);
  EXPECT_NEAR(blended.g, 128, 3);
  EXPECT_NEAR(hosttest::ViewDepth(bd, 80, 125), 100, 1e-3);  // translucent: no depth written
  // The hidden line leaves the quad; the pulled one shows (y = 10 -> row 104, y = 5 -> row 112).
  const auto under = hosttest::ViewPixel(bd, 140, 104), beside = hosttest::ViewPixel(bd, 140, 98);
  EXPECT_EQ(under.r, beside.r);
  EXPECT_EQ(under.g, 0);
  const auto pulled = hosttest::ViewPixel(bd, 140, 112);
  EXPECT_GT(pulled.r, 240);
  EXPECT_GT(pulled.g, 240);
  // The screen quad: green where the texture is opaque, the 3D backdrop where it is not.
  const auto opaque = hosttest::ViewPixel(bd, 205, 120), clear = hosttest::ViewPixel(bd, 235, 120);
  EXPECT_EQ(opaque.g, 255);
  EXPECT_EQ(opaque.r, 0);
  EXPECT_EQ(clear.r, 51);
  // Some text pixels are lit near (250, 200), none far from it.
  int lit = 0;
  for (Int32 y = 198; y < 215; ++y)
    for (Int32 x = 248; x < 300; ++x) lit += hosttest::ViewPixel(bd, x, y).r > 200;
  EXPECT_GT(lit, 20);
  BaseBitmap::Free(icon);
}

TEST_F(View, TheHostDrawsMeshesFlatShadedAndMaterialPreviewsUnderneath) {
  hosttest::SetViewSize(bd, 200, 200);
  hosttest::LookAt(bd, Vector(0, 500, 0.001), Vector(0, 0, 0));
  PolygonObject* plain = Floor(100, 100);
  plain->SetRelPos(Vector(-60, 0, 0));
  doc->InsertObject(plain, nullptr, nullptr);
  // A textured floor: its material's colour shader gives the preview.
  PolygonObject* card = Floor(100, 100);
  card->SetRelPos(Vector(60, 0, 0));
  UVWTag* uvw = UVWTag::Alloc(1);
  uvw->SetSlow(0, {Vector(0, 1, 0), Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)});
  card->InsertTag(uvw);
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  SetMaterialChannelState(mat, CHANNEL_COLOR, true);
  BaseShader* sh = BaseShader::Alloc(kCardShader);
  mat->InsertShader(sh);
  mat->GetDataInstance()->SetLink(8000, sh);
  doc->InsertMaterial(mat);
  BaseTag* tex = card->MakeTag(Ttexture);
  tex->GetDataInstance()->SetLink(1010, mat);
  doc->InsertObject(card, nullptr, nullptr);
  // Hidden in the editor: not drawn.
  PolygonObject* hidden = Floor(20, 20);
  hidden->SetEditorMode(MODE_OFF);
  hidden->SetRelPos(Vector(-60, 10, 0));
  doc->InsertObject(hidden, nullptr, nullptr);

  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(hosttest::SaveViewPng(bd, OutputPath("view_scene_meshes.png")));
  // Seen from straight above: the plain floor is fully lit grey, the card red then blue in x.
  const Vector centrePlain = bd->WS(Vector(-60, 0, 0));
  const auto grey = hosttest::ViewPixel(bd, Int32(centrePlain.x), Int32(centrePlain.y));
  EXPECT_NEAR(grey.r, 158, 2);
  EXPECT_EQ(grey.r, grey.b);
  const Vector redSide = bd->WS(Vector(40, 0, 0)), blueSide = bd->WS(Vector(80, 0, 0));
  const auto red = hosttest::ViewPixel(bd, Int32(redSide.x), Int32(redSide.y));
  const auto blue = hosttest::ViewPixel(bd, Int32(blueSide.x), Int32(blueSide.y));
  EXPECT_GT(red.r, 240);
  EXPECT_LT(red.b, 15);
  EXPECT_GT(blue.b, 240);
  EXPECT_LT(blue.r, 15);
  // The hidden object left no item in the list.
  EXPECT_TRUE(hosttest::DisplayItemsOf(bd, hidden).empty());
  const auto plainItems = hosttest::DisplayItemsOf(bd, plain);
  ASSERT_EQ(plainItems.size(), 1u);
  EXPECT_TRUE(plainItems[0].hostGeometry);
  // The preview is made once and kept while the shader is unchanged.
  EXPECT_EQ(g_previews, 1);
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(g_previews, 1);
  sh->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(g_previews, 2);
}

// A scene of more mesh polygons than the display list keeps of the host's own drawing:
// every polygon is still drawn, the list keeps the first of them in scene order, and what
// an object draws itself is recorded after them in full.
TEST_F(View, TheDisplayListKeepsABoundedShareOfTheHostsMeshPolygons) {
  hosttest::SetViewSize(bd, 200, 200);
  hosttest::LookAt(bd, Vector(0, 500, 0.001), Vector(0, 0, 0));
  constexpr Int32 kSide = 300;  // 90,000 polygons
  static_assert(Int64(kSide) * kSide > Int64(1) << 16);
  PolygonObject* grid = Grid(kSide);
  doc->InsertObject(grid, nullptr, nullptr);
  BaseObject* drawer = BaseObject::Alloc(kDrawer);
  drawer->SetName(String("d"));
  doc->InsertObject(drawer, nullptr, grid);
  g_draw = [](BaseObject*, DRAWPASS pass, BaseDraw* v, BaseDrawHelp*) {
    if (pass != DRAWPASS::OBJECT) return;
    v->SetPen(Vector(1, 0, 0));
    for (int k = 0; k < 3; ++k) v->DrawLine(Vector(-100, 1, k * 10.0), Vector(100, 1, k * 10.0));
  };
  ASSERT_TRUE(hosttest::DrawView(bd));
  g_draw = nullptr;
  const auto& list = hosttest::DisplayList(bd);
  const auto gridItems = hosttest::DisplayItemsOf(bd, grid);
  EXPECT_EQ(gridItems.size(), size_t(1) << 16);
  for (size_t i : {size_t(0), gridItems.size() - 1}) {
    EXPECT_TRUE(gridItems[i].hostGeometry);
    EXPECT_EQ(gridItems[i].kind, DisplayItem::POLYGON);
  }
  // The first kept is the first polygon: its corners where the grid starts.
  EXPECT_EQ(gridItems[0].world[0], Vector(-kSide / 2.0, 0, -kSide / 2.0));
  EXPECT_EQ(hosttest::DisplayItemsOf(bd, drawer).size(), 3u);
  EXPECT_EQ(list.size(), (size_t(1) << 16) + 3u);
  // The polygons past the bound are drawn too: a point of polygon 75,150 has the grid's
  // depth in the picture.
  const Vector late = bd->WS(Vector(0.5, 0, 100.5));
  ASSERT_TRUE(late.x >= 0 && late.x < 200 && late.y >= 0 && late.y < 200);
  EXPECT_NEAR(hosttest::ViewDepth(bd, Int32(late.x), Int32(late.y)), late.z, 1.0);
}

// Past the list's share of the host's polygons, meshes wholly behind the camera are passed
// over, and the others still drawn: a tilted card through the view's axis just in front of
// the camera (its far edge behind it) covers the middle of the picture at its own depth,
// over the grid below.
TEST_F(View, PastTheListsShareOnlyMeshesWhollyBehindTheCameraArePassedOver) {
  hosttest::SetViewSize(bd, 200, 200);
  hosttest::LookAt(bd, Vector(0, 500, 0.001), Vector(0, 0, 0));
  constexpr Int32 kSide = 300;  // 90,000 polygons, more than the list keeps
  PolygonObject* grid = Grid(kSide);
  doc->InsertObject(grid, nullptr, nullptr);
  auto card = [](const Vector& a, const Vector& b, const Vector& c, const Vector& d) {
    PolygonObject* q = PolygonObject::Alloc(4, 1);
    Vector* p = q->GetPointW();
    p[0] = a, p[1] = b, p[2] = c, p[3] = d;
    q->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
    return q;
  };
  PolygonObject* across = card(Vector(-50, 450, -40), Vector(50, 450, -40), Vector(50, 550, 60), Vector(-50, 550, 60));
  doc->InsertObject(across, nullptr, grid);
  PolygonObject* behind = card(Vector(-50, 600, -50), Vector(50, 600, -50), Vector(50, 600, 50), Vector(-50, 600, 50));
  doc->InsertObject(behind, nullptr, across);
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(hosttest::DisplayItemsOf(bd, across).empty());
  EXPECT_TRUE(hosttest::DisplayItemsOf(bd, behind).empty());
  // The card crosses the axis 10 units in front of the camera; the grid lies 500 below.
  const Vector middle = bd->WS(Vector(0, 490, 0));
  ASSERT_TRUE(middle.x >= 0 && middle.x < 200 && middle.y >= 0 && middle.y < 200);
  EXPECT_NEAR(hosttest::ViewDepth(bd, Int32(middle.x), Int32(middle.y)), 10.0, 1.0);

  // In place of that card, one 200 units below the camera from far past the picture's left
  // edge to its third column: only that sliver shows.
  across->Remove();
  BaseObject* gone = across;
  BaseObject::Free(gone);
  PolygonObject* sliver = card(bd->SW(Vector(-2000, 90, 200)), bd->SW(Vector(3, 90, 200)),
                               bd->SW(Vector(3, 110, 200)), bd->SW(Vector(-2000, 110, 200)));
  doc->InsertObject(sliver, nullptr, behind);
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_NEAR(hosttest::ViewDepth(bd, 1, 100), 200.0, 1.0);
  EXPECT_GT(hosttest::ViewDepth(bd, 8, 100), 201.0) << "right of the sliver";
}

// "Frame all": two floors far from the origin and a hidden one farther still. The view
// keeps its direction and every drawn corner lands inside the frame, the scene taking most
// of it; a parallel view zooms instead; a view through a scene camera is left alone.
TEST_F(View, FrameAllBringsEveryDrawnObjectIntoTheFrame) {
  hosttest::SetViewSize(bd, 320, 240);
  hosttest::LookAt(bd, Vector(0, 400, -1000), Vector(0, 0, 0));
  const Vector direction = bd->GetEditorCamera()->GetMg().v3;
  EXPECT_FALSE(hosttest::FrameAll(bd)) << "an empty scene has nothing to frame";
  PolygonObject* near = Floor(400, 400);
  near->SetRelPos(Vector(5000, 0, 8000));
  doc->InsertObject(near, nullptr, nullptr);
  PolygonObject* far = Floor(200, 200);
  far->SetRelPos(Vector(6500, 300, 9000));
  doc->InsertObject(far, nullptr, nullptr);
  PolygonObject* hidden = Floor(20, 20);
  hidden->SetEditorMode(MODE_OFF);
  hidden->SetRelPos(Vector(-90000, 0, 0));
  doc->InsertObject(hidden, nullptr, nullptr);

  ASSERT_TRUE(hosttest::FrameAll(bd));
  EXPECT_NEAR(maxon::Dot(bd->GetEditorCamera()->GetMg().v3, direction), 1.0, 1e-9) << "the direction is kept";
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const PolygonObject* mesh : {near, far})
    for (Int32 i = 0; i < mesh->GetPointCount(); ++i) {
      const Vector s = bd->WS(mesh->GetMg() * mesh->GetPointR()[i]);
      ASSERT_GT(s.z, 0);
      minX = std::min(minX, s.x), maxX = std::max(maxX, s.x), minY = std::min(minY, s.y), maxY = std::max(maxY, s.y);
    }
  EXPECT_GE(minX, 0);
  EXPECT_LE(maxX, 320);
  EXPECT_GE(minY, 0);
  EXPECT_LE(maxY, 240);
  EXPECT_GT(std::max((maxX - minX) / 320, (maxY - minY) / 240), 0.6) << "the scene fills the frame";
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(hosttest::SaveViewPng(bd, OutputPath("view_frame_all.png")));
  const Vector middle = bd->WS(Vector(5000, 0, 8000));
  EXPECT_GT(hosttest::ViewPixel(bd, Int32(middle.x), Int32(middle.y)).r, 90) << "the floor is drawn there (the background is 61)";

  hosttest::SetViewProjection(bd, VIEWPROJECTION::TOP, 1);
  ASSERT_TRUE(hosttest::FrameAll(bd));
  const Vector a = bd->WS(Vector(4800, 0, 7800)), b = bd->WS(Vector(6600, 300, 9100));
  for (const Vector& s : {a, b}) {
    EXPECT_GE(s.x, 0);
    EXPECT_LE(s.x, 320);
    EXPECT_GE(s.y, 0);
    EXPECT_LE(s.y, 240);
  }
  EXPECT_GT(std::fabs(b.y - a.y), 0.6 * 240);

  hosttest::SetViewProjection(bd, VIEWPROJECTION::PERSPECTIVE, 1);
  BaseObject* camera = BaseObject::Alloc(Ocamera);
  doc->InsertObject(camera, nullptr, nullptr);
  const Matrix before = camera->GetMg();
  bd->SetSceneCamera(camera);
  EXPECT_FALSE(hosttest::FrameAll(bd));
  EXPECT_EQ(camera->GetMg(), before);
  bd->SetSceneCamera(nullptr);
}

TEST_F(View, DrawViewsEvaluatesAndDrawsTheActiveOrEveryViewOnTheMainThreadOnly) {
  ASSERT_TRUE(RegisterSceneHookPlugin(kHook, String("Hook"), 0, Hook::Alloc, 3000, 0));
  BaseDocument* active = BaseDocument::Alloc();
  SetActiveDocument(active);
  BaseObject* op = BaseObject::Alloc(kDrawer);
  op->SetName(String("x"));
  active->InsertObject(op, nullptr, nullptr);
  BaseDraw* top = hosttest::AddView(active);
  hosttest::SetViewProjection(top, VIEWPROJECTION::TOP);
  g_order.clear();
  ASSERT_TRUE(DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD));
  EXPECT_EQ(g_order, (std::vector<std::string>{"object x", "hook 1"}));
  EXPECT_EQ(hosttest::DisplayList(top).size(), 0u);
  g_order.clear();
  ASSERT_TRUE(DrawViews(DRAWFLAGS::NONE));
  EXPECT_EQ(g_order.size(), 4u);
  // The hook's screen line is in the top view too.
  ASSERT_FALSE(hosttest::DisplayList(top).empty());
  EXPECT_EQ(hosttest::DisplayList(top).back().colour, Vector(0, 1, 0));
  // From a worker nothing is drawn.
  bool fromWorker = true;
  std::thread([&] { fromWorker = DrawViews(DRAWFLAGS::NONE); }).join();
  EXPECT_FALSE(fromWorker);
  // The evaluation before the draw ran Execute, where DrawViews refused.
  EXPECT_GE(g_executions, 2);
  EXPECT_EQ(g_drawsInEvaluation, 0);
  ASSERT_TRUE(active->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_EQ(g_drawsInEvaluation, 0);
  // Inside a draw DrawViews refuses as well instead of recursing.
  bool nested = true;
  g_draw = [&](BaseObject*, DRAWPASS pass, BaseDraw*, BaseDrawHelp*) {
    if (pass == DRAWPASS::OBJECT) nested = DrawViews(DRAWFLAGS::NONE);
  };
  ASSERT_TRUE(DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW));
  EXPECT_FALSE(nested);
  g_draw = nullptr;
  SetActiveDocument(doc);
  BaseDocument::Free(active);
}

TEST_F(View, PerspectiveClipsAtTheCameraAndParallelViewsDrawEverything) {
  BaseObject* op = AddDrawer("clip");
  g_draw = [&](BaseObject*, DRAWPASS pass, BaseDraw* v, BaseDrawHelp*) {
    if (pass != DRAWPASS::OBJECT) return;
    v->SetMatrixWorld();
    // A floor running from behind the camera to far in front of it.
    const Vector q[4] = {{-50, -10, -100}, {50, -10, -100}, {50, -10, 1000}, {-50, -10, 1000}};
    const Vector c[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    v->DrawPolygon(q, c, 4);
  };
  ASSERT_TRUE(hosttest::DrawView(bd));
  // The near part fills the bottom rows; the horizon row above the centre stays background.
  EXPECT_EQ(hosttest::ViewPixel(bd, 160, 235).r, 255);
  EXPECT_LT(hosttest::ViewPixel(bd, 160, 100).r, 100);
  hosttest::SetViewProjection(bd, VIEWPROJECTION::TOP, 0.2);
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_EQ(hosttest::ViewPixel(bd, 160, 120).r, 255);
  EXPECT_TRUE(hosttest::SaveViewPng(bd, OutputPath("view_top_clip.png")));
  (void)op;
}

} // namespace
