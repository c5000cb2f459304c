/*
 * Lays a fixed grid of rays over the picture and follows each into the scene, adding hits on
 * uneven faces that a ray slips through between polygons. The constructor does all the tracing:
 * the cells' raw paths come first, the meshes they meet first give the list of uneven ones, and
 * then each path is closed against that list. Rim rays and later calls to Trace go through the
 * same closing, so they rely on the list being complete.
 */
#include "planning/survey_grid.h"

#include "ground/plain_math.h"

#include <cmath>
#include <span>

namespace cinema::planning::survey {
namespace {

// The picture's grid: this many columns, and rows of cells as near square as the
// picture allows, at least kMinRows.
constexpr Int32 kColumns = 40;
constexpr Int32 kMinRows = 8;

// Where an object stands in the document: its place among its siblings, from the top down.
std::vector<size_t> DocumentPlace(const BaseObject* op) {
  std::vector<size_t> place;
  for (; op; op = op->GetUp()) {
    size_t n = 0;
    for (const BaseObject* p = op->GetPred(); p; p = p->GetPred()) ++n;
    place.push_back(n);
  }
  // Collected from the object upwards, then turned round so that the root's place leads: the
  // second child of the third root object gives {2, 1}.
  std::reverse(place.begin(), place.end());
  return place;
}

}  // namespace

Int32 GridRows(double halfW, double halfH) {
  const double rows = kColumns * halfH / std::max(halfW, 1e-9);
  // Half sizes 160 by 90 give 22.5, which rounds up to 23 rows; the tiny addend keeps a value a
  // few bits short of the half from falling to 22. Pictures taller than wide stay at 40 rows.
  return std::clamp(Int32(std::floor(rows + 0.5 + 1e-9)), kMinRows, kColumns);
}

std::pair<double, double> EdgePoint(const EdgeFrame& e, const ImagePlane& plane, double along) {
  const double hw = plane.halfW, hh = plane.halfH;
  return {e.nu != 0.0 ? e.nu * hw : along * hw, e.nv != 0.0 ? e.nv * hh : along * hh};
}

bool FirstInDocument(const BaseObject* a, const BaseObject* b) {
  // A null sorts after any object, and equal arguments give false, as a strict order needs.
  if (!a || !b || a == b) return a && !b;
  // Places compare element by element, so a parent {2} precedes its child {2, 1}.
  return DocumentPlace(a) < DocumentPlace(b);
}

PictureGrid::PictureGrid(BaseDocument* doc, LuxSceneMeasure& measure, LuxMeshFaceCache& faces, const BaseObject* self,
                         const ImagePlane& plane)
    : doc_(doc),
      measure_(measure),
      faces_(faces),
      self_(self),
      plane_(plane),
      cols_(kColumns),
      rows_(GridRows(plane.halfW, plane.halfH)),
      paths_(TraceCells()),
      rim_(TraceRim()) {}

RayPath PictureGrid::Trace(double u, double v) const {
  const Vector direction = plane_.Direction(u, v);
  return Closed(TracePath(doc_, measure_, self_, plane_.lens, direction), direction);
}

RayPath PictureGrid::Closed(RayPath path, const Vector& direction) const {
  for (const Uneven& m : uneven_) {
    if (path.Find(m.named)) continue;
    double at = 0.0;
    const LuxMeshFace* face = m.faces->UnevenAlong(plane_.lens, direction, HUGE_VAL, at);
    if (!face) continue;
    // The crossing goes after the hits no farther than itself, keeping the path sorted by
    // distance.
    int k = 0;
    while (k < path.count && path.hits[size_t(k)].distance <= at) ++k;
    // What lies within the face's band of its plane lies on it, not behind it.
    if (k == kPathDepth || (k < path.count && path.hits[size_t(k)].distance - at <= kLuxFaceCm)) continue;
    const Vector point = plane_.lens + direction * at;
    const std::optional<UInt32> on = face->Locate(point);
    if (!on) continue;
    // A full path loses its farthest hit. Shifting from the back copies each hit before it is
    // overwritten.
    path.count = std::min(path.count + 1, kPathDepth);
    for (int j = path.count - 1; j > k; --j) path.hits[size_t(j)] = path.hits[size_t(j - 1)];
    const std::span<const Vector> corners = face->corners[*on];
    const Vector normal = LuxPolygonNormalAt(corners.data(), int(corners.size()), point);
    path.hits[size_t(k)] = {m.named, m.mesh, face->polygons[*on], point,
                            normal.GetLength() > 0.5 ? std::optional<Vector>(Facing(normal, -direction)) : std::nullopt, at};
  }
  return path;
}

std::vector<RayPath> PictureGrid::TraceCells() {
  std::vector<RayPath> paths;
  paths.reserve(size_t(cols_) * size_t(rows_));
  for (Int32 j = 0; j < rows_; ++j)
    for (Int32 i = 0; i < cols_; ++i)
      paths.push_back(TracePath(doc_, measure_, self_, plane_.lens, plane_.Direction(CellU(i), CellV(j))));
  for (const RayPath& p : paths) {
    if (p.count == 0 || !p.hits[0].mesh) continue;
    const RayHit& h = p.hits[0];
    if (std::any_of(uneven_.begin(), uneven_.end(), [&](const Uneven& m) { return m.mesh == h.mesh; })) continue;
    const LuxMeshFaces& faces = faces_.Of(h.mesh);
    if (faces.AnyUneven()) uneven_.push_back({h.object, h.mesh, &faces});
  }
  // A second pass, because an early cell's ray may slip through a mesh that only a later cell
  // meets first.
  for (Int32 j = 0, k = 0; j < rows_; ++j)
    for (Int32 i = 0; i < cols_; ++i, ++k) paths[size_t(k)] = Closed(paths[size_t(k)], plane_.Direction(CellU(i), CellV(j)));
  return paths;
}

std::vector<PictureGrid::Rim> PictureGrid::TraceRim() const {
  std::vector<Rim> rim;
  // Corner cells get two entries, one for each outer side.
  const auto add = [&](Int32 i, Int32 j, double u, double v) { rim.push_back({i, j, u, v, Trace(u, v)}); };
  for (Int32 i = 0; i < cols_; ++i) {
    add(i, 0, CellU(i), plane_.halfH * kEdgeInset);
    add(i, rows_ - 1, CellU(i), -plane_.halfH * kEdgeInset);
  }
  for (Int32 j = 0; j < rows_; ++j) {
    add(0, j, -plane_.halfW * kEdgeInset, CellV(j));
    add(cols_ - 1, j, plane_.halfW * kEdgeInset, CellV(j));
  }
  return rim;
}

}  // namespace cinema::planning::survey
