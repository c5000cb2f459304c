// Venues of the kinds designers build, as plain polygons and projector placements: flats
// before a wall and without one, openings with something behind, corners, columns and
// curved screens, domes, scanned walls, rakes and stairs, rear screens, machines hung
// upside down, objects standing in beams and facades with their own relief. The named ones are fixed; the rest are drawn
// from a seed, their sizes, places and angles varied by it. Lengths in cm, +y up, angles
// in degrees. Nothing here knows the plug-in: the tests write a venue into a scene and
// cast it with the reference caster.
#pragma once

#include "reference_caster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace bwvenue {

using bwref::Quad;
using bwref::V3;

struct Mesh {
  std::string name;
  std::vector<V3> points;
  std::vector<Quad> polygons;
};

// A projector of the demo hall, by its name there, placed with its target freed: where its
// lens stands, how it is turned, where its picture is planned (along its axis from the lens)
// and how wide it is there, and its lens shift (image widths, as stored).
struct Machine {
  std::string name;
  V3 position;
  double heading = 0.0, pitch = 0.0, bank = 0.0;
  double throwCm = 800.0, widthCm = 400.0;
  double shiftX = 0.0, shiftY = 0.0;
};

struct Venue {
  std::string name;  // unique; a seeded venue's name ends in its seed
  std::string kind;
  std::uint32_t seed = 0;
  std::vector<Mesh> meshes;
  std::vector<Machine> machines;
};

// A small generator of its own, so that a seed draws the same venue everywhere.
class Draw {
public:
  explicit Draw(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  double Uniform(double lo, double hi) { return lo + (hi - lo) * double(Next() >> 11) * (1.0 / 9007199254740992.0); }
  int Int(int lo, int hi) { return lo + int(Next() % std::uint64_t(hi - lo + 1)); }
  bool Chance(double p) { return Uniform(0.0, 1.0) < p; }

private:
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

// ---- shapes ----

// A box of six outward faces about its centre.
inline Mesh Box(const std::string& name, V3 size, V3 centre) {
  Mesh m{name, {}, {}};
  for (int i = 0; i < 8; ++i)
    m.points.push_back(centre + V3{i & 1 ? size.x / 2 : -size.x / 2, i & 2 ? size.y / 2 : -size.y / 2,
                                   i & 4 ? size.z / 2 : -size.z / 2});
  m.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  return m;
}

// A sheet of cols x rows quads over (u, v) in [0, 1]^2, the quads `keep` refuses left out.
inline Mesh Sheet(const std::string& name, int cols, int rows, const std::function<V3(double, double)>& at,
                  const std::function<bool(int, int)>& keep = nullptr) {
  Mesh m{name, {}, {}};
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i) m.points.push_back(at(double(i) / cols, double(j) / rows));
  const auto id = [cols](int i, int j) { return j * (cols + 1) + i; };
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i)
      if (!keep || keep(i, j)) m.polygons.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
  return m;
}

// A closed box `margin` cm past everything of the venue on every side, its machines inside.
inline Mesh Enclosing(const Venue& v, const std::string& name, double margin = 2000) {
  V3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  const auto grow = [&](V3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  };
  for (const Mesh& m : v.meshes)
    for (const V3& p : m.points) grow(p);
  for (const Machine& m : v.machines) grow(m.position);
  return Box(name, hi - lo + V3{margin, margin, margin} * 2.0, (lo + hi) * 0.5);
}

// The same mesh with each polygon's corners listed the other way round.
inline Mesh Flipped(Mesh m) {
  for (Quad& q : m.polygons) q = q[3] == q[2] ? Quad{q[2], q[1], q[0], q[0]} : Quad{q[3], q[2], q[1], q[0]};
  return m;
}

// Each quad as two triangles, as a scan or an export writes it.
inline Mesh Triangles(Mesh m) {
  std::vector<Quad> out;
  for (const Quad& q : m.polygons) {
    out.push_back({q[0], q[1], q[2], q[2]});
    if (q[3] != q[2]) out.push_back({q[0], q[2], q[3], q[3]});
  }
  m.polygons = std::move(out);
  return m;
}

// Each polygon with points of its own, as an import writes a triangle soup: wound either
// way at random and moved along `along` by up to `depthCm` either way, so that no two
// share a point and neighbours' sides run a few centimetres apart.
inline Mesh Soup(const Mesh& m, V3 along, double depthCm, std::uint32_t seed) {
  Mesh out{m.name, {}, {}};
  Draw draw(seed);
  for (const Quad& q : m.polygons) {
    const V3 shift = along * draw.Uniform(-depthCm, depthCm);
    const int base = int(out.points.size()), n = q[3] == q[2] ? 3 : 4;
    for (int k = 0; k < n; ++k) out.points.push_back(m.points[size_t(q[size_t(k)])] + shift);
    Quad own = n == 3 ? Quad{base, base + 1, base + 2, base + 2} : Quad{base, base + 1, base + 2, base + 3};
    if (draw.Chance(0.5)) own = n == 3 ? Quad{own[2], own[1], own[0], own[0]} : Quad{own[3], own[2], own[1], own[0]};
    out.polygons.push_back(own);
  }
  return out;
}

// Each polygon as a fan of `parts` slivers a side from its first corner, over the same two
// triangles `Triangles` makes: the same surface in long thin faces.
inline Mesh Slivers(Mesh m, int parts = 8) {
  std::vector<Quad> out;
  for (const Quad& q : m.polygons) {
    const auto fan = [&](int from, int to) {
      int last = from;
      for (int k = 1; k <= parts; ++k) {
        int next = to;
        if (k < parts) {
          const double f = double(k) / parts;
          m.points.push_back(m.points[size_t(from)] * (1.0 - f) + m.points[size_t(to)] * f);
          next = int(m.points.size()) - 1;
        }
        out.push_back({q[0], last, next, next});
        last = next;
      }
    };
    fan(q[1], q[2]);
    if (q[3] != q[2]) fan(q[2], q[3]);
  }
  m.polygons = std::move(out);
  return m;
}

// How far a scan's noise moves the point at `p` (up to `noiseCm` either way): drawn from
// where it lies, so that faces lying on each other (a screen's two sides) move alike, as
// the one surface a scan reads there.
inline double NoiseAt(V3 p, double noiseCm, std::uint32_t seed) {
  std::uint64_t h = seed;
  for (const double c : {p.x, p.y, p.z}) h = (h * 0x100000001B3ull) ^ std::uint64_t(std::llround(c * 100.0));
  Draw draw(h);
  return draw.Uniform(-noiseCm, noiseCm);
}

// Each polygon remade as a grid of faces about `gridCm` apart (at most 160 a side), its
// inner points moved along its normal by up to `noiseCm` either way, as a scan of the same
// surface reads it; points on a polygon's outline stay, so it stays joined to the next.
// The way a normal points is taken one way whichever way the polygon is wound.
inline Mesh Noised(const Mesh& m, double gridCm, double noiseCm, std::uint32_t seed) {
  Mesh out{m.name, {}, {}};
  const auto cells = [&](double a, double b) { return std::clamp(int(std::ceil(std::max(a, b) / gridCm)), 1, 160); };
  for (const Quad& q : m.polygons) {
    const V3 a = m.points[size_t(q[0])], b = m.points[size_t(q[1])], c = m.points[size_t(q[2])], d = m.points[size_t(q[3])];
    const bool triangle = q[3] == q[2];
    V3 n = triangle ? Cross(b - a, c - a) : Cross(c - a, d - b);
    const double area = Length(n);
    const double most = std::abs(n.x) >= std::max(std::abs(n.y), std::abs(n.z)) ? n.x
                        : std::abs(n.y) >= std::abs(n.z)                       ? n.y
                                                                               : n.z;
    if (most < 0.0) n = n * -1.0;
    const int nu = cells(Length(b - a), Length(c - d)), nv = cells(Length(d - a), Length(c - b));
    const int base = int(out.points.size());
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i <= nu; ++i) {
        const double u = double(i) / nu, v = double(j) / nv;
        V3 p = (a * (1.0 - u) + b * u) * (1.0 - v) + (d * (1.0 - u) + c * u) * v;
        if (area > 0.0 && i > 0 && j > 0 && i < nu && j < nv) p = p + n * (NoiseAt(p, noiseCm, seed) / area);
        out.points.push_back(p);
      }
    const auto at = [&](int i, int j) { return triangle && j == nv ? base + nv * (nu + 1) : base + j * (nu + 1) + i; };
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        const Quad cell{at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
        out.polygons.push_back(cell[2] == cell[3] ? Quad{cell[0], cell[1], cell[2], cell[2]} : cell);
      }
  }
  return out;
}

