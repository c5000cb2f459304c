// What a designer is told does not depend on how a venue was modelled: one venue of each
// kind of venue_scenes.h is planned as drawn and again under each change that leaves the
// venue what it is (mirrored, its machines rolled with it, its polygons wound the other way,
// its faces duplicated, a face split, the whole enclosed in a far room, its quads split
// into triangles, all of it ten times as large), and the two plans are compared figure by
// figure: every sentence of the setup checks and every lux line, with the names, edges and
// units the change maps. The pairs that differ today are named in kExpectedToDiffer, each
// with what it shows; a pair on that list that agrees fails, so the list shrinks as the
// surveys are mended.
#include "plugin_fixture.h"

#include "host_run.h"
#include "reference_caster.h"
#include "venue_document.h"
#include "venue_scenes.h"

#include <cinema/documentio.h>
#include <cinema/rotation.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
using bwref::V3;
using bwvenue::Mesh;
using bwvenue::Venue;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

// ---- the changes ----

enum class Relation {
  Mirrored,
  RolledQuarter,
  RolledHalf,
  RolledThreeQuarters,
  Rewound,
  Copied,
  CopiedRewound,
  Split,
  Enclosed,
  Triangulated,
  Slivered,
  Noisy,
  Scaled
};
constexpr Relation kRelations[] = {
    Relation::Mirrored, Relation::RolledQuarter, Relation::RolledHalf,    Relation::RolledThreeQuarters,
    Relation::Rewound,  Relation::Copied,        Relation::CopiedRewound, Relation::Split,
    Relation::Enclosed, Relation::Triangulated,  Relation::Slivered, Relation::Noisy,
    Relation::Scaled};

const char* RelationName(Relation r) {
  switch (r) {
    case Relation::Mirrored:
      return "mirrored";
    case Relation::RolledQuarter:
      return "rolled a quarter turn";
    case Relation::RolledHalf:
      return "rolled a half turn";
    case Relation::RolledThreeQuarters:
      return "rolled three quarters";
    case Relation::Rewound:
      return "every polygon wound the other way";
    case Relation::Copied:
      return "every face duplicated";
    case Relation::CopiedRewound:
      return "every face duplicated wound the other way";
    case Relation::Split:
      return "a face split into two objects";
    case Relation::Enclosed:
      return "enclosed in a room";
    case Relation::Triangulated:
      return "quads split into triangles";
    case Relation::Slivered:
      return "quads split into slivers";
    case Relation::Noisy:
      return "scan noise on every surface";
    case Relation::Scaled:
      return "scaled by 10";
  }
  return "";
}

// The pairs that differ today (relation, venue), each with what it shows.
struct Known {
  const char* relation;
  const char* venue;
  const char* shows;
};
const std::vector<Known> kExpectedToDiffer = {};

constexpr const char* kCopySuffix = " copy";
constexpr const char* kPartSuffix = " part";
constexpr const char* kRoom = "Enclosing Room";
constexpr double kScale = 10.0;
// The survey says no overrun under this (cm).
constexpr double kUnsaidOverrunCm = 1.0;
// A scan's noise: every surface remade in faces 10 cm apart, moved up to 2 cm either way.
constexpr double kNoiseGridCm = 10.0;
constexpr double kNoiseCm = 2.0;
constexpr std::uint32_t kNoiseSeed = 1;

// A venue changed, and how its plan's figures map back onto the venue's as drawn.
struct Changed {
  Relation relation;
  Venue venue;
  std::map<std::string, std::string> names;  // an object of the change -> the venue's
  std::set<std::string> copies;              // objects on faces of others: their lux lines read nothing
  std::string split;                         // the venue's object now two
  double scale = 1.0;
  double noiseCm = 0.0;  // a scan's noise on every surface: figures may move within it
  bool mirrored = false;
  V3 turnAbout, turnAxis;  // a roll: the whole venue turned about the first lens's axis
  double turn = 0.0;       // degrees
};

// A point turned `degrees` about the line through `at` along the unit `axis`.
V3 Turned(V3 p, V3 at, V3 axis, double degrees) {
  const double a = degrees * M_PI / 180.0;
  const V3 d = p - at;
  return at + d * std::cos(a) + bwref::Cross(axis, d) * std::sin(a) +
         axis * (bwref::Dot(axis, d) * (1.0 - std::cos(a)));
}

// The polygon of `m` that the ray from `from` along `dir` meets first, or -1.
int PolygonMet(const Mesh& m, V3 from, V3 dir) {
  bwref::Scene each;
  for (const bwref::Quad& q : m.polygons) each.Add("", m.points, {q});
  const std::optional<bwref::Hit> h = each.First(from, dir);
  return h ? h->object : -1;
}

// The face under the first picture's centre cut across its middle, the half on the
// picture's right (and every polygon of its object whose middle lies there) a second
// object meeting the first flush.
bool SplitUnderCentre(Venue& v, const bwref::Picture& pic, std::string& split) {
  const bwref::Scene scene = bwvenue::SceneOf(v);
  const V3 dir = pic.Direction(0.0, 0.0);
  const std::optional<bwref::Hit> hit = scene.First(pic.lens, dir);
  if (!hit) return false;
  Mesh& m = v.meshes[size_t(hit->object)];
  const int face = PolygonMet(m, pic.lens, dir);
  if (face < 0) return false;
  split = m.name;
  const auto side = [&](V3 p) { return bwref::Dot(p - hit->point, pic.right); };
  Mesh right{m.name + kPartSuffix, m.points, {}};
  std::vector<bwref::Quad> left;
  for (size_t k = 0; k < m.polygons.size(); ++k) {
    const bwref::Quad& q = m.polygons[k];
    if (int(k) == face) continue;
    V3 mid;
    for (int c : q) mid = mid + m.points[size_t(c)] * 0.25;
    (side(mid) > 0.0 ? right.polygons : left).push_back(q);
  }
  // The face itself across the middle of the pair of its sides lying most across the
  // picture's right.
  const bwref::Quad q = m.polygons[size_t(face)];
  const auto point = [&](int c) { return m.points[size_t(c)]; };
  const auto add = [&](V3 p) {
    m.points.push_back(p);
    right.points.push_back(p);
    return int(m.points.size()) - 1;
  };
  if (q[3] == q[2]) {
    const int mid = add((point(q[1]) + point(q[2])) * 0.5);
    bwref::Quad a{q[0], q[1], mid, mid}, b{q[0], mid, q[2], q[2]};
    const bool aRight = side(point(q[1])) > side(point(q[2]));
    left.push_back(aRight ? b : a);
    right.polygons.push_back(aRight ? a : b);
  } else {
    const bool across01 =
        std::abs(side(point(q[1])) - side(point(q[0]))) >= std::abs(side(point(q[2])) - side(point(q[1])));
    // Corners c0..c3 listed from the side cut: halves (c0, m01, m23, c3) and (m01, c1, c2, m23).
    const std::array<int, 4> c = across01 ? q : bwref::Quad{q[1], q[2], q[3], q[0]};
    const int m01 = add((point(c[0]) + point(c[1])) * 0.5), m23 = add((point(c[2]) + point(c[3])) * 0.5);
    bwref::Quad a{c[0], m01, m23, c[3]}, b{m01, c[1], c[2], m23};
    const bool bRight = side(point(c[1])) > side(point(c[0]));
    left.push_back(bRight ? a : b);
    right.polygons.push_back(bRight ? b : a);
  }
  m.polygons = left;
  v.meshes.push_back(right);
  return true;
}

// A machine's turn as the whole venue turns about the line through `at` along `axis`.
void TurnMachine(bwvenue::Machine& m, V3 at, V3 axis, double degrees) {
  Matrix r = HPBToMatrix(Vector(m.heading, m.pitch, m.bank) * (M_PI / 180.0));
  const auto turn = [&](const Vector& v) {
    const V3 t = Turned(V3{v.x, v.y, v.z}, {}, axis, degrees);
    return Vector(t.x, t.y, t.z);
  };
  r.v1 = turn(r.v1), r.v2 = turn(r.v2), r.v3 = turn(r.v3);
  const Vector hpb = MatrixToHPB(r) * (180.0 / M_PI);
  m.heading = hpb.x, m.pitch = hpb.y, m.bank = hpb.z;
  m.position = Turned(m.position, at, axis, degrees);
}

// The venue under a change; `first` is the first machine's picture as the venue places it.
std::optional<Changed> Change(const Venue& v, Relation r, const bwref::Picture& first) {
  Changed c{r, v, {}, {}, {}, 1.0, 0.0, false, {}, {}, 0.0};
  Venue& out = c.venue;
  for (const Mesh& m : v.meshes) c.names[m.name] = m.name;
  switch (r) {
    case Relation::Mirrored:
      c.mirrored = true;
      for (Mesh& m : out.meshes) {
        for (V3& p : m.points) p.x = -p.x;
        m = bwvenue::Flipped(m);  // each face keeps facing the way it did
      }
      for (bwvenue::Machine& m : out.machines)
        m.position.x = -m.position.x, m.heading = -m.heading, m.bank = -m.bank, m.shiftX = -m.shiftX;
      break;
    case Relation::RolledQuarter:
    case Relation::RolledHalf:
    case Relation::RolledThreeQuarters:
      c.turn = r == Relation::RolledQuarter ? 90.0 : r == Relation::RolledHalf ? 180.0 : 270.0;
      c.turnAbout = first.lens, c.turnAxis = first.axis;
      for (Mesh& m : out.meshes)
        for (V3& p : m.points) p = Turned(p, first.lens, first.axis, c.turn);
      for (bwvenue::Machine& m : out.machines) TurnMachine(m, first.lens, first.axis, c.turn);
      break;
    case Relation::Rewound:
      for (Mesh& m : out.meshes) m = bwvenue::Flipped(m);
      break;
    case Relation::Copied:
    case Relation::CopiedRewound:
      for (const Mesh& m : v.meshes) {
        Mesh copy = r == Relation::Copied ? m : bwvenue::Flipped(m);
        copy.name += kCopySuffix;
        c.copies.insert(copy.name);
        out.meshes.push_back(copy);
      }
      break;
    case Relation::Split:
      if (!SplitUnderCentre(out, first, c.split)) return std::nullopt;
      c.names[c.split + kPartSuffix] = c.split;
      break;
    case Relation::Enclosed:
      // A closed box 20 m past everything on every side, the machines inside it.
      out.meshes.push_back(bwvenue::Enclosing(v, kRoom));
      break;
    case Relation::Triangulated:
      for (Mesh& m : out.meshes) m = bwvenue::Triangles(m);
      break;
    case Relation::Slivered:
      for (Mesh& m : out.meshes) m = bwvenue::Slivers(m);
      break;
    case Relation::Noisy:
      c.noiseCm = kNoiseCm;
      for (size_t k = 0; k < out.meshes.size(); ++k)
        out.meshes[k] = bwvenue::Noised(out.meshes[k], kNoiseGridCm, kNoiseCm, kNoiseSeed);
      break;
    case Relation::Scaled:
      c.scale = kScale;
      for (Mesh& m : out.meshes)
        for (V3& p : m.points) p = p * kScale;
      for (bwvenue::Machine& m : out.machines)
        m.position = m.position * kScale, m.throwCm *= kScale, m.widthCm *= kScale;
      break;
  }
  out.name = v.name + ", " + RelationName(r);
  return c;
}

// ---- the plans ----

