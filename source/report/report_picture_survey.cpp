// Where each projector's picture lands. The picture is cut into cells of equal size and a
// ray from the lens through each cell's centre is followed through what it meets.
#include "report/report_picture_survey.h"

#include "lux/lux_measure.h"
#include "lux/lux_mesh_faces.h"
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
// Run-off: each edge sampled this often from corner to corner, its rays traced this far
// inside the picture (a share of its half size). Where an edge never meets the face's
// plane, the picture is walked back across in this many steps and the face's end found
// by this many halvings.
constexpr int kEdgeSamples = 33;
constexpr double kEdgeInset = 0.999;
constexpr int kRunOffSteps = 16;
constexpr int kBisections = 16;
// A ray this close to parallel with a plane (cosine) never meets it.
constexpr double kGrazing = 0.02;
// Overruns below this (cm) are the edge of a face met exactly.
constexpr double kOverrunCm = 1.0;
// An object lies on the surface when most of the picture it takes lands within this
// (cm) of the face's plane, on a side facing the same way within this (cosine of five
// degrees); a hit this near the plane lands in it.
constexpr double kOnSurfaceCm = 5.0;
constexpr double kSameFacing = 0.9962;
// The picture lands at its throw when it lands within this share of it along the lens's
// axis.
constexpr double kThrowMargin = 0.05;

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
  const BaseObject* meshes[kDepth] = {};  // the mesh met, and its polygon
  Int32 polygons[kDepth] = {};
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
      path.meshes[path.count] = hit.object;
      path.polygons[path.count] = hit.polygon;
      path.points[path.count] = hit.point;
      path.distances[path.count] = maxon::Dot(hit.point - origin, direction);
      ++path.count;
    }
    from = hit.point + direction * kPassStepCm;
  }
  return path;
}

// ---- the flat face the picture lands on ----

// The normal of the polygon a ray met, facing the way the ray came; zero where unknown.
Vector HitNormal(const BaseObject* mesh, Int32 polygon, const Vector& direction) {
  if (!mesh || mesh->GetType() != Opolygon) return Vector();
  Vector c[4];
  const int n = LuxPolygonCorners(*static_cast<const PolygonObject*>(mesh), mesh->GetMg(), polygon, c);
  if (n == 0) return Vector();
  const Vector normal = LuxPolygonNormal(c, n);
  return maxon::Dot(normal, direction) > 0.0 ? -normal : normal;
}

// The flat face of a surface the picture lands on: one face of a mesh, with its normal
// turned to the lens.
struct Face {
  const BaseObject* mesh = nullptr;
  const LuxMeshFace* flat = nullptr;
  Vector normal, origin;  // the plane: its normal facing the lens, and a point of it

  Face() = default;
  Face(const BaseObject* m, const LuxMeshFace& f, const Vector& lens) : mesh(m), flat(&f), normal(f.normal), origin(f.origin) {
    if (maxon::Dot(normal, lens - origin) < 0.0) normal = -normal;
  }
  bool Empty() const { return !flat; }
  // Along a ray from the lens, how far to the plane; -1 where the ray never meets it.
  double Reach(const Vector& lens, const Vector& direction) const {
    const double facing = maxon::Dot(normal, direction);
    if (!(facing < -kGrazing)) return -1.0;
    const double t = maxon::Dot(normal, origin - lens) / facing;
    return t > 0.0 ? t : -1.0;
  }
  // Whether a point of the plane lies on the face.
  bool Contains(const Vector& q) const { return flat && flat->Contains(q); }
  // How far a point of the plane lies beyond the face, across the nearest of the sides
  // that face the given way; 0 where it lies beyond none of them.
  double Beyond(const Vector& q, const Vector& way) const { return flat ? flat->Beyond(q, way) : 0.0; }
};

