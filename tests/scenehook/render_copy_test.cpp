// Renders of the demo installation: a render's copy gives every projector a real light,
// so the test card lands on the wall where its projector's frame is whether or not the
// document granted it a light; a document never made active shows its slides; and a
// projector that does not emit projects nothing in the copy.
#include "plugin_fixture.h"

#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "hierarchy/projector_scene_queries.h"
#include "scenehook/light_mapping_sync.h"
#include "scenehook/mapping_cameras.h"

#include <cinema/basedraw.h>
#include <cinema/bitmap.h>
#include <cinema/documentio.h>
#include <cinema/objects.h>
#include <cinema/render.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kDemo = bwtest::kDemoHall;
const fs::path kOut = fs::path(BW_TEST_OUTPUT_DIR) / "camera_mapping";

enum { kLeft, kCentre, kRight, kStack };
constexpr Int32 kW = 640, kH = 360;
// The audience camera: 6 m in front of the front wall, square to it, 53 degrees wide.
const Vector kEye(0, 240, 1000);
constexpr Float kWallZ = 1600;  // the wall's face

struct Px {
  int r, g, b;
};

struct Found {
  int count = 0;
  Float tl[2]{}, tr[2]{}, bl[2]{}, br[2]{};  // extreme pixels of the corner marks
  Float centre[2]{};                          // centroid of the border, cross and ticks
};

class RenderCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    if (HasFatalFailure()) return;
    fs::create_directories(kOut);
    if (!GetWorldPluginData(ID_PROJECTOR_PREFS)) SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, 1.0);
    String error;
    doc.reset(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    projectors = BwCollectProjectors(doc.get());
    ASSERT_EQ(projectors.size(), 4u);
    // As saved before any light was granted or any camera mapping made: every projector
    // maps its slide.
    for (BaseObject* op : projectors) {
      op->GetDataInstance()->SetBool(PROJ_HOLDS_LIGHT, false);
      op->GetDataInstance()->SetInt32(PROJ_LIGHT_ORDER, 0);
    }
    Int32 removed = 0;
    LightMappingSync::RemoveCameraMappingIn(doc->GetFirstObject(), removed);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    BaseObject* eye = BaseObject::Alloc(Ocamera);
    eye->SetName(String("Audience"));
    eye->GetDataInstance()->SetFloat(CAMERA_APERTURE, 36.0);
    eye->GetDataInstance()->SetFloat(CAMERA_FOCAL_LENGTH, 36.0);
    doc->InsertObject(eye, nullptr, nullptr);
    eye->SetMg(Matrix(kEye, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)));
    doc->GetRenderBaseDraw()->SetSceneCamera(eye);
  }
  void TearDown() override {
    doc.reset();
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }

  BaseBitmap* Render(BaseDocument* d, const std::string& name) {
    BaseContainer rdata = *d->GetActiveRenderData()->GetDataInstance();
    rdata.SetInt32(RDATA_XRES, kW);
    rdata.SetInt32(RDATA_YRES, kH);
    rdata.SetInt32(RDATA_ANTIALIASING, 1);
    rdata.SetFloat(RDATA_PIXELASPECT, 1.0);
    BaseBitmap* bmp = BaseBitmap::Alloc();
    EXPECT_EQ(bmp->Init(kW, kH, 24), IMAGERESULT::OK);
    EXPECT_EQ(RenderDocument(d, rdata, nullptr, nullptr, bmp, RENDERFLAGS::EXTERNAL, nullptr), RENDERRESULT::OK);
    EXPECT_EQ(bmp->Save(Filename((kOut / name).string().c_str()), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
    return bmp;
  }
  static Px Pixel(const BaseBitmap* bmp, int x, int y) {
    UInt16 r, g, b;
    bmp->GetPixel(x, y, &r, &g, &b);
    return {r, g, b};
  }
  static bool Blue(const Px& p) { return p.b > 90 && p.b - std::max(p.r, p.g) >= 60; }
  static bool Magenta(const Px& p) { return p.r > 90 && p.b > 90 && p.g * 2 < std::min(p.r, p.b); }

  // The card's corners and centre as the picture shows them, within a window of the image.
  static Found Measure(const BaseBitmap* bmp, int x0 = 0, int x1 = kW) {
    Found f;
    Float best[4] = {1e9, -1e9, -1e9, -1e9};
    Float sx = 0, sy = 0;
    int magenta = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = x0; x < x1; ++x) {
        const Px p = Pixel(bmp, x, y);
        if (Magenta(p)) {
          sx += x;
          sy += y;
          ++magenta;
        }
        if (!Blue(p)) continue;
        ++f.count;
        if (x + y < best[0]) best[0] = x + y, f.tl[0] = x, f.tl[1] = y;
        if (x - y > best[1]) best[1] = x - y, f.tr[0] = x, f.tr[1] = y;
        if (y - x > best[2]) best[2] = y - x, f.bl[0] = x, f.bl[1] = y;
        if (x + y > best[3]) best[3] = x + y, f.br[0] = x, f.br[1] = y;
      }
    if (magenta) f.centre[0] = sx / magenta, f.centre[1] = sy / magenta;
    return f;
  }
  // Where the audience camera sees a world point, in pixel coordinates (pixel centres at .5).
  static void Project(const Vector& w, Float& x, Float& y) {
    const Vector c = w - kEye;
    x = (c.x / c.z + 0.5) * kW;
    y = (0.5 - c.y / c.z * Float(kW) / Float(kH)) * kH;
  }
  // The corners of a projector's picture on the wall, from its own camera.
  static std::array<Vector, 4> FrameOnWall(BaseObject* projector) {
    BaseObject* cam = FindProjectorCameraInCache(projector->GetCache());
    std::array<Vector, 4> out{};
    if (!cam) return out;
    const Matrix m = cam->GetMg();
    const BaseContainer* bc = cam->GetDataInstance();
    const Float tx = bc->GetFloat(CAMERA_APERTURE) / (2 * bc->GetFloat(CAMERA_FOCAL_LENGTH));
    const BaseContainer* pc = projector->GetDataInstance();
    const Float ty = tx * Float(pc->GetInt32(PROJ_OUT_RES_Y)) / Float(pc->GetInt32(PROJ_OUT_RES_X));
    const Float ox = bc->GetFloat(CAMERA_FILM_OFFSET_X), oy = bc->GetFloat(CAMERA_FILM_OFFSET_Y);
    int i = 0;
    for (Float sy : {0.0, 1.0})  // top, then bottom
      for (Float sx : {0.0, 1.0}) {
        const Vector d = m.TransformVector(Vector((sx - 0.5 + ox) * 2 * tx, (0.5 - sy - oy) * 2 * ty, 1));
        out[size_t(i++)] = m.off + d * ((kWallZ - m.off.z) / d.z);
      }
    return out;
  }

  bwtest::ScratchFolder folder{"render_copy"};
  bwtest::DocPtr doc;
  std::vector<BaseObject*> projectors;
};

