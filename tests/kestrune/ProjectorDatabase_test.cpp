/*
 * Checks the catalogue reader against a development catalogue: how each file form loads, what
 * records and lookups return, how failed loads are reported, and how older schemas fall back.
 * Tests on the fixture read one shared database that is loaded once, while tests that load, fail,
 * reload or move build their own instances. Expected ids, counts and values are literals that
 * mirror the catalogue's rows, so a change to those rows must be matched here. The cipher key
 * provider outlives the test that sets it, so a test that needs the development key calls
 * UseDevKey() before loading.
 */
#include "ProjectorDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DevCatalogue.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

// Keeps the input order, so comparing the result with a literal list checks the sequence of lenses
// as well as their membership. Each pointer is dereferenced, so the list must hold no nulls.
std::vector<int32_t> LensIds(const std::vector<const LensRecord*>& lenses) {
  std::vector<int32_t> ids;
  for (const LensRecord* lens : lenses) ids.push_back(lens->IdLens);
  return ids;
}

// Shares one loaded catalogue between its tests to avoid a load per test. The tests must treat it
// as read-only, because a change made by one would be seen by those that run after it.
class DevCatalogueTest : public ::testing::Test {
 protected:
  // Runs before each test but loads only when no database exists yet. It asserts IsLoaded() rather
  // than the result of Load(), so after a failed first load every later test stops here too; a
  // fatal failure in SetUp keeps the test body from running and dereferencing null records.
  void SetUp() override {
    if (!db_) {
      db_ = new ProjectorDatabase(DevPlain());
      db_->Load();
    }
    ASSERT_TRUE(db_->IsLoaded());
  }
  // Runs once, after the last test of the suite. Resetting the pointer matters when the suite is
  // repeated in one process: SetUp then sees null and loads again instead of using a deleted
  // object.
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  // Static because GoogleTest builds a new fixture object for each test, and an ordinary member
  // would be lost between them.
  static ProjectorDatabase* db_;
};

ProjectorDatabase* DevCatalogueTest::db_ = nullptr;

// An unloaded database must answer with null, empty or 0 rather than fail. Projector 7 and
// relation (7, 30) do exist once the catalogue is loaded, so these results come from the missing
// load and not from unknown ids.
TEST(ProjectorDatabase, AnswersNothingBeforeLoad) {
  ProjectorDatabase db(DevPlain());
  EXPECT_FALSE(db.IsLoaded());
  EXPECT_EQ(db.GetLastLoadError(), 0);
  // Version 1.0 is also what the oldest supported file reports after a good load, so the schema
  // alone does not tell whether anything was loaded.
  EXPECT_EQ(db.GetDatabaseSchema(), (SchemaVersion{1, 0}));
  EXPECT_EQ(db.GetProjectorById(1), nullptr);
  EXPECT_EQ(db.GetBrandById(1), nullptr);
  EXPECT_EQ(db.GetRelation(7, 30), nullptr);
  EXPECT_EQ(db.GetDefaultRelationForProjector(1), nullptr);
  EXPECT_TRUE(db.GetLensesForProjector(7).empty());
  EXPECT_TRUE(db.GetRelationsForProjector(7).empty());
  EXPECT_TRUE(db.GetAccessoriesForProjector(7).empty());
  // 0 stands for no conflict. With the catalogue loaded, the same three ids give 1.
  EXPECT_EQ(db.GetAccessoryConflict(7, 10, 3), 0);
  EXPECT_TRUE(db.GetProjectors().empty());
}

// Looks for the files on disk, so the catalogue has to be generated before this test can pass.
TEST(ProjectorDatabase, DefaultPathsNameTheGeneratedCatalogue) {
  EXPECT_TRUE(std::filesystem::exists(ProjectorDatabase::DefaultDatabasePath()));
  EXPECT_TRUE(std::filesystem::exists(ProjectorDatabase::DefaultManifestPath()));
  EXPECT_EQ(ProjectorDatabase::DefaultDatabasePath().filename(), "projectors.db");
}

