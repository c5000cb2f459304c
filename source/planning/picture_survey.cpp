// Where each projector's picture lands. The picture is cut into cells of equal size and a
// ray from the lens through each cell's centre is followed through what it meets.
#include "planning/picture_survey.h"

#include "lux/edge_cells.h"
#include "lux/light_path.h"
#include "lux/lux_measure.h"
#include "lux/lux_mesh_faces.h"
#include "lux/lux_survey.h"
#include "optics/projector_optics.h"
#include "projector/projector_services.h"
#include "ground/plain_math.h"
#include "ground/plane_fit.h"
#include "ground/plugin_ids.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace cinema::planning {
namespace {

// The picture's grid: this many columns, and rows of cells as near square as the
// picture allows, at least kMinRows.
constexpr Int32 kColumns = 40;
constexpr Int32 kMinRows = 8;
// A nearer object blocks the surface only when it stands clearly in front of it: this
// many cm, or this share of the distance to the surface, whichever is more. Two objects
// whose points either side of a seam lie within this many cm meet with no gap.
constexpr double kGapCm = 5.0, kGapShare = 0.02;
// Run-off: each edge sampled this often from corner to corner, its rays traced this far
// inside the picture (a share of its half size). Where an edge never meets the face's
// plane, the picture is walked back across in this many steps and the face's end found
// by this many halvings.
constexpr int kEdgeSamples = 33;
constexpr double kEdgeInset = 0.999;
constexpr int kRunOffSteps = 16;
constexpr int kBisections = 16;
// Past where a row or column leaves the surface, its next point this far out (a share of
// the way to the edge across the picture) tells which side of the face it crossed.
constexpr double kLeavesBy = 1e-3;
// A ray this close to parallel with a plane (cosine) never meets it.
constexpr double kGrazing = 0.02;
// Where the picture leaves a surface that the edge's ray meets this near edge-on there
// (cosine: 75 degrees from square), at a column's side say, that plane tells nothing of how
// far the picture runs past: measured across the picture instead.
constexpr double kEdgeOn = 0.26;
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
// A surface whose halves under the picture turn more than this (degrees) from each other
// curves across it; where the halves agree, the picture meets it as one plane however
// uneven its mesh.
constexpr double kCurveDeg = 3.0;
const double kCurveCos = std::cos(Radians(kCurveDeg));
// An edge lies on one flat part of a turning surface where the polygons the picture meets
// there face one way (cosine of half a degree) for at least this share of its lines in
// (one over it); else the surface curves at the edge.
constexpr double kSameNormal = 0.99996;
// Where the picture lies this close (cm) to the plane of the face it lands on, it lies in it.
constexpr double kExactCm = 0.1;
constexpr Int32 kFlatBand = 8;

// Polygons that meet turned less than this (degrees) from each other are facets of one
// smooth surface (a column, a rounded corner); a sharper turn is a crease.
constexpr double kCreaseDeg = 30.0;
// The angle at an edge is read along this share of the picture's width about the edge's
// middle, by this many rays: a scan's noise averages out, a facet's turn does not count.
constexpr double kEdgePatch = 0.15;
constexpr int kEdgePatchRays = 16;
// Where the polygons the picture lands on face one way and the points it lands at lie
// along a plane more than this (degrees) from it, the picture meets it in steps (stairs,
// a stepped rake): each step as its polygons face, not as the slope of the whole.
constexpr double kStepDeg = 10.0;
// Points spread at least this far across the picture both ways (a share of its half width
// and height) lie along a plane however steep against how their polygons face.
constexpr double kStepSpread = 1.0;
// A picture whose up points down more steeply than this (the cosine of its angle with
// the room's up) hangs upside down; one cast steeply up at a ceiling or a dome and turned
// half round reads its top away from the audience, as the room sees it.
constexpr double kUpsideDown = -0.5;
// Another object of the surface facing another way (the wall across a corner) is said with
// its own angle where it takes at least this share of the picture.
constexpr double kOwnAngleShare = 0.15;
// A point lies well off a plane fitted to a scan where it lies farther than this many
// times the median point's distance from it (and farther than kOnSurfaceCm); the plane is
// fitted again without such points at most this many times.
constexpr double kOffPlaneMedians = 2.0;
constexpr int kTrimPasses = 6;

// A plane fitted to the points a picture meets is trusted where its normal lies within
// this (degrees) of the mean of the polygons' normals there: a strip of a curve (the top
// half of a picture across a column) can spread least across its own height.
constexpr double kFitTrustDeg = 30.0;

// Where between `in` (where `inside` holds) and `out` (where it does not) it stops
// holding, found by kBisections halvings: the last point found inside.
template <class Inside>
double Bisect(double in, double out, const Inside& inside) {
  for (int step = 0; step < kBisections; ++step) {
    const double mid = 0.5 * (in + out);
    (inside(mid) ? in : out) = mid;
  }
  return in;
}

// ---- the flat face the picture lands on ----

// The flat face of a surface the picture lands on: one face of a mesh, with its normal
// turned to the lens.
struct Face {
  const BaseObject* mesh = nullptr;
  const LuxMeshFace* flat = nullptr;
  Vector normal, origin;  // the plane: its normal facing the lens, and a point of it