// Front Centre alone, once holding a real light in the document and once left to camera
// mapping there: the render gives it its light either way, the card's corner marks sit on
// the corners of the projector's frame and its centre on the frame's centre, and the two
// renders agree.
TEST_F(RenderCopyTest, TheCardLandsAlikeWhetherOrNotTheDocumentGrantedItsLight) {
  for (int i : {kLeft, kRight, kStack}) BwSetSwitch(projectors[size_t(i)], BW_SWITCH_ACTIVE, false);
  // The hall's house light out: the wall around the card is lit by nothing but the card.
  if (BaseObject* house = doc->SearchObject(String("House Light"))) {
    house->Remove();
    BaseObject::Free(house);
  }
  const std::array<Vector, 4> frame = FrameOnWall(projectors[kCentre]);
  Float ex[4], ey[4];
  for (int i = 0; i < 4; ++i) Project(frame[size_t(i)], ex[i], ey[i]);
  Float cx, cy;
  Project((frame[0] + frame[3]) * 0.5, cx, cy);

  BaseContainer* bc = projectors[kCentre]->GetDataInstance();
  bc->SetBool(PROJ_HOLDS_LIGHT, true);
  BaseBitmap* lit = Render(doc.get(), "demo_card_real_light.png");
  bc->SetBool(PROJ_HOLDS_LIGHT, false);
  BaseBitmap* mapped = Render(doc.get(), "demo_card_camera_mapping.png");
  // The live document is left as it was: the light was given in the render's copy.
  EXPECT_FALSE(bc->GetBool(PROJ_HOLDS_LIGHT));
  for (BaseObject* op : projectors)
    for (BaseObject* c = op->GetDown(); c; c = c->GetNext()) EXPECT_FALSE(CamMapMarked(c));

  const Found a = Measure(lit), b = Measure(mapped);
  ASSERT_GT(a.count, 40);
  ASSERT_GT(b.count, 40);
  const Float* got[2][4] = {{a.tl, a.tr, a.bl, a.br}, {b.tl, b.tr, b.bl, b.br}};
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE("corner " + std::to_string(c));
    // Each route on the frame's corner (the extreme pixel's centre lies within 1.5 px of it)...
    for (int route = 0; route < 2; ++route) {
      EXPECT_NEAR(got[route][c][0] + 0.5, ex[c], 1.5) << "route " << route;
      EXPECT_NEAR(got[route][c][1] + 0.5, ey[c], 1.5) << "route " << route;
    }
    // ...and the two routes within a pixel of each other.
    EXPECT_LE(std::abs(got[0][c][0] - got[1][c][0]), 1.0);
    EXPECT_LE(std::abs(got[0][c][1] - got[1][c][1]), 1.0);
  }
  for (const Found* f : {&a, &b}) {
    EXPECT_NEAR(f->centre[0] + 0.5, cx, 1.0);
    EXPECT_NEAR(f->centre[1] + 0.5, cy, 1.0);
  }
  EXPECT_LE(std::abs(a.centre[0] - b.centre[0]), 1.0);
  EXPECT_LE(std::abs(a.centre[1] - b.centre[1]), 1.0);
  // Outside the frame the wall is dark, lit by nothing but the projector; inside, the card's
  // middle reads the same in both.
  for (const BaseBitmap* bmp : {lit, mapped}) {
    const Px p = Pixel(bmp, int(ex[0]) - 12, int(cy));
    EXPECT_TRUE(p.r == p.g && p.g == p.b) << p.r << " " << p.g << " " << p.b;
    EXPECT_LT(p.r, 40);
  }
  const Px a0 = Pixel(lit, int(cx) + 40, int(cy) - 30), b0 = Pixel(mapped, int(cx) + 40, int(cy) - 30);
  EXPECT_EQ(a0.r, b0.r);
  EXPECT_EQ(a0.g, b0.g);
  EXPECT_EQ(a0.b, b0.b);
  for (BaseBitmap* bmp : {lit, mapped}) BaseBitmap::Free(bmp);
}

