// The optics recompute of a projector in a document: throw distance, image width,
// pixel size and illuminance for each driving input, with and without a placed target,
// the snap out of lens gaps, and the read-outs it publishes.
#include "optics_fixture.h"

#include "host_testing_am.h"
#include "host_testing_gui.h"

namespace {

using namespace opticstest;

// The numbers are what the recompute must publish from the inputs that make writes into a new
// projector's container, lengths in centimetres. remembered is the width that was asked for. It
// can differ from width when the lens cannot make the picture, because a clamped picture must not
// overwrite the request.
struct Row {
  const char* what;
  std::function<BaseObject*(OpticsTest&)> make;
  double width, distance, ratio, remembered;
  double tolerance = 1e-6;
};

class RecomputeTest : public OpticsTest {};

// Nothing is placed in the scene here: a target exists just as a measured distance in the
// container. Each row can therefore single out one path of the recompute, whether a ratio cut to
// its range, a distance taken from a target, or a snap to a lens.
TEST_F(RecomputeTest, WorkedNumbersByDrivingInput) {
  auto custom = [](Int32 drive, double width, double ratio, double lo, double hi) {
    return [=](OpticsTest& t) {
      BaseObject* op = t.Custom();
      BaseContainer* bc = Bc(op);
      bc->SetInt32(PROJ_DRIVING_INPUT, drive);
      bc->SetFloat(PROJ_IMAGE_WIDTH, width);
      // Stored equal to the image width, so that a row whose width moves while the remembered one
      // stays shows which of the two the recompute rewrites.
      bc->SetFloat(PROJ_REMEMBERED_WIDTH, width);
      bc->SetFloat(PROJ_THROW_RATIO, ratio);
      bc->SetFloat(PROJ_TR_MIN, lo);
      bc->SetFloat(PROJ_TR_MAX, hi);
      return op;
    };
  };
  auto target = [](auto make, double distance) {
    return [=](OpticsTest& t) {
      BaseObject* op = make(t);
      // A measured distance makes the recompute solve for that distance. With 300 asked at 450 the
      // ratio is 450 / 300 = 1.5, in range, and the width holds. With 200 asked it would be 2.25,
      // so the ratio stops at 2.0 and the width grows to 450 / 2.0 = 225.
      Bc(op)->SetFloat(PROJ_MEASURED_DISTANCE, distance);
      return op;
    };
  };
  auto gap = [this](const char* lens) {
    return [=, this](OpticsTest& t) {
      // 450 / 200 = 2.25 lies midway between the end of one zoom at 2.0 and the start of the other
      // at 2.5, so nearness cannot decide and the current lens does. A null name picks a lens that
      // is not one of the model's, which leaves the tie to be broken.
      BaseObject* op = t.Database(cat.twoZooms, lens ? cat.lens[lens] : cat.lens["Z1012"]);
      BaseContainer* bc = Bc(op);
      bc->SetInt32(PROJ_DRIVING_INPUT, 1);
      bc->SetFloat(PROJ_REMEMBERED_WIDTH, 200);
      bc->SetFloat(PROJ_IMAGE_WIDTH, 200);
      bc->SetFloat(PROJ_THROW_RATIO, 2.25);
      bc->SetFloat(PROJ_MEASURED_DISTANCE, 450);
      return op;
    };
  };
  // The catalogue's VX-15K (7) with its zoom (10), listed 1.50-2.00:1, whose formulas give
  // the wide end as 1.5 + 0.02 / SW for a picture SW m wide, 1.5 L / (L - 0.02) at L m:
  // 1.5002:1 for 100 m, 1.5046:1 for 4.33 m. Asked by width with a target, or by distance.
  auto listed = [](double width, double distance, bool fixed, Int32 drive) {
    // The listed ratio has to count as reachable although the formulas start slightly above it. At
    // 15000 cm a clamp to 1.5002 would give a picture of about 9998.7 cm instead of 10000, far
    // outside the row's tolerance.
    return [=](OpticsTest& t) {
      BaseObject* op = t.Database(7, 10);
      BaseContainer* bc = Bc(op);
      bc->SetBool(PROJ_LENS_FIXED, fixed);
      bc->SetInt32(PROJ_DRIVING_INPUT, drive);
      bc->SetFloat(PROJ_REMEMBERED_WIDTH, width);
      bc->SetFloat(PROJ_IMAGE_WIDTH, width);
      bc->SetFloat(PROJ_THROW_RATIO, distance / width);
      bc->SetFloat(PROJ_THROW_DISTANCE, distance);
      // With distance driving no measurement is written, so the recompute has to start from the
      // stored throw distance.
      if (drive != 2) bc->SetFloat(PROJ_MEASURED_DISTANCE, distance);
      return op;
    };
  };
  // When the lens is free, a snapped ratio is the lens's end moved inward by one part in a
  // million, 2.0 * 0.999999 or 2.5 * 1.000001, which keeps the resulting width inside that lens's
  // range. A fixed lens is clamped to the exact end: 1.45 asked becomes 1.5, and the width 15000 /
  // 1.5 = 10000.
  const Row rows[] = {
      {"width drives, ratio beyond the range", custom(1, 300, 2.5, 1.2, 2.0), 300, 600, 2.0, 300},
      {"the zoom's listed wide end: 100 m at 150 m", listed(10000, 15000, false, 1), 10000, 15000, 1.5, 10000},
      {"the zoom's listed wide end, the lens fixed", listed(10000, 15000, true, 1), 10000, 15000, 1.5, 10000},
      {"the zoom's listed wide end: 4.33 m at 6.495 m", listed(433, 649.5, false, 1), 433, 649.5, 1.5, 433},
      {"the zoom's listed wide end, distance driving", listed(10000, 15000, false, 2), 10000, 15000, 1.5, 10000},
      {"the zoom's listed wide end, distance driving, the lens fixed", listed(10000, 15000, true, 2), 10000, 15000,
       1.5, 10000},
      // No lens of the model covers 1.45:1: the width snaps to the nearer end, the zoom's.
      {"past the zoom's wide end, 1.45:1: the wide end's picture", listed(15000 / 1.45, 15000, false, 1),
       15000 / (1.5 * 1.000001), 15000, 1.5 * 1.000001, 15000 / 1.45},
      {"past the zoom's wide end, 1.45:1, the lens fixed", listed(15000 / 1.45, 15000, true, 1), 10000, 15000, 1.5,
       15000 / 1.45},
      {"width drives, target at 450 holds the width", target(custom(1, 300, 2.5, 1.2, 2.0), 450), 300, 450, 1.5, 300},
      {"width drives, target too far for the width", target(custom(1, 200, 1.5, 1.2, 2.0), 450), 225, 450, 2.0, 200},
      {"gap between lenses, first lens current", gap("Z12"), 450 / (2.0 * 0.999999), 450, 2.0 * 0.999999, 200},
      {"gap between lenses, second lens current", gap("Z25"), 450 / (2.5 * 1.000001), 450, 2.5 * 1.000001, 200},
      {"gap between lenses, equal gaps: the lower lens", gap(nullptr), 450 / (2.0 * 0.999999), 450, 2.0 * 0.999999,
       200},
      {"distance drives from nothing: 5 cm and 7.5 cm",
       [](OpticsTest& t) {
         // Width and distance of 0 give no picture to start from. The result is a 5 cm picture,
         // and the distance follows as 5 * 1.5 = 7.5. Since distance drives, the remembered width
         // moves along with the picture.
         BaseObject* op = t.Custom();
         Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 0);
         Bc(op)->SetFloat(PROJ_THROW_DISTANCE, 0);
         Bc(op)->SetFloat(PROJ_THROW_RATIO, 1.5);
         return op;
       },
       5, 7.5, 1.5, 5},
      {"distance drives, ratio into the formula range at that distance",
       [this](OpticsTest& t) {
         // This model's limits depend on the distance. At 600 cm they end at 2.0, so the ratio of
         // 2.5 is cut and the width becomes 600 / 2.0 = 300.
         BaseObject* op = t.Database(cat.formulas, cat.lens["FZ"]);
         Bc(op)->SetFloat(PROJ_THROW_DISTANCE, 600);
         Bc(op)->SetFloat(PROJ_THROW_RATIO, 2.5);
         return op;
       },
       300, 600, 2.0, 300},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseObject* op = r.make(*this);
    Recompute(op);
    const BaseContainer* bc = Bc(op);
    EXPECT_NEAR(bc->GetFloat(PROJ_IMAGE_WIDTH), r.width, r.tolerance);
    EXPECT_NEAR(bc->GetFloat(PROJ_THROW_DISTANCE), r.distance, r.tolerance);
    EXPECT_NEAR(bc->GetFloat(PROJ_THROW_RATIO), r.ratio, r.tolerance);
    EXPECT_NEAR(bc->GetFloat(PROJ_REMEMBERED_WIDTH), r.remembered, r.tolerance);
    // The copy follows the picture that is made, not the width that was asked for: 225 and not 200
    // in the row whose target is too far.
    EXPECT_NEAR(bc->GetFloat(PROJ_WIDTH_COPY), r.width, r.tolerance);
  }
}

