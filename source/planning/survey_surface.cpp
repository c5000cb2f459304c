#include "planning/survey_surface.h"

#include "ground/plain_math.h"
#include "ground/plugin_ids.h"
#include "ground/tally.h"
#include "lux/lux_smooth_normals.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>

namespace cinema::planning::survey {
namespace {

bool Holds(const std::vector<const BaseObject*>& list, const BaseObject* op) {
  return std::find(list.begin(), list.end(), op) != list.end();
}

// Whether the ray goes on past what it meets first to meet t well behind it.
bool Behind(const RayPath& p, const RayHit& h) {
  return h.distance - p.hits[0].distance > std::max(kGapCm, kGapShare * h.distance);
}

// For each object the grid's rays meet, the meshes of it they meet, each by the first
// mesh of those meeting it flush: two objects sharing one meet flush, though no ray
// crosses where they meet (the seam in a blocker's shadow, strips of a wall seen between
// flats).
class FlushMeshes {
public:
  explicit FlushMeshes(const PictureGrid& grid, const std::vector<const RayPath*>& more = {}) {
    const auto take = [&](const RayPath& p) {
      for (int k = 0; k < p.count; ++k)
        if (const RayHit& h = p.hits[size_t(k)]; h.object && h.mesh) firsts_[h.object].insert(grid.FlushFirst(h.mesh));
    };
    for (const RayPath& p : grid.Paths()) take(p);
    for (const PictureGrid::Rim& r : grid.RimRays()) take(r.path);
    for (const RayPath* p : more) take(*p);
  }
  bool Together(const BaseObject* a, const BaseObject* b) const {
    if (a == b) return true;
    const auto x = firsts_.find(a), y = firsts_.find(b);
    if (x == firsts_.end() || y == firsts_.end()) return false;
    return std::any_of(x->second.begin(), x->second.end(), [&](const BaseObject* m) { return y->second.count(m) > 0; });
  }

private:
  std::map<const BaseObject*, std::set<const BaseObject*>> firsts_;
};

// Whether the ray goes on to meet t, or an object meeting it flush, well behind what it
// meets first.
bool MeetsBehind(const RayPath& p, const BaseObject* t, const FlushMeshes& flush) {
  for (int k = 1; k < p.count; ++k)
    if (flush.Together(p.hits[size_t(k)].object, t)) return Behind(p, p.hits[size_t(k)]);
  return false;
}

// Whether b stands in front of t (of the surface as `standing` has it, for null): most
// rays that meet b first go on to meet it well behind. A shadow across the seam of a face
// cut into two objects falls on that face.
bool Blocks(const PictureGrid& grid, const Standing& standing, const FlushMeshes& flush, const BaseObject* b,
            const BaseObject* t) {
  size_t first = 0, reach = 0;
  for (const RayPath& p : grid.Paths()) {
    if (p.First() != b) continue;
    ++first;
    reach += (t ? MeetsBehind(p, t, flush) : standing.MeetsSurfaceBehind(p)) ? 1 : 0;
  }
  return 2 * reach > first;
}

// Whether a hangs before b as a screen before the wall behind it: most rays that meet a
// first go on to meet b more than a few cm behind, and a takes more of the picture.
bool HangsBefore(const PictureGrid& grid, const BaseObject* a, const BaseObject* b) {
  size_t first = 0, behind = 0, onB = 0;
  for (const RayPath& p : grid.Paths()) {
    onB += p.First() == b ? 1 : 0;
    if (p.First() != a) continue;
    ++first;
    const RayHit* h = p.Find(b);
    behind += h && h->distance - p.hits[0].distance > kOnSurfaceCm ? 1 : 0;
  }
  return 2 * behind > first && first > onB;
}

// Where a hit lies laid onto the plane of the flat face of several polygons it met (itself
// on any other): a scan's noise moves its points a few cm off the face, not the face.
Vector OnFacePlane(LuxMeshFaceCache& faces, const RayHit& h) {
  const LuxMeshFace* f = FlatFaceOf(faces, h);
  return f && f->polygons.size() > 1 ? h.point - f->normal * maxon::Dot(f->normal, h.point - f->origin) : h.point;
}

// Whether two hits either side of a seam lie on faces with no crease between them, the
// one not standing off the other's plane (a balcony's front before its facade is relief,
// not the same surface).
bool NoCrease(LuxMeshFaceCache& faces, const RayHit& a, const RayHit& b) {
  const std::optional<Vector> na = FlatFaceNormal(faces, a), nb = FlatFaceNormal(faces, b);
  return na && nb && DegreesBetween(*na, *nb) <= kLuxCreaseDeg &&
         std::abs(maxon::Dot(*na, OnFacePlane(faces, b) - OnFacePlane(faces, a))) <= OnSurfaceAt(a.distance);
}


// The surface is every object the picture lands on at or near its throw, or where
// nothing lies there, in the band nearest to it that an object standing before nothing
// else reaches (a dome's panels, all short of the throw); those that stand well before
// another of them taking more of the picture aside (they stand in its beam). The one of
// them most of the picture lands on, counting what stands in front of it, is where its
// angles are measured (of two that take as much, the one first in the document). What
// stands well before the surface, the surface behind it, stands in the beam, unless it
// reaches the band and meets the surface with no gap (its relief); the rest lands
// elsewhere, nearer or beyond.
SurfaceFound::Choice ChooseSurface(const PictureGrid& grid, LuxMeshFaceCache& faces) {
  const std::vector<RayPath>& paths = grid.Paths();
  const ImagePlane& plane = grid.Plane();
  SurfaceFound::Choice out;
  Standing& s = out.standing;
  const FlushMeshes meshes(grid);
  const auto blocks = [&](const BaseObject* b, const BaseObject* t) { return Blocks(grid, s, meshes, b, t); };
  // Two objects that cross (a sheet through a wall, two sheets in an X) each block the
  // other where it lies in front: neither stands before the other, and each takes the
  // picture where it is met first. Nor does one meeting the other flush, though its rays
  // go on to the other's faces behind (a slab cut in two, its underside met through the
  // top).
  const auto before = [&](const BaseObject* b, const BaseObject* t) {
    return blocks(b, t) && !blocks(t, b) && !meshes.Together(b, t);
  };
  std::vector<const BaseObject*> met;
  const auto meet = [&](const RayPath& p) {
    if (p.First() && std::find(met.begin(), met.end(), p.First()) == met.end()) met.push_back(p.First());
  };
  for (const RayPath& p : paths) meet(p);
  for (const PictureGrid::Rim& r : grid.RimRays()) meet(r.path);
  const auto score = [&](const BaseObject* c) {
    size_t n = size_t(std::count_if(paths.begin(), paths.end(), [c](const RayPath& p) { return p.First() == c; }));
    for (const BaseObject* b : met)
      if (b != c && before(b, c))
        for (const RayPath& p : paths) n += p.First() == b && p.Find(c) ? 1 : 0;
    return n;
  };
  // A machine is never a projection surface, wherever it stands.
  std::vector<const BaseObject*> placed;
  std::copy_if(met.begin(), met.end(), std::back_inserter(placed),
               [](const BaseObject* o) { return o->GetType() != ID_PROJECTOR_GENERATOR; });
  // What stands before an object taking less of the picture is no thing in its beam, but
  // where the picture lands with that object behind (a dome, a facade with a room far
  // round them). Objects meeting with no gap and no crease take it as one: a dome's panels,
  // each taking less than a room far round it, are not each before the room.
  std::map<const BaseObject*, size_t> takes;
  for (const RayPath& p : paths) ++takes[p.First()];
  std::map<const BaseObject*, size_t> takesAsOne;
  for (const std::vector<const BaseObject*>& group : MeetingFlush(grid, faces, placed)) {
    size_t n = 0;
    for (const BaseObject* o : group) n += takes[o];
    for (const BaseObject* o : group) takesAsOne[o] = n;
  }
  const auto taken = [&](const BaseObject* o) {
    const auto it = takesAsOne.find(o);
    return it != takesAsOne.end() ? it->second : takes[o];
  };
  const auto beforeMore = [&](const BaseObject* b, const BaseObject* t) { return taken(t) > taken(b) && before(b, t); };
  const auto standsBefore = [&](const BaseObject* o) {
    return std::any_of(met.begin(), met.end(), [&](const BaseObject* t) { return t != o && beforeMore(o, t); });
  };
  // Read on the face: a prop's scanned top just short of the band stays short of it, and a
  // scanned table met at a graze beyond the band stays beyond it.
  const auto reaches = [&](const BaseObject* o, double at) {
    return std::any_of(paths.begin(), paths.end(), [&](const RayPath& p) {
      return p.First() == o && PictureGrid::InBand(AlongOnFace(grid, faces, p.hits[0]), at);
    });
  };
  // All of it the picture meets lies in the band: one leaving it (a balcony's front short
  // of it) is no relief, though it reach it.
  const auto within = [&](const BaseObject* o, double at) {
    return reaches(o, at) && std::none_of(paths.begin(), paths.end(), [&](const RayPath& p) {
             return p.First() == o && !PictureGrid::InBand(AlongOnFace(grid, faces, p.hits[0]), at);
           });
  };
  double band = plane.depth;
  out.atThrow = std::any_of(placed.begin(), placed.end(), [&](const BaseObject* o) { return reaches(o, band); });
  if (!out.atThrow) {
    double gap = HUGE_VAL;
    for (const BaseObject* o : placed) {
      if (standsBefore(o)) continue;
      double nearCm = HUGE_VAL, farCm = -HUGE_VAL;
      for (const RayPath& p : paths)
        if (p.First() == o) nearCm = std::min(nearCm, grid.Along(p.hits[0].point)), farCm = std::max(farCm, grid.Along(p.hits[0].point));
      if (!(nearCm <= farCm)) continue;
      const double edge = farCm < plane.depth ? farCm : nearCm;
      const double g = edge < plane.depth ? plane.depth / std::max(edge, 1e-9) : edge / plane.depth;
      if (g < gap) gap = g, band = edge;
    }
  }
  std::vector<const BaseObject*> inBand;
  for (const BaseObject* o : placed)
    if (reaches(o, band)) inBand.push_back(o);
  for (const BaseObject* o : inBand)
    if (std::none_of(inBand.begin(), inBand.end(), [&](const BaseObject* t) { return t != o && beforeMore(o, t); }))
      s.surfaces.push_back(o);
  // A screen hung a little before a wall takes the picture; the wall going on behind it
  // takes what spills past the screen's edges, which lands beyond, not on a second
  // surface. Flats side by side, staggered or not, stand beside each other, not before.
  // Objects meeting flush hang before none of each other, though the one's rays go on to
  // its neighbour's faces behind (a box split in two, its back face met through the front).
  const std::vector<std::vector<const BaseObject*>> flush = MeetingFlush(grid, faces, s.surfaces);
  const auto together = [&](const BaseObject* a, const BaseObject* b) {
    return std::any_of(flush.begin(), flush.end(), [&](const auto& g) { return Holds(g, a) && Holds(g, b); });
  };
  std::vector<const BaseObject*> backdrops;
  for (const BaseObject* b : s.surfaces)
    if (std::any_of(s.surfaces.begin(), s.surfaces.end(), [&](const BaseObject* a) {
          return a != b && HangsBefore(grid, a, b) && !blocks(b, a) && !together(a, b);
        }))
      backdrops.push_back(b);
  std::erase_if(s.surfaces, [&](const BaseObject* b) { return Holds(backdrops, b); });
  // An object that meets the surface across the picture with no gap between them (the
  // other wall of a room's corner) is part of it, however far from the throw; not what
  // stands before another object, nor a wall a screen hangs before.
  // So is the surface's own relief, which stands before it wholly within the band and
  // meets it with no gap (a balcony or a cornice on a facade): not a thing in the beam.
  // Standing before what lies only beyond the band (a hall's far walls round everything)
  // puts nothing in the beam: a floor meeting the wall is part of it however far behind
  // the floor the hall goes on.
  const auto standsBeforeBand = [&](const BaseObject* o) {
    return std::any_of(inBand.begin(), inBand.end(), [&](const BaseObject* t) { return t != o && before(o, t); });
  };
  std::vector<const BaseObject*> joins;
  for (const BaseObject* o : placed)
    if (!s.IsSurface(o) && !Holds(backdrops, o) && (!standsBeforeBand(o) || within(o, band))) joins.push_back(o);
  out.banded = s.surfaces;
  grid.Grow(
      s.surfaces, [](const RayPath& p) { return p.count > 0 ? &p.hits[0] : nullptr; },
      [&](const RayHit&, const RayHit& beyond) { return Holds(joins, beyond.object); });
  // An object meeting the surface flush is of it though the picture meets it only behind
  // what stands before it (a strip of a wall cut in a pillar's shadow).
  const auto flushWithSurface = [&](const BaseObject* o) {
    return o && !s.IsSurface(o) && o->GetType() != ID_PROJECTOR_GENERATOR &&
           std::any_of(s.surfaces.begin(), s.surfaces.end(), [&](const BaseObject* t) { return meshes.Together(o, t); });
  };
  for (const RayPath& p : paths)
    for (int k = 1; k < p.count; ++k)
      if (const BaseObject* o = p.hits[size_t(k)].object; flushWithSurface(o)) s.surfaces.push_back(o);
  out.atThrow = out.atThrow && !s.surfaces.empty();
  // Objects meeting flush are one surface: the group most of the picture lands on is
  // where its angles are measured, on the object of it most lands on. A face cut into
  // two objects takes as much of it as the face uncut.
  out.flush = MeetingFlush(grid, faces, s.surfaces);
  // The flat face most of the rays meeting an object meet it on (a half met only behind
  // what stands before it included); of faces met as often, the one met first over the
  // picture.
  const auto mainFace = [&](const BaseObject* c) {
    std::map<const LuxMeshFace*, size_t> onIt;
    const LuxMeshFace* most = nullptr;
    for (const RayPath& p : paths)
      if (const RayHit* h = p.Find(c))
        if (const LuxMeshFace* f = FlatFaceOf(faces, *h); f && ++onIt[f] > (most ? onIt[most] : 0)) most = f;
    return most;
  };
  size_t best = 0;
  for (const std::vector<const BaseObject*>& group : out.flush) {
    std::vector<std::pair<const BaseObject*, size_t>> scored;
    std::vector<const LuxMeshFace*> onFace;
    size_t n = 0, most = 0, leads = 0;
    for (const BaseObject* c : s.surfaces)
      if (Holds(group, c)) scored.emplace_back(c, score(c)), onFace.push_back(mainFace(c)), n += scored.back().second;
    // Of the halves of a face, which take as much together, the one most lands on: the
    // other may lie outside the picture, met only behind the first. Halves lie in one
    // plane: a curve's facets, each an object, are no halves of one another, and a facet
    // cut in two takes as much as uncut.
    const auto halves = [&](size_t a, size_t b) {
      return a == b || (meshes.Together(scored[a].first, scored[b].first) && onFace[a] && onFace[b] &&
                        InOnePlane(*onFace[a], *onFace[b]));
    };
    // Faces that take as much are told apart by the first of their halves in the
    // document, then by which half takes more.
    const BaseObject *lead = nullptr, *leadFirst = nullptr;
    for (size_t a = 0; a < scored.size(); ++a) {
      const auto& [c, own] = scored[a];
      size_t k = 0;
      const BaseObject* first = c;
      for (size_t b = 0; b < scored.size(); ++b)
        if (halves(a, b)) {
          k += scored[b].second;
          if (FirstInDocument(scored[b].first, first)) first = scored[b].first;
        }
      const bool more = k != most              ? k > most
                        : first != leadFirst   ? FirstInDocument(first, leadFirst)
                        : own != leads         ? own > leads
                                               : FirstInDocument(c, lead);
      if (!lead || more) most = k, leads = own, lead = c, leadFirst = first;
    }
    if (n > best || !s.surface || (n == best && FirstInDocument(lead, s.surface))) best = n, s.surface = lead;
  }
  for (const BaseObject* b : met)
    if (!s.IsSurface(b) && blocks(b, nullptr)) s.blockers.push_back(b);
  return out;
}

// The face most of the picture that reaches the surface lands on; of two meshes' faces
// that take as much, the one first in the document.
Face MainFaceOf(const PictureGrid& grid, LuxMeshFaceCache& faces, const Standing& standing) {
  Tally<std::pair<const BaseObject*, const LuxMeshFace*>, size_t> counts;
  for (const RayPath& p : grid.Paths()) {
    const RayHit* h = standing.Landing(p);
    if (!h || h->object != standing.surface) continue;
    if (const LuxMeshFace* f = faces.Of(h->mesh).FaceOf(h->polygon)) ++counts[{h->mesh, f}];
  }
  Face face;
  size_t best = 0;
  for (const auto& [f, n] : counts.Entries())
    if (n > best || (n == best && FirstInDocument(f.first, face.mesh)))
      best = n, face = Face(f.first, *f.second, grid.Plane().lens);
  return face;
}

// Objects that lie on the surface's face, as a banner hung on a wall: most of the
// picture they take lands within a few cm of the face's plane, on a side that faces
// the same way, with the surface behind. They are the surface, not objects of their own.
// An object meeting the surface flush is of it, not on it, though the surface's back lies
// behind it (a slab cut in two).
Standing WithLying(const PictureGrid& grid, LuxMeshFaceCache& faces, const Standing& chosen, const Face& face,
                   const std::vector<std::vector<const BaseObject*>>& flush) {
  Standing out = chosen;
  if (face.Empty()) return out;
  const std::vector<const BaseObject*>* own = GroupOf(flush, chosen.surface);
  // Rays each object takes first, and of them those that lie on the face.
  Tally<const BaseObject*, std::pair<size_t, size_t>> counts;
  for (const RayPath& p : grid.Paths()) {
    if (!p.First() || p.First() == chosen.surface || chosen.IsBlocker(p.First())) continue;
    if (own && Holds(*own, p.First())) continue;
    std::pair<size_t, size_t>& count = counts[p.First()];
    ++count.first;
    const RayHit& h = p.hits[0];
    const double off = maxon::Dot(face.normal, h.point - face.origin);
    // The surface goes on behind it: a board beside the surface in its plane is an
    // object of its own, however near that plane it stands.
    const bool backed = p.Find(chosen.surface) || face.Contains(h.point - face.normal * off);
    const std::optional<Vector> facing = FlatFaceNormal(faces, h);
    if (std::abs(off) <= kOnSurfaceCm && backed && facing && maxon::Dot(*facing, face.normal) >= kSameFacing)
      ++count.second;
  }
  for (const auto& [op, n] : counts.Entries())
    if (2 * n.second > n.first) out.lying.push_back(op);
  std::erase_if(out.surfaces, [&](const BaseObject* op) { return out.IsLying(op); });
  return out;
}

// The objects of the surface that carry its shape on from the one most of the picture
// lands on, with no gap and no crease between them (a dome's panels, a curve built of
// boards): one surface turning across the picture. One met across a crease (the wall
// across a corner) has an angle of its own. The objects meeting it flush are of it as it
// is itself: a face cut into two objects, however the cut runs through its relief, is the
// face it was.
std::vector<const BaseObject*> JoinedShape(const PictureGrid& grid, LuxMeshFaceCache& faces, const Standing& standing,
                                           const std::vector<std::vector<const BaseObject*>>& flush) {
  if (!standing.surface) return {};
  std::vector<const BaseObject*> joined{standing.surface};
  if (const std::vector<const BaseObject*>* own = GroupOf(flush, standing.surface))
    for (const BaseObject* op : *own)
      if (op != standing.surface && standing.IsSurface(op)) joined.push_back(op);
  grid.Grow(
      joined, [&](const RayPath& p) { return standing.OnSurface(p); },
      [&](const RayHit& in, const RayHit& out) { return NoCrease(faces, in, out); });
  return joined;
}

}  // namespace

Face::Face(const BaseObject* m, const LuxMeshFace& f, const Vector& lens)
    : mesh(m), flat(&f), normal(Facing(f.normal, lens - f.origin)), origin(f.origin) {}

std::optional<double> Face::Reach(const Vector& lens, const Vector& direction) const {
  return RayMeetsPlane(lens, direction, normal, origin, kGrazing);
}

bool Standing::IsSurface(const BaseObject* op) const { return op && Holds(surfaces, op); }
bool Standing::IsBlocker(const BaseObject* op) const { return Holds(blockers, op); }
bool Standing::IsLying(const BaseObject* op) const { return op && Holds(lying, op); }

const RayHit* Standing::Landing(const RayPath& p) const {
  if (!surface || p.count == 0) return nullptr;
  if (IsSurface(p.First()) || IsLying(p.First())) return &p.hits[0];
  return IsBlocker(p.First()) ? SurfaceBehind(p) : nullptr;
}

const RayHit* Standing::OnSurface(const RayPath& p) const {
  const RayHit* h = Landing(p);
  return h && IsLying(h->object) ? p.Find(surface) : h;
}

const RayHit* Standing::SurfaceBehind(const RayPath& p) const {
  for (int k = 1; k < p.count; ++k)
    if (IsSurface(p.hits[size_t(k)].object)) return &p.hits[size_t(k)];
  return nullptr;
}

bool Standing::MeetsSurfaceBehind(const RayPath& p) const {
  for (int k = 1; k < p.count; ++k)
    if (IsSurface(p.hits[size_t(k)].object)) return Behind(p, p.hits[size_t(k)]);
  return false;
}

const RayHit* Standing::FirstPastBlockers(const RayPath& p) const {
  for (int k = 0; k < p.count; ++k)
    if (!IsBlocker(p.hits[size_t(k)].object)) return &p.hits[size_t(k)];
  return nullptr;
}

const LuxMeshFace* FlatFaceOf(LuxMeshFaceCache& faces, const RayHit& h) {
  return h.mesh ? faces.Of(h.mesh).FaceOf(h.polygon) : nullptr;
}

std::optional<Vector> FlatFaceNormal(LuxMeshFaceCache& faces, const RayHit& h) {
  const LuxMeshFace* f = FlatFaceOf(faces, h);
  if (!f) return h.normal;
  return h.normal ? Facing(f->normal, *h.normal) : f->normal;
}

double FaceBend(const LuxMeshFace& f) {
  if (f.polygons.size() != 1 || f.corners.size() != 1 || f.corners[0].size() != 4) return 0.0;
  const std::span<const Vector> c = f.corners[0];
  Vector n[2];
  for (int t = 0; t < 2; ++t) {
    const int* k = kLuxQuadTriangles[t];
    n[t] = LuxTriangleCross(c[size_t(k[0])], c[size_t(k[1])], c[size_t(k[2])]);
    if (!(n[t].GetLength() > 0.0)) return 0.0;
  }
  // A quad crossing itself winds its halves opposite ways; the bend is between their planes.
  return DegreesBetween(n[0].GetNormalized(), Facing(n[1].GetNormalized(), n[0]));
}

bool InOnePlane(const LuxMeshFace& a, const LuxMeshFace& b) {
  // Within half a degree: a curve's facets turn more from each other.
  constexpr double kOnePlaneFacing = 0.99996;
  return &a == &b || (std::abs(maxon::Dot(a.normal, b.normal)) >= kOnePlaneFacing &&
                      std::abs(maxon::Dot(a.normal, b.origin - a.origin)) <= kOnSurfaceCm &&
                      std::abs(maxon::Dot(b.normal, a.origin - b.origin)) <= kOnSurfaceCm);
}

std::vector<std::vector<const BaseObject*>> MeetingFlush(const PictureGrid& grid, LuxMeshFaceCache& faces,
                                                         const std::vector<const BaseObject*>& objects,
                                                         const std::vector<const RayPath*>& more) {
  std::vector<std::vector<const BaseObject*>> out;
  const auto grouped = [&](const BaseObject* op) {
    return std::any_of(out.begin(), out.end(), [&](const auto& g) { return Holds(g, op); });
  };
  const auto onOne = [&](const RayPath& p) { return p.count > 0 && Holds(objects, p.First()) ? &p.hits[0] : nullptr; };
  for (const BaseObject* op : objects) {
    if (grouped(op)) continue;
    std::vector<const BaseObject*> group{op};
    grid.Grow(group, onOne, [&](const RayHit& in, const RayHit& beyond) {
      return !grouped(beyond.object) && NoCrease(faces, in, beyond);
    });
    out.push_back(std::move(group));
  }
  // Groups whose objects meet flush where no ray crosses are one.
  const FlushMeshes meshes(grid, more);
  const auto meet = [&](const std::vector<const BaseObject*>& a, const std::vector<const BaseObject*>& b) {
    return std::any_of(a.begin(), a.end(), [&](const BaseObject* x) {
      return std::any_of(b.begin(), b.end(), [&](const BaseObject* y) { return meshes.Together(x, y); });
    });
  };
  for (size_t i = 0; i < out.size(); ++i)
    for (size_t j = i + 1; j < out.size();)
      if (meet(out[i], out[j])) {
        out[i].insert(out[i].end(), out[j].begin(), out[j].end());
        out.erase(out.begin() + std::ptrdiff_t(j));
        j = i + 1;
      } else {
        ++j;
      }
  return out;
}

const std::vector<const BaseObject*>* GroupOf(const std::vector<std::vector<const BaseObject*>>& groups,
                                              const BaseObject* op) {
  for (const std::vector<const BaseObject*>& g : groups)
    if (Holds(g, op)) return &g;
  return nullptr;
}

double AlongOnFace(const PictureGrid& grid, LuxMeshFaceCache& faces, const RayHit& h) {
  const LuxMeshFace* f = FlatFaceOf(faces, h);
  if (!f || f->polygons.size() < 2) return grid.Along(h.point);
  const Vector lens = grid.Plane().lens, d = (h.point - lens).GetNormalized();
  const std::optional<double> t = RayMeetsPlane(lens, d, Facing(f->normal, lens - h.point), f->origin, kGrazing);
  // Where the ray meets the plane off the face, the face was met only on its noise (a
  // prop's side under a lens above it, bulging into the light): its plane, met nearly
  // edge-on, says nothing of how far along the ray the face lies.
  return grid.Along(t && f->Contains(lens + d * *t) ? lens + d * *t : OnFacePlane(faces, h));
}

SurfaceFound::SurfaceFound(const PictureGrid& grid, LuxMeshFaceCache& faces)
    : faces_(faces),
      choice_(ChooseSurface(grid, faces)),
      face_(MainFaceOf(grid, faces, choice_.standing)),
      standing_(WithLying(grid, faces, choice_.standing, face_, choice_.flush)),
      joined_(JoinedShape(grid, faces, standing_, choice_.flush)) {}

bool SurfaceFound::InShape(const RayHit& h) const {
  if (Holds(joined_, h.object)) return true;
  const std::optional<Vector> n = FlatFaceNormal(faces_, h);
  return n && maxon::Dot(*n, face_.normal) >= kSameFacing;
}

}  // namespace cinema::planning::survey
