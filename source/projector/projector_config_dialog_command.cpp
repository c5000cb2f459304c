// "Projector Configuration": registered here; its panel belongs to the panels subsystem.
#include "main/plugin_registrations.h"
#include "ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
// Registers the command that stands for the floating configuration panel, with its icon and help
// text; the class adds nothing to CommandData here.
class ProjectorConfigDialogCommand : public CommandData {};
} // namespace

Bool RegisterProjectorConfigDialogCommand() {
  auto* command = new (std::nothrow) ProjectorConfigDialogCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::CONFIGURE));
  // The flag keeps the command out of the plug-in menu, though it stays registered under its ID.
  return RegisterCommandPlugin(ID_PROJECTOR_CONFIG_COMMAND, String("Projector Configuration"),
                               PLUGINFLAG_HIDEPLUGINMENU, icon.get(),
                               String("Open the floating Projector Configuration panel for the selected projector"), command);
}

} // namespace cinema
