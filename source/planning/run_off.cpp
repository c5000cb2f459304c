#include "planning/run_off.h"

#include "ground/plain_math.h"
#include "lux/lux_smooth_normals.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace cinema::planning::survey {
namespace {

// Where an edge never meets the face's plane, the picture is walked back across in this
// many steps, and the face's end found by halving.
constexpr int kRunOffSteps = 16;
// Past where a row or column leaves the surface, its next point this far out (a share of
// the way to the edge across the picture) tells which side of the face it crossed.
constexpr double kLeavesBy = 1e-3;
// Where the picture leaves a surface that the edge's ray meets this near edge-on there
// (cosine: 75 degrees from square), at a column's side say, that plane tells nothing of how
// far the picture runs past: measured across the picture instead.
constexpr double kEdgeOn = 0.26;
// Overruns below this (cm) are the edge of a face met exactly.
constexpr double kOverrunCm = 1.0;
// Whether a curve is met edge-on where the picture leaves it is read over this many rows
// or columns of the edge's samples either side: one facet of a scan leans as its noise has
// it, the curve under several does not.
constexpr int kLeavingNeighbours = 3;

// The picture's outline: each edge from corner to corner.
template <class Visit>
void ForOutline(const ImagePlane& plane, const Visit& visit) {
  for (const EdgeFrame& e : kEdges)
    for (int i = 0; i < kEdgeSamples; ++i) {
      const auto [u, v] = EdgePoint(e, plane, -1.0 + 2.0 * i / (kEdgeSamples - 1));
      visit(u, v);
    }
}

// Where the ray through a point of the picture's outline (its path traced) goes past the
// face, if it does: the point in the face's plane, when the ray meets nothing on its way
// there (blockers aside) and lands neither in the plane nor on the face. None where the
// picture lands in the plane, or on the next wall across a corner in front of it (what
// `corner` takes), or where the ray never meets the plane; then `never` tells whether it
// meets nothing at all, and `inFace` whether it meets the plane within the face.
struct FacePassed {
  std::optional<Vector> point;
  bool never = false, inFace = false;
};
template <class Corner>
FacePassed PastTheFace(const PictureRays& survey, double u, double v, const RayPath& path, const Corner& corner) {
  const ImagePlane& plane = survey.Plane();
  const Face face = survey.SurfacePlane();
  const Vector d = plane.Direction(u, v);
  FacePassed out;
  // Light that reaches the surface anywhere has not left it: a seam between two of its
  // faces, or a bump off one, is no end of it.
  if (survey.Stands().Landing(path)) return out;
  const RayHit* met = survey.Stands().FirstPastBlockers(path);
  const std::optional<double> t = face.Reach(plane.lens, d);
  out.never = !t && !met;
  if (!t) return out;
  const Vector q = plane.lens + d * *t;
  out.inFace = face.Contains(q);
  if (!out.inFace && !(met && met->distance <= *t + kOnSurfaceCm && corner(*met))) out.point = q;
  return out;
}

// The flat faces the surface's face is made of: it, and the faces in its plane of the
// objects meeting its own flush (a wall cut into two sheets, a window between them).
std::vector<const LuxMeshFace*> HalvesOf(const PictureRays& survey, const Face& face) {
  std::vector<const LuxMeshFace*> out;
  if (!face.flat) return out;
  out.push_back(face.flat);
  const std::vector<const BaseObject*>* group = GroupOf(survey.found.Flush(), survey.Stands().surface);
  if (!group) return out;
  std::vector<const BaseObject*> meshes;
  for (const RayPath& p : survey.grid.Paths())
    for (int k = 0; k < p.count; ++k)
      if (const RayHit& h = p.hits[size_t(k)];
          h.mesh && std::find(group->begin(), group->end(), h.object) != group->end() &&
          std::find(meshes.begin(), meshes.end(), h.mesh) == meshes.end())
        meshes.push_back(h.mesh);
  for (const BaseObject* mesh : meshes)
    for (const LuxMeshFace& f : survey.found.Faces().Of(mesh).Faces())
      if (&f != face.flat && InOnePlane(f, *face.flat)) out.push_back(&f);
  return out;
}

// Whether the surface goes on past a point of its plane along `way` (unit, in the plane):
// the half-line from there crosses a side of one of its faces (`halves`). A point past the
// surface's end crosses none; one in an opening (a window cut from a wall) crosses the
// opening's far side at least.
bool GoesOnPast(const std::vector<const LuxMeshFace*>& halves, const Vector& normal, const Vector& q,
                const Vector& way) {
  const Vector across = maxon::Cross(normal, way);
  for (const LuxMeshFace* f : halves)
    for (const LuxMeshFace::Side& side : f->sides) {
      const double va = maxon::Dot(side.a - q, across), vb = maxon::Dot(side.b - q, across);
      if ((va > 0.0) == (vb > 0.0)) continue;
      const double t = va / (va - vb);
      if (maxon::Dot(side.a + (side.b - side.a) * t - q, way) > 0.0) return true;
    }
  return false;
}

// Whether the ray from the lens along `d` passes within the outline of a face of `mesh`
// turned less than a crease from the plane of normal `n`, seen square to that plane, at a
// depth where the face lies: between its nearest and farthest corners along `n`. Light that
// leaves such a surface there slips between its polygons (quads pulled out of their plane,
// a corner pulled back at its end) and leaves it within its outline, not past its end.
bool WithinOutline(LuxMeshFaceCache& faces, const BaseObject* mesh, const Vector& lens, const Vector& d, const Vector& n) {
  Vector a = InPlane(d, n);
  if (!(a.GetLength() > 1e-9)) a = InPlane(Vector(1, 0, 0), n);
  if (!(a.GetLength() > 1e-9)) a = InPlane(Vector(0, 1, 0), n);
  a = a / a.GetLength();
  const Vector b = maxon::Cross(n, a);
  const auto inside = [&](std::span<const Vector> polygon, const Vector& q) {
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
      const Vector wi = polygon[i] - q, wj = polygon[j] - q;
      const double iu = maxon::Dot(wi, a), iv = maxon::Dot(wi, b), ju = maxon::Dot(wj, a), jv = maxon::Dot(wj, b);
      if ((iv > 0.0) != (jv > 0.0) && ((iu * jv - ju * iv > 0.0) == (jv > iv))) in = !in;
    }
    return in;
  };
  const auto holds = [&](const LuxMeshFace& f, size_t k) {
    if (DegreesBetween(f.normal, Facing(n, f.normal)) > kLuxCreaseDeg) return false;
    const std::span<const Vector> polygon = f.corners[k];
    LuxSpan depth;
    for (const Vector& c : polygon) depth.Add(maxon::Dot(n, c));
    // The ray's point seen square to the plane moves evenly with depth: the face's outline
    // is crossed at its nearest or farthest depth, or between them where either holds it.
    for (const double at : {depth.lo, 0.5 * (depth.lo + depth.hi), depth.hi}) {
      const std::optional<double> t = RayMeetsPlane(lens, d, n, n * at, kGrazing);
      if (t && inside(polygon, lens + d * *t)) return true;
    }
    return false;
  };
  // The points tried lie in the polygon's outline between its nearest and farthest corners
  // along n: only polygons the grid lists where the ray passes can hold one.
  return faces.PolygonsOf(mesh).AnyAlong(lens, d, holds);
}

