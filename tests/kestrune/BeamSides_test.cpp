#include "BeamSides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kestrune::BeamMayReach;
using kestrune::BeamSides;
using kestrune::Vector3D;

namespace {

// An axis-aligned box as eight corners, bit 0 for x, bit 1 for y, bit 2 for z.
void Box(const Vector3D& lo, const Vector3D& hi, Vector3D (&out)[8]) {
  for (int i = 0; i < 8; ++i) out[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
}

// A camera at the origin looking along +Z, 90 degrees wide and 2 units tall per 2 deep.
BeamSides Straight(double margin = 0.0) {
  return BeamSides::OfCamera({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, -1, 1, -0.5, 0.5, margin);
}

bool Inside(const BeamSides& f, const Vector3D& q) {
  double g[BeamSides::kCount];
  f.Beyond(q, g);
  for (const double beyond : g)
    if (beyond > 0) return false;
  return true;
}

}  // namespace

TEST(BeamSides, MarginWidensTheCameraSlopes) {
  // Slopes -1 and 1 widened by 10 % of their span on each side: -1.2 and 1.2.
  const BeamSides f = Straight(0.1);
  EXPECT_TRUE(Inside(f, {1.19, 0, 1}));
  EXPECT_FALSE(Inside(f, {1.21, 0, 1}));
  EXPECT_TRUE(Inside(f, {-1.19, 0, 1}));
  EXPECT_FALSE(Inside(f, {-1.21, 0, 1}));
  // Vertically 0.5 +- 0.1.
  EXPECT_TRUE(Inside(f, {0, 0.59, 1}));
  EXPECT_FALSE(Inside(f, {0, 0.61, 1}));
  // The near side lies 1e-6 in front of the position.
  EXPECT_FALSE(Inside(f, {0, 0, 0.5e-6}));
  EXPECT_TRUE(Inside(f, {0, 0, 2e-6}));
  // Each side's slope is the length of its plane's gradient: 1 along the axis, and
  // sqrt(1 + 1.2^2) and sqrt(1 + 0.6^2) for the widened edges.
  EXPECT_DOUBLE_EQ(f.Slope(4), 1.0);
  EXPECT_DOUBLE_EQ(f.Slope(0), std::sqrt(1.0 + 1.2 * 1.2));
  EXPECT_DOUBLE_EQ(f.Slope(1), std::sqrt(1.0 + 1.2 * 1.2));
  EXPECT_DOUBLE_EQ(f.Slope(2), std::sqrt(1.0 + 0.6 * 0.6));
  EXPECT_DOUBLE_EQ(f.Slope(3), std::sqrt(1.0 + 0.6 * 0.6));
}

TEST(BeamSides, PlacedAndTurnedCamera) {
  // At (10, 0, 0) looking along -X, its X axis along +Z.
  const BeamSides f = BeamSides::OfCamera({10, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, -0.5, 0.5, -0.5, 0.5, 0);
  EXPECT_TRUE(Inside(f, {5, 0, 0}));
  EXPECT_TRUE(Inside(f, {5, 0, 2.4}));
  EXPECT_FALSE(Inside(f, {5, 0, 2.6}));
  EXPECT_FALSE(Inside(f, {15, 0, 0}));
}

TEST(BeamSides, CameraWithAZeroAxisHasSidesThatAreNumbers) {
  const BeamSides f = BeamSides::OfCamera({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, -1, 1, -1, 1, 0);
  ASSERT_FALSE(f.dark());
  double g[BeamSides::kCount];
  f.Beyond({0.5, 0.25, 3}, g);
  for (int k = 0; k < BeamSides::kCount; ++k) {
    EXPECT_FALSE(std::isnan(g[k])) << k;
    EXPECT_FALSE(std::isnan(f.Slope(k))) << k;
  }
}

TEST(BeamSides, CameraReachTable) {
  const BeamSides f = Straight();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Vector3D lo, hi;
    bool reach;
  } cases[] = {
      {"in the middle of the beam", {-0.1, -0.1, 4}, {0.1, 0.1, 5}, true},
      {"wholly behind the camera", {-1, -1, -5}, {1, 1, -1e-3}, false},
      {"straddles the camera's position", {-1, -1, -1}, {1, 1, 1}, true},
      {"wholly left of the beam", {-30, -1, 1}, {-11, 1, 10}, false},
      {"wholly above the beam", {-1, 6, 1}, {1, 9, 10}, false},
      {"a wall the beam ends on", {-100, -100, 10}, {100, 100, 10.1}, true},
  };
  for (const Case& c : cases) {
    Vector3D corners[8];
    Box(c.lo, c.hi, corners);
    EXPECT_EQ(BeamMayReach(f, corners, 8), c.reach) << c.what;
  }
  // Corners that are not numbers count as outside.
  Vector3D corners[8];
  for (auto& q : corners) q = {nan, nan, nan};
  EXPECT_FALSE(BeamMayReach(f, corners, 8));
  Box({-0.1, -0.1, 4}, {0.1, 0.1, 5}, corners);
  corners[0] = {nan, 0, 0};
  EXPECT_TRUE(BeamMayReach(f, corners, 8));
}
