#include "lux/lux_mesh_faces.h"

#include "ground/hash_mix.h"
#include "ground/plain_math.h"
#include "ground/plane_fit.h"
#include "ground/square_frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <span>

namespace cinema {
namespace {

// Corners this close (cm) are one corner, so that polygons that do not share points
// still join where they meet.
constexpr double kCornerCm = 0.1;
// A polygon of less area (cm2) has no face.
constexpr double kNoAreaCm2 = 1e-9;
// A side or a span shorter than this (cm) has no length, nor a way it runs.
constexpr double kNoLengthCm = 1e-9;
// A point this share of a polygon's side or of a grid's cell outside it still lies on it:
// the point a ray test gives for a polygon's own corner or edge.
constexpr double kOnBorder = 1e-9;
// Triangles whose sides' cross product is shorter than this (cm2) are lines; a normal
// within this (cosine) of another is the other.
constexpr double kFlat = 1e-12;
// A face whose corners all lie this near (cm) its plane is flat: the ray tests meet it where
// its plane does.
constexpr double kFlatCm = 1e-3;
// The grid of uneven faces has at most this many cells along each axis.
constexpr double kMostUnevenCells = 256.0;
// A face's grid has at most this many cells along each axis.
constexpr double kMostCellsAcross = 2048.0;
// A narrow seed's face starts from the plane of the polygons round it whose centres lie
// this near (cm), at most so many of them: on a finely rough wall every polygon is a flank
// tilted far from the wall, and a face grown from one flank's plane is a strip of flanks.
constexpr double kSeedAroundCm = 4.0 * kLuxFaceCm;
constexpr size_t kSeedAroundMost = 1024;
// A side is searched for the corners that lie on it through at most this many cells.
constexpr double kMostPieceCells = 4096.0;

std::atomic<UInt64> g_found{0};

using Key = std::array<long long, 3>;

// The mesh's polygons as the faces are found from: each polygon's area along its normal,
// its centre, and its sides, joined to the sides of others that run between the same two
// places.
struct Polygons {
  const PolygonObject& mesh;
  Matrix mg;
  std::vector<Vector> area, centre;
  std::vector<Int32> copyOf;  // the polygon each is a copy of; -1 for none
  // Sides as (lower corner id, higher corner id, slot), sorted. A side that other corners
  // lie on (a T-junction: a quad beside two thin triangles) stands there as its pieces
  // between them too, so that it joins the shorter sides along it. Polygon i's side k
  // stands at slotSides[sideAt[4 i + k] .. sideAt[4 i + k + 1]) among them.
  struct SideEntry {
    Int32 a, b;
    Int32 slot;    // 4 polygon + side
    bool forward;  // the polygon's side runs from a to b
  };
  std::vector<SideEntry> sides;
  std::vector<Int32> sideAt, slotSides;
  // Each point's place id, and each place's point (world cm).
  std::vector<Int32> pointPlace;
  std::vector<Vector> placeAt;

  Polygons(const PolygonObject& m, const Matrix& world) : mesh(m), mg(world) {
    const Int32 count = mesh.GetPolygonCount();
    area.resize(size_t(count));
    centre.resize(size_t(count));
    // Each point's place, as an id shared by points in one place.
    const Vector* p = mesh.GetPointR();
    const Int32 points = mesh.GetPointCount();
    std::vector<Key> keys(size_t(std::max(points, Int32(0))));
    for (Int32 i = 0; i < points; ++i) keys[size_t(i)] = LuxCornerAt(mg * p[i]);
    std::vector<Int32> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](Int32 x, Int32 y) { return keys[size_t(x)] < keys[size_t(y)]; });
    std::vector<Int32> place(keys.size());
    for (size_t k = 0, id = 0; k < order.size(); ++k) {
      if (k > 0 && keys[size_t(order[k])] != keys[size_t(order[k - 1])]) ++id;
      place[size_t(order[k])] = Int32(id);
    }
    std::vector<Vector> at(order.empty() ? 0 : size_t(place[size_t(order.back())]) + 1);
    for (Int32 i = 0; i < points; ++i) at[size_t(place[size_t(i)])] = mg * p[i];
    const CPolygon* f = mesh.GetPolygonR();
    MarkCopies(f, place);
    for (Int32 i = 0; i < count; ++i) {
      Vector c[4];
      const int n = LuxPolygonCorners(mesh, mg, i, c);
      if (n == 0) continue;
      for (int k = 0; k < n; ++k) centre[size_t(i)] += c[k] / double(n);
      if (copyOf[size_t(i)] >= 0) continue;
      area[size_t(i)] = LuxVectorArea(c, n);
      const Int32 ids[4] = {f[i].a, f[i].b, f[i].c, f[i].d};
      for (int k = 0; k < n; ++k) {
        const Int32 a = place[size_t(ids[k])], b = place[size_t(ids[(k + 1) % n])];
        if (a != b) sides.push_back({std::min(a, b), std::max(a, b), i * 4 + k, a < b});
      }
    }
    AddPieces(at);
    SortSides();
    JoinAlong(at);
    sideAt.assign(size_t(count) * 4 + 1, 0);
    for (const SideEntry& e : sides) ++sideAt[size_t(e.slot) + 1];
    std::partial_sum(sideAt.begin(), sideAt.end(), sideAt.begin());
    slotSides.resize(sides.size());
    std::vector<Int32> fill(sideAt.begin(), sideAt.end() - 1);
    for (size_t s = 0; s < sides.size(); ++s) slotSides[size_t(fill[size_t(sides[s].slot)]++)] = Int32(s);
    Orient();
    pointPlace = std::move(place);
    placeAt = std::move(at);
  }

  // Polygons wound against their neighbours turned round, so that each joined part of the
  // mesh winds one way, the way most of its area winds: a side only two polygons share is
  // run the other way by the second where both wind alike. A soup an import wrote either
  // way round so makes faces as a mesh wound one way does.
  void Orient() {
    const size_t count = area.size();
    std::vector<signed char> turned(count, -1);
    std::vector<Int32> part, queue;
    for (size_t start = 0; start < count; ++start) {
      if (turned[start] >= 0 || !HasArea(Int32(start))) continue;
      part.clear();
      queue.assign(1, Int32(start));
      turned[start] = 0;
      double along = 0.0, against = 0.0;
      while (!queue.empty()) {
        const Int32 i = queue.back();
        queue.pop_back();
        part.push_back(i);
        (turned[size_t(i)] ? against : along) += area[size_t(i)].GetLength();
        for (size_t slot = size_t(i) * 4; slot < size_t(i) * 4 + 4; ++slot)
          for (Int32 y = sideAt[slot]; y < sideAt[slot + 1]; ++y) {
            const size_t at = size_t(slotSides[size_t(y)]);
            size_t lo = at, hi = at + 1;
            while (lo > 0 && sides[lo - 1].a == sides[at].a && sides[lo - 1].b == sides[at].b) --lo;
            while (hi < sides.size() && sides[hi].a == sides[at].a && sides[hi].b == sides[at].b) ++hi;
            if (hi - lo != 2) continue;
            const SideEntry& other = sides[lo == at ? hi - 1 : lo];
            const Int32 j = other.slot / 4;
            if (j == i || turned[size_t(j)] >= 0 || !HasArea(j)) continue;
            turned[size_t(j)] = static_cast<signed char>(turned[size_t(i)] ^ (other.forward == sides[at].forward ? 1 : 0));
            queue.push_back(j);
          }
      }
      const bool flip = against > along;
      for (const Int32 i : part)
        if ((turned[size_t(i)] != 0) != flip) area[size_t(i)] = -area[size_t(i)];
    }
  }

  void SortSides() {
    std::sort(sides.begin(), sides.end(), [](const SideEntry& x, const SideEntry& y) {
      return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.slot < y.slot;
    });
  }

  // Sides that no other polygon shares, joined to those of others that run along them a
  // little before or behind, seen square to the polygon: a triangle soup's neighbours
  // share no points and may lie at depths a few centimetres apart. Each joined side is
  // added again under the other's places; `sides` stays sorted. Candidates are found by
  // the middle of the side, laid along the polygon's normal (rounded, either way) onto a
  // plane square to it.
  void JoinAlong(const std::vector<Vector>& at) {
    const auto alone = [&](size_t s) {
      return (s == 0 || sides[s - 1].a != sides[s].a || sides[s - 1].b != sides[s].b) &&
             (s + 1 == sides.size() || sides[s + 1].a != sides[s].a || sides[s + 1].b != sides[s].b);
    };
    constexpr double kTurns = 32.0;  // normals a few degrees apart are rounded alike
    constexpr double kCell = 4.0 * kCornerCm;
    struct Lone {
      UInt64 key;
      Int32 side;
      bool operator<(const Lone& o) const { return key != o.key ? key < o.key : side < o.side; }
    };
    // Per lone side: its way rounded and the cell of its middle.
    struct Place {
      long long way[3], cell[2];
    };
    const auto keyOf = [](const Place& p, long long di, long long dj) {
      UInt64 h = 0;
      for (const long long w : p.way) h = HashMix(h, UInt64(w));
      return HashMix(HashMix(h, UInt64(p.cell[0] + di)), UInt64(p.cell[1] + dj));
    };
    std::vector<Lone> lone;
    std::vector<Place> places;
    std::vector<Int32> placeOf(sides.size(), -1);
    for (size_t s = 0; s < sides.size(); ++s) {
      const Int32 i = sides[s].slot / 4;
      const double l = area[size_t(i)].GetLength();
      if (!alone(s) || !(l > kNoAreaCm2)) continue;
      Vector n = area[size_t(i)] / l;
      const double most = std::abs(n.x) >= std::abs(n.y) && std::abs(n.x) >= std::abs(n.z) ? n.x
                          : std::abs(n.y) >= std::abs(n.z)                                   ? n.y
                                                                                             : n.z;
      if (most < 0.0) n = -n;
      Place p{{std::llround(n.x * kTurns), std::llround(n.y * kTurns), std::llround(n.z * kTurns)}, {0, 0}};
      const Vector q = Vector(double(p.way[0]), double(p.way[1]), double(p.way[2])).GetNormalized();
      Vector e1, e2;
      BwSquareFrame(q, e1, e2);
      const Vector mid = (at[size_t(sides[s].a)] + at[size_t(sides[s].b)]) * 0.5;
      const double cu = std::floor(maxon::Dot(mid, e1) / kCell), cv = std::floor(maxon::Dot(mid, e2) / kCell);
      if (!std::isfinite(cu) || !std::isfinite(cv) || std::abs(cu) > 1e15 || std::abs(cv) > 1e15) continue;
      p.cell[0] = (long long)cu;
      p.cell[1] = (long long)cv;
      placeOf[s] = Int32(places.size());
      places.push_back(p);
      lone.push_back({keyOf(p, 0, 0), Int32(s)});
    }
    if (lone.size() < 2) return;
    std::sort(lone.begin(), lone.end());
    // Whether q lies by p, seen along the unit n: within the corner tolerance across it and
    // the face's along it.
    const auto by = [](const Vector& p, const Vector& q, const Vector& n) {
      const Vector d = q - p;
      const double along = maxon::Dot(d, n);
      return std::abs(along) <= kLuxFaceCm && (d - n * along).GetLength() <= kCornerCm;
    };
    const size_t whole = sides.size();
    for (size_t s = 0; s < whole; ++s) {
      if (placeOf[s] < 0) continue;
      const SideEntry e = sides[s];
      const Vector n = area[size_t(e.slot / 4)].GetNormalized();
      const Vector a = at[size_t(e.a)], b = at[size_t(e.b)];
      for (long long di = -1; di <= 1; ++di)
        for (long long dj = -1; dj <= 1; ++dj) {
          const UInt64 key = keyOf(places[size_t(placeOf[s])], di, dj);
          for (auto it = std::lower_bound(lone.begin(), lone.end(), Lone{key, Int32(s) + 1});
               it != lone.end() && it->key == key; ++it) {
            const SideEntry& f = sides[size_t(it->side)];
            if (f.slot / 4 == e.slot / 4) continue;
            const Vector c = at[size_t(f.a)], d = at[size_t(f.b)];
            if (by(a, c, n) && by(b, d, n)) sides.push_back({e.a, e.b, f.slot, f.forward});
            else if (by(a, d, n) && by(b, c, n)) sides.push_back({e.a, e.b, f.slot, !f.forward});
          }
        }
    }
    if (sides.size() > whole) SortSides();
  }

