// "Projector Search": the command and the window it opens.
#include "catalog/projector_search_dialog.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "ground/command_icons.h"

#include <new>

namespace cinema {
namespace {

class ProjectorSearchCommand : public CommandData {
public:
  Bool Execute(BaseDocument*, GeDialog*) override {
    return window.Open(DLG_TYPE::ASYNC, ID_PROJECTOR_SEARCH_COMMAND, -1, -1, 1240, 860);
  }
  Int32 GetState(BaseDocument*, GeDialog*) override { return CMD_ENABLED; }
  Bool RestoreLayout(void* secret) override {
    return window.RestoreLayout(ID_PROJECTOR_SEARCH_COMMAND, 0, secret);
  }
  ProjectorSearchDialog window;
};

} // namespace

Bool RegisterProjectorSearchCommand() {
  auto* command = new (std::nothrow) ProjectorSearchCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::SEARCH));
  return RegisterCommandPlugin(ID_PROJECTOR_SEARCH_COMMAND, String("Projector Search"), 0, icon.get(),
                               String("Search the projector database with field queries (brand=Panasonic, lumens>25000, weight<80, throw<0.8, quad=yes, ...), group the results the way you read them, compare as many models as you pin spec against spec, and add the one you picked to the scene with its lens."), command);
}

} // namespace cinema