// Where a row or column of the picture, from a point of its edge across to the opposite
// one, last lands on the surface: how far across it (a share of the way to the opposite
// edge, found by halving) and the hit there; none where it never lands on it. `facing` is
// the hit whose polygon faces as the surface does there.
struct Leaving {
  double at = 0.0;
  RayHit inside, facing;
};
std::pair<double, double> Across(const EdgeFrame& e, double u, double v, double t) {
  return {e.nu != 0.0 ? u * (1.0 - 2.0 * t) : u, e.nv != 0.0 ? v * (1.0 - 2.0 * t) : v};
}
std::optional<Leaving> LeavesAt(const PictureRays& survey, const EdgeFrame& e, double u, double v) {
  Leaving out;
  double in = -1.0;
  for (int k = 1; k <= kRunOffSteps && in < 0.0; ++k) {
    const auto [pu, pv] = Across(e, u, v, double(k) / kRunOffSteps);
    const RayPath p = survey.grid.TraceOutline(pu, pv);
    if (const RayHit* h = survey.Stands().OnSurface(p)) in = double(k) / kRunOffSteps, out.inside = *h;
  }
  if (in < 0.0) return std::nullopt;
  out.at = Bisect(in, 0.0, [&](double mid) {
    const auto [pu, pv] = Across(e, u, v, mid);
    const RayPath p = survey.grid.TraceOutline(pu, pv);
    const RayHit* h = survey.Stands().OnSurface(p);
    if (h) out.inside = *h;
    return h != nullptr;
  });
  // Found to a hair, the last hit may lie on a silhouette's very edge, on the face behind
  // it (a cube's back face, met square; either facet of a ball's at its rim, as the mesh
  // was cut): the surface is there as a hair inside has it, its face and its facing.
  const auto [pu, pv] = Across(e, u, v, std::min(1.0, out.at + kLeavesBy));
  const RayPath p = survey.grid.TraceOutline(pu, pv);
  out.facing = out.inside;
  if (const RayHit* h = survey.Stands().OnSurface(p); h && h->object == out.inside.object)
    out.inside.mesh = h->mesh, out.inside.polygon = h->polygon, out.inside.normal = h->normal, out.facing = *h;
  return out;
}

