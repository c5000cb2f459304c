// The projection cone handed to the lux measurement, and the datasheet texts.
#include "optics_fixture.h"
#include "ground/plugin_ids.h"

#include "settings/projector_prefs.h"

#include "Illuminance.h"
#include "projector/projector_services.h"

namespace {

using namespace opticstest;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class ConeTest : public OpticsTest {};

TEST_F(ConeTest, CustomStackOfTwoLightsTheFullPicture) {
  BaseObject* op = Custom();
  BaseContainer* bc = Bc(op);
  bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
  bc->SetFloat(PROJ_THROW_RATIO, 1.5);
  bc->SetFloat(PROJ_LUMENS, 6000);
  bc->SetFloat(PROJ_LENS_DIAMETER, 0);
  bc->SetBool(PROJ_STACK_ON, true);
  bc->SetInt32(PROJ_STACK_ROWS, 2);
  ProjectorConeData cone;
  ASSERT_TRUE(ProjectorGetConeData(op, cone));
  // The aspect is height over width: 9 / 16 = 0.5625.
  EXPECT_EQ(cone.aspect, 0.5625);
  // Throw ratio times picture width: 1.5 x 300 = 450. With no target placed, the actual throw is
  // the same.
  EXPECT_NEAR(cone.nominalThrow, 450, 1e-9);
  EXPECT_NEAR(cone.throwDistance, 450, 1e-9);
  // Two stacked projectors of 6000 lm add up to one cone of 12000 lm.
  EXPECT_EQ(cone.lumens, 12000);
  // The lens diameter was set to 0, yet the cone reports an aperture of 10 rather than passing the
  // zero on.
  EXPECT_EQ(cone.aperture, 10);
  EXPECT_EQ(cone.shiftUnit, 1);

  // At the picture plane: 12,000 lm over 3 m by 1.6875 m.
  const kestrune::ProjectorLightSource source = ProjectorConeToLightSource(cone);
  // The beam leaves along the cone's negative z axis, so the picture centre is reached by
  // subtracting. The scene's units are divided by 100 below because the light source works in
  // metres.
  const Vector centre = cone.position - cone.axisZ * 450.0;
  double lux = 0, distance = 0;
  ASSERT_TRUE(kestrune::IlluminanceAtPoint(source, kestrune::Vector3D(centre.x / 100, centre.y / 100, centre.z / 100),
                                           lux, distance));
  // The height is 3 x 0.5625 = 1.6875 m, so 12000 lm fall on 5.0625 square metres, about 2370 lux.
  EXPECT_NEAR(lux, 12000.0 / (3.0 * 1.6875), 1e-6);
  EXPECT_NEAR(distance, 4.5, 1e-9);

  // Typed negative lumens light nothing rather than darken.
  bc->SetFloat(PROJ_LUMENS, -100);
  // The call still succeeds: zero light is a valid cone, unlike the refusals in
  // `NoConeWithoutLightOrLens`.
  ASSERT_TRUE(ProjectorGetConeData(op, cone));
  EXPECT_EQ(cone.lumens, 0);
  // The least picture width.
  bc->SetFloat(PROJ_IMAGE_WIDTH, 0);
  ASSERT_TRUE(ProjectorGetConeData(op, cone));
  // A width of 0 is raised to this floor, so the picture keeps a size above zero.
  EXPECT_EQ(cone.imageWidth, 0.001);
}

TEST_F(ConeTest, TargetSetsThePictureDistanceOnlyWhileNotFree) {
  BaseObject* op = Custom();
  Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 300);
  Bc(op)->SetFloat(PROJ_THROW_RATIO, 1.5);
  PlaceAimPoint(op, Vector(0, 0, 600));
  ProjectorConeData cone;
  ASSERT_TRUE(ProjectorGetConeData(op, cone));
  // The target at 600 sets the actual throw, while the nominal one stays at 1.5 x 300 = 450.
  EXPECT_NEAR(cone.throwDistance, 600, 1e-9);
  EXPECT_NEAR(cone.nominalThrow, 450, 1e-9);
  // The target stays where it is; the flag alone makes the throw return to the nominal distance.
  Bc(op)->SetBool(PROJ_FREE_TARGET, true);
  ASSERT_TRUE(ProjectorGetConeData(op, cone));
  EXPECT_NEAR(cone.throwDistance, 450, 1e-9);
}

