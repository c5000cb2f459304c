// The Test Pattern shader: registration, parameters and defaults, text and picture
// layers, sampling against the test card, the viewport preview and the bake.
#include "plugin_fixture.h"

#include "host_testing_render.h"
#include "host_testing_view.h"
#include <cinema/material_channels.h>
#include "shader/testpattern_shader.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
using kestrune::mire::EvalBase;

using ShaderPtr = HostPtr<BaseShader>;
using BitmapPtr = HostPtr<BaseBitmap>;

// The plug-in folder of this test program, with the font in it; the font is read once
// per process, so every test sees this folder.
const fs::path& PluginFolder() {
  // Built on first use and once per process. The process id in the name keeps test programs that
  // run at the same time out of each other's folder; a folder left by an earlier process with the
  // same id is reused and its font overwritten.
  static const fs::path folder = [] {
    fs::path p = fs::path(BW_TEST_OUTPUT_DIR) / "scratch" / ("testpattern_root_" + std::to_string(::getpid()));
    fs::create_directories(p / "res" / "fonts");
    fs::copy_file(BW_DEJAVU_SANS, p / "res" / "fonts" / "DejaVuSans.ttf", fs::copy_options::overwrite_existing);
    return p;
  }();
  return folder;
}

// Writes a w x h PNG of one colour (with an alpha channel when alpha < 255).
void WritePng(const fs::path& path, Int32 w, Int32 h, Int32 r, Int32 g, Int32 b, Int32 alpha = 255) {
  BitmapPtr bmp(BaseBitmap::Alloc());
  // ASSERT macros return from this helper alone. The calling test goes on after a failure here,
  // although it is recorded as failed.
  ASSERT_EQ(bmp->Init(w, h, 24), IMAGERESULT::OK);
  bmp->Clear(r, g, b);
  if (alpha < 255) {
    // The second argument asks for straight alpha: the colour bytes stay as given and are not
    // multiplied by alpha. The premultiplication test relies on this.
    BaseBitmap* a = bmp->AddChannel(true, true);
    for (Int32 y = 0; y < h; ++y)
      for (Int32 x = 0; x < w; ++x) bmp->SetAlphaPixel(a, x, y, alpha);
  }
  ASSERT_EQ(bmp->Save(Filename(path.string().c_str()), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
}

// Shared set-up for the tests that need the font. The font is loaded once for the suite, while the
// console and the registrations start afresh for each test.
class TestPatternTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    hosttest::EchoConsole(false);
    // The root has to be set before the first call of MireFontBytes, because that call fixes the
    // font for the rest of the process.
    SetPluginRootPath(PluginFolder());
    ASSERT_FALSE(MireFontBytes().empty());
  }
  void SetUp() override {
    // The console is cleared before registering, so that the registration test finds the shader's
    // line exactly once.
    hosttest::ClearConsole();
    hosttest::ResetRegistrations();
    ASSERT_TRUE(RegisterTestPatternShader());
  }
  ShaderPtr NewShader() { return ShaderPtr(BaseShader::Alloc(ID_TESTPATTERN_SHADER)); }
  static TestPatternShader* Data(BaseShader* sh) { return sh->GetNodeData<TestPatternShader>(); }
  // A plain card: no texts, no pictures.
  static void NoTexts(BaseContainer* bc) {
    // These are the switches of the text and picture layers. Border, grid and the other parts of
    // the card stay on, which is why the sampling test still has to mix in the border.
    for (Int32 id : {1180, 1072, 1120, 1076, 1081, 1200, 1210, 1220, 1250, 1260, 1270}) bc->SetBool(id, false);
  }
  bwtest::ScratchFolder scratch{"testpattern"};
};

// With a tolerance of 0 this demands equal values, which the threaded render test uses.
void ExpectNear(const maxon::Vec3& got, const maxon::Vec3& want, double tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The bare card as a reference: EvalBase draws neither border, texts nor pictures, so tests add
// those themselves where they expect them.
maxon::Vec3 Card(const kestrune::mire::Params& p, double x, double y, double aa) {
  const auto c = EvalBase(p, x, y, aa);
  return {c.r, c.g, c.b};
}

// ---- registration and parameters ----

TEST_F(TestPatternTest, RegistersWithItsLineNameAndDescription) {
  EXPECT_EQ(bwtest::CountConsole("TarselEngine: Test Pattern shader build 2026-09-17 (issue #68 numbered card)"), 1);
  bool found = false;
  for (const auto& r : hosttest::Registrations())
    if (r.kind == hosttest::PluginKind::SHADER && r.id == ID_TESTPATTERN_SHADER) {
      found = true;
      EXPECT_EQ(r.name, "Test Pattern");
      EXPECT_EQ(r.description, "Xtestpattern");
      EXPECT_TRUE(r.accepted);
    }
  EXPECT_TRUE(found);

  // The list is emptied first, so that the refusal comes from the requested failure and not from
  // an id that is already registered.
  hosttest::ResetRegistrations();
  hosttest::FailRegistration(1);
  EXPECT_FALSE(RegisterTestPatternShader());
  // The setting would otherwise stay in force and make the next test's SetUp fail.
  hosttest::FailRegistration(0);
}

TEST_F(TestPatternTest, DescriptionCoversEveryParameterInitWrites) {
  hosttest::AddResourceFolder(BW_SOURCE_DIR);
  Description desc;
  ASSERT_TRUE(desc.LoadDescription(String("Xtestpattern")));
  hosttest::ClearResourceFolders();
  auto sh = NewShader();
  ASSERT_TRUE(sh);
  // Checks one direction only: an id that Init writes must be in the description. A described
  // parameter without a default value is passed over.
  for (Int32 id = 1000; id < 1300; ++id) {
    if (sh->GetDataInstance()->FindIndex(id) < 0) continue;
    EXPECT_NE(desc.Find(id), nullptr) << id;
  }
}

TEST_F(TestPatternTest, InitWritesTheDefaultsAndACloneKeepsItsValues) {
  auto sh = NewShader();
  ASSERT_TRUE(sh);
  const BaseContainer* bc = sh->GetDataInstance();
  EXPECT_EQ(bc->GetInt32(1077), 1920);
  EXPECT_EQ(bc->GetInt32(1078), 1080);
  EXPECT_EQ(bc->GetInt32(1100), 100);
  EXPECT_TRUE(bc->GetBool(1033));
  EXPECT_EQ(bc->GetVector(1012), Vector(0.25, 0.25, 0.25));
  EXPECT_EQ(bc->GetString(1073).GetUtf8(), "Projector 01");
  EXPECT_EQ(bc->GetFloat(1213), 0.84);
  EXPECT_DOUBLE_EQ(bc->GetFloat(1223), 0.90);
  EXPECT_DOUBLE_EQ(bc->GetFloat(1263), 0.06);
  EXPECT_DOUBLE_EQ(bc->GetFloat(1272), 0.96);
  EXPECT_TRUE(bc->GetFilename(1251).IsEmpty());
  EXPECT_LT(bc->FindIndex(1190), 0) << "the layout version belongs to the slide material";
  EXPECT_LT(bc->FindIndex(1130), 0);

  // The values are moved off their defaults before cloning. A clone that merely ran Init again
  // would show 1920 and "Projector 01".
  sh->GetDataInstance()->SetInt32(1077, 640);
  sh->GetDataInstance()->SetString(1073, String("Left"));
  ShaderPtr copy(static_cast<BaseShader*>(sh->GetClone(COPYFLAGS::NONE)));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetDataInstance()->GetInt32(1077), 640);
  EXPECT_EQ(copy->GetDataInstance()->GetString(1073).GetUtf8(), "Left");

  TestPatternShader data;
  EXPECT_FALSE(data.Init(nullptr, false));
}