// Whether what the ray through a point of an edge meets past the surface (`met`) is the
// next wall across a corner: the row or column through that point passes from the surface,
// where it last lands on it (`leaving`), onto that object with no gap between them (a
// floor at a wall's foot). A room's floor far round a facade, met under its foot before
// its plane, takes what runs off the facade; it is no corner of it.
bool AcrossACorner(const PictureRays& survey, const EdgeFrame& e, double u, double v,
                   const std::optional<Leaving>& leaving, const RayHit& met) {
  if (!leaving) return false;
  const Standing& stands = survey.Stands();
  RayHit in = leaving->inside;
  std::optional<RayHit> out = met;
  double inAt = leaving->at, outAt = 0.0;
  for (int step = 0; step < kBisections; ++step) {
    const double mid = 0.5 * (inAt + outAt);
    const auto [pu, pv] = Across(e, u, v, mid);
    const RayPath p = survey.grid.TraceOutline(pu, pv);
    if (const RayHit* h = stands.OnSurface(p)) {
      in = *h, inAt = mid;
    } else {
      const RayHit* past = stands.FirstPastBlockers(p);
      out = past ? std::optional<RayHit>(*past) : std::nullopt, outAt = mid;
    }
  }
  return out && out->object == met.object && (out->point - in.point).GetLength() <= GapAt(in.distance);
}

// The way out `way` (unit) laid in a face of normal n. Where it runs into that face nearly
// square (the other face of a box's corner, seen from the face most of the picture lands
// on), laid in it that way says nothing, not even which way is out: the edge's own way out,
// laid in it, as the other face's own plane would give it. Zero where neither lies in it.
Vector WayOutIn(const Vector& way, const Vector& n, const ImagePlane& plane, const EdgeFrame& e) {
  Vector w = InPlane(way, n);
  if (w.GetLength() < kEdgeOn) w = InPlane(plane.x * e.nu + plane.y * e.nv, n);
  const double l = w.GetLength();
  return l > 1e-9 ? w / l : Vector();
}

