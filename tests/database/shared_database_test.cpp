// The shared database handle: finding the file, the schema guard, reloading on change,
// failed loads, one loader at a time, and the lens preload.
#include "plugin_fixture.h"

#include "database/db_schema_guard.h"
#include "ground/plugin_threads.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kSchema2000 = fs::path(BW_DEV_DB_DIR) / "legacy/schema2000.db";
const fs::path kEnciphered = fs::path(BW_DEV_MODULES_DB_DIR) / "projectors.db.enc";

class SharedDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    hosttest::ClearConsole();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath(folder.path());
    fs::create_directories(installed.parent_path());
  }
  void TearDown() override {
    SetActiveDocument(nullptr);
    hosttest::FreeAllDocuments();
    BwStopThreads(std::chrono::seconds(10));
    BwAllowThreads();
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  void Install(const fs::path& from) { fs::copy_file(from, installed, fs::copy_options::overwrite_existing); }
  // Moves the file's time so that the handle sees a new install.
  void Touch(const fs::path& file, int seconds) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
  }

  bwtest::ScratchFolder folder{"shareddb"};
  fs::path installed = folder.path() / kDbRelPath;
};

TEST_F(SharedDatabaseTest, NothingFoundAnswersEmpty) {
  EXPECT_EQ(GetSharedProjectorDatabase(), nullptr);
  EXPECT_EQ(GetSharedProjectorDatabase(), nullptr);
  EXPECT_TRUE(SharedProjectorDbPath().empty());
  fs::path out = "/untouched";
  EXPECT_FALSE(ResolveProjectorDbPath(out));
  EXPECT_EQ(out, "/untouched");
}

TEST_F(SharedDatabaseTest, LoadsOnceAndReloadsWhenTheFileChanges) {
  Install(kDevDb);
  const int loads = detail::LoadCount();
  auto first = GetSharedProjectorDatabase();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->GetProjectors().empty());
  EXPECT_EQ(GetSharedProjectorDatabase(), first);
  EXPECT_EQ(detail::LoadCount(), loads + 1);
  EXPECT_EQ(SharedProjectorDbPath(), installed);

  // A new time, in either direction, is a new install.
  Touch(installed, -60);
  auto second = GetSharedProjectorDatabase();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // The old holder keeps reading its own catalogue.
  EXPECT_FALSE(first->GetProjectors().empty());

  // The same time with another size is a new install too.
  const auto time = fs::last_write_time(installed);
  { std::ofstream(installed, std::ios::app) << std::string(512, '\0'); }
  fs::last_write_time(installed, time);
  auto third = GetSharedProjectorDatabase();
  EXPECT_NE(third, second);
  EXPECT_EQ(detail::LoadCount(), loads + 3);
}

// Within an evaluation pass the file is looked at once: a new install is seen by the
// next use after the pass (or a second into a long one), not in the middle of it. The
// uses of a pass come from the plug-in's callbacks, each holding a pass call.
TEST_F(SharedDatabaseTest, WithinAPassTheFileIsLookedAtOnce) {
  Install(kDevDb);
  const int loads = detail::LoadCount();
  const auto inCall = [] {
    const ProjectorDbPassCall call;
    return GetSharedProjectorDatabase();
  };
  BeginProjectorDbPass();
  auto first = inCall();
  ASSERT_TRUE(first);
  Touch(installed, -60);
  EXPECT_EQ(inCall(), first);
  EXPECT_EQ(detail::LoadCount(), loads + 1);
  EndProjectorDbPass();
  auto second = GetSharedProjectorDatabase();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(detail::LoadCount(), loads + 2);

  // A pass's first use looks, whatever was seen before it.
  Touch(installed, 60);
  BeginProjectorDbPass();
  auto third = inCall();
  EXPECT_NE(third, second);
  EXPECT_EQ(inCall(), third);
  EndProjectorDbPass();
  EXPECT_EQ(detail::LoadCount(), loads + 3);

  // Between the pass's callbacks, a use of the thread's own looks at the file.
  BeginProjectorDbPass();
  ASSERT_EQ(inCall(), third);
  Touch(installed, 90);
  auto fourth = GetSharedProjectorDatabase();
  EXPECT_NE(fourth, third);
  EXPECT_EQ(inCall(), fourth);

  // A pass on another thread does not hold this thread's look.
  std::shared_ptr<kestrune::ProjectorDatabase> fromWorker;
  Touch(installed, 120);
  std::thread([&] {
    const ProjectorDbPassCall call;
    fromWorker = GetSharedProjectorDatabase();
  }).join();
  EXPECT_NE(fromWorker, fourth);
  EndProjectorDbPass();
}

// A thread whose break test answers yes once `stop` does, asked before each of the host's
// steps of a pass.
class StoppingThread : public BaseThread {
public:
  explicit StoppingThread(std::function<bool(int asked)> stop) : stop_(std::move(stop)) {}
  Bool TestBreak() override { return stop_(asked_++); }

private:
  std::function<bool(int)> stop_;
  int asked_ = 0;
};

