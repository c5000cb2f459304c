// Scene materials from catalogue PBR records: shared classic materials, the private
// lens-on copy per projector, and the luminosity preferences.
#include "plugin_fixture.h"

#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "materials/scene_materials.h"
#include "shader/projectortexture_shader.h"

#include "ProjectorRecords.h"

#include <cinema/material_channels.h>

#include <thread>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

// The directory comes from the build definition BW_DEV_DB_DIR. SetUp passes this path as the only
// candidate, and tests that need a run without a catalogue pass an empty list instead.
const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

// Development catalogue PBR records.
constexpr int kMatteBlack = 1;  // colour #1A1A1C, no texture
constexpr int kSatinWhite = 2;  // texture 1 (PNG) and colour #E8E6E1
constexpr int kLensBody = 3;    // colour #202022
constexpr int kLensOn = 5;      // colour #F4F6FF
constexpr int kUnlabelled = 6;
constexpr int kGraphite = 8;  // texture 4 (JPEG), no colour

// The tolerance absorbs rounding from dividing by 255 and multiplying by a tint. The checks are
// non-fatal, so one call can report several wrong components, each labelled with the given text.
void ExpectVec(const Vector& got, const Vector& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
  EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

// The divisor is a double on purpose: with an integer 255, every byte below 255 would become 0.
Vector Hex(int r, int g, int b) { return Vector(r / 255.0, g / 255.0, b / 255.0); }

// Each test starts with an empty document, cleared preferences and the development catalogue. The
// helpers read containers, links and lists directly, so the checks don't depend on the functions
// under test.
class SceneMaterialsTest : public ::testing::Test {
protected:
  // The main thread is claimed first because materials are only made there. Registrations are
  // cleared before the texture shader is registered, and the candidate list is set before the
  // shared database is reset, so that a database left from an earlier test is not used.
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    hosttest::ResetRegistrations();
    hosttest::ResetWorldPreferences();
    ASSERT_TRUE(RegisterProjectorTextureShader());
    SetPluginRootPath(folder.path());
    detail::SetDevelopmentCandidates({kDevDb});
    detail::ResetSharedDatabase();
    doc.reset(BaseDocument::Alloc());
    ASSERT_TRUE(doc);
  }
  // The document goes first, while the plugin state it was built with is still in place. The
  // process-wide candidates and root path are then emptied so that the next test doesn't inherit
  // them.
  void TearDown() override {
    doc.reset();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  void SetPref(Int32 id, double v) {
    // The container is created only when absent, so a second call keeps what the first one stored;
    // tests rely on this when they set 1000 and then 1001.
    if (!GetWorldPluginData(ID_PROJECTOR_PREFS)) SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(id, v);
  }
  int MaterialCount() const {
    int n = 0;
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) ++n;
    return n;
  }
  // Without a colour, entry 4010 stays unset, which is a different case from a stored white or
  // black. The document owns the object after insertion, so tests don't free it.
  BaseObject* AddObject(const char* name, const Vector* colour = nullptr) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(String(name));
    if (colour) op->GetDataInstance()->SetVector(4010, *colour);
    doc->InsertObject(op, nullptr, nullptr);
    return op;
  }
  // The cast is unchecked, so callers that care about the kind of shader compare GetType
  // themselves. An empty slot gives null.
  BaseShader* Linked(BaseMaterial* m, Int32 slot) const {
    return static_cast<BaseShader*>(m->GetDataInstance()->GetLink(slot, doc.get()));
  }
  // Counts the shaders the material owns, whether or not a channel links to them, so a leftover
  // that was unlinked but not removed shows up here.
  static int ShaderCount(BaseMaterial* m) {
    int n = 0;
    for (BaseShader* s = m->GetFirstShader(); s; s = s->GetNext()) ++n;
    return n;
  }
  // A material without the mark reads as 0, which is how a user's own material is told apart from
  // the marked kinds.
  static Int32 Kind(const BaseMaterial* m) { return m->GetDataInstance()->GetInt32(ID_MATERIAL_KIND); }

  bwtest::ScratchFolder folder{"scenematerials"};
  bwtest::DocPtr doc;
};