// Every form the catalogue travels in loads to the same records.
TEST(ProjectorDatabase, EveryFileFormLoadsTheSameCatalogue) {
  UseDevKey();
  // The plain file is the reference that the other forms are compared with, so the test stops at
  // once if it does not load.
  ProjectorDatabase plain(DevPlain());
  ASSERT_TRUE(plain.Load());
  const std::filesystem::path forms[] = {DevImageEnc(), DevPackedEnc(), DevWalEnc(), InstalledEnc()};
  for (const auto& path : forms) {
    SCOPED_TRACE(path.string());
    ProjectorDatabase db(path);
    ASSERT_TRUE(db.Load()) << db.GetLastLoadError();
    EXPECT_EQ(db.GetDatabaseSchema(), (SchemaVersion{1, 10}));
    // The sizes are asserted, not just expected, because the loops below use one index for both
    // lists. Comparing by position also requires each form to give the same order.
    ASSERT_EQ(db.GetProjectors().size(), plain.GetProjectors().size());
    ASSERT_EQ(db.GetRelations().size(), plain.GetRelations().size());
    for (size_t i = 0; i < db.GetProjectors().size(); ++i) {
      EXPECT_EQ(db.GetProjectors()[i].Ref, plain.GetProjectors()[i].Ref);
      EXPECT_EQ(db.GetProjectors()[i].LumensNormalANSI, plain.GetProjectors()[i].LumensNormalANSI);
    }
    for (size_t i = 0; i < db.GetRelations().size(); ++i) {
      // Compares the parsed points pair by pair, so a polygon altered on the way through packing
      // or enciphering shows up even when the number of relations agrees.
      EXPECT_EQ(db.GetRelations()[i].ImageCirclePoints, plain.GetRelations()[i].ImageCirclePoints);
    }
    EXPECT_EQ(db.GetPbrMaterials().size(), plain.GetPbrMaterials().size());
    EXPECT_EQ(db.GetModel3DMaterials().size(), plain.GetModel3DMaterials().size());
  }
}

TEST_F(DevCatalogueTest, TableSizesAndOrder) {
  const ProjectorDatabase& db = *db_;
  EXPECT_EQ(db.GetBrands().size(), 4u);
  EXPECT_EQ(db.GetSeries().size(), 7u);
  EXPECT_EQ(db.GetChassisColors().size(), 3u);
  EXPECT_EQ(db.GetLensMountings().size(), 2u);
  EXPECT_EQ(db.GetChipTechnologies().size(), 3u);
  EXPECT_EQ(db.GetLampTypes().size(), 3u);
  EXPECT_EQ(db.GetLensTypes().size(), 4u);
  EXPECT_EQ(db.GetAccessoryTypes().size(), 3u);
  EXPECT_EQ(db.GetFrameTypes().size(), 2u);
  EXPECT_EQ(db.GetProjectors().size(), 16u);
  EXPECT_EQ(db.GetLenses().size(), 30u);
  EXPECT_EQ(db.GetRelations().size(), 45u);
  EXPECT_EQ(db.GetAccessories().size(), 7u);
  EXPECT_EQ(db.GetRelationAccessories().size(), 6u);
  EXPECT_EQ(db.GetProjectorAccessories().size(), 14u);
  EXPECT_EQ(db.GetAccessoryFrames().size(), 4u);
  EXPECT_EQ(db.GetRelationAccessoryConflicts().size(), 4u);
  EXPECT_EQ(db.GetPbrMaterials().size(), 9u);
  EXPECT_EQ(db.GetModel3DMaterials().size(), 11u);

  // Labels in byte order; projectors by Ref with NULL first; lenses by Ref,
  // or Label where Ref is NULL, with an empty Ref before every other.
  EXPECT_EQ(db.GetBrands().front().Label, "Aurelon");
  EXPECT_EQ(db.GetBrands().back().Label, "Veltrix");
  // Projector 13 has a NULL Ref, which sorts first and reads back as an empty string.
  EXPECT_EQ(db.GetProjectors().front().IdProjector, 13);
  EXPECT_EQ(db.GetProjectors()[1].Ref, "AUR-C31");
  // Lens 12 leads through its empty Ref. Lens 11 also reads back an empty Ref but comes last,
  // because its Ref is NULL and it is placed by its Label instead.
  EXPECT_EQ(db.GetLenses().front().IdLens, 12);
  EXPECT_EQ(db.GetLenses().back().IdLens, 11);
  EXPECT_EQ(db.GetFrameTypes().front().Label, "Full frame");
  EXPECT_EQ(db.GetPbrMaterials().front().IdPbrMaterial, 1);
}

