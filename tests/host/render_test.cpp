// The renderer: the camera's frame (film offsets included) against a projector's cone, a
// rectangular spot light projecting a picture through a transparent slide, the same
// picture by camera mapping, lights and their lists, materials and texture tags, plug-in
// shaders and video posts, and the render's threads, break and failures. Pictures go to
// build/test-output; chosen pixels are asserted.
#include <cinema/cinema.h>
#include <cinema/material_channels.h>

#include "host_testing.h"
#include "host_testing_render.h"
#include "test_meshes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace cinema;

constexpr Int32 kProbeShader = 1090101;
constexpr Int32 kProbePost = 1090102;
constexpr Int32 kSquareGenerator = 1090103;
constexpr Int32 kLateHook = 1090104;
constexpr Int32 kMachine = 1090105;

struct BitmapFree {
  void operator()(BaseBitmap* b) const { BaseBitmap::Free(b); }
};
using BitmapPtr = std::unique_ptr<BaseBitmap, BitmapFree>;

std::string OutputPath(const std::string& name) { return std::string(BW_TEST_OUTPUT_DIR) + "/" + name; }

std::array<int, 3> Pixel(const BaseBitmap* bmp, Int32 x, Int32 y) {
  UInt16 r = 0, g = 0, b = 0;
  bmp->GetPixel(x, y, &r, &g, &b);
  return {r, g, b};
}

// A shader whose colour is its texture coordinate; it notes what each sample carried.
struct ProbeShader : ShaderData {
  static NodeData* Alloc() { return new ProbeShader(); }
  static inline std::atomic<int> inits{0}, frees{0}, withVolume{0}, samples{0};
  static inline std::atomic<Int32> polygon{-1};
  INITRENDERRESULT InitRender(BaseShader*, const InitRenderStruct& irs) override {
    ++inits;
    return irs.doc && irs.linear_workflow ? INITRENDERRESULT::OK : INITRENDERRESULT::UNKNOWNERROR;
  }
  void FreeRender(BaseShader*) override { ++frees; }
  Vector Output(BaseShader*, ChannelData* cd) override {
    ++samples;
    if (cd->vd && cd->vd->op && cd->vd->ray && cd->vd->GetRayCamera()) {
      ++withVolume;
      polygon = cd->vd->polygon;
    }
    return Vector(cd->p.x, cd->p.y, 0);
  }
};

// A video post that records its calls, reads the fragments at the closing call and paints
// the first row green.
struct ProbePost : VideoPostData {
  static NodeData* Alloc() { return new ProbePost(); }
  static inline std::vector<std::string> calls;
  static inline Int32 fragmentPixels = 0, fullWeight = 0;
  static inline Float depthSum = 0;
  static inline bool wantFragments = true, engineOk = true;
  Int32 GetRenderInfo(BaseVideoPost*) override { return wantFragments ? VIDEOPOSTINFO_STOREFRAGMENTS : 0; }
  Bool RenderEngineCheck(const BaseVideoPost*, Int32) const override { return engineOk; }
  RENDERRESULT Execute(BaseVideoPost*, VideoPostStruct* vps) override {
    calls.push_back(vps->open ? "open" : "close");
    if (vps->open) return RENDERRESULT::OK;
    const RayParameter* rp = vps->vd->GetRayParameter();
    VPBuffer* buf = vps->render->GetBuffer(VPBUFFER_RGBA, -1);
    if (!rp || !buf || buf->GetInfo(VPGETINFO::CPP) < 3) return RENDERRESULT::OK;
    const Int32 w = rp->right - rp->left + 1;
    for (Int32 y = rp->top; y <= rp->bottom; ++y) {
      VPFragment** frags = vps->vd->GetFragments(rp->left, y, w);
      if (!frags) continue;
      for (Int32 x = 0; x < w; ++x)
        if (VPFragment* f = frags[x]) {
          ++fragmentPixels;
          Int32 weight = 0;
          for (; f; f = f->next) weight += f->weight;
          fullWeight += weight == 256 ? 1 : 0;
          depthSum += frags[x]->p.z;
        }
      vps->vd->FreeFragments(frags);
    }
    std::vector<Float32> line(size_t(w) * 4);
    buf->GetLine(0, 0, w, line.data(), 32, true);
    for (Int32 x = 0; x < w; ++x) {
      line[size_t(x) * 4] = 0;
      line[size_t(x) * 4 + 1] = 1;
      line[size_t(x) * 4 + 2] = 0;
    }
    buf->SetLine(0, 0, w, line.data(), 32, true);
    return RENDERRESULT::OK;
  }
};

// A generator whose cache is a square of 20 units under a null; it notes its build flags.
struct SquareGenerator : ObjectData {
  static NodeData* Alloc() { return new SquareGenerator(); }
  static inline Int32 lastFlags = -1;
  BaseObject* GetVirtualObjects(BaseObject*, const HierarchyHelp* hh) override {
    lastFlags = Int32(hh->GetBuildFlags());
    BaseObject* root = BaseObject::Alloc(Onull);
    PolygonObject* inner = PolygonObject::Alloc(4, 1);
    Vector* p = inner->GetPointW();
    p[0] = Vector(-10, 10, 0), p[1] = Vector(10, 10, 0), p[2] = Vector(10, -10, 0), p[3] = Vector(-10, -10, 0);
    inner->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
    inner->InsertUnder(root);
    // A camera 100 units in front of the square, looking at it.
    BaseObject* cam = BaseObject::Alloc(Ocamera);
    cam->SetName(String("Square camera"));
    cam->SetRelPos(Vector(0, 0, -100));
    cam->InsertUnderLast(root);
    return root;
  }
};

// A generator whose cache is a projecting machine: a rectangular spot light at its origin
// looking along +Z (tan 0.25 across, 16:9), a slide filling the light's cone at depth
// kSlideDepth (its polygon selection "slide", for the generator's texture tag), and with
// kBody an opaque plate over the left half of the cone at depth 2 that its own light
// excludes, as a projector's casing. kBrightness is its light's; its light also excludes
// the object kPasses links.
struct Machine : ObjectData {
  static constexpr Int32 kSlideDepth = 1000, kBody = 1001, kBrightness = 1002, kPasses = 1003;
  static NodeData* Alloc() { return new Machine(); }
  static PolygonObject* Plate(Float left, Float right, Float half, Float z) {
    PolygonObject* q = PolygonObject::Alloc(4, 1);
    Vector* p = q->GetPointW();
    p[0] = Vector(left, half, z), p[1] = Vector(right, half, z), p[2] = Vector(right, -half, z), p[3] = Vector(left, -half, z);
    q->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
    return q;
  }
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp*) override {
    const BaseContainer* bc = op->GetDataInstance();
    constexpr Float tan = 0.25 * 1.02, aspect = 0.5625;
    BaseObject* root = BaseObject::Alloc(Onull);
    BaseObject* light = BaseObject::Alloc(Olight);
    BaseContainer* lc = light->GetDataInstance();
    lc->SetInt32(LIGHT_TYPE, LIGHT_TYPE_RECT_SPOT);
    lc->SetVector(LIGHT_COLOR, Vector(1, 1, 1));
    lc->SetFloat(LIGHT_BRIGHTNESS, bc->GetFloat(kBrightness, 1));
    lc->SetInt32(LIGHT_SHADOW_TYPE, LIGHT_SHADOW_HARD);
    lc->SetFloat(LIGHT_OUTER_ANGLE, 2 * std::atan(tan));
    lc->SetFloat(LIGHT_INNER_ANGLE, 2 * std::atan(tan));
    lc->SetFloat(LIGHT_ASPECT_RATIO, aspect);
    light->InsertUnderLast(root);
    const Float z = bc->GetFloat(kSlideDepth, 1), hx = 1.1 * z * tan;
    PolygonObject* slide = Plate(-hx, hx, hx * aspect, z);
    SelectionTag* sel = SelectionTag::Alloc(Tpolygonselection);
    sel->SetName(String("slide"));
    sel->GetWritableBaseSelect()->Select(0);
    slide->InsertTag(sel);
    slide->InsertUnderLast(root);
    InExcludeData list;
    if (bc->GetBool(kBody)) {
      PolygonObject* body = Plate(-1, 0, 1, 2);
      body->InsertUnderLast(root);
      list.InsertObject(body, 15);
    }
    if (BaseList2D* passes = bc->GetLink(kPasses, op->GetDocument())) list.InsertObject(passes, 15);
    if (list.GetObjectCount() > 0) {
      lc->SetData(LIGHT_EXCLUSION_LIST, GeData(CUSTOMDATATYPE_INEXCLUDE_LIST, list));
      lc->SetInt32(LIGHT_EXCLUSION_MODE, LIGHT_EXCLUSION_EXCLUDE);
    }
    return root;
  }
};

