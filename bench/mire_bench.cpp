/*
 * Times the drawing of a test card with four texts at 1920 x 1080 and 3840 x 2160, and the
 * evaluation of single points of a card. One card benchmark rasterises the texts before its timed
 * loop and only composites them inside it; the other passes fields and font to a single call in
 * the loop, so the gap between the two shows what rasterising costs. Both take their card, texts
 * and font bytes from the same helpers and report megapixels per second.
 */
#include "Mire.h"
#include "MireText.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mire = kestrune::mire;

namespace {

// The file is read on the first call only; later calls return the same buffer, so pointers into it
// stay valid between calls.
const std::vector<uint8_t>& Font() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(BW_DEJAVU_SANS, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// The four texts a slide usually carries.
std::vector<mire::TextField> Fields(int w, int h) {
  std::vector<mire::TextField> fields(4);
  fields[0].text = "BEAMWRIGHT TEST CARD";
  fields[0].anchorX = 0.5;
  fields[0].anchorY = 0.3;
  fields[0].size = 0.035;
  fields[1].text = "Projector One";
  fields[1].inkHeight = 0.06;
  fields[1].anchorX = 0.5;
  fields[1].anchorY = 0.5;
  fields[1].outlineRel = 0.06;
  fields[2].text = std::to_string(w) + " x " + std::to_string(h);
  fields[2].anchorX = 0.5;
  fields[2].anchorY = 0.7;
  fields[2].size = 0.03;
  fields[3].text = "16:9";
  fields[3].anchorX = 1;
  fields[3].anchorY = 1;
  fields[3].size = 0.025;
  return fields;
}

mire::Params Card(int w, int h) {
  mire::Params p;  // every layer on
  p.width = w;
  p.height = h;
  return p;
}

void SetRate(benchmark::State& state, int w, int h) {
  // The library divides this total by the elapsed time. A 1920 x 1080 card is 2.0736 megapixels,
  // so 100 iterations in half a second give 414.72 MP/s.
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(w) * h * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
}

// A full card with its four texts, the text rasters cached as the shader
// caches them: render, then composite.
void BM_CardWithCachedText(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const mire::Params p = Card(w, h);
  std::vector<mire::TextRaster> rasters;
  for (const mire::TextField& f : Fields(w, h)) {
    rasters.push_back(mire::RasterizeField(f, w, h, Font().data(), static_cast<int>(Font().size())));
    if (!rasters.back().ok) state.SkipWithError("text not rasterised");
  }
  std::vector<uint8_t> rgba;
  for (auto _ : state) {
    // The card is rendered again before the texts go on, so compositing does not start from a
    // picture that already carries them.
    mire::RenderRGBA8(p, rgba, 1.0);
    for (const mire::TextRaster& r : rasters) mire::CompositeField(r, rgba, w, h);
    benchmark::DoNotOptimize(rgba.data());
  }
  SetRate(state, w, h);
}
BENCHMARK(BM_CardWithCachedText)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The same card with every text rasterised anew, font checks included.
void BM_CardWithText(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const mire::Params p = Card(w, h);
  const std::vector<mire::TextField> fields = Fields(w, h);
  std::vector<uint8_t> rgba;
  for (auto _ : state) {
    mire::RenderRGBA8WithText(p, fields, Font().data(), static_cast<int>(Font().size()), rgba, 1.0);
    benchmark::DoNotOptimize(rgba.data());
  }
  SetRate(state, w, h);
}
BENCHMARK(BM_CardWithText)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// Per-sample evaluation as the shader's render threads call it.
void BM_EvalBase(benchmark::State& state) {
  const mire::Params p = Card(1920, 1080);
  double x = 0.25;
  double y = 0.75;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mire::EvalBase(p, x, y, 1.0));
    // Each coordinate wraps on its own, x after 264 samples and y after 342, so the path does not
    // repeat one diagonal. The last x is 0.25 + 263 * 7.31 = 1922.78, then 0.25 again.
    x = x > 1919 ? 0.25 : x + 7.31;
    y = y > 1079 ? 0.75 : y + 3.17;
  }
}
BENCHMARK(BM_EvalBase);

}  // namespace
