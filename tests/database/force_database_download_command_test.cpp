// "Force Database Update": its registration, and the box each outcome of the forced
// download leaves, against a loopback update server.
#include "update_server_fixture.h"

#include "database/force_database_download_command.h"

namespace {

using namespace cinema;
using bwtest::ReadBytes;
namespace fs = std::filesystem;

using ForceDatabaseUpdateTest = bwtest::UpdateClientFixture;

// Checks three things in turn: what the command registers with the host, that a refused
// registration comes back as false, and that the command's state is the same before and after a
// database is installed.
TEST_F(ForceDatabaseUpdateTest, RegistersTheCommand) {
  hosttest::ResetRegistrations();
  ASSERT_TRUE(RegisterForceDatabaseDownloadCommand());
  const auto registrations = hosttest::Registrations();
  ASSERT_EQ(registrations.size(), 1u);
  const auto& r = registrations[0];
  EXPECT_EQ(r.kind, hosttest::PluginKind::COMMAND);
  EXPECT_EQ(r.id, 1069365);
  EXPECT_EQ(r.name, "Force Database Update");
  EXPECT_EQ(r.info, 0);
  EXPECT_EQ(r.description, "Force download the latest projector database from the server, bypassing the version check.");
  EXPECT_TRUE(r.hasIcon);
  EXPECT_TRUE(r.accepted);

  // The host's answer is passed on.
  hosttest::ResetRegistrations();
  // The simulated refusal is set back to 0 straight after the one call it is meant for, so that it
  // does not reach later registrations.
  hosttest::FailRegistration(1);
  EXPECT_FALSE(RegisterForceDatabaseDownloadCommand());
  hosttest::FailRegistration(0);
  hosttest::ResetRegistrations();

  // Enabled whatever the document and whether or not a database is installed.
  ForceDatabaseDownloadCommand command;
  EXPECT_EQ(command.GetState(nullptr, nullptr), CommandData::CMD_ENABLED);
  InstallDatabase(bwtest::ManifestFor(oldDatabase_, "2026.1.4"));
  EXPECT_EQ(command.GetState(nullptr, nullptr), CommandData::CMD_ENABLED);
}

// Each row runs the command once on the main thread and reads its one box.
TEST_F(ForceDatabaseUpdateTest, ExecuteShowsOneBoxPerOutcome) {
  enum class Server { Normal, Offline, NewerSchema, WrongSize, WrongHash };
  struct Case {
    const char* name;
    bool installed;
    Server server;
    std::string boxHead;  // the box starts with it; a whole text ends in "."
    bool serverDatabaseInstalled;
  };
  const std::string failed = "Failed to download the projector database:\n";
  const Case cases[] = {
      {"same version installed", true, Server::Normal, "Projector database updated to version 2026.1.4.", true},
      {"nothing installed", false, Server::Normal, "Projector database updated to version 2026.1.4.", true},
      {"offline", true, Server::Offline,
       failed + "Failed to download remote manifest for full-DB verify (HTTP -1): Network error: ", false},
      {"newer schema", true, Server::NewerSchema,
       "The server database uses a newer format than this version of the plugin supports.\n\n"
       "The server database uses schema 2.0 but this client supports schema 1.10. Update the plugin to receive "
       "database updates.\n\nYour current database keeps working. Update the Beamwright plugin to receive "
       "database updates.", false},
      {"size mismatch", true, Server::WrongSize, failed + "Failed to install encrypted DB: ", false},
      {"checksum mismatch", true, Server::WrongHash, failed + "Failed to install encrypted DB: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server runs in every row but the offline one, where the manifest request itself fails
    // and the box reports HTTP -1.
    StartCase(c.server != Server::Offline);

    // The server holds the very version that is installed.
    const std::string sha = std::string(64, 'd');
    // The manifest is made from the whole database. The two damage rows alter the served bytes
    // afterwards, so the manifest still describes the undamaged file.
    script_.database = database_;
    script_.manifest = bwtest::ManifestFor(database_, "2026.1.4", "1.10", sha);
    if (c.server == Server::NewerSchema) script_.manifest = bwtest::ManifestFor(database_, "2026.1.4", "2.0", sha);
    if (c.server == Server::WrongSize) script_.database = database_.substr(0, database_.size() / 2);
    // XOR with 0x55 is sure to change the middle byte (0x00 becomes 0x55) and keeps the length, so
    // this row differs from its manifest in content and not in size.
    if (c.server == Server::WrongHash) script_.database[script_.database.size() / 2] ^= 0x55;
    // The installed copy has the server's version number but other bytes. A version check would
    // find nothing to do, so finding the server's bytes later proves that the download was forced.
    if (c.installed) InstallDatabase(bwtest::ManifestFor(oldDatabase_, "2026.1.4", "1.10", sha));
    // Taken after the install and before the command, as the reference for the rows that must
    // change nothing.
    const auto before = InstalledFiles();

    ForceDatabaseDownloadCommand command;
    // Execute answers true for failures too; the outcome is told by the box alone.
    EXPECT_TRUE(command.Execute(nullptr, nullptr));
    const auto boxes = DialogTexts();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& box = boxes[0];
    EXPECT_EQ(box.substr(0, c.boxHead.size()), c.boxHead) << box;
    // Heads ending in ": " are followed by a detail that is not compared. Complete texts must
    // match to the end, so nothing may be appended to them.
    if (c.boxHead.back() == '.' || c.server == Server::NewerSchema) {
      EXPECT_EQ(box, c.boxHead);
    }
    if (c.server == Server::NewerSchema) {
      // A newer schema is refused on the manifest alone: the single request shows that the full
      // database was not asked for.
      EXPECT_EQ(server_->Paths(), std::vector<std::string>{Channel() + "/manifest/projectors.manifest"});
    }
    if (c.serverDatabaseInstalled) {
      // Compared inside EXPECT_TRUE so that a failure prints the short message instead of the
      // bytes of both databases.
      EXPECT_TRUE(ReadBytes(dbPath_) == database_) << "the server's database is not installed";
      EXPECT_EQ(ReadBytes(manifestPath_), script_.manifest);
      EXPECT_EQ(server_->Paths().back(), Channel() + "/full/projectors.db.enc");
    } else {
      EXPECT_TRUE(InstalledFiles() == before) << "the installed files changed";
    }
    // Holds for every row: a failed download or install must clear its temporary files as well,
    // write nothing to the console and leave no job pending.
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_TRUE(hosttest::ConsoleTexts().empty());
    EXPECT_EQ(hosttest::PendingJobs(), 0);
  }
}

TEST_F(ForceDatabaseUpdateTest, ForcedDownloadNeedsThePluginFolder) {
  SetPluginRootPath({});
  std::string version = "untouched";
  std::string error;
  // Starts as true so that the false below proves the call resets it, while version must keep its
  // text on failure.
  bool newer = true;
  EXPECT_FALSE(ForceDownloadLatestDatabase(version, error, newer));
  EXPECT_EQ(error, "Plugin root path is not set.");
  EXPECT_FALSE(newer);
  EXPECT_EQ(version, "untouched");

  ForceDatabaseDownloadCommand command;
  EXPECT_TRUE(command.Execute(nullptr, nullptr));
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"Failed to download the projector database:\nPlugin root path is not set."});
}