// Several meshes as one object under one name.
inline Mesh Joined(const std::string& name, const std::vector<Mesh>& parts) {
  Mesh m{name, {}, {}};
  for (const Mesh& p : parts) {
    const int base = int(m.points.size());
    m.points.insert(m.points.end(), p.points.begin(), p.points.end());
    for (Quad q : p.polygons) m.polygons.push_back({q[0] + base, q[1] + base, q[2] + base, q[3] + base});
  }
  return m;
}

inline Mesh Floor() { return Box("Floor", {4000, 10, 4000}, {0, -5, 800}); }

inline Machine Centre(V3 at, double heading, double pitch, double throwCm, double widthCm) {
  Machine m;
  m.name = "Front Centre";
  m.position = at;
  m.heading = heading, m.pitch = pitch;
  m.throwCm = throwCm, m.widthCm = widthCm;
  return m;
}

// ---- the kinds, each from its parameters ----

// Flats side by side before a back wall (or none), their faces at z0; stagger moves every
// other flat back.
inline Venue Flats(const std::string& name, int count, double width, double height, double gap, double stagger,
                   double z0, double backWidth, double backGap, double pictureWidth) {
  Venue v{name, "flats", 0, {Floor()}, {}};
  const double step = width + gap, first = -0.5 * step * (count - 1);
  for (int k = 0; k < count; ++k)
    v.meshes.push_back(Box("Flat " + std::to_string(k + 1), {width, height, 5},
                           {first + step * k, 200, z0 + 2.5 + (k % 2 ? stagger : 0.0)}));
  if (backWidth > 0.0) v.meshes.push_back(Box("Back Wall", {backWidth, 600, 10}, {0, 300, z0 + backGap + 5}));
  v.machines.push_back(Centre({0, 200, 0}, 0, 0, z0, pictureWidth));
  return v;
}

// A wall of 10 cm quads on the plane x = -700 facing the room, with an opening (z from,
// to; y from, to) and a box behind it.
inline Venue Opening(const std::string& name, double z0, double z1, double y0, double y1, double behindCm,
                     double lensX, double lensZ, double heading, double pictureWidth) {
  Venue v{name, "opening", 0, {Floor()}, {}};
  const int cols = 80, rows = 40;  // z 0..800, y 0..400
  v.meshes.push_back(Sheet("Side Wall", cols, rows, [](double u, double w) { return V3{-700, 400 * w, 800 * u}; },
                           [&](int i, int j) {
                             const double z = 10.0 * i + 5, y = 10.0 * j + 5;
                             return !(z > z0 && z < z1 && y > y0 && y < y1);
                           }));
  v.meshes.push_back(Box("Corridor", {10, 400, 600}, {-700 - behindCm - 5, 200, 0.5 * (z0 + z1)}));
  // Turned `heading` from square to the wall: its axis meets the wall's plane this far on.
  const double throwCm = (lensX + 700.0) / std::cos(heading * M_PI / 180.0);
  v.machines.push_back(Centre({lensX, 200, lensZ}, 90 + heading, 0, throwCm, pictureWidth));
  return v;
}

// Two boxes meeting at a corner: "Front" across and "Right" along the room.
inline Venue CornerOfBoxes(const std::string& name, V3 lens, double heading, double throwCm, double width) {
  Venue v{name, "corner of boxes", 0, {}, {}};
  v.meshes.push_back(Box("Front", {1000, 400, 10}, {-400, 200, 1005}));
  v.meshes.push_back(Box("Right", {10, 400, 1000}, {105, 200, 500}));
  v.machines.push_back(Centre(lens, heading, 0, throwCm, width));
  return v;
}

// One mesh: a front wall along x at z = 1000 to x = 100 - r, a quarter round of radius r
// in `facets` (none: a sharp corner), and a side wall along z at x = 100 back to z = 0.
inline Venue CornerOfOneMesh(const std::string& name, double r, int facets, V3 lens, double heading, double throwCm,
                             double width) {
  Venue v{name, "corner of one mesh", 0, {}, {}};
  std::vector<V3> line;  // the corner's line in plan, from the front wall's far end to the side wall's
  line.push_back({-900, 0, 1000});
  if (facets > 0 && r > 0.0) {
    for (int k = 0; k <= facets; ++k) {
      const double a = 0.5 * M_PI * k / facets;
      line.push_back({100 - r + r * std::sin(a), 0, 1000 - r + r * std::cos(a)});
    }
  } else {
    line.push_back({100, 0, 1000});
  }
  line.push_back({100, 0, 0});
  Mesh m{"Corner", {}, {}};
  for (const V3& p : line) m.points.push_back(p), m.points.push_back(p + V3{0, 400, 0});
  for (int k = 0; k + 1 < int(line.size()); ++k) m.polygons.push_back({2 * k, 2 * k + 2, 2 * k + 3, 2 * k + 1});
  v.meshes.push_back(m);
  v.machines.push_back(Centre(lens, heading, 0, throwCm, width));
  return v;
}

// A round of `facets` flat quads, radius r about the vertical through (cx, cz), from angle
// a0 to a1 (degrees, 0 towards -z, growing towards +x), y 0 to height.
inline Mesh Round(const std::string& name, double r, double cx, double cz, double a0, double a1, int facets,
                  double height) {
  return Sheet(name, facets, 1, [&](double u, double w) {
    const double a = (a0 + (a1 - a0) * u) * M_PI / 180.0;
    return V3{cx + r * std::sin(a), height * w, cz - r * std::cos(a)};
  });
}

// A convex column of radius r about the vertical through the origin, met by two machines
// facing it from either side.
inline Venue Column(const std::string& name, double r, int facets, double distance, double throwCm, double width) {
  Venue v{name, "convex column", 0, {}, {}};
  v.meshes.push_back(Round("Column", r, 0, 0, 0, 360, facets, 400));
  Machine left = Centre({0, 200, -distance}, 0, 0, throwCm, width);
  left.name = "Front Left";
  Machine right = Centre({0, 200, distance}, 180, 0, throwCm, width);
  right.name = "Front Right";
  v.machines = {left, right};
  return v;
}

// A concave screen of radius r about the vertical through the origin, over -span to span
// degrees, met by two machines turned towards its middle.
inline Venue ConcaveScreen(const std::string& name, double r, double span, int quads, double height, V3 lens,
                           double heading, double throwCm, double width) {
  Venue v{name, "concave screen", 0, {}, {}};
  v.meshes.push_back(Sheet("Screen", quads, 1, [&](double u, double w) {
    const double a = (-span + 2.0 * span * u) * M_PI / 180.0;
    return V3{r * std::sin(a), height * w, r * std::cos(a)};
  }));
  Machine left = Centre(lens, -heading, 0, throwCm, width);
  left.name = "Front Left";
  Machine right = Centre({-lens.x, lens.y, lens.z}, heading, 0, throwCm, width);
  right.name = "Front Right";
  v.machines = {left, right};
  return v;
}

