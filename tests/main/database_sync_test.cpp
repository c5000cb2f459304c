// The start-up database sync: its settings, its outcomes against a loopback update server,
// the console lines and boxes it leaves, one sync at a time, and the notice once per run.
#include "update_server_fixture.h"

#include "database/force_database_download_command.h"

#include <thread>

namespace {

using namespace cinema;
using bwtest::ReadBytes;
namespace fs = std::filesystem;

// Wraps the failure text in the box. The startup cases expect exactly head, then the text after
// the console line's failure prefix, then tail, so box and console must give the same reason.
const std::string kFailureBoxHead = "Beamwright could not download the projector database.\n\n";
const std::string kFailureBoxTail = "\n\nCheck your connection, then use Extensions > Force Database Update.";
const std::string kNewerPluginBox =
    "A newer projector database is available, but it requires a newer version of the Beamwright plugin.\n\n"
    "Your current database keeps working. Update the plugin to receive the latest projector data.";
// Logged when an installed database stays in use because the server's schema is too new. Without
// an installed database the same schema produces a failure line instead.
const std::string kSkippedLine = "[Projector] db sync skipped: server schema requires a newer plugin";
const std::string kFailedPrefix = "[Projector] db sync failed: ";

using DatabaseSyncTest = bwtest::UpdateClientFixture;

// The text after the failure line's prefix, or empty.
std::string FailureText() {
  // Searching backwards from position 0 can only match at the start of the line, so this is a
  // starts-with test. The first matching line wins, which is why callers look at the console of a
  // single sync.
  for (const auto& line : hosttest::ConsoleTexts())
    if (line.rfind(kFailedPrefix, 0) == 0) return line.substr(kFailedPrefix.size());
  return {};
}

TEST_F(DatabaseSyncTest, SettingsFollowTheChannelFlag) {
  const struct {
    const char* configured;  // null: not set
    const char* url;
  } servers[] = {
      {nullptr, "https://updates.beamwright.app"},
      {"", "https://updates.beamwright.app"},
      {"db.example.test", "https://db.example.test"},
      {"db.example.test:8443/", "https://db.example.test:8443"},
      {"https://db.example.test//", "https://db.example.test"},
      {"http://db.example.test:8443/api/", "https://db.example.test:8443"},
      {"db.example.test/api/downloads", "https://db.example.test"},
      {"https://", "https://updates.beamwright.app"},
  };
  for (const auto& s : servers) {
    SCOPED_TRACE(s.configured ? s.configured : "(not set)");
    // Unset and empty are separate rows, so the null row has to remove the variable; it may still
    // hold a value from elsewhere.
    if (s.configured)
      setenv("BW_UPDATE_SERVER", s.configured, 1);
    else
      unsetenv("BW_UPDATE_SERVER");
    EXPECT_EQ(tarsel::ServerUrl(), s.url);
  }
  setenv("BW_UPDATE_SERVER", "db.example.test:8443", 1);

  // The flag changes only the last part of the URL, "prod" or "test". Both channels install to the
  // same two paths, so switching channel replaces the same database.
  for (const bool beta : {false, true}) {
    g_tarsel_beta_database = beta;
    const DbUpdateConfig config = BuildDbUpdateConfig("/plugins/bw");
    EXPECT_EQ(config.baseUrl, std::string("https://db.example.test:8443/api/downloads/db/") + (beta ? "test" : "prod"));
    EXPECT_EQ(config.dbPath, fs::path("/plugins/bw/modules/kestrune/data/db/projectors.db.enc"));
    EXPECT_EQ(config.manifestPath, fs::path("/plugins/bw/modules/kestrune/data/db/projectors.manifest"));
  }
}

// With nothing installed, one sync fetches the manifest and the full database and installs both.
// The handle is asked for before and after, so the null it gave first must not stick once a
// database exists.
TEST_F(DatabaseSyncTest, FirstRunDownloadsInstallsAndServesTheNewDatabase) {
  StartServer();
  ASSERT_EQ(GetSharedProjectorDatabase(), nullptr);

  const DatabaseSyncResult result = SyncProjectorDatabase();
  EXPECT_TRUE(result.ready) << result.message;
  EXPECT_TRUE(result.firstRun);
  EXPECT_FALSE(result.alreadyRunning);
  EXPECT_FALSE(result.newerPluginRequired);
  // A full download counts as 0 changes, here and in the console's "0 change(s)".
  EXPECT_EQ(result.changes, 0);
  EXPECT_EQ(result.version, "2026.3.0");
  EXPECT_EQ(result.message, "");
  EXPECT_FALSE(g_dbSyncRunning);

  const std::string base = server_->Origin() + Channel();
  // Compares the whole console, so an additional, missing or reordered line fails the test.
  EXPECT_EQ(hosttest::ConsoleTexts(),
            (std::vector<std::string>{"[Projector] db sync -- plugin root: " + plugin_.string(),
                                      "[Projector] db sync -- env: prod (" + base + ")",
                                      "[Projector] first run: no database yet, downloading from " + base,
                                      "[Projector] database ready (2026.3.0, 0 change(s))"}));
  EXPECT_TRUE(ReadBytes(dbPath_) == database_) << "the server's database is not installed";
  EXPECT_EQ(ReadBytes(manifestPath_), script_.manifest);
  // The manifest request and the database request must both carry the token.
  for (const auto& seen : server_->Requests()) EXPECT_EQ(seen.authorization, "Bearer sync-token");
  EXPECT_TRUE(TempIsEmpty());

  // The shared handle opens what was installed on its next use.
  const auto database = GetSharedProjectorDatabase();
  ASSERT_NE(database, nullptr);
  EXPECT_FALSE(database->GetProjectors().empty());
}

// The console calls this channel "beta" while the URL says "test"; both spellings are checked. The
// manifest has to be requested before the database.
TEST_F(DatabaseSyncTest, BetaFlagUsesTheTestChannel) {
  StartServer();
  g_tarsel_beta_database = true;
  const DatabaseSyncResult result = SyncProjectorDatabase();
  EXPECT_TRUE(result.ready) << result.message;
  const std::string base = server_->Origin() + Channel("test");
  EXPECT_EQ(bwtest::CountConsole("[Projector] db sync -- env: beta (" + base + ")"), 1);
  EXPECT_EQ(server_->Paths(),
            (std::vector<std::string>{Channel("test") + "/manifest/projectors.manifest",
                                      Channel("test") + "/full/projectors.db.enc"}));
}

// Each row runs the start-up thread once: what is installed, what the server holds, and
// what the user is told.
TEST_F(DatabaseSyncTest, StartupThreadReportsEachOutcome) {
  // Older and Same both install the old database's bytes; they differ in the manifest stored
  // beside them. Same uses the server's version, so the sync has nothing to fetch.
  enum class Installed { None, Older, Same };
  enum class Box { None, Failure, NewerPlugin };
  struct Case {
    const char* name;
    Installed installed;
    bool online;
    std::string remoteSchema;
    std::string lastLine;  // empty: the failure line
    Box box;
    // False means the installed files must be exactly as they were before the sync, including
    // still absent on a failed first run.
    bool serverDatabaseInstalled;
  };
  // The last line and the box vary independently. Offline with a database installed logs a failure
  // but shows no box, since the user can keep working; offline on a first run shows one. A newer
  // schema shows the plugin box either way, but logs the skip line only when a database is
  // installed.
  const Case cases[] = {
      {"first run", Installed::None, true, "1.10", "[Projector] database ready (2026.3.0, 0 change(s))", Box::None,
       true},
      {"newer version", Installed::Older, true, "1.10", "[Projector] database ready (2026.3.0, 0 change(s))",
       Box::None, true},
      {"up to date", Installed::Same, true, "1.10", "[Projector] database ready (2026.3.0, 0 change(s))", Box::None,
       false},
      {"installed, offline", Installed::Older, false, "1.10", "", Box::None, false},
      {"first run, offline", Installed::None, false, "1.10", "", Box::Failure, false},
      {"installed, newer schema", Installed::Older, true, "2.0", kSkippedLine, Box::NewerPlugin, false},
      {"first run, newer schema", Installed::None, true, "2.0", "", Box::NewerPlugin, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(c.online);

    // The last argument is the same in this manifest and in the one for Same, so the two agree
    // although the database bytes differ. If the sync downloaded anyway, the old bytes would be
    // replaced and the comparison below would notice.
    script_.manifest = bwtest::ManifestFor(database_, "2026.3.0", c.remoteSchema, std::string(64, 'c'));
    if (c.installed == Installed::Older) InstallDatabase(bwtest::ManifestFor(oldDatabase_, "2026.1.4"));
    if (c.installed == Installed::Same)
      InstallDatabase(bwtest::ManifestFor(oldDatabase_, "2026.3.0", "1.10", std::string(64, 'c')));
    // Taken after the row's install and before the sync, so it describes what the sync found.
    const auto before = InstalledFiles();

    RunStartupSync();
    const auto lines = hosttest::ConsoleTexts();
    ASSERT_FALSE(lines.empty());
    // The first-run line appears exactly once when nothing was installed and not at all otherwise,
    // even if the download then fails.
    EXPECT_EQ(bwtest::CountConsole("[Projector] first run: no database yet, downloading from https://" +
                                   std::string(c.online ? "127.0.0.1:" + std::to_string(server_->Port()) : kOffline) +
                                   Channel()),
              c.installed == Installed::None ? 1 : 0);
    const std::string failure = FailureText();
    if (c.lastLine.empty()) {
      // A missing failure line leaves the text empty, and the next check also rejects a prefix
      // with no reason after it.
      EXPECT_EQ(lines.back(), kFailedPrefix + failure);
      EXPECT_FALSE(failure.empty());
    } else {
      EXPECT_EQ(lines.back(), c.lastLine);
    }
    if (!c.online) {
      // The two wordings show which path failed: a first run goes straight to the full download,
      // an installed database first compares manifests. Only the beginning is compared, because
      // the network error's own text follows it.
      const std::string expected = c.installed == Installed::None
                                       ? "Failed to download remote manifest for full-DB verify (HTTP -1): Network error: "
                                       : "Failed to fetch remote manifest (HTTP -1): Network error: ";
      EXPECT_EQ(failure.substr(0, expected.size()), expected);
    }
    // A first run has no older database to fall back on, so the schema mismatch is a failure with
    // both versions named, not a skipped sync.
    if (c.remoteSchema == "2.0" && c.installed == Installed::None) {
      EXPECT_EQ(failure, "The server database uses schema 2.0 but this client supports schema 1.10. "
                         "Update the plugin to receive database updates.");
    }

    // Boxes wait for the main thread.
    EXPECT_TRUE(hosttest::MessageDialogs().empty());
    // The sync thread may only queue a box. One job must be waiting before the pump, and the
    // dialog list is read after it.
    EXPECT_EQ(hosttest::PendingJobs(), c.box == Box::None ? 0 : 1);
    hosttest::PumpMainThread();
    const auto boxes = DialogTexts();
    switch (c.box) {
      case Box::None: EXPECT_TRUE(boxes.empty()); break;
      case Box::Failure:
        EXPECT_EQ(boxes, std::vector<std::string>{kFailureBoxHead + failure + kFailureBoxTail});
        break;
      case Box::NewerPlugin: EXPECT_EQ(boxes, std::vector<std::string>{kNewerPluginBox}); break;
    }

    if (c.serverDatabaseInstalled) {
      EXPECT_TRUE(ReadBytes(dbPath_) == database_) << "the server's database is not installed";
      EXPECT_EQ(ReadBytes(manifestPath_), script_.manifest);
    } else {
      EXPECT_TRUE(InstalledFiles() == before) << "the installed files changed";
    }
    EXPECT_FALSE(g_dbSyncRunning);
    EXPECT_TRUE(TempIsEmpty());
  }
}

// When the schema is too new, the result is not ready but still carries the installed version,
// 2026.1.4, not the 2026.3.0 on offer. Neither row is a first run, since a database is installed.
TEST_F(DatabaseSyncTest, SyncResultCarriesVersionAndNotice) {
  StartServer();
  struct Case {
    std::string remoteSchema;
    bool ready;
    bool newerPluginRequired;
    std::string version;
    std::string message;
  };
  const Case cases[] = {
      {"1.10", true, false, "2026.3.0", ""},
      {"2.0", false, true, "2026.1.4",
       "The server database uses a newer format than this version of the plugin supports."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remoteSchema);
    // Installed again for each row, because the first row's sync replaces it with the server's
    // version.
    InstallDatabase(bwtest::ManifestFor(oldDatabase_, "2026.1.4"));
    script_.manifest = bwtest::ManifestFor(database_, "2026.3.0", c.remoteSchema);
    const DatabaseSyncResult result = SyncProjectorDatabase();
    EXPECT_EQ(result.ready, c.ready);
    EXPECT_FALSE(result.firstRun);
    EXPECT_EQ(result.newerPluginRequired, c.newerPluginRequired);
    EXPECT_EQ(result.version, c.version);
    EXPECT_EQ(result.changes, 0);
    EXPECT_EQ(result.message, c.message);
  }
}

// Both syncs finish before the main thread runs, so the second must be held back by the flag set
// when the first posted its box, not by the box having been seen. The console line is still
// written each time.
TEST_F(DatabaseSyncTest, NewerPluginNoticeIsShownOncePerRun) {
  StartServer();
  InstallDatabase(bwtest::ManifestFor(oldDatabase_, "2026.1.4"));
  script_.manifest = bwtest::ManifestFor(database_, "2026.3.0", "2.0");
  RunStartupSync();
  RunStartupSync();
  hosttest::PumpMainThread();
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{kNewerPluginBox});
  EXPECT_EQ(bwtest::CountConsole(kSkippedLine), 2);
  EXPECT_TRUE(g_schemaWarned);
}

// No server is started, so both first runs fail. Unlike the newer-plugin notice, this box has no
// once-per-run limit: two failures queue two jobs and show two boxes.
TEST_F(DatabaseSyncTest, FailureBoxIsPostedForEveryFailedFirstRun) {
  RunStartupSync();
  RunStartupSync();
  EXPECT_EQ(hosttest::PendingJobs(), 2);
  hosttest::PumpMainThread();
  EXPECT_EQ(DialogTexts().size(), 2u);
}

// The server holds back the manifest so the first sync stays in progress while a second sync and a
// forced download are tried. Both must be refused at once, without a request, a console line or a
// changed file.
TEST_F(DatabaseSyncTest, ASyncWhileAnotherRunsChangesNothing) {
  StartServer();
  InstallDatabase(bwtest::ManifestFor(oldDatabase_, "2026.1.4"));
  script_.holdManifest = true;
  const auto before = InstalledFiles();

  cinema::SpawnUpdateCheck();
  // Once the server has seen the request, the first sync is certainly under way; without this wait
  // the second call could win the race.
  ASSERT_TRUE(WaitForRequests(1));
  ASSERT_TRUE(g_dbSyncRunning);
  const auto linesBefore = hosttest::ConsoleTexts();

  const DatabaseSyncResult second = SyncProjectorDatabase();
  EXPECT_TRUE(second.alreadyRunning);
  EXPECT_EQ(second.message, "A database download is already running.");
  EXPECT_FALSE(second.ready);
  EXPECT_FALSE(second.firstRun);
  EXPECT_TRUE(g_dbSyncRunning);  // still the first sync's
  EXPECT_EQ(hosttest::ConsoleTexts(), linesBefore);

  // A forced download does not work on the same files meanwhile.
  std::string version;
  std::string error;
  // Starts as true so the check below proves that the refused call clears it.
  bool newer = true;
  EXPECT_FALSE(ForceDownloadLatestDatabase(version, error, newer));
  EXPECT_EQ(error, "A database download is already running.");
  EXPECT_FALSE(newer);
  EXPECT_EQ(server_->Requests().size(), 1u);
  EXPECT_TRUE(InstalledFiles() == before) << "the installed files changed";

  // The held sync cannot finish until the server answers, so this must come before the wait for
  // threads. It then completes normally, undisturbed by the refused calls.
  Release();
  ASSERT_TRUE(BwWaitForThreads(std::chrono::seconds(30)));
  EXPECT_FALSE(g_dbSyncRunning);
  EXPECT_EQ(hosttest::ConsoleTexts().back(), "[Projector] database ready (2026.3.0, 0 change(s))");
  EXPECT_TRUE(ReadBytes(dbPath_) == database_) << "the server's database is not installed";
}

// The reverse order of the previous test: a sync started during a forced download is not refused
// but waits, then does its own full pass.
TEST_F(DatabaseSyncTest, ASyncWaitsForAForcedDownloadToEnd) {
  StartServer();
  script_.holdManifest = true;
  // Declared before the thread, which writes to them by reference, so they outlive it even when an
  // assertion leaves the test early.
  std::string version;
  std::string error;
  bool newer = false;
  bool forced = false;
  // Joined on every way out; a held request gives up on its own after a while.
  std::jthread force([&] { forced = ForceDownloadLatestDatabase(version, error, newer); });
  ASSERT_TRUE(WaitForRequests(1));

  cinema::SpawnUpdateCheck();
  const std::string firstRunLine = "[Projector] first run: no database yet, downloading from " +
                                   server_->Origin() + Channel();
  // Polls for up to 10 seconds (1000 times 10 ms). The first-run line is logged before the sync
  // waits, so seeing it shows the sync has got that far.
  for (int i = 0; i < 1000 && bwtest::CountConsole(firstRunLine) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(bwtest::CountConsole(firstRunLine), 1);
  // Gives a sync that failed to wait time to send its request; the count must still be the forced
  // download's one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server_->Requests().size(), 1u) << "the sync did not wait for the forced download";

  Release();
  // The results may be read only after the join, since the other thread writes them.
  force.join();
  ASSERT_TRUE(BwWaitForThreads(std::chrono::seconds(30)));
  EXPECT_TRUE(forced) << error;
  EXPECT_EQ(hosttest::ConsoleTexts().back(), "[Projector] database ready (2026.3.0, 0 change(s))");
  // One after the other: each fetched its manifest and then its database.
  const std::string manifest = Channel() + "/manifest/projectors.manifest";
  const std::string full = Channel() + "/full/projectors.db.enc";
  EXPECT_EQ(server_->Paths(), (std::vector<std::string>{manifest, full, manifest, full}));
  EXPECT_TRUE(ReadBytes(dbPath_) == database_) << "the server's database is not installed";
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(DatabaseSyncTest, SyncThatCannotStartSaysWhy) {
  // No plug-in folder recorded.
  SetPluginRootPath({});
  // Without a plugin folder the sync stops before logging anything and leaves the running flag
  // clear.
  DatabaseSyncResult result = SyncProjectorDatabase();
  EXPECT_EQ(result.message, "Plugin root path is not set.");
  EXPECT_FALSE(result.ready);
  EXPECT_FALSE(g_dbSyncRunning);
  EXPECT_TRUE(hosttest::ConsoleTexts().empty());

  // Whether a database is installed cannot be told: nothing is downloaded over it.
  SetPluginRootPath(plugin_);
  // The link points to itself, so looking up the database path below it ends in an error instead
  // of a plain "not found". The sync must report that error, not take it for a first run.
  fs::create_symlink("modules", plugin_ / "modules");
  result = SyncProjectorDatabase();
  EXPECT_FALSE(result.ready);
  EXPECT_FALSE(result.firstRun);
  EXPECT_EQ(result.message.rfind("Cannot check the installed database " + dbPath_.string() + ": ", 0), 0u)
      << result.message;
  EXPECT_EQ(hosttest::ConsoleTexts().back(), kFailedPrefix + result.message);
  EXPECT_FALSE(g_dbSyncRunning);

  // A flag left set by a running sync refuses at once, and stays set.
  g_dbSyncRunning = true;
  // Cleared so that the empty console below speaks for the refused call alone.
  hosttest::ClearConsole();
  result = SyncProjectorDatabase();
  EXPECT_TRUE(result.alreadyRunning);
  EXPECT_TRUE(g_dbSyncRunning);
  EXPECT_TRUE(hosttest::ConsoleTexts().empty());
  // The flag is global and nothing else here would clear it; left set, it would make later syncs
  // refuse.
  g_dbSyncRunning = false;
}

// Shutdown does not wait for a download: the transfer ends, nothing is installed, no box
// is posted, and the thread is gone within the wait.
TEST_F(DatabaseSyncTest, ShutdownEndsARunningDownload) {
  StartServer();
  script_.trickleDatabase = true;
  cinema::SpawnUpdateCheck();
  // The second request is the database, after the manifest, so the stop arrives during the slow
  // transfer itself.
  ASSERT_TRUE(WaitForRequests(2));
  EXPECT_TRUE(BwStopThreads(std::chrono::seconds(10))) << "the sync thread outlived the shutdown";
  BwAllowThreads();
  EXPECT_EQ(FailureText(), "Failed to download full DB (HTTP -1): Network error: transfer cancelled");
  EXPECT_FALSE(fs::exists(dbPath_));
  EXPECT_TRUE(TempIsEmpty());
  // A failed first run normally queues a failure box; pumping shows that a cancelled one queued
  // none.
  hosttest::PumpMainThread();
  EXPECT_TRUE(DialogTexts().empty());
}

// The server holds the installed version, but the installed file no longer matches its
// manifest: it is downloaded again, and the shared handle then serves it.
TEST_F(DatabaseSyncTest, ADamagedInstallIsDownloadedAgain) {
  StartServer();
  std::string damaged = database_;
  // Flips one bit in the middle byte, so the size stays the same and only a check of the contents
  // can notice. The manifest is the server's own, so comparing versions alone would call this
  // install up to date.
  damaged[damaged.size() / 2] ^= 0x01;
  bwtest::WriteBytes(dbPath_, damaged);
  bwtest::WriteBytes(manifestPath_, script_.manifest);
  EXPECT_EQ(GetSharedProjectorDatabase(), nullptr);
  EXPECT_EQ(bwtest::CountConsole("[Projector] database " + dbPath_.string() +
                                 " cannot be used: it does not match its manifest (payload hash mismatch)"),
            1);

  const DatabaseSyncResult result = SyncProjectorDatabase();
  EXPECT_TRUE(result.ready) << result.message;
  EXPECT_EQ(result.version, "2026.3.0");
  EXPECT_EQ(hosttest::ConsoleTexts().back(), "[Projector] database ready (2026.3.0, 0 change(s))");
  const std::string manifest = Channel() + "/manifest/projectors.manifest";
  // One more manifest request than a first run makes: the manifest is fetched twice, then the
  // database once.
  EXPECT_EQ(server_->Paths(),
            (std::vector<std::string>{manifest, manifest, Channel() + "/full/projectors.db.enc"}));
  EXPECT_TRUE(ReadBytes(dbPath_) == database_) << "the damaged file is still installed";
  EXPECT_NE(GetSharedProjectorDatabase(), nullptr);
}

} // namespace