TEST_F(DevCatalogueTest, ProjectorFieldsAndTheirNullValues) {
  const ProjectorRecord* p = db_->GetProjectorById(4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Label, "Cinestra C31");
  EXPECT_EQ(p->IdBrand, 1);
  EXPECT_EQ(p->MatrixH, 4096);
  EXPECT_EQ(p->MatrixV, 2160);
  EXPECT_DOUBLE_EQ(p->Depth, 1.02);
  EXPECT_EQ(p->Model3DName, "body_aur_l20");
  // Chip technology and lamp type ids are held as text in a projector record, unlike the integer
  // ids beside them. Their NULL therefore reads as an empty string and not as 0.
  EXPECT_EQ(p->IdChipTechnology, "1");
  EXPECT_EQ(p->IdLampType, "2");
  EXPECT_DOUBLE_EQ(p->LumensNormalISO, 31000);
  EXPECT_DOUBLE_EQ(p->ImageRatioH, 256);
  EXPECT_DOUBLE_EQ(p->PowerStrike220, 3200);
  EXPECT_DOUBLE_EQ(p->ChipSizeL, 1.38);
  EXPECT_DOUBLE_EQ(p->StackHeightWNF, 0.35);
  EXPECT_EQ(p->ContrastRatio, 2500);
  EXPECT_EQ(p->IdChassisColor, 3);
  EXPECT_EQ(p->IdLensMounting, 1);
  EXPECT_EQ(p->IdSerie, 2);
  EXPECT_TRUE(db_->GetProjectorById(2)->HasQuadPixelDrive);

  const ProjectorRecord* bare = db_->GetProjectorById(16);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->StackMaxWNF, 0);
  EXPECT_EQ(bare->IdChipTechnology, "");
  EXPECT_EQ(bare->IdLampType, "");
  EXPECT_EQ(bare->ContrastRatio, -1);
  EXPECT_FALSE(bare->HasQuadPixelDrive);
  EXPECT_EQ(bare->IdChassisColor, 0);
  for (double value : {bare->ChipSizeD, bare->ChipSizeL, bare->LumensNormalISO, bare->LumensEcoISO,
                       bare->LumensEcoANSI, bare->Weight, bare->PowerNormal220, bare->PowerEco220,
                       bare->RefreshRate, bare->VInclination, bare->HInclination, bare->PowerStrike220,
                       bare->StackHeightWNF}) {
    EXPECT_EQ(value, -1.0);
  }
  // One filled measurement in the same row shows that the -1 values belong to single columns and
  // not to a row that failed to read.
  EXPECT_DOUBLE_EQ(bare->LumensNormalANSI, 3300);
  EXPECT_EQ(db_->GetProjectorById(13)->Ref, "");
}

TEST_F(DevCatalogueTest, RelationsCarryPolygonsPrioritiesAndLosses) {
  // One relation and what it should read back as. Only the number of polygon points is held here;
  // chosen coordinates are checked after the loop.
  struct Row {
    int32_t projector, lens;
    size_t points;
    int32_t priority;
    double lossW, lossT;
  };
  // Unusable polygon data must not fail the load or drop the relation. Empty text, NULL and
  // malformed JSON give no points, while a polygon whose second point is incomplete keeps its
  // first. Missing losses read -1, which keeps them apart from a real loss of 0 as in relation (1,
  // 1).
  const Row rows[] = {
      {1, 1, 8, 2, 0, 0},       // octagon: the picture and its shift travel
      {2, 6, 8, 4, 15, 15},     // convex octagon
      {12, 19, 6, 2, 3, 11},    // L-shaped
      {5, 12, 0, 2, -1, -1},    // empty text, NULL losses
      {9, 22, 0, 0, -1, -1},    // NULL polygon
      {14, 26, 0, 3, -1, 1},    // malformed JSON
      {16, 28, 1, 0, -1, -1},   // second point lacks y
      {15, 28, 8, 0, 1, 2},     // negative priority reads 0
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.projector) + "/" + std::to_string(row.lens));
    const RelationRecord* r = db_->GetRelation(row.projector, row.lens);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ImageCirclePoints.size(), row.points);
    EXPECT_EQ(r->PriorityLensesRange, row.priority);
    EXPECT_EQ(r->LuminosityLossW, row.lossW);
    EXPECT_EQ(r->LuminosityLossT, row.lossT);
  }
  const RelationRecord* partial = db_->GetRelation(16, 28);
  EXPECT_EQ(partial->ImageCirclePoints.front(), std::make_pair(1.0, 2.0));
  const RelationRecord* lShape = db_->GetRelation(12, 19);
  // These neighbouring corners share x 0.6 while y goes from 0.3 to 0.58. Checking them by index
  // guards the order of the vertices, without which the outline would be a different shape.
  EXPECT_EQ(lShape->ImageCirclePoints[3], std::make_pair(0.6, 0.3));
  EXPECT_EQ(lShape->ImageCirclePoints[4], std::make_pair(0.6, 0.58));

  const RelationRecord* r = db_->GetRelation(7, 30);
  // The formula is kept as text exactly as stored, with its function name and decimal commas.
  // Loading neither evaluates nor normalises it, so code that uses it must handle that notation.
  EXPECT_EQ(r->FormulaRatioLWL, "RACINE(6,25 + 0,1/L)");
  EXPECT_DOUBLE_EQ(r->CommercialRatioMax, 5.0);
  EXPECT_TRUE(r->IsDefault);
  EXPECT_DOUBLE_EQ(db_->GetRelation(3, 7)->CenterLensX, 0.07);
}