// Components are clamped to 0..1, scaled to 255 and rounded with halves going up; the suffix is
// dropped when all three bytes come out as FF. So 0.999 gives 254.745, hence 255 and no suffix,
// while 0.998 gives 254.49, hence FE. 0.5 gives 127.5, hence 80, and 0.5 / 255 gives 01 rather
// than 00.
TEST(SceneMaterialNames, TintedNames) {
  const struct {
    Vector tint;
    const char* want;
  } cases[] = {
      {Vector(1, 1, 1), "Body"},
      {Vector(0.999, 0.9995, 1.2), "Body"},
      {Vector(1, 0.5, 0), "Body #FF8000"},
      {Vector(0.998, 1, 1), "Body #FEFFFF"},
      {Vector(-0.5, 2.0, 0.1), "Body #00FF1A"},
      {Vector(0.5 / 255.0, 1.5 / 255.0, 0), "Body #010200"},
  };
  for (const auto& c : cases) EXPECT_EQ(TintedMaterialName("Body", c.tint).ToStdString(), c.want) << c.want;
}

// One leading # is optional. Six digits are accepted, as are eight characters after the # with the
// last two ignored, but five or seven fail. A failed parse must leave the output as it was.
TEST(SceneMaterialNames, HexColours) {
  const Vector untouched(-1, -1, -1);
  const struct {
    const char* text;
    bool ok;
    Vector want;
  } cases[] = {
      {"#FF8000", true, Hex(255, 128, 0)},
      {"ff8000", true, Hex(255, 128, 0)},
      {"#1a1A1c", true, Hex(26, 26, 28)},
      {"#FF8000zz", true, Hex(255, 128, 0)},  // the last two of eight are not read
      {"", false, untouched},
      {"#", false, untouched},
      {"#FF800", false, untouched},
      {"#FF80001", false, untouched},
      {"##FF8000", false, untouched},
      {"#GG8000", false, untouched},
      {"#FF 800", false, untouched},
  };
  for (const auto& c : cases) {
    // Reset for every case to -1, a value no parsed byte can produce, so a partial write by a
    // failing parse would be noticed.
    Vector out = untouched;
    EXPECT_EQ(ParseHexColor(c.text, out), c.ok) << c.text;
    ExpectVec(out, c.want, c.text);
  }
}

// The code is the exponent of the smallest power of two that holds the side, limited to 6..13. A
// side of 64 fits 2^6 and gives 6, 65 needs 128 and gives 7, and 100000 is capped at 13.
TEST(SceneMaterialNames, PreviewCodeBySide) {
  const std::pair<int, int> cases[] = {{1, 6},     {64, 6},     {65, 7},     {128, 7},   {256, 8},  {512, 9},
                                       {1024, 10}, {1025, 11}, {2048, 11}, {4096, 12}, {4097, 13}, {100000, 13}};
  for (auto [side, code] : cases) EXPECT_EQ(scene_materials_detail::PreviewCodeForSide(side), code) << side;
}

// The size follows the decoded picture; whenever there is none to measure, the answer is 10, the
// same code a side of 1024 gets.
TEST_F(SceneMaterialsTest, PreviewSizeFromTheCatalogueTexture) {
  const std::pair<int, int> cases[] = {
      {1, 6}, {4, 6},            // small PNG and JPEG decode
      {0, 10}, {-3, 10}, {99, 10},  // no such texture
      {5, 10}, {6, 10},          // no bytes, empty bytes
  };
  for (auto [id, code] : cases) EXPECT_EQ(PickBodyPreviewSize(id), code) << id;
  // Texture 1 gave 6 above; with no database to open, the same id must fall back to 10 instead of
  // failing.
  detail::SetDevelopmentCandidates({});
  detail::ResetSharedDatabase();
  EXPECT_EQ(PickBodyPreviewSize(1), 10);
}

