#include "lux/lux_survey.h"

#include "lux/lux_mesh_faces.h"
#include "lux/sonde_generator.h"
#include "ground/plugin_ids.h"
#include "packedlists/PackedLists.h"

#include <cinema/polygon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace cinema {
namespace {

struct Lights {
  LuxSceneSources sources;
  std::vector<kestrune::PreparedBeam> beams;  // the sources made ready for the survey
  std::vector<Vector> lenses;  // cm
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
  const BaseObject* blocker = nullptr;  // null: lit
};

// What reaches a sample of a face: the lux of every projector whose light gets there,
// added (where all of them reach), how many projectors that is, the share of the sample
// they light and the light it receives per area of the sample (lux times the share each
// covers); each projector's part in parts[first, first + count). key tells readings of
// different light apart.
struct Reading {
  double lux = 0.0;
  double lit = 0.0;
  double light = 0.0;
  int beams = 0;
  UInt32 first = 0, count = 0;
  UInt64 key = 0;
};

inline UInt64 Mix(UInt64 h, UInt64 v) { return (h ^ v) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; }
// The key of a sample that lies off the face.
constexpr UInt64 kOffFace = ~UInt64(0);

// Light below this (lx), which the summary prints as 0, lights nothing: a projector held
// at the scene's far edge reaches a hall with a trace of light, and no surface counts as
// lit by it.
constexpr double kLeastLux = 0.5;

// One projector's light at a point of a face (cm), the normal the face's, world, towards
// the side it is seen from: its part, unless its beam misses the point.
bool PartAt(BaseDocument* doc, const Lights& lights, LuxSceneMeasure& measure, size_t i, const Vector& p,
            const kestrune::Vector3D& normal, double share, Part& part) {
  double lux = 0.0, distance = 0.0;
  if (!kestrune::IlluminanceOnFace(lights.beams[i], kestrune::Vector3D{p.x * 0.01, p.y * 0.01, p.z * 0.01}, normal, lux,
                                   distance))
    return false;
  if (!(lux >= kLeastLux) || !std::isfinite(lux)) return false;
  // Nothing of the projector's own shades its light: the beam gate it draws at its lens
  // is a point's frustum, narrower than the beam that grows from the whole lens, and
  // would cut a band off every picture that lands short of its throw.
  const BaseObject* own = lights.sources.objects[i];
  const LuxSceneRayHit blocker = measure.Blocker(doc, lights.lenses[i], p, own, own);
  part = Part{UInt32(i), share, lux, blocker.hit ? blocker.named : nullptr};
  return true;
}

// The reading of the parts from `first` on.
Reading Read(const std::vector<Part>& parts, UInt32 first) {
  Reading r;
  r.first = first;
  r.count = UInt32(parts.size()) - first;
  for (UInt32 k = first; k < first + r.count; ++k) {
    const Part& part = parts[k];
    if (part.blocker) {
      r.key = Mix(Mix(r.key, 2 * part.projector + 1), UInt64(reinterpret_cast<std::uintptr_t>(part.blocker)));
      continue;
    }
    r.lux += part.lux;
    r.light += part.lux * part.share;
    r.lit = std::max(r.lit, part.share);
    ++r.beams;
    r.key = Mix(r.key, 2 * part.projector);
  }
  r.lux = LuxSane(r.lux);
  if (!(r.lux > 0.0) || !(r.light > 0.0) || !std::isfinite(r.light)) r = Reading{0.0, 0.0, 0.0, 0, first, r.count, r.key};
  return r;
}

// The beams of the survey that may light some part of a face: indices into the lights.
using BeamList = std::span<const UInt32>;

// What reaches the point p of a face: every beam of the list that holds it, whole.
Reading LuxAt(BaseDocument* doc, const Lights& lights, LuxSceneMeasure& measure, BeamList beams, const Vector& p,
              const kestrune::Vector3D& normal, std::vector<Part>& parts) {
  const UInt32 first = UInt32(parts.size());
  Part part;
  for (const UInt32 i : beams)
    if (PartAt(doc, lights, measure, i, p, normal, 1.0, part)) parts.push_back(part);
  return Read(parts, first);
}

// A beam's limits: its four sides, then the lens's plane (kestrune::BeamSides); a point
// (cm) is measured against them in metres.
constexpr int kBeamLimits = kestrune::BeamSides::kCount;
inline kestrune::Vector3D Metres(const Vector& p) { return kestrune::Vector3D{p.x * 0.01, p.y * 0.01, p.z * 0.01}; }

// The part of a small flat cell (corners in cm, convex) that a beam covers: its area
// (cm2) and a point inside it, found by cutting the cell along the beam's four sides and
// the lens's plane, all planes. An image's straight edge across a cell so counts to its
// exact share, however small the image is beside the cell.
double BeamCover(const kestrune::PreparedBeam& beam, const Vector* cell, int n, Vector& inside) {
  const kestrune::BeamSides sides(beam);
  if (sides.dark()) return 0.0;
  constexpr int kMost = 4 + kBeamLimits;
  struct Corner {
    Vector p;
    double g[kBeamLimits];
  };
  const auto corner = [&](const Vector& p) {
    Corner c{p, {}};
    sides.Beyond(Metres(p), c.g);
    return c;
  };
  Corner poly[kMost], next[kMost];
  int count = 0;
  for (int i = 0; i < n; ++i) poly[count++] = corner(cell[i]);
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
    std::copy(next, next + kept, poly);
  }
  if (count < 3) return 0.0;
  Vector points[kMost], mean;
  for (int i = 0; i < count; ++i) {
    points[i] = poly[i].p;
    mean += poly[i].p / double(count);
  }
  inside = mean;
  return LuxVectorArea(points, count).GetLength();
}

