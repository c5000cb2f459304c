#include "lux/lux_survey.h"

#include "lux/edge_cells.h"
#include "lux/lux_mesh_faces.h"
#include "lux/sonde_generator.h"
#include "ground/hash_mix.h"
#include "ground/plugin_ids.h"
#include "packedlists/PackedLists.h"

#include <cinema/polygon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

namespace cinema {
namespace {

struct Lights {
  LuxSceneSources sources;
  std::vector<kestrune::PreparedBeam> beams;  // the sources made ready for the survey
  std::vector<Vector> lenses;                  // cm, each beam's lens's centre
  // Per beam, the surface its lens lies on, which stops all its light; no hit for most.
  std::vector<LuxSceneRayHit> lensStops;
  std::vector<double> leastLux;  // per beam, the least light that lights a face
};

// The face a sample lies on. Light that meets the face on its way to the sample meets
// one of the face's own bumps, which shade nothing: an uneven wall is lit as the wall.
struct OnFace {
  const BaseObject* mesh = nullptr;
  const LuxMeshFaces* faces = nullptr;
  const LuxMeshFace* face = nullptr;
  const BaseObject* named = nullptr;  // the surface the mesh belongs to
  // The object before it in the document that holds each of the face's polygons on the
  // same points (the face is a copy's): the light landing there is that one's. Null for most.
  const BaseObject* heldBefore = nullptr;
  // The faces before it in its mesh lying in its plane over part of it (a frame's bars
  // overlapping at its corners): the light landing there is theirs, once.
  std::span<const LuxMeshFace* const> under;
  bool Holds(const LuxSceneRayHit& hit) const {
    return hit.object == mesh && faces && faces->FaceOf(hit.polygon) == face;
  }
};

void VisitMeshes(BaseObject* op, bool parentHidden, std::vector<BaseObject*>& out);

void CollectMeshes(BaseObject* op, bool parentHidden, std::vector<BaseObject*>& out) {
  for (; op; op = op->GetNext()) VisitMeshes(op, parentHidden, out);
}

// One object with what lies below it, as the heat map sees them.
void VisitMeshes(BaseObject* op, bool parentHidden, std::vector<BaseObject*>& out) {
  if (op->GetType() == ID_PROJECTOR_GENERATOR || op->GetType() == ID_SONDE) return;
  const Int32 mode = op->GetEditorMode();
  const bool hidden = mode == MODE_OFF ? true : mode == MODE_ON ? false : parentHidden;
  BaseObject* cache = op->GetDeformCache();
  if (!cache) cache = op->GetCache();
  if (cache) {
    if (!hidden) CollectMeshes(cache, false, out);
  } else if (!hidden && !op->GetBit(BIT_CONTROLOBJECT) && op->GetType() == Opolygon) {
    out.push_back(op);
  }
  CollectMeshes(op->GetDown(), hidden, out);
}

// One projector's part in a sample of a face: the share of the sample its beam covers,
// and there either the lux it gives or the object that keeps its light off.
struct Part {
  UInt32 projector = 0;  // index among the lights
  double share = 1.0;
  double lux = 0.0;
  // The light (lm per m2 of the face's plane) that reaches the mesh there: the lux the
  // mesh over the sample's cell takes at its slope, over the plane's area it stands on.
  // Summed over a face it is the light its polygons catch, whatever their bumps, so that
  // faces that bend away from their planes still share the light of a picture whole.
  double flux = 0.0;
  const BaseObject* blocker = nullptr;  // null: lit
  bool grazing = false;                 // its meter met nearer edge-on than its face's plane holds
  // What a meter laid where the light lands reads: `lux`, but on a curve's facet, the
  // facet's own lux (none on one turned from the lens).
  double meter = 0.0;
};

// What reaches a sample of a face: the lux of every projector whose light gets there,
// added (where all of them reach), how many projectors that is, the share of the sample
// they light and the light it receives per area of the sample (lux times the share each
// covers); each projector's part in parts[first, first + count). key tells readings of
// different light apart.
struct Reading {
  double lux = 0.0;
  double meter = 0.0;  // the parts' meter readings, added
  double lit = 0.0;
  double light = 0.0;
  int beams = 0;
  UInt32 first = 0, count = 0;
  UInt64 key = 0;
  bool grazing = false;  // every beam that lights it meets it nearer edge-on than its face's plane holds
};

// The key of a sample that lies off the face.
constexpr UInt64 kOffFace = ~UInt64(0);

// Light that lands lights a face however dim: a venue ten times as large takes a hundredth
// of the light and is lit where it was. Two kinds of light light nothing: light met within
// 0.02 degrees of edge-on, the face taking under this share of what a face square to the
// ray would (a ball's rim, a riser seen along its plane),
constexpr double kLeastFacing = 3e-4;
// Light met within half a degree of edge-on lights the face, but its lux is no reading a
// meter would give: the slightest turn of the face moves it many times over. Where every
// beam meets a point so, its lux is kept out of the surface's least and most as a facet's
// is (the end of a thin bar seen along its length).
constexpr double kMeterFacing = 8.7e-3;
// and less light than the beam would give spread over this (m2), a picture 30,000 km
// across: a projector held at the scene's far edge reaches a hall with a trace of light,
// and no surface counts as lit by it.
constexpr double kWidestPictureM2 = 1e15;

// A surface this close (cm) before a point of another does not shade it: it lies on the
// other.
constexpr double kShadeCm = LuxSceneMeasure::kLyingOnCm;

// The reading of the `count` parts from `first` on (all of them by default).
Reading Read(const std::vector<Part>& parts, UInt32 first, std::optional<UInt32> count = std::nullopt) {
  Reading r;
  r.first = first;
  r.count = count ? *count : UInt32(parts.size()) - first;
  r.grazing = true;
  for (UInt32 k = first; k < first + r.count; ++k) {
    const Part& part = parts[k];
    if (part.blocker) {
      r.key = HashMix(HashMix(r.key, 2 * part.projector + 1), UInt64(reinterpret_cast<std::uintptr_t>(part.blocker)));
      continue;
    }
    r.lux += part.lux;
    r.meter += part.meter;
    r.light += part.flux * part.share;
    r.lit = std::max(r.lit, part.share);
    r.grazing = r.grazing && part.grazing;
    ++r.beams;
    r.key = HashMix(r.key, 2 * part.projector);
  }
  r.lux = LuxSane(r.lux);
  r.meter = LuxSane(r.meter);
  // A bump's flank turned from the lens catches none of the light that lights the face
  // there: the face is lit, the flank's share of the light is the bump's next to it.
  if (!(r.lux > 0.0) || !(r.light >= 0.0) || !std::isfinite(r.light))
    r = Reading{0.0, 0.0, 0.0, 0.0, 0, first, r.count, r.key};
  return r;
}

// The beams of the survey that may light some part of a face: indices into the lights.
using BeamList = std::span<const UInt32>;

// A beam's limits: its four sides, then the lens's plane (kestrune::BeamSides); a point
// (cm) is measured against them in metres.
constexpr int kBeamLimits = kestrune::BeamSides::kCount;

// A flat convex polygon (at most four corners, cm) cut along a beam's four sides and the
// lens's plane, all planes: the corners of the part inside the beam, in order.
constexpr int kMostCut = 4 + kBeamLimits;
int CutToBeam(const kestrune::BeamSides& sides, const Vector* cell, int n, Vector out[kMostCut]) {
  constexpr int kMost = kMostCut;
  struct Corner {
    Vector p;
    double g[kBeamLimits];
  };
  const auto corner = [&](const Vector& p) {
    Corner c{p, {}};
    sides.Beyond(Metres(p), c.g);
    return c;
  };
  Corner buffers[2][kMost];
  Corner* poly = buffers[0];
  Corner* next = buffers[1];
  int count = 0;
  bool inside = true;
  for (int i = 0; i < n; ++i) {
    poly[count] = corner(cell[i]);
    for (int k = 0; k < kBeamLimits; ++k) inside = inside && poly[count].g[k] <= 0.0;
    ++count;
  }
  // Wholly inside, every cut keeps the polygon as it is: most cells of a crowd of beams.
  if (inside) {
    for (int i = 0; i < n; ++i) out[i] = cell[i];
    return n;
  }
  for (int limit = 0; limit < kBeamLimits && count > 0; ++limit) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      const Corner& a = poly[i];
      const Corner& c = poly[(i + 1) % count];
      const bool aIn = a.g[limit] <= 0.0, cIn = c.g[limit] <= 0.0;
      if (aIn && kept < kMost) next[kept++] = a;
      if (aIn != cIn && kept < kMost) {
        const double t = a.g[limit] / (a.g[limit] - c.g[limit]);
        Corner cut{a.p + (c.p - a.p) * t, {}};
        for (int k = 0; k < kBeamLimits; ++k) cut.g[k] = a.g[k] + (c.g[k] - a.g[k]) * t;
        next[kept++] = cut;
      }
    }
    count = kept;
    std::swap(poly, next);
  }
  for (int i = 0; i < count; ++i) out[i] = poly[i].p;
  return count;
}

