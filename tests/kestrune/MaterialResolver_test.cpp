/*
 * Checks how materials are chosen for projector bodies, accessories and lenses, and that each
 * choice carries the reason code explaining it. The fixture loads two catalogues once and shares
 * them across its tests: the development catalogue, and an edited copy that lacks two lens labels.
 * The tests build up in layers, from label and id lookups, through lens references and single
 * parts, to a whole projector with its lens. Expected ids such as 3, 4, 5 and 30 are rows of the
 * development catalogue, so a change to that data changes the expectations here.
 */
#include "MaterialResolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "DevCatalogue.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

class MaterialResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest calls SetUp before each test on a new fixture object, so the static bare_ doubles
    // as the "already built" marker. It is assigned after db_, so a set bare_ means db_ has been
    // loaded too.
    if (bare_) return;
    db_ = std::make_unique<ProjectorDatabase>(DevPlain());
    ASSERT_TRUE(db_->Load());
    // The same catalogue without the lens materials, and with lens-own ones.
    const auto dir = ScratchDir("resolver");
    std::filesystem::copy_file(DevPlain(), dir / "projectors.db");
    sqlite3* raw = nullptr;
    sqlite3_open((dir / "projectors.db").string().c_str(), &raw);
    // One exec call runs all three statements. The DELETE removes both rows labelled LensBody,
    // since the label is shared by two ids, but leaves LensOn, which the lit case still needs.
    // Lenses 22 and 27 then get a labelled and an unlabelled material of their own.
    ASSERT_EQ(sqlite3_exec(raw,
                           "DELETE FROM PbrMaterial WHERE Label IN ('LensBody', 'LensOff');"
                           "UPDATE Lenses SET IdPbrMaterial = 1 WHERE IdLens = 22;"
                           "UPDATE Lenses SET IdPbrMaterial = 6 WHERE IdLens = 27;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    bare_ = std::make_unique<ProjectorDatabase>(dir / "projectors.db");
    ASSERT_TRUE(bare_->Load());
    ASSERT_TRUE(db_->IsLoaded());
  }
  // Clearing bare_ also resets the marker that SetUp tests, so a repeated run in the same process
  // builds both catalogues again.
  static void TearDownTestSuite() {
    db_.reset();
    bare_.reset();
  }
  static std::unique_ptr<ProjectorDatabase> db_;
  static std::unique_ptr<ProjectorDatabase> bare_;
};

std::unique_ptr<ProjectorDatabase> MaterialResolverTest::db_;
std::unique_ptr<ProjectorDatabase> MaterialResolverTest::bare_;

TEST(MaterialReasonCode, Texts) {
  EXPECT_STREQ(MaterialReasonCode(kMaterialReasonNone), "none");
  // Values without a text of their own, negative ones included, read as "none" instead of indexing
  // out of range.
  EXPECT_STREQ(MaterialReasonCode(static_cast<MaterialReason>(27)), "none");
  EXPECT_STREQ(MaterialReasonCode(static_cast<MaterialReason>(-1)), "none");
  EXPECT_STREQ(MaterialReasonCode(kLensRequested), "lens_requested");
  EXPECT_STREQ(MaterialReasonCode(kNoBaseUnderZones), "no_base_under_zones");
  EXPECT_STREQ(MaterialReasonCode(kZonesIgnoredNoFaceSlots), "zones_ignored_no_face_slots");
  EXPECT_STREQ(MaterialReasonCode(kZoneNotInConvention), "zone_not_in_convention");
}

TEST_F(MaterialResolverTest, MaterialsByIdAndLabel) {
  EXPECT_EQ(PbrMaterialIdByLabel(*db_, "LensBody"), 3);  // the lower of two ids
  EXPECT_EQ(LensBodyMaterialId(*db_), 3);
  EXPECT_EQ(LensOffMaterialId(*db_), 4);
  EXPECT_EQ(LensOnMaterialId(*db_), 5);
  EXPECT_EQ(PbrMaterialIdByLabel(*db_, ""), 0);
  // Label matching is case sensitive, and 0 is the id that stands for no material.
  EXPECT_EQ(PbrMaterialIdByLabel(*db_, "lensbody"), 0);
  EXPECT_NE(UsablePbrMaterial(*db_, 1), nullptr);
  // Id 6 is the material given to lens 27 in the edited copy, where it is reported as unlabelled;
  // such a material counts as unusable, just like an id of zero or below.
  for (int id : {0, -3, 6, 99}) EXPECT_EQ(UsablePbrMaterial(*db_, id), nullptr) << id;
}

