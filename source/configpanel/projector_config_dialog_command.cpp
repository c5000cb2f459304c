// "Projector Configuration": opens the floating panel (ui/projector_config_panel) for the
// selected projector, and brings it back when a saved window layout holds it.
#include "ground/plugin_registrations.h"
#include "ground/command_icons.h"
#include "configpanel/projector_config_panel.h"
#include "ground/plugin_ids.h"

#include <new>

namespace cinema {
namespace {

class ProjectorConfigDialogCommand : public CommandData {
public:
  ~ProjectorConfigDialogCommand() override = default;
  Bool Execute(BaseDocument*, GeDialog*) override { return OpenProjectorQuickConfigDialog(nullptr); }
  Int32 GetState(BaseDocument*, GeDialog*) override { return CMD_ENABLED; }
  Bool RestoreLayout(void* secret) override { return RestoreProjectorQuickConfigDialogLayout(secret); }
};

} // namespace

Bool RegisterProjectorConfigDialogCommand() {
  auto* command = new (std::nothrow) ProjectorConfigDialogCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::CONFIGURE));
  return RegisterCommandPlugin(ID_PROJECTOR_CONFIG_COMMAND, String("Projector Configuration"),
                               PLUGINFLAG_HIDEPLUGINMENU, icon.get(),
                               String("Open the floating Projector Configuration panel for the selected projector"), command);
}

} // namespace cinema
