// The scene hook's evaluation: the render settings follow a projector the active view looks
// through and come back after (also in a saved file, and when another render setting was
// made active meanwhile), documents that are not shown are left alone, evaluations off the
// main thread leave the document's settings to a redraw on the main thread, and the
// camera-mapping jobs follow the preference.
#include "optics_fixture.h"
#include "ground/plugin_ids.h"

#include "hierarchy_dump.h"
#include "host_testing_view.h"
#include "hierarchy/projector_scene_queries.h"
#include "scenehook/projector_scenehook.h"

#include <cinema/basedraw.h>
#include <cinema/documentio.h>

namespace {

using namespace opticstest;

class SceneHookTest : public OpticsTest {
protected:
  void SetUp() override {
    OpticsTest::SetUp();
    SetActiveDocument(doc.get());
    bd = doc->GetActiveBaseDraw();
    ASSERT_TRUE(bd);
  }
  void TearDown() override {
    hosttest::EvaluateOnWorkerThread(false);
    SetActiveDocument(nullptr);
    OpticsTest::TearDown();
    hosttest::PumpMainThread();
  }
  // Evaluations on the main thread with the jobs they queue, until the scene rests.
  static void Settle(BaseDocument* d) {
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(d->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
      hosttest::PumpMainThread();
    }
  }
  BaseObject* Sized(Int32 w, Int32 h) {
    BaseObject* op = Custom();
    Bc(op)->SetInt32(PROJ_RES_X, w);
    Bc(op)->SetInt32(PROJ_RES_Y, h);
    return op;
  }
  static BaseContainer* Render(BaseDocument* d) { return d->GetActiveRenderData()->GetDataInstance(); }
  // The user's own output format.
  static void UserFormat(BaseContainer* rc) {
    rc->SetInt32(RDATA_RESOLUTION_PRESET, 5);
    rc->SetInt32(RDATA_XRES, 800);
    rc->SetInt32(RDATA_YRES, 600);
    rc->SetFloat(RDATA_FILMASPECT, 4.0 / 3.0);
    rc->RemoveData(RDATA_PIXELASPECT);
  }
  static void ExpectUserFormat(const BaseContainer* rc, const char* where) {
    EXPECT_EQ(rc->GetInt32(RDATA_RESOLUTION_PRESET), 5) << where;
    EXPECT_EQ(rc->GetInt32(RDATA_XRES), 800) << where;
    EXPECT_EQ(rc->GetInt32(RDATA_YRES), 600) << where;
    EXPECT_EQ(rc->GetFloat(RDATA_FILMASPECT), 4.0 / 3.0) << where;
    EXPECT_EQ(rc->GetDataPointer(RDATA_PIXELASPECT), nullptr) << where;
    EXPECT_EQ(rc->GetContainerInstance(ID_PROJECTOR_SCENEHOOK), nullptr) << where;
  }
  static void ExpectFormat(const BaseContainer* rc, Int32 w, Int32 h, const char* where) {
    EXPECT_EQ(rc->GetInt32(RDATA_RESOLUTION_PRESET), 0) << where;
    EXPECT_EQ(rc->GetInt32(RDATA_XRES), w) << where;
    EXPECT_EQ(rc->GetInt32(RDATA_YRES), h) << where;
    EXPECT_EQ(rc->GetFloat(RDATA_FILMASPECT), double(w) / double(h)) << where;
    EXPECT_EQ(rc->GetFloat(RDATA_PIXELASPECT), 1.0) << where;
  }
  // Cameras and tags camera mapping made (they carry its marker); generated ones left out.
  static int MarkedIn(BaseObject* op) { return bwtest::CountMarked(op, ID_PROJECTOR_GENERATOR); }
  static void SetPref(Int32 id, Float value) {
    BaseContainer c;
    c.SetFloat(id, value);
    SetWorldPluginData(ID_PROJECTOR_PREFS, c, true);
  }

  BaseDraw* bd = nullptr;
};

TEST_F(SceneHookTest, TheRenderSettingsFollowTheProjectorInViewAndComeBackAfter) {
  BaseObject* a = Sized(1920, 1080);
  BaseObject* b = Sized(1280, 800);
  Settle(doc.get());
  ASSERT_EQ(Bc(a)->GetInt32(PROJ_OUT_RES_X), 1920);
  ASSERT_EQ(Bc(b)->GetInt32(PROJ_OUT_RES_Y), 800);
  BaseContainer* rc = Render(doc.get());
  UserFormat(rc);
  Settle(doc.get());
  ExpectUserFormat(rc, "on the editor camera");

  // The projector object itself as the view's camera.
  bd->SetSceneCamera(a);
  Settle(doc.get());
  ExpectFormat(rc, 1920, 1080, "through A");
  const BaseContainer* backup = rc->GetContainerInstance(ID_PROJECTOR_SCENEHOOK);
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->GetInt32(RDATA_XRES), 800);
  EXPECT_EQ(backup->GetInt32(RDATA_RESOLUTION_PRESET), 5);
  const BaseContainer saved = *backup;

