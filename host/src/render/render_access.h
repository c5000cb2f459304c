// The host's own side of what a render hands to shaders and threads: asking a thread's work
// to stop, and the fragments a render keeps for its video posts.
#pragma once

#include <cinema/shading.h>

#include "detail/render_records.h"
#include "detail/testing_api.h"

namespace cinema {

// Where a render keeps the fragments of its pixels.
class FragmentSource {
public:
  virtual ~FragmentSource() = default;
  virtual VPFragment** Get(Int32 x, Int32 y, Int32 cnt) const = 0;
  virtual void Release(VPFragment** list) const = 0;
};

struct RenderAccess {
  static void RequestBreak(BaseThread& thread) { thread._break.store(true, std::memory_order_relaxed); }
  static void SetFragments(VolumeData& vd, const FragmentSource* fragments) { vd._fragments = fragments; }
};

} // namespace cinema

namespace hostrender {
// How often ray colliders built their acceleration structure in this process.
BWHOST_TESTING_API cinema::Int64 RayColliderBuilds();
// Moves the host's clock on by ms each time a render polls its break test (0: never).
BWHOST_TESTING_API void SetClockStepPerBreakPoll(cinema::Int64 ms);
// What the last RenderDocument did.
BWHOST_TESTING_API hostdetail::RenderCounters LastRenderCounters();
// Makes the n-th render from now run out of memory for its image (0: none).
BWHOST_TESTING_API void FailRenderImage(int n);
// The same at another of its allocations: the n-th render to reach that site fails there.
BWHOST_TESTING_API void FailRenderMemory(int n, hostdetail::RenderMemorySite site);
// Makes the n-th Embree scene build from now (a render's or a ray collider's) run out of
// memory inside Embree (0: none).
BWHOST_TESTING_API void FailEmbreeMemory(int n);
} // namespace hostrender
