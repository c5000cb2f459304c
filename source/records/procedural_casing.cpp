/*
 * Turns a set of casing measurements into a valid box with a lens, works out where the lens sits
 * and where its beam leaves, and builds the matching host objects. SanitizeProceduralCasing must
 * run before ResolveProceduralCasingFrame, which relies on its ranges, and the resolved frame then
 * feeds AllocProceduralLens. The body comes either as a cube primitive or as a mesh.
 */
#include "records/procedural_casing.h"

#include "lens/lens_generator.h"
#include "ground/plugin_ids.h"
#include "records/mesh_conversion.h"
#include "ground/plain_math.h"

#include "Model3DGeometry.h"
#include "ProceduralCasing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace cinema {
namespace {

// Raises v to lo; a value that is not a number (stored files can hold anything) becomes lo.
double AtLeast(double v, double lo) { return v >= lo ? v : lo; }

// half must not be negative, since std::clamp needs ordered bounds; the callers floor it at 0. A
// value that is not finite centres the lens.
double ClampOffset(double v, double half) { return std::isfinite(v) ? std::clamp(v, -half, half) : 0.0; }

} // namespace

// The order matters: width and height limit the diameter, the lens type sets the minimum of L1,
// and the diameter sets the minimum of L2 for type 2.
void SanitizeProceduralCasing(ProceduralCasing& c) {
  c.width = AtLeast(c.width, 1.0);
  c.height = AtLeast(c.height, 1.0);
  c.depth = AtLeast(c.depth, 1.0);
  c.lensType = std::clamp<Int32>(c.lensType, 0, 2);
  const double side = std::max(1.0, std::min(c.width, c.height));
  // An 80 x 40 face caps a diameter of 60 at 40.
  c.lensDiameter = std::max(1.0, std::isnan(c.lensDiameter) ? 1.0 : std::min(c.lensDiameter, side));
  c.lensL1 = AtLeast(c.lensL1, c.lensType == 1 ? 0.0 : 0.1);
  c.lensL2 = AtLeast(c.lensL2, 0.1);
  // L2 is the sideways distance between the two parallel barrels, so anything under one diameter
  // would make them overlap. Diameter 10 with L2 5 gives 10.1.
  if (c.lensType == 2) c.lensL2 = AtLeast(c.lensL2, c.lensDiameter + 0.1);
  c.lensL3 = AtLeast(c.lensL3, 0.1);
  if (!std::isfinite(c.lensRotationDeg)) {
    c.lensRotationDeg = 0.0;
  } else {
    // fmod keeps the sign, so -90 stays -90 and is then lifted to 270, while 450 becomes 90.
    c.lensRotationDeg = std::fmod(c.lensRotationDeg, 360.0);
    if (c.lensRotationDeg < 0.0) c.lensRotationDeg += 360.0;
    if (c.lensRotationDeg >= 360.0) c.lensRotationDeg = 0.0; // -1e-18 + 360 rounds to 360
  }
}

ProceduralCasingFrame ResolveProceduralCasingFrame(const ProceduralCasing& c) {
  ProceduralCasingFrame f;
  const double d = c.lensDiameter;
  // Keeps the whole lens on the front face: width 80 and diameter 10 allow offsets from -35 to 35.
  f.lensCenterX = ClampOffset(c.lensOffsetX, std::max((c.width - d) / 2.0, 0.0));
  f.lensCenterY = ClampOffset(c.lensOffsetY, std::max((c.height - d) / 2.0, 0.0));
  // Rotation 0 gives -90 degrees, which makes the type 1 exit direction (0, 1, 0), straight up;
  // rotation 90 gives (-1, 0, 0).
  f.bendAngle = -std::clamp(c.lensRotationDeg, 0.0, 360.0) * kPi / 180.0 - kPi / 2.0;
  const double cs = std::cos(f.bendAngle), sn = std::sin(f.bendAngle);
  // For type 1 the mount reaches the axis of the bent barrel: diameter 10 and L1 5 give 10, the
  // same depth as the exit point.
  f.mountLength = c.lensType == 1 ? d / 2.0 + c.lensL1 : c.lensL1;
  const double x = f.lensCenterX, y = f.lensCenterY;
  auto set = [](double* out, double a, double b, double e) {
    out[0] = a;
    out[1] = b;
    out[2] = e;
  };
  switch (c.lensType) {
    case 1:
      set(f.exitPoint, x + cs * (d + c.lensL2), y - sn * (d + c.lensL2), -(d / 2.0 + c.lensL1));
      set(f.exitDirection, cs, -sn, 0.0);
      break;
    // The beam turns back towards +z: with L1 5 and L3 15 it leaves at z = 10, beside the body.
    case 2:
      set(f.exitPoint, x + cs * c.lensL2, y - sn * c.lensL2, c.lensL3 - c.lensL1);
      set(f.exitDirection, 0.0, 0.0, 1.0);
      break;
    default:
      set(f.exitPoint, x, y, -c.lensL1);
      set(f.exitDirection, 0.0, 0.0, -1.0);
      break;
  }
  return f;
}

BaseObject* AllocProceduralBody(const ProceduralCasing& casing, const Vector& origin) {
  BaseObject* body = BaseObject::Alloc(Ocube);
  if (!body) return nullptr;
  body->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(casing.width, casing.height, casing.depth));
  // The cube's origin is its centre, so half the depth brings its front face to origin.z.
  body->SetRelPos(Vector(origin.x, origin.y, origin.z + casing.depth / 2.0));
  return body;
}

PolygonObject* AllocProceduralCasingMesh(const ProceduralCasing& casing, const Vector& origin) {
  kestrune::ProceduralProjectorBody body;
  // Back to metres, because ConvertMeshGeometryToC4D multiplies by 100 again.
  body.width = casing.width * 0.01;
  body.height = casing.height * 0.01;
  body.depth = casing.depth * 0.01;
  const kestrune::Model3DGeometry geometry = kestrune::BuildProceduralCasingGeometry(body);
  if (geometry.vertices.empty() || geometry.faces.empty()) return nullptr;
  std::vector<Vector> points, uvs;
  std::vector<CPolygon> polygons;
  ConvertMeshGeometryToC4D(geometry, points, polygons, uvs);
  PolygonObject* mesh = CreatePolygonMeshObject(points, polygons, uvs);
  if (mesh) mesh->SetRelPos(origin);
  return mesh;
}

BaseObject* AllocProceduralLens(const ProceduralCasing& casing, const ProceduralCasingFrame& frame,
                                const Vector& origin) {
  BaseObject* lens = BaseObject::Alloc(ID_LENS_GENERATOR);
  if (!lens) return nullptr;
  lens->SetName(String("Lens"));
  BaseContainer* bc = lens->GetDataInstance();
  bc->SetInt32(LensGenerator::LENS_SHAPE, casing.lensType);
  bc->SetFloat(LensGenerator::LENS_DIAMETER, casing.lensDiameter);
  // Takes the mount length from the frame, not lensL1, so a type 1 lens bends where the exit point
  // was computed.
  bc->SetFloat(LensGenerator::LENS_LENGTH1, frame.mountLength);
  bc->SetFloat(LensGenerator::LENS_LENGTH2, casing.lensL2);
  bc->SetFloat(LensGenerator::LENS_LENGTH3, casing.lensL3);
  // The pitch of pi turns the generator's +z barrel into the casing's -z.
  lens->SetRelPos(origin + Vector(frame.lensCenterX, frame.lensCenterY, 0.0));
  lens->SetRelRot(Vector(0.0, kPi, -frame.bendAngle));
  return lens;
}

} // namespace cinema