  // The pieces of each side between the other corners that lie on it, added to `sides`.
  // Corners are found in a grid of cells as large as the sides are long on average; a side
  // across more cells than kMostPieceCells is left whole.
  void AddPieces(const std::vector<Vector>& at) {
    if (sides.empty() || at.empty()) return;
    double total = 0.0;
    for (const SideEntry& e : sides) total += (at[size_t(e.b)] - at[size_t(e.a)]).GetLength();
    const double cell = std::max(total / double(sides.size()), 10.0 * kCornerCm);
    const auto cellOf = [&](const Vector& q) {
      return Key{std::llround(std::floor(q.x / cell)), std::llround(std::floor(q.y / cell)),
                 std::llround(std::floor(q.z / cell))};
    };
    std::vector<std::pair<Key, Int32>> grid(at.size());
    for (size_t k = 0; k < at.size(); ++k) grid[k] = {cellOf(at[k]), Int32(k)};
    std::sort(grid.begin(), grid.end());
    const size_t whole = sides.size();
    std::vector<std::pair<double, Int32>> on;
    for (size_t s = 0; s < whole; ++s) {
      const SideEntry e = sides[s];
      const Vector a = at[size_t(e.a)], d = at[size_t(e.b)] - a;
      const double len = d.GetLength();
      if (!(len > 2.0 * kCornerCm) || !std::isfinite(len)) continue;
      const Vector way = d / len;
      const Vector pad{kCornerCm, kCornerCm, kCornerCm};
      const Key lo = cellOf(Vector{std::min(a.x, a.x + d.x), std::min(a.y, a.y + d.y), std::min(a.z, a.z + d.z)} - pad);
      const Key hi = cellOf(Vector{std::max(a.x, a.x + d.x), std::max(a.y, a.y + d.y), std::max(a.z, a.z + d.z)} + pad);
      if (double(hi[0] - lo[0] + 1) * double(hi[1] - lo[1] + 1) * double(hi[2] - lo[2] + 1) > kMostPieceCells) continue;
      on.clear();
      for (long long x = lo[0]; x <= hi[0]; ++x)
        for (long long y = lo[1]; y <= hi[1]; ++y)
          for (long long z = lo[2]; z <= hi[2]; ++z) {
            const Key key{x, y, z};
            auto it = std::lower_bound(grid.begin(), grid.end(), std::make_pair(key, Int32(-1)));
            for (; it != grid.end() && it->first == key; ++it) {
              if (it->second == e.a || it->second == e.b) continue;
              const Vector r = at[size_t(it->second)] - a;
              const double t = maxon::Dot(r, way);
              if (t > kCornerCm && t < len - kCornerCm && (r - way * t).GetLength() < kCornerCm)
                on.push_back({t, it->second});
            }
          }
      if (on.empty()) continue;
      std::sort(on.begin(), on.end());
      // Each piece runs the way its side does.
      Int32 from = e.a;
      const auto piece = [&](Int32 p, Int32 q) { sides.push_back({std::min(p, q), std::max(p, q), e.slot, (p < q) == e.forward}); };
      for (const auto& [t, q] : on) {
        piece(from, q);
        from = q;
      }
      piece(from, e.b);
    }
  }

  // A polygon on the places of one before it, either way round (a wall an import doubled),
  // is that one: it adds no area, no side and no face.
  void MarkCopies(const CPolygon* f, const std::vector<Int32>& place) {
    const Int32 count = mesh.GetPolygonCount();
    copyOf.assign(size_t(count), -1);
    std::vector<std::pair<std::array<Int32, 4>, Int32>> byPlaces;
    Vector c[4];
    for (Int32 i = 0; i < count; ++i) {
      const int n = LuxPolygonCorners(mesh, mg, i, c);
      if (n == 0) continue;
      const Int32 ids[4] = {f[i].a, f[i].b, f[i].c, f[i].d};
      std::array<Int32, 4> places{-1, -1, -1, -1};
      for (int k = 0; k < n; ++k) places[size_t(k)] = place[size_t(ids[k])];
      std::sort(places.begin(), places.end());
      byPlaces.emplace_back(places, i);
    }
    std::sort(byPlaces.begin(), byPlaces.end());
    for (size_t k = 1, first = 0; k < byPlaces.size(); ++k) {
      if (byPlaces[k].first != byPlaces[first].first)
        first = k;
      else
        copyOf[size_t(byPlaces[k].second)] = byPlaces[first].second;
    }
  }

  int Corners(Int32 i, Vector out[4]) const { return LuxPolygonCorners(mesh, mg, i, out); }
  bool HasArea(Int32 i) const { return area[size_t(i)].GetLength() > kNoAreaCm2; }
  // The place of polygon i's corner k (of as many as Corners gives).
  Int32 PlaceOf(Int32 i, int k) const {
    const CPolygon& f = mesh.GetPolygonR()[i];
    const Int32 ids[4] = {f.a, f.b, f.c, f.d};
    return pointPlace[size_t(ids[k])];
  }

  // Every polygon across polygon i's side k.
  template <class Visit>
  void Across(Int32 i, int k, const Visit& visit) const {
    const size_t slot = size_t(i) * 4 + size_t(k);
    for (Int32 y = sideAt[slot]; y < sideAt[slot + 1]; ++y) {
      const Int32 at = slotSides[size_t(y)];
      const SideEntry& s = sides[size_t(at)];
      for (Int32 x = at - 1; x >= 0 && sides[size_t(x)].a == s.a && sides[size_t(x)].b == s.b; --x)
        if (sides[size_t(x)].slot != s.slot) visit(sides[size_t(x)].slot / 4);
      for (size_t x = size_t(at) + 1; x < sides.size() && sides[x].a == s.a && sides[x].b == s.b; ++x)
        if (sides[x].slot != s.slot) visit(sides[x].slot / 4);
    }
  }
  template <class Visit>
  void Neighbours(Int32 i, const Visit& visit) const {
    for (int k = 0; k < 4; ++k) Across(i, k, visit);
  }
};

// Polygons this near (cm) one plane, their normals this near (1 - cosine), lie flat as one:
// the pieces of a flat polygon lie on its plane to the last digits of their corners, where
// a twisted quad of a relief, a hair out of its plane, is cut into two surfaces.
constexpr double kPieceCm = 1e-6;
constexpr double kPieceTurn = 1e-10;
// Flat polygons make one triangle or quad where their areas add up to its to this share.
constexpr double kPieceAreaShare = 1e-9;
// A side runs on straight into the next where they turn from each other by less than this
// (sine): the points along a polygon's side a scan keeps lie on it to their last digits,
// where the points it moves lie off it by the noise.
constexpr double kStraight = 1e-9;
// A scanned polygon's inside lies on its plane within kLuxFaceCm, or within this share of
// the polygon's least width where that is more: the band a wall 4 m high holds, so that a
// scan reads as the same wall at any size, its relief and its width growing together.
constexpr double kScanReliefShare = kLuxFaceCm / 400.0;

// What faces are grown from: each polygon, but for polygons that lie flat side by side and
// together make one triangle or convex quad (a quad cut into two triangles, or into a fan
// of slivers with points of their own along its sides, or flat quads that make one
// rectangle): those are one piece, standing as that polygon, with its corners, area and
// centre. A surface so makes the same faces however its polygons were cut. Flat polygons
// that make another outline (an L, a wall round an opening) stay pieces each. A polygon a
// scan read (its outline kept, its inside a grid of small polygons a little off its plane)
// is one piece too, standing as the polygon its outline makes: a scanned curve's facets so
// make the faces the drawn curve's do, however the noise leans their small polygons.
// Pieces are numbered in the order of their first polygons, so that where nothing lies
// flat beside its neighbour each piece is its polygon.
struct Pieces {
  const Polygons& m;
  std::vector<Vector> area, centre;
  std::vector<std::array<Vector, 4>> corners;
  std::vector<int> cornerCount;
  std::vector<bool> scanned;                 // per piece: a scanned polygon's
  // Per piece: the scan it is a polygon of, where the scan is not one piece (it holds a
  // recess deeper than its relief), -1 for none; and how far off a face's plane it lies
  // and still is on the face, with the pieces of its scan.
  std::vector<Int32> scanOf;
  std::vector<double> band;
  std::vector<Int32> pieceOf;                // per polygon
  packedlists::PackedLists<Int32> polygons;  // per piece, in order

  explicit Pieces(const Polygons& mesh) : m(mesh) {
    const Int32 count = Int32(m.area.size());
    // The flat plates first, each from its first polygon, and the outline of each that
    // makes one polygon.
    std::vector<Int32> plateOf(size_t(count), kNoPlate);
    std::vector<std::vector<Int32>> plates;
    std::vector<std::array<Vector, 4>> outlines;
    std::vector<int> outlineCorners;
    std::vector<Int32> plate;
    for (Int32 i = 0; i < count; ++i) {
      if (plateOf[size_t(i)] != kNoPlate || !m.HasArea(i)) continue;
      plate.assign(1, i);
      plateOf[size_t(i)] = Int32(plates.size());
      Flat(plate, plateOf);
      if (plate.size() == 1) {
        plateOf[size_t(i)] = kAlone;
        continue;
      }
      std::array<Vector, 4> outline;
      outlineCorners.push_back(Outline(plate, outline));
      outlines.push_back(outline);
      plates.push_back(plate);
    }
    const size_t flatPlates = plates.size();
    std::vector<Int32> regionOf(size_t(count), -1);
    std::vector<double> regionBand(size_t(count), kLuxFaceCm);
    Scanned(plateOf, plates, outlines, outlineCorners, regionOf, regionBand);
    pieceOf.assign(size_t(count), -1);
    for (Int32 i = 0; i < count; ++i) {
      if (pieceOf[size_t(i)] >= 0) continue;
      const Int32 piece = Int32(area.size());
      const Int32 p = plateOf[size_t(i)];
      std::array<Vector, 4> outline;
      if (p < 0 || outlineCorners[size_t(p)] == 0) {
        pieceOf[size_t(i)] = piece;
        polygons.Add(i);
        area.push_back(m.area[size_t(i)]);
        centre.push_back(m.centre[size_t(i)]);
        cornerCount.push_back(m.Corners(i, outline.data()));
        scanned.push_back(false);
        scanOf.push_back(regionOf[size_t(i)]);
        band.push_back(regionBand[size_t(i)]);
      } else {
        std::vector<Int32>& members = plates[size_t(p)];
        std::sort(members.begin(), members.end());
        Vector sum, mid;
        for (const Int32 j : members) {
          pieceOf[size_t(j)] = piece;
          polygons.Add(j);
          sum += m.area[size_t(j)];
        }
        const int n = outlineCorners[size_t(p)];
        outline = outlines[size_t(p)];
        const bool scan = size_t(p) >= flatPlates;
        if (scan) {
          // Where its polygons lie, weighed by their areas, as a face of them alone has it.
          double weight = 0.0;
          for (const Int32 j : members) {
            const double a = m.area[size_t(j)].GetLength();
            mid += m.centre[size_t(j)] * a;
            weight += a;
          }
          mid = mid / weight;
        } else {
          for (int k = 0; k < n; ++k) mid += outline[size_t(k)] / double(n);
        }
        area.push_back(sum);
        centre.push_back(mid);
        cornerCount.push_back(n);
        scanned.push_back(scan);
        scanOf.push_back(-1);
        band.push_back(kLuxFaceCm);
      }
      polygons.Close();
      corners.push_back(outline);
    }
  }

