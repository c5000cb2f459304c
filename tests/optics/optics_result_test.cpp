// The optics result: what the recompute keeps is what it publishes, and what the drawing
// reads between recomputes agrees with it.
#include "optics_fixture.h"

#include "optics/optics_result.h"

#include "host_testing_am.h"

namespace {

using namespace opticstest;

class OpticsResultTest : public OpticsTest {};

// The numbers are compared exactly: the container must hold the very values of the kept result,
// not the outcome of a second calculation that could differ in the last digits.
TEST_F(OpticsResultTest, TheKeptResultIsWhatTheContainerHolds) {
  struct Row {
    const char* what;
    std::function<BaseObject*(OpticsTest&)> make;
  };
  // A measured distance of 0 means no target. The row with 450 agrees with its stored optics, 300
  // * 1.5 = 450, so target and ratio ask for the same picture.
  auto custom = [](Int32 drive, double width, double ratio, double measured) {
    return [=](OpticsTest& t) {
      BaseObject* op = t.Custom();
      BaseContainer* bc = Bc(op);
      bc->SetInt32(PROJ_DRIVING_INPUT, drive);
      bc->SetFloat(PROJ_IMAGE_WIDTH, width);
      bc->SetFloat(PROJ_REMEMBERED_WIDTH, width);
      bc->SetFloat(PROJ_THROW_RATIO, ratio);
      bc->SetFloat(PROJ_MEASURED_DISTANCE, measured);
      return op;
    };
  };
  auto database = [this](const char* lens) {
    return [=, this](OpticsTest& t) {
      BaseObject* op = t.Database(cat.twoZooms, cat.lens[lens]);
      Bc(op)->SetInt32(PROJ_DRIVING_INPUT, Int32(DrivingInput::Width));
      Bc(op)->SetFloat(PROJ_REMEMBERED_WIDTH, 200);
      return op;
    };
  };
  const Row rows[] = {
      {"custom, width drives", custom(1, 300, 1.5, 0)},
      {"custom, distance drives", custom(2, 300, 1.5, 0)},
      {"custom, width drives at a target", custom(1, 300, 1.5, 450)},
      {"custom, pixel size drives", custom(3, 300, 1.5, 0)},
      {"custom, illuminance drives", custom(4, 300, 1.5, 0)},
      {"catalogue zoom", database("Z12")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BaseObject* op = row.make(*this);
    Recompute(op);
    const OpticsResult& r = Node(op)->LastOptics();
    // s is read back from the container after the recompute, while r is what the node kept; the
    // checks below set one against the other.
    const ProjectorSettings s = ReadSettings(*Bc(op));
    EXPECT_EQ(r.imageWidth, s.imageWidth);
    EXPECT_EQ(r.throwRatio, s.throwRatio);
    EXPECT_EQ(r.throwDistance, s.throwDistance);
    // The result works out its height and distance limits when asked, whereas the container stores
    // them as plain numbers, so a change to either side has to be matched on the other.
    EXPECT_EQ(r.ImageHeight(), s.imageHeight);
    EXPECT_EQ(r.DistanceMin(), s.distanceMin);
    EXPECT_EQ(r.DistanceMax(), s.distanceMax);
    EXPECT_EQ(r.outW, s.outResX);
    EXPECT_EQ(r.outH, s.outResY);
    EXPECT_EQ(r.shiftX, s.shiftX);
    EXPECT_EQ(r.shiftY, s.shiftY);
    // The texts are kept with the result too, so a change in formatting has to reach both places.
    EXPECT_EQ(r.widthText, Text(op, PROJ_WIDTH_TEXT));
    EXPECT_EQ(r.distanceText, Text(op, PROJ_DISTANCE_TEXT));
    EXPECT_EQ(r.pixelSizeText, Text(op, PROJ_PIXEL_SIZE_TEXT));
    EXPECT_EQ(r.illuminanceText, Text(op, PROJ_ILLUMINANCE_TEXT));
    EXPECT_EQ(r.matrixText, Text(op, PROJ_MATRIX_TEXT));
    EXPECT_EQ(r.ratioRangeText, Text(op, PROJ_TR_RANGE_TEXT));

    // Between recomputes the drawing reads the same picture from the container.
    const auto records = Node(op)->GetCachedDbRuntimeData(Bc(op));
    // The records are passed as a raw pointer, and null is passed unless they are loaded. The
    // local variable has to stay in scope for as long as that pointer is in use.
    const OpticsResult view = PublishedOptics(s, records && records->loaded ? records.get() : nullptr);
    EXPECT_EQ(view.FlooredWidth(), r.FlooredWidth());
    EXPECT_EQ(view.ThrowCm(), r.ThrowCm());
    EXPECT_EQ(view.OffsetX(), r.OffsetX());
    EXPECT_EQ(view.OffsetY(), r.OffsetY());
    // The aspect alone is compared with a few units of rounding allowed, where the lines above ask
    // for exact equality.
    EXPECT_DOUBLE_EQ(view.aspect, r.aspect);
  }
}

TEST_F(OpticsResultTest, EveryDrivingInputEditGoesThroughOneEntry) {
  BaseObject* op = Custom();
  BaseContainer* bc = Bc(op);
  bc->SetInt32(PROJ_DRIVING_INPUT, Int32(DrivingInput::Width));
  Recompute(op);
  ProjectorGenerator* node = Node(op);
  // The return value tells whether the container changed, which is why the same input given a
  // second time returns false.
  EXPECT_TRUE(node->ApplyDrivingInput(op, bc, {DrivingInput::Illuminance, 250.0}));
  EXPECT_FALSE(node->ApplyDrivingInput(op, bc, {DrivingInput::Illuminance, 250.0})) << "the same again";
  EXPECT_EQ(ReadSettings(*bc).illuminance, 250.0);
  // A size of 0 is not refused. It is raised to the minimum, and the call still reports a change
  // because the stored size was another one.
  EXPECT_TRUE(node->ApplyDrivingInput(op, bc, {DrivingInput::PixelSize, 0.0}));
  EXPECT_EQ(ReadSettings(*bc).pixelSize, kMinPixelSize) << "floored";
  // As it stands: width, asked width and ratio written together.
  EXPECT_TRUE(node->ApplyDrivingInput(op, bc, {DrivingInput::Width, 420.0, 1.1, false}));
  ProjectorSettings s = ReadSettings(*bc);
  // The ratio of 1.1 is stored as given together with the width; it is not worked out from the
  // distance held before.
  EXPECT_EQ(s.imageWidth, 420.0);
  EXPECT_EQ(s.rememberedWidth, 420.0);
  EXPECT_EQ(s.throwRatio, 1.1);
  // Nothing recomputes between this call and the check, so the follow-up, called with these flags,
  // has to refresh the kept result itself. Before it, that result still dated from the first
  // recompute and knew nothing of the 420 written since.
  node->FollowDrivingInput(op, bc, nullptr, false, true);
  EXPECT_EQ(node->LastOptics().imageWidth, ReadSettings(*bc).imageWidth);
  // Without a target the distance is written as typed.
  EXPECT_TRUE(node->ApplyDrivingInput(op, bc, {DrivingInput::Distance, 640.0}));
  EXPECT_EQ(ReadSettings(*bc).throwDistance, 640.0);
}

} // namespace

namespace {

using namespace opticstest;

// A value typed into the calculation block and the same edit made through the one entry
// with the handles' follow-up leave the projector alike: every driving-input edit ends in
// the same follow-up. (A typed pixel size or illuminance of a catalogue projector then
// also looks for a lens at the measured distance: only typing edits those.)
TEST_F(OpticsTest, TheCalculationBlockFollowsUpLikeTheHandles) {
  struct Case {
    const char* what;
    bool database;
    DrivingInput drive;
    double typed;
    const char* lens;  // the lens after the edit; null for a custom projector
  };
  // Each projector starts at 300 * 1.5 = 450 cm. A width of 150 needs 450 / 150 = 3.0, which is in
  // Z25's range and beyond Z12's. A width of 280 needs about 1.61, which Z12 still makes.
  const Case cases[] = {
      {"custom, width", false, DrivingInput::Width, 250.0, nullptr},
      {"custom, illuminance", false, DrivingInput::Illuminance, 200.0, nullptr},
      {"custom, pixel size", false, DrivingInput::PixelSize, 2.0, nullptr},
      {"catalogue, width that needs the other lens", true, DrivingInput::Width, 150.0, "Z25"},
      {"catalogue, width within the lens", true, DrivingInput::Width, 280.0, "Z12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Builds the same starting state for both projectors, so that a difference at the end can come
    // from the edit path alone. The driving input is already set, which leaves the value as the
    // one thing edited.
    auto make = [&] {
      BaseObject* op = c.database ? Database(cat.twoZooms, cat.lens["Z12"]) : Custom();
      Bc(op)->SetInt32(PROJ_DRIVING_INPUT, Int32(c.drive));
      Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 300);
      Bc(op)->SetFloat(PROJ_REMEMBERED_WIDTH, 300);
      Bc(op)->SetFloat(PROJ_THROW_RATIO, 1.5);
      Recompute(op);
      return op;
    };
    BaseObject* typed = make();
    BaseObject* entry = make();
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));

