// Figures of the geometry core: lux contributions per second on one core, and
// the time of one lens-shift clamp on a non-convex reach.
//
// Lux contributions per second, pinned to one core (taskset), three runs or
// more, on a shared 8-core Xeon (no -march); the spread is the machine's load:
//                         first        kept frames   lanes
//   MeasureIlluminance    57-64 M/s    80-91 M/s     99-102 M/s
//   IlluminanceAtPoint    85-92 M/s    95-109 M/s    (unchanged)
// Kept frames: each thread keeps the inverse and lens of the frames it has
// seen, found again by one 128-byte compare, and the shift quotients with the
// numbers they came from; a reading gathers its rows on the stack, sorts
// them by insertion and allocates once.
// Lanes (load average 29-32, pinned, against 82-85 M/s for the kept frames in
// the same minutes): a reading keeps the first 32 sources of the list as one
// array per number, found again by one 201-byte compare of each source's
// frame, numbers and flag, and tests them two at a time without a branch.
// Stamps (load average 10-25, pinned, against 101-110 M/s for the lanes in the
// same minutes): the scene's sources come as a list that takes a new stamp
// with every change and gives no way to change a source in place, so a
// reading of the same list compares one number instead of every source:
// 155-169 M/s (the plain vector, still compared source by source, 97-108 M/s).
// Where the processor has AVX2 the lanes go four at a time, each lane taking
// the same steps (no fused multiply-add), so every figure is the same bit for
// bit. Per point, each source's whole 201-byte key is kept with everything
// the beam test needs and compared 32 bytes at a time, and the thread's
// cache address is found once per call: 112-116 M/s against 102-108 M/s.
// Callgrind, one reading of 8 sources: 1144 instructions before, 525
// stamped with four lanes at a time; one source per point: 185 before, 127
// after, of which about 30 are the call and finding the thread's cache and
// 30 the key compare: a source that may have changed in place must still be
// read whole on every call.
// Prepared beams (load average 6-9, pinned, three runs): the luma map holds
// its sources still for a whole pass, so it makes each one's beam once (the
// inverse and the numbers the test needs) and tests every point against that,
// with no cache to find and no key to compare; the plain call runs the same
// steps on what its cache kept, so both give the same figures bit for bit.
// Per point, as the luma map runs it, 210-215 M/s against 107 M/s for the
// plain sources in the same minutes (225 M/s against 120 M/s on a core left
// idle, 142-153 M/s against 78-86 M/s while another program shared the pinned
// one). Callgrind, one source per point with the loop around it: 142
// instructions for a plain source, 85 for a prepared beam, of which about 15
// are the loop and the call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "Illuminance.h"
#include "illuminance_wall.h"
#include "LensShiftReach.h"

using namespace kestrune;