TEST_F(MaterialResolverTest, LensReferences) {
  struct Case {
    int32_t projector, lens, resolved;
    MaterialReason reason;
  };
  // Projector 7 has default lens 30, so asking for the unrelated lens 1 gives 30 instead.
  // Projector 14 has no default to substitute, so the same request keeps lens 1 and only the
  // reason records the missing relation. A negative request comes back unchanged, as -2 does here.
  const Case cases[] = {
      {7, 0, 30, kLensDefault},           {14, 0, 0, kLensNone},
      {14, -2, -2, kLensNone},            {7, 10, 10, kLensRequested},
      {7, 1, 30, kLensDefaultSubstituted}, {14, 1, 1, kLensRequestedNoRelation},
  };
  for (const Case& c : cases) {
    // Reset for each case, so that a reason left by the previous one cannot satisfy the check.
    MaterialReason reason = kMaterialReasonNone;
    EXPECT_EQ(ResolveLensRef(*db_, c.projector, c.lens, &reason), c.resolved) << c.projector << "/" << c.lens;
    EXPECT_EQ(reason, c.reason) << c.projector << "/" << c.lens;
  }
  // The reason output is optional.
  EXPECT_EQ(ResolveLensRef(*db_, 7, 0, nullptr), 30);
}

TEST_F(MaterialResolverTest, BodiesAndAccessoriesTakeTheirOwnMaterial) {
  struct Case {
    int32_t projector;
    int32_t base;
    MaterialReason reason;
    bool hasMesh, procedural;
    int32_t faces;
  };
  const Case cases[] = {
      {1, 1, kEntityMaterial, true, false, 6},
      {16, 0, kEntityMaterialUnlabelled, true, false, 6},
      {3, 1, kEntityMaterial, false, true, 0},
      {9, 1, kEntityMaterial, false, false, 0},   // model name with no row
      {12, 8, kEntityMaterial, false, false, 0},  // malformed document
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.projector);
    const ResolvedPartMaterials body = ResolveBodyMaterials(*db_, *db_->GetProjectorById(c.projector), true);
    EXPECT_EQ(body.baseMaterialId, c.base);
    EXPECT_EQ(body.baseReason, c.reason);
    EXPECT_EQ(body.hasMesh, c.hasMesh);
    EXPECT_EQ(body.isProcedural, c.procedural);
    EXPECT_EQ(body.faceCount, c.faces);
    // Bodies get no zones, so every face counts as outside them: 6 of 6 for projector 1, 0 of 0
    // where there is no mesh.
    EXPECT_EQ(body.facesOutsideZones, c.faces);
    EXPECT_EQ(body.zonesReason, kZonesNone);
    EXPECT_TRUE(body.zones.empty());
  }
  const std::pair<int32_t, MaterialReason> accessories[] = {
      {1, kEntityMaterial}, {2, kEntityMaterialUnlabelled}, {4, kEntityMaterialMissing}, {5, kEntityMaterialNull}};
  for (const auto& [id, reason] : accessories) {
    EXPECT_EQ(ResolveAccessoryMaterials(*db_, *db_->GetAccessoryById(id)).baseReason, reason) << id;
  }
  EXPECT_EQ(ResolveAccessoryMaterials(*db_, *db_->GetAccessoryById(1)).faceCount, 4);
}