// The part of a small flat cell (corners in cm, convex) that a beam, by its sides, covers:
// its area (cm2) and a point inside it. An image's straight edge across a cell so counts
// to its exact share, however small the image is beside the cell.
double BeamCover(const kestrune::BeamSides& sides, const Vector* cell, int n, Vector& inside) {
  if (sides.dark()) return 0.0;
  Vector points[kMostCut], mean;
  const int count = CutToBeam(sides, cell, n, points);
  if (count < 3) return 0.0;
  for (int i = 0; i < count; ++i) mean += points[i] / double(count);
  inside = mean;
  return LuxVectorArea(points, count).GetLength();
}

// How the mesh round a sample takes the light: at its slope there (unit), and as it stands
// `lift` cm off the sample along the face's normal. `raised`: how far the sample itself
// stands off the face's plane (cm) where that is a bump read as the plane, else zero.
struct Catch {
  Vector slope;
  double lift = 0.0;
  Vector raised;
  // The unit normal of the polygon under the sample, where the face's bumps are not read
  // as its plane; else zero.
  Vector own;
};

// The object before the mesh in the document that holds every polygon of the face on the
// same points, the same one for all; null where there is none.
const BaseObject* FaceHeldBefore(BaseDocument* doc, LuxSceneMeasure& measure, const BaseObject* mesh,
                                 const LuxMeshFace& face) {
  const BaseObject* by = nullptr;
  for (const Int32 k : face.polygons) {
    const BaseObject* held = measure.HeldBefore(doc, mesh, k);
    if (!held || (by && held != by)) return nullptr;
    by = held;
  }
  return by;
}

// A surveyed mesh with faces that stand for their planes (a triangle soup, a rough wall).
struct UnevenMesh {
  const BaseObject* mesh = nullptr;
  const BaseObject* named = nullptr;  // the surface the mesh belongs to
  const LuxMeshFaces* faces = nullptr;
  // Per face: the surface of a mesh before it in the document that holds it on the same
  // points (the wall a copy lies on); null for none.
  std::vector<const BaseObject*> heldBefore;
};

// The surveyed meshes in the order of the document.
struct MeshOrder {
  std::unordered_map<const BaseObject*, size_t> place;
  // Whether a comes before b; a mesh the survey does not read comes before none.
  bool Before(const BaseObject* a, const BaseObject* b) const {
    const auto x = place.find(a), y = place.find(b);
    return x != place.end() && y != place.end() && x->second < y->second;
  }
};

// What the samples of one face are read with: the scene and its lights, and the face.
struct FaceSampler {
  BaseDocument* doc;
  const Lights& lights;
  LuxSceneMeasure& measure;
  const MeshOrder& order;
  std::span<const UnevenMesh> uneven;
  OnFace on;
  // The least share of the lux met square that is a meter's reading on this face
  // (MeterFacing).
  double meterFacing = kMeterFacing;
  // Per beam, whether its lens sees some of a curve's facets from the front and others from
  // the back (FacetsSeenBothWays); empty for a face of no curve.
  std::vector<bool> seenBothWays = {};

  // One projector's light at a point of the face (cm), the mesh there taking it as `mesh`
  // says: its part, unless its beam misses the point. A face is lit on the side its lens
  // stands, however its polygons wind and whether or not the mesh closes: a room modelled
  // as one box is lit inside, a box on a table outside, a rear screen from behind. What
  // the light meets first decides the rest, the mesh's own other faces included: a box's
  // back lies behind its front.
  bool PartAt(size_t i, const Vector& p, const Catch& mesh, double share, Part& part) const {
    // An uneven face is lit as its plane is: on the lens's side of it, with a meter's lux
    // laid on it there.
    const Vector onPlane = p - mesh.raised;
    Vector plane = on.face->normal, slope = mesh.slope;
    if (maxon::Dot(plane, lights.lenses[i] - onPlane) < 0.0) {
      plane = -plane;
      slope = -slope;
    }
    double lux = 0.0, distance = 0.0;
    const kestrune::Vector3D at = Metres(p);
    if (!kestrune::IlluminanceOnFace(lights.beams[i], at, {plane.x, plane.y, plane.z}, lux, distance)) return false;
    kestrune::Vector3D readAt = at;
    if (mesh.raised != Vector()) {
      double flat = 0.0, away = 0.0;
      if (kestrune::IlluminanceOnFace(lights.beams[i], Metres(onPlane), {plane.x, plane.y, plane.z}, flat, away)) {
        lux = flat;
        readAt = Metres(onPlane);
      }
    }
    if (!(lux > 0.0) || !(lux >= lights.leastLux[i]) || !std::isfinite(lux)) return false;
    double square = 0.0, far = 0.0;
    kestrune::IlluminanceAtPoint(lights.beams[i], readAt, square, far);
    if (!(lux >= kLeastFacing * square)) return false;
    double flux = lux;
    if (slope != plane || mesh.lift != 0.0) {
      const double cosine = maxon::Dot(slope, plane);
      const kestrune::Vector3D sloping{slope.x, slope.y, slope.z};
      // Read along the beam's own ray through p, `lift` off the face's plane from p: the ray
      // keeps its place in the picture, so a point by the picture's edge stays in the beam
      // (but for the last digit, where p itself is read).
      kestrune::Vector3D caught = at;
      if (mesh.lift != 0.0) {
        const Vector from = Centimetres(kestrune::RayLeavesLens(lights.beams[i], at));
        const double depth = maxon::Dot(p - from, on.face->normal);
        if (depth != 0.0) caught = Metres(p + (p - from) * (mesh.lift / depth));
      }
      const kestrune::PreparedBeam& beam = lights.beams[i];
      double sloped = 0.0;
      const bool read = cosine > 1e-6 && (kestrune::IlluminanceOnFace(beam, caught, sloping, sloped, distance) ||
                                          kestrune::IlluminanceOnFace(beam, at, sloping, sloped, distance));
      flux = read && std::isfinite(sloped) ? sloped / cosine : 0.0;
    }
    // Shadows are cast from the lens's centre, as the picture's checks and the render cast
    // them, so that all three put a blocker's shadow in one place however near the lens it
    // stands. The projector's own frame or rig shades its light as anything else does;
    // its casings and beam boxes never do (hierarchy/light_stops.h). A blocker near the
    // lens so takes from the wall a little more than the beam, which grows from the whole
    // lens, brings it: that light is lost, never counted twice.
    // A bump sunk behind the plane, as the lens sees it, is shaded as the plane over it is;
    // one raised toward the lens as itself. A scan's noise so neither shades its own dips (a
    // riser met grazing from above, under the tread's edge) nor lights the face's far side
    // where it bulges past the edge of what shades it (a box's side under a lens above it).
    const bool sunk = maxon::Dot(mesh.raised, plane) < 0.0;
    // A face of a curve's facets is read in its plane, but a meter laid where the light
    // lands lies on one facet: at a graze the plane's lux is none a facet takes, and which
    // facets make a face depends on how the mesh was cut.
    double meter = lux;
    Vector meterOn = plane;
    if (on.face->curve && mesh.own != Vector()) {
      // The facet is met on the side its lens lies on, as a face of its own would be; its
      // other side's light, where it has any, came through the face's other facets.
      const Vector own = maxon::Dot(mesh.own, lights.lenses[i] - p) >= 0.0 ? mesh.own : -mesh.own;
      meter = 0.0;
      double away = 0.0;
      if (!kestrune::IlluminanceOnFace(lights.beams[i], at, {own.x, own.y, own.z}, meter, away) || !std::isfinite(meter))
        meter = 0.0;
      meterOn = own;
    }
    // How near edge-on the meter is met is seen from the lens's centre, as the picture's
    // checks see it: the lens's size against the picture, which the venue's scale changes,
    // moves no reading in or out of the least and most.
    const Vector toLens = lights.lenses[i] - p;
    const double lengths = toLens.GetLength() * meterOn.GetLength();
    const bool grazing = !(meter > 0.0) || !(maxon::Dot(toLens, meterOn) >= meterFacing * lengths);
    part = Part{UInt32(i), share, lux, flux, BlockerOf(i, sunk ? onPlane : p), grazing, meter};
    return true;
  }

