// The lens-shift clamps and custom-parameter clamps, and the optics against a target
// placed in the scene: measured distance, lens resync, free target and typed values.
#include "optics_fixture.h"

namespace {

using namespace opticstest;

class ClampTest : public OpticsTest {};

TEST_F(ClampTest, CustomParametersStayInsideTheBody) {
  struct Case {
    const char* what;
    // set holds what is written before the clamp and expect what is read after it, both as
    // parameter id and value. An id that is missing from expect is not checked.
    std::vector<std::pair<Int32, double>> set;
    std::vector<std::pair<Int32, double>> expect;
  };
  // Height over width of a 16:9 picture. Vertical travel is stored in picture heights but the
  // shift in picture widths, so a travel of 0.6 / a is 0.6 widths.
  const double a = 0.5625;
  // A lens of 50 is cut to 40, which leaves (80 - 40) / 2 = 20 sideways and (40 - 40) / 2 = 0
  // upwards; a lens of 20 may move 30 and 10. Half the travel counts each way, so the reaches are
  // 0.4 and 0.3. The pair 0.4, 0.3 then adds up to 1 + 1 = 2, twice the diamond's edge, and both
  // parts are halved, which keeps their direction.
  const Case cases[] = {
      {"limits the wrong way round", {{5004, 2.0}, {5005, 1.0}}, {{5004, 1.0}, {5005, 2.0}}},
      {"missing limits", {{5004, 0.0}, {5005, 0.0}, {2008, 0.0}}, {{5004, 0.01}, {5005, 1.5}, {2008, 0.01}}},
      {"ratio into the limits", {{5004, 1.0}, {5005, 2.0}, {2008, 3.0}}, {{2008, 2.0}}},
      {"lens wider than the body", {{5202, 50}, {5204, 100}, {5205, -100}}, {{5202, 40}, {5204, 20}, {5205, 0}}},
      {"small lens may move", {{5202, 20}, {5204, -100}, {5205, 100}}, {{5204, -30}, {5205, 10}}},
      {"bent lens needs room for its second length", {{5201, 2}, {5202, 16}, {5205, -5}, {5211, 20}}, {{5211, 21.1}}},
      {"bent lens long enough", {{5201, 2}, {5202, 16}, {5205, -5}, {5211, 22}}, {{5211, 22}}},
      {"shift into the travel diamond",
       {{5206, 0.6 / a}, {5209, 0.8}, {2009, 0.4}, {2010, 0.3}},
       {{2009, 0.2}, {2010, 0.15}}},
      {"shift beyond one limit", {{5209, 0.8}, {2009, 0.9}, {2010, 0}}, {{2009, 0.4}, {2010, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = Custom();
    for (const auto& [id, v] : c.set) {
      // 5201 holds an integer choice and has to be written as one; the other ids are floats.
      if (id == 5201) Bc(op)->SetInt32(id, Int32(v));
      else Bc(op)->SetFloat(id, v);
    }
    Node(op)->ClampCustomParameters(op, nullptr);
    for (const auto& [id, v] : c.expect) EXPECT_NEAR(Bc(op)->GetFloat(id), v, 1e-9) << id;
  }

  // A database projector's shift is bounded to a whole image width either way.
  BaseObject* db = Database(cat.twoZooms, cat.lens["Z12"]);
  Bc(db)->SetFloat(PROJ_SHIFT_X, 3.0);
  Bc(db)->SetFloat(PROJ_SHIFT_Y, -3.0);
  Node(db)->ClampCustomParameters(db, nullptr);
  EXPECT_EQ(Bc(db)->GetFloat(PROJ_SHIFT_X), 1.0);
  EXPECT_EQ(Bc(db)->GetFloat(PROJ_SHIFT_Y), -1.0);
}

TEST_F(ClampTest, OldShiftConventionIsConvertedOnce) {
  BaseObject* op = Custom();
  BaseContainer* bc = Bc(op);
  // The presence of this key marks a container in the old convention, whose limits stand for half
  // the travel.
  bc->SetBool(PROJ_SHIFT_H_PERCENT, true);
  bc->SetFloat(PROJ_SHIFT_UP_MAX, 25);    // a percentage
  bc->SetFloat(PROJ_SHIFT_DOWN_MAX, 0.3);
  bc->SetFloat(PROJ_SHIFT_LEFT_MAX, -1);
  bc->SetFloat(PROJ_SHIFT_Y, 0.2);
  MigrateCustomShiftConvention(bc);
  // 25 is read as 25 %, and doubling that half gives 0.5. 0.3 is already a fraction and becomes
  // 0.6, while a negative limit becomes 0.
  EXPECT_NEAR(bc->GetFloat(PROJ_SHIFT_UP_MAX), 0.5, 1e-12);
  EXPECT_NEAR(bc->GetFloat(PROJ_SHIFT_DOWN_MAX), 0.6, 1e-12);
  EXPECT_EQ(bc->GetFloat(PROJ_SHIFT_LEFT_MAX), 0.0);
  // The vertical shift goes from picture heights to picture widths: 0.2 * 0.5625 = 0.1125.
  EXPECT_NEAR(bc->GetFloat(PROJ_SHIFT_Y), 0.2 * 0.5625, 1e-12);
  EXPECT_LT(bc->FindIndex(PROJ_SHIFT_H_PERCENT), 0);
  // Removing the key is what prevents a second conversion. Were it still there, the next call
  // would double 0.5 to 1.0.
  const BaseContainer once = *bc;
  MigrateCustomShiftConvention(bc);
  EXPECT_EQ(*bc, once);
}

TEST_F(ClampTest, OldTravelAboveTwoIsAPercentage) {
  // The old files kept half the travel: up to 2 as a fraction, above 2 as a percentage.
  struct Case {
    // The rule jumps at 2: 2.0 is a fraction and doubles to 4.0, but 2.5 is 2.5 % and becomes
    // 0.05. Zero and negative values end as 0.
    double stored;
    double converted;
  } cases[] = {{25.0, 0.5}, {5.0, 0.1}, {2.5, 0.05}, {2.0, 4.0}, {1.0, 2.0}, {0.0, 0.0}, {-3.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    BaseObject* op = Custom();
    BaseContainer* bc = Bc(op);
    // The vertical key alone starts the conversion of all four limits, just as the horizontal key
    // does in the test above.
    bc->SetBool(PROJ_SHIFT_V_PERCENT, true);
    for (Int32 id : {PROJ_SHIFT_UP_MAX, PROJ_SHIFT_DOWN_MAX, PROJ_SHIFT_LEFT_MAX, PROJ_SHIFT_RIGHT_MAX})
      bc->SetFloat(id, c.stored);
    MigrateCustomShiftConvention(bc);
    for (Int32 id : {PROJ_SHIFT_UP_MAX, PROJ_SHIFT_DOWN_MAX, PROJ_SHIFT_LEFT_MAX, PROJ_SHIFT_RIGHT_MAX})
      EXPECT_NEAR(bc->GetFloat(id), c.converted, 1e-12) << id;
    EXPECT_LT(bc->FindIndex(PROJ_SHIFT_V_PERCENT), 0);
  }
}

TEST_F(ClampTest, ShiftEditsStayInTheReach) {
  // The default custom travel: the picture fits for |x| / 0.25 + |y| / 0.28125 <= 1.
  BaseObject* op = Custom();
  ProjectorGenerator* node = Node(op);
  node->GetCachedDbRuntimeData(Bc(op));  // builds the custom outline
  // The clamps below work from what these two calls prepare, so both have to run first.
  node->RefreshStackShiftProbes(Bc(op));
  // The diamond is written out by hand so that the results are judged independently of the node's
  // own test.
  auto inside = [](double x, double y) { return std::abs(x) / 0.25 + std::abs(y) / 0.28125 <= 1.0 + 1e-6; };

  struct Case {
    const char* what;
    bool horizontal;
    double x, y, wanted;
    double ex, ey, tol;
  };
  // The edited axis has priority. An x of 0.125 uses 0.125 / 0.25 = half of the reach and leaves y
  // half of 0.28125, which is 0.140625. For an x of 0.4 even y = 0 does not make enough room, so x
  // itself stops at 0.25.
  const Case cases[] = {
      {"fits as asked", true, 0.0, 0.0, 0.1, 0.1, 0.0, 0.0},
      {"the other axis gives way by half", true, 0.0, 0.28125, 0.125, 0.125, 0.140625, 1e-4},
      {"the other axis drops to 0 and the edit stops at the reach", true, 0.1, 0.2, 0.4, 0.25, 0.0, 1e-4},
      {"vertical edit", false, 0.0, 0.0, -0.2, 0.0, -0.2, 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [x, y] = node->ClampMatrixShiftAxisFollow(c.horizontal, c.x, c.y, c.wanted);
    // 5e-5 is the step of the stored shifts. It is added to each row's tolerance because a result
    // may be cut by up to one step.
    EXPECT_NEAR(x, c.ex, c.tol + 5e-5);
    EXPECT_NEAR(y, c.ey, c.tol + 5e-5);
    EXPECT_TRUE(inside(x, y)) << x << ", " << y;
  }

  // A pair outside comes back to a holdable one, cut to the stored precision.
  const auto [px, py] = node->ClampMatrixShift(0.3, 0.3);
  EXPECT_TRUE(inside(px, py)) << px << ", " << py;
  // 0.3 / 0.25 + 0.3 / 0.28125 is about 2.27, well outside. The pair that comes back must be whole
  // steps of 5e-5 and still lie inside, so the cut to the step must not push it over the edge.
  EXPECT_NEAR(px / 5e-5, std::round(px / 5e-5), 1e-6);
  // 0.1 / 0.25 + 0.1 / 0.28125 is about 0.76, inside, so the pair returns unchanged.
  EXPECT_EQ(node->ClampMatrixShift(0.1, 0.1), (ProjectorGenerator::ShiftPair{0.1, 0.1}));

  // With a stack the corner machines must fit too: two rows of 40 cm on a 300 cm picture
  // leave less vertical room.
  Bc(op)->SetBool(PROJ_STACK_ON, true);
  Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 300);
  // The stack and the picture width both enter the probes, so they have to be refreshed after
  // either changes; otherwise the clamp would go on using those of the single projector.
  node->RefreshStackShiftProbes(Bc(op));
  EXPECT_EQ(node->GetStackShiftProbes().size(), 2u);
  const auto [sx, sy] = node->ClampMatrixShiftAxisFollow(false, 0.0, 0.0, 0.28);
  // The rows sit 20 cm above and below the centre, which is 20 / 300 = 0.0667 of the picture's
  // width. That comes off the vertical reach: 0.28125 - 0.0667 = 0.2146, so the 0.28 asked for is
  // cut.
  EXPECT_NEAR(sy, 0.28125 - 20.0 / 300.0, 1e-3);
  EXPECT_EQ(sx, 0.0);
}

class TargetTest : public OpticsTest {};

TEST_F(TargetTest, MeasuredDistanceDrivesRatioOrWidth) {
  struct Case {
    Int32 drive;
    double width, ratio, distance;
    double expectWidth, expectRatio;
  };
  // Driven by width, the ratio becomes 600 / 300 = 2.0; driven by distance, the width becomes 600
  // / 1.5 = 400. The 2.0 is beyond the custom projector's usual 0.80 - 1.50 and is stored all the
  // same: this step applies no limits, the recompute does.
  const Case cases[] = {{1, 300, 1.0, 500, 300, 2.0}, {2, 300, 1.5, 600, 400, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    BaseObject* op = Custom();
    Bc(op)->SetInt32(PROJ_DRIVING_INPUT, c.drive);
    Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, c.width);
    Bc(op)->SetFloat(PROJ_THROW_RATIO, c.ratio);
    Bc(op)->SetFloat(PROJ_THROW_DISTANCE, c.distance);
    PlaceAimPoint(op, Vector(0, 0, 600));
    Node(op)->UpdateThrowRatioFromWorldDistance(op, Bc(op));
    EXPECT_EQ(Bc(op)->GetFloat(PROJ_MEASURED_DISTANCE), 600);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_IMAGE_WIDTH), c.expectWidth, 1e-9);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_RATIO), c.expectRatio, 1e-9);
    // The width-driven distance is left to the recompute, which takes it from the target.
    EXPECT_EQ(Bc(op)->GetFloat(PROJ_THROW_DISTANCE), c.drive == 2 ? 600 : c.distance);
  }
}

TEST_F(TargetTest, LensChangeFitsTheWidthToTheTarget) {
  BaseObject* op = Database(cat.single, cat.lens["Z1012"]);
  Bc(op)->SetInt32(PROJ_DRIVING_INPUT, 1);
  Bc(op)->SetFloat(PROJ_REMEMBERED_WIDTH, 300);
  PlaceAimPoint(op, Vector(0, 0, 450));
  // 450 / 300 = 1.5 is more than this lens reaches. The ratio stops at 1.2 and the width becomes
  // 450 / 1.2 = 375, so the optics still throw exactly as far as the target.
  Node(op)->ResyncOpticsToWorldTarget(op, Bc(op), nullptr);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_IMAGE_WIDTH), 375, 1e-9);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_RATIO), 1.2, 1e-9);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_DISTANCE), 450, 1e-9);

  // A free target is not followed.
  Bc(op)->SetBool(PROJ_FREE_TARGET, true);
  // 450 / 100 = 4.5 is far beyond the lens, so a resync that still followed the target would have
  // to change this width.
  Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 100);
  Node(op)->ResyncOpticsToWorldTarget(op, Bc(op), nullptr);
  EXPECT_EQ(Bc(op)->GetFloat(PROJ_IMAGE_WIDTH), 100);
}

