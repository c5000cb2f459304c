// The picture survey's first step: rays from the lens through the centre of each cell of
// the picture and through the middle of each border cell's outer side, and the walks over
// neighbouring rays the later steps make. Read-only once made. Not for callers outside
// the survey.
#pragma once

#include "lux/light_path.h"
#include "lux/lux_mesh_faces.h"
#include "planning/picture_survey.h"

#include <cinema/cinema.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace cinema::planning::survey {

// A nearer object blocks the surface only when it stands clearly in front of it: this
// many cm, or this share of the distance to the surface, whichever is more. Two objects
// whose points either side of a seam lie within this many cm meet with no gap.
constexpr double kGapCm = 5.0, kGapShare = 0.02;
// Rays along the picture's edges are traced this far inside the picture (a share of its
// half size), so that an edge laid exactly along a face's end still meets the face.
constexpr double kEdgeInset = 0.999;
// Where a ray stops meeting something, found by this many halvings.
constexpr int kBisections = 16;
// A ray this close to parallel with a plane (cosine) never meets it.
constexpr double kGrazing = 0.02;
// An object lies on the surface when most of the picture it takes lands within this
// (cm) of the face's plane, on a side facing the same way within this (cosine of five
// degrees); a hit this near the plane lands in it.
constexpr double kOnSurfaceCm = 5.0;
constexpr double kSameFacing = 0.9962;
// Two surfaces met either side of a seam meet with no gap, and one lies in the other's
// plane, within kGapCm and kOnSurfaceCm or this share of their distance from the lens,
// whichever is more: a venue drawn ten times the size has its steps and gaps ten times as
// long, and reads the same.
constexpr double kSeamShare = 0.0025;
inline double GapAt(double distance) { return std::max(kGapCm, kSeamShare * distance); }
inline double OnSurfaceAt(double distance) { return std::max(kOnSurfaceCm, kSeamShare * distance); }
// Neighbouring rays on a face met nearer edge-on than this (cosine: 75 degrees from
// square) are taken as spaced as there: met at a graze, their spacing says nothing of a seam.
constexpr double kSeamGrazing = 0.26;
// The picture lands at its throw when it lands within this share of it along the lens's
// axis.
constexpr double kThrowMargin = 0.05;

// Whether a comes before b in the document, a parent before what hangs under it: how two
// objects with equal shares of the picture are told apart. No tie-break by where they
// stand keeps names under a mirror, which keeps names and swaps sides.
bool FirstInDocument(const BaseObject* a, const BaseObject* b);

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

// The picture's edges in the beam's frame, whose X lies to the left of someone facing the
// picture (the beam runs along -Z): each edge's outward direction in the picture, in
// PictureEdge's order.
struct EdgeFrame {
  PictureEdge edge;
  double nu, nv;
};
constexpr EdgeFrame kEdges[] = {{PictureEdge::Left, 1, 0},
                                {PictureEdge::Right, -1, 0},
                                {PictureEdge::Top, 0, 1},
                                {PictureEdge::Bottom, 0, -1}};

// The grid's rows for a picture of these half sizes: its shape at kColumns columns. A shape
// exactly between two counts (16:9 is 22.5 rows) takes the more, so the grid does not tip
// on the last bits of a width that a turn or a scale left the same.
Int32 GridRows(double halfW, double halfH);

// The point (u, v) of the picture's edge at `along` (-1 to 1) from one corner to the other.
std::pair<double, double> EdgePoint(const EdgeFrame& e, const ImagePlane& plane, double along);

// A ray of the picture where it passes through (u, v).
struct Spot {
  double u = 0.0, v = 0.0;
  const RayPath* path = nullptr;
};

// Rays over the whole picture, in cells of equal size, row by row from the top.
class PictureGrid {
public:
  PictureGrid(BaseDocument* doc, LuxSceneMeasure& measure, LuxMeshFaceCache& faces, const BaseObject* self,
              const ImagePlane& plane);
  PictureGrid(const PictureGrid&) = delete;
  PictureGrid& operator=(const PictureGrid&) = delete;

  // The ray through the point (u, v) of the picture, followed through what it meets. A
  // mesh whose face stands for its plane (a triangle soup, a rough wall) is met where the
  // ray crosses that plane on the face, though it passes between the polygons there.
  RayPath Trace(double u, double v) const;
  // The same a hair inside the picture, for a point of its outline.
  RayPath TraceOutline(double u, double v) const { return Trace(u * kEdgeInset, v * kEdgeInset); }
  const ImagePlane& Plane() const { return plane_; }