TEST_F(TestPatternTest, LoadParamsClampsAndScales) {
  struct Row {
    const char* what;
    std::vector<std::pair<Int32, GeData>> set;
    double width, height, lineWidth, gridStep, tickSize, markOutline;
  };
  // In the last row each value is first raised to its minimum and then doubled: the line width 0.1
  // becomes 0.25 and then 0.5, grid step 2 and tick size 1 become 4 and then 8, and the outline of
  // -3 becomes 0. Scaling first would give 4 for the grid step.
  const Row rows[] = {
      {"defaults", {}, 1920, 1080, 1, 100, 60, 1},
      {"card at least 1 x 1", {{1077, Int32(0)}, {1078, Int32(-5)}}, 1, 1, 1, 100, 60, 1},
      {"card at most the card limit", {{1077, Int32(1 << 30)}}, 16384, 1080, 1, 100, 60, 1},
      {"scale 9 counts as 4", {{1087, Int32(9)}}, 1920, 1080, 4, 400, 240, 4},
      {"scale 0 counts as 1", {{1087, Int32(0)}}, 1920, 1080, 1, 100, 60, 1},
      {"minimums before the scale", {{1021, 0.1}, {1087, Int32(2)}, {1100, Int32(2)}, {1101, Int32(1)}, {1106, -3.0}},
       1920, 1080, 0.5, 8, 8, 0},
  };
  for (const Row& row : rows) {
    // The container is empty apart from the row's values, so this also checks the defaults that
    // LoadParams uses for absent ids, without Init having run.
    BaseContainer bc;
    for (const auto& [id, v] : row.set) bc.SetData(id, v);
    TestPatternCard card;
    card.LoadParams(&bc, nullptr, false);
    EXPECT_EQ(card.params.width, row.width) << row.what;
    EXPECT_EQ(card.params.height, row.height) << row.what;
    EXPECT_DOUBLE_EQ(card.params.lineWidth, row.lineWidth) << row.what;
    EXPECT_DOUBLE_EQ(card.params.gridStep, row.gridStep) << row.what;
    EXPECT_DOUBLE_EQ(card.params.tickSize, row.tickSize) << row.what;
    EXPECT_DOUBLE_EQ(card.params.markOutline, row.markOutline) << row.what;
  }

  // A container without colours renders with the default colours; others are taken as set.
  BaseContainer bc;
  // Colours are not clamped: 2 and -1 must arrive unchanged. Counts are, as the ring skip of -4
  // that becomes 0 shows.
  bc.SetVector(1111, Vector(2, -1, 0.5));
  bc.SetBool(1020, false);
  bc.SetInt32(1107, -4);
  TestPatternCard card;
  card.LoadParams(&bc, nullptr, true);
  EXPECT_EQ(card.params.background.r, 0.25);
  EXPECT_EQ(card.params.ringColors[1].g, 1);
  EXPECT_EQ(card.params.crossColor.r, 2);
  EXPECT_EQ(card.params.crossColor.g, -1);
  EXPECT_FALSE(card.params.showGrid);
  EXPECT_EQ(card.params.ringSkip, 0);
  EXPECT_TRUE(card.linearWorkflow);
}

// ---- texts ----

TEST_F(TestPatternTest, ResolutionAndRatioTexts) {
  struct Row {
    Int32 rw, rh, w, h;
    const char* ratio;
  };
  // The first pair is the ratio typed by the user and is shown as it is, so 32:18 is not reduced.
  // If either number is missing, the pixel size is divided by its greatest common divisor: 1920 x
  // 1200 by 240 gives 8:5, and 4096 x 2160 by 16 gives 256:135.
  const Row rows[] = {{0, 0, 1920, 1080, "16:9"}, {0, 0, 1920, 1200, "8:5"}, {0, 0, 1024, 768, "4:3"},
                      {0, 0, 4096, 2160, "256:135"}, {16, 10, 1920, 1080, "16:10"}, {32, 18, 1920, 1080, "32:18"},
                      {16, 0, 1920, 1080, "16:9"}, {0, 0, 1, 1, "1:1"}, {0, 0, 7, 13, "7:13"}};
  for (const Row& r : rows)
    EXPECT_EQ(TestPatternCard::BuildRatioString(r.rw, r.rh, r.w, r.h).GetUtf8(), r.ratio) << r.w << "x" << r.h;
  EXPECT_EQ(TestPatternCard::BuildResString(1920, 1080).GetUtf8(), "1920 x 1080");
}

