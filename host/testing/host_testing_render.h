// Test controls of the host's shader rendering: one render's calls on a shader, as the
// host makes them (InitRender once, Output from several render threads, FreeRender once).
#pragma once

#include <cinema/cinema.h>
#include <cinema/shading.h>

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

} // namespace hosttest
