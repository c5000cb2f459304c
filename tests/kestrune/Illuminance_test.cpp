#include "Illuminance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

using namespace kestrune;

namespace {

// A projector at the origin looking down -Z, 1 m wide at 2 m, no shift.
ProjectorLightSource Source(double lumens = 5000.0, double aspect = 9.0 / 16.0) {
  ProjectorLightSource s;
  s.name = "P";
  s.imageWidth = 1.0;
  s.aspect = aspect;
  s.throwDistance = 2.0;
  s.lumens = lumens;
  return s;
}

struct Lit {
  bool lit;
  double lux, distance;
};

Lit At(const ProjectorLightSource& s, const Vector3D& p) {
  Lit r{false, -1, -1};
  r.lit = IlluminanceAtPoint(s, p, r.lux, r.distance);
  return r;
}

}  // namespace

TEST(Illuminance, WorkedFigures) {
  const ProjectorLightSource s = Source();
  const Lit centre = At(s, {0, 0, -2});
  EXPECT_TRUE(centre.lit);
  EXPECT_NEAR(centre.lux, 8888.888888888889, 1e-9);
  EXPECT_DOUBLE_EQ(centre.distance, 2.0);

  // Twice as far: four times the area.
  EXPECT_NEAR(At(s, {0, 0, -4}).lux, 8888.888888888889 / 4, 1e-9);

  const Lit outside = At(s, {0.6, 0, -2});
  EXPECT_FALSE(outside.lit);
  EXPECT_EQ(outside.lux, 0.0);
  EXPECT_EQ(outside.distance, 0.0);
}