// A dome of panels with their corners on a sphere about the lens: rings (degrees from
// straight up) by sectors of `step` degrees about the hall's axis, the machine pitched up.
inline Venue Dome(const std::string& name, double radius, const std::vector<double>& rings, int sectors, double step,
                  double pitch, double throwCm, double width) {
  Venue v{name, "dome", 0, {}, {}};
  const V3 centre{0, 240, 768};
  const auto at = [&](double fromUp, double around) {
    const double t = fromUp * M_PI / 180.0, a = around * M_PI / 180.0;
    return centre + V3{std::sin(t) * std::sin(a), std::cos(t), std::sin(t) * std::cos(a)} * radius;
  };
  int n = 0;
  for (size_t r = 0; r + 1 < rings.size(); ++r)
    for (int k = 0; k < sectors; ++k) {
      const double a0 = -0.5 * step * sectors + step * k, a1 = a0 + step;
      v.meshes.push_back({"Dome " + std::to_string(++n),
                          {at(rings[r], a0), at(rings[r], a1), at(rings[r + 1], a1), at(rings[r + 1], a0)},
                          {{0, 1, 2, 3}}});
    }
  v.machines.push_back(Centre(centre, 0, pitch, throwCm, width));
  return v;
}

// Every point of a scanned mesh off where it was meant to lie by up to `noise` cm either
// way, across each part it lies on: a wall's points along its normal, a reveal's across
// it, a point where parts meet across each of theirs. A fixed pattern of the seed and the
// point, so that two parts meeting at a seam move their shared points alike and the mesh
// stays closed there.
class ScanNoise {
public:
  ScanNoise(double noise, std::uint32_t seed) : noise_(noise), seed_(seed) {}
  // A point of a part whose plane lies square to the axes `across` holds (1 for x, 2 for
  // y, 4 for z).
  void Mark(const V3& p, int across) { across_[Key(p)] |= across; }
  V3 Moved(const V3& p) const {
    const Place key = Key(p);
    const auto it = across_.find(key);
    const int across = it == across_.end() ? 0 : it->second;
    Draw d(seed_ ^ std::uint64_t(std::get<0>(key) * 73856093ll ^ std::get<1>(key) * 19349663ll ^
                                 std::get<2>(key) * 83492791ll));
    const double dx = d.Uniform(-noise_, noise_);
    const double dy = d.Uniform(-noise_, noise_);
    const double dz = d.Uniform(-noise_, noise_);
    return p + V3{across & 1 ? dx : 0.0, across & 2 ? dy : 0.0, across & 4 ? dz : 0.0};
  }

private:
  using Place = std::tuple<long long, long long, long long>;
  static Place Key(const V3& p) { return {std::llround(p.x * 100), std::llround(p.y * 100), std::llround(p.z * 100)}; }
  double noise_;
  std::uint64_t seed_;
  std::map<Place, int> across_;
};

// A front wall at z = 1600 (face) of cols x rows quads, x -700..700, y 0..400, with
// recesses (x0, x1, y0, y1) `deep` cm into it (towards the lens where `deep` is below
// 0: a boss or a pilaster), scanned: every point of it, recesses' backs and reveals
// included, off its place by up to `noise` either way (ScanNoise). Its outline stays.
struct Recess {
  double x0, x1, y0, y1;
};
inline Mesh ScannedWall(const std::string& name, int cols, int rows, double noise, std::uint32_t seed,
                        const std::vector<Recess>& recesses, double deep) {
  const double cw = 1400.0 / cols, rh = 400.0 / rows;
  const auto in = [&](double x, double y) {
    for (const Recess& r : recesses)
      if (x > r.x0 && x < r.x1 && y > r.y0 && y < r.y1) return true;
    return false;
  };
  Mesh wall = Sheet(name, cols, rows, [&](double u, double w) { return V3{-700 + 1400 * u, 400 * w, 1600}; },
                    [&](int i, int j) { return !in(-700 + cw * (i + 0.5), rh * (j + 0.5)); });
  // Each recess: its back and four reveals, on the grid's lines around it, in quads about
  // the wall's size.
  std::vector<std::pair<Mesh, int>> parts{{wall, 4}};
  const int across = std::max(1, int(std::lround(std::abs(deep) / std::min(cw, rh))));
  for (const Recess& r : recesses) {
    const double x0 = -700 + cw * std::floor((r.x0 + 700) / cw + 0.5), x1 = -700 + cw * std::floor((r.x1 + 700) / cw + 0.5);
    const double y0 = rh * std::floor(r.y0 / rh + 0.5), y1 = rh * std::floor(r.y1 / rh + 0.5);
    const double z = 1600, b = 1600 + deep;
    const int nx = std::max(1, int(std::lround((x1 - x0) / cw))), ny = std::max(1, int(std::lround((y1 - y0) / rh)));
    parts.push_back({Sheet("", nx, ny, [&](double u, double w) { return V3{x0 + (x1 - x0) * u, y0 + (y1 - y0) * w, b}; }), 4});
    for (const double y : {y0, y1})
      parts.push_back({Sheet("", nx, across, [&](double u, double w) { return V3{x0 + (x1 - x0) * u, y, z + deep * w}; }), 2});
    for (const double x : {x0, x1})
      parts.push_back({Sheet("", ny, across, [&](double u, double w) { return V3{x, y0 + (y1 - y0) * u, z + deep * w}; }), 1});
  }
  ScanNoise scan(noise, seed);
  for (const auto& [part, axis] : parts)
    for (const V3& p : part.points) scan.Mark(p, axis);
  std::vector<Mesh> moved;
  for (auto& [part, axis] : parts) {
    for (V3& p : part.points) {
      // The wall's outline stays where it was: only its points inside move.
      const bool outline = p.x <= -700 + 1e-6 || p.x >= 700 - 1e-6 || p.y <= 1e-6 || p.y >= 400 - 1e-6;
      if (!outline) p = scan.Moved(p);
    }
    moved.push_back(part);
  }
  return Joined(name, moved);
}

// The front wall of ScannedWall's size finely rough: its point (i, j) lies ((7 i + 13 j)
// mod 5) x 1.5 cm behind the plane, so that its facets all lean one way, steeper the finer
// the quads; flat overall, its relief within 6 cm.
inline Mesh FinelyRoughWall(const std::string& name, int cols, int rows) {
  return Sheet(name, cols, rows, [&](double u, double w) {
    const long i = std::lround(u * cols), j = std::lround(w * rows);
    return V3{-700 + 1400 * u, 400 * w, 1600 + 1.5 * double((7 * i + 13 * j) % 5)};
  });
}

// A hip roof of one mesh: eaves at `eaves` round a base w (x) by d (z, d <= w) about
// (cx, cz), four faces pitched `pitch` degrees up to a ridge along x.
inline Mesh HipRoof(const std::string& name, double w, double d, double pitch, double cx, double cz, double eaves) {
  const double rise = 0.5 * d * std::tan(pitch * M_PI / 180.0), ridge = 0.5 * (w - d);
  Mesh m{name,
         {{cx - w / 2, eaves, cz - d / 2}, {cx + w / 2, eaves, cz - d / 2}, {cx + w / 2, eaves, cz + d / 2},
          {cx - w / 2, eaves, cz + d / 2}, {cx - ridge, eaves + rise, cz}, {cx + ridge, eaves + rise, cz}},
         {}};
  m.polygons = {{0, 1, 5, 4}, {1, 2, 5, 5}, {2, 3, 4, 5}, {3, 0, 4, 4}};
  return m;
}

// A closed block sx by sz, `height` high, on the floor about (cx, cz), turned `turn`
// degrees about the vertical.
inline Mesh TurnedBlock(const std::string& name, double sx, double sz, double height, double cx, double cz, double turn) {
  Mesh m = Box(name, {sx, height, sz}, {0, height / 2, 0});
  const double c = std::cos(turn * M_PI / 180.0), s = std::sin(turn * M_PI / 180.0);
  for (V3& p : m.points) p = V3{cx + c * p.x + s * p.z, p.y, cz - s * p.x + c * p.z};
  return m;
}