  size_t Count() const { return area.size(); }
  // The band piece j lies in on the face grown from `seed`: its scan's where both are of
  // one scan.
  double BandOf(Int32 seed, Int32 j) const {
    return scanOf[size_t(seed)] >= 0 && scanOf[size_t(seed)] == scanOf[size_t(j)] ? band[size_t(seed)] : kLuxFaceCm;
  }
  bool HasArea(Int32 u) const { return area[size_t(u)].GetLength() > kNoAreaCm2; }
  int Corners(Int32 u, Vector out[4]) const {
    std::copy_n(corners[size_t(u)].begin(), cornerCount[size_t(u)], out);
    return cornerCount[size_t(u)];
  }
  // Every piece across the sides of piece u's polygons, but u, in the order of the pieces,
  // not of their polygons' corners: the same mesh wound the other way, its polygons listed
  // from another corner or its quads cut into triangles meets its neighbours alike, and a
  // face grown through them (fitted again as it grows) takes the same pieces.
  template <class Visit>
  void Neighbours(Int32 u, const Visit& visit) const {
    std::vector<Int32> found;
    for (const Int32 i : polygons[size_t(u)])
      m.Neighbours(i, [&](Int32 j) {
        if (const Int32 v = pieceOf[size_t(j)]; v != u) found.push_back(v);
      });
    std::sort(found.begin(), found.end());
    for (const Int32 v : found) visit(v);
  }

private:
  // A polygon's plate before it is looked for, and that of one that lies flat beside none.
  static constexpr Int32 kNoPlate = -1, kAlone = -2;

  // Whether polygon j lies on the plane through `at` square to the unit n.
  bool OnPlane(Int32 j, const Vector& n, const Vector& at) const {
    Vector c[4];
    const int k = m.Corners(j, c);
    for (int l = 0; l < k; ++l)
      if (std::abs(maxon::Dot(c[l] - at, n)) > kPieceCm) return false;
    return k > 0;
  }
  // The polygon plate[0] with the polygons joined to it, side by side, that lie flat on
  // its plane and face its way, each marked in plateOf with plate[0]'s plate; none where
  // it is not flat itself.
  void Flat(std::vector<Int32>& plate, std::vector<Int32>& plateOf) const {
    const Int32 first = plate.front();
    Vector c[4];
    if (m.Corners(first, c) == 0) return;
    const Vector n = m.area[size_t(first)].GetNormalized();
    if (!OnPlane(first, n, c[0])) return;
    for (size_t k = 0; k < plate.size(); ++k)
      m.Neighbours(plate[k], [&](Int32 j) {
        if (plateOf[size_t(j)] != kNoPlate || !m.HasArea(j)) return;
        if (maxon::Dot(m.area[size_t(j)].GetNormalized(), n) < 1.0 - kPieceTurn || !OnPlane(j, n, c[0])) return;
        plateOf[size_t(j)] = plateOf[size_t(first)];
        plate.push_back(j);
      });
  }
  // The corners of the triangle or convex quad the flat polygons of `plate` make, their
  // areas adding up to its: how many (0 where they make no such polygon).
  int Outline(const std::vector<Int32>& plate, std::array<Vector, 4>& out) const {
    std::vector<Vector> points;
    Vector sum;
    for (const Int32 j : plate) {
      Vector c[4];
      const int k = m.Corners(j, c);
      points.insert(points.end(), c, c + k);
      sum += m.area[size_t(j)];
    }
    return Hull(m.area[size_t(plate.front())].GetNormalized(), points, sum, out);
  }
  // The corners of the triangle or convex quad the points make, seen along the unit n,
  // its area that of `sum`: how many (0 where they make no such polygon).
  static int Hull(const Vector& n, const std::vector<Vector>& points, const Vector& sum, std::array<Vector, 4>& out) {
    Vector e1, e2;
    BwSquareFrame(n, e1, e2);
    const Vector from = points.front();
    struct Flat2 {
      double x, y;
      size_t at;
    };
    std::vector<Flat2> flat;
    for (size_t k = 0; k < points.size(); ++k)
      flat.push_back({maxon::Dot(points[k] - from, e1), maxon::Dot(points[k] - from, e2), k});
    // The outline by wrapping, from the point of least x: from each corner the next is
    // the point no other lies right of, the farthest of those on one line with it. The
    // points along one side differ off its line in their last digits only, so that which
    // of them lies least far right is no matter.
    const auto turn = [](const Flat2& o, const Flat2& a, const Flat2& b) {
      return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    const auto length = [](const Flat2& a, const Flat2& b) { return std::hypot(b.x - a.x, b.y - a.y); };
    std::vector<Flat2> hull{*std::min_element(flat.begin(), flat.end(), [](const Flat2& a, const Flat2& b) {
      return a.x != b.x ? a.x < b.x : a.y < b.y;
    })};
    constexpr size_t kMostTurns = 8;
    for (bool closed = false; !closed;) {
      if (hull.size() > kMostTurns) return 0;
      const Flat2 c = hull.back();
      const Flat2* next = nullptr;
      for (const Flat2& p : flat) {
        if (length(c, p) <= kPieceCm) continue;
        if (!next) {
          next = &p;
          continue;
        }
        const double t = turn(c, *next, p), near = kPieceCm * std::max(length(c, *next), length(c, p));
        if (t < -near || (t <= near && length(c, p) > length(c, *next))) next = &p;
      }
      if (!next) return 0;
      closed = std::any_of(hull.begin(), hull.end(), [&](const Flat2& h) { return length(h, *next) <= kPieceCm; });
      if (!closed) hull.push_back(*next);
    }
    // The first point may lie along a side: each corner on the line of its neighbours out.
    for (size_t k = 0; hull.size() >= 3 && k < hull.size();) {
      const Flat2& before = hull[(k + hull.size() - 1) % hull.size()];
      const Flat2& after = hull[(k + 1) % hull.size()];
      if (turn(before, hull[k], after) <= kPieceCm * length(before, after))
        hull.erase(hull.begin() + std::ptrdiff_t(k));
      else
        ++k;
    }
    if (hull.size() < 3 || hull.size() > 4) return 0;
    double outline = 0.0;
    for (size_t k = 0; k < hull.size(); ++k) outline += turn(hull[0], hull[k], hull[(k + 1) % hull.size()]) * 0.5;
    if (!(std::abs(outline - sum.GetLength()) <= kPieceAreaShare * outline)) return 0;
    for (size_t k = 0; k < hull.size(); ++k) out[k] = points[hull[k].at];
    return int(hull.size());
  }

  // How wide points lie across a plane (its normal given) along their narrower way: their
  // extent along the lesser axis of their spread in it.
  static double LeastSpread(const Vector& n, const std::vector<Vector>& points) {
    Vector e1, e2;
    BwSquareFrame(n, e1, e2);
    Vector mid;
    for (const Vector& p : points) mid += p / double(points.size());
    double xx = 0.0, xy = 0.0, yy = 0.0;
    for (const Vector& p : points) {
      const double x = maxon::Dot(p - mid, e1), y = maxon::Dot(p - mid, e2);
      xx += x * x, xy += x * y, yy += y * y;
    }
    const double along = 0.5 * std::atan2(2.0 * xy, xx - yy) + 0.5 * M_PI;
    const Vector across = e1 * std::cos(along) + e2 * std::sin(along);
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const Vector& p : points) {
      const double t = maxon::Dot(p - mid, across);
      lo = std::min(lo, t), hi = std::max(hi, t);
    }
    return hi > lo ? hi - lo : 0.0;
  }

  // How wide a convex polygon is across, the way it is narrowest: a side lies flush with
  // the narrowest pair of lines that hold it, so the least over its sides of the farthest
  // corner from each.
  static double LeastWidth(const std::array<Vector, 4>& c, int n) {
    double least = std::numeric_limits<double>::infinity();
    for (int k = 0; k < n; ++k) {
      const Vector side = c[size_t((k + 1) % n)] - c[size_t(k)];
      const double l = side.GetLength();
      if (!(l > kNoLengthCm)) continue;
      double far = 0.0;
      for (int j = 0; j < n; ++j) far = std::max(far, maxon::Cross(side, c[size_t(j)] - c[size_t(k)]).GetLength() / l);
      least = std::min(least, far);
    }
    return std::isfinite(least) ? least : 0.0;
  }