TEST_F(ConeTest, NoConeWithoutLightOrLens) {
  ProjectorConeData cone;
  EXPECT_FALSE(ProjectorGetConeData(nullptr, cone));
  BaseObject* out = Database(cat.twoZooms, cat.lens["Z12"]);
  // A stored count of "0" means that no lens covers the throw ratio, and then there is no cone.
  Bc(out)->SetString(PROJ_LENS_COVERAGE, String("0"));
  EXPECT_FALSE(ProjectorGetConeData(out, cone));
  Bc(out)->SetBool(PROJ_LENS_FIXED, true);  // the user's own lens still lights
  EXPECT_TRUE(ProjectorGetConeData(out, cone));
  EXPECT_EQ(cone.lumens, 6000);

  BaseObject* muted = Custom();
  // Being muted by another projector's solo withholds the cone altogether instead of returning one
  // with 0 lumens.
  Bc(muted)->SetBool(BW_MUTED_BY_SOLO, true);
  EXPECT_FALSE(ProjectorGetConeData(muted, cone));
}

TEST_F(ConeTest, LensLightLossWhenThePreferenceIsOn) {
  BaseObject* op = Database(cat.reach, cat.lens["RZ"]);
  BaseContainer* bc = Bc(op);
  bc->SetFloat(PROJ_THROW_RATIO, 1.5);
  bc->SetBool(PROJ_STACK_ON, true);
  bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
  auto records = Node(op)->GetCachedDbRuntimeData(bc);
  ASSERT_TRUE(records && records->loaded);
  // Read before the preference is set, so this also shows that the catalogue's loss figures alone
  // change nothing.
  EXPECT_EQ(LensLightLossPercent(records.get(), 1.5), 0.0);  // off by default

  BaseContainer prefs;
  prefs.SetFloat(1170, 1.0);
  SetWorldPluginData(ID_PROJECTOR_PREFS, prefs);
  // The preference lives in the world's plugin data and not in the projector's container, so the
  // projector is recomputed after the change.
  Recompute(op);
  // 10 % at the wide end (1.2), 20 % at the tele end (2.0): 13.75 % at 1.5.
  EXPECT_NEAR(LensLightLossPercent(records.get(), 1.5), 13.75, 1e-12);
  UpdateStackInfoStrings(op);
  // The percentage is rounded for display only. The lumens use the exact 13.75 %: 12000 x 0.8625 =
  // 10350, where 13.8 % would give 10344.
  EXPECT_EQ(Text(op, 7011), "2 x 6000 lm = 12000 lm, less 13.8 % in the lens at TR 1.50 = 10350 lm on screen. "
                            "Black level adds up too.");
  ProjectorConeData cone;
  ASSERT_TRUE(ProjectorGetConeData(op, cone));
  // The cone carries the same reduced light as the text, so measurement and datasheet agree.
  EXPECT_NEAR(cone.lumens, 10350, 1e-9);
}

