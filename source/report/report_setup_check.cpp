#include "report/report_setup_check.h"

#include "report/report_model.h"
#include "report/report_plan_report.h"
#include "report/report_scene.h"
#include "lux/lux_measure.h"
#include "projector/projector_services.h"
#include "optics/projector_optics.h"
#include "ground/plugin_ids.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"
#include "database/catalogue_names.h"
#include "database/shared_projector_database.h"

#include "LensShiftReach.h"
#include "ProjectorDatabase.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cinema {
namespace {

// A shift the evaluation moved by less than this was only cut to its stored precision,
// and one this close to the edge of the reach is held.
constexpr double kShiftMoved = 5e-4;
// A projector the evaluation moved by less than this (cm) stands where the scene has it.
constexpr double kPlaceMovedCm = 0.05;
// A ratio this close (relative) to an end of the lens's range was held there.
constexpr double kRatioEnd = 1e-3;
// Overruns below this (cm) are the edge of a surface met exactly.
constexpr double kOverrunCm = 1.0;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string NameOf(const BaseObject* op) {
  const std::string name = op ? op->GetName().ToStdString() : std::string();
  return name.empty() ? "an unnamed object" : Quoted(name);
}

// ---- numbers that keep a sentence true ----

std::string Metres(double cm) { return RbFixed(cm / 100.0, 2) + " m"; }

// A value as printed with n decimals, read back.
double AsPrinted(double value, int n) {
  const std::string text = RbFixed(value, n);
  double out = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

// The fewest decimals, from 2 up to 6, at which the printed numbers still say what holds
// of the true ones.
template <class Says>
int DecimalsFor(const Says& says) {
  for (int n = 2; n < 6; ++n)
    if (says(n)) return n;
  return 6;
}

// The fewest decimals, from 2 up, that print a catalogue value as it is stored.
int CatalogueDecimals(double value) {
  return DecimalsFor([value](int n) { return std::abs(AsPrinted(value, n) - value) < 1e-9; });
}

// A share of the picture as a whole percentage that never reads 0 or 100 for a part.
std::string Percent(double share) {
  const double p = 100.0 * share;
  if (p > 0.0 && p < 1.0) return "under 1 %";
  if (p > 99.0 && p < 100.0) return "over 99 %";
  return RbFixed(p, 0) + " %";
}

// Parts of a whole as whole percentages that add up to 100 (the largest remainders
// rounded up), a part never reading 0 or 100.
std::vector<std::string> Percents(const std::vector<size_t>& parts) {
  size_t total = 0;
  for (size_t n : parts) total += n;
  std::vector<std::string> out;
  if (total == 0) return out;
  std::vector<size_t> whole(parts.size()), order(parts.size());
  size_t given = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    whole[i] = parts[i] * 100 / total;
    given += whole[i];
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return parts[a] * 100 % total > parts[b] * 100 % total; });
  for (size_t k = 0; given < 100 && k < order.size(); ++k, ++given) ++whole[order[k]];
  for (size_t i = 0; i < parts.size(); ++i)
    out.push_back(parts[i] > 0 && whole[i] == 0     ? "under 1 %"
                  : parts[i] < total && whole[i] == 100 ? "over 99 %"
                                                        : std::to_string(whole[i]) + " %");
  return out;
}

// "its lens "name"", or for an id the catalogue holds no lens under, "its lens #id, which
// is not in the catalogue".
std::string ItsLens(const kestrune::ProjectorDatabase* db, Int32 id) {
  if (db && id > 0 && !db->GetLensById(id)) return "its lens #" + std::to_string(id) + ", which is not in the catalogue";
  return "its lens " + Quoted(CatalogueLensName(db, id));
}

// The range the catalogue lists for the lens, when the throw formulas took the ends the
// sentence printed away from it; empty otherwise.
std::string CatalogueRange(const kestrune::RelationRecord* rel, double lo, double hi, int n) {
  if (!rel) return "";
  const double a = std::min(rel->CommercialRatioMin, rel->CommercialRatioMax);
  const double b = std::max(rel->CommercialRatioMin, rel->CommercialRatioMax);
  if (!(a > 0.0)) return "";
  if (RbFixed(a, n) == RbFixed(lo, n) && RbFixed(b, n) == RbFixed(hi, n)) return "";
  const std::string listed = b - a > 1e-9 ? RbFixed(a, CatalogueDecimals(a)) + "-" + RbFixed(b, CatalogueDecimals(b))
                                          : RbFixed(a, CatalogueDecimals(a));
  return ", as its throw formulas give " + std::string(hi - lo > 1e-6 ? "that range" : "that ratio") +
         " here (the catalogue lists " + listed + ":1)";
}