// A folding screen of one mesh: `panels` panels `panel` cm wide turned +-`fold` degrees in
// turn from the plane z = z0 (their creases at z0 and behind it), `height` high, from x0.
inline Mesh Pleats(const std::string& name, int panels, double panel, double fold, double height, double x0, double z0) {
  const double a = fold * M_PI / 180.0;
  return Sheet(name, panels, 1, [&](double u, double w) {
    const int k = int(std::lround(u * panels));
    return V3{x0 + k * panel * std::cos(a), height * w, z0 + (k % 2 ? panel * std::sin(a) : 0.0)};
  });
}

// Stairs of `steps` (rise, tread) going up towards +z from z0, `width` wide about x = 0,
// as one mesh.
inline Mesh Stairs(const std::string& name, int steps, double rise, double tread, double z0, double width = 600) {
  std::vector<Mesh> parts;
  const double x = 0.5 * width;
  for (int k = 0; k < steps; ++k) {
    const double y0 = rise * k, y1 = rise * (k + 1), za = z0 + tread * k, zb = za + tread;
    parts.push_back({"", {{-x, y0, za}, {x, y0, za}, {x, y1, za}, {-x, y1, za}}, {{0, 1, 2, 3}}});  // riser
    parts.push_back({"", {{-x, y1, za}, {x, y1, za}, {x, y1, zb}, {-x, y1, zb}}, {{0, 1, 2, 3}}});  // tread
  }
  return Joined(name, parts);
}

// ---- the named venues ----

inline std::vector<Venue> NamedVenues() {
  std::vector<Venue> out;
  // Five flats 120 x 300 cm with 2 cm gaps at 10 m, a back wall 1 m behind them.
  out.push_back(Flats("five flats", 5, 120, 300, 2, 0, 997.5, 1400, 102.5, 600));
  // The same with a back wall only 3 m wide, and without one.
  out.push_back(Flats("narrow back wall", 5, 120, 300, 2, 0, 997.5, 300, 102.5, 600));
  out.push_back(Flats("flats alone", 5, 120, 300, 2, 0, 997.5, 0, 0, 600));
  // A side wall with a door from the floor up, a corridor 2 m behind it.
  {
    Venue v = Opening("door", 340, 460, 0, 220, 200, -244, 400, 0, 280);
    out.push_back(v);
  }
  // Two boxes at a room's corner, Front Centre turned 19 degrees towards the side one.
  out.push_back(CornerOfBoxes("corner of two boxes", {-150, 200, 300}, -19, 730, 456.25));
  // A convex column of radius 1.50 m in 72 facets, met from either side.
  out.push_back(Column("convex column", 150, 72, 600, 450, 225));
  // A concave screen of radius 12 m over 80 degrees in 40 quads.
  out.push_back(ConcaveScreen("concave screen", 1200, 40, 40, 380, {-250, 240, 200}, 12, 1000, 520));
  // The front wall as 56 x 16 quads within 3 cm, a niche 1.50 x 1.00 m, 20 cm deep.
  {
    Venue v{"front wall with niche", "scanned wall", 0, {Floor()}, {}};
    v.meshes.push_back(ScannedWall("Front Wall", 56, 16, 3, 7, {{-75, 75, 200, 300}}, 20));
    Machine left = Centre({-440, 240, 768}, 0, 0, 832, 520);
    left.name = "Front Left";
    v.machines = {left, Centre({0, 240, 768}, 0, 0, 832, 520)};
    out.push_back(v);
    // The same wall an import doubled inside its mesh: each face twice on its points, the
    // second wound the other way (so cut along the other diagonal).
    v.name = "front wall doubled in its mesh";
    v.meshes.back() = Joined("Front Wall", {v.meshes.back(), Flipped(v.meshes.back())});
    out.push_back(v);
  }
  // A dome of 24 panels 7.20 m about the lens, the machine pitched 60 degrees up.
  out.push_back(Dome("dome", 720, {14, 22, 30, 46}, 8, 12, 60, 832, 520));
  // Nothing at the throw of 8 m: a narrow screen at 9 m and a wide one at 14 m beside it,
  // which takes more of the picture. The picture lands on the one nearer its throw.
  {
    Venue v{"screens at two depths", "screens at two depths", 0, {}, {}};
    v.meshes.push_back(Box("Near Screen", {100, 380, 4}, {-50, 240, 768 + 902}));
    v.meshes.push_back(Box("Far Screen", {600, 380, 4}, {302, 240, 768 + 1402}));
    v.machines.push_back(Centre({0, 240, 768}, 0, 0, 800, 500));
    out.push_back(v);
  }
  // A one-sided screen facing the audience, lit from behind.
  {
    Venue v{"rear screen", "rear screen", 0, {}, {}};
    v.meshes.push_back({"RP Screen", {{-250, 50, 1000}, {250, 50, 1000}, {250, 350, 1000}, {-250, 350, 1000}}, {{0, 3, 2, 1}}});
    v.machines.push_back(Centre({0, 200, 1800}, 180, 0, 800, 400));
    out.push_back(v);
  }
  // Front Centre hung upside down before the front wall, its picture shifted.
  {
    Venue v{"upside down", "upside down", 0, {Floor(), Box("Front Wall", {1400, 400, 10}, {0, 200, 1600})}, {}};
    Machine m = Centre({0, 240, 768}, 0, 0, 827, 520);
    m.bank = 180, m.shiftY = -0.2;
    v.machines.push_back(m);
    out.push_back(v);
  }
  // The front wall as two sheets meeting flush at x = 0, one surface: Front Centre's
  // picture lies wholly on it; Front Left's, raised, runs off its top across the seam.
  {
    Venue v{"wall of two sheets", "wall of two sheets", 0, {Floor()}, {}};
    v.meshes.push_back(Box("Wall left", {700, 400, 10}, {-350, 200, 1600}));
    v.meshes.push_back(Box("Wall right", {700, 400, 10}, {350, 200, 1600}));
    Machine left = Centre({-227.5, 331.75, 768}, 0, 0, 827, 520);
    left.name = "Front Left";
    v.machines = {Centre({0, 240, 768}, 0, 0, 827, 520), left};
    out.push_back(v);
  }
  // A sheet 16 m long turned 60 degrees across the picture, its middle at the throw
  // 39 cm left of the axis, its far half behind the front wall: the two cross.
  {
    Venue v{"sheet through a wall", "crossing sheets", 0, {Box("Front Wall", {1400, 400, 10}, {0, 200, 1600})}, {}};
    v.meshes.push_back(Sheet("Sheet", 2, 1, [](double u, double w) {
      const double t = 1600.0 * (u - 0.5);
      return V3{-39 + 0.5 * t, 400 * w, 1595 + 0.8660254037844386 * t};
    }));
    v.machines.push_back(Centre({0, 240, 768}, 0, 0, 827, 520));
    out.push_back(v);
  }
  // Two sheets 8 m long crossing in an X at the throw 32.5 cm left of the axis, each turned
  // 30 degrees from square, nothing behind them.
  {
    Venue v{"sheets in an X", "crossing sheets", 0, {}, {}};
    for (const double turn : {1.0, -1.0})
      v.meshes.push_back(Sheet(turn > 0 ? "Sheet A" : "Sheet B", 2, 1, [turn](double u, double w) {
        const double t = 800.0 * (u - 0.5);
        return V3{-32.5 + 0.8660254037844386 * t, 400 * w, 1595 + 0.5 * turn * t};
      }));
    v.machines.push_back(Centre({0, 240, 768}, 0, 0, 827, 520));
    out.push_back(v);
  }
  return out;
}

// ---- the seeded venues ----

// Each kind drawn from a draw of its own. Draws are taken one statement at a time: the
// order a compiler evaluates a call's arguments in is its own, and a venue drawn inside
// one call would differ between builds.

