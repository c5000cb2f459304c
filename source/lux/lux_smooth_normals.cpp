#include "lux/lux_smooth_normals.h"

#include "lux/lux_mesh_faces.h"
#include "ground/plain_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace cinema {
namespace {

// Points this close (cm) are one place, as the mesh's faces join them.
constexpr double kPlaceCm = 0.1;
// A side is searched for the places that lie on it through at most this many cells.
constexpr double kMostSideCells = 4096.0;

// The place a point lies at, to kPlaceCm.
std::array<long long, 3> KeyAt(const Vector& w) {
  return {std::llround(w.x / kPlaceCm), std::llround(w.y / kPlaceCm), std::llround(w.z / kPlaceCm)};
}

}  // namespace

std::optional<Vector> LuxSmoothNormals::At(const LuxMeshFaces& faces, Int32 polygon, const Vector& point,
                                           const Vector& facing) {
  const BaseObject* op = faces.Mesh();
  if (!op || op->GetType() != Opolygon) return std::nullopt;
  const auto& mesh = *static_cast<const PolygonObject*>(op);
  const Facets& f = Of(op, mesh);
  if (polygon < 0 || size_t(polygon) >= f.normal.size() || !(f.normal[size_t(polygon)].GetLength() > 0.5)) return std::nullopt;
  Vector c[4];
  int n = LuxPolygonCorners(mesh, op->GetMg(), polygon, c);
  if (n == 0) return std::nullopt;
  const CPolygon& q = mesh.GetPolygonR()[polygon];
  Int32 places[4] = {f.place[size_t(q.a)], f.place[size_t(q.b)], f.place[size_t(q.c)], f.place[size_t(q.d)]};
  // The corners of the piece it stands in, where each lies at a place of the mesh.
  if (const std::span<const Vector> piece = faces.PieceOf(polygon); piece.size() >= 3 && piece.size() <= 4) {
    Int32 found[4];
    bool all = true;
    for (size_t k = 0; k < piece.size() && all; ++k) {
      const auto it = std::lower_bound(f.placeAt.begin(), f.placeAt.end(), std::make_pair(KeyAt(piece[k]), Int32(-1)));
      all = it != f.placeAt.end() && it->first == KeyAt(piece[k]);
      if (all) found[k] = it->second;
    }
    if (all) {
      n = int(piece.size());
      std::copy(piece.begin(), piece.end(), c);
      std::copy_n(found, n, places);
    }
  }
  const Vector own = f.normal[size_t(polygon)];
  Vector at[4];
  for (int k = 0; k < n; ++k) {
    for (const auto& [other, angle] : f.around[size_t(places[k])]) {
      const Vector m = Facing(f.normal[size_t(other)], own);  // however its corners are listed
      if (DegreesBetween(m, own) < kLuxCreaseDeg) at[k] += m * angle;
    }
    if (!(at[k].GetLength() > 1e-9)) at[k] = own;
  }
  // Blended over the triangle of the polygon's fan that holds the point best.
  Vector blend = own;
  double best = -HUGE_VAL;
  for (int k = 1; k + 1 < n; ++k) {
    const Vector e1 = c[k] - c[0], e2 = c[k + 1] - c[0], d = point - c[0];
    const double d11 = maxon::Dot(e1, e1), d12 = maxon::Dot(e1, e2), d22 = maxon::Dot(e2, e2);
    const double det = d11 * d22 - d12 * d12;
    if (!(std::abs(det) > 1e-12)) continue;
    const double b1 = (d22 * maxon::Dot(d, e1) - d12 * maxon::Dot(d, e2)) / det;
    const double b2 = (d11 * maxon::Dot(d, e2) - d12 * maxon::Dot(d, e1)) / det;
    const double b0 = 1.0 - b1 - b2, least = std::min({b0, b1, b2});
    if (least > best) best = least, blend = at[0] * b0 + at[k] * b1 + at[k + 1] * b2;
  }
  const double l = blend.GetLength();
  if (!(l > 1e-9)) return std::nullopt;
  blend = blend / l;
  return Facing(blend, facing);
}