// ---- where the picture lands ----

// The object a mesh stands for: the top-level object that holds or made it. Null for the
// meshes of projectors and Sondes, which a beam passes.
const BaseObject* SurfaceOf(const BaseObject* mesh) {
  const BaseObject* op = mesh;
  while (op) {
    if (op->GetType() == ID_PROJECTOR_GENERATOR || op->GetType() == ID_SONDE) return nullptr;
    const BaseObject* next = op->GetCacheParent();
    if (!next) next = op->GetUp();
    if (!next) return op;
    op = next;
  }
  return nullptr;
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
  // The point (u, v) of the picture, from its centre, relative to the lens.
  Vector Offset(double u, double v) const { return x * (ox + u) + y * (oy + v) - z * depth; }
  // The ray from the lens through that point.
  Vector Direction(double u, double v) const {
    const Vector to = Offset(u, v);
    const double l = to.GetLength();
    return l > 1e-9 ? to / l : -z;
  }
};

// The objects one ray from the lens meets, nearest first, each passed through to find the
// next; projectors and Sondes are passed unnamed.
struct RayPath {
  static constexpr int kDepth = 3;
  const BaseObject* objects[kDepth] = {};
  Vector points[kDepth];
  double distances[kDepth] = {};
  int count = 0;

  const BaseObject* First() const { return count > 0 ? objects[0] : nullptr; }
  int IndexOf(const BaseObject* op) const {
    for (int i = 0; i < count; ++i)
      if (objects[i] == op) return i;
    return -1;
  }
};

RayPath TracePath(BaseDocument* doc, LuxSceneMeasure& measure, const BaseObject* self, const Vector& origin,
                  const Vector& direction, int depth = RayPath::kDepth) {
  RayPath path;
  Vector from = origin;
  for (int pass = 0; pass < 16 && path.count < depth; ++pass) {
    const LuxSceneRayHit hit = measure.CastRay(doc, from, direction, false, self);
    if (!hit.hit || !hit.object) break;
    const BaseObject* surface = SurfaceOf(hit.object);
    if (surface && path.IndexOf(surface) < 0) {
      path.objects[path.count] = surface;
      path.points[path.count] = hit.point;
      path.distances[path.count] = maxon::Dot(hit.point - origin, direction);
      ++path.count;
    }
    from = hit.point + direction * 0.01;
  }
  return path;
}

// Rays over the whole picture, in cells of equal size, and what the picture lands on.
class PictureSurvey {
public:
  PictureSurvey(BaseDocument* doc, LuxSceneMeasure& measure, const BaseObject* self, const ImagePlane& plane)
      : doc_(doc), measure_(measure), self_(self), plane_(plane) {
    cols_ = kColumns;
    rows_ = std::clamp(Int32(std::lround(kColumns * plane.halfH / std::max(plane.halfW, 1e-9))), Int32(8), kColumns);
    paths_.resize(size_t(cols_) * rows_);
    // First what each ray meets first; then, for an object whose part of the picture
    // borders another's, what its rays meet behind it.
    for (Int32 j = 0; j < rows_; ++j)
      for (Int32 i = 0; i < cols_; ++i) paths_[Index(i, j)] = Trace(CellU(i), CellV(j), 1);
    std::vector<const BaseObject*> bordering;
    for (Int32 j = 0; j < rows_; ++j)
      for (Int32 i = 0; i < cols_; ++i) {
        const BaseObject* o = paths_[Index(i, j)].First();
        const auto other = [&](Int32 a, Int32 b) {
          if (a < 0 || b < 0 || a >= cols_ || b >= rows_) return false;
          const BaseObject* n = paths_[Index(a, b)].First();
          return n && n != o;
        };
        if (o && (other(i + 1, j) || other(i, j + 1) || other(i - 1, j) || other(i, j - 1)) &&
            std::find(bordering.begin(), bordering.end(), o) == bordering.end())
          bordering.push_back(o);
      }
    for (Int32 j = 0; j < rows_; ++j)
      for (Int32 i = 0; i < cols_; ++i) {
        RayPath& p = paths_[Index(i, j)];
        if (std::find(bordering.begin(), bordering.end(), p.First()) != bordering.end()) p = Trace(CellU(i), CellV(j));
      }
    Decide();
  }