  // The polygons that lie flat beside none, joined across every side but those that run on
  // straight past an end (a scan keeps a polygon's outline and moves its inner points, so
  // only the outline's sides run on straight), into the scanned polygons they make: those
  // whose outline lies flat and makes one triangle or convex quad, their areas adding up to
  // its, every corner within its relief band (kScanReliefShare) of its plane and every
  // polygon facing its way. Each is added as a plate, each polygon marked with it in plateOf.
  // A scan whose polygons leave that band (a recess or a pilaster in a scanned wall) stays
  // polygons, each marked with the scan and its band: its faces are
  // grown in that band, so that the scan makes the same faces at any size.
  void Scanned(std::vector<Int32>& plateOf, std::vector<std::vector<Int32>>& plates,
               std::vector<std::array<Vector, 4>>& outlines, std::vector<int>& outlineCorners,
               std::vector<Int32>& scanOfPolygon, std::vector<double>& bandOfPolygon) const {
    const Int32 count = Int32(m.area.size());
    const std::vector<Vector>& at = m.placeAt;
    std::vector<std::vector<Int32>> next(at.size());
    for (const Polygons::SideEntry& e : m.sides) {
      next[size_t(e.a)].push_back(e.b);
      next[size_t(e.b)].push_back(e.a);
    }
    // Whether the line from a through b runs on straight past b to a point beyond.
    const auto runsOn = [&](Int32 a, Int32 b) {
      const Vector d = at[size_t(b)] - at[size_t(a)];
      for (const Int32 c : next[size_t(b)]) {
        const Vector e = at[size_t(c)] - at[size_t(b)];
        if (c != a && maxon::Dot(d, e) > 0.0 &&
            maxon::Cross(d, e).GetLength() <= kStraight * d.GetLength() * e.GetLength())
          return true;
      }
      return false;
    };
    std::vector<Int32> regionOf(size_t(count), -1);
    std::vector<Int32> region;
    std::vector<Vector> outline, all;
    for (Int32 start = 0; start < count; ++start) {
      if (plateOf[size_t(start)] != kAlone || regionOf[size_t(start)] >= 0) continue;
      region.assign(1, start);
      regionOf[size_t(start)] = start;
      for (size_t r = 0; r < region.size(); ++r) {
        const Int32 i = region[r];
        Vector c[4];
        const int n = m.Corners(i, c);
        for (int k = 0; k < n; ++k) {
          const Int32 a = m.PlaceOf(i, k), b = m.PlaceOf(i, (k + 1) % n);
          if (runsOn(a, b) || runsOn(b, a)) continue;
          m.Across(i, k, [&](Int32 j) {
            if (plateOf[size_t(j)] != kAlone || regionOf[size_t(j)] >= 0) return;
            regionOf[size_t(j)] = start;
            region.push_back(j);
          });
        }
      }
      if (region.size() < 2) continue;
      Vector sum;
      for (const Int32 j : region) sum += m.area[size_t(j)];
      const double l = sum.GetLength();
      if (!(l > kNoAreaCm2)) continue;
      const Vector n = sum / l;
      // Its outline: the sides no other polygon of it lies across.
      outline.clear();
      all.clear();
      bool facing = true;
      size_t kept = 0;
      for (const Int32 i : region) {
        facing = facing && maxon::Dot(m.area[size_t(i)], n) > 0.0;
        Vector c[4];
        const int k = m.Corners(i, c);
        all.insert(all.end(), c, c + k);
        for (int s = 0; s < k; ++s) {
          bool inside = false;
          m.Across(i, s, [&](Int32 j) { inside = inside || regionOf[size_t(j)] == start; });
          if (inside) continue;
          outline.insert(outline.end(), {c[s], c[(s + 1) % k]});
          const Int32 a = m.PlaceOf(i, s), b = m.PlaceOf(i, (s + 1) % k);
          if (runsOn(a, b) || runsOn(b, a)) ++kept;
        }
      }
      if (outline.empty()) continue;
      const Vector from = outline.front();
      const auto off = [&](const Vector& q) { return std::abs(maxon::Dot(q - from, n)); };
      const bool flatOutline = std::none_of(outline.begin(), outline.end(), [&](const Vector& q) { return off(q) > kPieceCm; });
      // An outline off its plane (pilasters standing out at the scan's foot and top) makes
      // no one piece, but the scan's noise is as deep for its size as with a flat outline.
      // Such an outline is a scan's where most of its sides run on straight (the kept
      // sides of the polygons it read, cut at its grid); one of a modelled curve's facets,
      // each side whole, is no scan at any size.
      const size_t sides = outline.size() / 2;
      if (!flatOutline && 2 * kept <= sides) continue;
      std::array<Vector, 4> hull;
      const int made = flatOutline ? Hull(n, outline, sum, hull) : 0;
      if (flatOutline && made == 0) continue;
      const double width = made > 0 ? LeastWidth(hull, made) : LeastSpread(n, outline);
      const double relief = std::max(kLuxFaceCm, kScanReliefShare * width);
      if (!flatOutline || !facing || std::any_of(all.begin(), all.end(), [&](const Vector& q) { return off(q) > relief; })) {
        for (const Int32 j : region) scanOfPolygon[size_t(j)] = start, bandOfPolygon[size_t(j)] = relief;
        continue;
      }
      for (const Int32 j : region) plateOf[size_t(j)] = Int32(plates.size());
      std::sort(region.begin(), region.end());
      plates.push_back(region);
      outlines.push_back(hull);
      outlineCorners.push_back(made);
    }
  }
};

// Whether a polygon's corners lie no wider apart across a plane (its normal given) than
// twice the face tolerance: a bump's flank, whose own tilt says little of the surface.
bool Narrow(const Vector* c, int n, const Vector& normal, double band = kLuxFaceCm) {
  for (int k = 0; k < n; ++k)
    for (int l = k + 1; l < n; ++l) {
      const Vector d = c[l] - c[k];
      if ((d - normal * maxon::Dot(d, normal)).GetLength() > 2.0 * band) return false;
    }
  return true;
}

// The plane of a set of pieces: the sum of their areas along their normals, and their
// centre weighted by area.
struct Plane {
  Vector sum, weighted;
  double weight = 0.0;
  Vector normal, origin;

  void Add(const Pieces& m, Int32 i) {
    const double a = m.area[size_t(i)].GetLength();
    sum += m.area[size_t(i)];
    weighted += m.centre[size_t(i)] * a;
    weight += a;
  }
  void Fit() {
    const double l = sum.GetLength();
    if (l > kNoAreaCm2) normal = sum / l;
    if (weight > 0.0) origin = weighted / weight;
  }
  // Whether a polygon faces the plane's way and lies within the tolerance of it. One turned
  // further than the facing limit, but no wider across the plane than the tolerance's
  // band, is the flank of a bump of a scanned surface, not the edge of a board (which runs
  // along the board's side): it is taken unless it stands all but square to the plane.
  // `flank`: the band a bump's flank is measured by.
  bool Takes(const Pieces& m, Int32 i, double band = kLuxFaceCm, double flank = kLuxFaceCm) const {
    const Vector a = m.area[size_t(i)];
    const double facing = maxon::Dot(a, normal);
    if (!(facing >= kLuxFaceFlankFacing * a.GetLength())) return false;
    Vector c[4];
    const int n = m.Corners(i, c);
    for (int k = 0; k < n; ++k)
      if (std::abs(maxon::Dot(normal, c[k] - origin)) > band) return false;
    if (facing < kLuxFaceFacing * a.GetLength() && !Narrow(c, n, normal, flank)) return false;
    return n > 0;
  }
};

// The plane a face starts from: the seed's own; for a seed no wider than a bump's flank,
// the plane of the pieces round it, where that plane takes the seed and most of them.
// `seen` marks the pieces met, one stamp per call.
struct Seen {
  std::vector<UInt32> stamp;
  UInt32 now = 0;
};
// Whether the plane of the face grown from `seed` takes piece j, in the band of both.
bool TakesFor(const Pieces& m, const Plane& plane, Int32 seed, Int32 j) {
  const double band = m.BandOf(seed, j);
  return plane.Takes(m, j, band, band);
}

Plane SeedPlane(const Pieces& m, Int32 seed, Seen& seen) {
  Plane own;
  own.Add(m, seed);
  own.Fit();
  Vector c[4];
  const int n = m.Corners(seed, c);
  const double band = m.band[size_t(seed)];
  if (n == 0 || !Narrow(c, n, own.normal, band)) return own;
  const UInt32 now = ++seen.now;
  std::vector<Int32> around{seed};
  seen.stamp[size_t(seed)] = now;
  for (size_t k = 0; k < around.size() && around.size() < kSeedAroundMost; ++k)
    m.Neighbours(around[k], [&](Int32 j) {
      if (seen.stamp[size_t(j)] == now || around.size() >= kSeedAroundMost) return;
      seen.stamp[size_t(j)] = now;
      if (m.HasArea(j) && (m.centre[size_t(j)] - m.centre[size_t(seed)]).GetLength() <=
                              kSeedAroundCm * band / kLuxFaceCm)
        around.push_back(j);
    });
  if (around.size() < 2) return own;
  Plane plane;
  for (Int32 j : around) plane.Add(m, j);
  plane.Fit();
  const size_t taken =
      size_t(std::count_if(around.begin(), around.end(), [&](Int32 j) { return TakesFor(m, plane, seed, j); }));
  return TakesFor(m, plane, seed, seed) && 2 * taken > around.size() ? plane : own;
}

template <class Parts>
bool Bends(const Parts& m, const std::vector<Int32>& polygons, const Plane& plane);

// A face's pieces are a curve's facets where none holds more than this share of its area
// and one turns from it further than this (cosine of 5 degrees): a lip bent off a wall,
// or a curve 4 cm deep over 4 m in quads of 50 cm, is a bumpy face.
constexpr double kFacetMostShare = 2.0 / 3.0;
constexpr double kFacetTurn = 0.99619;

// Where a piece stands while faces are grown: free, in a face (this one or one found
// before), or turned away by the plane as it stood.
enum class Grown : UChar { kFree, kIn, kTried };
using enum Grown;

// The pieces joined to a seed that lie on one plane: grown side by side from the seed's
// plane, fitted again each time the face has doubled, since a bump can tilt the seed far
// from the face; then kept only where they lie on the face's final plane and still join the
// seed.
// Leaves every piece it does not keep as it found it.
std::vector<Int32> Grow(const Pieces& m, Int32 seed, std::vector<Grown>& state, Seen& seen, Plane& plane) {
  std::vector<Int32> members{seed}, tried;
  state[size_t(seed)] = kIn;
  plane = SeedPlane(m, seed, seen);
  size_t fitted = 1;
  const auto offer = [&](Int32 j) {
    if (state[size_t(j)] != kFree && state[size_t(j)] != kTried) return;
    if (!m.HasArea(j) || !TakesFor(m, plane, seed, j)) {
      if (state[size_t(j)] == kFree) tried.push_back(j);
      state[size_t(j)] = kTried;
      return;
    }
    state[size_t(j)] = kIn;
    members.push_back(j);
    plane.Add(m, j);
  };
  // Grown outward ring by ring, the members in the order they joined: the plane fitted to a
  // compact patch of a finely rough wall lies as the wall does, where one fitted to a
  // long, ragged strip of its flanks tilts.
  for (size_t next = 0; next < members.size(); ++next) {
    m.Neighbours(members[next], offer);
    if (next + 1 == members.size() || members.size() >= 2 * fitted) {
      plane.Fit();
      fitted = members.size();
      // Polygons turned away by the plane as it stood may lie on it now.
      const std::vector<Int32> again = std::move(tried);
      tried.clear();
      for (Int32 j : again)
        if (state[size_t(j)] == kTried) {
          state[size_t(j)] = kFree;
          offer(j);
        }
    }
  }
  for (Int32 j : tried)
    if (state[size_t(j)] == kTried) state[size_t(j)] = kFree;
  // The final plane, and only what lies on it and joins the seed through what does.
  Plane last;
  for (Int32 j : members) last.Add(m, j);
  last.Fit();
  for (Int32 j : members) state[size_t(j)] = TakesFor(m, last, seed, j) ? kTried : kFree;
  std::vector<Int32> kept;
  for (Int32 start : members) {
    if (state[size_t(start)] != kTried) continue;
    if (!kept.empty()) {
      state[size_t(start)] = kFree;
      continue;
    }
    // The first member on the plane: the face grows from it through the others on it.
    std::vector<Int32> queue{start};
    state[size_t(start)] = kIn;
    while (!queue.empty()) {
      const Int32 i = queue.back();
      queue.pop_back();
      kept.push_back(i);
      m.Neighbours(i, [&](Int32 j) {
        if (state[size_t(j)] != kTried) return;
        state[size_t(j)] = kIn;
        queue.push_back(j);
      });
    }
  }
  if (kept.empty()) kept.push_back(seed);
  for (Int32 j : members)
    if (state[size_t(j)] != kIn) state[size_t(j)] = kFree;
  plane = Plane();
  for (Int32 j : kept) plane.Add(m, j);
  plane.Fit();
  // Pieces each wider across the plane than a bump's flank, none the most of the face,
  // turned from it further than a gentle curve's quads and bending together, are the facets
  // of a drawn curve, each met as it stands: a face of them, read in its plane, would light
  // them where a larger drawing of the curve, its facets out of the band, lights each alone.
  const auto facet = [&](Int32 j) {
    Vector c[4];
    const double a = m.area[size_t(j)].GetLength();
    return !Narrow(c, m.Corners(j, c), plane.normal, m.BandOf(seed, j)) && a <= kFacetMostShare * plane.weight;
  };
  const auto turned = [&](Int32 j) { return maxon::Dot(m.area[size_t(j)].GetNormalized(), plane.normal) < kFacetTurn; };
  if (kept.size() > 1 && std::all_of(kept.begin(), kept.end(), facet) && std::any_of(kept.begin(), kept.end(), turned) &&
      Bends(m, kept, plane)) {
    for (size_t k = 1; k < kept.size(); ++k) state[size_t(kept[k])] = kFree;
    kept.resize(1);
    plane = Plane();
    plane.Add(m, kept.front());
    plane.Fit();
  }
  return kept;
}