TEST_F(SceneMaterialsTest, TextureShaderCarriesTheRecord) {
  kestrune::PbrMaterialRecord rec;
  rec.AlbedoTextureId = 4;
  rec.AlbedoColor = "#102030";
  BaseShader* sh = BuildProjectorTextureShader(rec, Vector(1, 0.5, 0.25));
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->GetType(), ID_PROJECTORTEXTURE_SHADER);
  const BaseContainer* bc = sh->GetDataInstance();
  EXPECT_EQ(bc->GetInt32(1000), 4);
  ExpectVec(bc->GetVector(1002), Vector(1, 0.5, 0.25), "tint");
  // The fallback is stored untinted, although the tint has components below 1: tint and colour
  // travel in separate entries.
  ExpectVec(bc->GetVector(1001), Hex(0x10, 0x20, 0x30), "fallback");

  // An unparsable colour leaves the shader's own fallback.
  BaseShader* plain = BaseShader::Alloc(ID_PROJECTORTEXTURE_SHADER);
  rec.AlbedoColor = "#XYZ";
  BaseShader* bad = BuildProjectorTextureShader(rec, Vector(1, 1, 1));
  ASSERT_TRUE(bad && plain);
  // The expected value is read from a freshly allocated shader rather than written out here, so
  // the check still holds if the shader's default changes.
  ExpectVec(bad->GetDataInstance()->GetVector(1001), plain->GetDataInstance()->GetVector(1001), "default fallback");
  // None of these shaders was inserted into a material, so the test still owns them and has to
  // free them.
  BaseShader::Free(sh);
  BaseShader::Free(bad);
  BaseShader::Free(plain);
}

TEST_F(SceneMaterialsTest, ColourRecordMakesAClassicMaterial) {
  SetPref(1001, 0.25);
  // This earlier material gives the list a head, so the check below can tell insertion at the
  // front from insertion at the end.
  BaseMaterial* first = EnsureClassicPbrMaterial(doc.get(), kLensBody, false, Vector(1, 1, 1));
  BaseMaterial* m = EnsureClassicPbrMaterial(doc.get(), kMatteBlack, false, Vector(1, 0.5, 0));
  ASSERT_TRUE(first && m);
  EXPECT_EQ(doc->GetFirstMaterial(), m);  // inserted first
  EXPECT_EQ(m->GetName().ToStdString(), "Body Matte Black #FF8000");
  EXPECT_EQ(Kind(m), MATERIAL_KIND_CLASSIC);
  EXPECT_TRUE(GetMaterialChannelState(m, CHANNEL_COLOR));
  EXPECT_TRUE(GetMaterialChannelState(m, CHANNEL_LUMINANCE));
  const BaseContainer* bc = m->GetDataInstance();
  // The record's colour times the tint: bytes 26, 26, 28 with (1, 0.5, 0) give 26, 13 and 0 over
  // 255. The name carries the tint alone, hence FF8000.
  const Vector tinted(26 / 255.0, 26 / 255.0 * 0.5, 0);
  ExpectVec(bc->GetVector(2100), tinted, "colour");
  ExpectVec(bc->GetVector(2300), tinted, "luminance colour");
  EXPECT_DOUBLE_EQ(bc->GetFloat(2301), 0.25);
  EXPECT_FALSE(Linked(m, 8000));
  EXPECT_FALSE(Linked(m, 8002));
  EXPECT_EQ(ShaderCount(m), 0);
  // DA_NIL means the entry was never written, which GetInt32 could not tell apart from a stored 0.
  EXPECT_EQ(bc->GetType(504), DA_NIL);

  // Body flag without texture: no luminance brightness, but the body switches.
  BaseMaterial* body = EnsureClassicPbrMaterial(doc.get(), kMatteBlack, true, Vector(0, 0, 1));
  ASSERT_TRUE(body);
  EXPECT_EQ(Kind(body), MATERIAL_KIND_BODY);
  EXPECT_EQ(body->GetDataInstance()->GetInt32(504), 1);
  // There is no texture to measure, so the preview takes the default code 10.
  EXPECT_EQ(body->GetDataInstance()->GetInt32(500), 10);
  EXPECT_EQ(body->GetDataInstance()->GetType(2301), DA_NIL);
}

