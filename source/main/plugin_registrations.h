// Everything the entry calls in the plug-in's subsystems: the twenty registrations in
// start-up order, and the services the host messages reach.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

Bool RegisterAmGadgets();
Bool RegisterProjectorGenerator();
Bool RegisterProjectorPrefs();
Bool RegisterProjectorSceneHook();
Bool RegisterLuxMeterTool();
Bool RegisterOpenBox();
Bool RegisterLensGenerator();
Bool RegisterFrame();
Bool RegisterSondeGenerator();
Bool RegisterProjectorBuilder();
Bool RegisterCatalogCommand();
Bool RegisterProjectorSearchCommand();
Bool RegisterForceDatabaseDownloadCommand();
Bool RegisterProjectorConfigDialogCommand();
Bool RegisterTestPatternShader();
Bool RegisterProjectorTextureShader();
Bool RegisterLumaMapVideoPost();
Bool RegisterBeamSimulationCommand();
Bool RegisterProjectorManagerCommand();
Bool RegisterReportBuilderCommand();

// Texture store (RAM disk) of baked slides; safe when it was never made.
void FreeTextureRamDisk();

// Report self-test: the command line, and the host's start-up.
Bool RunReportBuilderCommandLine(Int32 count, char** vector);
Bool RunReportBuilderPendingTest();

// Plug-in ids of the classes the core refers to.
constexpr Int32 ID_PROJECTOR_GENERATOR = 1067157;
constexpr Int32 ID_PROJECTOR_SCENEHOOK = 1069639;
constexpr Int32 ID_PROJECTOR_PREFS = 1070099;

} // namespace cinema
