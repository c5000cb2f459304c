// One render's calls on a shader, for tests: InitRender, Output on render threads,
// FreeRender. Each thread takes every n-th sample and writes only its own results.
#include "host_testing_render.h"

#include <algorithm>
#include <thread>

namespace hosttest {

ShaderRenderResult RenderShaderSamples(cinema::BaseShader* shader, const cinema::InitRenderStruct& irs,
                                       std::vector<cinema::ChannelData> samples, int threads) {
  ShaderRenderResult result;
  auto* data = shader ? dynamic_cast<cinema::ShaderData*>(shader->GetNodeData()) : nullptr;
  if (!data) return result;
  result.init = data->InitRender(shader, irs);
  if (result.init != cinema::INITRENDERRESULT::OK) return result;
  result.colors.resize(samples.size());
  const int n = std::max(threads, 1);
  std::vector<std::thread> pool;
  for (int t = 0; t < n; ++t)
    pool.emplace_back([&, t] {
      for (size_t i = size_t(t); i < samples.size(); i += size_t(n))
        result.colors[i] = data->Output(shader, &samples[i]);
    });
  for (auto& th : pool) th.join();
  data->FreeRender(shader);
  return result;
}

} // namespace hosttest
