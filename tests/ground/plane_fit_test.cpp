#include "ground/plane_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace cinema;

// A grid of points on the plane through `at` with the unit normal n, each lifted off it
// by lift(i, j).
template <class Lift>
std::vector<Vector> Grid(const Vector& at, const Vector& n, int count, const Lift& lift) {
  const Vector from = std::abs(n.x) < 0.9 ? Vector(1, 0, 0) : Vector(0, 1, 0);
  const Vector u = (from - n * maxon::Dot(from, n)).GetNormalized(), v = maxon::Cross(n, u);
  std::vector<Vector> out;
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j) out.push_back(at + u * (i * 10.0) + v * (j * 10.0) + n * lift(i, j));
  return out;
}

// Points on a plane, and a grid lifted alike above and below it, fit the plane itself:
// its normal either way round, the centroid the points' own.
TEST(PlaneFit, PointsOnAPlaneOrEvenlyAboutItFitThatPlane) {
  const struct Case {
    const char* what;
    Vector at, n;
    double lift;  // each point's lift, turn about
  } cases[] = {
      {"a wall square to z", Vector(-50, 0, 1600), Vector(0, 0, 1), 0.0},
      {"a tilted panel far from the origin", Vector(1e5, 2e4, -3e4), Vector(1, 2, 2) / 3.0, 0.0},
      {"a scanned wall, 3 cm about its plane", Vector(0, 0, 500), Vector(0.6, 0, 0.8), 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Vector> points = Grid(c.at, c.n, 9, [&](int i, int j) { return (i + j) % 2 ? c.lift : -c.lift; });
    const std::optional<BwFittedPlane> fitted = BwFitPlane(points);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_NEAR(std::abs(maxon::Dot(fitted->normal, c.n)), 1.0, 1e-9);
    Vector mean;
    for (const Vector& p : points) mean += p / double(points.size());
    EXPECT_NEAR((fitted->centroid - mean).GetLength(), 0.0, 1e-6);
  }
}

// No plane rather than another holds fewer than three points, points along one line or
// one point many times.
TEST(PlaneFit, PointsThatSpanNoPlaneFitNone) {
  const struct Case {
    const char* what;
    std::vector<Vector> points;
  } cases[] = {
      {"none", {}},
      {"two", {Vector(0, 0, 0), Vector(1, 0, 0)}},
      {"along one line", {Vector(0, 0, 0), Vector(1, 2, 3), Vector(2, 4, 6), Vector(-5, -10, -15)}},
      {"one point thrice", {Vector(4, 5, 6), Vector(4, 5, 6), Vector(4, 5, 6)}},
  };
  for (const Case& c : cases) EXPECT_FALSE(BwFitPlane(c.points).has_value()) << c.what;
}

}  // namespace
