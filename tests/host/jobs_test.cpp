// The main-thread queue, timers on the host's clock, ParallelFor, spin locks,
// configuration values and world preferences.
#include <cinema/cinema.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

using namespace cinema;

class Jobs : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::RunUntilIdle(1 << 30);
  }
};

TEST_F(Jobs, JobsPostedFromAnyThreadRunInOrderOnTheMainThread) {
  std::vector<int> ran;
  std::vector<bool> onMain;
  std::thread worker([&] {
    EXPECT_FALSE(GeIsMainThread());
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(maxon::ExecuteOnMainThread([&, i] {
        ran.push_back(i);
        onMain.push_back(GeIsMainThread());
      }));
  });
  worker.join();
  EXPECT_TRUE(ran.empty());  // nothing runs until the queue is pumped
  EXPECT_EQ(hosttest::PendingJobs(), 3);
  // A job may post another; it runs in the same pump.
  ASSERT_TRUE(maxon::ExecuteOnMainThread([&] { (void)maxon::ExecuteOnMainThread([&] { ran.push_back(9); }); }));
  EXPECT_EQ(hosttest::PumpMainThread(), 5);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 9}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

TEST_F(Jobs, AFailedPostQueuesNothingSoThePendingFlagCanBeReset) {
  std::atomic<bool> pending{false};
  auto request = [&] {
    if (pending.exchange(true)) return;
    if (!maxon::ExecuteOnMainThread([&] { pending = false; })) pending = false;
  };
  hosttest::FailNextJobPosts(1);
  request();
  EXPECT_FALSE(pending);
  EXPECT_EQ(hosttest::PendingJobs(), 0);
  request();
  request();  // at most one of its kind
  EXPECT_EQ(hosttest::PendingJobs(), 1);
  hosttest::PumpMainThread();
  EXPECT_FALSE(pending);
}

TEST_F(Jobs, TimersFireOnTheClockInDueOrderAndOnlyWhileHeld) {
  std::vector<std::string> fired;
  const Int32 t0 = GeGetTimer();
  auto late = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(500), [&] { fired.push_back("late"); });
  auto early = maxon::TimerInterface::AddOneShotTimer(maxon::Seconds(0.12), [&] { fired.push_back("early"); });
  auto dropped = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(100), [&] { fired.push_back("dropped"); });
  auto cancelled = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(100), [&] { fired.push_back("cancelled"); });
  ASSERT_TRUE(late && early && dropped && cancelled);
  dropped = maxon::Result<maxon::TimerRef>(maxon::TimerRef());  // releasing the last reference drops the timer
  cancelled.GetValue().CancelAndWait();
  EXPECT_EQ(hosttest::PendingTimers(), 2);

  hosttest::AdvanceClock(119);
  hosttest::PumpMainThread();
  EXPECT_TRUE(fired.empty());
  hosttest::AdvanceClock(1);
  EXPECT_TRUE(early.GetValue().HasFired());
  EXPECT_TRUE(fired.empty());  // a fired timer's job waits for the pump
  hosttest::PumpMainThread();
  EXPECT_EQ(fired, (std::vector<std::string>{"early"}));
  EXPECT_TRUE(hosttest::RunUntilIdle(10000));
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(GeGetTimer() - t0, 500);

  // The main thread's sleeps move the same clock; another thread's do not.
  const Float before = GeGetMilliSeconds();
  GeSleep(15);
  EXPECT_DOUBLE_EQ(GeGetMilliSeconds() - before, 15.0);
  std::thread([] { GeSleep(2); }).join();
  EXPECT_DOUBLE_EQ(GeGetMilliSeconds() - before, 15.0);
}

TEST_F(Jobs, RunUntilIdleStopsAtItsLimitWithARearmingTimer) {
  int ticks = 0;
  maxon::TimerRef held;
  std::function<void()> tick = [&] {
    ++ticks;
    auto t = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(40), tick);
    if (t) held = t.GetValue();
  };
  tick();
  EXPECT_FALSE(hosttest::RunUntilIdle(1000));
  EXPECT_EQ(ticks, 26);  // the first call and one per 40 ms within the second
  held.CancelAndWait();
  EXPECT_TRUE(hosttest::RunUntilIdle(1000));
}