TEST_F(DevCatalogueTest, LookupsByRelation) {
  // The sequence is part of the result and does not follow the ids. The default lens of projector
  // 7 is 30, yet it comes second, so callers cannot take the first entry as the default.
  EXPECT_EQ(LensIds(db_->GetLensesForProjector(7)), (std::vector<int32_t>{20, 30, 10}));
  EXPECT_EQ(LensIds(db_->GetLensesForProjector(15)), (std::vector<int32_t>{28, 24, 25, 29}));
  EXPECT_EQ(LensIds(db_->GetLensesForProjector(11)), (std::vector<int32_t>{18, 19, 21, 23}));
  EXPECT_TRUE(db_->GetLensesForProjector(99).empty());
  // A relation whose lens row is missing is still a relation, listed in catalogue order.
  EXPECT_NE(db_->GetRelation(7, 40), nullptr);
  // The expected list holds addresses of records inside the catalogue. Matching pointers shows
  // that the lookup returns those same records, in catalogue order, and not copies.
  std::vector<const RelationRecord*> expected;
  for (const RelationRecord& r : db_->GetRelations())
    if (r.IdProjector == 7) expected.push_back(&r);
  EXPECT_EQ(db_->GetRelationsForProjector(7), expected);
  // Four relations against the three lenses listed above for projector 7: the lens lookup leaves
  // out lens 40, which has no row, while the relation lookup keeps it.
  EXPECT_EQ(expected.size(), 4u);
  EXPECT_TRUE(db_->GetRelationsForProjector(99).empty());
  EXPECT_EQ(db_->GetRelation(7, 1), nullptr);

  EXPECT_EQ(db_->GetDefaultRelationForProjector(7)->IdLens, 30);
  EXPECT_EQ(db_->GetDefaultRelationForProjector(8)->IdLens, 13);  // two defaults: lowest lens
  // A projector without a default relation gives null even though it has relations, such as (14,
  // 26), so callers must check before using the result.
  EXPECT_EQ(db_->GetDefaultRelationForProjector(14), nullptr);

  std::vector<int32_t> projectors;
  for (const ProjectorRecord* p : db_->GetProjectorsForLens(13)) projectors.push_back(p->IdProjector);
  EXPECT_EQ(projectors, (std::vector<int32_t>{5, 6, 8}));

  std::vector<int32_t> accessories;
  for (const auto* link : db_->GetAccessoriesForRelation(7, 30)) accessories.push_back(link->IdAccessory);
  EXPECT_EQ(accessories, (std::vector<int32_t>{3, 6}));
  accessories.clear();
  for (const auto* link : db_->GetAccessoriesForProjector(11)) accessories.push_back(link->IdAccessory);
  EXPECT_EQ(accessories, (std::vector<int32_t>{4, 7}));
  EXPECT_EQ(db_->GetAccessoryConflictsForRelation(7, 30).size(), 1u);

  // The arguments are projector, lens and accessory, and the answer depends on all three.
  // Accessory 3 gives 1 with lens 10 but 2 with lens 30, and accessory 6, though linked to
  // relation (7, 30), gives 0.
  EXPECT_EQ(db_->GetAccessoryConflict(7, 10, 3), 1);
  EXPECT_EQ(db_->GetAccessoryConflict(7, 30, 3), 2);
  EXPECT_EQ(db_->GetAccessoryConflict(7, 30, 6), 0);

  // Frame data is looked up by accessory id, not by frame type id. Accessory 4 exists as a link of
  // projector 11 but has no frame record, so its lookup gives null.
  const AccessoryFrameRecord* half = db_->GetAccessoryFrame(2);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->IdFrameType, 2);
  EXPECT_EQ(half->StackMaxTableMount, 3);
  EXPECT_EQ(half->StackMaxCeilingMount, -1);
  EXPECT_EQ(half->StackHeight, -1.0);
  EXPECT_EQ(db_->GetAccessoryFrame(4), nullptr);

  const auto slots = db_->GetModel3DMaterialsForModel("lens_aur_zoom");
  // Asserted because the slots are indexed next. Index 2 of the list holds SlotIndex 2, so the
  // order follows the model's slots.
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0]->SlotName, "LensOn");
  EXPECT_EQ(slots[0]->IdPbrMaterialOn, 5);
  EXPECT_EQ(slots[2]->SlotIndex, 2);
  EXPECT_TRUE(db_->GetModel3DMaterialsForModel("no such model").empty());
}