TEST(Illuminance, WhichPointsAreLit) {
  ProjectorLightSource s = Source(5000, 1.0);
  struct Case {
    const char* what;
    Vector3D point;
    bool lit;
  };
  const Case cases[] = {
      {"on the lens plane", {0, 0, 0}, false},
      {"behind the lens", {0, 0, 1}, false},
      {"1e-6 in front", {0, 0, -1e-6}, false},
      {"2e-6 in front", {0, 0, -2e-6}, true},
      {"on the right edge", {0.5, 0, -2}, true},
      {"on the top edge", {0, 0.5, -2}, true},
      {"just outside", {0.5000001, 0, -2}, false},
      {"corner", {-0.5, -0.5, -2}, true},
      {"not a number", {std::nan(""), 0, -2}, false},
      {"depth not a number", {0, 0, std::nan("")}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(At(s, c.point).lit, c.lit) << c.what;
  s.imageWidth = std::nan("");
  EXPECT_FALSE(At(s, {0, 0, -2}).lit);
}

TEST(Illuminance, LensShiftMovesTheImage) {
  ProjectorLightSource s = Source(5000, 0.5);
  s.shiftThrow = 2.0;
  s.shiftX = 0.5;  // half a width toward local -X at the throw
  EXPECT_TRUE(At(s, {-0.99, 0, -2}).lit);
  EXPECT_FALSE(At(s, {0.01, 0, -2}).lit);
  EXPECT_TRUE(At(s, {-0.49, 0, -1}).lit);  // the offset grows with depth
  EXPECT_FALSE(At(s, {-0.51 - 0.25, 0, -1}).lit);

  s.shiftDivisor = 2.0;  // now a quarter width
  EXPECT_TRUE(At(s, {0.24, 0, -2}).lit);
  EXPECT_FALSE(At(s, {0.26, 0, -2}).lit);

  for (const double noShift : {0.0, 1e-6}) {
    s.shiftThrow = noShift;
    EXPECT_TRUE(At(s, {0.49, 0, -2}).lit) << noShift;
  }

  // Vertical shift in widths unless the flag asks for heights.
  ProjectorLightSource v = Source(5000, 0.5);
  v.shiftThrow = 2.0;
  v.shiftY = 0.5;
  EXPECT_TRUE(At(v, {0, 0.74, -2}).lit);  // centre at +0.5, half height 0.25
  EXPECT_FALSE(At(v, {0, 0.24, -2}).lit);
  v.verticalShiftOfHeight = true;
  EXPECT_TRUE(At(v, {0, 0.49, -2}).lit);  // centre at +0.25
  EXPECT_FALSE(At(v, {0, 0.51, -2}).lit);
}

TEST(Illuminance, ApertureGrowsTheBeamFromTheLens) {
  ProjectorLightSource s = Source(1000, 1.0);
  s.apertureSize = 0.2;
  // Halfway to the throw the square is 0.6 wide.
  EXPECT_NEAR(At(s, {0, 0, -1}).lux, 1000 / 0.36, 1e-9);
  EXPECT_TRUE(At(s, {0.3, 0, -1}).lit);
  EXPECT_FALSE(At(s, {0.31, 0, -1}).lit);

  // Larger than the image, the beam narrows and vanishes at depth 3.
  s.apertureSize = 3.0;
  EXPECT_TRUE(At(s, {0, 0, -1}).lit);
  EXPECT_NEAR(At(s, {0, 0, -1}).lux, 1000 / 4.0, 1e-9);
  EXPECT_FALSE(At(s, {0, 0, -4}).lit);
  s.apertureSize = -1.0;  // counts as none
  EXPECT_NEAR(At(s, {0, 0, -1}).lux, 1000 / 0.25, 1e-9);
}

// The lux on a face through a point of the beam: the lux square to the axis times the
// cosine of the ray to the face's normal over the cosine of the ray to the axis. Source():
// 1 m wide at 2 m, square, 1000 lm, so 1000 lx square to the axis at depth 2.
TEST(Illuminance, LightOnAFaceFollowsTheAngleItMeetsIt) {
  const double c60 = 0.5, s60 = std::sqrt(3.0) / 2.0;
  const auto unit = [](double x, double y, double z) {
    const double l = std::sqrt(x * x + y * y + z * z);
    return Vector3D(x / l, y / l, z / l);
  };
  ProjectorLightSource plain = Source(1000, 1.0);
  ProjectorLightSource shifted = plain;
  shifted.shiftThrow = 2.0;
  shifted.shiftX = 0.5;  // the image's centre at x = -0.5 at depth 2: its ray runs (-0.25, 0, -1)
  ProjectorLightSource aperture = plain;
  aperture.apertureSize = 0.2;  // 0.6 wide at depth 1: its edge's ray runs (0.2, 0, -1), not from the lens
  ProjectorLightSource turned = plain;  // the lens at (1, 2, 3) looking down -Y
  turned.transform = Matrix4x4(Vector3D(1, 2, 3), Vector3D(1, 0, 0), Vector3D(0, 0, -1), Vector3D(0, 1, 0));
  struct Case {
    const char* what;
    const ProjectorLightSource& source;
    Vector3D point, normal;
    bool lit;
    double lux;
  } cases[] = {
      {"square to the axis", plain, {0, 0, -2}, {0, 0, 1}, true, 1000},
      {"any length of normal", plain, {0, 0, -2}, {0, 0, 5}, true, 1000},
      {"turned 60 degrees", plain, {0, 0, -2}, {s60, 0, c60}, true, 500},
      {"turned away", plain, {0, 0, -2}, {0, 0, -1}, true, 0},
      {"edge on", plain, {0, 0, -2}, {1, 0, 0}, true, 0},
      {"off the axis, square to it", plain, {0.4, 0, -2}, {0, 0, 1}, true, 1000},
      {"off the axis, square to the ray", plain, {0.4, 0, -2}, unit(-0.2, 0, 1), true, 1000 * std::sqrt(1.04)},
      {"outside the beam", plain, {0.6, 0, -2}, {0, 0, 1}, false, 0},
      {"shifted, square to the ray", shifted, {-0.5, 0, -2}, unit(0.25, 0, 1), true, 1000 * std::sqrt(1.0625)},
      {"aperture, square to the ray", aperture, {0.3, 0, -1}, unit(-0.2, 0, 1), true, 1000 / 0.36 * std::sqrt(1.04)},
      {"aperture, edge on to the ray", aperture, {0.3, 0, -1}, unit(1, 0, 0.2), true, 0},
      {"turned frame, facing the lens", turned, {1, 0, 3}, {0, 1, 0}, true, 1000},
      {"turned frame, facing away", turned, {1, 0, 3}, {0, -1, 0}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PreparedBeam beam(c.source);
    double lux = -1, distance = -1, squareLux = -1, squareDistance = -1;
    EXPECT_EQ(IlluminanceOnFace(beam, c.point, c.normal, lux, distance), c.lit);
    EXPECT_NEAR(lux, c.lux, 1e-9 * (1 + c.lux));
    IlluminanceAtPoint(beam, c.point, squareLux, squareDistance);
    EXPECT_EQ(distance, squareDistance);
  }
}

TEST(Illuminance, RotatedFrameAndDistance) {
  // Lens at (1, 2, 3) pointing down the world's -Y axis.
  ProjectorLightSource s = Source(1000, 1.0);
  s.transform =
      Matrix4x4(Vector3D(1, 2, 3), Vector3D(1, 0, 0), Vector3D(0, 0, -1), Vector3D(0, 1, 0));
  const Lit lit = At(s, {1.2, -1, 3});
  EXPECT_TRUE(lit.lit);
  EXPECT_NEAR(lit.distance, std::sqrt(0.04 + 9.0), 1e-12);
  EXPECT_NEAR(lit.lux, 1000 / 2.25, 1e-9);
  EXPECT_FALSE(At(s, {1, 5, 3}).lit);
}

TEST(Illuminance, DegenerateAndSingularSourcesLightNothing) {
  ProjectorLightSource singular = Source();
  singular.transform = Matrix4x4::Scale(1, 1, 0);
  struct Case {
    const char* what;
    ProjectorLightSource s;
  };
  ProjectorLightSource noWidth = Source(), noAspect = Source(), noThrow = Source();
  noWidth.imageWidth = 0;
  noAspect.aspect = -1;
  noThrow.throwDistance = 0;
  noThrow.transform = Matrix4x4::Scale(0, 0, 0);
  const Case cases[] = {
      {"width", noWidth}, {"aspect", noAspect}, {"throw", noThrow}, {"singular", singular}};
  for (const Case& c : cases) {
    Lit r{true, -1, -1};
    EXPECT_NO_THROW(r.lit = IlluminanceAtPoint(c.s, {0, 0, -2}, r.lux, r.distance)) << c.what;
    EXPECT_FALSE(r.lit) << c.what;
    EXPECT_EQ(r.lux, 0.0) << c.what;
    EXPECT_EQ(r.distance, 0.0) << c.what;
  }

  // A singular frame drops its own row, not the measurement.
  const std::vector<ProjectorLightSource> sources = {singular, Source()};
  LuxMeasurement m;
  EXPECT_NO_THROW(m = MeasureIlluminance(sources, {0, 0, -2}));
  ASSERT_EQ(m.contributions.size(), 1u);
  EXPECT_EQ(m.contributions[0].index, 1u);
}

TEST(Illuminance, MeasurementSumsAndSorts) {
  EXPECT_EQ(MeasureIlluminance({}, {0, 0, -2}).totalLux, 0.0);
  EXPECT_TRUE(MeasureIlluminance({}, {0, 0, -2}).contributions.empty());

  std::vector<ProjectorLightSource> sources = {Source(1000, 1.0), Source(3000, 1.0), Source(0, 1.0),
                                               Source(1000, 1.0), Source(2000, 1.0)};
  for (std::size_t i = 0; i < sources.size(); ++i) sources[i].name = "P" + std::to_string(i);
  sources[4].transform = Matrix4x4::Translation(10, 0, 0);  // misses the point

  const LuxMeasurement m = MeasureIlluminance(sources, {0, 0, -2});
  EXPECT_NEAR(m.totalLux, 5000.0, 1e-9);
  ASSERT_EQ(m.contributions.size(), 4u);
  const std::uint64_t order[] = {1, 0, 3, 2};  // equal lux keep list order
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.contributions[i].index, order[i]);
    EXPECT_EQ(m.contributions[i].name, "P" + std::to_string(order[i]));
    EXPECT_DOUBLE_EQ(m.contributions[i].distance, 2.0);
  }
  EXPECT_EQ(m.contributions[3].lux, 0.0);  // lit with no lumens

  // The predicate is asked only about lit sources; true drops the row.
  std::vector<std::uint64_t> asked;
  const LuxMeasurement skipped = MeasureIlluminance(
      sources, {0, 0, -2},
      [&](std::uint64_t index, const ProjectorLightSource& s, const Vector3D& p) {
        asked.push_back(index);
        EXPECT_EQ(s.name, "P" + std::to_string(index));
        EXPECT_EQ(p, Vector3D(0, 0, -2));
        return index == 1;
      });
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_NEAR(skipped.totalLux, 2000.0, 1e-9);
  ASSERT_EQ(skipped.contributions.size(), 3u);
  EXPECT_EQ(skipped.contributions[0].index, 0u);
  EXPECT_EQ(skipped.contributions[1].index, 3u);
  EXPECT_EQ(skipped.contributions[2].index, 2u);
}

TEST(Illuminance, FramesChangingBetweenCallsAreSeenAtOnce) {
  // Inverses are reused from call to call; a moved, a newly singular or a
  // repaired frame must still give fresh answers, with more frames in turn
  // than are kept.
  ProjectorLightSource s = Source(1000, 1.0);
  const Vector3D p(0, 0, -2);
  EXPECT_TRUE(At(s, p).lit);
  s.transform = Matrix4x4::Translation(3, 0, 0);
  EXPECT_FALSE(At(s, p).lit);
  s.transform = Matrix4x4::Scale(1, 1, 0);
  EXPECT_FALSE(At(s, p).lit);
  s.transform = Matrix4x4();
  EXPECT_TRUE(At(s, p).lit);

  std::vector<ProjectorLightSource> many;
  for (int i = 0; i < 70; ++i) {
    ProjectorLightSource m = Source(1000, 1.0);
    m.transform = Matrix4x4::Translation(0.01 * i, 0, 0);
    many.push_back(m);
  }
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 70; ++i) {
      const Lit r = At(many[i], {0.01 * i + 0.49, 0, -2});
      ASSERT_TRUE(r.lit) << i;
      ASSERT_FALSE(At(many[i], {0.01 * i + 0.51, 0, -2}).lit) << i;
    }
}