  Int32 Cols() const { return cols_; }
  Int32 Rows() const { return rows_; }
  size_t Index(Int32 i, Int32 j) const { return size_t(j) * size_t(cols_) + size_t(i); }
  double CellU(Int32 i) const { return (-1.0 + (2.0 * i + 1.0) / cols_) * plane_.halfW; }
  double CellV(Int32 j) const { return (1.0 - (2.0 * j + 1.0) / rows_) * plane_.halfH; }
  // Each cell's ray, by Index.
  const std::vector<RayPath>& Paths() const { return paths_; }
  // The rays through the middles of the border cells' outer sides, just inside the
  // picture's edge.
  struct Rim {
    Int32 i, j;  // the border cell
    double u, v;
    RayPath path;
  };
  const std::vector<Rim>& RimRays() const { return rim_; }
  // The first mesh of those meeting `mesh` flush in the scene (lux_flush.h): two meshes
  // with the same meet flush, directly or through others.
  const BaseObject* FlushFirst(const BaseObject* mesh) const { return measure_.FlushFirst(doc_, mesh); }

  // How far along the lens's axis a point lies.
  double Along(const Vector& point) const { return maxon::Dot(point - plane_.lens, -plane_.z); }
  bool AtThrow(double along) const { return InBand(along, plane_.depth); }
  static bool InBand(double along, double at) {
    return along >= at * (1.0 - kThrowMargin) && along <= at * (1.0 + kThrowMargin);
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

  // Whether what two neighbouring rays meet (`hitOf` a ray's path, null for none) meet
  // each other with no gap between them, where the picture passes from one to the other
  // (a room's corner, a flat's foot on the floor): the points either side of that seam,
  // found by halving, lie together. `firstIn`: whether s0's object is the one grown from.
  template <class HitOf>
  bool Adjoin(const Spot& s0, const Spot& s1, const HitOf& hitOf, bool firstIn) const {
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
    if (!out || out->object != b->object) return false;
    const double gap = (in.point - out->point).GetLength();
    // Past the silhouette of what it is grown from onto what that stands on behind (a
    // prop's side onto the table top), the jump between the rays either side is as long as
    // the part of the silhouette the grid's rays step over: a gap within the spacing of the
    // neighbours' rays on the faces there is no gap the grid can tell from a seam. What
    // stands before it the band decides (relief or in the beam).
    const RayHit& from = firstIn ? in : *out;
    const RayHit& to = firstIn ? *out : in;
    if (!(to.distance > from.distance)) return gap <= GapAt(in.distance);
    const Vector d0 = plane_.Direction(s0.u, s0.v), d1 = plane_.Direction(s1.u, s1.v);
    const double step = (d1 - d0).GetLength();
    const auto spacing = [&](const RayHit& h) {
      const double facing = h.normal ? std::abs(maxon::Dot(*h.normal, (h.point - plane_.lens).GetNormalized())) : 1.0;
      return step * h.distance / std::max(facing, kSeamGrazing);
    };
    const double allowed = std::max({GapAt(in.distance), spacing(in), spacing(*out)});
    return gap <= allowed;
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
        if (!Adjoin(s0, s1, hitOf, firstIn)) {
          apart.insert({s0.path, s1.path});
          return;
        }
        members.push_back(firstIn ? h1->object : h0->object);
        grew = true;
      });
    }
  }

private:
  // A mesh the cells' rays meet first that has faces standing for their planes.
  struct Uneven {
    const BaseObject* named;
    const BaseObject* mesh;
    const LuxMeshFaces* faces;
  };
  // The path with each such mesh it passes between the polygons of met where it crosses.
  RayPath Closed(RayPath path, const Vector& direction) const;
  std::vector<RayPath> TraceCells();
  std::vector<Rim> TraceRim() const;

  BaseDocument* doc_;
  LuxSceneMeasure& measure_;
  LuxMeshFaceCache& faces_;
  const BaseObject* self_;
  const ImagePlane& plane_;
  const Int32 cols_, rows_;
  std::vector<Uneven> uneven_;  // found by TraceCells, before any path is closed
  const std::vector<RayPath> paths_;
  const std::vector<Rim> rim_;
};

}  // namespace cinema::planning::survey
