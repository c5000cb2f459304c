// The planning run: what a user does with a scene, done in one go into a folder.
#include "report/report_plan_run.h"

#include "report/report_cache_pictures.h"
#include "report/report_frame_render.h"
#include "report/report_layout.h"
#include "report/report_pdf.h"
#include "report/report_plan_report.h"
#include "report/report_render_cache.h"
#include "report/report_scene.h"
#include "report/report_setup_check.h"
#include "report/report_storage.h"
#include "lux/lux_survey.h"

#include <cinema/bitmap.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace cinema {
namespace {

// Every render is this many pixels wide, and its height follows from the shape of the picture: the
// top view, at 16:10, comes to 1280 x 800.
constexpr int kViewWidth = 1280;
constexpr int kJpegQuality = 85;

// A file name from an object name: letters, digits, spaces, dashes and dots kept.
std::string FileSafe(const std::string& name) {
  // Works byte by byte, so a character stored as several bytes can become several underscores. The
  // bytes are read as unsigned because std::isalnum is undefined for negative values. "P1
  // Left/Right" gives "P1 Left_Right".
  std::string out;
  for (unsigned char c : name) out += (std::isalnum(c) || c == ' ' || c == '-' || c == '.') ? char(c) : '_';
  return out.empty() ? std::string("unnamed") : out;
}

// A null bitmap counts as a failed save, so the caller has to tell the two cases apart itself.
bool SavePng(BaseBitmap* bmp, const std::filesystem::path& file) {
  return bmp && bmp->Save(Filename(String(file.string().c_str())), FILTER_PNG, nullptr, SAVEBIT::NONE) ==
                    IMAGERESULT::OK;
}

// Why a file could not be written, as the system says it (the file is opened for appending,
// so that nothing there changes).
std::string WriteProblem(const std::filesystem::path& file) {
  std::error_code ec;
  // Noted before the file is opened, because opening for append creates a file that was not there;
  // only such a newly made file is removed again below.
  const bool existed = std::filesystem::exists(file, ec);
  // fopen leaves errno alone when it succeeds, and an earlier call may have left a value in it;
  // clearing it keeps that old reason out of the message.
  errno = 0;
  if (std::FILE* f = std::fopen(file.c_str(), "ab")) {
    std::fclose(f);
    if (!existed) std::filesystem::remove(file, ec);
    return "the file opens, but writing it failed";
  }
  return errno ? std::strerror(errno) : "the file cannot be opened";
}

// "986 lx", or "960 to 1003 lx" where the lux varies.
std::string LuxRange(double low, double high) {
  // The rounded texts are compared, not the numbers, so 985.8 and 986.3 read as "986 lx" rather
  // than as a range with equal ends.
  const std::string a = RbFixed(low, 0), b = RbFixed(high, 0);
  return a == b ? a + " lx" : a + " to " + b + " lx";
}

// "1,234": whole numbers with thousands marked, as a designer reads lumens.
std::string Grouped(double value) {
  std::string digits = RbFixed(value, 0), out;
  // Index of the first digit after a minus sign. A comma goes in where the digits left are a
  // multiple of three, but not ahead of that first digit: "1234" gets one at index 1 (three left),
  // and "-123456" becomes "-123,456", not "-,123,456".
  const size_t lead = digits[0] == '-' ? 1 : 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > lead && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Metres(double cm) { return RbFixed(cm / 100.0, 2) + " m"; }

}  // namespace

// Problems come in two kinds. Without a document, a folder, an evaluated scene, a projector or a
// written PDF, the run returns at once with the error and an empty summary. A failed render,
// report frame or summary file is kept in firstError while the run goes on, so the remaining
// output is still made.
RbPlanRunResult RbRunPlanning(BaseDocument* doc, const std::filesystem::path& folder) {
  RbPlanRunResult result;
  if (!doc) {
    result.error = "No scene to plan.";
    return result;
  }
  std::error_code ec;
  // A folder that already exists is no error here, and missing parent folders are made too.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    result.error = "The folder " + folder.string() + " cannot be made: " + ec.message();
    return result;
  }
  // Read ahead of the passes, so these are the shifts as the scene held them before it was
  // evaluated; RbCheckSetups gets them afterwards.
  const std::vector<RbAskedShift> askedShifts = RbReadAskedShifts(doc);
  // Twice: a projector places itself on the first pass and builds its beam on the second.
  for (int i = 0; i < 2; ++i)
    if (!doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) {
      result.error = "The scene could not be evaluated.";
      return result;
    }
  // Gathered only after both passes, since the summary, the render sizes, the report and its
  // layout all take their figures from this one copy.
  const RbSceneData scene = RbGatherScene(doc);
  // A report of no projector would claim frames and pages of nothing.
  if (scene.projectors.empty()) {
    result.error = "Nothing to plan: the scene holds no projector.";
    return result;
  }
  std::vector<std::string> allKeys;
  for (const RbProjectorInfo& p : scene.projectors) allKeys.push_back(p.key);