TEST_F(ForceDatabaseUpdateTest, ForcedDownloadLeavesTheSyncFlagAlone) {
  StartServer();
  g_dbSyncRunning = true;  // as if a sync had it; the forced download neither reads nor clears it
  std::string version;
  std::string error;
  bool newer = false;
  // EXPECT rather than ASSERT, so that a failure still reaches the last line, which clears the
  // global flag for later tests.
  EXPECT_TRUE(ForceDownloadLatestDatabase(version, error, newer)) << error;
  EXPECT_EQ(version, "2026.3.0");
  EXPECT_TRUE(g_dbSyncRunning);
  g_dbSyncRunning = false;
}

// A server that keeps trickling cannot hold the main thread beyond the command's limit.
TEST_F(ForceDatabaseUpdateTest, ForcedDownloadEndsWithinItsTimeLimit) {
  StartServer();
  script_.trickleDatabase = true;
  InstallDatabase(bwtest::ManifestFor(oldDatabase_, "2026.1.4"));
  const auto before = InstalledFiles();
  force_download_detail::SetTimeLimit(std::chrono::seconds(3));
  ForceDatabaseDownloadCommand command;
  EXPECT_TRUE(command.Execute(nullptr, nullptr));
  // The limit outlives this test, so it is restored before the results are checked.
  force_download_detail::SetTimeLimit(kForcedDownloadTimeLimit);
  EXPECT_EQ(DialogTexts(), (std::vector<std::string>{
                               "Failed to download the projector database:\nFailed to download full DB (HTTP -1): "
                               "Network error: no complete answer within the overall limit of 3 s"}));
  // The download was cut off partway, yet the installed database and manifest must be as they
  // were.
  EXPECT_EQ(InstalledFiles(), before);
  EXPECT_TRUE(TempIsEmpty());
}

} // namespace
