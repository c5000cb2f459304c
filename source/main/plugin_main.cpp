// Start, host messages and end of the plug-in.
#include "main/plugin_main.h"

#include "main/database_sync.h"
#include "main/plugin_registrations.h"
#include "main/plugin_threads.h"
#include "projector/projector_prefs.h"
#include "ui/projector_config_panel.h"

#include <system_error>

namespace cinema {

Bool g_tarsel_beta_database = maxon::ConfigurationRegisterBool(
    "g_tarsel_beta_database", false, maxon::CONFIGURATION_CATEGORY::DEVELOPMENT,
    "Route the projector database update check to the beta/test CDN instead of production.");

namespace {

std::filesystem::path g_pluginRootPath;

// How long the end of activity and the unload wait for the plug-in's own threads.
constexpr std::chrono::milliseconds kThreadStopWait{2000};

using Registration = Bool (*)();
constexpr Registration kRegistrations[] = {
    RegisterAmGadgets,
    RegisterProjectorGenerator,
    RegisterProjectorPrefs,
    RegisterProjectorSceneHook,
    RegisterLuxMeterTool,
    RegisterOpenBox,
    RegisterLensGenerator,
    RegisterFrame,
    RegisterSondeGenerator,
    RegisterProjectorBuilder,
    RegisterCatalogCommand,
    RegisterProjectorSearchCommand,
    RegisterForceDatabaseDownloadCommand,
    RegisterProjectorConfigDialogCommand,
    RegisterTestPatternShader,
    RegisterProjectorTextureShader,
    RegisterLumaMapVideoPost,
    RegisterBeamSimulationCommand,
    RegisterProjectorManagerCommand,
    RegisterReportBuilderCommand,
};

void OnProgramStarted() {
  (void)RunReportBuilderPendingTest();
  if (!ProjectorDbAutoUpdatePref() && !g_pluginRootPath.empty()) {
    std::error_code ec;
    const auto status = std::filesystem::status(g_pluginRootPath / kDbRelPath, ec);
    if (!ec && std::filesystem::exists(status)) {
      maxon::DiagnosticOutput("[Projector] update check skipped: switched off in the preferences");
      return;
    }
  }
  SpawnUpdateCheck();
}

} // namespace

const std::filesystem::path& GetPluginRootPath() { return g_pluginRootPath; }

void SetPluginRootPath(const std::filesystem::path& folder) { g_pluginRootPath = folder; }

Bool PluginStart() {
  const Filename folder = GeGetPluginPath();
  maxon::DiagnosticOutput("Plugin path: @", folder.GetString());
  g_pluginRootPath = std::filesystem::path(folder.GetString().GetUtf8());
  BwAllowThreads();
  for (Registration registration : kRegistrations)
    if (!registration()) return false;
  return true;
}

Bool PluginMessage(Int32 id, void* data) {
  switch (id) {
    case 0:
      return true;
    case PLUGINMSG_INIT_RESOURCES:
      return g_resource.Init();
    case PLUGINMSG_END_OF_ACTIVITY:
      // The panel's window goes while the host it lives in is still whole.
      FreeProjectorQuickConfigDialog();
      FreeTextureRamDisk();
      (void)BwStopThreads(kThreadStopWait);
      return false;
    case PLUGINMSG_COMMAND_LINE:
      if (data) {
        const auto* args = static_cast<const PluginCommandLine*>(data);
        (void)RunReportBuilderCommandLine(args->argc, args->argv);
      }
      return false;
    case PLUGINMSG_HOST_STARTED:
      OnProgramStarted();
      return false;
    default:
      return false;
  }
}

void PluginEnd() {
  // The module is about to be unmapped: none of its threads may still run in it.
  (void)BwStopThreads(kThreadStopWait);
}

} // namespace cinema