TEST(Illuminance, ThreadsMeasureIndependently) {
  std::vector<std::vector<ProjectorLightSource>> perThread(4);
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 6; ++i) {
      ProjectorLightSource s = Source(1000.0 * (i + 1), 1.0);
      s.transform = Matrix4x4::Translation(0.1 * t, 0.05 * i, 0);
      perThread[t].push_back(s);
    }
  std::vector<double> expected(4), got(4);
  for (int t = 0; t < 4; ++t)
    expected[t] = MeasureIlluminance(perThread[t], {0.2, 0.2, -2}).totalLux;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      double last = 0;
      for (int k = 0; k < 2000; ++k)
        last = MeasureIlluminance(perThread[t], {0.2, 0.2, -2}).totalLux;
      got[t] = last;
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(got, expected);
}

// A measurement must give, row for row and bit for bit, what the one-source
// test gives each source, whatever list came before it on the same thread:
// longer or shorter lists, odd lengths, sources changed in place.
TEST(Illuminance, MeasurementAgreesWithEachSourceAlone) {
  std::vector<ProjectorLightSource> all;
  for (int i = 0; i < 40; ++i) {
    ProjectorLightSource s = Source(1000.0 + 250.0 * (i % 7), i % 3 == 0 ? 0.5625 : 0.75);
    s.name = "P" + std::to_string(i);
    s.transform = Matrix4x4::Translation(-1.0 + 0.05 * i, 0.02 * (i % 5), 0.01 * (i % 4))
                      .Multiply(Matrix4x4::RotationY(0.7 * (i % 9) - 3.0))
                      .Multiply(Matrix4x4::RotationX(0.5 * (i % 4)));
    s.imageWidth = 1.0 + 0.1 * (i % 6);
    s.throwDistance = 2.0 + 0.25 * (i % 3);
    switch (i % 4) {
      case 0: s.shiftThrow = 0.0; break;
      case 1: s.shiftThrow = s.throwDistance; break;
      case 2: s.shiftThrow = 1.5; break;
      default: s.shiftThrow = 3.0; break;
    }
    s.shiftX = 0.05 * (i % 5) - 0.1;
    s.shiftY = 0.08 * (i % 3);
    s.shiftDivisor = i % 2 == 0 ? 1.0 : 100.0;
    s.verticalShiftOfHeight = i % 5 == 1;
    s.apertureSize = i % 6 == 0 ? -0.5 : 0.01 * (i % 6);
    if (i % 11 == 4) s.lumens = 0.0;
    all.push_back(s);
  }
  all[13].imageWidth = 0.0;
  all[17].transform = Matrix4x4::Scale(1, 0, 1);
  all[22].throwDistance = std::nan("");

  std::vector<Vector3D> points;
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 13; ++i) points.emplace_back(-1.5 + 0.25 * i, -0.6 + 0.15 * j, -2.0 - 0.1 * j);

  const auto check = [&](const std::vector<ProjectorLightSource>& sources, const char* what) {
    for (const Vector3D& p : points) {
      std::vector<LuxContribution> rows;
      double total = 0.0;
      for (std::size_t i = 0; i < sources.size(); ++i) {
        double lux = -1.0, distance = -1.0;
        if (!IlluminanceAtPoint(sources[i], p, lux, distance)) continue;
        total += lux;
        rows.push_back({i, sources[i].name, lux, distance});
      }
      std::stable_sort(rows.begin(), rows.end(),
                       [](const LuxContribution& a, const LuxContribution& b) { return a.lux > b.lux; });
      const LuxMeasurement m = MeasureIlluminance(sources, p);
      ASSERT_EQ(m.contributions.size(), rows.size()) << what << " at " << p.x << ", " << p.y;
      EXPECT_EQ(m.totalLux, total) << what;
      for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(m.contributions[k].index, rows[k].index) << what;
        EXPECT_EQ(m.contributions[k].name, rows[k].name) << what;
        EXPECT_EQ(m.contributions[k].lux, rows[k].lux) << what;
        EXPECT_EQ(m.contributions[k].distance, rows[k].distance) << what;
      }
    }
  };
  std::size_t lit = 0;
  for (const Vector3D& p : points) lit += MeasureIlluminance(all, p).contributions.size();
  EXPECT_GT(lit, 300u);

  const std::size_t lengths[] = {40, 8, 7, 8, 1, 33, 32, 31, 2, 0, 9};
  for (const std::size_t n : lengths) {
    const std::vector<ProjectorLightSource> sources(all.begin(), all.begin() + n);
    check(sources, ("first " + std::to_string(n)).c_str());
  }
  // Numbers changed under the same frames, and a frame moved.
  std::vector<ProjectorLightSource> changed(all.begin(), all.begin() + 12);
  check(changed, "before the change");
  for (ProjectorLightSource& s : changed) {
    s.lumens += 100.0;
    s.shiftThrow = s.shiftThrow > 0.0 ? s.shiftThrow + 0.5 : 0.0;
    s.verticalShiftOfHeight = !s.verticalShiftOfHeight;
    s.apertureSize = 0.03;
  }
  changed[5].transform = Matrix4x4::Translation(0.3, 0, 0);
  check(changed, "after the change");
}