// An object whose job, run after the generators and before the scene hook's last job, throws.
constexpr Int32 kThrowingObject = 1069901;
struct ThrowingObject : ObjectData {
  static NodeData* Alloc() { return new ThrowingObject(); }
  Bool AddToExecution(BaseObject* op, PriorityList* list) override {
    list->Add(op, EXECUTIONPRIORITY_GENERATOR + 1, EXECUTIONFLAGS::NONE);
    return true;
  }
  EXECUTIONRESULT Execute(BaseObject*, BaseDocument*, BaseThread*, Int32, EXECUTIONFLAGS) override {
    throw std::runtime_error("a job failed");
  }
};

// A pass that ends before the scene hook's last job (stopped, or a job throws) leaves no
// look at the file behind: a use after it, outside any pass, sees a new install at once.
TEST_F(SharedDatabaseTest, APassThatEndsEarlyLeavesNoLookBehind) {
  bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(RegisterObjectPlugin(kThrowingObject, String("Throwing"), OBJECT_CALL_ADDEXECUTION,
                                   ThrowingObject::Alloc, String("throwing"), nullptr, 0));
  Install(kDevDb);
  struct Case {
    const char* name;
    std::function<bool(BaseObject* projector, int asked)> stop;  // null: never stopped
    bool throwingJob = false;
  };
  // The host asks before every job and every generator; the projector's first job, the
  // first of the pass, reads the catalogue.
  const Case cases[] = {
      {"stopped before the scene hook's first job", [](BaseObject*, int asked) { return asked >= 1; }},
      {"stopped while the generators build", [](BaseObject*, int asked) { return asked >= 3; }},
      {"stopped once the projector is built",
       [](BaseObject* projector, int) { return projector->GetCache() != nullptr; }},
      {"a job throws", nullptr, true},
  };
  int seconds = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hosttest::ClearConsole();
    BaseDocument* doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
    BaseObject* projector = bwtest::AddProjector(doc, nullptr, "Early");
    projector->GetDataInstance()->SetInt32(PROJ_SOURCE_MODE, 0);
    projector->GetDataInstance()->SetInt32(PROJ_MODEL_ID, 1);
    projector->GetDataInstance()->SetInt32(PROJ_LENS_ID, 1);
    if (c.throwingJob) doc->InsertObject(BaseObject::Alloc(kThrowingObject), nullptr, projector);
    StoppingThread thread([&](int asked) { return c.stop && c.stop(projector, asked); });

    EndProjectorDbPass();  // each case starts outside any pass, whatever the one before left
    const auto before = GetSharedProjectorDatabase();
    ASSERT_TRUE(before);
    const int loads = detail::LoadCount();
    EXPECT_FALSE(doc->ExecutePasses(&thread, true, true, true, BUILDFLAGS::NONE));
    EXPECT_EQ(detail::LoadCount(), loads) << "the pass read the catalogue it had";

    Touch(installed, seconds += 30);
    const auto after = GetSharedProjectorDatabase();
    EXPECT_NE(after.get(), before.get());
    EXPECT_EQ(detail::LoadCount(), loads + 1);
    SetActiveDocument(nullptr);
    hosttest::FreeAllDocuments();
  }
}

TEST_F(SharedDatabaseTest, ACorruptFileGivesAnEmptyHandleUntilItChanges) {
  { std::ofstream(installed, std::ios::binary) << std::string(4096, 'x'); }
  const int loads = detail::LoadCount();
  EXPECT_EQ(GetSharedProjectorDatabase(), nullptr);
  EXPECT_EQ(GetSharedProjectorDatabase(), nullptr);
  EXPECT_EQ(detail::LoadCount(), loads + 1);  // the failure is remembered
  // Said once, with the reason.
  EXPECT_EQ(hosttest::ConsoleTexts(),
            (std::vector<std::string>{"[Projector] database " + installed.string() +
                                      " cannot be used: it cannot be deciphered (damaged, or made for another key)"}));
  EXPECT_EQ(SharedProjectorDbPath(), installed);
  Install(kDevDb);
  Touch(installed, 30);
  EXPECT_TRUE(GetSharedProjectorDatabase());
  EXPECT_EQ(detail::LoadCount(), loads + 2);

  // Deleted: nothing is found any more.
  fs::remove(installed);
  EXPECT_EQ(GetSharedProjectorDatabase(), nullptr);
  EXPECT_TRUE(SharedProjectorDbPath().empty());
}

