/*
 * Paints the light falling on a document's visible meshes into the viewport as coloured quads,
 * with a legend. Each draw hashes settings, projectors and meshes, and samples and colours the
 * cells anew only when the hash changes. A rebuild collects the projectors' beams in one context,
 * walks the meshes polygon by polygon, leaves out what no beam may reach unless dark cells are
 * shown, and splits cells where the light varies. The context's sample and cell budgets span the
 * whole rebuild, so running out leaves a partial map. Scene points are in centimetres, the
 * illuminance model's in metres.
 */
#include "lux/luma_map_overlay.h"

#include "ground/hash_mix.h"
#include "ground/plugin_ids.h"
#include "optics/projector_optics.h"
#include "projector/projector_services.h"
#include "settings/projector_prefs.h"
#include "settings/projector_registry.h"

#include <cinema/polygon.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cinema {

namespace {

constexpr Int32 kChangeFlags = 22;  // matrix, data and cache
// Occlusion can add a ray cast for each beam that lights a sample, so with it on a rebuild gets a
// tenth of the samples.
constexpr Int64 kSamplesWithOcclusion = 12000;
constexpr Int64 kSamplesWithoutOcclusion = 120000;
constexpr Int64 kCellBudget = 60000;

void Mix(UInt64& h, UInt64 v) { h = FnvStep(h, v); }
void MixDouble(UInt64& h, double d) {
  UInt64 bits;
  std::memcpy(&bits, &d, sizeof bits);
  Mix(h, bits);
}
void MixMatrix(UInt64& h, const Matrix& m) {
  for (const Vector& v : {m.off, m.v1, m.v2, m.v3}) {
    MixDouble(h, v.x);
    MixDouble(h, v.y);
    MixDouble(h, v.z);
  }
}
void MixObject(UInt64& h, const BaseObject* op) {
  Mix(h, UInt64(reinterpret_cast<uintptr_t>(op)));
  // The marker too: another object made where a deleted one lay is another object.
  Mix(h, ProjectorMarkerKey(op));
  Mix(h, op->GetDirty(DIRTYFLAGS(kChangeFlags)));
}

// Whether a beam may light a point within reach (cm) of the corners' (cm) hull.
template <int N>
bool MayReach(const kestrune::BeamSides& sides, const Vector (&points)[N], double reach) {
  kestrune::Vector3D metres[N];
  for (int i = 0; i < N; ++i) metres[i] = kestrune::Vector3D{points[i].x * 0.01, points[i].y * 0.01, points[i].z * 0.01};
  return kestrune::BeamMayReach(sides, metres, N, reach * 0.01);
}

// sources, beams, objects, positions and sides run in parallel: index i means the same projector
// in each. The budgets count down across all meshes of one rebuild.
struct SampleContext {
  BaseDocument* doc = nullptr;
  const LumaMapSettings* settings = nullptr;
  std::vector<kestrune::ProjectorLightSource> sources;
  std::vector<kestrune::PreparedBeam> beams;  // the sources made ready for the rebuild
  std::vector<BaseObject*> objects;
  std::vector<Vector> positions;  // each source's lens, cm
  std::vector<kestrune::BeamSides> sides;  // each source's beam, for culling
  LuxSceneMeasure* measure = nullptr;
  Int64 sampleBudget = 0;
  Int64 cellBudget = 0;
};

// Maps (u, v) in 0..1 onto the polygon by blending its corners: (0, 0) is a, (1, 0) b, (1, 1) c
// and (0, 1) d, each moved by lift. A triangle has d equal to c, so its side at v = 1 shrinks to a
// point.
struct PolyFrame {
  Vector a, b, c, d, lift;
  Vector At(double u, double v) const {
    return (a * (1.0 - u) + b * u) * (1.0 - v) + (d * (1.0 - u) + c * u) * v + lift;
  }
};

// Adds up the lux of the beams that reach the point. Takes one sample off the budget without
// looking whether one is left; that is for the callers to weigh.
LumaMapOverlay::Sample MeasurePoint(SampleContext& ctx, const PolyFrame& frame, double u, double v) {
  LumaMapOverlay::Sample s;
  s.position = frame.At(u, v);
  --ctx.sampleBudget;
  // The cell floats off the surface, the light is read on it: the map shows what the
  // surface receives, as a Sonde there reads it.
  const Vector surface = s.position - frame.lift;
  const kestrune::Vector3D at{surface.x * 0.01, surface.y * 0.01, surface.z * 0.01};
  double lux = 0.0;
  for (size_t i = 0; i < ctx.beams.size(); ++i) {
    const auto [lit, l] = LumaMapSampleBeam(ctx.beams[i], at);
    // The beam test comes before the occlusion ray, so rays are cast only for projectors that
    // would add light. The negated comparison also turns away a NaN.
    if (!lit || !(l > 0.0)) continue;
    if (ctx.settings->occlusion &&
        ctx.measure->IsOccluded(ctx.doc, ctx.positions[i], surface, nullptr, ctx.objects[i]))
      continue;
    lux += l;
  }
  s.lux = LuxSane(lux);
  return s;
}

// Stores the cell, or splits it into four and calls itself for each. Corners come in the order
// (low, low), (high, low), (high, high), (low, high) of u and v, which is also the outline drawn
// later.
void EmitCell(SampleContext& ctx, const PolyFrame& frame, const LumaMapOverlay::Sample& s00,
              const LumaMapOverlay::Sample& s10, const LumaMapOverlay::Sample& s11, const LumaMapOverlay::Sample& s01,
              double uLow, double vLow, double uHigh, double vHigh, Int32 depth, std::vector<LumaMapOverlay::Cell>& cells) {
  if (ctx.cellBudget < 1) return;
  const double lo = std::min({s00.lux, s10.lux, s11.lux, s01.lux});
  const double hi = std::max({s00.lux, s10.lux, s11.lux, s01.lux});
  const double size = std::max((s10.position - s00.position).GetLength(), (s01.position - s00.position).GetLength());
  // Light changes where one corner is dark and another lit, or where the spread exceeds 6 percent
  // of the brightest: 100 and 95 lux stay one cell, 100 and 90 are split.
  const bool changes = (lo <= 0.0 && hi > 0.0) || (hi > 0.0 && hi - lo > 0.06 * hi);
  // Room for a split is checked beforehand: five new samples, the corners being known, and four
  // children. Cells under 0.15 cm stay whole. With an edge refinement of 2 a grid cell ends as at
  // most 4 x 4 cells.
  if (ctx.cellBudget >= 5 && depth < ctx.settings->edgeRefinement && ctx.sampleBudget >= 6 && size >= 0.15 && changes) {
    const double uMid = (uLow + uHigh) / 2.0, vMid = (vLow + vHigh) / 2.0;
    const auto mLow = MeasurePoint(ctx, frame, uMid, vLow);
    const auto mHigh = MeasurePoint(ctx, frame, uMid, vHigh);
    const auto lMid = MeasurePoint(ctx, frame, uLow, vMid);
    const auto hMid = MeasurePoint(ctx, frame, uHigh, vMid);
    const auto centre = MeasurePoint(ctx, frame, uMid, vMid);
    EmitCell(ctx, frame, s00, mLow, centre, lMid, uLow, vLow, uMid, vMid, depth + 1, cells);
    EmitCell(ctx, frame, mLow, s10, hMid, centre, uMid, vLow, uHigh, vMid, depth + 1, cells);
    EmitCell(ctx, frame, centre, hMid, s11, mHigh, uMid, vMid, uHigh, vHigh, depth + 1, cells);
    EmitCell(ctx, frame, lMid, centre, mHigh, s01, uLow, vMid, uMid, vHigh, depth + 1, cells);
    return;
  }
  if (hi > 0.0 || ctx.settings->showUnlit) {
    LumaMapOverlay::Cell cell;
    cell.corners[0] = s00;
    cell.corners[1] = s10;
    cell.corners[2] = s11;
    cell.corners[3] = s01;
    cells.push_back(cell);
    --ctx.cellBudget;
  }
}

// The projectors the map measures: every emitting one in the registry, with its lens
// position and its beam's sides.
void CollectSources(BaseDocument* doc, SampleContext& ctx) {
  auto registry = ProjectorRegistryGetMap(doc);
  if (!registry) return;
  for (const auto& entry : *registry) {
    auto* op = static_cast<BaseObject*>(entry.object);
    if (!op || op->GetType() != ID_PROJECTOR_GENERATOR || !op->GetDeformMode()) continue;
    ProjectorConeData cone;
    if (!ProjectorGetConeData(op, cone)) continue;
    ctx.sources.push_back(ProjectorConeToLightSource(cone));
    ctx.beams.emplace_back(ctx.sources.back());
    const kestrune::Vector3D p = ctx.sources.back().transform.GetPosition();
    ctx.positions.emplace_back(p.x * 100.0, p.y * 100.0, p.z * 100.0);
    ctx.objects.push_back(op);
    ctx.sides.emplace_back(ctx.beams.back());
  }
}

// Samples the meshes' polygons into cells, one mesh at a time, until a budget runs out.
// Its buffers are kept from mesh to mesh.
class MeshSampler {
public:
  MeshSampler(SampleContext& ctx, std::vector<LumaMapOverlay::Cell>& cells) : _ctx(ctx), _cells(cells) {}