namespace {

// The one-source answer a thread that has seen nothing before gives.
Lit Fresh(const ProjectorLightSource& s, const Vector3D& p) {
  Lit r{false, -1, -1};
  std::thread([&] { r = At(s, p); }).join();
  return r;
}

void ExpectSameLit(const Lit& a, const Lit& b, const char* what) {
  EXPECT_EQ(a.lit, b.lit) << what;
  EXPECT_EQ(a.lux, b.lux) << what;
  EXPECT_EQ(a.distance, b.distance) << what;
}

}  // namespace

// Every number the beam test reads is kept with what it gave: any one of them
// changed in place, under the same frame, gives the fresh answer at once.
TEST(Illuminance, NumbersChangedInPlaceAreSeenAtOnce) {
  struct Case {
    const char* what;
    Vector3D point;
    void (*change)(ProjectorLightSource&);
  };
  const Case cases[] = {
      {"lumens", {0, 0.4, -2}, [](ProjectorLightSource& s) { s.lumens *= 2.0; }},
      {"image width", {0, 0.4, -2}, [](ProjectorLightSource& s) { s.imageWidth = 1.5; }},
      {"aspect", {0, 0.4, -2}, [](ProjectorLightSource& s) { s.aspect = 0.75; }},
      {"throw", {0, 0.4, -2}, [](ProjectorLightSource& s) { s.throwDistance = 2.5; }},
      {"aperture", {0, 0.2, -1}, [](ProjectorLightSource& s) { s.apertureSize = 0.2; }},
      {"shift distance", {0.2, 0.2, -1}, [](ProjectorLightSource& s) { s.shiftThrow = 1.0; }},
      {"horizontal shift", {0.7, 0.4, -2}, [](ProjectorLightSource& s) { s.shiftX = -0.3; }},
      {"vertical shift", {0, 0.68, -2}, [](ProjectorLightSource& s) { s.shiftY = 0.5; }},
      {"shift divisor", {-0.65, 0.8, -2}, [](ProjectorLightSource& s) { s.shiftDivisor = 0.5; }},
      {"shift in heights", {0, 0.6, -2},
       [](ProjectorLightSource& s) { s.verticalShiftOfHeight = true; }},
      {"no longer degenerate", {0, 0.4, -2}, [](ProjectorLightSource& s) { s.imageWidth = 1.0; }},
  };
  for (const Case& c : cases) {
    ProjectorLightSource s = Source(1000, 0.5);
    s.shiftThrow = 2.0;
    s.shiftX = 0.1;
    s.shiftY = 0.4;
    if (std::string(c.what) == "no longer degenerate") s.imageWidth = 0.0;
    const Lit before = At(s, c.point);
    ExpectSameLit(before, Fresh(s, c.point), c.what);
    c.change(s);
    const Lit after = At(s, c.point);
    ExpectSameLit(after, Fresh(s, c.point), c.what);
    EXPECT_TRUE(after.lit != before.lit || after.lux != before.lux) << c.what << " changes nothing";
  }
}