TEST_F(TestPatternTest, TextStyleOpacityAndOutline) {
  BaseContainer bc;
  bc.SetString(1181, String("BRAND MODEL"));
  bc.SetString(1121, String("Lens 1.2-1.8"));
  bc.SetString(1073, String("Projector 01"));
  TestPatternCard card;
  card.LoadParams(&bc, nullptr, false);
  // Card style: black text at 0.65, white outline at 0.45, times each text's opacity.
  const auto& label = card.textLayers[0];
  ASSERT_TRUE(label.ok);
  EXPECT_EQ(label.color, Vector(0, 0, 0));
  EXPECT_EQ(label.outlineColor, Vector(1, 1, 1));
  // The label's own opacity defaults to 0.5, so the text ends at 0.325 and its outline at 0.225.
  EXPECT_DOUBLE_EQ(label.opacity, 0.65 * 0.5);
  EXPECT_DOUBLE_EQ(label.outlineOpacity, 0.45 * 0.5);
  ASSERT_TRUE(card.textLayers[1].ok);
  EXPECT_TRUE(card.textLayers[2].ok);
  EXPECT_DOUBLE_EQ(card.textLayers[3].opacity, 0.65);
  EXPECT_TRUE(card.textLayers[4].ok);
  EXPECT_FALSE(card.textLayers[5].ok) << "free texts are empty by default";
  EXPECT_FALSE(card.textLayers[0].raster->glyphs.outline.empty());

  // The name is sized by its ink: 0.7 of the card height, unless that would be wider
  // than the card.
  const auto& longName = *card.textLayers[1].raster;
  // At 0.7 of the card height this name would be too wide, so the width limits it and its ink must
  // fill most of the 1920 pixels. The ink bounds are inclusive, hence the + 1.
  EXPECT_GT(longName.inkX1 - longName.inkX0 + 1, 0.9 * 1920);
  {
    BaseContainer shortName = bc;
    shortName.SetString(1073, String("01"));
    shortName.SetFloat(1173, 0.0);  // the ink box would include the outline
    TestPatternCard t;
    t.LoadParams(&shortName, nullptr, false);
    ASSERT_TRUE(t.textLayers[1].ok);
    const auto& name = *t.textLayers[1].raster;
    // 0.7 of 1080 is 756 pixels. The tolerance of 0.02, about 21 pixels, leaves room for whole
    // pixels and glyph shapes.
    EXPECT_NEAR((name.inkY1 - name.inkY0 + 1) / 1080.0, 0.7, 0.02);
    // 1191 scales the name's height: 0.7 * 0.5 is 0.35.
    shortName.SetFloat(1191, 0.5);
    t.LoadParams(&shortName, nullptr, false);
    EXPECT_NEAR((t.textLayers[1].raster->inkY1 - t.textLayers[1].raster->inkY0 + 1) / 1080.0, 0.35, 0.02);
  }

  struct Row {
    const char* what;
    std::vector<std::pair<Int32, GeData>> set;
    bool labelOk;
    double labelOpacity;
    bool infoOutline;
  };
  // The label's opacity is style * 1172 * 1185, capped at 1, where the style factor is 0.65 for
  // the card style and 1 for own colours. Tripled that is 0.65 * 3 * 0.5 = 0.975, and with own
  // colours 1 * 3 * 0.5 = 1.5 becomes 1. The opacity in rows without a label is not looked at.
  const Row rows[] = {
      {"own colours at full opacity", {{1189, false}, {1171, Vector(1, 0, 0)}}, true, 0.5, true},
      {"capped at 1", {{1189, false}, {1172, 3.0}, {1185, 0.5}}, true, 1.0, true},
      {"card style, tripled", {{1172, 3.0}, {1185, 0.5}}, true, 0.975, true},
      {"no opacity, no texts", {{1172, 0.0}}, false, 1.0, false},
      {"negative opacity, no texts", {{1172, -1.0}}, false, 1.0, false},
      {"no outline width, no outline", {{1173, 0.0}}, true, 0.325, false},
      {"empty label", {{1181, String()}}, false, 1.0, true},
      {"spaces only", {{1181, String("   ")}}, false, 1.0, true},
      {"label switched off", {{1180, false}}, false, 1.0, true},
  };
  for (const Row& row : rows) {
    BaseContainer c = bc;
    for (const auto& [id, v] : row.set) c.SetData(id, v);
    TestPatternCard t;
    t.LoadParams(&c, nullptr, false);
    EXPECT_EQ(t.textLayers[0].ok, row.labelOk) << row.what;
    if (row.labelOk) {
      EXPECT_NEAR(t.textLayers[0].opacity, row.labelOpacity, 1e-12) << row.what;
    }
    if (t.textLayers[2].ok) {
      EXPECT_EQ(!t.textLayers[2].raster->glyphs.outline.empty(), row.infoOutline) << row.what;
    } else {
      // A layer that is not drawn has no raster to ask, so such a row has to be marked as having
      // no outline.
      EXPECT_FALSE(row.infoOutline) << row.what;
    }
  }

  // Own style: only the label and the name grow their outline with the size.
  BaseContainer own = bc;
  // Own style starts from the reverse of the card style: white text with a black outline.
  own.SetBool(1189, false);
  own.SetInt32(1087, 2);
  TestPatternCard t;
  t.LoadParams(&own, nullptr, false);
  EXPECT_EQ(t.textLayers[0].color, Vector(1, 1, 1));
  EXPECT_EQ(t.textLayers[0].outlineColor, Vector(0, 0, 0));
  ASSERT_TRUE(t.textLayers[2].ok && t.textLayers[3].ok);
  EXPECT_FALSE(t.textLayers[3].raster->glyphs.outline.empty());
}

TEST_F(TestPatternTest, RecolouringReusesTheCachedRaster) {
  BaseContainer bc;
  bc.SetString(1201, String("Recolour me"));
  // The card style fixes its own colours, so without this the change of 1171 below would have no
  // effect on the layer.
  bc.SetBool(1189, false);
  TestPatternCard a;
  a.LoadParams(&bc, nullptr, false);
  // The cache is shared by the whole process and may hold texts of earlier tests, so the test
  // compares against this count and not against a fixed number.
  const auto before = TextRasterCacheStats().entries;
  bc.SetVector(1171, Vector(0, 1, 0));
  TestPatternCard b;
  b.LoadParams(&bc, nullptr, false);
  EXPECT_EQ(TextRasterCacheStats().entries, before);
  // The same pointer, not just equal pixels: colour belongs to the layer and is no part of the
  // raster's key.
  EXPECT_EQ(a.textLayers[5].raster, b.textLayers[5].raster);
  EXPECT_EQ(b.textLayers[5].color, Vector(0, 1, 0));

  // The key keeps six significant digits: a size that differs only beyond them is the
  // same text, one that differs within them is another.
  bc.SetFloat(1204, 0.035000001);
  TestPatternCard c;
  c.LoadParams(&bc, nullptr, false);
  EXPECT_EQ(TextRasterCacheStats().entries, before);
  EXPECT_EQ(c.textLayers[5].raster, b.textLayers[5].raster);
  bc.SetFloat(1204, 0.0350001);
  TestPatternCard d;
  d.LoadParams(&bc, nullptr, false);
  EXPECT_EQ(TextRasterCacheStats().entries, before + 1);
  EXPECT_NE(d.textLayers[5].raster, b.textLayers[5].raster);

  // Layers keep their raster after the render frees nothing but the layers.
  auto keep = b.textLayers[5].raster;
  b.ClearLayers();
  EXPECT_FALSE(b.textLayers[5].ok);
  // b has just let go of its share, and d holds a different raster.
  EXPECT_EQ(keep.use_count(), 4);  // a, c, the cache, and keep
}

// ---- pictures ----

TEST_F(TestPatternTest, PicturesAreReducedPlacedAndFound) {
  const fs::path dir = scratch.path();
  WritePng(dir / "wide.png", 1000, 50, 255, 0, 0);
  WritePng(dir / "narrow.png", 300, 30, 0, 255, 0);
  WritePng(dir / "tall.png", 100, 2000, 0, 0, 255);
  fs::create_directories(dir / "tex");
  WritePng(dir / "tex" / "logo.png", 40, 20, 255, 255, 255);

  struct Row {
    const char* what;
    Filename file;
    double x, y, widthFraction;
    bool ok;
    int rasterW;
    double drawnW, drawnH;
  };
  const auto path = [&](const char* n) { return Filename((dir / n).string().c_str()); };
  // A width of 0.12 means 230.4 pixels on the card. The 1000-pixel picture can be divided by 4 to
  // 250, but by 5 it would be too narrow; its 50 rows become 12. The tall one would be 4608 high
  // at that width, so the card height limits it to 1080 and the width to 54. The last row asks for
  // 0.192 pixels.
  const Row rows[] = {
      {"reduced by 4 (250 x 12)", path("wide.png"), 0.04, 0.06, 0.12, true, 250, 230.4, 12 * 230.4 / 250},
      {"narrower than drawn: own size", path("narrow.png"), 0, 0, 0.12, true, 300, 230.4, 23.04},
      {"taller than the card: card height", path("tall.png"), 1, 1, 0.12, true, 100, 54, 1080},
      {"bare name in the document's tex folder", Filename("logo.png"), 0.5, 0.5, 0.12, true, 40, 230.4, 115.2},
      {"missing file", Filename("nowhere.png"), 0, 0, 0.12, false, 0, 0, 0},
      {"under one pixel wide", path("wide.png"), 0, 0, 0.0001, false, 0, 0, 0},
  };
  BaseDocument* doc = BaseDocument::Alloc();
  // A bare file name is looked up relative to the document, so the "tex" row needs this path. The
  // other rows give full paths or a file that is nowhere.
  doc->SetDocumentPath(Filename(dir.string().c_str()));
  for (const Row& row : rows) {
    BaseContainer bc;
    bc.SetFilename(1251, row.file);
    bc.SetFloat(1252, row.x);
    bc.SetFloat(1253, row.y);
    bc.SetFloat(1254, row.widthFraction);
    TestPatternCard card;
    card.LoadParams(&bc, doc, false);
    const auto& layer = card.imageLayers[0];
    ASSERT_EQ(layer.ok, row.ok) << row.what;
    if (!row.ok) continue;
    EXPECT_EQ(layer.raster->width, row.rasterW) << row.what;
    EXPECT_NEAR(layer.width, row.drawnW, 1e-9) << row.what;
    EXPECT_NEAR(layer.height, row.drawnH, 1e-9) << row.what;
    // Position is a fraction of the space left over, not of the card: at 1 the 54-pixel picture
    // starts at 1866 and ends flush with the right edge.
    EXPECT_NEAR(layer.x, row.x * (1920 - row.drawnW), 1e-9) << row.what;
    EXPECT_NEAR(layer.y, row.y * (1080 - row.drawnH), 1e-9) << row.what;
  }
  BaseDocument::Free(doc);

  // Switched off or transparent: nothing; the other slots use their own ids.
  BaseContainer bc;
  bc.SetFilename(1251, path("wide.png"));
  bc.SetFilename(1261, path("wide.png"));
  bc.SetBool(1250, false);
  // The three slots lie ten ids apart, so 1265 is the second slot's opacity and must not touch the
  // third.
  bc.SetFloat(1265, 0.0);
  bc.SetFilename(1271, path("narrow.png"));
  TestPatternCard card;
  card.LoadParams(&bc, nullptr, false);
  EXPECT_FALSE(card.imageLayers[0].ok);
  EXPECT_FALSE(card.imageLayers[1].ok);
  EXPECT_TRUE(card.imageLayers[2].ok);
}

