#include "planning/survey_shape.h"

#include "ground/plain_math.h"
#include "ground/plane_fit.h"
#include "ground/tally.h"
#include "lux/lux_smooth_normals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace cinema::planning::survey {
namespace {

// A surface whose halves under the picture turn more than this (degrees) from each other
// curves across it; where the halves agree, the picture meets it as one plane however
// uneven its mesh.
constexpr double kCurveDeg = 3.0;
const double kCurveCos = std::cos(Radians(kCurveDeg));
// An edge lies on one flat part of a turning surface where the polygons the picture meets
// along the grid's lines in from it face one way (cosine of half a degree)...
constexpr double kSameNormal = 0.99996;
// ...for at least one in this many of those lines; else the surface curves at the edge.
constexpr Int32 kFlatBand = 8;
// Where the picture lies this close (cm) to the plane of the face it lands on, it lies in it.
constexpr double kExactCm = 0.1;
// The angle at an edge is read along this share of the picture's width about the edge's
// middle, by this many rays: a scan's noise averages out, a facet's turn does not count.
constexpr double kEdgePatch = 0.15;
constexpr int kEdgePatchRays = 16;
// Along the edge the patch runs this many times that stretch, by as many times the rays:
// the slope across a steep curve met by its outline rests on the points by the edge, and
// a scan's bumps there tilt it unless enough of them along the edge average out.
constexpr int kEdgePatchAlong = 2;
// The patch the surface's shape is fitted to at an edge: this many lines of those rays
// either side of the edge, over as deep a band as the stretch is long.
constexpr int kEdgePatchDepth = 4;
// How the surface faces at a ray of that patch is read across the rays up to this many
// lines and columns either side that land on it.
constexpr int kEdgeShapeReach = 2;
// Where the polygons the picture lands on face one way and the points it lands at lie
// along a plane more than this (degrees) from it, the picture meets it in steps (stairs,
// a stepped rake): each step as its polygons face, not as the slope of the whole.
constexpr double kStepDeg = 10.0;
// Points spread at least this far across the picture both ways (a share of its half width
// and height) lie along a plane however steep against how their polygons face.
constexpr double kStepSpread = 1.0;
// A point lies well off a plane fitted to a scan where it lies farther than this many
// times the median point's distance from it (and farther than kOnSurfaceCm); the plane is
// fitted again without such points at most this many times.
constexpr double kOffPlaneMedians = 2.0;
constexpr int kTrimPasses = 6;
// A layer of a flat surface with relief (a pilaster's front, the wall beside it) is as
// deep as this (cm) along how its polygons face: a scan's noise either way.
constexpr double kLayerCm = 2.0 * kOnSurfaceCm;
// How a point off a fitted plane faces is read over its neighbours this many cells
// either way, from at least this many points.
constexpr Int32 kNeighbourCells = 2;
constexpr size_t kNeighbourLeast = 6;
// A plane fitted to the points a picture meets is trusted where its normal lies within
// this (degrees) of the mean of the polygons' normals there: a strip of a curve (the top
// half of a picture across a column) can spread least across its own height.
constexpr double kFitTrustDeg = 30.0;
// Points lie thin along their plane where their spread across it (root mean square) is
// under this share of their least spread along it: then the plane is trusted whatever
// their polygons' normals say.
constexpr double kThinSpread = 0.1;

// A plane fitted to where the picture lands that turns from the face most of it lands on
// by less than this (degrees) is that face's plane: a scan's noise tilts a fit over the
// picture's few hundred points that far, while the face's plane, found from the areas of
// all its polygons, keeps its outline's.
constexpr double kFitNoiseDeg = 1.0;

// A flat face of the surface is a panel of a fold where at least this share of the
// picture on the surface lands on it: a scan's facets are a cell or two each.
constexpr double kPanelShare = 0.01;

// A point where a ray of the grid lands in the surface's shape.
struct Point {
  Vector at;
  double u, v;                   // in the picture, as shares of its half width and height
  Int32 i, j;                    // its cell of the grid
  bool onFace;                   // on the face most of the picture lands on
  std::optional<Vector> normal;  // the polygon's there, facing the lens
  const LuxMeshFace* flat;       // the flat face it lies on; null for none
};

// Whether points lie thin along the plane fitted to them: their spread across it is under
// kThinSpread of their least spread along it. The fit then says how they lie however
// their polygons face (a finely rough wall, whose facets all lean one way).
bool Thin(const std::vector<Vector>& points, const BwFittedPlane& fit) {
  const Vector n = fit.normal;
  const Vector a = std::abs(n.x) < 0.9 ? Vector(1, 0, 0) : Vector(0, 1, 0);
  const Vector e1 = maxon::Cross(n, a).GetNormalized(), e2 = maxon::Cross(n, e1);
  double across = 0.0, xx = 0.0, xy = 0.0, yy = 0.0;
  for (const Vector& p : points) {
    const Vector d = p - fit.centroid;
    const double h = maxon::Dot(d, n), x = maxon::Dot(d, e1), y = maxon::Dot(d, e2);
    across += h * h, xx += x * x, xy += x * y, yy += y * y;
  }
  // The least of the in-plane spread: the smaller eigenvalue of its 2 x 2 moments.
  const double least = 0.5 * (xx + yy) - std::sqrt(0.25 * (xx - yy) * (xx - yy) + xy * xy);
  return across < kThinSpread * kThinSpread * least;
}

// A plane fitted to some of the points: its normal facing the lens (where it strays far
// from the mean of the polygons' normals there, that mean), a point of it, and the fitted
// normal however its polygons face.
struct Fitted {
  Vector normal, origin, raw;
};

// The plane over the points that `keep` keeps; none where they span none.
template <class Keep>
std::optional<Fitted> FitPlane(const std::vector<Point>& points, const Vector& lens, const Keep& keep) {
  std::vector<Vector> in;
  Vector mean;
  for (const Point& pt : points)
    if (keep(pt)) {
      in.push_back(pt.at);
      if (pt.normal) mean += *pt.normal;
    }
  const std::optional<BwFittedPlane> fitted = BwFitPlane(in);
  if (!fitted) return std::nullopt;
  Fitted out;
  out.normal = out.raw = Facing(fitted->normal, lens - fitted->centroid);
  out.origin = fitted->centroid;
  if (mean.GetLength() > 1e-9 && !Thin(in, *fitted) && DegreesBetween(out.normal, mean / mean.GetLength()) > kFitTrustDeg)
    out.normal = mean / mean.GetLength();
  return out;
}

// The fit, its normal the face's where it turns from it by less than a scan's noise tilts it.
Fitted AlongFace(Fitted fit, const Face& face) {
  const Vector own = Facing(face.normal, fit.normal);
  if (DegreesBetween(own, fit.normal) < kFitNoiseDeg) fit.normal = own;
  return fit;
}

// The same, fitted again without the points lying well off that plane (a window's
// recess) until none is dropped: a scan's noise stays in, a recess does not tilt it.
template <class Keep>
std::optional<Fitted> FitFlat(const std::vector<Point>& points, const Vector& lens, const Keep& keep) {
  std::map<std::pair<Int32, Int32>, size_t> byCell;
  for (size_t k = 0; k < points.size(); ++k) byCell[{points[k].i, points[k].j}] = k;
  const auto trim = [&](std::optional<Fitted> at) {
    for (int pass = 0; at && pass < kTrimPasses; ++pass) {
      const Vector n = at->normal, o = at->origin;
      std::vector<double> off;
      for (const Point& pt : points)
        if (keep(pt)) off.push_back(std::abs(maxon::Dot(n, pt.at - o)));
      std::nth_element(off.begin(), off.begin() + std::ptrdiff_t(off.size() / 2), off.end());
      const double limit = std::max(kOnSurfaceCm, kOffPlaneMedians * off[off.size() / 2]);
      // A recess's floor lies off the plane facing as it does; a wall met across a crease
      // faces another way and stays in. How a point's surface faces is read from the plane
      // through it and its neighbours off the plane on the grid: a scan's facets, each facing
      // as its noise has it, say nothing one by one.
      const auto offPlane = [&](size_t q) { return keep(points[q]) && std::abs(maxon::Dot(n, points[q].at - o)) > limit; };
      const auto recessed = [&](size_t k) {
        if (!offPlane(k)) return false;
        const Point& pt = points[k];
        std::vector<Vector> near;
        for (Int32 dj = -kNeighbourCells; dj <= kNeighbourCells; ++dj)
          for (Int32 di = -kNeighbourCells; di <= kNeighbourCells; ++di)
            if (const auto q = byCell.find({pt.i + di, pt.j + dj}); q != byCell.end() && offPlane(q->second))
              near.push_back(points[q->second].at);
        const std::optional<BwFittedPlane> local = near.size() >= kNeighbourLeast ? BwFitPlane(near) : std::nullopt;
        const std::optional<Vector> facing = local ? std::optional<Vector>(local->normal) : pt.normal;
        return !facing || DegreesBetween(*facing, Facing(n, *facing)) <= kLuxCreaseDeg;
      };
      bool any = false;
      for (size_t k = 0; k < points.size() && !any; ++k) any = recessed(k);
      if (!any) break;
      const std::optional<Fitted> trimmed =
          FitPlane(points, lens, [&](const Point& pt) { return keep(pt) && !recessed(size_t(&pt - points.data())); });
      if (!trimmed) break;
      at = trimmed;
    }
    return at;
  };
  const std::optional<Fitted> fit = trim(FitPlane(points, lens, keep));
  if (!fit) return std::nullopt;
  // Relief across a large share of the picture (a wide pilaster) tilts the first fit
  // between its layers, and then no point lies well off it. The polygons, their noise
  // averaged, still face as the wall does: the layer most of the points lie in along that
  // facing is fitted instead, if it faces as they do more nearly than the fit. Tried
  // however near the fit lies to them: a scan's noise turns their mean a little, which
  // may lie within a degree of a fit the relief tilted.
  Vector mean;
  for (const Point& pt : points)
    if (keep(pt) && pt.normal) mean += Facing(*pt.normal, fit->normal);
  if (!(mean.GetLength() > 1e-9)) return fit;
  mean = mean / mean.GetLength();
  std::vector<double> depth;
  for (const Point& pt : points)
    if (keep(pt)) depth.push_back(maxon::Dot(mean, pt.at));
  std::sort(depth.begin(), depth.end());
  size_t from = 0, most = 0;
  for (size_t a = 0, b = 0; b < depth.size(); ++b) {
    while (depth[b] - depth[a] > kLayerCm) ++a;
    if (b - a + 1 > most) most = b - a + 1, from = a;
  }
  const double lo = depth[from], hi = depth[from + most - 1];
  const std::optional<Fitted> layer = trim(FitPlane(points, lens, [&](const Point& pt) {
    const double h = maxon::Dot(mean, pt.at);
    return keep(pt) && h >= lo && h <= hi;
  }));
  if (layer && DegreesBetween(layer->normal, mean) < DegreesBetween(fit->normal, mean)) return layer;
  return fit;
}

// The smooth surface's normal where the edge facing (nu, nv) lands about its middle,
// facing the lens: the mean over rays along a stretch of the edge that land on the
// surface's shape; none where none of them does. Where rays of a patch as deep as that
// stretch is long about the edge, within the picture and past it, land on the surface
// turned from that less than a crease, the normal is that of a surface curved both ways
// fitted to where they land, taken at the edge: a scan's facets along the edge all lean
// with the few points of its noise they share, while the surface they lie on, flat or
// curved, keeps its shape across the patch. Where the edge lands along less of the stretch
// than a line in from it, the surface's outline crosses the edge there (a ball under a
// picture larger than it): the edge touches it only where it turns away, and the picture
// meets it as the part of the patch that lands on it faces, read at the line through the
// middle of that part. Where the edge lands along all of it (a column's side, its outline
// just past the edge), it is read at the edge.
std::optional<Vector> EdgeNormal(const PictureGrid& grid, const SurfaceFound& found, LuxSmoothNormals& smooth,
                                 double nu, double nv) {
  const ImagePlane& plane = grid.Plane();
  Vector sum;
  const double stretch = kEdgePatch * 2.0 * plane.halfW;
  struct Landed {
    Vector at, normal;
    int m, k;  // its line in from the edge and its column along it
  };
  std::vector<Landed> landed;
  for (int m = -kEdgePatchDepth; m <= kEdgePatchDepth; ++m) {
    const double in = 0.5 * stretch * m / kEdgePatchDepth;
    for (int k = 0; k < kEdgePatchAlong * kEdgePatchRays; ++k) {
      const double along = kEdgePatchAlong * stretch * ((k + 0.5) / (kEdgePatchAlong * kEdgePatchRays) - 0.5);
      const double u = nu != 0.0 ? nu * plane.halfW : std::clamp(along, -plane.halfW, plane.halfW);
      const double v = nv != 0.0 ? nv * plane.halfH : std::clamp(along, -plane.halfH, plane.halfH);
      const RayPath p = grid.Trace(u * kEdgeInset - nu * in, v * kEdgeInset - nv * in);
      const RayHit* h = found.Stands().OnSurface(p);
      if (!h || !found.InShape(*h) || !h->normal) continue;
      const std::optional<Vector> n = smooth.At(found.Faces().Of(h->mesh), h->polygon, h->point, *h->normal);
      landed.push_back({h->point, n ? *n : *h->normal, m, k});
    }
  }
  std::array<int, 2 * kEdgePatchDepth + 1> perLine{};
  for (const Landed& p : landed) ++perLine[size_t(p.m + kEdgePatchDepth)];
  const auto onLine = [&](int m) { return perLine[size_t(m + kEdgePatchDepth)]; };
  if (onLine(0) == 0) return std::nullopt;
  int line = 0;
  if (onLine(0) < *std::max_element(perLine.begin() + kEdgePatchDepth + 1, perLine.end())) {
    double lines = 0.0;
    for (const Landed& p : landed) lines += p.m;
    line = int(std::lround(lines / double(landed.size())));
    if (onLine(line) == 0) line = 0;
  }
  for (const Landed& p : landed)
    if (p.m == line) sum += p.normal;
  const double l = sum.GetLength();
  if (!(l > 1e-9)) return std::nullopt;
  const Vector n0 = sum / l;
  // The patch's frame: across the surface along the edge and in from it, and out of it.
  const Vector alongEdge = nu != 0.0 ? plane.y : plane.x;
  const Vector e1 = InPlane(alongEdge, n0);
  if (!(e1.GetLength() > 1e-9)) return n0;
  const Vector es = e1.GetNormalized(), et = maxon::Cross(n0, es);
  Vector origin;
  int onEdge = 0;
  for (const Landed& p : landed)
    if (p.m == line) origin += p.at, ++onEdge;
  origin = origin / double(onEdge);
  // Height over the edge's tangent plane as a + b s + c t + d s t + e s^2 + f t^2, least
  // squares, s and t in shares of the stretch; its normal equations solved by elimination.
  constexpr int kTerms = 6;
  double a[kTerms][kTerms + 1] = {};  // the normal equations, each row with its right side
  std::set<long> rows, columns;
  // Which rays land on the surface turned from the edge less than half a crease is read
  // from where they and their neighbours land, not from their polygons: a surface cut into
  // long thin triangles blends its corners' normals across them otherwise, and a patch on
  // a steep curve, cut where those blends cross the limit, takes in other lines of it.
  std::map<std::pair<int, int>, size_t> byRay;
  for (size_t q = 0; q < landed.size(); ++q) byRay[{landed[q].m, landed[q].k}] = q;
  // From the farthest ray within reach that lands behind a ray to the farthest ahead.
  const auto across = [&](const Landed& p, int dm, int dk) -> std::optional<Vector> {
    const Landed *behind = &p, *ahead = &p;
    for (int r = 1; r <= kEdgeShapeReach; ++r) {
      if (const auto f = byRay.find({p.m - dm * r, p.k - dk * r}); f != byRay.end()) behind = &landed[f->second];
      if (const auto f = byRay.find({p.m + dm * r, p.k + dk * r}); f != byRay.end()) ahead = &landed[f->second];
    }
    if (behind == ahead) return std::nullopt;
    return ahead->at - behind->at;
  };
  std::vector<std::optional<Vector>> shaped(landed.size());
  Vector shapedOnEdge;
  for (size_t q = 0; q < landed.size(); ++q) {
    const std::optional<Vector> along = across(landed[q], 0, 1), in = across(landed[q], 1, 0);
    const Vector c = along && in ? maxon::Cross(*along, *in) : Vector();
    if (!(c.GetLength() > 1e-9)) continue;
    shaped[q] = Facing(c.GetNormalized(), landed[q].normal);
    if (landed[q].m == line) shapedOnEdge += *shaped[q];
  }
  const std::optional<Vector> shapedN0 =
      shapedOnEdge.GetLength() > 1e-9 ? std::optional<Vector>(shapedOnEdge.GetNormalized()) : std::nullopt;
  const auto turned = [&](size_t q) {
    return shaped[q] && shapedN0 ? DegreesBetween(*shaped[q], *shapedN0) : DegreesBetween(landed[q].normal, n0);
  };
  for (const Landed& p : landed) {
    if (turned(size_t(&p - landed.data())) > 0.5 * kLuxCreaseDeg) continue;
    const Vector d = p.at - origin;
    const double s = maxon::Dot(d, es) / stretch, t = maxon::Dot(d, et) / stretch, h = maxon::Dot(d, n0) / stretch;
    const double x[kTerms] = {1.0, s, t, s * t, s * s, t * t};
    for (int r = 0; r < kTerms; ++r) {
      for (int c = 0; c < kTerms; ++c) a[r][c] += x[r] * x[c];
      a[r][kTerms] += x[r] * h;
    }
    rows.insert(std::lround(t * kEdgePatchRays)), columns.insert(std::lround(s * kEdgePatchRays));
  }
  if (rows.size() < 3 || columns.size() < 3) return n0;
  for (int c = 0; c < kTerms; ++c) {
    int pivot = c;
    for (int r = c + 1; r < kTerms; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    if (!(std::abs(a[pivot][c]) > 1e-9 * std::abs(a[0][0]))) return n0;
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < kTerms; ++r)
      if (r != c) {
        const double f = a[r][c] / a[c][c];
        for (int k = c; k <= kTerms; ++k) a[r][k] -= f * a[c][k];
      }
  }
  // The slopes at the edge's middle, where s = t = 0; a fit turned from the rays' own
  // normals as far as the points it kept may be is no fit of them.
  const double bs = a[1][kTerms] / a[1][1], bt = a[2][kTerms] / a[2][2];
  const Vector n = (n0 - es * bs - et * bt).GetNormalized();
  return DegreesBetween(n, n0) < 0.5 * kLuxCreaseDeg ? n : n0;
}

// How far (degrees) a face turns across itself: the most the summed areas of its pieces
// either side of its middle, cut along either of its axes, turn from each other. A scan's
// face turns across itself as little as its outline does, however its facets lean; a few
// facets of a curve taken as one face turn as the curve does. Read on pieces, a wall with
// a lip of a curve's facets turns as much however its quads were cut: on triangles, the
// wall's own would lie either side of the middle.
double FaceTurn(const LuxMeshFace& f) {
  double most = FaceBend(f);
  if (f.pieces.size() < 2) return most;
  std::vector<Vector> centres, areas;
  double mid[2] = {};
  double total = 0.0;
  for (size_t k = 0; k < f.pieces.size(); ++k) {
    const std::span<const Vector> c = f.pieces[k];
    Vector centre;
    for (const Vector& p : c) centre += p / double(c.size());
    const Vector area = LuxVectorArea(c.data(), int(c.size()));
    centres.push_back(centre);
    areas.push_back(area);
    const double a = area.GetLength();
    mid[0] += f.U(centre) * a, mid[1] += f.V(centre) * a, total += a;
  }
  if (!(total > 0.0)) return most;
  for (int axis = 0; axis < 2; ++axis) {
    Vector half[2];
    for (size_t k = 0; k < centres.size(); ++k) {
      const double at = axis == 0 ? f.U(centres[k]) : f.V(centres[k]);
      half[at * total < mid[axis] ? 0 : 1] += areas[k];
    }
    if (half[0].GetLength() > 0.0 && half[1].GetLength() > 0.0)
      most = std::max(most, DegreesBetween(half[0].GetNormalized(), half[1].GetNormalized()));
  }
  return most;
}

// How far (degrees) a face's outline turns across it: the most the planes through the ends
// of its sides either side of its middle, cut along either of its axes, turn from each
// other; infinite where a half's ends span no plane. The outline runs where the face meets
// its neighbours and where it ends: a scan's bumps within a face lean its facets, not that,
// while a face of a curve's facets turns along its outline as the curve does. Only its
// pieces' corners count: the points a sliver or a scan adds along a side say nothing more.
double OutlineTurn(const LuxMeshFace& f) {
  std::set<LuxCornerKey> cornerAt;
  for (size_t k = 0; k < f.pieces.size(); ++k)
    for (const Vector& p : f.pieces[k]) cornerAt.insert(LuxCornerAt(p));
  const auto corner = [&](const Vector& p) { return cornerAt.count(LuxCornerAt(p)) > 0; };
  LuxPlaneBox box;
  for (const LuxMeshFace::Side& s : f.sides)
    for (const Vector& p : {s.a, s.b})
      if (corner(p)) box.Add(f.U(p), f.V(p));
  if (!box.u.any) return HUGE_VAL;
  double most = 0.0;
  for (const LuxSpan* span : {&box.u, &box.v}) {
    const double mid = 0.5 * (span->lo + span->hi);
    std::vector<Vector> half[2];
    for (const LuxMeshFace::Side& s : f.sides)
      for (const Vector& p : {s.a, s.b}) {
        if (!corner(p)) continue;
        const double at = span == &box.u ? f.U(p) : f.V(p);
        if (at <= mid) half[0].push_back(p);
        if (at >= mid) half[1].push_back(p);
      }
    const std::optional<BwFittedPlane> a = BwFitPlane(half[0]), b = BwFitPlane(half[1]);
    if (!a || !b) return HUGE_VAL;
    most = std::max(most, DegreesBetween(a->normal, Facing(b->normal, a->normal)));
  }
  return most;
}

// Whether a face lies flat, across itself or along its outline: a scan's facets each lean
// as its noise has them.
bool LiesFlat(const LuxMeshFace& f) { return FaceTurn(f) < kCurveDeg || OutlineTurn(f) < kCurveDeg; }

// The normal of the one flat part of the surface the picture's edge that faces (nu, nv)
// lies on a good way in (a fold's side, a skirt): the grid's lines from that edge inward,
// each where it lands on the surface (`hits`, by cell), meet flat faces of one plane for at
// least a share of the lines. None where they do not; the quads of a curve are narrower
// than that. A face that lies flat, across itself or along its outline, is read at its
// plane: a scan's facets each lean as its noise has it.
std::optional<Vector> FlatAtEdge(const PictureGrid& grid, const SurfaceFound& found, const std::vector<const RayHit*>& hits,
                                 double nu, double nv) {
  const bool columns = nu != 0.0;
  const Int32 lines = columns ? grid.Cols() : grid.Rows(), length = columns ? grid.Rows() : grid.Cols();
  std::map<const LuxMeshFace*, bool> flat;
  const auto facing = [&](const RayHit& h) {
    const LuxMeshFace* f = FlatFaceOf(found.Faces(), h);
    if (!f) return h.normal;
    const auto it = flat.find(f);
    const bool lies = it != flat.end() ? it->second : (flat[f] = LiesFlat(*f));
    return lies ? FlatFaceNormal(found.Faces(), h) : h.normal;
  };
  Vector normal;
  bool met = false;
  Int32 depth = 0;
  for (Int32 k = 0; k < lines; ++k) {
    // The k-th line from the edge: the frame's X points left, its rows run from the top.
    const Int32 line = (columns ? nu > 0.0 : nv < 0.0) ? lines - 1 - k : k;
    bool any = false, same = true;
    for (Int32 m = 0; m < length; ++m) {
      const RayHit* h = hits[columns ? grid.Index(line, m) : grid.Index(m, line)];
      const std::optional<Vector> n = h ? facing(*h) : std::nullopt;
      if (!n) continue;
      if (!met) normal = *n, met = true;
      any = true;
      same = same && maxon::Dot(*n, normal) >= kSameNormal;
    }
    // Lines beyond the surface's end are passed over; the flat part ends where a line
    // turns or leaves the surface.
    if (!any && !met) continue;
    if (!any || !same) break;
    ++depth;
  }
  if (!(met && depth * kFlatBand >= lines)) return std::nullopt;
  return normal;
}

// The flat face most of the rays land on along the grid's first line in from the edge that
// faces (nu, nv) and lands on the surface (`hits`, by cell), faces in one plane counted as
// one (a wall cut into objects); none where no face takes more than half of them.
const LuxMeshFace* FaceAtEdge(const PictureGrid& grid, const SurfaceFound& found, const std::vector<const RayHit*>& hits,
                              double nu, double nv) {
  const bool columns = nu != 0.0;
  const Int32 lines = columns ? grid.Cols() : grid.Rows(), length = columns ? grid.Rows() : grid.Cols();
  for (Int32 k = 0; k < lines; ++k) {
    const Int32 line = (columns ? nu > 0.0 : nv < 0.0) ? lines - 1 - k : k;
    Tally<const LuxMeshFace*, size_t> on;
    size_t landed = 0;
    for (Int32 m = 0; m < length; ++m)
      if (const RayHit* h = hits[columns ? grid.Index(line, m) : grid.Index(m, line)]) {
        const LuxMeshFace* f = FlatFaceOf(found.Faces(), *h);
        const auto& seen = on.Entries();
        const auto same =
            std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first && f && InOnePlane(*e.first, *f); });
        ++on[same != seen.end() ? same->first : f], ++landed;
      }
    if (landed == 0) continue;
    for (const auto& [face, count] : on.Entries())
      if (face && 2 * count > landed) return face;
    return nullptr;
  }
  return nullptr;
}