// The host program's clock: time passes inside a long message, timers fall due by it, and
// advancing the clock still adds to it.
TEST_F(Jobs, ARealTimeClockMovesWithoutBeingAdvanced) {
  struct Virtual {
    ~Virtual() { hosttest::SetClockFollowsRealTime(false); }
  } restore;
  bool fired = false;
  hosttest::SetClockFollowsRealTime(true);
  const Float start = GeGetMilliSeconds();
  auto timer = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(20), [&] { fired = true; });
  ASSERT_TRUE(timer);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(GeGetMilliSeconds() - start, 30.0);
  EXPECT_TRUE(timer.GetValue().HasFired());
  EXPECT_FALSE(fired);  // its job still waits for the main thread's pump
  hosttest::PumpMainThread();
  EXPECT_TRUE(fired);

  const Float beforeJump = GeGetMilliSeconds();
  hosttest::AdvanceClock(10000);
  EXPECT_GE(GeGetMilliSeconds() - beforeJump, 10000.0);
  // The main thread's sleep really waits, and the clock moves by what passed.
  const Float beforeSleep = GeGetMilliSeconds();
  GeSleep(5);
  const Float slept = GeGetMilliSeconds() - beforeSleep;
  EXPECT_GE(slept, 5.0);
  EXPECT_LT(slept, 10000.0);

  hosttest::SetClockFollowsRealTime(false);
  const Float still = GeGetMilliSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_DOUBLE_EQ(GeGetMilliSeconds(), still);  // the virtual clock again
}