  Face() = default;
  Face(const BaseObject* m, const LuxMeshFace& f, const Vector& lens)
      : mesh(m), flat(&f), normal(Facing(f.normal, lens - f.origin)), origin(f.origin) {}
  bool Empty() const { return !flat; }
  // Along a ray from the lens, how far to the plane; none where the ray never meets it.
  std::optional<double> Reach(const Vector& lens, const Vector& direction) const {
    return RayMeetsPlane(lens, direction, normal, origin, kGrazing);
  }
  // Whether a point of the plane lies on the face.
  bool Contains(const Vector& q) const { return flat && flat->Contains(q); }
  // How far a point of the plane lies beyond the face, across the nearest of the sides
  // that face the given way; 0 where it lies beyond none of them.
  double Beyond(const Vector& q, const Vector& way) const { return flat ? flat->Beyond(q, way) : 0.0; }
};

// ---- the smooth surface a faceted curve stands for ----

// The normal of a mesh at a point of one of its polygons as the smooth surface its facets
// stand for has it: at each corner the mean of the polygons meeting there that turn less
// than a crease from this one, blended across the polygon. A facet's own normal is off
// the curve's by up to half its turn, at an edge of the picture that is most of the error.
class SmoothNormals {
public:
  // Facing as `facing` does; none where the mesh or polygon is unknown.
  std::optional<Vector> At(const BaseObject* op, Int32 polygon, const Vector& point, const Vector& facing) {
    if (!op || op->GetType() != Opolygon) return std::nullopt;
    const auto& mesh = *static_cast<const PolygonObject*>(op);
    const Facets& f = Of(op, mesh);
    if (polygon < 0 || size_t(polygon) >= f.normal.size() || !(f.normal[size_t(polygon)].GetLength() > 0.5)) return std::nullopt;
    Vector c[4];
    const int n = LuxPolygonCorners(mesh, op->GetMg(), polygon, c);
    if (n == 0) return std::nullopt;
    const CPolygon& q = mesh.GetPolygonR()[polygon];
    const Int32 ids[4] = {q.a, q.b, q.c, q.d};
    const Vector own = f.normal[size_t(polygon)];
    Vector at[4];
    for (int k = 0; k < n; ++k) {
      for (const Int32 other : f.around[size_t(ids[k])]) {
        const Vector m = Facing(f.normal[size_t(other)], own);  // however its corners are listed
        if (DegreesBetween(m, own) < kCreaseDeg) at[k] += m;
      }
      if (!(at[k].GetLength() > 1e-9)) at[k] = own;
    }
    // Blended over the triangle of the polygon's fan that holds the point best.
    Vector blend = own;
    double best = -HUGE_VAL;
    for (int k = 1; k + 1 < n; ++k) {
      const Vector e1 = c[k] - c[0], e2 = c[k + 1] - c[0], d = point - c[0];
      const double d11 = maxon::Dot(e1, e1), d12 = maxon::Dot(e1, e2), d22 = maxon::Dot(e2, e2);
      const double det = d11 * d22 - d12 * d12;
      if (!(std::abs(det) > 1e-12)) continue;
      const double b1 = (d22 * maxon::Dot(d, e1) - d12 * maxon::Dot(d, e2)) / det;
      const double b2 = (d11 * maxon::Dot(d, e2) - d12 * maxon::Dot(d, e1)) / det;
      const double b0 = 1.0 - b1 - b2, least = std::min({b0, b1, b2});
      if (least > best) best = least, blend = at[0] * b0 + at[k] * b1 + at[k + 1] * b2;
    }
    const double l = blend.GetLength();
    if (!(l > 1e-9)) return std::nullopt;
    blend = blend / l;
    return Facing(blend, facing);
  }

private:
  struct Facets {
    std::vector<Vector> normal;              // by polygon, by its winding
    std::vector<std::vector<Int32>> around;  // by point, the polygons with a corner there
  };
  const Facets& Of(const BaseObject* op, const PolygonObject& mesh) {
    auto [it, added] = meshes_.try_emplace(op);
    if (!added) return it->second;
    Facets& f = it->second;
    const Int32 count = mesh.GetPolygonCount();
    f.normal.resize(size_t(std::max(count, Int32(0))));
    f.around.resize(size_t(std::max(mesh.GetPointCount(), Int32(0))));
    const CPolygon* polygons = mesh.GetPolygonR();
    for (Int32 i = 0; i < count; ++i) {
      Vector c[4];
      const int n = LuxPolygonCorners(mesh, op->GetMg(), i, c);
      if (n == 0) continue;
      f.normal[size_t(i)] = LuxPolygonNormal(c, n);
      const Int32 ids[4] = {polygons[i].a, polygons[i].b, polygons[i].c, polygons[i].d};
      for (int k = 0; k < n; ++k) f.around[size_t(ids[k])].push_back(i);
    }
    return f;
  }
  std::map<const BaseObject*, Facets> meshes_;
};

// ---- the rays of the picture ----

// What is counted by key (an object the picture meets, a face), one entry per key in the
// order the keys were first met.
template <class Key, class Value>
class Tally {
public:
  // The key's entry, added empty the first time.
  Value& operator[](const Key& key) {
    for (auto& e : entries_)
      if (e.first == key) return e.second;
    return entries_.emplace_back(key, Value{}).second;
  }
  // Null where the key was never counted.
  const Value* Find(const Key& key) const {
    for (const auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  const std::vector<std::pair<Key, Value>>& Entries() const { return entries_; }

private:
  std::vector<std::pair<Key, Value>> entries_;
};

// Rays over the whole picture, in cells of equal size; what the picture lands on; and the
// share of the picture each object takes, sampled finer where an edge between two objects
// crosses a cell.
class PictureRays {
public:
  // The survey's steps, in order.
  PictureRays(BaseDocument* doc, LuxSceneMeasure& measure, LuxMeshFaceCache& faces, const BaseObject* self,
                const ImagePlane& plane)
      : doc_(doc), measure_(measure), faces_(faces), self_(self), plane_(plane) {
    TraceGrid();
    TraceRim();
    Decide();
    FindFace();
    FindLying();
    JoinShape();
    FitShape();
    SampleFiner();
    FindSmallBlockers();
    MeasureShares();
  }

  // The object of the surface most of the picture lands on, and every object of it.
  const BaseObject* Surface() const { return surface_; }
  bool IsSurface(const BaseObject* op) const {
    return op && std::find(surfaces_.begin(), surfaces_.end(), op) != surfaces_.end();
  }
  const std::vector<const BaseObject*>& Blockers() const { return blockers_; }

  RayPath Trace(double u, double v) const {
    return TracePath(doc_, measure_, self_, plane_.lens, plane_.Direction(u, v));
  }
  // Where a ray meets the surface, through a blocker in front of it; null where it does
  // not. An object lying on the surface is met as the surface.
  const RayHit* Landing(const RayPath& p) const {
    if (!surface_ || p.count == 0) return nullptr;
    if (IsSurface(p.First()) || IsLying(p.First())) return &p.hits[0];
    return IsBlocker(p.First()) ? SurfaceBehind(p) : nullptr;
  }
  // Where a ray lands on the surface itself, through what stands in front or lies on it;
  // null where it does not.
  const RayHit* OnSurface(const RayPath& p) const {
    const RayHit* h = Landing(p);
    return h && IsLying(h->object) ? p.Find(surface_) : h;
  }
  // Whether a ray lands on the part of the surface its angles are measured on: not the
  // next wall across a corner.
  bool LandsInShape(const RayPath& p) const {
    const RayHit* h = OnSurface(p);
    return h && InShape(*h);
  }
  const Face& SurfaceFace() const { return face_; }
  // The flat face of a mesh that holds the polygon a hit met; null where none does.
  const LuxMeshFace* FaceOf(const RayHit& h) const { return h.mesh ? faces_.Of(h.mesh).FaceOf(h.polygon) : nullptr; }
  // The shape of the surface where the picture lies: the plane fitted to all of it (the
  // face's own where too little of it lands to fit one), and how far from square it meets
  // the picture at each edge: that of the flat part at the edge, or on a curve carried on
  // from the half and the quarter of the picture at that edge.
  struct Shape {
    Vector normal, origin;
    Vector faceNormal, faceOrigin;  // the face most of it lands on, where it lies on it
    bool oneFace = true;            // all of the picture on the surface lands on that face
    bool turns[2] = {};   // across the picture's width, across its height
    // How far from square at each edge; NaN where the edge's middle lands on none of it.
    double edgeDeg[4] = {};
    // Flat at the picture's scale in steps (stairs): the way its steps face.
    bool steps = false;
    Vector stepNormal;
  };
  const Shape& SurfaceShape() const { return shape_; }
  // Each other object of the surface that faces another way (the wall across a corner)
  // and how far from square the picture meets it where it lands on it, in the order met.
  // A sliver of the picture in a corner of it is no surface of its own angle; one where an
  // edge's middle lands gives that edge its angle.
  std::vector<std::pair<const BaseObject*, double>> OtherFacings() const {
    Tally<const BaseObject*, Vector> facing;
    for (const RayPath& p : paths_)
      if (const RayHit* h = OnSurface(p); h && !InShape(*h))
        if (const std::optional<Vector> n = FaceNormal(*h)) facing[h->object] += *n;
    Tally<const BaseObject*, double> shares;
    for (const auto& [op, span] : parts_.Entries()) shares[op] = span.share;
    for (const auto& [nu, nv] : {std::pair(1.0, 0.0), {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}}) {
      const RayPath p = Trace(nu * plane_.halfW * kEdgeInset, nv * plane_.halfH * kEdgeInset);
      if (const RayHit* h = OnSurface(p); h && !InShape(*h)) {
        shares[h->object] = std::max(shares[h->object], kOwnAngleShare);
        // A strip along the edge may lie between the grid's rays.
        if (const std::optional<Vector> n = FaceNormal(*h)) facing[h->object] += *n;
      }
    }
    std::vector<std::pair<const BaseObject*, double>> out;
    for (const auto& [op, sum] : facing.Entries())
      if (sum.GetLength() > 1e-9 && shares[op] >= kOwnAngleShare) {
        const Vector n = sum / sum.GetLength();
        out.emplace_back(op, DegreesBetween(n, Facing(plane_.z, n)));
      }
    return out;
  }
  // The face the picture lands on most, in the plane where the picture lies on it.
  Face SurfacePlane() const {
    Face f = face_;
    f.normal = shape_.faceNormal;
    f.origin = shape_.faceOrigin;
    return f;
  }
  bool IsBlocker(const BaseObject* op) const {
    return std::find(blockers_.begin(), blockers_.end(), op) != blockers_.end();
  }
  const ImagePlane& Plane() const { return plane_; }
  // Each ray of the picture's grid, row by row from the top.
  const std::vector<RayPath>& Paths() const { return paths_; }

  // The picture's one account, each part of it counted once and together the whole:
  // what reaches the surface in no blocker's shadow; the rest that no blocker catches by
  // what it lands on first (null: nothing), the most first; and all a blocker catches,
  // with the area (m2) of the surface in its shadow.
  std::vector<Part> Surfaces() const { return Parts(true); }
  std::vector<Part> Elsewhere() const { return Parts(false); }
  BlockerShadow Shadow(const BaseObject* blocker) const {
    const Shadowed* s = shadows_.Find(blocker);
    if (!s) return BlockerShadow{blocker, 0.0, 0.0};
    BlockerShadow out{blocker, s->share, s->areaCm2 * 1e-4};
    double most = 0.0;
    for (const auto& [op, share] : s->on.Entries())
      if (share > most) most = share, out.on = op;
    return out;
  }
  // The objects the picture lands on (blockers aside) nearer than its throw, or farther,
  // where that is most of the picture, with the nearest and farthest their samples land;
  // the most first.
  // Over a surface of several objects some at the throw (a corner, flats staggered),
  // each object is said with its own share and distances instead.
  std::vector<OffThrow> OffThrowParts() const {
    if (atThrow_ && std::count_if(banded_.begin(), banded_.end(), [&](const BaseObject* op) { return IsSurface(op); }) > 1)
      return {};
    for (const Tally<const BaseObject*, Span>* side : {&nearer_, &farther_}) {
      double total = 0.0;
      for (const auto& [op, span] : side->Entries()) total += span.share;
      if (!(2.0 * total > 1.0)) continue;
      // Each object with all of the picture it takes and the nearest and farthest it lands
      // on it, at its throw too: the shares add up however the objects stand (the wall
      // across a corner reaches back to the throw).
      std::vector<OffThrow> out;
      for (const auto& [op, span] : side->Entries()) {
        const Span& all = *landing_.Find(op);
        out.push_back({op, all.share, all.nearCm, all.farCm, span.share});
      }
      std::stable_sort(out.begin(), out.end(), [](const OffThrow& a, const OffThrow& b) { return a.share > b.share; });
      return out;
    }
    return {};
  }

private:
  struct Shadowed {
    double share = 0.0, areaCm2 = 0.0;
    Tally<const BaseObject*, double> on;  // the share of it on each object of the surface
  };
  // A share of the picture and the nearest and farthest it lands along the lens's axis.
  struct Span {
    double share = 0.0;
    double nearCm = HUGE_VAL, farCm = -HUGE_VAL;
    double off = 0.0;  // the share of it that lands off the throw
    void Add(double s, double along) {
      share += s;
      nearCm = std::min(nearCm, along);
      farCm = std::max(farCm, along);
    }
  };
  // A ray of the picture, its direction, and the share of the picture it stands for.
  struct Sample {
    RayPath path;
    Vector direction;
    double share = 0.0;
  };

  size_t Index(Int32 i, Int32 j) const { return size_t(j) * size_t(cols_) + size_t(i); }
  double CellU(Int32 i) const { return (-1.0 + (2.0 * i + 1.0) / cols_) * plane_.halfW; }
  double CellV(Int32 j) const { return (1.0 - (2.0 * j + 1.0) / rows_) * plane_.halfH; }

  bool IsLying(const BaseObject* op) const {
    return op && std::find(lying_.begin(), lying_.end(), op) != lying_.end();
  }

  // A ray through each cell's centre, followed through what it meets.
  void TraceGrid() {
    cols_ = kColumns;
    rows_ = std::clamp(Int32(std::lround(kColumns * plane_.halfH / std::max(plane_.halfW, 1e-9))), kMinRows, kColumns);
    paths_.reserve(size_t(cols_) * size_t(rows_));
    for (Int32 j = 0; j < rows_; ++j)
      for (Int32 i = 0; i < cols_; ++i) paths_.push_back(Trace(CellU(i), CellV(j)));
  }

  // Whether the ray goes on past what it meets first to meet t well behind it.
  static bool MeetsBehind(const RayPath& p, const BaseObject* t) {
    const RayHit* h = p.Find(t);
    return h && h != &p.hits[0] && Behind(p, *h);
  }
  static bool Behind(const RayPath& p, const RayHit& h) {
    return h.distance - p.hits[0].distance > std::max(kGapCm, kGapShare * h.distance);
  }
  // Whether the ray goes on past what it meets first to meet the surface well behind it.
  bool MeetsSurfaceBehind(const RayPath& p) const {
    for (int k = 1; k < p.count; ++k)
      if (IsSurface(p.hits[size_t(k)].object)) return Behind(p, p.hits[size_t(k)]);
    return false;
  }
  // Where a ray that meets something first goes on to the surface; null where it does not.
  const RayHit* SurfaceBehind(const RayPath& p) const {
    for (int k = 1; k < p.count; ++k)
      if (IsSurface(p.hits[size_t(k)].object)) return &p.hits[size_t(k)];
    return nullptr;
  }
  // Whether b stands in front of t (of the surface, for null): most rays that meet b
  // first go on to meet it well behind.
  bool Blocks(const BaseObject* b, const BaseObject* t) const {
    size_t first = 0, reach = 0;
    for (const RayPath& p : paths_) {
      if (p.First() != b) continue;
      ++first;
      reach += (t ? MeetsBehind(p, t) : MeetsSurfaceBehind(p)) ? 1 : 0;
    }
    return 2 * reach > first;
  }
  // Whether a hangs before b as a screen before the wall behind it: most rays that meet a
  // first go on to meet b more than a few cm behind, and a takes more of the picture.
  bool HangsBefore(const BaseObject* a, const BaseObject* b) const {
    size_t first = 0, behind = 0, onB = 0;
    for (const RayPath& p : paths_) {
      onB += p.First() == b ? 1 : 0;
      if (p.First() != a) continue;
      ++first;
      const RayHit* h = p.Find(b);
      behind += h && h->distance - p.hits[0].distance > kOnSurfaceCm ? 1 : 0;
    }
    return 2 * behind > first && first > onB;
  }
  // How far along the lens's axis a point lies.
  double Along(const Vector& point) const { return maxon::Dot(point - plane_.lens, -plane_.z); }
  bool AtThrow(double along) const { return InBand(along, plane_.depth); }
  static bool InBand(double along, double at) {
    return along >= at * (1.0 - kThrowMargin) && along <= at * (1.0 + kThrowMargin);
  }

  // A ray of the picture where it passes through (u, v).
  struct Spot {
    double u = 0.0, v = 0.0;
    const RayPath* path = nullptr;
  };
  // Whether what two neighbouring rays meet (`hitOf` a ray's path, null for none) meet
  // each other with no gap between them, where the picture passes from one to the other
  // (a room's corner, a flat's foot on the floor): the points either side of that seam,
  // found by halving, lie together.
  template <class HitOf>
  bool Adjoin(const Spot& s0, const Spot& s1, const HitOf& hitOf) const {
    const RayHit* a = hitOf(*s0.path);
    const RayHit* b = hitOf(*s1.path);
    if (!a || !b) return false;
    RayHit in = *a;
    std::optional<RayHit> out = *b;
    Bisect(0.0, 1.0, [&](double t) {
      const RayPath p = Trace(s0.u + (s1.u - s0.u) * t, s0.v + (s1.v - s0.v) * t);
      const RayHit* h = hitOf(p);
      if (h && h->object == a->object) return in = *h, true;
      out = h ? std::optional<RayHit>(*h) : std::nullopt;
      return false;
    });
    return out && out->object == b->object && (in.point - out->point).GetLength() <= kGapCm;
  }
  // Each pair of the grid's cells that share a side, once; and each cell on the picture's
  // border with the ray through the middle of its outer side, which stands in for a
  // neighbour beyond it (a strip of the floor along the bottom edge, thinner than a cell).
  template <class Visit>
  void ForNeighbours(const Visit& visit) const {
    const auto cell = [&](Int32 i, Int32 j) { return Spot{CellU(i), CellV(j), &paths_[Index(i, j)]}; };
    for (Int32 j = 0; j < rows_; ++j)
      for (Int32 i = 0; i < cols_; ++i) {
        if (i + 1 < cols_) visit(cell(i, j), cell(i + 1, j));
        if (j + 1 < rows_) visit(cell(i, j), cell(i, j + 1));
      }
    for (const Rim& r : rim_) visit(cell(r.i, r.j), Spot{r.u, r.v, &r.path});
  }
  // The rays through the middles of the border cells' outer sides, just inside the
  // picture's edge.
  void TraceRim() {
    const auto add = [&](Int32 i, Int32 j, double u, double v) { rim_.push_back({i, j, u, v, Trace(u, v)}); };
    for (Int32 i = 0; i < cols_; ++i) {
      add(i, 0, CellU(i), plane_.halfH * kEdgeInset);
      add(i, rows_ - 1, CellU(i), -plane_.halfH * kEdgeInset);
    }
    for (Int32 j = 0; j < rows_; ++j) {
      add(0, j, -plane_.halfW * kEdgeInset, CellV(j));
      add(cols_ - 1, j, plane_.halfW * kEdgeInset, CellV(j));
    }
  }

  // Grows `members` across the picture: where `hitOf` puts one of two neighbouring rays on
  // a member and the other on an object `may` take in (given the hits inside and outside),
  // and the two meet with no gap, that object joins; until none does.
  template <class HitOf, class May>
  void Grow(std::vector<const BaseObject*>& members, const HitOf& hitOf, const May& may) const {
    const auto member = [&](const BaseObject* op) { return std::find(members.begin(), members.end(), op) != members.end(); };
    std::set<std::pair<const RayPath*, const RayPath*>> apart;  // neighbours found not to meet
    for (bool grew = !members.empty(); grew;) {
      grew = false;
      ForNeighbours([&](const Spot& s0, const Spot& s1) {
        const RayHit* h0 = hitOf(*s0.path);
        const RayHit* h1 = hitOf(*s1.path);
        if (!h0 || !h1 || member(h0->object) == member(h1->object)) return;
        const bool firstIn = member(h0->object);
        if (!may(firstIn ? *h0 : *h1, firstIn ? *h1 : *h0) || apart.count({s0.path, s1.path})) return;
        if (!Adjoin(s0, s1, hitOf)) {
          apart.insert({s0.path, s1.path});
          return;
        }
        members.push_back(firstIn ? h1->object : h0->object);
        grew = true;
      });
    }
  }

  // The surface is every object the picture lands on at or near its throw, or where
  // nothing lies there, in the band nearest to it that an object standing before nothing
  // else reaches (a dome's panels, all short of the throw); those that stand well before
  // another of them aside (they stand in its beam). The one of them most of the picture
  // lands on, counting what stands in front of it, is where its angles are measured. What
  // stands well before the surface, the surface behind it, stands in the beam; the rest
  // lands elsewhere, nearer or beyond.
  void Decide() {
    std::vector<const BaseObject*> met;
    const auto meet = [&](const RayPath& p) {
      if (p.First() && std::find(met.begin(), met.end(), p.First()) == met.end()) met.push_back(p.First());
    };
    for (const RayPath& p : paths_) meet(p);
    for (const Rim& r : rim_) meet(r.path);
    const auto score = [&](const BaseObject* c) {
      size_t n = size_t(std::count_if(paths_.begin(), paths_.end(), [c](const RayPath& p) { return p.First() == c; }));
      for (const BaseObject* b : met)
        if (b != c && Blocks(b, c))
          for (const RayPath& p : paths_) n += p.First() == b && p.Find(c) ? 1 : 0;
      return n;
    };
    // A machine is never a projection surface, wherever it stands.
    std::vector<const BaseObject*> placed;
    std::copy_if(met.begin(), met.end(), std::back_inserter(placed),
                 [](const BaseObject* o) { return o->GetType() != ID_PROJECTOR_GENERATOR; });
    const auto standsBefore = [&](const BaseObject* o) {
      return std::any_of(met.begin(), met.end(), [&](const BaseObject* t) { return t != o && Blocks(o, t); });
    };
    const auto reaches = [&](const BaseObject* o, double at) {
      return std::any_of(paths_.begin(), paths_.end(), [&](const RayPath& p) {
        return p.First() == o && InBand(Along(p.hits[0].point), at);
      });
    };
    double band = plane_.depth;
    atThrow_ = std::any_of(placed.begin(), placed.end(), [&](const BaseObject* o) { return reaches(o, band); });
    if (!atThrow_) {
      double gap = HUGE_VAL;
      for (const BaseObject* o : placed) {
        if (standsBefore(o)) continue;
        double nearCm = HUGE_VAL, farCm = -HUGE_VAL;
        for (const RayPath& p : paths_)
          if (p.First() == o) nearCm = std::min(nearCm, Along(p.hits[0].point)), farCm = std::max(farCm, Along(p.hits[0].point));
        if (!(nearCm <= farCm)) continue;
        const double edge = farCm < plane_.depth ? farCm : nearCm;
        const double g = edge < plane_.depth ? plane_.depth / std::max(edge, 1e-9) : edge / plane_.depth;
        if (g < gap) gap = g, band = edge;
      }
    }
    std::vector<const BaseObject*> inBand;
    for (const BaseObject* o : placed)
      if (reaches(o, band)) inBand.push_back(o);
    for (const BaseObject* o : inBand)
      if (std::none_of(inBand.begin(), inBand.end(), [&](const BaseObject* t) { return t != o && Blocks(o, t); }))
        surfaces_.push_back(o);
    // A screen hung a little before a wall takes the picture; the wall going on behind it
    // takes what spills past the screen's edges, which lands beyond, not on a second
    // surface. Flats side by side, staggered or not, stand beside each other, not before.
    std::vector<const BaseObject*> backdrops;
    for (const BaseObject* b : surfaces_)
      if (std::any_of(surfaces_.begin(), surfaces_.end(), [&](const BaseObject* a) { return a != b && HangsBefore(a, b); }))
        backdrops.push_back(b);
    std::erase_if(surfaces_, [&](const BaseObject* b) {
      return std::find(backdrops.begin(), backdrops.end(), b) != backdrops.end();
    });
    // An object that meets the surface across the picture with no gap between them (the
    // other wall of a room's corner) is part of it, however far from the throw; not what
    // stands before another object, nor a wall a screen hangs before.
    std::vector<const BaseObject*> joins;
    for (const BaseObject* o : placed)
      if (!IsSurface(o) && std::find(backdrops.begin(), backdrops.end(), o) == backdrops.end() && !standsBefore(o))
        joins.push_back(o);
    banded_ = surfaces_;
    Grow(
        surfaces_, [](const RayPath& p) { return p.count > 0 ? &p.hits[0] : nullptr; },
        [&](const RayHit&, const RayHit& out) { return std::find(joins.begin(), joins.end(), out.object) != joins.end(); });
    atThrow_ = atThrow_ && !surfaces_.empty();
    size_t best = 0;
    for (const BaseObject* c : surfaces_)
      if (const size_t n = score(c); n > best || !surface_) best = n, surface_ = c;
    for (const BaseObject* b : met)
      if (!IsSurface(b) && Blocks(b, nullptr)) blockers_.push_back(b);
  }

  // The face most of the picture that reaches the surface lands on.
  void FindFace() {
    Tally<std::pair<const BaseObject*, const LuxMeshFace*>, size_t> faces;
    for (const RayPath& p : paths_) {
      const RayHit* h = Landing(p);
      if (!h || h->object != surface_) continue;
      if (const LuxMeshFace* f = faces_.Of(h->mesh).FaceOf(h->polygon)) ++faces[{h->mesh, f}];
    }
    size_t best = 0;
    for (const auto& [f, n] : faces.Entries())
      if (n > best) best = n, face_ = Face(f.first, *f.second, plane_.lens);
  }

  // Objects that lie on the surface's face, as a banner hung on a wall: most of the
  // picture they take lands within a few cm of the face's plane, on a side that faces
  // the same way, with the surface behind.
  void FindLying() {
    if (face_.Empty()) return;
    // Rays each object takes first, and of them those that lie on the face.
    Tally<const BaseObject*, std::pair<size_t, size_t>> counts;
    for (const RayPath& p : paths_) {
      if (!p.First() || p.First() == surface_ || IsBlocker(p.First())) continue;
      std::pair<size_t, size_t>& count = counts[p.First()];
      ++count.first;
      const RayHit& h = p.hits[0];
      const double off = maxon::Dot(face_.normal, h.point - face_.origin);
      // The surface goes on behind it: a board beside the surface in its plane is an
      // object of its own, however near that plane it stands.
      const bool backed = p.Find(surface_) || face_.Contains(h.point - face_.normal * off);
      const std::optional<Vector> facing = FaceNormal(h);
      if (std::abs(off) <= kOnSurfaceCm && backed && facing && maxon::Dot(*facing, face_.normal) >= kSameFacing)
        ++count.second;
    }
    for (const auto& [op, n] : counts.Entries())
      if (2 * n.second > n.first) lying_.push_back(op);
    // What lies on the surface's face is the surface, not an object of its own.
    std::erase_if(surfaces_, [&](const BaseObject* op) { return IsLying(op); });
  }
  // The normal of the flat face that holds the polygon a ray met, facing the way the ray
  // came: an uneven poster lies as flat as the wall it hangs on.
  std::optional<Vector> FaceNormal(const RayHit& h) const {
    const LuxMeshFace* f = h.mesh ? faces_.Of(h.mesh).FaceOf(h.polygon) : nullptr;
    if (!f) return h.normal;
    return h.normal ? Facing(f->normal, *h.normal) : f->normal;
  }

  // The objects of the surface that carry its shape on from the one most of the picture
  // lands on, with no gap and no crease between them (a dome's panels, a curve built of
  // boards): one surface turning across the picture. One met across a crease (the wall
  // across a corner) has an angle of its own.
  void JoinShape() {
    if (!surface_) return;
    joined_ = {surface_};
    Grow(
        joined_, [&](const RayPath& p) { return OnSurface(p); },
        [&](const RayHit& in, const RayHit& out) {
          const std::optional<Vector> a = FaceNormal(in), b = FaceNormal(out);
          return a && b && DegreesBetween(*a, *b) <= kCreaseDeg;
        });
  }

  // Whether a hit on the surface lies in its shape: on the object most of the picture
  // lands on or one that carries it on, or on another facing as its face does (flats
  // side by side, staggered or not); the next wall across a corner has angles of its own.
  bool InShape(const RayHit& h) const {
    if (std::find(joined_.begin(), joined_.end(), h.object) != joined_.end()) return true;
    const std::optional<Vector> n = FaceNormal(h);
    return n && maxon::Dot(*n, face_.normal) >= kSameFacing;
  }

  // The plane the picture lies on, and how it meets the picture at each edge.
  void FitShape() {
    if (face_.Empty()) return;
    shape_.normal = shape_.faceNormal = face_.normal;
    shape_.origin = shape_.faceOrigin = face_.origin;
    struct Point {
      Vector at;
      double u, v;  // in the picture, as shares of its half width and height
      bool onFace;  // on the face most of the picture lands on
      std::optional<Vector> normal;  // the polygon's there, facing the lens
    };
    std::vector<Point> points;
    std::vector<const RayHit*> hits(paths_.size(), nullptr);  // by cell; null off the surface
    bool oneFace = true;
    for (Int32 j = 0; j < rows_; ++j)
      for (Int32 i = 0; i < cols_; ++i)
        if (const RayHit* h = OnSurface(paths_[Index(i, j)]); h && InShape(*h)) {
          hits[Index(i, j)] = h;
          const bool on = FaceOf(*h) == face_.flat;
          points.push_back({h->point, CellU(i) / plane_.halfW, CellV(j) / plane_.halfH, on, h->normal});
          oneFace = oneFace && on;
        }
    // How far from square a normal meets the picture: from 0 to 90 degrees, whichever way
    // it faces.
    const auto square = [&](const Vector& n) { return DegreesBetween(n, Facing(plane_.z, n)); };
    // The plane over the points that pass the test, its normal facing the lens; where it
    // strays far from the mean of the polygons' normals there, that mean.
    Vector climbs;  // the plane through all the points, however its polygons face
    const auto fit = [&](const auto& keep, Vector& n, Vector& o, Vector* raw = nullptr) {
      std::vector<Vector> in;
      Vector mean;
      for (const Point& pt : points)
        if (keep(pt)) {
          in.push_back(pt.at);
          if (pt.normal) mean += *pt.normal;
        }
      const std::optional<BwFittedPlane> fitted = BwFitPlane(in);
      if (!fitted) return false;
      n = Facing(fitted->normal, plane_.lens - fitted->centroid);
      o = fitted->centroid;
      if (raw) *raw = n;
      if (mean.GetLength() > 1e-9 && DegreesBetween(n, mean / mean.GetLength()) > kFitTrustDeg) n = mean / mean.GetLength();
      return true;
    };
    // The face's own plane, unless where the picture lies on it strays from it: a face
    // may take in a little of its neighbour past a shallow fold, or be uneven.
    const bool strays = std::any_of(points.begin(), points.end(), [&](const Point& pt) {
      return pt.onFace && std::abs(maxon::Dot(face_.normal, pt.at - face_.origin)) > kExactCm;
    });
    if (strays) fit([](const Point& pt) { return pt.onFace; }, shape_.faceNormal, shape_.faceOrigin);
    shape_.normal = shape_.faceNormal;
    shape_.origin = shape_.faceOrigin;
    shape_.oneFace = oneFace;
    if (oneFace || !fit([](const Point&) { return true; }, shape_.normal, shape_.origin, &climbs)) {
      for (double& d : shape_.edgeDeg) d = square(shape_.normal);
      return;
    }
    // The same, fitted again without the points lying well off that plane (a window's
    // recess) until none is dropped: a scan's noise stays in, a recess does not tilt it.
    const auto fitFlat = [&](const auto& keep, Vector& n, Vector& o) {
      if (!fit(keep, n, o)) return false;
      for (int pass = 0; pass < kTrimPasses; ++pass) {
        std::vector<double> off;
        for (const Point& pt : points)
          if (keep(pt)) off.push_back(std::abs(maxon::Dot(n, pt.at - o)));
        std::nth_element(off.begin(), off.begin() + std::ptrdiff_t(off.size() / 2), off.end());
        const double limit = std::max(kOnSurfaceCm, kOffPlaneMedians * off[off.size() / 2]);
        // A recess's floor lies off the plane facing as it does; a wall met across a crease
        // faces another way and stays in.
        const Vector n1 = n, o1 = o;
        const auto recessed = [&](const Point& pt) {
          return std::abs(maxon::Dot(n1, pt.at - o1)) > limit && (!pt.normal || DegreesBetween(*pt.normal, Facing(n1, *pt.normal)) <= kCreaseDeg);
        };
        if (std::none_of(points.begin(), points.end(), [&](const Point& pt) { return keep(pt) && recessed(pt); })) break;
        if (!fit([&](const Point& pt) { return keep(pt) && !recessed(pt); }, n, o)) {
          n = n1, o = o1;
          break;
        }
      }
      return true;
    };
    // Each edge: its outward direction in the picture (the frame's X points left).
    const double out[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    Vector half[4], halfMean[4];
    for (int e = 0; e < 4; ++e) {
      const auto along = [&](const Point& q) { return q.u * out[e][0] + q.v * out[e][1]; };
      Vector nh, o, flat;
      const bool byHalf = fitFlat([&](const Point& pt) { return along(pt) > 0.0; }, nh, o);
      for (const Point& pt : points)
        if (along(pt) > 0.0 && pt.normal) halfMean[e] += *pt.normal;
      half[e] = byHalf ? nh : shape_.normal;
      // Where the edge's middle lands on none of it, a flat part the picture leaves there
      // (a screen's top, the picture running off it) keeps its angle; a curve that turns
      // away before the edge (a column narrower than the picture) has none there.
      const std::optional<Vector> smooth = EdgeNormal(out[e][0], out[e][1]);
      if (!smooth) {
        shape_.edgeDeg[e] = FlatAtEdge(hits, out[e][0], out[e][1], flat) ? square(flat) : NAN;
        continue;
      }
      // On a flat part, its plane; on a curve, the smooth surface's where the edge lands.
      shape_.edgeDeg[e] = square(FlatAtEdge(hits, out[e][0], out[e][1], flat) ? flat : *smooth);
    }
    // It turns where the halves' planes turn and so do the polygons they meet: a plane
    // fitted to a strip of a column leans with the picture's perspective, and the mean of
    // a rough scan's polygons strays where the fitted planes agree.
    const auto unit = [](const Vector& v) { return v.GetLength() > 1e-9 ? v / v.GetLength() : v; };
    for (int k = 0; k < 2; ++k) {
      shape_.turns[k] = BwHalvesTurn(half[2 * k], half[2 * k + 1], kCurveCos) &&
                        BwHalvesTurn(unit(halfMean[2 * k]), unit(halfMean[2 * k + 1]), kCurveCos);
    }
    if (shape_.turns[0] || shape_.turns[1]) return;
    for (double& d : shape_.edgeDeg) d = square(shape_.normal);
    // Its polygons facing one way at the picture's scale while the points they lie at
    // climb along another plane: steps, each met as it faces. Steep steps climb farther
    // from how they face than a plane fitted to a strip is trusted; the points must then
    // spread across the picture both ways for their plane to say so.
    Vector facing;
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const Point& pt : points) {
      if (pt.normal) facing += *pt.normal;
      lo[0] = std::min(lo[0], pt.u), hi[0] = std::max(hi[0], pt.u);
      lo[1] = std::min(lo[1], pt.v), hi[1] = std::max(hi[1], pt.v);
    }
    if (!(facing.GetLength() > 1e-9)) return;
    facing = facing / facing.GetLength();
    const bool spread = hi[0] - lo[0] >= kStepSpread && hi[1] - lo[1] >= kStepSpread;
    if (!(DegreesBetween(facing, spread ? climbs : shape_.normal) > kStepDeg)) return;
    shape_.steps = true;
    shape_.stepNormal = facing;
    for (double& d : shape_.edgeDeg) d = square(facing);
  }

  // The smooth surface's normal where the edge facing (nu, nv) lands about its middle,
  // facing the lens: the mean over rays along a stretch of the edge that land on the
  // surface's shape; none where none of them does.
  std::optional<Vector> EdgeNormal(double nu, double nv) const {
    Vector sum;
    const double stretch = kEdgePatch * 2.0 * plane_.halfW;
    for (int k = 0; k < kEdgePatchRays; ++k) {
      const double along = stretch * ((k + 0.5) / kEdgePatchRays - 0.5);
      const double u = nu != 0.0 ? nu * plane_.halfW : std::clamp(along, -plane_.halfW, plane_.halfW);
      const double v = nv != 0.0 ? nv * plane_.halfH : std::clamp(along, -plane_.halfH, plane_.halfH);
      const RayPath p = Trace(u * kEdgeInset, v * kEdgeInset);
      const RayHit* h = OnSurface(p);
      if (!h || !InShape(*h) || !h->normal) continue;
      const std::optional<Vector> n = smooth_.At(h->mesh, h->polygon, h->point, *h->normal);
      sum += n ? *n : *h->normal;
    }
    const double l = sum.GetLength();
    if (!(l > 1e-9)) return std::nullopt;
    return sum / l;
  }

  // Whether the picture's edge that faces (nu, nv) lies on one flat part of the surface
  // (a fold's side, a skirt) a good way in: the grid's lines from that edge inward, each
  // where it lands on the surface, meet polygons of one normal for at least a share of
  // the lines. Then `normal` is theirs. The quads of a curve are narrower than that.
  bool FlatAtEdge(const std::vector<const RayHit*>& hits, double nu, double nv, Vector& normal) const {
    const bool columns = nu != 0.0;
    const Int32 lines = columns ? cols_ : rows_, length = columns ? rows_ : cols_;
    bool met = false;
    Int32 depth = 0;
    for (Int32 k = 0; k < lines; ++k) {
      // The k-th line from the edge: the frame's X points left, its rows run from the top.
      const Int32 line = (columns ? nu > 0.0 : nv < 0.0) ? lines - 1 - k : k;
      bool any = false, same = true;
      for (Int32 m = 0; m < length; ++m) {
        const RayHit* h = hits[columns ? Index(line, m) : Index(m, line)];
        if (!h || !h->normal) continue;
        if (!met) normal = *h->normal, met = true;
        any = true;
        same = same && maxon::Dot(*h->normal, normal) >= kSameNormal;
      }
      // Lines beyond the surface's end are passed over; the flat part ends where a line
      // turns or leaves the surface.
      if (!any && !met) continue;
      if (!any || !same) break;
      ++depth;
    }
    return met && depth * kFlatBand >= lines;
  }

  // Whether an edge between two objects may cross the cell: a neighbour's ray, across a
  // side or a corner, lands on another object or otherwise reaches the surface.
  bool OnEdge(Int32 i, Int32 j) const {
    const auto key = [&](Int32 a, Int32 b) {
      const RayPath& p = paths_[Index(a, b)];
      return std::make_pair(p.First(), Landing(p) != nullptr);
    };
    if (NeighbourDiffers(i, j, cols_, rows_, key)) return true;
    // A cell on the picture's border has no neighbour beyond it: the ray through the
    // middle of its outer side stands in for one, so that an object over only the outer
    // part of the cell is still found.
    const double du = plane_.halfW / cols_, dv = plane_.halfH / rows_;
    const auto differs = [&](double u, double v) {
      const RayPath p = Trace(u, v);
      return std::make_pair(p.First(), Landing(p) != nullptr) != key(i, j);
    };
    return (i == 0 && differs(CellU(i) - du, CellV(j))) || (i == cols_ - 1 && differs(CellU(i) + du, CellV(j))) ||
           (j == 0 && differs(CellU(i), CellV(j) + dv)) || (j == rows_ - 1 && differs(CellU(i), CellV(j) - dv));
  }

  // Each cell's share of the picture: the ray through its centre, or where an edge may
  // cross it, the rays of a finer grid of its own.
  void SampleFiner() {
    const double cellShare = 1.0 / (double(cols_) * rows_);
    const double du = 2.0 * plane_.halfW / cols_, dv = 2.0 * plane_.halfH / rows_;
    SampleEdgeCells(
        cols_, rows_, [&](Int32 i, Int32 j) { return OnEdge(i, j); },
        [&](Int32 i, Int32 j) {
          samples_.push_back({paths_[Index(i, j)], plane_.Direction(CellU(i), CellV(j)), cellShare});
        },
        [&](Int32 i, Int32 j, double fu, double fv) {
          const double u = CellU(i) + du * (fu - 0.5);
          const double v = CellV(j) - dv * (fv - 0.5);
          samples_.push_back({Trace(u, v), plane_.Direction(u, v), cellShare / double(kEdgeSplit * kEdgeSplit)});
        });
  }

  // Objects too small for the grid's rays that the finer rays meet first: blockers where
  // most of what they take goes on to the surface well behind them.
  void FindSmallBlockers() {
    if (!surface_) return;
    std::set<const BaseObject*> grid;
    for (const RayPath& p : paths_) grid.insert(p.First());
    Tally<const BaseObject*, std::pair<double, double>> small;  // share met first, share behind
    for (const Sample& s : samples_) {
      const BaseObject* op = s.path.First();
      if (!op || grid.count(op)) continue;
      std::pair<double, double>& share = small[op];
      share.first += s.share;
      if (MeetsSurfaceBehind(s.path)) share.second += s.share;
    }
    for (const auto& [op, share] : small.Entries())
      if (2.0 * share.second > share.first) blockers_.push_back(op);
  }

  // Needs the blockers, small ones included, and the objects lying on the surface.
  void MeasureShares() {
    for (const Sample& s : samples_) Count(s.path, s.direction, s.share);
  }

  // One sample of the picture, counted once, in the one place it goes: the shadow of a
  // blocker that catches it (with the area of the surface it would light there, if it
  // would reach it), or else what it lands on first (null: nothing), an object lying on
  // the surface counted as the surface, with how far along the lens's axis it lands.
  void Count(const RayPath& p, const Vector& direction, double share) {
    const RayHit* land = Landing(p);
    if (IsBlocker(p.First())) {
      Shadowed& shadow = shadows_[p.First()];
      shadow.share += share;
      if (land) {
        shadow.areaCm2 += AreaOn(*land, direction, share);
        shadow.on[IsLying(land->object) ? surface_ : land->object] += share;
      }
    } else {
      const RayHit* first = p.count > 0 ? &p.hits[0] : nullptr;
      const bool lying = first && IsLying(first->object);
      const RayHit* at = lying && p.Find(surface_) ? p.Find(surface_) : first;
      Span& part = parts_[lying ? surface_ : p.First()];
      part.share += share;
      if (at) {
        const double along = Along(at->point);
        part.nearCm = std::min(part.nearCm, along);
        part.farCm = std::max(part.farCm, along);
        if (!AtThrow(along)) part.off += share;
      }
    }
    // Where the picture lands, blockers aside: what a blocker catches lands, but for it,
    // on the surface behind.
    const RayHit* at = p.count == 0 ? nullptr : IsBlocker(p.First()) ? Landing(p) : &p.hits[0];
    if (!at) return;
    // An object lying on the surface lands where the surface does, behind it.
    const bool lying = IsLying(at->object);
    if (const RayHit* behind = lying ? p.Find(surface_) : nullptr) at = behind;
    const double along = Along(at->point);
    landing_[lying ? surface_ : at->object].Add(share, along);
    Tally<const BaseObject*, Span>* side = along < plane_.depth * (1.0 - kThrowMargin)   ? &nearer_
                                           : along > plane_.depth * (1.0 + kThrowMargin) ? &farther_
                                                                                         : nullptr;
    if (!side) return;
    (*side)[lying ? surface_ : at->object].Add(share, along);
  }

  // The area (cm2) a share of the picture covers where its ray lands: the share of the
  // picture at its throw, carried along the ray to the hit and laid onto the face there
  // (a face seen edge-on taken as grazing, one of no known facing as square to the ray).
  double AreaOn(const RayHit& hit, const Vector& direction, double share) const {
    const double axial = std::abs(maxon::Dot(plane_.z, direction));
    const double facing = hit.normal ? std::max(std::abs(maxon::Dot(*hit.normal, direction)), kGrazing) : 1.0;
    const double scale = hit.distance * axial / plane_.depth;
    return share * 4.0 * plane_.halfW * plane_.halfH * scale * scale * axial / facing;
  }

  // The parts on the surface, or the others; the most first, nothing last, equal shares in
  // the order first met.
  std::vector<Part> Parts(bool onSurface) const {
    std::vector<Part> out;
    for (const auto& [op, span] : parts_.Entries())
      if (IsSurface(op) == onSurface)
        out.push_back({op, span.share, span.nearCm <= span.farCm ? span.nearCm : 0.0,
                       span.nearCm <= span.farCm ? span.farCm : 0.0, span.off});
    // The surface's own object first, where its angles are measured.
    std::stable_sort(out.begin(), out.end(), [&](const Part& a, const Part& b) {
      if ((a.object == surface_) != (b.object == surface_)) return a.object == surface_;
      return (a.object != nullptr) != (b.object != nullptr) ? a.object != nullptr : a.share > b.share;
    });
    return out;
  }

  BaseDocument* doc_;
  LuxSceneMeasure& measure_;
  LuxMeshFaceCache& faces_;  // every mesh's faces, found once for the whole survey
  const BaseObject* self_;
  const ImagePlane& plane_;
  Int32 cols_ = 0, rows_ = 0;
  std::vector<RayPath> paths_;
  struct Rim {
    Int32 i, j;  // the border cell
    double u, v;
    RayPath path;
  };
  std::vector<Rim> rim_;
  const BaseObject* surface_ = nullptr;
  std::vector<const BaseObject*> surfaces_;  // surface_ among them
  bool atThrow_ = false;                     // they lie at the throw
  std::vector<const BaseObject*> banded_;    // those of them that reach the band; the others join them
  std::vector<const BaseObject*> blockers_;
  std::vector<const BaseObject*> lying_;  // on the surface, counted as part of it
  std::vector<const BaseObject*> joined_;  // of the surface, in its shape: surface_ first
  Face face_;
  Shape shape_;
  mutable SmoothNormals smooth_;  // read while the edges' angles are found
  std::vector<Sample> samples_;
  Tally<const BaseObject*, Span> parts_;  // by what each sample lands on first, blockers aside
  Tally<const BaseObject*, Span> nearer_, farther_;
  Tally<const BaseObject*, Span> landing_;  // the same, at its throw too
  Tally<const BaseObject*, Shadowed> shadows_;
};

// ---- what the survey finds ----

// The beam's frame has its X to the left of someone facing the picture (the beam runs
// along -Z): each edge's outward direction in the picture, and its corners.
struct EdgeFrame {
  PictureEdge edge;
  double nu, nv;
};
constexpr EdgeFrame kEdges[] = {{PictureEdge::Left, 1, 0},
                                {PictureEdge::Right, -1, 0},
                                {PictureEdge::Top, 0, 1},
                                {PictureEdge::Bottom, 0, -1}};

// The point (u, v) of the picture's edge at `along` (-1 to 1) from one corner to the other.
std::pair<double, double> EdgePoint(const EdgeFrame& e, const ImagePlane& plane, double along) {
  const double hw = plane.halfW, hh = plane.halfH;
  return {e.nu != 0.0 ? e.nu * hw : along * hw, e.nv != 0.0 ? e.nv * hh : along * hh};
}

// The ray through a point of the picture's outline, followed a hair inside the picture so
// that an edge laid exactly along a face's end still meets the face.
RayPath TraceOutline(const PictureRays& survey, double u, double v) {
  return survey.Trace(u * kEdgeInset, v * kEdgeInset);
}

// Along the ray, how far to the first thing met that does not stand in front of the
// surface; none where nothing is.
std::optional<double> FirstMet(const PictureRays& survey, const RayPath& p) {
  for (int k = 0; k < p.count; ++k)
    if (!survey.IsBlocker(p.hits[size_t(k)].object)) return p.hits[size_t(k)].distance;
  return std::nullopt;
}

// What the ray lands on first, the objects standing in front of the surface aside; null
// where it lands on nothing.
const BaseObject* FirstLandsOn(const PictureRays& survey, const RayPath& p) {
  for (int k = 0; k < p.count; ++k)
    if (!survey.IsBlocker(p.hits[size_t(k)].object)) return p.hits[size_t(k)].object;
  return nullptr;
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

// Where the picture lands nearer or farther than its throw, along the lens's axis: each
// object it lands on there, with its share, and the nearest and farthest it lands on it.
void FindOffThrow(const PictureRays& survey, PictureSurvey& out) {
  const ImagePlane& plane = survey.Plane();
  out.offThrow = survey.OffThrowParts();
  // How far it lands on each: over the picture's samples, which the survey took, and its
  // outline, where the nearest and farthest points of a flat part lie.
  const auto take = [&](const RayPath& p) {
    if (!p.First()) return;
    const double along = maxon::Dot(p.hits[0].point - plane.lens, -plane.z);
    for (std::vector<Part>* parts : {&out.offThrow, &out.surfaces, &out.elsewhere})
      for (Part& o : *parts)
        if (o.object == p.First() && o.farCm > 0.0) {
          o.nearCm = std::min(o.nearCm, along);
          o.farCm = std::max(o.farCm, along);
        }
  };
  // Along each edge, and either side of where the edge passes from one object onto
  // another, found by halving the step between the samples either side.
  for (const EdgeFrame& e : kEdges) {
    double before = -1.0;
    RayPath last;
    for (int i = 0; i < kEdgeSamples; ++i) {
      const double along = -1.0 + 2.0 * i / (kEdgeSamples - 1);
      const auto [u, v] = EdgePoint(e, plane, along);
      const RayPath p = TraceOutline(survey, u, v);
      take(p);
      if (i > 0 && p.First() != last.First()) {
        RayPath inside = last, beyond = p;
        Bisect(before, along, [&](double mid) {
          const auto [mu, mv] = EdgePoint(e, plane, mid);
          RayPath m = TraceOutline(survey, mu, mv);
          const bool in = m.First() == last.First();
          (in ? inside : beyond) = std::move(m);
          return in;
        });
        take(inside);
        take(beyond);
      }
      before = along;
      last = p;
    }
  }
}

// How far from square the picture meets the surface where it lies, and the length of each
// of its edges in that plane; on a curve, how far at each edge.
void FindKeystone(const PictureRays& survey, PictureSurvey& out) {
  if (survey.SurfaceFace().Empty()) return;
  // The plane the picture lies on, however many faces of the surface it takes.
  const PictureRays::Shape& shape = survey.SurfaceShape();
  Face face = survey.SurfaceFace();
  face.normal = shape.normal;
  face.origin = shape.origin;
  const ImagePlane& plane = survey.Plane();
  out.curvedAcross[0] = shape.turns[0];
  out.curvedAcross[1] = shape.turns[1];
  std::copy(std::begin(shape.edgeDeg), std::end(shape.edgeDeg), std::begin(out.edgeDeg));
  out.squareDeg = DegreesBetween(face.normal, plane.z);
  out.inSteps = shape.steps;
  if (shape.steps) out.squareDeg = DegreesBetween(shape.stepNormal, plane.z);
  // On a curve, the most it turns from square at an edge that lands on it.
  for (int k = 0; k < 2; ++k)
    if (shape.turns[k])
      for (const double deg : {shape.edgeDeg[2 * k], shape.edgeDeg[2 * k + 1]})
        if (!std::isnan(deg)) out.squareDeg = std::max(out.squareDeg, deg);
  out.otherSquareDeg = survey.OtherFacings();
  // The corners: top left, top right, bottom right, bottom left (the frame's X points left).
  const double hw = plane.halfW, hh = plane.halfH;
  const std::pair<double, double> corners[4] = {{hw, hh}, {-hw, hh}, {-hw, -hh}, {hw, -hh}};
  // A corner counts where it meets the plane with nothing in front (the next wall across
  // a corner, say): its edges are never measured through another surface.
  Vector at[4];
  bool known[4] = {};
  for (int i = 0; i < 4; ++i) {
    const Vector d = plane.Direction(corners[i].first, corners[i].second);
    const std::optional<double> t = face.Reach(plane.lens, d);
    const RayPath path = TraceOutline(survey, corners[i].first, corners[i].second);
    const std::optional<double> met = FirstMet(survey, path);
    known[i] = t && (survey.LandsInShape(path) || !(met && *met < *t - kOnSurfaceCm));
    if (t) at[i] = plane.lens + d * *t;
  }
  const auto edge = [&](PictureEdge e, int a, int b) {
    if (known[a] && known[b]) out.edgeCm[int(e)] = (at[b] - at[a]).GetLength();
  };
  edge(PictureEdge::Top, 0, 1);
  edge(PictureEdge::Right, 1, 2);
  edge(PictureEdge::Bottom, 2, 3);
  edge(PictureEdge::Left, 3, 0);
}

// Where the ray through a point of the picture's outline (its path traced) goes past the
// face: the point
// in the face's plane, when the ray meets nothing on its way there (blockers aside) and
// lands neither in the plane nor on the face. False where the picture lands in the plane,
// or on something in front of it (the next wall across a corner, say), or where the ray
// never meets the plane (then `never` is set when it meets nothing at all).
bool PastTheFace(const PictureRays& survey, double u, double v, const RayPath& path, Vector& q, bool& never) {
  const ImagePlane& plane = survey.Plane();
  const Face face = survey.SurfacePlane();
  const Vector d = plane.Direction(u, v);
  never = false;
  // Light that reaches the surface anywhere has not left it: a seam between two of its
  // faces, or a bump off one, is no end of it.
  if (survey.Landing(path)) return false;
  const std::optional<double> met = FirstMet(survey, path);
  const std::optional<double> t = face.Reach(plane.lens, d);
  never = !t && !met;
  if (!t || (met && *met <= *t + kOnSurfaceCm)) return false;
  q = plane.lens + d * *t;
  return !face.Contains(q);
}

// Where a row or column of the picture, from a point of its edge across to the opposite
// one, last lands on the surface: how far across it (a share of the way to the opposite
// edge, found by halving) and the hit there; none where it never lands on it.
struct Leaving {
  double at = 0.0;
  RayHit inside;
};
std::pair<double, double> Across(const EdgeFrame& e, double u, double v, double t) {
  return {e.nu != 0.0 ? u * (1.0 - 2.0 * t) : u, e.nv != 0.0 ? v * (1.0 - 2.0 * t) : v};
}
std::optional<Leaving> LeavesAt(const PictureRays& survey, const EdgeFrame& e, double u, double v) {
  Leaving out;
  double in = -1.0;
  for (int k = 1; k <= kRunOffSteps && in < 0.0; ++k) {
    const auto [pu, pv] = Across(e, u, v, double(k) / kRunOffSteps);
    const RayPath p = TraceOutline(survey, pu, pv);
    if (const RayHit* h = survey.OnSurface(p)) in = double(k) / kRunOffSteps, out.inside = *h;
  }
  if (in < 0.0) return std::nullopt;
  out.at = Bisect(in, 0.0, [&](double mid) {
    const auto [pu, pv] = Across(e, u, v, mid);
    const RayPath p = TraceOutline(survey, pu, pv);
    const RayHit* h = survey.OnSurface(p);
    if (h) out.inside = *h;
    return h != nullptr;
  });
  return out;
}

// How far the picture runs past the surface at a point of its edge whose light leaves
// it, where the row or column through that point last lands on another face of the
// surface than `face` (on a curved, folded or uneven surface; `leaving`, where it last
// lands): from there to where the edge's ray meets the plane the surface lies in there,
// along the edge's outward direction; 0 where it lands in front of that plane. None where
// the row or column lands on `face`, or nowhere on a surface of one face.
// Where the surface there is met edge-on, `across` is set and the answer is measured across
// the picture, from where the row or column leaves the surface to the edge.
std::optional<double> PastTheEnd(const PictureRays& survey, const EdgeFrame& e, double u, double v, const Vector& way,
                                 const Face& face, const RayPath& path, const std::optional<Leaving>& leaving, bool& across) {
  across = false;
  // Over several faces, a row or column that never lands on the surface leaves it at no
  // edge of its own: the edges across it say how far the picture runs past.
  if (!leaving) return survey.SurfaceShape().oneFace ? std::nullopt : std::optional<double>(0.0);
  const double left = leaving->at;
  const RayHit& inside = leaving->inside;
  // The plane the surface lies in where the picture leaves it: the one fitted to it, or
  // on a curve that of the face there.
  const PictureRays::Shape& shape = survey.SurfaceShape();
  const bool curved = shape.turns[0] || shape.turns[1];
  const LuxMeshFace* there = survey.FaceOf(inside);
  Vector n = curved && there ? there->normal : shape.normal;
  const ImagePlane& plane = survey.Plane();
  const Vector d = plane.Direction(u, v);
  if (there != face.flat && std::abs(maxon::Dot(n, d)) < kEdgeOn) {
    // What the edge lands on no farther than where the surface ends (the next wall across
    // a corner) is no run-off.
    const std::optional<double> met = FirstMet(survey, path);
    if (met && *met <= inside.distance + kOnSurfaceCm) return 0.0;
    across = true;
    return left * 2.0 * (e.nu != 0.0 ? plane.halfW : plane.halfH);
  }
  // Where the row or column leaves the face there across another of its sides (over a
  // curved screen's top, say, at a right edge), this edge does not run off: the edge
  // across it does.
  if (there) {
    const auto [pu, pv] = Across(e, u, v, std::max(0.0, left - kLeavesBy));
    const Face last(inside.mesh, *there, plane.lens);
    if (const std::optional<double> r = last.Reach(plane.lens, plane.Direction(pu, pv))) {
      const Vector q = plane.lens + plane.Direction(pu, pv) * *r;
      const Vector side = InPlane(way, last.normal);
      // Still on the face there, something in front took the light: no side was crossed.
      if (side.GetLength() > 1e-9 && !last.Contains(q) && !(last.Beyond(q, side / side.GetLength()) > 0.0))
        return 0.0;
    }
  }
  // On the face most of it lands on, the face's own plane measures it.
  if (there == face.flat) return std::nullopt;
  n = Facing(n, plane.lens - inside.point);
  const std::optional<double> reach = RayMeetsPlane(plane.lens, d, n, inside.point, kGrazing);
  if (!reach) return std::nullopt;
  const double t = *reach;
  // What it lands on in front of that plane (the next wall across a corner) is no run-off.
  const std::optional<double> met = FirstMet(survey, path);
  if (met && *met <= t + kOnSurfaceCm) return 0.0;
  Vector w = InPlane(way, n);
  if (!(w.GetLength() > 1e-9)) return std::nullopt;
  w = w / w.GetLength();
  return std::max(0.0, maxon::Dot(plane.lens + d * t - inside.point, w));
}

// How far the picture runs past the surface at each edge, where its light leaves the
// surface (for another object or for nothing); a seam between the surface's faces or a
// bump off one is no end of it. On one flat face: in the face's plane, from the face's
// side that faces the way the edge does to the farthest point of the picture beyond it;
// over several faces, from where the edge's row or column leaves the surface. The part of
// the picture that lands on something in front of the plane (the next wall across a
// corner) is not run-off, nor is the part that lands on one of the other objects `named`
// with their share of the picture. An edge that never meets the plane is measured across
// the picture instead, from where its row or column leaves the face.
std::vector<EdgeRunOff> FindRunOff(const PictureRays& survey, const std::vector<const BaseObject*>& named) {
  std::vector<EdgeRunOff> runs;
  const Face face = survey.SurfacePlane();
  if (face.Empty()) return runs;
  const ImagePlane& plane = survey.Plane();
  // The picture's size in the plane along a direction, from where its edges meet it.
  std::vector<Vector> outline;
  ForOutline(plane, [&](double u, double v) {
    const Vector d = plane.Direction(u, v);
    if (const std::optional<double> t = face.Reach(plane.lens, d)) outline.push_back(plane.lens + d * *t);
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
      const Vector flat = InPlane(w, face.normal);
      const double l = flat.GetLength();
      return l > 1e-9 ? flat / l : Vector();
    };
    Vector way = inPlane(plane.x * e.nu + plane.y * e.nv);
    {
      const Vector dc = plane.Direction(0.0, 0.0);
      const auto [mu, mv] = EdgePoint(e, plane, 0.0);
      const Vector dm = plane.Direction(mu, mv);
      const std::optional<double> tc = face.Reach(plane.lens, dc), tm = face.Reach(plane.lens, dm);
      if (tc && tm) {
        const Vector w = inPlane(dm * *tm - dc * *tc);
        if (w.GetLength() > 0.5) way = w;
      }
    }
    double worst = 0.0, worstAcross = 0.0;  // in the plane, and across the picture
    bool never = false;
    double neverAlong = 0.0;
    // Along the edge, where it lands on the surface: light that leaves the surface between
    // two such points (through a door cut from a wall's foot) passes within its outline
    // and lands beyond, said with its share; it runs off at no edge.
    std::vector<RayPath> paths;
    for (int i = 0; i < kEdgeSamples; ++i) {
      const auto [u, v] = EdgePoint(e, plane, -1.0 + 2.0 * i / (kEdgeSamples - 1));
      paths.push_back(TraceOutline(survey, u, v));
    }
    int firstOn = kEdgeSamples, lastOn = -1;
    for (int i = 0; i < kEdgeSamples; ++i)
      if (survey.Landing(paths[size_t(i)])) firstOn = std::min(firstOn, i), lastOn = i;
    // Where each sample's row or column last lands on the surface, a share of the way
    // across: 0 where the edge lands on it.
    std::vector<std::optional<Leaving>> leaving(kEdgeSamples);
    for (int i = 0; i < kEdgeSamples; ++i) {
      const auto [u, v] = EdgePoint(e, plane, -1.0 + 2.0 * i / (kEdgeSamples - 1));
      if (survey.Landing(paths[size_t(i)])) leaving[size_t(i)] = Leaving{};
      else leaving[size_t(i)] = LeavesAt(survey, e, u, v);
    }
    // Where the surface's outline runs more along the rows or columns than across them
    // (a screen's top under a corner of the picture), the light of a sample whose row
    // leaves it far from where its neighbours' do leaves through the edge beside.
    const double acrossCm = 2.0 * (e.nu != 0.0 ? plane.halfW : plane.halfH);
    const double betweenCm = 2.0 * (e.nu != 0.0 ? plane.halfH : plane.halfW) / (kEdgeSamples - 1);
    const auto besideEdge = [&](int i) {
      const std::optional<Leaving>& here = leaving[size_t(i)];
      if (!here) return false;
      double turn = 0.0;
      int neighbours = 0;
      for (int k : {i - 1, i + 1})
        if (k >= 0 && k < kEdgeSamples && leaving[size_t(k)])
          turn += std::abs(leaving[size_t(k)]->at - here->at) * acrossCm, ++neighbours;
      return neighbours > 0 && turn / neighbours > betweenCm;
    };
    for (int i = 0; i < kEdgeSamples; ++i) {
      const double along = -1.0 + 2.0 * i / (kEdgeSamples - 1);
      const auto [u, v] = EdgePoint(e, plane, along);
      const RayPath& path = paths[size_t(i)];
      const BaseObject* on = named.empty() ? nullptr : FirstLandsOn(survey, path);
      if (on && !survey.IsSurface(on) && std::find(named.begin(), named.end(), on) != named.end()) continue;
      if (survey.Landing(path)) continue;
      if (i > firstOn && i < lastOn && FirstLandsOn(survey, path)) continue;
      if (besideEdge(i)) continue;
      // Light that passes through the surface onto something behind where its row or
      // column lands on the surface only past the picture's middle (through a window
      // reaching in from a corner) leaves through the opening, not at this edge.
      if (FirstLandsOn(survey, path) && (!leaving[size_t(i)] || leaving[size_t(i)]->at > 0.5)) continue;
      // A corner whose neighbour along this edge lands leaves the surface across the other
      // edge there, which measures it.
      if ((i == 0 && firstOn == 1) || (i == kEdgeSamples - 1 && lastOn == kEdgeSamples - 2)) continue;
      // Where this row or column of the picture last lands on another face of the
      // surface (a curved, folded or uneven one), measured from where it leaves it.
      bool passes = false;
      if (const std::optional<double> past = PastTheEnd(survey, e, u, v, way, face, path, leaving[size_t(i)], passes)) {
        double& most = passes ? worstAcross : worst;
        most = std::max(most, *past);
        continue;
      }
      Vector q;
      bool missed = false;
      if (PastTheFace(survey, u, v, path, q, missed)) worst = std::max(worst, face.Beyond(q, way));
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
        const RayPath path = TraceOutline(survey, pu, pv);
        if (survey.Landing(path)) return true;
        return !PastTheFace(survey, pu, pv, path, q, missed) && !missed &&
               face.Reach(plane.lens, plane.Direction(pu, pv)).has_value();
      };
      int last = -1;
      for (int k = kRunOffSteps - 1; k >= 0 && last < 0; --k)
        if (lands(double(k) / kRunOffSteps)) last = k;
      if (last < 0) continue;
      const double in = Bisect(double(last) / kRunOffSteps, double(last + 1) / kRunOffSteps, lands);
      const double across = (1.0 - in) * 2.0 * (e.nu != 0.0 ? plane.halfW : plane.halfH);
      if (across >= kOverrunCm) runs.push_back({e.edge, across, false});
      continue;
    }
    worst = std::min(worst, extent(way));
    if (worst >= kOverrunCm) runs.push_back({e.edge, worst, true});
    else if (worstAcross >= kOverrunCm) runs.push_back({e.edge, worstAcross, false});
  }
  return runs;
}

// The picture's edges turned half round: its left the room's right, its top the room's
// bottom; the runs off in their order again.
void SeenUpsideDown(PictureSurvey& s) {
  const auto turned = [](PictureEdge e) {
    switch (e) {
      case PictureEdge::Left: return PictureEdge::Right;
      case PictureEdge::Right: return PictureEdge::Left;
      case PictureEdge::Top: return PictureEdge::Bottom;
      case PictureEdge::Bottom: return PictureEdge::Top;
    }
    return e;
  };
  for (double* by : {s.edgeCm, s.edgeDeg}) {
    std::swap(by[int(PictureEdge::Left)], by[int(PictureEdge::Right)]);
    std::swap(by[int(PictureEdge::Top)], by[int(PictureEdge::Bottom)]);
  }
  for (EdgeRunOff& r : s.runOff) r.edge = turned(r.edge);
  std::stable_sort(s.runOff.begin(), s.runOff.end(),
                   [](const EdgeRunOff& a, const EdgeRunOff& b) { return int(a.edge) < int(b.edge); });
}

}  // namespace

double CaughtShare(const PictureSurvey& survey) {
  double caught = 0.0;
  for (const BlockerShadow& b : survey.blockers) caught += b.share;
  return caught;
}

bool MostlyCaught(const PictureSurvey& survey) { return survey.surface && 2.0 * CaughtShare(survey) > 1.0; }

const char* EdgeName(PictureEdge edge) {
  switch (edge) {
    case PictureEdge::Left: return "left";
    case PictureEdge::Right: return "right";
    case PictureEdge::Top: return "top";
    case PictureEdge::Bottom: return "bottom";
  }
  return "";
}

std::vector<PictureSurvey> SurveyPictures(BaseDocument* doc, const std::vector<BaseObject*>& projectors) {
  LuxSurveyScene scene;
  return SurveyPictures(doc, projectors, scene);
}

std::vector<PictureSurvey> SurveyPictures(BaseDocument* doc, const std::vector<BaseObject*>& projectors,
                                          LuxSurveyScene& scene) {
  std::vector<PictureSurvey> out;
  if (!doc) return out;
  // Nothing changes the scene while it is surveyed: its meshes are gathered once, and
  // each mesh's faces found once.
  LuxSceneMeasure& measure = scene.Measure();
  LuxMeshFaceCache& faces = scene.Faces();
  for (BaseObject* op : projectors) {
    PictureSurvey s;
    s.projector = op;
    ProjectorConeData cone;
    if (op && ProjectorGetConeData(op, cone) && cone.imageWidth > 0.0 && cone.throwDistance > 0.0) {
      s.surveyed = true;
      const ImagePlane plane(cone);
      s.throwCm = plane.depth;
      if (const LuxSceneRayHit on = measure.LensSurface(doc, plane.lens, op); on.hit) {
        s.lensOn = on.named ? on.named : on.object;
        out.push_back(std::move(s));
        continue;
      }
      const PictureRays survey(doc, measure, faces, op, plane);
      s.throwCm = plane.depth;
      s.surface = survey.Surface();
      if (s.surface) {
        s.surfaces = survey.Surfaces();
        for (const Part& part : s.surfaces) s.landed += part.share;
        s.elsewhere = survey.Elsewhere();
      }
      FindOffThrow(survey, s);
      if (s.surface) {
        for (const BaseObject* blocker : survey.Blockers()) s.blockers.push_back(survey.Shadow(blocker));
        FindKeystone(survey, s);
        // Spread over several objects off its throw, each is named with its share.
        std::vector<const BaseObject*> named;
        if (s.offThrow.size() > 1)
          for (const OffThrow& o : s.offThrow) named.push_back(o.object);
        s.runOff = FindRunOff(survey, named);
        // A machine hung upside down makes its picture's top the room's bottom: its edges
        // are named as the room sees them.
        if (maxon::Dot(plane.y, Vector(0, 1, 0)) < kUpsideDown) SeenUpsideDown(s);
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace cinema::planning
