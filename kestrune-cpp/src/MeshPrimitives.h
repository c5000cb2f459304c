#pragma once

// Small polygon meshes built from a few numbers, without the host. The
// functions are unit-free; callers pass host centimetres. No function checks
// its arguments.

#include "Vector3D.h"

#include <cstdint>
#include <vector>

namespace kestrune {

// Faces hold four vertex indices for a quadrangle, three for a triangle. A
// face's normal is (v1 - v0) x (v2 - v1).
struct Mesh {
  std::vector<Vector3D> vertices;
  std::vector<std::vector<std::int32_t>> faces;
};

// A box centred on the origin; every face normal points into the box.
Mesh CreateCube(double sizeX, double sizeY, double sizeZ);

// One quadrangle at depth x facing +X: width along Y, height along Z.
Mesh CreateRectanglePlane(double width, double height, double x, double centreY, double centreZ);

// The open box that receives a projection, along +X from the origin to the
// far opening (width x height, moved by the offsets) at x = length. The
// collar frames its start; the far plane closes the opening and comes last.
Mesh CreateOpenBox(double width, double height, double length, double offsetY, double offsetZ, bool farPlane,
                   bool collar);

// Axis Y, centred on the origin; fewer than 3 segments build 3.
Mesh CreateCylinder(double radius, double height, std::int32_t segments);

// Apex at +height/2 on the axis: 'x', 'z', anything else means Y. Fewer than
// 3 segments build 3.
Mesh CreateCone(double radius, double height, std::int32_t segments, char axis);

// The light-probe model scaled by size (its height): the fine table or the
// coarse one, whose triangles repeat their third index.
Mesh CreateSonde(double size, bool fine);

}  // namespace kestrune