TEST_F(TargetTest, TypedDistanceMovesTheBodyAlongTheBeam) {
  BaseObject* op = Custom();
  BaseContainer* bc = Bc(op);
  bc->SetFloat(PROJ_IMAGE_WIDTH, 400);
  bc->SetFloat(PROJ_THROW_RATIO, 1.5);
  PlaceAimPoint(op, Vector(0, 0, 600));
  CalcBlockData block;
  block.throwDistance = 500;
  ASSERT_TRUE(Node(op)->ApplyCalcBlockInput(bc, block, op));
  // The aim point stays and the body gives way: a distance of 500 to a point at 600 puts it at
  // 100. Before the edit the optics matched the target, 400 * 1.5 = 600.
  EXPECT_EQ(op->GetRelPos(), Vector(0, 0, 100));
  EXPECT_EQ(Node(op)->GetPlacement().aimPoint, Vector(0, 0, 600));
  EXPECT_NEAR(bc->GetFloat(PROJ_THROW_DISTANCE), 500, 1e-9);
  EXPECT_NEAR(bc->GetFloat(PROJ_MEASURED_DISTANCE), 500, 1e-9);
  // The aim point must also stand in the saved positions of the container, not just in the node's
  // placement.
  EXPECT_GE(bc->GetContainerInstance(PROJ_SAVED_POSITIONS)->FindIndex(SAVED_AIM_POINT), 0);

  // A typed distance is taken by the next parameter message, once: a projector whose lens
  // is free then chooses the lens for its throw ratio, and only after the typed distance.
  BaseObject* lensFree = Database(cat.twoZooms, cat.lens["Z25"]);
  BaseContainer* lbc = Bc(lensFree);
  lbc->SetInt32(PROJ_DRIVING_INPUT, Int32(DrivingInput::Distance));
  lbc->SetBool(PROJ_FREE_TARGET, true);
  lbc->SetFloat(PROJ_THROW_RATIO, 1.5);  // Z12's range, not Z25's
  block.throwDistance = 450;
  ASSERT_TRUE(Node(lensFree)->ApplyCalcBlockInput(lbc, block, lensFree));
  DescID distance(PROJ_THROW_DISTANCE);
  lensFree->Message(MSG_DESCRIPTION_POSTSETPARAMETER, &distance);
  EXPECT_EQ(lbc->GetInt32(PROJ_LENS_ID), cat.lens["Z12"]);
  // The starting state is restored and the same message sent again. If the typed distance had not
  // been used up, Z12 would be chosen once more.
  lbc->SetInt32(PROJ_LENS_ID, cat.lens["Z25"]);
  lbc->SetFloat(PROJ_THROW_RATIO, 1.5);
  lensFree->Message(MSG_DESCRIPTION_POSTSETPARAMETER, &distance);
  EXPECT_EQ(lbc->GetInt32(PROJ_LENS_ID), cat.lens["Z25"]) << "taken already";

  // A free target: the distance is simply written, at least 1 cm.
  BaseObject* freeOp = Custom();
  Bc(freeOp)->SetBool(PROJ_FREE_TARGET, true);
  block.throwDistance = 0.5;
  ASSERT_TRUE(Node(freeOp)->ApplyCalcBlockInput(Bc(freeOp), block, freeOp));
  EXPECT_EQ(Bc(freeOp)->GetFloat(PROJ_THROW_DISTANCE), 1.0);
  EXPECT_EQ(freeOp->GetRelPos(), Vector());
}

