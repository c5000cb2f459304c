#include "report/report_setup_check.h"

#include "report/report_model.h"
#include "lux/lux_measure.h"
#include "projector/projector_services.h"
#include "optics/projector_optics.h"
#include "ground/plugin_ids.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"
#include "database/shared_projector_database.h"

#include "LensShiftReach.h"
#include "ProjectorDatabase.h"

#include <algorithm>
#include <cmath>

namespace cinema {
namespace {

// A shift the evaluation moved by less than this was only cut to its stored precision,
// and one this close to the edge of the reach is held.
constexpr double kShiftMoved = 5e-4;
// A projector the evaluation moved by less than this (cm) stands where the scene has it.
constexpr double kPlaceMovedCm = 0.05;
// Overruns below this (cm) are the edge of a surface met exactly.
constexpr double kOverrunCm = 1.0;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string Ratio(double r) { return RbFixed(r, 2) + ":1"; }

std::string LensName(const kestrune::ProjectorDatabase* db, Int32 id) {
  const kestrune::LensRecord* l = db && id > 0 ? db->GetLensById(id) : nullptr;
  if (!l) return "#" + std::to_string(id);
  return !l->Label.empty() ? l->Label : !l->Ref.empty() ? l->Ref : "#" + std::to_string(id);
}

std::string ModelName(const kestrune::ProjectorDatabase* db, Int32 id) {
  const kestrune::ProjectorRecord* p = db ? db->GetProjectorById(id) : nullptr;
  if (!p) return "model #" + std::to_string(id);
  const kestrune::BrandRecord* b = db->GetBrandById(p->IdBrand);
  const std::string model = !p->Label.empty() ? p->Label : p->Ref;
  return b && !b->Label.empty() ? b->Label + " " + model : model;
}

// The surface a mesh belongs to: the top-level object of the scene that made it.
const BaseObject* SurfaceOf(const BaseObject* mesh) {
  const BaseObject* op = mesh;
  while (op) {
    if (const BaseObject* maker = op->GetCacheParent()) op = maker;
    else if (const BaseObject* up = op->GetUp()) op = up;
    else break;
  }
  return op;
}

// Where the picture lies at the distance it lands: the lens, the frame, the picture's
// centre offset and size (cm), as the lux measurement places it.
struct ImagePlane {
  Vector lens, x, y, z;
  double depth = 0.0, ox = 0.0, oy = 0.0, halfW = 0.0, halfH = 0.0;