    doc->SetActiveObject(typed, SELECTION_NEW);
    hosttest::AttributeManager am(doc.get());
    am.ShowActiveObjects();
    CalcBlockData block;
    block.mode = Int32(c.drive);
    // throwDistance keeps its default because no case here drives by distance.
    block.widthInput = block.pixelSizeInput = block.illuminanceInput = c.typed;
    ASSERT_TRUE(am.Edit(PROJ_CALC_BLOCK, GeData(ID_CALC_BLOCK_DATA, block)));

    BaseContainer* bc = Bc(entry);
    ASSERT_TRUE(Node(entry)->ApplyDrivingInput(entry, bc, {c.drive, c.typed}));
    // The follow-up works on what the entry has just written, so the two calls belong together and
    // in this order. The passes after it evaluate the document, so that both projectors are
    // compared in a built state.
    Node(entry)->FollowDrivingInput(entry, bc, Node(entry)->GetCachedDbRuntimeData(bc), true, false);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));

    const ProjectorSettings a = ReadSettings(*Bc(typed)), b = ReadSettings(*bc);
    // Comparing the two projectors with each other is not enough, as both could end with the same
    // wrong lens; the expected one is therefore checked as well.
    if (c.lens) {
      EXPECT_EQ(a.lensId, cat.lens[c.lens]);
    }
    EXPECT_EQ(a.lensId, b.lensId);
    EXPECT_DOUBLE_EQ(a.imageWidth, b.imageWidth);
    EXPECT_DOUBLE_EQ(a.throwRatio, b.throwRatio);
    EXPECT_DOUBLE_EQ(a.throwDistance, b.throwDistance);
    EXPECT_DOUBLE_EQ(a.rememberedWidth, b.rememberedWidth);
    EXPECT_DOUBLE_EQ(a.pixelSize, b.pixelSize);
    EXPECT_DOUBLE_EQ(a.illuminance, b.illuminance);
    EXPECT_EQ(Text(typed, PROJ_WIDTH_TEXT), Text(entry, PROJ_WIDTH_TEXT));
    EXPECT_EQ(Text(typed, PROJ_ILLUMINANCE_TEXT), Text(entry, PROJ_ILLUMINANCE_TEXT));
    EXPECT_EQ(Text(typed, PROJ_LENS_COVERAGE), Text(entry, PROJ_LENS_COVERAGE));
    // The position is compared too because an edit can move the body: a distance typed against a
    // placed target shifts it along the beam.
    EXPECT_TRUE((typed->GetMg().off - entry->GetMg().off).GetLength() < 1e-9) << "the base kept alike";
  }
}

} // namespace