TEST_F(MaterialResolverTest, LensZonesAtRestAndLit) {
  for (bool lensOn : {false, true}) {
    SCOPED_TRACE(lensOn);
    const ResolvedPartMaterials lens = ResolveLensMaterials(*db_, *db_->GetLensById(1), lensOn);
    EXPECT_EQ(lens.modelName, "lens_aur_zoom");
    EXPECT_TRUE(lens.hasMesh);
    EXPECT_EQ(lens.faceCount, 5);
    // Must be an ASSERT, because the checks below index the first three zones.
    ASSERT_EQ(lens.zones.size(), 3u);
    const ResolvedMaterialZone& glass = lens.zones[0];
    EXPECT_EQ(glass.slotName, "LensOn");
    EXPECT_EQ(glass.faceCount, 2);
    EXPECT_TRUE(glass.used);
    EXPECT_EQ(glass.restMaterialId, 4);
    EXPECT_EQ(glass.onMaterialId, 5);
    // Switching the lens on swaps the glass from its rest material 4 to its lit material 5. The
    // slot keeps the name LensOn in both states.
    EXPECT_EQ(glass.materialId, lensOn ? 5 : 4);
    EXPECT_EQ(glass.reason, lensOn ? kZoneOn : kZoneRest);
    const ResolvedMaterialZone& barrel = lens.zones[1];
    EXPECT_EQ(barrel.faceCount, 1);
    EXPECT_EQ(barrel.materialId, 3);
    // With no lit material, the barrel keeps material 3 and the rest reason even when the lens is
    // on.
    EXPECT_EQ(barrel.onMaterialId, 0);
    EXPECT_EQ(barrel.reason, kZoneRest);
    const ResolvedMaterialZone& other = lens.zones[2];
    EXPECT_EQ(other.faceCount, 1);
    EXPECT_FALSE(other.used);
    EXPECT_EQ(other.reason, kZoneNotInConvention);
    // Only used zones cover faces: 5 in all, less 2 for the glass and 1 for the barrel, leaves 2.
    // The face of the unused third zone is one of those two.
    EXPECT_EQ(lens.facesOutsideZones, 2);
    EXPECT_EQ(lens.zonesReason, kZonesApplied);
    EXPECT_TRUE(lens.HasZones());
    // Once zones apply, the faces outside them get no fallback material; the base stays 0 and the
    // reason says why.
    EXPECT_EQ(lens.baseMaterialId, 0);
    EXPECT_EQ(lens.baseReason, kNoBaseUnderZones);
  }
}

TEST_F(MaterialResolverTest, LensesOutsideTheZoneConvention) {
  struct Case {
    int32_t lens;
    MaterialReason zones;
    int32_t outside;
    int32_t base;
    MaterialReason baseReason;
  };
  const Case cases[] = {
      {16, kZonesNone, 6, 3, kLensBodyByLabel},              // every slot name empty
      {5, kZonesIgnoredProcedural, 0, 3, kLensBodyByLabel},  // procedural lens
      {22, kZonesNone, 0, 3, kLensBodyByLabel},              // no model name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lens);
    const ResolvedPartMaterials lens = ResolveLensMaterials(*db_, *db_->GetLensById(c.lens), false);
    EXPECT_EQ(lens.zonesReason, c.zones);
    EXPECT_EQ(lens.facesOutsideZones, c.outside);
    EXPECT_EQ(lens.baseMaterialId, c.base);
    EXPECT_EQ(lens.baseReason, c.baseReason);
  }
  // Records built by hand are enough here, since the mesh is looked up by model name. An unknown
  // name is reported as a missing mesh, while a known mesh without material names simply has no
  // zones.
  LensRecord ghost;
  ghost.Model3DName = "lens_not_in_catalogue";
  EXPECT_EQ(ResolveLensMaterials(*db_, ghost, false).zonesReason, kZonesIgnoredNoMesh);
  LensRecord fbx;
  fbx.Model3DName = "body_kx_hd";  // names no material: no zones
  EXPECT_EQ(ResolveLensMaterials(*db_, fbx, false).zonesReason, kZonesNone);
}