  const BaseObject* Surface() const { return surface_; }
  size_t RayCount() const { return paths_.size(); }
  const std::vector<const BaseObject*>& Blockers() const { return blockers_; }

  RayPath Trace(double u, double v, int depth = RayPath::kDepth) const {
    return TracePath(doc_, measure_, self_, plane_.lens, plane_.Direction(u, v), depth);
  }
  // Where a ray meets the surface, through a blocker in front of it; -1 where it does not.
  int Landing(const RayPath& p) const {
    if (!surface_ || p.count == 0) return -1;
    if (p.objects[0] == surface_) return 0;
    return IsBlocker(p.objects[0]) ? p.IndexOf(surface_) : -1;
  }

  // The picture's rays that reach the surface, and the rest by the object they land on
  // first (null: none), the most first.
  size_t Landed() const {
    size_t n = 0;
    for (const RayPath& p : paths_) n += Landing(p) >= 0 ? 1 : 0;
    return n;
  }
  std::vector<std::pair<const BaseObject*, size_t>> Elsewhere() const {
    std::vector<std::pair<const BaseObject*, size_t>> out;
    for (const RayPath& p : paths_) {
      if (Landing(p) >= 0) continue;
      const auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == p.First(); });
      if (it == out.end()) out.emplace_back(p.First(), 1);
      else ++it->second;
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return (a.first != nullptr) != (b.first != nullptr) ? a.first != nullptr : a.second > b.second;
    });
    return out;
  }

  // The rays a blocker catches on their way to the surface, and the area (m2) of the
  // surface they would light.
  std::pair<size_t, double> Shadow(const BaseObject* blocker) const {
    size_t n = 0;
    double area = 0.0;
    for (Int32 j = 0; j < rows_; ++j)
      for (Int32 i = 0; i < cols_; ++i) {
        const RayPath& p = paths_[Index(i, j)];
        if (p.First() != blocker || Landing(p) < 0) continue;
        ++n;
        area += CellArea(i, j);
      }
    return {n, area * 1e-4};
  }

  // The surface's normal near the point (u, v) of the picture, facing the lens; false where
  // no cell near it lands on the surface with neighbours that do.
  bool NormalNear(double u, double v, Vector& normal) const {
    double best = -1.0;
    for (Int32 j = 0; j < rows_; ++j)
      for (Int32 i = 0; i < cols_; ++i) {
        Vector du, dv;
        if (!Difference(i, j, 1, 0, du) || !Difference(i, j, 0, 1, dv)) continue;
        const Vector n = maxon::Cross(du, dv);
        const double l = n.GetLength();
        if (!(l > 1e-12)) continue;
        const double d = Sqr(CellU(i) - u) + Sqr(CellV(j) - v);
        if (best >= 0.0 && d >= best) continue;
        best = d;
        normal = n / l;
        if (maxon::Dot(normal, plane_.lens - LandPoint(i, j)) < 0.0) normal = -normal;
      }
    return best >= 0.0;
  }