TEST_F(TestPatternTest, PictureAlphaIsPremultipliedAndATouchedFileIsReadAgain) {
  const fs::path file = scratch.path() / "half.png";
  WritePng(file, 8, 8, 200, 100, 0, 128);
  const Filename name(file.string().c_str());
  auto first = SharedImageRaster(name, 8);
  ASSERT_EQ(first->width, 8);
  // 200 * 128 / 255 is 100.4 and is stored as 100; 100 becomes 50 in the same way. Alpha itself
  // stays 128.
  EXPECT_EQ(first->rgba[0], uint8_t(200 * 128 / 255.0 + 0.5));
  EXPECT_EQ(first->rgba[1], uint8_t(100 * 128 / 255.0 + 0.5));
  EXPECT_EQ(first->rgba[3], 128);
  EXPECT_EQ(SharedImageRaster(name, 8), first) << "served from the cache";

  WritePng(file, 4, 4, 0, 0, 0);
  // Both writes can fall within one tick of the file system's clock. Moving the time on by five
  // seconds makes sure that the cache sees a changed file.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  auto second = SharedImageRaster(name, 8);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->width, 4);

  // A file that is not a picture is cached as an empty one.
  std::ofstream(scratch.path() / "junk.png") << "not a picture";
  const Filename junk((scratch.path() / "junk.png").string().c_str());
  auto empty = SharedImageRaster(junk, 8);
  EXPECT_EQ(empty->width, 0);
  // The same pointer comes back, so an unreadable file is not decoded again on each request.
  EXPECT_EQ(SharedImageRaster(junk, 8), empty);
}

// ---- sampling ----

TEST_F(TestPatternTest, RenderSamplesMatchTheTestCard) {
  auto sh = NewShader();
  NoTexts(sh->GetDataInstance());
  TestPatternShader* tp = Data(sh.get());
  InitRenderStruct irs;
  ASSERT_EQ(tp->InitRender(sh.get(), irs), INITRENDERRESULT::OK);
  VolumeData vd;
  struct Row {
    double u, v, du, dv, x, y, aa;
  };
  // x and y are the wrapped uv times 1920 and 1080: -0.75 wraps to 0.25 and gives 480. The filter
  // takes the larger side of the footprint: 0.001 is 1.92 pixels across and 1.08 down, so 1.92. A
  // step of 0.1 would be 192 and is capped at 8.
  const Row rows[] = {
      {0.5, 0.5, 0, 0, 960, 540, 0.75},           // no derivatives, no slide hit: 0.75
      {0.25, 0.1, 0.001, 0.001, 480, 108, 1.92},  // footprint from the derivatives
      {1.25, 0.1, 0, 0, 480, 108, 0.75},          // uv repeats
      {-0.75, 1.1, 0, 0, 480, 108, 0.75},
      {0.3, 0.7, 0.1, 0.1, 576, 756, 8},          // capped at 8
      {0.0, 0.3, 0, 0, 0, 324, 0.75},             // on the border
  };
  for (const Row& r : rows) {
    ChannelData cd;
    cd.p = Vector(r.u, r.v, 0);
    cd.d = Vector(r.du, r.dv, 0);
    // The volume data marks the sample as part of a render. Without it Output uses the preview
    // rules checked further down.
    cd.vd = &vd;
    maxon::Vec3 want = Card(tp->params, r.x, r.y, r.aa);
    const double e = std::min({r.x, 1920 - r.x, r.y, 1080 - r.y});
    const double a = std::clamp((tp->params.lineWidth - e) / r.aa + 0.5, 0.0, 1.0);
    want = want * (1 - a) + Vector(1, 0, 1) * a;
    ExpectNear(tp->Output(sh.get(), &cd), want, 1e-12, "u " + std::to_string(r.u) + " v " + std::to_string(r.v));
  }

  // Outside a render: lines at least one pixel, filter at least 2.5.
  ChannelData preview;
  preview.p = Vector(0.5, 0.5, 0);
  kestrune::mire::Params thick = tp->params;
  thick.lineWidth = 1;
  ExpectNear(tp->Output(sh.get(), &preview), Card(thick, 960, 540, 2.5), 1e-12, "preview");

  // Greyscale then invert: pure red becomes 1 - 0.2126.
  sh->GetDataInstance()->SetVector(1012, Vector(1, 0, 0));
  sh->GetDataInstance()->SetBool(1010, true);
  sh->GetDataInstance()->SetBool(1011, true);
  // Everything drawn over the background is switched off, so that the sample sees plain red
  // wherever it falls.
  for (Int32 id : {1102, 1103, 1020, 1104, 1031, 1105, 1033, 1030}) sh->GetDataInstance()->SetBool(id, false);
  // Output works from the card loaded by InitRender, so the changed container takes effect in a
  // render only after another call.
  ASSERT_EQ(tp->InitRender(sh.get(), irs), INITRENDERRESULT::OK);
  ChannelData cd;
  cd.p = Vector(0.3, 0.3, 0);
  cd.vd = &vd;
  ExpectNear(tp->Output(sh.get(), &cd), maxon::Vec3(0.7874), 1e-12, "grey and invert");
}