TEST_F(MaterialResolverTest, WithoutTheLensMaterials) {
  const ResolvedPartMaterials zoned = ResolveLensMaterials(*bare_, *bare_->GetLensById(1), false);
  EXPECT_EQ(zoned.zones[0].materialId, 0);
  EXPECT_EQ(zoned.zones[0].reason, kZoneMaterialMissing);
  EXPECT_EQ(zoned.zones[1].reason, kZoneMaterialMissing);
  // A zone whose material is missing still counts as applied, so the lens does not drop back to a
  // base material.
  EXPECT_EQ(zoned.zonesReason, kZonesApplied);
  EXPECT_EQ(ResolveLensMaterials(*bare_, *bare_->GetLensById(1), true).zones[0].reason, kZoneOn);


  // With no "LensBody" material a lens falls back on its own.
  EXPECT_EQ(LensBodyMaterialId(*bare_), 0);
  // The order of fallback is the LensBody label, then the lens's own material, then none. Lens 27
  // stops at its own unlabelled material with base 0, while lens 16 has none to try.
  const std::tuple<int32_t, int32_t, MaterialReason> cases[] = {
      {22, 1, kLensOwnMaterial}, {27, 0, kLensOwnMaterialUnlabelled}, {16, 0, kLensNoMaterial}};
  for (const auto& [id, base, reason] : cases) {
    const ResolvedPartMaterials lens = ResolveLensMaterials(*bare_, *bare_->GetLensById(id), false);
    EXPECT_EQ(lens.baseMaterialId, base) << id;
    EXPECT_EQ(lens.baseReason, reason) << id;
  }
}

TEST_F(MaterialResolverTest, ProjectorsWithTheirLens) {
  const ResolvedProjectorMaterials withDefault = ResolveProjectorMaterials(*db_, 7, 0, false);
  EXPECT_TRUE(withDefault.projectorFound);
  EXPECT_EQ(withDefault.lensId, 30);
  EXPECT_EQ(withDefault.lensReason, kLensDefault);
  EXPECT_TRUE(withDefault.lensFound);
  EXPECT_EQ(withDefault.body.baseMaterialId, 2);
  EXPECT_EQ(withDefault.lens.modelName, "lens_vlx_zoom");
  EXPECT_EQ(withDefault.lens.zones[0].materialId, 3);

  // Lens 40 has no row, yet the id is kept and reported as missing rather than replaced by default
  // 30. The lensOn flag is passed through even though no lens was found.
  const ResolvedProjectorMaterials noLensRow = ResolveProjectorMaterials(*db_, 7, 40, true);
  EXPECT_EQ(noLensRow.lensId, 40);
  EXPECT_EQ(noLensRow.lensReason, kLensMissing);
  EXPECT_FALSE(noLensRow.lensFound);
  EXPECT_TRUE(noLensRow.lensOn);

  const ResolvedProjectorMaterials none = ResolveProjectorMaterials(*db_, 14, 0, false);
  EXPECT_EQ(none.lensReason, kLensNone);
  EXPECT_EQ(none.lensId, 0);
  EXPECT_FALSE(none.lensFound);
  // With no lens to resolve, the lens part keeps its initial reasons, which sets it apart from a
  // lens that was resolved without finding a material.
  EXPECT_EQ(none.lens.baseReason, kMaterialReasonNone);
  EXPECT_EQ(none.lens.zonesReason, kMaterialReasonNone);

  const ResolvedProjectorMaterials unrelated = ResolveProjectorMaterials(*db_, 14, 1, false);
  EXPECT_EQ(unrelated.lensReason, kLensRequestedNoRelation);
  EXPECT_TRUE(unrelated.lensFound);

  // An unknown projector ends the resolution before the lens is considered: the request is echoed,
  // but no lens reason is set.
  const ResolvedProjectorMaterials unknown = ResolveProjectorMaterials(*db_, 99, 3, false);
  EXPECT_FALSE(unknown.projectorFound);
  EXPECT_EQ(unknown.requestedLensId, 3);
  EXPECT_EQ(unknown.lensReason, kMaterialReasonNone);
}

}  // namespace
}  // namespace kestrune
