// The Custom Projector object: its defaults, saved placement through scene files and
// document copies, the move test, and the one deferred viewport redraw.
#include "plugin_fixture.h"

#include "settings/projector_params.h"

#include <cmath>
#include <thread>

namespace {

using namespace cinema;
using bwtest::DocPtr;
using Placement = ProjectorGenerator::Placement;

// Returns null both for a null object and for one whose node data is missing, so a single
// ASSERT_TRUE(Node(x)) covers both cases before the node is used.
ProjectorGenerator* Node(BaseObject* op) { return op ? op->GetNodeData<ProjectorGenerator>() : nullptr; }

// Gives each test its own document holding one projector. `doc` owns the document, while `op` is a
// plain pointer to an object inside it and must not be used once the document is gone.
class GeneratorTest : public ::testing::Test {
protected:
  // The thread is claimed before pumping, and pumping comes before the document exists, so queued
  // main-thread jobs run before the test's own setup. The fatal assertions keep a test body from
  // running when setup fails, which is why the tests use `op` and Node(op) without checking them
  // again.
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::PumpMainThread();
    bwtest::RegisterDocumentPlugins();
    doc.reset(BaseDocument::Alloc());
    ASSERT_TRUE(doc);
    op = bwtest::AddProjector(doc.get());
    ASSERT_TRUE(op);
    ASSERT_TRUE(Node(op));
  }
  // Runs one evaluation of the whole document. A restore of a saved position shows only on the
  // pass after the build, so tests that look for one, or for its absence, call this twice.
  Bool Pass() { return doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE); }

  DocPtr doc;
  BaseObject* op = nullptr;
};

// The lens pin sits at the origin with its flag set, so code that judged a pin by a nonzero vector
// instead of lensPinValid would be caught by the tests that use this sample.
Placement SamplePlacement() {
  Placement p;
  p.lastHandle = 6;
  p.aimPoint = Vector(12.5, -3, 400);
  p.aimValid = true;
  p.lensPin = Vector(0, 0, 0);
  p.lensPinValid = true;
  p.pivotOffset = Vector(0, 0, 37.25);
  return p;
}

// Uses non-fatal checks, so one call reports every field that differs. A field added to Placement
// needs a line here, or the save, read and copy tests will not notice when it is lost.
void ExpectPlacement(const Placement& got, const Placement& want) {
  EXPECT_EQ(got.lastHandle, want.lastHandle);
  EXPECT_EQ(got.aimPoint, want.aimPoint);
  EXPECT_EQ(got.aimValid, want.aimValid);
  EXPECT_EQ(got.lensPin, want.lensPin);
  EXPECT_EQ(got.lensPinValid, want.lensPinValid);
  EXPECT_EQ(got.pivotOffset, want.pivotOffset);
}

// ---- defaults ----

struct Default {
  Int32 id;
  // Carries the type as well as the value, since the tests compare both.
  GeData value;
};