// What reaches a small cell of a face (corners in cm, convex, flat): each beam of the list
// over the part of the cell it covers, read at a point of that part.
Reading LuxOver(BaseDocument* doc, const Lights& lights, LuxSceneMeasure& measure, BeamList beams, const Vector* cell,
                int n, const kestrune::Vector3D& normal, std::vector<Part>& parts) {
  const UInt32 first = UInt32(parts.size());
  const double area = LuxVectorArea(cell, n).GetLength();
  Part part;
  for (const UInt32 i : beams) {
    if (!(area > 0.0)) break;
    Vector at;
    const double covered = BeamCover(lights.beams[i], cell, n, at);
    if (covered > 0.0 && PartAt(doc, lights, measure, i, at, normal, std::min(covered / area, 1.0), part))
      parts.push_back(part);
  }
  return Read(parts, first);
}

// Sums of one surface's samples, each standing for an area (m2).
struct Tally {
  LuxSurfaceFigures& f;
  const Lights& lights;
  double luxArea = 0.0;
  std::vector<double> received;  // lm, per projector
  bool any = false, anySingle = false, anyOverlap = false;

  Tally(LuxSurfaceFigures& figures, const Lights& l) : f(figures), lights(l), received(l.beams.size(), 0.0) {}

  void Add(const Reading& r, const std::vector<Part>& parts, double area) {
    double second = 0.0, most = 0.0;
    for (UInt32 k = r.first; k < r.first + r.count; ++k) {
      const Part& part = parts[k];
      if (part.blocker) continue;
      received[part.projector] += part.lux * part.share * area;
      second = std::max(second, std::min(most, part.share));
      most = std::max(most, part.share);
    }
    if (r.beams <= 0) return;
    f.litArea += area * r.lit;
    luxArea += r.light * area;
    f.minLux = any ? std::min(f.minLux, r.lux) : r.lux;
    f.maxLux = any ? std::max(f.maxLux, r.lux) : r.lux;
    any = true;
    if (r.beams == 1) {
      f.singleMinLux = anySingle ? std::min(f.singleMinLux, r.lux) : r.lux;
      f.singleMaxLux = anySingle ? std::max(f.singleMaxLux, r.lux) : r.lux;
      anySingle = true;
    } else {
      // Two beams that each cover part of a small cell overlap over the lesser part.
      f.overlapArea += area * second;
      f.overlapMinLux = anyOverlap ? std::min(f.overlapMinLux, r.lux) : r.lux;
      f.overlapMaxLux = anyOverlap ? std::max(f.overlapMaxLux, r.lux) : r.lux;
      anyOverlap = true;
    }
  }

  // The light received: a surface never receives more of an image than the image sends,
  // whatever a sample's reading is off by.
  double Received() const {
    double over = 0.0;
    for (size_t i = 0; i < received.size(); ++i) over += std::max(received[i] - lights.beams[i].numbers().lumens, 0.0);
    return std::max(luxArea - over, 0.0);
  }
};