TEST_F(SceneMaterialsTest, TexturedRecordsGetOneShaderPerChannel) {
  // The two preferences go to different kinds: 1000 ends up as the mix in 2302 of a body material,
  // 1001 as the brightness in 2301 of a classic one. Distinct values reveal a mix-up.
  SetPref(1000, 0.45);
  SetPref(1001, 0.2);
  const struct {
    int id;
    bool body;
    Int32 kind;
    bool hasFallback;
  } cases[] = {
      {kSatinWhite, true, MATERIAL_KIND_BODY, true},
      {kGraphite, false, MATERIAL_KIND_CLASSIC, false},
  };
  const Vector tint(0.5, 1, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    BaseMaterial* m = EnsureClassicPbrMaterial(doc.get(), c.id, c.body, tint);
    ASSERT_TRUE(m);
    EXPECT_EQ(Kind(m), c.kind);
    BaseShader* colour = Linked(m, 8000);
    BaseShader* lum = Linked(m, 8002);
    ASSERT_TRUE(colour && lum);
    // A shader sits in one owner's list, so each channel needs an instance of its own; GetMain
    // below confirms that both belong to this material.
    EXPECT_NE(colour, lum);
    EXPECT_EQ(ShaderCount(m), 2);
    for (BaseShader* sh : {colour, lum}) {
      EXPECT_EQ(sh->GetType(), ID_PROJECTORTEXTURE_SHADER);
      EXPECT_EQ(sh->GetMain(), m);
      ExpectVec(sh->GetDataInstance()->GetVector(1002), tint, "tint");
      // Graphite has a texture but no colour, so there is no record value to compare with.
      if (c.hasFallback) ExpectVec(sh->GetDataInstance()->GetVector(1001), Hex(0xE8, 0xE6, 0xE1), "fallback");
    }
    const BaseContainer* bc = m->GetDataInstance();
    EXPECT_EQ(bc->GetType(2100), DA_NIL);  // the texture wins over the colour
    if (c.body) {
      EXPECT_EQ(bc->GetInt32(504), 1);
      EXPECT_EQ(bc->GetInt32(500), 6);
      // The default of -1 separates a brightness stored as 0 from a missing entry, which would
      // otherwise read as 0 too.
      EXPECT_DOUBLE_EQ(bc->GetFloat(2301, -1), 0.0);
      EXPECT_EQ(bc->GetInt32(2303), 1);
      EXPECT_DOUBLE_EQ(bc->GetFloat(2302), 0.45);
    } else {
      EXPECT_DOUBLE_EQ(bc->GetFloat(2301), 0.2);
      EXPECT_EQ(bc->GetType(2302), DA_NIL);
    }
  }
}

TEST_F(SceneMaterialsTest, SharedByNameAndTint) {
  BaseMaterial* a = EnsureClassicPbrMaterial(doc.get(), kSatinWhite, true, Vector(1, 1, 1));
  BaseMaterial* b = EnsureClassicPbrMaterial(doc.get(), kSatinWhite, true, Vector(1, 1, 1));
  EXPECT_EQ(a, b);
  // Still two: finding the existing material again must not append another pair of shaders.
  EXPECT_EQ(ShaderCount(a), 2);
  BaseMaterial* tinted = EnsureClassicPbrMaterial(doc.get(), kSatinWhite, true, Vector(1, 0, 0));
  EXPECT_NE(tinted, a);
  EXPECT_EQ(tinted->GetName().ToStdString(), "Body Satin White #FF0000");
  EXPECT_EQ(MaterialCount(), 2);

  // Off the main thread: what exists comes back, nothing is made.
  BaseMaterial* found = nullptr;
  // Starts as a non-null marker that is never dereferenced, so a null afterwards proves that the
  // call returned null.
  BaseMaterial* missing = reinterpret_cast<BaseMaterial*>(1);
  // Joined at once, so the document is not used by two threads at the same time and both results
  // are complete before they are read.
  std::thread([&] {
    found = EnsureClassicPbrMaterial(doc.get(), kSatinWhite, true, Vector(1, 1, 1));
    missing = EnsureClassicPbrMaterial(doc.get(), kLensBody, false, Vector(1, 1, 1));
  }).join();
  EXPECT_EQ(found, a);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(MaterialCount(), 2);
}