// The form of each literal matters because it selects the GeData constructor: 500.0 gives a real,
// Int32(1) an integer, "-" a string. Writing 1 for 1.0 would change the type the test demands. The
// table serves two tests: the container check uses every row, the description check only ids below
// 9000.
const Default kDefaultTable[] = {
    {5000, Int32(1)},   {1004, "0"},         {1010, Int32(1)},    {1101, "-"},        {1102, "-"},
    {1103, "-"},        {1108, "-"},         {2001, Int32(2)},    {2002, 500.0},      {2003, 500.0},
    {2004, 0.0},        {2005, 0.0},         {2008, 0.8},         {2009, 0.0},        {2010, 0.0},
    {2012, true},       {2013, 0.0},         {2014, false},       {2019, false},      {2102, "-"},
    {2103, "-"},        {2104, "-"},         {2105, "-"},         {4001, true},       {4002, true},
    {4003, true},       {4004, true},        {4005, true},        {4006, false},      {4007, false},
    {4008, false},      {4009, true},        {4010, Vector(1, 1, 1)}, {4011, true},   {4012, Filename()},
    {5001, Int32(1920)}, {5002, Int32(1080)}, {5003, 5000.0},     {5004, 0.8},        {5005, 1.5},
    {5011, Int32(2147483647)}, {5013, 1.0},  {5102, 80.0},        {5103, 40.0},       {5104, 110.0},
    {5201, Int32(0)},   {5202, 16.0},        {5203, 15.0},        {5204, 0.0},        {5205, 0.0},
    {5206, 1.0},        {5207, 1.0},         {5208, 0.5},         {5209, 0.5},        {5211, 20.0},
    {5212, 15.0},       {5213, 0.0},         {5301, false},
    {5302, 96.0},       {5303, 48.0},        {5304, 132.0},         {5305, 3.0},
    {7001, Int32(2)},   {7004, 0.0},         {7007, false},       {7008, true},       {7009, Int32(1)},
    {7013, 0.0},        {7030, Int32(0)},    {9001, true},        {9002, true},       {9003, true},
    {9004, true},       {9100, true},        {9101, true},        {9102, true},       {9104, false},
    {9105, false},      {9107, false},       {60015, 500.0},
};

// Written by other subsystems or only when set; readers see the host's empty value.
const Int32 kAbsentAfterInit[] = {1001, 1002, 1003, 1005, 1006, 2006, 2007, 2015, 2017, 3001, 3002, 3003,
                                  7002, 9010, 9011, 9103, 9106, 60014, 60019, 60027, 1068537};

TEST_F(GeneratorTest, InitWritesTheWholeParameterSet) {
  const BaseContainer* bc = op->GetDataInstance();
  for (const Default& d : kDefaultTable) {
    SCOPED_TRACE(d.id);
    // The type is checked apart from the value, so a default stored with the wrong type is
    // reported as such.
    EXPECT_EQ(bc->GetType(d.id), d.value.GetType());
    EXPECT_TRUE(bc->GetData(d.id) == d.value);
  }
  // A negative index means the entry does not exist. Reading the value instead could not tell a
  // missing entry from one stored with an empty value.
  for (Int32 id : kAbsentAfterInit) EXPECT_LT(bc->FindIndex(id), 0) << id;
}

// Every entry is first set away from its default, so a kept value and a rewritten one can be told
// apart: 5011 must stay 16 and not return to 2147483647, while 2002 must go from 123 back to 500.
TEST_F(GeneratorTest, InitKeepsPanelStatesAndFieldMaskButRewritesTheRest) {
  BaseContainer* bc = op->GetDataInstance();
  for (Int32 id : {9001, 9002, 9003, 9004}) bc->SetBool(id, false);
  bc->SetInt32(5011, 16);
  bc->SetFloat(2002, 123);
  bc->SetInt32(5000, 0);
  // Read after the edits above, so that only a change made by Init itself can satisfy the later
  // comparison.
  const UInt32 description = op->GetDirty(DIRTYFLAGS::DESCRIPTION);
  ASSERT_TRUE(Node(op)->Init(op, false));
  // The fallback is true, so an entry that Init removed fails here just like one it reset to true.
  for (Int32 id : {9001, 9002, 9003, 9004}) EXPECT_FALSE(bc->GetBool(id, true)) << id;
  EXPECT_EQ(bc->GetInt32(5011), 16);
  EXPECT_EQ(bc->GetFloat(2002), 500);
  EXPECT_EQ(bc->GetInt32(5000), 1);
  EXPECT_GT(op->GetDirty(DIRTYFLAGS::DESCRIPTION), description);

  // A clone's init writes nothing; without a node it fails.
  bc->SetFloat(2002, 123);
  EXPECT_TRUE(Node(op)->Init(op, true));
  EXPECT_EQ(bc->GetFloat(2002), 123);
  EXPECT_FALSE(Node(op)->Init(nullptr, false));
}

