// Sets the lens-shift clamps side by side with the earlier ones (earlier_reach)
// over many seeded cases, and checks every answer that changed.
//
// The outlined search takes the nearest candidate at which the picture fits.
// The earlier search left candidates at exactly the same distance in the order
// its queue happened to give them; this one takes the smaller x, then the
// smaller y. So an answer may change only where two different candidates that
// fit lie at exactly the same computed distance. For each search whose answer
// changed, every candidate is built and sorted as in the plain description,
// and the tool checks that the nearest ones that fit share one distance, that
// there are at least two of them, that the earlier answer came from one of
// them and the new answer from the one of smallest x, then y. An answer of
// the clamps that changed must come with such a change of their outlined
// search, and must hold the picture.
//
//   clamp_compare [cases] [threads]      (100000 and 3 unless given)
//
// Prints the counts; exits 1 when any check fails.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LensShiftReach.h"
#include "earlier_reach.h"

using kestrune::ReachPoint;
using kestrune::ReachPolygon;

namespace {

struct Case {
  ReachPolygon poly;
  ReachPolygon probes;
  double hw = 0.0, hh = 0.0, margin = 0.0, wx = 0.0, wy = 0.0;
};

ReachPolygon Ring(std::mt19937_64& rng, int n, double r0, double r1) {
  std::uniform_real_distribution<double> radius(r0, r1);
  ReachPolygon poly;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    const double r = radius(rng);
    poly.emplace_back(r * std::cos(a), 0.8 * r * std::sin(a));
  }
  return poly;
}

// Star-shaped reaches (most not convex), convex ones, ruled ones with sides
// along the axes, and the 32-point star of the benchmark with a rig's
// probes; wanted shifts inside and well beyond.
Case MakeCase(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto uniform = [&](double a, double b) { return a + (b - a) * unit(rng); };
  static const ReachPolygon ruled[] = {
      {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}},
      {{0, 0}, {6, 0}, {6, 4}, {5, 4}, {5, 1}, {1, 1}, {1, 4}, {0, 4}},
      {{0, 0}, {4, 0}, {4, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 3}, {1, 3}, {1, 4}, {0, 4}},
      {{-1, -0.4}, {-0.4, -1}, {0.4, -1}, {1, -0.4}, {1, 0.4}, {0.4, 1}, {-0.4, 1}, {-1, 0.4}},
  };
  Case c;
  const int kind = static_cast<int>(seed % 10);
  double scale = 1.0;
  if (kind == 9) {
    c.poly = ruled[(seed / 10) % 4];
    for (auto& [x, y] : c.poly) {
      x -= 2.0;
      y -= 2.0;
    }
    scale = 3.0;
  } else if (kind == 8) {
    c.poly = Ring(rng, 8 + static_cast<int>(seed % 9), 1.0, 1.0);
  } else if (kind == 7) {
    for (int i = 0; i < 32; ++i) {
      const double a = 2.0 * std::numbers::pi * i / 32.0;
      const double r = i % 2 == 0 ? 1.25 : 1.0;
      c.poly.emplace_back(r * std::cos(a), 0.8 * r * std::sin(a));
    }
  } else {
    c.poly = Ring(rng, 8 + static_cast<int>(seed % 33), 0.7, 1.3);
  }
  const int probes = kind == 7 ? 1 : static_cast<int>((seed / 3) % 3);
  if (probes == 1) {
    const double px = uniform(0.0, 0.08), py = uniform(0.0, 0.06);
    c.probes = {{-px, py}, {px, py}, {-px, -py}, {px, -py}};
  } else if (probes == 2) {
    for (int k = 0; k < 3; ++k) {
      const double px = uniform(-0.05, 0.05);
      const double py = uniform(-0.05, 0.05);
      c.probes.emplace_back(px, py);
    }
  }
  c.hw = uniform(0.1, 0.5) * scale;
  c.hh = c.hw * uniform(0.4, 0.8);
  c.margin = seed % 4 == 0 ? 0.01 : 0.0;
  c.wx = uniform(-1.6, 1.6) * scale;
  c.wy = uniform(-1.4, 1.4) * scale;
  return c;
}

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

struct Cand {
  double d2, x, y;
};