// Whether the picture's edges facing (nu, nv) and the other way lie on two flat faces that
// meet across a crease: the surface turns across the picture however little of it the
// second face takes (a wall's picture running up onto the ceiling of a room modelled as one
// box). A half fitted to such a picture leaves the strip on the second face out as relief.
bool EdgesAcrossACrease(const PictureGrid& grid, const SurfaceFound& found, const std::vector<const RayHit*>& hits,
                        double nu, double nv) {
  const LuxMeshFace* a = FaceAtEdge(grid, found, hits, nu, nv);
  const LuxMeshFace* b = FaceAtEdge(grid, found, hits, -nu, -nv);
  if (!a || !b || a == b || InOnePlane(*a, *b) || !LiesFlat(*a) || !LiesFlat(*b)) return false;
  return DegreesBetween(a->normal, Facing(b->normal, a->normal)) > kLuxCreaseDeg;
}

// Flat at the picture's scale, but most of the picture landing on panels turned from
// that plane more than steps are (a pleated screen, a folding wall): met in folds, at
// each panel's angle. A scan's facets are too small to count as panels.
// A quad bent out of its plane across its diagonal more than steps turn is a fold of its
// own: both its triangles are panels, each met at its angle, not at the plane between them.
template <class Square>
SurfaceShape InFolds(SurfaceShape shape, const std::vector<Point>& points, const Square& square) {
  Tally<const LuxMeshFace*, size_t> counts;
  Tally<const LuxMeshFace*, LuxSpan> triangles;  // how far from square its triangles are met
  for (const Point& pt : points)
    if (pt.flat) {
      ++counts[pt.flat];
      if (pt.normal) triangles[pt.flat].Add(square(*pt.normal));
    }
  size_t turned = 0;
  double lo = HUGE_VAL, hi = 0.0;
  for (const auto& [flat, n] : counts.Entries()) {
    if (double(n) < kPanelShare * double(points.size())) continue;
    const LuxSpan& met = triangles[flat];
    if (FaceBend(*flat) > kStepDeg && met.any) {
      turned += n;
      lo = std::min(lo, met.lo), hi = std::max(hi, met.hi);
      continue;
    }
    const Vector n0 = Facing(flat->normal, shape.normal);
    if (!(DegreesBetween(n0, shape.normal) > kStepDeg)) continue;
    turned += n;
    lo = std::min(lo, square(n0)), hi = std::max(hi, square(n0));
  }
  if (!(2 * turned > points.size())) return shape;
  shape.folds = true;
  shape.foldDeg[0] = lo, shape.foldDeg[1] = hi;
  for (double& d : shape.edgeDeg) d = hi;
  return shape;
}

