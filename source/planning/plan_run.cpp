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
#include "ground/host_extras.h"
#include "ground/memory_save.h"

#include "ReplaceFile.h"

#include <cinema/bitmap.h>
#include <cinema/general.h>

#include <algorithm>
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

// "986 lx", or "960 to 1003 lx" where the lux varies.
std::string LuxRange(double low, double high) {
  const std::string a = RbFigure(low, 0), b = RbFigure(high, 0);
  return (a == b ? a : RbRange(a, b, kRbTextFigures)) + " lx";
}

constexpr std::string_view kPlanSwitch = "-bw_plan_run";

// Surfaces beyond this many get no line of their own: the largest lit are listed, the
// rest summed in one line.
constexpr size_t kSurfaceLines = 20;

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
  // The snapshot holds one projector for each it was given, in their order.
  for (size_t i = 0; i < plan.rows.size() && i < plan.scene.projectors.size(); ++i)
    plan.rows[i].info = &plan.scene.projectors[i];
  // A report of no projector would claim frames and pages of nothing.
  if (plan.scene.projectors.empty()) {
    plan.error = "Nothing to plan: the scene holds no projector.";
    return false;
  }
  std::ostringstream& out = plan.summary;
  const size_t count = plan.scene.projectors.size();
  out << "Scene: " << plan.scene.documentName << " (" << count << (count == 1 ? " projector" : " projectors");
  if (!plan.scene.databaseVersion.empty()) out << ", catalogue " << plan.scene.databaseVersion;
  out << ")\n";
  // What the load left out is planned without: said where the plan is read.
  plan.leftOut = BwLeftOutAtLoad(plan.doc);
  if (!plan.leftOut.empty()) out << kLeftOutTitle << ": " << LeftOutText(plan.leftOut) << "\n";
  return true;
}

// Where each projector's picture lands, also for the report's placement, and what each
// surface receives.
void SurveyStep(Plan& plan) {
  // Both surveys read one scene and each mesh's faces once: nothing changes the document
  // between them.
  LuxSurveyScene scene;
  std::vector<PictureSurvey> surveys = SurveyPictures(plan.doc, Projectors(plan), scene);
  for (size_t i = 0; i < plan.rows.size() && i < surveys.size(); ++i) plan.rows[i].survey = std::move(surveys[i]);
  plan.lux = LuxSurveySurfaces(plan.doc, scene);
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
    out << "  " << p.label << " " << p.name << ": ";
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
    out << "  " << row.info->label << " " << row.info->name << ": " << row.verdict.Text() << "\n";
}

// The setups that do not hold, as the summary names them.
std::vector<FailedSetup> FailedSetups(const Plan& plan) {
  std::vector<FailedSetup> out;
  for (const Row& row : plan.rows)
    if (!row.verdict.Holds()) out.push_back({row.info->label + " " + row.info->name, row.verdict.problems});
  return out;
}

// Each projector's view with its test card, and the top view.
void RenderStep(Plan& plan) {
  std::vector<std::string> allKeys;
  for (const Row& row : plan.rows) allKeys.push_back(row.info->key);
  const std::vector<BaseObject*> projectors = Projectors(plan);
  const auto render = [&](const std::string& key, int w, int h, const std::string& file) {
    if (plan.outOfMemory) {
      ++plan.notTried;
      return;
    }
    std::string error;
    const HostPtr<BaseBitmap> bmp = RbRenderFrame(plan.doc,
                                                  {.cameraKey = key,
                                                   .width = w,
                                                   .height = h,
                                                   .quality = RbQuality::Realistic,
                                                   .patternKeys = key == "top" ? std::vector<std::string>{} : allKeys,
                                                   .projectors = projectors},
                                                  error);
    const std::string why = bmp ? SavePng(*bmp, plan.folder / file) : std::string();
    if (bmp && why.empty()) {
      ++plan.pictures;
      plan.summary << "  " << (plan.folder / file).string() << "\n";
    } else if (plan.firstError.empty()) {
      plan.firstError = bmp ? file + " cannot be written: " + why
                            : file + " cannot be rendered: " + (error.empty() ? std::string("no picture came back") : error);
    }
    plan.outOfMemory = !bmp && error == kRbRenderOutOfMemory;
  };
  plan.summary << "Renders:\n";
  for (const Row& row : plan.rows) {
    const RbProjectorInfo& p = *row.info;
    const int h = p.resX > 0 && p.resY > 0 ? int(std::lround(double(kViewWidth) * p.resY / p.resX)) : kUnknownViewHeight;
    render(p.key, kViewWidth, std::clamp(h, kMinViewHeight, kMaxViewWidths * kViewWidth),
           "render-" + FileSafe(p.label + " " + p.name) + ".png");
  }
  render("top", kViewWidth, kTopViewHeight, "render-top.png");
}