// Every candidate of the outlined search, as the plain description builds
// them, with the inclusive fit test; the fitting ones nearest first.
std::vector<Cand> FittingNearest(const Case& c, double wx, double wy) {
  const double hw = c.hw - c.margin, hh = c.hh - c.margin;
  struct Seg {
    double x1, y1, x2, y2;
  };
  std::vector<Seg> segs;
  ReachPolygon q = {{0, 0}};
  q.insert(q.end(), c.probes.begin(), c.probes.end());
  const std::size_t n = c.poly.size();
  for (const auto& [px, py] : q)
    for (std::size_t i = 0; i < n; ++i) {
      const auto [vx0, vy0] = c.poly[i];
      const auto [wx0, wy0] = c.poly[(i + 1) % n];
      const double kx[4] = {px - hw, px + hw, px + hw, px - hw};
      const double ky[4] = {py - hh, py - hh, py + hh, py + hh};
      for (int k = 0; k < 4; ++k) segs.push_back({vx0 - kx[k], vy0 - ky[k], wx0 - kx[k], wy0 - ky[k]});
      const double vx = vx0 - px, vy = vy0 - py;
      segs.push_back({vx + hw, vy - hh, vx + hw, vy + hh});
      segs.push_back({vx - hw, vy - hh, vx - hw, vy + hh});
      segs.push_back({vx - hw, vy + hh, vx + hw, vy + hh});
      segs.push_back({vx - hw, vy - hh, vx + hw, vy - hh});
    }
  std::vector<Cand> cands;
  const auto add = [&](double x, double y) {
    cands.push_back({(x - wx) * (x - wx) + (y - wy) * (y - wy), x, y});
  };
  for (std::size_t g = 0; g < segs.size(); ++g) {
    const Seg& a = segs[g];
    const double sx = a.x2 - a.x1, sy = a.y2 - a.y1, l2 = sx * sx + sy * sy;
    const double t =
        l2 <= 1e-24 ? 0.0 : std::clamp(((wx - a.x1) * sx + (wy - a.y1) * sy) / l2, 0.0, 1.0);
    add(a.x1 + t * sx, a.y1 + t * sy);
    for (std::size_t h = g + 1; h < segs.size(); ++h) {
      const Seg& b = segs[h];
      const double dx = b.x2 - b.x1, dy = b.y2 - b.y1, cr = sx * dy - sy * dx;
      if (std::abs(cr) < 1e-18) continue;
      const double ex = b.x1 - a.x1, ey = b.y1 - a.y1;
      const double tt = (ex * dy - ey * dx) / cr, u = (ex * sy - ey * sx) / cr;
      if (tt >= -1e-12 && tt <= 1.000000000001 && u >= -1e-12 && u <= 1.000000000001)
        add(a.x1 + tt * sx, a.y1 + tt * sy);
    }
  }
  std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.d2 < b.d2; });
  std::vector<Cand> fitting;
  for (const Cand& k : cands) {
    if (!fitting.empty() && k.d2 > fitting.front().d2) break;
    if (kestrune::detail::RectFits(k.x, k.y, c.hw, c.hh, c.poly, c.margin, c.probes, true))
      fitting.push_back(k);
  }
  return fitting;
}

