// The services the scene hook and the drag loops use on projectors in a view: the lens
// shift read, written inside the reach and reset, pixels of the overlay turned into shift
// and the tile drag's gain.
#include "optics_fixture.h"

#include "host_testing_view.h"
#include "projector/projector_generator.h"
#include "projector/projector_view_services.h"

#include <cinema/basedraw.h>

namespace {

using namespace opticstest;

class ServicesTest : public OpticsTest {
protected:
  void SetUp() override {
    OpticsTest::SetUp();
    SetActiveDocument(doc.get());
    bd = doc->GetActiveBaseDraw();
    ASSERT_TRUE(bd);
    hosttest::SetViewSize(bd, 640, 360);
    // From afar, the projector's body and handles stay clear of its overlay.
    hosttest::LookAt(bd, Vector(0, 0, -3000), Vector(0, 0, 0));
  }
  void TearDown() override {
    SetActiveDocument(nullptr);
    OpticsTest::TearDown();
    hosttest::PumpMainThread();
  }
  // A selected custom projector showing its image-circle overlay (the only slot).
  BaseObject* WithOverlay() {
    BaseObject* op = Custom();
    Bc(op)->SetBool(PROJ_IMAGE_CIRCLE, true);
    doc->SetActiveObject(op);
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    return op;
  }
  BaseDraw* bd = nullptr;
  // The default custom reach holds the picture for |x| / 0.25 + |y| / 0.28125 <= 1.
  static bool Holdable(double x, double y) { return std::abs(x) / 0.25 + std::abs(y) / 0.28125 <= 1.0 + 1e-6; }
  BaseObject* Built() {
    BaseObject* op = Custom();
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    return op;
  }
};

TEST_F(ServicesTest, TheShiftIsWrittenInsideTheReachAndRebuiltOnlyWhenFull) {
  BaseObject* op = Built();
  struct Row {
    const char* name;
    double x, y;
    bool full;
    bool kept;  // the wanted shift is holdable and stored as it is
  };
  const Row rows[] = {
      {"holdable, light", 0.1, 0.1, false, true},
      {"holdable, full", -0.05, 0.2, true, true},
      {"outside, light", 0.3, 0.3, false, false},
      {"far outside, full", -2, 5, true, false},
  };
  for (const Row& r : rows) {
    BaseObject* cache = op->GetCache();
    const UInt32 dirty = op->GetDirty(DIRTYFLAGS::DATA);
    ProjectorSetMatrixShiftClamped(op, r.x, r.y, r.full);
    double x = 0, y = 0;
    ASSERT_TRUE(ProjectorGetMatrixShift(op, x, y)) << r.name;
    EXPECT_TRUE(Holdable(x, y)) << r.name << ": " << x << ", " << y;
    if (r.kept) {
      EXPECT_EQ(x, r.x) << r.name;
      EXPECT_EQ(y, r.y) << r.name;
    } else {
      // The nearest holdable shift lies on the reach's edge, toward the wanted one.
      EXPECT_NEAR(std::abs(x) / 0.25 + std::abs(y) / 0.28125, 1.0, 1e-3) << r.name;
      EXPECT_GE(x * r.x, 0) << r.name;
      EXPECT_GE(y * r.y, 0) << r.name;
    }
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS::DATA) != dirty, r.full) << r.name;
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    EXPECT_EQ(op->GetCache() != cache, r.full) << r.name;
  }

  EXPECT_TRUE(ProjectorResetMatrixShift(op));
  double x = 1, y = 1;
  ASSERT_TRUE(ProjectorGetMatrixShift(op, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST_F(ServicesTest, APixelOfTheOverlayIsTheShiftThatPutsTheImageCentreThere) {
  BaseObject* op = WithOverlay();
  Bc(op)->SetFloat(PROJ_SHIFT_X, 0.12);
  Bc(op)->SetFloat(PROJ_SHIFT_Y, -0.08);
  ASSERT_TRUE(hosttest::DrawView(bd));
  const IcScreenTransform t = Node(op)->ComputeIcScreenTransform(op, bd);
  ASSERT_TRUE(t.valid);

  double sx = 1, sy = 1;
  ASSERT_TRUE(ProjectorScreenToMatrixShift(op, bd, Int32(t.originX), Int32(t.originY), sx, sy));
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 0);

  // The centre of the tile as drawn (the pink rectangle) maps back to the stored shift.
  double cx = 0, cy = 0;
  int corners = 0;
  for (const hosttest::DisplayItem& it : hosttest::DisplayItemsOf(bd, op))
    if (it.kind == hosttest::DisplayItem::LINE && it.screenSpace && it.pass == DRAWPASS::OBJECT &&
        (it.colour - Vector(1, 0.4, 0.7)).GetLength() < 1e-3) {
      cx += it.screen[0].x;
      cy += it.screen[0].y;
      ++corners;
    }
  ASSERT_EQ(corners, 4);
  ASSERT_TRUE(ProjectorScreenToMatrixShift(op, bd, Int32(std::lround(cx / 4)), Int32(std::lround(cy / 4)), sx, sy));
  EXPECT_NEAR(sx, 0.12, 1 / t.scale);
  EXPECT_NEAR(sy, -0.08, 1 / t.scale);
  // Down on screen is down in shift.
  double lower = 0;
  ASSERT_TRUE(ProjectorScreenToMatrixShift(op, bd, Int32(t.originX), Int32(t.originY) + 10, sx, lower));
  EXPECT_NEAR(lower, -10 / t.scale, 1e-12);

  EXPECT_FALSE(ProjectorScreenToMatrixShift(op, nullptr, 0, 0, sx, sy));
  EXPECT_FALSE(ProjectorScreenToMatrixShift(nullptr, bd, 0, 0, sx, sy));
}

TEST_F(ServicesTest, ATileDragSlowsDownWhenTheReachIsUnderTenPixels) {
  // Travels as stored (fractions of the image): up, down, left, right. The shift reaches
  // travel / 2 image widths to each side, and travel x aspect / 2 up and down.
  const double aspect = 1080.0 / 1920.0;
  struct Row {
    const char* name;
    double up, down, left, right;
    double room;  // the reach's smaller side in image widths
  };
  const Row rows[] = {
      {"wide reach", 1, 1, 1, 1, aspect},
      {"narrow across", 1, 1, 0.1, 0.1, 0.1},
      {"narrow up and down", 0.2, 0.2, 1, 1, 0.2 * aspect},
      {"lopsided sides add up", 0, 0.3, 0.02, 0.04, 0.03},
      {"tiny: never below 2 %", 0.01, 0.01, 0.01, 0.01, 0.01 * aspect},
  };
  BaseObject* op = WithOverlay();
  for (const Row& r : rows) {
    BaseContainer* bc = Bc(op);
    bc->SetFloat(PROJ_SHIFT_UP_MAX, r.up);
    bc->SetFloat(PROJ_SHIFT_DOWN_MAX, r.down);
    bc->SetFloat(PROJ_SHIFT_LEFT_MAX, r.left);
    bc->SetFloat(PROJ_SHIFT_RIGHT_MAX, r.right);
    const IcScreenTransform t = (Node(op)->GetCachedDbRuntimeData(bc), Node(op)->ComputeIcScreenTransform(op, bd));
    ASSERT_TRUE(t.valid) << r.name;
    const double m = r.room * t.scale / 10;  // tenths of the 10 pixels
    const double want = m >= 1 ? 1 : std::max(m * m, 0.02);
    EXPECT_NEAR(ProjectorMatrixShiftDragGain(op, bd), want, 1e-3) << r.name;
  }
  EXPECT_EQ(ProjectorMatrixShiftDragGain(op, nullptr), 1);
  EXPECT_EQ(ProjectorMatrixShiftDragGain(nullptr, bd), 1);
}

TEST_F(ServicesTest, TheTilePickFindsTheProjectorWhoseShiftedImageIsUnderThePixel) {
  BaseObject* first = WithOverlay();
  BaseObject* second = WithOverlay();
  Bc(second)->SetFloat(PROJ_SHIFT_Y, 0.2);
  Bc(first)->SetBool(PROJ_DRAW_UNSELECTED, true);
  Bc(second)->SetBool(PROJ_DRAW_UNSELECTED, true);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(hosttest::DrawView(bd));
  auto tileCentre = [&](BaseObject* op, double& x, double& y) {
    const IcScreenTransform t = Node(op)->ComputeIcScreenTransform(op, bd);
    ASSERT_TRUE(t.valid);
    x = t.originX + RoundPixels(Bc(op)->GetFloat(PROJ_SHIFT_X) * t.scale);
    y = t.originY - RoundPixels(Bc(op)->GetFloat(PROJ_SHIFT_Y) * t.scale);
  };
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  tileCentre(first, x1, y1);
  tileCentre(second, x2, y2);
  ASSERT_NE(x1, x2);  // two slots side by side
  const Int32 hot = Node(second)->GetPlacement().lastHandle;
  const double scale2 = Node(second)->ComputeIcScreenTransform(second, bd).scale;
  const double h = 0.5 * 1080.0 / 1920.0 * scale2;
  struct Row {
    const char* name;
    double x, y;
    BaseObject* want;
  };
  const Row rows[] = {
      {"first tile", x1, y1, first},
      {"second tile, shifted up", x2, y2, second},
      {"second slot where its unshifted image would be", x2, y2 + RoundPixels(0.2 * scale2) + h - 1, nullptr},
      {"outside every slot", 620, 20, nullptr},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ProjectorPickMatrixTile(doc.get(), bd, Int32(r.x), Int32(r.y)), r.want) << r.name;
  // Hovering arms nothing.
  EXPECT_EQ(Node(second)->GetPlacement().lastHandle, hot);
  EXPECT_EQ(ProjectorPickMatrixTile(nullptr, bd, Int32(x1), Int32(y1)), nullptr);
  EXPECT_EQ(ProjectorPickMatrixTile(doc.get(), nullptr, Int32(x1), Int32(y1)), nullptr);
}

TEST_F(ServicesTest, ShiftServicesLeaveOtherObjectsAlone) {
  BaseObject* other = BaseObject::Alloc(Onull);
  ASSERT_TRUE(other);
  doc->InsertObject(other, nullptr, nullptr);
  other->GetDataInstance()->SetFloat(PROJ_SHIFT_X, 0.7);
  const UInt32 dirty = other->GetDirty(DIRTYFLAGS::DATA);
  ProjectorSetMatrixShiftClamped(other, 0.1, 0.1, true);
  EXPECT_FALSE(ProjectorResetMatrixShift(other));
  EXPECT_EQ(other->GetDataInstance()->GetFloat(PROJ_SHIFT_X), 0.7);
  EXPECT_EQ(other->GetDirty(DIRTYFLAGS::DATA), dirty);
  double x = 0, y = 0;
  EXPECT_FALSE(ProjectorGetMatrixShift(nullptr, x, y));
  ProjectorSetMatrixShiftClamped(nullptr, 0, 0, true);
  EXPECT_FALSE(ProjectorResetMatrixShift(nullptr));
}

} // namespace
