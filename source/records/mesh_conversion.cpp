/*
 * Turns library meshes into host polygon objects in two steps: the first converts units, axes and
 * winding into plain vectors, the second checks those vectors and copies them into a newly
 * allocated object. Callers may edit the vectors in between, for instance to drop bad faces.
 */
#include "records/mesh_conversion.h"

#include "ground/host_ptr.h"

#include "Model3DGeometry.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace cinema {

namespace {

constexpr Float kMetresToCentimetres = 100.0;

Bool ValidIndex(Int32 i, Int32 count) { return i >= 0 && i < count; }

// All four corners are tested; a triangle repeats its third corner as the fourth, so it passes the
// same test.
Bool ValidPolygon(const CPolygon& p, Int32 count) {
  return ValidIndex(p.a, count) && ValidIndex(p.b, count) && ValidIndex(p.c, count) && ValidIndex(p.d, count);
}

} // namespace

void ConvertMeshGeometryToC4D(const kestrune::Model3DGeometry& model, std::vector<Vector>& points,
                              std::vector<CPolygon>& polygons, std::vector<Vector>& uvs) {
  points.clear();
  polygons.clear();
  uvs.clear();
  points.reserve(model.vertices.size());
  // For example (1, 2, 3) metres becomes (100, 200, -300).
  for (const auto& v : model.vertices)
    points.push_back(Vector(kMetresToCentimetres * v.x, kMetresToCentimetres * v.y, -kMetresToCentimetres * v.z));
  if (!model.vertices.empty() && model.uvs.size() == model.vertices.size()) {
    uvs.reserve(model.uvs.size());
    for (const auto& [u, v] : model.uvs) uvs.push_back(Vector(u, v, 0.0));
  }
  // The mirrored z axis turns the faces inside out: reversing the winding puts them back.
  polygons.reserve(model.faces.size());
  // A negative d marks a triangle. Quad 0, 1, 2, 3 becomes 0, 3, 2, 1, and triangle 0, 1, 2
  // becomes 0, 2, 1, 1, with the last corner repeated as the host expects.
  for (const auto& f : model.faces)
    polygons.push_back(f.d < 0 ? CPolygon(f.a, f.c, f.b, f.b) : CPolygon(f.a, f.d, f.c, f.b));
}

PolygonObject* CreatePolygonMeshObject(const std::vector<Vector>& points, const std::vector<CPolygon>& polygons,
                                       const std::vector<Vector>& uvs) {
  if (points.empty() || polygons.empty()) return nullptr;
  // The host counts in Int32, so larger vectors are refused before the casts below can wrap.
  constexpr size_t kMaxCount = size_t(std::numeric_limits<Int32>::max());
  if (points.size() > kMaxCount || polygons.size() > kMaxCount) return nullptr;
  const Int32 pointCount = Int32(points.size());
  const Int32 polygonCount = Int32(polygons.size());
  // A polygon naming a missing point would send every later reader out of bounds.
  for (const CPolygon& p : polygons)
    if (!ValidPolygon(p, pointCount)) return nullptr;

  // Held by the smart pointer so that each early return below frees the object; release() at the
  // end hands it to the caller.
  HostPtr<PolygonObject, BaseObject> op(PolygonObject::Alloc(pointCount, polygonCount));
  if (!op) return nullptr;
  Vector* pointsW = op->GetPointW();
  CPolygon* polygonsW = op->GetPolygonW();
  if (!pointsW || !polygonsW) return nullptr;
  std::copy(points.begin(), points.end(), pointsW);
  std::copy(polygons.begin(), polygons.end(), polygonsW);

  // Any other number of UVs, including none, gives an object without a tag.
  if (uvs.size() == points.size()) {
    UVWTag* tag = UVWTag::Alloc(polygonCount);
    if (!tag) return nullptr;
    // Every corner names a point (checked above), and there is one UV per point.
    for (Int32 i = 0; i < polygonCount; ++i) {
      const CPolygon& p = polygons[size_t(i)];
      tag->SetSlow(i, UVWStruct{uvs[size_t(p.a)], uvs[size_t(p.b)], uvs[size_t(p.c)], uvs[size_t(p.d)]});
    }
    op->InsertTag(tag);
  }
  op->Message(MSG_UPDATE);
  return op.release();
}

} // namespace cinema
