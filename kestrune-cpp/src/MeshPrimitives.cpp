/*
 * Generates simple meshes as vertex lists plus faces of three or four vertex indices. The box and
 * plane builders append rings of four corners with AddRing and join them by the index it returns,
 * so a ring must exist before faces refer to it. The cylinder and cone compute their rims from
 * angles, and the sonde scales fixed tables. Each call returns a fresh mesh and shares nothing
 * with other calls.
 */
#include "MeshPrimitives.h"

#include "SondeMesh.h"

#include <algorithm>
#include <cmath>

namespace kestrune {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Four vertices at depth x, corners going (-,-), (+,-), (+,+), (-,+).
std::int32_t AddRing(Mesh& mesh, double x, double halfY, double halfZ, double centreY, double centreZ) {
  // Taken before the appends, so it is the index of the ring's first corner; the others follow at
  // +1 to +3.
  const auto first = static_cast<std::int32_t>(mesh.vertices.size());
  mesh.vertices.emplace_back(x, centreY - halfY, centreZ - halfZ);
  mesh.vertices.emplace_back(x, centreY + halfY, centreZ - halfZ);
  mesh.vertices.emplace_back(x, centreY + halfY, centreZ + halfZ);
  mesh.vertices.emplace_back(x, centreY - halfY, centreZ + halfZ);
  return first;
}

// Joins equal corners of two rings with four side quads and leaves both ends open. With a at the
// smaller x and positive half sizes, the right-hand normals point outward; swapping a and b turns
// them inward.
void LinkRings(Mesh& mesh, std::int32_t a, std::int32_t b) {
  mesh.faces.push_back({a, a + 1, b + 1, b});
  mesh.faces.push_back({a + 2, a + 3, b + 3, b + 2});
  mesh.faces.push_back({a + 3, a, b, b + 3});
  mesh.faces.push_back({a + 1, a + 2, b + 2, b + 1});
}

// V and F are deduced from the table sizes. Indices are copied unchanged, so faces must come from
// the table that belongs to these vertices.
template <std::size_t V, std::size_t F>
Mesh ScaledTable(const std::array<Vector3D, V>& vertices, const std::array<std::array<std::int32_t, 4>, F>& faces,
                 double size) {
  Mesh mesh;
  mesh.vertices.reserve(V);
  for (const Vector3D& v : vertices) mesh.vertices.emplace_back(v.x * size, v.y * size, v.z * size);
  mesh.faces.reserve(F);
  for (const auto& f : faces) mesh.faces.push_back({f[0], f[1], f[2], f[3]});
  return mesh;
}

}  // namespace

Mesh CreateCube(double sizeX, double sizeY, double sizeZ) {
  const double hx = 0.5 * sizeX;
  const double hy = 0.5 * sizeY;
  const double hz = 0.5 * sizeZ;
  Mesh mesh;
  mesh.vertices = {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {-hx, hy, -hz},
                   {-hx, -hy, hz},  {hx, -hy, hz},  {hx, hy, hz},  {-hx, hy, hz}};
  // For positive sizes each quad's right-hand normal points into the cube, the opposite of the
  // sides made by LinkRings.
  mesh.faces = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}};
  return mesh;
}

// Width runs along Y and height along Z. For positive sizes the right-hand normal points towards
// +X.
Mesh CreateRectanglePlane(double width, double height, double x, double centreY, double centreZ) {
  Mesh mesh;
  mesh.vertices.reserve(4);
  AddRing(mesh, x, 0.5 * width, 0.5 * height, centreY, centreZ);
  mesh.faces.push_back({0, 1, 2, 3});
  return mesh;
}