  std::ostringstream out;
  out << "Scene: " << scene.documentName << " (" << scene.projectors.size() << " projectors";
  if (!scene.databaseVersion.empty()) out << ", catalogue " << scene.databaseVersion;
  out << ")\n";
  for (const RbProjectorInfo& p : scene.projectors) {
    out << "  " << p.label << " " << p.name << ": ";
    if (p.model.empty()) out << "no model";
    else out << (p.brand.empty() ? "" : p.brand + " ") << p.model;
    if (!p.lens.empty()) out << ", lens " << p.lens;
    if (p.rows * p.columns > 1) out << ", stack " << p.rows << " x " << p.columns;
    out << "; throw " << Metres(p.throwCm);
    // The throw ratio, left out where there is no width to divide by: 600 cm of throw on a 300 cm
    // wide image prints "2.00:1".
    if (p.widthCm > 0.0) out << " (" << RbFixed(p.throwCm / p.widthCm, 2) << ":1)";
    out << ", image " << Metres(p.widthCm) << " x " << Metres(p.heightCm) << ", " << RbFixed(p.lux, 0)
        << " lx on the image\n";
  }
  // Whether each setup can be built as planned, and why not.
  const std::vector<RbSetupVerdict> verdicts = RbCheckSetups(doc, askedShifts);
  out << "Setups:\n";
  // Verdicts are matched to projectors by position, so both lists must keep the same order; the
  // second bound stops the loop if there are fewer verdicts.
  for (size_t i = 0; i < scene.projectors.size() && i < verdicts.size(); ++i)
    out << "  " << scene.projectors[i].label << " " << scene.projectors[i].name << ": " << verdicts[i].Text() << "\n";

  // Each projector's view with its test card, and the top view.
  int pictures = 0;
  std::string firstError;
  const auto render = [&](const std::string& key, int w, int h, const std::string& file) {
    std::string error;
    const HostPtr<BaseBitmap> bmp = RbRenderFrame(doc,
                                                  {.cameraKey = key,
                                                   .width = w,
                                                   .height = h,
                                                   .quality = RbQuality::Realistic,
                                                   .patternKeys = key == "top" ? std::vector<std::string>{} : allKeys},
                                                  error);
    // A bitmap that exists but cannot be saved is a writing problem, and a null one a rendering
    // problem; the message below tells them apart by testing bmp again.
    if (bmp && SavePng(bmp.get(), folder / file)) {
      ++pictures;
      out << "  " << (folder / file).string() << "\n";
    } else if (firstError.empty()) {
      firstError = bmp ? file + " cannot be written: " + WriteProblem(folder / file)
                       : file + " cannot be rendered: " + (error.empty() ? std::string("no picture came back") : error);
    }
  };
  out << "Renders:\n";
  for (const RbProjectorInfo& p : scene.projectors) {
    // Keeps the projector's own pixel shape: 1920 x 1200 gives 1280 * 1200 / 1920 = 800 lines.
    // Without a resolution the view is 16:9, 720 lines.
    const int h = p.resX > 0 && p.resY > 0 ? int(std::lround(double(kViewWidth) * p.resY / p.resX)) : kViewWidth * 9 / 16;
    render(p.key, kViewWidth, std::max(h, 16), "render-" + FileSafe(p.label + " " + p.name) + ".png");
  }
  render("top", kViewWidth, kViewWidth * 10 / 16, "render-top.png");

