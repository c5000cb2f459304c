/*
 * Builds the beam volume as polygons from the sizes in the object's container. If all four near
 * corners are set, the collar between them and the far rectangle is triangulated; otherwise the
 * geometry library supplies a plain box. Both paths fill one intermediate mesh, and the slide
 * face, when asked for, has to be its last face, because the selection, the texture coordinates
 * and the flip flag address it by that position. The points are turned into the host's frame at
 * the very end.
 */
#include "openbox/openbox.h"

#include "ground/host_ptr.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "ground/plain_math.h"
#include "ground/square_frame.h"

#include "MeshPrimitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>

namespace cinema {

namespace {

Bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Mesh {
  std::vector<Vector> points;
  std::vector<std::vector<Int32>> faces;
  // Set when the slide face was reversed, so its texture corners can be reordered to match.
  Bool slideFlipped = false;
};

void AppendLibraryMesh(const kestrune::Mesh& m, Mesh& out) {
  // Library indices start at 0, so they are shifted past the points already there: after 8 points,
  // index 0 becomes 8.
  const Int32 base = Int32(out.points.size());
  for (const kestrune::Vector3D& v : m.vertices) out.points.push_back(Vector(v.x, v.y, v.z));
  for (const auto& f : m.faces) {
    std::vector<Int32> face;
    for (std::int32_t i : f) face.push_back(base + i);
    out.faces.push_back(std::move(face));
  }
}

void BuildCollar(Float w, Float h, Float l, Float offY, Float offZ, Bool slide, Float scale,
                 const std::array<Vector, 4>& corners, Mesh& mesh) {
  // Size, distance and offsets share one factor, so the far rectangle slides along its rays from
  // the origin and the beam keeps its direction and spread. Zero or a negative scale becomes
  // 0.001.
  const Float s = std::clamp(scale, 0.001, 1000.0);
  const Float p = l * s;
  mesh.points = {Vector(p, (offY - w / 2) * s, (offZ - h / 2) * s), Vector(p, (offY + w / 2) * s, (offZ - h / 2) * s),
                 Vector(p, (offY + w / 2) * s, (offZ + h / 2) * s), Vector(p, (offY - w / 2) * s, (offZ + h / 2) * s)};
  mesh.points.insert(mesh.points.end(), corners.begin(), corners.end());
  // On failure nothing was appended, and four quads join corners of equal order instead.
  if (!OpenBox::TriangulateCollar(mesh.points, mesh.faces)) {
    mesh.faces = {{4, 5, 1, 0}, {5, 6, 2, 1}, {6, 7, 3, 2}, {7, 4, 0, 3}};
  }
  if (slide) AppendLibraryMesh(kestrune::CreateRectanglePlane(w * s, h * s, p, offY * s, offZ * s), mesh);

  // Every face looks away from the origin.
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    std::vector<Int32>& f = mesh.faces[i];
    const Vector& a = mesh.points[size_t(f[0])];
    const Vector& b = mesh.points[size_t(f[1])];
    const Vector& c = mesh.points[size_t(f[2])];
    // The sum a + b + c points from the origin towards the face, so a positive product means the
    // normal already looks away. Reversing from the second index keeps the first in place: 0, 1,
    // 2, 3 becomes 0, 3, 2, 1.
    if (Dot(Cross(b - a, c - a), a + b + c) > 0.0) continue;
    std::reverse(f.begin() + 1, f.end());
    if (slide && i + 1 == mesh.faces.size()) mesh.slideFlipped = true;
  }
}

} // namespace

NodeData* OpenBox::Alloc() { return new (std::nothrow) OpenBox(); }

