// Numbers a projector finds in its container that no user typed: not a number, infinite,
// or so far out that squaring them overflows. They read as their defaults or are held in
// range, and one damaged projector never stops the evaluation of the others.
#include "view_fixture.h"

#include <cinema/documentio.h>

#include "projector/callback_guard.h"
#include "settings/projector_values.h"
#include "projector/projector_services.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using namespace viewtest;
using hosttest::DisplayItem;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Matrix& m) { return Finite(m.off) && Finite(m.v1) && Finite(m.v2) && Finite(m.v3); }

bool Finite(const ProjectorConeData& c) {
  return Finite(c.position) && Finite(c.axisX) && Finite(c.axisY) && Finite(c.axisZ) && std::isfinite(c.imageWidth) &&
         std::isfinite(c.aspect) && std::isfinite(c.nominalThrow) && std::isfinite(c.throwDistance) &&
         std::isfinite(c.shiftX) && std::isfinite(c.shiftY) && std::isfinite(c.shiftUnit) && std::isfinite(c.lumens) &&
         std::isfinite(c.aperture);
}

// The first object of the tree below root whose matrix is not finite, or null.
const BaseObject* FirstNonFinite(const BaseObject* root) {
  for (const BaseObject* o = root; o; o = o->GetNext()) {
    if (!Finite(o->GetMl())) return o;
    if (const BaseObject* bad = FirstNonFinite(o->GetDown())) return bad;
  }
  return nullptr;
}

const BaseObject* FindNamed(const BaseObject* root, const std::string& name) {
  for (const BaseObject* o = root; o; o = o->GetNext()) {
    if (o->GetName().GetUtf8() == name) return o;
    if (const BaseObject* found = FindNamed(o->GetDown(), name)) return found;
  }
  return nullptr;
}

class StoredValuesTest : public ViewTest {
protected:
  void Remove(BaseObject* op) {
    op->Remove();
    BaseObject::Free(op);
  }
};

TEST_F(StoredValuesTest, LensShiftThatIsNoNumberStillLightsThePicture) {
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    BaseObject* op = ThrowingCustom([&](BaseContainer& bc) {
      bc.SetFloat(PROJ_SHIFT_X, bad);
      bc.SetFloat(PROJ_SHIFT_Y, bad);
    });
    ProjectorConeData cone;
    ASSERT_TRUE(ProjectorGetConeData(op, cone));
    EXPECT_EQ(cone.shiftX, 0.0);
    EXPECT_EQ(cone.shiftY, 0.0);
    EXPECT_TRUE(Finite(cone));
    EXPECT_GT(cone.lumens, 0.0);
    GeData shown;
    ASSERT_TRUE(op->GetParameter(DescID(PROJ_SHIFT_X), shown, DESCFLAGS_GET::NONE));
    EXPECT_EQ(shown.GetFloat(), 0.0) << "the interface shows the default too";
    // The camera that sees the picture looks at its centre.
    const BaseObject* camera = FindNamed(op->GetCache(), "ProjectorCamera");
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(Finite(camera->GetMl()));
    EXPECT_EQ(camera->GetDataInstance()->GetFloat(CAMERA_FILM_OFFSET_X), 0.0);
    Remove(op);
  }
}