// Rays over the whole picture, in cells of equal size, and what the picture lands on.
class PictureSurvey {
public:
  PictureSurvey(BaseDocument* doc, LuxSceneMeasure& measure, LuxMeshFaceCache& faces, const BaseObject* self,
                const ImagePlane& plane)
      : doc_(doc), measure_(measure), faces_(faces), self_(self), plane_(plane) {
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
    FindFace();
    FindLying();
  }

  const BaseObject* Surface() const { return surface_; }
  const std::vector<const BaseObject*>& Blockers() const { return blockers_; }

  RayPath Trace(double u, double v, int depth = RayPath::kDepth) const {
    return TracePath(doc_, measure_, self_, plane_.lens, plane_.Direction(u, v), depth);
  }
  // Where a ray meets the surface, through a blocker in front of it; -1 where it does not.
  // An object lying on the surface is met as the surface.
  int Landing(const RayPath& p) const {
    if (!surface_ || p.count == 0) return -1;
    if (p.objects[0] == surface_ || IsLying(p.objects[0])) return 0;
    return IsBlocker(p.objects[0]) ? p.IndexOf(surface_) : -1;
  }
  const Face& SurfaceFace() const { return face_; }
  bool IsBlocker(const BaseObject* op) const {
    return std::find(blockers_.begin(), blockers_.end(), op) != blockers_.end();
  }
  const ImagePlane& Plane() const { return plane_; }
  // Each ray of the picture's grid, row by row from the top.
  const std::vector<RayPath>& Paths() const { return paths_; }
  Vector CellDirection(size_t index) const {
    return plane_.Direction(CellU(Int32(index % size_t(cols_))), CellV(Int32(index / size_t(cols_))));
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

private:
  size_t Index(Int32 i, Int32 j) const { return size_t(j) * size_t(cols_) + size_t(i); }
  double CellU(Int32 i) const { return (-1.0 + (2.0 * i + 1.0) / cols_) * plane_.halfW; }
  double CellV(Int32 j) const { return (1.0 - (2.0 * j + 1.0) / rows_) * plane_.halfH; }
  static double Sqr(double a) { return a * a; }

  bool IsLying(const BaseObject* op) const {
    return op && std::find(lying_.begin(), lying_.end(), op) != lying_.end();
  }

  // The face most of the picture that reaches the surface lands on.
  void FindFace() {
    std::vector<std::pair<std::pair<const BaseObject*, const LuxMeshFace*>, size_t>> faces;
    for (const RayPath& p : paths_) {
      const int k = Landing(p);
      if (k < 0 || p.objects[k] != surface_) continue;
      const LuxMeshFace* f = faces_.Of(p.meshes[k]).FaceOf(p.polygons[k]);
      if (!f) continue;
      const std::pair<const BaseObject*, const LuxMeshFace*> key{p.meshes[k], f};
      auto it = std::find_if(faces.begin(), faces.end(), [&](const auto& e) { return e.first == key; });
      if (it == faces.end()) it = faces.insert(faces.end(), {key, 0});
      ++it->second;
    }
    size_t best = 0;
    for (const auto& [f, n] : faces)
      if (n > best) best = n, face_ = Face(f.first, *f.second, plane_.lens);
  }

  // Objects that lie on the surface's face, as a banner hung on a wall: most of the
  // picture they take lands within a few cm of the face's plane, on a side that faces
  // the same way.
  void FindLying() {
    if (face_.Empty()) return;
    std::vector<std::pair<const BaseObject*, std::pair<size_t, size_t>>> counts;
    for (size_t i = 0; i < paths_.size(); ++i) {
      const RayPath& p = paths_[i];
      if (!p.First() || p.First() == surface_ || IsBlocker(p.First())) continue;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == p.First(); });
      if (it == counts.end()) {
        counts.push_back({p.First(), {0, 0}});
        it = counts.end() - 1;
      }
      ++it->second.first;
      const Vector n = FaceNormal(p.meshes[0], p.polygons[0], CellDirection(i));
      const double off = std::abs(maxon::Dot(face_.normal, p.points[0] - face_.origin));
      if (off <= kOnSurfaceCm && maxon::Dot(n, face_.normal) >= kSameFacing) ++it->second.second;
    }
    for (const auto& [op, n] : counts)
      if (2 * n.second > n.first) lying_.push_back(op);
  }
  // The normal of the flat face that holds the polygon a ray met, facing the way the ray
  // came: an uneven poster lies as flat as the wall it hangs on.
  Vector FaceNormal(const BaseObject* mesh, Int32 polygon, const Vector& direction) const {
    const LuxMeshFace* f = mesh ? faces_.Of(mesh).FaceOf(polygon) : nullptr;
    if (!f) return HitNormal(mesh, polygon, direction);
    return maxon::Dot(f->normal, direction) > 0.0 ? -f->normal : f->normal;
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
  LuxMeshFaceCache& faces_;  // every mesh's faces, found once for the whole survey
  const BaseObject* self_;
  const ImagePlane& plane_;
  Int32 cols_ = 0, rows_ = 0;
  std::vector<RayPath> paths_;
  const BaseObject* surface_ = nullptr;
  std::vector<const BaseObject*> blockers_;
  std::vector<const BaseObject*> lying_;  // on the surface, counted as part of it
  Face face_;
};

