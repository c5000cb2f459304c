// The plug-in's start, its registrations in order, its answers to the host's messages and
// the threads it starts.
#include "plugin_fixture.h"

#include "ground/plugin_threads.h"
#include "settings/projector_prefs.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace {

using namespace cinema;
using bwtest::ScratchFolder;
using hosttest::PluginKind;
namespace fs = std::filesystem;

// The start-up sync must not leave the machine: nothing listens on this loopback port.
[[maybe_unused]] const bool g_updateServerOffline = setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1) == 0;

// The host passes a message id in the pointer-sized second argument, so the 32-bit id is widened
// through intptr_t before it becomes a pointer. The result is the entry point's own answer; the
// tests below see 1 and -1.
Int32 Message(Int32 id, void* data = nullptr) {
  return c4d_main(PLUGINACTION_MESSAGE, reinterpret_cast<void*>(static_cast<std::intptr_t>(id)), data, nullptr);
}

// Loads the plug-in as the host does, from folder; unloads it when it goes.
class Loaded {
public:
  // Only the INIT step runs here, so a test can look at the state between INIT and START and calls
  // Start() itself. info need only last for this call, but its path points into folder_, which
  // stays valid until after the destructor has sent END.
  explicit Loaded(const fs::path& folder) : folder_(folder.string()) {
    HostStartInfo info{HOST_API_VERSION, folder_.c_str()};
    initResult = c4d_main(PLUGINACTION_INIT, &info, nullptr, nullptr);
  }
  Int32 Start() { return c4d_main(PLUGINACTION_START, nullptr, nullptr, nullptr); }
  // END is sent on every way out of a test, including after a failed START or an early return from
  // an ASSERT. The tests declare the ScratchFolder first, so the plug-in ends before that object
  // is destroyed.
  ~Loaded() { c4d_main(PLUGINACTION_END, nullptr, nullptr, nullptr); }
  Int32 initResult = 0;

private:
  std::string folder_;
};

class PluginMainTest : public ::testing::Test {
protected:
  // Registrations, preferences, console lines and the root path outlive a single test. The exact
  // counts and the index-by-index comparison below hold only because each test begins with them
  // cleared.
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    hosttest::ResetRegistrations();
    hosttest::ResetWorldPreferences();
    hosttest::ClearConsole();
    SetPluginRootPath({});  // as before the first start, whatever ran earlier in this process
  }
  // By now the test body's Loaded is gone and END has been sent. BwStopThreads leaves the plug-in
  // refusing new threads, so BwAllowThreads must follow it, or the next test in this process could
  // start none.
  void TearDown() override {
    hosttest::PumpMainThread();
    BwStopThreads(std::chrono::seconds(5));
    BwAllowThreads();
    SetPluginRootPath({});
  }
};

TEST_F(PluginMainTest, RootPathIsEmptyUntilStart) {
  EXPECT_TRUE(GetPluginRootPath().empty());
  ScratchFolder folder("root");
  Loaded plugin(folder.path());
  ASSERT_EQ(plugin.initResult, 1);
  // INIT is handed the folder but does not publish it; the root path is set by START, which also
  // logs it exactly once.
  EXPECT_TRUE(GetPluginRootPath().empty());
  ASSERT_EQ(plugin.Start(), 1);
  EXPECT_EQ(GetPluginRootPath(), folder.path());
  EXPECT_EQ(bwtest::CountConsole("Plugin path: " + folder.path().string()), 1);
}

// One row of the expected registration table. There is no field for acceptance, since the test
// requires it of every record.
struct Expected {
  PluginKind kind;
  Int32 id;
  const char* name;
  Int32 info;
  bool icon;
  Int32 disklevel;
  Int32 priority;
};

