// The Projector DB Texture shader: catalogue textures, painted casings, the fallback
// colour, and sampling (wrap, edge clamp, tint).
#include "plugin_fixture.h"

#include "host_testing_render.h"
#include "shader/projectortexture_shader.h"

#include "ProceduralCasingTexture.h"
#include "ProjectorDatabase.h"

#include <cmath>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

using ShaderPtr = HostPtr<BaseShader>;
using BitmapPtr = HostPtr<BaseBitmap>;

// The same catalogue feeds the shader, through the development candidates, and the test's own
// ProjectorDatabase, so both sides of a comparison start from the same bytes.
const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

// The standard sRGB decoding, written out here so that expected colours do not come from the
// shader's own table. Linear(0.5) is 0.21404, the grey the fallback test expects.
double Linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

class ProjectorTextureTest : public ::testing::Test {
protected:
  // The plug-in root and the candidates are set before the shared database is reset, so that a
  // database kept from an earlier test is not used with the new paths.
  void SetUp() override {
    hosttest::EchoConsole(false);
    hosttest::ResetRegistrations();
    ASSERT_TRUE(RegisterProjectorTextureShader());
    SetPluginRootPath(folder.path());
    detail::SetDevelopmentCandidates({kDevDb});
    detail::ResetSharedDatabase();
  }
  // The root path, the candidates and the shared database outlive the fixture object, so they are
  // put back here for the tests that follow.
  void TearDown() override {
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  ShaderPtr NewShader() { return ShaderPtr(BaseShader::Alloc(ID_PROJECTORTEXTURE_SHADER)); }
  static ProjectorTextureShader* Data(BaseShader* sh) { return sh->GetNodeData<ProjectorTextureShader>(); }
  // Calls Output directly with nothing but a position, so the result depends on what the last
  // InitRender, or the lack of one, left in the node data.
  static Vector Sample(BaseShader* sh, double u, double v) {
    ChannelData cd;
    cd.p = Vector(u, v, 0);
    return Data(sh)->Output(sh, &cd);
  }
  bwtest::ScratchFolder folder{"dbtexture"};
};

TEST_F(ProjectorTextureTest, RegistersAndInitWritesItsDefaults) {
  bool found = false;
  for (const auto& r : hosttest::Registrations())
    if (r.kind == hosttest::PluginKind::SHADER && r.id == ID_PROJECTORTEXTURE_SHADER) {
      // The last matching registration decides. SetUp resets the list and registers once, so there
      // is one to judge.
      found = r.accepted && r.name == "Projector DB Texture" && r.description == "Xprojectortexture";
    }
  EXPECT_TRUE(found);
  auto sh = NewShader();
  ASSERT_TRUE(sh);
  const BaseContainer* bc = sh->GetDataInstance();
  EXPECT_EQ(bc->GetInt32(1000, -1), 0);
  EXPECT_EQ(bc->GetVector(1001), Vector(0.5, 0.5, 0.5));
  EXPECT_EQ(bc->GetVector(1002), Vector(1, 1, 1));
  // Init must leave 1003 unset: once a casing size is there, the shader paints a casing and
  // ignores the catalogue id, as the casing test shows.
  EXPECT_LT(bc->FindIndex(1003), 0);
  // Before any render: 0.5 grey.
  EXPECT_EQ(Sample(sh.get(), 0.3, 0.3), Vector(0.5, 0.5, 0.5));

  // The resource folder is needed just for this load and is cleared right after it, so that it
  // does not stay registered for later tests.
  hosttest::AddResourceFolder(BW_SOURCE_DIR);
  Description desc;
  EXPECT_TRUE(desc.LoadDescription(String("Xprojectortexture")));
  hosttest::ClearResourceFolders();
  for (Int32 id = 1000; id <= 1009; ++id) EXPECT_NE(desc.Find(id), nullptr) << id;
}

TEST_F(ProjectorTextureTest, CatalogueTextureIsSampledInLinearTimesTheTint) {
  // The same bytes decoded here, independently, give the expected texels.
  kestrune::ProjectorDatabase db(kDevDb);
  ASSERT_TRUE(db.Load());
  kestrune::TextureBlob blob;
  ASSERT_TRUE(db.GetTextureBlob(1, blob));
  Filename mem;
  // The file name refers to the bytes in blob, which therefore has to stay alive until Init has
  // decoded them.
  mem.SetMemoryReadMode(blob.data.data(), Int(blob.data.size()));
  BitmapPtr ref(BaseBitmap::Alloc());
  ASSERT_EQ(ref->Init(mem), IMAGERESULT::OK);

  auto sh = NewShader();
  sh->GetDataInstance()->SetInt32(1000, 1);
  // Each channel gets a different factor, so swapped channels or a tint applied to one channel
  // alone would show up. The factor 2 also lets results rise above 1.
  sh->GetDataInstance()->SetVector(1002, Vector(2, 1, 0.5));
  ASSERT_EQ(Data(sh.get())->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);
  ASSERT_TRUE(Data(sh.get())->hasTexture);
  const Int32 w = ref->GetBw(), h = ref->GetBh();
  EXPECT_EQ(Data(sh.get())->texWidth, w);
  EXPECT_EQ(Data(sh.get())->texHeight, h);
  for (Int32 y = 0; y < h; ++y)
    for (Int32 x = 0; x < w; ++x) {
      UInt16 r = 0, g = 0, b = 0;
      ref->GetPixel(x, y, &r, &g, &b);
      // Texel centres, and the same one a whole repeat away.
      for (double shift : {0.0, 1.0, -2.0}) {
        // At a texel centre the bilinear filter gives its whole weight to that texel, which is why
        // a tolerance of 1e-9 is possible. The shift of -2 covers wrapping from negative
        // coordinates.
        const Vector got = Sample(sh.get(), (x + 0.5) / w + shift, (y + 0.5) / h + shift);
        EXPECT_NEAR(got.x, 2 * Linear(r / 255.0), 1e-9) << x << "," << y;
        EXPECT_NEAR(got.y, 1 * Linear(g / 255.0), 1e-9) << x << "," << y;
        EXPECT_NEAR(got.z, 0.5 * Linear(b / 255.0), 1e-9) << x << "," << y;
      }
    }

  // The same through a render on several threads.
  std::vector<ChannelData> samples;
  for (Int32 k = 0; k < 64; ++k) {
    ChannelData cd;
    // Walks the texels row by row and starts again at the top when the picture has fewer than 64
    // of them. k / w % h groups as (k / w) % h.
    cd.p = Vector((k % w + 0.5) / w, (k / w % h + 0.5) / h, 0);
    samples.push_back(cd);
  }
  const auto result = hosttest::RenderShaderSamples(sh.get(), InitRenderStruct(), samples, 4);
  ASSERT_EQ(result.init, INITRENDERRESULT::OK);
  for (size_t k = 0; k < samples.size(); ++k) {
    UInt16 r = 0, g = 0, b = 0;
    ref->GetPixel(Int32(k) % w, Int32(k) / w % h, &r, &g, &b);
    EXPECT_NEAR(result.colors[k].x, 2 * Linear(r / 255.0), 1e-9) << k;
  }
  EXPECT_FALSE(Data(sh.get())->hasTexture) << "the render's end frees the picture";

  // The helper above has already ended its render, so a new one is started and freed by hand to
  // see that the pixel buffer goes too, not just the flag.
  ASSERT_EQ(Data(sh.get())->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);
  Data(sh.get())->FreeRender(sh.get());
  EXPECT_FALSE(Data(sh.get())->hasTexture);
  EXPECT_TRUE(Data(sh.get())->pixels.empty());
}

TEST_F(ProjectorTextureTest, WithoutAPictureTheFallbackColourIsShown) {
  struct Row {
    const char* what;
    Int32 id;
    bool database;
  };
  const Row rows[] = {
      {"id 0", 0, true},
      {"negative id", -4, true},
      {"no such row", 999, true},
      {"row without bytes", 5, true},
      {"row with empty bytes", 6, true},
      {"no database", 1, false},
  };
  for (const Row& r : rows) {
    // The candidates change from row to row, and the reset after them makes the lookup start
    // afresh. Without it the "no database" row could still find the database of the row before.
    detail::SetDevelopmentCandidates(r.database ? std::vector<fs::path>{kDevDb} : std::vector<fs::path>{});
    detail::ResetSharedDatabase();
    auto sh = NewShader();
    sh->GetDataInstance()->SetInt32(1000, r.id);
    ASSERT_EQ(Data(sh.get())->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK) << r.what;
    EXPECT_FALSE(Data(sh.get())->hasTexture) << r.what;
    const Vector c = Sample(sh.get(), 0.4, 0.6);
    // The default fallback of 0.5 is taken as sRGB and becomes 0.21404 once InitRender has run.
    // Before a render the shader returns the plain 0.5 instead, as the defaults test checks.
    EXPECT_NEAR(c.x, 0.21404, 1e-5) << r.what;
    EXPECT_NEAR(c.z, 0.21404, 1e-5) << r.what;
  }
  // A container without a fallback colour reads black.
  auto sh = NewShader();
  // The string takes the place of the colour under the same id, so reading a vector there finds
  // none and yields black, not the 0.5 that Init wrote.
  sh->GetDataInstance()->SetString(1001, String("not a colour"));
  ASSERT_EQ(Data(sh.get())->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);
  EXPECT_EQ(Sample(sh.get(), 0.5, 0.5), Vector(0, 0, 0));
  EXPECT_EQ(Data(sh.get())->InitRender(nullptr, InitRenderStruct()), INITRENDERRESULT::UNKNOWNERROR);
}

TEST_F(ProjectorTextureTest, BytesTheHostCannotReadGiveNoPicture) {
  EXPECT_EQ(ProjectorTextureShader::DecodeTextureBitmap(5), nullptr);
  // The decoded bitmap belongs to the caller, hence the Free below. Row 5 holds no bytes and gives
  // a null pointer instead.
  BaseBitmap* ok = ProjectorTextureShader::DecodeTextureBitmap(4);  // a JPEG row
  ASSERT_NE(ok, nullptr);
  EXPECT_GT(ok->GetBw(), 0);
  BaseBitmap::Free(ok);
}

TEST_F(ProjectorTextureTest, SamplingWrapsCoordinatesButClampsTheFilterAtTheEdges) {
  // The node data stands alone here, without host or InitRender, so each field that Output reads
  // for a picture is filled in by hand.
  ProjectorTextureShader s;
  for (int i = 0; i < 256; ++i) s.srgbToLinear[i] = i / 255.0;  // identity for readable numbers
  s.pixels = {0, 0, 0, 255, 255, 255};  // 2 x 1: black, white
  s.texWidth = 2;
  s.texHeight = 1;
  s.hasTexture = true;
  struct Row {
    double u, want;
  };
  // The sample lies at u * 2 - 0.5 in texels. 0.375 gives 0.25, a quarter of the way from black to
  // white. 0.999 gives 1.498, whose right neighbour is clamped to the white texel, not wrapped to
  // the black one.
  const Row rows[] = {
      {0.001, 0},    // just inside the left edge: no blend with the right edge
      {0.999, 1},    // and the other way round
      {0.25, 0},     // texel centre
      {0.5, 0.5},    // between the two
      {1.25, 0},     // repeats
      {-0.25, 1},    // like 0.75
      {0.375, 0.25},
  };
  for (const Row& r : rows) {
    ChannelData cd;
    cd.p = Vector(r.u, 0.5, 0);
    EXPECT_NEAR(s.Output(nullptr, &cd).x, r.want, 1e-12) << r.u;
  }
  // Such coordinates have no fractional part to wrap, and turning them into a texel index
  // unchecked would read outside the three-byte texels of the buffer.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    ChannelData cd;
    cd.p = Vector(bad, bad, 0);
    EXPECT_EQ(s.Output(nullptr, &cd).x, 0) << "the top-left texel, no crash";
  }
  s.tint = Vector(2, 2, 2);
  ChannelData cd;
  cd.p = Vector(0.5, 0.5, 0);
  EXPECT_NEAR(s.Output(nullptr, &cd).y, 1.0, 1e-12) << "a tint of 2 doubles, unclamped";