Bool OpenBox::Init(GeListNode* node, Bool isCloneInit) {
  auto* list = dynamic_cast<BaseList2D*>(node);
  if (!list) return false;
  // The defaults would overwrite what a clone takes over from its source.
  if (isCloneInit) return true;
  BaseContainer* bc = list->GetDataInstance();
  if (!bc) return false;
  bc->SetFloat(OPENBOX_WIDTH, 100.0);
  bc->SetFloat(OPENBOX_HEIGHT, 100.0);
  bc->SetFloat(OPENBOX_LENGTH, 100.0);
  bc->SetFloat(OPENBOX_OFFSET_Y, 0.0);
  bc->SetFloat(OPENBOX_OFFSET_Z, 0.0);
  bc->SetBool(OPENBOX_SLIDE, true);
  return true;
}

// Views the eight points from the origin, sorts each ring by angle around the far rectangle's
// centre and zips the two rings together. The face list is touched only after the checks have
// passed.
Bool OpenBox::TriangulateCollar(const std::vector<Vector>& points, std::vector<std::vector<Int32>>& faces) {
  if (points.size() < 8) return false;
  Vector axis;
  for (size_t k = 4; k < 8; ++k) {
    const Float len = points[k].GetLength();
    if (!(len > 1e-12)) return false;
    axis += points[k] / len;
  }
  const Float axisLength = axis.GetLength();
  if (!(axisLength > 1e-9)) return false;
  axis = axis / axisLength;
  for (size_t k = 0; k < 8; ++k) {
    // The projection below divides by this depth, so it must be positive for all eight points; the
    // negated test also rejects a value that is not a number.
    if (!(Dot(axis, points[k]) > 1e-9)) return false;
  }
  Vector u, v;
  BwSquareFrame(axis, u, v);

  std::array<Float, 8> px{}, py{};
  for (size_t k = 0; k < 8; ++k) {
    const Float depth = Dot(axis, points[k]);
    px[k] = Dot(u, points[k]) / depth;
    py[k] = Dot(v, points[k]) / depth;
  }
  const Float cx = (px[0] + px[1] + px[2] + px[3]) / 4.0;
  const Float cy = (py[0] + py[1] + py[2] + py[3]) / 4.0;
  std::array<Float, 8> angle{};
  for (size_t k = 0; k < 8; ++k) angle[k] = std::atan2(py[k] - cy, px[k] - cx);

  std::array<Int32, 4> far = {0, 1, 2, 3};
  std::array<Int32, 4> near = {4, 5, 6, 7};
  const auto byAngle = [&](Int32 a, Int32 b) { return angle[size_t(a)] < angle[size_t(b)]; };
  std::stable_sort(far.begin(), far.end(), byAngle);
  std::stable_sort(near.begin(), near.end(), byAngle);
  // Counts the near corners that come before far[0], which gives the near ring's starting place.
  // In degrees, far at -135, -45, 45, 135 and near at -140, -50, 40, 130 gives h = 1, so the near
  // ring starts at -50.
  Int32 h = 0;
  for (Int32 k : near) h += angle[size_t(k)] < angle[size_t(far[0])] ? 1 : 0;
  const auto unwrapped = [&](const std::array<Int32, 4>& list, Int32 q) {
    return angle[size_t(list[size_t(q % 4)])] + 2.0 * kPi * Float(q / 4);
  };

  Int32 i = 0, j = 0;
  while (i < 4 || j < 4) {
    const Int32 f = far[size_t(i % 4)];
    const Int32 n = near[size_t((j + h) % 4)];
    Bool takeNear = i >= 4;
    // The ring whose next corner comes first advances. In that example the far ring moves first
    // (-45 before 40), then the near one (40 before 45); four steps on each ring make eight
    // triangles.
    if (i < 4 && j < 4) takeNear = unwrapped(near, j + h + 1) < unwrapped(far, i + 1);
    Int32 next;
    if (takeNear) {
      next = near[size_t((j + h + 1) % 4)];
      ++j;
    } else {
      next = far[size_t((i + 1) % 4)];
      ++i;
    }
    faces.push_back({f, n, next});
  }
  return true;
}