  // The installation report with every frame rendered: the one the scene keeps, or one built
  // from the scene's own facts for a scene that keeps none. The exported copy says which
  // setups do not hold; the stored report stays as it is.
  RbReport report;
  const bool kept = RbLoadReport(doc, report);
  if (!kept) report = RbSceneReport(scene);
  std::vector<RbFailedSetup> failedSetups;
  for (size_t i = 0; i < scene.projectors.size() && i < verdicts.size(); ++i)
    if (!verdicts[i].Holds())
      failedSetups.push_back({scene.projectors[i].label + " " + scene.projectors[i].name, verdicts[i].problems});
  // Has to come before the frames are queued and the pages laid out, as both work from the report
  // as it stands here.
  RbAddSetupChecks(report, failedSetups);
  // Owns the rendered pictures and only lends them, so it must outlive the writing of the PDF.
  RbRenderCache cache;
  int frames = 0, failed = 0;
  for (const RbSection& s : report.sections)
    for (const RbBlock& b : s.blocks)
      if (RbIsFrameBlock(b)) cache.Queue(b, scene);
  for (;;) {
    std::string error;
    // True also for a frame that was tried and failed, so the error text, fresh on each turn, is
    // what marks a failure. The loop ends when the queue is empty.
    if (!cache.RenderNext(doc, report, scene, error)) break;
    ++frames;
    if (!error.empty()) {
      ++failed;
      if (firstError.empty()) firstError = "report frame: " + error;
    }
  }
  // Laid out after the rendering, because the layout asks for each frame's state, and a frame
  // still in the queue would answer Queued.
  const auto pages =
      RbLayoutReport(report, scene, [&cache](int block, int frame) { return cache.State(block, frame); });
  const RbPictureFn picture = RbCachedJpegs(cache, kJpegQuality);
  const std::filesystem::path pdf = folder / "installation_report.pdf";
  std::string error;
  if (!RbWritePdf(pdf, pages, report.meta.title, picture, error)) {
    result.error = "The report " + pdf.string() + " could not be written: " + error + " (" + WriteProblem(pdf) + ")";
    return result;
  }
  out << "Report: " << pdf.string() << ", " << pages.size() << " pages, " << (frames - failed) << " of " << frames
      << " frames rendered; " << (kept ? "the report the scene keeps" : "built from the scene, which keeps no report");
  if (!failedSetups.empty())
    out << "; \"" << kRbChecksTitle << "\" names " << failedSetups.size() << " setup"
        << (failedSetups.size() == 1 ? "" : "s") << " that do" << (failedSetups.size() == 1 ? "es" : "") << " not hold";
  out << "\n";
  out << "Pictures written: " << pictures << " renders in " << folder.string() << "\n";
  // What the surfaces and the Sondes receive, blocked light left out.
  out << "Lux per surface (lit area counts an overlap once; lux adds every image that reaches a point, before "
         "edge blending):\n";
  for (const LuxSurfaceFigures& f : LuxSurveySurfaces(doc)) {
    out << "  " << f.name << ": ";
    // Unlit surfaces stop here, so the averages and ranges below are printed only where some area
    // is lit.
    if (f.litArea <= 0.0) {
      out << "not lit (" << RbFixed(f.area, 2) << " m2 of faces)\n";
      continue;
    }
    // Lumens received are the average lux times the lit area: 500 lx over 6 m2 is 3,000 lm.
    out << RbFixed(f.litArea, 2) << " m2 lit of " << RbFixed(f.area, 2) << " m2 of faces, " << RbFixed(f.meanLux, 0)
        << " lx average (" << Grouped(f.meanLux * f.litArea) << " lm received)";
    if (f.overlapArea > 0.0) {
      // Where the overlap covers the whole lit area, no part is lit by a single image, so that
      // range is left out.
      if (f.litArea > f.overlapArea) out << "; one image: " << LuxRange(f.singleMinLux, f.singleMaxLux);
      out << "; blend overlap " << RbFixed(f.overlapArea, 2) << " m2: " << LuxRange(f.overlapMinLux, f.overlapMaxLux)
          << " unblended";
    } else {
      out << ", " << LuxRange(f.minLux, f.maxLux);
    }
    out << "\n";
  }
  const std::vector<LuxSondeFigures> sondes = LuxSurveySondes(doc);
  out << "Lux at the Sondes:" << (sondes.empty() ? " none in the scene" : "") << "\n";
  for (const LuxSondeFigures& f : sondes) {
    out << "  " << f.name << " at (" << RbFixed(f.position.x / 100.0, 2) << ", " << RbFixed(f.position.y / 100.0, 2)
        << ", " << RbFixed(f.position.z / 100.0, 2) << ") m: " << RbFixed(f.totalLux, 1) << " lx";
    if (!f.occlusion) out << " (occlusion off)";
    // The first row follows " = " and the later ones a comma, so the line reads as a sum: "750.0
    // lx = A 400.0, B 350.0".
    for (size_t i = 0; i < f.rows.size(); ++i)
      out << (i ? ", " : " = ") << f.rows[i].name << " " << RbFixed(f.rows[i].lux, 1);
    out << "\n";
  }
  if (!firstError.empty()) out << "First problem: " << firstError << "\n";

  // The text is complete before its file is written, so a failure to write summary.txt shows in
  // the result's error but not in the summary.
  result.summary = out.str();
  const std::filesystem::path summaryFile = folder / "summary.txt";
  std::ofstream summary(summaryFile);
  summary << result.summary;
  // Closed before the test below, because buffered text may reach the disk only now, and a failed
  // flush sets the stream's fail state.
  summary.close();
  if (!summary && firstError.empty()) firstError = "summary.txt cannot be written: " + WriteProblem(summaryFile);
  // A setup that does not hold leaves the run ok: it is a finding, told in the summary and the
  // report, and never enters firstError.
  result.ok = failed == 0 && firstError.empty();
  if (!result.ok) result.error = firstError;
  return result;
}

}  // namespace cinema