// Whether the output (x, y) of an outlined search is the candidate (cx, cy)
// as that search finishes it: itself, or nudged 1e-8 along a direction.
bool FinishedFrom(const Case& c, double cx, double cy, double x, double y) {
  static constexpr double kDir[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                        {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (const auto& d : kDir) {
    const double nx = cx + 1e-8 * d[0], ny = cy + 1e-8 * d[1];
    if (kestrune::detail::RectFits(nx, ny, c.hw, c.hh, c.poly, c.margin, c.probes, false))
      return Same(nx, x) && Same(ny, y);
  }
  return Same(cx, x) && Same(cy, y);
}

struct Tally {
  long cases = 0, searches = 0, clamps = 0;
  long searchesChanged = 0, clampsChanged = 0;
  long failures = 0;
  std::vector<std::string> notes;
};

// One outlined search at (wx, wy): false when it changed. A change is
// checked against the full list of candidates.
bool CompareSearch(const Case& c, double wx, double wy, Tally& t) {
  double x = 0, y = 0, ox = 0, oy = 0;
  const bool ok = kestrune::detail::NearestOnOutlinedReach(wx, wy, c.hw, c.hh, c.poly, c.margin,
                                                           c.probes, x, y);
  const bool old = kestrune::earlier::detail::NearestOnOutlinedReach(
      wx, wy, c.hw, c.hh, c.poly, c.margin, c.probes, ox, oy);
  ++t.searches;
  if (ok == old && (!ok || (Same(x, ox) && Same(y, oy)))) return true;
  ++t.searchesChanged;
  const auto fail = [&](const char* why) {
    ++t.failures;
    char text[256];
    std::snprintf(text, sizeof text, "%s: want %.17g %.17g, new %.17g %.17g, earlier %.17g %.17g",
                  why, wx, wy, x, y, ox, oy);
    t.notes.emplace_back(text);
    return false;
  };
  if (ok != old) return fail("one search found a shift, the other none");
  const std::vector<Cand> nearest = FittingNearest(c, wx, wy);
  if (nearest.size() < 2) return fail("no tie among the nearest candidates that fit");
  const Cand* first = &nearest.front();
  for (const Cand& k : nearest)
    if (k.x < first->x || (k.x == first->x && k.y < first->y)) first = &k;
  if (!FinishedFrom(c, first->x, first->y, x, y))
    return fail("the new answer is not the tied candidate of smallest x, then y");
  const bool earlierTied = std::any_of(nearest.begin(), nearest.end(), [&](const Cand& k) {
    return FinishedFrom(c, k.x, k.y, ox, oy);
  });
  if (!earlierTied) return fail("the earlier answer is not one of the tied candidates");
  if (Same(first->x, ox) && Same(first->y, oy)) return fail("changed although the same candidate");
  return false;
}

void CompareClamps(const Case& c, bool searchSame, Tally& t) {
  const ReachPolygon* probes = &c.probes;
  const auto check = [&](const char* what, bool ok, double x, double y, bool old, double ox,
                         double oy) {
    ++t.clamps;
    if (ok == old && (!ok || (Same(x, ox) && Same(y, oy)))) return;
    ++t.clampsChanged;
    const bool holds =
        ok && kestrune::detail::RectFits(x, y, c.hw, c.hh, c.poly, c.margin, c.probes, true);
    if (ok == old && holds && !searchSame) return;
    ++t.failures;
    char text[256];
    std::snprintf(text, sizeof text, "%s changed without a tie: want %.17g %.17g, new %.17g %.17g",
                  what, c.wx, c.wy, x, y);
    t.notes.emplace_back(text);
  };
  double x = 0, y = 0, ox = 0, oy = 0;
  bool ok = kestrune::NearestHoldableShift(c.wx, c.wy, c.hw, c.hh, c.poly, c.margin, probes, x, y);
  bool old = kestrune::earlier::NearestHoldableShift(c.wx, c.wy, c.hw, c.hh, c.poly, c.margin,
                                                     probes, ox, oy);
  check("nearest holdable shift", ok, x, y, old, ox, oy);
  for (const bool horizontal : {true, false}) {
    const double wanted = horizontal ? c.wx : c.wy, fixed = horizontal ? c.wy : c.wx;
    x = y = ox = oy = 0;
    ok = kestrune::ClampShiftAxisToReach(horizontal, wanted, fixed, c.hw, c.hh, c.poly, c.margin,
                                         probes, x, y);
    old = kestrune::earlier::ClampShiftAxisToReach(horizontal, wanted, fixed, c.hw, c.hh, c.poly,
                                                   c.margin, probes, ox, oy);
    check(horizontal ? "clamp along x" : "clamp along y", ok, x, y, old, ox, oy);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::atomic<long> next{0};
  std::mutex mutex;
  Tally total;
  const auto work = [&] {
    Tally t;
    for (long i; (i = next++) < count;) {
      const Case c = MakeCase(static_cast<std::uint64_t>(i));
      ++t.cases;
      // All three clamps search from (wx, wy) when they search at all.
      CompareClamps(c, CompareSearch(c, c.wx, c.wy, t), t);
    }
    std::lock_guard lock(mutex);
    total.cases += t.cases;
    total.searches += t.searches;
    total.clamps += t.clamps;
    total.searchesChanged += t.searchesChanged;
    total.clampsChanged += t.clampsChanged;
    total.failures += t.failures;
    total.notes.insert(total.notes.end(), t.notes.begin(), t.notes.end());
  };
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) pool.emplace_back(work);
  for (std::thread& p : pool) p.join();
  for (std::size_t k = 0; k < total.notes.size() && k < 20; ++k)
    std::printf("%s\n", total.notes[k].c_str());
  std::printf("cases %ld\noutlined searches %ld, changed %ld (each a tie, checked)\n"
              "clamps %ld, changed %ld\nfailures %ld\n",
              total.cases, total.searches, total.searchesChanged, total.clamps,
              total.clampsChanged, total.failures);
  return total.failures == 0 ? 0 : 1;
}
