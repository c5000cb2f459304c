// The plug-in's side of the database update: the update settings, the sync that runs once
// at program start on a thread of its own, and what the forced download shares with it.
#pragma once

#include "ground/plugin_folder.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace kestrune {
class DatabaseUpdateChecker;
}

namespace tarsel {

// "https://" and the update server's host name, without path or trailing "/". The host
// name (with an optional ":port") comes from the environment variable BW_UPDATE_SERVER
// when it is set; a scheme or path given there is dropped.
std::string ServerUrl();

} // namespace tarsel

namespace cinema {

inline constexpr const char* kManifestRelPath = "modules/kestrune/data/db/projectors.manifest";

// Texts the sync and the forced download both give.
inline constexpr const char* kDbDownloadRunningText = "A database download is already running.";
inline constexpr const char* kNoPluginRootText = "Plugin root path is not set.";
inline constexpr const char* kNewerDbFormatText =
    "The server database uses a newer format than this version of the plugin supports.";

struct DbUpdateConfig {
  std::string baseUrl;
  std::filesystem::path dbPath;
  std::filesystem::path manifestPath;
};

struct DatabaseSyncResult {
  bool ready = false;                // the installed database is current
  bool firstRun = false;             // no database file was installed when the sync began
  bool alreadyRunning = false;       // another sync was running; this call did nothing
  bool newerPluginRequired = false;  // the server's database needs a newer plug-in
  std::int32_t changes = 0;
  std::string version;
  std::string message;  // failure or notice for the user; empty when there is none
};

// Set while a start-up sync runs (one atomic exchange on entry, one store on exit).
extern std::atomic<bool> g_dbSyncRunning;
// Set once the newer-plug-in notice was posted; stays set for the run of the program.
extern std::atomic<bool> g_schemaWarned;

DbUpdateConfig BuildDbUpdateConfig(const std::filesystem::path& pluginRoot);

// The whole sync on the calling thread; any thread.
DatabaseSyncResult SyncProjectorDatabase();

// Starts one thread that runs the sync and posts its notice to the main thread; returns at once.
void SpawnUpdateCheck();

// Gives a checker the access token (BW_UPDATE_TOKEN) and the certificate authorities
// (BW_UPDATE_CA_BUNDLE, else the first system bundle found), both from outside the plug-in, makes
// sure the library can decipher a download to check it before installing, and ends its
// transfers when the plug-in's threads are told to stop.
void ConfigureDbUpdateChecker(kestrune::DatabaseUpdateChecker& checker);

// Held by whoever downloads into and installs over the database files, so that the
// start-up sync and a forced download never work on them at once.
std::mutex& DbDownloadLock();

} // namespace cinema
