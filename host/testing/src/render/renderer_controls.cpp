// Test controls of rendering: the clock per break poll, and what the last render did.
#include "host_testing_render.h"
#include "render/render_access.h"

namespace hosttest {

using namespace cinema;

void SetClockStepPerBreakPoll(cinema::Int64 ms) { hostrender::SetClockStepPerBreakPoll(ms); }
RenderCounters LastRenderCounters() { return hostrender::LastRenderCounters(); }

} // namespace hosttest