TEST_F(RecomputeTest, PixelSizeAndIlluminanceDriveTheWidth) {
  // Pixel size with quad pixel drive and pixel shift on: 3840 output pixels of 1 mm.
  BaseObject* xpr = Database(cat.reach, cat.lens["RZ"]);
  Bc(xpr)->SetInt32(PROJ_DRIVING_INPUT, 3);
  Bc(xpr)->SetBool(PROJ_PIXEL_SHIFT, true);
  // The pixel size is in millimetres and the width in centimetres: 3840 pixels of 1 mm make 3840
  // mm, which is 384 cm. Counting the native 1920 columns would give 192.
  Bc(xpr)->SetFloat(PROJ_PIXEL_SIZE, 1.0);
  Bc(xpr)->SetFloat(PROJ_THROW_RATIO, 1.5);
  Recompute(xpr);
  EXPECT_NEAR(Bc(xpr)->GetFloat(PROJ_IMAGE_WIDTH), 384.0, 1e-9);
  // Pixel shift doubles both native axes, 1920 to 3840 and 1080 to 2160, and the width above rests
  // on the doubled count.
  EXPECT_EQ(Bc(xpr)->GetInt32(PROJ_OUT_RES_X), 3840);
  EXPECT_EQ(Bc(xpr)->GetInt32(PROJ_OUT_RES_Y), 2160);
  EXPECT_EQ(Bc(xpr)->GetFloat(PROJ_PIXEL_SIZE), 1.0);  // the driving value is never rewritten
  EXPECT_EQ(Text(xpr, 1101), "1920 x 1080");          // the native matrix
  // The offsets are published together with the optics. A projector whose records are not found
  // gets 0 instead, which the read-out test checks near its end.
  EXPECT_NEAR(Bc(xpr)->GetFloat(PROJ_DB_OFFSET_X), 0.02, 1e-12);
  EXPECT_NEAR(Bc(xpr)->GetFloat(PROJ_DB_OFFSET_Y), -0.05, 1e-12);

  // 5000 lumens on a 16:9 picture at 100 lux.
  BaseObject* lux = Custom();
  Bc(lux)->SetInt32(PROJ_DRIVING_INPUT, 4);
  Bc(lux)->SetFloat(PROJ_ILLUMINANCE, 100);
  Recompute(lux);
  // 5000 lumens at 100 lux light 50 square metres, and a 16:9 picture of that area is sqrt(50 * 16
  // / 9) = 9.42809 m wide.
  EXPECT_NEAR(Bc(lux)->GetFloat(PROJ_IMAGE_WIDTH), 942.809, 1e-3);
  EXPECT_EQ(Bc(lux)->GetFloat(PROJ_ILLUMINANCE), 100.0);
  // Without pixel shift the width is divided by the native columns: 9428.09 mm / 1920 is about
  // 4.91 mm.
  EXPECT_NEAR(Bc(lux)->GetFloat(PROJ_PIXEL_SIZE), 9428.09 / 1920, 1e-3);
  EXPECT_EQ(Text(lux, 2105), "100 lux");
  EXPECT_EQ(Text(lux, 2102), "9.43 m");
}

