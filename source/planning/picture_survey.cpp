// Where each projector's picture lands. The picture is cut into cells of equal size and a
// ray from the lens through each cell's centre is followed through what it meets; the
// survey's steps (survey_rays.h) find the surface, its shape and the picture's account,
// and this file reads what each projector's survey says from them.
#include "planning/picture_survey.h"

#include "ground/plain_math.h"
#include "lux/lux_mesh_faces.h"
#include "optics/projector_optics.h"
#include "planning/run_off.h"
#include "planning/survey_rays.h"
#include "projector/projector_services.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>

namespace cinema::planning {
namespace {

using namespace survey;

// The room sees as a picture's top the edge whose outward side points up the most, where
// that is more than 30 degrees above level (the sine of that angle over this): a machine
// hung upside down, its picture's up more than 30 degrees below level, has its bottom
// edge there, one on its side a side edge. Where no edge does, a picture cast steeply up
// at a ceiling or a dome or down at a floor keeps its own edges: its top away from the
// audience reads as its top.
constexpr double kRoomTop = 0.5;
// Another object of the surface facing another way (the wall across a corner) is said with
// its own angle where it takes at least this share of the picture.
constexpr double kOwnAngleShare = 0.15;
// A part's nearest and farthest points are followed between the rays to this part of a
// cell, in no more rays than this.
constexpr double kFollowFinest = 1.0 / 1024.0;
constexpr int kFollowRays = 400;

// Whether a ray that lands on `h` goes on to the surface's shape no farther off, each
// read on its face's plane: where a face met at a graze (a table's top) meets the shape
// at a seam, a scan's noise lifts it a few cm, which brings it far forward along the ray.
bool ShapeAsNear(const PictureRays& survey, const RayPath& p, const RayHit& h) {
  LuxMeshFaceCache& faces = survey.found.Faces();
  const double at = AlongOnFace(survey.grid, faces, h);
  for (int k = int(&h - p.hits.data()) + 1; k < p.count; ++k) {
    const RayHit& next = p.hits[size_t(k)];
    if (survey.Stands().IsSurface(next.object) && survey.found.InShape(next) &&
        AlongOnFace(survey.grid, faces, next) <= at)
      return true;
  }
  return false;
}

// Each other object of the surface that faces another way (the wall across a corner)
// and how far from square the picture meets it where it lands on it, in the order met.
// A sliver of the picture in a corner of it is no surface of its own angle; one where an
// edge's middle lands gives that edge its angle.
std::vector<std::pair<const BaseObject*, double>> OtherFacings(const PictureRays& survey) {
  const ImagePlane& plane = survey.Plane();
  const Standing& stands = survey.Stands();
  LuxMeshFaceCache& faces = survey.found.Faces();
  Tally<const BaseObject*, Vector> facing;
  Tally<const BaseObject*, size_t> inShape, offShape;
  for (const RayPath& p : survey.grid.Paths())
    if (const RayHit* h = stands.OnSurface(p)) {
      if (survey.found.InShape(*h)) {
        ++inShape[h->object];
        continue;
      }
      ++offShape[h->object];
      if (const std::optional<Vector> n = FlatFaceNormal(faces, *h)) facing[h->object] += *n;
    }
  Tally<const BaseObject*, double> shares;
  for (const auto& [op, span] : survey.account.FirstLands().Entries()) shares[op] = span.share;
  for (const EdgeFrame& e : kEdges) {
    const RayPath p = survey.grid.TraceOutline(e.nu * plane.halfW, e.nv * plane.halfH);
    if (const RayHit* h = stands.OnSurface(p); h && !survey.found.InShape(*h) && !ShapeAsNear(survey, p, *h)) {
      shares[h->object] = std::max(shares[h->object], kOwnAngleShare);
      // A strip along the edge may lie between the grid's rays.
      if (const std::optional<Vector> n = FlatFaceNormal(faces, *h)) facing[h->object] += *n;
    }
  }
  std::vector<std::pair<const BaseObject*, double>> out;
  // An object the picture meets mostly on faces in the surface's plane is its relief (a
  // cornice, a balcony): the sides it turns to the lens are no surface of their own angle.
  // Objects meeting flush count as one: a cornice cut in two keeps its front.
  const auto relief = [&](const BaseObject* op) {
    const std::vector<const BaseObject*>* group = GroupOf(survey.found.Flush(), op);
    size_t in = 0, off = 0;
    for (const BaseObject* member : group ? *group : std::vector<const BaseObject*>{op}) {
      if (const size_t* n = inShape.Find(member)) in += *n;
      if (const size_t* n = offShape.Find(member)) off += *n;
    }
    return in > 0 && in >= off;
  };
  for (const auto& [op, sum] : facing.Entries())
    if (sum.GetLength() > 1e-9 && shares[op] >= kOwnAngleShare && !relief(op)) {
      const Vector n = sum / sum.GetLength();
      out.emplace_back(op, DegreesBetween(n, Facing(plane.z, n)));
    }
  return out;
}

// A point of the picture and how far along the lens's axis its ray lands.
struct Reached {
  double u = 0.0, v = 0.0, along = 0.0;
};

// From `from`, the picture walked in steps of a cell, halved where no step gains, towards
// where its ray lands nearer (`way` -1) or farther (1) while it stays on what `on` takes:
// how far along the axis it lands there. The extremes of a part lie between the survey's
// rays: on a ridge between two rows, where a side meets the floor.
template <class On>
double FollowAlong(const PictureRays& survey, Reached from, double way, const On& on) {
  constexpr double d = 0.70710678118654752;
  constexpr std::pair<double, double> kWays[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {d, d}, {-d, d}, {d, -d}, {-d, -d}};
  const ImagePlane& plane = survey.Plane();
  const double hu = plane.halfW * kEdgeInset, hv = plane.halfH * kEdgeInset;
  const double cell = 2.0 * plane.halfW / survey.grid.Cols();
  int traced = 0;
  for (double step = cell; step > cell * kFollowFinest && traced < kFollowRays;) {
    bool moved = false;
    for (const auto& [du, dv] : kWays) {
      const double u = std::clamp(from.u + du * step, -hu, hu), v = std::clamp(from.v + dv * step, -hv, hv);
      const RayPath p = survey.grid.Trace(u, v);
      ++traced;
      if (!on(p)) continue;
      const double along = survey.grid.Along(p.hits[0].point);
      if (way * (along - from.along) <= 0.0) continue;
      from = {u, v, along};
      moved = true;
      break;
    }
    if (!moved) step *= 0.5;
  }
  return from.along;
}

// Where the picture lands nearer or farther than its throw, along the lens's axis: each
// object it lands on there, with its share, and the nearest and farthest it lands on it.
void FindOffThrow(const PictureRays& survey, PictureSurvey& out) {
  const ImagePlane& plane = survey.Plane();
  out.offThrow = survey.account.OffThrowParts();
  // How far it lands on each: over the picture's samples, which the survey took, and its
  // outline, where the nearest and farthest points of a flat part lie.
  // An object said off its throw stands for the objects meeting it flush.
  const auto saidAs = [&](const Part& o, const BaseObject* op, bool offThrow) {
    if (o.object == op) return true;
    const std::vector<const BaseObject*>* g = offThrow ? GroupOf(survey.found.Flush(), o.object) : nullptr;
    return g && std::find(g->begin(), g->end(), op) != g->end();
  };
  // Each part's nearest and farthest ray so far, where the following below sets out from.
  std::map<const Part*, std::pair<Reached, Reached>> ends;
  const auto take = [&](const RayPath& p, double u, double v) {
    if (!p.First() || !survey.account.ReadsDistance(p, p.hits[0])) return;
    const double along = survey.grid.Along(p.hits[0].point);
    for (std::vector<Part>* parts : {&out.offThrow, &out.surfaces, &out.elsewhere})
      for (Part& o : *parts)
        if (saidAs(o, p.First(), parts == &out.offThrow) && o.farCm > 0.0) {
          o.nearCm = std::min(o.nearCm, along);
          o.farCm = std::max(o.farCm, along);
          const auto [at, added] = ends.try_emplace(&o, Reached{u, v, along}, Reached{u, v, along});
          if (along < at->second.first.along) at->second.first = {u, v, along};
          if (along > at->second.second.along) at->second.second = {u, v, along};
        }
  };
  for (const Sample& s : survey.account.Samples()) take(s.path, s.u, s.v);
  // Along each edge, and either side of where the edge passes from one object onto
  // another, found by halving the step between the samples either side.
  for (const EdgeFrame& e : kEdges) {
    double before = -1.0;
    RayPath last;
    for (int i = 0; i < kEdgeSamples; ++i) {
      const double along = -1.0 + 2.0 * i / (kEdgeSamples - 1);
      const auto [u, v] = EdgePoint(e, plane, along);
      const RayPath p = survey.grid.TraceOutline(u, v);
      take(p, u * kEdgeInset, v * kEdgeInset);
      if (i > 0 && p.First() != last.First()) {
        RayPath inside = last, beyond = p;
        const double seam = Bisect(before, along, [&](double mid) {
          const auto [mu, mv] = EdgePoint(e, plane, mid);
          RayPath m = survey.grid.TraceOutline(mu, mv);
          const bool in = m.First() == last.First();
          (in ? inside : beyond) = std::move(m);
          return in;
        });
        const auto [iu, iv] = EdgePoint(e, plane, seam);
        take(inside, iu * kEdgeInset, iv * kEdgeInset);
        take(beyond, iu * kEdgeInset, iv * kEdgeInset);
      }
      before = along;
      last = p;
    }
  }
  // Between the rays, from each part's nearest and farthest, where its light lands
  // nearest and farthest: a ridge between two rows, a side down to the floor it meets.
  for (std::vector<Part>* parts : {&out.offThrow, &out.surfaces, &out.elsewhere})
    for (Part& o : *parts) {
      const auto at = ends.find(&o);
      if (at == ends.end()) continue;
      const auto on = [&](const RayPath& p) {
        return p.First() && saidAs(o, p.First(), parts == &out.offThrow) && survey.account.ReadsDistance(p, p.hits[0]);
      };
      o.nearCm = std::min(o.nearCm, FollowAlong(survey, at->second.first, -1.0, on));
      o.farCm = std::max(o.farCm, FollowAlong(survey, at->second.second, 1.0, on));
    }
}

// How far from square the picture meets the surface where it lies, and the length of each
// of its edges in that plane; on a curve, how far at each edge.
void FindKeystone(const PictureRays& survey, PictureSurvey& out) {
  if (survey.found.MainFace().Empty()) return;
  // The plane the picture lies on, however many faces of the surface it takes.
  const SurfaceShape& shape = survey.shape;
  Face face = survey.found.MainFace();
  face.normal = shape.normal;
  face.origin = shape.origin;
  const ImagePlane& plane = survey.Plane();
  out.curvedAcross[0] = shape.turns[0];
  out.curvedAcross[1] = shape.turns[1];
  std::copy(std::begin(shape.edgeDeg), std::end(shape.edgeDeg), std::begin(out.edgeDeg));
  out.squareDeg = DegreesBetween(face.normal, plane.z);
  out.creases = shape.creases;
  out.inSteps = shape.steps;
  if (shape.steps) out.squareDeg = DegreesBetween(shape.stepNormal, plane.z);
  out.inFolds = shape.folds;
  std::copy(std::begin(shape.foldDeg), std::end(shape.foldDeg), std::begin(out.foldDeg));
  if (shape.folds) out.squareDeg = shape.foldDeg[1];
  // On a curve, the most it turns from square at an edge that lands on it.
  for (int k = 0; k < 2; ++k)
    if (shape.turns[k])
      for (const double deg : {shape.edgeDeg[2 * k], shape.edgeDeg[2 * k + 1]})
        if (!std::isnan(deg)) out.squareDeg = std::max(out.squareDeg, deg);
  out.otherSquareDeg = OtherFacings(survey);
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
    const RayPath path = survey.grid.TraceOutline(corners[i].first, corners[i].second);
    const RayHit* met = survey.Stands().FirstPastBlockers(path);
    known[i] = t && (survey.LandsInShape(path) || !(met && met->distance < *t - kOnSurfaceCm));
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

// The room's name of each edge of the picture, by PictureEdge: its top as kRoomTop
// finds it, the others following round the picture.
std::array<PictureEdge, 4> RoomNames(const ImagePlane& plane) {
  // How far each edge's outward side points up, in PictureEdge's order (the frame's X
  // points left).
  const double up[4] = {plane.x.y, -plane.x.y, plane.y.y, -plane.y.y};
  int top = int(PictureEdge::Top);
  for (int e = 0; e < 4; ++e)
    if (up[e] > kRoomTop && up[e] > up[top] + 1e-9) top = e;
  // Round the picture, as someone facing it sees it.
  constexpr PictureEdge kRound[] = {PictureEdge::Top, PictureEdge::Right, PictureEdge::Bottom, PictureEdge::Left};
  int steps = 0;
  while (int(kRound[steps]) != top) ++steps;
  std::array<PictureEdge, 4> names{};
  for (int k = 0; k < 4; ++k) names[size_t(kRound[(k + steps) % 4])] = kRound[k];
  return names;
}

// The survey's edges by the room's names of them, the runs off in their order again. A
// picture on its side turns across the room's height where it turns across its own width.
void SeenFromTheRoom(PictureSurvey& s, const std::array<PictureEdge, 4>& names) {
  for (double* by : {s.edgeCm, s.edgeDeg}) {
    double own[4];
    std::copy(by, by + 4, own);
    for (int e = 0; e < 4; ++e) by[int(names[size_t(e)])] = own[e];
  }
  const PictureEdge left = names[size_t(PictureEdge::Left)];
  if (left == PictureEdge::Top || left == PictureEdge::Bottom) std::swap(s.curvedAcross[0], s.curvedAcross[1]);
  for (EdgeRunOff& r : s.runOff) r.edge = names[size_t(r.edge)];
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
      s.surface = survey.Stands().surface;
      if (s.surface) {
        s.surfaces = survey.account.Surfaces();
        for (const Part& part : s.surfaces) s.landed += part.share;
        for (const std::vector<const BaseObject*>& group : survey.found.Flush())
          if (group.size() > 1) s.flush.push_back(group);
        s.elsewhere = survey.account.Elsewhere();
        std::vector<const BaseObject*> others;
        for (const Part& part : s.elsewhere)
          if (part.object) others.push_back(part.object);
        for (std::vector<const BaseObject*>& group : MeetingFlush(survey.grid, faces, others))
          if (group.size() > 1) s.elsewhereFlush.push_back(std::move(group));
      }
      FindOffThrow(survey, s);
      if (s.surface) {
        for (const std::vector<const BaseObject*>& group : survey.account.BlockerGroups())
          s.blockers.push_back(survey.account.Shadow(group));
        FindKeystone(survey, s);
        // Spread over several objects off its throw, each is named with its share.
        std::vector<const BaseObject*> named;
        if (s.offThrow.size() > 1)
          for (const OffThrow& o : s.offThrow) {
            const std::vector<const BaseObject*>* g = GroupOf(survey.found.Flush(), o.object);
            if (g) named.insert(named.end(), g->begin(), g->end());
            else named.push_back(o.object);
          }
        s.runOff = FindRunOff(survey, named);
        // A machine hung upside down or on its side: its edges are named as the room sees them.
        SeenFromTheRoom(s, RoomNames(plane));
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace cinema::planning