// A throw ratio the demo's zoom lens makes, so that no lens sentence changes the picture.
inline double Ratio(Draw& d) { return d.Uniform(1.55, 1.95); }

// Flats, gaps, staggered or not, before a back wall or none.
inline Venue DrawFlats(Draw& d, std::uint32_t) {
  const int n = d.Int(3, 6);
  const double z0 = d.Uniform(600, 1100), picture = z0 / Ratio(d), gap = d.Uniform(1, 6);
  // The flats together a little narrower or wider than the picture.
  const double w = (picture + d.Uniform(-40, 40) + gap) / n - gap;
  const double height = d.Uniform(250, 350);
  const double stagger = d.Chance(0.5) ? d.Uniform(3, 12) : 0.0;
  const double backWidth = d.Chance(0.7) ? d.Uniform(300, 1600) : 0.0;
  return Flats("", n, w, height, gap, stagger, z0, backWidth, d.Uniform(60, 200), picture);
}

// A door, a window or a hole with something behind.
inline Venue DrawOpening(Draw& d, std::uint32_t) {
  const double z0 = d.Uniform(300, 420), width = d.Uniform(40, 120), y0 = d.Chance(0.4) ? 0.0 : d.Uniform(120, 180);
  const double lensX = d.Uniform(-300, -100), heading = d.Uniform(-12, 12);
  const double throwCm = (lensX + 700.0) / std::cos(heading * M_PI / 180.0);
  const double high = d.Uniform(80, 220), behind = d.Uniform(100, 400), lensZ = d.Uniform(360, 440);
  return Opening("", z0, z0 + width, y0, y0 + high, behind, lensX, lensZ, heading, throwCm / Ratio(d));
}

// The corner of two boxes.
inline Venue DrawCornerOfBoxes(Draw& d, std::uint32_t) {
  const double heading = d.Uniform(-30, -5), throwCm = d.Uniform(600, 800);
  const V3 lens{d.Uniform(-250, -50), 200, d.Uniform(200, 400)};
  return CornerOfBoxes("", lens, heading, throwCm, throwCm / Ratio(d));
}

// The corner of one mesh, sharp or rounded.
inline Venue DrawCornerOfOneMesh(Draw& d, std::uint32_t) {
  const bool round = d.Chance(0.6);
  const double throwCm = d.Uniform(550, 750);
  const double radius = round ? d.Uniform(60, 150) : 0.0;
  const int facets = round ? d.Int(5, 12) : 0;
  const V3 lens{d.Uniform(-250, -100), 200, d.Uniform(250, 400)};
  const double heading = d.Uniform(-30, -10);
  return CornerOfOneMesh("", radius, facets, lens, heading, throwCm, throwCm / Ratio(d));
}

// A convex column.
inline Venue DrawColumn(Draw& d, std::uint32_t) {
  const double r = d.Uniform(100, 250), distance = r + d.Uniform(350, 600);
  const int facets = d.Int(24, 96);
  return Column("", r, facets, distance, distance - r, (distance - r) / Ratio(d));
}

// A concave screen.
inline Venue DrawConcaveScreen(Draw& d, std::uint32_t) {
  const double r = d.Uniform(900, 1500), span = d.Uniform(30, 50), lensZ = d.Uniform(100, 300);
  const double throwCm = r - lensZ - d.Uniform(0, 30);
  const int quads = d.Int(20, 60);
  const double height = d.Uniform(330, 450);
  const V3 lens{d.Uniform(-350, -150), 240, lensZ};
  const double heading = d.Uniform(5, 15);
  return ConcaveScreen("", r, span, quads, height, lens, heading, throwCm, throwCm / Ratio(d));
}

// A dome.
inline Venue DrawDome(Draw& d, std::uint32_t) {
  const double radius = d.Uniform(600, 900), pitch = d.Uniform(45, 75);
  const std::vector<double> rings{d.Uniform(8, 14), d.Uniform(20, 24), d.Uniform(30, 34), d.Uniform(46, 60)};
  const int sectors = d.Int(6, 10);
  const double throwCm = radius * d.Uniform(0.95, 1.2);
  return Dome("", radius, rings, sectors, 12, pitch, throwCm, radius / Ratio(d));
}

// A scanned wall with noise on every part of it and recesses or pilasters, met square;
// scanned on a grid of 2 to 10 cm.
inline Venue DrawScannedWall(Draw& d, std::uint32_t seed) {
  std::vector<Recess> recesses;
  const int n = d.Int(0, 3);
  for (int k = 0; k < n; ++k) {
    const double x = d.Uniform(-400, 300), y = d.Uniform(100, 250);
    recesses.push_back({x, x + d.Uniform(60, 160), y, y + d.Uniform(60, 120)});
  }
  Venue w{"", "scanned wall", 0, {Floor()}, {}};
  const double noise = d.Uniform(1, 4);
  double deep = d.Uniform(5, 25);
  w.machines.push_back(Centre({d.Uniform(-150, 150), 200, d.Uniform(800, 1100)}, 0, 0, 0, 0));
  Machine& m = w.machines.back();
  m.throwCm = 1600 - m.position.z, m.widthCm = m.throwCm / Ratio(d);
  const double spacing = d.Uniform(2, 10);
  // Pilasters stand out of the wall from its foot to its top instead.
  if (n > 0 && d.Chance(0.4)) {
    deep = -deep;
    for (Recess& r : recesses) r.y0 = 0, r.y1 = 400;
  }
  w.meshes.push_back(ScannedWall("Front Wall", int(std::lround(1400 / spacing)), int(std::lround(400 / spacing)), noise,
                                 seed, recesses, deep));
  return w;
}

// A rake or stairs under a machine pointing down, or a raked floor met at a slant.
inline Venue DrawStairsOrRake(Draw& d, std::uint32_t) {
  Venue s{"", "stairs", 0, {}, {}};
  const bool stairs = d.Chance(0.6);
  if (stairs) {
    const double rise = d.Uniform(15, 20);
    s.meshes.push_back(Stairs("Stairs", 14, rise, d.Uniform(26, 34), 300));
    const double height = d.Uniform(700, 900), z = d.Uniform(450, 600);
    s.machines.push_back(Centre({0, height, z}, 0, -90, height - 120, (height - 120) / Ratio(d)));
  } else {
    const double slope = d.Uniform(5, 20) * M_PI / 180.0;
    s.kind = "rake";
    s.meshes.push_back(Sheet("Rake", 12, 12, [&](double u, double w) {
      return V3{-600 + 1200 * u, 1200 * w * std::tan(slope), 400 + 1200 * w};
    }));
    const double pitch = -d.Uniform(35, 60);
    s.machines.push_back(Centre({0, 700, 0}, 0, pitch, 0, 0));
    Machine& m = s.machines.back();
    m.throwCm = 700.0 / std::sin(-pitch * M_PI / 180.0) * 0.9, m.widthCm = m.throwCm / 1.8;
  }
  return s;
}

// A one-sided screen lit from behind, or a wall whose quads face away.
inline Venue DrawRearScreen(Draw& d, std::uint32_t) {
  Venue s{"", "rear screen", 0, {}, {}};
  const double w = d.Uniform(400, 700), h = w * 0.6, z = d.Uniform(900, 1200);
  if (d.Chance(0.5)) {
    s.meshes.push_back({"RP Screen", {{-w / 2, 200 - h / 2, z}, {w / 2, 200 - h / 2, z}, {w / 2, 200 + h / 2, z},
                                      {-w / 2, 200 + h / 2, z}}, {{0, 3, 2, 1}}});
    // Behind it, its picture within the screen or past its sides.
    const double back = d.Uniform(500, 900);
    const double ratio = Ratio(d);
    s.machines.push_back(Centre({0, 200, z + back}, 180, 0, back, std::min(back / ratio, w * d.Uniform(0.7, 1.1))));
  } else {
    s.kind = "flipped wall";
    s.meshes.push_back(Flipped(Sheet("Front Wall", 28, 8, [&](double u, double t) {
      return V3{-700 + 1400 * u, 400 * t, 1600};
    })));
    const V3 lens{d.Uniform(-200, 200), 220, d.Uniform(700, 1000)};
    s.machines.push_back(Centre(lens, d.Uniform(-8, 8), 0, 0, 0));
    Machine& m = s.machines.back();
    m.throwCm = 1600 - m.position.z, m.widthCm = m.throwCm / 1.7;
  }
  return s;
}

