// Stacked rigs: the stacking settings, the reach, the stack origin, the refusals and
// their deferred box, the gap and shift clamps, the stacking texts and the report's rig.
#include "optics_fixture.h"
#include "ground/plugin_ids.h"

#include "host_testing_am.h"
#include "host_testing_dialogs.h"
#include "host_testing_view.h"
#include "hierarchy/projector_beams.h"
#include "hierarchy/projector_scene_queries.h"
#include "projector/projector_services.h"

#include <optional>

namespace {

using namespace opticstest;

bool Near(const Vector& a, const Vector& b) { return (a - b).GetLength() <= 1e-6; }

class StackTest : public OpticsTest {
public:
  BaseObject* Stacked(Int32 rows, Int32 columns) {
    BaseObject* op = Custom();
    Bc(op)->SetBool(PROJ_STACK_ON, true);
    Bc(op)->SetInt32(PROJ_STACK_ROWS, rows);
    Bc(op)->SetInt32(PROJ_STACK_COLUMNS, columns);
    Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 300);
    return op;
  }
  StackConfig Config(BaseObject* op) {
    auto records = Node(op)->GetCachedDbRuntimeData(Bc(op));
    return ReadStackConfig(Bc(op), records.get());
  }
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& d : hosttest::MessageDialogs()) texts.push_back(d.text);
    return texts;
  }
};