// Whether a set of pieces on one plane bends: the planes fitted to its two halves'
// corners, cut along either axis through its centre, turn from each other by more than
// kLuxUnevenTurn. A half whose corners span no plane tells nothing: it bends. Read on
// pieces, or on the mesh's own polygons.
template <class Parts>
bool Bends(const Parts& m, const std::vector<Int32>& polygons, const Plane& plane) {
  Vector u, v;
  BwSquareFrame(plane.normal, u, v);
  std::vector<Vector> corners;
  for (const Vector& across : {u, v}) {
    Vector normals[2];
    for (int h = 0; h < 2; ++h) {
      corners.clear();
      for (Int32 i : polygons) {
        if ((maxon::Dot(m.centre[size_t(i)] - plane.origin, across) < 0.0 ? 0 : 1) != h) continue;
        Vector c[4];
        const int n = m.Corners(i, c);
        corners.insert(corners.end(), c, c + n);
      }
      const std::optional<BwFittedPlane> fitted = BwFitPlane(corners);
      if (!fitted) return true;
      normals[h] = Facing(fitted->normal, plane.normal);
    }
    if (BwHalvesTurn(normals[0], normals[1], kLuxUnevenTurn)) return true;
  }
  return false;
}

// Uneven faces being joined with the faces beside them into surfaces.
struct UnevenJoin {
  const Pieces& m;
  std::vector<std::vector<Int32>>& groups;  // each face's polygons
  std::vector<Plane>& planes;
  std::vector<std::vector<Int32>> beside;  // each face's neighbours, sorted
  std::vector<Int32> joined;               // the first face of the surface each face joins; -1 for none

  UnevenJoin(const Pieces& pieces, std::vector<std::vector<Int32>>& g, std::vector<Plane>& p)
      : m(pieces), groups(g), planes(p), beside(g.size()), joined(g.size(), -1) {}

  // Each face's neighbours across its polygons' sides.
  void FindNeighbours(const std::vector<Int32>& faceOf) {
    for (size_t g = 0; g < groups.size(); ++g) {
      for (Int32 i : groups[g])
        m.Neighbours(i, [&](Int32 j) {
          const Int32 h = faceOf[size_t(j)];
          if (h >= 0 && size_t(h) != g) beside[g].push_back(h);
        });
      std::sort(beside[g].begin(), beside[g].end());
      beside[g].erase(std::unique(beside[g].begin(), beside[g].end()), beside[g].end());
    }
  }

  // The faces joined to the seed g that turn less than kLuxUnevenFacing from it; then, with
  // the plane fitted to them all, only those it holds that still join the seed, until the
  // plane holds every one. The surface's faces where they are two or more and it does not
  // bend; none else. Faces tried with this seed are marked tried: each face is reached by
  // few tries however many faces a curved or bumpy mesh makes.
  std::vector<Int32> GrowSurface(size_t g, std::vector<bool>& tried) const {
    const size_t count = groups.size();
    std::vector<bool> member(count, false), in(count, false);
    const auto reach = [&](const std::function<bool(size_t)>& keep) {
      std::vector<Int32> found{Int32(g)};
      std::fill(in.begin(), in.end(), false);
      in[g] = true;
      for (size_t k = 0; k < found.size(); ++k)
        for (Int32 h : beside[size_t(found[k])])
          if (!in[size_t(h)] && joined[size_t(h)] < 0 && keep(size_t(h))) {
            in[size_t(h)] = true;
            found.push_back(h);
          }
      return found;
    };
    std::vector<Int32> members = reach(
        [&](size_t h) { return maxon::Dot(planes[h].normal, planes[g].normal) >= kLuxUnevenFacing; });
    for (Int32 h : members) tried[size_t(h)] = true;
    Plane plane;
    std::vector<Int32> polygons;
    for (size_t rounds = 0;; ++rounds) {
      plane = Plane();
      polygons.clear();
      std::fill(member.begin(), member.end(), false);
      for (Int32 h : members) {
        member[size_t(h)] = true;
        polygons.insert(polygons.end(), groups[size_t(h)].begin(), groups[size_t(h)].end());
      }
      for (Int32 i : polygons) plane.Add(m, i);
      plane.Fit();
      const auto held = [&](size_t h) {
        if (!member[h]) return false;
        for (Int32 i : groups[h])
          if (!plane.Takes(m, i, kLuxUnevenCm)) return false;
        return true;
      };
      if (!held(g) || rounds >= count) return {};
      std::vector<Int32> kept = reach(held);
      if (kept.size() == members.size()) break;
      members = std::move(kept);
    }
    if (members.size() < 2 || Bends(m, polygons, plane)) return {};
    return members;
  }

  // The surfaces in place of the faces, each where its first face stood; faceOf numbers
  // them so.
  void Renumber(std::vector<Int32>& faceOf) {
    const size_t count = groups.size();
    std::vector<std::vector<Int32>> out;
    std::vector<Plane> outPlanes;
    std::vector<Int32> renumber(count, -1);
    for (size_t g = 0; g < count; ++g) {
      if (joined[g] >= 0 && size_t(joined[g]) != g) continue;
      renumber[g] = Int32(out.size());
      if (joined[g] < 0) {
        out.push_back(std::move(groups[g]));
        outPlanes.push_back(planes[g]);
        continue;
      }
      std::vector<Int32> all;
      for (size_t h = g; h < count; ++h)
        if (joined[h] == Int32(g)) all.insert(all.end(), groups[h].begin(), groups[h].end());
      std::sort(all.begin(), all.end());
      Plane plane;
      for (Int32 i : all) plane.Add(m, i);
      plane.Fit();
      out.push_back(std::move(all));
      outPlanes.push_back(plane);
    }
    for (size_t g = 0; g < count; ++g)
      if (joined[g] >= 0) renumber[g] = renumber[size_t(joined[g])];
    for (Int32& f : faceOf)
      if (f >= 0) f = renumber[size_t(f)];
    groups = std::move(out);
    planes = std::move(outPlanes);
  }
};

// Faces that are uneven themselves, joined with the faces beside them where together
// they make one uneven surface that does not bend (kLuxUnevenCm): each group the faces
// of one, in the order of its first face; faceOf numbers them so.
void JoinUneven(const Pieces& m, std::vector<std::vector<Int32>>& groups, std::vector<Plane>& planes,
                std::vector<Int32>& faceOf) {
  const size_t count = groups.size();
  std::vector<bool> rough(count, false);
  Vector c[4];
  for (size_t g = 0; g < count; ++g)
    for (Int32 i : groups[g]) {
      const int n = m.Corners(i, c);
      for (int k = 0; k < n; ++k)
        rough[g] = rough[g] || std::abs(maxon::Dot(planes[g].normal, c[k] - planes[g].origin)) > kLuxRoughCm;
    }
  if (std::find(rough.begin(), rough.end(), true) == rough.end()) return;
  UnevenJoin join(m, groups, planes);
  join.FindNeighbours(faceOf);
  std::vector<bool> tried(count, false);
  // Seeds from the largest face down: a small face's plane may tilt far from the surface.
  std::vector<size_t> seeds(count);
  std::iota(seeds.begin(), seeds.end(), size_t(0));
  std::stable_sort(seeds.begin(), seeds.end(), [&](size_t x, size_t y) { return groups[x].size() > groups[y].size(); });
  for (const size_t g : seeds) {
    if (!rough[g] || join.joined[g] >= 0 || tried[g]) continue;
    const std::vector<Int32> members = join.GrowSurface(g, tried);
    if (members.empty()) continue;
    const Int32 first = *std::min_element(members.begin(), members.end());
    for (Int32 h : members) join.joined[size_t(h)] = first;
  }
  join.Renumber(faceOf);
}

}  // namespace

LuxCornerKey LuxCornerAt(const Vector& p) {
  return LuxCornerKey{std::llround(p.x / kCornerCm), std::llround(p.y / kCornerCm), std::llround(p.z / kCornerCm)};
}

int LuxPolygonCorners(const PolygonObject& mesh, const Matrix& mg, Int32 polygon, Vector out[4]) {
  const Vector* p = mesh.GetPointR();
  const CPolygon* f = mesh.GetPolygonR();
  const Int32 points = mesh.GetPointCount();
  if (!p || !f || polygon < 0 || polygon >= mesh.GetPolygonCount()) return 0;
  const CPolygon& c = f[polygon];
  const Int32 ids[4] = {c.a, c.b, c.c, c.d};
  const int n = c.IsTriangle() ? 3 : 4;
  for (int i = 0; i < 4; ++i)
    if (ids[i] < 0 || ids[i] >= points) return 0;
  for (int i = 0; i < n; ++i) out[i] = mg * p[ids[i]];
  return n;
}

Vector LuxVectorArea(const Vector* c, int n) {
  // Differences of corners only, never their sums: the area of a polygon far from the
  // origin, or with a corner far from the others, keeps its digits.
  if (n == 3) return LuxTriangleCross(c[0], c[1], c[2]) * 0.5;
  if (n == 4) return maxon::Cross(c[2] - c[0], c[3] - c[1]) * 0.5;
  Vector sum;
  for (int i = 1; i + 1 < n; ++i) sum += maxon::Cross(c[i] - c[0], c[i + 1] - c[0]);
  return sum * 0.5;
}

Vector LuxTriangleCross(const Vector& a, const Vector& b, const Vector& c) {
  const double ab = (b - a).GetSquaredLength(), bc = (c - b).GetSquaredLength(), ca = (a - c).GetSquaredLength();
  if (ab >= bc && ab >= ca) return maxon::Cross(a - c, b - c);
  if (bc >= ca) return maxon::Cross(b - a, c - a);
  return maxon::Cross(c - b, a - b);
}