  // What keeps projector i's light off the point p of the face (cm): null where it gets there.
  const BaseObject* BlockerOf(size_t i, const Vector& p) const {
    if (on.heldBefore) return on.heldBefore;
    for (const LuxMeshFace* f : on.under)
      if (f->Contains(p - f->normal * maxon::Dot(p - f->origin, f->normal))) return on.named;
    if (i < seenBothWays.size() && seenBothWays[i] && BehindOwnFacets(lights.lenses[i], p)) return on.named;
    LuxSceneRayHit blocker = lights.lensStops[i];
    if (!blocker.hit)
      blocker = measure.LightBlocker(doc, lights.lenses[i], p, lights.sources.objects[i], kShadeCm,
                                     [&](const LuxSceneRayHit& hit) { return on.Holds(hit); });
    // An uneven face of the same mesh stands in the way as the flat face it is lit as.
    if (!blocker.hit && on.faces->UnevenBefore(lights.lenses[i], p, kShadeCm, on.face)) return on.named;
    if (!blocker.hit)
      if (const BaseObject* by = UnevenBlocker(lights.lenses[i], p)) return by;
    // Light that lands where two meshes lie on one another (a two-sided screen of two
    // sheets, a wall an import copied) lands once, on the mesh first in the document, as
    // the picture's checks and every ray test break such a tie.
    if (!blocker.hit) {
      const LuxSceneRayHit shared =
          measure.LightSharer(doc, lights.lenses[i], p, lights.sources.objects[i], kShadeCm, on.mesh);
      if (shared.hit && order.Before(shared.object, on.mesh)) blocker = shared;
    }
    return blocker.hit ? blocker.named : nullptr;
  }

  // Whether light from the lens to p (cm) crosses another of the face's facets first (its
  // pieces: a scan's bumps shade nothing). A curve's facets are met as they stand: by the
  // outline, the facet the lens sees from behind lies behind the one it sees from the
  // front, whichever of them the face's plane favours, as where each is a face of its own.
  bool BehindOwnFacets(const Vector& lens, const Vector& p) const {
    const Vector way = p - lens;
    const double d = way.GetLength();
    if (!(d > kShadeCm)) return false;
    for (size_t k = 0; k < on.face->pieces.size(); ++k) {
      const std::span<const Vector> c = on.face->pieces[k];
      const std::optional<double> at = LuxMeetPolygon(lens, way / d, c.data(), int(c.size()));
      if (at && *at < d - kShadeCm) return true;
    }
    return false;
  }

  // The surface of another mesh whose uneven face stands in the way of light from the lens
  // to p as the plane it stands for: light that passes between a soup's triangles stops on
  // the soup, as the picture's checks meet it. A point within the face's band of that plane
  // lies on it, not behind it.
  const BaseObject* UnevenBlocker(const Vector& lens, const Vector& p) const {
    for (const UnevenMesh& m : uneven) {
      double at = 0.0;
      if (m.mesh == on.mesh) continue;
      // A copy lying on this surface later in the document takes none of its light, nor
      // shades it: the light lands on the first of them, as on a flat copy.
      if (const LuxMeshFace* f = m.faces->UnevenBetween(lens, p, at);
          f && m.heldBefore[size_t(f - m.faces->Faces().data())] != on.named)
        return m.named;
    }
    return nullptr;
  }

  // Whether each beam of the list has its light kept off all of the points of the face (cm)
  // by one object: those of a small cell round it, so that the whole cell is in its shadow.
  bool Shaded(BeamList beams, const Vector* points, int n) const {
    for (const UInt32 i : beams) {
      const BaseObject* by = BlockerOf(i, points[0]);
      for (int k = 1; k < n && by; ++k)
        if (BlockerOf(i, points[k]) != by) by = nullptr;
      if (!by) return false;
    }
    return true;
  }

  // What reaches the point p of the face: every beam of the list that holds it, whole.
  Reading LuxAt(BeamList beams, const Vector& p, const Catch& mesh, std::vector<Part>& parts) const {
    const UInt32 first = UInt32(parts.size());
    Part part;
    for (const UInt32 i : beams)
      if (PartAt(i, p, mesh, 1.0, part)) parts.push_back(part);
    return Read(parts, first);
  }

  // What reaches a small cell of the face (corners in cm, convex, flat): each beam of the
  // list over the part of the cell it covers, read at a point of that part. `sides`: every
  // beam's sides, by its index among the lights, made once for the face.
  Reading LuxOver(BeamList beams, std::span<const kestrune::BeamSides> sides, const Vector* cell, int n,
                  const Catch& mesh, std::vector<Part>& parts) const {
    const UInt32 first = UInt32(parts.size());
    const double area = LuxVectorArea(cell, n).GetLength();
    Part part;
    for (const UInt32 i : beams) {
      if (!(area > 0.0)) break;
      Vector at;
      const double covered = BeamCover(sides[i], cell, n, at);
      if (covered > 0.0 && PartAt(i, at, mesh, std::min(covered / area, 1.0), part)) parts.push_back(part);
    }
    return Read(parts, first);
  }
};

// Sums of one surface's samples, each standing for an area (m2).
struct SurfaceSums {
  LuxSurfaceFigures& f;
  const Lights& lights;
  double luxArea = 0.0;
  std::vector<double> received;  // lm, per projector
  // The least and most lux over the lit area; where one projector lights it; two or more.
  // Read on faces a lux meter can be laid on, those on smaller faces kept apart: a facet
  // smaller than a cell (a scan's noise, a bump's flank) turns from its surface as it
  // happens to, and a meter laid there lies on the surface round it. So are points every
  // beam meets nearly edge-on (kMeterFacing), or nearer than a scanned face's plane holds
  // (MeterFacing).
  struct Spans {
    LuxSpan lux, single, overlap;
  } onFaces, onFacets;
  bool facet = false;  // the face being sampled is smaller than a cell

  SurfaceSums(LuxSurfaceFigures& figures, const Lights& l) : f(figures), lights(l), received(l.beams.size(), 0.0) {}

  void Add(const Reading& r, const std::vector<Part>& parts, double area) {
    double second = 0.0, most = 0.0;
    for (UInt32 k = r.first; k < r.first + r.count; ++k) {
      const Part& part = parts[k];
      if (part.blocker) continue;
      received[part.projector] += part.flux * part.share * area;
      second = std::max(second, std::min(most, part.share));
      most = std::max(most, part.share);
    }
    if (r.beams <= 0) return;
    f.litArea += area * r.lit;
    luxArea += r.light * area;
    const bool kept = facet || r.grazing;
    Spans& read = kept ? onFacets : onFaces;
    const double lux = kept ? r.lux : r.meter;
    read.lux.Add(lux);
    if (r.beams == 1) {
      read.single.Add(lux);
    } else {
      // Two beams that each cover part of a small cell overlap over the lesser part.
      f.overlapArea += area * second;
      read.overlap.Add(lux);
    }
  }

  // The least and most lux into the figures: on the faces a meter fits on, where any is
  // lit so; else on the facets.
  void Close() {
    const auto of = [&](LuxSpan Spans::*span) { return (onFaces.*span).any ? onFaces.*span : onFacets.*span; };
    const LuxSpan lux = of(&Spans::lux), single = of(&Spans::single), overlap = of(&Spans::overlap);
    f.minLux = lux.lo, f.maxLux = lux.hi;
    f.singleMinLux = single.lo, f.singleMaxLux = single.hi;
    f.overlapMinLux = overlap.lo, f.overlapMaxLux = overlap.hi;
  }
};

// Cells that an edge of light or of a shadow crosses are sampled kEdgeSplit times finer
// each way, so that the lit area is right to a fraction of a cell along every edge of a
// shadow or a face and where images overlap; an image's own edges are cut exactly. A face
// is sampled in at most this many cells each way.
constexpr double kMostCells = 1024.0;
// A face's cells are taken in tiles of this many each way, and each tile is read only for
// the beams that may reach it: a long wall under many projectors costs its cells times the
// few beams over each, not times every beam of the scene.
constexpr Int32 kTileCells = 16;

// The box, in a face's axes, of the part of the face's plane that a beam may reach within
// `off` (cm) each side of it: the face's box cut along the beam's sides. None where the
// beam reaches none of it.
std::optional<LuxPlaneBox> ReachedBox(const LuxMeshFace& face, const kestrune::BeamSides& beam, double off,
                                      const LuxPlaneBox& box) {
  if (beam.dark()) return std::nullopt;
  LuxPlaneBox reached;
  for (const double lift : {-off, off}) {
    const auto on = [&](double u, double v) { return face.origin + face.u * u + face.v * v + face.normal * lift; };
    const Vector rect[4] = {on(box.u.lo, box.v.lo), on(box.u.hi, box.v.lo), on(box.u.hi, box.v.hi),
                            on(box.u.lo, box.v.hi)};
    Vector cut[kMostCut];
    const int n = CutToBeam(beam, rect, 4, cut);
    for (int k = 0; k < n; ++k) reached.Add(face.U(cut[k]), face.V(cut[k]));
  }
  if (!reached.u.any) return std::nullopt;
  return reached;
}