TEST_F(TestPatternTest, ARenderOnSeveralThreadsSamplesTheCardWithItsTexts) {
  auto sh = NewShader();
  sh->GetDataInstance()->SetString(1181, String("BRAND MODEL"));
  VolumeData vd;
  std::vector<ChannelData> samples;
  for (int j = 0; j < 24; ++j)
    for (int i = 0; i < 40; ++i) {
      ChannelData cd;
      cd.p = Vector((i + 0.37) / 40, (j + 0.61) / 24, 0);
      // One card pixel in each direction gives a filter width of 1, the value passed to
      // ComposePixel below.
      cd.d = Vector(1.0 / 1920, 1.0 / 1080, 0);
      cd.vd = &vd;
      samples.push_back(cd);
    }
  InitRenderStruct irs;
  irs.linear_workflow = true;
  const auto result = hosttest::RenderShaderSamples(sh.get(), irs, samples, 4);
  ASSERT_EQ(result.init, INITRENDERRESULT::OK);
  EXPECT_FALSE(Data(sh.get())->textLayers[1].ok) << "the render's end drops the layers";

  TestPatternCard card;
  // The reference card has to be loaded with the same linear setting as the render above, or its
  // colours would differ.
  card.LoadParams(sh->GetDataInstance(), nullptr, true);
  ASSERT_TRUE(card.textLayers[0].ok && card.textLayers[1].ok);
  int differsFromBareCard = 0;
  for (size_t k = 0; k < samples.size(); ++k) {
    const double x = samples[k].p.x * 1920, y = samples[k].p.y * 1080;
    // The tolerance is 0: four threads sharing the layers must give exactly what one thread
    // computes.
    ExpectNear(result.colors[k], card.ComposePixel(card.params, x, y, 1), 0, "sample " + std::to_string(k));
    // Guards against an empty success: if no layer were drawn on either side, the comparison above
    // would still pass.
    if (result.colors[k] != Card(card.params, x, y, 1)) ++differsFromBareCard;
  }
  EXPECT_GT(differsFromBareCard, 0) << "texts and border show over the card";
}

TEST_F(TestPatternTest, LayersAreDrawnInTheirOrderOverTheCard) {
  const fs::path pic = scratch.path() / "white.png";
  WritePng(pic, 64, 64, 255, 255, 255);
  BaseContainer bc;
  NoTexts(&bc);
  // NoTexts has just switched this slot off, so it is turned on again here.
  bc.SetBool(1250, true);
  bc.SetFilename(1251, Filename(pic.string().c_str()));
  bc.SetFloat(1252, 0.5);
  bc.SetFloat(1253, 0.5);
  // The square picture is 960 pixels wide and high and, centred, covers x from 480 to 1440 and y
  // from 60 to 1020. The point (960, 540) is inside it and (100, 100) is not.
  bc.SetFloat(1254, 0.5);
  bc.SetFloat(1255, 0.5);
  TestPatternCard card;
  card.LoadParams(&bc, nullptr, true);
  ASSERT_TRUE(card.imageLayers[0].ok);
  // Half-opaque white picture over the card at the centre.
  const maxon::Vec3 base = Card(card.params, 960, 540, 1);
  ExpectNear(card.ComposePixel(card.params, 960, 540, 1), base * 0.5 + maxon::Vec3(0.5), 1e-9, "picture");
  // Outside the picture the card is untouched.
  ExpectNear(card.ComposePixel(card.params, 100, 100, 1), Card(card.params, 100, 100, 1), 1e-12, "card");

  // Coordinates that are not numbers compose without reading outside any raster.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) (void)card.ComposePixel(card.params, bad, bad, 1);

  // A free text lies over the picture: black at its ink.
  bc.SetBool(1200, true);
  bc.SetString(1201, String("IIIIIIII"));
  bc.SetFloat(1202, 0.5);
  bc.SetFloat(1203, 0.5);
  bc.SetFloat(1204, 0.2);
  // The card style would draw the text at 0.65 and leave some of the picture visible, so own
  // colours are used, without an outline.
  bc.SetBool(1189, false);
  bc.SetVector(1171, Vector(0, 0, 0));
  bc.SetFloat(1173, 0.0);
  TestPatternCard over;
  over.LoadParams(&bc, nullptr, true);
  const auto& t = over.textLayers[5];
  ASSERT_TRUE(t.ok);
  int black = 0;
  // Scans the middle row of the ink at pixel centres. The upright strokes of the letters cross
  // that row, so some of the samples must hit full ink.
  for (int x = t.raster->inkX0; x <= t.raster->inkX1; ++x) {
    const double cx = t.x + x + 0.5, cy = t.y + (t.raster->inkY0 + t.raster->inkY1) / 2 + 0.5;
    // Half-opaque white leaves at least 0.5 where the picture lies, so a value near 0 means that
    // the text is on top of it.
    if (over.ComposePixel(over.params, cx, cy, 1).x < 1e-9) ++black;
  }
  EXPECT_GT(black, 0);
}

TEST_F(TestPatternTest, FootprintsAreSupersampled) {
  BaseContainer bc;
  NoTexts(&bc);
  TestPatternCard card;
  card.LoadParams(&bc, nullptr, false);
  // A footprint of 6 stays below the filter limit of 8 and is taken as a single sample.
  ExpectNear(card.ComposeFootprint(300, 200, 6), card.ComposePixel(card.params, 300, 200, 6), 0, "small");
  struct Row {
    double f;
    int n;
  };
  // 20 / 8 rounds up to a 3 x 3 grid with steps of 6.67. 100 would need 13 samples a side, but the
  // grid stops at 4, so its step is 25 and each sample is still filtered at no more than 8.
  for (Row r : {Row{20, 3}, Row{100, 4}}) {
    const double step = r.f / r.n;
    maxon::Vec3 sum;
    for (int i = 0; i < r.n; ++i)
      for (int j = 0; j < r.n; ++j)
        sum += card.ComposePixel(card.params, 300 - r.f / 2 + (i + 0.5) * step, 200 - r.f / 2 + (j + 0.5) * step,
                                 std::min(step, 8.0));
    ExpectNear(card.ComposeFootprint(300, 200, r.f), sum / double(r.n * r.n), 1e-12, std::to_string(r.f));
  }
}

// A slide quad in the plane z = 0 from (0, 0) to (1, 1): u along x, v = 0 at y = 1 (the
// quad's last point, as the host parametrises a polygon a, b, c, d);
// a light behind it on the z axis and a lit point in front, seen by a camera.
struct ShadowScene {
  RayObject slide;
  Ray ray;
  RayCamera camera;
  VolumeData vd;
  ShadowScene(double u, double v) {
    slide.padr = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
    slide.vadr = {RayPolygon{0, 1, 2, 3}};
    // v runs against y, so uv (0.3, 0.4) is the point (0.3, 0.6). Light and lit point share its x
    // and y and lie 10 to either side of the slide.
    const Vector hit(u, 1 - v, 0);
    const Vector light(u, 1 - v, 10);
    ray.p = Vector(u, 1 - v, -10);
    ray.v = Vector(0, 0, 1);
    camera.m = Matrix(Vector(0, 0, -20), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
    camera.zoom = 1000;
    vd.p = hit;
    vd.ray = &ray;
    vd.op = &slide;
    vd.polygon = 0;
    vd.lights = {RayLight{Matrix(light, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1))}};
    vd.camera = &camera;
  }
};