std::optional<double> LuxMeetTriangle(const Vector& o, const Vector& d, const Vector& a, const Vector& b,
                                      const Vector& c) {
  const Vector n = LuxTriangleCross(a, b, c);
  const double facing = maxon::Dot(n, d);
  if (!(std::abs(facing) > 0.0) || !std::isfinite(facing)) return std::nullopt;
  const Vector corners[3] = {a, b, c};
  const auto nearest = [&](const Vector& q) {
    const double da = (a - q).GetSquaredLength(), db = (b - q).GetSquaredLength(), dc = (c - q).GetSquaredLength();
    return da <= db && da <= dc ? 0 : db <= dc ? 1 : 2;
  };
  const double t = maxon::Dot(n, corners[nearest(o)] - o) / facing;
  if (!(t > 0.0) || !std::isfinite(t)) return std::nullopt;
  const Vector x = o + d * t;
  // Each side's turn about the point, from the side's end nearer it.
  for (int k = 0; k < 3; ++k) {
    const Vector& from = corners[k];
    const Vector& to = corners[(k + 1) % 3];
    const Vector& end = (x - from).GetSquaredLength() <= (x - to).GetSquaredLength() ? from : to;
    if (maxon::Dot(n, maxon::Cross(to - from, x - end)) < 0.0) return std::nullopt;
  }
  return t;
}

std::span<const int[3]> LuxTriangles(int n) {
  if (n == 4) return kLuxQuadTriangles;
  if (n == 3) return kLuxTriangle;
  return {};
}

std::optional<double> LuxMeetPolygon(const Vector& o, const Vector& d, const Vector* c, int n) {
  std::optional<double> at;
  for (const int* t : LuxTriangles(n))
    if (const std::optional<double> hit = LuxMeetTriangle(o, d, c[t[0]], c[t[1]], c[t[2]]); hit && (!at || *hit < *at))
      at = hit;
  return at;
}

Vector LuxPolygonNormalAt(const Vector* c, int n, const Vector& point) {
  const Vector own = LuxPolygonNormal(c, n);
  Vector best = own;
  double held = -HUGE_VAL;
  bool flat = true;
  for (const int* t : LuxTriangles(n)) {
    const Vector& a = c[t[0]];
    const Vector& b = c[t[1]];
    const Vector& e = c[t[2]];
    const Vector cross = LuxTriangleCross(a, b, e);
    const double l = cross.GetLength();
    if (!(l > kFlat)) continue;
    const Vector normal = cross / l;
    flat = flat && std::abs(maxon::Dot(normal, own)) >= 1.0 - kFlat;
    // How far inside the triangle the point lies, seen along its normal: the least of its
    // weights, each from the triangle the other two corners make with it.
    const Vector wa = a - point, wb = b - point, we = e - point;
    const double least = std::min({maxon::Dot(maxon::Cross(wb, we), normal), maxon::Dot(maxon::Cross(we, wa), normal),
                                   maxon::Dot(maxon::Cross(wa, wb), normal)}) / l;
    if (least > held) held = least, best = normal;
  }
  return flat ? own : best;
}

Vector LuxPolygonNormal(const Vector* c, int n) {
  const Vector sum = LuxVectorArea(c, n);
  const double l = sum.GetLength();
  return l > kNoAreaCm2 ? sum / l : Vector();
}

LuxPlaneBox LuxMeshFace::Box(size_t k) const {
  LuxPlaneBox box;
  for (const Vector& c : corners[k]) box.Add(U(c), V(c));
  return box;
}

LuxPlaneBox LuxMeshFace::Box() const {
  LuxPlaneBox box;
  for (size_t k = 0; k < corners.size(); ++k)
    for (const Vector& c : corners[k]) box.Add(U(c), V(c));
  return box;
}

Vector LuxMeshFace::Anchor(double atU, double atV) const {
  const Vector q = origin + u * atU + v * atV;
  const Vector* nearest = nullptr;
  double best = 0.0;
  for (size_t k = 0; k < corners.size(); ++k)
    for (const Vector& c : corners[k])
      if (const double d = (c - q).GetSquaredLength(); !nearest || d < best) {
        nearest = &c;
        best = d;
      }
  return nearest ? q - normal * maxon::Dot(normal, q - *nearest) : q;
}

void LuxMeshFace::Index() {
  const size_t count = polygons.size();
  box_ = Box();
  const LuxSpan* spans[2] = {&box_.u, &box_.v};
  // About one polygon to a cell.
  const Int32 across = Int32(std::clamp(std::ceil(std::sqrt(double(count))), 1.0, kMostCellsAcross));
  for (int a = 0; a < 2; ++a) {
    cells_[a] = across;
    cell_[a] = std::max((spans[a]->hi - spans[a]->lo) / across, kNoLengthCm);
  }
  // Each polygon in the cells its box meets, and in those it comes within the slack of a
  // point's place of: a point near a cell's side may be placed in the cell beside it.
  const auto span = [&](size_t k, Int32 from[2], Int32 to[2]) {
    const LuxPlaneBox own = Box(k);
    const LuxSpan* in[2] = {&own.u, &own.v};
    const double slack = kLuxPlaceShare * std::max({std::abs(own.u.lo), std::abs(own.u.hi), std::abs(own.v.lo),
                                                    std::abs(own.v.hi)});
    for (int a = 0; a < 2; ++a) {
      const double lo = spans[a]->lo;
      from[a] = Int32(std::clamp(std::floor((in[a]->lo - slack - lo) / cell_[a]), 0.0, double(cells_[a] - 1)));
      to[a] = Int32(std::clamp(std::floor((in[a]->hi + slack - lo) / cell_[a]), 0.0, double(cells_[a] - 1)));
    }
  };
  cellPolygons_.StartCounting(size_t(cells_[0]) * size_t(cells_[1]));
  const auto eachCell = [&](const auto& visit) {
    for (size_t k = 0; k < count; ++k) {
      Int32 from[2], to[2];
      span(k, from, to);
      for (Int32 j = from[1]; j <= to[1]; ++j)
        for (Int32 i = from[0]; i <= to[0]; ++i) visit(size_t(j) * size_t(cells_[0]) + size_t(i), k);
    }
  };
  eachCell([&](size_t c, size_t) { cellPolygons_.Count(c); });
  auto fill = cellPolygons_.StartFilling();
  eachCell([&](size_t c, size_t k) { fill.Put(c, UInt32(k)); });
}

std::optional<UInt32> LuxMeshFace::Locate(const Vector& q) const {
  if (cellPolygons_.empty()) return std::nullopt;
  const double qu = U(q), qv = V(q);
  // A point short of the box by no more than its place holds to may yet lie on the face:
  // its polygons say.
  const double slack = kLuxPlaceShare * (std::abs(qu) + std::abs(qv));
  const double du = qu - box_.u.lo, dv = qv - box_.v.lo;
  if (du < -slack || dv < -slack) return std::nullopt;
  const double fi = std::floor(std::max(du, 0.0) / cell_[0]), fj = std::floor(std::max(dv, 0.0) / cell_[1]);
  // A point on the far border belongs to the last cell.
  if (fi > cells_[0] + kOnBorder || fj > cells_[1] + kOnBorder) return std::nullopt;
  const size_t i = size_t(std::clamp(fi, 0.0, double(cells_[0] - 1)));
  const size_t j = size_t(std::clamp(fj, 0.0, double(cells_[1] - 1)));
  const size_t c = j * size_t(cells_[0]) + i;
  for (const UInt32 k : cellPolygons_[c]) {
    bool inside = false;
    const std::span<const Vector> polygon = corners[k];
    // The sides about q itself, so that a corner far off keeps the digits of a side's
    // near end: a side crosses the ray from q along u where it turns round q that way.
    for (size_t a = 0, b = polygon.size() - 1; a < polygon.size(); b = a++) {
      const Vector wa = polygon[a] - q, wb = polygon[b] - q;
      const double au = maxon::Dot(wa, u), av = maxon::Dot(wa, v);
      const double bu = maxon::Dot(wb, u), bv = maxon::Dot(wb, v);
      if ((av > 0.0) != (bv > 0.0) && ((au * bv - bu * av > 0.0) == (bv > av))) inside = !inside;
    }
    if (inside) return k;
    // A quad out of its plane, or crossing itself, is met on its triangles, which may
    // reach past its outline.
    for (const int* t : LuxTriangles(int(polygon.size()))) {
      double turns[3];
      for (int s = 0; s < 3; ++s) {
        const Vector wa = polygon[size_t(t[s])] - q, wb = polygon[size_t(t[(s + 1) % 3])] - q;
        turns[s] = maxon::Dot(wa, u) * maxon::Dot(wb, v) - maxon::Dot(wa, v) * maxon::Dot(wb, u);
      }
      if ((turns[0] > 0.0 && turns[1] > 0.0 && turns[2] > 0.0) || (turns[0] < 0.0 && turns[1] < 0.0 && turns[2] < 0.0))
        return k;
    }
  }
  return std::nullopt;
}

bool LuxMeshFace::Lift(const Vector& q, Vector& onMesh, Vector* slope) const {
  const std::optional<UInt32> k = Locate(q);
  if (!k) return false;
  if (slope) *slope = normal;
  const std::span<const Vector> polygon = corners[size_t(*k)];
  const size_t n = polygon.size();
  // The polygon as the ray tests split it, a quad across its second diagonal; the point
  // weighted by the corners of the triangle that holds it, so that it lies on the surface
  // a ray meets.
  for (const int* corner : LuxTriangles(int(n))) {
    const Vector& a = polygon[size_t(corner[0])];
    const Vector& b = polygon[size_t(corner[1])];
    const Vector& c = polygon[size_t(corner[2])];
    const Vector cross = LuxTriangleCross(a, b, c);
    const double det = maxon::Dot(cross, normal);
    if (!(std::abs(det) > kFlat)) continue;
    // Each corner's weight from the triangle the other two make with q, taken about q: a
    // corner far off weighs its tiny share without the others' digits lost to it.
    const Vector wa = a - q, wb = b - q, wc = c - q;
    const double au = maxon::Dot(wa, u), av = maxon::Dot(wa, v), bu = maxon::Dot(wb, u), bv = maxon::Dot(wb, v);
    const double cu = maxon::Dot(wc, u), cv = maxon::Dot(wc, v);
    const double ka = (bu * cv - bv * cu) / det, kb = (cu * av - cv * au) / det, kc = (au * bv - av * bu) / det;
    if (ka < -kOnBorder || kb < -kOnBorder || kc < -kOnBorder) continue;
    // q itself, raised along the normal to the triangle's height there.
    onMesh = q + normal * (ka * maxon::Dot(wa, normal) + kb * maxon::Dot(wb, normal) + kc * maxon::Dot(wc, normal));
    if (slope) {
      const double l = cross.GetLength(), along = maxon::Dot(cross, normal);
      // A polygon that lies in the plane keeps the plane's normal, bit for bit; the half of
      // a quad crossing itself that winds the other way faces the face's way all the same.
      if (l > kFlat && !(std::abs(along) >= l * (1.0 - kFlat))) *slope = (along < 0.0 ? -cross : cross) / l;
    }
    return true;
  }
  onMesh = q;
  return true;
}