// Cells that an edge of light or of a shadow crosses are sampled this many times finer
// each way, so that the lit area is right to a fraction of a cell along every edge of a
// shadow or a face and where images overlap; an image's own edges are cut exactly. A face
// is sampled in at most this many cells each way.
constexpr Int32 kEdgeSplit = 16;
constexpr double kMostCells = 1024.0;
// A face's cells are taken in tiles of this many each way, and each tile is read only for
// the beams that may reach it: a long wall under many projectors costs its cells times the
// few beams over each, not times every beam of the scene.
constexpr Int32 kTileCells = 16;

// One flat face of a surface, sampled in cells of about `step` (cm) laid over it in its
// plane: each cell stands for the area it covers as the plane sees it, so a face of many
// small or uneven polygons is sampled as one.
void SampleFace(BaseDocument* doc, const Lights& lights, LuxSceneMeasure& measure, const LuxMeshFace& face, double step,
                Tally& tally) {
  if (!(face.area > 0.0) || !std::isfinite(face.area) || face.corners.empty()) return;
  tally.f.area += face.area * 1e-4;
  const kestrune::Vector3D normal{face.normal.x, face.normal.y, face.normal.z};
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  for (size_t k = 0; k < face.corners.size(); ++k) {
    const double u = face.U(face.corners[k]), v = face.V(face.corners[k]);
    u0 = k ? std::min(u0, u) : u;
    u1 = k ? std::max(u1, u) : u;
    v0 = k ? std::min(v0, v) : v;
    v1 = k ? std::max(v1, v) : v;
  }
  const Int32 nu = Int32(std::clamp(std::ceil((u1 - u0) / step), 1.0, kMostCells));
  const Int32 nv = Int32(std::clamp(std::ceil((v1 - v0) / step), 1.0, kMostCells));
  const double du = (u1 - u0) / nu, dv = (v1 - v0) / nv;
  const double cellArea = du * dv * 1e-4;
  const auto at = [&](double u, double v) { return face.origin + face.u * (u0 + u * du) + face.v * (v0 + v * dv); };
  // Each tile's beams: those that may light a point of its cells as they stand on the mesh,
  // which lies no farther off the plane than the face's farthest corner.
  double offPlane = 0.0;
  for (const Vector& c : face.corners) offPlane = std::max(offPlane, std::abs(maxon::Dot(c - face.origin, face.normal)));
  const Int32 tu = (nu + kTileCells - 1) / kTileCells, tv = (nv + kTileCells - 1) / kTileCells;
  packedlists::PackedLists<UInt32> tiles;  // per tile, the beams that may reach it
  std::vector<kestrune::BeamSides> sides;
  sides.reserve(lights.beams.size());
  for (const kestrune::PreparedBeam& beam : lights.beams) sides.emplace_back(beam);
  const Vector off = face.normal * (offPlane + 0.01);
  for (Int32 tj = 0; tj < tv; ++tj)
    for (Int32 ti = 0; ti < tu; ++ti) {
      const double ua = ti * kTileCells, ub = std::min((ti + 1) * kTileCells, nu);
      const double va = tj * kTileCells, vb = std::min((tj + 1) * kTileCells, nv);
      const Vector box[8] = {at(ua, va) - off, at(ub, va) - off, at(ub, vb) - off, at(ua, vb) - off,
                             at(ua, va) + off, at(ub, va) + off, at(ub, vb) + off, at(ua, vb) + off};
      kestrune::Vector3D corners[8];
      std::transform(box, box + 8, corners, Metres);
      for (UInt32 k = 0; k < UInt32(sides.size()); ++k)
        if (kestrune::BeamMayReach(sides[k], corners, 8)) tiles.Add(k);
      tiles.Close();
    }
  const auto beamsAt = [&](Int32 i, Int32 j) {
    const size_t t = size_t(j / kTileCells) * tu + size_t(i / kTileCells);
    return tiles[t];
  };
  std::vector<Reading> centres(size_t(nu) * size_t(nv));
  std::vector<Part> centreParts, edgeParts;
  for (Int32 j = 0; j < nv; ++j)
    for (Int32 i = 0; i < nu; ++i) {
      Reading& r = centres[size_t(j) * nu + i];
      Vector p;
      if (face.Lift(at(i + 0.5, j + 0.5), p)) r = LuxAt(doc, lights, measure, beamsAt(i, j), p, normal, centreParts);
      else r.key = kOffFace;
    }
  const auto keyAt = [&](Int32 i, Int32 j) { return centres[size_t(j) * nu + i].key; };
  for (Int32 j = 0; j < nv; ++j)
    for (Int32 i = 0; i < nu; ++i) {
      const Reading& centre = centres[size_t(j) * nu + i];
      // An edge of light, of shadow or of the face lies between two centres that read
      // differently, in one of their cells; a lit or shaded cell on the grid's border may
      // be so only in part. The corner of an image may cut a cell that reads as all four
      // neighbours across its sides do, so the neighbours across its corners count too.
      const bool border = i == 0 || j == 0 || i == nu - 1 || j == nv - 1;
      bool edge = border && centre.key != kOffFace && (centre.beams > 0 || centre.count > 0);
      for (Int32 dj = -1; dj <= 1 && !edge; ++dj)
        for (Int32 di = -1; di <= 1 && !edge; ++di) {
          const Int32 ni = i + di, nj = j + dj;
          edge = ni >= 0 && nj >= 0 && ni < nu && nj < nv && keyAt(ni, nj) != centre.key;
        }
      if (!edge) {
        if (centre.key != kOffFace) tally.Add(centre, centreParts, cellArea);
        continue;
      }
      const double subArea = cellArea / double(kEdgeSplit * kEdgeSplit);
      for (Int32 sj = 0; sj < kEdgeSplit; ++sj)
        for (Int32 si = 0; si < kEdgeSplit; ++si) {
          const double u = i + (si + 0.5) / kEdgeSplit, v = j + (sj + 0.5) / kEdgeSplit;
          const Vector q = at(u, v);
          Vector p;
          if (!face.Lift(q, p)) continue;
          // The small cell as it stands on the mesh there, square to the face's normal.
          const double h = 0.5 / kEdgeSplit;
          const Vector lift = p - q;
          const Vector cell[4] = {at(u - h, v - h) + lift, at(u + h, v - h) + lift, at(u + h, v + h) + lift,
                                  at(u - h, v + h) + lift};
          edgeParts.clear();
          tally.Add(LuxOver(doc, lights, measure, beamsAt(i, j), cell, 4, normal, edgeParts), edgeParts, subArea);
        }
    }
}

} // namespace