// A line of the grid repeats where, passing from one flat face to the next, it comes at
// least this many times onto a face facing as one it passed before (a riser after a
// riser or a tread, a pleat's panel after the panel before last).
constexpr int kRepeatsPerLine = 2;

// Whether the surface repeats at the picture's scale (steps, pleats, flats side by side)
// rather than turning across it: most of the rows, or most of the columns, that land on
// it (`hits`, by cell) repeat. Halves fitted to a repeating surface tilt with where its
// pattern happens to break off.
bool Repeats(const PictureGrid& grid, const SurfaceFound& found, const std::vector<const RayHit*>& hits) {
  LuxMeshFaceCache& faces = found.Faces();
  for (const bool rows : {true, false}) {
    const Int32 lines = rows ? grid.Rows() : grid.Cols(), length = rows ? grid.Cols() : grid.Rows();
    Int32 landing = 0, repeating = 0;
    for (Int32 k = 0; k < lines; ++k) {
      std::vector<Vector> met;  // the normals of the faces passed, in order
      const LuxMeshFace* last = nullptr;
      int returns = 0;
      for (Int32 m = 0; m < length; ++m) {
        const RayHit* h = hits[rows ? grid.Index(m, k) : grid.Index(k, m)];
        const LuxMeshFace* f = h ? FlatFaceOf(faces, *h) : nullptr;
        const std::optional<Vector> n = h ? FlatFaceNormal(faces, *h) : std::nullopt;
        if (!f || !n || f == last) continue;
        if (last && std::any_of(met.begin(), met.end(), [&](const Vector& o) { return maxon::Dot(o, *n) >= kSameNormal; }))
          ++returns;
        met.push_back(*n);
        last = f;
      }
      landing += last ? 1 : 0;
      repeating += returns >= kRepeatsPerLine ? 1 : 0;
    }
    if (landing > 0 && 2 * repeating > landing) return true;
  }
  return false;
}