Mesh CreateOpenBox(double width, double height, double length, double offsetY, double offsetZ, bool farPlane,
                   bool collar) {
  const double hw = 0.5 * width;
  const double hh = 0.5 * height;
  const std::size_t planeVertices = farPlane ? 4 : 0;
  const std::size_t planeFaces = farPlane ? 1 : 0;
  Mesh mesh;
  // The plain box starts slightly behind the origin at x = -0.1, is closed there and stays open at
  // length, where the offsets shift the opening.
  if (!collar) {
    mesh.vertices.reserve(8 + planeVertices);
    mesh.faces.reserve(5 + planeFaces);
    const std::int32_t r0 = AddRing(mesh, -0.1, hw, hh, 0.0, 0.0);
    const std::int32_t r1 = AddRing(mesh, length, hw, hh, offsetY, offsetZ);
    mesh.faces.push_back({r0 + 3, r0 + 2, r0 + 1, r0});
    LinkRings(mesh, r0, r1);
  } else {
    // The collar's half sizes exceed the opening's half size plus its offset, so the outer ring
    // always surrounds the mouth. With hw = 1 and offsetY = 1, cy is max(2.6, 2) = 2.6.
    const double cy = std::max(1.6 * hw + std::abs(offsetY), 2.0 * hw);
    const double cz = std::max(1.6 * hh + std::abs(offsetZ), 2.0 * hh);
    const double m = std::max(cy, cz);
    // Limits the collar's front to the box length. For width 2, height 1, length 10 and no
    // offsets, m and d are 2 and t is 0.2, so the mouth has half sizes 0.2 and 0.1.
    const double d = std::min(m, length);
    // The tunnel's mouth is the far opening seen from the origin at depth d.
    const double t = length > 0.0 ? d / length : 1.0;
    // When the collar reaches the far opening, mouth and opening nearly coincide, and a tunnel
    // between them would have almost no depth. This case needs 12 vertices and 9 faces instead of
    // 16 and 13.
    const bool tunnel = t < 0.999;
    mesh.vertices.reserve((tunnel ? 16 : 12) + planeVertices);
    mesh.faces.reserve((tunnel ? 13 : 9) + planeFaces);
    const std::int32_t a = AddRing(mesh, -0.5 * m, cy, cz, 0.0, 0.0);
    const std::int32_t b = AddRing(mesh, d, cy, cz, 0.0, 0.0);
    const std::int32_t c = AddRing(mesh, d, hw * t, hh * t, offsetY * t, offsetZ * t);
    mesh.faces.push_back({a + 3, a + 2, a + 1, a});
    LinkRings(mesh, a, b);
    // These four quads fill the frame between the collar's front edge and the mouth, leaving the
    // mouth open.
    mesh.faces.push_back({b, b + 1, c + 1, c});
    mesh.faces.push_back({b + 1, b + 2, c + 2, c + 1});
    mesh.faces.push_back({b + 2, b + 3, c + 3, c + 2});
    mesh.faces.push_back({b + 3, b, c, c + 3});
    if (tunnel) {
      const std::int32_t far = AddRing(mesh, length, hw, hh, offsetY, offsetZ);
      LinkRings(mesh, c, far);
    }
  }
  if (farPlane) {
    // The plane gets its own four vertices rather than sharing those of the opening, and its face
    // comes last in the list.
    const std::int32_t n = AddRing(mesh, length, hw, hh, offsetY, offsetZ);
    mesh.faces.push_back({n, n + 1, n + 2, n + 3});
  }
  return mesh;
}

// The axis is Y. Bottom rim vertices take indices 0 to n - 1, the top rim n to 2n - 1, and the cap
// centres 2n and 2n + 1. Fewer than 3 segments are raised to 3.
Mesh CreateCylinder(double radius, double height, std::int32_t segments) {
  const std::int32_t n = std::max(segments, 3);
  const double hh = 0.5 * height;
  Mesh mesh;
  mesh.vertices.reserve(2 * static_cast<std::size_t>(n) + 2);
  for (double y : {-hh, hh}) {
    for (std::int32_t i = 0; i < n; ++i) {
      const double theta = (i * kTwoPi) / n;
      mesh.vertices.emplace_back(radius * std::cos(theta), y, radius * std::sin(theta));
    }
  }
  mesh.vertices.emplace_back(0.0, -hh, 0.0);
  mesh.vertices.emplace_back(0.0, hh, 0.0);
  mesh.faces.reserve(3 * static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    // Wraps to the first rim vertex, so the seam needs no duplicates: with n = 8 the last quad is
    // 7, 0, 8, 15.
    const std::int32_t next = i + 1 < n ? i + 1 : 0;
    mesh.faces.push_back({i, next, n + next, n + i});
  }
  for (std::int32_t i = 1; i <= n; ++i) mesh.faces.push_back({2 * n, i % n, i - 1});
  for (std::int32_t i = 1; i <= n; ++i) mesh.faces.push_back({2 * n + 1, n + i - 1, n + (i % n)});
  return mesh;
}

// Vertex 0 is the apex at the positive end of the axis, 1 to n are the rim and n + 1 is the base
// centre. Any axis other than 'x' or 'z' means Y.
Mesh CreateCone(double radius, double height, std::int32_t segments, char axis) {
  const std::int32_t n = std::max(segments, 3);
  const double hh = 0.5 * height;
  Mesh mesh;
  mesh.vertices.reserve(static_cast<std::size_t>(n) + 2);
  // (along the axis, first across, second across) to (x, y, z).
  const auto place = [axis](double along, double u, double v) {
    if (axis == 'z') return Vector3D(u, v, along);
    if (axis == 'x') return Vector3D(along, u, v);
    return Vector3D(u, along, v);
  };
  mesh.vertices.push_back(place(hh, 0.0, 0.0));
  for (std::int32_t i = 0; i < n; ++i) {
    const double theta = (i * kTwoPi) / n;
    mesh.vertices.push_back(place(-hh, radius * std::cos(theta), radius * std::sin(theta)));
  }
  mesh.vertices.push_back(place(-hh, 0.0, 0.0));
  mesh.faces.reserve(2 * static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) mesh.faces.push_back({0, i, i < n ? i + 1 : 1});
  // Walks the rim the other way round from the side faces, so each rim edge is used in opposite
  // directions by its two triangles.
  for (std::int32_t i = 1; i <= n; ++i) mesh.faces.push_back({n + 1, i < n ? i + 1 : 1, i});
  return mesh;
}

// Both branches pair vertices and quads of the same table; mixing them would make the indices
// refer to the wrong points.
Mesh CreateSonde(double size, bool fine) {
  return fine ? ScaledTable(sonde_mesh::kHighVertices, sonde_mesh::kHighQuads, size)
              : ScaledTable(sonde_mesh::kLowVertices, sonde_mesh::kLowQuads, size);
}

}  // namespace kestrune