TEST_F(TestPatternTest, ShadowRaysThroughTheSlideGetTheirFootprint) {
  auto sh = NewShader();
  NoTexts(sh->GetDataInstance());
  TestPatternShader* tp = Data(sh.get());
  ASSERT_EQ(tp->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);

  ShadowScene scene(0.3, 0.4);
  ChannelData cd;
  cd.p = Vector(0.3, 0.4, 0);
  cd.vd = &scene.vd;
  double footprint = 0;
  ASSERT_TRUE(tp->ShadowRayFootprintPx(&cd, footprint));
  // One pixel at the lit point is 10 / 1000 wide; seen from the light (10 away from the
  // slide, 20 from the point) it covers half that on the slide: 0.005 of the card.
  EXPECT_NEAR(footprint, 0.005 * 1920, 1e-6);
  ExpectNear(tp->Output(sh.get(), &cd), tp->ComposeFootprint(0.3 * 1920, 0.4 * 1080, footprint), 1e-12, "output");

  // The depth is the lit point's z in camera space: a camera whose z axis leans towards y
  // still sees it 10 away, though its axis and the point's offset are not parallel.
  scene.camera.m.v3 = Vector(0, 1, 1);
  ASSERT_TRUE(tp->ShadowRayFootprintPx(&cd, footprint));
  EXPECT_NEAR(footprint, 0.005 * 1920, 1e-6);

  struct Case {
    const char* what;
    std::function<void(ShadowScene&, ChannelData&)> spoil;
  };
  // Each case breaks one thing the calculation needs. For instance, uv 0.7 does not match the hit
  // at 0.3, a zero axis makes the camera matrix impossible to invert, and a camera at z = -10 puts
  // the lit point at depth 0.
  const Case cases[] = {
      {"no polygon", [](ShadowScene& s, ChannelData&) { s.vd.polygon = 3; }},
      {"no object", [](ShadowScene& s, ChannelData&) { s.vd.op = nullptr; }},
      {"uv of another parametrisation", [](ShadowScene&, ChannelData& c) { c.p = Vector(0.7, 0.4, 0); }},
      {"no light on the ray", [](ShadowScene& s, ChannelData&) { s.vd.lights[0].m.off = Vector(5, 5, 10); }},
      {"light in front of the slide", [](ShadowScene& s, ChannelData&) { s.vd.lights[0].m.off.z = -20; }},
      {"no camera", [](ShadowScene& s, ChannelData&) { s.vd.camera = nullptr; }},
      {"singular camera", [](ShadowScene& s, ChannelData&) { s.camera.m.v3 = Vector(); }},
      {"lit point in the camera's plane", [](ShadowScene& s, ChannelData&) { s.camera.m.off.z = -10; }},
      {"no ray", [](ShadowScene& s, ChannelData&) { s.vd.ray = nullptr; }},
      {"degenerate polygon", [](ShadowScene& s, ChannelData&) { s.slide.padr[1] = s.slide.padr[0]; }},
  };
  for (const Case& c : cases) {
    // A fresh scene for each case, so that one fault does not hide the next.
    ShadowScene s(0.3, 0.4);
    ChannelData d;
    d.p = Vector(0.3, 0.4, 0);
    d.vd = &s.vd;
    c.spoil(s, d);
    double f = -1;
    EXPECT_FALSE(tp->ShadowRayFootprintPx(&d, f)) << c.what;
    const double x = (d.p.x - std::floor(d.p.x)) * 1920, y = (d.p.y - std::floor(d.p.y)) * 1080;
    // Without a footprint the sample falls back to the fixed filter of 0.75, the same as a render
    // sample without derivatives.
    ExpectNear(tp->Output(sh.get(), &d), tp->ComposePixel(tp->params, x, y, 0.75), 1e-12, c.what);
  }
}

// ---- the font (read once per process: each case runs in a fresh one) ----