  explicit ImagePlane(const ProjectorConeData& c)
      : lens(c.position), x(c.axisX), y(c.axisY), z(c.axisZ), depth(c.throwDistance) {
    const double unit = c.shiftUnit > 1e-12 ? c.shiftUnit : 1.0;
    const double s = c.nominalThrow > 1e-6 ? depth / c.nominalThrow : 1.0;
    ox = -c.shiftX / unit * c.imageWidth * s;
    oy = c.shiftY / unit * c.imageWidth * s;
    halfW = 0.5 * c.imageWidth;
    halfH = 0.5 * c.imageWidth * c.aspect;
  }
  // The ray from the lens through the point (u, v) of the picture, from its centre.
  Vector Direction(double u, double v) const {
    const Vector to = x * (ox + u) + y * (oy + v) - z * depth;
    const double l = to.GetLength();
    return l > 1e-9 ? to / l : -z;
  }
};

// The surface a ray from the lens meets first; projectors and Sondes in the way are passed.
const BaseObject* SurfaceHit(BaseDocument* doc, LuxSceneMeasure& measure, const BaseObject* self,
                             const Vector& origin, const Vector& direction) {
  Vector from = origin;
  for (int pass = 0; pass < 8; ++pass) {
    const LuxSceneRayHit hit = measure.CastRay(doc, from, direction, false, self);
    if (!hit.hit || !hit.object) return nullptr;
    const BaseObject* surface = SurfaceOf(hit.object);
    if (surface && surface->GetType() != ID_PROJECTOR_GENERATOR && surface->GetType() != ID_SONDE) return surface;
    from = hit.point + direction * 0.01;
  }
  return nullptr;
}

// Whether the picture lands on one surface and how far it runs past it on each side.
void CheckSurface(BaseDocument* doc, LuxSceneMeasure& measure, BaseObject* op, std::vector<std::string>& out) {
  ProjectorConeData cone;
  if (!ProjectorGetConeData(op, cone) || !(cone.imageWidth > 0.0) || !(cone.throwDistance > 0.0)) return;
  const ImagePlane plane(cone);
  const BaseObject* surface = SurfaceHit(doc, measure, op, plane.lens, plane.Direction(0.0, 0.0));
  if (!surface) {
    out.push_back("the image lands on no surface");
    return;
  }
  const auto lands = [&](double u, double v) {
    return SurfaceHit(doc, measure, op, plane.lens, plane.Direction(u, v)) == surface;
  };
  // Each side sampled from corner to corner, a hair inside the picture; a point that
  // misses is walked back across the picture, along its row or column, to where the
  // surface ends. A row that misses at the picture's middle runs off another side.
  struct Side {
    const char* name;
    double nu, nv;  // outward normal in the beam's frame
  };
  // The beam runs along -Z, so the frame's X points to the left of someone facing the picture.
  constexpr Side kSides[] = {{"left", 1, 0}, {"right", -1, 0}, {"top", 0, 1}, {"bottom", 0, -1}};
  constexpr int kSamples = 7;
  const double hw = plane.halfW * 0.999, hh = plane.halfH * 0.999;
  std::string runs;
  for (const Side& side : kSides) {
    double worst = 0.0;
    for (int i = 0; i < kSamples; ++i) {
      const double along = -1.0 + 2.0 * i / (kSamples - 1);
      const double u = side.nu != 0.0 ? side.nu * hw : along * hw;
      const double v = side.nv != 0.0 ? side.nv * hh : along * hh;
      if (lands(u, v)) continue;
      const double iu = side.nu != 0.0 ? 0.0 : u, iv = side.nv != 0.0 ? 0.0 : v;
      if (!lands(iu, iv)) continue;
      double in = 0.0, outT = 1.0;
      for (int step = 0; step < 16; ++step) {
        const double mid = 0.5 * (in + outT);
        (lands(iu + (u - iu) * mid, iv + (v - iv) * mid) ? in : outT) = mid;
      }
      worst = std::max(worst, (1.0 - in) * (side.nu != 0.0 ? hw : hh));
    }
    if (worst >= kOverrunCm)
      runs += std::string(runs.empty() ? "" : ", ") + RbFixed(worst / 100.0, 2) + " m at its " + side.name + " edge";
  }
  const std::string name = surface->GetName().ToStdString();
  if (!runs.empty()) out.push_back("the image runs off " + Quoted(name.empty() ? "its surface" : name) + ": " + runs);
}

void CheckLens(const BaseContainer& bc, const ProjectorSettings& s, const kestrune::ProjectorDatabase* db,
               std::vector<std::string>& out) {
  if (s.IsCustom()) return;
  if (s.modelId <= 0 || !db || !db->GetProjectorById(s.modelId)) {
    out.push_back(s.modelId <= 0 ? "no projector model is chosen"
                                 : "model #" + std::to_string(s.modelId) + " is not in the catalogue");
    return;
  }
  const std::string model = ModelName(db, s.modelId);
  if (!LensOfferedForModel(&bc)) {
    const Int32 used = LensOfFigures(&bc);
    out.push_back("the lens " + Quoted(LensName(db, s.lensId)) + " is not offered for the " + model +
                  (used > 0 ? "; the figures here are those of its lens " + Quoted(LensName(db, used))
                            : "; no lens figures are known"));
    return;
  }
  if (ReadLensCoverageCount(&bc) != 0) return;
  const double width = s.imageWidth;
  const double ratio = width > 0.0 && s.throwDistance > 0.0 ? s.throwDistance / width : s.throwRatio;
  if (!s.lensFixed) {
    out.push_back("no lens of the " + model + " covers the throw ratio " + Ratio(ratio));
    return;
  }
  const double lo = width > 0.0 ? s.distanceMin / width : 0.0, hi = width > 0.0 ? s.distanceMax / width : 0.0;
  const std::string lens = Quoted(LensName(db, s.lensId));
  if (hi - lo > 1e-6)
    out.push_back("the throw ratio " + Ratio(ratio) + " lies outside the " + RbFixed(lo, 2) + "-" + Ratio(hi) +
                  " of its lens " + lens);
  else
    out.push_back("the throw ratio " + Ratio(ratio) + " is more than 2 % from the " + Ratio(lo) + " of its lens " +
                  lens);
}

void CheckShift(BaseObject* op, const ProjectorSettings& s, const std::vector<RbAskedShift>& asked,
                std::vector<std::string>& out) {
  ProjectorStackRig rig;
  const bool known = ProjectorGetStackRig(op, rig);
  if (known && rig.rows * rig.columns > 1 && !rig.holdsPicture) {
    out.push_back("the lens shift cannot bring the " + std::to_string(rig.rows * rig.columns) +
                  " images of its stack onto one picture");
    return;
  }
  const auto it = std::find_if(asked.begin(), asked.end(), [op](const RbAskedShift& a) { return a.projector == op; });
  if (it == asked.end()) return;
  const double w = std::max<Int32>(s.outResX, 1), h = std::max<Int32>(s.outResY, 1);
  const auto percent = [&](double x, double y) {
    return RbFixed(kestrune::ShiftToDisplayPercent(x, true, w, h), 1) + " % / " +
           RbFixed(kestrune::ShiftToDisplayPercent(y, false, w, h), 1) + " %";
  };
  const bool shiftChanged = std::abs(it->x - s.shiftX) > kShiftMoved || std::abs(it->y - s.shiftY) > kShiftMoved;
  // A rig the evaluation moved (to keep its stack on its bottom row) took its shift along.
  const double moved = (op->GetMg().off - it->position).GetLength();
  if (moved >= kPlaceMovedCm) {
    const std::string distance = moved >= 100.0 ? RbFixed(moved / 100.0, 2) + " m" : RbFixed(moved, 1) + " cm";
    std::string text = std::string("the evaluation moved the ") + (known && rig.stacked ? "rig " : "projector ") +
                       distance + " from where the scene has it";
    if (shiftChanged)
      text += ", and its lens shift from " + percent(it->x, it->y) + " to " + percent(s.shiftX, s.shiftY) +
              " (horizontal / vertical)";
    out.push_back(text);
  }
  if (ProjectorShiftWithinReach(op, it->x, it->y, kShiftMoved)) return;
  out.push_back("the lens shift asked, " + percent(it->x, it->y) +
                " (horizontal / vertical), lies outside the lens's reach: the plan has it at " +
                percent(s.shiftX, s.shiftY));
}

}  // namespace

std::string RbSetupVerdict::Text() const {
  if (problems.empty()) return "holds";
  std::string text = "does not hold: ";
  for (size_t i = 0; i < problems.size(); ++i) text += (i ? "; " : "") + problems[i];
  return text;
}

std::vector<RbAskedShift> RbReadAskedShifts(BaseDocument* doc) {
  std::vector<RbAskedShift> out;
  if (!doc) return out;
  for (BaseObject* op : BwCollectProjectors(doc))
    if (const BaseContainer* bc = op->GetDataInstance())
      out.push_back({op, ProjectorFloat(bc, PROJ_SHIFT_X), ProjectorFloat(bc, PROJ_SHIFT_Y), op->GetMg().off});
  return out;
}

std::vector<RbSetupVerdict> RbCheckSetups(BaseDocument* doc, const std::vector<RbAskedShift>& asked) {
  std::vector<RbSetupVerdict> out;
  if (!doc) return out;
  const std::shared_ptr<kestrune::ProjectorDatabase> db = GetSharedProjectorDatabase();
  LuxSceneMeasure measure;
  for (BaseObject* op : BwCollectProjectors(doc)) {
    RbSetupVerdict v;
    if (const BaseContainer* bc = op->GetDataInstance()) {
      const ProjectorSettings s = ReadSettings(*bc);
      CheckLens(*bc, s, db.get(), v.problems);
      CheckShift(op, s, asked, v.problems);
      CheckSurface(doc, measure, op, v.problems);
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace cinema