  // The camera B builds; the backup still holds the values from before A.
  BaseObject* camera = FindProjectorCameraInCache(b->GetCache());
  ASSERT_TRUE(camera);
  bd->SetSceneCamera(camera);
  Settle(doc.get());
  ExpectFormat(rc, 1280, 800, "through B's camera");
  ASSERT_TRUE(rc->GetContainerInstance(ID_PROJECTOR_SCENEHOOK));
  EXPECT_EQ(rc->GetContainerInstance(ID_PROJECTOR_SCENEHOOK)->GetInt32(RDATA_XRES), saved.GetInt32(RDATA_XRES));

  // A new model in view is applied on the next evaluation.
  Bc(b)->SetInt32(PROJ_RES_X, 1024);
  Bc(b)->SetInt32(PROJ_RES_Y, 768);
  b->SetDirty(DIRTYFLAGS::DATA);
  Settle(doc.get());
  bd->SetSceneCamera(FindProjectorCameraInCache(b->GetCache()));
  Settle(doc.get());
  ExpectFormat(rc, 1024, 768, "B with a new format");

  bd->SetSceneCamera(nullptr);
  Settle(doc.get());
  ExpectUserFormat(rc, "back on the editor camera");
}

TEST_F(SceneHookTest, ABackupComesBackToItsRenderSettingEvenAfterAnotherWasMadeActive) {
  BaseObject* a = Sized(1920, 1080);
  Settle(doc.get());
  RenderData* first = doc->GetActiveRenderData();
  UserFormat(first->GetDataInstance());
  bd->SetSceneCamera(a);
  Settle(doc.get());
  ExpectFormat(first->GetDataInstance(), 1920, 1080, "through A");

  RenderData* second = RenderData::Alloc();
  ASSERT_TRUE(second);
  second->GetDataInstance()->SetInt32(RDATA_XRES, 640);
  doc->InsertRenderData(second, first);
  doc->SetActiveRenderData(second);
  Settle(doc.get());
  // Same projector, same format: the new entry is not touched.
  EXPECT_EQ(second->GetDataInstance()->GetInt32(RDATA_XRES), 640);

  bd->SetSceneCamera(nullptr);
  Settle(doc.get());
  ExpectUserFormat(first->GetDataInstance(), "the first entry after leaving");
  EXPECT_EQ(second->GetDataInstance()->GetInt32(RDATA_XRES), 640);
}

TEST_F(SceneHookTest, AFileSavedWhileLookingThroughAProjectorGetsItsOwnFormatBack) {
  BaseObject* a = Sized(1920, 1080);
  Settle(doc.get());
  UserFormat(Render(doc.get()));
  bd->SetSceneCamera(a);
  Settle(doc.get());
  const std::string path = (folder.path() / "through_projector.bws").string();
  String error;
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(path.c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error))
      << error.ToStdString();

  bwtest::DocPtr loaded(LoadDocument(Filename(path.c_str()), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr,
                                     &error));
  ASSERT_TRUE(loaded) << error.ToStdString();
  ASSERT_TRUE(Render(loaded.get())->GetContainerInstance(ID_PROJECTOR_SCENEHOOK));
  SetActiveDocument(loaded.get());
  loaded->GetActiveBaseDraw()->SetSceneCamera(nullptr);
  Settle(loaded.get());
  ExpectUserFormat(Render(loaded.get()), "the loaded file on the editor camera");
  SetActiveDocument(doc.get());
}

TEST_F(SceneHookTest, ADocumentThatIsNotShownIsLeftAlone) {
  BaseObject* a = Sized(1920, 1080);
  Settle(doc.get());
  bd->SetSceneCamera(a);
  UserFormat(Render(doc.get()));
  bwtest::DocPtr other(BaseDocument::Alloc());
  SetActiveDocument(other.get());
  Settle(doc.get());
  ExpectUserFormat(Render(doc.get()), "while another document is shown");
  SetActiveDocument(doc.get());
  Settle(doc.get());
  ExpectFormat(Render(doc.get()), 1920, 1080, "shown again");
}