private:
  static constexpr Int32 kColumns = 40;
  // A nearer object blocks the surface only when it stands clearly in front of it.
  static constexpr double kGapCm = 5.0, kGapShare = 0.02;

  size_t Index(Int32 i, Int32 j) const { return size_t(j) * size_t(cols_) + size_t(i); }
  double CellU(Int32 i) const { return (-1.0 + (2.0 * i + 1.0) / cols_) * plane_.halfW; }
  double CellV(Int32 j) const { return (1.0 - (2.0 * j + 1.0) / rows_) * plane_.halfH; }
  static double Sqr(double a) { return a * a; }

  bool IsBlocker(const BaseObject* op) const {
    return std::find(blockers_.begin(), blockers_.end(), op) != blockers_.end();
  }
  size_t FirstCount(const BaseObject* op) const {
    return size_t(std::count_if(paths_.begin(), paths_.end(), [op](const RayPath& p) { return p.First() == op; }));
  }

  // Whether b stands in front of t: most rays that meet b first go on to meet t well
  // behind it, and b's part of the picture borders t's.
  bool Blocks(const BaseObject* b, const BaseObject* t) const {
    size_t first = 0, reach = 0;
    bool borders = false;
    for (Int32 j = 0; j < rows_; ++j)
      for (Int32 i = 0; i < cols_; ++i) {
        const RayPath& p = paths_[Index(i, j)];
        if (p.First() != b) continue;
        ++first;
        const int k = p.IndexOf(t);
        if (k > 0 && p.distances[k] - p.distances[0] > std::max(kGapCm, kGapShare * p.distances[k])) ++reach;
        const auto firstIs = [&](Int32 a, Int32 c) {
          return a >= 0 && c >= 0 && a < cols_ && c < rows_ && paths_[Index(a, c)].First() == t;
        };
        borders = borders || firstIs(i - 1, j) || firstIs(i + 1, j) || firstIs(i, j - 1) || firstIs(i, j + 1);
      }
    return borders && 2 * reach > first;
  }

  // The surface is what most of the picture lands on, counting the rays an object in
  // front of it catches; such objects are its blockers.
  void Decide() {
    std::vector<const BaseObject*> met;
    for (const RayPath& p : paths_)
      if (p.First() && std::find(met.begin(), met.end(), p.First()) == met.end()) met.push_back(p.First());
    std::vector<const BaseObject*> candidates;
    for (const BaseObject* o : met)
      if (std::none_of(met.begin(), met.end(), [&](const BaseObject* t) { return t != o && Blocks(o, t); }))
        candidates.push_back(o);
    size_t best = 0;
    for (const BaseObject* c : candidates) {
      std::vector<const BaseObject*> blockers;
      size_t score = FirstCount(c);
      for (const BaseObject* b : met)
        if (b != c && Blocks(b, c)) {
          blockers.push_back(b);
          for (const RayPath& p : paths_) score += p.First() == b && p.IndexOf(c) > 0 ? 1 : 0;
        }
      if (score > best) best = score, surface_ = c, blockers_ = std::move(blockers);
    }
  }

  Vector LandPoint(Int32 i, Int32 j) const {
    const RayPath& p = paths_[Index(i, j)];
    return p.points[std::max(Landing(p), 0)];
  }
  // The step across the surface from one cell to the next in (di, dj), from the cells
  // either side where both land, else from one side.
  bool Difference(Int32 i, Int32 j, Int32 di, Int32 dj, Vector& out) const {
    const auto lands = [&](Int32 a, Int32 b) {
      return a >= 0 && b >= 0 && a < cols_ && b < rows_ && Landing(paths_[Index(a, b)]) >= 0;
    };
    if (!lands(i, j)) return false;
    const bool ahead = lands(i + di, j + dj), behind = lands(i - di, j - dj);
    if (ahead && behind) out = (LandPoint(i + di, j + dj) - LandPoint(i - di, j - dj)) * 0.5;
    else if (ahead) out = LandPoint(i + di, j + dj) - LandPoint(i, j);
    else if (behind) out = LandPoint(i, j) - LandPoint(i - di, j - dj);
    else return false;
    return true;
  }
  // The area (cm2) one cell of the picture covers on the surface; a side with no
  // neighbour to measure it by is taken square to the ray.
  double CellArea(Int32 i, Int32 j) const {
    const RayPath& p = paths_[Index(i, j)];
    const int k = Landing(p);
    if (k < 0) return 0.0;
    const double scale = p.distances[k] / std::max(plane_.Offset(CellU(i), CellV(j)).GetLength(), 1e-9);
    const double su = 2.0 * plane_.halfW / cols_ * scale, sv = 2.0 * plane_.halfH / rows_ * scale;
    Vector du, dv;
    const bool hasU = Difference(i, j, 1, 0, du), hasV = Difference(i, j, 0, 1, dv);
    if (hasU && hasV) return maxon::Cross(du, dv).GetLength();
    if (hasU) return du.GetLength() * sv;
    if (hasV) return su * dv.GetLength();
    return su * sv;
  }

  BaseDocument* doc_;
  LuxSceneMeasure& measure_;
  const BaseObject* self_;
  const ImagePlane& plane_;
  Int32 cols_ = 0, rows_ = 0;
  std::vector<RayPath> paths_;
  const BaseObject* surface_ = nullptr;
  std::vector<const BaseObject*> blockers_;
};

