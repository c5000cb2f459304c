// Venues of the kinds designers build, as plain polygons and projector placements: flats
// before a wall and without one, openings with something behind, corners, columns and
// curved screens, domes, scanned walls, rakes and stairs, rear screens, machines hung
// upside down and objects standing in beams. The named ones are fixed; the rest are drawn
// from a seed, their sizes, places and angles varied by it. Lengths in cm, +y up, angles
// in degrees. Nothing here knows the plug-in: the tests write a venue into a scene and
// cast it with the reference caster.
#pragma once

#include "reference_caster.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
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

// A front wall at z = 1600 (face) of cols x rows quads, x -700..700, y 0..400, each inner
// point off the plane by up to `noise` either way (a fixed pattern of the seed), with
// recesses (x0, x1, y0, y1) `deep` cm into it.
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
  Draw draw(seed);
  std::vector<double> off(size_t((cols + 1) * (rows + 1)));
  for (double& o : off) o = draw.Uniform(-noise, noise);
  Mesh wall = Sheet(name, cols, rows, [&](double u, double w) {
    const int i = int(std::lround(u * cols)), j = int(std::lround(w * rows));
    const bool edge = i == 0 || j == 0 || i == cols || j == rows;
    return V3{-700 + 1400 * u, 400 * w, 1600 + (edge ? 0.0 : off[size_t(j * (cols + 1) + i)])};
  }, [&](int i, int j) { return !in(-700 + cw * (i + 0.5), rh * (j + 0.5)); });
  // Each recess: its back and four sides, on the grid's lines around it.
  std::vector<Mesh> parts{wall};
  for (const Recess& r : recesses) {
    const double x0 = -700 + cw * std::floor((r.x0 + 700) / cw + 0.5), x1 = -700 + cw * std::floor((r.x1 + 700) / cw + 0.5);
    const double y0 = rh * std::floor(r.y0 / rh + 0.5), y1 = rh * std::floor(r.y1 / rh + 0.5);
    const double z = 1600, b = 1600 + deep;
    parts.push_back({"", {{x0, y0, b}, {x1, y0, b}, {x1, y1, b}, {x0, y1, b}}, {{0, 1, 2, 3}}});
    parts.push_back({"", {{x0, y0, z}, {x1, y0, z}, {x1, y0, b}, {x0, y0, b}}, {{0, 1, 2, 3}}});
    parts.push_back({"", {{x0, y1, z}, {x1, y1, z}, {x1, y1, b}, {x0, y1, b}}, {{0, 1, 2, 3}}});
    parts.push_back({"", {{x0, y0, z}, {x0, y1, z}, {x0, y1, b}, {x0, y0, b}}, {{0, 1, 2, 3}}});
    parts.push_back({"", {{x1, y0, z}, {x1, y1, z}, {x1, y1, b}, {x1, y0, b}}, {{0, 1, 2, 3}}});
  }
  return Joined(name, parts);
}

// Stairs of `steps` (rise, tread) going up towards +z from z0, x -300..300, as one mesh.
inline Mesh Stairs(const std::string& name, int steps, double rise, double tread, double z0) {
  std::vector<Mesh> parts;
  for (int k = 0; k < steps; ++k) {
    const double y0 = rise * k, y1 = rise * (k + 1), za = z0 + tread * k, zb = za + tread;
    parts.push_back({"", {{-300, y0, za}, {300, y0, za}, {300, y1, za}, {-300, y1, za}}, {{0, 1, 2, 3}}});  // riser
    parts.push_back({"", {{-300, y1, za}, {300, y1, za}, {300, y1, zb}, {-300, y1, zb}}, {{0, 1, 2, 3}}});  // tread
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

// A scanned wall with noise and recesses, met square.
inline Venue DrawScannedWall(Draw& d, std::uint32_t seed) {
  std::vector<Recess> recesses;
  const int n = d.Int(0, 3);
  for (int k = 0; k < n; ++k) {
    const double x = d.Uniform(-400, 300), y = d.Uniform(100, 250);
    recesses.push_back({x, x + d.Uniform(60, 160), y, y + d.Uniform(60, 120)});
  }
  Venue w{"", "scanned wall", 0, {Floor()}, {}};
  const double noise = d.Uniform(1, 4);
  w.meshes.push_back(ScannedWall("Front Wall", 140, 40, noise, seed, recesses, d.Uniform(5, 25)));
  w.machines.push_back(Centre({d.Uniform(-150, 150), 200, d.Uniform(800, 1100)}, 0, 0, 0, 0));
  Machine& m = w.machines.back();
  m.throwCm = 1600 - m.position.z, m.widthCm = m.throwCm / Ratio(d);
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
};
inline constexpr int kSeededKinds = int(std::size(kKinds));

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