TEST_F(GeneratorTest, DescriptionResourceCarriesTheEditableParameters) {
  hosttest::AddResourceFolder(BW_SOURCE_DIR);
  Description description;
  ASSERT_TRUE(description.LoadDescription(String("projector")));
  for (const Default& d : kDefaultTable) {
    if (d.id >= 9000) continue;  // kept by the panels and the manager, not shown here
    SCOPED_TRACE(d.id);
    const DescriptionParameter* p = description.Find(d.id);
    ASSERT_NE(p, nullptr);
    const Int32 type = d.value.GetType();
    // Integers and bools leave this null and are handled below, where either "long" or "bool" is
    // accepted. A mismatch between those two in the resource therefore passes.
    const char* expected = type == DA_REAL       ? "real"
                           : type == DA_STRING   ? "string"
                           : type == DA_VECTOR   ? "vector"
                           : type == DA_FILENAME ? "filename"
                                                 : nullptr;
    if (expected) EXPECT_EQ(p->type, expected);
    else EXPECT_TRUE(p->type == "long" || p->type == "bool") << p->type;
  }
  for (Int32 button : {4021, 4022, 5010, 5500, 5501}) EXPECT_EQ(description.Find(button)->type, "button");
  EXPECT_EQ(description.Find(5013)->max, 1.0);
}

// ---- saved node data ----