// How far the picture runs past its surface at each side: each side sampled from corner
// to corner, a hair inside the picture; a sample that misses the surface is walked back
// across the picture, along its row or column, to where the surface ends. The overrun is
// measured in the surface's plane, from that end to where the picture's edge meets the
// plane; an edge that never meets it is measured across the picture instead.
std::string RunOff(const PictureSurvey& survey, const ImagePlane& plane) {
  struct Side {
    const char* name;
    double nu, nv;  // outward normal in the beam's frame
  };
  // The beam runs along -Z, so the frame's X points to the left of someone facing the picture.
  constexpr Side kSides[] = {{"left", 1, 0}, {"right", -1, 0}, {"top", 0, 1}, {"bottom", 0, -1}};
  constexpr int kSamples = 7, kSteps = 16;
  const double hw = plane.halfW * 0.999, hh = plane.halfH * 0.999;
  std::string runs;
  bool inPlane = false;
  for (const Side& side : kSides) {
    double worst = 0.0;
    bool worstInPlane = true;
    for (int i = 0; i < kSamples; ++i) {
      const double along = -1.0 + 2.0 * i / (kSamples - 1);
      const double u = side.nu != 0.0 ? side.nu * hw : along * hw;
      const double v = side.nv != 0.0 ? side.nv * hh : along * hh;
      if (survey.Landing(survey.Trace(u, v)) >= 0) continue;
      // The same row or column from the opposite edge; the last step out that lands.
      const double fu = side.nu != 0.0 ? -u : u, fv = side.nv != 0.0 ? -v : v;
      const auto at = [&](double t) { return std::pair<double, double>(fu + (u - fu) * t, fv + (v - fv) * t); };
      int last = -1;
      RayPath inside;
      for (int k = kSteps - 1; k >= 0 && last < 0; --k) {
        const auto [pu, pv] = at(double(k) / kSteps);
        inside = survey.Trace(pu, pv);
        if (survey.Landing(inside) >= 0) last = k;
      }
      if (last < 0) continue;
      double in = double(last) / kSteps, out = double(last + 1) / kSteps;
      for (int step = 0; step < 16; ++step) {
        const double mid = 0.5 * (in + out);
        const auto [pu, pv] = at(mid);
        RayPath p = survey.Trace(pu, pv);
        if (survey.Landing(p) >= 0) in = mid, inside = p;
        else out = mid;
      }
      const Vector end = inside.points[survey.Landing(inside)];
      const auto [eu, ev] = at(in);
      Vector normal;
      double overrun = -1.0;
      if (survey.NormalNear(eu, ev, normal)) {
        const Vector edge = plane.Direction(u, v);
        const double facing = maxon::Dot(normal, edge);
        const double t = facing < -0.02 ? maxon::Dot(normal, end - plane.lens) / facing : -1.0;
        if (t > 0.0) overrun = (plane.lens + edge * t - end).GetLength();
      }
      const bool measuredInPlane = overrun >= 0.0;
      if (!measuredInPlane) overrun = (1.0 - in) * 2.0 * (side.nu != 0.0 ? hw : hh);
      if (overrun > worst) worst = overrun, worstInPlane = measuredInPlane;
    }
    if (worst < kOverrunCm) continue;
    runs += std::string(runs.empty() ? "" : ", ") + RbFixed(worst / 100.0, 2) + " m" +
            (worstInPlane ? "" : side.nu != 0.0 ? " of the picture's width" : " of the picture's height") +
            " at its " + side.name + " edge";
    inPlane = inPlane || worstInPlane;
  }
  if (!runs.empty() && inPlane) runs += ", measured in the surface's plane";
  return runs;
}