// A stamped list cannot have a source changed in place: every change goes
// through the list and takes a new stamp.
static_assert(std::is_same_v<decltype(std::declval<LightSourceList&>()[0]),
                             const ProjectorLightSource&>);
static_assert(std::is_same_v<decltype(*std::declval<LightSourceList&>().begin()),
                             const ProjectorLightSource&>);
static_assert(std::is_same_v<decltype(std::declval<LightSourceList&>().sources()),
                             const std::vector<ProjectorLightSource>&>);

TEST(Illuminance, StampedListsChangeOnlyThroughTheList) {
  LightSourceList list;
  const std::uint64_t empty = list.stamp();
  list.push_back(Source());
  EXPECT_NE(list.stamp(), empty);
  const std::uint64_t one = list.stamp();
  list.set(0, Source(2000));
  EXPECT_NE(list.stamp(), one);
  LightSourceList copy = list;
  EXPECT_EQ(copy.stamp(), list.stamp());  // the same sources
  copy.clear();
  EXPECT_NE(copy.stamp(), list.stamp());
  EXPECT_THROW(list.set(3, Source()), std::out_of_range);

  LightSourceList moved = std::move(copy = list);
  EXPECT_EQ(moved.stamp(), list.stamp());
  EXPECT_TRUE(copy.empty());
  EXPECT_NE(copy.stamp(), list.stamp());
  EXPECT_TRUE(MeasureIlluminance(copy, {0, 0, -2}).contributions.empty());
}