// The cells along one axis of a face: where the first starts (cm along the axis), their
// size and how many.
struct AxisCells {
  double first = 0.0, size = 0.0;
  Int32 count = 0;
};

// The cells of one axis of a face that spans `whole` (cm). A face of at most kMostCells
// cells of `step` is sampled whole; a larger one in cells as small as `step` allows where
// beams reach it, `reached` and two cells and `margin` more, so that a wall kilometres
// wide is read where its pictures are as finely as a small one. Those cells may run up to
// `past` beyond the face's span, on the grid its span lays.
AxisCells CellsAlong(const LuxSpan& whole, double step, LuxSpan reached, double margin, double past = 0.0) {
  const double lo = whole.lo, hi = whole.hi;
  const double all = std::max(std::ceil((hi - lo) / step), 1.0);
  AxisCells cells;
  if (all <= kMostCells) {
    cells.size = (hi - lo) / all;
    const double out = std::ceil(past / cells.size);
    cells.first = lo - out * cells.size;
    cells.count = Int32(all + 2.0 * out);
    return cells;
  }
  reached.lo = std::max(reached.lo - margin, lo - past);
  reached.hi = std::min(reached.hi + margin, hi + past);
  const double share = std::max(reached.hi - reached.lo, 0.0) / (hi - lo);
  const double n = share > 0.0 ? std::min(all, std::max(kMostCells, std::floor(kMostCells / share))) : kMostCells;
  cells.size = (hi - lo) / n;
  const double out = std::ceil(past / cells.size);
  const double i0 = std::clamp(std::floor((reached.lo - lo) / cells.size) - 2.0, -out, n + out);
  const double i1 = std::clamp(std::ceil((reached.hi - lo) / cells.size) + 2.0, i0, n + out);
  cells.first = lo + i0 * cells.size;
  cells.count = Int32(std::clamp(i1 - i0, 1.0, kMostCells + 8.0));
  return cells;
}

// A part of a face's plane sampled on a grid of its own, and the beams read there: those
// whose reach lies in it.
struct Region {
  LuxPlaneBox box;
  std::vector<UInt32> beams;
};

// Where on a face far larger than its pictures the beams may reach, each reach a region;
// regions that come within `gap` (cm) of one another joined. A picture is so sampled on a
// grid as fine as its own size allows, whatever a beam that grazes the face's plane
// kilometres away reaches. Each region reads only its own beams, and no point lies in the
// reach of beams of two regions: grids of two regions that overlap read none of the same
// light, and no beam is read twice.
std::vector<Region> ReachedRegions(const LuxMeshFace& face, const std::vector<kestrune::BeamSides>& sides, double off,
                                   const LuxPlaneBox& box, double gap) {
  std::vector<Region> regions;
  for (UInt32 k = 0; k < UInt32(sides.size()); ++k)
    if (const std::optional<LuxPlaneBox> reached = ReachedBox(face, sides[k], off, box))
      regions.push_back({*reached, {k}});
  const auto near = [&](const LuxSpan& a, const LuxSpan& b) { return a.lo - gap <= b.hi && b.lo - gap <= a.hi; };
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t a = 0; a < regions.size() && !joined; ++a)
      for (size_t b = a + 1; b < regions.size() && !joined; ++b) {
        Region& x = regions[a];
        const Region& y = regions[b];
        if (!near(x.box.u, y.box.u) || !near(x.box.v, y.box.v)) continue;
        x.box.Add(y.box.u.lo, y.box.v.lo);
        x.box.Add(y.box.u.hi, y.box.v.hi);
        x.beams.insert(x.beams.end(), y.beams.begin(), y.beams.end());
        regions.erase(regions.begin() + std::ptrdiff_t(b));
        joined = true;
      }
  }
  // The beams in the order of the lights, as a face sampled whole reads them.
  for (Region& r : regions) std::sort(r.beams.begin(), r.beams.end());
  return regions;
}

// A shadow's edge between two small cells' centres is found by halving this many times:
// to a 4,096th of a small cell, which no figure shows,
constexpr int kHalvings = 12;
// and taken on their shared side within this share of a small cell of it.
constexpr double kOnSideShare = 1e-3;

// A beam is asked whether it reaches a face this much (cm) farther off its plane than the
// face's farthest corner: ray tests and the beam's sides place a point to less.
constexpr double kReachSlackCm = 0.01;
// A face whose mesh lies no farther (cm) off its plane than this is flat: each point's
// slope is its polygon's, which is the plane's.
constexpr double kFlatFaceCm = 1e-6;

// How far (cm) a face's mesh lies off its plane laid through `from`: as far as its
// farthest corner.
double OffPlane(const LuxMeshFace& face, const Vector& from) {
  double off = 0.0;
  for (size_t k = 0; k < face.corners.size(); ++k)
    for (const Vector& c : face.corners[k]) off = std::max(off, std::abs(maxon::Dot(c - from, face.normal)));
  return off;
}

// A face's outline lies in its plane where every side's ends lie this near it (cm).
constexpr double kOutlineCm = 0.01;

// Whether the sides that bound the face lie in the plane through `at`.
bool OutlineInPlane(const LuxMeshFace& face, const Vector& at) {
  for (const LuxMeshFace::Side& s : face.sides)
    for (const Vector& end : {s.a, s.b})
      if (!(std::abs(maxon::Dot(end - at, face.normal)) <= kOutlineCm)) return false;
  return !face.sides.empty();
}

// A grid of cells laid over a face in its plane. It is laid from its first corner, on the
// face where the cells are, not from the face's origin, which may lie kilometres away.
struct CellGrid {
  const LuxMeshFace& face;
  Vector first;
  double su = 0.0, sv = 0.0;  // a cell's size (cm) along u and v
  Int32 nu = 0, nv = 0;

  CellGrid(const LuxMeshFace& f, const AxisCells& cu, const AxisCells& cv)
      : face(f), first(f.Anchor(cu.first, cv.first)), su(cu.size), sv(cv.size), nu(cu.count), nv(cv.count) {}
  // The point of the plane at (u, v), counted in cells from the first corner.
  Vector At(double u, double v) const { return first + face.u * (u * su) + face.v * (v * sv); }
};

// A grid's cells taken in tiles of kTileCells each way, each tile with the beams of a
// region that may light a point of its cells as they stand on the mesh, at most `off` (cm)
// either side of the grid's plane.
class BeamTiles {
public:
  BeamTiles(const CellGrid& grid, const std::vector<kestrune::BeamSides>& sides, BeamList beams, double off)
      : across_((grid.nu + kTileCells - 1) / kTileCells) {
    const Int32 tv = (grid.nv + kTileCells - 1) / kTileCells;
    const Vector lift = grid.face.normal * off;
    for (Int32 tj = 0; tj < tv; ++tj)
      for (Int32 ti = 0; ti < across_; ++ti) {
        const double ua = ti * kTileCells, ub = std::min((ti + 1) * kTileCells, grid.nu);
        const double va = tj * kTileCells, vb = std::min((tj + 1) * kTileCells, grid.nv);
        const Vector corners[8] = {grid.At(ua, va) - lift, grid.At(ub, va) - lift, grid.At(ub, vb) - lift,
                                   grid.At(ua, vb) - lift, grid.At(ua, va) + lift, grid.At(ub, va) + lift,
                                   grid.At(ub, vb) + lift, grid.At(ua, vb) + lift};
        kestrune::Vector3D metres[8];
        std::transform(corners, corners + 8, metres, Metres);
        for (const UInt32 k : beams)
          if (kestrune::BeamMayReach(sides[k], metres, 8)) tiles_.Add(k);
        tiles_.Close();
      }
  }
  // The beams that may reach the cell (i, j).
  BeamList At(Int32 i, Int32 j) const {
    return tiles_[size_t(j / kTileCells) * size_t(across_) + size_t(i / kTileCells)];
  }

private:
  Int32 across_;
  packedlists::PackedLists<UInt32> tiles_;  // per tile
};

// How the mesh over one cell takes the light: at the slope of the line round the cell's
// sides lifted onto the mesh, at that line's mean height.
struct CellCatch {
  bool whole = false;  // its sides lie on the face
  Vector slope;
  double height = 0.0;  // cm along the face's normal

  // How the mesh takes the light at the point p of the face (normal `normal`), over the
  // point q of its plane in this cell, p's own slope being `slope`; `bumpy`: whether the
  // face's mesh leaves its plane by bumps read as the plane.
  Catch At(const Vector& normal, const Vector& q, const Vector& p, const Vector& pointSlope, bool bumpy) const {
    const Vector raised = bumpy ? p - q : Vector();
    const Vector own = bumpy ? Vector() : pointSlope;
    return whole ? Catch{slope, height - maxon::Dot(p - q, normal), raised, own}
                 : Catch{pointSlope, 0.0, raised, own};
  }
};