TEST_F(StackTest, SettingsPickTheirSpacingFromTheBestSource) {
  struct Case {
    const char* what;
    std::function<BaseObject*(StackTest&)> make;
    Int32 rows, columns;
    double rowPitch, columnPitch, slotWidth;
    Int32 source;
    bool hasFrame;
  };
  auto custom = [](Int32 rows, Int32 cols, std::function<void(BaseContainer*)> edit) {
    return [=](StackTest& t) {
      BaseObject* op = t.Stacked(rows, cols);
      edit(Bc(op));
      return op;
    };
  };
  auto reach = [this](Int32 rows, std::function<void(BaseContainer*)> edit) {
    return [=, this](StackTest& t) {
      BaseObject* op = t.Database(cat.reach, cat.lens["RZ"]);
      Bc(op)->SetBool(PROJ_STACK_ON, true);
      Bc(op)->SetInt32(PROJ_STACK_ROWS, rows);
      Bc(op)->SetInt32(PROJ_STACK_COLUMNS, 1);
      edit(Bc(op));
      return op;
    };
  };
  const int frame = cat.frame;
  const Case cases[] = {
      {"body height", custom(2, 1, [](BaseContainer*) {}), 2, 1, 40, 80, 80, STACK_SPACING_BODY, false},
      {"counts below 1 read as 1", custom(0, -3, [](BaseContainer*) {}), 1, 1, 40, 80, 80, STACK_SPACING_BODY, false},
      {"half a centimetre typed is no spacing", custom(2, 1, [](BaseContainer* bc) { bc->SetFloat(7004, 0.5); }), 2, 1,
       40, 80, 80, STACK_SPACING_BODY, false},
      {"typed spacing", custom(2, 1, [](BaseContainer* bc) { bc->SetFloat(7004, 55); }), 2, 1, 55, 80, 80,
       STACK_SPACING_TYPED, false},
      {"a negative gap counts as none", custom(1, 2, [](BaseContainer* bc) { bc->SetFloat(7013, -5); }), 1, 2, 40, 80,
       80, STACK_SPACING_BODY, false},
      {"column gap", custom(1, 2, [](BaseContainer* bc) { bc->SetFloat(7013, 5); }), 1, 2, 40, 85, 80,
       STACK_SPACING_BODY, false},
      {"custom frame sets pitch and slot",
       custom(2, 2,
              [](BaseContainer* bc) {
                bc->SetInt32(7030, 1);
                bc->SetFloat(5302, 96);
                bc->SetFloat(5303, 48);
                bc->SetFloat(7004, 70);
              }),
       2, 2, 48, 96, 96, STACK_SPACING_CUSTOM_FRAME, true},
      {"datasheet height beats a typed spacing", reach(2, [](BaseContainer* bc) { bc->SetFloat(7004, 70); }), 2, 1, 42,
       80, 80, STACK_SPACING_DATASHEET, false},
      {"database frame height", reach(2, [frame](BaseContainer* bc) { bc->SetInt32(7030, 1000 + frame); }), 2, 1, 45,
       80, 80, STACK_SPACING_FRAME, true},
      {"a frame of another accessory id is no frame",
       reach(2, [frame](BaseContainer* bc) { bc->SetInt32(7030, 1001 + frame); }), 2, 1, 42, 80, 80,
       STACK_SPACING_DATASHEET, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = c.make(*this);
    const StackConfig s = Config(op);
    EXPECT_EQ(s.rows, c.rows);
    EXPECT_EQ(s.columns, c.columns);
    EXPECT_NEAR(s.rowPitch, c.rowPitch, 1e-9);
    EXPECT_NEAR(s.columnPitch, c.columnPitch, 1e-9);
    EXPECT_NEAR(s.slotWidth, c.slotWidth, 1e-9);
    EXPECT_EQ(s.spacingSource, c.source);
    EXPECT_EQ(s.hasFrame, c.hasFrame);
    EXPECT_EQ(s.units, double(c.rows * c.columns));
  }

  // The database frame's limits and name; stacking off keeps the pitch but one machine.
  BaseObject* op = Database(cat.reach, cat.lens["RZ"]);
  Bc(op)->SetInt32(7030, 1000 + cat.frame);
  const StackConfig off = Config(op);
  EXPECT_FALSE(off.enabled);
  EXPECT_EQ(off.units, 1.0);
  EXPECT_EQ(off.rowPitch, 45.0);
  EXPECT_EQ(off.frameName, "Rig frame");
  EXPECT_EQ(off.tableMountMax, 3);
  EXPECT_EQ(off.ceilingMountMax, 2);
  EXPECT_EQ(off.modelStackMax, 0);
  EXPECT_EQ(ReadStackConfig(nullptr, nullptr).units, 1.0);
}

TEST_F(StackTest, CustomReachIsTheOctagonOfItsTravel) {
  BaseObject* op = Custom();
  const kestrune::ImageCircle reach = StackImageCircle(Bc(op), nullptr);
  ASSERT_EQ(reach.polygon.size(), 8u);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const auto& [x, y] : reach.polygon) {
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  EXPECT_NEAR(maxX, 0.75 + 1e-7, 1e-12);
  EXPECT_NEAR(minX, -0.75 - 1e-7, 1e-12);
  EXPECT_NEAR(maxY, 0.5625 + 1e-7, 1e-12);
  EXPECT_NEAR(minY, -0.5625 - 1e-7, 1e-12);
  EXPECT_EQ(reach.aspect, 0.5625);

  // A database lens with two points publishes no reach.
  EXPECT_FALSE(StackImageCircle(nullptr, nullptr).Valid());
}

TEST_F(StackTest, StackOriginOfOldFilesAndReconciliation) {
  BaseObject* legacy = Stacked(3, 2);
  BaseContainer* bc = Bc(legacy);
  // A file from before the stack origin holds none (a new projector starts with zero).
  bc->RemoveData(PROJ_STACK_ORIGIN);
  bc->SetInt32(PROJ_STACK_PICTURE_ROW, 1);
  bc->SetFloat(PROJ_STACK_SPACING, 50);
  bc->SetFloat(PROJ_BODY_WIDTH, 60);
  const Vector applied = ProjectorGenerator::StackAppliedOrigin(bc, Config(legacy));
  EXPECT_EQ(applied, Vector(30, 50, 0));
  EXPECT_EQ(StackOriginTarget(Config(legacy)), Vector(0, 50, 0));

  // Switching a built projector to two rows raises the rig by half a row and lowers the
  // shift by as much; the second call finds nothing to do.
  BaseObject* op = Custom();
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_FALSE(Node(op)->ReconcileStackOrigin(op));
  EXPECT_EQ(Bc(op)->GetVector(PROJ_STACK_ORIGIN), Vector());
  Bc(op)->SetBool(PROJ_STACK_ON, true);
  Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 400);
  op->SetRelPos(Vector(10, 20, 30));
  ASSERT_TRUE(Node(op)->ReconcileStackOrigin(op));
  EXPECT_EQ(op->GetRelPos(), Vector(10, 40, 30));
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_SHIFT_Y), -20.0 / 400.0, 1e-12);
  EXPECT_EQ(Bc(op)->GetVector(PROJ_STACK_ORIGIN), Vector(0, 20, 0));
  EXPECT_FALSE(Node(op)->ReconcileStackOrigin(op));
  EXPECT_EQ(op->GetRelPos(), Vector(10, 40, 30));
  // And back down when stacking goes off.
  Bc(op)->SetBool(PROJ_STACK_ON, false);
  ASSERT_TRUE(Node(op)->ReconcileStackOrigin(op));
  EXPECT_EQ(op->GetRelPos(), Vector(10, 20, 30));
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_SHIFT_Y), 0.0, 1e-12);
}