// The way most of the points' polygons face, one way within half a degree; none where
// no polygon is known.
std::optional<Vector> MostFacing(const std::vector<Point>& points) {
  std::vector<std::pair<Vector, size_t>> ways;
  for (const Point& pt : points) {
    if (!pt.normal) continue;
    const auto way = std::find_if(ways.begin(), ways.end(),
                                  [&](const auto& w) { return maxon::Dot(w.first, *pt.normal) >= kSameNormal; });
    if (way != ways.end()) ++way->second;
    else ways.emplace_back(*pt.normal, 1);
  }
  const auto most = std::max_element(ways.begin(), ways.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  if (most == ways.end()) return std::nullopt;
  return most->first;
}

// How the steps face that most of the points' polygons face `way`: the mean of the
// polygons turned from it less than a crease, that mean taken again about itself a few
// times. A scan's step is many facets, each leaning as its noise has it; together they
// face as the step does.
constexpr int kStepFacingPasses = 3;
Vector StepFacing(const std::vector<Point>& points, Vector way) {
  for (int pass = 0; pass < kStepFacingPasses; ++pass) {
    Vector sum;
    for (const Point& pt : points)
      if (pt.normal && DegreesBetween(*pt.normal, way) <= kLuxCreaseDeg) sum += *pt.normal;
    if (!(sum.GetLength() > 1e-9)) break;
    way = sum / sum.GetLength();
  }
  return way;
}

// The pairs of flat faces that neighbouring rays on the surface (`hits`, by cell) pass
// between across a crease; none where the surface either side of any pair they pass
// between turns less (the facets of a curve, which flat faces take a few at a time, a
// dome's panels): such a surface curves, whatever creases it has besides. Between faces
// that do not turn across themselves, the surface turns as their planes do: a scan's
// facets by the crease lean as its noise has them. Elsewhere it turns as the polygons
// either side do. Faces too small to be a panel (a scan's spikes) count neither way.
int CreasesMet(const PictureGrid& grid, const SurfaceFound& found, const std::vector<const RayHit*>& hits) {
  LuxMeshFaceCache& faces = found.Faces();
  std::set<std::pair<const LuxMeshFace*, const LuxMeshFace*>> creases;
  Tally<const LuxMeshFace*, size_t> landing;
  size_t landed = 0;
  for (const RayHit* h : hits)
    if (h) ++landing[FlatFaceOf(faces, *h)], ++landed;
  const auto panel = [&](const LuxMeshFace* f) { return double(landing[f]) >= kPanelShare * double(landed); };
  std::map<const LuxMeshFace*, bool> flat;
  const auto isFlat = [&](const LuxMeshFace* f) {
    const auto it = flat.find(f);
    return it != flat.end() ? it->second : (flat[f] = FaceTurn(*f) < kCurveDeg);
  };
  // A face cut into objects is one face: each stands for the first of its plane met. So
  // do faces turned less than a curve's halves are, one plane a scan's noise split.
  std::vector<std::pair<const LuxMeshFace*, Vector>> planes;  // each with its normal facing the lens
  const auto one = [&](const LuxMeshFace* f, const Vector& n) {
    const auto at = std::find_if(planes.begin(), planes.end(), [&](const auto& p) {
      return InOnePlane(*p.first, *f) || (panel(p.first) && panel(f) && maxon::Dot(p.second, n) >= kCurveCos);
    });
    if (at != planes.end()) return at->first;
    planes.emplace_back(f, n);
    return f;
  };
  bool smooth = false;
  const auto pass = [&](const RayHit* a, const RayHit* b) {
    if (!a || !b) return;
    const LuxMeshFace* fa = FlatFaceOf(faces, *a);
    const LuxMeshFace* fb = FlatFaceOf(faces, *b);
    if (fa == fb) return;
    const std::optional<Vector> na = fa ? FlatFaceNormal(faces, *a) : std::nullopt;
    const std::optional<Vector> nb = fb ? FlatFaceNormal(faces, *b) : std::nullopt;
    if (na && nb && (!panel(fa) || !panel(fb))) return;
    const LuxMeshFace* pa = na ? one(fa, *na) : fa;
    const LuxMeshFace* pb = nb ? one(fb, *nb) : fb;
    if (pa == pb) return;
    const bool asPlanes = na && nb && isFlat(fa) && isFlat(fb);
    const std::optional<Vector> sa = asPlanes ? na : a->normal, sb = asPlanes ? nb : b->normal;
    if (!pa || !pb || !sa || !sb || DegreesBetween(*sa, *sb) <= kLuxCreaseDeg) {
      smooth = true;
      return;
    }
    creases.insert(std::minmax(pa, pb));
  };
  for (Int32 j = 0; j < grid.Rows(); ++j)
    for (Int32 i = 0; i < grid.Cols(); ++i) {
      if (i + 1 < grid.Cols()) pass(hits[grid.Index(i, j)], hits[grid.Index(i + 1, j)]);
      if (j + 1 < grid.Rows()) pass(hits[grid.Index(i, j)], hits[grid.Index(i, j + 1)]);
    }
  return smooth ? 0 : int(creases.size());
}

}  // namespace

