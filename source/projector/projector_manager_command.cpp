// "Projector Manager": registered here; its window belongs to the panels subsystem.
#include "main/plugin_registrations.h"
#include "ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
// Puts the Projector Manager command before the host. The class adds nothing to CommandData;
// registration allocates it without throwing and returns false if that fails. The icon stays owned
// by a local pointer, which must outlive the registration call.
class ProjectorManagerCommand : public CommandData {};
} // namespace

Bool RegisterProjectorManagerCommand() {
  auto* command = new (std::nothrow) ProjectorManagerCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::MANAGER));
  return RegisterCommandPlugin(ID_PROJECTOR_MANAGER_COMMAND, String("Projector Manager"), 0, icon.get(),
                               String("Every projector in the scene on one list: what each one sees, whether it is active, whether its lamp is on, whether it projects its slide or a flat colour -- plus lock, solo and groups."), command);
}

} // namespace cinema
