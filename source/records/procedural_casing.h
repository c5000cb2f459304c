// The parametric projector body: a box with a lens on its front face, and the host
// objects built from it. Casing coordinates are centimetres: the front face lies at z = 0,
// the body extends towards +z and a straight lens projects towards -z.
#pragma once

#include <cinema/polygon.h>
#include <cinema/scene.h>

namespace cinema {

struct ProceduralCasing {
  double width = 80.0;
  double height = 40.0;
  double depth = 110.0;
  double lensOffsetX = 0.0;
  double lensOffsetY = 0.0;
  Int32 lensType = 0; // 0 straight, 1 bent 90 degrees, 2 bent 180 degrees
  double lensDiameter = 10.0;
  double lensL1 = 5.0;
  double lensL2 = 20.0;
  double lensL3 = 15.0;
  double lensRotationDeg = 0.0;
};

// Where the lens sits and where its beam leaves, derived from a casing.
struct ProceduralCasingFrame {
  double lensCenterX = 0.0;
  double lensCenterY = 0.0;
  double bendAngle = 0.0;
  double mountLength = 0.0;
  double exitPoint[3] = {0.0, 0.0, 0.0};
  double exitDirection[3] = {0.0, 0.0, 0.0};
};

void SanitizeProceduralCasing(ProceduralCasing& casing);
ProceduralCasingFrame ResolveProceduralCasingFrame(const ProceduralCasing& casing);

// The constructors place the front-face centre at origin and insert nothing anywhere;
// each answers null when the object cannot be made.
BaseObject* AllocProceduralBody(const ProceduralCasing& casing, const Vector& origin);
PolygonObject* AllocProceduralCasingMesh(const ProceduralCasing& casing, const Vector& origin);
BaseObject* AllocProceduralLens(const ProceduralCasing& casing, const ProceduralCasingFrame& frame,
                                const Vector& origin);

inline DescID MakeDescId(Int32 id) { return DescID(DescLevel(id)); }

} // namespace cinema