// The light a cell's mesh catches is what crosses any surface its line along the cell's
// sides bounds (nothing between makes or loses light): the mesh over a cell takes it at
// the slope of that line's area (Newell's sum), at the line's mean height. The slope of
// the one point sampled would not do: a relief finer than the cells puts every cell's
// point on a like flank, in step with the grid, and the light of a projector met aslant
// came out percents high or low. Each side's line is shared with the cell beside, so
// that over a face the lines add up to its outline's, whatever its relief; a cell split
// at an edge takes the light over its lit part at the whole cell's slope. A side is
// lifted at as many points as a split cell has small cells along it. A cell whose sides
// or centre leave the face takes the light at the point sampled.
//
// Each side is lifted once, for the two cells that share it: the sides of one row's cells
// are kept, along u below and above them and along v, so the cells are best asked for row
// by row.
class LiftedSides {
public:
  explicit LiftedSides(const CellGrid& grid)
      : grid_(grid), below_(size_t(grid.nu)), above_(size_t(grid.nu)), across_(size_t(grid.nu) + 1) {}

  CellCatch Of(Int32 i, Int32 j) {
    if (j != row_) {
      // The sides above one row's cells are those below the next's.
      if (j == row_ + 1) std::swap(below_, above_);
      else for (Side& s : below_) s.lifted = false;
      for (Side& s : above_) s.lifted = false;
      for (Side& s : across_) s.lifted = false;
      row_ = j;
    }
    const Vector centre = grid_.At(i + 0.5, j + 0.5);
    const Side* round[4] = {&Lift(below_[size_t(i)], i, j, true), &Lift(across_[size_t(i) + 1], i + 1, j, false),
                            &Lift(above_[size_t(i)], i, j + 1, true), &Lift(across_[size_t(i)], i, j, false)};
    Vector line[kLine];
    double height = 0.0;
    for (int k = 0; k < kLine; ++k) {
      const Side& s = *round[k / kSide];
      if (!s.onFace) return CellCatch{};
      // The third and fourth sides run back to the first corner.
      const int n = k / kSide < 2 ? k % kSide : kSide - k % kSide;
      line[k] = s.p[n] - centre;
      height += s.h[n] / kLine;
    }
    const Vector area = LuxVectorArea(line, kLine);
    const double l = area.GetLength();
    if (!(l > 0.0) || !std::isfinite(l)) return CellCatch{};
    return CellCatch{true, area / l, height};
  }

private:
  static constexpr int kSide = kEdgeSplit, kLine = 4 * kSide;
  // A side lifted onto the mesh from its corner of least u and v: the points and their
  // heights off the plane.
  struct Side {
    bool lifted = false, onFace = false;
    Vector p[kSide + 1];
    double h[kSide + 1];
  };

  const Side& Lift(Side& s, double u, double v, bool alongU) const {
    if (s.lifted) return s;
    s.lifted = s.onFace = true;
    for (int k = 0; k <= kSide && s.onFace; ++k) {
      const double t = double(k) / kSide;
      const Vector q = alongU ? grid_.At(u + t, v) : grid_.At(u, v + t);
      s.onFace = grid_.face.Lift(q, s.p[k]);
      s.h[k] = maxon::Dot(s.p[k] - q, grid_.face.normal);
    }
    return s;
  }

  const CellGrid& grid_;
  std::vector<Side> below_, above_, across_;
  Int32 row_ = -1;
};