// 600 / 350 is about 1.714, between the lower lens's end at 1.5 and the upper lens's start at 2.0.
// A current lens that belongs to the model wins even when the other end is nearer, as Z20 shows;
// otherwise the smaller gap decides. The snap is called directly, with no recompute around it.
TEST_F(RecomputeTest, SnapOutOfALensGap) {
  struct Case {
    const char* current;
    double width;
  };
  // The width is the distance over the snapped ratio: 600 / (1.5 * 0.999999) is about 400.0004,
  // and 600 / (2.0 * 1.000001) about 299.9997.
  const Case cases[] = {
      {nullptr, 600 / (1.5 * 0.999999)},  // the lower lens is nearer: 0.214 against 0.286
      {"Z20", 600 / (2.0 * 1.000001)},
      {"Z10", 600 / (1.5 * 0.999999)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current ? c.current : "lens outside the model");
    BaseObject* op = Database(cat.gapModel, c.current ? cat.lens[c.current] : cat.lens["Z1012"]);
    EXPECT_NEAR(Node(op)->SnapScreenWidthOutOfLensGap(Bc(op), nullptr, 350, 600), c.width, 1e-9);
  }
  // A width some lens serves stays, and so does any width of a fixed lens.
  BaseObject* op = Database(cat.gapModel, cat.lens["Z10"]);
  // 600 / 500 = 1.2 is within a lens, so the same number comes back exactly, without the inward
  // nudge.
  EXPECT_EQ(Node(op)->SnapScreenWidthOutOfLensGap(Bc(op), nullptr, 500, 600), 500);
  Bc(op)->SetBool(PROJ_LENS_FIXED, true);
  // The same 350 was moved above. A fixed lens leaves no choice between lenses to settle, and
  // cutting the ratio to its range is left to the recompute.
  EXPECT_EQ(Node(op)->SnapScreenWidthOutOfLensGap(Bc(op), nullptr, 350, 600), 350);
}