double LuxMeshFace::Beyond(const Vector& q, const Vector& way) const {
  constexpr double kSideFacing = 0.7071;  // cosine of 45 degrees
  double best = 0.0;
  for (const Side& side : sides) {
    if (maxon::Dot(side.out, way) < kSideFacing) continue;
    // From the side's end nearer q: the other may lie far off.
    const Vector& end = (q - side.a).GetSquaredLength() <= (q - side.b).GetSquaredLength() ? side.a : side.b;
    const double d = maxon::Dot(side.out, q - end);
    if (d > 0.0 && (best == 0.0 || d < best)) best = d;
  }
  return best;
}

UInt64 LuxMeshFaces::Found() { return g_found.load(); }

LuxMeshFaces::LuxMeshFaces(const BaseObject* meshObject) : mesh_(meshObject) {
  ++g_found;
  if (!meshObject || meshObject->GetType() != Opolygon) return;
  const Polygons m(*static_cast<const PolygonObject*>(meshObject), meshObject->GetMg());
  const Pieces pieces(m);
  const Int32 count = m.mesh.GetPolygonCount();
  const Int32 pieceCount = Int32(pieces.Count());
  std::vector<Int32> faceOfPiece(size_t(pieceCount), -1);
  std::vector<Grown> state(size_t(pieceCount), kFree);
  Seen seen{std::vector<UInt32>(size_t(pieceCount), 0)};
  std::vector<std::vector<Int32>> groups;
  std::vector<Plane> planes;
  // A seed the plane of its own face turns away gets a face of the pieces left.
  for (Int32 seed = 0; seed < pieceCount; ++seed)
    while (state[size_t(seed)] == kFree && pieces.HasArea(seed)) {
      Plane plane;
      std::vector<Int32> kept = Grow(pieces, seed, state, seen, plane);
      std::sort(kept.begin(), kept.end());
      for (Int32 j : kept) {
        faceOfPiece[size_t(j)] = Int32(groups.size());
        state[size_t(j)] = kIn;
      }
      groups.push_back(std::move(kept));
      planes.push_back(plane);
    }
  JoinUneven(pieces, groups, planes, faceOfPiece);
  faceOf_.assign(size_t(count), -1);
  pieceIn_.assign(size_t(count), -1);
  for (Int32 i = 0; i < count; ++i)
    if (const Int32 piece = pieces.pieceOf[size_t(i)]; piece >= 0) faceOf_[size_t(i)] = faceOfPiece[size_t(piece)];
  for (Int32 i = 0; i < count; ++i)
    if (const Int32 of = m.copyOf[size_t(i)]; of >= 0) faceOf_[size_t(i)] = faceOf_[size_t(of)];
  std::vector<bool> standsForPlane;
  std::vector<double> depths;
  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<Int32> kept;
    for (const Int32 piece : groups[g])
      for (const Int32 i : pieces.polygons[size_t(piece)]) kept.push_back(i);
    std::sort(kept.begin(), kept.end());
    const Plane& plane = planes[g];
    const Int32 index = Int32(g);
    LuxMeshFace face;
    face.normal = plane.normal;
    face.origin = plane.origin;
    Vector c[4];
    const int n0 = m.Corners(kept.front(), c);
    Vector along = c[1 % n0] - c[0];
    along -= face.normal * maxon::Dot(face.normal, along);
    if (!(along.GetLength() > kNoLengthCm)) {
      Vector square;
      BwSquareFrame(face.normal, square, along);
    }
    face.u = along.GetNormalized();
    face.v = maxon::Cross(face.normal, face.u);
    for (const Int32 piece : groups[g]) {
      face.band = std::max(face.band, pieces.band[size_t(piece)]);
      const int n = pieces.Corners(piece, c);
      if (maxon::Dot(LuxVectorArea(c, n), face.normal) < 0.0) std::reverse(c + 1, c + n);
      if (!pieces.scanned[size_t(piece)])
        for (const Int32 i : pieces.polygons[size_t(piece)]) pieceIn_[size_t(i)] = Int32(face.pieces.size());
      face.pieces.Add(c, c + n);
      face.pieces.Close();
    }
    for (Int32 i : kept) {
      const int n = m.Corners(i, c);
      // Kept wound as the face is, from the same first corner (a quad keeps its diagonal):
      // a point on a side two polygons share lies in one of them, however each was wound.
      Vector wound[4] = {c[0], c[1], c[2], c[3]};
      if (maxon::Dot(LuxVectorArea(c, n), face.normal) < 0.0) std::reverse(wound + 1, wound + n);
      face.corners.Add(wound, wound + n);
      face.corners.Close();
      face.area += maxon::Dot(m.area[size_t(i)], face.normal);
      for (int k = 0; k < n; ++k) {
        bool joined = false;
        m.Across(i, k, [&](Int32 j) { joined = joined || (j != i && faceOf_[size_t(j)] == index); });
        if (joined) continue;
        LuxMeshFace::Side side{c[k], c[(k + 1) % n], maxon::Cross(c[(k + 1) % n] - c[k], face.normal)};
        const double l = side.out.GetLength();
        if (!(l > kNoLengthCm)) continue;
        side.out = side.out / l;
        if (maxon::Dot(side.out, m.centre[size_t(i)] - side.a) > 0.0) side.out = -side.out;
        face.sides.push_back(side);
      }
    }
    // An uneven face that does not bend is a flat face with bumps, lit as its plane; one
    // that bends is a patch of a curve, whose neighbours it does not hide as a plane would.
    // A scanned polygon bends or not as its own polygons do.
    double off = 0.0;
    for (size_t k = 0; k < face.corners.size(); ++k)
      for (const Vector& corner : face.corners[k])
        off = std::max(off, std::abs(maxon::Dot(corner - face.origin, face.normal)));
    const bool scanned = std::any_of(groups[g].begin(), groups[g].end(),
                                     [&](Int32 piece) { return pieces.scanned[size_t(piece)]; });
    const bool bends = scanned ? Bends(m, kept, plane) : Bends(pieces, groups[g], plane);
    standsForPlane.push_back(off > kFlatCm && !bends);
    // Only facets each wider than a bump's flank are a curve's, as Grow finds them: a scan's
    // noise bends its patches as it happens to, and its small polygons lean with it.
    face.curve = off > kFlatCm && bends && std::none_of(groups[g].begin(), groups[g].end(), [&](Int32 piece) {
                   const int n = pieces.Corners(piece, c);
                   return Narrow(c, n, plane.normal, pieces.band[size_t(piece)]);
                 });
    depths.push_back(off);
    face.polygons = std::move(kept);
    face.Index();
    faces_.push_back(std::move(face));
  }
  for (Int32 i = 0; i < count; ++i)
    if (const Int32 of = m.copyOf[size_t(i)]; of >= 0) pieceIn_[size_t(i)] = pieceIn_[size_t(of)];
  IndexUneven(standsForPlane, depths);
}