  // False when a budget ran out before the mesh was done.
  bool SampleMesh(const LumaMapOverlay::GeoRef& ref) {
    const auto* mesh = static_cast<const PolygonObject*>(ref.object);
    const Vector* points = mesh->GetPointR();
    const CPolygon* polygons = mesh->GetPolygonR();
    const Int32 polygonCount = mesh->GetPolygonCount();
    _pointCount = mesh->GetPointCount();
    // A mesh without usable data counts as done; returning false would end the whole rebuild as
    // partial.
    if (!points || !polygons || _pointCount <= 0 || polygonCount <= 0) return true;
    _world.resize(size_t(_pointCount));
    for (Int32 i = 0; i < _pointCount; ++i) _world[size_t(i)] = ref.mg * points[i];
    for (Int32 first = 0; first < polygonCount; first += kChunk) {
      const Int32 last = std::min(polygonCount, first + kChunk);
      // With unlit cells shown the candidate list is not filled; SamplePolygon skips Reachable
      // under the same condition, and the two must stay matched.
      if (!_ctx.settings->showUnlit && !FindReachingSources(polygons, first, last)) continue;
      for (Int32 pi = first; pi < last; ++pi) {
        if (_ctx.sampleBudget < 1 || _ctx.cellBudget < 1) return false;
        SamplePolygon(polygons[pi]);
      }
    }
    return true;
  }

private:
  static constexpr Int32 kChunk = 32;