// Order is part of what is checked: record i must match row i in every field. An id alone does not
// identify a row: 1070180 appears both as a LIBRARY and as a CUSTOMGUI, so kind and id are
// compared together.
TEST_F(PluginMainTest, StartRegistersEveryClassInOrder) {
  ScratchFolder folder("order");
  Loaded plugin(folder.path());
  ASSERT_EQ(plugin.Start(), 1);
  using K = PluginKind;
  const Expected expected[] = {
      {K::LIBRARY, 1070180, "", 1000, false, 0, 0},
      {K::DATATYPE, 1070179, "Projector Info Sheet", 520, false, 1, 0},
      {K::CUSTOMGUI, 1070180, "Projector Info Sheet", 0, false, 0, 0},
      {K::LIBRARY, 1070178, "", 1000, false, 0, 0},
      {K::DATATYPE, 1069936, "Projector Calculation Block", 520, false, 0, 0},
      {K::CUSTOMGUI, 1070178, "Projector Calculation Block", 0, false, 0, 0},
      {K::LIBRARY, 1070175, "", 1000, false, 0, 0},
      {K::DATATYPE, 1070177, "Projector Throw Ratio Scale", 520, false, 0, 0},
      {K::CUSTOMGUI, 1070175, "Projector Throw Ratio Scale", 0, false, 0, 0},
      {K::OBJECT, 1067157, "Custom Projector", 0x8004, true, 1, 0},
      {K::DESCRIPTION, 1070099, "projectorprefs", 0, false, 0, 0},
      {K::PREFERENCES, 1070099, "Tarsel Engine", 0, false, 0, 0},
      {K::SCENEHOOK, 1069639, "Projector Interaction", 0, false, 1, 3000},
      {K::TOOL, 1069640, "Lux Meter", 0, true, 0, 0},
      {K::OBJECT, 1067570, "OpenBox", 0x20000004, false, 0, 0},
      {K::OBJECT, 1068748, "Lens Generator", 0x20000004, false, 0, 0},
      {K::OBJECT, 1067521, "Frame", 0x20000004, false, 0, 0},
      {K::OBJECT, 1069767, "Sonde", 0x20000004, true, 0, 0},
      {K::OBJECT, 1070176, "Projector Builder", 4, true, 0, 0},
      {K::COMMAND, 1068745, "Projector Catalog", 0, true, 0, 0},
      {K::COMMAND, 1069548, "Projector Search", 0, true, 0, 0},
      {K::COMMAND, 1069365, "Force Database Update", 0, true, 0, 0},
      {K::COMMAND, 1069549, "Projector Configuration", 0x20000000, true, 0, 0},
      {K::SHADER, 1069758, "Test Pattern", 0, false, 0, 0},
      {K::SHADER, 1069828, "Projector DB Texture", 0, false, 0, 0},
      {K::VIDEOPOST, 1069770, "Luma Map", 0, false, 0, 500},
      {K::COMMAND, 1070098, "Set Up Viewport And Render", 0, false, 0, 0},
      {K::COMMAND, 1069967, "Projector Manager", 0, true, 0, 0},
      {K::COMMAND, 1070268, "Installation Report", 0, false, 0, 0},
  };
  const auto records = hosttest::Registrations();
  // This has to be an ASSERT: the loop runs over the records and uses the same index into the
  // table, so a surplus record would read past its end.
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].name);
    const auto& r = records[i];
    const auto& e = expected[i];
    EXPECT_EQ(r.kind, e.kind);
    EXPECT_EQ(r.id, e.id);
    EXPECT_EQ(r.name, e.name);
    EXPECT_EQ(r.info, e.info);
    EXPECT_EQ(r.hasIcon, e.icon);
    EXPECT_EQ(r.disklevel, e.disklevel);
    EXPECT_EQ(r.priority, e.priority);
    EXPECT_TRUE(r.accepted);
  }
  // The shader registration writes its build line first.
  EXPECT_EQ(bwtest::CountConsole("TarselEngine: Test Pattern shader build 2026-09-17 (issue #68 numbered card)"), 1);
}

// A refused registration is still recorded, with accepted false. With the 21st of 29 failing, the
// list holds 20 accepted records and the refused one, the remaining eight are never attempted, and
// START answers -1.
TEST_F(PluginMainTest, AFailedRegistrationEndsTheChain) {
  ScratchFolder folder("fail");
  // The search command is the 21st host registration (the gadgets make nine).
  hosttest::FailRegistration(21);
  Loaded plugin(folder.path());
  EXPECT_EQ(plugin.Start(), -1);
  const auto records = hosttest::Registrations();
  // back() on an empty list is undefined, so the test stops here if nothing was recorded.
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().id, 1069548);
  EXPECT_FALSE(records.back().accepted);
  EXPECT_EQ(records.size(), 21u);
}

TEST_F(PluginMainTest, MessagesAnswerAndAct) {
  ScratchFolder folder("messages");
  Loaded plugin(folder.path());
  ASSERT_EQ(plugin.Start(), 1);
  EXPECT_EQ(Message(0), 1);
  // Resources need the plug-in's "res" folder.
  EXPECT_EQ(Message(PLUGINMSG_INIT_RESOURCES), -1);
  // The same message changes its answer from -1 to 1 without a restart, so the folder is looked
  // for when the message arrives, not at START.
  fs::create_directories(folder.path() / "res");
  EXPECT_EQ(Message(PLUGINMSG_INIT_RESOURCES), 1);
  EXPECT_EQ(Message(PLUGINMSG_COMMAND_LINE, nullptr), -1);
  char a0[] = "host", a1[] = "-bw_report_test=/tmp/out";
  char* argv[] = {a0, a1};
  PluginCommandLine args{2, argv};
  EXPECT_EQ(Message(PLUGINMSG_COMMAND_LINE, &args), -1);
  EXPECT_EQ(Message(12345), -1);
  // The answer -1 is the same as for the unknown id 12345, so the effect has to be checked
  // separately, through the thread start below.
  EXPECT_EQ(Message(PLUGINMSG_END_OF_ACTIVITY), -1);
  // The end of activity stops the plug-in's threads: none starts afterwards.
  EXPECT_FALSE(BwStartThread([] {}));
}

