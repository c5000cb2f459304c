// The typed settings and single stored values: what a damaged container reads as, the floors
// every drawing divides by, and the writer's round trip.
#include "optics/optics_result.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace {

using namespace cinema;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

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

TEST(ProjectorValues, NumbersThatAreNoNumbersReadAsTheDefault) {
  BaseContainer bc;
  bc.SetFloat(PROJ_IMAGE_WIDTH, kNaN);
  bc.SetFloat(PROJ_THROW_RATIO, kInf);
  bc.SetFloat(PROJ_SHIFT_X, -kInf);
  bc.SetFloat(PROJ_LUMENS, 7000);
  bc.SetVector(PROJ_COLOUR, Vector(0.5, kNaN, 0.5));
  EXPECT_EQ(ProjectorFloat(bc, PROJ_IMAGE_WIDTH), 500.0) << "the projector's own default";
  EXPECT_EQ(ProjectorFloat(&bc, PROJ_THROW_RATIO), 0.8);
  EXPECT_EQ(ProjectorFloat(bc, PROJ_SHIFT_X), 0.0);
  EXPECT_EQ(ProjectorFloat(bc, PROJ_LUMENS), 7000.0) << "a finite value is read as stored";
  EXPECT_EQ(ProjectorFloat(bc, PROJ_THROW_RATIO, 2.0), 2.0) << "or the caller's default";
  EXPECT_EQ(ProjectorFloat(bc, PROJ_THROW_DISTANCE, 3.0), 3.0) << "also for an absent entry";
  EXPECT_EQ(ProjectorFloat(bc, PROJ_THROW_DISTANCE), 0.0) << "absent without a default reads 0";
  EXPECT_EQ(ProjectorFloat(nullptr, PROJ_THROW_RATIO, 2.0), 2.0);
  EXPECT_EQ(ProjectorVector(bc, PROJ_COLOUR), Vector(1, 1, 1)) << "a vector is taken whole or not at all";
  EXPECT_EQ(ProjectorVector(bc, PROJ_COLOUR, Vector(0, 0, 1)), Vector(0, 0, 1));

  EXPECT_EQ(BoundedPosition(Vector(1e154, -1e300, kNaN)), Vector(kSceneCoordinateLimit, -kSceneCoordinateLimit, 0));
  EXPECT_EQ(BoundedPosition(Vector(1, -2, 3)), Vector(1, -2, 3));
  EXPECT_EQ(BoundedLength(-kInf), 0.0);
}

