// Meshes shared by the tests and benchmarks of the renderer, the ray collider and the
// planning run's surveys.
#pragma once

#include <cinema/cinema.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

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

// Whether the ray from o along d meets the quad q as the render meets it: as the two
// triangles across its second diagonal, (0, 1, 3) and (2, 3, 1), their sides included.
inline bool RayMeetsQuad(const cinema::Vector& o, const cinema::Vector& d, const std::array<cinema::Vector, 4>& q) {
  const auto meets = [&](const cinema::Vector& a, const cinema::Vector& b, const cinema::Vector& c) {
    const cinema::Vector e1 = b - a, e2 = c - a, h = maxon::Cross(d, e2), s = o - a;
    const double det = maxon::Dot(h, e1), u = maxon::Dot(h, s) / det;
    if (!(u >= 0.0 && u <= 1.0)) return false;
    const double v = maxon::Dot(d, maxon::Cross(s, e1)) / det;
    return v >= 0.0 && u + v <= 1.0;
  };
  return meets(q[0], q[1], q[3]) || meets(q[2], q[3], q[1]);
}

// The demo hall's Front Wall (a 1400 x 400 x 10 cm box about its origin, its face at local
// z = -5 towards -z) made again with its face of cols x rows quads, each of the face's
// points moved off(x, y) cm along z (x, y local cm), its back's corners as far, its four
// edges joining them as the box has them.
template <class Off>
bool RebuildDemoWallAs(cinema::PolygonObject* wall, int cols, int rows, const Off& off) {
  using namespace cinema;
  const Int32 front = (cols + 1) * (rows + 1);
  if (!wall->ResizeObject(front + 4, cols * rows + 5)) return false;
  Vector* p = wall->GetPointW();
  const auto at = [cols](int i, int j) { return Int32(j * (cols + 1) + i); };
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i) {
      const double x = -700.0 + 1400.0 * i / cols, y = -200.0 + 400.0 * j / rows;
      p[at(i, j)] = Vector(x, y, -5.0 + off(x, y));
    }
  const Int32 b0 = front, b1 = front + 1, b2 = front + 2, b3 = front + 3;
  p[b0] = Vector(-700, -200, 5 + off(-700.0, -200.0)), p[b1] = Vector(700, -200, 5 + off(700.0, -200.0));
  p[b2] = Vector(-700, 200, 5 + off(-700.0, 200.0)), p[b3] = Vector(700, 200, 5 + off(700.0, 200.0));
  CPolygon* f = wall->GetPolygonW();
  Int32 k = 0;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) f[k++] = CPolygon(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
  const Int32 c00 = at(0, 0), c10 = at(cols, 0), c01 = at(0, rows), c11 = at(cols, rows);
  f[k++] = CPolygon(b0, b1, b3, b2);
  f[k++] = CPolygon(c00, b0, b2, c01);
  f[k++] = CPolygon(c10, c11, b3, b1);
  f[k++] = CPolygon(c00, c10, b1, b0);
  f[k++] = CPolygon(c01, b2, b3, c11);
  return true;
}

// The wall as above, each of the face's points but its four corners `bump` cm or less off
// the plane either way (a fixed pseudo-random pattern, as a scanned wall's).
inline bool RebuildDemoWall(cinema::PolygonObject* wall, int cols, int rows, double bump) {
  return RebuildDemoWallAs(wall, cols, rows, [&](double x, double y) {
    const int i = int(std::lround((x + 700.0) * cols / 1400.0)), j = int(std::lround((y + 200.0) * rows / 400.0));
    const bool corner = (i == 0 || i == cols) && (j == 0 || j == rows);
    return corner ? 0.0 : bump * std::sin(i * 12.9898 + j * 78.233 + std::sin(i * 3.1 + j));
  });
}