// The installed catalogue is used only while it is the file its manifest records.
TEST_F(SharedDatabaseTest, AnInstalledFileMustMatchItsManifest) {
  const fs::path manifest = installed.parent_path() / "projectors.manifest";
  const fs::path goodManifest = fs::path(BW_DEV_MODULES_DB_DIR) / "projectors.manifest";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string reason;  // empty: the catalogue is served
  };
  const Case cases[] = {
      {"intact", [] {}, ""},
      {"no manifest", [&] { fs::remove(manifest); }, ""},
      {"unreadable manifest", [&] { std::ofstream(manifest, std::ios::trunc) << "version=1\n"; }, ""},
      {"one byte changed",
       [&] {
         std::fstream file(installed, std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(100);
         file.put('\x5a');
       },
       "it does not match its manifest (payload hash mismatch)"},
      {"cut short", [&] { fs::resize_file(installed, 4096); }, "it does not match its manifest (payload size mismatch)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::ResetSharedDatabase();
    hosttest::ClearConsole();
    Install(kEnciphered);
    fs::copy_file(goodManifest, manifest, fs::copy_options::overwrite_existing);
    c.prepare();
    const auto db = GetSharedProjectorDatabase();
    if (c.reason.empty()) {
      EXPECT_NE(db, nullptr);
      EXPECT_TRUE(hosttest::ConsoleTexts().empty());
    } else {
      EXPECT_EQ(db, nullptr);
      EXPECT_EQ(hosttest::ConsoleTexts(), (std::vector<std::string>{"[Projector] database " + installed.string() +
                                                                    " cannot be used: " + c.reason}));
    }
  }
}

TEST_F(SharedDatabaseTest, SchemaGuardSkipsAFileOfAnotherMajorOnce) {
  const std::string refused = "[Projector] database " + installed.string() +
                              " uses schema 2.0 but this plugin supports schema 1.x \xE2\x80\x94 update the plugin";
  Install(kSchema2000);
  detail::SetDevelopmentCandidates({kDevDb});
  auto db = GetSharedProjectorDatabase();
  ASSERT_TRUE(db);
  EXPECT_EQ(SharedProjectorDbPath(), kDevDb);
  EXPECT_EQ(bwtest::CountConsole(refused), 1);
  // Later refusals write nothing.
  EXPECT_FALSE(IsLocalDbSchemaSupported(kSchema2000));
  fs::path out;
  EXPECT_TRUE(ResolveProjectorDbPath(out));
  EXPECT_EQ(hosttest::ConsoleTexts().size(), 1u);
  // Files the guard cannot read are not its to refuse.
  EXPECT_TRUE(IsLocalDbSchemaSupported(kEnciphered));
  EXPECT_TRUE(IsLocalDbSchemaSupported(folder.path() / "missing.db"));
}

TEST_F(SharedDatabaseTest, TheInstalledEncipheredCatalogueLoads) {
  Install(kEnciphered);
  auto db = GetSharedProjectorDatabase();
  ASSERT_TRUE(db);
  EXPECT_FALSE(db->GetLenses().empty());
}

TEST_F(SharedDatabaseTest, ALaterCandidateStaysWhileItsFileIsUnchanged) {
  detail::SetDevelopmentCandidates({kDevDb});
  fs::remove(installed);
  ASSERT_TRUE(GetSharedProjectorDatabase());
  EXPECT_EQ(SharedProjectorDbPath(), kDevDb);
  Install(kDevDb);
  ASSERT_TRUE(GetSharedProjectorDatabase());
  EXPECT_EQ(SharedProjectorDbPath(), kDevDb);
}

TEST_F(SharedDatabaseTest, ConcurrentCallersShareOneReload) {
  Install(kDevDb);
  ASSERT_TRUE(GetSharedProjectorDatabase());
  Touch(installed, 90);
  const int loads = detail::LoadCount();
  std::vector<std::thread> callers;
  std::atomic<int> empty{0};
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] {
      if (!GetSharedProjectorDatabase()) ++empty;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(detail::LoadCount(), loads + 1);
  EXPECT_EQ(empty, 0);
}

TEST_F(SharedDatabaseTest, PreloadRunsOncePerProjectorAndDatabase) {
  Install(kDevDb);
  auto db = GetSharedProjectorDatabase();
  ASSERT_TRUE(db);
  const int projector = db->GetProjectors().front().IdProjector;
  const int preloads = detail::PreloadCount();
  PreloadProjectorLensGeometryAsync(0, 0);
  EXPECT_EQ(detail::PreloadCount(), preloads);
  PreloadProjectorLensGeometryAsync(projector, 0);
  PreloadProjectorLensGeometryAsync(projector, 0);
  EXPECT_EQ(detail::PreloadCount(), preloads + 1);
  Touch(installed, 120);
  ASSERT_TRUE(GetSharedProjectorDatabase());
  PreloadProjectorLensGeometryAsync(projector, 0);
  EXPECT_EQ(detail::PreloadCount(), preloads + 2);
  EXPECT_TRUE(BwStopThreads(std::chrono::seconds(10)));
}

} // namespace