TEST_F(TargetTest, CalcBlockRowsByDrivingInput) {
  struct Case {
    Int32 drive;
    double typed;
    Int32 id;
    double stored;
  };
  // Values that are too small are raised, not refused: 0 lux is stored as 0.1 and a pixel size of
  // -1 as 0.001.
  const Case cases[] = {{4, 250, PROJ_ILLUMINANCE, 250}, {4, 0, PROJ_ILLUMINANCE, 0.1},
                        {3, 2.5, PROJ_PIXEL_SIZE, 2.5},  {3, -1, PROJ_PIXEL_SIZE, 0.001},
                        {1, 320, PROJ_REMEMBERED_WIDTH, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    BaseObject* op = Custom();
    Bc(op)->SetInt32(PROJ_DRIVING_INPUT, c.drive);
    CalcBlockData block;
    // The block's mode is left unset and three inputs get the same value, so it is the driving
    // input in the container that decides which one is taken.
    block.illuminanceInput = block.pixelSizeInput = block.widthInput = c.typed;
    EXPECT_TRUE(Node(op)->ApplyCalcBlockInput(Bc(op), block, op));
    EXPECT_NEAR(Bc(op)->GetFloat(c.id), c.stored, 1e-12);
    EXPECT_FALSE(Node(op)->ApplyCalcBlockInput(Bc(op), block, op));  // the same again changes nothing
  }
}

TEST_F(TargetTest, PinningTheTargetAgainResolvesTheUpOfTheWorldBeam) {
  // The banking is the roll about the beam, the same whichever way the projector faces;
  // the stored up belongs to the beam's direction in the world.
  const double roll = 30.0 * 3.14159265358979323846 / 180.0;
  // Builds a frame whose heading turns about the vertical axis and whose roll then turns x and y
  // about z. z itself is untouched by the roll, so the beam's direction depends on the heading
  // alone.
  auto frame = [](double heading, double r) {
    const Vector x(std::cos(heading), 0, -std::sin(heading)), y(0, 1, 0), z(std::sin(heading), 0, std::cos(heading));
    return Matrix(Vector(), x * std::cos(r) + y * std::sin(r), y * std::cos(r) - x * std::sin(r), z);
  };
  struct Case {
    const char* what;
    double heading;
    double roll;
  } cases[] = {{"facing ahead", 0.0, 0.0}, {"turned a quarter", 1.5707963267948966, 0.0},
               {"rolled", 0.0, roll},      {"turned a quarter and rolled", 1.5707963267948966, roll}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = Custom();
    Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 300);
    Bc(op)->SetFloat(PROJ_THROW_RATIO, 2.0);
    op->SetMl(frame(c.heading, c.roll));
    // false pins the target: the aim point is set on the beam at the throw distance, here 300 *
    // 2.0 = 600 cm ahead.
    Node(op)->HandleFreeTargetToggle(op, false);
    ASSERT_TRUE(Node(op)->GetPlacement().aimValid);
    const Vector beam = Node(op)->GetPlacement().aimPoint - op->GetMg().off;
    EXPECT_NEAR(beam.GetLength(), 600.0, 1e-9);
    const Vector dir = beam / beam.GetLength();
    // Just the size of the roll is compared; its sign is left open.
    EXPECT_NEAR(std::abs(Bc(op)->GetFloat(PROJ_BANKING)), c.roll, 1e-9);
    // The side must be a level unit vector at right angles to the beam in the world. Turned a
    // quarter, the beam runs along +X, so a side kept from the unturned beam, along X, would give
    // a dot product of 1 or -1 instead of 0. It stays level even when rolled, as the roll is held
    // by the banking.
    const Vector side = Bc(op)->GetVector(PROJ_AIM_UP_SIDE);
    EXPECT_NEAR(side.GetLength(), 1.0, 1e-9);
    EXPECT_NEAR(side.y, 0.0, 1e-9);
    EXPECT_NEAR(maxon::Dot(side, dir), 0.0, 1e-9);
  }
}

