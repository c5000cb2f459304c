// Meshes shared by the tests and benchmarks of the renderer and the ray collider.
#pragma once

#include <cinema/cinema.h>

#include <cmath>

namespace bwtest {

// A bumpy ball of radius r about its origin made of `triangles` triangles (a lat-long grid).
inline cinema::PolygonObject* BumpyBall(cinema::Int32 triangles, cinema::Float r) {
  using namespace cinema;
  const Int32 rings = Int32(std::sqrt(triangles / 4.0)), segs = triangles / (2 * rings);
  PolygonObject* op = PolygonObject::Alloc((rings + 1) * segs, 2 * rings * segs);
  Vector* p = op->GetPointW();
  for (Int32 i = 0; i <= rings; ++i)
    for (Int32 k = 0; k < segs; ++k) {
      const Float th = M_PI * i / rings, ph = 2 * M_PI * k / segs;
      const Float rad = r * (1 + 0.05 * std::sin(13 * th) * std::cos(17 * ph));
      p[i * segs + k] = Vector(rad * std::sin(th) * std::cos(ph), rad * std::cos(th), rad * std::sin(th) * std::sin(ph));
    }
  CPolygon* v = op->GetPolygonW();
  Int32 n = 0;
  for (Int32 i = 0; i < rings; ++i)
    for (Int32 k = 0; k < segs; ++k) {
      const Int32 a = i * segs + k, b = i * segs + (k + 1) % segs, c = a + segs, d = b + segs;
      v[n++] = CPolygon(a, b, d);
      v[n++] = CPolygon(a, d, c);
    }
  return op;
}

// A quad (a, b, c, d) with texture coordinates (0, 0), (1, 0), (1, 1), (0, 1) from a.
inline cinema::PolygonObject* TexturedQuad(const cinema::Vector& a, const cinema::Vector& b, const cinema::Vector& c,
                                           const cinema::Vector& d) {
  using namespace cinema;
  PolygonObject* op = PolygonObject::Alloc(4, 1);
  Vector* p = op->GetPointW();
  p[0] = a, p[1] = b, p[2] = c, p[3] = d;
  op->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  UVWTag* uvw = UVWTag::Alloc(1);
  uvw->SetSlow(0, UVWStruct{Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)});
  op->InsertTag(uvw);
  return op;
}

} // namespace bwtest