std::vector<LuxSurfaceFigures> LuxSurveySurfaces(BaseDocument* doc, double cellSize) {
  std::vector<LuxSurfaceFigures> out;
  if (!doc) return out;
  Lights lights;
  LuxCollectSources(doc->GetFirstObject(), lights.sources);
  for (const auto& s : lights.sources.sources) {
    lights.beams.emplace_back(s);
    const kestrune::Vector3D p = s.transform.GetPosition();
    lights.lenses.emplace_back(p.x * 100.0, p.y * 100.0, p.z * 100.0);
  }
  const double step = std::max(cellSize, 0.2);
  LuxSceneMeasure measure;
  // Nothing changes the document during the survey: its scene is brought up to date once.
  const LuxSceneMeasure::SceneHold hold(measure);
  for (BaseObject* top = doc->GetFirstObject(); top; top = top->GetNext()) {
    std::vector<BaseObject*> meshes;
    VisitMeshes(top, false, meshes);
    if (meshes.empty()) continue;
    LuxSurfaceFigures f;
    f.object = top;
    f.name = top->GetName().ToStdString();
    Tally tally(f, lights);
    for (BaseObject* op : meshes) {
      const LuxMeshFaces faces(op);
      for (const LuxMeshFace& face : faces.Faces()) SampleFace(doc, lights, measure, face, step, tally);
    }
    f.meanLux = f.litArea > 0.0 ? tally.Received() / f.litArea : 0.0;
    out.push_back(f);
  }
  return out;
}

std::vector<LuxSondeFigures> LuxSurveySondes(BaseDocument* doc) {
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
  LuxSceneMeasure measure;
  for (BaseObject* op : sondes) {
    const BaseContainer* bc = op->GetDataInstance();
    LuxSondeFigures f;
    f.name = op->GetName().ToStdString();
    f.position = op->GetMg().off;
    f.occlusion = bc ? bc->GetBool(SONDE_OCCLUSION, true) : true;
    measure.MeasureAt(doc, f.position, f.occlusion, op);
    f.totalLux = measure.TotalLux();
    f.rows = measure.Rows();
    out.push_back(std::move(f));
  }
  return out;
}

} // namespace cinema