// Whether the picture lands on one surface, what stands in its way, and how far it runs
// past the surface on each side.
void CheckSurface(BaseDocument* doc, LuxSceneMeasure& measure, BaseObject* op, std::vector<std::string>& out) {
  ProjectorConeData cone;
  if (!ProjectorGetConeData(op, cone) || !(cone.imageWidth > 0.0) || !(cone.throwDistance > 0.0)) return;
  const ImagePlane plane(cone);
  const PictureSurvey survey(doc, measure, op, plane);
  const BaseObject* surface = survey.Surface();
  if (!surface) {
    out.push_back("the image lands on no surface");
    return;
  }
  const std::string name = NameOf(surface);
  const double rays = double(survey.RayCount());
  const size_t landed = survey.Landed();
  const auto elsewhere = survey.Elsewhere();
  std::vector<size_t> parts{landed};
  for (const auto& e : elsewhere) parts.push_back(e.second);
  const std::vector<std::string> percents = Percents(parts);
  std::string rest;
  for (size_t i = 0; i < elsewhere.size(); ++i)
    rest += ", " + percents[i + 1] + " on " + (elsewhere[i].first ? NameOf(elsewhere[i].first) : "no surface");
  const std::string runs = RunOff(survey, plane);
  if (!runs.empty()) {
    out.push_back("the image runs off " + name + " by " + runs +
                  (rest.empty() ? "" : "; " + percents[0] + " of the picture lands on it" + rest));
  } else if (!rest.empty() && landed < 0.99 * rays) {
    out.push_back(percents[0] + " of the picture lands on " + name + rest);
  }
  for (const BaseObject* blocker : survey.Blockers()) {
    const auto [count, area] = survey.Shadow(blocker);
    out.push_back(NameOf(blocker) + " stands in the beam: " + Percent(count / rays) + " of the picture (" +
                  RbFixed(area, 2) + " m2 of " + name + ") lies in its shadow");
  }
}

void CheckLens(const BaseContainer& bc, const ProjectorSettings& s, const kestrune::ProjectorDatabase* db,
               std::vector<std::string>& out) {
  if (s.IsCustom()) return;
  if (s.modelId <= 0 || !db || !db->GetProjectorById(s.modelId)) {
    out.push_back(s.modelId <= 0 ? "no projector model is chosen"
                                 : "model #" + std::to_string(s.modelId) + " is not in the catalogue");
    return;
  }
  const std::string model = CatalogueModelName(db, s.modelId);
  const bool known = s.lensId <= 0 || db->GetLensById(s.lensId);
  if (!known) out.push_back("lens #" + std::to_string(s.lensId) + " is not in the catalogue");
  if (!LensOfferedForModel(&bc)) {
    const Int32 used = LensOfFigures(&bc);
    const std::string figures = used > 0 ? "the figures here are those of " + ItsLens(db, used) : "no lens figures are known";
    if (known)
      out.push_back("the lens " + Quoted(CatalogueLensName(db, s.lensId)) + " is not offered for the " + model + "; " + figures);
    else
      out.back() += "; " + figures;
    return;
  }
  const double width = s.imageWidth;
  const double ratio = width > 0.0 && s.throwDistance > 0.0 ? s.throwDistance / width : s.throwRatio;
  if (!s.lensFixed) {
    // The lens count the optics keep is that of the ratio they asked for; the picture's
    // own ratio (its throw over its width) is what a lens must make.
    const kestrune::ProjectorRecord* p = db->GetProjectorById(s.modelId);
    std::vector<LensThrowRange> lenses;
    if (!CollectLensThrowRanges(&bc, width, std::max<Int32>(p->MatrixH, 1), std::max<Int32>(p->MatrixV, 1), lenses))
      return;
    const auto covered = [&](double r) {
      return std::any_of(lenses.begin(), lenses.end(), [r](const LensThrowRange& l) { return LensCoversThrowRatio(l, r); });
    };
    if (lenses.empty() || covered(ratio)) return;
    const int n = DecimalsFor([&](int d) { return !covered(AsPrinted(ratio, d)); });
    out.push_back("no lens of the " + model + " covers the throw ratio " + RbFixed(ratio, n) + ":1");
    return;
  }
  // The lens's own range at the throw in use: the limits the optics stored were taken at
  // the distance the scene gave before the projector's place set it.
  double lo = 0.0, hi = 0.0;
  if (!LensOwnThrowRange(&bc, width, lo, hi) || FixedLensCoverage(&bc, lo, hi, ratio) != 0) return;
  const std::string lens = ItsLens(db, s.lensId);
  const kestrune::RelationRecord* relation = db->GetRelation(s.modelId, s.lensId);
  if (hi - lo > 1e-6) {
    const int n = DecimalsFor([&](int d) {
      const double r = AsPrinted(ratio, d);
      return r < AsPrinted(lo, d) || r > AsPrinted(hi, d);
    });
    out.push_back("the throw ratio " + RbFixed(ratio, n) + ":1 lies outside the " + RbFixed(lo, n) + "-" +
                  RbFixed(hi, n) + ":1 of " + lens + CatalogueRange(relation, lo, hi, n));
  } else {
    const int n = DecimalsFor([&](int d) {
      const double r = AsPrinted(ratio, d), f = AsPrinted(lo, d);
      return f > 0.0 && std::abs(r - f) / f > 0.02;
    });
    out.push_back("the throw ratio " + RbFixed(ratio, n) + ":1 is more than 2 % from the " + RbFixed(lo, n) + ":1 of " +
                  lens + CatalogueRange(relation, lo, hi, n));
  }
}

