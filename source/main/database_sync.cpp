#include "database_sync.h"

#include "plugin_main.h"
#include "plugin_threads.h"

#include <atomic>

namespace cinema {
namespace {
std::atomic<bool> g_syncRunning{false};
} // namespace

void SyncProjectorDatabase() {
  // One sync at a time across the process.
  if (g_syncRunning.exchange(true)) return;
  const std::filesystem::path root = GetPluginRootPath();
  maxon::ApplicationOutput("[Projector] db sync -- plugin root: @", root.string());
  // The update client (channel "test" when g_tarsel_beta_database is set, else "prod")
  // is not part of this build: the installed database stays as it is.
  (void)g_tarsel_beta_database;
  g_syncRunning.store(false);
}

void SpawnUpdateCheck() {
  if (!BwStartThread(SyncProjectorDatabase))
    maxon::DiagnosticOutput("[Projector] db sync not started: no thread available");
}

} // namespace cinema