// How far the picture runs past the surface at a point of its edge (cm), and whether that
// was measured across the picture rather than in the surface's plane.
struct PastEnd {
  double cm = 0.0;
  bool across = false;
};
// How far the picture runs past the surface at a point of its edge whose light leaves
// it, where the row or column through that point last lands on another face of the
// surface than `face` (on a curved, folded or uneven surface; `leaving`, where it last
// lands): from there to where the edge's ray meets the plane the surface lies in there,
// along the edge's outward direction; 0 where it lands in front of that plane. None where
// the row or column lands on `face`, or nowhere on a surface of one face. Where the
// surface there is met edge-on, it is measured across the picture, from where the row or
// column leaves the surface to the edge; `leavingFacing` is how the surface faces there,
// read over the neighbouring rows or columns. `halves` are the faces `face` is made of.
std::optional<PastEnd> PastTheEnd(const PictureRays& survey, const EdgeFrame& e, double u, double v, const Vector& way,
                                  const Face& face, const std::vector<const LuxMeshFace*>& halves, const RayPath& path,
                                  const std::optional<Leaving>& leaving, const std::optional<Vector>& leavingFacing) {
  // Over several faces, a row or column that never lands on the surface leaves it at no
  // edge of its own: the edges across it say how far the picture runs past.
  if (!leaving) return survey.shape.oneFace ? std::nullopt : std::optional<PastEnd>(PastEnd{});
  const double left = leaving->at;
  const RayHit& inside = leaving->inside;
  // The plane the surface lies in where the picture leaves it: the one fitted to it, or on
  // a curve as it faces there over the neighbouring rows or columns. Not that of the one
  // polygon there: a scan's polygons lean as its noise has them, and past a ball's side,
  // met nearly edge-on, a few degrees of lean move where the edge's ray meets that plane by
  // metres. Nor that of the flat face it belongs to alone: on a faceted ball the facets
  // grown into one face depend on the order the mesh lists them, and its mirror image
  // would leave across another plane.
  const SurfaceShape& shape = survey.shape;
  const bool curved = shape.turns[0] || shape.turns[1];
  const LuxMeshFace* there = FlatFaceOf(survey.found.Faces(), inside);
  Vector n = !curved         ? shape.normal
             : leavingFacing ? *leavingFacing
             : inside.normal ? *inside.normal
             : there         ? there->normal
                             : shape.normal;
  const ImagePlane& plane = survey.Plane();
  const Vector d = plane.Direction(u, v);
  // The face cut into objects (a wall of two sheets): the sheet it leaves lies in the
  // face's plane, which measures it.
  const bool samePlane = there && face.flat && there != face.flat && InOnePlane(*there, *face.flat);
  if (there != face.flat && !samePlane && std::abs(maxon::Dot(n, d)) < kEdgeOn) {
    // What the edge lands on no farther than where the surface ends (the next wall across
    // a corner) is no run-off.
    const RayHit* met = survey.Stands().FirstPastBlockers(path);
    if (met && met->distance <= inside.distance + kOnSurfaceCm && AcrossACorner(survey, e, u, v, leaving, *met))
      return PastEnd{};
    // Light leaves at this edge only where its row or column lands on the surface short of
    // the picture's middle; landing only from there on (a floor under a wall's far end,
    // seen from the top edge), it leaves by another edge.
    if (left >= 0.5) return PastEnd{};
    return PastEnd{left * 2.0 * (e.nu != 0.0 ? plane.halfW : plane.halfH), true};
  }
  // Where the row or column leaves the face there across another of its sides (over a
  // curved screen's top, say, at a right edge), this edge does not run off: the edge
  // across it does. Not where that face is met edge-on and so measured across the
  // picture (a grazed wall's top falling away towards its end): there the outline's turn
  // between rows or columns tells which edge the light leaves by.
  const bool acrossThere = (there == face.flat || samePlane) && std::abs(maxon::Dot(face.normal, d)) < kEdgeOn;
  // On a smooth curve the way out, along which the side crossed and how far the picture
  // runs past it are read, is the picture's own: the face most of it lands on is one facet
  // of many, and which one hangs on a tie where the picture's middle falls on a corner of
  // a ball's facets, or on how the ball was cut into objects; its plane would lean left or
  // right, and a mirror image, or the ball cut another way, leave by another side.
  const Vector out = curved && shape.creases == 0 ? plane.x * e.nu + plane.y * e.nv : way;
  if (there && !acrossThere) {
    const auto [pu, pv] = Across(e, u, v, std::max(0.0, left - kLeavesBy));
    const Face last(inside.mesh, *there, plane.lens);
    if (const std::optional<double> r = last.Reach(plane.lens, plane.Direction(pu, pv))) {
      const Vector q = plane.lens + plane.Direction(pu, pv) * *r;
      const Vector side = WayOutIn(out, last.normal, plane, e);
      // Still on the face there, something in front took the light: no side was crossed.
      if (side.GetLength() > 0.5 && !last.Contains(q) && !(last.Beyond(q, side) > 0.0))
        return PastEnd{};
    }
  }
  // On the face most of it lands on, the face's own plane measures it.
  if (there == face.flat) return std::nullopt;
  // Across the faces of an uneven surface the plane where the row leaves it says nothing of
  // where the surface ends: its outline does.
  if (WithinOutline(survey.found.Faces(), inside.mesh, plane.lens, d, Facing(n, plane.lens - inside.point)))
    return PastEnd{};
  if (samePlane) {
    // Met edge-on there, it is measured as the face itself is: across the picture.
    if (std::abs(maxon::Dot(face.normal, d)) < kEdgeOn) return std::nullopt;
    const std::optional<double> r = face.Reach(plane.lens, d);
    if (!r) return std::nullopt;
    const RayHit* met = survey.Stands().FirstPastBlockers(path);
    if (met && met->distance <= *r + kOnSurfaceCm && AcrossACorner(survey, e, u, v, leaving, *met)) return PastEnd{};
    const Vector q = plane.lens + d * *r;
    if (GoesOnPast(halves, face.normal, q, way)) return PastEnd{};
    return PastEnd{Face(inside.mesh, *there, plane.lens).Beyond(q, way)};
  }
  n = Facing(n, plane.lens - inside.point);
  const std::optional<double> reach = RayMeetsPlane(plane.lens, d, n, inside.point, kGrazing);
  if (!reach) return std::nullopt;
  const double t = *reach;
  // What it lands on across a corner in front of that plane (the next wall) is no run-off.
  const RayHit* met = survey.Stands().FirstPastBlockers(path);
  if (met && met->distance <= t + kOnSurfaceCm && AcrossACorner(survey, e, u, v, leaving, *met)) return PastEnd{};
  const Vector w = WayOutIn(out, n, plane, e);
  if (!(w.GetLength() > 0.5)) return std::nullopt;
  return PastEnd{std::max(0.0, maxon::Dot(plane.lens + d * t - inside.point, w))};
}

