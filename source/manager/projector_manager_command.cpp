// "Projector Manager": the command and the window it opens.
#include "ground/plugin_registrations.h"
#include "ground/plugin_ids.h"
#include "manager/manager_dialog.h"
#include "widgets/window_command.h"

namespace cinema {

// Hands ProjectorManagerDialog to the window command helper under its own plugin id, with title,
// help text, icon and a size of 500 by 560. The helper's result goes straight back, so the caller
// must act on a failed registration.
Bool RegisterProjectorManagerCommand() {
  return widgets::RegisterWindowCommand<ProjectorManagerDialog>(
      {.id = ID_PROJECTOR_MANAGER_COMMAND,
       .title = "Projector Manager",
       .help = "Every projector in the scene on one list: what each one sees, whether it is active, whether its lamp is on, whether it projects its slide or a flat colour -- plus lock, solo and groups.",
       .icon = BwIcon::MANAGER,
       .width = 500,
       .height = 560});
}

} // namespace cinema
