// The typed settings: what a damaged container reads as, the floors every drawing divides
// by, and the writer's round trip.
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>

namespace {

using namespace cinema;

// NaN compares unequal to everything, itself included, so a field that let one through would fail
// an EXPECT_EQ against any expected number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ReadSettings replaces NaN and both infinities by the default of the field concerned. The
// expected numbers are spelled out here, so a changed default has to be changed in this test as
// well.
TEST(ProjectorSettings, NumbersThatAreNoNumbersReadAsTheirDefaults) {
  BaseContainer bc;
  bc.SetFloat(PROJ_IMAGE_WIDTH, kNaN);
  bc.SetFloat(PROJ_THROW_RATIO, kInf);
  bc.SetFloat(PROJ_SHIFT_X, -kInf);
  bc.SetFloat(PROJ_BANKING, kNaN);
  bc.SetFloat(PROJ_LUMENS, kNaN);
  const ProjectorSettings s = ReadSettings(bc);
  EXPECT_EQ(s.imageWidth, 500.0);
  EXPECT_EQ(s.throwRatio, 0.8);
  EXPECT_EQ(s.shiftX, 0.0);
  EXPECT_EQ(s.banking, 0.0);
  EXPECT_EQ(s.lumens, 5000.0);
}

// The raw fields keep what was stored, while the Floored methods raise it to a usable minimum.
// Code that divides by one of these quantities relies on the floored form.
TEST(ProjectorSettings, FloorsHoldWhereTheStoredValueIsTooSmall) {
  struct Row {
    double width, ratio, pixel, lux;
    double floorWidth, floorRatio, floorPixel, floorLux;
  };
  // The first row lies above every floor and must pass through unchanged. The zero row and the
  // negative row must both land exactly on the floors.
  const Row rows[] = {
      {500.0, 0.8, 1.2, 300.0, 500.0, 0.8, 1.2, 300.0},
      {0.0, 0.0, 0.0, 0.0, kMinImageWidth, kMinThrowRatio, kMinPixelSize, kMinIlluminance},
      {-20.0, -1.0, -3.0, -5.0, kMinImageWidth, kMinThrowRatio, kMinPixelSize, kMinIlluminance},
  };
  for (const Row& r : rows) {
    BaseContainer bc;
    bc.SetFloat(PROJ_IMAGE_WIDTH, r.width);
    bc.SetFloat(PROJ_THROW_RATIO, r.ratio);
    bc.SetFloat(PROJ_PIXEL_SIZE, r.pixel);
    bc.SetFloat(PROJ_ILLUMINANCE, r.lux);
    const ProjectorSettings s = ReadSettings(bc);
    EXPECT_EQ(s.imageWidth, r.width) << "the stored value stays readable";
    EXPECT_EQ(s.FlooredWidth(), r.floorWidth) << r.width;
    EXPECT_EQ(s.FlooredRatio(), r.floorRatio) << r.ratio;
    EXPECT_EQ(s.FlooredPixelSize(), r.floorPixel) << r.pixel;
    EXPECT_EQ(s.FlooredIlluminance(), r.floorLux) << r.lux;
    // The throw is built from the two floored factors: 500 x 0.8 gives 400 cm in the first row,
    // and the zero row gives the product of the two minimums instead of 0.
    EXPECT_EQ(s.ThrowCm(), r.floorWidth * r.floorRatio);
    // These readers take the container without building the whole struct and must agree with it
    // for the same stored values.
    EXPECT_EQ(ReadFlooredWidth(bc), r.floorWidth);
    EXPECT_EQ(ReadFlooredRatio(bc), r.floorRatio);
  }
  // With no container at all the answer is the floor, not the default of 500 that a damaged number
  // reads as.
  EXPECT_EQ(ReadFlooredWidth(nullptr), kMinImageWidth);
  EXPECT_EQ(ReadFlooredRatio(nullptr), kMinThrowRatio);
}

// Only 1 to 4 name a driving input. The values next to that range, 0 and 5, and the negative one
// fall back to the width.
TEST(ProjectorSettings, DrivingInputOutOfRangeDrivesByTheWidth) {
  const std::pair<Int32, DrivingInput> rows[] = {
      {1, DrivingInput::Width},     {2, DrivingInput::Distance}, {3, DrivingInput::PixelSize},
      {4, DrivingInput::Illuminance}, {0, DrivingInput::Width},  {5, DrivingInput::Width},
      {-7, DrivingInput::Width},
  };
  for (const auto& [stored, input] : rows) {
    BaseContainer bc;
    bc.SetInt32(PROJ_DRIVING_INPUT, stored);
    EXPECT_EQ(ReadSettings(bc).drivingInput, input) << stored;
    // The struct and the single reader each have to apply the fallback, or two callers could
    // disagree about what drives the same projector.
    EXPECT_EQ(ReadDrivingInput(bc), input) << stored;
  }
  EXPECT_EQ(DrivenParameter(DrivingInput::Width), PROJ_IMAGE_WIDTH);
  EXPECT_EQ(DrivenParameter(DrivingInput::Distance), PROJ_THROW_DISTANCE);
  EXPECT_EQ(DrivenParameter(DrivingInput::PixelSize), PROJ_PIXEL_SIZE);
  EXPECT_EQ(DrivenParameter(DrivingInput::Illuminance), PROJ_ILLUMINANCE);
}

TEST(ProjectorSettings, FrameChoiceFoldsInTheOlderCustomFrameSwitch) {
  struct Row {
    Int32 choice;
    bool oldSwitch;
    Int32 read;
    bool custom;
    Int32 accessory;
  };
  // The old switch counts only where no choice was made: none with the switch on reads as the
  // custom frame, but accessory 42 with the switch on stays accessory 42. The last row is the
  // lower edge of the accessory range, which yields accessory 0, the same answer as for no
  // accessory.
  const Row rows[] = {
      {FRAME_CHOICE_NONE, false, FRAME_CHOICE_NONE, false, 0},
      {FRAME_CHOICE_NONE, true, FRAME_CHOICE_CUSTOM, true, 0},
      {FRAME_CHOICE_CUSTOM, false, FRAME_CHOICE_CUSTOM, true, 0},
      {FRAME_CHOICE_ACCESSORY + 42, true, FRAME_CHOICE_ACCESSORY + 42, false, 42},
      {FRAME_CHOICE_ACCESSORY, false, FRAME_CHOICE_ACCESSORY, false, 0},
  };
  for (const Row& r : rows) {
    BaseContainer bc;
    bc.SetInt32(PROJ_FRAME_CHOICE, r.choice);
    bc.SetBool(PROJ_CUSTOM_FRAME, r.oldSwitch);
    EXPECT_EQ(ReadFrameChoice(bc), r.read) << r.choice;
    EXPECT_EQ(UsesCustomFrame(bc), r.custom) << r.choice;
    EXPECT_EQ(FrameAccessoryOf(ReadFrameChoice(bc)), r.accessory) << r.choice;
  }
}

TEST(ProjectorSettings, WhatTheWriterWritesReadsBack) {
  BaseContainer bc;
  ProjectorSettingsWriter out(bc);
  // The first argument is the remembered width and the second the image width. Two different
  // numbers make a swap of the two visible in the checks below.
  out.Width(640.0, 600.0);
  out.ThrowRatio(1.25);
  out.ThrowDistance(750.0);
  out.PixelSize(3.1);
  out.Illuminance(420.0);
  out.Shift(0.1, -0.2);
  out.Banking(0.5);
  out.LensId(17);
  out.Driving(DrivingInput::Illuminance);
  const ProjectorSettings s = ReadSettings(bc);
  EXPECT_EQ(s.rememberedWidth, 640.0);
  EXPECT_EQ(s.imageWidth, 600.0);
  EXPECT_EQ(s.throwRatio, 1.25);
  EXPECT_EQ(s.throwDistance, 750.0);
  EXPECT_EQ(s.pixelSize, 3.1);
  EXPECT_EQ(s.illuminance, 420.0);
  EXPECT_EQ(s.shiftX, 0.1);
  EXPECT_EQ(s.shiftY, -0.2);
  EXPECT_EQ(s.banking, 0.5);
  EXPECT_EQ(s.lensId, 17);
  EXPECT_EQ(s.drivingInput, DrivingInput::Illuminance);
}

} // namespace

