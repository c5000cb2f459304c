// The casing texture is painted when a shader prepares a render and when the
// builder saves a preset: both ask for 2048 pixels.
#include "ProceduralCasingTexture.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CasingTexture2048(benchmark::State& state) {
  const kestrune::ProceduralProjectorBody body{0.45, 0.18, 0.52, 0.05, 0.0};
  for (auto _ : state) {
    kestrune::ProceduralCasingImage image = kestrune::RenderProceduralCasingTexture(body, 0.08, 2048, true);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_CasingTexture2048)->Unit(benchmark::kMillisecond);

}  // namespace
