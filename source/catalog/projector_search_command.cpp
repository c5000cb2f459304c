// "Projector Search": the command and the window it opens.
#include "catalog/projector_search_dialog.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "widgets/window_command.h"

namespace cinema {

// The dialog class goes in as the template argument, which ties the command to its window type;
// the braces carry the id, menu texts, icon and opening size. The helper's result is passed back
// as it is, so the caller decides what a failed registration means.
Bool RegisterProjectorSearchCommand() {
  return widgets::RegisterWindowCommand<ProjectorSearchDialog>(
      {.id = ID_PROJECTOR_SEARCH_COMMAND,
       .title = "Projector Search",
       .help = "Search the projector database with field queries (brand=Panasonic, lumens>25000, weight<80, throw<0.8, quad=yes, ...), group the results the way you read them, compare as many models as you pin spec against spec, and add the one you picked to the scene with its lens.",
       .icon = BwIcon::SEARCH,
       .width = 1240,
       .height = 860});
}

} // namespace cinema