struct Plan {
  int status = -1;
  std::string console;
  std::map<std::string, std::string> setups;  // "Front Centre" -> its verdict
  std::map<std::string, std::string> lux;     // "Front Wall" -> its lux line
  double seconds = 0.0;                       // how long the run took
};

Plan PlanRun(const fs::path& dir) {
  Plan run;
  const auto start = std::chrono::steady_clock::now();
  const bwtest::HostRun r =
      bwtest::RunHostProgram(BWHOST_RUN,
                             "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" +
                                 (dir / "prefs.bwp").string() + "\" --time-limit 300 --scene \"" +
                                 (dir / "scene.bws").string() + "\" -bw_plan_run \"" + (dir / "plan").string() + "\"",
                             (dir / "run").string());
  run.status = r.status;
  run.console = r.err;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ifstream file(dir / "plan" / "summary.txt");
  static const std::regex setup(R"re(^  P[0-9]+ (.+?): (.*)$)re"), lux(R"re(^  (.+?): (.*)$)re");
  std::map<std::string, std::string>* section = nullptr;
  for (std::string l; std::getline(file, l);) {
    if (l.rfind("  ", 0) != 0)
      section = l == "Setups:" ? &run.setups : l.rfind("Lux per surface", 0) == 0 ? &run.lux : nullptr;
    std::smatch m;
    if (section && std::regex_match(l, m, section == &run.setups ? setup : lux)) (*section)[m[1]] = m[2];
  }
  return run;
}

// ---- the lens's own size ----

// What a machine's beam grows from, as the plug-in publishes it: the side (cm) of the
// square about the lens's centre the beam leaves, and the light (lm) it sends.
struct Lens {
  double sizeCm = 0.0, lumens = 0.0;
};

// How far each lux figure of a surface may move because a venue scaled keeps its lenses'
// own size (m2, lm and lx of the venue as drawn). The beam grows from the whole lens, a
// square of side a, while the picture's checks and the shadows go from its centre: at
// depth d along the axis the beam is W d/T + a (1 - d/T) wide (W wide at the throw T),
// wider than the picture cast from the centre short of the throw and narrower past it,
// and the ray through a point leaves the lens where the point lies in the beam. Scaled by
// k, the lens stays a: in the venue's own terms it is a/k. So along the picture's outline
// the beam's edge moves across the beam by (a/2)(1 - 1/k)|1 - d/T|, a strip lit in one
// plan and not the other on whatever surface it meets; the light of a part of a surface
// moves as the area w(d) h(d) of the cross-section it lies in; and its lux moves with that
// area and with the slope of the ray that brings it, most on a surface met aslant. Shadows
// stay where they are, cast from the lens's centre: what stands in the beam before another
// surface may take more light than its shadow takes off that surface, and the survey gives
// the excess back from every surface the machine lights, in proportion to the light each
// receives (all together never receive more than it sends). So a surface's light moves too
// by its share of what the lens's size moves the light of what stands before another.
struct LensRoom {
  double litM2 = 0.0;  // the strips' area on it
  double lm = 0.0;     // the light crossing them
  double light = 0.0;  // the most a part of its light moves with the cross-section, as a part of it
  double lux = 0.0;    // the most any of its lux moves, lx: at a point, or from one end of a strip to the other
  std::set<std::string> before;  // the surfaces it stands before in a beam
  double leastLumens = 0.0;       // of the machines' lenses
};

// Met more grazing than 85 degrees from square (the cosine), a strip read from its centre
// ray alone stands for no more of a surface than one met at 85 degrees.
constexpr double kStripGrazing = 0.087;
// Each edge of the picture is walked in this many steps, each strip read at this many
// points across, and the band the beams' edges may lie in at this many; the depths a
// surface lies at, in a grid of this many columns.
constexpr int kStripSteps = 256;
constexpr int kStripPoints = 8;
constexpr int kBandPoints = 64;
constexpr int kDepthColumns = 96;
// A part of a strip whose ends meet two surfaces is cut where they part, found by halving
// this many times, at most this many times over.
constexpr int kStripHalvings = 24;
constexpr int kStripCuts = 3;

// A corner ray's hit this near (cm) the plane of the centre ray's lies in it.
constexpr double kOnPlaneCm = 0.01;

// The area (m2) of a small piece of the picture where it lands on the surface its centre
// ray meets at `centre`: the quad its four corner rays (`corner(+-1, +-1)`) meet there, right
// however aslant the surface is met. Where a corner meets another surface or lies off this
// one's plane, `near` (cm2), the piece read from its centre ray alone.
template <class Corner>
double PieceM2(const bwref::Scene& scene, V3 lens, const bwref::Hit& centre, const Corner& corner, double near) {
  V3 at[4];
  const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; ++k) {
    const std::optional<bwref::Hit> h = scene.First(lens, corner(signs[k][0], signs[k][1]));
    if (!h || h->object != centre.object || !(std::abs(bwref::Dot(h->point - centre.point, centre.normal)) <= kOnPlaneCm))
      return near * 1e-4;
    at[k] = h->point;
  }
  return 0.5 * bwref::Length(bwref::Cross(at[2] - at[0], at[3] - at[1])) * 1e-4;
}

// Each surface's room, by name, for the venue's machines scaled by `scale`.
std::map<std::string, LensRoom> LensRooms(const Venue& v, const std::map<std::string, bwref::Picture>& pictures,
                                          const std::map<std::string, Lens>& lenses, double scale) {
  std::map<std::string, LensRoom> rooms;
  if (scale == 1.0) return rooms;
  const bwref::Scene scene = bwvenue::SceneOf(v);
  for (const auto& entry : pictures) {
    // Plain names, not a binding: the lambdas below capture them.
    const std::string& machine = entry.first;
    const bwref::Picture& pic = entry.second;
    const auto found = lenses.find(machine);
    if (found == lenses.end() || !(found->second.sizeCm > 0.0)) continue;
    const double a = found->second.sizeCm, small = a / scale, lumens = found->second.lumens;
    // The beam's width (`picture` wide at the throw) at a depth r times the throw, from a lens of side `lens`.
    const auto grown = [](double picture, double r, double lens) { return picture * r + lens * (1.0 - r); };
    const auto depth = [&](const bwref::Hit& h) { return pic.Axial(h.point) / pic.throwCm; };
    const auto facing = [&](const bwref::Hit& h, V3 dir) { return std::abs(bwref::Dot(dir, h.normal)); };
    const auto area = [&](double r, double lens) { return grown(pic.widthCm, r, lens) * grown(pic.heightCm, r, lens); };
    // Lux (drawn) on the surface met at h, from the beam of a lens of side `lens`, the ray
    // leaving the lens where the point lies in the beam.
    const auto lux = [&](const bwref::Hit& h, double lens) {
      const double r = depth(h);
      const V3 off = h.point - pic.lens - pic.axis * pic.Axial(h.point) -
                     (pic.right * pic.offRightCm + pic.up * pic.offUpCm) * r;
      const double u = bwref::Dot(off, pic.right) / grown(pic.widthCm, r, lens),
                   w = bwref::Dot(off, pic.up) / grown(pic.heightCm, r, lens);
      const V3 ray = bwref::Unit(h.point - (pic.lens + pic.right * (u * lens) + pic.up * (w * lens)));
      return lumens / (area(r, lens) * 1e-4) * facing(h, ray) / bwref::Dot(ray, pic.axis);
    };
    const auto name = [&](int object) { return v.meshes[size_t(object)].name; };
    const int rows = std::max(1, int(std::lround(kDepthColumns * pic.heightCm / pic.widthCm)));
    double nearest = HUGE_VAL, farthest = 0.0;  // depths met, as parts of the throw
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < kDepthColumns; ++i) {
        const double s = -1.0 + (2.0 * i + 1.0) / kDepthColumns, t = -1.0 + (2.0 * j + 1.0) / rows;
        const std::optional<bwref::Hit> h = scene.First(pic.lens, pic.Direction(s, t));
        if (!h || !(depth(*h) > 0.0)) continue;
        nearest = std::min(nearest, depth(*h)), farthest = std::max(farthest, depth(*h));
        LensRoom& room = rooms[name(h->object)];
        std::vector<bool> skip(size_t(scene.Objects()), false);
        skip[size_t(h->object)] = true;
        if (const std::optional<bwref::Hit> behind = scene.First(pic.lens, pic.Direction(s, t), skip))
          room.before.insert(name(behind->object));
        room.light = std::max(room.light, std::abs(area(depth(*h), small) / area(depth(*h), a) - 1.0));
        room.lux = std::max(room.lux, std::abs(lux(*h, a) - lux(*h, small)));
      }
    for (const bool acrossS : {true, false})
      for (const double side : {-1.0, 1.0}) {
        // Along the edge q, across it f: the picture's own edge at f = 1.
        const double along = acrossS ? pic.heightCm : pic.widthCm, span = acrossS ? pic.widthCm : pic.heightCm;
        for (int k = 0; k < kStripSteps; ++k) {
          const double q = -1.0 + (2.0 * k + 1.0) / kStripSteps, dq = 2.0 / kStripSteps;
          const auto dirAt = [&](double f, double at) {
            return acrossS ? pic.Direction(side * f, at) : pic.Direction(at, side * f);
          };
          const auto dir = [&](double f) { return dirAt(f, q); };
          // Where the beam of a lens of side `lens` ends at a depth r, and where it ends
          // found at the depth it ends at.
          const auto ends = [&](double r, double lens) { return std::max(grown(span, r, lens) / (span * r), 0.0); };
          const auto edge = [&](double lens) {
            double f = 1.0;
            for (int pass = 0; pass < 3; ++pass) {
              const std::optional<bwref::Hit> h = scene.First(pic.lens, dir(f));
              if (!h || !(depth(*h) > 0.0)) break;
              f = ends(depth(*h), lens);
            }
            return f;
          };
          std::map<std::string, std::pair<double, double>> read;  // per surface, its least and most lux
          // A point of a strip `width` across; of no width, only read.
          const auto take = [&](double f, double width) {
            const V3 d = dir(f);
            const std::optional<bwref::Hit> h = scene.First(pic.lens, d);
            if (!h || !(depth(*h) > 0.0)) return;
            // Read as each plan's beam reads it: one plan's highest may lie where the other's
            // beam has ended.
            const double r = depth(*h), e = lux(*h, a), es = lux(*h, small);
            const auto [at, fresh] = read.try_emplace(name(h->object), e, e);
            at->second = {std::min({at->second.first, e, es}), std::max({at->second.second, e, es})};
            if (!(width > 0.0)) return;
            LensRoom& room = rooms[name(h->object)];
            const double nearCm2 = 0.25 * along * span * dq * width * r * r * bwref::Dot(d, pic.axis) /
                                   std::max(facing(*h, d), kStripGrazing);
            room.litM2 += PieceM2(
                scene, pic.lens, *h, [&](double x, double y) { return dirAt(f + 0.5 * x * width, q + 0.5 * y * dq); },
                nearCm2);
            room.lm += 0.25 * lumens * dq * width * along * span * r * r / std::min(area(r, a), area(r, small));
          };
          const double fa = edge(a), fb = edge(small), df = std::abs(fa - fb) / kStripPoints;
          // The strip's two ends, where the lens's own size moves the lux most (the ray
          // leaves the lens's rim there: a table met aslant under the picture's bottom edge,
          // and the grid's centres stop half a cell short of it), even where they meet; then
          // its middles.
          take(fa, 0.0);
          take(fb, 0.0);
          // A part of the strip is read on the surface its middle meets; where its ends meet
          // another, it is cut where the surface changes (found by halving) and each side read
          // on its own: a sliver of a surface beside an outline (a floor met past a flat's
          // edge) may lie between two points of the strip.
          const auto object = [&](double f) {
            const std::optional<bwref::Hit> h = scene.First(pic.lens, dir(f));
            return h && depth(*h) > 0.0 ? h->object : -1;
          };
          const auto part = [&](auto&& self, double lo, double hi, int cuts) -> void {
            const int first = object(lo), middle = object(0.5 * (lo + hi)), last = object(hi);
            if (cuts == 0 || (first == middle && middle == last)) return take(0.5 * (lo + hi), hi - lo);
            double x = lo, y = hi;
            for (int step = 0; step < kStripHalvings; ++step) {
              const double mid = 0.5 * (x + y);
              (object(mid) == first ? x : y) = mid;
            }
            self(self, lo, 0.5 * (x + y), cuts - 1);
            self(self, 0.5 * (x + y), hi, cuts - 1);
          };
          for (int n = 0; df > 0.0 && n < kStripPoints; ++n)
            part(part, std::min(fa, fb) + n * df, std::min(fa, fb) + (n + 1) * df, kStripCuts);
          // Where the edge passes an opening, the beam may end on a surface behind it,
          // deeper than what the edge itself meets (a corridor seen through a door): its
          // strip lies inside the picture. The band both beams' edges lie in at the depths
          // the picture meets is read for points one beam lights and the other does not.
          const double lo = std::min(ends(farthest, a), 1.0), hi = std::max(ends(nearest, a), 1.0);
          const double band = (hi - lo) / kBandPoints;
          for (int n = 0; band > 0.0 && n < kBandPoints; ++n) {
            const double f = lo + (n + 0.5) * band;
            if (df > 0.0 && f >= std::min(fa, fb) && f <= std::max(fa, fb)) continue;
            const std::optional<bwref::Hit> h = scene.First(pic.lens, dir(f));
            if (h && depth(*h) > 0.0 && (f <= ends(depth(*h), a)) != (f <= ends(depth(*h), small))) take(f, band);
          }
          for (const auto& [surface, reading] : read)
            rooms[surface].lux = std::max(rooms[surface].lux, reading.second - reading.first);
        }
      }
  }
  double leastLumens = HUGE_VAL;
  for (const auto& [machine, lens] : lenses)
    if (pictures.count(machine) && lens.sizeCm > 0.0) leastLumens = std::min(leastLumens, lens.lumens);
  for (auto& [surface, room] : rooms) room.leastLumens = leastLumens;
  return rooms;
}