void LuxMeshFaces::IndexUneven(const std::vector<bool>& standsForPlane, const std::vector<double>& depths) {
  UnevenGrid& g = uneven_;
  const size_t count = faces_.size();
  g.boxLo.assign(count, Vector());
  g.boxHi.assign(count, Vector());
  g.depth = depths;
  const auto least = [](const Vector& a, const Vector& b) {
    return Vector(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  };
  const auto most = [](const Vector& a, const Vector& b) {
    return Vector(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
  };
  std::vector<UInt32> uneven;
  Vector lo, hi;
  for (size_t f = 0; f < count; ++f) {
    if (!standsForPlane[f]) continue;
    const LuxMeshFace& face = faces_[f];
    Vector fl, fh;
    bool any = false;
    for (size_t k = 0; k < face.corners.size(); ++k)
      for (const Vector& c : face.corners[k]) {
        fl = any ? least(fl, c) : c;
        fh = any ? most(fh, c) : c;
        any = true;
      }
    if (!any || !std::isfinite((fh - fl).GetLength())) continue;
    // A point on the box's side, as a slab's end is on its front's, is held.
    g.boxLo[f] = fl - Vector(kCornerCm);
    g.boxHi[f] = fh + Vector(kCornerCm);
    lo = uneven.empty() ? g.boxLo[f] : least(lo, g.boxLo[f]);
    hi = uneven.empty() ? g.boxHi[f] : most(hi, g.boxHi[f]);
    uneven.push_back(UInt32(f));
  }
  if (uneven.empty()) return;
  // Cells about as wide as a face is where the faces tile a surface.
  const Vector extent = hi - lo;
  const double widest = std::max({extent.x, extent.y, extent.z});
  const double size = std::max(widest / std::ceil(std::sqrt(double(uneven.size()))), kCornerCm);
  g.lo = lo;
  const double along[3] = {extent.x, extent.y, extent.z};
  double cell[3];
  for (int a = 0; a < 3; ++a) {
    g.n[a] = Int32(std::clamp(std::ceil(along[a] / size), 1.0, kMostUnevenCells));
    cell[a] = std::max(along[a] / g.n[a], kCornerCm);
  }
  g.cell = Vector(cell[0], cell[1], cell[2]);
  const auto span = [&](UInt32 f, Int32 from[3], Int32 to[3]) {
    const double l[3] = {g.boxLo[f].x - lo.x, g.boxLo[f].y - lo.y, g.boxLo[f].z - lo.z};
    const double h[3] = {g.boxHi[f].x - lo.x, g.boxHi[f].y - lo.y, g.boxHi[f].z - lo.z};
    for (int a = 0; a < 3; ++a) {
      from[a] = Int32(std::clamp(std::floor(l[a] / cell[a]), 0.0, double(g.n[a] - 1)));
      to[a] = Int32(std::clamp(std::floor(h[a] / cell[a]), 0.0, double(g.n[a] - 1)));
    }
  };
  const auto eachCell = [&](const auto& visit) {
    for (const UInt32 f : uneven) {
      Int32 from[3], to[3];
      span(f, from, to);
      for (Int32 z = from[2]; z <= to[2]; ++z)
        for (Int32 y = from[1]; y <= to[1]; ++y)
          for (Int32 x = from[0]; x <= to[0]; ++x)
            visit((size_t(z) * size_t(g.n[1]) + size_t(y)) * size_t(g.n[0]) + size_t(x), f);
    }
  };
  g.cells.StartCounting(size_t(g.n[0]) * size_t(g.n[1]) * size_t(g.n[2]));
  eachCell([&](size_t c, UInt32) { g.cells.Count(c); });
  auto fill = g.cells.StartFilling();
  eachCell([&](size_t c, UInt32 f) { fill.Put(c, f); });
}

namespace {

// Walks the cells of a grid (lowest corner lo, cells of size cell, n along each axis) that
// the ray from `from` along unit `way` passes through, in their order along it, up to
// `before`: visit(index, leaves) with the cell's index (x fastest) and the distance at
// which the ray leaves it, until visit returns true.
template <class Visit>
void WalkCells(const Vector& lo, const Vector& size, const Int32 n[3], const Vector& from, const Vector& way,
               double before, const Visit& visit) {
  const double o[3] = {from.x - lo.x, from.y - lo.y, from.z - lo.z};
  const double d[3] = {way.x, way.y, way.z};
  const double cell[3] = {size.x, size.y, size.z};
  // The part of the ray inside the grid's box.
  double enter = 0.0, leave = before;
  for (int a = 0; a < 3; ++a) {
    const double extent = cell[a] * n[a];
    if (std::abs(d[a]) < kFlat) {
      if (o[a] < 0.0 || o[a] > extent) return;
      continue;
    }
    double t0 = -o[a] / d[a], t1 = (extent - o[a]) / d[a];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  if (!(enter <= leave)) return;
  Int32 c[3];
  double next[3], step[3];
  for (int a = 0; a < 3; ++a) {
    const double q = o[a] + d[a] * enter;
    c[a] = Int32(std::clamp(std::floor(q / cell[a]), 0.0, double(n[a] - 1)));
    if (std::abs(d[a]) < kFlat) {
      next[a] = step[a] = HUGE_VAL;
      continue;
    }
    const double edge = (c[a] + (d[a] > 0.0 ? 1 : 0)) * cell[a];
    next[a] = (edge - o[a]) / d[a];
    step[a] = cell[a] / std::abs(d[a]);
  }
  for (;;) {
    const size_t index = (size_t(c[2]) * size_t(n[1]) + size_t(c[1])) * size_t(n[0]) + size_t(c[0]);
    const int a = next[0] <= next[1] && next[0] <= next[2] ? 0 : next[1] <= next[2] ? 1 : 2;
    if (visit(index, next[a])) return;
    if (next[a] > leave) return;
    c[a] += d[a] > 0.0 ? 1 : -1;
    if (c[a] < 0 || c[a] >= n[a]) return;
    next[a] += step[a];
  }
}

}  // namespace

const LuxMeshFace* LuxMeshFaces::UnevenBefore(const Vector& from, const Vector& to, double near,
                                              const LuxMeshFace* own) const {
  const UnevenGrid& g = uneven_;
  if (g.cells.empty()) return nullptr;
  const Vector at = to - g.lo;
  const double q[3] = {at.x / g.cell.x, at.y / g.cell.y, at.z / g.cell.z};
  size_t index = 0;
  for (int a = 2; a >= 0; --a) {
    if (!(q[a] >= 0.0) || !(q[a] < double(g.n[a]) + 1.0)) return nullptr;
    index = index * size_t(g.n[a]) + size_t(std::min(Int32(q[a]), g.n[a] - 1));
  }
  const double length = (to - from).GetLength();
  if (!(length > near)) return nullptr;
  for (const UInt32 f : g.cells[index]) {
    const LuxMeshFace& face = faces_[f];
    if (&face == own) continue;
    const Vector& l = g.boxLo[f];
    const Vector& h = g.boxHi[f];
    if (to.x < l.x || to.y < l.y || to.z < l.z || to.x > h.x || to.y > h.y || to.z > h.z) continue;
    // Each end's height off the plane: the light crosses it where they change sign.
    const double above = maxon::Dot(face.normal, from - face.origin);
    const double below = maxon::Dot(face.normal, to - face.origin);
    if (!((above > 0.0 && below < 0.0) || (above < 0.0 && below > 0.0))) continue;
    const double t = above / (above - below);
    if (!((1.0 - t) * length > near)) continue;
    if (face.Contains(from + (to - from) * t)) return &face;
  }
  return nullptr;
}

const LuxMeshFace* LuxMeshFaces::UnevenAlong(const Vector& from, const Vector& way, double before, double& at) const {
  return UnevenAlong(from, way, before, at, nullptr);
}

const LuxMeshFace* LuxMeshFaces::UnevenAlong(const Vector& from, const Vector& way, double before, double& at,
                                             const Vector* within) const {
  const UnevenGrid& g = uneven_;
  if (g.cells.empty()) return nullptr;
  const LuxMeshFace* best = nullptr;
  // A crossing is found in the cell that holds it, so the first cell with one holds the
  // nearest.
  WalkCells(g.lo, g.cell, g.n, from, way, before, [&](size_t index, double leaves) {
    for (const UInt32 f : g.cells[index]) {
      const LuxMeshFace& face = faces_[f];
      const double facing = maxon::Dot(face.normal, way);
      if (std::abs(facing) < kFlat) continue;
      const double t = maxon::Dot(face.normal, face.origin - from) / facing;
      if (!(t > 0.0) || !(t < before) || (best && t >= at)) continue;
      const Vector q = from + way * t;
      const Vector& l = g.boxLo[f];
      const Vector& h = g.boxHi[f];
      if (q.x < l.x || q.y < l.y || q.z < l.z || q.x > h.x || q.y > h.y || q.z > h.z) continue;
      if (within && std::abs(maxon::Dot(face.normal, *within - face.origin)) <= g.depth[f] + kLuxFaceCm) continue;
      if (face.Contains(q)) best = &face, at = t;
    }
    return best && at <= leaves;
  });
  return best;
}

const LuxMeshFace* LuxMeshFaces::UnevenBetween(const Vector& from, const Vector& to, double& at) const {
  return UnevenTo(from, to, at, false);
}

const LuxMeshFace* LuxMeshFaces::UnevenBehind(const Vector& from, const Vector& to, double& at) const {
  return UnevenTo(from, to, at, true);
}

const LuxMeshFace* LuxMeshFaces::UnevenTo(const Vector& from, const Vector& to, double& at, bool behind) const {
  if (uneven_.cells.empty()) return nullptr;
  const Vector span = to - from;
  const double length = span.GetLength();
  if (!(length > kLuxFaceCm) || !std::isfinite(length)) return nullptr;
  return UnevenAlong(from, span / length, length - kLuxFaceCm, at, behind ? &to : nullptr);
}

LuxFacePolygonGrid::LuxFacePolygonGrid(const LuxMeshFaces& faces) : faces_(faces) {
  struct Listed {
    UInt32 face, polygon;
    Vector lo, hi;
  };
  std::vector<Listed> listed;
  Vector lo, hi;
  const std::vector<LuxMeshFace>& all = faces.Faces();
  for (size_t f = 0; f < all.size(); ++f)
    for (size_t k = 0; k < all[f].corners.size(); ++k) {
      Listed l{UInt32(f), UInt32(k), Vector(HUGE_VAL), Vector(-HUGE_VAL)};
      for (const Vector& c : all[f].corners[k]) {
        l.lo = Vector(std::min(l.lo.x, c.x), std::min(l.lo.y, c.y), std::min(l.lo.z, c.z));
        l.hi = Vector(std::max(l.hi.x, c.x), std::max(l.hi.y, c.y), std::max(l.hi.z, c.z));
      }
      const double grow = (l.hi - l.lo).GetLength();
      if (!std::isfinite(grow)) continue;
      // A few units in the last place besides, so that a point found on the box's side is in.
      const Vector by(grow + 1e-9 * (1.0 + std::max({std::abs(l.lo.x), std::abs(l.lo.y), std::abs(l.lo.z),
                                                      std::abs(l.hi.x), std::abs(l.hi.y), std::abs(l.hi.z)})));
      l.lo -= by, l.hi += by;
      lo = listed.empty() ? l.lo : Vector(std::min(lo.x, l.lo.x), std::min(lo.y, l.lo.y), std::min(lo.z, l.lo.z));
      hi = listed.empty() ? l.hi : Vector(std::max(hi.x, l.hi.x), std::max(hi.y, l.hi.y), std::max(hi.z, l.hi.z));
      listed.push_back(l);
    }
  if (listed.empty()) return;
  // Cells about as wide as a polygon's grown box, or as a polygon where the polygons tile
  // a surface, whichever is wider (each polygon then listed in a few cells); no more cells
  // in all than a few per polygon where they fill a volume.
  const Vector extent = hi - lo;
  const double along[3] = {extent.x, extent.y, extent.z};
  const double widest = std::max({along[0], along[1], along[2]});
  const double most = 4.0 * double(listed.size()) + 64.0;
  double grown = 0.0;
  for (const Listed& l : listed) grown += std::max({l.hi.x - l.lo.x, l.hi.y - l.lo.y, l.hi.z - l.lo.z});
  grown /= double(listed.size());
  double size = std::max({widest / std::ceil(std::sqrt(double(listed.size()))), grown, kCornerCm});
  for (;;) {
    double cells = 1.0;
    for (int a = 0; a < 3; ++a) cells *= std::ceil(along[a] / size);
    if (cells <= most) break;
    size *= std::max(std::cbrt(cells / most), 1.01);
  }
  double cell[3];
  for (int a = 0; a < 3; ++a) {
    n_[a] = Int32(std::max(std::ceil(along[a] / size), 1.0));
    cell[a] = std::max(along[a] / n_[a], kCornerCm);
  }
  lo_ = lo;
  cell_ = Vector(cell[0], cell[1], cell[2]);
  const auto eachCell = [&](const auto& visit) {
    for (const Listed& l : listed) {
      Int32 from[3], to[3];
      const double a0[3] = {l.lo.x - lo.x, l.lo.y - lo.y, l.lo.z - lo.z};
      const double a1[3] = {l.hi.x - lo.x, l.hi.y - lo.y, l.hi.z - lo.z};
      for (int a = 0; a < 3; ++a) {
        from[a] = Int32(std::clamp(std::floor(a0[a] / cell[a]), 0.0, double(n_[a] - 1)));
        to[a] = Int32(std::clamp(std::floor(a1[a] / cell[a]), 0.0, double(n_[a] - 1)));
      }
      for (Int32 z = from[2]; z <= to[2]; ++z)
        for (Int32 y = from[1]; y <= to[1]; ++y)
          for (Int32 x = from[0]; x <= to[0]; ++x)
            visit((size_t(z) * size_t(n_[1]) + size_t(y)) * size_t(n_[0]) + size_t(x), l);
    }
  };
  cells_.StartCounting(size_t(n_[0]) * size_t(n_[1]) * size_t(n_[2]));
  eachCell([&](size_t c, const Listed&) { cells_.Count(c); });
  auto fill = cells_.StartFilling();
  eachCell([&](size_t c, const Listed& l) { fill.Put(c, {l.face, l.polygon}); });
}

bool LuxFacePolygonGrid::AnyAlong(const Vector& o, const Vector& d,
                                  const std::function<bool(const LuxMeshFace&, size_t)>& near) const {
  if (cells_.empty()) return false;
  bool found = false;
  WalkCells(lo_, cell_, n_, o, d, HUGE_VAL, [&](size_t index, double) {
    for (const auto& [f, k] : cells_[index])
      if (near(faces_.Faces()[f], k)) return found = true;
    return false;
  });
  return found;
}

const LuxMeshFaces& LuxMeshFaceCache::Of(const BaseObject* mesh) {
  std::unique_ptr<LuxMeshFaces>& faces = meshes_[mesh];
  if (!faces) faces = std::make_unique<LuxMeshFaces>(mesh);
  return *faces;
}

const LuxFacePolygonGrid& LuxMeshFaceCache::PolygonsOf(const BaseObject* mesh) {
  std::unique_ptr<LuxFacePolygonGrid>& grid = grids_[mesh];
  if (!grid) grid = std::make_unique<LuxFacePolygonGrid>(Of(mesh));
  return *grid;
}

}  // namespace cinema
