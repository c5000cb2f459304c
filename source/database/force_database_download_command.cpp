/*
 * Downloads the full projector database on the calling thread and shows the outcome in a dialog.
 * Execute calls ForceDownloadLatestDatabase, which needs a plug-in root, takes the download lock
 * it shares with the start-up sync, and runs a checker set up the same way but under an overall
 * time limit. The result and its reference arguments decide which of three messages appears.
 */
#include "database/force_database_download_command.h"

#include "database/database_sync.h"
#include "ground/plugin_registrations.h"
#include "ground/command_icons.h"
#include "ground/maxon_string.h"

#include <DatabaseUpdateChecker.h>

#include <atomic>
#include <mutex>
#include <new>

namespace cinema {

namespace {
constexpr Int32 ID_FORCE_DATABASE_UPDATE = 1069365;

// The user waits on the main thread: however steadily a server trickles, the whole
// download ends within this time.
std::atomic<std::chrono::milliseconds::rep> g_timeLimitMs{
    std::chrono::duration_cast<std::chrono::milliseconds>(kForcedDownloadTimeLimit).count()};
} // namespace

namespace force_download_detail {
// Affects downloads that start later; one already running has read its limit.
void SetTimeLimit(std::chrono::milliseconds limit) { g_timeLimitMs = limit.count(); }
} // namespace force_download_detail

bool ForceDownloadLatestDatabase(std::string& version, std::string& error, bool& newerPluginRequired) {
  // Cleared first, so the early returns below report a plain failure rather than an outdated
  // plug-in.
  newerPluginRequired = false;
  const std::filesystem::path& root = GetPluginRootPath();
  if (root.empty()) {
    error = kNoPluginRootText;
    return false;
  }
  // The start-up sync may be working on the same files: refuse rather than hold the
  // main thread until it ends. The user can run the command again.
  std::unique_lock files(DbDownloadLock(), std::try_to_lock);
  if (!files.owns_lock()) {
    error = kDbDownloadRunningText;
    return false;
  }
  // From here the lock is held until the function returns, covering both transfer and install.
  const DbUpdateConfig config = BuildDbUpdateConfig(root);
  kestrune::DatabaseUpdateChecker checker(config.baseUrl, config.dbPath, config.manifestPath);
  ConfigureDbUpdateChecker(checker);
  // Without a shortened limit this is 5 minutes, or 300000 ms.
  checker.SetOverallTimeout(std::chrono::milliseconds(g_timeLimitMs.load()));
  const kestrune::UpdateResult result = checker.DownloadFullDb();
  if (!result.success) {
    newerPluginRequired = result.newerPluginRequired;
    error = result.error;
    return false;
  }
  version = result.version;
  return true;
}

Bool ForceDatabaseDownloadCommand::Execute(BaseDocument*, GeDialog*) {
  std::string version;
  std::string error;
  bool newerPluginRequired = false;
  if (ForceDownloadLatestDatabase(version, error, newerPluginRequired))
    MessageDialog(maxon::String("Projector database updated to version ") + ToMaxonStr(version) + maxon::String("."));
  else if (newerPluginRequired)
    MessageDialog(maxon::String(kNewerDbFormatText) + maxon::String("\n\n") + ToMaxonStr(error) +
                  maxon::String("\n\nYour current database keeps working. Update the Beamwright plugin to receive "
                                "database updates."));
  else
    MessageDialog(maxon::String("Failed to download the projector database:\n") + ToMaxonStr(error));
  // True after a failed download too, since the dialog has already told the user.
  return true;
}

// Stays enabled during a start-up sync; the lock check then answers with a message.
Int32 ForceDatabaseDownloadCommand::GetState(BaseDocument*, GeDialog*) { return CMD_ENABLED; }

Bool RegisterForceDatabaseDownloadCommand() {
  auto* command = new (std::nothrow) ForceDatabaseDownloadCommand();
  // The nothrow form yields null when memory runs out, so registration reports false instead of
  // throwing.
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::DB_UPDATE));
  return RegisterCommandPlugin(
      ID_FORCE_DATABASE_UPDATE, String("Force Database Update"), 0, icon.get(),
      String("Force download the latest projector database from the server, bypassing the version check."), command);
}

} // namespace cinema