// A lens that cannot make the throw ratio the scene asks changes the picture: the ratio
// it makes at the end of its range, against the width and ratio the scene has.
void CheckPicture(const BaseContainer& bc, const ProjectorSettings& s, const RbAskedShift& asked,
                  std::vector<std::string>& out) {
  const double width = s.imageWidth;
  const double made = width > 0.0 && s.throwDistance > 0.0 ? s.throwDistance / width : 0.0;
  if (!(made > 0.0) || !(asked.width > 0.0) || !(asked.ratio > 0.0)) return;
  if (Metres(width) == Metres(asked.width)) return;
  double lo = 0.0, hi = 0.0;
  if (!LensOwnThrowRange(&bc, width, lo, hi)) return;
  const auto at = [made](double end) { return std::abs(made - end) <= kRatioEnd * end; };
  const char* which = hi - lo <= kRatioEnd * lo ? " only" : at(lo) ? " at the least" : at(hi) ? " at the most" : nullptr;
  if (!which) return;
  const int n = DecimalsFor([&](int d) { return RbFixed(made, d) != RbFixed(asked.ratio, d); });
  out.push_back("the lens makes " + RbFixed(made, n) + ":1" + which + ": the picture is " + Metres(width) +
                " wide where the scene asks " + Metres(asked.width) + " at " + RbFixed(asked.ratio, n) + ":1");
}

void CheckShift(BaseObject* op, const ProjectorSettings& s, const std::vector<RbAskedShift>& asked,
                std::vector<std::string>& out) {
  ProjectorStackRig rig;
  const bool known = ProjectorGetStackRig(op, rig);
  // In the stacking tab's own words.
  if (known && !rig.limitBroken.empty())
    out.push_back("its stack of " + std::to_string(rig.rows) + " piled up goes beyond the limit: \"" +
                  rig.limitBroken + "\"");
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

std::string RbSetupVerdict::Text() const { return RbSetupText(problems); }

std::vector<RbAskedShift> RbReadAskedShifts(BaseDocument* doc) {
  std::vector<RbAskedShift> out;
  if (!doc) return out;
  for (BaseObject* op : BwCollectProjectors(doc))
    if (const BaseContainer* bc = op->GetDataInstance())
      out.push_back({op, ProjectorFloat(bc, PROJ_SHIFT_X), ProjectorFloat(bc, PROJ_SHIFT_Y), op->GetMg().off,
                     ProjectorFloat(bc, PROJ_THROW_RATIO), ProjectorFloat(bc, PROJ_IMAGE_WIDTH)});
  return out;
}

std::vector<RbSetupVerdict> RbCheckSetups(BaseDocument* doc, const std::vector<RbAskedShift>& asked) {
  std::vector<RbSetupVerdict> out;
  if (!doc) return out;
  const std::shared_ptr<kestrune::ProjectorDatabase> db = GetSharedProjectorDatabase();
  LuxSceneMeasure measure;
  // Nothing changes the scene while it is checked: its meshes are gathered once.
  const LuxSceneMeasure::SceneHold hold(measure);
  for (BaseObject* op : BwCollectProjectors(doc)) {
    RbSetupVerdict v;
    if (const std::string dark = RbNoLightSentence(op); !dark.empty()) v.problems.push_back(dark);
    if (const BaseContainer* bc = op->GetDataInstance()) {
      const ProjectorSettings s = ReadSettings(*bc);
      CheckLens(*bc, s, db.get(), v.problems);
      const auto it = std::find_if(asked.begin(), asked.end(), [op](const RbAskedShift& a) { return a.projector == op; });
      if (it != asked.end() && !s.IsCustom()) CheckPicture(*bc, s, *it, v.problems);
      CheckShift(op, s, asked, v.problems);
      CheckSurface(doc, measure, op, v.problems);
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace cinema
