/*
 * Builds a projector lens as a polygon object: a straight barrel, or one bent by 90 or 180
 * degrees, with a recessed glass at the front. GetVirtualObjects reads the parameters, rejects
 * those that give no sound shape and asks MeshFor for the mesh, which comes from a list shared by
 * all lenses or from BuildMesh. BuildMesh lays rings of equal point count from the back to the
 * front and joins each to the one before, so the glass faces come last and one start index is
 * enough to select them. The result is copied into a new object with a Phong tag and a polygon
 * selection.
 */
#include "lens/lens_generator.h"

#include "ground/host_ptr.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "ground/plain_math.h"
#include "ground/recent_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace cinema {

namespace {

// Phong shading breaks above this angle (40 degrees).
constexpr Float kPhongLimit = 0.6981317007977318;

// Both the input of a build and the key of a kept mesh. A field added here must also be read in
// ReadParams and compared in SameParams, or lenses that differ only in it would share one mesh.
struct LensParams {
  Int32 shape = 0;
  Float d = 0.0, l1 = 0.0, l2 = 0.0, l3 = 0.0;
  Int32 segments = 0, bendSteps = 0;
};

LensParams ReadParams(const BaseContainer& bc) {
  LensParams p;
  p.shape = bc.GetInt32(LensGenerator::LENS_SHAPE);
  p.d = bc.GetFloat(LensGenerator::LENS_DIAMETER);
  p.l1 = bc.GetFloat(LensGenerator::LENS_LENGTH1);
  p.l2 = bc.GetFloat(LensGenerator::LENS_LENGTH2);
  p.l3 = bc.GetFloat(LensGenerator::LENS_LENGTH3);
  p.segments = bc.GetInt32(LensGenerator::LENS_SEGMENTS);
  p.bendSteps = bc.GetInt32(LensGenerator::LENS_BEND_STEPS);
  return p;
}

Bool Buildable(const LensParams& p) {
  // Comes first because infinite lengths would pass the comparisons below and end up in the
  // points.
  if (!std::isfinite(p.d) || !std::isfinite(p.l1) || !std::isfinite(p.l2) || !std::isfinite(p.l3)) return false;
  if (p.d <= 0.0) return false;
  const Float r = p.d / 2.0;
  switch (p.shape) {
    case LensGenerator::SHAPE_STRAIGHT: return p.l1 > 0.0;
    // The mitred corner reaches back to l1 - r, which must not fall behind the back plane at 0.
    // With diameter 10, a first length of 5 is accepted and 4 is not.
    case LensGenerator::SHAPE_BENT_90: return p.l2 > 0.0 && p.l1 >= r;
    // The two legs run side by side with their centres l2 apart, so l2 must exceed the diameter or
    // the barrels would touch.
    case LensGenerator::SHAPE_BENT_180: return p.l2 > 0.0 && p.l1 > 0.0 && p.d < p.l2 && p.l3 > 0.0;
    default: return false;
  }
}

// Builds rings and the quads between them.
class MeshBuilder {
public:
  // Holds references, so both vectors must outlive the builder. Each ring that is appended must
  // have exactly n points, as Join works out its indices from n.
  MeshBuilder(std::vector<Vector>& points, std::vector<Face>& faces, Int32 n) : _points(points), _faces(faces), _n(n) {}