TEST_F(GeneratorTest, SceneFileKeepsPlacementAndSavedPositions) {
  ASSERT_TRUE(bwtest::LoadPlacement(op, SamplePlacement()));
  const Vector standing(25, 0, 40);  // not where the saved positions would put it
  op->SetRelPos(standing);
  BaseContainer saved;
  saved.SetVector(1000, Vector(0, 0, 0));  // the world origin is a position too
  saved.SetVector(1001, Vector(1, 2, 3));
  saved.SetInt32(1002, 2);
  // The saved position is the origin while the object stands at (25, 0, 40), so a wrongly
  // triggered restore would show as a move.
  op->GetDataInstance()->SetContainer(PROJ_SAVED_POSITIONS, saved);

  bwtest::ScratchFolder folder("generator_scene");
  const std::string path = (folder.path() / "scene.json").string();
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(path.c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  String error;
  DocPtr loaded(LoadDocument(Filename(path.c_str()), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error));
  ASSERT_TRUE(loaded) << error.GetUtf8();
  BaseObject* back = loaded->GetFirstObject();
  ASSERT_TRUE(Node(back));
  ExpectPlacement(Node(back)->GetPlacement(), SamplePlacement());
  const BaseContainer positions = back->GetDataInstance()->GetContainer(PROJ_SAVED_POSITIONS);
  // Checks presence rather than value: the saved vector is zero, which a missing entry could also
  // yield.
  EXPECT_GE(positions.FindIndex(1000), 0);
  EXPECT_EQ(positions.GetVector(1001), Vector(1, 2, 3));
  EXPECT_EQ(positions.GetInt32(1002), 2);
  EXPECT_LT(positions.FindIndex(1003), 0);
  // A loaded projector keeps its place: its first passes neither take the saved handle
  // nor restore the saved position.
  for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(loaded->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_EQ(Node(back)->GetPlacement().lastHandle, SamplePlacement().lastHandle);
  EXPECT_EQ(back->GetMg().off, standing);
}

// Returns the raw bytes of the node's own record, so a test can cut them short before reading them
// back.
std::vector<char> Written(const ProjectorGenerator& node) {
  HyperFile hf;
  hf.OpenMemoryWrite();
  EXPECT_TRUE(node.Write(nullptr, &hf));
  return hf.GetMemory();
}

TEST_F(GeneratorTest, ReadTakesAllSixFieldsOrNone) {
  ProjectorGenerator* node = Node(op);
  ASSERT_TRUE(bwtest::LoadPlacement(op, SamplePlacement()));
  const std::vector<char> whole = Written(*node);

  struct Case {
    const char* name;
    size_t keep;     // bytes of the written record that the file still holds
    Int32 level;
    Bool ok;
    Bool placementRead;
  };
  // Dropping 3 bytes leaves the start of the record intact, so the read fails only after data for
  // earlier fields was available; those fields must still not reach the node. The last two cases
  // both hold no bytes and differ in level alone: at level 1 missing data is an error, at level 0
  // there is nothing to read and the call succeeds.
  const Case cases[] = {
      {"whole", whole.size(), 1, true, true},
      {"truncated", whole.size() - 3, 1, false, false},
      {"empty", 0, 1, false, false},
      {"level 0 reads nothing", 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object per case, so no placement or build state carries over from the previous one.
    BaseObject* fresh = bwtest::AddProjector(doc.get());
    ProjectorGenerator* target = Node(fresh);
    ASSERT_TRUE(target);
    // Saved positions a first build would restore.
    BaseContainer saved;
    saved.SetVector(SAVED_OBJECT_POSITION, Vector(40, 0, 0));
    fresh->GetDataInstance()->SetContainer(PROJ_SAVED_POSITIONS, saved);
    HyperFile hf;
    hf.OpenMemoryRead(std::vector<char>(whole.begin(), whole.begin() + std::ptrdiff_t(c.keep)));
    hf.SetFileVersion(c.level);
    EXPECT_EQ(target->Read(fresh, &hf, c.level), c.ok);
    // A failed read must leave the placement equal to a default-constructed one, not partly
    // filled.
    ExpectPlacement(target->GetPlacement(), c.placementRead ? SamplePlacement() : Placement{});
    // A node that read its placement counts as built: the saved position is not restored.
    for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(Pass());
    // The object was never moved, so it stays at the origin when the placement was read. In the
    // other three cases it counts as not yet built and ends at (40, 0, 0).
    EXPECT_EQ(fresh->GetMg().off, c.placementRead ? Vector() : Vector(40, 0, 0));
  }
}

TEST_F(GeneratorTest, FirstBuildOfANodeWithoutSavedDataRestoresTheSavedPosition) {
  struct Case {
    const char* name;
    Bool hasPosition;
    Vector position;
  };
  const Case cases[] = {
      {"position", true, Vector(10, 20, 30)},
      {"at the origin", true, Vector(0, 0, 0)},
      {"none", false, Vector()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseObject* fresh = bwtest::AddProjector(doc.get());
    // Differs from every saved position in the table, the origin included, so "at the origin" and
    // "none" give different results: (0, 0, 0) against (5, 0, 7).
    const Vector start(5, 0, 7);
    fresh->SetRelPos(start);
    BaseContainer* bc = fresh->GetDataInstance();
    // Cleared first so that the 1 found after the pass must have been written by that pass.
    bc->SetInt32(PROJ_PLACEMENT_MARKER, 0);
    if (c.hasPosition) {
      BaseContainer saved;
      saved.SetVector(1000, c.position);
      bc->SetContainer(PROJ_SAVED_POSITIONS, saved);
    }
    ASSERT_TRUE(Pass());
    EXPECT_EQ(bc->GetInt32(PROJ_PLACEMENT_MARKER), 1);
    // The first build leaves the restore pending; the next pass takes the object there
    // (the world origin too).
    EXPECT_EQ(fresh->GetMg().off, start);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(fresh->GetMg().off, c.hasPosition ? c.position : start);
  }
}

TEST_F(GeneratorTest, CopiesKeepPlacementButMustSeeTheirOwnPosition) {
  // A rig placement: the aim point and the pinned lens follow every move the node sees.
  Placement rig = SamplePlacement();
  rig.lastHandle = HandleId(ProjectorHandle::Rig);
  ASSERT_TRUE(bwtest::LoadPlacement(op, rig));
  ASSERT_TRUE(Pass());
  ASSERT_TRUE(Pass());
  // Taken after the passes, because building may change the placement; the copies are compared
  // with this state and not with `rig`.
  const Placement built = Node(op)->GetPlacement();
  // Saved positions a first build would take the copies to.
  BaseContainer saved;
  // Added only after the source is built, so the copies carry a saved position that would pull
  // them to (-50, 0, 0) if they were treated as new.
  saved.SetVector(SAVED_OBJECT_POSITION, Vector(-50, 0, 0));
  op->GetDataInstance()->SetContainer(PROJ_SAVED_POSITIONS, saved);

  // Two ways of copying are covered: cloning the whole document, and cloning one object that is
  // then inserted into another document.
  DocPtr copy(static_cast<BaseDocument*>(doc->GetClone(COPYFLAGS::NONE)));
  ASSERT_TRUE(copy);
  HostPtr<BaseObject> single(static_cast<BaseObject*>(op->GetClone(COPYFLAGS::NONE)));
  ASSERT_TRUE(single);
  DocPtr other(BaseDocument::Alloc());
  ASSERT_TRUE(other);
  // Kept because release() empties the holder when the object is handed to the document; the
  // pointer is compared with the document's first object at the end.
  BaseObject* alone = single.get();
  other->InsertObject(single.release(), nullptr, nullptr);
  for (BaseDocument* d : {copy.get(), other.get()}) {
    BaseObject* c = d->GetFirstObject();
    ProjectorGenerator* node = Node(c);
    ASSERT_TRUE(node);
    ExpectPlacement(node->GetPlacement(), built);
    // The container comes along as the build left it.
    EXPECT_TRUE(c->GetDataInstance()->GetData(2002) == op->GetDataInstance()->GetData(2002));
    // Moved and turned before its first pass: the copy takes where it stands as its own
    // (no move or turn is followed) and is not built anew from the saved positions.
    const Vector standing(300, 0, -120);
    c->SetRelPos(standing);
    c->SetRelRot(Vector(0.4, 0, 0));
    for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(d->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    EXPECT_EQ(c->GetMg().off, standing);
    EXPECT_EQ(node->GetPlacement().lastHandle, built.lastHandle);
    EXPECT_EQ(node->GetPlacement().aimPoint, built.aimPoint);
    // If the copy had inherited the source's last seen position, the move to (300, 0, -120) and
    // the turn would have shifted the aim point and the lens pin.
    EXPECT_EQ(node->GetPlacement().lensPin, built.lensPin);
  }
  EXPECT_EQ(alone, other->GetFirstObject());
  EXPECT_FALSE(Node(op)->CopyTo(nullptr, op, nullptr, COPYFLAGS::NONE, nullptr));
}

// ---- the move test ----

Matrix Rotated(const Matrix& m, double angle) {
  // Turns the X and Z axes about Y by an angle in radians, keeping the offset and v2. Both axes
  // are replaced by unit vectors, so any scale on them is lost. For 0.01 the X axis becomes about
  // (0.99995, 0, -0.01).
  Matrix r = m;
  r.v1 = Vector(std::cos(angle), 0, -std::sin(angle));
  r.v3 = Vector(std::sin(angle), 0, std::cos(angle));
  return r;
}

TEST_F(GeneratorTest, OnlyRealMovesOfABuiltProjectorRebuildIt) {
  // Before the first build nothing marks the object.
  UInt32 before = op->GetDirty(DIRTYFLAGS::DATA);
  op->SetRelPos(Vector(5, 0, 0));
  Node(op)->CheckDirty(op, doc.get());
  EXPECT_EQ(op->GetDirty(DIRTYFLAGS::DATA), before);

  BaseObject* parent = BaseObject::Alloc(Onull);
  ASSERT_TRUE(parent);
  doc->InsertObject(parent, nullptr, nullptr);
  // Taken out of the document before being inserted again under the parent, whose matrix the last
  // case changes.
  op->Remove();
  doc->InsertObject(op, parent, nullptr);
  ASSERT_TRUE(Pass());
  const Matrix ml = op->GetMl();
  const Matrix parentMl = parent->GetMl();

  struct Case {
    const char* name;
    std::function<void()> change;
    Bool rebuilds;
  };
  // The first two moves bracket the tolerance: 0.00005 cm is ignored and 0.001 cm counts. Scaling
  // Y changes the matrix without counting as a move. In the parent case the object's local matrix
  // stays the same, so a test on that alone would miss it.
  const Case cases[] = {
      {"unchanged", [] {}, false},
      {"moved 0.00005 cm", [&] { op->SetRelPos(ml.off + Vector(0.00005, 0, 0)); }, false},
      {"moved 0.001 cm", [&] { op->SetRelPos(ml.off + Vector(0, 0.001, 0)); }, true},
      {"rotated", [&] { op->SetMl(Rotated(ml, 0.01)); }, true},
      {"scaled along Y", [&] { Matrix m = ml; m.v2 = m.v2 * 3.0; op->SetMl(m); }, false},
      {"parent moved", [&] { Matrix m = parentMl; m.off = m.off + Vector(0, 0, 10); parent->SetMl(m); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op->SetMl(ml);
    parent->SetMl(parentMl);
    ASSERT_TRUE(Pass());  // settles the build at the original place
    c.change();
    // Read after the change, so only what CheckDirty adds is measured and not any count raised by
    // setting the matrix.
    before = op->GetDirty(DIRTYFLAGS::DATA);
    Node(op)->CheckDirty(op, doc.get());
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS::DATA) != before, c.rebuilds);
  }
}

// ---- the deferred redraw ----

TEST_F(GeneratorTest, RedrawRequestsFromManyThreadsQueueOneJob) {
  hosttest::PumpMainThread();
  // Counts are compared with these starting values, since the redraw counter is not reset between
  // tests.
  const int jobs = hosttest::PendingJobs();
  const int redraws = hosttest::DrawViewsCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) ProjectorGenerator::RequestDeferredViewportRedraw();
    });
  // The main thread waits here and pumps nothing, so the 800 requests meet one job that is still
  // queued and must all merge into it.
  for (auto& t : threads) t.join();
  EXPECT_EQ(hosttest::PendingJobs(), jobs + 1);
  hosttest::PumpMainThread();
  EXPECT_EQ(hosttest::DrawViewsCount(), redraws + 1);
  EXPECT_EQ(hosttest::LastDrawViewsFlags(), 0x402);

  // After the job ran, the next request queues again.
  ProjectorGenerator::RequestDeferredViewportRedraw();
  EXPECT_EQ(hosttest::PendingJobs(), jobs + 1);
  hosttest::PumpMainThread();
  EXPECT_EQ(hosttest::DrawViewsCount(), redraws + 2);
}

TEST_F(GeneratorTest, RedrawRequestedWhileRedrawingQueuesTheNext) {
  hosttest::PumpMainThread();
  const int redraws = hosttest::DrawViewsCount();
  ProjectorGenerator::RequestDeferredViewportRedraw();
  // A job that runs before the redraw's asks again, as an evaluation during the redraw would.
  ASSERT_TRUE(maxon::ExecuteOnMainThread([] { ProjectorGenerator::RequestDeferredViewportRedraw(); }));
  hosttest::PumpMainThread();
  // Two redraws are expected: the second request must get a redraw of its own and not be absorbed
  // by the first.
  EXPECT_EQ(hosttest::DrawViewsCount(), redraws + 2);
}

TEST_F(GeneratorTest, AFailedJobPostLeavesNoRedrawPending) {
  hosttest::PumpMainThread();
  const int redraws = hosttest::DrawViewsCount();
  // Makes the post behind the first request fail. If the request stayed marked as pending after
  // that, the second one would be merged into a job that does not exist, and no redraw would
  // follow.
  hosttest::FailNextJobPosts(1);
  ProjectorGenerator::RequestDeferredViewportRedraw();
  EXPECT_EQ(hosttest::PendingJobs(), 0);
  ProjectorGenerator::RequestDeferredViewportRedraw();
  hosttest::PumpMainThread();
  // Only the second request leads to a redraw; the failed one is dropped and not retried.
  EXPECT_EQ(hosttest::DrawViewsCount(), redraws + 1);
}

} // namespace
