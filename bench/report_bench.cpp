// Lays out and writes the demo report of a 12-projector scene, grown to 20
// pages. Pictures are encoded once beforehand: JPEG encoding is not measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "report/report_layout.h"
#include "report/report_pdf.h"

namespace {

using namespace cinema;

// Fills a scene from fixed values alone, so each run lays out the same content. Its cameras are
// two general views plus one per projector, 14 in all.
RbSceneData Scene() {
  RbSceneData scene;
  scene.cameras = {{"top", "Camera: top view", "Top view", 0, 0},
                   {"view", "Camera: current viewport", "Viewport", 0, 0}};
  for (int i = 0; i < 12; ++i) {
    RbProjectorInfo p;
    p.label = "P" + std::to_string(i + 1);
    p.name = "Projector " + std::to_string(i + 1);
    char key[32];
    std::snprintf(key, sizeof key, "proj:%016x", i + 1);
    p.key = key;
    p.brand = "Lumetra";
    // Projectors 0, 3, 6 and 9 take the accented name, so the text also holds characters outside
    // ASCII.
    p.model = i % 3 ? "HX-20K Laser" : "Caf\u00e9 S\u00e9rie 12";
    p.lens = "Zoom 1.2\u20131.8";
    p.lumens = 20000;
    p.powerW = 1500;
    p.resX = 3840;
    p.resY = 2400;
    p.throwMin = 1.2;
    p.throwMax = 1.8;
    p.group = i < 6 ? "Facade" : "Tower";
    p.position = {100.0 * i, -250.0, 1200.5};
    p.hpb = {12.5 * i, -8.25, 0};
    p.throwCm = 2400;
    p.widthCm = 1200;
    p.heightCm = 750;
    p.lux = 812.3 + i;
    // Projectors 0, 4 and 8 become stacks of two by two. Unit u = 2, for example, lands in row 1,
    // column 0, at offset (-160, -25).
    if (i % 4 == 0) {
      p.rows = 2;
      p.columns = 2;
      p.rigCircleValid = true;
      for (int u = 0; u < 4; ++u) {
        RbStackUnit unit;
        unit.index = u;
        unit.row = u / 2;
        unit.column = u % 2;
        unit.offsetX = u % 2 ? 160 : -160;
        unit.offsetY = u / 2 ? -25 : 25;
        unit.shiftX = 10;
        unit.shiftY = -5;
        unit.shortY = u == 3;
        p.units.push_back(unit);
      }
    }
    scene.projectors.push_back(p);
  }
  // Runs once the projector list is complete. Each camera reuses its projector's key as its own.
  for (RbProjectorInfo const& p : scene.projectors)
    scene.cameras.push_back({p.key, "Camera: from " + p.label, "From " + p.label, p.resX, p.resY});
  return scene;
}

// The demo report, its sections repeated with All VPs views until it fills 20 pages.
RbReport Report(RbSceneData const& scene) {
  // The untouched copy is the template: the loop below appends to report.sections, which would
  // invalidate iterators if it also read from there.
  RbReport demo = RbDemoReport(scene);
  RbReport report = demo;
  while (RbLayoutReport(report, scene, nullptr).size() < 20) {
    for (RbSection section : demo.sections) {
      // The copied section and its blocks take fresh ids, because Fixture looks pictures up by
      // block id and repeated ids would share one entry.
      section.id = report.nextId++;
      for (RbBlock& block : section.blocks) block.id = report.nextId++;
      RbBlock all;
      all.type = RbBlockType::AllVps;
      all.id = report.nextId++;
      all.vpColumns = 3;
      section.blocks.push_back(all);
      report.sections.push_back(section);
      // Leaves only the inner loop; the outer condition then sees the 20 pages and ends too.
      if (RbLayoutReport(report, scene, nullptr).size() >= 20) break;
    }
  }
  return report;
}

RbFrameState Ready(int, int) { return RbFrameState::Ready; }

struct Fixture {
  // Members initialise in declaration order: the report reads the scene, and the pages read both.
  // The constructor body then walks the finished pages, so this order must stay.
  RbSceneData scene = Scene();
  RbReport report = Report(scene);
  std::vector<RbPage> pages = RbLayoutReport(report, scene, Ready);
  std::map<std::pair<int, int>, RbJpegPicture> pictures;

  Fixture() {
    // One plain grey picture of 480 x 300 pixels, 3 bytes each, is encoded once and copied to
    // every image the pages ask for.
    std::vector<std::uint8_t> rgb(480 * 300 * 3, 128);
    RbJpegPicture pic{480, 300, {}};
    RbEncodeJpeg(rgb.data(), 480, 300, 480 * 3, 90, pic.jpeg);
    for (RbPage const& page : pages)
      for (RbOp const& op : page.ops)
        if (op.kind == ImageOp) pictures[{op.imageBlock, op.imageFrame}] = pic;
  }

  // The returned function holds this fixture's address, so the fixture must outlive it. Each hit
  // returns a copy of the JPEG bytes, and a missing key gives an empty optional.
  RbPictureFn Picture() const {
    return [this](int block, int frame) -> std::optional<RbJpegPicture> {
      auto it = pictures.find({block, frame});
      if (it == pictures.end()) return std::nullopt;
      return it->second;
    };
  }
};

Fixture const& Data() {
  // Built on the first call, which each benchmark makes before its timed loop, then shared
  // read-only.
  static const Fixture fixture;
  return fixture;
}

void BM_LayoutDemo(benchmark::State& state) {
  Fixture const& f = Data();
  for (auto _ : state) {
    auto pages = RbLayoutReport(f.report, f.scene, Ready);
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = static_cast<double>(f.pages.size());
}
BENCHMARK(BM_LayoutDemo)->Unit(benchmark::kMillisecond);

void BM_LayoutAndWriteDemo(benchmark::State& state) {
  Fixture const& f = Data();
  auto file = std::filesystem::temp_directory_path() / "report_bench.pdf";
  RbPictureFn picture = f.Picture();
  for (auto _ : state) {
    // Laying out the same report again yields the block ids the stored pictures are keyed by.
    auto pages = RbLayoutReport(f.report, f.scene, Ready);
    std::string error;
    if (!RbWritePdf(file, pages, f.report.meta.title, picture, error)) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(file);
  state.counters["pages"] = static_cast<double>(f.pages.size());
}
BENCHMARK(BM_LayoutAndWriteDemo)->Unit(benchmark::kMillisecond);

// Reuses the pages laid out in the fixture and builds the PDF into a string, so neither layout nor
// file writing is timed.
void BM_BuildPdfDemo(benchmark::State& state) {
  Fixture const& f = Data();
  RbPictureFn picture = f.Picture();
  for (auto _ : state) {
    std::string pdf, error;
    RbBuildPdf(f.pages, f.report.meta.title, picture, "D:20260101000000", pdf, error);
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_BuildPdfDemo)->Unit(benchmark::kMillisecond);

}  // namespace