// One grid of cells laid over a face in its plane, read for the beams of a region: each
// cell stands for the area it covers as the plane sees it, so a face of many small or
// uneven polygons is sampled as one.
void SampleCells(const FaceSampler& sampler, const std::vector<kestrune::BeamSides>& sides, BeamList beams,
                 const AxisCells& cu, const AxisCells& cv, SurfaceSums& sums) {
  const LuxMeshFace& face = *sampler.on.face;
  const CellGrid grid(face, cu, cv);
  const Int32 nu = grid.nu, nv = grid.nv;
  const double cellArea = cu.size * cv.size * 1e-4;
  const double offPlane = OffPlane(face, grid.first);
  const BeamTiles tiles(grid, sides, beams, offPlane + kReachSlackCm);
  const bool relief = offPlane > kFlatFaceCm;
  // A scan's noise moves a face's inside by a few cm and leaves its outline where the
  // surface's edges are: such a face's bumps are read as the plane of its outline. A face
  // pulled farther out of it, or bending with a curve, is met as its polygons stand.
  const bool bumpy = relief && offPlane <= face.band && OutlineInPlane(face, grid.first);
  std::optional<LiftedSides> lifted;
  if (relief) lifted.emplace(grid);
  std::vector<Reading> centres(size_t(nu) * size_t(nv));
  std::vector<CellCatch> catches(relief ? centres.size() : 0);  // for the cells split at an edge
  std::vector<Part> centreParts;
  for (Int32 j = 0; j < nv; ++j)
    for (Int32 i = 0; i < nu; ++i) {
      Reading& r = centres[size_t(j) * nu + i];
      const Vector q = grid.At(i + 0.5, j + 0.5);
      Vector p, slope;
      if (face.Lift(q, p, &slope)) {
        const BeamList list = tiles.At(i, j);
        const CellCatch cell = relief && !list.empty() ? lifted->Of(i, j) : CellCatch{};
        if (relief) catches[size_t(j) * nu + i] = cell;
        r = sampler.LuxAt(list, p, cell.At(face.normal, q, p, slope, bumpy), centreParts);
      } else {
        r.key = kOffFace;
      }
    }
  const auto keyAt = [&](Int32 i, Int32 j) { return centres[size_t(j) * nu + i].key; };
  // The cells a polygon of the face may reach into, by its box: a part of the face narrower
  // than a cell (half a bar's front along the grid's side, the bars of a frame beside its
  // opening) may hold no cell's centre, nor any neighbour's, and is read only finely.
  std::vector<bool> reached(centres.size(), false);
  for (size_t k = 0; k < face.corners.size(); ++k) {
    const LuxPlaneBox b = face.Box(k);
    const auto cells = [](const LuxSpan& s, const AxisCells& c, Int32& lo, Int32& hi) {
      const double a = std::floor((s.lo - c.first) / c.size), z = std::floor((s.hi - c.first) / c.size);
      if (!(a < c.count) || !(z >= 0.0)) return false;
      lo = Int32(std::max(a, 0.0)), hi = Int32(std::min(z, double(c.count - 1)));
      return true;
    };
    Int32 i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    if (!cells(b.u, cu, i0, i1) || !cells(b.v, cv, j0, j1)) continue;
    for (Int32 j = j0; j <= j1; ++j)
      for (Int32 i = i0; i <= i1; ++i) reached[size_t(j) * nu + i] = true;
  }
  // A cell whose centre and corners lie in one object's shadow for each beam is read by its
  // centre, which adds nothing: a sheet hidden behind another is not sampled finely along
  // the outline of the light it does not get. A hole in the shadow narrower than a cell is
  // missed, as it is wherever no edge is near.
  const auto shaded = [&](Int32 i, Int32 j) {
    const Reading& centre = centres[size_t(j) * nu + i];
    if (centre.key == kOffFace || centre.beams > 0) return false;
    Vector points[5];
    const Vector plane[5] = {grid.At(i + 0.5, j + 0.5), grid.At(i, j), grid.At(i + 1, j), grid.At(i + 1, j + 1),
                             grid.At(i, j + 1)};
    for (int k = 0; k < 5; ++k)
      if (!face.Lift(plane[k], points[k])) return false;
    return sampler.Shaded(tiles.At(i, j), points, 5);
  };
  // A picture's edge that runs along the grid's border within half a cell (a bump's ridge
  // there lifts the mesh into the beam) lights a strip of the border cells while their
  // centres stay dark, and no neighbour beyond the border tells: such a cell is sampled
  // finer where a beam covers part of it as it stands at its centre's or a corner's height.
  const auto partLit = [&](Int32 i, Int32 j) {
    const BeamList list = tiles.At(i, j);
    if (list.empty()) return false;
    const Vector plane[4] = {grid.At(i, j), grid.At(i + 1, j), grid.At(i + 1, j + 1), grid.At(i, j + 1)};
    const Vector heights[5] = {grid.At(i + 0.5, j + 0.5), plane[0], plane[1], plane[2], plane[3]};
    for (const Vector& q : heights) {
      Vector p, at;
      if (!face.Lift(q, p)) continue;
      const Vector lift = p - q;
      const Vector cell[4] = {plane[0] + lift, plane[1] + lift, plane[2] + lift, plane[3] + lift};
      for (const UInt32 b : list)
        if (BeamCover(sides[b], cell, 4, at) > 0.0) return true;
    }
    return false;
  };
  // An edge of light, of shadow or of the face lies between two centres that read
  // differently, in one of their cells; a lit or shaded cell on the grid's border may be
  // so only in part. The corner of an image may cut a cell that reads as all four
  // neighbours across its sides do, so the neighbours across its corners count too.
  const auto onEdge = [&](Int32 i, Int32 j) {
    const Reading& centre = centres[size_t(j) * nu + i];
    const bool border = i == 0 || j == 0 || i == nu - 1 || j == nv - 1;
    const bool edge = (border && centre.key != kOffFace && (centre.beams > 0 || centre.count > 0 || partLit(i, j))) ||
                      (centre.key == kOffFace && reached[size_t(j) * nu + i]) || NeighbourDiffers(i, j, nu, nv, keyAt);
    return edge && !shaded(i, j);
  };
  const auto whole = [&](Int32 i, Int32 j) {
    const Reading& centre = centres[size_t(j) * nu + i];
    if (centre.key != kOffFace) sums.Add(centre, centreParts, cellArea);
  };
  const double subArea = cellArea / double(kEdgeSplit * kEdgeSplit);
  constexpr Int32 kSplit = kEdgeSplit;
  constexpr double h = 0.5 / kSplit;
  // The small cells of the cell being split, row by row, each with its reading; their parts
  // in cellParts.
  struct Small {
    bool on = false;
    Reading r;
  };
  std::vector<Small> smalls;
  std::vector<Part> cellParts;
  smalls.reserve(size_t(kSplit * kSplit));
  // What reaches (u, v), counted in cells, of projector b's light, the mesh there taken as
  // its cell's: kLit, kKept (kept off), kOff (off the face), or kUnknown where the beam misses
  // it or it lies off the grid.
  enum State { kUnknown = 0, kLit, kKept, kOff };
  // A relief's light ends where the lens sees its mesh end, not where its plane does: its
  // sides are read at the small cells' centres.
  const State offFace = relief ? kUnknown : kOff;
  const auto probe = [&](UInt32 b, double u, double v) {
    const Int32 a = Int32(std::floor(u)), c = Int32(std::floor(v));
    if (a < 0 || c < 0 || a >= nu || c >= nv) return kUnknown;
    const Vector q = grid.At(u, v);
    Vector p, slope;
    if (!face.Lift(q, p, &slope)) return offFace;
    const CellCatch split = relief ? catches[size_t(c) * nu + a] : CellCatch{};
    Part part;
    if (!sampler.PartAt(b, p, split.At(face.normal, q, p, slope, bumpy), 1.0, part)) return kUnknown;
    return part.blocker ? kKept : kLit;
  };
  // Projector b's part in small cell k of the cell, where its beam covers all of it; null
  // elsewhere.
  const auto wholePart = [&](Int32 k, UInt32 b) -> Part* {
    const Small& s = smalls[size_t(k)];
    if (!s.on) return nullptr;
    for (UInt32 n = s.r.first; n < s.r.first + s.r.count; ++n)
      if (cellParts[n].projector == b) return cellParts[n].share >= 1.0 - 1e-9 ? &cellParts[n] : nullptr;
    return nullptr;
  };
  // Light that small cells off the face take from the lit small cell beside them, up to the
  // face's side: the small cell, and the part it takes with its share.
  struct Taken {
    Int32 small;
    Part part;
  };
  std::vector<Taken> taken;
  // A small cell's centre samples the light at one point: a shadow's edge, or the face's own
  // side, that crosses it would move the lit area by up to half a small cell, the same way on
  // every row it crosses, and a slit or a bar narrower than a cell would come out percents
  // wide or narrow. Where a beam's light reaches one small cell's centre and not the next's,
  // the edge is found between them by halving, and each takes its share of light up to it,
  // as a beam's own edge is cut. Across a line of small cells along u or v (whichever more
  // edges cross), which reads a straight edge's area over the line's width exactly.
  const auto settle = [&](Int32 i, Int32 j) {
    for (const UInt32 b : tiles.At(i, j)) {
      State state[kSplit][kSplit];
      bool lit = false, dark = false;
      for (Int32 k = 0; k < kSplit * kSplit; ++k) {
        const Part* part = wholePart(k, b);
        State& s = state[k / kSplit][k % kSplit];
        s = !smalls[size_t(k)].on ? offFace : part ? (part->blocker ? kKept : kLit) : kUnknown;
        lit = lit || s == kLit;
        dark = dark || s == kKept || s == kOff;
      }
      if (!lit && !dark) continue;
      // A beam lit wherever it covers the small cells, or dark, as at the centres of the
      // cells beside, has no edge of its light here.
      const auto centreState = [&](Int32 a, Int32 c) {
        if (a < 0 || c < 0 || a >= nu || c >= nv) return kUnknown;
        const Reading& r = centres[size_t(c) * nu + a];
        if (r.key == kOffFace) return offFace;
        for (UInt32 n = r.first; n < r.first + r.count; ++n)
          if (centreParts[n].projector == b) return centreParts[n].blocker ? kKept : kLit;
        return kUnknown;
      };
      if (!(lit && dark)) {
        bool same = true;
        for (const auto& [a, c] : {std::pair{i - 1, j}, std::pair{i + 1, j}, std::pair{i, j - 1}, std::pair{i, j + 1}})
          if (const State s = centreState(a, c); s && (s == kLit) != lit) same = false;
        if (same) continue;
      }
      // Light moves only between a lit small cell and one beside it that is not.
      const auto edgeBetween = [](State a, State c) { return a && c && a != c && (a == kLit || c == kLit); };
      // Each line of small cells along u or v, with the small cells beyond the cell's sides
      // at either end probed.
      int counts[2] = {0, 0};
      State lines[2][kSplit][kSplit + 2];
      for (int d = 0; d < 2; ++d)
        for (Int32 n = 0; n < kSplit; ++n) {
          State* st = lines[d][n];
          for (Int32 k = 0; k < kSplit; ++k) st[k + 1] = d == 0 ? state[n][k] : state[k][n];
          const double across = (d == 0 ? j : i) + (n + 0.5) / kSplit;
          const double first = (d == 0 ? i : j) - h, last = (d == 0 ? i : j) + 1.0 + h;
          // (A small cell off the face takes light only from one of the cell's own.)
          const auto onFace = [](State x) { return x == kLit || x == kKept; };
          st[0] = onFace(st[1]) ? (d == 0 ? probe(b, first, across) : probe(b, across, first)) : kUnknown;
          st[kSplit + 1] = onFace(st[kSplit]) ? (d == 0 ? probe(b, last, across) : probe(b, across, last)) : kUnknown;
          for (Int32 k = 0; k <= kSplit; ++k)
            if (edgeBetween(st[k], st[k + 1])) ++counts[d];
        }
      if (counts[0] + counts[1] == 0) continue;
      const bool alongU = counts[0] >= counts[1];
      for (Int32 n = 0; n < kSplit; ++n) {
        const State* st = lines[alongU ? 0 : 1][n];
        const double across = (alongU ? j : i) + (n + 0.5) / kSplit;
        const double base = alongU ? i : j;
        // The centre of entry k of the line (0 and kSplit + 1 beyond the cell), in cells.
        const auto centre = [&](Int32 k) { return base + (k - 0.5) / kSplit; };
        double edge[kSplit + 1];  // between entries k and k + 1, where light moves there
        for (Int32 k = 0; k <= kSplit; ++k) {
          const State a = st[k], c = st[k + 1];
          if (!edgeBetween(a, c)) continue;
          double lo = centre(k), hi = centre(k + 1);
          for (int step = 0; step < kHalvings; ++step) {
            const double mid = 0.5 * (lo + hi);
            const State m = alongU ? probe(b, mid, across) : probe(b, across, mid);
            if (m == a) lo = mid;
            else if (m == c) hi = mid;
            else break;
          }
          edge[k] = 0.5 * (lo + hi);
          // Ray tests place a shadow's edge to a float's digits: one found this near the
          // small cells' shared side lies on it, where their centres already read it.
          const double side = centre(k) + h;
          if (std::abs(edge[k] - side) <= kOnSideShare * 2.0 * h) edge[k] = side;
        }
        for (Int32 k = 1; k <= kSplit; ++k) {
          const State own = st[k];
          if (!own) continue;
          // The shares of the small cell that lie past the edge on either side.
          const double from = centre(k) - h, to = centre(k) + h;
          const double before = edgeBetween(st[k - 1], own) ? std::clamp((edge[k - 1] - from) / (2.0 * h), 0.0, 1.0) : 0.0;
          const double after = edgeBetween(own, st[k + 1]) ? std::clamp((to - edge[k]) / (2.0 * h), 0.0, 1.0) : 0.0;
          if (!(before + after > 0.0)) continue;
          const Int32 small = alongU ? n * kSplit + (k - 1) : (k - 1) * kSplit + n;
          if (own == kLit) {
            wholePart(small, b)->share = std::max(1.0 - before - after, 0.0);
            continue;
          }
          // Dark here: lit past the edge, by the light of the lit small cell beside.
          const double share = std::min(before + after, 1.0);
          if (own == kKept) {
            Part* part = wholePart(small, b);
            part->blocker = nullptr;
            part->share = share;
          } else {
            const Int32 lender = before > 0.0 ? k - 1 : k + 1;
            const Int32 beside =
                lender < 1 || lender > kSplit ? -1 : alongU ? n * kSplit + (lender - 1) : (lender - 1) * kSplit + n;
            if (const Part* lent = beside >= 0 ? wholePart(beside, b) : nullptr) {
              Part part = *lent;
              part.share = share;
              taken.push_back({small, part});
            }
          }
        }
      }
    }
    for (const Small& s : smalls)
      if (s.on) sums.Add(Read(cellParts, s.r.first, s.r.count), cellParts, subArea);
    for (const Taken& t : taken) {
      cellParts.push_back(t.part);
      sums.Add(Read(cellParts, UInt32(cellParts.size()) - 1), cellParts, subArea);
    }
    smalls.clear();
    cellParts.clear();
    taken.clear();
  };
  const auto part = [&](Int32 i, Int32 j, double fu, double fv) {
    const CellCatch split = relief ? catches[size_t(j) * nu + i] : CellCatch{};
    const double u = i + fu, v = j + fv;
    const Vector q = grid.At(u, v);
    Vector p, slope;
    smalls.emplace_back();
    if (face.Lift(q, p, &slope)) {
      // The small cell as it stands on the mesh there, square to the face's normal.
      const Vector lift = p - q;
      const Vector cell[4] = {grid.At(u - h, v - h) + lift, grid.At(u + h, v - h) + lift,
                              grid.At(u + h, v + h) + lift, grid.At(u - h, v + h) + lift};
      smalls.back() = Small{true, sampler.LuxOver(tiles.At(i, j), sides, cell, 4,
                                                   split.At(face.normal, q, p, slope, bumpy), cellParts)};
    }
    if (smalls.size() == size_t(kSplit * kSplit)) settle(i, j);
  };
  SampleEdgeCells(nu, nv, onEdge, whole, part);
}

