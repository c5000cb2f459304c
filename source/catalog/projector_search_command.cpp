// "Projector Search": registered here; its window belongs to the catalogue subsystem.
#include "main/plugin_registrations.h"
#include "ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class ProjectorSearchCommand : public CommandData {};
} // namespace

Bool RegisterProjectorSearchCommand() {
  auto* command = new (std::nothrow) ProjectorSearchCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::SEARCH));
  return RegisterCommandPlugin(ID_PROJECTOR_SEARCH_COMMAND, String("Projector Search"), 0, icon.get(),
                               String("Search the projector database with field queries (brand=Panasonic, lumens>25000, weight<80, throw<0.8, quad=yes, ...), group the results the way you read them, compare as many models as you pin spec against spec, and add the one you picked to the scene with its lens."), command);
}

} // namespace cinema
