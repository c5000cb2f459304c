#include "planning/survey_account.h"

#include "ground/plain_math.h"
#include "lux/edge_cells.h"
#include "lux/lux_smooth_normals.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace cinema::planning::survey {
namespace {

// Shares of mirror images, summed over their samples in another order, may differ in
// their last bits: as much, and told apart by the document.
bool SameShare(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(a, b); }

// A quad bent further than this (degrees between its triangles) may stand beside a
// neighbour it shares no points with: light passes between them through slits narrower
// than a cell.
constexpr double kBentQuadDeg = 10.0;

// Whether an edge between two objects may cross the cell: a neighbour's ray, across a
// side or a corner, lands on another object or otherwise reaches the surface; or the
// cell's ray lands on a quad bent out of its plane, beside which light may slip through.
bool OnEdge(const PictureGrid& grid, const Standing& standing, LuxMeshFaceCache& faces, Int32 i, Int32 j) {
  const Int32 cols = grid.Cols(), rows = grid.Rows();
  if (const RayPath& p = grid.Paths()[grid.Index(i, j)]; p.count > 0)
    if (const LuxMeshFace* flat = FlatFaceOf(faces, p.hits[0]); flat && FaceBend(*flat) > kBentQuadDeg) return true;
  const auto key = [&](Int32 a, Int32 b) {
    const RayPath& p = grid.Paths()[grid.Index(a, b)];
    return std::make_pair(p.First(), standing.Landing(p) != nullptr);
  };
  if (NeighbourDiffers(i, j, cols, rows, key)) return true;
  // A cell on the picture's border has no neighbour beyond it: the ray through the
  // middle of its outer side stands in for one, so that an object over only the outer
  // part of the cell is still found.
  const double du = grid.Plane().halfW / cols, dv = grid.Plane().halfH / rows;
  const auto differs = [&](double u, double v) {
    const RayPath p = grid.Trace(u, v);
    return std::make_pair(p.First(), standing.Landing(p) != nullptr) != key(i, j);
  };
  const double cu = grid.CellU(i), cv = grid.CellV(j);
  return (i == 0 && differs(cu - du, cv)) || (i == cols - 1 && differs(cu + du, cv)) ||
         (j == 0 && differs(cu, cv + dv)) || (j == rows - 1 && differs(cu, cv - dv));
}

// Each cell's share of the picture: the ray through its centre, or where an edge may
// cross it, the rays of a finer grid of its own.
std::vector<Sample> SampleFiner(const PictureGrid& grid, const Standing& standing, LuxMeshFaceCache& faces) {
  std::vector<Sample> samples;
  const ImagePlane& plane = grid.Plane();
  const Int32 cols = grid.Cols(), rows = grid.Rows();
  const double cellShare = 1.0 / (double(cols) * rows);
  const double du = 2.0 * plane.halfW / cols, dv = 2.0 * plane.halfH / rows;
  SampleEdgeCells(
      cols, rows, [&](Int32 i, Int32 j) { return OnEdge(grid, standing, faces, i, j); },
      [&](Int32 i, Int32 j) {
        samples.push_back({grid.Paths()[grid.Index(i, j)], plane.Direction(grid.CellU(i), grid.CellV(j)), cellShare,
                           grid.CellU(i), grid.CellV(j)});
      },
      [&](Int32 i, Int32 j, double fu, double fv) {
        const double u = grid.CellU(i) + du * (fu - 0.5);
        const double v = grid.CellV(j) - dv * (fv - 0.5);
        samples.push_back({grid.Trace(u, v), plane.Direction(u, v), cellShare / double(kEdgeSplit * kEdgeSplit), u, v});
      });
  return samples;
}

// The standing with the objects too small for the grid's rays that the finer rays meet
// first among the blockers, where most of what they take goes on to the surface well
// behind them.
Standing WithSmallBlockers(const PictureGrid& grid, const Standing& found, const std::vector<Sample>& samples) {
  Standing out = found;
  if (!found.surface) return out;
  std::set<const BaseObject*> met;
  for (const RayPath& p : grid.Paths()) met.insert(p.First());
  Tally<const BaseObject*, std::pair<double, double>> small;  // share met first, share behind
  for (const Sample& s : samples) {
    const BaseObject* op = s.path.First();
    if (!op || met.count(op)) continue;
    std::pair<double, double>& share = small[op];
    share.first += s.share;
    if (found.MeetsSurfaceBehind(s.path)) share.second += s.share;
  }
  for (const auto& [op, share] : small.Entries())
    if (2.0 * share.second > share.first) out.blockers.push_back(op);
  return out;
}

// The area (cm2) a share of the picture covers where its ray lands: the share of the
// picture at its throw, carried along the ray to the hit and laid onto the face there
// (a face seen edge-on taken as grazing, one of no known facing as square to the ray).
double AreaOn(const ImagePlane& plane, const RayHit& hit, const Vector& direction, double share) {
  const double axial = std::abs(maxon::Dot(plane.z, direction));
  const double facing = hit.normal ? std::max(std::abs(maxon::Dot(*hit.normal, direction)), kGrazing) : 1.0;
  const double scale = hit.distance * axial / plane.depth;
  return share * 4.0 * plane.halfW * plane.halfH * scale * scale * axial / facing;
}

// One sample of the picture, counted once, in the one place it goes: the shadow of a
// blocker that catches it (with the area of the surface it would light there, if it
// would reach it), or else what it lands on first (null: nothing), an object lying on
// the surface counted as the surface, with how far along the lens's axis it lands.
void Count(const PictureGrid& grid, LuxMeshFaceCache& faces, const MetFaces& met, const Standing& s,
           const Sample& sample, PictureAccount::Counts& counts) {
  const RayPath& p = sample.path;
  const double share = sample.share;
  const RayHit* land = s.Landing(p);
  if (s.IsBlocker(p.First())) {
    PictureAccount::Shadowed& shadow = counts.shadows[p.First()];
    shadow.share += share;
    if (land) {
      const BaseObject* on = s.IsLying(land->object) ? s.surface : land->object;
      shadow.areaCm2[on] += AreaOn(grid.Plane(), *land, sample.direction, share);
      shadow.on[on] += share;
    }
  } else {
    const RayHit* first = p.count > 0 ? &p.hits[0] : nullptr;
    const bool lying = first && s.IsLying(first->object);
    const RayHit* at = lying && p.Find(s.surface) ? p.Find(s.surface) : first;
    Span& part = counts.parts[lying ? s.surface : p.First()];
    part.share += share;
    if (at) {
      const double along = grid.Along(at->point);
      if (met.Reads(p, *at)) part.Reach(along);
      if (!grid.AtThrow(along)) part.off += share;
    }
  }
  // Where the picture lands, blockers aside: what a blocker catches lands, but for it,
  // on the surface behind.
  const RayHit* at = p.count == 0 ? nullptr : s.IsBlocker(p.First()) ? s.Landing(p) : &p.hits[0];
  if (!at) return;
  // An object lying on the surface lands where the surface does, behind it.
  const bool lying = s.IsLying(at->object);
  if (const RayHit* behind = lying ? p.Find(s.surface) : nullptr) at = behind;
  const double along = grid.Along(at->point);
  const bool reads = met.Reads(p, *at);
  Span& landing = counts.landing[lying ? s.surface : at->object];
  landing.share += share;
  if (reads) landing.Reach(along);
  const double depth = grid.Plane().depth;
  // Nearer or farther than the band as the face lies, as the surface's objects reach it.
  const double onFace = AlongOnFace(grid, faces, *at);
  Tally<const BaseObject*, Span>* side = onFace < depth * (1.0 - kThrowMargin)   ? &counts.nearer
                                         : onFace > depth * (1.0 + kThrowMargin) ? &counts.farther
                                                                                 : nullptr;
  if (!side) return;
  Span& beside = (*side)[lying ? s.surface : at->object];
  beside.share += share;
  if (reads) beside.Reach(along);
}

std::vector<const RayPath*> PathsOf(const std::vector<Sample>& samples) {
  std::vector<const RayPath*> out;
  out.reserve(samples.size());
  for (const Sample& s : samples) out.push_back(&s.path);
  return out;
}

// Needs the blockers, small ones included, and the objects lying on the surface.
PictureAccount::Counts MeasureShares(const PictureGrid& grid, LuxMeshFaceCache& faces, const MetFaces& met,
                                     const Standing& standing, const std::vector<Sample>& samples) {
  PictureAccount::Counts counts;
  for (const Sample& s : samples) Count(grid, faces, met, standing, s, counts);
  return counts;
}

}  // namespace