// A stored origin no rig can have (a damaged file: huge, far, not a number) moves
// nothing: the origin of the settings replaces it once, the console says so, and the next
// pass finds nothing to do. A far but possible origin still moves the rig.
TEST_F(StackTest, AStoredOriginBeyondAnyRigIsReplacedWithoutAMove) {
  const char* const kBeyond = "is beyond any rig";
  struct Case {
    const char* what;
    Vector stored;
    const char* told;  // why it is replaced, or none: the rig moves
  };
  const Case cases[] = {
    {"huge", Vector(0, 1e308, 0), kBeyond},
    {"ten kilometres up", Vector(0, 1e6, 0), kBeyond},
    {"not a number", Vector(std::nan(""), 0, 0), "is not a number"},
    {"below infinity", Vector(0, 0, -HUGE_VAL), kBeyond},
    {"a tall rig of a wide frame", Vector(0, 900, 0), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = Stacked(2, 1);
    op->SetName(String("Rig"));
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    const Vector target = StackOriginTarget(Config(op));
    ASSERT_GT(target.y, 0.0);
    op->SetRelPos(Vector(10, 20, 30));
    Bc(op)->SetVector(PROJ_STACK_ORIGIN, c.stored);
    const double shiftY = Bc(op)->GetFloat(PROJ_SHIFT_Y);
    hosttest::ClearConsole();
    const bool moved = Node(op)->ReconcileStackOrigin(op);
    EXPECT_EQ(moved, c.told == nullptr);
    EXPECT_EQ(Bc(op)->GetVector(PROJ_STACK_ORIGIN), target);
    const std::vector<std::string> lines = hosttest::ConsoleTexts();
    if (c.told) {
      EXPECT_EQ(lines, std::vector<std::string>{"[Projector] Rig: its stored stack origin " + std::string(c.told) +
                                                "; replaced by the origin of its settings, the rig stays where it "
                                                "stands"});
    } else {
      EXPECT_TRUE(lines.empty());
    }
    if (c.told) {
      EXPECT_EQ(op->GetRelPos(), Vector(10, 20, 30));
      EXPECT_EQ(Bc(op)->GetFloat(PROJ_SHIFT_Y), shiftY);
    } else {
      EXPECT_TRUE(Near(op->GetRelPos(), Vector(10, 20 + target.y - 900, 30)));
    }
    hosttest::ClearConsole();
    EXPECT_FALSE(Node(op)->ReconcileStackOrigin(op));
    EXPECT_TRUE(hosttest::ConsoleTexts().empty());
  }
}

// A rig taller than any stored origin may lie from its bottom row keeps the origin its
// settings give: it is its own, not one from a damaged file, and nothing is said.
TEST_F(StackTest, ARigTallerThanAKilometreKeepsItsOwnOrigin) {
  BaseObject* op = Stacked(3, 1);
  Bc(op)->SetFloat(PROJ_STACK_SPACING, 2e5);
  hosttest::ClearConsole();
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  const Vector target = StackOriginTarget(Config(op));
  ASSERT_GT(target.y, 1e5);
  EXPECT_EQ(Bc(op)->GetVector(PROJ_STACK_ORIGIN), target);
  EXPECT_FALSE(Node(op)->ReconcileStackOrigin(op));
  EXPECT_EQ(Bc(op)->GetVector(PROJ_STACK_ORIGIN), target);
  EXPECT_TRUE(hosttest::ConsoleTexts().empty()) << hosttest::ConsoleTexts().front();
}

// A projector read from a file stands where the file put it. Its stored stack origin is
// checked once against its settings: any other origin, whatever its size, is replaced by
// theirs with neither the rig nor its shift moved, and the console names the projector
// once. An unstacked projector has no origin but zero. A stacking change after that moves
// the rig again.
TEST_F(StackTest, ALoadedOriginOtherThanItsSettingsGiveIsReplacedWithoutAMove) {
  const char* const kNotOfItsSettings =
      "[Projector] Rig: its stored stack origin is not the one its settings give; replaced by the origin of its "
      "settings, the rig stays where it stands";
  const char* const kBeyond =
      "[Projector] Rig: its stored stack origin is beyond any rig; replaced by the origin of its settings, the rig "
      "stays where it stands";
  const char* const kNotANumber =
      "[Projector] Rig: its stored stack origin is not a number; replaced by the origin of its settings, the rig "
      "stays where it stands";
  struct Case {
    const char* what;
    bool stacked;
    std::optional<GeData> stored;  // none: an older file without one
    const char* told;              // the console's line, or none
    bool copied = false;           // copied after it was read, before its first pass
  };
  // Two 40 cm rows of the custom body: the settings give (0, 20, 0).
  const Case cases[] = {
      {"unstacked, 99,999 cm up", false, GeData(Vector(0, 99999, 0)), kNotOfItsSettings},
      {"unstacked, a millimetre aside", false, GeData(Vector(0.1, 0, 0)), kNotOfItsSettings},
      {"unstacked, at zero", false, GeData(Vector()), nullptr},
      {"unstacked, none stored", false, std::nullopt, nullptr},
      {"stacked, 99,999 cm up", true, GeData(Vector(0, 99999, 0)), kNotOfItsSettings},
      {"stacked, at zero", true, GeData(Vector()), kNotOfItsSettings},
      {"stacked, sideways", true, GeData(Vector(30, 20, 0)), kNotOfItsSettings},
      {"stacked, its own", true, GeData(Vector(0, 20, 0)), nullptr},
      {"stacked, a kilometre and a centimetre up", true, GeData(Vector(0, 100001, 0)), kBeyond},
      {"stacked, not a vector", true, GeData(Float(5.0)), kBeyond},
      {"stacked, not a number", true, GeData(Vector(0, std::nan(""), 0)), kNotANumber},
      {"stacked, 99,999 cm up, copied", true, GeData(Vector(0, 99999, 0)), kNotOfItsSettings, true},
      {"unstacked, not a number, copied", false, GeData(Vector(std::nan(""), 0, 0)), kNotANumber, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = c.stacked ? Stacked(2, 1) : Custom();
    op->SetName(String("Rig"));
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    const Vector target = StackOriginTarget(Config(op));
    ASSERT_EQ(target, c.stacked ? Vector(0, 20, 0) : Vector());
    op->SetRelPos(Vector(10, 20, 30));
    if (c.stored) Bc(op)->SetData(PROJ_STACK_ORIGIN, *c.stored);
    else Bc(op)->RemoveData(PROJ_STACK_ORIGIN);
    ASSERT_TRUE(bwtest::LoadPlacement(op, Node(op)->GetPlacement()));
    if (c.copied) {
      // The copy stands in for the projector read: it checks the origin as the original would have.
      auto* copy = static_cast<BaseObject*>(op->GetClone(COPYFLAGS::NONE));
      ASSERT_NE(copy, nullptr);
      doc->InsertObject(copy, nullptr, op);
      op->Remove();
      BaseObject::Free(op);
      op = copy;
    }
    const double shiftX = Bc(op)->GetFloat(PROJ_SHIFT_X), shiftY = Bc(op)->GetFloat(PROJ_SHIFT_Y);
    hosttest::ClearConsole();
    EXPECT_FALSE(Node(op)->ReconcileStackOrigin(op));
    EXPECT_EQ(op->GetRelPos(), Vector(10, 20, 30));
    EXPECT_EQ(Bc(op)->GetFloat(PROJ_SHIFT_X), shiftX);
    EXPECT_EQ(Bc(op)->GetFloat(PROJ_SHIFT_Y), shiftY);
    EXPECT_EQ(Bc(op)->GetVector(PROJ_STACK_ORIGIN), target);
    const std::vector<std::string> lines = hosttest::ConsoleTexts();
    EXPECT_EQ(lines, c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
    hosttest::ClearConsole();
    EXPECT_FALSE(Node(op)->ReconcileStackOrigin(op));
    EXPECT_TRUE(hosttest::ConsoleTexts().empty());
    // Stacking switched over afterwards moves the rig by half a row, as any change does.
    if (!c.copied) {
      Bc(op)->SetBool(PROJ_STACK_ON, !c.stacked);
      Bc(op)->SetInt32(PROJ_STACK_ROWS, 2);
      EXPECT_TRUE(Node(op)->ReconcileStackOrigin(op));
      EXPECT_TRUE(Near(op->GetRelPos(), Vector(10, c.stacked ? 0 : 40, 30)));
    }
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(StackTest, ARigUnderAParentScaledToNothingStaysPut) {
  BaseObject* parent = BaseObject::Alloc(Onull);
  doc->InsertObject(parent, nullptr, nullptr);
  BaseObject* op = bwtest::AddProjector(doc.get(), parent);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_FALSE(Node(op)->ReconcileStackOrigin(op));
  parent->SetMl(Matrix(Vector(1, 2, 3), Vector(), Vector(), Vector()));
  op->SetRelPos(Vector(10, 20, 30));
  Bc(op)->SetBool(PROJ_STACK_ON, true);
  EXPECT_FALSE(Node(op)->ReconcileStackOrigin(op));
  // No inverse to move by: the object keeps its place rather than take a position of NaNs,
  // and its shift stays with it.
  EXPECT_EQ(op->GetRelPos(), Vector(10, 20, 30));
  EXPECT_EQ(Bc(op)->GetFloat(PROJ_SHIFT_Y), 0.0);
  EXPECT_EQ(Bc(op)->GetVector(PROJ_STACK_ORIGIN), Vector());
}

// Down travel of 0.3 image widths: with 40 cm rows on a 300 cm picture three rows hold
// (the top machine needs 0.267), four do not (0.4).
BaseObject* ShortTravel(StackTest& t, Int32 rows) {
  BaseObject* op = t.Stacked(rows, 1);
  op->GetDataInstance()->SetFloat(PROJ_SHIFT_DOWN_MAX, 0.6 / 0.5625);
  return op;
}

TEST_F(StackTest, RaisingRowsStepsDownToWhatHoldsAndTellsOnce) {
  hosttest::ClearMessageDialogs();
  BaseObject* op = ShortTravel(*this, 5);
  EXPECT_FALSE(ProjectorGenerator::StackRigHoldsThePicture(Bc(op), nullptr));
  const UInt32 description = op->GetDirty(DIRTYFLAGS::DESCRIPTION);
  Node(op)->RefuseImpossibleStack(op, PROJ_STACK_ROWS, nullptr);
  EXPECT_EQ(Bc(op)->GetInt32(PROJ_STACK_ROWS), 3);
  EXPECT_GT(op->GetDirty(DIRTYFLAGS::DESCRIPTION), description);
  EXPECT_TRUE(Boxes().empty());  // not before the timer

  // A second refusal while the first waits replaces its text: one box.
  BaseObject* other = ShortTravel(*this, 1);
  Bc(other)->SetFloat(PROJ_SHIFT_DOWN_MAX, 0.0);
  Bc(other)->SetInt32(PROJ_STACK_ROWS, 2);
  Node(other)->RefuseImpossibleStack(other, PROJ_STACK_ON, nullptr);
  EXPECT_FALSE(Bc(other)->GetBool(PROJ_STACK_ON));
  EXPECT_TRUE(hosttest::RunUntilIdle(1000));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0],
            "This projector cannot be stacked as asked: its lens shift cannot reach the image from where it would "
            "stand.\n\nThe projectors already in place and the image are left untouched. Use a wider image, a lens "
            "with more shift, or fewer machines.");

  // A rig that holds is left alone; so is a count that does not cause the failure.
  hosttest::ClearMessageDialogs();
  BaseObject* fine = ShortTravel(*this, 3);
  Node(fine)->RefuseImpossibleStack(fine, PROJ_STACK_ROWS, nullptr);
  EXPECT_EQ(Bc(fine)->GetInt32(PROJ_STACK_ROWS), 3);
  EXPECT_TRUE(hosttest::RunUntilIdle(1000));
  EXPECT_TRUE(Boxes().empty());

  // Three rows hold; two columns without side travel do not. Fewer rows would not help,
  // so the rows asked stay and nothing is claimed; fewer columns do.
  BaseObject* wide = ShortTravel(*this, 3);
  Bc(wide)->SetInt32(PROJ_STACK_COLUMNS, 2);
  Bc(wide)->SetFloat(PROJ_SHIFT_LEFT_MAX, 0.0);
  Bc(wide)->SetFloat(PROJ_SHIFT_RIGHT_MAX, 0.0);
  Node(wide)->RefuseImpossibleStack(wide, PROJ_STACK_ROWS, nullptr);
  EXPECT_EQ(Bc(wide)->GetInt32(PROJ_STACK_ROWS), 3);
  EXPECT_TRUE(hosttest::RunUntilIdle(1000));
  EXPECT_TRUE(Boxes().empty());
  Node(wide)->RefuseImpossibleStack(wide, PROJ_STACK_COLUMNS, nullptr);
  EXPECT_EQ(Bc(wide)->GetInt32(PROJ_STACK_COLUMNS), 1);
  EXPECT_TRUE(hosttest::RunUntilIdle(1000));
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(StackTest, ARigThatCannotHoldItsPictureIsBuiltWithTheMachinesThatMiss) {
  // Five rows of 40 cm on a lens without vertical travel: only the middle machine reaches
  // the picture; the others are clamped to the reach and fall short.
  BaseObject* op = Stacked(5, 1);
  Bc(op)->SetFloat(PROJ_SHIFT_UP_MAX, 0.0);
  Bc(op)->SetFloat(PROJ_SHIFT_DOWN_MAX, 0.0);
  SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
  GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, 1.0);  // a map camera per machine
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_EQ(Bc(op)->GetInt32(PROJ_STACK_ROWS), 5);
  ASSERT_FALSE(Bc(op)->GetBool(PROJ_RIG_HOLDS_PICTURE, true));
  const StackConfig config = Config(op);

  // What the hierarchy plans agrees with the report and the drawing: the machines that
  // miss are the ones the read-outs name.
  std::vector<StackUnitPlan> built, clamped;
  PlanStackUnits(op, nullptr, config, built);
  Node(op)->BuildStackUnitPlans(Bc(op), nullptr, config, Bc(op)->GetFloat(PROJ_IMAGE_WIDTH), false, clamped);
  ProjectorStackRig rig;
  ASSERT_TRUE(ProjectorGetStackRig(op, rig));
  ASSERT_EQ(built.size(), 5u);
  ASSERT_EQ(clamped.size(), 5u);
  ASSERT_EQ(rig.machines.size(), 5u);
  Int32 short_ = 0;
  for (size_t k = 0; k < built.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(built[k].FallsShort(), rig.machines[k].fallsShort);
    EXPECT_EQ(built[k].shiftX, clamped[k].shiftX);
    EXPECT_EQ(built[k].shiftY, clamped[k].shiftY);
    short_ += built[k].FallsShort() ? 1 : 0;
  }
  EXPECT_EQ(short_, 4);

  // Each built machine's map camera aims at its clamped shift, not at the wanted one.
  std::vector<std::pair<Int32, BaseObject*>> cams;
  CamMapCacheCameras(op->GetCache(), cams);
  ASSERT_EQ(cams.size(), 5u);
  for (const StackUnitPlan& p : clamped) {
    SCOPED_TRACE(p.row);
    const auto cam = std::find_if(cams.begin(), cams.end(), [&](const auto& c) {
      return c.first == StackUnitKey(p.row, p.column);
    });
    ASSERT_NE(cam, cams.end());
    const BaseContainer* cb = cam->second->GetDataInstance();
    EXPECT_NEAR(cb->GetFloat(CAMERA_FILM_OFFSET_X), p.shiftX, 1e-12);
    EXPECT_NEAR(cb->GetFloat(CAMERA_FILM_OFFSET_Y), -p.shiftY / 0.5625, 1e-12);
  }

  // A rig that holds is planned as asked: no machine is clamped.
  Bc(op)->SetBool(PROJ_RIG_HOLDS_PICTURE, true);
  PlanStackUnits(op, nullptr, config, built);
  for (const StackUnitPlan& p : built) EXPECT_FALSE(p.FallsShort()) << p.row;
}

TEST_F(StackTest, RefusalWaitsForTheButtonRelease) {
  hosttest::ClearMessageDialogs();
  // A slider drag: the left button stays down for 500 ms.
  hosttest::InputSample down;
  down.left = true;
  hosttest::InputSample up;
  up.time = 500;
  const Int64 start = hosttest::ClockMilliseconds();
  hosttest::ScriptInput({down, up});
  BaseObject* op = ShortTravel(*this, 4);
  Node(op)->RefuseImpossibleStack(op, PROJ_STACK_ROWS, nullptr);
  EXPECT_EQ(Bc(op)->GetInt32(PROJ_STACK_ROWS), 3);
  for (int tick = 0; tick < 3; ++tick) {
    hosttest::AdvanceClock(130);
    hosttest::PumpMainThread();
  }
  EXPECT_TRUE(Boxes().empty());  // still dragging at 390 ms
  EXPECT_TRUE(hosttest::RunUntilIdle(1000));
  EXPECT_GE(hosttest::ClockMilliseconds() - start, 500);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Cannot add a projector to the stack: its lens shift", 0), 0u) << Boxes()[0];
}

TEST_F(StackTest, RefusedEditInTheAttributeManagerKeepsTheLastValidRig) {
  hosttest::ClearResourceFolders();
  hosttest::AddResourceFolder(BW_SOURCE_DIR);
  hosttest::ClearMessageDialogs();
  BaseObject* op = Custom();
  // Down travel of 0.15 image widths: on the 625 cm picture three 40 cm rows hold, four not.
  Bc(op)->SetFloat(PROJ_SHIFT_DOWN_MAX, 0.3 / 0.5625);
  doc->SetActiveObject(op, SELECTION_NEW);
  hosttest::AttributeManager am(doc.get());
  am.ShowActiveObjects();
  ASSERT_TRUE(am.Edit(PROJ_STACK_ON, GeData(true)));
  ASSERT_TRUE(am.Edit(PROJ_STACK_ROWS, GeData(Int32(3))));
  EXPECT_EQ(Bc(op)->GetInt32(PROJ_STACK_ROWS), 3);
  EXPECT_TRUE(Bc(op)->GetBool(PROJ_RIG_HOLDS_PICTURE));
  const BaseContainer valid = *Bc(op);
  const Vector position = op->GetMg().off;
  EXPECT_TRUE(hosttest::RunUntilIdle(1000));
  EXPECT_TRUE(Boxes().empty());

  // Dragging the rows slider up to 5 while the button is held.
  hosttest::InputSample down;
  down.left = true;
  hosttest::InputSample up;
  up.time = 400;
  hosttest::ScriptInput({down, up});
  am.Edit(PROJ_STACK_ROWS, GeData(Int32(5)), true);
  EXPECT_EQ(Bc(op)->GetInt32(PROJ_STACK_ROWS), 3);
  for (Int32 id : {PROJ_IMAGE_WIDTH, PROJ_THROW_DISTANCE, PROJ_SHIFT_X, PROJ_SHIFT_Y, PROJ_STACK_ORIGIN})
    EXPECT_TRUE(Bc(op)->GetData(id) == valid.GetData(id)) << id;
  EXPECT_EQ(op->GetMg().off, position);
  hosttest::AdvanceClock(250);
  hosttest::PumpMainThread();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(hosttest::RunUntilIdle(1000));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Cannot add a projector to the stack", 0), 0u);
}

TEST_F(StackTest, GapNarrowsToWhatTheShiftConverges) {
  // Left and right travel of 87.46 / 600 image widths: two 80 cm machines converge up to
  // a column pitch of 87.46 cm on a 300 cm picture.
  BaseObject* op = Stacked(1, 2);
  BaseContainer* bc = Bc(op);
  bc->SetFloat(PROJ_SHIFT_LEFT_MAX, 2 * 87.46 / 600);
  bc->SetFloat(PROJ_SHIFT_RIGHT_MAX, 2 * 87.46 / 600);
  struct Step {
    double typed;
    double gap;
    bool held;
  };
  const Step steps[] = {{12.0, 7.4, true}, {7.4, 7.4, true}, {7.0, 7.0, false}, {12.0, 7.4, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    bc->SetFloat(PROJ_STACK_GAP, s.typed);
    const bool changed = optics::ClampStackGapToShiftReach(bc, nullptr, Config(op), 300);
    EXPECT_EQ(changed, s.typed != s.gap);
    EXPECT_NEAR(bc->GetFloat(PROJ_STACK_GAP), s.gap, 1e-9);
    EXPECT_EQ(bc->GetBool(PROJ_GAP_CLAMPED), s.held);
  }
  // A single machine writes a true verdict and clears nothing it never set.
  BaseObject* single = Custom();
  optics::ClampStackGapToShiftReach(Bc(single), nullptr, Config(single), 300);
  EXPECT_LT(Bc(single)->FindIndex(PROJ_GAP_CLAMPED), 0);
  optics::PublishStackRigVerdict(Bc(single), nullptr, Config(single), 300);
  EXPECT_TRUE(Bc(single)->GetBool(PROJ_RIG_HOLDS_PICTURE));
}

TEST_F(StackTest, StoredShiftComesBackIntoTheReach) {
  BaseObject* op = Database(cat.reach, cat.lens["RZ"]);
  Bc(op)->SetFloat(PROJ_SHIFT_X, 0.9);
  auto records = Node(op)->GetCachedDbRuntimeData(Bc(op));
  ASSERT_TRUE(records && records->loaded);
  const StackConfig config = ReadStackConfig(Bc(op), records.get());
  optics::ClampStoredShiftToReach(Bc(op), records.get(), config, 300);
  const double x = Bc(op)->GetFloat(PROJ_SHIFT_X);
  EXPECT_LE(x, 0.5);
  EXPECT_GE(x, 0.5 - 5e-5);
  EXPECT_EQ(Bc(op)->GetFloat(PROJ_SHIFT_Y), 0.0);

  // A custom single machine is clamped with its custom parameters, not here.
  BaseObject* custom = Custom();
  Bc(custom)->SetFloat(PROJ_SHIFT_X, 5.0);
  optics::ClampStoredShiftToReach(Bc(custom), nullptr, Config(custom), 300);
  EXPECT_EQ(Bc(custom)->GetFloat(PROJ_SHIFT_X), 5.0);
}

TEST_F(StackTest, StackingTexts) {
  BaseObject* datasheet = Database(cat.reach, cat.lens["RZ"]);
  Bc(datasheet)->SetBool(PROJ_STACK_ON, true);
  Bc(datasheet)->SetFloat(PROJ_IMAGE_WIDTH, 300);
  UpdateStackInfoStrings(datasheet);
  EXPECT_EQ(Text(datasheet, 7010).rfind("2 machines piled up, 0.42 m apart (datasheet). Model max 2 without frame.", 0),
            0u)
      << Text(datasheet, 7010);
  EXPECT_EQ(Text(datasheet, 7011), "2 x 6000 lm = 12000 lm on screen. Black level adds up too.");
  EXPECT_EQ(Text(datasheet, 7012), "50 kg, 1200 W at 220 V in the frame.");
  EXPECT_EQ(Text(datasheet, 7031), "No frame: the machines are drawn bare.");
  Bc(datasheet)->SetInt32(7030, 1000 + cat.frame);
  UpdateStackInfoStrings(datasheet);
  EXPECT_EQ(Text(datasheet, 7031), "Rig frame (half frame): 0.45 m per unit, 12.0 kg. Built into the body.");

  BaseObject* grid = Stacked(3, 3);
  UpdateStackInfoStrings(grid);
  EXPECT_EQ(Text(grid, 7020).substr(0, 18), "row 1, col 1     H");
  EXPECT_EQ(Text(grid, 7026).substr(0, 12), "row 3, col 1");
  EXPECT_EQ(Text(grid, 7027), "... and 2 more machines -- see the report for the whole rig.");
  EXPECT_EQ(Text(grid, 7012), "Weight and power draw are not published for this model.");

  BaseObject* eight = Stacked(2, 4);
  UpdateStackInfoStrings(eight);
  EXPECT_EQ(Text(eight, 7027).substr(0, 12), "row 2, col 4");

  BaseObject* row = Stacked(1, 3);
  Bc(row)->SetFloat(PROJ_SHIFT_X, 0.1);
  Bc(row)->SetInt32(PROJ_OUT_RES_X, 1920);
  Bc(row)->SetInt32(PROJ_OUT_RES_Y, 1080);
  Bc(row)->SetFloat(PROJ_STACK_GAP, 0);
  Bc(row)->SetFloat(PROJ_IMAGE_WIDTH, 800);  // col 2 is in the middle: its shift is the base shift
  UpdateStackInfoStrings(row);
  EXPECT_EQ(Text(row, 7021), "col 2            H +20.00 %  V +0.00 %");
  EXPECT_EQ(Text(row, 7020).substr(0, 16), "col 1           ");
  EXPECT_EQ(Text(row, 7023), "");

  BaseObject* dark = Custom();
  Bc(dark)->SetFloat(PROJ_LUMENS, 0);
  Bc(dark)->SetInt32(PROJ_FRAME_CHOICE, 1);
  UpdateStackInfoStrings(dark);
  EXPECT_EQ(Text(dark, 7011), "This model's output is not published.");
  EXPECT_EQ(Text(dark, 7010), "Stacking off -- one machine. A custom frame has no stack limit.");
  // A new projector's custom frame is 1.2 times its default body.
  EXPECT_EQ(Text(dark, 7031), "Custom frame, 96 x 48 x 132 cm, built around the body.");
  EXPECT_EQ(Text(dark, 7020), "One machine: the shift on the Optics tab is the whole of it.");
}

TEST_F(StackTest, ReportRigBeforeAndAfterTheBuild) {
  constexpr double kDeg = 3.14159265358979323846 / 180.0;
  BaseObject* op = Stacked(2, 1);
  Bc(op)->SetVector(PROJ_BEAM_ORIGIN, Vector(100, 200, 300));
  op->SetMl(HPBToMatrix(Vector(90 * kDeg, 0, 0)));
  ProjectorStackRig rig;
  ASSERT_TRUE(ProjectorGetStackRig(op, rig));
  EXPECT_TRUE(rig.stacked);
  ASSERT_EQ(rig.machines.size(), 2u);
  EXPECT_TRUE(Near(rig.machines[0].position, Vector(100, 180, 300)));
  EXPECT_TRUE(Near(rig.machines[1].position, Vector(100, 220, 300)));
  EXPECT_NEAR(rig.heading, 90.0, 1e-9);
  EXPECT_NEAR(rig.pitch, 0.0, 1e-9);

  // The angles read back as the host turned the projector, each in (-180, 180].
  struct Turn {
    const char* what;
    Vector set, read;
  };
  const Turn turns[] = {
      {"heading, pitch and bank", Vector(40, 20, 10), Vector(40, 20, 10)},
      {"all negative", Vector(-130, -35, -170), Vector(-130, -35, -170)},
      {"a heading of 270", Vector(270, 0, 0), Vector(-90, 0, 0)},
      {"a half turn of bank", Vector(0, 10, 180), Vector(0, 10, 180)},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.what);
    op->SetMl(HPBToMatrix(t.set * kDeg));
    ASSERT_TRUE(ProjectorGetStackRig(op, rig));
    EXPECT_NEAR(rig.heading, t.read.x, 1e-9);
    EXPECT_NEAR(rig.pitch, t.read.y, 1e-9);
    EXPECT_NEAR(rig.bank, t.read.z, 1e-9);
    ASSERT_EQ(rig.machines.size(), 2u);
    for (const ProjectorStackUnit& u : rig.machines) {
      EXPECT_EQ(u.heading, rig.heading);
      EXPECT_EQ(u.pitch, rig.pitch);
      EXPECT_EQ(u.bank, rig.bank);
    }
  }
  // The world rotation counts: a parent turned by heading 40 turns the rig with it.
  BaseObject* parent = BaseObject::Alloc(Onull);
  doc->InsertObject(parent, nullptr, nullptr);
  parent->SetMl(HPBToMatrix(Vector(40, 0, 0) * kDeg));
  op->Remove();
  doc->InsertObject(op, parent, nullptr);
  op->SetMl(HPBToMatrix(Vector(0, 20, 0) * kDeg));
  ASSERT_TRUE(ProjectorGetStackRig(op, rig));
  EXPECT_NEAR(rig.heading, 40.0, 1e-9);
  EXPECT_NEAR(rig.pitch, 20.0, 1e-9);
  EXPECT_NEAR(rig.bank, 0.0, 1e-9);

  op->SetMl(HPBToMatrix(Vector(230, 0, 0) * kDeg));  // 40 + 230 = 270 reads -90
  ASSERT_TRUE(ProjectorGetStackRig(op, rig));
  EXPECT_NEAR(rig.heading, -90.0, 1e-9);

  Bc(op)->SetBool(PROJ_STACK_ON, false);
  ASSERT_TRUE(ProjectorGetStackRig(op, rig));
  EXPECT_FALSE(rig.stacked);
  EXPECT_TRUE(rig.machines.empty());
  EXPECT_NEAR(rig.heading, -90.0, 1e-9);

  BaseObject* null = BaseObject::Alloc(Onull);
  doc->InsertObject(null, nullptr, nullptr);
  EXPECT_FALSE(ProjectorGetStackRig(null, rig));
  EXPECT_FALSE(ProjectorGetStackRig(nullptr, rig));
}

} // namespace