TEST(TestPatternFontDeathTest, WithoutTheFontTheCardAndPicturesAreStillDrawn) {
  // In this style the child starts the test program again and so has not read a font yet. The
  // lines before EXPECT_EXIT run in the child too, which is harmless as they can be repeated. The
  // fixture is avoided because its suite set-up would load the font first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path root = fs::path(BW_TEST_OUTPUT_DIR) / "scratch" / "testpattern_nofont";
  fs::create_directories(root / "res" / "fonts");  // the folder is there, the font is not
  WritePng(root / "pic.png", 40, 40, 255, 0, 0);
  // The exit code is all that comes back from the child, so the conditions are folded into one: no
  // font, no text layer, no cached text, and a picture that is still drawn.
  EXPECT_EXIT(
      {
        hosttest::EchoConsole(false);
        SetPluginRootPath(root);
        BaseContainer bc;
        bc.SetString(1181, String("LABEL"));
        bc.SetString(1073, String("Name"));
        bc.SetFilename(1251, Filename((root / "pic.png").string().c_str()));
        TestPatternCard card;
        card.LoadParams(&bc, nullptr, false);
        bool noText = MireFontBytes().empty();
        for (const auto& t : card.textLayers) noText = noText && !t.ok;
        const bool ok = noText && card.imageLayers[0].ok && TextRasterCacheStats().entries == 0;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TestPatternFontDeathTest, WithoutAnInstalledFontFolderTheBuildsFolderIsUsed) {
  const fs::path built = fs::path(BW_BINARY_DIR) / "plugin" / "beamwright" / "res" / "fonts" / "DejaVuSans.ttf";
  // The expected size comes from this file, so without it there is nothing to compare with.
  if (!fs::exists(built)) GTEST_SKIP() << "the plug-in folder is not laid out";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path root = fs::path(BW_TEST_OUTPUT_DIR) / "scratch" / "testpattern_nofontfolder";
  // Unlike the test above, the root has no res/fonts folder at all. It is the missing folder, not
  // a missing font, that sends the lookup to the build's folder.
  fs::create_directories(root);
  EXPECT_EXIT(
      {
        SetPluginRootPath(root);
        std::exit(MireFontBytes().size() == fs::file_size(built) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- preview and bake ----

TEST_F(TestPatternTest, PreviewSizeFollowsTheRequestAndTheMaterial) {
  auto sh = NewShader();
  TestPatternShader* tp = Data(sh.get());
  HostPtr<BaseMaterial> mat(BaseMaterial::Alloc(5703));
  ASSERT_TRUE(mat);
  BaseShader* owned = BaseShader::Alloc(ID_TESTPATTERN_SHADER);
  // The material owns the shader from here on, so it is neither wrapped in a ShaderPtr nor freed
  // by hand.
  mat->InsertShader(owned);
  struct Row {
    Int32 materialSetting;  // -1: no material
    Int32 requested;
    Bool flag;
    Int32 w, h;
  };
  // Sizes are powers of two at 16:9: a request of 10 means 1024 x 576. The flag limits the width
  // to 1920, so 11 gives 1920 and not 2048. Material settings 9 and 12 replace the request with
  // 512 and 4096. Setting 1 keeps the request but applies the limit even without the flag, while 0
  // behaves as if there were no material.
  const Row rows[] = {
      {-1, 10, false, 1024, 576}, {-1, 11, true, 1920, 1080}, {-1, 11, false, 2048, 1152},
      {-1, 0, false, 4096, 2304}, {-1, 15, true, 1920, 1080}, {0, 10, false, 1024, 576},
      {0, 11, true, 1920, 1080},  {9, 14, true, 512, 288},    {9, 3, false, 512, 288},
      {1, 11, false, 1920, 1080}, {1, 10, true, 1024, 576},   {3, 11, true, 1920, 1080},
      {12, 3, true, 1920, 1080},  {12, 3, false, 4096, 2304},
  };
  for (const Row& r : rows) {
    BaseShader* target = sh.get();
    if (r.materialSetting >= 0) {
      mat->GetDataInstance()->SetInt32(500, r.materialSetting);
      target = owned;
    }
    Int32 w = 0, h = 0;
    // The node data of one shader is asked about another: the setting is looked up from the node
    // passed in, not from tp's own owner.
    EXPECT_TRUE(tp->GetGLImageSize(target, nullptr, r.requested, r.flag, w, h));
    EXPECT_EQ(w, r.w) << r.materialSetting << " " << r.requested << " " << r.flag;
    EXPECT_EQ(h, r.h) << r.materialSetting << " " << r.requested << " " << r.flag;
  }

  // The material is looked for among the first eight owners: a shader nested seven shaders
  // deep takes its setting, one nested eight deep does not.
  for (const auto& [depth, w512] : {std::pair{7, true}, {8, false}}) {
    HostPtr<BaseMaterial> nest(BaseMaterial::Alloc(5703));
    nest->GetDataInstance()->SetInt32(500, 9);
    BaseShader* owner = BaseShader::Alloc(5832);
    nest->InsertShader(owner);
    // The first shader is already in place, so the loop adds depth - 1 more. At depth 7 the target
    // has seven shaders above it and the material is the eighth owner; at depth 8 it is the ninth
    // and is not reached, leaving the requested 1024.
    for (int k = 1; k < depth; ++k) {
      BaseShader* inner = BaseShader::Alloc(5832);
      owner->InsertShader(inner);
      owner = inner;
    }
    BaseShader* target = BaseShader::Alloc(ID_TESTPATTERN_SHADER);
    owner->InsertShader(target);
    Int32 w = 0, h = 0;
    EXPECT_TRUE(tp->GetGLImageSize(target, nullptr, 10, false, w, h));
    EXPECT_EQ(w, w512 ? 512 : 1024) << depth;
  }
}

TEST_F(TestPatternTest, PreviewFillsTheBitmapAndStopsOnABreak) {
  auto sh = NewShader();
  TestPatternShader* tp = Data(sh.get());
  NoTexts(sh->GetDataInstance());
  ASSERT_EQ(tp->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);
  // Copied before the container changes, so that the test can tell the render's card from the one
  // the preview loads for itself.
  const kestrune::mire::Params rendered = tp->params;
  sh->GetDataInstance()->SetInt32(1077, 1000);  // the preview loads its own card

  BitmapPtr bmp(BaseBitmap::Alloc());
  ASSERT_EQ(bmp->Init(100, 100, 24), IMAGERESULT::OK);
  ASSERT_TRUE(tp->InitGLImage(sh.get(), nullptr, nullptr, bmp.get(), false, 0, false));
  EXPECT_EQ(tp->params.width, rendered.width) << "the render's card is left alone";
  kestrune::mire::Params p = rendered;
  p.width = 1000;
  // 1080 / 100 = 10.8 pixels per preview pixel: the filter is capped at 8.
  const maxon::Vec3 c = tp->ComposePixel(p, 45.5 / 100 * 1000, 30.5 / 100 * 1080, 8);
  UInt16 r = 0, g = 0, b = 0;
  bmp->GetPixel(45, 30, &r, &g, &b);
  // The preview stores the values as they are, clamped at 1 and rounded. There is no sRGB encoding
  // here, unlike in the bake.
  EXPECT_EQ(r, UInt16(std::min(c.x, 1.0) * 255 + 0.5));
  EXPECT_EQ(g, UInt16(std::min(c.y, 1.0) * 255 + 0.5));
  EXPECT_EQ(b, UInt16(std::min(c.z, 1.0) * 255 + 0.5));

  BitmapPtr untouched(BaseBitmap::Alloc());
  ASSERT_EQ(untouched->Init(64, 64, 24), IMAGERESULT::OK);
  untouched->Clear(1, 2, 3);
  BaseThread thread;
  // The break is requested before the preview starts, so the colour the bitmap was cleared to must
  // survive.
  hosttest::RequestBreak(thread);
  EXPECT_FALSE(tp->InitGLImage(sh.get(), nullptr, &thread, untouched.get(), false, 0, true));
  untouched->GetPixel(10, 10, &r, &g, &b);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(b, 3);

  // Never given a size, so there is no pixel to fill. This and the null bitmap are refused, not
  // reported as a finished preview.
  BitmapPtr empty(BaseBitmap::Alloc());
  EXPECT_FALSE(tp->InitGLImage(sh.get(), nullptr, nullptr, empty.get(), false, 0, false));
  EXPECT_FALSE(tp->InitGLImage(sh.get(), nullptr, nullptr, nullptr, false, 0, false));
}

TEST_F(TestPatternTest, BakeWritesTheCardAsSrgb) {
  auto sh = NewShader();
  BaseContainer* bc = sh->GetDataInstance();
  bc->SetString(1181, String("BEAMWRIGHT TEST"));
  bc->SetString(1121, String("Lens 1.2 - 1.8 : 1"));
  bc->SetString(1201, String("Free text one"));
  const fs::path logo = scratch.path() / "logo.png";
  WritePng(logo, 200, 100, 255, 160, 0);
  bc->SetFilename(1251, Filename(logo.string().c_str()));

  TestPatternShader* tp = sh->GetNodeData<TestPatternShader>();
  // The bake loads its card as linear. Starting from a render that is not linear makes it visible
  // if the bake were to overwrite the render's card or its layers.
  ASSERT_EQ(tp->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);  // a render, not linear
  const auto renderedLabel = tp->textLayers[0].raster;

  BitmapPtr bmp(BaseBitmap::Alloc());
  ASSERT_EQ(bmp->Init(960, 540, 24), IMAGERESULT::OK);
  ASSERT_TRUE(TestPatternBakeRegion(sh.get(), bmp.get(), 0, 0, 1, 1));
  EXPECT_FALSE(tp->linearWorkflow) << "the bake loads a card of its own";
  EXPECT_EQ(tp->textLayers[0].raster, renderedLabel);
  const fs::path out = fs::path(BW_TEST_OUTPUT_DIR) / "testpattern_bake.png";
  ASSERT_EQ(bmp->Save(Filename(out.string().c_str()), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);

  TestPatternCard card;
  // A second card loaded the way the bake does it, with linear set, gives the expected pixels.
  card.LoadParams(bc, nullptr, true);
  const double aa = 2;  // 1920 / 960
  for (auto [px, py] : {std::pair{0, 0}, {480, 270}, {100, 400}, {900, 500}, {20, 20}}) {
    // Each bitmap pixel covers 2 x 2 card pixels, so pixel (480, 270) is sampled at (961, 541).
    const maxon::Vec3 c = card.ComposePixel(card.params, (px + 0.5) * 2, (py + 0.5) * 2, aa);
    UInt16 r = 0, g = 0, b = 0;
    bmp->GetPixel(px, py, &r, &g, &b);
    EXPECT_EQ(r, LinearToSRGBByte(c.x)) << px << "," << py;
    EXPECT_EQ(g, LinearToSRGBByte(c.y)) << px << "," << py;
    EXPECT_EQ(b, LinearToSRGBByte(c.z)) << px << "," << py;
  }
  UInt16 r = 0, g = 0, b = 0;

  // uv beyond 1 is black, not repeated.
  BitmapPtr wide(BaseBitmap::Alloc());
  ASSERT_EQ(wide->Init(64, 16, 24), IMAGERESULT::OK);
  // u runs from 0 to 2 over 64 pixels. Pixel 40 lies at 1.27, beyond the card, and pixel 16 at
  // 0.52, where a colour other than black shows that the bake did draw something.
  ASSERT_TRUE(TestPatternBakeRegion(sh.get(), wide.get(), 0, 0, 2, 1));
  wide->GetPixel(40, 8, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
  wide->GetPixel(16, 8, &r, &g, &b);
  EXPECT_GT(r + g + b, 0);

  BitmapPtr empty(BaseBitmap::Alloc());
  EXPECT_FALSE(TestPatternBakeRegion(sh.get(), empty.get(), 0, 0, 1, 1));
  EXPECT_FALSE(TestPatternBakeRegion(nullptr, bmp.get(), 0, 0, 1, 1));
  // A shader of another type has different node data, so it must be refused and not read as a test
  // pattern.
  ShaderPtr other(BaseShader::Alloc(5832));
  EXPECT_FALSE(TestPatternBakeRegion(other.get(), bmp.get(), 0, 0, 1, 1));
}

TEST_F(TestPatternTest, SrgbTables) {
  struct Row {
    double c;
    double linear;
    int byte;
  };
  // Values outside 0 to 1 are clamped to the ends. The encoding of 0.5 is 0.735, or 188 as a byte.
  // The tolerance of 2e-3 leaves room for the steps of a table.
  const Row rows[] = {{-1, 0, 0}, {0, 0, 0}, {0.5, 0.21404114048223255, 188}, {1, 1, 255}, {2, 1, 255}};
  for (const Row& r : rows) {
    EXPECT_NEAR(SRGBToLinear(r.c), r.linear, 2e-3) << r.c;
    EXPECT_EQ(LinearToSRGBByte(r.c), r.byte) << r.c;
  }
  // Not-a-number fails each comparison and can slip through a clamp, so it is checked separately
  // that it ends as 0.
  EXPECT_EQ(LinearToSRGBByte(std::nan("")), 0);
  EXPECT_EQ(SRGBToLinear(std::nan("")), 0);
}

TEST_F(TestPatternTest, FreeRenderDropsTheLayersOnly) {
  auto sh = NewShader();
  TestPatternShader* tp = Data(sh.get());
  ASSERT_EQ(tp->InitRender(sh.get(), InitRenderStruct()), INITRENDERRESULT::OK);
  ASSERT_TRUE(tp->textLayers[1].ok);
  tp->FreeRender(sh.get());
  // The raster pointer has to be gone as well as the flag: a layer that kept it would hold on to
  // the memory after its cache entry is evicted.
  for (const auto& l : tp->textLayers) EXPECT_FALSE(l.ok || l.raster);
  EXPECT_EQ(tp->params.width, 1920);
  EXPECT_EQ(tp->GetRenderInfo(sh.get()), 0);
  EXPECT_EQ(tp->InitRender(nullptr, InitRenderStruct()), INITRENDERRESULT::UNKNOWNERROR);
}

TEST_F(TestPatternTest, TheViewShowsTheCardOnAMeshThroughThePreviewSlot) {
  // The test draws a view itself, so it claims the main thread before touching the document.
  hosttest::ClaimMainThread();
  BaseDocument* doc = BaseDocument::Alloc();
  BaseDraw* bd = doc->GetActiveBaseDraw();
  hosttest::SetViewSize(bd, 320, 180);
  // A 16:9 quad facing the camera, filling the view; UVW (0, 0) at its top left.
  hosttest::LookAt(bd, Vector(0, 0, -100), Vector(0, 0, 0));
  PolygonObject* screen = PolygonObject::Alloc(4, 1);
  Vector* p = screen->GetPointW();
  // 100 by 56.25 units is 16:9, the shape of both the view and the card, so view pixels map to
  // preview pixels by plain scaling.
  p[0] = Vector(-50, 28.125, 0);
  p[1] = Vector(50, 28.125, 0);
  p[2] = Vector(50, -28.125, 0);
  p[3] = Vector(-50, -28.125, 0);
  screen->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  UVWTag* uvw = UVWTag::Alloc(1);
  uvw->SetSlow(0, {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)});
  screen->InsertTag(uvw);
  BaseMaterial* mat = BaseMaterial::Alloc(5703);
  SetMaterialChannelState(mat, CHANNEL_COLOR, true);
  BaseShader* sh = BaseShader::Alloc(ID_TESTPATTERN_SHADER);
  NoTexts(sh->GetDataInstance());
  mat->InsertShader(sh);
  // Inserting the shader gives it an owner, but only this link makes the colour channel use it.
  mat->GetDataInstance()->SetLink(8000, sh);
  doc->InsertMaterial(mat);
  screen->MakeTag(Ttexture)->GetDataInstance()->SetLink(1010, mat);
  // With the object and the material inserted, the document owns the whole scene, and the single
  // Free at the end is enough.
  doc->InsertObject(screen, nullptr, nullptr);
  ASSERT_TRUE(hosttest::DrawView(bd));
  const std::string png = (fs::path(BW_TEST_OUTPUT_DIR) / "view_testpattern_preview.png").string();
  EXPECT_TRUE(hosttest::SaveViewPng(bd, png));

  // The host asked the shader through its slots; the view shows that preview's pixels.
  ShaderData* slots = sh->GetNodeData<ShaderData>();
  Int32 w = 0, h = 0;
  // A request of 8 gives 2 to the power of 8, so 256 x 144.
  ASSERT_TRUE(slots->GetGLImageSize(sh, doc, 8, false, w, h));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 144);
  BitmapPtr preview(BaseBitmap::Alloc());
  ASSERT_EQ(preview->Init(w, h, 24), IMAGERESULT::OK);
  ASSERT_TRUE(slots->InitGLImage(sh, doc, nullptr, preview.get(), true, 0, false));
  int matching = 0, distinct = 0;
  UInt16 lastR = 999;
  // Seven rows of 14 points, all at least 19 pixels from the view's border.
  for (Int32 y = 20; y < 160; y += 20)
    for (Int32 x = 20; x < 300; x += 20) {
      const auto px = hosttest::ViewPixel(bd, x, y);
      UInt16 r, g, b;
      // Takes the centre of the view pixel to the preview: x = 20 lies at 20.5 / 320 * 256 = 16.4,
      // so column 16.
      preview->GetPixel(Int32((x + 0.5) / 320 * w), Int32((y + 0.5) / 180 * h), &r, &g, &b);
      // Flat shading facing the camera keeps the colour; bilinear filtering may blur edges.
      matching += std::abs(px.r - r) < 40 && std::abs(px.g - g) < 40 && std::abs(px.b - b) < 40;
      // Counts changes of red from one sample to the next. A view of one flat colour would count
      // 1, as lastR starts at a value no pixel has, and so could not pass by resembling the
      // preview.
      distinct += px.r != lastR;
      lastR = UInt16(px.r);
    }
  EXPECT_GT(matching, 80);  // of 98 samples
  EXPECT_GT(distinct, 10);
  EXPECT_EQ(slots->GetRenderInfo(sh), 0);
  BaseDocument::Free(doc);
}

} // namespace