// A stamped list gives, bit for bit, what the same sources as a plain vector
// give, whatever was measured before it on the same thread: other stamped
// lists, plain vectors of the same or other sources, and the list itself
// after each change.
TEST(Illuminance, StampedListAgreesWithThePlainList) {
  std::vector<ProjectorLightSource> plain;
  for (int i = 0; i < 10; ++i) {
    ProjectorLightSource s = Source(1000.0 + 100.0 * i, 0.75);
    s.name = "S" + std::to_string(i);
    s.transform = Matrix4x4::Translation(-0.45 + 0.1 * i, 0.02 * (i % 3), 0)
                      .Multiply(Matrix4x4::RotationY(1.5 * (i % 4) - 2.0));
    s.shiftThrow = i % 2 == 0 ? 2.0 : 1.5;
    s.shiftY = 0.05 * (i % 3);
    plain.push_back(s);
  }
  std::vector<Vector3D> points;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 9; ++i) points.emplace_back(-0.8 + 0.2 * i, -0.3 + 0.15 * j, -2.0);

  const auto expect = [&](const LightSourceList& list, const char* what) {
    const std::vector<ProjectorLightSource> same = list.sources();
    for (const Vector3D& p : points) {
      const LuxMeasurement a = MeasureIlluminance(list, p);
      const LuxMeasurement b = MeasureIlluminance(same, p);
      const LuxMeasurement again = MeasureIlluminance(list, p);
      ASSERT_EQ(a.contributions.size(), b.contributions.size()) << what;
      ASSERT_EQ(again.contributions.size(), b.contributions.size()) << what;
      EXPECT_EQ(a.totalLux, b.totalLux) << what;
      EXPECT_EQ(again.totalLux, b.totalLux) << what;
      for (std::size_t k = 0; k < b.contributions.size(); ++k) {
        EXPECT_EQ(a.contributions[k].index, b.contributions[k].index) << what;
        EXPECT_EQ(a.contributions[k].name, b.contributions[k].name) << what;
        EXPECT_EQ(a.contributions[k].lux, b.contributions[k].lux) << what;
        EXPECT_EQ(a.contributions[k].distance, b.contributions[k].distance) << what;
      }
    }
  };
  std::size_t lit = 0;
  LightSourceList list(plain);
  for (const Vector3D& p : points) lit += MeasureIlluminance(list, p).contributions.size();
  EXPECT_GT(lit, 40u);
  expect(list, "as built");

  // Another list of the same length between two readings of the first.
  LightSourceList other(plain);
  other.set(4, Source(9000, 0.75));
  for (const Vector3D& p : points) {
    const double first = MeasureIlluminance(list, p).totalLux;
    const double second = MeasureIlluminance(other, p).totalLux;
    EXPECT_EQ(MeasureIlluminance(list, p).totalLux, first);
    EXPECT_EQ(MeasureIlluminance(other, p).totalLux, second);
  }
  expect(other, "a source replaced");

  // A plain vector of the list's sources changed in place, then the list.
  std::vector<ProjectorLightSource> changed = list.sources();
  for (ProjectorLightSource& s : changed) s.lumens += 500.0;
  for (const Vector3D& p : points) {
    double total = 0.0;
    for (const ProjectorLightSource& s : changed) {
      double lux = 0.0, distance = 0.0;
      if (IlluminanceAtPoint(s, p, lux, distance)) total += lux;
    }
    EXPECT_EQ(MeasureIlluminance(changed, p).totalLux, total);
  }
  expect(list, "after a plain list");

  list.set(2, changed[2]);
  expect(list, "one source set");
  list.push_back(changed[7]);
  expect(list, "one source more");
  LightSourceList longer;
  for (int i = 0; i < 40; ++i) longer.push_back(plain[std::size_t(i) % plain.size()]);
  expect(longer, "past the lanes");
  list.clear();
  expect(list, "cleared");
}

