// Start, host messages and end of the plug-in.
#include "ground/plugin_folder.h"

#include "database/database_sync.h"
#include "ground/plugin_registrations.h"
#include "ground/plugin_threads.h"
#include "planning/plan_run.h"
#include "report/report_selftest_run.h"
#include "settings/projector_prefs.h"
#include "configpanel/projector_config_panel.h"

#include <system_error>
#include <utility>

namespace cinema {

namespace {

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

// The planning run the command line asks for, kept until the host has started with its
// scene open; one asked after that runs at once. Main thread only, as the host's messages.
struct PendingPlanning {
  planning::RunAsk ask;
  bool hostStarted = false;
};
PendingPlanning g_planning;

void RunPendingPlanning() {
  g_planning.hostStarted = true;
  planning::RunAsked(std::exchange(g_planning.ask, {}));
}

void ReadPlanningCommandLine(Int32 count, char** vector) {
  // A switch that cannot be stored ends the reading; what was read still runs.
  try {
    planning::ReadRunSwitch(count, vector, g_planning.ask);
  } catch (...) {
    maxon::ApplicationOutput("Planning run: the command line could not be read whole");
  }
  if (g_planning.hostStarted) RunPendingPlanning();
}

void OnProgramStarted() {
  RunPendingPlanning();
  (void)RunReportBuilderPendingTest();
  if (!ProjectorDbAutoUpdatePref() && !GetPluginRootPath().empty()) {
    std::error_code ec;
    const auto status = std::filesystem::status(GetPluginRootPath() / kDbRelPath, ec);
    if (!ec && std::filesystem::exists(status)) {
      maxon::DiagnosticOutput("[Projector] update check skipped: switched off in the preferences");
      return;
    }
  }
  SpawnUpdateCheck();
}

} // namespace

Bool PluginStart() {
  const Filename folder = GeGetPluginPath();
  maxon::DiagnosticOutput("Plugin path: @", folder.GetString());
  SetPluginRootPath(std::filesystem::path(folder.GetString().GetUtf8()));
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
      FreeReportSelfTestWindow();
      FreeTextureRamDisk();
      (void)BwStopThreads(kThreadStopWait);
      return false;
    case PLUGINMSG_COMMAND_LINE:
      if (data) {
        const auto* args = static_cast<const PluginCommandLine*>(data);
        ReadPlanningCommandLine(args->argc, args->argv);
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