// The edge's outward direction in the face's plane: from the picture's centre to the
// middle of the edge there, or else the frame's own.
Vector OutwardInPlane(const ImagePlane& plane, const Face& face, const EdgeFrame& e) {
  const auto inPlane = [&](const Vector& w) {
    const Vector flat = InPlane(w, face.normal);
    const double l = flat.GetLength();
    return l > 1e-9 ? flat / l : Vector();
  };
  Vector way = inPlane(plane.x * e.nu + plane.y * e.nv);
  const Vector dc = plane.Direction(0.0, 0.0);
  const auto [mu, mv] = EdgePoint(e, plane, 0.0);
  const Vector dm = plane.Direction(mu, mv);
  const std::optional<double> tc = face.Reach(plane.lens, dc), tm = face.Reach(plane.lens, dm);
  if (tc && tm) {
    const Vector w = inPlane(dm * *tm - dc * *tc);
    if (w.GetLength() > 0.5) way = w;
  }
  return way;
}

// Where the edge at `along` never meets the face's plane: how far the picture runs past
// measured across it, the same row or column walked from the opposite edge to where it
// last lands in the face's plane; none where it never does. `leaving`: where that row or
// column last lands on the surface.
std::optional<double> AcrossFromOpposite(const PictureRays& survey, const Face& face, const EdgeFrame& e, double along,
                                         const std::optional<Leaving>& leaving) {
  const ImagePlane& plane = survey.Plane();
  // Plain names, not a binding: the lambdas below capture them.
  const auto edge = EdgePoint(e, plane, along);
  const double u = edge.first, v = edge.second;
  const double fu = e.nu != 0.0 ? -u : u, fv = e.nv != 0.0 ? -v : v;
  const auto at = [&](double t) { return std::pair<double, double>(fu + (u - fu) * t, fv + (v - fv) * t); };
  const auto lands = [&](double t) {
    const auto [pu, pv] = at(t);
    const RayPath path = survey.grid.TraceOutline(pu, pv);
    if (survey.Stands().Landing(path)) return true;
    const FacePassed passed = PastTheFace(survey, pu, pv, path, [&](const RayHit& met) {
      return AcrossACorner(survey, e, u, v, leaving, met);
    });
    return !passed.point && !passed.never && face.Reach(plane.lens, plane.Direction(pu, pv)).has_value();
  };
  int last = -1;
  for (int k = kRunOffSteps - 1; k >= 0 && last < 0; --k)
    if (lands(double(k) / kRunOffSteps)) last = k;
  if (last < 0) return std::nullopt;
  const double in = Bisect(double(last) / kRunOffSteps, double(last + 1) / kRunOffSteps, lands);
  return (1.0 - in) * 2.0 * (e.nu != 0.0 ? plane.halfW : plane.halfH);
}

}  // namespace