TEST(Illuminance, BeamSidesReachWhatTheBeamLights) {
  // A beam 1 m wide and high at 2 m; corners of a small box (0.1 m) around each centre.
  ProjectorLightSource shifted = Source(1000, 1.0);
  shifted.shiftThrow = 2.0;
  shifted.shiftX = 0.5;  // half an image to the left
  ProjectorLightSource dark = Source(1000, 1.0);
  dark.throwDistance = 0.0;
  const struct Case {
    const char* what;
    ProjectorLightSource source;
    Vector3D centre;
    double reach;  // m
    bool may;
  } cases[] = {
      {"on the axis", Source(1000, 1.0), {0, 0, -2}, 0.0, true},
      {"across the edge", Source(1000, 1.0), {0.52, 0, -2}, 0.0, true},
      {"beside the edge", Source(1000, 1.0), {0.6, 0, -2}, 0.0, false},
      {"beside the edge, within reach", Source(1000, 1.0), {0.6, 0, -2}, 0.1, true},
      {"above the edge", Source(1000, 1.0), {0, 0.6, -2}, 0.0, false},
      {"behind the lens", Source(1000, 1.0), {0, 0, 2}, 0.0, false},
      {"shifted away", shifted, {0.4, 0, -2}, 0.0, false},
      {"shifted there", shifted, {-0.6, 0, -2}, 0.0, true},
      {"a dark beam", dark, {0, 0, -2}, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BeamSides sides{PreparedBeam(c.source)};
    Vector3D corners[8];
    for (int k = 0; k < 8; ++k)
      corners[k] = c.centre + Vector3D(k & 1 ? 0.05 : -0.05, k & 2 ? 0.05 : -0.05, k & 4 ? 0.05 : -0.05);
    EXPECT_EQ(BeamMayReach(sides, corners, 8, c.reach), c.may);
  }
}

TEST(Illuminance, BeamSidesHoldEveryLitPoint) {
  // A shifted, turned beam with an aperture: every point it lights lies inside all its
  // sides, and every point beyond one of them is dark.
  ProjectorLightSource s = Source(1000, 0.75);
  s.transform = Matrix4x4(Vector3D(1, 2, 3), Vector3D(1, 0, 0), Vector3D(0, 0, -1), Vector3D(0, 1, 0));
  s.shiftThrow = 3.0;
  s.shiftX = 0.3;
  s.shiftY = -0.2;
  s.apertureSize = 0.05;
  const PreparedBeam beam(s);
  const BeamSides sides(beam);
  ASSERT_FALSE(sides.dark());
  std::mt19937 random(7);
  std::uniform_real_distribution<double> across(-2.0, 2.0), along(-1.0, 5.0);
  int lit = 0;
  for (int n = 0; n < 20000; ++n) {
    const Vector3D p{1 + across(random), 2 - along(random), 3 + across(random)};
    double lux = 0, distance = 0, g[BeamSides::kCount];
    const bool inBeam = IlluminanceAtPoint(beam, p, lux, distance);
    sides.Beyond(p, g);
    const bool inside = std::all_of(g, g + BeamSides::kCount, [](double v) { return v <= 1e-12; });
    if (inBeam) ++lit;
    if (inBeam) {
      EXPECT_TRUE(inside) << p.x << " " << p.y << " " << p.z;
    }
    // A point alone is reached exactly where the beam lights it.
    EXPECT_EQ(BeamMayReach(sides, &p, 1), inBeam) << p.x << " " << p.y << " " << p.z;
  }
  EXPECT_GT(lit, 500);
}
