// "Projector Catalog": registered here; its window belongs to the catalogue subsystem.
#include "main/plugin_registrations.h"
#include "ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class CatalogCommand : public CommandData {};
} // namespace

Bool RegisterCatalogCommand() {
  auto* command = new (std::nothrow) CatalogCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::CATALOG));
  return RegisterCommandPlugin(ID_CATALOG_COMMAND, String("Projector Catalog"), 0, icon.get(),
                               String("Search the catalog and add a projector with its default lens"), command);
}

} // namespace cinema