// The installation report with every frame rendered: the one the scene keeps, or one built
// from the scene's own facts for a scene that keeps none. The exported copy says which
// setups do not hold; the stored report stays as it is.
bool ExportStep(Plan& plan) {
  RbReport report;
  const bool kept = RbLoadReport(plan.doc, report);
  if (!kept) report = SceneReport(plan.scene);
  const std::vector<FailedSetup> failedSetups = FailedSetups(plan);
  AddSetupChecks(report, failedSetups);
  AddLeftOut(report, plan.leftOut);
  RbRenderCache cache;
  int frames = 0;
  // A frame whose camera is gone keeps its placeholder and is said; it is no failure.
  struct LostFrame {
    std::int32_t block = 0, frame = 0, of = 0;
    std::string name;
    bool projector = false;
  };
  std::vector<LostFrame> lost;
  for (const RbSection& s : report.sections)
    for (const RbBlock& b : s.blocks) {
      if (!RbIsFrameBlock(b)) continue;
      cache.Queue(b, plan.scene);
      const int count = RbBlockFrameCount(b, plan.scene);
      for (int i = 0; i < count; ++i) {
        const std::string key = RbFrameCamera(b, plan.scene, i);
        if (plan.scene.FindCamera(key)) continue;
        cache.Store(b.id, i, nullptr, std::time(nullptr));
        lost.push_back({b.id, i, count, b.caption.empty() ? s.title : b.caption, key.rfind("proj:", 0) == 0});
        ++frames;
      }
    }
  for (;;) {
    if (plan.outOfMemory) {
      const int left = int(cache.queue.size());
      frames += left;
      plan.failedFrames += left;
      plan.notTried += left;
      cache.queue.clear();
      break;
    }
    std::string error;
    if (!cache.RenderNext(plan.doc, report, plan.scene, error)) break;
    ++frames;
    if (!error.empty()) {
      ++plan.failedFrames;
      if (plan.firstError.empty()) plan.firstError = "report frame: " + error;
    }
    plan.outOfMemory = error == kRbRenderOutOfMemory;
  }
  const auto pages =
      RbLayoutReport(report, plan.scene, [&cache](int block, int frame) { return cache.State(block, frame); });
  const RbPictureFn picture = RbCachedJpegs(cache, kJpegQuality);
  const std::filesystem::path pdf = plan.folder / "installation_report.pdf";
  std::string bytes, error;
  if (RbBuildPdf(pages, report.meta.title, picture, RbPdfDate(std::time(nullptr)), bytes, error))
    error = filereplace::Replace(pdf.native(), bytes);
  if (!error.empty()) {
    plan.error = "The report " + pdf.string() + " could not be written: " + error;
    return false;
  }
  std::ostringstream& out = plan.summary;
  const size_t failed = failedSetups.size();
  out << "Report: " << pdf.string() << ", " << pages.size() << " pages, " << (frames - plan.failedFrames - int(lost.size())) << " of "
      << frames << " frames rendered; "
      << (kept ? "the report the scene keeps" : "built from the scene, which keeps no report");
  for (const LostFrame& f : lost) {
    const int page = RbPageOfFrame(pages, f.block, f.frame);
    out << "; " << (page > 0 ? "page " + std::to_string(page) + ", " : std::string("not on any page, ")) << "the frame \""
        << f.name << "\"";
    if (f.of > 1) out << " (" << f.frame + 1 << " of " << f.of << ")";
    out << " lost its camera: the " << (f.projector ? "projector" : "camera")
        << " it was seen from is no longer in the scene";
  }
  if (failed > 0)
    out << "; \"" << kRbChecksTitle << "\" names " << failed << " setup" << (failed == 1 ? "" : "s") << " that do"
        << (failed == 1 ? "es" : "") << " not hold";
  out << "\n";
  out << "Pictures written: " << plan.pictures << " renders in " << plan.folder.string() << "\n";
  return true;
}

// Names beyond this many in a list of a lux line are counted, not named.
constexpr size_t kNamesListed = 5;

// "A", "A and B", "A, B, C, D, E and 3 more": the first names, the rest counted.
std::string Listed(const std::vector<std::string>& names) {
  const size_t named = names.size() > kNamesListed + 1 ? kNamesListed : names.size();
  std::string text;
  for (size_t i = 0; i < named; ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  if (named < names.size()) text += " and " + RbGrouped(double(names.size() - named)) + " more";
  return text;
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
      planned.push_back(row.info->label + " " + row.info->name);
  if (planned.empty()) return {};
  return {"planned: ", "; with the planned light of " + Listed(planned) + " (see Setups)"};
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
  return " (behind " + Listed(names) + ")";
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
    std::stable_sort(largest.begin(), largest.end(), [](const LuxSurfaceFigures* a, const LuxSurfaceFigures* b) {
      return a->litArea != b->litArea ? a->litArea > b->litArea : a->area > b->area;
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
    out << "  " << f.name << ": ";
    if (f.litArea <= 0.0) {
      out << "not lit (" << RbFigure(f.area, 2) << " m2 of faces)\n";
      continue;
    }
    const PlannedMark planned = MarkPlannedLight(plan, f.litBy);
    out << planned.before << RbFigure(f.litArea, 2) << " m2 lit of " << RbFigure(f.area, 2) << " m2 of faces, "
        << RbFigure(f.meanLux, 0) << " lx average (" << RbGrouped(f.meanLux * f.litArea) << " lm received)";
    if (f.overlapArea > 0.0) {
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
  const std::vector<LuxSondeFigures> sondes = LuxSurveySondes(plan.doc);
  out << "Lux at the Sondes (square to each beam):" << (sondes.empty() ? " none in the scene" : "") << "\n";
  for (const LuxSondeFigures& f : sondes) {
    std::vector<const BaseObject*> lit;
    for (const LuxMeasureRow& r : f.rows) lit.push_back(r.projector);
    const PlannedMark planned = MarkPlannedLight(plan, lit);
    out << "  " << f.name << " at (" << RbFigure(RbCmToMetres(f.position.x), 2) << ", "
        << RbFigure(RbCmToMetres(f.position.y), 2) << ", " << RbFigure(RbCmToMetres(f.position.z), 2)
        << ") m: " << planned.before << RbFigure(f.totalLux, 1) << " lx";
    if (!f.occlusion) out << " (occlusion off)";
    out << NothingReadBecause(f);
    for (size_t i = 0; i < f.rows.size(); ++i)
      out << (i ? ", " : " = ") << f.rows[i].name << " " << RbFigure(f.rows[i].lux, 1);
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
    result.error += " The " + std::to_string(plan.notTried) +
                    (plan.notTried == 1 ? " render after it was" : " renders after it were") + " not tried.";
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