// One flat face of a surface, sampled in cells of about `step` (cm) laid over it in its
// plane: whole where it spans at most kMostCells cells each way, else a grid for each
// region its beams reach.
void SampleFace(const FaceSampler& sampler, double step, SurfaceSums& sums) {
  const LuxMeshFace& face = *sampler.on.face;
  if (!(face.area > 0.0) || !std::isfinite(face.area) || face.corners.size() == 0) return;
  sums.f.area += face.area * 1e-4;
  sums.facet = face.area < step * step;
  const LuxPlaneBox box = face.Box();
  const double offPlane = OffPlane(face, face.origin);
  const Lights& lights = sampler.lights;
  std::vector<kestrune::BeamSides> sides;
  sides.reserve(lights.beams.size());
  for (const kestrune::PreparedBeam& beam : lights.beams) sides.emplace_back(beam);
  const double span = std::max(box.u.hi - box.u.lo, box.v.hi - box.v.lo);
  if (span <= kMostCells * step) {
    std::vector<UInt32> all(sides.size());
    for (UInt32 k = 0; k < UInt32(all.size()); ++k) all[k] = k;
    SampleCells(sampler, sides, all, CellsAlong(box.u, step, box.u, offPlane), CellsAlong(box.v, step, box.v, offPlane),
                sums);
    return;
  }
  // The face's box, where the beams reach and the grid's first corner are found in the
  // plane's axes from the origin: the grid reaches as much farther round each as those
  // place a point to.
  const double slack = kLuxPlaceShare * span;
  for (const Region& r : ReachedRegions(face, sides, offPlane + kReachSlackCm, box, offPlane + kReachSlackCm))
    SampleCells(sampler, sides, r.beams, CellsAlong(box.u, step, r.box.u, offPlane + slack, slack),
                CellsAlong(box.v, step, r.box.v, offPlane + slack, slack), sums);
}

// A face whose mesh leaves its plane, outline and all (a scanned reveal), lies on a plane
// fitted to its noise, which holds only to the tilt its relief allows across the face's
// least width: light met nearer edge-on than that meets a plane the noise, and how the
// mesh was cut into faces, turns either way, and its lux is no meter's reading. An
// outline lying in one plane holds it however far the bumps inside it lean (a box's side
// under a scan's noise); a curve's facets are each read as they stand.
double MeterFacing(const LuxMeshFace& face) {
  if (face.curve || !(face.area > 0.0)) return kMeterFacing;
  const LuxPlaneBox box = face.Box();
  const double width = face.area / std::hypot(box.u.hi - box.u.lo, box.v.hi - box.v.lo);
  const double relief = OffPlane(face, face.origin);
  if (!(width > 0.0) || !(relief > kFlatFaceCm)) return kMeterFacing;
  if (!face.sides.empty() && OutlineInPlane(face, face.sides.front().a)) return kMeterFacing;
  return std::clamp(2.0 * relief / width, kMeterFacing, 1.0);
}

// Per lens (cm), whether it sees some of a curve face's facets (its pieces, as a scan's
// polygons stand) from the front and others from the back; empty for a face of no curve.
// Only then can the face's own facets stand between it and a point of the face.
std::vector<bool> FacetsSeenBothWays(const LuxMeshFace& face, const std::vector<Vector>& lenses) {
  std::vector<bool> out;
  if (!face.curve) return out;
  out.reserve(lenses.size());
  for (const Vector& lens : lenses) {
    bool front = false, back = false;
    for (size_t k = 0; k < face.pieces.size() && !(front && back); ++k) {
      const std::span<const Vector> c = face.pieces[k];
      for (const std::span<const int[3]> triangles = LuxTriangles(int(c.size())); const int(&t)[3] : triangles) {
        const double facing = maxon::Dot(LuxTriangleCross(c[t[0]], c[t[1]], c[t[2]]), lens - c[t[0]]);
        front = front || facing > 0.0;
        back = back || facing < 0.0;
      }
    }
    out.push_back(front && back);
  }
  return out;
}

// For each face of a mesh, the faces before it lying in its plane (to kShadeCm) whose
// boxes meet its own.
std::vector<std::vector<const LuxMeshFace*>> FacesUnder(const std::vector<LuxMeshFace>& faces) {
  std::vector<std::vector<const LuxMeshFace*>> out(faces.size());
  // Each face's plane, its normal turned one way, and its box in space; sorted by the
  // plane's offset, so that only those within kShadeCm of one another are compared.
  struct Plane {
    size_t face;
    Vector n;
    double offset;
    Vector lo, hi;
  };
  std::vector<Plane> planes;
  for (size_t k = 0; k < faces.size(); ++k) {
    const LuxMeshFace& f = faces[k];
    if (f.corners.size() == 0) continue;
    Vector n = f.normal;
    if (n.x < 0.0 || (n.x == 0.0 && (n.y < 0.0 || (n.y == 0.0 && n.z < 0.0)))) n = -n;
    Plane p{k, n, maxon::Dot(f.origin, n), f.corners[0][0], f.corners[0][0]};
    for (size_t c = 0; c < f.corners.size(); ++c)
      for (const Vector& v : f.corners[c]) {
        p.lo = Vector(std::min(p.lo.x, v.x), std::min(p.lo.y, v.y), std::min(p.lo.z, v.z));
        p.hi = Vector(std::max(p.hi.x, v.x), std::max(p.hi.y, v.y), std::max(p.hi.z, v.z));
      }
    if (std::isfinite(p.offset)) planes.push_back(p);
  }
  std::sort(planes.begin(), planes.end(), [](const Plane& a, const Plane& b) { return a.offset < b.offset; });
  for (size_t a = 0; a < planes.size(); ++a)
    for (size_t b = a + 1; b < planes.size() && planes[b].offset - planes[a].offset <= kShadeCm; ++b) {
      const Plane &x = planes[a], &y = planes[b];
      if (!(maxon::Dot(x.n, y.n) >= 1.0 - 1e-9)) continue;
      const double m = kShadeCm;
      if (x.lo.x > y.hi.x + m || y.lo.x > x.hi.x + m || x.lo.y > y.hi.y + m || y.lo.y > x.hi.y + m ||
          x.lo.z > y.hi.z + m || y.lo.z > x.hi.z + m)
        continue;
      const size_t first = std::min(x.face, y.face), second = std::max(x.face, y.face);
      out[second].push_back(&faces[first]);
    }
  return out;
}