TEST(ParallelFor, VisitsEveryIndexOnceAndReportsAThrowingBody) {
  std::vector<std::atomic<int>> seen(1000);
  ASSERT_TRUE(maxon::ParallelFor::Dynamic(0, 1000, [&](maxon::Int i) { ++seen[size_t(i)]; }, 16));
  for (auto& s : seen) EXPECT_EQ(s.load(), 1);
  EXPECT_TRUE(maxon::ParallelFor::Dynamic(5, 5, [](maxon::Int) { FAIL(); }));
  // Loops inside loops (a bake per row) finish even when every worker is busy.
  std::atomic<long> cells{0};
  ASSERT_TRUE(maxon::ParallelFor::Dynamic(0, 64, [&](maxon::Int) {
    (void)maxon::ParallelFor::Dynamic(0, 100, [&](maxon::Int c) { cells += c; });
  }));
  EXPECT_EQ(cells.load(), 64L * 4950);
  const auto r = maxon::ParallelFor::Dynamic(0, 100, [](maxon::Int i) {
    if (i == 37) throw std::runtime_error("row 37");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.GetError().GetMessageText(), "ParallelFor: row 37");
}

TEST(Spinlock, GuardsACounterAgainstConcurrentWriters) {
  maxon::Spinlock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        maxon::ScopedLock guard(lock);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_TRUE(lock.AttemptLock());
  EXPECT_FALSE(lock.AttemptLock());
  lock.Unlock();
}

TEST(Configuration, CommandLineThenEnvironmentThenDefault) {
  const char* argv[] = {"host", "-g_test_cli=true", "g_test_both=0", "g_test_bad=maybe", "plain"};
  hosttest::SetConfigurationArguments(5, argv);
  ::setenv("g_test_env", "yes", 1);
  ::setenv("g_test_both", "1", 1);
  using maxon::CONFIGURATION_CATEGORY;
  EXPECT_TRUE(maxon::ConfigurationRegisterBool("g_test_cli", false, CONFIGURATION_CATEGORY::DEVELOPMENT, "help"));
  EXPECT_TRUE(maxon::ConfigurationRegisterBool("g_test_env", false, CONFIGURATION_CATEGORY::DEVELOPMENT, "help"));
  EXPECT_FALSE(maxon::ConfigurationRegisterBool("g_test_both", true, CONFIGURATION_CATEGORY::REGULAR, "help"));
  EXPECT_TRUE(maxon::ConfigurationRegisterBool("g_test_bad", true, CONFIGURATION_CATEGORY::REGULAR, "help"));
  EXPECT_FALSE(maxon::ConfigurationRegisterBool("g_test_unset", false, CONFIGURATION_CATEGORY::REGULAR, "help"));
  const auto entries = hosttest::ConfigurationEntries();
  ASSERT_GE(entries.size(), 5u);
  const auto& cli = entries[entries.size() - 5];
  EXPECT_EQ(cli.name, "g_test_cli");
  EXPECT_EQ(cli.category, 1);
  EXPECT_EQ(cli.help, "help");
  EXPECT_FALSE(cli.defaultValue);
}

TEST(WorldPreferences, StoredByIdSavedAndLoadedAndReadableWhileWritten) {
  const std::string file = std::string(BW_TEST_OUTPUT_DIR) + "/host_world_prefs.bwp";
  hosttest::SetPreferencesFile(file);
  hosttest::ResetWorldPreferences();
  EXPECT_EQ(GetWorldPluginData(1070099), nullptr);
  ASSERT_TRUE(SetWorldPluginData(1070099, BaseContainer(), false));
  BaseContainer* prefs = GetWorldPluginData(1070099);
  ASSERT_NE(prefs, nullptr);
  prefs->SetFloat(1170, 0.25);
  prefs->SetFilename(1180, Filename("/logo.png"));

  // Readers on other threads while the main thread writes.
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        const Float v = GetWorldPluginData(1070099)->GetFloat(1170, -1);
        ASSERT_TRUE(v >= 0.25 && v <= 1.0);
      }
    });
  // Half the writes replace the whole container, as the plug-in does when it resets its page.
  for (int i = 0; i < 2000; ++i) {
    const Float v = 0.25 + (i % 4) * 0.25;
    if (i % 2 == 0) {
      prefs->SetFloat(1170, v);
      continue;
    }
    BaseContainer whole;
    whole.SetFloat(1170, v);
    whole.SetFilename(1180, Filename("/logo.png"));
    EXPECT_TRUE(SetWorldPluginData(1070099, whole, false));
  }
  EXPECT_EQ(GetWorldPluginData(1070099), prefs);  // replaced in place
  EXPECT_EQ(prefs->GetId(), 1070099);
  stop = true;
  for (auto& t : readers) t.join();

  prefs->SetFloat(1170, 0.5);
  ASSERT_TRUE(SaveWorldPreferences());
  hosttest::ResetWorldPreferences();
  EXPECT_EQ(GetWorldPluginData(1070099), nullptr);
  EXPECT_DOUBLE_EQ(prefs->GetFloat(1170, -1), -1);  // an old pointer stays safe to read
  ASSERT_TRUE(hosttest::LoadWorldPreferences());
  ASSERT_NE(GetWorldPluginData(1070099), nullptr);
  EXPECT_DOUBLE_EQ(GetWorldPluginData(1070099)->GetFloat(1170), 0.5);
  EXPECT_EQ(GetWorldPluginData(1070099)->GetFilename(1180).GetString().GetUtf8(), "/logo.png");

  // A damaged file changes nothing.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 3);
  EXPECT_FALSE(hosttest::LoadWorldPreferences());
  EXPECT_DOUBLE_EQ(GetWorldPluginData(1070099)->GetFloat(1170), 0.5);
  std::filesystem::remove(file + ".damaged");
}

TEST(WorldPreferences, TheHostsOwnContainerStartsWithItsLightCeilingsAndIsSavedAndCounted) {
  const std::string file = std::string(BW_TEST_OUTPUT_DIR) + "/host_world_container.bwp";
  std::filesystem::remove(file);
  hosttest::SetPreferencesFile(file);
  hosttest::ResetWorldPreferences();
  BaseContainer* world = GetWorldContainerInstance();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(GetWorldContainerInstance(), world);
  EXPECT_EQ(world->GetInt32(WPREF_MAX_VIEWPORT_LIGHTS), 20);
  EXPECT_EQ(world->GetInt32(WPREF_MAX_SHADOW_LIGHTS), 40);
  // Apart from the plug-ins' containers, which cannot reach it.
  EXPECT_EQ(GetWorldPluginData(0), nullptr);
  EXPECT_FALSE(SetWorldPluginData(0, BaseContainer(), false));

  world->SetInt32(WPREF_MAX_VIEWPORT_LIGHTS, 64);
  const int saves = hosttest::WorldPreferencesSaveCount();
  ASSERT_TRUE(SaveWorldPreferences());
  EXPECT_EQ(hosttest::WorldPreferencesSaveCount(), saves + 1);
  hosttest::ResetWorldPreferences();
  EXPECT_EQ(GetWorldContainerInstance()->GetInt32(WPREF_MAX_VIEWPORT_LIGHTS), 20);  // first start again
  ASSERT_TRUE(hosttest::LoadWorldPreferences());
  EXPECT_EQ(GetWorldContainerInstance()->GetInt32(WPREF_MAX_VIEWPORT_LIGHTS), 64);
  EXPECT_EQ(GetWorldContainerInstance()->GetInt32(WPREF_MAX_SHADOW_LIGHTS), 40);

  // A save that cannot write still counts as asked for.
  hosttest::SetPreferencesFile(std::string(BW_TEST_OUTPUT_DIR) + "/no/such/folder/prefs.bwp");
  EXPECT_FALSE(SaveWorldPreferences());
  EXPECT_EQ(hosttest::WorldPreferencesSaveCount(), saves + 2);
  hosttest::SetPreferencesFile(file);
  hosttest::ResetWorldPreferences();
}