namespace {

std::vector<ProjectorLightSource> Projectors() { return illuminance_wall::Projectors(); }
std::vector<Vector3D> WallPoints() { return illuminance_wall::Points(); }

// One lux-meter reading per point of a list of sources.
template <typename List>
void MeasureEveryPoint(benchmark::State& state, const List& sources) {
  const std::vector<Vector3D> points = WallPoints();
  double total = 0.0;
  for (auto _ : state) {
    for (const Vector3D& p : points) total += MeasureIlluminance(sources, p).totalLux;
    benchmark::DoNotOptimize(total);
  }
  const double contributions = static_cast<double>(points.size() * sources.size());
  state.counters["contributions_per_s"] =
      benchmark::Counter(contributions, benchmark::Counter::kIsIterationInvariantRate);
}

// As the light measurement takes it: the scene's sources, stamped.
void BM_MeasureIlluminance_1MPoints_8Projectors(benchmark::State& state) {
  MeasureEveryPoint(state, LightSourceList(Projectors()));
}
BENCHMARK(BM_MeasureIlluminance_1MPoints_8Projectors)->Unit(benchmark::kMillisecond);

// A plain vector of sources, looked at source by source on every reading.
void BM_MeasureIlluminance_1MPoints_8Projectors_Unstamped(benchmark::State& state) {
  MeasureEveryPoint(state, Projectors());
}
BENCHMARK(BM_MeasureIlluminance_1MPoints_8Projectors_Unstamped)->Unit(benchmark::kMillisecond);

// The per-source test alone, as the luma map runs it sample by sample: its
// sources made ready once for the pass, then every point tested against each.
void BM_IlluminanceAtPoint_1MPoints_8Projectors(benchmark::State& state) {
  const std::vector<ProjectorLightSource> sources = Projectors();
  const std::vector<Vector3D> points = WallPoints();
  double total = 0.0;
  for (auto _ : state) {
    const std::vector<PreparedBeam> beams(sources.begin(), sources.end());
    for (const Vector3D& p : points)
      for (const PreparedBeam& b : beams) {
        double lux = 0.0, distance = 0.0;
        IlluminanceAtPoint(b, p, lux, distance);
        total += lux;
      }
    benchmark::DoNotOptimize(total);
  }
  const double contributions = static_cast<double>(points.size() * sources.size());
  state.counters["contributions_per_s"] =
      benchmark::Counter(contributions, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IlluminanceAtPoint_1MPoints_8Projectors)->Unit(benchmark::kMillisecond);

// The same test on the plain sources, each of which may have changed in place
// since the last call and so is read whole every time.
void BM_IlluminanceAtPoint_1MPoints_8Projectors_PlainSources(benchmark::State& state) {
  const std::vector<ProjectorLightSource> sources = Projectors();
  const std::vector<Vector3D> points = WallPoints();
  double total = 0.0;
  for (auto _ : state) {
    for (const Vector3D& p : points)
      for (const ProjectorLightSource& s : sources) {
        double lux = 0.0, distance = 0.0;
        IlluminanceAtPoint(s, p, lux, distance);
        total += lux;
      }
    benchmark::DoNotOptimize(total);
  }
  const double contributions = static_cast<double>(points.size() * sources.size());
  state.counters["contributions_per_s"] =
      benchmark::Counter(contributions, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IlluminanceAtPoint_1MPoints_8Projectors_PlainSources)->Unit(benchmark::kMillisecond);

// A 32-point star-shaped reach (not convex) in picture widths, a 16:9
// picture, and the four corner probes of a 2 by 2 rig.
//
// The clamps, pinned to one core, median of 3, load average about 5, with
// the search before and after it broke ties of distance by x, then y, and
// looked only where the cells leave room for the picture (callgrind, per
// call over the 16 wanted shifts, each a new search):
//                       before              after
//   nearest             354 us, 2.07 M      175 us, 1.31 M instructions
//   along an axis       440 us, 3.98 M      218 us, 2.37 M
//   drag                 55 us, 0.67 M       46 us, 0.58 M
// Along an axis, two fifths of what is left is the walk's bisection, each
// step a full fit test near the reach's edge.
ReachPolygon StarReach() {
  ReachPolygon poly;
  for (int i = 0; i < 32; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 32.0;
    const double r = i % 2 == 0 ? 1.25 : 1.0;
    poly.emplace_back(r * std::cos(a), 0.8 * r * std::sin(a));
  }
  return poly;
}

const ReachPolygon kRigProbes = {{-0.05, 0.04}, {0.05, 0.04}, {-0.05, -0.04}, {0.05, -0.04}};

// Wanted shifts around and beyond the reach, none of which fits: typed values
// far out, the heaviest case of the outlined search.
std::vector<ReachPoint> WantedShifts() {
  std::vector<ReachPoint> wanted;
  for (int i = 0; i < 16; ++i) {
    const double a = 2.0 * std::numbers::pi * (i + 0.3) / 16.0;
    wanted.emplace_back(1.3 * std::cos(a), 1.0 * std::sin(a));
  }
  return wanted;
}

// One clamp of both axes per iteration, the wanted shifts taken in turn.
void NearestHoldableShifts(benchmark::State& state, const ReachPolygon& reach,
                           const std::vector<ReachPoint>& wanted) {
  std::size_t k = 0;
  for (auto _ : state) {
    const ReachPoint& w = wanted[k++ % wanted.size()];
    double x = 0.0, y = 0.0;
    const bool ok =
        NearestHoldableShift(w.first, w.second, 0.5, 0.28125, reach, 0.0, &kRigProbes, x, y);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(x);
  }
}

void BM_NearestHoldableShift_NonConvex32_4Probes(benchmark::State& state) {
  NearestHoldableShifts(state, StarReach(), WantedShifts());
}
BENCHMARK(BM_NearestHoldableShift_NonConvex32_4Probes)->Unit(benchmark::kMicrosecond);

// A drag: each wanted shift lies a little past the edge of what the rig can
// hold, as the handle moves on beyond it.
void BM_NearestHoldableShift_NonConvex32_4Probes_Drag(benchmark::State& state) {
  const ReachPolygon reach = StarReach();
  std::vector<ReachPoint> wanted;
  for (const ReachPoint& far : WantedShifts()) {
    double x = 0.0, y = 0.0;
    NearestHoldableShift(far.first, far.second, 0.5, 0.28125, reach, 0.0, &kRigProbes, x, y);
    const double length = std::hypot(far.first - x, far.second - y);
    wanted.emplace_back(x + 0.03 * (far.first - x) / length, y + 0.03 * (far.second - y) / length);
  }
  NearestHoldableShifts(state, reach, wanted);
}
BENCHMARK(BM_NearestHoldableShift_NonConvex32_4Probes_Drag)->Unit(benchmark::kMicrosecond);

void BM_ClampShiftAxisToReach_NonConvex32_4Probes(benchmark::State& state) {
  const ReachPolygon reach = StarReach();
  const std::vector<ReachPoint> wanted = WantedShifts();
  std::size_t k = 0;
  for (auto _ : state) {
    const ReachPoint& w = wanted[k++ % wanted.size()];
    double x = 0.0, y = 0.0;
    const bool ok = ClampShiftAxisToReach(k % 2 == 0, w.first, 0.0, 0.5, 0.28125, reach, 0.0,
                                          &kRigProbes, x, y);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_ClampShiftAxisToReach_NonConvex32_4Probes)->Unit(benchmark::kMicrosecond);

}  // namespace
