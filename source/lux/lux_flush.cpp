#include "lux/lux_flush.h"

#include "lux/lux_mesh_faces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace cinema {
namespace {

using Place = std::array<long long, 3>;

Place PlaceOf(const Vector& p) {
  return {std::llround(p.x / kLuxFlushCornerCm), std::llround(p.y / kLuxFlushCornerCm),
          std::llround(p.z / kLuxFlushCornerCm)};
}

// One side of a polygon, by the places of its ends, lower first.
struct SideOf {
  Place a, b;
  UInt32 polygon;  // into the polygons found
  int corner;      // the side runs from this corner of the polygon to the next
  bool operator<(const SideOf& o) const { return a != o.a ? a < o.a : b != o.b ? b < o.b : polygon < o.polygon; }
  bool SamePlaces(const SideOf& o) const { return a == o.a && b == o.b; }
};

// The first mesh of the set holding mesh i: each set's root is its least index.
UInt32 Root(std::vector<UInt32>& up, UInt32 i) {
  while (up[i] != i) i = up[i] = up[up[i]];
  return i;
}

}  // namespace

std::vector<UInt32> LuxFlushFirsts(std::span<const LuxPlacedMesh> meshes) {
  std::vector<UInt32> up(meshes.size());
  std::iota(up.begin(), up.end(), UInt32(0));
  if (meshes.size() < 2) return up;
  struct Polygon {
    UInt32 mesh;
    Vector normal, centre;
    std::array<Vector, 4> corners;
    int n;
  };
  std::vector<Polygon> polygons;
  std::vector<SideOf> sides;
  for (UInt32 m = 0; m < UInt32(meshes.size()); ++m) {
    const PolygonObject* mesh = meshes[m].mesh;
    if (!mesh) continue;
    const Int32 count = mesh->GetPolygonCount();
    for (Int32 i = 0; i < count; ++i) {
      Vector c[4];
      const int n = LuxPolygonCorners(*mesh, meshes[m].mg, i, c);
      const Vector normal = n > 0 ? LuxPolygonNormal(c, n) : Vector();
      if (!(normal.GetLength() > 0.5)) continue;
      Vector centre;
      for (int k = 0; k < n; ++k) centre += c[k] / double(n);
      const UInt32 at = UInt32(polygons.size());
      polygons.push_back({m, normal, centre, {c[0], c[1], c[2], c[3]}, n});
      for (int k = 0; k < n; ++k) {
        Place a = PlaceOf(c[k]), b = PlaceOf(c[(k + 1) % n]);
        if (a == b) continue;
        if (b < a) std::swap(a, b);
        sides.push_back({a, b, at, k});
      }
    }
  }
  std::sort(sides.begin(), sides.end());
  // Whether the end of side s at `end` lies on the straight line between the corners of
  // both polygons beside it, and between them: the outline runs on across the side.
  const auto straight = [&](const SideOf& s, const SideOf& t, const Place& end) {
    const auto corners = [&](const SideOf& side, Vector& at, Vector& next) {
      const Polygon& p = polygons[side.polygon];
      const size_t k = size_t(side.corner), n = size_t(p.n);
      const bool first = PlaceOf(p.corners[k]) == end;
      at = p.corners[first ? k : (k + 1) % n];
      next = p.corners[first ? (k + n - 1) % n : (k + 2) % n];
    };
    Vector at, x, other, y;
    corners(s, at, x);
    corners(t, other, y);
    const Vector d = y - x;
    const double l2 = maxon::Dot(d, d);
    if (!(l2 > 0.0)) return false;
    const double u = maxon::Dot(at - x, d) / l2;
    return u > 0.0 && u < 1.0 && (at - x - d * u).GetLength() <= kLuxFlushStraight * std::sqrt(l2);
  };
  const auto flush = [&](const SideOf& s, const SideOf& t) {
    const Polygon& p = polygons[s.polygon];
    const Polygon& q = polygons[t.polygon];
    // The halves of a quad bent out of its plane, cut across two opposite sides.
    if (maxon::Dot(p.normal, q.normal) > 0.0 && straight(s, t, s.a) && straight(s, t, s.b)) return true;
    if (maxon::Dot(p.normal, q.normal) < kLuxFlushTurn) return false;
    for (int k = 0; k < q.n; ++k)
      if (std::abs(maxon::Dot(q.corners[size_t(k)] - p.centre, p.normal)) > kLuxFlushCornerCm) return false;
    const Vector a(double(s.a[0]), double(s.a[1]), double(s.a[2])), b(double(s.b[0]), double(s.b[1]), double(s.b[2]));
    const Vector from = a * kLuxFlushCornerCm, across = maxon::Cross(p.normal, (b - a) * kLuxFlushCornerCm);
    return maxon::Dot(p.centre - from, across) * maxon::Dot(q.centre - from, across) < 0.0;
  };
  // A seam is a side two polygons share and no other: where more meet (a copy's polygons
  // beside the original's, a box's edge on another's face) none meets flush.
  for (size_t begin = 0, end = 0; begin < sides.size(); begin = end) {
    end = begin + 1;
    while (end < sides.size() && sides[end].SamePlaces(sides[begin])) ++end;
    if (end - begin != 2) continue;
    const Polygon& p = polygons[sides[begin].polygon];
    const Polygon& q = polygons[sides[begin + 1].polygon];
    const UInt32 rp = Root(up, p.mesh), rq = Root(up, q.mesh);
    if (rp == rq || !flush(sides[begin], sides[begin + 1])) continue;
    up[std::max(rp, rq)] = std::min(rp, rq);
  }
  std::vector<UInt32> first(meshes.size());
  for (UInt32 m = 0; m < UInt32(meshes.size()); ++m) first[m] = Root(up, m);
  return first;
}

}  // namespace cinema
