// Meshes the mesh-reading tests build: an owned polygon object of given points and
// polygons, and a mesh cut into thin triangles with points of their own along its sides.
#pragma once

#include <cinema/cinema.h>

#include <memory>
#include <vector>

namespace luxmeshtest {

using namespace cinema;

struct ObjectFree {
  void operator()(BaseObject* op) const { BaseObject::Free(op); }
};
using ObjectPtr = std::unique_ptr<BaseObject, ObjectFree>;

struct Built {
  std::vector<Vector> points;
  std::vector<CPolygon> polygons;
};

// A mesh of the given points and quads (or triangles, a repeated last corner).
inline ObjectPtr Mesh(const std::vector<Vector>& points, const std::vector<CPolygon>& polygons) {
  PolygonObject* op = PolygonObject::Alloc(Int32(points.size()), Int32(polygons.size()));
  for (size_t i = 0; i < points.size(); ++i) op->GetPointW()[i] = points[i];
  for (size_t i = 0; i < polygons.size(); ++i) op->GetPolygonW()[i] = polygons[i];
  return ObjectPtr(op);
}
inline ObjectPtr Mesh(const Built& b) { return Mesh(b.points, b.polygons); }

// Each polygon as a fan of 2 x `parts` triangles from its first corner over its second
// and third sides, with points of its own along them: polygon q's are 2 parts q to
// 2 parts (q + 1) - 1.
inline Built Slivered(const Built& in, int parts) {
  Built b{in.points, {}};
  for (const CPolygon& q : in.polygons) {
    const auto fan = [&](Int32 from, Int32 to) {
      Int32 last = from;
      for (int k = 1; k <= parts; ++k) {
        Int32 next = to;
        if (k < parts) {
          const double f = double(k) / parts;
          b.points.push_back(b.points[size_t(from)] * (1.0 - f) + b.points[size_t(to)] * f);
          next = Int32(b.points.size()) - 1;
        }
        b.polygons.emplace_back(q.a, last, next, next);
        last = next;
      }
    };
    fan(q.b, q.c);
    fan(q.c, q.d);
  }
  return b;
}

} // namespace luxmeshtest