std::vector<EdgeRunOff> FindRunOff(const PictureRays& survey, const std::vector<const BaseObject*>& named) {
  std::vector<EdgeRunOff> runs;
  const Face face = survey.SurfacePlane();
  if (face.Empty()) return runs;
  const ImagePlane& plane = survey.Plane();
  const Standing& stands = survey.Stands();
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
  const std::vector<const LuxMeshFace*> halves = HalvesOf(survey, face);
  // What a ray lands on first, the objects standing in front of the surface aside.
  const auto firstLandsOn = [&](const RayPath& p) {
    const RayHit* h = stands.FirstPastBlockers(p);
    return h ? h->object : nullptr;
  };
  for (const EdgeFrame& e : kEdges) {
    const Vector way = OutwardInPlane(plane, face, e);
    double worst = 0.0, worstAcross = 0.0;  // in the plane, and across the picture
    bool never = false;
    double neverAlong = 0.0;
    std::optional<Leaving> neverLeaving;
    // Along the edge, where it lands on the surface: light that leaves the surface between
    // two such points (through a door cut from a wall's foot, over a dome's rim between the
    // picture's top corners) passes within its outline and is said with its share, on what
    // lies beyond or on no surface; it runs off at no edge, whether or not anything lies
    // behind (a room round the venue changes no run-off).
    std::vector<RayPath> paths;
    for (int i = 0; i < kEdgeSamples; ++i) {
      const auto [u, v] = EdgePoint(e, plane, -1.0 + 2.0 * i / (kEdgeSamples - 1));
      paths.push_back(survey.grid.TraceOutline(u, v));
    }
    int firstOn = kEdgeSamples, lastOn = -1;
    for (int i = 0; i < kEdgeSamples; ++i)
      if (stands.Landing(paths[size_t(i)])) firstOn = std::min(firstOn, i), lastOn = i;
    // Where each sample's row or column last lands on the surface, a share of the way
    // across: 0 where the edge lands on it.
    std::vector<std::optional<Leaving>> leaving(kEdgeSamples);
    for (int i = 0; i < kEdgeSamples; ++i) {
      const auto [u, v] = EdgePoint(e, plane, -1.0 + 2.0 * i / (kEdgeSamples - 1));
      if (stands.Landing(paths[size_t(i)])) leaving[size_t(i)] = Leaving{};
      else leaving[size_t(i)] = LeavesAt(survey, e, u, v);
    }
    // How the surface faces where each sample's row or column leaves it, over its
    // neighbours' that turn from it less than a crease (facets of one smooth surface). Each
    // as the flat face of several polygons it lands on faces, on the side of the polygon
    // met, which faces the lens: a scan's facets lean as its noise has them, and a bump of
    // a face turned away from the lens, met past the last face turned towards it, faces the
    // lens; the face they make does neither.
    std::vector<std::optional<Vector>> leavingFacing(kEdgeSamples);
    const auto facingLens = [&](const RayHit& h) {
      const Vector met = Facing(*h.normal, plane.lens - h.point);
      const LuxMeshFace* f = FlatFaceOf(survey.found.Faces(), h);
      return f && f->polygons.size() > 1 ? Facing(f->normal, met) : met;
    };
    for (int i = 0; i < kEdgeSamples; ++i) {
      const std::optional<Leaving>& here = leaving[size_t(i)];
      if (!here || !here->facing.normal) continue;
      const Vector own = facingLens(here->facing);
      Vector sum;
      for (int k = std::max(0, i - kLeavingNeighbours); k <= std::min(kEdgeSamples - 1, i + kLeavingNeighbours); ++k)
        if (const std::optional<Leaving>& other = leaving[size_t(k)]; other && other->facing.normal)
          if (const Vector n = facingLens(other->facing); DegreesBetween(n, own) <= kLuxCreaseDeg) sum += n;
      leavingFacing[size_t(i)] = sum / sum.GetLength();
    }
    // Where the surface's outline runs more along the rows or columns than across them
    // (a screen's top under a corner of the picture), the light of a sample whose row
    // leaves it far from where its neighbours' do leaves through the edge beside.
    const double acrossCm = 2.0 * (e.nu != 0.0 ? plane.halfW : plane.halfH);
    const double betweenCm = 2.0 * (e.nu != 0.0 ? plane.halfH : plane.halfW) / (kEdgeSamples - 1);
    const auto turnAt = [&](int i) -> std::optional<double> {
      const std::optional<Leaving>& here = leaving[size_t(i)];
      if (!here) return std::nullopt;
      double turn = 0.0;
      int neighbours = 0;
      for (int k : {i - 1, i + 1})
        if (k >= 0 && k < kEdgeSamples && leaving[size_t(k)])
          turn += std::abs(leaving[size_t(k)]->at - here->at) * acrossCm, ++neighbours;
      if (neighbours == 0) return std::nullopt;
      return turn / neighbours;
    };
    const auto besideEdge = [&](int i) {
      const std::optional<double> turn = turnAt(i);
      return turn && *turn > betweenCm;
    };
    std::vector<bool> acrossAt(kEdgeSamples, false);  // measured across the picture there
    std::vector<bool> leavesAcross(kEdgeSamples, false);  // measured across where its row leaves a curve
    for (int i = 0; i < kEdgeSamples; ++i) {
      const double along = -1.0 + 2.0 * i / (kEdgeSamples - 1);
      // Plain names, not a binding: the lambdas below capture them.
      const auto point = EdgePoint(e, plane, along);
      const double u = point.first, v = point.second;
      const RayPath& path = paths[size_t(i)];
      const BaseObject* on = named.empty() ? nullptr : firstLandsOn(path);
      if (on && !stands.IsSurface(on) && std::find(named.begin(), named.end(), on) != named.end()) continue;
      if (stands.Landing(path)) continue;
      if (i > firstOn && i < lastOn) continue;
      if (besideEdge(i)) continue;
      // Light that passes through the surface onto something behind where its row or
      // column lands on the surface only past the picture's middle (through a window
      // reaching in from a corner) leaves through the opening, not at this edge.
      if (firstLandsOn(path) && (!leaving[size_t(i)] || leaving[size_t(i)]->at > 0.5)) continue;
      // A corner whose neighbour along this edge lands leaves the surface across the other
      // edge there, which measures it.
      if ((i == 0 && firstOn == 1) || (i == kEdgeSamples - 1 && lastOn == kEdgeSamples - 2)) continue;
      // Where this row or column of the picture last lands on another face of the
      // surface (a curved, folded or uneven one), measured from where it leaves it.
      if (const std::optional<PastEnd> past = PastTheEnd(survey, e, u, v, way, face, halves, path,
                                                         leaving[size_t(i)], leavingFacing[size_t(i)])) {
        double& most = past->across ? worstAcross : worst;
        most = std::max(most, past->cm);
        leavesAcross[size_t(i)] = past->across && past->cm > 0.0;
        continue;
      }
      const auto corner = [&](const RayHit& met) { return AcrossACorner(survey, e, u, v, leaving[size_t(i)], met); };
      const FacePassed passed = PastTheFace(survey, u, v, path, corner);
      // The face met this near edge-on by the edge's ray (a wall met at a graze) says
      // nothing of how far the picture runs past it either: measured across the picture,
      // where the row or column leaves it short of the picture's middle. Nor does where
      // that ray meets the plane, far off, or what it meets short of there (a room's far
      // wall), unless that lies no farther than where the row leaves the face (the next
      // wall across a corner).
      const bool edgeOn = std::abs(maxon::Dot(face.normal, plane.Direction(u, v))) < kEdgeOn;
      if (const std::optional<Leaving>& l = leaving[size_t(i)]; edgeOn && l) {
        const RayHit* met = stands.FirstPastBlockers(path);
        if (l->at < 0.5 && !passed.inFace &&
            !(met && met->distance <= l->inside.distance + kOnSurfaceCm && corner(*met))) {
          worstAcross = std::max(worstAcross, l->at * acrossCm);
          acrossAt[size_t(i)] = true;
          continue;  // its row measures it, whether or not the ray meets the plane
        }
      } else if (passed.point && !GoesOnPast(halves, face.normal, *passed.point, way)) {
        // Light through an opening of the face (a window at the picture's corner) leaves it
        // within its outline, whatever lies behind: said with its share, not as a run-off.
        worst = std::max(worst, face.Beyond(*passed.point, way));
      }
      if (passed.never && !never) never = true, neverAlong = along, neverLeaving = leaving[size_t(i)];
    }
    // Measured across, the picture runs farthest past the object it leaves next to where its
    // rows or columns stop leaving that object (a wall's far end met at a graze, its top
    // falling away towards it): the last of them, between the samples, found by halving.
    for (int i = 0; i < kEdgeSamples; ++i)
      for (const int k : {i - 1, i + 1}) {
        if (!acrossAt[size_t(i)] || k < 0 || k >= kEdgeSamples || acrossAt[size_t(k)]) continue;
        const BaseObject* object = leaving[size_t(i)]->inside.object;
        // A neighbour whose row leaves that object in this half a step more along the rows
        // than across them leaves it past a turn of its outline (a wall's far end into its
        // foot or top): the edge beside measures that, and the end lies not between them.
        if (const std::optional<Leaving>& next = leaving[size_t(k)];
            next && next->inside.object == object && next->at < 0.5 &&
            std::abs(next->at - leaving[size_t(i)]->at) * acrossCm > betweenCm)
          continue;
        double last = leaving[size_t(i)]->at;
        Bisect(-1.0 + 2.0 * i / (kEdgeSamples - 1), -1.0 + 2.0 * k / (kEdgeSamples - 1), [&](double mid) {
          const auto [mu, mv] = EdgePoint(e, plane, mid);
          const std::optional<Leaving> l = LeavesAt(survey, e, mu, mv);
          const bool same = l && l->inside.object == object;
          if (same) last = l->at;
          return same;
        });
        worstAcross = std::max(worstAcross, last * acrossCm);
      }
    // Where the surface's outline turns from across the rows to along them (a ball's), which
    // sample is the last to leave across is the sampling's chance, and a hair of noise moves
    // it a row: read between it and its neighbour past the turn, where the turn, taken to
    // grow evenly between them, reaches the rows' spacing. A neighbour that turns twice that
    // or more leaves at a corner of the outline, with nothing between to read.
    for (int i = 0; i < kEdgeSamples; ++i)
      for (const int k : {i - 1, i + 1}) {
        if (!leavesAcross[size_t(i)] || k < 0 || k >= kEdgeSamples || !besideEdge(k)) continue;
        // Its turn read against a row that lands at the edge (where the outline crosses the
        // edge) is no slope of the outline: that row's leaving is cut off at the edge.
        const int other = 2 * i - k;
        if (other < 0 || other >= kEdgeSamples || !leaving[size_t(other)] || stands.Landing(paths[size_t(other)]))
          continue;
        const Leaving& here = *leaving[size_t(i)];
        const Leaving& next = *leaving[size_t(k)];
        if (next.inside.object != here.inside.object || !(next.at > here.at)) continue;
        const double gi = *turnAt(i) - betweenCm, gk = *turnAt(k) - betweenCm;
        if (!(gk < betweenCm)) continue;
        worstAcross = std::max(worstAcross, (here.at + (next.at - here.at) * (-gi / (gk - gi))) * acrossCm);
      }
    if (never) {
      const std::optional<double> across = AcrossFromOpposite(survey, face, e, neverAlong, neverLeaving);
      if (across && *across >= kOverrunCm) runs.push_back({e.edge, *across, false});
      continue;
    }
    worst = std::min(worst, extent(way));
    if (worst >= kOverrunCm) runs.push_back({e.edge, worst, true});
    else if (worstAcross >= kOverrunCm) runs.push_back({e.edge, worstAcross, false});
  }
  return runs;
}

}  // namespace cinema::planning::survey