// ---- a scan's noise ----

// How far a scan's noise of height h (every point moved up to h along its face's normal,
// points a grid g apart) may move a surface's figures, from the venue as drawn. Neighbours
// moved h either way lean a facet by t, tan t = 2h/g, so a reading of lux e = E cos(a) (E
// the surface's lux met square) may become E cos(a -+ t): it moves by at most
// e (1 - cos t) + sqrt(E^2 - e^2) sin t, most where the surface is met nearly edge-on. A
// point met at cosine f moves along its ray by up to h / f, so where the picture lands
// nearest and farthest moves with it, most on a surface met grazing. And the outline of
// what the picture meets moves across the picture by up to h / d at depth d, so the light
// of a strip that wide along it may pass from one surface to the next.
struct NoiseRoom {
  double squareLux = 0.0;  // lx: the most a point of the surface takes met square, over the machines
  double lm = 0.0;         // the light of the strips along its outline
  // By machine: how far (m) the surface's nearest and farthest distance from the lens may move.
  std::map<std::string, std::pair<double, double>> reach;
};

// The cosine of the steepest lean noise of `noiseCm` gives a facet of the grid.
double NoiseLeanCos(double noiseCm) { return 1.0 / std::hypot(1.0, 2.0 * noiseCm / kNoiseGridCm); }

// Each surface's room, by name, for the venue under noise of `noiseCm`.
std::map<std::string, NoiseRoom> NoiseRooms(const Venue& v, const std::map<std::string, bwref::Picture>& pictures,
                                            const std::map<std::string, Lens>& lenses, double noiseCm) {
  std::map<std::string, NoiseRoom> rooms;
  if (noiseCm == 0.0) return rooms;
  const bwref::Scene scene = bwvenue::SceneOf(v);
  const auto name = [&](int object) { return v.meshes[size_t(object)].name; };
  for (const auto& entry : pictures) {
    // Plain names, not a binding: the lambdas below capture them.
    const std::string& machine = entry.first;
    const bwref::Picture& pic = entry.second;
    const auto found = lenses.find(machine);
    const double lumens = found == lenses.end() ? 0.0 : found->second.lumens;
    const double lensCm = found == lenses.end() ? 0.0 : found->second.sizeCm;
    const int columns = kDepthColumns, rows = std::max(1, int(std::lround(kDepthColumns * pic.heightCm / pic.widthCm)));
    std::vector<std::optional<bwref::Hit>> hits;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        const double s = -1.0 + (2.0 * i + 1.0) / columns, t = -1.0 + (2.0 * j + 1.0) / rows;
        std::optional<bwref::Hit> h = scene.First(pic.lens, pic.Direction(s, t));
        if (h && !(pic.Axial(h->point) > 0.0)) h.reset();
        hits.push_back(h);
      }
    std::map<std::string, double> square;
    // Per surface: nearest and farthest depth (cm) as drawn, and how near and far each may come.
    struct Span {
      double nearCm = 1e30, farCm = -1e30, nearLo = 1e30, nearHi = 1e30, farLo = -1e30, farHi = -1e30;
    };
    std::map<std::string, Span> spans;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        const std::optional<bwref::Hit>& h = hits[size_t(j * columns + i)];
        if (!h) continue;
        const V3 d = bwref::Unit(h->point - pic.lens);
        const double depth = pic.Axial(h->point), along = bwref::Dot(d, pic.axis);
        const double r = depth / pic.throwCm;
        // The beam's cross-section there, the smaller of a point lens's and the lens's own.
        const double area = std::min(pic.widthCm * r * pic.heightCm * r,
                                     (pic.widthCm * r + lensCm * (1.0 - r)) * (pic.heightCm * r + lensCm * (1.0 - r)));
        if (area > 0.0 && along > 0.0) {
          double& e = square[name(h->object)];
          e = std::max(e, lumens / (area * 1e-4) / along);
        }
        const double moves = noiseCm / std::max(std::abs(bwref::Dot(d, h->normal)), kStripGrazing) * along;
        Span& sp = spans[name(h->object)];
        sp.nearCm = std::min(sp.nearCm, depth), sp.farCm = std::max(sp.farCm, depth);
        sp.nearLo = std::min(sp.nearLo, depth - moves), sp.nearHi = std::min(sp.nearHi, depth + moves);
        sp.farLo = std::max(sp.farLo, depth - moves), sp.farHi = std::max(sp.farHi, depth + moves);
      }
    for (const auto& [surface, e] : square) rooms[surface].squareLux += e;
    for (const auto& [surface, sp] : spans)
      rooms[surface].reach[machine] = {
          std::max(sp.nearCm - sp.nearLo, sp.nearHi - sp.nearCm) / 100.0,
          std::max(sp.farCm - sp.farLo, sp.farHi - sp.farCm) / 100.0};
    // Between neighbouring cells that meet different surfaces (or one none), the outline:
    // a cell's side along it, a strip h / d wide across it at the nearer one's depth.
    const double cellCm = pic.widthCm / columns, lmPerCm2 = lumens / (pic.widthCm * pic.heightCm);
    const auto strip = [&](const std::optional<bwref::Hit>& a, const std::optional<bwref::Hit>& b) {
      const int oa = a ? a->object : -1, ob = b ? b->object : -1;
      if (oa == ob) return;
      double depth = 1e30;
      for (const std::optional<bwref::Hit>& h : {a, b})
        if (h) depth = std::min(depth, pic.Axial(h->point));
      const double lm = cellCm * noiseCm * pic.throwCm / depth * lmPerCm2;
      for (const int o : {oa, ob})
        if (o >= 0) rooms[name(o)].lm += lm;
    };
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        if (i + 1 < columns) strip(hits[size_t(j * columns + i)], hits[size_t(j * columns + i + 1)]);
        if (j + 1 < rows) strip(hits[size_t(j * columns + i)], hits[size_t((j + 1) * columns + i)]);
      }
  }
  return rooms;
}

// ---- the comparison ----

// A clause of a sentence: its words with each figure as '#', its figures, and the unit
// each is printed in.
struct Clause {
  std::string text, shape;
  std::vector<double> figures, steps;  // steps: the last printed digit's worth
  std::vector<std::string> units;
};

// A sentence with what only orders its figures taken out, so that each figure stands in
// a clause of its own: the objects a picture runs off in name order (the count of the
// smaller ones after them, in a clause of its own), a list of shares led by its own clause,
// the words only a list's first figure carries left off, two edges named together in one
// order (the order a list takes follows the picture, which a mirror turns round), and a
// single lux figure or distance as a range of one.
std::string Canonical(const std::string& sentence) {
  static const std::vector<std::pair<std::regex, std::string>> words = {
      {std::regex(R"re( (from square|high|wide)( at its))re"), "$2"},
      {std::regex(R"re( from the lens)re"), ""},
      {std::regex(R"re(its (right) and (left) edges)re"), "its $2 and $1 edges"},
      {std::regex(R"re(its (top|bottom) and (left|right) edges)re"), "its $2 and $1 edges"},
      {std::regex(R"re(its (bottom) and (top) edges)re"), "its $2 and $1 edges"},
      {std::regex(R"re(([0-9][0-9,.]*) to ([0-9][0-9,.]*) lx)re"), "$1 to $2 LX"},
      {std::regex(R"re(([0-9][0-9,.]*) lx)re"), "$1 to $1 lx"},
      {std::regex(R"re(LX)re"), "lx"},
      {std::regex(R"re(([0-9][0-9.]*) to ([0-9][0-9.]*) m\b)re"), "$1 to $2 M"},
      {std::regex(R"re(([0-9][0-9.]*) m\b)re"), "$1 to $1 m"},
      {std::regex(R"re( M\b)re"), " m"}};
  static const std::regex runsOff(
      R"re(runs off ((?:"[^"]+"(?:, | and ))*"[^"]+"(?: and [0-9,]+ more objects)?) by )re");
  static const std::regex more(R"re([0-9,]+ more objects)re");
  static const std::regex name(R"re("[^"]+")re");
  static const std::regex shares(R"re((under 1|over 99|[0-9]+) % of the picture lands on ("[^"]+"|it))re");
  std::string out;
  size_t at = 0;
  for (std::sregex_iterator r(sentence.begin(), sentence.end(), runsOff), end; r != end; ++r) {
    const std::string list = (*r)[1];
    std::vector<std::string> names;
    for (std::sregex_iterator n(list.begin(), list.end(), name); n != end; ++n) names.push_back(n->str());
    std::sort(names.begin(), names.end());
    out += sentence.substr(at, size_t(r->position()) - at) + "runs off";
    for (const std::string& n : names) out += ", " + n;
    if (std::smatch m; std::regex_search(list, m, more)) out += ", " + m.str();
    out += ": ";
    at = size_t(r->position() + r->length());
  }
  out += sentence.substr(at);
  out = std::regex_replace(out, shares, "the picture lands on: $1 % on $2");
  for (const auto& [from, to] : words) out = std::regex_replace(out, from, to);
  return out;
}