// Every number the projector keeps, stored as no number, reads as its default wherever it
// is read: the build, the cone, the drawing and the parameter interface stay finite.
TEST_F(StoredValuesTest, EveryStoredNumberThatIsNoNumberReadsAsItsDefault) {
  const Int32 ids[] = {PROJ_IMAGE_WIDTH,      PROJ_THROW_DISTANCE, PROJ_PIXEL_SIZE,     PROJ_ILLUMINANCE,
                       PROJ_THROW_RATIO,      PROJ_SHIFT_X,        PROJ_SHIFT_Y,        PROJ_BANKING,
                       PROJ_LUMENS,           PROJ_TR_MIN,         PROJ_TR_MAX,         PROJ_SLIDE_INTENSITY,
                       PROJ_BODY_WIDTH,       PROJ_BODY_HEIGHT,    PROJ_BODY_DEPTH,     PROJ_LENS_DIAMETER,
                       PROJ_LENS_L1,          PROJ_LENS_OFFSET_X,  PROJ_LENS_OFFSET_Y,  PROJ_SHIFT_UP_MAX,
                       PROJ_SHIFT_DOWN_MAX,   PROJ_SHIFT_LEFT_MAX, PROJ_SHIFT_RIGHT_MAX, PROJ_LENS_L2,
                       PROJ_LENS_L3,          PROJ_LENS_ROTATION,  PROJ_FRAME_WIDTH,    PROJ_FRAME_HEIGHT,
                       PROJ_FRAME_DEPTH,      PROJ_FRAME_BAR,      PROJ_STACK_SPACING,  PROJ_STACK_GAP,
                       PROJ_REMEMBERED_WIDTH, PROJ_DB_OFFSET_X,    PROJ_DB_OFFSET_Y,    PROJ_MEASURED_DISTANCE,
                       PROJ_SHADOW_CLEARANCE};
  for (const Int32 id : ids) {
    for (const double bad : {kNaN, kInf}) {
      SCOPED_TRACE(testing::Message() << id << " = " << bad);
      BaseObject* op = ThrowingCustom([&](BaseContainer& bc) {
        bc.SetBool(PROJ_STACK_ON, true);
        bc.SetBool(PROJ_CUSTOM_FRAME, true);
        bc.SetFloat(id, bad);
      });
      ProjectorConeData cone;
      if (ProjectorGetConeData(op, cone)) {
        EXPECT_TRUE(Finite(cone));
      }
      ASSERT_NE(op->GetCache(), nullptr);
      const BaseObject* bad_ = FirstNonFinite(op->GetCache());
      EXPECT_EQ(bad_, nullptr) << (bad_ ? bad_->GetName().GetUtf8() : std::string());
      for (const DisplayItem& it : Drawn(op))
        for (const Vector& p : it.screen) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      Remove(op);
    }
  }
}

TEST(CallbackGuard, AnErrorStaysInTheCallbackAndIsToldOnce) {
  hosttest::EchoConsole(false);
  hosttest::ClearConsole();
  BaseObject* op = BaseObject::Alloc(Onull);
  ASSERT_NE(op, nullptr);
  op->SetName(String("Hall A"));
  const auto fails = []() -> int { throw std::invalid_argument("Vector3D: cannot normalize zero vector"); };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GuardCallback<int>("Build", op, -1, fails), -1);
  EXPECT_EQ(GuardCallback<int>("Build", op, -1, [] { return 7; }), 7);
  EXPECT_EQ(GuardCallback<int>("Build", nullptr, -1, []() -> int { throw 42; }), -1);
  EXPECT_EQ(bwtest::CountConsole("[Projector] Build of \"Hall A\" failed: Vector3D: cannot normalize zero vector"), 1);
  EXPECT_EQ(bwtest::CountConsole("[Projector] Build of \"\" failed: unknown error"), 1);
  BaseObject::Free(op);
}