// A machine hung upside down, its picture shifted.
inline Venue DrawUpsideDown(Draw& d, std::uint32_t) {
  Venue s{"", "upside down", 0, {Floor(), Box("Front Wall", {1400, 400, 10}, {0, 200, 1600})}, {}};
  Machine m = Centre({d.Uniform(-200, 200), d.Uniform(200, 300), d.Uniform(700, 1000)}, 0, 0, 0, 0);
  m.throwCm = 1595 - m.position.z, m.widthCm = m.throwCm / Ratio(d);
  m.bank = 180, m.shiftY = d.Uniform(-0.25, 0.1);
  s.machines.push_back(m);
  return s;
}

// Bodies, bars and frames standing in a beam before a wall.
inline Venue DrawInTheBeam(Draw& d, std::uint32_t) {
  Venue s{"", "in the beam", 0, {Floor(), Box("Front Wall", {1400, 400, 10}, {0, 200, 1600})}, {}};
  const double z = d.Uniform(800, 1000);
  Machine m = Centre({0, 240, z}, 0, 0, 1595 - z, (1595 - z) / Ratio(d));
  s.machines.push_back(m);
  const double at = z + (1595 - z) * d.Uniform(0.3, 0.7);
  switch (d.Int(0, 2)) {
    case 0: {
      const V3 size{d.Uniform(30, 80), 400, 40};
      s.meshes.push_back(Box("Pillar", size, {d.Uniform(-100, 100), 200, at}));
      break;
    }
    case 1: {
      const V3 size{600, d.Uniform(5, 15), 10};
      s.meshes.push_back(Box("Bar", size, {0, 240 + d.Uniform(-80, 80), at}));
      break;
    }
    default: {
      const double fw = d.Uniform(80, 160), fh = d.Uniform(60, 120), bar = 5;
      const V3 c{d.Uniform(-60, 60), 240 + d.Uniform(-30, 30), at};
      s.meshes.push_back(Joined("Frame", {Box("", {fw, bar, bar}, c + V3{0, fh / 2, 0}),
                                          Box("", {fw, bar, bar}, c - V3{0, fh / 2, 0}),
                                          Box("", {bar, fh, bar}, c + V3{fw / 2, 0, 0}),
                                          Box("", {bar, fh, bar}, c - V3{fw / 2, 0, 0})}));
    }
  }
  return s;
}

// A hip roof seen from above, its faces pitched 25 to 40 degrees, the picture over its
// ridge and onto all four faces.
inline Venue DrawRoof(Draw& d, std::uint32_t) {
  Venue s{"", "roof", 0, {Floor()}, {}};
  const double above = d.Uniform(700, 1000), picture = above / Ratio(d), pitch = d.Uniform(25, 40);
  // The ridge shorter than the picture is wide, the roof deeper than it is high.
  // The eaves lie farther than the ridge, where the picture is wider: the roof is wider still.
  const double ridge = picture * d.Uniform(0.3, 0.5), depth = picture * d.Uniform(1.3, 1.6);
  const double cx = d.Uniform(-60, 60), cz = d.Uniform(700, 900);
  s.meshes.push_back(HipRoof("Roof", depth + ridge, depth, pitch, cx, cz, 300));
  const double top = 300 + 0.5 * depth * std::tan(pitch * M_PI / 180.0);
  const V3 lens{cx + d.Uniform(-40, 40), top + above, cz + d.Uniform(-40, 40)};
  s.machines.push_back(Centre(lens, 0, -90, above, picture));
  return s;
}

// A block's outside corner met square to neither face, the picture across the corner.
inline Venue DrawOutsideCorner(Draw& d, std::uint32_t) {
  Venue s{"", "outside corner", 0, {}, {}};
  // Faces long enough that the picture lands on the block to its edges.
  const double sx = d.Uniform(1300, 1600), sz = d.Uniform(1300, 1600), turn = d.Uniform(38, 52);
  const double c = std::cos(turn * M_PI / 180.0), sn = std::sin(turn * M_PI / 180.0);
  // The block's corner nearest the lens, (sx/2, -sz/2) turned, at x = 0, z = zc.
  const double zc = d.Uniform(900, 1100);
  s.meshes.push_back(TurnedBlock("Block", sx, sz, 600, 0.5 * (sn * sz - c * sx), zc + 0.5 * (sn * sx + c * sz), turn));
  const V3 lens{d.Uniform(-60, 60), 300, 0};
  const double throwCm = zc + d.Uniform(40, 120);
  s.machines.push_back(Centre(lens, 0, 0, throwCm, throwCm / Ratio(d)));
  return s;
}

// Stairs of 20 steps met from the front, the lens a little below their middle, the
// picture lower than the flight and narrower than it.
inline Venue DrawStairsFromFront(Draw& d, std::uint32_t) {
  Venue s{"", "stairs from the front", 0, {Floor()}, {}};
  const double rise = d.Uniform(16, 19), tread = d.Uniform(25, 32), high = 20 * rise * d.Uniform(0.6, 0.8);
  const double picture = high * 16.0 / 9.0, throwCm = picture * Ratio(d);
  s.meshes.push_back(Stairs("Stairs", 20, rise, tread, throwCm - 10 * tread, 1000));
  const V3 lens{d.Uniform(-40, 40), 8 * rise + d.Uniform(-15, 15), 0};
  s.machines.push_back(Centre(lens, 0, 0, throwCm, picture));
  return s;
}

// A folding screen of panels 50 to 70 cm wide at +-20 to 40 degrees, met near square.
inline Venue DrawPleats(Draw& d, std::uint32_t) {
  Venue s{"", "pleats", 0, {Floor()}, {}};
  const double panel = d.Uniform(50, 70), fold = d.Uniform(20, 40), z0 = d.Uniform(800, 1100);
  const double throwCm = z0 + 0.5 * panel * std::sin(fold * M_PI / 180.0), picture = throwCm / Ratio(d);
  // Wider than the picture by a panel or more either side.
  const double step = panel * std::cos(fold * M_PI / 180.0);
  const int panels = 2 * int(std::ceil((0.5 * picture + 80.0) / step)) + 4;
  s.meshes.push_back(Pleats("Screen", panels, panel, fold, 400, -0.5 * panels * step, z0));
  const V3 lens{d.Uniform(-80, 80), 200, 0};
  const double heading = d.Uniform(-4, 4);
  s.machines.push_back(Centre(lens, heading, 0, throwCm, picture));
  return s;
}