// No recompute follows the input here, so the call itself must leave width, ratio and remembered
// width in agreement. With no target placed, the distance it holds is the stored 300 * 1.5.
TEST_F(RecomputeTest, ScreenWidthInputKeepsTheDistance) {
  BaseObject* op = Custom();
  Bc(op)->SetFloat(PROJ_TR_MIN, 1.0);
  Bc(op)->SetFloat(PROJ_TR_MAX, 2.0);
  Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 300);
  Bc(op)->SetFloat(PROJ_THROW_RATIO, 1.5);  // 450 cm
  ASSERT_TRUE(Node(op)->ApplyScreenWidthInput(Bc(op), 150, op));
  // 450 / 150 = 3 is beyond the lens: the widest ratio's width is taken, what was asked kept.
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_IMAGE_WIDTH), 225, 1e-9);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_RATIO), 2.0, 1e-9);
  EXPECT_EQ(Bc(op)->GetFloat(PROJ_REMEMBERED_WIDTH), 150);
  // A width of 0 and a missing container are turned down with false; the zero is not raised to
  // some smallest width.
  EXPECT_FALSE(Node(op)->ApplyScreenWidthInput(Bc(op), 0, op));
  EXPECT_FALSE(Node(op)->ApplyScreenWidthInput(nullptr, 100, op));
}