MetFaces::MetFaces(const PictureGrid& grid, LuxMeshFaceCache& faces, const std::vector<Sample>& samples)
    : faces_(faces),
      lens_(grid.Plane().lens),
      axis_(-grid.Plane().z),
      cellPerCm_(2.0 * grid.Plane().halfW / (double(grid.Cols()) * grid.Plane().depth)) {
  for (const RayPath& p : grid.Paths())
    if (p.count > 0) {
      const RayHit& h = p.hits[0];
      const LuxMeshFace* f = FlatFaceOf(faces, h);
      const std::optional<Vector> n = FlatFaceNormal(faces, h);
      if (!f || !n) continue;
      std::vector<std::pair<const LuxMeshFace*, Vector>>& own = met_[h.object];
      if (std::none_of(own.begin(), own.end(), [&](const auto& e) { return e.first == f; })) own.emplace_back(f, *n);
      const double along = maxon::Dot(h.point - lens_, axis_);
      const double* was = nearest_.Find(h.object);
      if (!was || along < *was) nearest_[h.object] = along;
    }
  for (const Sample& s : samples) {
    if (s.path.count == 0) continue;
    const LuxMeshFace* f = FlatFaceOf(faces, s.path.hits[0]);
    if (f && !landed_.count(f) && LandsOn(s.path, s.path.hits[0])) landed_.insert(f);
  }
}