SurfaceShape FitShape(const PictureGrid& grid, const SurfaceFound& found) {
  SurfaceShape shape;
  const Face& face = found.MainFace();
  if (face.Empty()) return shape;
  const ImagePlane& plane = grid.Plane();
  shape.normal = shape.faceNormal = face.normal;
  shape.origin = shape.faceOrigin = face.origin;
  std::vector<Point> points;
  std::vector<const RayHit*> hits(grid.Paths().size(), nullptr);  // by cell; null off the surface
  bool oneFace = true;
  for (Int32 j = 0; j < grid.Rows(); ++j)
    for (Int32 i = 0; i < grid.Cols(); ++i)
      if (const RayHit* h = found.Stands().OnSurface(grid.Paths()[grid.Index(i, j)]); h && found.InShape(*h)) {
        hits[grid.Index(i, j)] = h;
        const LuxMeshFace* flat = FlatFaceOf(found.Faces(), *h);
        const bool on = flat == face.flat;
        points.push_back({h->point, grid.CellU(i) / plane.halfW, grid.CellV(j) / plane.halfH, i, j, on, h->normal, flat});
        oneFace = oneFace && on;
      }
  // How far from square a normal meets the picture: from 0 to 90 degrees, whichever way
  // it faces.
  const auto square = [&](const Vector& n) { return DegreesBetween(n, Facing(plane.z, n)); };
  // The face's own plane, unless where the picture lies on it strays from it: a face
  // may take in a little of its neighbour past a shallow fold, or be uneven.
  const bool strays = std::any_of(points.begin(), points.end(), [&](const Point& pt) {
    return pt.onFace && std::abs(maxon::Dot(face.normal, pt.at - face.origin)) > kExactCm;
  });
  if (strays)
    if (const std::optional<Fitted> f = FitPlane(points, plane.lens, [](const Point& pt) { return pt.onFace; })) {
      const Fitted along = AlongFace(*f, face);
      shape.faceNormal = along.normal, shape.faceOrigin = along.origin;
    }
  shape.normal = shape.faceNormal;
  shape.origin = shape.faceOrigin;
  shape.oneFace = oneFace;
  const std::optional<Fitted> all = oneFace ? std::nullopt : FitPlane(points, plane.lens, [](const Point&) { return true; });
  if (!all) {
    for (double& d : shape.edgeDeg) d = square(shape.normal);
    return shape;
  }
  shape.normal = all->normal;
  shape.origin = all->origin;
  const Vector climbs = all->raw;  // the plane through all the points, however its polygons face
  LuxSmoothNormals smooth;
  Vector half[4], halfMean[4];
  for (int e = 0; e < 4; ++e) {
    const double nu = kEdges[e].nu, nv = kEdges[e].nv;
    const auto beyondMiddle = [&](const Point& q) { return q.u * nu + q.v * nv > 0.0; };
    const std::optional<Fitted> byHalf = FitFlat(points, plane.lens, beyondMiddle);
    for (const Point& pt : points)
      if (beyondMiddle(pt) && pt.normal) halfMean[e] += pt.flat ? Facing(pt.flat->normal, *pt.normal) : *pt.normal;
    half[e] = byHalf ? byHalf->normal : shape.normal;
    // Where the edge's middle lands on none of it, a flat part the picture leaves there
    // (a screen's top, the picture running off it) keeps its angle; a curve that turns
    // away before the edge (a column narrower than the picture) has none there.
    const std::optional<Vector> smoothAt = EdgeNormal(grid, found, smooth, nu, nv);
    const std::optional<Vector> flat = FlatAtEdge(grid, found, hits, nu, nv);
    if (!smoothAt) {
      shape.edgeDeg[e] = flat ? square(*flat) : NAN;
      continue;
    }
    // On a flat part, its plane; on a curve, the smooth surface's where the edge lands.
    shape.edgeDeg[e] = square(flat ? *flat : *smoothAt);
  }
  // It turns where the halves' planes turn and so do the flat faces they meet: a plane
  // fitted to a strip of a column leans with the picture's perspective, and the mean of
  // a rough scan's polygons strays where the fitted planes agree. Each point counts as
  // its face's plane faces: a small scanned face leans one way at its top and another at
  // its foot, as its few facets happen to.
  const auto unit = [](const Vector& v) { return v.GetLength() > 1e-9 ? v / v.GetLength() : v; };
  const bool repeats = Repeats(grid, found, hits);
  for (int k = 0; k < 2; ++k)
    shape.turns[k] = !repeats && ((BwHalvesTurn(half[2 * k], half[2 * k + 1], kCurveCos) &&
                                   BwHalvesTurn(unit(halfMean[2 * k]), unit(halfMean[2 * k + 1]), kCurveCos)) ||
                                  EdgesAcrossACrease(grid, found, hits, kEdges[2 * k].nu, kEdges[2 * k].nv));
  if (shape.turns[0] || shape.turns[1]) {
    shape.creases = CreasesMet(grid, found, hits);
    return shape;
  }
  // Flat at the picture's scale: met at the plane through it, its relief and recesses
  // left out (a balcony's front, a window's floor).
  const Vector through = shape.normal;
  if (const std::optional<Fitted> flat = FitFlat(points, plane.lens, [](const Point&) { return true; })) {
    const Fitted along = AlongFace(*flat, face);
    shape.normal = along.normal, shape.origin = along.origin;
  }
  for (double& d : shape.edgeDeg) d = square(shape.normal);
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
  if (!(facing.GetLength() > 1e-9)) return shape;
  // Quads bent across their diagonals under most of it: their triangles' normals lean
  // off its plane with the bends, not with any climb.
  size_t bent = 0;
  for (const Point& pt : points) bent += pt.flat && FaceBend(*pt.flat) > kStepDeg ? 1 : 0;
  if (2 * bent > points.size()) return InFolds(shape, points, square);
  facing = facing / facing.GetLength();
  const bool spread = hi[0] - lo[0] >= kStepSpread && hi[1] - lo[1] >= kStepSpread;
  if (!(DegreesBetween(facing, spread ? climbs : through) > kStepDeg)) return InFolds(shape, points, square);
  // Each step is met as most of its polygons face: a riser met from the front, not the
  // blend of risers and the treads seen edge-on between them.
  shape.steps = true;
  shape.stepNormal = StepFacing(points, MostFacing(points).value_or(facing));
  for (double& d : shape.edgeDeg) d = square(shape.stepNormal);
  return shape;
}

}  // namespace cinema::planning::survey
