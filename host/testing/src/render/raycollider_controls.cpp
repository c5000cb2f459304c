// Test controls of ray colliders: how often they built.
#include "host_testing_render.h"
#include "render/render_access.h"

namespace hosttest {

using namespace cinema;

cinema::Int64 RayColliderBuilds() { return hostrender::RayColliderBuilds(); }

} // namespace hosttest