// A barrel vault met from below, or a cove between a wall and the ceiling met across it.
inline Venue DrawVaultOrCove(Draw& d, std::uint32_t) {
  Venue s{"", "vault", 0, {Floor()}, {}};
  const int facets = d.Int(12, 32);
  const double spring = d.Uniform(300, 400);
  if (d.Chance(0.5)) {
    const double r = d.Uniform(400, 600);
    s.meshes.push_back(Sheet("Vault", facets, 1, [&](double u, double w) {
      const double a = M_PI * u;
      return V3{r * std::cos(a), spring + r * std::sin(a), 200 + 2000 * w};
    }));
    const double pitch = d.Uniform(30, 60), lensZ = d.Uniform(500, 700);
    Machine m = Centre({0, 150, lensZ}, 0, pitch, (spring + r - 150) / std::sin(pitch * M_PI / 180.0), 0);
    m.widthCm = m.throwCm / Ratio(d);
    s.machines.push_back(m);
  } else {
    s.kind = "cove";
    const double r = d.Uniform(150, 300), wallZ = 1600;
    // The wall up to the spring, the quarter round, the ceiling back towards the room.
    std::vector<V3> line{{0, 0, wallZ}};
    for (int k = 0; k <= facets; ++k) {
      const double a = 0.5 * M_PI * k / facets;
      line.push_back({0, spring + r * std::sin(a), wallZ - r + r * std::cos(a)});
    }
    line.push_back({0, spring + r, 0});
    Mesh m{"Cove", {}, {}};
    for (const V3& p : line) m.points.push_back(p + V3{-700, 0, 0}), m.points.push_back(p + V3{700, 0, 0});
    for (int k = 0; k + 1 < int(line.size()); ++k) m.polygons.push_back({2 * k, 2 * k + 2, 2 * k + 3, 2 * k + 1});
    s.meshes.push_back(m);
    const double a = d.Uniform(30, 60) * M_PI / 180.0;
    const V3 aim{0, spring + r * std::sin(a), wallZ - r + r * std::cos(a)};
    const V3 lens{0, 200, d.Uniform(600, 900)};
    const V3 to = aim - lens;
    Machine c = Centre(lens, 0, std::atan2(to.y, to.z) * 180.0 / M_PI, Length(to), 0);
    c.widthCm = c.throwCm / Ratio(d);
    s.machines.push_back(c);
  }
  return s;
}

// A facade met from the street about 20 m off, pitched up at it, with its own relief:
// balconies (of six, two floors of three), cornices and pilasters, each an object of its
// own meeting the facade with no gap.
inline Venue DrawFacadeWithBalconies(Draw& d, std::uint32_t) {
  Venue s{"", "facade with balconies", 0, {Floor()}, {}};
  const double z = d.Uniform(1800, 2400);
  s.meshes.push_back(Box("Facade", {3200, 1800, 40}, {0, 900, z + 20}));
  const double pitch = d.Uniform(6, 14);
  Machine m = Centre({d.Uniform(-200, 200), d.Uniform(150, 250), 0}, 0, pitch, 0, 0);
  m.throwCm = z / std::cos(pitch * M_PI / 180.0), m.widthCm = m.throwCm / Ratio(d);
  s.machines.push_back(m);
  // The balconies about where the picture lands.
  const double middle = m.position.y + z * std::tan(pitch * M_PI / 180.0);
  const double floorY = middle - d.Uniform(100, 250), storey = d.Uniform(280, 340), pitchX = d.Uniform(380, 520);
  const double width = d.Uniform(150, 260), high = d.Uniform(90, 120), deep = d.Uniform(45, 80);
  int k = 0;
  for (int floor = 0; floor < 2; ++floor)
    for (int col = -1; col <= 1; ++col)
      s.meshes.push_back(Box("Balcony " + std::to_string(++k), {width, high, deep},
                             {m.position.x + pitchX * col, floorY + storey * floor + high / 2, z - deep / 2}));
  if (d.Chance(0.6)) {
    const double h = d.Uniform(20, 40), out = d.Uniform(15, 40);
    s.meshes.push_back(Box("Cornice", {3200, h, out}, {0, floorY + storey - d.Uniform(60, 120), z - out / 2}));
  }
  if (d.Chance(0.5)) {
    const double w = d.Uniform(40, 80), out = d.Uniform(10, 30);
    for (int side = -1; side <= 1; side += 2)
      s.meshes.push_back(Box(side < 0 ? "Pilaster 1" : "Pilaster 2", {w, 1800, out},
                             {m.position.x + side * pitchX * 0.5, 900, z - out / 2}));
  }
  return s;
}

// Props standing on a floor under a machine pointing straight down.
inline Venue DrawFloorWithProps(Draw& d, std::uint32_t) {
  Venue s{"", "floor with props", 0, {Floor()}, {}};
  const int n = d.Int(1, 4);
  for (int k = 0; k < n; ++k) {
    const V3 size{d.Uniform(30, 120), d.Uniform(20, 90), d.Uniform(30, 120)};
    s.meshes.push_back(Box("Prop " + std::to_string(k + 1), size, {d.Uniform(-150, 150), size.y / 2, 800 + d.Uniform(-100, 100)}));
  }
  const double height = d.Uniform(600, 900);
  s.machines.push_back(Centre({0, height, 800}, 0, -90, height, height / Ratio(d)));
  return s;
}

// A row of round columns before a wall.
inline Venue DrawColonnade(Draw& d, std::uint32_t) {
  Venue s{"", "colonnade", 0, {Floor(), Box("Front Wall", {2000, 600, 10}, {0, 300, 1605})}, {}};
  const int n = d.Int(3, 6), facets = d.Int(16, 32);
  const double r = d.Uniform(20, 50), gap = d.Uniform(150, 300), z = d.Uniform(1200, 1450);
  for (int k = 0; k < n; ++k)
    s.meshes.push_back(Round("Column " + std::to_string(k + 1), r, gap * (k - 0.5 * (n - 1)), z, 0, 360, facets, 500));
  const double lensZ = d.Uniform(500, 800);
  s.machines.push_back(Centre({d.Uniform(-100, 100), 220, lensZ}, 0, 0, 1600 - lensZ, (1600 - lensZ) / Ratio(d)));
  return s;
}

// A faceted ball (a sculpture where it has few facets) met from either side.
inline Venue DrawBall(Draw& d, std::uint32_t) {
  Venue s{"", "ball", 0, {}, {}};
  const double r = d.Uniform(100, 200), distance = r + d.Uniform(300, 600);
  const int around = d.Int(6, 32), rings = std::max(3, around / 2);
  Mesh ball = Sheet("Ball", around, rings, [&](double u, double w) {
    const double a = 2.0 * M_PI * u, b = M_PI * (w - 0.5);
    return V3{r * std::cos(b) * std::sin(a), 200 + r * std::sin(b), r * std::cos(b) * std::cos(a)};
  });
  s.meshes.push_back(Flipped(ball));
  const double throwCm = distance - r;
  // Heading 90 faces -x: each machine faces the ball from its side.
  Machine left = Centre({-distance, 200, 0}, -90, 0, throwCm, throwCm / Ratio(d));
  left.name = "Front Left";
  Machine right = Centre({distance, 200, 0}, 90, 0, throwCm, left.widthCm);
  right.name = "Front Right";
  s.machines = {left, right};
  return s;
}

// A long side wall met at a grazing angle.
inline Venue DrawGrazingWall(Draw& d, std::uint32_t) {
  Venue s{"", "grazing wall", 0, {Floor()}, {}};
  s.meshes.push_back(Sheet("Side Wall", 60, 8, [](double u, double w) { return V3{-700, 400 * w, -1000 + 5000 * u}; }));
  // Turned this far from square to the wall (heading 90 faces it square).
  const double off = d.Uniform(55, 77), lensX = d.Uniform(-550, -400);
  const double throwCm = (lensX + 700.0) / std::cos(off * M_PI / 180.0);
  s.machines.push_back(Centre({lensX, 200, d.Uniform(0, 300)}, 90 - off, 0, throwCm, throwCm / Ratio(d)));
  return s;
}

// A facade 100 m wide and more, far off.
inline Venue DrawFarFacade(Draw& d, std::uint32_t) {
  Venue s{"", "far facade", 0, {}, {}};
  const double z = d.Uniform(12000, 16000), width = d.Uniform(11000, 14000), height = d.Uniform(4000, 7000);
  s.meshes.push_back(Box("Facade", {width, height, 50}, {d.Uniform(-500, 500), height / 2 - 300, z + 25}));
  s.machines.push_back(Centre({0, 300, 0}, 0, 0, z, z / Ratio(d)));
  return s;
}