// ---- what the survey finds ----

// The beam's frame has its X to the left of someone facing the picture (the beam runs
// along -Z): each edge's outward direction in the picture, and its corners.
struct EdgeFrame {
  RbPictureEdge edge;
  double nu, nv;
};
constexpr EdgeFrame kEdges[] = {{RbPictureEdge::Left, 1, 0},
                                {RbPictureEdge::Right, -1, 0},
                                {RbPictureEdge::Top, 0, 1},
                                {RbPictureEdge::Bottom, 0, -1}};

// The point (u, v) of the picture's edge at `along` (-1 to 1) from one corner to the other.
std::pair<double, double> EdgePoint(const EdgeFrame& e, const ImagePlane& plane, double along) {
  const double hw = plane.halfW, hh = plane.halfH;
  return {e.nu != 0.0 ? e.nu * hw : along * hw, e.nv != 0.0 ? e.nv * hh : along * hh};
}

// The ray through a point of the picture's outline, followed a hair inside the picture so
// that an edge laid exactly along a face's end still meets the face.
RayPath TraceOutline(const PictureSurvey& survey, double u, double v) {
  return survey.Trace(u * kEdgeInset, v * kEdgeInset);
}

// Along the ray, the first thing met that does not stand in front of the surface; -1
// where nothing is.
double FirstMet(const PictureSurvey& survey, const RayPath& p) {
  for (int k = 0; k < p.count; ++k)
    if (!survey.IsBlocker(p.objects[k])) return p.distances[k];
  return -1.0;
}

// The picture's outline: each edge from corner to corner.
template <class Visit>
void ForOutline(const ImagePlane& plane, const Visit& visit) {
  for (const EdgeFrame& e : kEdges)
    for (int i = 0; i < kEdgeSamples; ++i) {
      const auto [u, v] = EdgePoint(e, plane, -1.0 + 2.0 * i / (kEdgeSamples - 1));
      visit(u, v);
    }
}