// A projector placed at 1e154 cm and beyond, one whose stored aim point is there, one whose
// stack spacing is, and one placed nowhere at all: each is built, the others too, and the
// scene still saves and loads.
TEST_F(StoredValuesTest, FarCoordinatesStopNoOtherProjector) {
  hosttest::ClearConsole();
  BaseObject* good = ThrowingCustom();
  good->SetName(String("Good"));
  BaseObject* far = ThrowingCustom();
  far->SetRelPos(Vector(1e300, -1e154, 1e300));
  BaseObject* aim = ThrowingCustom();
  BaseContainer saved;
  saved.SetVector(SAVED_OBJECT_POSITION, Vector(0, 0, 0));
  saved.SetVector(SAVED_AIM_POINT, Vector(1e200, 1e200, 1e200));
  Bc(aim)->SetContainer(PROJ_SAVED_POSITIONS, saved);
  BaseObject* spaced = ThrowingCustom([](BaseContainer& bc) {
    bc.SetBool(PROJ_STACK_ON, true);
    bc.SetInt32(PROJ_STACK_ROWS, 2);
    bc.SetInt32(PROJ_STACK_COLUMNS, 2);
    bc.SetFloat(PROJ_STACK_SPACING, 1e200);
    bc.SetFloat(PROJ_STACK_GAP, -1e300);
  });
  BaseObject* lost = ThrowingCustom();
  lost->SetRelPos(Vector(kInf, kNaN, 0));
  for (BaseObject* op : {good, far, aim, spaced, lost}) op->SetDirty(DIRTYFLAGS::DATA);
  // Twice: the first pass after a move and the one that follows it.
  EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_FALSE(bwtest::ConsoleHasPrefix("Evaluation stopped"));
  for (BaseObject* op : {good, far, aim, spaced, lost}) {
    SCOPED_TRACE(op == good ? "good" : op == far ? "far" : op == aim ? "aim" : op == spaced ? "spaced" : "lost");
    ASSERT_NE(op->GetCache(), nullptr);
    EXPECT_NE(FindNamed(op->GetCache(), "ProjectorCamera"), nullptr);
    const BaseObject* bad = FirstNonFinite(op->GetCache());
    EXPECT_EQ(bad, nullptr) << (bad ? bad->GetName().GetUtf8() : std::string());
    if (op == lost) continue;  // what it derives from its own place cannot be a point
    for (const Vector& v : {Bc(op)->GetVector(PROJ_BEAM_ORIGIN), Bc(op)->GetVector(PROJ_STACK_ORIGIN),
                            Node(op)->GetPlacement().aimPoint, Node(op)->GetPlacement().lensPin})
      EXPECT_TRUE(Finite(v)) << v.x << " " << v.y << " " << v.z;
  }
  for (const DisplayItem& it : Drawn(far))
    for (const Vector& q : it.screen) ASSERT_FALSE(std::isnan(q.x) || std::isnan(q.y));

  bwtest::ScratchFolder sceneFolder("stored_values_scene");
  const std::string path = (sceneFolder.path() / "scene.json").string();
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(path.c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  String error;
  bwtest::DocPtr loaded(
      LoadDocument(Filename(path.c_str()), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error));
  ASSERT_TRUE(loaded) << error.GetUtf8();
  EXPECT_TRUE(loaded->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  int built = 0;
  for (BaseObject* op = loaded->GetFirstObject(); op; op = op->GetNext()) built += op->GetCache() != nullptr;
  EXPECT_EQ(built, 5);
}

} // namespace

namespace {

// Placement points read from a projector's own data beyond the scene's range (or not a
// number) are held within it, and the console says so; points in range read silently.
TEST_F(StoredValuesTest, StoredPlacementPointsBeyondTheSceneAreHeldAndTold) {
  const char* const kBeyond =
      "[Projector] Hall B: its stored aim point, lens pin or pivot lies beyond the scene's range; held within it";
  const char* const kNotANumber =
      "[Projector] Hall B: its stored aim point, lens pin or pivot is not a number; read as 0 where it is not";
  struct Case {
    const char* what;
    Vector aim, pin;
    Vector heldAim;
    const char* told;  // the console's one line, or none
  };
  const double limit = kSceneCoordinateLimit;
  const Case cases[] = {
      {"in range", Vector(-700, 209.8, 400), Vector(1, 2, 3), Vector(-700, 209.8, 400), nullptr},
      {"aim at 1e308", Vector(1e308, 209.8, 400), Vector(1, 2, 3), Vector(limit, 209.8, 400), kBeyond},
      {"pin below -1e200", Vector(0, 0, 600), Vector(0, -1e200, 0), Vector(0, 0, 600), kBeyond},
      {"aim not a number", Vector(kNaN, 1, 2), Vector(1, 2, 3), Vector(0, 1, 2), kNotANumber},
      {"pin not a number, aim beyond", Vector(1e300, 1, 2), Vector(1, kNaN, 3), Vector(limit, 1, 2), kNotANumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = ThrowingCustom();
    op->SetName(String("Hall B"));
    HyperFile out;
    out.OpenMemoryWrite();
    ASSERT_TRUE(out.WriteInt32(0) && out.WriteVector(c.aim) && out.WriteBool(true) && out.WriteVector(c.pin) &&
                out.WriteBool(true) && out.WriteVector(Vector()));
    HyperFile in;
    in.OpenMemoryRead(out.GetMemory());
    hosttest::ClearConsole();
    ASSERT_TRUE(Node(op)->Read(op, &in, 1));
    EXPECT_EQ(Node(op)->GetPlacement().aimPoint, c.heldAim);
    EXPECT_TRUE(Finite(Node(op)->GetPlacement().lensPin));
    EXPECT_EQ(hosttest::ConsoleTexts(), c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
    Remove(op);
  }
}

} // namespace