  bool InRange(Int32 k) const { return k >= 0 && k < _pointCount; }

  // Unless dark cells are shown, a run of polygons that no beam can reach costs nothing:
  // the samples go to the lit ones. Which beams may reach it is settled on the run's box
  // first, then per polygon. False when none may.
  bool FindReachingSources(const CPolygon* polygons, Int32 first, Int32 last) {
    _candidates.clear();
    // The box starts inside out, so the first point sets both ends. If no index in the run is
    // valid, lo stays above hi and the run is dropped below.
    Vector lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    for (Int32 pi = first; pi < last; ++pi) {
      const CPolygon& q = polygons[pi];
      for (Int32 k : {q.a, q.b, q.c, q.d})
        if (InRange(k)) {
          const Vector& w = _world[size_t(k)];
          lo = Vector(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
          hi = Vector(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
        }
    }
    if (lo.x > hi.x) return false;
    const Vector box[8] = {Vector(lo.x, lo.y, lo.z), Vector(hi.x, lo.y, lo.z), Vector(lo.x, hi.y, lo.z),
                           Vector(hi.x, hi.y, lo.z), Vector(lo.x, lo.y, hi.z), Vector(hi.x, lo.y, hi.z),
                           Vector(lo.x, hi.y, hi.z), Vector(hi.x, hi.y, hi.z)};
    // MakeFrame lifts a polygon by 0.002 of its longest side, at least 0.002 cm, and no side
    // exceeds the box diagonal, so this covers twice the lift of each polygon in the run. A
    // diagonal of 500 cm gives 2 cm.
    const double liftBound = 2.0 * std::max(0.002 * (hi - lo).GetLength(), 0.002);
    for (size_t si = 0; si < _ctx.sources.size(); ++si)
      if (MayReach(_ctx.sides[si], box, liftBound)) _candidates.push_back(si);
    return !_candidates.empty();
  }

  void SamplePolygon(const CPolygon& q) {
    // A polygon naming a point the mesh does not have is damaged: it gets no cells.
    if (!(InRange(q.a) && InRange(q.b) && InRange(q.c) && InRange(q.d))) return;
    PolyFrame f;
    double lu = 0.0, lv = 0.0;
    if (!MakeFrame(q, f, lu, lv)) return;
    if (!_ctx.settings->showUnlit && !Reachable(f)) return;
    SampleGrid(f, lu, lv);
  }

  // The polygon's corners in the world, lifted off its surface along its normal; lu and lv
  // its longer extent along each side. False for a degenerate polygon.
  bool MakeFrame(const CPolygon& q, PolyFrame& f, double& lu, double& lv) const {
    f.a = _world[size_t(q.a)];
    f.b = _world[size_t(q.b)];
    f.c = _world[size_t(q.c)];
    f.d = q.c == q.d ? f.c : _world[size_t(q.d)];
    const Vector n = maxon::Cross(f.b - f.a, f.c - f.a);
    const double nl = n.GetLength();
    if (!(nl >= 1e-12) || !std::isfinite(nl)) return false;
    lu = std::max((f.b - f.a).GetLength(), (f.c - f.d).GetLength());
    lv = std::max((f.d - f.a).GetLength(), (f.c - f.b).GetLength());
    const double k = std::max(lu, lv);
    if (!(k >= 1e-9)) return false;
    // Keeps the quad clear of the surface it covers: 0.2 cm for a side of 100 cm, and not under
    // 0.002 cm. MeasurePoint takes the lift off again before reading the light.
    f.lift = n / nl * std::max(0.002 * k, 0.002);
    return true;
  }

  // Valid only after FindReachingSources has run for the chunk holding this polygon, since it asks
  // just that run's candidates.
  bool Reachable(const PolyFrame& f) const {
    const Vector corners[4] = {f.a, f.b, f.c, f.d};
    const double reach = 2.0 * f.lift.GetLength();
    for (size_t si : _candidates)
      if (MayReach(_ctx.sides[si], corners, reach)) return true;
    return false;
  }

  // A grid of cells of about the chosen size, coarser when a quarter of the samples left
  // would not cover it; each cell refines where the light changes.
  void SampleGrid(const PolyFrame& f, double lu, double lv) {
    const double L = std::max(_ctx.settings->cellSize, 0.2);
    // At a cell size of 10 cm a side of 95 cm gets 10 cells; one of 2000 cm would get 200 and is
    // held to 64.
    Int64 nu = std::clamp(Int64(std::ceil(lu / L)), Int64(1), Int64(64));
    Int64 nv = std::clamp(Int64(std::ceil(lv / L)), Int64(1), Int64(64));
    const Int64 quarter = _ctx.sampleBudget / 4;
    // 64 x 64 cells take 65 x 65 = 4225 samples; with 12000 left the quarter is 3000, so both
    // counts halve to 32, and 1089 samples fit. Stopping at four cells or fewer ends the loop and
    // still leaves the polygon a grid.
    while (nu * nv > 4 && (nu + 1) * (nv + 1) > quarter) {
      nu = std::max(nu / 2, Int64(1));
      nv = std::max(nv / 2, Int64(1));
    }
    // Two rows of samples are held at a time: the far edge of one row of cells is the near edge of
    // the next, so no grid point is measured twice.
    _row.clear();
    for (Int64 i = 0; i <= nu; ++i) _row.push_back(MeasurePoint(_ctx, f, double(i) / double(nu), 0.0));
    for (Int64 r = 0; r < nv; ++r) {
      _next.clear();
      const double v1 = double(r + 1) / double(nv);
      for (Int64 i = 0; i <= nu; ++i) _next.push_back(MeasurePoint(_ctx, f, double(i) / double(nu), v1));
      for (Int64 l = 0; l < nu; ++l)
        EmitCell(_ctx, f, _row[size_t(l)], _row[size_t(l + 1)], _next[size_t(l + 1)], _next[size_t(l)],
                 double(l) / double(nu), double(r) / double(nv), double(l + 1) / double(nu), v1, 0, _cells);
      std::swap(_row, _next);
    }
  }

  SampleContext& _ctx;
  std::vector<LumaMapOverlay::Cell>& _cells;
  Int32 _pointCount = 0;
  std::vector<Vector> _world;  // the mesh's points in the world
  std::vector<size_t> _candidates;  // the sources that may reach the current run of polygons
  std::vector<LumaMapOverlay::Sample> _row, _next;
};

} // namespace

std::string LumaMapFormatLux(double lux) {
  if (lux >= 10000.0) return FormatText("%.1f klux", lux / 1000.0);
  if (lux >= 100.0) return FormatText("%.0f lux", lux);
  return FormatText("%.1f lux", lux);
}

// Frees the cells and forgets the signature, so the next draw with the map on samples afresh. The
// note that the budget warning was given stays, as does the rebuild count.
void LumaMapOverlay::Clear() {
  _cells.clear();
  _cells.shrink_to_fit();
  _doc = nullptr;
  _signature = 0;
  _rangeMin = _rangeMax = 0.0;
  _partial = false;
  _legendShown = false;
  _measure.Clear();
}

void LumaMapOverlay::Draw(BaseDocument* doc, BaseDraw* bd) {
  if (!doc || !bd) return;
  GeData on;
  LumaMapSettings settings;
  if (!bd->GetParameter(DescID(VIEW_LUMA_MAP), on, DESCFLAGS_GET::NONE) || !on.GetBool() ||
      !LumaMapGetSettings(doc, settings)) {
    Clear();
    return;
  }
  if (doc != _doc) {
    Clear();
    _doc = doc;
  }
  std::vector<GeoRef> geoRefs;
  const UInt64 signature = Signature(doc, settings, geoRefs);
  if (signature != _signature) {
    _signature = signature;
    // Colourise has to follow Rebuild, because an automatic range comes from the new cells.
    // geoRefs holds plain object pointers gathered for this draw only.
    Rebuild(doc, settings, geoRefs);
    Colourise(settings);
  }
  DrawCells(bd, settings);
  _legendShown = settings.showLegend;
  if (_legendShown) DrawLegend(bd, settings);
}

// What the cells depend on: the settings, the projectors and the visible meshes, each
// with its placement. geoRefs gets the meshes.
UInt64 LumaMapOverlay::Signature(BaseDocument* doc, const LumaMapSettings& settings,
                                 std::vector<GeoRef>& geoRefs) const {
  UInt64 h = kFnvBasis;
  // Cell size, edge refinement and range enter through the revision alone, so a change to them
  // takes effect only when the revision moves with it.
  Mix(h, settings.revision);
  Mix(h, 2 - UInt64(settings.occlusion ? 1 : 0));
  Mix(h, 4 - UInt64(settings.showUnlit ? 1 : 0));
  if (auto registry = ProjectorRegistryGetMap(doc))
    for (const auto& entry : *registry) {
      auto* op = static_cast<BaseObject*>(entry.object);
      if (!op || op->GetType() != ID_PROJECTOR_GENERATOR) continue;
      MixObject(h, op);
      // A projector moves with its parents as well.
      MixMatrix(h, op->GetMg());
      // Projectors that are switched off are hashed too, with their state, so turning one on or
      // off brings a rebuild.
      Mix(h, op->GetDeformMode() ? 1 : 0);
    }
  Collect(doc->GetFirstObject(), false, geoRefs, h);
  return h;
}

void LumaMapOverlay::Collect(BaseObject* op, bool parentHidden, std::vector<GeoRef>& geoRefs, UInt64& h) const {
  for (; op; op = op->GetNext()) {
    // Leaving by continue passes over everything beneath a projector or Sonde as well.
    if (op->GetType() == ID_PROJECTOR_GENERATOR || op->GetType() == ID_SONDE) continue;
    const Int32 mode = op->GetEditorMode();
    // An object's own setting beats its parent's: one set to on shows beneath a hidden parent, and
    // only an undecided one inherits.
    const bool hidden = mode == MODE_OFF ? true : mode == MODE_ON ? false : parentHidden;
    // The deformed shape is preferred over the plain cache; an object with either is represented
    // by it and not by its own polygons.
    BaseObject* cache = op->GetDeformCache();
    if (!cache) cache = op->GetCache();
    if (cache) {
      if (!hidden) Collect(cache, false, geoRefs, h);
    } else if (!hidden && !op->GetBit(BIT_CONTROLOBJECT) && op->GetType() == Opolygon &&
               static_cast<PolygonObject*>(op)->GetPolygonCount() > 0) {
      GeoRef ref{op, op->GetMg()};
      MixObject(h, op);
      // A mesh moves with its parents as well.
      MixMatrix(h, ref.mg);
      geoRefs.push_back(ref);
    }
    // Children of a hidden object are still visited, since one may be set to on itself.
    if (BaseObject* down = op->GetDown()) Collect(down, hidden, geoRefs, h);
  }
}

void LumaMapOverlay::Rebuild(BaseDocument* doc, const LumaMapSettings& settings, const std::vector<GeoRef>& geoRefs) {
  ++_rebuilds;
  _cells.clear();
  _partial = false;
  SampleContext ctx;
  ctx.doc = doc;
  ctx.settings = &settings;
  ctx.measure = &_measure;
  // Nothing changes the scene while its cells are sampled: its rays need not look again.
  const LuxSceneMeasure::SceneHold hold(_measure);
  CollectSources(doc, ctx);
  if (ctx.sources.empty() || geoRefs.empty()) return;
  ctx.sampleBudget = settings.occlusion ? kSamplesWithOcclusion : kSamplesWithoutOcclusion;
  ctx.cellBudget = kCellBudget;
  if (_cells.capacity() < 4096) _cells.reserve(4096);
  MeshSampler sampler(ctx, _cells);
  // The budgets are shared, so once a mesh runs out the ones after it are not tried.
  for (const GeoRef& ref : geoRefs)
    if (!sampler.SampleMesh(ref)) {
      _partial = true;
      break;
    }
  if (_partial) WarnPartialOnce();
}

void LumaMapOverlay::WarnPartialOnce() {
  if (_budgetWarned) return;
  _budgetWarned = true;
  ApplicationOutput(String(
      "[LumaMap] overlay budget reached: the map is partial. Raise \"Detail (cell size)\", lower \"Edge Refinement\", "
      "or hide geometry. (The rendered map is per-pixel and unaffected.)"));
}

void LumaMapOverlay::Colourise(const LumaMapSettings& settings) {
  _rangeMin = settings.minLux;
  _rangeMax = settings.maxLux;
  if (settings.autoRange) {
    double m = 0.0;
    for (const Cell& c : _cells)
      for (const Sample& s : c.corners) m = std::max(m, s.lux);
    // Only the upper end is automatic, and an unlit scene keeps the set one. With a minimum of 0
    // and a brightest corner of 800 lux, 200 lux is coloured at t = 0.25.
    if (m > 0.0) _rangeMax = m;
  }
  // Guards the division by span: 500 to 500 becomes 500 to 501.
  if (_rangeMin >= _rangeMax) _rangeMax = _rangeMin + 1.0;
  const double span = _rangeMax - _rangeMin;
  for (Cell& c : _cells)
    for (int i = 0; i < 4; ++i) c.colours[i] = settings.Sample((c.corners[i].lux - _rangeMin) / span);
}

void LumaMapOverlay::DrawCells(BaseDraw* bd, const LumaMapSettings& settings) const {
  if (_cells.empty()) return;
  bd->SetMatrixWorld();
  bd->SetLineDepthOffset(6);
  bd->SetTransparency(-Int32((1.0 - settings.opacity) * 255.0));
  Vector points[4];
  for (const Cell& c : _cells) {
    for (int i = 0; i < 4; ++i) points[i] = c.corners[i].position;
    bd->DrawPolygon(points, c.colours, 4);
  }
  // These settings stay on the view, so they are put back for whatever is drawn next.
  bd->SetTransparency(0);
  bd->SetLineDepthOffset(0);
  bd->SetMatrixWorld();
}

// Drawing and picking both place the legend through this, so the grip is found where it is seen.
// The placement's x and y are shares of the free travel: in a frame from 0 to 1000 at scale 1 the
// width is 112, minX 18 and maxX 870, so x = 0.5 gives 444.
OverlayPlaceRange LumaMapOverlay::LegendRange(BaseDraw* bd, const OverlayPlacement& placement) {
  OverlayPlaceRange r;
  if (!bd) return r;
  Int32 left = 0, top = 0, right = 0, bottom = 0;
  bd->GetFrame(&left, &top, &right, &bottom);
  const double scale = placement.scale;
  r.width = std::max(112.0, 70.0 + 14.0 * scale);
  r.height = std::clamp(0.35 * double(bottom - top), 60.0, 160.0) * scale + 32.0;
  r.minX = left + 18.0;
  r.minY = top + 12.0;
  // In a view too small for the legend the travel shrinks to nothing and it stays at the top left.
  r.maxX = std::max(double(right) - 18.0 - r.width, r.minX);
  r.maxY = std::max(double(bottom) - 20.0 - r.height, r.minY);
  r.x = r.minX + (r.maxX - r.minX) * placement.x;
  r.y = r.minY + (r.maxY - r.minY) * placement.y;
  r.valid = true;
  return r;
}

void LumaMapOverlay::DrawLegend(BaseDraw* bd, const LumaMapSettings& settings) const {
  const OverlayPlacement placement = ProjectorLumaLegendPlacementPref();
  const OverlayPlaceRange r = LegendRange(bd, placement);
  if (!r.valid) return;
  Int32 left = 0, top = 0, right = 0, bottom = 0;
  bd->GetFrame(&left, &top, &right, &bottom);
  const double scale = placement.scale;
  bd->SetMatrixScreen();
  bd->SetTransparency(0);
  const double x0 = r.x, x1 = r.x + 14.0 * scale, barTop = r.y + 24.0;
  // Must match the height in LegendRange, which adds 32 to it: 24 above the bar for the title and
  // 8 below.
  const double barH = std::clamp(0.35 * double(bottom - top), 60.0, 160.0) * scale;
  const double barBottom = barTop + barH;
  // Strips are stacked from the bottom up, and since screen y grows downwards the higher value has
  // the smaller y. Neighbours share the colour at their common edge, so the bar shows no steps.
  for (int i = 1; i <= 32; ++i) {
    const double g0 = double(i - 1) / 32.0, g1 = double(i) / 32.0;
    const double yLow = barBottom - g0 * barH, yHigh = barBottom - g1 * barH;
    const Vector cLow = settings.Sample(g0), cHigh = settings.Sample(g1);
    const Vector quad[4] = {Vector(x0, yLow, 0), Vector(x1, yLow, 0), Vector(x1, yHigh, 0), Vector(x0, yHigh, 0)};
    const Vector colours[4] = {cLow, cLow, cHigh, cHigh};
    bd->DrawPolygon(quad, colours, 4);
  }
  bd->SetPen(Vector(1, 1, 1));
  const Int32 labelX = Int32(r.x + 14.0 * scale + 6.0);
  bd->DrawHUDText(labelX, Int32(barTop) - 7, String(LumaMapFormatLux(_rangeMax)));
  bd->DrawHUDText(labelX, Int32(barBottom) - 7, String(LumaMapFormatLux(_rangeMin)));
  bd->DrawHUDText(Int32(r.x), Int32(barTop) - 24, String(_partial ? "Luma Map (partial)" : "Luma Map"));
  const Vector F(r.x + r.width, r.y + r.height, 0);
  bd->SetPen(Vector(0.45, 0.45, 0.5));
  for (double k : {3.0, 6.0, 9.0}) bd->DrawLine2D(F + Vector(-k, -1, 0), F + Vector(-1, -k, 0));
}

LegendPick LumaMapOverlay::PickLegend(BaseDraw* bd, Int32 x, Int32 y) const {
  if (!bd || !_legendShown) return LegendPick::None;
  const OverlayPlaceRange r = LegendRange(bd, ProjectorLumaLegendPlacementPref());
  if (!r.valid) return LegendPick::None;
  const double fx = r.x + r.width, fy = r.y + r.height;
  // The grip is tested first because it overlaps the body. It reaches 10 pixels into the legend
  // and 2 beyond its corner.
  if (fx - 10.0 <= x && x <= fx + 2.0 && fy - 10.0 <= y && y <= fy + 2.0) return LegendPick::Grip;
  return x >= r.x && x <= fx && y >= r.y && y <= fy ? LegendPick::Body : LegendPick::None;
}

} // namespace cinema