TEST_F(DevCatalogueTest, LookupsById) {
  EXPECT_EQ(db_->GetBrandById(3)->Label, "Norhaven");
  EXPECT_EQ(db_->GetSeriesById(4)->IdBrand, 2);
  EXPECT_EQ(db_->GetChassisColorById(2)->Label, "White");
  EXPECT_EQ(db_->GetLensMountingById(2)->Label, "Built-In");
  EXPECT_EQ(db_->GetChipTechnologyById(3)->Label, "LCoS");
  EXPECT_EQ(db_->GetLampTypeById(2)->Label, "Laser");
  EXPECT_EQ(db_->GetLensTypeById(4)->Label, "Periscope");
  EXPECT_EQ(db_->GetFrameTypeById(1)->Label, "Full frame");
  EXPECT_EQ(db_->GetAccessoryTypeById(1)->Label, "Frame");
  EXPECT_EQ(db_->GetLensById(11)->Ref, "");
  EXPECT_EQ(db_->GetLensById(27)->MinFValue, 0.0);
  EXPECT_EQ(db_->GetLensById(22)->Weight, -1.0);
  EXPECT_EQ(db_->GetAccessoryById(5)->Weight, -1.0);
  const PbrMaterialRecord* lensOn = db_->GetPbrMaterialById(5);
  EXPECT_EQ(lensOn->EmissiveColor, "#FFFFFF");
  EXPECT_DOUBLE_EQ(lensOn->EmissiveIntensity, 4.0);
  const PbrMaterialRecord* white = db_->GetPbrMaterialById(2);
  EXPECT_EQ(white->AlbedoTextureId, 1);
  EXPECT_EQ(white->RoughnessValue, -1.0);
  EXPECT_EQ(white->EmissiveIntensity, 1.0);
  // 0 is what an unset integer id such as IdChassisColor reads as, so looking one up has to give
  // null and not some record.
  EXPECT_EQ(db_->GetBrandById(0), nullptr);
  EXPECT_EQ(db_->GetPbrMaterialById(99), nullptr);
}

// The projector id fills the upper 32 bits and the lens id the lower 32. A lens id of -1 is the
// telling case: widened with its sign it would be all ones in 64 bits and would overwrite the
// projector half, giving 0xFFFFFFFF there instead of 1.
TEST(ProjectorDatabase, RelationKeyKeepsBothIdsWhole) {
  const uint64_t key = ProjectorDatabase::MakeRelationKey(1, -1);
  EXPECT_EQ(key >> 32, 1u);
  EXPECT_EQ(key & 0xFFFFFFFFu, 0xFFFFFFFFu);

  const auto dir = ScratchDir("relation-key");
  // Repeats the check through a real load. The projector and lens tables exist but stay empty, so
  // the relation must be indexed from its own row alone; its unnamed columns are NULL.
  ASSERT_TRUE(MakeDatabase(dir / "db.sqlite",
                           "CREATE TABLE Projectors (IdProjector INTEGER, IdBrand, Label, Ref, MatrixH, MatrixV,"
                           " Width, Height, Depth, Model3DName, StackMaxWNF, IdChipTechnology, ChipSizeD,"
                           " IdLampType, LumensNormalISO, LumensNormalANSI, LumensEcoISO, LumensEcoANSI,"
                           " ImageRatioH, ImageRatioV, Weight, PowerNormal220, PowerEco220, HasQuadPixelDrive,"
                           " IdPbrMaterial, RefreshRate, ContrastRatio, VInclination, HInclination,"
                           " PowerStrike220, ChipSizeL, StackHeightWNF);"
                           "CREATE TABLE Lenses (IdLens, Ref, Label, Model3DName, IdBrand, Weight, IdPbrMaterial);"
                           "CREATE TABLE Relations (IdProjector, IdLens, CommercialRatioMin, CommercialRatioMax,"
                           " FormulaRatioLWSW, FormulaRatioLTSW, FormulaRatioLWL, FormulaRatioLTL,"
                           " ImageCirclePolygon, IsDefault, CenterLensX, CenterLensY);"
                           "INSERT INTO Relations (IdProjector, IdLens, IsDefault) VALUES (1, -1, 1);"));
  ProjectorDatabase db(dir / "db.sqlite");
  ASSERT_TRUE(db.Load());
  EXPECT_NE(db.GetRelation(1, -1), nullptr);
  EXPECT_EQ(db.GetRelation(1, 1), nullptr);
}