TEST_F(SceneHookTest, OffTheMainThreadTheRenderSettingsWaitForOneRedraw) {
  BaseObject* a = Sized(1920, 1080);
  Settle(doc.get());
  UserFormat(Render(doc.get()));
  hosttest::EvaluateOnWorkerThread(true);
  bd->SetSceneCamera(a);
  const int draws = hosttest::DrawViewsCount();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(hosttest::EvaluateActiveDocument());
  ExpectUserFormat(Render(doc.get()), "after evaluations on a worker thread");
  hosttest::PumpMainThread();
  // Three passes asked for one redraw, whose evaluation on the main thread did the work.
  EXPECT_EQ(hosttest::DrawViewsCount(), draws + 1);
  EXPECT_EQ(hosttest::LastDrawViewsFlags(), 1026);
  ExpectFormat(Render(doc.get()), 1920, 1080, "after the redraw");
}

TEST_F(SceneHookTest, TheCameraMappingSignatureWatchesProjectorsAndPreferencesOnly) {
  ProjectorSceneHook* hook = ProjectorSceneHookOf(doc.get());
  ASSERT_TRUE(hook);
  BaseObject* a = Sized(1920, 1080);
  BaseObject* cube = BaseObject::Alloc(Ocube);
  doc->InsertObject(cube, nullptr, nullptr);
  Settle(doc.get());
  const UInt64 rest = hook->CameraMapping().InputSig(doc.get());
  EXPECT_EQ(hook->CameraMapping().InputSig(doc.get()), rest);

  Matrix m = cube->GetMl();
  m.off += Vector(100, 0, 0);
  cube->SetMl(m);
  EXPECT_EQ(hook->CameraMapping().InputSig(doc.get()), rest) << "a receiver moved";

  a->SetBit(BIT_ACTIVE);
  const UInt64 selected = hook->CameraMapping().InputSig(doc.get());
  EXPECT_NE(selected, rest) << "selected";
  a->DelBit(BIT_ACTIVE);
  EXPECT_EQ(hook->CameraMapping().InputSig(doc.get()), rest) << "deselected";

  SetPref(1051, 5);
  EXPECT_NE(hook->CameraMapping().InputSig(doc.get()), rest) << "light budget";
  SetPref(1051, 3);
  SetPref(1050, 0);
  EXPECT_NE(hook->CameraMapping().InputSig(doc.get()), rest) << "camera mapping off";
  SetPref(1050, 1);
  EXPECT_EQ(hook->CameraMapping().InputSig(doc.get()), rest);

  m = a->GetMl();
  m.off += Vector(0, 10, 0);
  a->SetMl(m);
  EXPECT_NE(hook->CameraMapping().InputSig(doc.get()), rest) << "a projector moved";
}

TEST_F(SceneHookTest, TheSignatureStartsFromItsSeedWithThePreferencesMixedFirst) {
  const auto mix = [](UInt64 h, UInt64 v) { return (h ^ v) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; };
  const UInt64 seed = 0x14650FB0739D0383ull;
  ASSERT_EQ(mix(seed, 1), 0xE2F4A48DF31771FBull);
  ASSERT_EQ(mix(seed, 2), 0xE2F4A38DF3177048ull);
  ProjectorSceneHook* hook = ProjectorSceneHookOf(doc.get());
  ASSERT_TRUE(hook);
  // An empty document adds nothing after the camera-mapping switch and the light budget.
  EXPECT_EQ(hook->CameraMapping().InputSig(doc.get()), mix(mix(seed, 1), 3));
  SetPref(1051, 7);
  SetPref(1050, 0);
  EXPECT_EQ(hook->CameraMapping().InputSig(doc.get()), mix(mix(seed, 2), 7));
  // Then per projector: its identity, its selection and its dirty count.
  SetPref(1050, 1);
  BaseObject* a = Custom();
  const UInt64 two = mix(mix(seed, 1), 7);
  EXPECT_EQ(hook->CameraMapping().InputSig(doc.get()),
            mix(mix(mix(two, UInt64(reinterpret_cast<std::uintptr_t>(a))), 2), a->GetDirty(DIRTYFLAGS::MATRIX | DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE)));
}

