// The planning run: what a user does with a scene, done in one go into a folder.
#include "planning/plan_run.h"

#include "planning/plan_report.h"
#include "planning/setup_check.h"

#include "report/report_cache_pictures.h"
#include "report/report_frame_render.h"
#include "report/report_layout.h"
#include "report/report_numbers.h"
#include "report/report_pdf.h"
#include "report/report_render_cache.h"
#include "report/report_scene.h"
#include "report/report_storage.h"

#include "lux/lux_survey.h"
#include "shader/testpattern_shader.h"
#include "settings/projector_manager_state.h"
#include "database/shared_projector_database.h"
#include "ground/check.h"
#include "ground/host_extras.h"
#include "ground/memory_save.h"
#include "ground/utf8_text.h"

#include "ReplaceFile.h"

#include <cinema/bitmap.h>
#include <cinema/general.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

namespace cinema::planning {
namespace {

// The renders' width; a projector's view takes its picture's shape (16:9 where it has
// none), from kMinViewHeight up to kMaxViewWidths widths high; the top view is 16:10.
constexpr int kViewWidth = 1280;
constexpr int kUnknownViewHeight = kViewWidth * 9 / 16;
constexpr int kMinViewHeight = 16;
constexpr int kMaxViewWidths = 4;
constexpr int kTopViewHeight = kViewWidth * 10 / 16;
constexpr int kJpegQuality = 85;

// A file name from an object name: letters, digits, spaces, dashes and dots kept.
std::string FileSafe(const std::string& name) {
  std::string out;
  for (unsigned char c : name) out += (std::isalnum(c) || c == ' ' || c == '-' || c == '.') ? char(c) : '_';
  return out.empty() ? std::string("unnamed") : out;
}

// A projector's render: "render-", its label and what of its name a file name may hold, cut
// to the bytes one name in a folder may have. The label keeps each projector's file apart
// from the others' and from the top view's, however its name is cut.
std::string RenderFileName(const RbProjectorInfo& p) {
  constexpr std::string_view kExtension = ".png";
  // Only as much of the name as a file name can hold is read: FileSafe keeps one byte per byte.
  const std::string stem = "render-" + FileSafe(p.label + " " + p.name.substr(0, NAME_MAX));
  return stem.substr(0, Utf8Fit(stem, NAME_MAX - kExtension.size())) + std::string(kExtension);
}

// "P2 Front Centre": a projector as the summary names it, a long name cut.
std::string Named(const RbProjectorInfo& p) { return p.label + " " + SaidName(p.name); }

// Writes the picture as a PNG file, replaced whole; empty, or why not.
std::string SavePng(BaseBitmap& bmp, const std::filesystem::path& file) {
  std::string png;
  switch (BwSaveToMemory([&](Filename& f) { return bmp.Save(f, FILTER_PNG, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK; },
                         png)) {
    case BwMemorySave::kNoMemory: return "no memory for the picture";
    case BwMemorySave::kFailed: return "the picture could not be encoded";
    case BwMemorySave::kSaved: break;
  }
  return filereplace::Replace(file.native(), png);
}

// "1 projector", "4 projectors": the count and the words that go with it.
std::string Plural(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// "986 lx", or "960 to 1003 lx" where the lux varies.
std::string LuxRange(double low, double high) {
  const std::string a = RbFigure(low, 0), b = RbFigure(high, 0);
  return (a == b ? a : RbRange(a, b, kRbTextFigures)) + " lx";
}

constexpr std::string_view kPlanSwitch = "-bw_plan_run";

// Surfaces beyond this many get no line of their own: the largest lit are listed, the
// rest summed in one line.
constexpr size_t kSurfaceLines = 20;
// Images overlapping on less than this share of a surface's lit area only touch (two beams
// grazing a ball's crown from either side): no blend to say, and a speck the sampling finds
// or not as the venue is turned or scaled.
constexpr double kLeastBlendShare = 1e-3;

// One projector of the run, from its collection on; each step fills in what it finds.
struct Row {
  BaseObject* object = nullptr;
  AskedShift asked;               // as the scene was loaded, before the evaluation
  RbProjectorInfo* info = nullptr;  // its snapshot in the scene the report prints
  PictureSurvey survey;           // where its picture lands
  SetupVerdict verdict;           // whether its setup can be built as planned
};

// What a planning run has found so far, step by step; the summary grows as it goes.
struct Plan {
  BaseDocument* doc = nullptr;
  std::filesystem::path folder;
  filereplace::NewFolders madeFolders;  // kept once the run succeeds
  std::vector<Row> rows;  // one per projector, in the scene's order
  RbSceneData scene;
  std::vector<LuxSurfaceFigures> lux;  // per surface: lit area, lux, shadows
  std::vector<LuxSondeFigures> sondes;  // each Sonde's reading
  std::vector<std::string> leftOut;    // what the scene's load left out of it
  std::ostringstream summary;
  int pictures = 0;
  int failedFrames = 0;
  std::string firstError;
  // Once a render ran out of memory the rest are not tried: they render the same scene.
  bool outOfMemory = false;
  int notTried = 0;
  std::string error;  // the step that could not go on, and why

  Plan() = default;
  Plan(const Plan&) = delete;  // the rows point into the scene
  Plan& operator=(const Plan&) = delete;
};

// The projectors of the rows, in their order.
std::vector<BaseObject*> Projectors(const Plan& plan) {
  std::vector<BaseObject*> out;
  for (const Row& row : plan.rows) out.push_back(row.object);
  return out;
}

// The scene as the user left it, evaluated, and the snapshot the report prints.
bool GatherStep(Plan& plan) {
  // Made by the same walk as the files written into it.
  if (const std::string why = filereplace::MakeFolders(plan.folder.native(), plan.madeFolders); !why.empty()) {
    plan.error = "The folder " + plan.folder.string() + " cannot be made: " + why;
    return false;
  }
  const std::vector<BaseObject*> projectors = BwCollectProjectors(plan.doc);
  // What each asks is read before the evaluation, which may change it.
  for (BaseObject* op : projectors) plan.rows.push_back({.object = op, .asked = ReadAskedShift(op)});
  // Twice: a projector places itself on the first pass and builds its beam on the second.
  for (int i = 0; i < 2; ++i)
    if (!plan.doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) {
      plan.error = "The scene could not be evaluated.";
      return false;
    }
  plan.scene = RbGatherScene(plan.doc, projectors);
  // The snapshot holds one projector for each it was given, in their order: every row
  // reads its own through `info`.
  BW_CHECK(plan.scene.projectors.size() == plan.rows.size());
  for (size_t i = 0; i < plan.rows.size(); ++i) plan.rows[i].info = &plan.scene.projectors[i];
  // A report of no projector would claim frames and pages of nothing.
  if (plan.scene.projectors.empty()) {
    plan.error = "Nothing to plan: the scene holds no projector.";
    return false;
  }
  std::ostringstream& out = plan.summary;
  const size_t count = plan.scene.projectors.size();
  out << "Scene: " << plan.scene.documentName << " (" << Plural(count, "projector", "projectors");
  if (!plan.scene.databaseVersion.empty()) out << ", catalogue " << plan.scene.databaseVersion;
  out << ")\n";
  // What the load left out is planned without: said where the plan is read.
  plan.leftOut = BwLeftOutAtLoad(plan.doc);
  if (!plan.leftOut.empty()) out << kLeftOutTitle << ": " << LeftOutText(plan.leftOut) << "\n";
  return true;
}

// Where each projector's picture lands, also for the report's placement, and what each
// surface and each Sonde receives.
void SurveyStep(Plan& plan) {
  // Both surveys read one scene and each mesh's faces once: nothing changes the document
  // between them.
  LuxSurveyScene scene;
  std::vector<PictureSurvey> surveys = SurveyPictures(plan.doc, Projectors(plan), scene);
  for (size_t i = 0; i < plan.rows.size() && i < surveys.size(); ++i) plan.rows[i].survey = std::move(surveys[i]);
  plan.lux = LuxSurveySurfaces(plan.doc, scene);
  plan.sondes = LuxSurveySondes(plan.doc, scene);
  for (Row& row : plan.rows) {
    const PictureSurvey& s = row.survey;
    RbProjectorInfo& p = *row.info;
    if (!s.surveyed) continue;
    p.surveyed = true;
    p.landsOn = LandsOnNames(s);
    // Objects before the surface that take most of the picture are where it lands too.
    if (s.offThrow.empty() && MostlyCaught(s)) {
      p.caughtShare = CaughtShare(s);
      for (const BlockerShadow& b : s.blockers) AppendListed(p.caughtBy, RbObjectName(b.blocker));
    }
  }
}

// Whether the light a projector gives is the plan's rather than what it makes there: no
// lens of it makes its picture, or the picture is too thin for any surface to show.
bool LightPlanned(const Row& row) { return row.verdict.lensCannotMake || row.verdict.noUsablePicture; }

// Whether each setup can be built as planned, and why not; the figures its checks
// contradict marked in its snapshot.
void CheckStep(Plan& plan) {
  const std::shared_ptr<kestrune::ProjectorDatabase> db = GetSharedProjectorDatabase();
  for (Row& row : plan.rows) {
    row.verdict = CheckSetup(row.object, row.asked, row.survey, db.get());
    MarkContradictedFigures(row.survey, *row.info);
    // A picture no lens of it can make, or none can show, is the plan's, as one that lands
    // elsewhere is.
    if (LightPlanned(row)) row.info->pictureContradicted = row.info->luxContradicted = true;
  }
}

// Each projector's line: its model and its planned figures, said as planned where the
// checks find its picture landing otherwise; then whether each setup holds.
void ProjectorLinesStep(Plan& plan) {
  std::ostringstream& out = plan.summary;
  for (const Row& row : plan.rows) {
    const RbProjectorInfo& p = *row.info;
    out << "  " << Named(p) << ": ";
    if (p.model.empty()) out << "no model";
    else out << (p.brand.empty() ? "" : p.brand + " ") << p.model;
    if (!p.lens.empty()) out << ", lens " << p.lens;
    if (p.rows * p.columns > 1) out << ", stack " << p.rows << " x " << p.columns;
    const bool contradicted = p.throwContradicted || p.pictureContradicted || p.luxContradicted;
    out << (contradicted ? "; planned: throw " : "; throw ") << RbMetres(p.throwCm);
    if (p.widthCm > 0.0) out << " (" << RbFigure(p.throwCm / p.widthCm, 2) << ":1)";
    out << ", image " << RbMetres(p.widthCm) << " x " << RbMetres(p.heightCm) << ", "
        << (p.dark.empty() ? RbFigure(p.lux, 0) + " lx on the image" : p.dark);
    if (p.landsFarCm > 0.0)
      out << "; it lands " << RbMetresRange(p.landsNearCm, p.landsFarCm) << " from the lens (see Setups)";
    else if (contradicted)
      out << "; Setups says how it lands";
    out << "\n";
  }
  out << "Setups:\n";
  for (const Row& row : plan.rows)
    out << "  " << Named(*row.info) << ": " << row.verdict.Text() << "\n";
}

// The setups that do not hold, as the summary names them.
std::vector<FailedSetup> FailedSetups(const Plan& plan) {
  std::vector<FailedSetup> out;
  for (const Row& row : plan.rows)
    if (!row.verdict.Holds()) out.push_back({Named(*row.info), row.verdict.problems});
  return out;
}

// Each projector's view with its test card, and the top view.
void RenderStep(Plan& plan) {
  std::vector<std::string> allKeys;
  for (const Row& row : plan.rows) allKeys.push_back(row.info->key);
  const report::FrameRequest common{
      .quality = RbQuality::Realistic, .patternKeys = allKeys, .projectors = Projectors(plan)};
  std::vector<RbView> asked;
  std::vector<std::string> files;
  for (const Row& row : plan.rows) {
    const RbProjectorInfo& p = *row.info;
    const int h = p.resX > 0 && p.resY > 0 ? int(std::lround(double(kViewWidth) * p.resY / p.resX)) : kUnknownViewHeight;
    asked.push_back({p.key, kViewWidth, std::clamp(h, kMinViewHeight, kMaxViewWidths * kViewWidth)});
    files.push_back(RenderFileName(p));
  }
  int tried = 0;
  const auto take = [&](BaseBitmap* bmp, const std::string& error, const std::string& file) {
    ++tried;
    const std::string why = bmp ? SavePng(*bmp, plan.folder / file) : std::string();
    if (bmp && why.empty()) {
      ++plan.pictures;
      plan.summary << "  " << (plan.folder / file).string() << "\n";
    } else if (plan.firstError.empty()) {
      plan.firstError = bmp ? file + " cannot be written: " + why
                            : file + " cannot be rendered: " + (error.empty() ? std::string("no picture came back") : error);
    }
    plan.outOfMemory = !bmp && error == kRbRenderOutOfMemory;
    return !plan.outOfMemory;
  };
  plan.summary << "Renders:\n";
  if (!plan.outOfMemory)
    RbRenderViews(plan.doc, common, asked, [&](size_t i, BaseBitmap* bmp, const std::string& error) {
      return take(bmp, error, files[i]);
    });
  if (!plan.outOfMemory) {
    std::string error;
    const HostPtr<BaseBitmap> top = RbRenderFrame(plan.doc,
                                                  {.cameraKey = "top",
                                                   .width = kViewWidth,
                                                   .height = kTopViewHeight,
                                                   .quality = RbQuality::Realistic,
                                                   .projectors = common.projectors},
                                                  error);
    take(top.get(), error, "render-top.png");
  }
  plan.notTried += int(asked.size()) + 1 - tried;
}

// A frame whose camera is gone keeps its placeholder and is said; it is no failure.
struct LostFrame {
  std::int32_t block = 0, frame = 0, of = 0;
  std::string name;
  bool projector = false;
};

// The installation report the run exports, as its steps fill it in.
struct Export {
  RbReport report;
  bool kept = false;  // the scene's own, rather than one built from its facts
  size_t failedSetups = 0;
  RbRenderCache cache;
  int frames = 0;
  std::vector<LostFrame> lost;
  std::vector<RbPage> pages;
  std::filesystem::path pdf;
};

// The one the scene keeps, or one built from the scene's own facts for a scene that keeps
// none. The exported copy says which setups do not hold; the stored report stays as it is.
void ChooseReport(const Plan& plan, Export& e) {
  e.kept = RbLoadReport(plan.doc, e.report);
  if (!e.kept) e.report = SceneReport(plan.scene);
  const std::vector<FailedSetup> failedSetups = FailedSetups(plan);
  e.failedSetups = failedSetups.size();
  AddSetupChecks(e.report, failedSetups);
  AddLeftOut(e.report, plan.leftOut);
}

// Every frame queued to render; those whose camera is gone kept as placeholders, noted.
void NoteLostFrames(const Plan& plan, Export& e) {
  for (const RbSection& s : e.report.sections)
    for (const RbBlock& b : s.blocks) {
      if (!RbIsFrameBlock(b)) continue;
      e.cache.Queue(b, plan.scene);
      const int count = RbBlockFrameCount(b, plan.scene);
      for (int i = 0; i < count; ++i) {
        const std::string key = RbFrameCamera(b, plan.scene, i);
        if (plan.scene.FindCamera(key)) continue;
        e.cache.Store(b.id, i, nullptr, std::time(nullptr));
        e.lost.push_back({b.id, i, count, b.caption.empty() ? s.title : b.caption, key.rfind("proj:", 0) == 0});
        ++e.frames;
      }
    }
}

// The queued frames rendered, those alike once; once one ran out of memory the rest are
// counted, not tried.
void RenderReportFrames(Plan& plan, Export& e) {
  RbAlikeFrames alike;
  for (;;) {
    if (plan.outOfMemory) {
      const int left = int(e.cache.queue.size());
      e.frames += left;
      plan.failedFrames += left;
      plan.notTried += left;
      e.cache.queue.clear();
      break;
    }
    std::string error;
    if (!e.cache.RenderNext(plan.doc, e.report, plan.scene, error, &alike)) break;
    ++e.frames;
    if (!error.empty()) {
      ++plan.failedFrames;
      if (plan.firstError.empty()) plan.firstError = "report frame: " + error;
    }
    plan.outOfMemory = error == kRbRenderOutOfMemory;
  }
}

// The report laid out and written whole; false, with why, where it could not be.
bool WriteReportPdf(Plan& plan, Export& e) {
  e.pages = RbLayoutReport(e.report, plan.scene, [&e](int block, int frame) { return e.cache.State(block, frame); });
  const RbPictureFn picture = RbCachedJpegs(e.cache, kJpegQuality);
  e.pdf = plan.folder / "installation_report.pdf";
  std::string bytes, error;
  if (RbBuildPdf(e.pages, e.report.meta.title, picture, RbPdfDate(std::time(nullptr)), bytes, error))
    error = filereplace::Replace(e.pdf.native(), bytes);
  if (!error.empty()) {
    plan.error = "The report " + e.pdf.string() + " could not be written: " + error;
    return false;
  }
  return true;
}

// The summary's lines of the report and of the pictures written.
void SayReport(Plan& plan, const Export& e) {
  std::ostringstream& out = plan.summary;
  out << "Report: " << e.pdf.string() << ", " << e.pages.size() << " pages, "
      << (e.frames - plan.failedFrames - int(e.lost.size())) << " of " << e.frames << " frames rendered; "
      << (e.kept ? "the report the scene keeps" : "built from the scene, which keeps no report");
  for (const LostFrame& f : e.lost) {
    const int page = RbPageOfFrame(e.pages, f.block, f.frame);
    out << "; " << (page > 0 ? "page " + std::to_string(page) + ", " : std::string("not on any page, ")) << "the frame \""
        << SaidName(f.name) << "\"";
    if (f.of > 1) out << " (" << f.frame + 1 << " of " << f.of << ")";
    out << " lost its camera: the " << (f.projector ? "projector" : "camera")
        << " it was seen from is no longer in the scene";
  }
  if (e.failedSetups > 0)
    out << "; \"" << kRbChecksTitle << "\" names " << Plural(e.failedSetups, "setup that does", "setups that do") << " not hold";
  out << "\n";
  out << "Pictures written: " << plan.pictures << " renders in " << plan.folder.string() << "\n";
}

// The installation report with every frame rendered, exported and said.
bool ExportStep(Plan& plan) {
  Export e;
  ChooseReport(plan, e);
  NoteLostFrames(plan, e);
  RenderReportFrames(plan, e);
  if (!WriteReportPdf(plan, e)) return false;
  SayReport(plan, e);
  return true;
}

// A lux line's figures that hold light the plan gives, not what its projector makes
// there: the projector lines mark that light as planned, and its lux lines say so too.
// `lit`: the projectors whose light the line reads. Empty where none is planned, else the
// mark before the figures and the note after them.
struct PlannedMark {
  std::string before, after;
};
PlannedMark MarkPlannedLight(const Plan& plan, const std::vector<const BaseObject*>& lit) {
  std::vector<std::string> planned;
  for (const Row& row : plan.rows)
    if (LightPlanned(row) && std::find(lit.begin(), lit.end(), row.object) != lit.end())
      planned.push_back(Named(*row.info));
  if (planned.empty()) return {};
  return {"planned: ", "; with the planned light of " + NamesListed(planned, planned.size()) + " (see Setups)"};
}

// The projectors whose light any of the surfaces receives, each once.
std::vector<const BaseObject*> LitByAny(const std::vector<const LuxSurfaceFigures*>& surfaces) {
  std::vector<const BaseObject*> out;
  for (const LuxSurfaceFigures* f : surfaces)
    for (const BaseObject* op : f->litBy)
      if (std::find(out.begin(), out.end(), op) == out.end()) out.push_back(op);
  return out;
}

// Why a Sonde reads nothing: what keeps the light of the beams that hold it off it, or
// that no beam holds it.
std::string NothingReadBecause(const LuxSondeFigures& f) {
  if (!f.rows.empty()) return "";
  if (f.blockers.empty()) return " (in no projector's beam)";
  std::vector<std::string> names;
  for (const BaseObject* b : f.blockers)
    names.push_back(RbHasName(b) ? "\"" + RbObjectName(b) + "\"" : "an " + RbObjectName(b));
  return " (behind " + NamesListed(names, names.size()) + ")";
}

// A lux line's surface: its object, and the objects meeting it flush after it ("Wall and
// Wall left").
std::string SurfaceNamed(const LuxSurfaceFigures& f) {
  std::string text = SaidName(f.name);
  for (size_t k = 0; k < f.flushNames.size(); ++k)
    text += (k + 1 == f.flushNames.size() ? " and " : ", ") + SaidName(f.flushNames[k]);
  return text;
}

// What the surfaces and the Sondes receive, blocked light left out; the summary written.
void SummaryStep(Plan& plan) {
  std::ostringstream& out = plan.summary;
  out << "Lux per surface, at the angle the light meets each face (lit area counts an overlap once; lux adds "
         "every image that reaches a point, before edge blending):\n";
  // Of many surfaces, the largest lit ones in the scene's order, the rest summed.
  std::vector<const LuxSurfaceFigures*> listed;
  for (const LuxSurfaceFigures& f : plan.lux) listed.push_back(&f);
  double restLit = 0.0, restArea = 0.0, restLumens = 0.0;
  size_t rest = 0;
  std::vector<const LuxSurfaceFigures*> summed;
  if (listed.size() > kSurfaceLines + 1) {
    std::vector<const LuxSurfaceFigures*> largest = listed;
    // Compared as the lines say them (to the hundredth of a m2), so that panels lit alike keep
    // the scene's order however the light's sampling rounds.
    const auto said = [](double m2) { return std::llround(m2 * 100.0); };
    std::stable_sort(largest.begin(), largest.end(), [&](const LuxSurfaceFigures* a, const LuxSurfaceFigures* b) {
      return said(a->litArea) != said(b->litArea) ? said(a->litArea) > said(b->litArea) : said(a->area) > said(b->area);
    });
    for (size_t i = kSurfaceLines; i < largest.size(); ++i) {
      summed.push_back(largest[i]);
      restLit += largest[i]->litArea;
      restArea += largest[i]->area;
      restLumens += largest[i]->meanLux * largest[i]->litArea;
    }
    rest = largest.size() - kSurfaceLines;
    largest.resize(kSurfaceLines);
    std::erase_if(listed, [&](const LuxSurfaceFigures* f) {
      return std::find(largest.begin(), largest.end(), f) == largest.end();
    });
  }
  for (const LuxSurfaceFigures* surface : listed) {
    const LuxSurfaceFigures& f = *surface;
    out << "  " << SurfaceNamed(f) << ": ";
    if (f.litArea <= 0.0) {
      out << "not lit (" << RbFigure(f.area, 2) << " m2 of faces)\n";
      continue;
    }
    const PlannedMark planned = MarkPlannedLight(plan, f.litBy);
    out << planned.before << RbFigure(f.litArea, 2) << " m2 lit of " << RbFigure(f.area, 2) << " m2 of faces, "
        << RbFigure(f.meanLux, 0) << " lx average (" << RbGrouped(f.meanLux * f.litArea) << " lm received)";
    if (f.overlapArea > 0.0 && f.overlapArea >= kLeastBlendShare * f.litArea) {
      if (f.litArea > f.overlapArea) out << "; one image: " << LuxRange(f.singleMinLux, f.singleMaxLux);
      out << "; blend overlap " << RbFigure(f.overlapArea, 2) << " m2: " << LuxRange(f.overlapMinLux, f.overlapMaxLux)
          << " unblended";
    } else {
      out << ", " << LuxRange(f.minLux, f.maxLux);
    }
    out << planned.after << "\n";
  }
  if (rest > 0) {
    const PlannedMark planned = MarkPlannedLight(plan, LitByAny(summed));
    out << "  and " << RbGrouped(double(rest)) << " smaller surfaces: " << planned.before << RbFigure(restLit, 2)
        << " m2 lit of " << RbFigure(restArea, 2) << " m2 of faces, " << RbGrouped(restLumens) << " lm received together"
        << planned.after << "\n";
  }
  out << "Lux at the Sondes (square to each beam):" << (plan.sondes.empty() ? " none in the scene" : "") << "\n";
  for (const LuxSondeFigures& f : plan.sondes) {
    std::vector<const BaseObject*> lit;
    for (const LuxMeasureRow& r : f.rows) lit.push_back(r.projector);
    const PlannedMark planned = MarkPlannedLight(plan, lit);
    out << "  " << SaidName(f.name) << " at (" << RbFigure(RbCmToMetres(f.position.x), 2) << ", "
        << RbFigure(RbCmToMetres(f.position.y), 2) << ", " << RbFigure(RbCmToMetres(f.position.z), 2)
        << ") m: " << planned.before << RbFigure(f.totalLux, 1) << " lx";
    if (!f.occlusion) out << " (occlusion off)";
    out << NothingReadBecause(f);
    for (size_t i = 0; i < f.rows.size(); ++i)
      out << (i ? ", " : " = ") << SaidName(f.rows[i].name) << " " << RbFigure(f.rows[i].lux, 1);
    out << planned.after << "\n";
  }
  if (!plan.firstError.empty()) out << "First problem: " << plan.firstError << "\n";
  const std::string why = filereplace::Replace((plan.folder / "summary.txt").native(), out.str());
  if (!why.empty() && plan.firstError.empty()) plan.firstError = "summary.txt cannot be written: " + why;
}

// The run's folder before a step writes into it, made again when something took it away
// meanwhile (a failed save that made it removes it again while it is empty). What was
// written into it before is then gone, and the run says so.
void KeepFolder(Plan& plan, bool written) {
  const size_t before = plan.madeFolders.Count();
  const std::string why = filereplace::MakeFolders(plan.folder.native(), plan.madeFolders);
  if ((why.empty() && plan.madeFolders.Count() == before) || !plan.firstError.empty()) return;
  const std::string taken = "The folder " + plan.folder.string() + " was taken away during the run";
  if (!why.empty()) plan.firstError = taken + " and cannot be made again: " + why;
  else if (written) plan.firstError = taken + " and made again without what was written into it before";
}

}  // namespace

RunResult Run(BaseDocument* doc, const std::filesystem::path& folder) {
  RunResult result;
  if (!doc) {
    result.error = "No scene to plan.";
    return result;
  }
  Plan plan;
  plan.doc = doc;
  plan.folder = folder;
  if (!GatherStep(plan)) {
    result.error = plan.error;
    return result;
  }
  SurveyStep(plan);
  CheckStep(plan);
  ProjectorLinesStep(plan);
  // Every render sets up every projector's test card: its texts and pictures are made
  // once for the whole run, however many cards there are.
  const MireRasterKeep cards;
  KeepFolder(plan, false);
  RenderStep(plan);
  KeepFolder(plan, plan.pictures > 0);
  if (!ExportStep(plan)) {
    result.error = plan.error;
    return result;
  }
  KeepFolder(plan, true);
  SummaryStep(plan);
  result.summary = plan.summary.str();
  result.ok = plan.failedFrames == 0 && plan.firstError.empty();
  if (result.ok) plan.madeFolders.Keep();
  if (!result.ok) result.error = plan.firstError;
  if (plan.notTried > 0)
    result.error += " The " + Plural(size_t(plan.notTried), "render after it was", "renders after it were") + " not tried.";
  return result;
}

void ReadRunSwitch(Int32 count, char** argv, RunAsk& ask) {
  for (Int32 i = 0; argv && i < count; ++i) {
    if (!argv[i]) continue;
    const std::string_view a = argv[i];
    // The folder is the next argument, whatever it holds, or follows "="; a bare last
    // switch, or an empty folder, names none, and the run says so.
    if (a == kPlanSwitch) {
      ask.asked = true;
      if (i + 1 < count && argv[i + 1]) ask.folder = argv[++i];
    } else if (a.size() > kPlanSwitch.size() && a.substr(0, kPlanSwitch.size()) == kPlanSwitch &&
               a[kPlanSwitch.size()] == '=') {
      ask.asked = true;
      ask.folder = std::string(a.substr(kPlanSwitch.size() + 1));
    }
  }
}

void RunAsked(const RunAsk& ask) {
  if (!ask.asked) return;
  // A failed run ends the host program with a failure status, so that a script running it
  // stops there.
  if (ask.folder.empty()) {
    BwCriticalOutput("Planning run failed: -bw_plan_run needs the folder to plan into (-bw_plan_run DIR)");
    BwSetExitCode(1);
    return;
  }
  const RunResult run = Run(GetActiveDocument(), ask.folder);
  std::istringstream lines(run.summary);
  for (std::string line; std::getline(lines, line);) maxon::ApplicationOutput("@", String(line.c_str()));
  if (!run.ok) {
    BwCriticalOutput("Planning run failed: @", String(run.error.c_str()));
    BwSetExitCode(1);
  }
}

}  // namespace cinema::planning