// Cells are no smaller than this (cm), whatever the size asked for.
constexpr double kFinestCellCm = 0.2;

// A surface of the survey: top-level objects of the document meeting flush (most often
// one), in its order, with their meshes, each beside the object it belongs to.
struct Surface {
  std::vector<BaseObject*> tops;
  std::vector<std::pair<BaseObject*, BaseObject*>> meshes;
};

// Every top-level object holding meshes, those meeting flush as one surface, each surface
// where its first object stands.
std::vector<Surface> SurfacesOf(BaseDocument* doc, LuxSceneMeasure& measure) {
  std::vector<Surface> out;
  std::unordered_map<const BaseObject*, size_t> surfaceOf;  // by mesh
  for (BaseObject* top = doc->GetFirstObject(); top; top = top->GetNext()) {
    std::vector<BaseObject*> meshes;
    VisitMeshes(top, false, meshes);
    if (meshes.empty()) continue;
    // The surface of the first mesh it meets flush, where that is an earlier object's.
    size_t joins = out.size();
    for (const BaseObject* op : meshes)
      if (const auto s = surfaceOf.find(measure.FlushFirst(doc, op)); s != surfaceOf.end()) joins = std::min(joins, s->second);
    if (joins == out.size()) out.emplace_back();
    Surface& s = out[joins];
    s.tops.push_back(top);
    for (BaseObject* op : meshes) {
      s.meshes.emplace_back(top, op);
      surfaceOf.emplace(op, joins);
    }
  }
  return out;
}

} // namespace

std::vector<LuxSurfaceFigures> LuxSurveySurfaces(BaseDocument* doc, double cellSize) {
  LuxSurveyScene scene;
  return LuxSurveySurfaces(doc, scene, cellSize);
}

std::vector<LuxSurfaceFigures> LuxSurveySurfaces(BaseDocument* doc, LuxSurveyScene& scene, double cellSize) {
  std::vector<LuxSurfaceFigures> out;
  if (!doc) return out;
  Lights lights;
  LuxCollectSources(doc->GetFirstObject(), lights.sources);
  for (const auto& s : lights.sources.sources) {
    lights.beams.emplace_back(s);
    lights.leastLux.push_back(s.lumens / kWidestPictureM2);
  }
  const double step = std::max(cellSize, kFinestCellCm);
  // Nothing changes the document during the survey: its scene is brought up to date once.
  LuxSceneMeasure& measure = scene.Measure();
  // No light leaves a lens lying on a surface: that surface stops it all.
  for (size_t i = 0; i < lights.beams.size(); ++i) {
    lights.lenses.push_back(Centimetres(kestrune::LensOf(lights.beams[i])));
    lights.lensStops.push_back(measure.LensSurface(doc, lights.lenses[i], lights.sources.objects[i]));
  }
  // Per surface, the light it receives per area sampled (lm) and how much of it from each image.
  std::vector<double> light;
  std::vector<std::vector<double>> received;
  const std::vector<Surface> surfaces = SurfacesOf(doc, measure);
  MeshOrder order;
  for (const Surface& s : surfaces)
    for (const auto& [top, op] : s.meshes) order.place.emplace(op, order.place.size());
  // Meshes meeting flush take the place of the first of them, as every ray test's tie does.
  for (auto& [op, place] : order.place)
    if (const auto first = order.place.find(measure.FlushFirst(doc, op)); first != order.place.end())
      place = std::min(place, first->second);
  std::vector<UnevenMesh> uneven;
  for (const Surface& s : surfaces)
    for (const auto& [top, op] : s.meshes)
      if (const LuxMeshFaces& faces = scene.Faces().Of(op); faces.AnyUneven()) {
        UnevenMesh m{op, top, &faces, {}};
        for (const LuxMeshFace& face : faces.Faces()) m.heldBefore.push_back(FaceHeldBefore(doc, measure, op, face));
        uneven.push_back(std::move(m));
      }
  for (const Surface& s : surfaces) {
    LuxSurfaceFigures f;
    f.object = s.tops.front();
    f.name = s.tops.front()->GetName().ToStdString();
    for (size_t k = 1; k < s.tops.size(); ++k) f.flushNames.push_back(s.tops[k]->GetName().ToStdString());
    SurfaceSums sums(f, lights);
    for (const auto& [top, op] : s.meshes) {
      const LuxMeshFaces& faces = scene.Faces().Of(op);
      const std::vector<std::vector<const LuxMeshFace*>> under = FacesUnder(faces.Faces());
      for (size_t k = 0; k < faces.Faces().size(); ++k) {
        const LuxMeshFace& face = faces.Faces()[k];
        const OnFace on{op, &faces, &face, top, FaceHeldBefore(doc, measure, op, face), under[k]};
        SampleFace(FaceSampler{doc, lights, measure, order, uneven, on, MeterFacing(face),
                               FacetsSeenBothWays(face, lights.lenses)},
                   step, sums);
      }
    }
    sums.Close();
    out.push_back(f);
    light.push_back(sums.luxArea);
    received.push_back(std::move(sums.received));
  }
  // All surfaces together never receive more of an image than it sends: light lands once,
  // and what a relief's cells catch at their slopes may add up to a hair more.
  std::vector<double> kept(lights.beams.size(), 1.0);
  for (size_t i = 0; i < kept.size(); ++i) {
    double total = 0.0;
    for (const std::vector<double>& r : received) total += r[i];
    const double sent = lights.beams[i].numbers().lumens;
    if (total > sent) kept[i] = sent > 0.0 ? sent / total : 0.0;
  }
  for (size_t s = 0; s < out.size(); ++s) {
    double over = 0.0;
    for (size_t i = 0; i < kept.size(); ++i) over += received[s][i] * (1.0 - kept[i]);
    LuxSurfaceFigures& f = out[s];
    f.meanLux = f.litArea > 0.0 ? std::max(light[s] - over, 0.0) / f.litArea : 0.0;
    for (size_t i = 0; i < kept.size(); ++i)
      if (received[s][i] > 0.0) f.litBy.push_back(lights.sources.objects[i]);
  }
  return out;
}

namespace {

// What keeps the light of each beam that holds the point (cm) off it, the Sonde aside:
// each object once, in the order of the beams.
std::vector<const BaseObject*> SondeBlockers(BaseDocument* doc, LuxSceneMeasure& measure, const Vector& point,
                                             const BaseObject* sonde) {
  std::vector<const BaseObject*> out;
  LuxSceneSources lights;
  LuxCollectSources(doc->GetFirstObject(), lights);
  const kestrune::LuxMeasurement held =
      kestrune::MeasureIlluminance(lights.sources, Metres(point));
  for (const kestrune::LuxContribution& c : held.contributions) {
    const size_t i = size_t(c.index);
    if (i >= lights.objects.size()) continue;
    const Vector lens = Centimetres(lights.sources[i].transform.GetPosition());
    const LuxSceneRayHit hit = measure.Blocker(doc, lens, point, sonde, lights.objects[i]);
    const BaseObject* blocker = hit.named ? hit.named : hit.object;
    if (hit.hit && blocker && std::find(out.begin(), out.end(), blocker) == out.end()) out.push_back(blocker);
  }
  return out;
}

} // namespace

std::vector<LuxSondeFigures> LuxSurveySondes(BaseDocument* doc) {
  LuxSurveyScene scene;
  return LuxSurveySondes(doc, scene);
}

std::vector<LuxSondeFigures> LuxSurveySondes(BaseDocument* doc, LuxSurveyScene& scene) {
  std::vector<LuxSondeFigures> out;
  if (!doc) return out;
  std::vector<BaseObject*> sondes;
  const auto walk = [&](auto&& self, BaseObject* op) -> void {
    for (; op; op = op->GetNext()) {
      if (op->GetType() == ID_SONDE) sondes.push_back(op);
      self(self, op->GetDown());
    }
  };
  walk(walk, doc->GetFirstObject());
  // One measurer for all: the scene it tests rays in is made once.
  LuxSceneMeasure& measure = scene.Measure();
  for (BaseObject* op : sondes) {
    const BaseContainer* bc = op->GetDataInstance();
    LuxSondeFigures f;
    f.name = op->GetName().ToStdString();
    f.position = op->GetMg().off;
    f.occlusion = bc ? bc->GetBool(SONDE_OCCLUSION, true) : true;
    measure.MeasureAt(doc, f.position, f.occlusion, op);
    f.totalLux = measure.TotalLux();
    f.rows = measure.Rows();
    if (f.rows.empty() && f.occlusion) f.blockers = SondeBlockers(doc, measure, f.position, op);
    out.push_back(std::move(f));
  }
  return out;
}

} // namespace cinema
