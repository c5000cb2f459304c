// Test controls of tree views: the rows they show, and whether they hold a root.
#include "gui/gui_state.h"
#include "host_testing_window.h"

namespace hosttest {

std::vector<TreeRow> TreeRows(const cinema::GeDialog& dialog, cinema::Int32 id) { return cinema::hostgui::TreeRows(dialog, id); }

bool TreeHasRoot(const cinema::GeDialog& dialog, cinema::Int32 id) { return cinema::hostgui::TreeHasRoot(dialog, id); }

} // namespace hosttest