// A preferences file that cannot be used is reported once and kept, never replaced by the
// defaults that the next save would write.
TEST(WorldPreferences, AnUnusableFileIsReportedAndKept) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / ("host_prefs_unusable_" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* said;
  };
  const Case cases[] = {
      {"truncated",
       [](const fs::path& f) {
         ASSERT_TRUE(SaveWorldPreferences());
         fs::resize_file(f, fs::file_size(f) - 3);
       },
       "is damaged"},
      {"another kind of file", [](const fs::path& f) { std::ofstream(f) << "not preferences"; }, "is not a preferences file"},
      {"a folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "world_prefs.bwp";
    hosttest::SetPreferencesFile(file.string());
    hosttest::ResetWorldPreferences();
    ASSERT_TRUE(SetWorldPluginData(1070099, BaseContainer(), false));
    GetWorldPluginData(1070099)->SetFloat(1090, 0.0);
    c.make(file);
    const auto before = fs::is_directory(file) ? std::uintmax_t(0) : fs::file_size(file);

    hosttest::ClearConsole();
    EXPECT_FALSE(hosttest::LoadWorldPreferences());
    EXPECT_EQ(GetWorldPluginData(1070099)->GetFloat(1090, -1), 0.0);  // nothing in memory changed
    const fs::path aside = dir / "world_prefs.bwp.damaged";
    ASSERT_TRUE(fs::exists(aside));
    if (!fs::is_directory(aside)) {
      EXPECT_EQ(fs::file_size(aside), before);
    }
    ASSERT_EQ(hosttest::ConsoleTexts().size(), 1u);
    const std::string line = hosttest::ConsoleTexts()[0];
    EXPECT_NE(line.find(file.string() + " " + c.said), std::string::npos) << line;
    EXPECT_NE(line.find("kept as " + aside.string()), std::string::npos) << line;

    // The next save writes a fresh file beside the kept one; loading again says nothing.
    EXPECT_TRUE(SaveWorldPreferences());
    EXPECT_TRUE(hosttest::LoadWorldPreferences());
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_EQ(hosttest::ConsoleTexts().size(), 1u);
  }

  // An earlier damaged file is not overwritten: the next free name is taken.
  {
    const fs::path file = dir / "world_prefs.bwp";
    std::ofstream(file) << "junk";
    EXPECT_FALSE(hosttest::LoadWorldPreferences());
    EXPECT_TRUE(fs::exists(dir / "world_prefs.bwp.damaged-2"));
  }

  // When no name is free the file stays where it is and is never saved over.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "world_prefs.bwp";
  hosttest::SetPreferencesFile(file.string());
  std::ofstream(dir / "world_prefs.bwp.damaged") << "old";
  for (int n = 2; n <= 100; ++n) std::ofstream(dir / ("world_prefs.bwp.damaged-" + std::to_string(n))) << "old";
  std::ofstream(file) << "junk";
  hosttest::ClearConsole();
  EXPECT_FALSE(hosttest::LoadWorldPreferences());
  EXPECT_FALSE(hosttest::LoadWorldPreferences());
  ASSERT_EQ(hosttest::ConsoleTexts().size(), 1u);
  EXPECT_NE(hosttest::ConsoleTexts()[0].find("not saved over"), std::string::npos);
  EXPECT_FALSE(SaveWorldPreferences());
  std::ifstream in(file);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "junk");
  fs::remove_all(dir);
}

} // namespace
