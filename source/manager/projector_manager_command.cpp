// "Projector Manager": the command and the window it opens. The window is a member of the
// command, so it keeps its state between openings.
#include "ground/plugin_registrations.h"
#include "ground/plugin_ids.h"
#include "manager/manager_dialog.h"
#include "ground/command_icons.h"

#include <new>

namespace cinema {
namespace {

class ProjectorManagerCommand : public CommandData {
public:
  ~ProjectorManagerCommand() override = default;
  Bool Execute(BaseDocument*, GeDialog*) override {
    return window.Open(DLG_TYPE::ASYNC, ID_PROJECTOR_MANAGER_COMMAND, -1, -1, 500, 560, 0);
  }
  Int32 GetState(BaseDocument*, GeDialog*) override { return CMD_ENABLED; }
  Bool RestoreLayout(void* secret) override {
    return window.RestoreLayout(ID_PROJECTOR_MANAGER_COMMAND, 0, secret);
  }
  ProjectorManagerDialog window;
};

} // namespace

Bool RegisterProjectorManagerCommand() {
  auto* command = new (std::nothrow) ProjectorManagerCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::MANAGER));
  return RegisterCommandPlugin(ID_PROJECTOR_MANAGER_COMMAND, String("Projector Manager"), 0, icon.get(),
                               String("Every projector in the scene on one list: what each one sees, whether it is active, whether its lamp is on, whether it projects its slide or a flat colour -- plus lock, solo and groups."), command);
}

} // namespace cinema