TEST_F(RecomputeTest, ReadoutsOfCustomAndDatabaseProjectors) {
  BaseObject* custom = Custom();
  Recompute(custom);
  EXPECT_EQ(Text(custom, 1101), "1920 x 1080");
  EXPECT_EQ(Text(custom, 1102), "5000 lumens");
  EXPECT_EQ(Text(custom, 1103), "0.80 - 1.50");
  EXPECT_EQ(Text(custom, 1108), "N/A (Custom)");
  EXPECT_EQ(Text(custom, 3003), "Feasible");
  // The data belongs to one projector's container, so scale is fetched again for each projector
  // below.
  const auto* scale = static_cast<const TrScaleData*>(Bc(custom)->GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA));
  ASSERT_NE(scale, nullptr);
  // A custom projector has no catalogue lenses to show: the gauge gets one plain range, an empty
  // name and the editable mark.
  EXPECT_EQ(scale->lensCount, 0);
  EXPECT_NEAR(scale->rangeMin, 0.8, 1e-12);
  EXPECT_NEAR(scale->rangeMax, 1.5, 1e-12);
  EXPECT_EQ(scale->editable, 1);
  EXPECT_EQ(scale->lensName[0], '\0');
  const auto* block = static_cast<const CalcBlockData*>(Bc(custom)->GetCustomDataType(PROJ_CALC_BLOCK, ID_CALC_BLOCK_DATA));
  ASSERT_NE(block, nullptr);
  // The block's mode is the driving input, 2 being the distance.
  EXPECT_EQ(block->mode, 2);
  EXPECT_NEAR(block->sceneWidth, Bc(custom)->GetFloat(PROJ_IMAGE_WIDTH), 1e-12);
  EXPECT_NEAR(block->throwDistance, Bc(custom)->GetFloat(PROJ_THROW_DISTANCE), 1e-12);
  // Nothing asked yet: the pixel size and lux asked for are the scene's own.
  EXPECT_NEAR(block->illuminanceInput, block->sceneIlluminance, 1e-9);
  EXPECT_NEAR(block->pixelSizeInput, block->scenePixelSize, 1e-12);
  // Keeps the comparison of the two illuminances from passing with 0 on both sides.
  EXPECT_GT(block->illuminanceInput, 0.1);

  // A database projector whose lens the user fixed shows that lens alone.
  BaseObject* fixed = Database(cat.twoZooms, cat.lens["Z25"]);
  Bc(fixed)->SetBool(PROJ_LENS_FIXED, true);
  Bc(fixed)->SetFloat(PROJ_THROW_RATIO, 3.0);
  Recompute(fixed);
  scale = static_cast<const TrScaleData*>(Bc(fixed)->GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA));
  ASSERT_NE(scale, nullptr);
  ASSERT_EQ(scale->lensCount, 1);
  EXPECT_EQ(scale->lenses[0].isCurrent, 1);
  EXPECT_EQ(scale->lenses[0].ratioMin, 2.5);
  EXPECT_EQ(std::string(scale->lensName.data()), "Z25-R");
  EXPECT_EQ(Text(fixed, 1103), "2.50 - 4.00");
  EXPECT_EQ(Text(fixed, 1108), "2.50 - 4.00");

  // Both lenses with their colours when the choice is free; the count of lenses covering.
  BaseObject* free = Database(cat.twoZooms, cat.lens["Z12"]);
  Bc(free)->SetFloat(PROJ_THROW_RATIO, 1.5);
  Recompute(free);
  scale = static_cast<const TrScaleData*>(Bc(free)->GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA));
  ASSERT_EQ(scale->lensCount, 2);
  // A lens is coloured by a single ratio that stands for its range, the geometric mean of its
  // ends: sqrt(2.5 * 4.0) is about 3.16.
  const Vector c = ThrowRatioSpectralColor(std::sqrt(2.5 * 4.0));
  EXPECT_EQ(scale->lenses[1].color[0], c.x);
  // 1.5 lies in Z12's range and below Z25's start at 2.5, so one of the two lenses covers it.
  EXPECT_EQ(Text(free, PROJ_LENS_COVERAGE), "1");
  EXPECT_EQ(Text(free, 3003), "Feasible");

  // Records missing: the fallback texts.
  BaseObject* missing = Database(98765, 34);
  Recompute(missing);
  EXPECT_EQ(Text(missing, 1101), "1920 x 1080 (DB fallback)");
  EXPECT_EQ(Text(missing, 1102), "5000 lumens (DB fallback)");
  EXPECT_EQ(Text(missing, 1103), "Projector #98765 / Lens #34");
  EXPECT_EQ(Text(missing, 1108), "-");
  EXPECT_EQ(Bc(missing)->GetFloat(PROJ_DB_OFFSET_X), 0.0);
  // With both ids 0 no model is chosen, so there is nothing to judge feasibility by.
  BaseObject* noModel = Database(0, 0);
  Recompute(noModel);
  EXPECT_EQ(Text(noModel, 3003), "Unknown");
}