// Covers all four combinations of the two conditions. Only preference off with a database present
// skips the sync; with no database it runs even when switched off.
TEST_F(PluginMainTest, StartupSyncRunsUnlessSwitchedOffWithADatabaseInstalled) {
  const std::string skipped = "[Projector] update check skipped: switched off in the preferences";
  struct Case {
    bool autoUpdate;
    bool databaseInstalled;
    bool syncRuns;
  };
  const Case cases[] = {{true, true, true}, {true, false, true}, {false, false, true}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "auto update " << c.autoUpdate << ", installed " << c.databaseInstalled);
    // SetUp runs once per test, not per case, so the loop clears what the previous case logged and
    // registered before starting the plug-in again.
    hosttest::ClearConsole();
    hosttest::ResetRegistrations();
    ScratchFolder folder("startup");
    if (c.databaseInstalled) {
      fs::create_directories(folder.path() / "modules/kestrune/data/db");
      // A one-byte file is enough to count as installed. The temporary stream closes at the end of
      // this statement, so the file is complete before START.
      std::ofstream(folder.path() / kDbRelPath) << "x";
    }
    Loaded plugin(folder.path());
    ASSERT_EQ(plugin.Start(), 1);
    // Set between START and the host-started message, which is when the choice takes effect.
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1090, c.autoUpdate ? 1.0 : 0.0);
    EXPECT_EQ(Message(PLUGINMSG_HOST_STARTED), -1);
    // Waits for any thread the message started, so the console is complete before it is read.
    // Threads are then allowed again for the next case.
    ASSERT_TRUE(BwStopThreads(std::chrono::seconds(5)));
    BwAllowThreads();
    EXPECT_EQ(bwtest::ConsoleHasPrefix("[Projector] db sync -- plugin root: " + folder.path().string()), c.syncRuns);
    EXPECT_EQ(bwtest::CountConsole(skipped), c.syncRuns ? 0 : 1);
  }
}

TEST_F(PluginMainTest, PluginThreadsAreCountedAndWaitedFor) {
  std::atomic<bool> sawStop{false};
  ASSERT_TRUE(BwStartThread([&] {
    while (!BwThreadsStopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawStop = true;
  }));
  // The count is steady here because the body cannot return before a stop is requested.
  EXPECT_EQ(BwLiveThreadCount(), 1);
  EXPECT_TRUE(BwStopThreads(std::chrono::seconds(5)));
  EXPECT_TRUE(sawStop);
  EXPECT_EQ(BwLiveThreadCount(), 0);
  // After a stop, new threads are refused until BwAllowThreads is called.
  EXPECT_FALSE(BwStartThread([] {}));

  // A thread that does not listen is waited for only so long.
  BwAllowThreads();
  std::atomic<bool> release{false};
  ASSERT_TRUE(BwStartThread([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  // The wait gives up after 20 ms and returns false while the thread is still running.
  EXPECT_FALSE(BwStopThreads(std::chrono::milliseconds(20)));
  // The thread reads release by reference from this stack frame, so it must be let go and waited
  // for before the test returns.
  release = true;
  EXPECT_TRUE(BwStopThreads(std::chrono::seconds(5)));

  // A body that throws ends its thread without ending the process.
  BwAllowThreads();
  // An exception leaving a std::thread's function would call std::terminate, so it has to be
  // caught around the body. The successful stop shows the thread was also counted out after
  // throwing.
  ASSERT_TRUE(BwStartThread([] { throw std::runtime_error("boom"); }));
  EXPECT_TRUE(BwStopThreads(std::chrono::seconds(5)));
}

TEST_F(PluginMainTest, BetaDatabaseFlagIsADevelopmentConfigurationValue) {
  bool found = false;
  for (const auto& e : hosttest::ConfigurationEntries()) {
    if (e.name != "g_tarsel_beta_database") continue;
    found = true;
    EXPECT_FALSE(e.defaultValue);
    EXPECT_EQ(e.category, 1);
    EXPECT_EQ(e.help, "Route the projector database update check to the beta/test CDN instead of production.");
    EXPECT_EQ(e.value, bool(g_tarsel_beta_database));
  }
  // Without this check a missing entry would pass, as the loop would then compare nothing.
  EXPECT_TRUE(found);
}

} // namespace
