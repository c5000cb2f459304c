// The services the scene hook and the drag loops use on projectors in a view: the lens
// shift read, written inside the reach and reset.
#include "optics_fixture.h"

#include "projector/viewport_services.h"

namespace {

using namespace opticstest;

class ServicesTest : public OpticsTest {
protected:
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