// The calculation block typed into as a user would, the document evaluated after each
// edit, the read-outs compared.
TEST_F(RecomputeTest, AFixedLensCountsByThePicturesThrowRatio) {
  // Distance driven: the picture is the stored throw over the ratio, at the target's
  // distance when one is placed, so a projector moved nearer keeps a picture its lens
  // may not make from there.
  struct Case {
    const char* what;
    int model;
    const char* lens;
    // The stored distance over the ratio gives the picture, 832 / 1.6 = 520 cm. target is the
    // measured distance, 0 when there is none.
    double ratio, distance, target;
    const char* count;
    const char* feasibility;
    const char* label;  // the gauge's lens: the one whose range is used
  };
  // The ratio judged is the target's distance over the picture: 600 / 520 = 1.15, 1032 / 520 =
  // 1.98, 1100 / 520 = 2.12. A lens of one focal length gets a small tolerance instead of a range:
  // its picture is 400 / 0.8 = 500 cm, so 408 gives 0.816 and passes, while 420 gives 0.84 and
  // fails. For a lens of another model the count is 0 and the gauge falls back to Z12.
  const Case cases[] = {
      {"zoom, inside", cat.twoZooms, "Z12", 1.6, 832, 0, "1", "Feasible", "Z12-R"},
      {"zoom, target at the stored throw", cat.twoZooms, "Z12", 1.6, 832, 832, "1", "Feasible", "Z12-R"},
      {"zoom, target 2.32 m nearer: 1.15", cat.twoZooms, "Z12", 1.6, 832, 600, "0", "Out of range", "Z12-R"},
      {"zoom, target 2 m further: 1.98", cat.twoZooms, "Z12", 1.6, 832, 1032, "1", "Feasible", "Z12-R"},
      {"zoom, target 2.68 m further: 2.12", cat.twoZooms, "Z12", 1.6, 832, 1100, "0", "Out of range", "Z12-R"},
      {"second zoom, inside", cat.twoZooms, "Z25", 3.0, 600, 0, "1", "Feasible", "Z25-R"},
      {"one focal length, within 2 %", cat.zoomAndFixed, "F08", 0.8, 400, 408, "1", "Feasible", "F08-R"},
      {"one focal length, 5 % off", cat.zoomAndFixed, "F08", 0.8, 400, 420, "0", "Out of range", "F08-R"},
      {"a lens of another model", cat.twoZooms, "F08", 1.6, 832, 0, "0", "Out of range", "Z12-R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = Database(c.model, cat.lens[c.lens]);
    BaseContainer* bc = Bc(op);
    bc->SetBool(PROJ_LENS_FIXED, true);
    // The text starts as the opposite of the expected count, so a recompute that leaves it
    // unwritten fails the check.
    bc->SetString(PROJ_LENS_COVERAGE, String(c.count[0] == '1' ? "0" : "1"));
    bc->SetInt32(PROJ_DRIVING_INPUT, 2);
    bc->SetFloat(PROJ_THROW_RATIO, c.ratio);
    bc->SetFloat(PROJ_THROW_DISTANCE, c.distance);
    bc->SetFloat(PROJ_MEASURED_DISTANCE, c.target);
    Recompute(op);
    EXPECT_EQ(Text(op, PROJ_LENS_COVERAGE), c.count);
    EXPECT_EQ(Text(op, 3003), c.feasibility);
    const auto* scale = static_cast<const TrScaleData*>(bc->GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(std::string(scale->lensName.data()), c.label);
    ASSERT_EQ(scale->lensCount, 1);
    EXPECT_EQ(scale->lenses[0].isCurrent, 1);
  }
}

TEST_F(RecomputeTest, TypedValuesThroughTheAttributeManager) {
  hosttest::ClearResourceFolders();
  hosttest::AddResourceFolder(BW_SOURCE_DIR);
  struct Case {
    const char* what;
    bool database;
    Int32 mode;
    double typed;
    double width, distance;
    const char* widthText;
    const char* distanceText;
    const char* pixelText;
    const char* luxText;
  };
  // The custom projector starts at 400 cm and 0.8:1. Typing 300 cm gives 3000 mm / 1920 = 1.56 mm
  // and 5000 / (3 * 1.6875) = 988 lux. Typing 480 cm of distance gives 480 / 0.8 = 600 cm of
  // width. The pixel size row gives 384 cm, thrown from 384 * 1.2 = 460.8 cm.
  const Case cases[] = {
      {"width typed keeps the distance", false, 1, 300, 300, 400, "3.00 m", "4.00 m", "1.56 mm", "988 lux"},
      {"distance typed keeps the ratio", false, 2, 480, 600, 480, "6.00 m", "4.80 m", "3.12 mm", "247 lux"},
      {"illuminance typed sets the width", false, 4, 100, 942.809, 754.247, "9.43 m", "7.54 m", "4.91 mm",
       "100 lux"},
      {"pixel size typed with pixel shift", true, 3, 1.0, 384, 460.8, "3.84 m", "4.61 m", "1.00 mm", "723 lux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = c.database ? Database(cat.reach, cat.lens["RZ"]) : Custom();
    if (c.database) {
      Bc(op)->SetBool(PROJ_PIXEL_SHIFT, true);
      Bc(op)->SetFloat(PROJ_THROW_RATIO, 1.2);
    }
    // The manager shows the active object, so the selection has to come before ShowActiveObjects.
    doc->SetActiveObject(op, SELECTION_NEW);
    hosttest::AttributeManager am(doc.get());
    am.ShowActiveObjects();
    CalcBlockData block;
    block.mode = c.mode;
    // The typed value goes into all four inputs and the mode decides which one counts, so taking
    // the wrong one would give a different picture.
    block.widthInput = block.throwDistance = block.pixelSizeInput = block.illuminanceInput = c.typed;
    ASSERT_TRUE(am.Edit(PROJ_CALC_BLOCK, GeData(ID_CALC_BLOCK_DATA, block)));
    EXPECT_EQ(Bc(op)->GetInt32(PROJ_DRIVING_INPUT), c.mode);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_IMAGE_WIDTH), c.width, 1e-3);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_DISTANCE), c.distance, 1e-3);
    EXPECT_EQ(Text(op, 2102), c.widthText);
    EXPECT_EQ(Text(op, 2103), c.distanceText);
    EXPECT_EQ(Text(op, 2104), c.pixelText);
    EXPECT_EQ(Text(op, 2105), c.luxText);
    // This is the block the recompute published, not the one typed in: the test left sceneWidth
    // unset, and here it holds the new picture.
    const auto* shown = static_cast<const CalcBlockData*>(Bc(op)->GetCustomDataType(PROJ_CALC_BLOCK, ID_CALC_BLOCK_DATA));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mode, c.mode);
    EXPECT_NEAR(shown->sceneWidth, c.width, 1e-3);
  }
}

