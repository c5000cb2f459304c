// The Test Pattern shader's hot paths: one render sample with the default texts over
// the card, a reload of unchanged parameters (every text a cache hit), and a gobo bake.
#include <benchmark/benchmark.h>

#include "host_testing.h"
#include "ground/plugin_folder.h"
#include "ground/plugin_registrations.h"
#include "shader/testpattern_shader.h"

#include <filesystem>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// The card of a slide material: its label, name and lens line.
BaseContainer SlideCard() {
  BaseContainer bc;
  bc.SetString(TP_LABEL_TEXT, String("BRAND MODEL"));
  bc.SetString(TP_NAME_TEXT, String("Projector 01"));
  bc.SetString(TP_INFO_TEXT, String("Lens 1.2 - 1.8 : 1"));
  return bc;
}

// Prepares a plugin folder holding the font once per process; later calls return the stored
// answer, a failure included.
bool HaveFont() {
  static const bool ok = [] {
    hosttest::EchoConsole(false);
    const fs::path root = fs::temp_directory_path() / "bw_shader_bench";
    fs::create_directories(root / "res" / "fonts");
    // Overwriting matters because the folder outlives the process, and a plain copy fails when the
    // target already exists.
    fs::copy_file(BW_DEJAVU_SANS, root / "res" / "fonts" / "DejaVuSans.ttf", fs::copy_options::overwrite_existing);
    SetPluginRootPath(root);
    return !MireFontBytes().empty();
  }();
  return ok;
}

void BM_TestPatternSample(benchmark::State& state) {
  if (!HaveFont()) return state.SkipWithError("no font");
  const BaseContainer bc = SlideCard();
  TestPatternCard card;
  card.LoadParams(&bc, nullptr, true);
  double u = 0.0;
  for (auto _ : state) {
    // Walks a diagonal of the 1920 x 1080 card so that successive samples hit different pixels: u
    // = 0.25 reads (480, 810). The wrap comes after 73 steps, at 1.0001, and restarts at 0.0001.
    u += 0.0137;
    if (u > 1) u -= 1;
    benchmark::DoNotOptimize(card.ComposePixel(card.params, u * 1920, (1 - u) * 1080, 0.75));
  }
}
BENCHMARK(BM_TestPatternSample);

void BM_TestPatternReloadUnchanged(benchmark::State& state) {
  if (!HaveFont()) return state.SkipWithError("no font");
  const BaseContainer bc = SlideCard();
  TestPatternCard card;
  // This first load is left out of the timing; it fills the cache that the timed reloads hit.
  card.LoadParams(&bc, nullptr, true);
  for (auto _ : state) card.LoadParams(&bc, nullptr, true);
}
BENCHMARK(BM_TestPatternReloadUnchanged);

void BM_TestPatternBake(benchmark::State& state) {
  if (!HaveFont()) return state.SkipWithError("no font");
  // The benchmark library may call this function several times, for both sizes and to settle the
  // iteration count, so every call starts from cleared registrations. Registering must precede the
  // Alloc by id.
  hosttest::ResetRegistrations();
  if (!RegisterTestPatternShader()) return state.SkipWithError("not registered");
  BaseShader* sh = BaseShader::Alloc(ID_TESTPATTERN_SHADER);
  BaseBitmap* bmp = BaseBitmap::Alloc();
  // The height follows as 9/16 of the width: 512 gives 288 and 1024 gives 576. The pointer tests
  // come first, so Init is not reached through a null bitmap.
  if (!sh || !bmp || bmp->Init(Int32(state.range(0)), Int32(state.range(0) * 9 / 16), 24) != IMAGERESULT::OK) {
    // No early return here, unlike above: control must go on to the two Free calls.
    state.SkipWithError("no shader or bitmap");
  } else {
    for (auto _ : state) benchmark::DoNotOptimize(TestPatternBakeRegion(sh, bmp, 0, 0, 1, 1));
  }
  BaseBitmap::Free(bmp);
  BaseShader::Free(sh);
}
BENCHMARK(BM_TestPatternBake)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