const LuxSmoothNormals::Facets& LuxSmoothNormals::Of(const BaseObject* op, const PolygonObject& mesh) {
  auto [it, added] = meshes_.try_emplace(op);
  if (!added) return it->second;
  Facets& f = it->second;
  const Int32 count = std::max(mesh.GetPolygonCount(), Int32(0));
  const Int32 points = std::max(mesh.GetPointCount(), Int32(0));
  const Matrix mg = op->GetMg();
  // Points that lie together are one place, whatever their index.
  const auto keyOf = [](const Vector& q, double size) {
    return Key{std::llround(std::floor(q.x / size)), std::llround(std::floor(q.y / size)),
               std::llround(std::floor(q.z / size))};
  };
  const Vector* p = mesh.GetPointR();
  std::vector<std::pair<Key, Int32>> byKey{size_t(points)};
  for (Int32 i = 0; i < points; ++i) {
    const Vector w = mg * p[i];
    byKey[size_t(i)] = {KeyAt(w), i};
  }
  std::sort(byKey.begin(), byKey.end());
  f.place.assign(size_t(points), 0);
  std::vector<Vector> at;
  for (size_t k = 0; k < byKey.size(); ++k) {
    if (k == 0 || byKey[k].first != byKey[k - 1].first) {
      at.push_back(mg * p[byKey[k].second]);
      f.placeAt.emplace_back(byKey[k].first, Int32(at.size()) - 1);
    }
    f.place[size_t(byKey[k].second)] = Int32(at.size()) - 1;
  }
  f.normal.resize(size_t(count));
  f.around.resize(at.size());
  // Each polygon's sides between places, kept to find the places that lie along them.
  struct Side {
    Int32 polygon, a, b;
  };
  std::vector<Side> sides;
  double lengths = 0.0;
  const CPolygon* polygons = mesh.GetPolygonR();
  for (Int32 i = 0; i < count; ++i) {
    Vector c[4];
    const int n = LuxPolygonCorners(mesh, mg, i, c);
    if (n == 0) continue;
    f.normal[size_t(i)] = LuxPolygonNormal(c, n);
    const Int32 ids[4] = {polygons[i].a, polygons[i].b, polygons[i].c, polygons[i].d};
    // The polygon's corners at places of their own, in order: a quad with two corners in
    // one place (a ball's pole) is the triangle it shows.
    Int32 places[4];
    int m = 0;
    for (int k = 0; k < n; ++k) {
      const Int32 q = f.place[size_t(ids[k])];
      if (m == 0 || (places[m - 1] != q && (k + 1 < n || places[0] != q))) places[m++] = q;
    }
    for (int k = 0; k < m; ++k) {
      const Vector& here = at[size_t(places[k])];
      const Vector in = at[size_t(places[(k + m - 1) % m])] - here, out = at[size_t(places[(k + 1) % m])] - here;
      const double li = in.GetLength(), lo = out.GetLength();
      const double angle = m >= 3 && li > 0.0 && lo > 0.0
                               ? std::acos(std::clamp(maxon::Dot(in, out) / (li * lo), -1.0, 1.0))
                               : 0.0;
      f.around[size_t(places[k])].push_back({i, angle});
      if (m >= 3) {
        sides.push_back({i, places[k], places[(k + 1) % m]});
        lengths += lo;
      }
    }
  }
  // A place on another polygon's side (a neighbour's side split there) sees that polygon
  // as a straight angle: the polygons on the other side of it make up the rest.
  if (sides.empty()) return f;
  const double cell = std::max(lengths / double(sides.size()), 10.0 * kPlaceCm);
  std::vector<std::pair<Key, Int32>> grid(at.size());
  for (size_t k = 0; k < at.size(); ++k) grid[k] = {keyOf(at[k], cell), Int32(k)};
  std::sort(grid.begin(), grid.end());
  for (const Side& s : sides) {
    const Vector a = at[size_t(s.a)], d = at[size_t(s.b)] - a;
    const double len = d.GetLength();
    if (!(len > 2.0 * kPlaceCm) || !std::isfinite(len)) continue;
    const Vector way = d / len, pad{kPlaceCm, kPlaceCm, kPlaceCm};
    const Vector b = a + d;
    const Key lo = keyOf(Vector{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)} - pad, cell);
    const Key hi = keyOf(Vector{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)} + pad, cell);
    if (double(hi[0] - lo[0] + 1) * double(hi[1] - lo[1] + 1) * double(hi[2] - lo[2] + 1) > kMostSideCells) continue;
    for (long long x = lo[0]; x <= hi[0]; ++x)
      for (long long y = lo[1]; y <= hi[1]; ++y)
        for (long long z = lo[2]; z <= hi[2]; ++z) {
          auto g = std::lower_bound(grid.begin(), grid.end(), std::make_pair(Key{x, y, z}, Int32(-1)));
          for (; g != grid.end() && g->first == Key{x, y, z}; ++g) {
            if (g->second == s.a || g->second == s.b) continue;
            const Vector r = at[size_t(g->second)] - a;
            const double t = maxon::Dot(r, way);
            if (t > kPlaceCm && t < len - kPlaceCm && (r - way * t).GetLength() < kPlaceCm)
              f.around[size_t(g->second)].push_back({s.polygon, kPi});
          }
        }
  }
  return f;
}

}  // namespace cinema