BaseObject* OpenBox::GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) {
  (void)hh;
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return nullptr;
  const Float w = bc->GetFloat(OPENBOX_WIDTH);
  const Float h = bc->GetFloat(OPENBOX_HEIGHT);
  const Float l = bc->GetFloat(OPENBOX_LENGTH);
  const Float offY = bc->GetFloat(OPENBOX_OFFSET_Y);
  const Float offZ = bc->GetFloat(OPENBOX_OFFSET_Z);
  const Bool slide = bc->GetBool(OPENBOX_SLIDE);
  // Infinite sizes pass the positivity test but build nothing drawable.
  if (!(w > 0.0) || !(h > 0.0) || !(l > 0.0)) return nullptr;
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(l) || !std::isfinite(offY) || !std::isfinite(offZ))
    return nullptr;

  std::array<Vector, 4> corners;
  Bool collar = true;
  for (size_t k = 0; k < 4; ++k) {
    corners[k] = bc->GetVector(OPENBOX_CORNER1 + Int32(k));
    if (!Finite(corners[k])) return nullptr;
    // One corner at the origin, or never set, is enough to fall back to the plain box.
    if (!(std::abs(corners[k].x) + std::abs(corners[k].y) + std::abs(corners[k].z) >= 1e-9)) collar = false;
  }

  Mesh mesh;
  try {
    if (collar) {
      const Float scale = bc->GetFloat(OPENBOX_COLLAR_SCALE, 1.0);
      // A scale that is not a number cannot be clamped; it reads as the default.
      BuildCollar(w, h, l, offY, offZ, slide, std::isnan(scale) ? 1.0 : scale, corners, mesh);
    } else {
      AppendLibraryMesh(kestrune::CreateOpenBox(w, h, l, offY, offZ, slide, true), mesh);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }

  const Int32 pointCount = Int32(mesh.points.size());
  const Int32 faceCount = Int32(mesh.faces.size());
  HostPtr<PolygonObject, BaseObject> out(PolygonObject::Alloc(pointCount, faceCount));
  if (!out || (pointCount > 0 && !out->GetPointW())) return nullptr;
  Vector* points = out->GetPointW();
  for (Int32 i = 0; i < pointCount; ++i) {
    const Vector& p = mesh.points[size_t(i)];
    // A pure rotation, so the winding chosen earlier stays valid: (100, 20, 5) becomes (-20, 5,
    // -100).
    points[i] = Vector(-p.y, p.z, -p.x);
  }
  if (faceCount > 0) {
    CPolygon* polygons = out->GetPolygonW();
    if (!polygons) return nullptr;
    for (Int32 i = 0; i < faceCount; ++i) {
      const std::vector<Int32>& f = mesh.faces[size_t(i)];
      polygons[i] = f.size() == 3 ? CPolygon(f[0], f[1], f[2]) : CPolygon(f[0], f[1], f[2], f[3]);
    }

    if (slide) {
      const Int32 last = faceCount - 1;
      SelectionTag* selection = SelectionTag::Alloc(Tpolygonselection);
      if (!selection) return nullptr;
      selection->SetName(String(OPENBOX_SLIDE_SELECTION));
      selection->GetWritableBaseSelect()->Select(last);
      out->InsertTag(selection);

      UVWTag* uvw = UVWTag::Alloc(faceCount);
      if (!uvw) return nullptr;
      // Each corner of the slide keeps its image corner, whichever way the face winds.
      const UVWStruct straight{Vector(0, 1, 0), Vector(1, 1, 0), Vector(1, 0, 0), Vector(0, 0, 0)};
      const UVWStruct flipped{Vector(0, 1, 0), Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)};
      // The flipped set swaps the second and fourth corners, just as the reversal in BuildCollar
      // does.
      uvw->SetSlow(last, mesh.slideFlipped ? flipped : straight);
      out->InsertTag(uvw, selection);
    }
  }

  out->Message(MSG_UPDATE);
  return out.release();
}

Bool RegisterOpenBox() {
  return RegisterObjectPlugin(ID_OPENBOX, String("OpenBox"), OBJECT_GENERATOR | PLUGINFLAG_HIDEPLUGINMENU,
                              OpenBox::Alloc, String("oopenbox"), nullptr, 0);
}

} // namespace cinema