TEST(SpectralColour, LogarithmicStopsFromShortToLongThrows) {
  struct Case {
    double ratio;
    double r, g, b;
  };
  // 0.1 and 100 lie beyond the end stops at 0.3 and 15 and take the end colours. 0.3 * sqrt(50),
  // about 2.12, is halfway between the ends on a logarithmic scale, because 15 / 0.3 = 50, and so
  // lands on the middle stop.
  const Case cases[] = {
      {0.3, 0.26, 0.45, 0.95}, {0.1, 0.26, 0.45, 0.95}, {15, 0.90, 0.30, 0.30},
      {100, 0.90, 0.30, 0.30}, {0.3 * std::sqrt(50.0), 0.45, 0.80, 0.45},
  };
  for (const Case& c : cases) {
    const Vector v = ThrowRatioSpectralColor(c.ratio);
    EXPECT_NEAR(v.x, c.r, 1e-9) << c.ratio;
    EXPECT_NEAR(v.y, c.g, 1e-9) << c.ratio;
    EXPECT_NEAR(v.z, c.b, 1e-9) << c.ratio;
  }
  // The mean is geometric: sqrt(1.0 * 4.0) = 2.0. An end of 0 counts as missing and the other end
  // is returned as it is, since the product would be 0.
  EXPECT_EQ(RepresentativeThrowRatio(1.0, 4.0), 2.0);
  EXPECT_EQ(RepresentativeThrowRatio(0.8, 0.0), 0.8);
  EXPECT_EQ(RepresentativeThrowRatio(0.0, 2.0), 2.0);
}

} // namespace