TEST_F(TargetTest, ATypedWidthKeepsTheDistanceOfAFollowedTargetOnly) {
  // The target stands 600 cm ahead; the stored optics throw 450 cm.
  struct Case {
    const char* what;
    bool freeTarget;
    double ratio;
  } cases[] = {{"target followed", false, 3.0}, {"target freed", true, 2.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = Custom();
    BaseContainer* bc = Bc(op);
    // The limits are widened so that neither 3.0 nor 2.25 is clamped and the ratio shows which
    // distance was used.
    bc->SetFloat(PROJ_TR_MIN, 0.5);
    bc->SetFloat(PROJ_TR_MAX, 5.0);
    bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
    bc->SetFloat(PROJ_THROW_RATIO, 2.0);
    Node(op)->HandleFreeTargetToggle(op, false);
    ASSERT_TRUE(Node(op)->GetPlacement().aimValid);
    bc->SetBool(PROJ_FREE_TARGET, c.freeTarget);
    // Lowered after pinning, so that the stored throw, 300 * 1.5 = 450, no longer matches the
    // target at 600. A width of 200 then gives 600 / 200 = 3.0 when the target is followed and 450
    // / 200 = 2.25 when it is free.
    bc->SetFloat(PROJ_THROW_RATIO, 1.5);
    ASSERT_TRUE(Node(op)->ApplyScreenWidthInput(bc, 200, op));
    EXPECT_NEAR(bc->GetFloat(PROJ_IMAGE_WIDTH), 200, 1e-9);
    EXPECT_NEAR(bc->GetFloat(PROJ_THROW_RATIO), c.ratio, 1e-9);
  }
}

TEST_F(TargetTest, FreeingAndPinningTheTarget) {
  BaseObject* op = Custom();
  Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 300);
  Bc(op)->SetFloat(PROJ_THROW_RATIO, 2.0);
  Node(op)->HandleFreeTargetToggle(op, false);
  ASSERT_TRUE(Node(op)->GetPlacement().aimValid);
  EXPECT_EQ(Node(op)->GetPlacement().aimPoint, Vector(0, 0, 600));
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_BANKING), 0.0, 1e-12);
  EXPECT_GE(Bc(op)->GetContainerInstance(PROJ_SAVED_POSITIONS)->FindIndex(SAVED_AIM_POINT), 0);

  // Freeing it moves the aim the build applied into the object's own rotation: a free
  // projector's beam runs along its +Z, up along +Y, so the beam keeps its world frame.
  // The build aims the beam along -X here.
  op->SetRelPos(Vector(5, 6, 7));
  PlaceAimPoint(op, Vector(5 - 600, 6, 7));
  // The aim has to be built before it can be read: the cone data below and the rotation taken over
  // on freeing both rest on it.
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ProjectorConeData built;
  ASSERT_TRUE(Node(op)->GetWorldConeData(op, built));
  // The third axis of this frame points back against the beam: the beam runs along -X while axisZ
  // is +X.
  const Matrix beam(Vector(), built.axisX, built.axisY, built.axisZ);
  EXPECT_LT((beam.v1 - Vector(0, 0, -1)).GetLength(), 1e-9);
  EXPECT_LT((beam.v2 - Vector(0, 1, 0)).GetLength(), 1e-9);
  EXPECT_LT((beam.v3 - Vector(1, 0, 0)).GetLength(), 1e-9);
  Node(op)->HandleFreeTargetToggle(op, true);
  const Matrix ml = op->GetMl();
  EXPECT_EQ(ml.off, Vector(5, 6, 7));
  // The same beam frame as seen from a free projector's own axes: its third axis is -Z because the
  // beam leaves along +Z, and its first is -X.
  const Matrix freeFrame(Vector(), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1));
  // The object's new rotation times that fixed frame must give back the beam frame read before
  // freeing, so the picture does not jump when the target is let go.
  const Matrix world = Matrix(Vector(), ml.v1, ml.v2, ml.v3) * freeFrame;
  EXPECT_LT((world.v1 - beam.v1).GetLength(), 1e-9);
  EXPECT_LT((world.v2 - beam.v2).GetLength(), 1e-9);
  EXPECT_LT((world.v3 - beam.v3).GetLength(), 1e-9);

  const double pi = 3.14159265358979323846;
  // The result lies above -180 and up to 180 degrees: 190 becomes -170, and -180 is turned into
  // +180, so a half turn has a single value.
  EXPECT_NEAR(WrapAngleToHalfTurn(190.0 * pi / 180.0), -170.0 * pi / 180.0, 1e-12);
  EXPECT_NEAR(WrapAngleToHalfTurn(-pi), pi, 1e-12);
  EXPECT_EQ(WrapAngleToHalfTurn(0.0), 0.0);
}

} // namespace