std::vector<Clause> Clauses(const std::string& said) {
  std::vector<Clause> out;
  const std::string sentence = Canonical(said);
  static const std::regex cut(R"re(; |, | and |: )re");
  // A figure may be printed with a power of ten, "1.44 x 10^6 m2".
  static const std::regex figure(
      R"re("[^"]*"|([0-9][0-9,]*(?:\.([0-9]+))?)(?: x 10\^([0-9]+))?( ?(m2|m|%|lx|lm|degrees)(?![a-z0-9]))?)re");
  for (std::sregex_token_iterator it(sentence.begin(), sentence.end(), cut, -1), end; it != end; ++it) {
    const std::string text = *it;
    if (text.empty()) continue;
    Clause c{text, "", {}, {}, {}};
    size_t at = 0;
    std::vector<bool> ranged;  // by figure: whether " to " joins it to the one before
    for (std::sregex_iterator f(text.begin(), text.end(), figure), fe; f != fe; ++f) {
      const std::string before = text.substr(at, size_t(f->position()) - at);
      c.shape += before;
      at = size_t(f->position() + f->length());
      if (!(*f)[1].matched) {  // a name, kept whole
        c.shape += f->str();
        continue;
      }
      ranged.push_back(before == " to ");
      std::string digits = (*f)[1];
      digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
      const double power = (*f)[3].matched ? std::pow(10.0, std::stod((*f)[3])) : 1.0;
      c.figures.push_back(std::stod(digits) * power);
      c.steps.push_back(std::pow(10.0, -double((*f)[2].length())) * power);
      c.units.push_back((*f)[5]);
      c.shape += "#" + std::string((*f)[4]);
    }
    c.shape += text.substr(at);
    // "4.03 to 7.43 m": the first of a range in the second's unit; a count before it ("16
    // more objects 7.38 to 7.78 m") keeps none.
    for (size_t i = c.units.size(); i-- > 1;)
      if (c.units[i - 1].empty() && ranged[i]) c.units[i - 1] = c.units[i];
    out.push_back(std::move(c));
  }
  return out;
}

// Whether a figure of the plan as drawn (`was`) and of the changed one (`is`) agree: the
// change's scale in each unit, half the last printed digit either side, and what the
// surveys' own sampling moves: a share by two points, a distance by 2 cm or 1 %, an angle
// by a degree, light and area by 1 %.
// Under a scan's noise, a distance, a lux reading and light may move by what the noise can
// move them (`noiseMoves`, from NoiseRoom), an angle by two degrees more, light and area by
// 3 % more. An area's outline moves by the noise too: a small one (a shadow) may move by
// the noise along the outline of a square of its size.
// A lux figure may move by its surface's room for the lens's own size (LensRoom); a lit
// area, `lit`, by its strips.
bool Agree(double was, double wasStep, double is, double isStep, const std::string& unit, double scale, double noiseCm,
           const LensRoom& lens, bool lit, double noiseMoves) {
  const double noisy = noiseCm > 0.0 ? 1.0 : 0.0;
  double k = 1.0, slack = 0.0;
  if (unit == "m") k = scale, slack = std::max(0.02 * scale, 0.01 * std::abs(was * scale)) + noiseMoves;
  if (unit == "m2")
    k = scale * scale, slack = std::max((0.01 + 0.03 * noisy) * std::abs(was * k),
                                        0.01 * std::abs(was * k) + 4.0 * std::sqrt(std::abs(was * k)) * noiseCm / 100.0);
  if (unit == "lx") k = 1.0 / (scale * scale), slack = 0.01 * std::abs(was * k) + noiseMoves;
  if (unit == "lm") slack = (0.01 + 0.03 * noisy) * std::abs(was) + noiseMoves;
  if (unit == "%") slack = 2.0;
  if (unit == "degrees") slack = 1.0 + 2.0 * noisy;
  if (unit == "m2" && lit) slack += lens.litM2 * k;
  if (unit == "lm") slack += lens.lm + lens.light * std::abs(was);
  if (unit == "lx") slack += lens.lux * k;
  return std::abs(was * k - is) <= slack + 0.5 * (wasStep * k + isStep) + 1e-9;
}

// What a scan's noise may move in one line: for a lux line its surface's room, for a
// setup line how far each surface's nearest and farthest distance may move (by name).
struct NoiseLine {
  double noiseCm = 0.0;
  NoiseRoom surface;
  const std::map<std::string, std::pair<double, double>>* reach = nullptr;
};

// How far noise may move the figure `i` of a clause (in its unit, as drawn).
double NoiseMoves(const Clause& was, size_t i, const NoiseLine& noise) {
  if (!(noise.noiseCm > 0.0)) return 0.0;
  const std::string& unit = was.units[i];
  const double e = std::abs(was.figures[i]);
  if (unit == "lx") {
    const double c = NoiseLeanCos(noise.noiseCm), s = std::sqrt(1.0 - c * c), square = noise.surface.squareLux;
    return e * (1.0 - c) + std::sqrt(std::max(0.0, square * square - e * e)) * s;
  }
  if (unit == "lm") return noise.surface.lm;
  if (unit != "m") return 0.0;
  // A distance to a surface the clause names: its first figure in metres is where the
  // picture lands nearest, its last farthest.
  static const std::regex named(R"re("([^"]+)")re");
  std::smatch m;
  if (noise.reach && std::regex_search(was.shape, m, named))
    if (const auto r = noise.reach->find(m[1]); r != noise.reach->end()) {
      size_t first = i, last = i;
      while (first > 0 && was.units[first - 1] == "m") --first;
      while (last + 1 < was.units.size() && was.units[last + 1] == "m") ++last;
      return std::max(noise.noiseCm / 100.0, i == first && i == last ? std::max(r->second.first, r->second.second)
                                             : i == first             ? r->second.first
                                                                      : r->second.second);
    }
  return noise.noiseCm / 100.0;
}

bool Agree(const Clause& was, const Clause& is, double scale, double noiseCm, const LensRoom& lens,
           const NoiseLine& noise) {
  if (was.shape != is.shape) return false;
  const bool lit = was.shape.rfind("# m2 lit", 0) == 0;
  for (size_t i = 0; i < was.figures.size(); ++i)
    if (!Agree(was.figures[i], was.steps[i], is.figures[i], is.steps[i], was.units[i], scale, noiseCm, lens,
               lit && i == 0, NoiseMoves(was, i, noise)))
      return false;
  return true;
}

// Each name in quotes through `names` (a name not there kept).
std::string Renamed(const std::string& text, const std::map<std::string, std::string>& names) {
  static const std::regex quoted(R"re("([^"]*)")re");
  std::string out;
  size_t at = 0;
  for (std::sregex_iterator q(text.begin(), text.end(), quoted), end; q != end; ++q) {
    out += text.substr(at, size_t(q->position()) - at);
    const auto it = names.find((*q)[1]);
    out += "\"" + (it == names.end() ? std::string((*q)[1]) : it->second) + "\"";
    at = size_t(q->position() + q->length());
  }
  return out + text.substr(at);
}

// A list naming the split face and its part names the face twice once renamed: once,
// as the venue as drawn names it ("A" and "A" -> "A"). The part, an object added after
// the others, may come last in the list: "A", "B" and "A" -> "A" and "B".
std::string NamedOnce(const std::string& text) {
  static const std::regex list(R"re("[^"]*"(?:(?:, | and )"[^"]*")+)re"), name(R"re("[^"]*")re");
  std::string out;
  size_t at = 0;
  for (std::sregex_iterator l(text.begin(), text.end(), list), end; l != end; ++l) {
    const std::string whole = l->str();
    std::vector<std::string> names;
    for (std::sregex_iterator n(whole.begin(), whole.end(), name); n != end; ++n)
      if (std::find(names.begin(), names.end(), n->str()) == names.end()) names.push_back(n->str());
    out += text.substr(at, size_t(l->position()) - at);
    for (size_t k = 0; k < names.size(); ++k)
      out += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    at = size_t(l->position() + l->length());
  }
  return out + text.substr(at);
}

// The edges a sentence names, each by `to`'s name of it (left, right, top, bottom); where
// `to` turns the picture on its side, what is measured at an edge turns with it (a width
// the room's height).
std::string EdgesRenamed(const std::string& text, const std::array<int, 4>& to) {
  static const std::regex edge(R"re(\b(left|right|top|bottom)\b)re");
  static const std::regex measure(R"re(\b(wide|high|width|height)( at its))re");
  static const std::map<std::string, std::string> turned = {
      {"wide", "high"}, {"high", "wide"}, {"width", "height"}, {"height", "width"}};
  const bool onItsSide = to[bwref::kLeft] == bwref::kTop || to[bwref::kLeft] == bwref::kBottom;
  std::string out;
  size_t at = 0;
  for (std::sregex_iterator w(text.begin(), text.end(), edge), end; w != end; ++w) {
    out += text.substr(at, size_t(w->position()) - at);
    int e = 0;
    while (bwref::EdgeName(e) != w->str()) ++e;
    out += bwref::EdgeName(to[size_t(e)]);
    at = size_t(w->position() + w->length());
  }
  out += text.substr(at);
  if (!onItsSide) return out;
  std::string measured;
  at = 0;
  for (std::sregex_iterator w(out.begin(), out.end(), measure), end; w != end; ++w) {
    measured += out.substr(at, size_t(w->position()) - at) + turned.at((*w)[1]) + std::string((*w)[2]);
    at = size_t(w->position() + w->length());
  }
  return measured + out.substr(at);
}

// The clauses of two lines that do not agree, one line each ("" where all agree): each
// clause of the line as drawn must meet one of the changed line's, and no clause of the
// changed line be left over. A clause either may leave unsaid (`skipWas`, `skipIs`) is
// passed only where it meets none: an overrun of 4 cm as drawn and of 3 cm changed agree.
std::string Unmatched(const std::string& was, const std::string& is, double scale, double noiseCm,
                      const std::function<bool(const Clause&)>& skipWas = nullptr,
                      const std::function<bool(const Clause&)>& skipIs = nullptr, const LensRoom& lens = {},
                      const NoiseLine& noise = {}, const std::function<bool(const Clause&)>& spareIs = nullptr) {
  const std::vector<Clause> a = Clauses(was), b = Clauses(is);
  std::vector<bool> used(b.size(), false);
  std::string missing, extra;
  for (const Clause& c : a) {
    size_t k = 0;
    while (k < b.size() && (used[k] || !Agree(c, b[k], scale, noiseCm, lens, noise))) ++k;
    if (k < b.size())
      used[k] = true;
    else if (!(skipWas && skipWas(c)))
      missing += (missing.empty() ? "" : " | ") + c.text;
  }
  for (size_t k = 0; k < b.size(); ++k)
    if (!used[k] && !(skipIs && skipIs(b[k])) && !(spareIs && spareIs(b[k])))
      extra += (extra.empty() ? "" : " | ") + b[k].text;
  if (missing.empty() && extra.empty()) return "";
  return "expected [" + missing + "], got [" + extra + "]";
}

std::string Fixed(double x, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
  return buffer;
}

// A lux line's figure followed by `what` ("m2 lit", "lm received"), 0 where absent.
double LuxFigure(const std::string& line, const std::string& what) {
  const std::regex figure("([0-9][0-9,]*(?:\\.[0-9]+)?)(?: x 10\\^([0-9]+))? " + what);
  std::smatch m;
  if (!std::regex_search(line, m, figure)) return 0.0;
  std::string digits = m[1];
  digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  return std::stod(digits) * (m[2].matched ? std::pow(10.0, std::stod(m[2])) : 1.0);
}

// Whether a lux line as drawn (`was`) may be summed among the smaller surfaces of the changed
// plan: it is lit no more than the least lit the changed plan lists, within a lit area's
// slack (a surface the change adds, such as an enclosing room, takes its place in the list,
// or the two swap places as their sampling rounds).
bool AtTheListsEnd(const std::string& was, const Plan& is, double scale) {
  static const std::regex summed(R"re(^and [0-9,]+ smaller surfaces$)re");
  double least = HUGE_VAL;
  bool cut = false;
  for (const auto& [name, line] : is.lux) {
    if (std::regex_match(name, summed)) {
      cut = true;
      continue;
    }
    if (const double lit = LuxFigure(line, "m2 lit"); lit > 0.0) least = std::min(least, lit);
  }
  const double k = scale * scale, lit = LuxFigure(was, "m2 lit") * k;
  return cut && lit <= least + 0.02 * lit + 0.01 * k;
}

// Every difference between the plan as drawn and the changed plan, one line each.
std::vector<std::string> Differences(const Venue& v, const Plan& was, const Changed& c, const Plan& is,
                                     const std::map<std::string, std::array<int, 4>>& edges,
                                     const std::map<std::string, LensRoom>& lensRooms = {},
                                     const std::map<std::string, NoiseRoom>& noiseRooms = {}) {
  std::vector<std::string> out;
  const auto differ = [&](const std::string& what, const std::string& how) { out.push_back(what + ": " + how); };
  if (is.status != 0) differ("the changed plan", "exit status " + std::to_string(is.status));
  // What ran off into nothing lands on the enclosing room: its share said of the room
  // (wherever the room lies), what else a sentence says of nothing or of the room not compared.
  const bool enclosed = c.relation == Relation::Enclosed;
  const std::string room = std::string("\"") + kRoom + "\"";
  static const std::regex ontoNothingShare(R"re(% on no surface)re");
  const std::regex roomAt("(" + room + R"re() [0-9.]+(?: to [0-9.]+)? m)re");
  const auto ontoNothing = [&](const Clause& k) { return enclosed && k.text.find("no surface") != std::string::npos; };
  const auto ontoRoom = [&](const Clause& k) {
    return k.text.find(room) != std::string::npos && k.text.find("% on " + room) == std::string::npos;
  };
  // An overrun under the centimetre is the edge of a face met exactly, and not said; a venue
  // scaled up says it. One edge of a run-off said on one side only is passed while it lies
  // within that centimetre and a distance's own slack, in the venue's units as drawn.
  static const std::regex runOffEdge(
      R"re(^# to # m (?:of the picture's (?:width|height) )?at its (left|right|top|bottom) edge$)re");
  const auto unsaidOverrun = [&](const Clause& k, double scale) {
    return std::regex_match(k.shape, runOffEdge) && std::all_of(k.figures.begin(), k.figures.end(), [&](double m) {
             return m <= (kUnsaidOverrunCm / 100.0 + 0.02) * scale;
           });
  };
  const auto skipWas = [&](const Clause& k) { return ontoNothing(k) || unsaidOverrun(k, 1.0); };
  const auto skipIs = [&](const Clause& k) { return ontoRoom(k) || unsaidOverrun(k, c.scale); };
  // A run-off said only for such an overrun comes with the words and shares every run-off
  // brings ("over 99 % on it, under 1 % on no surface"); so does a sliver the overrun sends
  // onto the enclosing room. Said only on the changed side, they are passed.
  static const std::regex runOffWords(
      R"re(^(the image runs off|"[^"]+"|# more objects|measured in the surface's plane|the picture lands on|)re"
      R"re(over # % on (it|"[^"]+")|under # % on (no surface|"[^"]+"))$)re");
  const std::string underOnRoom = "under 1 % on " + room;
  const auto spareIsFor = [&](const std::string& got) -> std::function<bool(const Clause&)> {
    const std::vector<Clause> clauses = Clauses(got);
    const bool overrun = std::any_of(clauses.begin(), clauses.end(), [&](const Clause& k) {
      return unsaidOverrun(k, c.scale) || (enclosed && k.text == underOnRoom);
    });
    if (!overrun) return nullptr;
    return [](const Clause& k) { return std::regex_match(k.shape, runOffWords); };
  };
  for (const bwvenue::Machine& m : v.machines) {
    const auto a = was.setups.find(m.name), b = is.setups.find(m.name);
    if (a == was.setups.end() || b == is.setups.end()) {
      differ(m.name, "no setup line in one of the plans");
      continue;
    }
    std::string expected = a->second, got = Renamed(b->second, c.names);
    if (c.relation == Relation::Split) got = NamedOnce(got);
    if (edges.count(m.name)) expected = EdgesRenamed(expected, edges.at(m.name));
    if (enclosed) {
      expected = std::regex_replace(expected, ontoNothingShare, "% on " + room);
      got = std::regex_replace(got, roomAt, "$1");
    }
    std::map<std::string, std::pair<double, double>> reach;
    for (const auto& [surface, noiseRoom] : noiseRooms)
      if (const auto r = noiseRoom.reach.find(m.name); r != noiseRoom.reach.end()) reach[surface] = r->second;
    const NoiseLine noise{c.noiseCm, {}, &reach};
    if (const std::string d = Unmatched(expected, got, c.scale, c.noiseCm, skipWas, skipIs, {}, noise, spareIsFor(got));
        !d.empty())
      differ(m.name, d);
  }
  // The light the lens's size may move on what stands before a lit surface, which the
  // survey's cap on all the light a machine sends passes on to every surface.
  const auto lit = [&](const std::string& surface) {
    const auto line = was.lux.find(surface);
    return line != was.lux.end() && LuxFigure(line->second, "lm received") > 0.0;
  };
  double givenBack = 0.0;
  for (const auto& [surface, standing] : lensRooms)
    if (const auto line = was.lux.find(surface);
        line != was.lux.end() && std::any_of(standing.before.begin(), standing.before.end(), lit))
      givenBack += standing.lm + standing.light * LuxFigure(line->second, "lm received");
  for (const Mesh& mesh : v.meshes) {
    // Of many surfaces the summary lists the most lit, the rest summed. The split face's
    // two objects meet flush: one line, named by both.
    const auto a = was.lux.find(mesh.name);
    if (a == was.lux.end()) continue;
    const std::string line = mesh.name == c.split ? mesh.name + " and " + mesh.name + kPartSuffix : mesh.name;
    const auto b = is.lux.find(line);
    if (b == is.lux.end()) {
      if (!AtTheListsEnd(a->second, is, c.scale)) differ("lux of \"" + line + "\"", "no lux line changed");
      continue;
    }
    const auto lens = lensRooms.find(mesh.name);
    LensRoom lensRoom = lens == lensRooms.end() ? LensRoom{} : lens->second;
    if (lensRoom.leastLumens > 0.0)
      lensRoom.lm += std::min(1.0, LuxFigure(a->second, "lm received") / lensRoom.leastLumens) * givenBack;
    const auto noisy = noiseRooms.find(mesh.name);
    const NoiseLine noise{c.noiseCm, noisy == noiseRooms.end() ? NoiseRoom{} : noisy->second, nullptr};
    if (const std::string d = Unmatched(a->second, b->second, c.scale, c.noiseCm, nullptr, nullptr, lensRoom, noise);
        !d.empty())
      differ("lux of \"" + line + "\"", d);
  }
  for (const std::string& copy : c.copies) {
    const std::string of = copy.substr(0, copy.size() - std::string(kCopySuffix).size());
    const auto a = was.lux.find(of), b = is.lux.find(copy);
    const std::string expected =
        a == was.lux.end() ? "?" : "not lit (" + Fixed(LuxFigure(a->second, "m2 of faces"), 2) + " m2 of faces)";
    if (b != is.lux.end() && b->second != expected)
      differ("lux of \"" + copy + "\"",
             "expected [" + expected + "], got [" + (b == is.lux.end() ? "none" : b->second) + "]");
  }
  return out;
}

// ---- the test ----

class VenueRelations : public bwtest::HostProgramTest, public ::testing::WithParamInterface<int> {
protected:
  VenueRelations() : HostProgramTest("venue_relations", kDevDb) {}
};

// The venue written into the demo hall and saved for a planning run; each machine's
// picture as the scene places it, and into `lenses` its lens.
std::map<std::string, bwref::Picture> Written(const Venue& v, const fs::path& dir,
                                              std::map<std::string, Lens>* lenses = nullptr) {
  std::map<std::string, bwref::Picture> pictures;
  fs::create_directories(dir);
  String error;
  bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
  EXPECT_TRUE(doc) << error.ToStdString();
  if (!doc || !bwvenue::WriteVenue(doc.get(), v)) {
    ADD_FAILURE() << v.name << " cannot be written";
    return pictures;
  }
  for (const bwvenue::Machine& m : v.machines) {
    BaseObject* op = bwvenue::FindProjector(doc.get(), m.name);
    if (const std::optional<bwref::Picture> pic = bwvenue::PictureOf(op)) pictures[m.name] = *pic;
    if (ProjectorConeData cone; lenses && op && ProjectorGetConeData(op, cone))
      (*lenses)[m.name] = {cone.aperture, cone.lumens};
  }
  const fs::path file = dir / "scene.bws";
  EXPECT_TRUE(SaveDocument(doc.get(), Filename(file.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  return pictures;
}

// The plans run two at a time (the suite runs on two cores).
constexpr size_t kParallelRuns = 2;

TEST_P(VenueRelations, EveryFigureIsKeptUnderEachChangeThatKeepsTheVenue) {
  const Venue v = bwvenue::Seeded(GetParam(), 1);
  SCOPED_TRACE(v.name);
  std::map<std::string, Lens> lenses;
  const std::map<std::string, bwref::Picture> drawn = Written(v, folder.path() / "as drawn", &lenses);
  ASSERT_EQ(drawn.size(), v.machines.size());
  std::vector<Changed> changes;
  std::vector<std::map<std::string, std::array<int, 4>>> edges;
  std::vector<fs::path> dirs{folder.path() / "as drawn"};
  for (const Relation r : kRelations) {
    std::optional<Changed> c = Change(v, r, drawn.at(v.machines.front().name));
    if (!c) {
      ADD_FAILURE() << RelationName(r) << ": no face under the picture's centre to split";
      continue;
    }
    const fs::path dir = folder.path() / bwvenue::Folder(RelationName(r));
    const std::map<std::string, bwref::Picture> pictures = Written(c->venue, dir);
    ASSERT_EQ(pictures.size(), v.machines.size()) << c->venue.name;
    std::map<std::string, std::array<int, 4>> named;
    for (const bwvenue::Machine& m : v.machines) {
      if (c->mirrored) named[m.name] = {bwref::kRight, bwref::kLeft, bwref::kTop, bwref::kBottom};
      if (c->turn == 0.0) continue;
      // The machine's own edges turn with the venue; the room names each anew.
      const std::array<int, 4> before = bwref::RoomNames(drawn.at(m.name)),
                                 after = bwref::RoomNames(pictures.at(m.name));
      std::array<int, 4>& to = named[m.name];
      for (int e = 0; e < 4; ++e) to[size_t(before[size_t(e)])] = after[size_t(e)];
    }
    changes.push_back(std::move(*c));
    edges.push_back(std::move(named));
    dirs.push_back(dir);
  }
  std::vector<Plan> plans(dirs.size());
  for (size_t i = 0; i < dirs.size(); i += kParallelRuns) {
    std::vector<std::future<Plan>> batch;
    for (size_t k = i; k < std::min(dirs.size(), i + kParallelRuns); ++k)
      batch.push_back(std::async(std::launch::async, [dir = dirs[k]] { return PlanRun(dir); }));
    for (size_t k = 0; k < batch.size(); ++k) plans[i + k] = batch[k].get();
  }
  ASSERT_EQ(plans[0].status, 0) << plans[0].console;

  std::ostringstream table;
  for (const auto& [machine, verdict] : plans[0].setups)
    table << v.name << " | as drawn | " << machine << ": " << verdict << "\n";
  for (size_t i = 0; i < changes.size(); ++i) {
    const Changed& c = changes[i];
    const std::vector<std::string> found =
        Differences(v, plans[0], c, plans[i + 1], edges[i], LensRooms(v, drawn, lenses, c.scale),
                    NoiseRooms(v, drawn, lenses, c.noiseCm));
    const auto known = std::find_if(kExpectedToDiffer.begin(), kExpectedToDiffer.end(), [&](const Known& k) {
      return k.venue == v.name && k.relation == std::string(RelationName(c.relation));
    });
    table << v.name << " | " << RelationName(c.relation) << " | " << (found.empty() ? "agrees" : "differs") << " | planned in "
          << Fixed(plans[i + 1].seconds, 1) << " s\n";
    for (const std::string& d : found) table << "    " << d << "\n";
    if (!found.empty() && known == kExpectedToDiffer.end())
      ADD_FAILURE() << RelationName(c.relation) << ": the plan differs from the venue's as drawn: " << found.front();
    if (found.empty() && known != kExpectedToDiffer.end())
      ADD_FAILURE() << RelationName(c.relation) << ": now agrees; take it off kExpectedToDiffer";
  }
  const fs::path out = fs::path(BW_TEST_OUTPUT_DIR) / "venue_relations";
  fs::create_directories(out);
  std::ofstream(out / (bwvenue::Folder(v.name) + ".txt")) << table.str();
  std::cout << table.str();
}

INSTANTIATE_TEST_SUITE_P(OneOfEachKind, VenueRelations, ::testing::Range(0, bwvenue::kSeededKinds),
                         [](const ::testing::TestParamInfo<int>& kind) {
                           return bwvenue::Folder(bwvenue::Seeded(kind.param, 1).name);
                         });

// ---- mirror images ----

// A ball of flat facets, `sectors` around and `rings` from pole to pole, each facing out;
// its sectors lie alike either side of the plane x = centre.x.
Mesh Ball(const std::string& name, double r, V3 centre, int sectors, int rings) {
  Mesh m{name, {}, {}};
  const auto at = [&](int ring, int sector) {
    const double t = M_PI * ring / rings, p = 2.0 * M_PI * sector / sectors;
    return centre + V3{std::sin(t) * std::sin(p), std::cos(t), -std::sin(t) * std::cos(p)} * r;
  };
  m.points.push_back(at(0, 0));
  m.points.push_back(at(rings, 0));
  for (int i = 1; i < rings; ++i)
    for (int k = 0; k < sectors; ++k) m.points.push_back(at(i, k));
  const auto id = [&](int ring, int sector) {
    return ring == 0 ? 0 : ring == rings ? 1 : 2 + (ring - 1) * sectors + sector % sectors;
  };
  for (int i = 0; i < rings; ++i)
    for (int k = 0; k < sectors; ++k) {
      bwref::Quad q{id(i, k), id(i, k + 1), id(i + 1, k + 1), id(i + 1, k)};
      if (i == 0) q = {id(0, 0), id(1, k + 1), id(1, k), id(1, k)};
      if (i == rings - 1) q = {id(i, k), id(i, k + 1), id(rings, 0), id(rings, 0)};
      const V3 a = m.points[size_t(q[0])], b = m.points[size_t(q[1])], c = m.points[size_t(q[2])];
      if (bwref::Dot(bwref::Cross(b - a, c - b), a - centre) < 0.0)
        q = q[3] == q[2] ? bwref::Quad{q[2], q[1], q[0], q[0]} : bwref::Quad{q[3], q[2], q[1], q[0]};
      m.polygons.push_back(q);
    }
  return m;
}

// A venue and the venue under a change, each written under `root` and planned, both at
// once: the pictures as drawn (the machines' lenses into `lenses`), the change and the
// two plans. None, with a failure added, where either cannot be written.
struct PlannedChange {
  std::map<std::string, bwref::Picture> drawn;
  Changed changed;
  Plan was, is;
};
std::optional<PlannedChange> PlanWithChange(const Venue& v, Relation r, const fs::path& root,
                                            std::map<std::string, Lens>* lenses = nullptr) {
  const fs::path drawnDir = root / "as drawn", dir = root / bwvenue::Folder(RelationName(r));
  std::map<std::string, bwref::Picture> drawn = Written(v, drawnDir, lenses);
  if (drawn.size() != v.machines.size()) {
    ADD_FAILURE() << v.name << ": not every machine was written";
    return std::nullopt;
  }
  std::optional<Changed> c = Change(v, r, drawn.at(v.machines.front().name));
  if (!c || Written(c->venue, dir).size() != v.machines.size()) {
    ADD_FAILURE() << v.name << ": not written " << RelationName(r);
    return std::nullopt;
  }
  std::future<Plan> changed = std::async(std::launch::async, [dir] { return PlanRun(dir); });
  Plan was = PlanRun(drawnDir);
  return PlannedChange{std::move(drawn), std::move(*c), std::move(was), changed.get()};
}

// Venues symmetric left to right, whose mirror images must be said alike on mirrored
// sides, and the machines of each that are mirror images of each other.
struct MirrorVenue {
  Venue venue;
  std::vector<std::pair<std::string, std::string>> pairs;
};
std::vector<MirrorVenue> MirrorVenues() {
  std::vector<MirrorVenue> out;
  // A 30 cm cube turned 45 degrees on a table, Front Centre 1 m before it, a backdrop 1 m
  // behind: its two faces take the picture alike, and it runs off both alike.
  {
    Venue v{"cube on a table", "mirror", 0, {}, {}};
    Mesh cube = bwvenue::Box("Cube", {30, 30, 30}, {0, 90, 800});
    for (V3& p : cube.points) p = Turned(p, {0, 90, 800}, {0, 1, 0}, 45.0);
    v.meshes = {bwvenue::Box("Table", {160, 5, 100}, {0, 72.5, 800}), cube,
                bwvenue::Box("Backdrop", {400, 300, 2}, {0, 100, 901})};
    v.machines = {bwvenue::Centre({0, 90, 700}, 0, 0, 100, 62.5)};
    out.push_back({v, {}});
  }
  // A faceted ball of radius 1.50 m lit by Front Left and Front Right from either side,
  // each picture wider than the ball and aimed a little off it: each runs off the ball
  // across its outer edge.
  {
    Venue v{"ball from two sides", "mirror", 0, {}, {}};
    v.meshes = {Ball("Ball", 150, {0, 150, 900}, 32, 16)};
    bwvenue::Machine left = bwvenue::Centre({-300, 150, 300}, -20, 0, 600, 350);
    left.name = "Front Left";
    bwvenue::Machine right = bwvenue::Centre({300, 150, 300}, 20, 0, 600, 350);
    right.name = "Front Right";
    v.machines = {left, right};
    out.push_back({v, {{"Front Left", "Front Right"}}});
  }
  // A ball of 12 facets round and 6 high met head-on from either side, each picture's
  // middle on a corner of four facets and its sides past the ball: each runs off its left
  // and right edges alike (one of the four facets leaning left took the tie and turned the
  // right edge's run-off into the plane, 1.32 m against 0.50 m across the picture).
  if (const int ball = bwvenue::KindNamed("ball"); ball < bwvenue::kSeededKinds) {
    Venue v = bwvenue::Seeded(ball, 25);
    v.name = "ball met on a corner of its facets";
    out.push_back({v, {{"Front Left", "Front Right"}}});
  }
  return out;
}

class VenueMirror : public bwtest::HostProgramTest, public ::testing::WithParamInterface<int> {
protected:
  VenueMirror() : HostProgramTest("venue_mirror", kDevDb) {}
};

TEST_P(VenueMirror, TheMirrorImageIsSaidAlikeOnMirroredSides) {
  const MirrorVenue mv = MirrorVenues()[size_t(GetParam())];
  const Venue& v = mv.venue;
  SCOPED_TRACE(v.name);
  const std::optional<PlannedChange> p = PlanWithChange(v, Relation::Mirrored, folder.path());
  ASSERT_TRUE(p);
  const Plan& was = p->was;
  ASSERT_EQ(was.status, 0) << was.console;
  const std::array<int, 4> swapped = {bwref::kRight, bwref::kLeft, bwref::kTop, bwref::kBottom};
  std::map<std::string, std::array<int, 4>> named;
  for (const bwvenue::Machine& m : v.machines) named[m.name] = swapped;
  for (const auto& [machine, verdict] : was.setups) std::cout << v.name << " | " << machine << ": " << verdict << "\n";
  for (const std::string& d : Differences(v, was, p->changed, p->is, named)) ADD_FAILURE() << "mirrored: " << d;
  // Machines that are mirror images of each other in the venue itself.
  for (const auto& [a, b] : mv.pairs) {
    const auto one = was.setups.find(a), other = was.setups.find(b);
    ASSERT_TRUE(one != was.setups.end() && other != was.setups.end());
    if (const std::string d = Unmatched(EdgesRenamed(one->second, swapped), other->second, 1.0, 0.0); !d.empty())
      ADD_FAILURE() << a << " against " << b << ": " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(SymmetricVenues, VenueMirror, ::testing::Range(0, int(MirrorVenues().size())),
                         [](const ::testing::TestParamInfo<int>& v) {
                           return bwvenue::Folder(MirrorVenues()[size_t(v.param)].venue.name);
                         });

// ---- balls ----

// The seeded venues of a kind, of these seeds.
std::vector<Venue> SeededOf(const char* kind, std::initializer_list<std::uint32_t> seeds) {
  const int k = bwvenue::KindNamed(kind);
  std::vector<Venue> out;
  if (k < bwvenue::kSeededKinds)
    for (const std::uint32_t seed : seeds) out.push_back(bwvenue::Seeded(k, seed));
  return out;
}

// Each seeded venue of a kind, of these seeds, planned as drawn and under one change, the
// two plans agreeing; the changed plan's verdicts printed.
void KeptUnder(const char* kind, std::initializer_list<std::uint32_t> seeds, Relation r, const fs::path& root) {
  const std::vector<Venue> venues = SeededOf(kind, seeds);
  ASSERT_EQ(venues.size(), seeds.size()) << kind;
  for (const Venue& v : venues) {
    SCOPED_TRACE(v.name);
    std::map<std::string, Lens> lenses;
    const std::optional<PlannedChange> p = PlanWithChange(v, r, root / bwvenue::Folder(v.name), &lenses);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->was.status, 0) << p->was.console;
    for (const auto& [machine, verdict] : p->is.setups)
      std::cout << v.name << " | " << RelationName(r) << " | " << machine << ": " << verdict << "\n";
    const Changed& c = p->changed;
    for (const std::string& d : Differences(v, p->was, c, p->is, {}, LensRooms(v, p->drawn, lenses, c.scale),
                                            NoiseRooms(v, p->drawn, lenses, c.noiseCm)))
      ADD_FAILURE() << RelationName(r) << ": " << d;
  }
}

class VenueBall : public bwtest::HostProgramTest {
protected:
  VenueBall() : HostProgramTest("venue_ball", kDevDb) {}
  // The seeded balls of these seeds.
  static std::vector<Venue> Balls(std::initializer_list<std::uint32_t> seeds) { return SeededOf("ball", seeds); }
};

// A smooth ball cut into two objects meeting flush across the middle of the first
// machine's picture is still the ball: each machine's picture runs off it at both edges
// as it does off the whole ball (the facet most of the picture landed on was the half
// left in the other object, and the way out laid in its plane leaned to one side: 0.54 m
// at the left edge and 1.44 m at the right, against 1.24 m at both). Two seeded balls,
// each lit head-on from either side.
TEST_F(VenueBall, CutIntoTwoObjectsItRunsOffAsTheWholeBall) {
  KeptUnder("ball", {24u, 25u}, Relation::Split, folder.path());
}

// A coarse ball lit head-on from either side, the rows of each picture leaving it at a
// rim between two facets: the last hit found there lies on either of them as the mesh was
// cut, the facet behind included. The run-off is measured on the facet a hair inside: cut
// into slivers, the edge reads as drawn (it read 0.50 m for 0.55 m, and so rolled a
// quarter turn).
TEST_F(VenueBall, ItsRowsLeaveItOnTheFacetAHairInside) {
  KeptUnder("ball", {30u}, Relation::Slivered, folder.path());
}

// A coarse ball lit head-on from either side: the two beams both reach a speck of its
// crown, found or not as the venue is turned (the lux line read "blend overlap 0.00 m2"
// as drawn and none rolled three quarters). Beams that only touch make no blend to say,
// however the venue is turned.
TEST_F(VenueBall, BeamsTouchingItsCrownMakeNoBlend) {
  const std::vector<Venue> venues = Balls({12u, 22u});
  ASSERT_EQ(venues.size(), 2u);
  for (const Venue& v : venues) {
    SCOPED_TRACE(v.name);
    const std::optional<PlannedChange> p =
        PlanWithChange(v, Relation::RolledThreeQuarters, folder.path() / bwvenue::Folder(v.name));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->was.status, 0) << p->was.console;
    for (const Plan* plan : {&p->was, &p->is}) {
      ASSERT_TRUE(plan->lux.count("Ball")) << plan->console;
      EXPECT_EQ(plan->lux.at("Ball").find("blend overlap"), std::string::npos) << plan->lux.at("Ball");
    }
  }
}

// ---- a curve's pieces ----

class VenueDome : public bwtest::HostProgramTest {
protected:
  VenueDome() : HostProgramTest("venue_dome", kDevDb) {}
};

// A dome of pieces, each an object, the picture's middle between two of them: the curve is
// named by the piece most of the picture lands on, the first in the document of the two
// that take as much. Cut into two objects meeting flush, that piece is still the one
// named: its halves, in one plane, take as much as it did (each took half, and its
// neighbour was named).
TEST_F(VenueDome, APieceCutInTwoStillNamesTheCurve) {
  KeptUnder("dome", {27u}, Relation::Split, folder.path());
}

// ---- props on a floor under a scan's noise ----

class VenueProps : public bwtest::HostProgramTest {
protected:
  VenueProps() : HostProgramTest("venue_props", kDevDb) {}
};

// A machine pointing down at props standing on a floor, within the band of its throw:
// under a scan's noise the props' sides bulge into the light, met nearly edge-on, and
// their fitted planes meet those rays far up them (33 cm above a prop's top). Read so,
// a prop left the band and stood in the beam; read on the mesh where the ray meets the
// plane off the face, it stays the floor's relief, named with its share.
TEST_F(VenueProps, ScanNoiseOnTheirSidesKeepsThemOfTheFloor) {
  KeptUnder("floor with props", {29u, 32u}, Relation::Noisy, folder.path());
}

// ---- shares alike ----

class VenueShares : public bwtest::HostProgramTest {
protected:
  VenueShares() : HostProgramTest("venue_shares", kDevDb) {}

  // What Front Centre is told on a seeded facade with balconies, as drawn and under a
  // scan's noise; empty where either plan failed.
  std::vector<std::string> FacadeSaidAsDrawnAndNoisy(unsigned seed) {
    const int facade = bwvenue::KindNamed("facade with balconies");
    if (facade >= bwvenue::kSeededKinds) {
      ADD_FAILURE() << "the corpus has no facade with balconies";
      return {};
    }
    const Venue v = bwvenue::Seeded(facade, seed);
    const std::optional<PlannedChange> p = PlanWithChange(v, Relation::Noisy, folder.path() / bwvenue::Folder(v.name));
    if (!p) return {};
    std::vector<std::string> said;
    for (const Plan* plan : {&p->was, &p->is}) {
      if (plan->status != 0) {
        ADD_FAILURE() << plan->console;
        return {};
      }
      said.push_back(plan->setups.at("Front Centre"));
    }
    return said;
  }
};

// A facade with six balconies of one size, each taking 2 % of the picture, five objects
// named before the rest are counted: the one balcony named is the first in the document,
// as drawn and under a scan's noise (which moved their shares by hundredths of a percent
// and named another).
TEST_F(VenueShares, OfSharesAlikeTheFirstInTheDocumentIsNamed) {
  const std::vector<std::string> sentences = FacadeSaidAsDrawnAndNoisy(20);
  ASSERT_EQ(sentences.size(), 2u);
  static const std::regex balcony(R"re(2 % on "(Balcony [0-9]+)")re");
  for (const std::string& said : sentences) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(said, m, balcony)) << said;
    EXPECT_EQ(m[1].str(), "Balcony 1") << said;
  }
}

// A facade met 13 degrees from square about the level alone, its balconies and cornice
// standing off it across the picture: its left and right edges are as high, under a
// scan's noise too. The noise turned the polygons' mean facing half a degree, which let a
// fit tilted by the relief stand, a degree off the facade, and the edges' heights were
// said apart (7.40 m and 7.35 m).
TEST_F(VenueShares, AFacadeMetSquareAboutTheUprightHasNoSideHeightsUnderScanNoise) {
  const std::vector<std::string> sentences = FacadeSaidAsDrawnAndNoisy(6);
  ASSERT_EQ(sentences.size(), 2u);
  for (const std::string& said : sentences) {
    EXPECT_NE(said.find("lands keystoned, "), std::string::npos) << said;
    EXPECT_EQ(said.find(" high at its "), std::string::npos) << said;
  }
}

// ---- the lens's own size at the picture's edge ----

// A table met aslant under the picture's bottom edge, its near edge 10 % past the throw:
// the light that lands there leaves the lens's rim, at a slope that a lens of its real
// size in a venue ten times as large changes most. Two sizes, the second twice as far.
std::vector<Venue> EdgeTables() {
  std::vector<Venue> out;
  for (const auto& [name, throwCm, drop] : {std::tuple<const char*, double, double>{"a table at 80 cm", 80.0, 13.7},
                                            {"a table at 160 cm", 160.0, 30.0}}) {
    // The picture 16:9 (the demo hall's machine), `drop` (cm) from its centre to its bottom
    // edge at the throw.
    const double width = drop * 2.0 * 16.0 / 9.0, y = 100.0, past = 1.1;
    Venue v{name, "edge table", 0, {}, {}};
    v.meshes.push_back(bwvenue::Box("Board", {4 * width, 5, throwCm}, {0, y - drop * past - 2.5, 100 + throwCm / 2}));
    v.machines.push_back(bwvenue::Centre({0, y, 100 - throwCm}, 0, 0, throwCm, width));
    out.push_back(v);
  }
  return out;
}

// A column standing in the beam before a wall, across the picture's left edge: the beam,
// grown from the whole lens, reaches past that edge there and brings the column more
// light than its shadow (cast from the lens's centre) takes off the wall, and the survey
// takes the excess back from both. A lens of its real size in a venue ten times as large
// reaches less far past the edge, and the wall receives a percent more.
Venue ColumnBeforeWall() {
  Venue v{"a column before a wall", "column before a wall", 0, {}, {}};
  v.meshes.push_back(bwvenue::Box("Front Wall", {1400, 400, 10}, {0, 200, 1600}));
  v.meshes.push_back(bwvenue::Box("Column", {76, 400, 40}, {-95, 200, 1195.5}));
  v.machines.push_back(bwvenue::Centre({0, 240, 929.5}, 0, 0, 665.5, 379.5));
  return v;
}

// Two flats 3 cm apart, together 4 mm narrower each side than the picture at the throw,
// raised off a floor, which takes the light of the gap between them. Past the throw the
// beam, grown from the whole lens, is narrower than the picture cast from its centre: the
// light passing the flats' outer edges lands on the floor in slivers a few millimetres
// wide, which a lens of its real size in a venue ten times as large leaves lit and the
// venue as drawn does not. They lie between two points of the lens's strip, found only
// where the strip is cut where the surface it meets changes.
Venue FlatsBeforeFloor() {
  Venue v{"flats before the floor", "flats before the floor", 0, {}, {}};
  v.meshes.push_back(bwvenue::Floor());
  for (const double side : {-1.0, 1.0})
    v.meshes.push_back(
        bwvenue::Box(side < 0 ? "Flat 1" : "Flat 2", {272.22, 318.98, 5}, {side * 137.55, 200, 1037.49}));
  v.machines.push_back(bwvenue::Centre({0, 200, 0}, 0, 0, 1034.99, 548.12));
  return v;
}

// A cube turned on a table, its centre at the lens's height, the picture just wider than
// the cube: past the cube's sides near its foot the picture lands on the table top met at
// a graze, a few cm behind the cube's last point across the silhouette, ten times as far
// ten times as large. Each `{side, turn in degrees, lens's z, width : throw}`.
std::vector<Venue> PropsOnTables() {
  std::vector<Venue> out;
  for (const auto& [side, turnDeg, lensZ, ratio] :
       {std::tuple<double, double, double, double>{27.9, 53.9, 19.5, 1.656}, {22.0, 35.0, 10.0, 1.78}, {36.0, 25.0, 0.0, 1.7}}) {
    Venue v{"a cube of " + Fixed(side, 0) + " cm turned " + Fixed(turnDeg, 0) + " degrees on a table", "tabletop", 0,
            {bwvenue::Box("Table", {200, 5, 120}, {0, 72.5, 100})}, {}};
    const double turn = turnDeg * M_PI / 180.0;
    Mesh cube = bwvenue::Box("Cube", {side, side, side}, {});
    for (V3& q : cube.points)
      q = V3{q.x * std::cos(turn) + q.z * std::sin(turn), q.y + 75 + side / 2, -q.x * std::sin(turn) + q.z * std::cos(turn) + 100};
    v.meshes.push_back(cube);
    v.meshes.push_back(bwvenue::Box("Backdrop", {300, 200, 2}, {0, 175, 182}));
    v.machines.push_back(bwvenue::Centre({0, 75 + side / 2, lensZ}, 0, 0, 100 - lensZ, (100 - lensZ) / ratio));
    out.push_back(v);
  }
  return out;
}

class VenueScaledEdge : public bwtest::HostProgramTest {
protected:
  VenueScaledEdge() : HostProgramTest("venue_scaled_edge", kDevDb) {}
  // The venue's plan as drawn and ten times as large agree within what the lens's own size
  // moves; `surface` has a lux line.
  void AgreesTenTimesAsLarge(const Venue& v, const std::string& surface) {
    SCOPED_TRACE(v.name);
    std::map<std::string, Lens> lenses;
    const std::optional<PlannedChange> p =
        PlanWithChange(v, Relation::Scaled, folder.path() / bwvenue::Folder(v.name), &lenses);
    ASSERT_TRUE(p);
    const Plan& was = p->was;
    ASSERT_EQ(was.status, 0) << was.console;
    ASSERT_TRUE(was.lux.count(surface)) << was.console;
    for (const auto& [name, line] : was.lux) std::cout << v.name << " | " << name << ": " << line << "\n";
    for (const std::string& d :
         Differences(v, was, p->changed, p->is, {}, LensRooms(v, p->drawn, lenses, p->changed.scale)))
      ADD_FAILURE() << "scaled by 10: " << d;
  }
};

// The table's lux, read to the picture's edge in both plans, agrees within what the lens's
// own size moves there.
TEST_F(VenueScaledEdge, ATableMetAtThePicturesEdgeKeepsItsLuxTenTimesAsLarge) {
  for (const Venue& v : EdgeTables()) AgreesTenTimesAsLarge(v, "Board");
}

// The wall's light agrees within what the lens's size moves on the column before it.
TEST_F(VenueScaledEdge, AWallBehindAColumnKeepsItsLightTenTimesAsLarge) {
  AgreesTenTimesAsLarge(ColumnBeforeWall(), "Front Wall");
}

// The floor's slivers past the flats' edges agree within the lens's strips.
TEST_F(VenueScaledEdge, AFloorLitPastTheFlatsEdgesKeepsItsLitAreaTenTimesAsLarge) {
  AgreesTenTimesAsLarge(FlatsBeforeFloor(), "Floor");
}

// Whether the picture passes from the cube onto the table it stands on does not hang on
// how many cm that jump is: the table is named with the cube at either size.
TEST_F(VenueScaledEdge, APropMeetsTheTableItStandsOnTenTimesAsLarge) {
  for (const Venue& v : PropsOnTables()) AgreesTenTimesAsLarge(v, "Cube");
}

// A machine pointing down at props on a floor meets their sides within a hair of half a
// degree from edge-on, where a meter's reading stops counting: that is judged as the
// lens's centre sees them, so the least lux of a prop is kept ten times as large (the
// lens's size against the picture tipped a side in: "0 to 22 lx" for "2206 lx"). Two
// seeded floors.
TEST_F(VenueScaledEdge, APropMetNearlyEdgeOnKeepsItsLeastLuxTenTimesAsLarge) {
  for (const auto& [seed, prop] : {std::pair<std::uint32_t, const char*>{31u, "Prop 2"}, {32u, "Prop 1"}}) {
    const std::vector<Venue> venues = SeededOf("floor with props", {seed});
    ASSERT_EQ(venues.size(), 1u);
    AgreesTenTimesAsLarge(venues.front(), prop);
  }
}

// Every pair on the list names a change and a venue the test plans.
TEST(VenueRelationsList, NamesOnlyPairsThatArePlanned) {
  std::set<std::string> venues, relations;
  for (int k = 0; k < bwvenue::kSeededKinds; ++k) venues.insert(bwvenue::Seeded(k, 1).name);
  for (const Relation r : kRelations) relations.insert(RelationName(r));
  for (const Known& k : kExpectedToDiffer) {
    EXPECT_TRUE(venues.count(k.venue)) << k.venue;
    EXPECT_TRUE(relations.count(k.relation)) << k.relation;
  }
}

// The comparison reads a sentence's figures as a designer does, on plans made up here.
TEST(VenueRelationsReading, FiguresAreReadByWhatTheyCount) {
  Venue v;
  v.machines.resize(1);
  v.machines[0].name = "M";
  Changed scaled{Relation::Scaled, v, {}, {}, "", 10.0};
  const auto differences = [&](const std::string& was, const std::string& is) {
    Plan a, b;
    a.status = b.status = 0;
    a.setups["M"] = was;
    b.setups["M"] = is;
    return Differences(v, a, scaled, b, {});
  };
  // A count before a range of distances is no distance.
  EXPECT_TRUE(differences("does not hold: 40 % on \"Wall\" 7.38 to 7.78 m, 60 % on 16 more objects 7.38 to 7.78 m",
                          "does not hold: 40 % on \"Wall\" 73.80 to 77.80 m, 60 % on 16 more objects 73.80 to 77.80 m")
                  .empty());
  // Under the centimetre a run-off is not said, across the picture or in the surface's plane; ten
  // times as large it is.
  for (const char* edge : {"0.06 m at its top edge", "0.06 m of the picture's height at its top edge"})
    EXPECT_TRUE(differences("does not hold: the image runs off \"Ball\" by 0.26 m at its left edge",
                            std::string("does not hold: the image runs off \"Ball\" by 2.60 m at its left edge, ") +
                                edge)
                    .empty())
        << edge;
  // One edge's run-off just past that centimetre and its slack on one side and just within
  // on the other agree.
  scaled.scale = 1.0;
  EXPECT_TRUE(differences("does not hold: the image runs off \"Cube\" by 0.04 m at its left edge",
                          "does not hold: the image runs off \"Cube\" by 0.03 m at its left edge")
                  .empty());
  scaled.scale = 10.0;
  // The words and shares such a run-off brings come with it, as does the sliver it sends onto
  // an enclosing room; without it they are said.
  const std::string rake = "does not hold: the picture lands on \"Rake\" 7.97 to 9.76 m from the lens, not at its "
                           "throw of 8.06 m",
                    rakeX10 = "does not hold: the picture lands on \"Rake\" 79.70 to 97.60 m from the lens, not at "
                              "its throw of 80.60 m";
  const std::string shares = "; over 99 % of the picture lands on it, under 1 % on no surface";
  EXPECT_TRUE(
      differences(rake, rakeX10 + "; the image runs off \"Rake\" by 0.07 m at its top edge, measured in the surface's "
                                  "plane" + shares)
          .empty());
  EXPECT_FALSE(differences(rake, rakeX10 + shares).empty());
  scaled.relation = Relation::Enclosed, scaled.scale = 1.0;
  EXPECT_TRUE(differences(rake, rake + "; over 99 % of the picture lands on \"Rake\", under 1 % on \"Enclosing "
                                       "Room\" 14.20 m")
                  .empty());
  EXPECT_FALSE(differences(rake, rake + "; 97 % of the picture lands on \"Rake\", 3 % on \"Enclosing Room\" 14.20 m")
                   .empty());
  // So do they off many objects, the smaller counted.
  const std::string domesAt = "does not hold: the picture lands on \"Dome 1\", \"Dome 2\" and 15 more objects 8.35 to "
                              "8.68 m from the lens, not at its throw of 9.54 m";
  EXPECT_TRUE(differences(domesAt, domesAt + "; the image runs off \"Dome 1\", \"Dome 2\" and 15 more objects by 0.01 m "
                                             "at its top edge, measured in the surface's plane; over 99 % of the picture "
                                             "lands on it, under 1 % on \"Enclosing Room\" 14.20 m")
                  .empty());
  // Of many surfaces the least lit are summed: one at the list's end may swap with the next.
  v.meshes.resize(1);
  v.meshes[0].name = "Dome 20";
  const auto luxDifferences = [&](const std::string& leastListed) {
    Plan a, b;
    a.status = b.status = 0;
    a.setups["M"] = b.setups["M"] = "holds";
    a.lux["Dome 20"] = "0.52 m2 lit of 4.00 m2 of faces, 980 lx average (510 lm received), 900 to 1010 lx";
    b.lux["Dome 3"] = leastListed + " m2 lit of 4.00 m2 of faces, 980 lx average (500 lm received), 900 to 1010 lx";
    b.lux["and 2 smaller surfaces"] = "0.90 m2 lit of 8.00 m2 of faces, 880 lm received together";
    return Differences(v, a, scaled, b, {});
  };
  EXPECT_TRUE(luxDifferences("0.51").empty());
  EXPECT_TRUE(luxDifferences("0.80").empty());
  EXPECT_FALSE(luxDifferences("0.40").empty());
  v.meshes.clear();
  scaled.relation = Relation::Scaled, scaled.scale = 10.0;
  EXPECT_FALSE(differences("does not hold: the image runs off \"Ball\" by 0.26 m at its left edge",
                           "does not hold: the image runs off \"Ball\" by 2.60 m at its left edge, 0.40 m of the "
                           "picture's height at its top edge")
                   .empty());
  // A run-off off many objects, the smaller counted, is read edge by edge as off a few: its
  // mirror image runs off by the same at the other edge.
  std::array<int, 4> swapped{};
  swapped[bwref::kLeft] = bwref::kRight, swapped[bwref::kRight] = bwref::kLeft;
  swapped[bwref::kTop] = bwref::kTop, swapped[bwref::kBottom] = bwref::kBottom;
  const auto mirrored = [&](const std::string& was, const std::string& is) {
    Plan a, b;
    a.status = b.status = 0;
    a.setups["M"] = was;
    b.setups["M"] = is;
    return Differences(v, a, Changed{Relation::Mirrored, v, {}, {}, "", 1.0}, b, {{"M", swapped}});
  };
  const std::string many = "does not hold: the image runs off \"Dome 1\", \"Dome 2\" and 11 more objects by ";
  EXPECT_TRUE(mirrored(many + "0.68 m at its left edge, 1.20 m at its right edge",
                       many + "1.20 m at its left edge, 0.68 m at its right edge")
                  .empty());
  EXPECT_FALSE(mirrored(many + "0.68 m at its left edge, 1.20 m at its right edge",
                        many + "0.68 m at its left edge, 1.20 m at its right edge")
                   .empty());
  // A split face's part is its face, wherever the list names it; a face left out is not.
  scaled.relation = Relation::Split, scaled.scale = 1.0;
  scaled.names = {{std::string("Dome 2") + kPartSuffix, "Dome 2"}};
  const std::string domes = "does not hold: the picture lands on \"Dome 1\", \"Dome 2\" and \"Dome 3\" 8.35 to 8.68 m";
  for (const char* split : {"\"Dome 1\", \"Dome 2\", \"Dome 2 part\" and \"Dome 3\" 8.35 to 8.68 m",
                            "\"Dome 1\", \"Dome 2\", \"Dome 3\" and \"Dome 2 part\" 8.35 to 8.68 m"})
    EXPECT_TRUE(differences(domes, std::string("does not hold: the picture lands on ") + split).empty()) << split;
  EXPECT_FALSE(differences(domes, "does not hold: the picture lands on \"Dome 1\" and \"Dome 2 part\" 8.35 to 8.68 m")
                   .empty());
}

}  // namespace