  // With a single texel both neighbours clamp to it, so the colour must not vary with u. The
  // identity table from above is still in force, so byte 10 reads as 10 / 255, and the tint has to
  // go back to 1 first.
  s.pixels = {10, 20, 30};
  s.texWidth = s.texHeight = 1;
  s.tint = Vector(1, 1, 1);
  for (double u : {0.0, 0.3, 0.99}) {
    cd.p = Vector(u, 1 - u, 0);
    EXPECT_EQ(s.Output(nullptr, &cd), Vector(10 / 255.0, 20 / 255.0, 30 / 255.0));
  }
}

TEST_F(ProjectorTextureTest, CasingSizesPaintTheCasingTexture) {
  auto sh = NewShader();
  BaseContainer* bc = sh->GetDataInstance();
  bc->SetInt32(1000, 1);  // ignored once a casing size is set
  bc->SetFloat(1003, 0.8);
  bc->SetFloat(1004, 0.4);
  bc->SetFloat(1005, 1.1);
  bc->SetFloat(1008, 0.12);
  ProjectorTextureShader* s = Data(sh.get());
  ASSERT_EQ(s->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);
  ASSERT_TRUE(s->hasTexture);
  kestrune::ProceduralProjectorBody body{0.8, 0.4, 1.1, 0, 0};
  // Painted with the sizes set in the container above. 2048 bounds the longer side, and the last
  // argument asks for the label.
  const auto painted = kestrune::RenderProceduralCasingTexture(body, 0.12, 2048, true);
  ASSERT_EQ(s->texWidth, painted.width);
  ASSERT_EQ(s->texHeight, painted.height);
  EXPECT_LE(std::max(s->texWidth, s->texHeight), 2048);
  // The painted picture has one grey byte per texel and the shader three equal ones, hence 3 * i.
  // The odd step of 997 keeps the check short while spreading it over many columns.
  for (size_t i = 0; i < painted.pixels.size(); i += 997) {
    EXPECT_EQ(s->pixels[3 * i], painted.pixels[i]);
    EXPECT_EQ(s->pixels[3 * i + 2], painted.pixels[i]);
  }
  BitmapPtr bmp(BaseBitmap::Alloc());
  ASSERT_EQ(bmp->Init(s->texWidth, s->texHeight, 24), IMAGERESULT::OK);
  for (Int32 y = 0; y < s->texHeight; ++y) bmp->SetPixelCnt(0, y, s->texWidth, &s->pixels[size_t(y) * s->texWidth * 3]);
  const fs::path out = fs::path(BW_TEST_OUTPUT_DIR) / "projectortexture_casing.png";
  EXPECT_EQ(bmp->Save(Filename(out.string().c_str()), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);

  // This has to be a copy, since the next InitRender replaces the pixels.
  const auto withLabel = s->pixels;
  bc->SetBool(1009, true);
  ASSERT_EQ(s->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);
  EXPECT_NE(s->pixels, withLabel) << "the label is left off";
  EXPECT_EQ(s->pixels, [&] {
    const auto plain = kestrune::RenderProceduralCasingTexture(body, 0.12, 2048, false);
    std::vector<uint8_t> rgb;
    for (uint8_t g : plain.pixels) rgb.insert(rgb.end(), {g, g, g});
    return rgb;
  }());

  // Id 1 is still set in 1000, so this also shows that a casing that cannot be painted does not
  // fall back to the catalogue picture, and that the last render's picture is gone.
  bc->SetFloat(1004, 0);  // a size that paints nothing: fallback
  ASSERT_EQ(s->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);
  EXPECT_FALSE(s->hasTexture);
}

} // namespace
