// Where each projector's picture lands. The picture is cut into cells of equal size and a
// ray from the lens through each cell's centre is followed through what it meets.
#include "report/report_picture_survey.h"

#include "lux/lux_measure.h"
#include "optics/projector_optics.h"
#include "projector/projector_services.h"
#include "ground/plugin_ids.h"

#include <algorithm>
#include <cmath>

namespace cinema {
namespace {

// The picture's grid: this many columns, and rows of cells as near square as the
// picture allows, at least kMinRows.
constexpr Int32 kColumns = 40;
constexpr Int32 kMinRows = 8;
// A ray is followed through this many objects, in at most this many steps, each started
// this far (cm) past the last hit.
constexpr int kPathDepth = 3;
constexpr int kPathPasses = 16;
constexpr double kPassStepCm = 0.01;
// A nearer object blocks the surface only when it stands clearly in front of it: this
// many cm, or this share of the distance to the surface, whichever is more.
constexpr double kGapCm = 5.0, kGapShare = 0.02;
// Run-off: each edge sampled this often from corner to corner, this far inside the
// picture (a share of its half size); a sample that misses is walked back in this many
// steps, and the surface's end found by this many halvings.
constexpr int kRunOffSamples = 7;
constexpr double kEdgeInset = 0.999;
constexpr int kRunOffSteps = 16;
constexpr int kBisections = 16;
// An edge ray this close to parallel with the surface's plane (cosine) never meets it.
constexpr double kGrazing = 0.02;
// Overruns below this (cm) are the edge of a surface met exactly.
constexpr double kOverrunCm = 1.0;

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
  static constexpr int kDepth = kPathDepth;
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
  for (int pass = 0; pass < kPathPasses && path.count < depth; ++pass) {
    const LuxSceneRayHit hit = measure.CastRay(doc, from, direction, false, self);
    if (!hit.hit || !hit.object) break;
    const BaseObject* surface = SurfaceOf(hit.object);
    if (surface && path.IndexOf(surface) < 0) {
      path.objects[path.count] = surface;
      path.points[path.count] = hit.point;
      path.distances[path.count] = maxon::Dot(hit.point - origin, direction);
      ++path.count;
    }
    from = hit.point + direction * kPassStepCm;
  }
  return path;
}

// Rays over the whole picture, in cells of equal size, and what the picture lands on.
class PictureSurvey {
public:
  PictureSurvey(BaseDocument* doc, LuxSceneMeasure& measure, const BaseObject* self, const ImagePlane& plane)
      : doc_(doc), measure_(measure), self_(self), plane_(plane) {
    cols_ = kColumns;
    rows_ = std::clamp(Int32(std::lround(kColumns * plane.halfH / std::max(plane.halfW, 1e-9))), kMinRows, kColumns);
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
std::vector<RbEdgeRunOff> RunOff(const PictureSurvey& survey, const ImagePlane& plane) {
  struct Side {
    RbPictureEdge edge;
    double nu, nv;  // outward normal in the beam's frame
  };
  // The beam runs along -Z, so the frame's X points to the left of someone facing the picture.
  constexpr Side kSides[] = {{RbPictureEdge::Left, 1, 0},
                             {RbPictureEdge::Right, -1, 0},
                             {RbPictureEdge::Top, 0, 1},
                             {RbPictureEdge::Bottom, 0, -1}};
  const double hw = plane.halfW * kEdgeInset, hh = plane.halfH * kEdgeInset;
  std::vector<RbEdgeRunOff> runs;
  for (const Side& side : kSides) {
    double worst = 0.0;
    bool worstInPlane = true;
    for (int i = 0; i < kRunOffSamples; ++i) {
      const double along = -1.0 + 2.0 * i / (kRunOffSamples - 1);
      const double u = side.nu != 0.0 ? side.nu * hw : along * hw;
      const double v = side.nv != 0.0 ? side.nv * hh : along * hh;
      if (survey.Landing(survey.Trace(u, v)) >= 0) continue;
      // The same row or column from the opposite edge; the last step out that lands.
      const double fu = side.nu != 0.0 ? -u : u, fv = side.nv != 0.0 ? -v : v;
      const auto at = [&](double t) { return std::pair<double, double>(fu + (u - fu) * t, fv + (v - fv) * t); };
      int last = -1;
      RayPath inside;
      for (int k = kRunOffSteps - 1; k >= 0 && last < 0; --k) {
        const auto [pu, pv] = at(double(k) / kRunOffSteps);
        inside = survey.Trace(pu, pv);
        if (survey.Landing(inside) >= 0) last = k;
      }
      if (last < 0) continue;
      double in = double(last) / kRunOffSteps, out = double(last + 1) / kRunOffSteps;
      for (int step = 0; step < kBisections; ++step) {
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
        const double t = facing < -kGrazing ? maxon::Dot(normal, end - plane.lens) / facing : -1.0;
        if (t > 0.0) overrun = (plane.lens + edge * t - end).GetLength();
      }
      const bool measuredInPlane = overrun >= 0.0;
      if (!measuredInPlane) overrun = (1.0 - in) * 2.0 * (side.nu != 0.0 ? hw : hh);
      if (overrun > worst) worst = overrun, worstInPlane = measuredInPlane;
    }
    if (worst >= kOverrunCm) runs.push_back({side.edge, worst, worstInPlane});
  }
  return runs;
}

}  // namespace

const char* RbEdgeName(RbPictureEdge edge) {
  switch (edge) {
    case RbPictureEdge::Left: return "left";
    case RbPictureEdge::Right: return "right";
    case RbPictureEdge::Top: return "top";
    case RbPictureEdge::Bottom: return "bottom";
  }
  return "";
}

const RbPictureSurvey* RbPictureSurveys::Of(const BaseObject* projector) const {
  for (const RbPictureSurvey& s : list)
    if (s.projector == projector) return &s;
  return nullptr;
}

RbPictureSurveys RbSurveyPictures(BaseDocument* doc, const std::vector<BaseObject*>& projectors) {
  RbPictureSurveys out;
  if (!doc) return out;
  LuxSceneMeasure measure;
  // Nothing changes the scene while it is surveyed: its meshes are gathered once.
  const LuxSceneMeasure::SceneHold hold(measure);
  for (BaseObject* op : projectors) {
    RbPictureSurvey s;
    s.projector = op;
    ProjectorConeData cone;
    if (op && ProjectorGetConeData(op, cone) && cone.imageWidth > 0.0 && cone.throwDistance > 0.0) {
      s.surveyed = true;
      const ImagePlane plane(cone);
      const PictureSurvey survey(doc, measure, op, plane);
      s.surface = survey.Surface();
      s.rays = survey.RayCount();
      if (s.surface) {
        s.landed = survey.Landed();
        s.elsewhere = survey.Elsewhere();
        for (const BaseObject* blocker : survey.Blockers()) {
          const auto [count, area] = survey.Shadow(blocker);
          s.blockers.push_back({blocker, count, area});
        }
        s.runOff = RunOff(survey, plane);
      }
    }
    out.list.push_back(std::move(s));
  }
  return out;
}

}  // namespace cinema