TEST_F(SceneHookTest, WorkerPassesWithAChangedSignatureAskForOneRedrawWhoseJobsThenRest) {
  BaseObject* a = Sized(1920, 1080);
  Settle(doc.get());
  hosttest::EvaluateOnWorkerThread(true);
  // Resting: worker passes ask for nothing.
  int draws = hosttest::DrawViewsCount();
  ASSERT_TRUE(hosttest::EvaluateActiveDocument());
  hosttest::PumpMainThread();
  EXPECT_EQ(hosttest::DrawViewsCount(), draws);

  // A selection changes the signature: worker passes queue one redraw job between them. Its pass
  // on the main thread queues the camera-mapping job, and jobs follow until a sync finds
  // nothing to do.
  a->SetBit(BIT_ACTIVE);
  const int jobs = hosttest::PendingJobs();
  ASSERT_TRUE(hosttest::EvaluateActiveDocument());
  const int queued = hosttest::PendingJobs();
  EXPECT_GT(queued, jobs);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(hosttest::EvaluateActiveDocument());
  EXPECT_EQ(hosttest::PendingJobs(), queued) << "no second redraw while one waits";
  ASSERT_TRUE(hosttest::RunUntilIdle(1000));
  EXPECT_GT(hosttest::DrawViewsCount(), draws);
  draws = hosttest::DrawViewsCount();
  ASSERT_TRUE(hosttest::EvaluateActiveDocument());
  hosttest::PumpMainThread();
  EXPECT_EQ(hosttest::DrawViewsCount(), draws) << "the job stored the new signature";
}

TEST_F(SceneHookTest, AJobWhoseDocumentIsGoneOrHiddenDoesNothingAndTheNextPassQueuesAgain) {
  BaseObject* projector = Sized(1920, 1080);
  Settle(doc.get());
  // A pass queues a camera-mapping job; the document goes away before it runs.
  {
    bwtest::DocPtr closing(BaseDocument::Alloc());
    SetActiveDocument(closing.get());
    bwtest::AddProjector(closing.get());
    ASSERT_TRUE(closing->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    EXPECT_GT(hosttest::PendingJobs(), 0);
    SetActiveDocument(doc.get());
  }
  // The job runs and does nothing: no change event, the document shown now untouched.
  const int events = hosttest::EventAddCount();
  const UInt32 shown = doc->GetHDirty(HDIRTYFLAGS::ALL);
  const int marked = MarkedIn(doc->GetFirstObject());
  ASSERT_GT(hosttest::PendingJobs(), 0);
  hosttest::PumpMainThread();
  EXPECT_EQ(hosttest::PendingJobs(), 0) << "the job ran";
  EXPECT_EQ(hosttest::EventAddCount(), events);
  EXPECT_EQ(doc->GetHDirty(HDIRTYFLAGS::ALL), shown);
  EXPECT_EQ(MarkedIn(doc->GetFirstObject()), marked);

  // Hidden while its job waits, then shown again: its jobs still come. (A settled scene
  // queues none: each pass follows a change of the projector.)
  ProjectorSceneHook* hook = ProjectorSceneHookOf(doc.get());
  projector->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  bwtest::DocPtr other(BaseDocument::Alloc());
  SetActiveDocument(other.get());
  hosttest::PumpMainThread();
  SetActiveDocument(doc.get());
  hosttest::PumpMainThread();
  const int before = hosttest::PendingJobs();
  projector->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_GT(hosttest::PendingJobs(), before) << "a camera-mapping job is queued again";
  EXPECT_TRUE(hook);
  hosttest::PumpMainThread();
}

TEST_F(SceneHookTest, AJobThatCannotBeQueuedIsAskedForAgainByTheNextPass) {
  BaseObject* projector = Sized(1920, 1080);
  Settle(doc.get());
  const int before = hosttest::PendingJobs();
  // The projector changed, so the pass has mapping work to queue; the post fails.
  projector->SetDirty(DIRTYFLAGS::DATA);
  hosttest::FailNextJobPosts(1);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_EQ(hosttest::PendingJobs(), before);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_EQ(hosttest::PendingJobs(), before + 1);
  hosttest::PumpMainThread();
}

TEST_F(SceneHookTest, WithCameraMappingOffOneJobCleansUpAndThenNoneIsQueued) {
  Sized(1920, 1080);
  Settle(doc.get());
  const int mapped = MarkedIn(doc->GetFirstObject());
  ASSERT_GT(mapped, 0) << "camera mapping made its cameras and tags";

  // Switched off: the next pass queues one job, which takes all of them away.
  SetPref(1050, 0);
  const int before = hosttest::PendingJobs();
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_EQ(hosttest::PendingJobs(), before + 1);
  hosttest::PumpMainThread();
  EXPECT_EQ(MarkedIn(doc->GetFirstObject()), 0) << "the job removed what camera mapping left";
  Settle(doc.get());
  EXPECT_EQ(MarkedIn(doc->GetFirstObject()), 0);
  // Then none is queued.
  const int rest = hosttest::PendingJobs();
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_EQ(hosttest::PendingJobs(), rest);

  // Switched on: the projectors rebuild and the loop runs until a sync finds nothing.
  SetPref(1050, 1);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_GT(hosttest::PendingJobs(), rest);
  Settle(doc.get());
  EXPECT_EQ(MarkedIn(doc->GetFirstObject()), mapped);
}

} // namespace