TEST_F(SceneMaterialsTest, MarkedMaterialGetsItsTextureShaderBack) {
  BaseMaterial* m = EnsureClassicPbrMaterial(doc.get(), kSatinWhite, false, Vector(1, 1, 1));
  ASSERT_TRUE(m);
  // Someone swapped the colour shader for another one.
  BaseShader* old = Linked(m, 8000);
  // The shader has to leave the material's list before it is freed, or the list would keep a
  // dangling pointer.
  old->Remove();
  BaseShader::Free(old);
  BaseShader* other = BaseShader::Alloc(Xbase);
  ASSERT_TRUE(other);
  m->InsertShader(other);
  m->GetDataInstance()->SetLink(8000, other);
  // A stale preview size; reading 6 afterwards shows that the repair also sets the size from the
  // texture again.
  m->GetDataInstance()->SetInt32(500, 3);

  EXPECT_EQ(EnsureClassicPbrMaterial(doc.get(), kSatinWhite, false, Vector(1, 1, 1)), m);
  BaseShader* now = Linked(m, 8000);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->GetType(), ID_PROJECTORTEXTURE_SHADER);
  EXPECT_EQ(m->GetDataInstance()->GetInt32(500), 6);
  EXPECT_EQ(ShaderCount(m), 2);  // the stranger was removed, the luminance shader kept
  for (BaseShader* s = m->GetFirstShader(); s; s = s->GetNext()) EXPECT_EQ(s->GetType(), ID_PROJECTORTEXTURE_SHADER);

  // A shader that is not in the material's list is only unlinked, never freed.
  BaseShader* foreign = BaseShader::Alloc(Xbase);
  BaseMaterial* holder = BaseMaterial::Alloc(Mmaterial);
  // The holder owns this shader while m merely links to it. Freeing it during the repair would
  // leave the holder's list pointing at freed memory.
  holder->InsertShader(foreign);
  doc->InsertMaterial(holder);
  m->GetDataInstance()->SetLink(8000, foreign);
  EXPECT_EQ(EnsureClassicPbrMaterial(doc.get(), kSatinWhite, false, Vector(1, 1, 1)), m);
  EXPECT_EQ(holder->GetFirstShader(), foreign);
  EXPECT_EQ(Linked(m, 8000)->GetType(), ID_PROJECTORTEXTURE_SHADER);
}

// The name alone is not enough to claim a material: it must also carry the kind mark. Here an
// unmarked material already has the exact name that the white-tinted record would get.
TEST_F(SceneMaterialsTest, UserMaterialOfTheSameNameIsLeftAlone) {
  BaseMaterial* user = BaseMaterial::Alloc(Mmaterial);
  user->SetName(String("Body Satin White"));
  BaseShader* mine = BaseShader::Alloc(Xbase);
  user->InsertShader(mine);
  user->GetDataInstance()->SetLink(8000, mine);
  doc->InsertMaterial(user);

  BaseMaterial* m = EnsureClassicPbrMaterial(doc.get(), kSatinWhite, true, Vector(1, 1, 1));
  ASSERT_TRUE(m);
  EXPECT_NE(m, user);
  EXPECT_EQ(Kind(user), 0);
  EXPECT_EQ(Linked(user, 8000), mine);
  EXPECT_EQ(user->GetFirstShader(), mine);
  // Two materials now share the name, and the lookup must pass over the unmarked one and return
  // the marked one instead of making a third.
  EXPECT_EQ(EnsureClassicPbrMaterial(doc.get(), kSatinWhite, true, Vector(1, 1, 1)), m);
  EXPECT_EQ(MaterialCount(), 2);
}

TEST_F(SceneMaterialsTest, BadRecordsMakeNothing) {
  // Each id is tried with both body flags, since the two kinds set up different entries but must
  // refuse a bad record alike.
  for (int id : {0, -1, 99, kUnlabelled}) {
    EXPECT_EQ(EnsureClassicPbrMaterial(doc.get(), id, false, Vector(1, 1, 1)), nullptr) << id;
    EXPECT_EQ(EnsureClassicPbrMaterial(doc.get(), id, true, Vector(1, 1, 1)), nullptr) << id;
  }
  EXPECT_EQ(EnsureClassicPbrMaterial(nullptr, kMatteBlack, false, Vector(1, 1, 1)), nullptr);
  BaseObject* op = AddObject("P");
  EnsureProjectorLensOnMaterial(op, doc.get(), 99);
  EnsureProjectorLensOnMaterial(op, doc.get(), kUnlabelled);
  // The lens-on calls must leave nothing behind: no shared material, no private copy and no link
  // on the projector.
  EXPECT_EQ(MaterialCount(), 0);
  EXPECT_EQ(op->GetDataInstance()->GetType(PROJ_LENS_ON_MATERIAL), DA_NIL);

  // From here the ids are valid ones, so the refusal comes from the absent database alone.
  detail::SetDevelopmentCandidates({});
  detail::ResetSharedDatabase();
  EXPECT_EQ(EnsureClassicPbrMaterial(doc.get(), kMatteBlack, false, Vector(1, 1, 1)), nullptr);
  EnsureProjectorLensOnMaterial(op, doc.get(), kLensOn);
  EXPECT_EQ(MaterialCount(), 0);
}

