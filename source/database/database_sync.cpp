#include "database/database_sync.h"

#include "ground/plugin_threads.h"
#include "database/shared_projector_database.h"
#include "ground/maxon_string.h"

#include <DatabaseUpdateChecker.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace tarsel {

namespace {
constexpr const char* kDefaultServerHost = "updates.beamwright.app";
} // namespace

std::string ServerUrl() {
  std::string host;
  if (const char* configured = std::getenv("BW_UPDATE_SERVER")) host = configured;
  // A full address is taken for its host name: never "https://https://", never a plain
  // "http://", and no path ahead of the channel's.
  if (const size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
  host.erase(std::min(host.find('/'), host.size()));
  if (host.empty()) host = kDefaultServerHost;
  return "https://" + host;
}

} // namespace tarsel

namespace cinema {

std::atomic<bool> g_dbSyncRunning{false};
std::atomic<bool> g_schemaWarned{false};

namespace {

// Where systems keep their certificate authorities; the first that exists is used. The
// checker's own default comes first; not every system has it.
constexpr const char* kSystemCaBundles[] = {
    kestrune::DatabaseUpdateChecker::kDefaultCaBundlePath,
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
};

// Clears the running flag on every way out of a sync, a throw included.
struct SyncFlagRelease {
  ~SyncFlagRelease() { g_dbSyncRunning.store(false); }
};

void RunSync(DatabaseSyncResult& result) {
  const std::filesystem::path& root = GetPluginRootPath();
  if (root.empty()) {
    result.message = kNoPluginRootText;
    return;
  }
  const DbUpdateConfig config = BuildDbUpdateConfig(root);
  maxon::ApplicationOutput("[Projector] db sync -- plugin root: @", root.string());
  maxon::ApplicationOutput("[Projector] db sync -- env: @ (@)", g_tarsel_beta_database ? "beta" : "prod",
                           config.baseUrl);

  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(config.dbPath, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    result.firstRun = true;
  } else if (ec) {
    // Neither there nor absent: downloading over it could destroy a database we cannot see.
    result.message = "Cannot check the installed database " + config.dbPath.string() + ": " + ec.message();
    maxon::ApplicationOutput("[Projector] db sync failed: @", result.message);
    return;
  }
  if (result.firstRun)
    maxon::ApplicationOutput("[Projector] first run: no database yet, downloading from @", config.baseUrl);

  kestrune::DatabaseUpdateChecker checker(config.baseUrl, config.dbPath, config.manifestPath);
  ConfigureDbUpdateChecker(checker);
  kestrune::UpdateResult update;
  {
    std::lock_guard files(DbDownloadLock());
    update = result.firstRun ? checker.DownloadFullDb() : checker.Update();
  }
  result.newerPluginRequired = update.newerPluginRequired;
  result.version = update.version;
  result.changes = update.changes;

  if (!update.success) {
    result.message = update.error;
    maxon::ApplicationOutput("[Projector] db sync failed: @", update.error);
  } else if (!update.newerPluginRequired) {
    result.ready = true;
    maxon::ApplicationOutput("[Projector] database ready (@, @ change(s))", result.version, result.changes);
  } else {
    result.message = kNewerDbFormatText;
    maxon::ApplicationOutput("[Projector] db sync skipped: server schema requires a newer plugin");
  }
}

// Shows text in a box on the main thread; the job owns its copy of the text.
void PostMessageBox(maxon::String text) {
  (void)maxon::ExecuteOnMainThread([text = std::move(text)] { MessageDialog(text); });
}

void RunUpdateCheck() {
  const DatabaseSyncResult result = SyncProjectorDatabase();
  // A sync cut short by shutdown has nothing to tell the user.
  if (BwThreadsStopping()) return;
  if (result.newerPluginRequired) {
    if (!g_schemaWarned.exchange(true))
      PostMessageBox(maxon::String(
          "A newer projector database is available, but it requires a newer version of the Beamwright "
          "plugin.\n\nYour current database keeps working. Update the plugin to receive the latest "
          "projector data."));
  } else if (!result.ready && result.firstRun) {
    PostMessageBox(maxon::String("Beamwright could not download the projector database.\n\n") +
                   ToMaxonStr(result.message) +
                   maxon::String("\n\nCheck your connection, then use Extensions > Force Database Update."));
  }
}

} // namespace

DbUpdateConfig BuildDbUpdateConfig(const std::filesystem::path& pluginRoot) {
  DbUpdateConfig config;
  config.baseUrl = tarsel::ServerUrl() + "/api/downloads/db/" + (g_tarsel_beta_database ? "test" : "prod");
  config.dbPath = pluginRoot / kDbRelPath;
  config.manifestPath = pluginRoot / kManifestRelPath;
  return config;
}

void ConfigureDbUpdateChecker(kestrune::DatabaseUpdateChecker& checker) {
  InstallProjectorDbKey();
  // A transfer must not outlive the plug-in: it ends as soon as shutdown begins.
  checker.SetStopRequested(BwThreadsStopping);
  if (const char* token = std::getenv("BW_UPDATE_TOKEN"); token && *token) checker.SetAuthorizationHeader(token);
  if (const char* bundle = std::getenv("BW_UPDATE_CA_BUNDLE"); bundle && *bundle) {
    checker.SetCaBundlePath(bundle);
    return;
  }
  for (const char* bundle : kSystemCaBundles) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(bundle, ec)) {
      checker.SetCaBundlePath(bundle);
      return;
    }
  }
}

std::mutex& DbDownloadLock() {
  static std::mutex lock;
  return lock;
}

DatabaseSyncResult SyncProjectorDatabase() {
  DatabaseSyncResult result;
  if (g_dbSyncRunning.exchange(true)) {
    // The flag belongs to the sync that runs: leave it set.
    result.alreadyRunning = true;
    result.message = kDbDownloadRunningText;
    return result;
  }
  SyncFlagRelease release;
  RunSync(result);
  return result;
}

void SpawnUpdateCheck() {
  // Counted, so that the end of activity and the unload wait for it.
  if (!BwStartThread(RunUpdateCheck))
    maxon::DiagnosticOutput("[Projector] db sync not started: no thread available");
}

} // namespace cinema