bool MetFaces::LandsOn(const RayPath& p, const RayHit& h) const {
  const RayHit* next = nullptr;
  for (int k = 0; k < p.count; ++k) {
    const RayHit& o = p.hits[size_t(k)];
    if (o.distance > h.distance && (!next || o.distance < next->distance)) next = &o;
  }
  if (!next) return true;
  // Close: as near as the two sides of one seam lie, two cells and a hair.
  const double cellCm = cellPerCm_ * maxon::Dot(h.point - lens_, axis_);
  return (next->point - h.point).GetLength() <= 2.0 * cellCm + 1.0;
}

bool MetFaces::Reads(const RayPath& p, const RayHit& h) const {
  const std::vector<std::pair<const LuxMeshFace*, Vector>>* own = met_.Find(h.object);
  // An object no ray of the grid lands on (a prop the finer rays find) is read wherever met.
  if (!own || own->empty()) return true;
  const LuxMeshFace* f = FlatFaceOf(faces_, h);
  const std::optional<Vector> n = FlatFaceNormal(faces_, h);
  if (!f || !n || landed_.count(f) || LandsOn(p, h)) return true;
  const double* nearest = nearest_.Find(h.object);
  if (nearest && maxon::Dot(h.point - lens_, axis_) < *nearest) return true;
  // A face bending on from one met (a ball's next facet, a scan's next piece) is read.
  return std::any_of(own->begin(), own->end(), [&](const auto& e) {
    return e.first == f || DegreesBetween(e.second, *n) <= kLuxCreaseDeg;
  });
}

PictureAccount::PictureAccount(const PictureGrid& grid, const SurfaceFound& found)
    : found_(found),
      samples_(SampleFiner(grid, found.Stands(), found.Faces())),
      met_(grid, found.Faces(), samples_),
      standing_(WithSmallBlockers(grid, found.Stands(), samples_)),
      counts_(MeasureShares(grid, found.Faces(), met_, standing_, samples_)),
      blockerGroups_(MeetingFlush(grid, found.Faces(), standing_.blockers, PathsOf(samples_))) {}

BlockerShadow PictureAccount::Shadow(const std::vector<const BaseObject*>& group) const {
  BlockerShadow out{group.empty() ? nullptr : group.front(), 0.0, 0.0};
  Tally<const BaseObject*, double> on;
  double most = 0.0;
  for (const BaseObject* blocker : group) {
    const Shadowed* s = counts_.shadows.Find(blocker);
    const double share = s ? s->share : 0.0;
    if (SameShare(share, most) ? FirstInDocument(blocker, out.blocker) : share > most) most = share, out.blocker = blocker;
    if (!s) continue;
    out.share += s->share;
    for (const auto& [op, part] : s->on.Entries()) on[op] += part;
  }
  most = 0.0;
  for (const auto& [op, share] : on.Entries())
    if ((out.on && SameShare(share, most)) ? FirstInDocument(op, out.on) : share > most) most = share, out.on = op;
  // The area is of the surface named, however many objects meeting flush it is built of:
  // a prop's side beside it, met at a graze, would count many times its share.
  const std::vector<const BaseObject*>* flush = out.on ? GroupOf(found_.Flush(), out.on) : nullptr;
  const auto named = [&](const BaseObject* op) {
    return flush ? std::find(flush->begin(), flush->end(), op) != flush->end() : op == out.on;
  };
  for (const BaseObject* blocker : group)
    if (const Shadowed* s = counts_.shadows.Find(blocker))
      for (const auto& [op, area] : s->areaCm2.Entries())
        if (named(op)) out.areaM2 += area * 1e-4;
  return out;
}