  // Leaves the last ring alone, so a lone cap centre can be added between two rings without
  // breaking the chain.
  Int32 AddPoints(const std::vector<Vector>& ring) {
    const Int32 first = Int32(_points.size());
    _points.insert(_points.end(), ring.begin(), ring.end());
    return first;
  }
  // Appends a ring and joins it to the ring appended before it (when there is one).
  void AppendRing(const std::vector<Vector>& ring) {
    const Int32 q = AddPoints(ring);
    if (_lastRing >= 0) Join(_lastRing, q);
    _lastRing = q;
  }
  void Join(Int32 p, Int32 q) {
    for (Int32 k = 0; k < _n; ++k) {
      // Wraps round to close the tube: with n = 24, point 23 is joined to point 0.
      const Int32 k1 = (k + 1) % _n;
      _faces.push_back(Face{p + k, p + k1, q + k1, q + k, false});
    }
  }
  // The third index is repeated as the fourth, so every index of the face is valid even for code
  // that ignores the triangle flag.
  void Triangle(Int32 a, Int32 b, Int32 c) { _faces.push_back(Face{a, b, c, c, true}); }
  Int32 LastRing() const { return _lastRing; }
  Int32 FaceCount() const { return Int32(_faces.size()); }

private:
  std::vector<Vector>& _points;
  std::vector<Face>& _faces;
  Int32 _n;
  Int32 _lastRing = -1;
};

// A mitred corner: ring point k lies on the plane that halves the bend.
std::vector<Vector> MitreRing(Float x0, Float r, Float l1, Int32 n, Float xSign) {
  std::vector<Vector> ring;
  ring.reserve(size_t(n));
  for (Int32 k = 0; k < n; ++k) {
    const Float t = 2.0 * kPi * Float(k) / Float(n);
    // With xSign -1, x + z equals x0 + l1 at every point, which is the 45 degree plane; k = 0 is
    // the outer corner at x0 - r, l1 + r. The angles match those of ComputeRing on the legs either
    // side, so the quads between the rings do not twist.
    ring.push_back(Vector(x0 + xSign * r * std::cos(t), -r * std::sin(t), l1 + r * std::cos(t)));
  }
  return ring;
}

// A mesh built lately, kept by its exact parameters: a hall holds many lenses alike, and
// each build would compute the same rings again.
struct BuiltMesh {
  std::vector<Vector> points;
  std::vector<Face> faces;
  Int32 glassStart = 0;
};

// Comparing bits lets a value that is not a number match itself, which == would deny. It also
// keeps 0.0 and -0.0 apart, which costs at most one extra build.
bool SameBits(Float a, Float b) {
  std::uint64_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

bool SameParams(const LensParams& a, const LensParams& b) {
  return a.shape == b.shape && a.segments == b.segments && a.bendSteps == b.bendSteps && SameBits(a.d, b.d) &&
         SameBits(a.l1, b.l1) && SameBits(a.l2, b.l2) && SameBits(a.l3, b.l3);
}

// Small meshes only, and a few of them: the memory stays bounded.
constexpr size_t kMostKeptPoints = 1 << 16;

RecentValues<LensParams, BuiltMesh, 32>& Recent() {
  // Allocated once and not deleted, so no destructor takes it away while the program shuts down.
  static auto* recent = new RecentValues<LensParams, BuiltMesh, 32>();
  return *recent;
}

// The result is shared and const: a caller's mesh stays alive even if the list drops it, and
// nobody may change it. The key holds the counts as entered, before BuildMesh clamps them.
std::shared_ptr<const BuiltMesh> MeshFor(const LensParams& p) {
  if (auto known = Recent().Find([&](const LensParams& kept) { return SameParams(kept, p); })) return known;
  auto built = std::make_shared<BuiltMesh>();
  if (!LensGenerator::BuildMesh(p.shape, p.d, p.l1, p.l2, p.l3, p.segments, p.bendSteps, built->points, built->faces,
                                built->glassStart))
    return nullptr;
  // A mesh of more than 65536 points is still returned, just not kept.
  if (built->points.size() <= kMostKeptPoints) Recent().Keep(p, built);
  return built;
}

} // namespace

DescID LensDescId(Int32 id) { return DescID(DescLevel(id)); }

NodeData* LensGenerator::Alloc() { return new (std::nothrow) LensGenerator(); }

Bool LensGenerator::Init(GeListNode* node, Bool isCloneInit) {
  auto* list = dynamic_cast<BaseList2D*>(node);
  if (!list) return false;
  // A clone receives its values from the original; writing the defaults here could overwrite them.
  if (isCloneInit) return true;
  BaseContainer* bc = list->GetDataInstance();
  if (!bc) return false;
  // The defaults are buildable in all three shapes: the first length 20 is at least the radius 5,
  // and the second length 20 exceeds the diameter 10. Switching the shape therefore needs no other
  // edit.
  bc->SetInt32(LENS_SHAPE, SHAPE_STRAIGHT);
  bc->SetFloat(LENS_DIAMETER, 10.0);
  bc->SetFloat(LENS_LENGTH1, 20.0);
  bc->SetFloat(LENS_LENGTH2, 20.0);
  bc->SetFloat(LENS_LENGTH3, 15.0);
  bc->SetInt32(LENS_SEGMENTS, 24);
  bc->SetInt32(LENS_BEND_STEPS, 1);
  return true;
}

Bool LensGenerator::Message(GeListNode* node, Int32 type, void* data) {
  auto* list = dynamic_cast<BaseList2D*>(node);
  BaseContainer* bc = list ? list->GetDataInstance() : nullptr;
  if (type == MSG_DESCRIPTION_POSTSETPARAMETER && bc) {
    // A user edit leaves the bent shapes buildable: the fold must clear the barrel, and
    // the bend's axis must clear the back plane.
    const LensParams p = ReadParams(*bc);
    // Uses the same limits as Buildable. For the 180 degree shape, diameter 30 with a second
    // length of 20 raises that length to 31, as equality is not enough there. For the 90 degree
    // shape, diameter 30 with a first length of 10 raises it to 15.
    if (p.shape == SHAPE_BENT_180 && p.d >= p.l2) bc->SetFloat(LENS_LENGTH2, p.d + 1.0);
    else if (p.shape == SHAPE_BENT_90 && p.l1 < p.d / 2.0) bc->SetFloat(LENS_LENGTH1, p.d / 2.0);
  }
  return ObjectData::Message(node, type, data);
}

// Spreads the points over a circle square to the axis, starting at u and turning towards v. The Y
// axis is the reference for every axis not parallel to it, so rings along a path in the XZ plane
// start at matching points.
std::vector<Vector> LensGenerator::ComputeRing(const Vector& centre, const Vector& axis, Float radius, Int32 count) {
  const Vector e = axis.GetNormalized();
  Vector u = Cross(e, Vector(0.0, 1.0, 0.0));
  // An axis along Y has no cross product with Y, so Z takes over as the reference.
  if (u.GetLength() < 1e-6) u = Cross(e, Vector(0.0, 0.0, 1.0));
  u = u.GetNormalized();
  const Vector v = Cross(e, u).GetNormalized();
  std::vector<Vector> ring;
  ring.reserve(size_t(std::max(count, 0)));
  for (Int32 k = 0; k < count; ++k) {
    const Float t = 2.0 * kPi * Float(k) / Float(count);
    ring.push_back(centre + radius * (std::cos(t) * u + std::sin(t) * v));
  }
  return ring;
}

std::vector<std::vector<Vector>> LensGenerator::BuildArcRings(const Vector& centre, Float arcRadius, Float ringRadius,
                                                              Int32 count, Float startAngle, Float endAngle,
                                                              Int32 steps) {
  std::vector<std::vector<Vector>> rings;
  if (steps < 1) return rings;
  // Turns the ring axis to the direction of travel when the angle falls. At the start angle of 180
  // degrees the tangent points to -Z; the sign makes it +Z, the way the barrel arrives, and the
  // point order carries on unbroken.
  const Float s = endAngle < startAngle ? -1.0 : 1.0;
  rings.reserve(size_t(steps) + 1);
  for (Int32 i = 0; i <= steps; ++i) {
    // Both ends are included, so steps = 4 from 180 to 90 degrees gives five rings: 180, 157.5,
    // 135, 112.5 and 90.
    const Float p = startAngle + (Float(i) / Float(steps)) * (endAngle - startAngle);
    const Vector c(centre.x + arcRadius * std::cos(p), centre.y, centre.z + arcRadius * std::sin(p));
    rings.push_back(ComputeRing(c, s * Vector(-std::sin(p), 0.0, std::cos(p)), ringRadius, count));
  }
  return rings;
}

// Checks the shape and clamps the counts but does not test the lengths, so callers run Buildable
// first. Points and faces are appended to the vectors passed in.
Bool LensGenerator::BuildMesh(Int32 shape, Float diameter, Float l1, Float l2, Float l3, Int32 segments,
                              Int32 bendSteps, std::vector<Vector>& points, std::vector<Face>& faces,
                              Int32& glassStart) {
  if (shape != SHAPE_STRAIGHT && shape != SHAPE_BENT_90 && shape != SHAPE_BENT_180) return false;
  const Int32 n = std::clamp(segments, kMinSegments, kMaxSegments);
  const Int32 steps = std::clamp(bendSteps, kMinBendSteps, kMaxBendSteps);
  const Float r = diameter / 2.0;
  MeshBuilder mesh(points, faces, n);

  const Int32 a0 = Int32(points.size());
  mesh.AppendRing(ComputeRing(Vector(), Vector(0.0, 0.0, 1.0), r, n));

  Float arc = 0.0;
  if (shape == SHAPE_BENT_90) {
    if (steps == 1) {
      mesh.AppendRing(MitreRing(0.0, r, l1, n, -1.0));
    } else {
      // The bend may not start behind the back plane, hence the limit just below l1. With l1 = 20
      // and diameter 10 the radius is 10: the arc leaves the barrel at z = 10 and ends at x = 10,
      // z = 20.
      arc = std::min(std::max(l1 - 0.01, 0.01), diameter);
      for (const auto& ring : BuildArcRings(Vector(arc, 0.0, l1 - arc), arc, r, n, kPi, kPi / 2.0, steps))
        mesh.AppendRing(ring);
    }
  } else if (shape == SHAPE_BENT_180) {
    if (steps == 1) {
      mesh.AppendRing(MitreRing(0.0, r, l1, n, -1.0));
      mesh.AppendRing(MitreRing(l2, r, l1, n, 1.0));
    } else {
      // Half of l2 is a limit as well, so the two quarter arcs do not overlap, and l3 keeps the
      // second one from running past the exit. The default lengths 20, 20, 15 and diameter 10 give
      // 9.99.
      arc = std::min({std::max(l3 - 0.01, 0.01), std::max(l1 - 0.01, 0.01), std::max(l2 / 2.0 - 0.01, 0.01), diameter});
      for (const auto& ring : BuildArcRings(Vector(arc, 0.0, l1 - arc), arc, r, n, kPi, kPi / 2.0, steps))
        mesh.AppendRing(ring);
      for (const auto& ring : BuildArcRings(Vector(l2 - arc, 0.0, l1 - arc), arc, r, n, kPi / 2.0, 0.0, steps))
        mesh.AppendRing(ring);
    }
  }

  const Int32 back = mesh.AddPoints({Vector()});
  // The fan runs the opposite way round to the one on the glass, because the two caps face
  // opposite ways. At k = n the modulo closes it at point 0.
  for (Int32 k = 1; k <= n; ++k) mesh.Triangle(back, a0 + (k % n), a0 + k - 1);

  Vector exitCentre, dir;
  Float length = 0.0;
  switch (shape) {
    case SHAPE_STRAIGHT:
      exitCentre = Vector(0.0, 0.0, l1);
      dir = Vector(0.0, 0.0, 1.0);
      length = l1;
      break;
    case SHAPE_BENT_90:
      exitCentre = Vector(diameter + l2, 0.0, l1);
      dir = Vector(1.0, 0.0, 0.0);
      length = l2;
      break;
    default:
      exitCentre = Vector(l2, 0.0, l1 - l3);
      dir = Vector(0.0, 0.0, -1.0);
      // What is left of the last leg after the bend: with l3 = 15 and radius 5, a mitred corner
      // leaves 10. It can be negative when l3 is shorter than the radius, which is why run is cut
      // off at 0.
      length = l3 - (steps == 1 ? r : arc);
      break;
  }

  // The front cap: a lip, the rim and its face, a bevel down to the recess, then the glass.
  const Float run = std::max(length, 0.0);
  const Float lip = std::min(run / 2.0, 0.3 * diameter);
  // The recess depth. A run of 20 and diameter 10 give a lip of 3 and a depth of 1; the floor of
  // 0.001 keeps the recess from collapsing when the run is 0.
  const Float g = std::max(0.001, std::min(0.4 * run, 0.1 * diameter));
  // Offsets count along the exit direction: 0 is the front edge, and negative values lie back
  // inside the barrel.
  auto ringAt = [&](Float radius, Float offset) { mesh.AppendRing(ComputeRing(exitCentre + offset * dir, dir, radius, n)); };
  Float rim = r;
  if (lip > 1e-4) {
    ringAt(r, -lip);
    ringAt(1.1 * r, -lip);
    rim = 1.1 * r;
  }
  ringAt(rim, 0.0);
  ringAt(0.88 * rim, 0.0);
  ringAt(0.84 * rim, -g);
  ringAt(0.78 * rim, -g);
  // Must be read after the recess ring and before the next one: all faces added from here on are
  // glass, n quads and n triangles, or 48 faces for 24 segments.
  glassStart = mesh.FaceCount();
  // The glass bulges forward but stays behind the rim. With g = 1 its edge lies at -1, this ring
  // at about -0.43 and the centre point at -0.2.
  ringAt(0.7071 * 0.78 * rim, 0.7071 * 0.8 * g - g);
  const Int32 m = mesh.LastRing();
  const Int32 apex = mesh.AddPoints({exitCentre + (0.8 * g - g) * dir});
  for (Int32 k = 0; k < n; ++k) mesh.Triangle(apex, m + k, m + (k + 1) % n);
  return true;
}

BaseObject* LensGenerator::GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) {
  (void)hh;
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return nullptr;
  const LensParams p = ReadParams(*bc);
  if (!Buildable(p)) return nullptr;

  std::shared_ptr<const BuiltMesh> built;
  // The vectors may run out of memory while the mesh is built or kept; that ends in no geometry
  // instead of an exception passing into the host.
  try {
    built = MeshFor(p);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!built) return nullptr;
  const std::vector<Vector>& points = built->points;
  const std::vector<Face>& faces = built->faces;
  const Int32 glassStart = built->glassStart;

  // The holder keeps the new object through the early returns below; release() at the end hands it
  // to the caller.
  HostPtr<PolygonObject, BaseObject> mesh(PolygonObject::Alloc(Int32(points.size()), Int32(faces.size())));
  if (!mesh || !mesh->GetPointW() || !mesh->GetPolygonW()) return nullptr;
  std::copy(points.begin(), points.end(), mesh->GetPointW());
  CPolygon* polygons = mesh->GetPolygonW();
  for (size_t i = 0; i < faces.size(); ++i) {
    const Face& f = faces[i];
    polygons[i] = f.triangle ? CPolygon(f.a, f.b, f.c) : CPolygon(f.a, f.b, f.c, f.d);
  }

  BaseTag* phong = mesh->MakeTag(Tphong);
  if (!phong) return nullptr;
  // The limit takes effect only when it is switched on as well as given a value. With 24 segments
  // neighbouring side faces differ by 15 degrees and look smooth, while the right-angled steps of
  // the lip stay sharp.
  phong->SetParameter(LensDescId(PHONGTAG_ANGLE_LIMIT), GeData(true), DESCFLAGS_SET::NONE);
  phong->SetParameter(LensDescId(PHONGTAG_ANGLE), GeData(kPhongLimit), DESCFLAGS_SET::NONE);

  auto* glass = dynamic_cast<SelectionTag*>(mesh->MakeTag(Tpolygonselection));
  if (!glass) return nullptr;
  glass->SetName(String(LENS_GLASS_SELECTION));
  BaseSelect* selected = glass->GetWritableBaseSelect();
  // Polygons were copied in the order of the faces, so face indices serve directly as selection
  // indices.
  for (Int32 i = glassStart; i < Int32(faces.size()); ++i) selected->Select(i);

  // Sent after the points have been written directly, so that the object refreshes what it derives
  // from them.
  mesh->Message(MSG_UPDATE);
  return mesh.release();
}

Bool RegisterLensGenerator() {
  return RegisterObjectPlugin(ID_LENS_GENERATOR, String("Lens Generator"), OBJECT_GENERATOR | PLUGINFLAG_HIDEPLUGINMENU,
                              LensGenerator::Alloc, String("lens_generator"), nullptr, 0);
}

} // namespace cinema
