// Test controls of the host's rendering: one render's calls on a shader, as the host
// makes them (InitRender once, Output from several render threads, FreeRender once); the
// clock's step per break poll; and counters of the last render.
#pragma once

#include <cinema/cinema.h>
#include <cinema/shading.h>

#include "../src/detail/render_records.h"

#include <memory>
#include <vector>

namespace hosttest {

struct ShaderRenderResult {
  cinema::INITRENDERRESULT init = cinema::INITRENDERRESULT::UNKNOWNERROR;
  std::vector<cinema::Vector> colors;  // one per sample, in the samples' order; empty when init failed
};

// Renders the samples through the shader's node data on `threads` threads (at least 1).
// A node without shader data fails its init.
ShaderRenderResult RenderShaderSamples(cinema::BaseShader* shader, const cinema::InitRenderStruct& irs,
                                       std::vector<cinema::ChannelData> samples, int threads);

// Moves the host's clock on by ms each time a render polls its break test (0: never).
void SetClockStepPerBreakPoll(cinema::Int64 ms);

using hostdetail::RenderCounters;
// What the last RenderDocument did.
RenderCounters LastRenderCounters();
// Makes the n-th render from now run out of memory for its image, as when the machine's
// memory is used up (0: none).
void FailRenderImage(int n);
// The same at another of its allocations (see RenderMemorySite).
using hostdetail::RenderMemorySite;
void FailRenderMemory(int n, RenderMemorySite site);
// Makes the n-th Embree scene build from now (a render's or a ray collider's) run out of
// memory inside Embree itself, as Embree does when the machine's memory is used up (0: none).
void FailEmbreeMemory(int n);

// Fragments a test lays out for a video post's closing call, as a render keeps them: Get
// answers the lists of cnt pixels from (x, y) on, Release frees what Get answered.
class FragmentFeed {
public:
  virtual ~FragmentFeed() = default;
  virtual cinema::VPFragment** Get(cinema::Int32 x, cinema::Int32 y, cinema::Int32 cnt) const = 0;
  virtual void Release(cinema::VPFragment** list) const = 0;
};
// Hands vd the feed's fragments; keep the answer while vd is used (feed must outlive it).
[[nodiscard]] std::shared_ptr<void> SetFragments(cinema::VolumeData& vd, const FragmentFeed& feed);

// How many times ray colliders built their acceleration structure in this process.
cinema::Int64 RayColliderBuilds();

} // namespace hosttest
