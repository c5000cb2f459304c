// Everything the entry calls in the plug-in's subsystems: the twenty registrations in
// start-up order, and the services the host messages reach. The plug-in ids stand in
// ground/plugin_ids.h.
#pragma once

#include <cinema/types.h>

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

} // namespace cinema