// A cube turned on a table, a backdrop behind, a machine a metre off.
inline Venue DrawTabletop(Draw& d, std::uint32_t) {
  Venue s{"", "tabletop", 0, {Box("Table", {200, 5, 120}, {0, 72.5, 100})}, {}};
  const double side = d.Uniform(20, 40), turn = d.Uniform(20, 70) * M_PI / 180.0;
  Mesh cube = Box("Cube", {side, side, side}, {});
  for (V3& p : cube.points)
    p = V3{p.x * std::cos(turn) + p.z * std::sin(turn), p.y + 75 + side / 2, -p.x * std::sin(turn) + p.z * std::cos(turn) + 100};
  s.meshes.push_back(cube);
  s.meshes.push_back(Box("Backdrop", {300, 200, 2}, {0, 175, 100 + d.Uniform(80, 120)}));
  const double lensZ = d.Uniform(-10, 20);
  s.machines.push_back(Centre({0, 75 + side / 2, lensZ}, 0, 0, 100 - lensZ, (100 - lensZ) / Ratio(d)));
  return s;
}

// A room modelled as one closed box (either winding), the machine inside.
inline Venue DrawRoomOfOneBox(Draw& d, std::uint32_t) {
  Venue s{"", "room of one box", 0, {}, {}};
  const V3 size{d.Uniform(800, 1200), d.Uniform(350, 500), d.Uniform(1200, 1800)};
  const Mesh room = Box("Room", size, {0, size.y / 2, size.z / 2});
  s.meshes.push_back(d.Chance(0.5) ? Flipped(room) : room);
  const double lensZ = d.Uniform(600, 900);
  s.machines.push_back(Centre({0, 240, lensZ}, 0, 0, size.z - lensZ, (size.z - lensZ) / Ratio(d)));
  return s;
}

// A round screen all about the machines, open at top and bottom (either winding).
inline Venue DrawRoundScreen(Draw& d, std::uint32_t) {
  Venue s{"", "360 screen", 0, {}, {}};
  const double r = d.Uniform(700, 1100);
  // An even count of facets, turned half a facet, has a facet's middle ahead and behind.
  const int facets = 2 * d.Int(18, 48);
  const Mesh ring = Round("Cyclorama", r, 0, 0, 180.0 / facets, 360.0 + 180.0 / facets, facets, 600);
  s.meshes.push_back(d.Chance(0.5) ? Flipped(ring) : ring);
  // Back to back a metre apart; the round's facets lie inside the circle, and the axis
  // meets a facet's middle.
  Machine front = Centre({0, 300, 50}, 0, 0, 0, 0), back = Centre({0, 300, -50}, 180, 0, 0, 0);
  front.throwCm = back.throwCm = r * std::cos(M_PI / facets) - 50;
  front.widthCm = back.widthCm = front.throwCm / Ratio(d);
  front.name = "Front Left", back.name = "Front Right";
  s.machines = {front, back};
  return s;
}

// A screen of two one-sided sheets on the same corners, a wall behind.
inline Venue DrawTwoSidedScreen(Draw& d, std::uint32_t) {
  Venue s{"", "two-sided screen", 0, {Floor()}, {}};
  const double w = d.Uniform(300, 600), h = d.Uniform(300, 400), z = d.Uniform(800, 1000);
  const Mesh screen{"Screen", {{-w / 2, 50, z}, {w / 2, 50, z}, {w / 2, 50 + h, z}, {-w / 2, 50 + h, z}}, {{0, 3, 2, 1}}};
  Mesh back = Flipped(screen);
  back.name = "Screen back";
  s.meshes.push_back(screen);
  s.meshes.push_back(back);
  s.meshes.push_back(Box("Back Wall", {2000, 600, 10}, {0, 300, z + d.Uniform(150, 300)}));
  // The picture within the screen or wider, onto the wall beside it, as wide as the lens
  // makes it at that throw.
  s.machines.push_back(Centre({0, 50 + h / 2, 0}, 0, 0, z, std::clamp(w * d.Uniform(0.7, 1.4), z / 1.95, z / 1.55)));
  return s;
}

// A proscenium's wall and arch before a stage's back wall.
inline Venue DrawProscenium(Draw& d, std::uint32_t) {
  Venue s{"", "proscenium", 0, {Floor()}, {}};
  const double w = d.Uniform(500, 800), h = d.Uniform(300, 450), z = d.Uniform(800, 1000), depth = d.Uniform(300, 600);
  s.meshes.push_back(Sheet("Proscenium", 70, 30, [&](double u, double v) { return V3{-1400 + 2800 * u, 600 * v, z}; },
                           [&](int i, int j) {
                             const double x = -1400 + 40.0 * (i + 0.5), y = 20.0 * (j + 0.5);
                             return !(std::abs(x) < w / 2 && y < h);
                           }));
  s.meshes.push_back(Box("Stage Wall", {2000, 600, 10}, {0, 300, z + depth + 5}));
  const double throwCm = z + depth;
  s.machines.push_back(Centre({0, 200, 0}, 0, 0, throwCm, std::min(throwCm / Ratio(d), w * d.Uniform(0.9, 1.6))));
  return s;
}

// The seeded kinds, each by its name and how a draw makes one.
struct SeededKind {
  const char* name;
  Venue (*draw)(Draw&, std::uint32_t seed);
};
inline constexpr SeededKind kKinds[] = {
    {"flats", DrawFlats},
    {"opening", DrawOpening},
    {"corner of boxes", DrawCornerOfBoxes},
    {"corner of one mesh", DrawCornerOfOneMesh},
    {"convex column", DrawColumn},
    {"concave screen", DrawConcaveScreen},
    {"dome", DrawDome},
    {"scanned wall", DrawScannedWall},
    {"stairs or rake", DrawStairsOrRake},
    {"rear screen", DrawRearScreen},
    {"upside down", DrawUpsideDown},
    {"in the beam", DrawInTheBeam},
    {"roof", DrawRoof},
    {"outside corner", DrawOutsideCorner},
    {"stairs from the front", DrawStairsFromFront},
    {"pleats", DrawPleats},
    {"vault or cove", DrawVaultOrCove},
    {"floor with props", DrawFloorWithProps},
    {"colonnade", DrawColonnade},
    {"ball", DrawBall},
    {"grazing wall", DrawGrazingWall},
    {"far facade", DrawFarFacade},
    {"tabletop", DrawTabletop},
    {"room of one box", DrawRoomOfOneBox},
    {"360 screen", DrawRoundScreen},
    {"two-sided screen", DrawTwoSidedScreen},
    {"proscenium", DrawProscenium},
    {"facade with balconies", DrawFacadeWithBalconies},
};
inline constexpr int kSeededKinds = int(std::size(kKinds));

// The index in kKinds of the kind named; kSeededKinds where none is.
inline int KindNamed(const std::string& name) {
  int k = 0;
  while (k < kSeededKinds && name != kKinds[k].name) ++k;
  return k;
}

inline Venue Seeded(int kind, std::uint32_t seed) {
  Draw d(seed * 131u + std::uint32_t(kind));
  Venue v = kKinds[kind].draw(d, seed);
  v.name = std::string(kKinds[kind].name) + " #" + std::to_string(seed);
  v.seed = seed;
  return v;
}

// `perKind` seeded venues of every kind, seeds from 1.
inline std::vector<Venue> SeededVenues(int perKind) {
  std::vector<Venue> out;
  for (int s = 1; s <= perKind; ++s)
    for (int k = 0; k < kSeededKinds; ++k) out.push_back(Seeded(k, std::uint32_t(s)));
  return out;
}

// The reference caster's scene of a venue: one object per mesh, by its name.
inline bwref::Scene SceneOf(const Venue& v) {
  bwref::Scene scene;
  for (const Mesh& m : v.meshes) scene.Add(m.name, m.points, m.polygons);
  return scene;
}

}  // namespace bwvenue