// The first call makes two materials: the shared classic one named LensOn and the projector's
// private copy. The copy takes the projector's colour from 4010 as it is; the record's own colour
// is not mixed in, so red stays exactly (1, 0, 0).
TEST_F(SceneMaterialsTest, LensOnCopyPerProjector) {
  const Vector red(1, 0, 0);
  BaseObject* p1 = AddObject("P1", &red);
  EnsureProjectorLensOnMaterial(p1, doc.get(), kLensOn);
  BaseMaterial* copy = FindProjectorLensOnMaterial(p1, doc.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(doc->GetFirstMaterial(), copy);
  EXPECT_EQ(copy->GetName().ToStdString(), "LensOn_P1");
  EXPECT_EQ(Kind(copy), MATERIAL_KIND_LENS_ON);
  // The tie runs both ways: the copy names its owner and the projector links to the copy. Lookup
  // depends on the two agreeing, as the test with a duplicated projector shows.
  EXPECT_EQ(copy->GetDataInstance()->GetLink(ID_MATERIAL_OWNER, doc.get()), p1);
  EXPECT_EQ(p1->GetDataInstance()->GetLink(PROJ_LENS_ON_MATERIAL, doc.get()), copy);
  EXPECT_FALSE(Linked(copy, 8000));
  EXPECT_FALSE(Linked(copy, 8002));
  ExpectVec(copy->GetDataInstance()->GetVector(2100), red, "colour");
  ExpectVec(copy->GetDataInstance()->GetVector(2300), red, "luminance colour");
  EXPECT_DOUBLE_EQ(copy->GetDataInstance()->GetFloat(2301), 1.0);
  BaseMaterial* shared = doc->SearchMaterial(String("LensOn"));
  ASSERT_TRUE(shared);
  EXPECT_EQ(Kind(shared), MATERIAL_KIND_CLASSIC);
  EXPECT_EQ(MaterialCount(), 2);

  // Found again and followed: colour, name.
  p1->GetDataInstance()->SetVector(4010, Vector(0, 1, 0));
  p1->SetName(String("Left"));
  // A repeated call acts as an update: it keeps the same material and brings its name and colours
  // in line with the projector.
  EnsureProjectorLensOnMaterial(p1, doc.get(), kLensOn);
  EXPECT_EQ(FindProjectorLensOnMaterial(p1, doc.get()), copy);
  EXPECT_EQ(copy->GetName().ToStdString(), "LensOn_Left");
  ExpectVec(copy->GetDataInstance()->GetVector(2300), Vector(0, 1, 0), "new colour");
  EXPECT_EQ(MaterialCount(), 2);

  // A projector without a colour lights white; each projector has its own copy.
  BaseObject* p2 = AddObject("P2");
  EnsureProjectorLensOnMaterial(p2, doc.get(), kLensOn);
  BaseMaterial* copy2 = FindProjectorLensOnMaterial(p2, doc.get());
  ASSERT_TRUE(copy2);
  EXPECT_NE(copy2, copy);
  ExpectVec(copy2->GetDataInstance()->GetVector(2100), Vector(1, 1, 1), "white");
  // One shared material plus one copy for each of the two projectors.
  EXPECT_EQ(MaterialCount(), 3);
}

TEST_F(SceneMaterialsTest, CopiedProjectorMakesItsOwnLensOn) {
  BaseObject* source = AddObject("Src");
  EnsureProjectorLensOnMaterial(source, doc.get(), kLensOn);
  BaseMaterial* sourceCopy = FindProjectorLensOnMaterial(source, doc.get());
  ASSERT_TRUE(sourceCopy);

  BaseObject* twin = AddObject("Twin");
  twin->GetDataInstance()->SetLink(PROJ_LENS_ON_MATERIAL, sourceCopy);  // as a copy carries it
  // The link leads to a real lens-on material, but its owner is the source, so it doesn't count as
  // the twin's. Otherwise recolouring or renaming one projector would change the other's lens.
  EXPECT_EQ(FindProjectorLensOnMaterial(twin, doc.get()), nullptr);
  EnsureProjectorLensOnMaterial(twin, doc.get(), kLensOn);
  BaseMaterial* own = FindProjectorLensOnMaterial(twin, doc.get());
  ASSERT_TRUE(own);
  EXPECT_NE(own, sourceCopy);
  // Making the twin's copy must leave the source's link, owner and name as they were.
  EXPECT_EQ(FindProjectorLensOnMaterial(source, doc.get()), sourceCopy);
  EXPECT_EQ(sourceCopy->GetName().ToStdString(), "LensOn_Src");

  EXPECT_EQ(FindProjectorLensOnMaterial(nullptr, doc.get()), nullptr);
  EXPECT_EQ(FindProjectorLensOnMaterial(source, nullptr), nullptr);
}

TEST_F(SceneMaterialsTest, LensOnOffTheMainThreadDoesNothing) {
  BaseObject* op = AddObject("P");
  std::thread([&] { EnsureProjectorLensOnMaterial(op, doc.get(), kLensOn); }).join();
  // Zero also rules out the shared LensOn material, so the thread check takes effect before
  // anything is inserted.
  EXPECT_EQ(MaterialCount(), 0);
  EnsureProjectorLensOnMaterial(nullptr, doc.get(), kLensOn);
  EnsureProjectorLensOnMaterial(op, nullptr, kLensOn);
  EXPECT_EQ(MaterialCount(), 0);
}

TEST_F(SceneMaterialsTest, LuminosityPreferencesReachMarkedMaterials) {
  // All materials start with the same values, 0.7 and mode 0, which differ from both preferences,
  // so any write is visible. Kind 0 leaves the mark out altogether, as on a user's material.
  auto add = [&](Int32 kind) {
    BaseMaterial* m = BaseMaterial::Alloc(Mmaterial);
    BaseContainer* bc = m->GetDataInstance();
    if (kind) bc->SetInt32(ID_MATERIAL_KIND, kind);
    bc->SetFloat(2301, 0.7);
    bc->SetFloat(2302, 0.7);
    bc->SetInt32(2303, 0);
    doc->InsertMaterial(m);
    return m;
  };
  BaseMaterial* body = add(MATERIAL_KIND_BODY);
  BaseMaterial* classic = add(MATERIAL_KIND_CLASSIC);
  BaseMaterial* lensOn = add(MATERIAL_KIND_LENS_ON);
  BaseMaterial* user = add(0);
  SetPref(1000, 0.55);
  SetPref(1001, 0.15);

  // Away from the main thread the call must change nothing; the classic material would otherwise
  // already read 0.15.
  std::thread([&] { ProjectorApplyLuminosityToMaterials(doc.get()); }).join();
  EXPECT_DOUBLE_EQ(classic->GetDataInstance()->GetFloat(2301), 0.7);

  ProjectorApplyLuminosityToMaterials(doc.get());
  ProjectorApplyLuminosityToMaterials(nullptr);
  // A body material gets brightness 0, the mix from 1000 and mode 1; a classic one gets only the
  // brightness from 1001. Lens-on and unmarked materials keep all three starting values.
  const struct {
    BaseMaterial* m;
    double brightness, mix;
    Int32 mode;
  } cases[] = {
      {body, 0.0, 0.55, 1},
      {classic, 0.15, 0.7, 0},
      {lensOn, 0.7, 0.7, 0},
      {user, 0.7, 0.7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Kind(c.m));
    const BaseContainer* bc = c.m->GetDataInstance();
    EXPECT_DOUBLE_EQ(bc->GetFloat(2301), c.brightness);
    EXPECT_DOUBLE_EQ(bc->GetFloat(2302), c.mix);
    EXPECT_EQ(bc->GetInt32(2303), c.mode);
  }
}

} // namespace