// A scene hook with one job after the generator stage; it notes where and how that job ran.
struct LateHook : SceneHookData {
  static NodeData* Alloc() { return new LateHook(); }
  struct Run {
    BaseDocument* doc = nullptr;
    Int32 flags = 0;
    bool cacheBuilt = false;
  };
  static inline std::vector<Run> runs;
  Bool AddToExecution(BaseSceneHook* node, PriorityList* list) override {
    list->Add(node, EXECUTIONPRIORITY_GENERATOR + 1, EXECUTIONFLAGS::NONE);
    return true;
  }
  EXECUTIONRESULT Execute(BaseSceneHook*, BaseDocument* doc, BaseThread*, Int32, EXECUTIONFLAGS flags) override {
    const BaseObject* first = doc ? doc->GetFirstObject() : nullptr;
    BaseObject* gen = first ? first->GetNext() : nullptr;  // after the camera
    runs.push_back({doc, Int32(flags), gen && gen->GetCache() != nullptr});
    return EXECUTIONRESULT::OK;
  }
};

// Stops once the host's clock passed the limit since it was made.
class ClockBreak : public C4DThread {
public:
  explicit ClockBreak(Float limitMs) : _limit(limitMs), _start(GeGetMilliSeconds()) {}
  void Main() override {}
  const Char* GetThreadName() override { return "test render"; }
  Bool TestDBreak() override { return GeGetMilliSeconds() - _start > _limit; }

private:
  Float _limit, _start;
};