// The demo's front wall's face as cols x rows quads, each with points of its own, corner
// `corner` of each (2: the third, its top right seen from the hall) pulled `pull` cm
// towards the hall: each quad's corners in the wall's own axes.
inline std::vector<std::array<cinema::Vector, 4>> PulledQuadCorners(int cols, int rows, double pull, int corner) {
  using cinema::Vector;
  std::vector<std::array<Vector, 4>> quads;
  const double w = 1400.0 / cols, h = 400.0 / rows;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const double x = -700.0 + w * i, y = -200.0 + h * j;
      std::array<Vector, 4> q = {Vector(x, y, -5), Vector(x, y + h, -5), Vector(x + w, y + h, -5), Vector(x + w, y, -5)};
      q[size_t(corner)].z -= pull;
      quads.push_back(q);
    }
  return quads;
}

// The demo's front wall made of those quads alone: torn, each quad's sides free of its
// neighbours'.
inline bool PulledQuads(cinema::PolygonObject* wall, int cols, int rows, double pull, int corner) {
  using namespace cinema;
  const std::vector<std::array<Vector, 4>> quads = PulledQuadCorners(cols, rows, pull, corner);
  const Int32 count = Int32(quads.size());
  if (!wall->ResizeObject(4 * count, count)) return false;
  Vector* p = wall->GetPointW();
  CPolygon* f = wall->GetPolygonW();
  for (Int32 k = 0; k < count; ++k) {
    for (int c = 0; c < 4; ++c) p[4 * k + c] = quads[size_t(k)][size_t(c)];
    f[k] = CPolygon(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
  }
  return true;
}

// 280 x 80 squares of 5 cm, each cut into two triangles, standing 14 x 4 m square to z at
// z = 1580, 20 cm before the demo hall's Front Wall: connected, or as a soup (each
// triangle with points of its own, up to 2 cm before or behind); each triangle wound one
// way, or, `eitherWay`, turned at random. The depths and turns are drawn from a fixed seed.
// `shelf` adds a shelf of 280 x 4 squares of the same mesh, 2 m up and reaching from the
// sheet back to the wall (a soup's squares up to 2 cm above or below it), so that the
// mesh's box holds what lies behind the sheet.
inline cinema::PolygonObject* TrianglesBeforeTheFrontWall(bool soup, bool eitherWay, bool shelf = false) {
  using namespace cinema;
  constexpr int kCols = 280, kRows = 80, kShelfRows = 4;
  std::vector<Vector> points;
  std::vector<CPolygon> triangles;
  std::mt19937 draw(11);
  std::uniform_real_distribution<double> depth(-2.0, 2.0);
  // One sheet of rows x kCols squares at(i, j), shifted along `across` in a soup.
  const auto sheet = [&](int rows, const auto& at, const Vector& across) {
    const Int32 first = Int32(points.size());
    if (!soup)
      for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= kCols; ++i) points.push_back(at(i, j));
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < kCols; ++i) {
        const int corners[2][3][2] = {{{i, j}, {i, j + 1}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i + 1, j}}};
        for (const auto& t : corners) {
          Int32 ids[3];
          const Vector shift = across * depth(draw);
          for (int c = 0; c < 3; ++c) {
            if (soup) {
              ids[c] = Int32(points.size());
              points.push_back(at(t[c][0], t[c][1]) + shift);
            } else {
              ids[c] = first + Int32(t[c][1] * (kCols + 1) + t[c][0]);
            }
          }
          const bool turned = eitherWay && (draw() & 1);
          triangles.push_back(turned ? CPolygon(ids[2], ids[1], ids[0]) : CPolygon(ids[0], ids[1], ids[2]));
        }
      }
  };
  sheet(kRows, [](int i, int j) { return Vector(-700.0 + 5.0 * i, 5.0 * j, 1580.0); }, Vector(0, 0, 1));
  if (shelf) sheet(kShelfRows, [](int i, int j) { return Vector(-700.0 + 5.0 * i, 200.0, 1580.0 + 5.0 * j); }, Vector(0, 1, 0));
  PolygonObject* mesh = PolygonObject::Alloc(Int32(points.size()), Int32(triangles.size()));
  if (!mesh) return nullptr;
  std::copy(points.begin(), points.end(), mesh->GetPointW());
  std::copy(triangles.begin(), triangles.end(), mesh->GetPolygonW());
  mesh->SetName(String("Triangles"));
  return mesh;
}

} // namespace bwtest