// Where most of the picture lands nearer or farther than its throw, along the lens's
// axis: what it lands on there, and the nearest and farthest it lands.
void FindOffThrow(const PictureSurvey& survey, RbPictureSurvey& out) {
  const ImagePlane& plane = survey.Plane();
  const double lo = plane.depth * (1.0 - kThrowMargin), hi = plane.depth * (1.0 + kThrowMargin);
  std::vector<const RayPath*> nearer, farther;
  for (const RayPath& p : survey.Paths()) {
    if (!p.First()) continue;
    const double along = maxon::Dot(p.points[0] - plane.lens, -plane.z);
    if (along < lo) nearer.push_back(&p);
    else if (along > hi) farther.push_back(&p);
  }
  const size_t all = survey.Paths().size();
  const std::vector<const RayPath*>& off = 2 * nearer.size() > all ? nearer : farther;
  if (2 * off.size() <= all) return;
  std::vector<std::pair<const BaseObject*, size_t>> met;
  for (const RayPath* p : off) {
    const auto it = std::find_if(met.begin(), met.end(), [&](const auto& e) { return e.first == p->First(); });
    if (it == met.end()) met.emplace_back(p->First(), 1);
    else ++it->second;
  }
  out.offThrow = std::max_element(met.begin(), met.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  // How far it lands on that object: over the grid and the picture's outline, where the
  // nearest and farthest points of a flat part lie.
  bool first = true;
  const auto take = [&](const RayPath& p) {
    if (p.First() != out.offThrow) return;
    const double along = maxon::Dot(p.points[0] - plane.lens, -plane.z);
    out.offThrowNearCm = first ? along : std::min(out.offThrowNearCm, along);
    out.offThrowFarCm = first ? along : std::max(out.offThrowFarCm, along);
    first = false;
  };
  for (const RayPath& p : survey.Paths()) take(p);
  // Along each edge, and at where the edge passes from that object onto another, found by
  // halving the step between the samples either side.
  for (const EdgeFrame& e : kEdges) {
    double before = -1.0;
    bool wasOn = false;
    for (int i = 0; i < kEdgeSamples; ++i) {
      const double along = -1.0 + 2.0 * i / (kEdgeSamples - 1);
      const auto [u, v] = EdgePoint(e, plane, along);
      const RayPath p = TraceOutline(survey, u, v);
      take(p);
      const bool on = p.First() == out.offThrow;
      if (i > 0 && on != wasOn) {
        double in = on ? along : before, away = on ? before : along;
        RayPath last = on ? p : RayPath();
        for (int step = 0; step < kBisections; ++step) {
          const double mid = 0.5 * (in + away);
          const auto [mu, mv] = EdgePoint(e, plane, mid);
          RayPath m = TraceOutline(survey, mu, mv);
          if (m.First() == out.offThrow) in = mid, last = m;
          else away = mid;
        }
        take(last);
      }
      before = along;
      wasOn = on;
    }
  }
}

// How far from square the picture meets the face, and the length of each of its edges
// there.
void FindKeystone(const PictureSurvey& survey, RbPictureSurvey& out) {
  const Face& face = survey.SurfaceFace();
  if (face.Empty()) return;
  const ImagePlane& plane = survey.Plane();
  out.squareDeg = std::acos(std::clamp(maxon::Dot(face.normal, plane.z), -1.0, 1.0)) * 180.0 / M_PI;
  // The corners: top left, top right, bottom right, bottom left (the frame's X points left).
  const double hw = plane.halfW, hh = plane.halfH;
  const std::pair<double, double> corners[4] = {{hw, hh}, {-hw, hh}, {-hw, -hh}, {hw, -hh}};
  // A corner counts where it meets the plane with nothing in front (the next wall across
  // a corner, say): its edges are never measured through another surface.
  Vector at[4];
  bool known[4] = {};
  for (int i = 0; i < 4; ++i) {
    const Vector d = plane.Direction(corners[i].first, corners[i].second);
    const double t = face.Reach(plane.lens, d);
    const double met = FirstMet(survey, TraceOutline(survey, corners[i].first, corners[i].second));
    known[i] = t > 0.0 && !(met >= 0.0 && met < t - kOnSurfaceCm);
    at[i] = plane.lens + d * t;
  }
  const auto edge = [&](RbPictureEdge e, int a, int b) {
    if (known[a] && known[b]) out.edgeCm[int(e)] = (at[b] - at[a]).GetLength();
  };
  edge(RbPictureEdge::Top, 0, 1);
  edge(RbPictureEdge::Right, 1, 2);
  edge(RbPictureEdge::Bottom, 2, 3);
  edge(RbPictureEdge::Left, 3, 0);
}

// Where the ray through a point of the picture's outline goes past the face: the point
// in the face's plane, when the ray meets nothing on its way there (blockers aside) and
// lands neither in the plane nor on the face. False where the picture lands in the plane,
// or on something in front of it (the next wall across a corner, say), or where the ray
// never meets the plane (then `never` is set when it meets nothing at all).
bool PastTheFace(const PictureSurvey& survey, double u, double v, Vector& q, bool& never) {
  const ImagePlane& plane = survey.Plane();
  const Face& face = survey.SurfaceFace();
  const Vector d = plane.Direction(u, v);
  const double met = FirstMet(survey, TraceOutline(survey, u, v));
  const double t = face.Reach(plane.lens, d);
  never = t < 0.0 && met < 0.0;
  if (t < 0.0 || (met >= 0.0 && met <= t + kOnSurfaceCm)) return false;
  q = plane.lens + d * t;
  return !face.Contains(q);
}

// How far the picture runs past the face at each edge: in the face's plane, from the
// face's side that faces the way the edge does to the farthest point of the picture
// beyond it. The part of the picture that lands on something in front of the plane (the
// next wall across a corner) is not run-off. An edge that never meets the plane is
// measured across the picture instead, from where its row or column leaves the face.
std::vector<RbEdgeRunOff> FindRunOff(const PictureSurvey& survey) {
  std::vector<RbEdgeRunOff> runs;
  const Face& face = survey.SurfaceFace();
  if (face.Empty()) return runs;
  const ImagePlane& plane = survey.Plane();
  // The picture's size in the plane along a direction, from where its edges meet it.
  std::vector<Vector> outline;
  ForOutline(plane, [&](double u, double v) {
    const Vector d = plane.Direction(u, v);
    const double t = face.Reach(plane.lens, d);
    if (t > 0.0) outline.push_back(plane.lens + d * t);
  });
  const auto extent = [&](const Vector& way) {
    double lo = 0.0, hi = 0.0;
    for (size_t i = 0; i < outline.size(); ++i) {
      const double x = maxon::Dot(way, outline[i]);
      lo = i ? std::min(lo, x) : x;
      hi = i ? std::max(hi, x) : x;
    }
    return hi - lo;
  };
  for (const EdgeFrame& e : kEdges) {
    // The edge's outward direction in the plane: from the picture's centre to the middle
    // of the edge there, or else the frame's own.
    const auto inPlane = [&](const Vector& w) {
      const Vector flat = w - face.normal * maxon::Dot(face.normal, w);
      const double l = flat.GetLength();
      return l > 1e-9 ? flat / l : Vector();
    };
    Vector way = inPlane(plane.x * e.nu + plane.y * e.nv);
    {
      const Vector dc = plane.Direction(0.0, 0.0);
      const auto [mu, mv] = EdgePoint(e, plane, 0.0);
      const Vector dm = plane.Direction(mu, mv);
      const double tc = face.Reach(plane.lens, dc), tm = face.Reach(plane.lens, dm);
      if (tc > 0.0 && tm > 0.0) {
        const Vector w = inPlane(dm * tm - dc * tc);
        if (w.GetLength() > 0.5) way = w;
      }
    }
    double worst = 0.0;
    bool never = false;
    double neverAlong = 0.0;
    for (int i = 0; i < kEdgeSamples; ++i) {
      const double along = -1.0 + 2.0 * i / (kEdgeSamples - 1);
      const auto [u, v] = EdgePoint(e, plane, along);
      Vector q;
      bool missed = false;
      if (PastTheFace(survey, u, v, q, missed)) worst = std::max(worst, face.Beyond(q, way));
      if (missed && !never) never = true, neverAlong = along;
    }
    if (never) {
      // Across the picture: the same row or column from the opposite edge, to where it
      // last lands in the face's plane.
      // Plain names, not a binding: the lambdas below capture them.
      const auto edge = EdgePoint(e, plane, neverAlong);
      const double u = edge.first, v = edge.second;
      const double fu = e.nu != 0.0 ? -u : u, fv = e.nv != 0.0 ? -v : v;
      const auto at = [&](double t) { return std::pair<double, double>(fu + (u - fu) * t, fv + (v - fv) * t); };
      const auto lands = [&](double t) {
        const auto [pu, pv] = at(t);
        Vector q;
        bool missed = false;
        return !PastTheFace(survey, pu, pv, q, missed) && !missed && face.Reach(plane.lens, plane.Direction(pu, pv)) > 0.0;
      };
      int last = -1;
      for (int k = kRunOffSteps - 1; k >= 0 && last < 0; --k)
        if (lands(double(k) / kRunOffSteps)) last = k;
      if (last < 0) continue;
      double in = double(last) / kRunOffSteps, out = double(last + 1) / kRunOffSteps;
      for (int step = 0; step < kBisections; ++step) {
        const double mid = 0.5 * (in + out);
        (lands(mid) ? in : out) = mid;
      }
      const double across = (1.0 - in) * 2.0 * (e.nu != 0.0 ? plane.halfW : plane.halfH);
      if (across >= kOverrunCm) runs.push_back({e.edge, across, false});
      continue;
    }
    worst = std::min(worst, extent(way));
    if (worst >= kOverrunCm) runs.push_back({e.edge, worst, true});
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
  // Nothing changes the scene while it is surveyed: its meshes are gathered once, and
  // each mesh's faces found once.
  const LuxSceneMeasure::SceneHold hold(measure);
  LuxMeshFaceCache faces;
  for (BaseObject* op : projectors) {
    RbPictureSurvey s;
    s.projector = op;
    ProjectorConeData cone;
    if (op && ProjectorGetConeData(op, cone) && cone.imageWidth > 0.0 && cone.throwDistance > 0.0) {
      s.surveyed = true;
      const ImagePlane plane(cone);
      const PictureSurvey survey(doc, measure, faces, op, plane);
      s.throwCm = plane.depth;
      s.surface = survey.Surface();
      for (size_t i = 0; i < survey.Paths().size(); ++i) {
        const RayPath& p = survey.Paths()[i];
        RbSurveyRay ray;
        ray.first = p.First();
        if (ray.first) {
          const Vector d = survey.CellDirection(i);
          ray.axialCm = maxon::Dot(p.points[0] - plane.lens, -plane.z);
          ray.cosine = -maxon::Dot(HitNormal(p.meshes[0], p.polygons[0], d), d);
        }
        s.rays.push_back(ray);
      }
      FindOffThrow(survey, s);
      if (s.surface) {
        s.landed = survey.Landed();
        s.elsewhere = survey.Elsewhere();
        for (const BaseObject* blocker : survey.Blockers()) {
          const auto [count, area] = survey.Shadow(blocker);
          s.blockers.push_back({blocker, count, area});
        }
        FindKeystone(survey, s);
        s.runOff = FindRunOff(survey);
      }
    }
    out.list.push_back(std::move(s));
  }
  return out;
}

void RbTakeShadowAreas(RbPictureSurveys& surveys, const std::vector<LuxSurfaceFigures>& surfaces) {
  for (RbPictureSurvey& s : surveys.list) {
    const auto f = std::find_if(surfaces.begin(), surfaces.end(),
                                [&](const LuxSurfaceFigures& l) { return s.surface && l.object == s.surface; });
    if (f == surfaces.end()) continue;
    for (RbBlockerShadow& b : s.blockers) b.areaM2 = f->ShadowArea(s.projector, b.blocker);
  }
}

}  // namespace cinema