namespace {

using namespace cinema;

// The one walk over the container answers what the container's own getters answer, for
// containers with duplicates, entries of other kinds and numbers that are not finite.
TEST(ProjectorSettings, OneWalkReadsWhatTheGettersRead) {
  // The list mixes integer, float and switch parameters, so values regularly arrive under an id of
  // another kind. None of the checks below reads 4321.
  const Int32 ids[] = {PROJ_SOURCE_MODE, PROJ_MODEL_ID,    PROJ_LENS_ID,     PROJ_DRIVING_INPUT, PROJ_IMAGE_WIDTH,
                       PROJ_THROW_RATIO, PROJ_SHIFT_X,     PROJ_FREE_TARGET, PROJ_LENS_FIXED,    PROJ_RES_X,
                       PROJ_LUMENS,      PROJ_SHOW_BEAM,   PROJ_OUT_RES_Y,   PROJ_RIG_HOLDS_PICTURE, 4321};
  // The seed is fixed and the standard prescribes this generator's sequence, so a failing round
  // fails again on the next run.
  std::mt19937 random(24);
  for (int round = 0; round < 200; ++round) {
    BaseContainer bc;
    const int entries = int(random() % 24);
    for (int e = 0; e < entries; ++e) {
      const Int32 id = ids[random() % std::size(ids)];
      GeData value;
      switch (random() % 6) {
        // The cast comes before the subtraction, or the unsigned remainder would wrap. The result
        // runs from -2 to 4, so the driving input also gets values outside 1 to 4.
        case 0: value = GeData(Int32(int(random() % 7) - 2)); break;
        case 1: value = GeData(Float(int(random() % 2000) - 500) / 4.0); break;
        case 2: value = GeData(kNaN); break;
        case 3: value = GeData(Bool(random() % 2)); break;
        case 4: value = GeData(String("text")); break;
        default: value = GeData(Vector(1, 2, 3)); break;
      }
      // InsData appends even where the id is already present, which creates the duplicates.
      // SetData overwrites the existing entry.
      if (random() % 2) bc.InsData(id, value);
      else bc.SetData(id, value);
    }
    const ProjectorSettings s = ReadSettings(bc);
    EXPECT_EQ(s.sourceMode, bc.GetInt32(PROJ_SOURCE_MODE));
    EXPECT_EQ(s.modelId, bc.GetInt32(PROJ_MODEL_ID));
    EXPECT_EQ(s.lensId, bc.GetInt32(PROJ_LENS_ID));
    EXPECT_EQ(s.drivingInput, ReadDrivingInput(bc));
    EXPECT_EQ(s.imageWidth, ProjectorFloat(bc, PROJ_IMAGE_WIDTH));
    EXPECT_EQ(s.throwRatio, ProjectorFloat(bc, PROJ_THROW_RATIO));
    EXPECT_EQ(s.shiftX, ProjectorFloat(bc, PROJ_SHIFT_X));
    EXPECT_EQ(s.lumens, ProjectorFloat(bc, PROJ_LUMENS));
    EXPECT_EQ(s.freeTarget, bc.GetBool(PROJ_FREE_TARGET));
    EXPECT_EQ(s.lensFixed, bc.GetBool(PROJ_LENS_FIXED));
    EXPECT_EQ(s.showBeam, bc.GetBool(PROJ_SHOW_BEAM));
    // This switch is on when the container lacks it, so the getter needs the explicit default; the
    // other switches read as off.
    EXPECT_EQ(s.rigHoldsPicture, bc.GetBool(PROJ_RIG_HOLDS_PICTURE, true));
    EXPECT_EQ(s.resX, bc.GetInt32(PROJ_RES_X));
    EXPECT_EQ(s.outResY, bc.GetInt32(PROJ_OUT_RES_Y));
    // Stops at the first bad round and names it, so that one cause does not repeat through the
    // remaining rounds.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

} // namespace