std::vector<OffThrow> PictureAccount::OffThrowParts() const {
  // Objects of the surface meeting flush (a face cut into two objects) reach the band as
  // one.
  const std::vector<std::vector<const BaseObject*>>& flush = found_.Flush();
  std::vector<const std::vector<const BaseObject*>*> bandedGroups;
  for (const BaseObject* op : found_.Banded()) {
    if (!standing_.IsSurface(op)) continue;
    const std::vector<const BaseObject*>* g = GroupOf(flush, op);
    if (!g || std::find(bandedGroups.begin(), bandedGroups.end(), g) == bandedGroups.end()) bandedGroups.push_back(g);
  }
  if (found_.AtThrow() && bandedGroups.size() > 1) return {};
  for (const Tally<const BaseObject*, Span>* side : {&counts_.nearer, &counts_.farther}) {
    // With the surface at the throw, what passes its edges and lands beyond on other
    // objects (a hall's far wall) runs off it, said where it lands: not the picture
    // landing past its throw. What stands nearer takes the picture short of it.
    const auto counted = [&](const BaseObject* op) {
      return side == &counts_.nearer || !found_.AtThrow() || standing_.IsSurface(op);
    };
    double total = 0.0;
    for (const auto& [op, span] : side->Entries())
      if (counted(op)) total += span.share;
    // Half the picture's samples summed may come a few bits short of a half: half is said.
    if (!(2.0 * total > 1.0 || SameShare(2.0 * total, 1.0))) continue;
    // Each object with all of the picture it takes and the nearest and farthest it lands
    // on it, at its throw too: the shares add up however the objects stand (the wall
    // across a corner reaches back to the throw). Objects meeting flush together, said of
    // the one of them most of the picture lands on.
    std::vector<OffThrow> out;
    std::vector<const std::vector<const BaseObject*>*> groups;
    for (const auto& [op, span] : side->Entries()) {
      if (!counted(op)) continue;
      const std::vector<const BaseObject*>* g = op ? GroupOf(flush, op) : nullptr;
      const auto at = g ? std::find(groups.begin(), groups.end(), g) : groups.end();
      if (at != groups.end()) {
        out[size_t(at - groups.begin())].offShare += span.share;
        continue;
      }
      groups.push_back(g);
      OffThrow part{op, 0.0, HUGE_VAL, -HUGE_VAL, span.share};
      double most = -1.0;
      for (const BaseObject* member : g ? *g : std::vector<const BaseObject*>{op}) {
        const Span* all = counts_.landing.Find(member);
        if (!all) continue;
        part.share += all->share;
        part.nearCm = std::min(part.nearCm, all->nearCm);
        part.farCm = std::max(part.farCm, all->farCm);
        if (SameShare(all->share, most) ? FirstInDocument(member, part.object) : all->share > most)
          most = all->share, part.object = member;
      }
      out.push_back(part);
    }
    std::stable_sort(out.begin(), out.end(), [](const OffThrow& a, const OffThrow& b) {
      return SameShare(a.share, b.share) ? FirstInDocument(a.object, b.object) : a.share > b.share;
    });
    return out;
  }
  return {};
}

std::vector<Part> PictureAccount::Parts(bool onSurface) const {
  const BaseObject* surface = standing_.surface;
  std::vector<Part> out;
  for (const auto& [op, span] : counts_.parts.Entries())
    if (standing_.IsSurface(op) == onSurface)
      out.push_back({op, span.share, span.nearCm <= span.farCm ? span.nearCm : 0.0,
                     span.nearCm <= span.farCm ? span.farCm : 0.0, span.off});
  // The surface's own object first, where its angles are measured.
  std::stable_sort(out.begin(), out.end(), [&](const Part& a, const Part& b) {
    if ((a.object == surface) != (b.object == surface)) return a.object == surface;
    if ((a.object != nullptr) != (b.object != nullptr)) return a.object != nullptr;
    return SameShare(a.share, b.share) ? FirstInDocument(a.object, b.object) : a.share > b.share;
  });
  return out;
}

}  // namespace cinema::planning::survey