TEST_F(ConeTest, DatasheetTexts) {
  BaseObject* op = Database(cat.reach, cat.lens["RZ"]);
  UpdateProjectorInfoStrings(op);
  const std::pair<Int32, const char*> expected[] = {
      {6010, "Acme"},
      {6011, "Reach"},
      {6012, "RCH-1"},
      {6020, "DLP"},
      {6021, "N.C"},
      {6022, "1920 x 1080 -> 3840 x 2160 (XPR)"},
      {6023, "16:9"},
      {6024, "Yes"},
      {6025, "0.67\" diag / 0.47\""},
      {6026, "60 Hz"},
      {6027, "10000:1"},
      {6030, "6000 / 5500 lm"},
      {6031, "4500 / 4200 lm"},
      {6040, "0.500 x 0.200 x 0.600 m"},
      {6041, "25.0 kg"},
      {6042, "N.C"},
      {6043, "N.C"},
      {6044, "600 / 450 / 900 W"},
      {6045, "0\xC2\xB0 / 360\xC2\xB0"},
      {6046, "2"},
      {6050, "RZ-R"},
      {6051, "RZ"},
      {6052, "Zoom"},
      {6053, "F1.8 - F2.4"},
  };
  for (const auto& [id, text] : expected) EXPECT_EQ(Text(op, id), text) << id;
  const auto* sheet = static_cast<const InfoSheetData*>(Bc(op)->GetCustomDataType(PROJ_INFO_SHEET, ID_INFO_SHEET_DATA));
  ASSERT_NE(sheet, nullptr);
  // The sheet record holds the projector's id and a frame code.
  EXPECT_EQ(sheet->projectorId, cat.reach);
  EXPECT_EQ(sheet->frameId, 0);

  // 1920 x 1200 without a published ratio reads 16:10; no lens, no lens texts.
  BaseObject* wide = Database(cat.noLens, 0);
  UpdateProjectorInfoStrings(wide);
  // 1920 / 1200 = 1.6, which is written as 16:10 and not as 8:5.
  EXPECT_EQ(Text(wide, 6023), "16:10");
  for (Int32 id : {6050, 6051, 6052, 6053}) EXPECT_EQ(Text(wide, id), "N.C") << id;
  EXPECT_EQ(Text(wide, 6024), "No");

  // A figure the catalogue does not give reads as every missing value does, never as the
  // stored -1; a group with none of its figures is one mark.
  BaseObject* gaps = Database(cat.gaps, 0);
  UpdateProjectorInfoStrings(gaps);
  const std::pair<Int32, const char*> gapTexts[] = {
      {6025, "0.67\" diag / N.C"},
      {6030, "7000 / N.C lm"},
      {6031, "N.C"},
      {6044, "1320 / N.C / 920 W"},
      {6041, "N.C"},
  };
  for (const auto& [id, text] : gapTexts) EXPECT_EQ(Text(gaps, id), text) << id;

  // A custom projector: every text the mark, the sheet still written with its frame code.
  BaseObject* custom = Custom();
  Bc(custom)->SetInt32(PROJ_FRAME_CHOICE, 1);
  UpdateProjectorInfoStrings(custom);
  for (Int32 id : {6010, 6022, 6045, 6053}) EXPECT_EQ(Text(custom, id), "N.C") << id;
  sheet = static_cast<const InfoSheetData*>(Bc(custom)->GetCustomDataType(PROJ_INFO_SHEET, ID_INFO_SHEET_DATA));
  ASSERT_NE(sheet, nullptr);
  // With no catalogue projector behind it, a frame choice of 1 is stored as -1; the catalogue
  // projector above got 0.
  EXPECT_EQ(sheet->frameId, -1);
}

TEST_F(ConeTest, GadgetRecordsSurviveAFileRoundTrip) {
  BaseObject* op = Database(cat.twoZooms, cat.lens["Z12"]);
  // The recompute fills the gadget records, so there is something to write to the file.
  Recompute(op);
  HyperFile out;
  out.OpenMemoryWrite();
  ASSERT_TRUE(out.WriteContainer(*Bc(op)));
  HyperFile in;
  // The second file reads the bytes the first one wrote. `out` is declared first and so outlives
  // `in`.
  in.OpenMemoryRead(out.GetMemory());
  BaseContainer back;
  ASSERT_TRUE(in.ReadContainer(&back));
  // A file keeps what the optics cannot compute again: the sheet's ids, the block's mode
  // and results, the scale's ratio.
  EXPECT_TRUE(back.GetData(PROJ_INFO_SHEET) == Bc(op)->GetData(PROJ_INFO_SHEET));
  const auto* block = static_cast<const CalcBlockData*>(back.GetCustomDataType(PROJ_CALC_BLOCK, ID_CALC_BLOCK_DATA));
  const auto* held = static_cast<const CalcBlockData*>(Bc(op)->GetCustomDataType(PROJ_CALC_BLOCK, ID_CALC_BLOCK_DATA));
  ASSERT_NE(block, nullptr);
  ASSERT_NE(held, nullptr);
  // The block and the scale are compared field by field, not whole, because a file keeps only part
  // of each.
  EXPECT_EQ(block->mode, held->mode);
  EXPECT_EQ(block->sceneWidth, held->sceneWidth);
  EXPECT_EQ(block->sceneIlluminance, held->sceneIlluminance);
  const auto* scale = static_cast<const TrScaleData*>(back.GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA));
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->throwRatio,
            static_cast<const TrScaleData*>(Bc(op)->GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA))->throwRatio);
  // The next recompute makes the records whole again.
  const GeData before = Bc(op)->GetData(PROJ_TR_SCALE);
  Bc(op)->SetData(PROJ_TR_SCALE, back.GetData(PROJ_TR_SCALE));
  Recompute(op);
  EXPECT_TRUE(Bc(op)->GetData(PROJ_TR_SCALE) == before);
  // The lens count is checked by itself: the model has two zooms, and the recompute must find both
  // again.
  EXPECT_EQ(static_cast<const TrScaleData*>(Bc(op)->GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA))->lensCount, 2);
}

} // namespace