TEST(ProjectorDatabase, LoadErrors) {
  UseDevKey();
  const auto dir = ScratchDir("load-errors");
  // This file lacks the SQLite header and the next holds only the first six bytes of it. Neither
  // counts as plain, so both are tried as enciphered files.
  WriteText(dir / "noise.db", std::string(4096, 'x'));
  WriteText(dir / "short.db", "SQLite");

  // Pairs a path with its expected error and with the schema version reported after the failure.
  // The version stays 1.0 unless the file was readable enough to give one, as with the two
  // rejected 2.x schemas.
  struct Case {
    std::filesystem::path path;
    int error;
    SchemaVersion schema;
  };
  const Case cases[] = {
      {dir / "missing.db", ProjectorDatabase::kLoadErrorPlainFile, {1, 0}},
      {dir, ProjectorDatabase::kLoadErrorEnciphered, {1, 0}},  // a folder: exists, not plain
      {dir / "noise.db", ProjectorDatabase::kLoadErrorEnciphered, {1, 0}},
      {dir / "short.db", ProjectorDatabase::kLoadErrorEnciphered, {1, 0}},
      {DevLegacy("schema2003"), ProjectorDatabase::kLoadErrorSchema, {2, 3}},
      {DevLegacy("schema2000"), ProjectorDatabase::kLoadErrorSchema, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    ProjectorDatabase db(c.path);
    EXPECT_FALSE(db.Load());
    EXPECT_FALSE(db.IsLoaded());
    EXPECT_EQ(db.GetLastLoadError(), c.error);
    EXPECT_EQ(db.GetDatabaseSchema(), c.schema);
    EXPECT_TRUE(db.GetBrands().empty());
  }
}

TEST(ProjectorDatabase, WrongKeyFailsAsEnciphered) {
  // Flipping bits in the first key byte guarantees a key that differs from the right one. The
  // provider still returns true, so the failure comes from deciphering and not from a missing key.
  SetDatabaseKeyProvider([](DatabaseCipherKey& out) {
    out = DevKey();
    out.key[0] ^= 0x55;
    return true;
  });
  const auto dir = ScratchDir("wrong-key");
  std::filesystem::copy_file(DevPackedEnc(), dir / "projectors.db.enc");
  ProjectorDatabase db(dir / "projectors.db.enc");
  EXPECT_FALSE(db.Load());
  EXPECT_EQ(db.GetLastLoadError(), ProjectorDatabase::kLoadErrorEnciphered);
  // Now no key is supplied at all. The error code is the same as for a wrong key, so callers
  // cannot tell the two apart by it.
  SetDatabaseKeyProvider([](DatabaseCipherKey&) { return false; });
  EXPECT_FALSE(db.Load());
  EXPECT_EQ(db.GetLastLoadError(), ProjectorDatabase::kLoadErrorEnciphered);
}

// A damaged file is a failed load, not a catalogue with silently empty
// tables: it does not open as a catalogue, plain or deciphered.
TEST(ProjectorDatabase, DamagedCatalogueFailsToLoad) {
  UseDevKey();
  const auto dir = ScratchDir("damaged");
  std::vector<uint8_t> bytes = ReadBytes(DevPlain());
  // Keeping the first third leaves the SQLite header in place, so the file is still recognised as
  // plain and fails only when its contents are read.
  bytes.resize(bytes.size() / 3);
  WriteBytes(dir / "truncated.db", bytes);
  // The damage is done before enciphering, and the key is the right one, so what fails is the
  // deciphered content.
  WriteBytes(dir / "truncated.db.enc", Encipher(bytes, DevKey()));
  // A valid SQLite file that lacks the Projectors table. Its one brand row could be read, so the
  // empty brand list expected below shows that a failed load leaves no partial catalogue.
  ASSERT_TRUE(MakeDatabase(dir / "no-projectors.db",
                           "CREATE TABLE Brands (IdBrand INTEGER PRIMARY KEY, Label TEXT);"
                           "INSERT INTO Brands VALUES (1, 'Aurelon');"));
  WriteBytes(dir / "no-projectors.db.enc", Encipher(ReadBytes(dir / "no-projectors.db"), DevKey()));
  // The error code follows the form of the file and not the kind of damage: both plain files give
  // one code and both enciphered files the other.
  const struct {
    const char* name;
    int error;
  } cases[] = {
      {"truncated.db", ProjectorDatabase::kLoadErrorPlainFile},
      {"no-projectors.db", ProjectorDatabase::kLoadErrorPlainFile},
      {"truncated.db.enc", ProjectorDatabase::kLoadErrorEnciphered},
      {"no-projectors.db.enc", ProjectorDatabase::kLoadErrorEnciphered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectorDatabase db(dir / c.name);
    EXPECT_FALSE(db.Load());
    EXPECT_FALSE(db.IsLoaded());
    EXPECT_EQ(db.GetLastLoadError(), c.error);
    EXPECT_TRUE(db.GetBrands().empty());
  }
}

TEST(ProjectorDatabase, FailedReloadEmptiesTheCatalogue) {
  const auto dir = ScratchDir("reload");
  std::filesystem::copy_file(DevPlain(), dir / "projectors.db");
  ProjectorDatabase db(dir / "projectors.db");
  ASSERT_TRUE(db.Load());
  ASSERT_NE(db.GetProjectorById(1), nullptr);
  // Load() has to go back to the path each time, so removing the file makes the second load fail.
  // The earlier records must go with it, which means record pointers taken before a reload cannot
  // be kept.
  std::filesystem::remove(dir / "projectors.db");
  EXPECT_FALSE(db.Load());
  EXPECT_EQ(db.GetLastLoadError(), ProjectorDatabase::kLoadErrorPlainFile);
  EXPECT_EQ(db.GetProjectorById(1), nullptr);
  EXPECT_TRUE(db.GetLensesForProjector(7).empty());
}

TEST(ProjectorDatabase, MoveAssignmentTakesTheCatalogue) {
  ProjectorDatabase source(DevPlain());
  ASSERT_TRUE(source.Load());
  // The target starts with another path and no catalogue, so the path and records checked below
  // can only have come from the source. The lookups by id and by model name show that the indexes
  // still work after the move.
  ProjectorDatabase target(ScratchDir("move") / "none.db");
  target = std::move(source);
  EXPECT_TRUE(target.IsLoaded());
  EXPECT_EQ(target.GetPath(), DevPlain());
  EXPECT_EQ(target.GetProjectorById(7)->Label, "VX-15K");
  EXPECT_NE(target.GetModel3DGeometry("body_aur_l12"), nullptr);
}

TEST(ProjectorDatabase, PinnedRecordKeepsItsDatabaseAlive) {
  std::shared_ptr<const ProjectorRecord> pinned;
  {
    auto db = std::make_shared<ProjectorDatabase>(DevPlain());
    ASSERT_TRUE(db->Load());
    // The pinned pointer shares ownership of the whole database. The block then drops the only
    // other owner, so without that share the read of Label below would touch freed memory.
    pinned = Pin<ProjectorRecord>(db, db->GetProjectorById(7));
  }
  ASSERT_NE(pinned, nullptr);
  EXPECT_EQ(pinned->Label, "VX-15K");
  // Without an owner the result is null even though the record pointer itself is valid, since
  // nothing could keep the record alive.
  EXPECT_EQ(Pin<ProjectorRecord>(nullptr, pinned.get()), nullptr);
}

// Older schemas load through their fallback statements.
TEST(ProjectorDatabase, OldestSchemaFallbacks) {
  ProjectorDatabase db(DevLegacy("oldest"));
  ASSERT_TRUE(db.Load()) << db.GetLastLoadError();
  EXPECT_EQ(db.GetDatabaseSchema(), (SchemaVersion{1, 0}));
  const ProjectorRecord* p = db.GetProjectorById(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->StackMaxWNF, 2);
  EXPECT_DOUBLE_EQ(p->StackHeightWNF, 0.195);
  // The oldest schema gives no chassis colour, mounting or series, and these ids fall back to 0,
  // the same value as an unset id in a current file.
  EXPECT_EQ(p->IdChassisColor, 0);
  EXPECT_EQ(p->IdLensMounting, 0);
  EXPECT_EQ(p->IdSerie, 0);
  EXPECT_TRUE(db.GetSeries().empty());
  EXPECT_EQ(db.GetBrandById(1)->Label, "Zephyr Optics");  // the later of two rows in label order

  // One loss figure per lens carries to both ends; 0 or NULL carries nothing.
  EXPECT_EQ(db.GetRelation(1, 1)->LuminosityLossW, 8);
  EXPECT_EQ(db.GetRelation(1, 1)->LuminosityLossT, 8);
  EXPECT_EQ(db.GetRelation(1, 2)->LuminosityLossW, -1);
  EXPECT_EQ(db.GetRelation(2, 3)->LuminosityLossT, -1);
  // The lens keeps its own figure of 8, the one that relation (1, 1) reports at both ends.
  EXPECT_EQ(db.GetLensById(1)->LuminosityLoss, 8);
  EXPECT_EQ(db.GetLensById(1)->IdLensType, 1);
  EXPECT_EQ(db.GetRelation(1, 1)->PriorityLensesRange, 0);
  // Any stored value other than 0 can mark a default; here 5 reads as true, so the flag must not
  // be compared with 1.
  EXPECT_TRUE(db.GetRelation(2, 3)->IsDefault);  // IsDefault 5
  EXPECT_EQ(db.GetRelation(1, 1)->ImageCirclePoints.size(), 4u);

  // The oldest frame kinds are numbered the other way round.
  EXPECT_EQ(db.GetAccessoryFrame(1)->IdFrameType, 1);
  EXPECT_EQ(db.GetAccessoryFrame(1)->StackMaxTableMount, 3);
  EXPECT_EQ(db.GetAccessoryFrame(1)->StackMaxCeilingMount, 3);
  EXPECT_EQ(db.GetAccessoryFrame(2)->IdFrameType, 2);
  EXPECT_EQ(db.GetAccessoryFrame(2)->StackMaxTableMount, -1);
  EXPECT_EQ(db.GetAccessoryFrame(3)->IdFrameType, 2);
  EXPECT_EQ(db.GetAccessories().size(), 3u);
}

TEST(ProjectorDatabase, IntermediateSchemaFallbacks) {
  ProjectorDatabase mounting(DevLegacy("mounting"));
  ASSERT_TRUE(mounting.Load()) << mounting.GetLastLoadError();
  EXPECT_EQ(mounting.GetDatabaseSchema(), (SchemaVersion{1, 5}));
  const ProjectorRecord* p = mounting.GetProjectorById(1);
  // This schema already supplies lens mountings but not chassis colours or series, so fallbacks
  // apply column by column and not to the whole record.
  EXPECT_EQ(p->IdLensMounting, 1);
  EXPECT_EQ(p->IdChassisColor, 0);
  EXPECT_EQ(p->IdSerie, 0);
  EXPECT_EQ(mounting.GetLensMountingById(2)->Label, "Built-In");
  // Wide 12 with tele NULL; a lens with neither has no losses.
  EXPECT_EQ(mounting.GetRelation(1, 1)->LuminosityLossW, 12);
  // The missing tele figure stays -1 and is not filled from the wide one, unlike the single figure
  // of the oldest schema, which is used for both ends.
  EXPECT_EQ(mounting.GetRelation(1, 1)->LuminosityLossT, -1);
  EXPECT_EQ(mounting.GetRelation(1, 2)->LuminosityLossW, -1);
  EXPECT_EQ(mounting.GetRelation(1, 3)->LuminosityLossT, 9);
  EXPECT_EQ(mounting.GetRelation(1, 1)->PriorityLensesRange, 0);  // NULL
  EXPECT_EQ(mounting.GetRelation(1, 2)->PriorityLensesRange, 0);  // -3
  EXPECT_TRUE(mounting.GetRelation(1, 1)->ImageCirclePoints.empty());
  EXPECT_EQ(LensIds(mounting.GetLensesForProjector(1)), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(mounting.GetAccessoryFrame(1)->IdFrameType, 2);
  EXPECT_EQ(mounting.GetAccessoryFrame(1)->StackMaxCeilingMount, 4);
  EXPECT_EQ(mounting.GetAccessoryFrame(2)->IdFrameType, 0);

  ProjectorDatabase losses(DevLegacy("losses"));
  ASSERT_TRUE(losses.Load()) << losses.GetLastLoadError();
  EXPECT_EQ(losses.GetProjectorById(1)->IdChassisColor, 2);
  EXPECT_EQ(losses.GetProjectorById(1)->IdLensMounting, 1);
  EXPECT_EQ(losses.GetRelation(1, 1)->LuminosityLossW, 7);
  EXPECT_EQ(losses.GetRelation(1, 1)->LuminosityLossT, 7);
  EXPECT_EQ(losses.GetRelation(1, 2)->LuminosityLossW, 3);
  // Relation (1, 2) reads 3 and 6 while lens 2 itself carries 9, so the lens figure does not
  // replace losses given for the relation.
  EXPECT_EQ(losses.GetRelation(1, 2)->LuminosityLossT, 6);
  EXPECT_EQ(losses.GetLensById(2)->LuminosityLoss, 9);
  // Having no brands does not fail a load, whereas a missing Projectors table does.
  EXPECT_TRUE(losses.GetBrands().empty());
}

}  // namespace
}  // namespace kestrune