class Render : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetRegistrations();
    hosttest::ClaimMainThread();
    ASSERT_TRUE(RegisterShaderPlugin(kProbeShader, String("Probe"), 0, ProbeShader::Alloc, String("probe"), 0));
    ASSERT_TRUE(RegisterObjectPlugin(kSquareGenerator, String("Square"), OBJECT_GENERATOR, SquareGenerator::Alloc,
                                     String("square"), nullptr, 0));
    ASSERT_TRUE(RegisterObjectPlugin(kMachine, String("Machine"), OBJECT_GENERATOR, Machine::Alloc, String("machine"),
                                     nullptr, 0));
    ASSERT_TRUE(RegisterVideoPostPlugin(kProbePost, String("Probe post"), 0, ProbePost::Alloc, String("probepost"), 0, 500));
    doc = BaseDocument::Alloc();
  }
  void TearDown() override {
    hosttest::SetParallelThreads(0);
    hosttest::SetClockStepPerBreakPoll(0);
    BaseDocument::Free(doc);
  }

  // A quad (a, b, c, d) with texture coordinates (0, 0), (1, 0), (1, 1), (0, 1) from a.
  PolygonObject* Quad(const Vector& a, const Vector& b, const Vector& c, const Vector& d, BaseObject* parent = nullptr) {
    PolygonObject* op = bwtest::TexturedQuad(a, b, c, d);
    doc->InsertObject(op, parent, nullptr);
    return op;
  }
  // A square wall of half size s at depth z, facing -Z.
  PolygonObject* Wall(Float z, Float s = 2000) {
    return Quad(Vector(-s, s, z), Vector(s, s, z), Vector(s, -s, z), Vector(-s, -s, z));
  }
  BaseMaterial* Material(bool colour, bool luminance, bool transparency) {
    BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
    SetMaterialChannelState(mat, CHANNEL_COLOR, colour);
    SetMaterialChannelState(mat, CHANNEL_LUMINANCE, luminance);
    SetMaterialChannelState(mat, CHANNEL_TRANSPARENCY, transparency);
    doc->InsertMaterial(mat);
    return mat;
  }
  BaseShader* Shader(BaseMaterial* mat, Int32 type, Int32 slot) {
    BaseShader* sh = BaseShader::Alloc(type);
    mat->InsertShader(sh);
    mat->GetDataInstance()->SetLink(slot, sh);
    return sh;
  }
  TextureTag* Texture(BaseObject* op, BaseMaterial* mat, const char* restriction = nullptr) {
    auto* tag = static_cast<TextureTag*>(op->MakeTag(Ttexture));
    tag->SetMaterial(mat);
    tag->GetDataInstance()->SetInt32(TEXTURETAG_PROJECTION, TEXTURETAG_PROJECTION_UVW);
    if (restriction) tag->GetDataInstance()->SetString(TEXTURETAG_RESTRICTION, String(restriction));
    return tag;
  }
  BaseObject* Camera(const Matrix& mg, Float focal, Float aperture, Float offX = 0, Float offY = 0, bool render = true) {
    BaseObject* cam = BaseObject::Alloc(Ocamera);
    BaseContainer* bc = cam->GetDataInstance();
    bc->SetFloat(CAMERA_FOCAL_LENGTH, focal);
    bc->SetFloat(CAMERA_APERTURE, aperture);
    bc->SetFloat(CAMERA_FILM_OFFSET_X, offX);
    bc->SetFloat(CAMERA_FILM_OFFSET_Y, offY);
    cam->SetMg(mg);
    doc->InsertObject(cam, nullptr, nullptr);
    if (render) doc->GetRenderBaseDraw()->SetSceneCamera(cam);
    return cam;
  }
  BaseObject* Light(Int32 type, const Matrix& mg, Float brightness = 1, bool shadow = true) {
    BaseObject* light = BaseObject::Alloc(Olight);
    BaseContainer* bc = light->GetDataInstance();
    bc->SetInt32(LIGHT_TYPE, type);
    bc->SetFloat(LIGHT_BRIGHTNESS, brightness);
    bc->SetVector(LIGHT_COLOR, Vector(1, 1, 1));
    bc->SetInt32(LIGHT_SHADOW_TYPE, shadow ? LIGHT_SHADOW_HARD : LIGHT_SHADOW_NONE);
    light->SetMg(mg);
    doc->InsertObject(light, nullptr, nullptr);
    return light;
  }
  BitmapPtr Shoot(Int32 w, Int32 h, Int32 antialiasing = 1, RENDERRESULT expected = RENDERRESULT::OK,
                  BaseThread* th = nullptr) {
    BitmapPtr bmp(BaseBitmap::Alloc());
    EXPECT_EQ(bmp->Init(w, h, 24), IMAGERESULT::OK);
    BaseContainer rd;
    rd.SetInt32(RDATA_XRES, w);
    rd.SetInt32(RDATA_YRES, h);
    rd.SetInt32(RDATA_ANTIALIASING, antialiasing);
    EXPECT_EQ(RenderDocument(doc, rd, nullptr, nullptr, bmp.get(), RENDERFLAGS::EXTERNAL, th), expected);
    return bmp;
  }
  void Save(const BaseBitmap* bmp, const std::string& name) {
    ASSERT_EQ(bmp->Save(Filename(String(OutputPath(name))), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
  }

  // A 64 x 36 picture: white with a 16 x 9 mark in each corner, red top left, green top
  // right, blue bottom left, yellow bottom right. Written as a PNG; its file is answered.
  Filename Picture() {
    BitmapPtr pic(BaseBitmap::Alloc());
    pic->Init(64, 36, 24);
    pic->Clear(255, 255, 255);
    for (Int32 y = 0; y < 9; ++y)
      for (Int32 x = 0; x < 16; ++x) {
        pic->SetPixel(x, y, 255, 0, 0);
        pic->SetPixel(63 - x, y, 0, 255, 0);
        pic->SetPixel(x, 35 - y, 0, 0, 255);
        pic->SetPixel(63 - x, 35 - y, 255, 255, 0);
      }
    const Filename file{String(OutputPath("host_render_picture.png"))};
    EXPECT_EQ(pic->Save(file, FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
    return file;
  }

  // The projector setting of the picture tests: a frame looking along +Z from the origin
  // with tan = 0.25 across and 0.140625 up (16:9), the render camera 125 units behind it
  // with the same frame, a wall at z = 500. The frame's image on the wall spans pixels
  // 32 to 288 across and 18 to 162 down of a 320 x 180 render.
  static constexpr Float kTan = 0.25, kAspect = 0.5625;
  void ProjectorView() {
    Wall(500);
    Camera(Matrix(Vector(0, 0, -125), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), 72, 36);
  }

  BaseDocument* doc = nullptr;
};

TEST_F(Render, TheCameraFrameIsAProjectorsConeWithItsLensShift) {
  // The cone of throw ratio 1.5, aspect 9/16, lens shift (0.2, 0.1) image widths: its image
  // at unit throw has corners (0.2 +- 0.5, 0.1 +- 0.28125, 1.5). A camera with focal length
  // 36 x 1.5, aperture 36, film offsets 0.2 and -0.1 / 0.5625 sees exactly that image.
  const Float t = 1.5, sx = 0.2, sy = 0.1;
  Camera(Matrix(), 36 * t, 36, sx, -sy / kAspect);
  BaseMaterial* white = Material(false, true, false);
  Texture(Wall(300), white);
  // Dark squares of 4 units inside the image's corners on the wall (200 units = 320 px).
  const Float k = 300 / t;
  const Float left = k * (sx - 0.5), right = k * (sx + 0.5), bottom = k * (sy - kAspect / 2), top = k * (sy + kAspect / 2);
  for (Float x : {left, right - 4})
    for (Float y : {bottom, top - 4}) Texture(Quad(Vector(x, y + 4, 299), Vector(x + 4, y + 4, 299), Vector(x + 4, y, 299), Vector(x, y, 299)), Material(false, false, false));
  BitmapPtr bmp = Shoot(320, 180);
  Save(bmp.get(), "host_render_camera_frame.png");
  for (auto [x, y] : {std::pair{1, 1}, {318, 1}, {1, 178}, {318, 178}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(Pixel(bmp.get(), x, y), (std::array<int, 3>{0, 0, 0}));
  }
  for (auto [x, y] : {std::pair{9, 9}, {310, 9}, {9, 170}, {310, 170}, {160, 90}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(Pixel(bmp.get(), x, y), (std::array<int, 3>{255, 255, 255}));
  }

  // A dark plane 20 units in front of the camera hides the wall, unless the near clip
  // lies beyond it (a projector's camera clips its own beam box so).
  Texture(Quad(Vector(-500, 500, 20), Vector(500, 500, 20), Vector(500, -500, 20), Vector(-500, -500, 20)),
          Material(false, false, false));
  EXPECT_EQ(Pixel(Shoot(320, 180).get(), 300, 20), (std::array<int, 3>{0, 0, 0}));
  BaseObject* cam = doc->GetRenderBaseDraw()->GetSceneCamera(doc);
  cam->GetDataInstance()->SetInt32(CAMERA_NEAR_CLIP_ENABLE, 1);
  cam->GetDataInstance()->SetFloat(CAMERA_NEAR_CLIP, 25);
  BitmapPtr clipped = Shoot(320, 180);
  EXPECT_EQ(Pixel(clipped.get(), 300, 20), (std::array<int, 3>{255, 255, 255}));  // a slanted ray too
  EXPECT_EQ(Pixel(clipped.get(), 160, 90), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(Render, ARectangularSpotProjectsItsSlideThroughTransparency) {
  ProjectorView();
  // The light's cone is 2 % wider than the slide, as a projector's is.
  BaseObject* light = Light(LIGHT_TYPE_RECT_SPOT, Matrix());
  BaseContainer* lc = light->GetDataInstance();
  lc->SetFloat(LIGHT_OUTER_ANGLE, 2 * std::atan(kTan * 1.02));
  lc->SetFloat(LIGHT_INNER_ANGLE, 2 * std::atan(kTan * 1.02));
  lc->SetFloat(LIGHT_ASPECT_RATIO, kAspect);
  // The slide fills the image at depth 10, its picture in the transparency channel.
  const Float hx = 10 * kTan, hy = hx * kAspect;
  PolygonObject* slide = Quad(Vector(-hx, hy, 10), Vector(hx, hy, 10), Vector(hx, -hy, 10), Vector(-hx, -hy, 10));
  BaseMaterial* mat = Material(false, false, true);
  Shader(mat, Xbitmap, MAT_TRANSPARENCY_SHADER)->GetDataInstance()->SetFilename(1000, Picture());
  Texture(slide, mat);

  BitmapPtr bmp = Shoot(320, 180);
  Save(bmp.get(), "host_render_rect_spot_slide.png");
  // The wall (0.8 grey) is lit to sRGB 204 where white passes; the marks colour its corners.
  struct Case {
    Int32 x, y;
    std::array<int, 3> rgb;
  };
  const Case cases[] = {
      {33, 19, {204, 0, 0}},    {286, 19, {0, 204, 0}},  {33, 160, {0, 0, 204}}, {286, 160, {204, 204, 0}},
      {90, 48, {204, 0, 0}},    {100, 58, {204, 204, 204}},  // the red mark ends a quarter across, a quarter down
      {30, 90, {204, 204, 204}},  // inside the cone, beside the slide: unfiltered light
      {27, 90, {0, 0, 0}},        {160, 5, {0, 0, 0}},  // outside the cone
      {200, 90, {204, 204, 204}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const auto px = Pixel(bmp.get(), c.x, c.y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[size_t(i)], c.rgb[size_t(i)], 6);  // the light meets the wall at up to 16 degrees
  }
  const auto counters = hosttest::LastRenderCounters();
  EXPECT_EQ(counters.rows, 180);
  EXPECT_GT(counters.shadowRays, counters.cameraRays / 2);
}

// Machines at one place: each one's slide filters its own light alone, while another's
// body stops the light as anything opaque does.
TEST_F(Render, AnotherMachinesSlideTintsNothingButItsBodyShadows) {
  ProjectorView();
  // The first passes red, the second (its slide a little nearer the wall) green.
  const auto machine = [&](const Vector& pass, Float slideDepth, bool body) {
    BaseObject* gen = BaseObject::Alloc(kMachine);
    gen->GetDataInstance()->SetFloat(Machine::kSlideDepth, slideDepth);
    gen->GetDataInstance()->SetBool(Machine::kBody, body);
    doc->InsertObject(gen, nullptr, nullptr);
    BaseMaterial* mat = Material(false, false, true);
    mat->GetDataInstance()->SetVector(MAT_TRANSPARENCY, pass);
    Texture(gen, mat, "slide");
  };
  machine(Vector(1, 0, 0), 1.0, false);
  machine(Vector(0, 1, 0), 1.5, true);
  BitmapPtr bmp = Shoot(320, 180);
  Save(bmp.get(), "host_render_machines_at_one_place.png");
  // The camera sees the slides and the plate as a speck at the centre: the wall round it.
  struct Case {
    const char* where;
    Int32 x, y;
    std::array<int, 3> rgb;
  };
  const Case cases[] = {
      {"right half: each machine's light through its own slide", 230, 90, {204, 204, 0}},
      {"right half, high", 200, 40, {204, 204, 0}},
      {"left half: the first's light stopped by the second's body", 90, 90, {0, 204, 0}},
      {"left half, low", 120, 140, {0, 204, 0}},
      {"outside both cones", 10, 90, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const auto px = Pixel(bmp.get(), c.x, c.y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[size_t(i)], c.rgb[size_t(i)], 6);
  }
}

// Copies of one machine hung together: their lights are one light to the wall, and the
// picture is the one their lights give shaded apart, to the bit; the camera sees their
// bodies, each lit by the others' lights but not its own.
TEST_F(Render, AlikeMachinesAtOnePlaceLightAsTheirLightsShadedApart) {
  Wall(500);
  // Close behind the machines: the bodies fill the left half, the slides the middle.
  Camera(Matrix(Vector(0, 0, -5), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), 72, 36);
  constexpr int kCopies = 4;
  std::vector<BaseShader*> slides;
  for (int i = 0; i < kCopies; ++i) {
    BaseObject* gen = BaseObject::Alloc(kMachine);
    gen->GetDataInstance()->SetBool(Machine::kBody, true);
    gen->GetDataInstance()->SetFloat(Machine::kBrightness, 0.25);
    doc->InsertObject(gen, nullptr, nullptr);
    BaseMaterial* mat = Material(false, false, true);
    slides.push_back(Shader(mat, kProbeShader, MAT_TRANSPARENCY_SHADER));  // passes red by u, green by v
    Texture(gen, mat, "slide");
  }
  BitmapPtr alike = Shoot(320, 180);
  Save(alike.get(), "host_render_alike_machines.png");
  const auto alikeRays = hosttest::LastRenderCounters().shadowRays;
  // A parameter the shader never reads makes each slide another's: shaded apart.
  for (size_t i = 0; i < slides.size(); ++i) slides[i]->GetDataInstance()->SetInt32(5000, Int32(i));
  BitmapPtr apart = Shoot(320, 180);
  Save(apart.get(), "host_render_alike_machines_apart.png");
  const auto apartRays = hosttest::LastRenderCounters().shadowRays;

  Int32 differing = 0;
  for (Int32 y = 0; y < 180; ++y)
    for (Int32 x = 0; x < 320; ++x) differing += Pixel(alike.get(), x, y) != Pixel(apart.get(), x, y) ? 1 : 0;
  EXPECT_EQ(differing, 0);
  EXPECT_LT(alikeRays * 2, apartRays);
  struct Case {
    const char* where;
    Int32 x, y;
    bool lit;
  };
  const Case cases[] = {
      {"a body in the cone, lit by the other machines", 122, 95, true},
      {"a body outside the cone", 100, 150, false},
      {"the wall beside the bodies, through the slides", 280, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const auto px = Pixel(alike.get(), c.x, c.y);
    EXPECT_EQ(px[0] + px[1] > 40, c.lit) << px[0] << " " << px[1] << " " << px[2];
  }
}

// Machines at one place that differ in what decides their light, or in what stops it, are
// shaded apart: the wall shows their lights' sum.
TEST_F(Render, MachinesAtOnePlaceThatDifferAreShadedApart) {
  struct Setting {
    Float brightness;
    Vector pass;  // the transparency's colour
    bool shader;  // given by a colour shader instead
    bool body;
  };
  struct Case {
    const char* name;
    Setting first, second;
    bool secondPassesFirst;  // the second's light also excludes the first machine
    std::array<int, 3> right, left;  // the wall in the cones' right half and left half
  };
  const Vector white(1, 1, 1), red(1, 0, 0), green(0, 1, 0);
  // The wall's 0.8 grey is 0.604 linear: lit by 0.25, sRGB 108; by 0.5, 149; by 0.75, 179.
  const Case cases[] = {
      {"alike", {0.25, white, false, false}, {0.25, white, false, false}, false, {149, 149, 149}, {149, 149, 149}},
      {"brighter", {0.25, white, false, false}, {0.5, white, false, false}, false, {179, 179, 179}, {179, 179, 179}},
      {"other colours", {0.5, red, false, false}, {0.5, green, false, false}, false, {149, 149, 0}, {149, 149, 0}},
      {"other colour shaders", {0.5, red, true, false}, {0.5, green, true, false}, false, {149, 149, 0}, {149, 149, 0}},
      {"bodies stop each other's light", {0.25, white, false, true}, {0.25, white, false, true}, false,
       {149, 149, 149}, {0, 0, 0}},
      {"the second's light passes the first's body", {0.25, white, false, true}, {0.25, white, false, true}, true,
       {149, 149, 149}, {108, 108, 108}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseDocument::Free(doc);
    doc = BaseDocument::Alloc();
    ProjectorView();
    BaseObject* first = nullptr;
    for (const Setting& s : {c.first, c.second}) {
      BaseObject* gen = BaseObject::Alloc(kMachine);
      BaseContainer* bc = gen->GetDataInstance();
      bc->SetFloat(Machine::kBrightness, s.brightness);
      bc->SetBool(Machine::kBody, s.body);
      if (first && c.secondPassesFirst) bc->SetLink(Machine::kPasses, first);
      doc->InsertObject(gen, nullptr, nullptr);
      first = first ? first : gen;
      BaseMaterial* mat = Material(false, false, true);
      if (s.shader) {
        BaseContainer* sc = Shader(mat, Xcolor, MAT_TRANSPARENCY_SHADER)->GetDataInstance();
        sc->SetVector(COLORSHADER_COLOR, s.pass);
        sc->SetFloat(COLORSHADER_BRIGHTNESS, 1);
      } else {
        mat->GetDataInstance()->SetVector(MAT_TRANSPARENCY, s.pass);
      }
      Texture(gen, mat, "slide");
    }
    BitmapPtr bmp = Shoot(320, 180);
    Save(bmp.get(), std::string("host_render_machines_apart_") + std::to_string(&c - cases) + ".png");
    for (const auto& [x, y, rgb] : {std::tuple{230, 90, c.right}, std::tuple{90, 130, c.left}}) {
      const auto px = Pixel(bmp.get(), x, y);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[size_t(i)], rgb[size_t(i)], 2) << x << "," << y;
    }
  }
}

TEST_F(Render, CameraMappingPutsThePictureWhereTheLightDoes) {
  const auto firstRed = [](const BaseBitmap* bmp, Int32 y) {
    for (Int32 x = 0; x < bmp->GetBw(); ++x)
      if (Pixel(bmp, x, y)[0] > 128 && Pixel(bmp, x, y)[1] < 64) return x;
    return -1;
  };
  const auto firstRedRow = [](const BaseBitmap* bmp, Int32 x) {
    for (Int32 y = 0; y < bmp->GetBh(); ++y)
      if (Pixel(bmp, x, y)[0] > 128 && Pixel(bmp, x, y)[1] < 64) return y;
    return -1;
  };
  const Filename picture = Picture();

  // Through the light.
  ProjectorView();
  BaseObject* light = Light(LIGHT_TYPE_RECT_SPOT, Matrix());
  light->GetDataInstance()->SetFloat(LIGHT_OUTER_ANGLE, 2 * std::atan(kTan * 1.02));
  light->GetDataInstance()->SetFloat(LIGHT_INNER_ANGLE, 2 * std::atan(kTan * 1.02));
  light->GetDataInstance()->SetFloat(LIGHT_ASPECT_RATIO, kAspect);
  const Float hx = 10 * kTan, hy = hx * kAspect;
  PolygonObject* slide = Quad(Vector(-hx, hy, 10), Vector(hx, hy, 10), Vector(hx, -hy, 10), Vector(-hx, -hy, 10));
  BaseMaterial* slideMat = Material(false, false, true);
  Shader(slideMat, Xbitmap, MAT_TRANSPARENCY_SHADER)->GetDataInstance()->SetFilename(1000, picture);
  Texture(slide, slideMat);
  BitmapPtr lit = Shoot(320, 180);

  // By camera mapping: a fresh scene, the picture in the luminance of a tag on the wall
  // that projects through a camera of the projector's frame.
  BaseDocument::Free(doc);
  doc = BaseDocument::Alloc();
  ProjectorView();
  BaseObject* wall = doc->GetFirstObject()->GetNext();  // the camera went in first
  ASSERT_EQ(wall->GetType(), Opolygon);
  BaseObject* mapping = Camera(Matrix(), 72, 36, 0, 0, false);
  BaseMaterial* mapMat = Material(false, true, false);
  Shader(mapMat, Xbitmap, MAT_LUMINANCE_SHADER)->GetDataInstance()->SetFilename(1000, picture);
  TextureTag* tag = Texture(wall, mapMat);
  tag->GetDataInstance()->SetInt32(TEXTURETAG_PROJECTION, TEXTURETAG_PROJECTION_CAMERAMAP);
  tag->GetDataInstance()->SetLink(TEXTURETAG_CAMERA, mapping);
  tag->GetDataInstance()->SetFloat(1018, 1 / kAspect);
  BitmapPtr mapped = Shoot(320, 180);
  Save(mapped.get(), "host_render_camera_mapping.png");
  EXPECT_EQ(Pixel(mapped.get(), 40, 30), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(Pixel(mapped.get(), 280, 150), (std::array<int, 3>{255, 255, 0}));
  EXPECT_EQ(Pixel(mapped.get(), 160, 90), (std::array<int, 3>{255, 255, 255}));

  // The red mark starts at the frame's corner (pixel 32, 18) on both routes.
  for (Int32 row : {25, 40}) {
    EXPECT_NEAR(firstRed(lit.get(), row), 32, 1);
    EXPECT_NEAR(firstRed(mapped.get(), row), firstRed(lit.get(), row), 1);
  }
  EXPECT_NEAR(firstRedRow(lit.get(), 60), 18, 1);
  EXPECT_NEAR(firstRedRow(mapped.get(), 60), firstRedRow(lit.get(), 60), 1);
}

// A wall under many camera-mapped layers (a projector's card each) shows, at each point,
// the top layer whose camera sees it: the cards' own frames, film offsets and overlaps
// decide, and a camera that looks away from the wall shows nowhere.
TEST_F(Render, ManyCameraMappedLayersEachShowWhereTheirCameraSees) {
  // As the projector setting sees it, 320 x 180 px over 312.5 x 175.8 units of a wall at z
  // = 500, the wall no larger than that: so that the cards are large beside the mesh.
  PolygonObject* wall = Wall(500, 160);
  Camera(Matrix(Vector(0, 0, -125), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), 72, 36);
  const auto glowing = [&](const Vector& colour) {
    BaseMaterial* mat = Material(false, true, false);
    Shader(mat, Xcolor, MAT_LUMINANCE_SHADER)->GetDataInstance()->SetVector(1000, colour);
    return Texture(wall, mat);
  };
  // A card seen through a camera at (x, y, z) looking along +Z, tan 0.05 across: 50 x 28.1
  // units of the wall from 500 away.
  const auto card = [&](const Vector& colour, const Vector& from, Float offX = 0) {
    TextureTag* tag = glowing(colour);
    BaseObject* cam = Camera(Matrix(from, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), 360, 36, offX, 0, false);
    tag->GetDataInstance()->SetInt32(TEXTURETAG_PROJECTION, TEXTURETAG_PROJECTION_CAMERAMAP);
    tag->GetDataInstance()->SetLink(TEXTURETAG_CAMERA, cam);
    tag->GetDataInstance()->SetFloat(1018, 1 / kAspect);
  };
  glowing(Vector(0.5, 0.5, 0.5));  // the bottom layer: the whole wall by its UVs
  // Six cards in a row 40 apart, each 50 wide: neighbours overlap over 10 units, the later
  // on top.
  const Vector colours[6] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1),
                             Vector(1, 1, 0), Vector(0, 1, 1), Vector(1, 0, 1)};
  for (int i = 0; i < 6; ++i) card(colours[i], Vector(-100 + 40 * i, 0, 0));
  // Above them a card shifted right by half its width: it covers x 0 to 50 at y 60.
  card(Vector(0, 0, 0), Vector(0, 60, 0), 0.5);
  // On top, a camera beyond the wall looking away from it.
  card(Vector(1, 1, 1), Vector(0, 0, 600));
  BitmapPtr bmp = Shoot(320, 180);
  Save(bmp.get(), "host_render_many_camera_maps.png");
  // A point of the wall at (x, y) is seen at pixel (160 + 1.024 x, 90 - 1.024 y).
  const auto pixel = [&](Float x, Float y) {
    return Pixel(bmp.get(), Int32(std::lround(160 + 1.024 * x)), Int32(std::lround(90 - 1.024 * y)));
  };
  using RGB = std::array<int, 3>;
  const RGB grey = Pixel(bmp.get(), 5, 5);
  EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2] && grey[0] > 100 && grey[0] < 160) << grey[0];
  EXPECT_EQ(pixel(-110, 0), (RGB{255, 0, 0}));  // the first card alone
  EXPECT_EQ(pixel(-80, 0), (RGB{0, 255, 0}));   // the first two overlap: the second
  EXPECT_EQ(pixel(-40, 5), (RGB{0, 0, 255}));
  EXPECT_EQ(pixel(0, -5), (RGB{255, 255, 0}));  // the third and fourth overlap: the fourth
  EXPECT_EQ(pixel(40, 0), (RGB{0, 255, 255}));
  EXPECT_EQ(pixel(110, 0), (RGB{255, 0, 255}));  // the last card alone
  EXPECT_EQ(pixel(140, 0), grey);                // beyond every card
  EXPECT_EQ(pixel(-100, 25), grey);              // above the row
  EXPECT_EQ(pixel(10, 60), (RGB{0, 0, 0}));      // the shifted card
  EXPECT_EQ(pixel(40, 60), (RGB{0, 0, 0}));
  EXPECT_EQ(pixel(-25, 60), grey);
}

TEST_F(Render, LightsByKindAndTheirLists) {
  // A floor at y = 0 seen from above; each light 100 units over it, pointing down.
  const Matrix down(Vector(0, 100, 0), Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0));
  Camera(Matrix(Vector(0, 400, 0), Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0)), 36, 36);  // 400 units across
  PolygonObject* floor = Quad(Vector(-1000, 0, 1000), Vector(1000, 0, 1000), Vector(1000, 0, -1000), Vector(-1000, 0, -1000));
  struct Case {
    const char* name;
    Int32 type;
    Float outer;
    bool centreLit, edgeLit;  // the image's centre, and a point 150 units off it
  };
  const Case cases[] = {
      {"omni", LIGHT_TYPE_OMNI, 0, true, true},
      {"spot", LIGHT_TYPE_SPOT, 2 * std::atan(1.0), true, false},  // lights a disc of radius 100
      {"rect spot", LIGHT_TYPE_RECT_SPOT, 2 * std::atan(1.0), true, false},
      {"distant", LIGHT_TYPE_DISTANT, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseObject* light = Light(c.type, down, 1, false);
    if (c.outer > 0) {
      light->GetDataInstance()->SetFloat(LIGHT_OUTER_ANGLE, c.outer);
      light->GetDataInstance()->SetFloat(LIGHT_INNER_ANGLE, c.outer);
    }
    BitmapPtr bmp = Shoot(100, 100);
    EXPECT_EQ(Pixel(bmp.get(), 50, 50)[0] > 100, c.centreLit);
    EXPECT_EQ(Pixel(bmp.get(), 87, 50)[0] > 100, c.edgeLit);  // 37 px = 148 units off
    // Excluded, the floor is dark; included alone, lit.
    InExcludeData list;
    list.InsertObject(floor, 15);
    light->GetDataInstance()->SetData(LIGHT_EXCLUSION_LIST, GeData(CUSTOMDATATYPE_INEXCLUDE_LIST, list));
    light->GetDataInstance()->SetInt32(LIGHT_EXCLUSION_MODE, LIGHT_EXCLUSION_EXCLUDE);
    EXPECT_EQ(Pixel(Shoot(100, 100).get(), 50, 50)[0], 0);
    light->GetDataInstance()->SetInt32(LIGHT_EXCLUSION_MODE, LIGHT_EXCLUSION_INCLUDE);
    EXPECT_GT(Pixel(Shoot(100, 100).get(), 50, 50)[0], 100);
    BaseObject* gone = light;
    gone->Remove();
    BaseObject::Free(gone);
  }

  // A blocker between light and floor casts a hard shadow; a blocker the light excludes does not.
  BaseObject* light = Light(LIGHT_TYPE_OMNI, down, 1, true);
  PolygonObject* blocker = Quad(Vector(-20, 50, 20), Vector(20, 50, 20), Vector(20, 50, -20), Vector(-20, 50, -20));
  blocker->SetRenderMode(MODE_OFF);  // seen by nothing: the camera would see it too
  EXPECT_GT(Pixel(Shoot(100, 100).get(), 50, 50)[0], 100);
  blocker->SetRenderMode(MODE_UNDEF);
  // The camera sees the blocker's top (lit); below it the floor lies in its shadow: look
  // beside it with the light moved aside.
  light->SetMg(Matrix(Vector(-100, 100, 0), down.v1, down.v2, down.v3));
  BitmapPtr shadowed = Shoot(100, 100);
  Save(shadowed.get(), "host_render_shadow.png");
  EXPECT_EQ(Pixel(shadowed.get(), 75, 50)[0], 0);   // 100 units right of the centre: behind the blocker
  EXPECT_GT(Pixel(shadowed.get(), 25, 50)[0], 100);  // left of it: lit
  InExcludeData list;
  list.InsertObject(blocker, 15);
  light->GetDataInstance()->SetData(LIGHT_EXCLUSION_LIST, GeData(CUSTOMDATATYPE_INEXCLUDE_LIST, list));
  light->GetDataInstance()->SetInt32(LIGHT_EXCLUSION_MODE, LIGHT_EXCLUSION_EXCLUDE);
  EXPECT_GT(Pixel(Shoot(100, 100).get(), 75, 50)[0], 100);
}

TEST_F(Render, TagsBySelectionTheLaterOnTopAndShadersWithVolumeData) {
  Camera(Matrix(), 18, 36);  // 200 units across at depth 100
  // Two quads in one mesh at depth 100: polygon 0 left, polygon 1 right.
  PolygonObject* mesh = PolygonObject::Alloc(6, 2);
  Vector* p = mesh->GetPointW();
  p[0] = Vector(-100, 100, 100), p[1] = Vector(0, 100, 100), p[2] = Vector(100, 100, 100);
  p[3] = Vector(-100, -100, 100), p[4] = Vector(0, -100, 100), p[5] = Vector(100, -100, 100);
  mesh->GetPolygonW()[0] = CPolygon(0, 1, 4, 3);
  mesh->GetPolygonW()[1] = CPolygon(1, 2, 5, 4);
  UVWTag* uvw = UVWTag::Alloc(2);
  for (Int32 i = 0; i < 2; ++i) uvw->SetSlow(i, UVWStruct{Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)});
  mesh->InsertTag(uvw);
  SelectionTag* sel = SelectionTag::Alloc(Tpolygonselection);
  sel->SetName(String("diapo"));
  sel->GetWritableBaseSelect()->Select(1);
  mesh->InsertTag(sel);
  doc->InsertObject(mesh, nullptr, nullptr);

  BaseMaterial* blue = Material(false, true, false);
  blue->GetDataInstance()->SetVector(MAT_LUMINANCE, Vector(0, 0, 1));
  BaseMaterial* probe = Material(false, true, false);
  Shader(probe, kProbeShader, MAT_LUMINANCE_SHADER);
  BaseMaterial* red = Material(false, true, false);
  red->GetDataInstance()->SetVector(MAT_LUMINANCE, Vector(1, 0, 0));
  Texture(mesh, blue);
  Texture(mesh, probe, "diapo");
  Texture(mesh, red, "Glass");  // no such selection: applies nowhere
  ProbeShader::inits = ProbeShader::frees = ProbeShader::withVolume = ProbeShader::samples = 0;
  BitmapPtr bmp = Shoot(200, 200);
  Save(bmp.get(), "host_render_tags.png");
  EXPECT_EQ(Pixel(bmp.get(), 50, 100), (std::array<int, 3>{0, 0, 255}));
  // The probe's colour is its texture coordinate: u across polygon 1, v down.
  const auto q = Pixel(bmp.get(), 125, 50);
  const Float u = (125.5 - 100) / 100;  // a linear value, written as sRGB
  EXPECT_NEAR(q[0], 255 * (1.055 * std::pow(u, 1 / 2.4) - 0.055), 2);
  EXPECT_GT(Pixel(bmp.get(), 195, 100)[0], Pixel(bmp.get(), 105, 100)[0]);
  EXPECT_GT(Pixel(bmp.get(), 150, 195)[1], Pixel(bmp.get(), 150, 105)[1]);
  EXPECT_EQ(Pixel(bmp.get(), 150, 100)[2], 0);
  EXPECT_EQ(ProbeShader::inits, 1);
  EXPECT_EQ(ProbeShader::frees, 1);
  EXPECT_EQ(ProbeShader::withVolume, ProbeShader::samples);
  EXPECT_EQ(ProbeShader::polygon, 1);

  // The colour shader and a tag on a parent reach the meshes below it.
  BaseObject* group = BaseObject::Alloc(Onull);
  doc->InsertObject(group, nullptr, nullptr);
  mesh->Remove();
  for (BaseTag* t = mesh->GetFirstTag(); t;) {
    BaseTag* next = t->GetNext();
    if (t->GetType() == Ttexture) {
      t->Remove();
      BaseTag::Free(t);
    }
    t = next;
  }
  doc->InsertObject(mesh, group, nullptr);
  BaseMaterial* flat = Material(true, false, false);
  Shader(flat, Xcolor, MAT_COLOR_SHADER)->GetDataInstance()->SetVector(1000, Vector(0, 1, 0));
  Texture(group, flat);
  BitmapPtr green = Shoot(200, 200);  // no light: lit from the camera
  EXPECT_EQ(Pixel(green.get(), 50, 100), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(Render, GeneratorCachesRenderAndSwitchedOffObjectsDoNot) {
  BaseObject* view = Camera(Matrix(), 36, 36);
  BaseObject* gen = BaseObject::Alloc(kSquareGenerator);
  gen->SetRelPos(Vector(0, 0, 100));
  doc->InsertObject(gen, nullptr, nullptr);
  SquareGenerator::lastFlags = -1;
  BitmapPtr on = Shoot(100, 100);
  EXPECT_EQ(SquareGenerator::lastFlags, Int32(BUILDFLAGS::EXTERNALRENDERER));
  EXPECT_EQ(gen->GetCache(), nullptr);  // built in the render's copy, not here
  EXPECT_GT(Pixel(on.get(), 50, 50)[0], 100);
  EXPECT_EQ(Pixel(on.get(), 10, 10)[0], 0);
  gen->SetRenderMode(MODE_OFF);
  EXPECT_EQ(Pixel(Shoot(100, 100).get(), 50, 50)[0], 0);
  gen->SetRenderMode(MODE_UNDEF);
  gen->SetEditorMode(MODE_OFF);  // the editor's switch plays no part
  EXPECT_GT(Pixel(Shoot(100, 100).get(), 50, 50)[0], 100);
  // Through the camera in the generator's cache, with the generator moved aside: the
  // camera goes with it.
  gen->SetRelPos(Vector(300, 0, 100));
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  BaseObject* cached = gen->GetCache() ? gen->GetCache()->GetDown() : nullptr;
  while (cached && cached->GetType() != Ocamera) cached = cached->GetNext();
  ASSERT_NE(cached, nullptr);
  doc->GetRenderBaseDraw()->SetSceneCamera(cached);
  EXPECT_GT(Pixel(Shoot(100, 100).get(), 50, 50)[0], 100);
  doc->GetRenderBaseDraw()->SetSceneCamera(view);
  gen->SetRelPos(Vector(0, 0, 100));
  // A consumed input (control bit) is not rendered.
  PolygonObject* input = Quad(Vector(-50, 50, 50), Vector(50, 50, 50), Vector(50, -50, 50), Vector(-50, -50, 50));
  EXPECT_GT(Pixel(Shoot(100, 100).get(), 10, 10)[0], 100);
  input->Touch();
  EXPECT_EQ(Pixel(Shoot(100, 100).get(), 10, 10)[0], 0);
}

// The render's copy carries the document's scene hooks: a hook's job after the generator
// stage runs in the copy, told that the pass renders, once the copy's caches are built.
TEST_F(Render, SceneHooksRunInTheCopyAfterItsCaches) {
  BaseDocument::Free(doc);
  ASSERT_TRUE(RegisterSceneHookPlugin(kLateHook, String("Late hook"), 0, LateHook::Alloc, 3000, 1));
  doc = BaseDocument::Alloc();
  BaseObject* gen = BaseObject::Alloc(kSquareGenerator);
  gen->SetRelPos(Vector(0, 0, 100));
  doc->InsertObject(gen, nullptr, nullptr);
  Camera(Matrix(), 36, 36);  // inserted first: the generator follows it
  LateHook::runs.clear();
  BitmapPtr bmp = Shoot(100, 100);
  ASSERT_EQ(LateHook::runs.size(), 1u);
  const LateHook::Run& run = LateHook::runs.front();
  EXPECT_NE(run.doc, doc);  // the copy, not the document
  EXPECT_EQ(run.flags & Int32(EXECUTIONFLAGS::RENDER), Int32(EXECUTIONFLAGS::RENDER));
  EXPECT_TRUE(run.cacheBuilt);
  EXPECT_EQ(gen->GetCache(), nullptr);
  EXPECT_GT(Pixel(bmp.get(), 50, 50)[0], 100);

  // An editor pass runs the job too, without the render flag.
  LateHook::runs.clear();
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_EQ(LateHook::runs.size(), 1u);
  EXPECT_EQ(LateHook::runs.front().doc, doc);
  EXPECT_EQ(LateHook::runs.front().flags & Int32(EXECUTIONFLAGS::RENDER), 0);
  EXPECT_TRUE(LateHook::runs.front().cacheBuilt);
}

TEST_F(Render, VideoPostsAreCalledAroundTheRenderWithFragments) {
  Camera(Matrix(), 18, 36);
  Wall(100, 50);  // covers the middle half of the picture (200 units across at depth 100)
  RenderData* rd = doc->GetActiveRenderData();
  BaseVideoPost* post = BaseVideoPost::Alloc(kProbePost);
  ASSERT_NE(post, nullptr);
  rd->InsertVideoPostLast(post);
  struct Case {
    const char* name;
    bool disabled, engineOk, wantFragments;
    Int32 aa;
    std::vector<std::string> calls;
    Int32 fragmentPixels;
  };
  const Case cases[] = {
      {"viewport", false, true, true, 1, {"open", "close"}, 50 * 50},
      {"final", false, true, true, 2, {"open", "close"}, 50 * 50},
      {"no fragments asked", false, true, false, 1, {"open", "close"}, 0},
      {"switched off", true, true, true, 1, {}, 0},
      {"other engine", false, false, true, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.disabled) post->SetBit(BIT_VPDISABLED);
    else post->DelBit(BIT_VPDISABLED);
    ProbePost::engineOk = c.engineOk;
    ProbePost::wantFragments = c.wantFragments;
    ProbePost::calls.clear();
    ProbePost::fragmentPixels = ProbePost::fullWeight = 0;
    ProbePost::depthSum = 0;
    BitmapPtr bmp = Shoot(100, 100, c.aa);
    EXPECT_EQ(ProbePost::calls, c.calls);
    EXPECT_EQ(ProbePost::fragmentPixels, c.fragmentPixels);
    EXPECT_EQ(ProbePost::fullWeight, c.fragmentPixels);
    if (c.fragmentPixels) {
      EXPECT_NEAR(ProbePost::depthSum / c.fragmentPixels, 100, 1e-2);
    }
    // What the post wrote into the buffer reaches the picture.
    EXPECT_EQ(Pixel(bmp.get(), 10, 0), (c.calls.empty() ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{0, 255, 0}));
  }
}

TEST_F(Render, TheSameBytesOnAnyThreadCountAndABreakWithinARow) {
  ProjectorView();
  BaseObject* light = Light(LIGHT_TYPE_RECT_SPOT, Matrix());
  light->GetDataInstance()->SetFloat(LIGHT_OUTER_ANGLE, 2 * std::atan(kTan));
  light->GetDataInstance()->SetFloat(LIGHT_ASPECT_RATIO, kAspect);
  const Float hx = 10 * kTan, hy = hx * kAspect;
  PolygonObject* slide = Quad(Vector(-hx, hy, 10), Vector(hx, hy, 10), Vector(hx, -hy, 10), Vector(-hx, -hy, 10));
  BaseMaterial* mat = Material(false, false, true);
  Shader(mat, kProbeShader, MAT_TRANSPARENCY_SHADER);
  Texture(slide, mat);
  hosttest::SetParallelThreads(1);
  BitmapPtr one = Shoot(160, 90, 2);
  hosttest::SetParallelThreads(4);
  BitmapPtr four = Shoot(160, 90, 2);
  EXPECT_EQ(hosttest::BitmapBytes(*one), hosttest::BitmapBytes(*four));
  EXPECT_GT(Pixel(one.get(), 120, 40)[0], 50);

  // A limit of 45 ms with the clock moving 10 ms per poll: the fifth poll breaks.
  hosttest::SetParallelThreads(1);
  hosttest::SetClockStepPerBreakPoll(10);
  ClockBreak limit(45);
  Shoot(160, 90, 1, RENDERRESULT::USERBREAK, limit.Get());
  EXPECT_EQ(hosttest::LastRenderCounters().rows, 4);
  EXPECT_EQ(hosttest::LastRenderCounters().breakPolls, 5);
  hosttest::SetParallelThreads(4);
  ClockBreak limit4(45);
  Shoot(160, 90, 1, RENDERRESULT::USERBREAK, limit4.Get());
  EXPECT_LE(hosttest::LastRenderCounters().rows, 4 + 3);  // rows already started finish
  // A break asked for directly.
  hosttest::SetClockStepPerBreakPoll(0);
  ClockBreak never(-1);
  never.End();
  Shoot(160, 90, 1, RENDERRESULT::USERBREAK, never.Get());
}

// A camera placed where no float reaches renders black rather than hand Embree a ray it
// cannot take; one in reach still sees the wall.
TEST_F(Render, ACameraBeyondWhatAFloatHoldsSeesNothing) {
  Wall(100);
  BaseObject* cam = Camera(Matrix(), 36, 36);
  struct Case {
    const char* what;
    Vector at;
    bool seesTheWall;
  };
  const Case cases[] = {
      {"at the origin", Vector(), true},
      {"1e19 aside", Vector(1e19, 0, 0), false},
      {"at (1e308, -1e308, 1e308)", Vector(1e308, -1e308, 1e308), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cam->SetRelPos(c.at);
    BitmapPtr bmp = Shoot(40, 30);
    EXPECT_EQ(Pixel(bmp.get(), 20, 15)[0] > 100, c.seesTheWall);
  }
}

TEST_F(Render, RefusesWhatItCannotRenderAndLeavesTheDocumentAlone) {
  BitmapPtr bmp(BaseBitmap::Alloc());
  bmp->Init(40, 30, 24);
  BaseContainer rd;
  rd.SetInt32(RDATA_XRES, 40);
  rd.SetInt32(RDATA_YRES, 30);
  EXPECT_EQ(RenderDocument(nullptr, rd, nullptr, nullptr, bmp.get(), RENDERFLAGS::NONE, nullptr), RENDERRESULT::INVALIDINPUT);
  EXPECT_EQ(RenderDocument(doc, rd, nullptr, nullptr, nullptr, RENDERFLAGS::NONE, nullptr), RENDERRESULT::INVALIDINPUT);
  rd.SetInt32(RDATA_XRES, 41);
  EXPECT_EQ(RenderDocument(doc, rd, nullptr, nullptr, bmp.get(), RENDERFLAGS::NONE, nullptr), RENDERRESULT::INVALIDINPUT);
  // An empty document renders black.
  rd.SetInt32(RDATA_XRES, 40);
  EXPECT_EQ(RenderDocument(doc, rd, nullptr, nullptr, bmp.get(), RENDERFLAGS::NONE, nullptr), RENDERRESULT::OK);
  EXPECT_EQ(Pixel(bmp.get(), 20, 15), (std::array<int, 3>{0, 0, 0}));
  // The render evaluates its own copy: the document's objects are left as they were.
  Camera(Matrix(), 36, 36);
  PolygonObject* wall = Wall(100);
  const UInt32 dirty = wall->GetDirty(DIRTYFLAGS::ALL);
  EXPECT_EQ(RenderDocument(doc, rd, nullptr, nullptr, bmp.get(), RENDERFLAGS::EXTERNAL, nullptr), RENDERRESULT::OK);
  EXPECT_EQ(wall->GetDirty(DIRTYFLAGS::ALL), dirty);
  EXPECT_GT(Pixel(bmp.get(), 20, 15)[0], 100);

  // A bitmap with alpha gets the coverage: whole where the wall is, none beside it.
  wall->GetPointW()[1].x = 0;
  wall->GetPointW()[2].x = 0;
  wall->Message(MSG_UPDATE);
  BitmapPtr withAlpha(BaseBitmap::Alloc());
  withAlpha->Init(40, 30, 32);
  EXPECT_EQ(RenderDocument(doc, rd, nullptr, nullptr, withAlpha.get(), RENDERFLAGS::EXTERNAL, nullptr), RENDERRESULT::OK);
  UInt16 inside = 0, outside = 0;
  withAlpha->GetAlphaPixel(withAlpha->GetInternalChannel(), 5, 15, &inside);
  withAlpha->GetAlphaPixel(withAlpha->GetInternalChannel(), 35, 15, &outside);
  EXPECT_EQ(inside, 255);
  EXPECT_EQ(outside, 0);
}

} // namespace
