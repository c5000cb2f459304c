// Test controls of rendering: the clock per break poll, and what the last render did.
#include "host_testing_render.h"
#include "render/render_access.h"

namespace hosttest {

using namespace cinema;

void SetClockStepPerBreakPoll(cinema::Int64 ms) { hostrender::SetClockStepPerBreakPoll(ms); }
RenderCounters LastRenderCounters() { return hostrender::LastRenderCounters(); }
void FailRenderImage(int n) { hostrender::FailRenderImage(n); }
void FailRenderMemory(int n, RenderMemorySite site) { hostrender::FailRenderMemory(n, site); }
void FailEmbreeMemory(int n) { hostrender::FailEmbreeMemory(n); }

namespace {
class FeedSource final : public FragmentSource {
public:
  explicit FeedSource(const FragmentFeed& feed) : _feed(feed) {}
  VPFragment** Get(Int32 x, Int32 y, Int32 cnt) const override { return _feed.Get(x, y, cnt); }
  void Release(VPFragment** list) const override { _feed.Release(list); }

private:
  // Held by reference, not copied: the feed given to SetFragments must outlive the source, because
  // Get and Release call into it later.
  const FragmentFeed& _feed;
};
} // namespace

// The volume data receives a raw pointer, so the returned handle owns the source: keep it for as
// long as vd may ask for fragments. Through shared_ptr<void> the source is still destroyed as a
// FeedSource, since make_shared recorded its deleter.
std::shared_ptr<void> SetFragments(VolumeData& vd, const FragmentFeed& feed) {
  auto source = std::make_shared<FeedSource>(feed);
  RenderAccess::SetFragments(vd, source.get());
  return source;
}

} // namespace hosttest