// A placement held within the scene's range: the offset as a position, an axis beyond the
// range at unit length in its own direction, an axis that is no number the world's; what
// the hold did is answered, the worse fact when there are two.
TEST(ProjectorValues, PlacementsAreHeldWithinTheScene) {
  const double limit = kSceneCoordinateLimit;
  const Matrix upright(Vector(-440, 240, 768), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  struct Case {
    const char* what;
    Matrix stored, held;
    HeldValue said;
  };
  const Case cases[] = {
      {"within the scene", upright, upright, HeldValue::Kept},
      {"scaled but within the scene", Matrix(Vector(1, 2, 3), Vector(1e12, 0, 0), Vector(0, -5, 0), Vector(0, 0, 2)),
       Matrix(Vector(1, 2, 3), Vector(1e12, 0, 0), Vector(0, -5, 0), Vector(0, 0, 2)), HeldValue::Kept},
      {"far out", Matrix(Vector(1e308, -1e308, 1e308), upright.v1, upright.v2, upright.v3),
       Matrix(Vector(limit, -limit, limit), upright.v1, upright.v2, upright.v3), HeldValue::Held},
      {"an axis 1e308 long", Matrix(upright.off, Vector(1e308, 0, 0), upright.v2, upright.v3), upright, HeldValue::Held},
      {"an axis turned and huge", Matrix(upright.off, Vector(-3e300, 4e300, 0), upright.v2, upright.v3),
       Matrix(upright.off, Vector(-0.6, 0.8, 0), upright.v2, upright.v3), HeldValue::Held},
      {"an axis of infinities", Matrix(upright.off, upright.v1, Vector(kInf, 7, -kInf), upright.v3),
       Matrix(upright.off, upright.v1, Vector(std::sqrt(0.5), 0, -std::sqrt(0.5)), upright.v3), HeldValue::Held},
      {"an axis no number, the offset far", Matrix(Vector(1e300, 0, 0), upright.v1, upright.v2, Vector(0, kNaN, 1)),
       Matrix(Vector(limit, 0, 0), upright.v1, upright.v2, upright.v3), HeldValue::NotANumber},
      {"an offset no number", Matrix(Vector(kNaN, 240, 768), upright.v1, upright.v2, upright.v3),
       Matrix(Vector(0, 240, 768), upright.v1, upright.v2, upright.v3), HeldValue::NotANumber},
      // Held at the edge it runs towards, as the console's "held within it" says.
      {"an infinite offset", Matrix(Vector(kInf, 240, -kInf), upright.v1, upright.v2, upright.v3),
       Matrix(Vector(limit, 240, -limit), upright.v1, upright.v2, upright.v3), HeldValue::Held},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix m = c.stored;
    EXPECT_EQ(HoldPlacement(m), c.said);
    for (const auto& [got, want] : {std::pair{m.off, c.held.off}, std::pair{m.v1, c.held.v1},
                                    std::pair{m.v2, c.held.v2}, std::pair{m.v3, c.held.v3}})
      EXPECT_LE((got - want).GetLength(), 1e-12) << got.x << " " << got.y << " " << got.z;
  }
}

// A projector's frame in the world as its light reads it: where its chain of parents puts
// it, held within the scene's range level by level, its axes of unit length and square to
// each other whatever scale or shear the parents give; a mirror stays a mirror.
TEST(ProjectorValues, TheWorldFrameHoldsThePlacementAndDropsTheParentsScale) {
  const double limit = kSceneCoordinateLimit;
  const Vector local(-440, 240, 768);
  struct Case {
    const char* what;
    Matrix parent;   // the null above the projector
    Matrix ml;       // the projector's own placement
    Matrix frame;    // the world frame wanted
    HeldValue said;
  };
  const Matrix upright(local, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  // 30 degrees about Y: (cos, 0, -sin), (0, 1, 0), (sin, 0, cos).
  const double c = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
  const Matrix turned(local, Vector(c, 0, -sn), Vector(0, 1, 0), Vector(sn, 0, c));
  const Case cases[] = {
      {"at the top of the scene", Matrix(), upright, upright, HeldValue::Kept},
      // Scaled x2: the offset doubles, (-880, 480, 1536); the axes stay unit.
      {"below a null scaled x2", Matrix(Vector(), Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), upright,
       Matrix(Vector(-880, 480, 1536), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), HeldValue::Kept},
      // Scaled (3, 1, 0.5) and the projector turned: world X = (3c, 0, -0.5 sn), Z = (3 sn, 0,
      // 0.5 c); the beam keeps Z's direction, X is made square to it.
      {"below a null scaled unevenly, turned", Matrix(Vector(), Vector(3, 0, 0), Vector(0, 1, 0), Vector(0, 0, 0.5)),
       turned,
       [&] {
         const Vector z = Vector(3 * sn, 0, 0.5 * c).GetNormalized();
         const Vector x = Vector(z.z, 0, -z.x);  // square to z in the XZ plane, towards +X
         return Matrix(Vector(3 * local.x, local.y, 0.5 * local.z), x, Vector(0, 1, 0), z);
       }(),
       HeldValue::Kept},
      {"below a mirroring null", Matrix(Vector(), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), upright,
       Matrix(Vector(440, 240, 768), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), HeldValue::Kept},
      // The null is held at the range's edge, the projector stands beside it there.
      {"below a null at 1e13", Matrix(Vector(1e13, 0, -1e13), upright.v1, upright.v2, upright.v3), upright,
       Matrix(Vector(limit - 440, 240, -limit + 768), upright.v1, upright.v2, upright.v3), HeldValue::Held},
      // Axes 1e11 long are within the range, the offset 768e11 = 7.68e13 is not.
      {"below a null whose axes are 1e11 long",
       Matrix(Vector(), Vector(1e11, 0, 0), Vector(0, 1e11, 0), Vector(0, 0, 1e11)), upright,
       Matrix(Vector(-limit, limit, limit), upright.v1, upright.v2, upright.v3), HeldValue::Held},
      // The null's axis is held at unit length before it multiplies: the projector stands
      // where an unscaled null would put it.
      {"below a null whose X axis is 1e308 long", Matrix(Vector(), Vector(1e308, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)),
       upright, upright, HeldValue::Held},
      {"below a null no number", Matrix(Vector(kNaN, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), upright,
       Matrix(Vector(-440, 240, 768), upright.v1, upright.v2, upright.v3), HeldValue::NotANumber},
      // A null scaled to nothing would put the projector on the null's own point, its
      // lens on whatever lies there: its axes are held at unit length, and the projector
      // stands at its own offset from the null.
      {"below a null scaled 0", Matrix(Vector(100, 0, 0), Vector(), Vector(), Vector()), upright,
       Matrix(Vector(-340, 240, 768), upright.v1, upright.v2, upright.v3), HeldValue::Collapsed},
      // Flattened along Y only: Y reads square to the others at their length, (0, 2, 0).
      {"below a null flattened along Y", Matrix(Vector(), Vector(2, 0, 0), Vector(), Vector(0, 0, 2)), upright,
       Matrix(Vector(-880, 480, 1536), upright.v1, upright.v2, upright.v3), HeldValue::Collapsed},
      // A thin but honest scale stays: 1e-3 along Y.
      {"below a null scaled 1e-3 along Y", Matrix(Vector(), Vector(1, 0, 0), Vector(0, 1e-3, 0), Vector(0, 0, 1)),
       upright, Matrix(Vector(-440, 0.24, 768), upright.v1, upright.v2, upright.v3), HeldValue::Kept},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BaseObject* null = BaseObject::Alloc(Onull);
    BaseObject* projector = BaseObject::Alloc(Onull);
    ASSERT_TRUE(null && projector);
    null->SetMl(k.parent);
    projector->SetMl(k.ml);
    projector->InsertUnder(null);
    HeldValue said = HeldValue::Kept;
    const Matrix frame = ProjectorWorldFrame(projector, &said);
    EXPECT_EQ(said, k.said);
    for (const auto& [got, want] : {std::pair{frame.off, k.frame.off}, std::pair{frame.v1, k.frame.v1},
                                    std::pair{frame.v2, k.frame.v2}, std::pair{frame.v3, k.frame.v3}})
      EXPECT_LE((got - want).GetLength(), 1e-12 * (1 + want.GetLength())) << got.x << " " << got.y << " " << got.z;
    BaseObject::Free(null);
  }
}

// A custom projector's chip: each side 1 to 1,000,000 pixels at any shape, as a preset
// may hold it; a side beyond the limit brings both down by one factor, a side of no
// pixels reads as one; what holding did is answered.
TEST(ProjectorValues, ResolutionsAreReadWithinWhatAPresetMayHold) {
  struct Case {
    Int32 w, h, heldW, heldH;
    ResolutionHeld said;
  };
  const Int32 most = 2147483647;
  const Case cases[] = {
      {1920, 1080, 1920, 1080, ResolutionHeld::Kept},
      {5000, 1000, 5000, 1000, ResolutionHeld::Kept},      // 5:1 stays 5:1
      {32768, 16384, 32768, 16384, ResolutionHeld::Kept},  // no square of it
      {1000000, 1, 1000000, 1, ResolutionHeld::Kept},      // at the limit, at any shape
      {1000000, 1000000, 1000000, 1000000, ResolutionHeld::Kept},
      {1, 1, 1, 1, ResolutionHeld::Kept},
      {1000001, 500000, 1000000, 500000, ResolutionHeld::Held},  // 500000 / 1.000001 = 499999.5000005
      {4000000, 2000000, 1000000, 500000, ResolutionHeld::Held},  // both sides beyond the limit
      {2000000, 3000000, 666667, 1000000, ResolutionHeld::Held},  // both beyond, the taller side leading
      {most, most, 1000000, 1000000, ResolutionHeld::Held},
      {most, 1, 1000000, 1, ResolutionHeld::Held},  // the shorter side keeps a pixel
      {1, most, 1, 1000000, ResolutionHeld::Held},
      {0, 0, 1, 1, ResolutionHeld::NoPicture},
      {-5, 1080, 1, 1080, ResolutionHeld::NoPicture},
      {1920, 0, 1920, 1, ResolutionHeld::NoPicture},
      {0, most, 1, 1000000, ResolutionHeld::NoPicture},
  };
  for (const Case& c : cases) {
    Int32 w = c.w, h = c.h;
    EXPECT_EQ(HoldResolution(w, h), c.said) << c.w << " x " << c.h;
    EXPECT_EQ(w, c.heldW) << c.w << " x " << c.h;
    EXPECT_EQ(h, c.heldH) << c.w << " x " << c.h;
    // Read from a container, the same; the container keeps what it holds.
    BaseContainer bc;
    bc.SetInt32(PROJ_RES_X, c.w);
    bc.SetInt32(PROJ_RES_Y, c.h);
    Int32 rw = 0, rh = 0;
    ResolutionHeld said = ResolutionHeld::Kept;
    ReadResolution(&bc, rw, rh, &said);
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(rw, c.heldW);
    EXPECT_EQ(rh, c.heldH);
    EXPECT_EQ(bc.GetInt32(PROJ_RES_X), c.w);
    EXPECT_EQ(bc.GetInt32(PROJ_RES_Y), c.h);
  }
  EXPECT_EQ(HeldResolutionText(1920, 1080).ToStdString(), "");
  EXPECT_EQ(HeldResolutionText(0, 0).ToStdString(), "its resolution 0 x 0 has no pixels; read as 1 x 1");
  EXPECT_EQ(HeldResolutionText(4000000, 2000000).ToStdString(),
            "its resolution 4000000 x 2000000 lies beyond what a projector has; read as 1000000 x 500000, the stored "
            "value kept");
}

// A custom projector's brightness of 0 lm or below gives no light, and is said; a
// catalogue projector's is not its light, and a brightness that gives light says nothing.
TEST(ProjectorSettings, ABrightnessThatGivesNoLightIsSaid) {
  struct Case {
    Int32 source;
    double lumens;
    bool dark;
    std::string said;
  };
  const Case cases[] = {
      {1, 5000.0, false, ""},
      {1, 0.5, false, ""},
      {1, 0.0, true, "its brightness 0 lm gives no light"},
      {1, -0.0, true, "its brightness 0 lm gives no light"},
      {1, -5000.0, true, "its brightness -5000 lm lies below 0; read as 0 lm, it gives no light"},
      {1, -0.25, true, "its brightness -0.25 lm lies below 0; read as 0 lm, it gives no light"},
      {0, -5000.0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.lumens));
    BaseContainer bc;
    bc.SetInt32(PROJ_SOURCE_MODE, c.source);
    bc.SetFloat(PROJ_LUMENS, c.lumens);
    EXPECT_EQ(CustomBrightnessGivesNoLight(&bc), c.dark);
    EXPECT_EQ(NoLightBrightnessText(&bc).ToStdString(), c.said);
  }
  EXPECT_FALSE(CustomBrightnessGivesNoLight(nullptr));
}

TEST(ProjectorSettings, FloorsHoldWhereTheStoredValueIsTooSmall) {
  struct Row {
    double width, ratio, pixel, lux;
    double floorWidth, floorRatio, floorPixel, floorLux;
  };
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
    const OpticsResult picture = PublishedOptics(s, nullptr);
    EXPECT_EQ(picture.FlooredWidth(), r.floorWidth) << r.width;
    EXPECT_EQ(picture.FlooredRatio(), r.floorRatio) << r.ratio;
    EXPECT_EQ(s.FlooredPixelSize(), r.floorPixel) << r.pixel;
    EXPECT_EQ(s.FlooredIlluminance(), r.floorLux) << r.lux;
    EXPECT_EQ(picture.ThrowCm(), r.floorWidth * r.floorRatio);
    EXPECT_EQ(ReadFlooredWidth(bc), r.floorWidth);
    EXPECT_EQ(ReadFlooredRatio(bc), r.floorRatio);
  }
  EXPECT_EQ(ReadFlooredWidth(nullptr), kMinImageWidth);
  EXPECT_EQ(ReadFlooredRatio(nullptr), kMinThrowRatio);
}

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
  const Int32 ids[] = {PROJ_SOURCE_MODE, PROJ_MODEL_ID,    PROJ_LENS_ID,     PROJ_DRIVING_INPUT, PROJ_IMAGE_WIDTH,
                       PROJ_THROW_RATIO, PROJ_SHIFT_X,     PROJ_FREE_TARGET, PROJ_LENS_FIXED,    PROJ_RES_X,
                       PROJ_LUMENS,      PROJ_SHOW_BEAM,   PROJ_OUT_RES_Y,   PROJ_RIG_HOLDS_PICTURE, 4321};
  std::mt19937 random(24);
  for (int round = 0; round < 200; ++round) {
    BaseContainer bc;
    const int entries = int(random() % 24);
    for (int e = 0; e < entries; ++e) {
      const Int32 id = ids[random() % std::size(ids)];
      GeData value;
      switch (random() % 6) {
        case 0: value = GeData(Int32(int(random() % 7) - 2)); break;
        case 1: value = GeData(Float(int(random() % 2000) - 500) / 4.0); break;
        case 2: value = GeData(kNaN); break;
        case 3: value = GeData(Bool(random() % 2)); break;
        case 4: value = GeData(String("text")); break;
        default: value = GeData(Vector(1, 2, 3)); break;
      }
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
    EXPECT_EQ(s.rigHoldsPicture, bc.GetBool(PROJ_RIG_HOLDS_PICTURE, true));
    EXPECT_EQ(s.resX, bc.GetInt32(PROJ_RES_X));
    EXPECT_EQ(s.outResY, bc.GetInt32(PROJ_OUT_RES_Y));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

// Each setting reads its own id and no other: a container holding one setting among
// entries that are none changes that member alone.
TEST(ProjectorSettings, EachSettingReadsItsOwnId) {
  struct Row {
    Int32 id;
    GeData value;
    double read;
    double (*member)(const ProjectorSettings&);
  };
  const Row rows[] = {
      {PROJ_SOURCE_MODE, GeData(Int32(7)), 7.0, [](const ProjectorSettings& s) { return double(s.sourceMode); }},
      {PROJ_BRAND_ID, GeData(Int32(7)), 7.0, [](const ProjectorSettings& s) { return double(s.brandId); }},
      {PROJ_MODEL_ID, GeData(Int32(7)), 7.0, [](const ProjectorSettings& s) { return double(s.modelId); }},
      {PROJ_LENS_ID, GeData(Int32(7)), 7.0, [](const ProjectorSettings& s) { return double(s.lensId); }},
      {PROJ_DRIVING_INPUT, GeData(Int32(3)), 3.0, [](const ProjectorSettings& s) { return double(s.drivingInput); }},
      {PROJ_IMAGE_WIDTH, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.imageWidth); }},
      {PROJ_THROW_DISTANCE, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.throwDistance); }},
      {PROJ_PIXEL_SIZE, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.pixelSize); }},
      {PROJ_ILLUMINANCE, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.illuminance); }},
      {PROJ_THROW_RATIO, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.throwRatio); }},
      {PROJ_SHIFT_X, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.shiftX); }},
      {PROJ_SHIFT_Y, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.shiftY); }},
      {PROJ_DB_OFFSET_X, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.dbOffsetX); }},
      {PROJ_DB_OFFSET_Y, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.dbOffsetY); }},
      {PROJ_BANKING, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.banking); }},
      {PROJ_MEASURED_DISTANCE, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.measuredDistance); }},
      {PROJ_REMEMBERED_WIDTH, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.rememberedWidth); }},
      {PROJ_USE_THROW_FORMULAS, GeData(false), 0.0, [](const ProjectorSettings& s) { return double(s.useThrowFormulas); }},
      {PROJ_FREE_TARGET, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.freeTarget); }},
      {PROJ_LENS_FIXED, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.lensFixed); }},
      {PROJ_PIXEL_SHIFT, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.pixelShift); }},
      {PROJ_IMAGE_HEIGHT, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.imageHeight); }},
      {PROJ_DISTANCE_MIN, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.distanceMin); }},
      {PROJ_DISTANCE_MAX, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.distanceMax); }},
      {PROJ_OUT_RES_X, GeData(Int32(7)), 7.0, [](const ProjectorSettings& s) { return double(s.outResX); }},
      {PROJ_OUT_RES_Y, GeData(Int32(7)), 7.0, [](const ProjectorSettings& s) { return double(s.outResY); }},
      {PROJ_RES_X, GeData(Int32(7)), 7.0, [](const ProjectorSettings& s) { return double(s.resX); }},
      {PROJ_RES_Y, GeData(Int32(7)), 7.0, [](const ProjectorSettings& s) { return double(s.resY); }},
      {PROJ_LUMENS, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.lumens); }},
      {PROJ_TR_MIN, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.trMin); }},
      {PROJ_TR_MAX, GeData(Float(12.5)), 12.5, [](const ProjectorSettings& s) { return double(s.trMax); }},
      {BW_SWITCH_ACTIVE, GeData(false), 0.0, [](const ProjectorSettings& s) { return double(s.active); }},
      {PROJ_SHOW_BEAM, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.showBeam); }},
      {PROJ_SHOW_HANDLE_ICONS, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.showHandleIcons); }},
      {PROJ_IMAGE_CIRCLE, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.imageCircle); }},
      {PROJ_OVERLAY_DECORATION, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.overlayDecoration); }},
      {PROJ_SHOW_THROW_RANGE, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.showThrowRange); }},
      {PROJ_SHOW_IMAGE_PLANE, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.showImagePlane); }},
      {PROJ_DRAW_UNSELECTED, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.drawUnselected); }},
      {PROJ_SHOW_BANKING_RING, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.showBankingRing); }},
      {PROJ_STACK_DRAWING, GeData(true), 1.0, [](const ProjectorSettings& s) { return double(s.stackDrawing); }},
      {PROJ_RIG_HOLDS_PICTURE, GeData(false), 0.0, [](const ProjectorSettings& s) { return double(s.rigHoldsPicture); }},
  };
  static_assert(std::size(rows) == 42);
  BaseContainer others;
  others.SetInt32(4321, 5);
  others.SetVector(PROJ_COLOUR, Vector(1, 0, 0));
  others.SetFloat(PROJ_STACK_SPACING, 3.0);
  others.SetString(PROJ_MATRIX_TEXT, String("1920 x 1080"));
  const ProjectorSettings none = ReadSettings(others);
  for (const Row& row : rows) {
    BaseContainer bc(others);
    bc.SetData(row.id, row.value);
    bc.SetInt32(60099, 9);  // past the last setting
    const ProjectorSettings s = ReadSettings(bc);
    for (const Row& other : rows) {
      if (other.id == row.id) EXPECT_EQ(other.member(s), row.read) << row.id;
      else EXPECT_EQ(other.member(s), other.member(none)) << other.id << " read with " << row.id;
    }
  }
}

} // namespace