// A document loaded and evaluated but never made active has no mapping cameras or tags of
// its own, and no projector in it holds a real light: its render still shows every slide,
// and the pictures add up where they blend.
TEST_F(RenderCopyTest, ADocumentNeverMadeActiveRendersItsSlides) {
  ASSERT_NE(GetActiveDocument(), doc.get());
  for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
    for (BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) EXPECT_FALSE(CamMapMarked(t));
  BaseBitmap* bmp = Render(doc.get(), "demo_never_active.png");
  // The three front pictures tile the wall and add up where they blend: the bands read
  // brighter than Front Centre's card between them.
  const std::array<Vector, 4> left = FrameOnWall(projectors[kLeft]), centre = FrameOnWall(projectors[kCentre]),
                              right = FrameOnWall(projectors[kRight]);
  Float l1, c0, c1, r0, cx, cy, top, bottom, y;
  Project(left[1], l1, y);
  Project(centre[0], c0, top);
  Project(centre[3], c1, bottom);
  Project(right[0], r0, y);
  Project((centre[0] + centre[3]) * 0.5, cx, cy);
  // The middle luma of a window's pixels, rows a third of the picture about its middle.
  const auto luma = [&](int x0, int x1) {
    std::vector<int> v;
    for (int yy = int(cy - (bottom - top) / 6); yy <= int(cy + (bottom - top) / 6); ++yy)
      for (int x = std::max(0, x0); x < std::min(kW, x1); ++x) {
        const Px p = Pixel(bmp, x, yy);
        v.push_back((299 * p.r + 587 * p.g + 114 * p.b) / 1000);
      }
    if (v.empty()) return -1;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const int card = luma(int(l1) + 2, int(r0) - 1);
  EXPECT_GT(card, 150);
  EXPECT_GT(luma(int(c0) + 2, int(l1) - 1), card + 20) << "Front Left's band with Front Centre";
  EXPECT_GT(luma(int(r0) + 2, int(c1) - 1), card + 20) << "Front Centre's band with Front Right";
  // Front Left's card shows left of the band.
  EXPECT_GT(luma(0, int(c0) - 2), 150);
  BaseBitmap::Free(bmp);
}

// A solo frame: the other projectors are switched off in the copy the frame renders, while
// the live document keeps their camera-mapped tags. Switched off, they project nothing.
TEST_F(RenderCopyTest, ASwitchedOffProjectorProjectsNothingInTheCopy) {
  LightMappingSync sync;
  for (int pass = 0; pass < 6; ++pass) {
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    if (!sync.SyncCameraMapping(doc.get())) break;
  }
  int tags = 0;
  for (BaseTag* t = doc->SearchObject(String("Front Wall"))->GetFirstTag(); t; t = t->GetNext()) tags += CamMapMarked(t);
  ASSERT_EQ(tags, 3);
  BaseBitmap* all = Render(doc.get(), "demo_all_mapped.png");
  // The frame's copy, as a solo frame of Front Right makes it.
  bwtest::DocPtr solo(static_cast<BaseDocument*>(doc->GetClone(COPYFLAGS::PRESERVE_IDENTITY)));
  const auto copies = BwCollectProjectors(solo.get());
  for (int i : {kLeft, kCentre, kStack}) BwSetSwitch(copies[size_t(i)], BW_SWITCH_ACTIVE, false);
  solo->GetRenderBaseDraw()->SetSceneCamera(solo->SearchObject(String("Audience")));
  BaseBitmap* alone = Render(solo.get(), "demo_solo_front_right.png");

  const std::array<Vector, 4> centre = FrameOnWall(projectors[kCentre]), right = FrameOnWall(projectors[kRight]);
  Float c0, c1, r0, y;
  Project(centre[0], c0, y);
  Project(right[0], r0, y);
  Project(centre[3], c1, y);
  // Left of Front Right's picture, Front Centre's card shows in the full render only.
  const Found withCentre = Measure(all, int(c0) + 2, int(r0) - 2), without = Measure(alone, int(c0) + 2, int(r0) - 2);
  EXPECT_GT(withCentre.count, 20);
  EXPECT_EQ(without.count, 0);
  // Front Right's own card is there in both: its left corner marks.
  EXPECT_GT(Measure(alone, int(r0) - 2, kW).count, 20);
  // The live document keeps its tags.
  tags = 0;
  for (BaseTag* t = doc->SearchObject(String("Front Wall"))->GetFirstTag(); t; t = t->GetNext()) tags += CamMapMarked(t);
  EXPECT_EQ(tags, 3);
  for (BaseBitmap* bmp : {all, alone}) BaseBitmap::Free(bmp);
}

} // namespace
