/*
 * Pins down Vector3D's arithmetic, tolerant equality, text form and error behaviour through small
 * worked vectors. Misuse is run through a helper that turns a thrown std::invalid_argument into
 * its text, so the table compares messages and not just the fact of a throw. Vector results are
 * compared with Vector3D's own operator==, which has a tolerance, so those checks rest on the
 * equality test further down.
 */
#include "Vector3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

using kestrune::Vector3D;

namespace {

// Runs f and answers the exception's text, or "" when nothing was thrown.
std::string InvalidArgumentText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  // An empty answer matches none of the texts in the table below, so a call that fails to throw
  // shows up as a mismatch.
  return "";
}

}  // namespace

TEST(Vector3D, MisuseThrowsWithFixedTexts) {
  const Vector3D zero;
  // 1e-170 squared is 1e-340, below the smallest subnormal double of about 4.9e-324.
  const Vector3D tiny(1e-170, 0.0, 0.0);  // squared length underflows to zero
  const Vector3D v(1.0, 2.0, 3.0);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  const Case cases[] = {
      {"divide by 0", [&] { (void)(v / 0.0); }, "Vector3D: division by zero"},
      {"divide by -0", [&] { (void)(v / -0.0); }, "Vector3D: division by zero"},
      {"normalize zero", [&] { (void)zero.Normalize(); }, "Vector3D: cannot normalize zero vector"},
      {"normalize underflow", [&] { (void)tiny.Normalize(); }, "Vector3D: cannot normalize zero vector"},
      {"angle to zero", [&] { (void)v.AngleTo(zero); }, "Vector3D: cannot compute angle with zero vector"},
      {"angle from underflow", [&] { (void)tiny.AngleTo(v); }, "Vector3D: cannot compute angle with zero vector"},
      {"degrees to zero", [&] { (void)v.AngleToDegrees(zero); }, "Vector3D: cannot compute angle with zero vector"},
      {"project onto zero", [&] { (void)v.ProjectOnto(zero); }, "Vector3D: cannot project onto zero vector"},
      {"project onto underflow", [&] { (void)v.ProjectOnto(tiny); }, "Vector3D: cannot project onto zero vector"},
      {"lerp below 0", [&] { (void)v.Lerp(zero, -1e-12); }, "Vector3D::Lerp: t must be in [0, 1]"},
      {"lerp above 1", [&] { (void)v.Lerp(zero, 1.0000001); }, "Vector3D::Lerp: t must be in [0, 1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(InvalidArgumentText(c.call), c.text) << c.what;
}

TEST(Vector3D, NotANumberPassesThrough) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares false with everything, so it neither equals zero nor lies outside [0, 1]; it must
  // come out in the result instead of throwing.
  const Vector3D q = Vector3D(1.0, 2.0, 3.0) / nan;
  EXPECT_TRUE(std::isnan(q.x) && std::isnan(q.y) && std::isnan(q.z));
  const Vector3D l = Vector3D(1.0, 0.0, 0.0).Lerp({0.0, 1.0, 0.0}, nan);
  EXPECT_TRUE(std::isnan(l.x));
}

TEST(Vector3D, AnglesClampTheCosine) {
  // Components chosen so the computed cosine of equal vectors is not exactly 1.
  const Vector3D a = Vector3D(0.1, 0.7, 0.3).Normalize();
  // Compared exactly: acos of a cosine just above 1 would be NaN, which equals nothing.
  EXPECT_EQ(a.AngleTo(a), 0.0);
  EXPECT_DOUBLE_EQ(a.AngleTo(-a), std::numbers::pi);
  EXPECT_DOUBLE_EQ(Vector3D(1, 0, 0).AngleTo({0, 5, 0}), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(Vector3D(1, 0, 0).AngleToDegrees({1, 1, 0}), 45.0);
}

TEST(Vector3D, ValueOperations) {
  const Vector3D a(1.0, 2.0, 3.0);
  const Vector3D b(4.0, -5.0, 6.0);
  EXPECT_EQ(a / 2.0, Vector3D(0.5, 1.0, 1.5));
  EXPECT_EQ(Vector3D(3.0, 0.0, 4.0).Normalize(), Vector3D(0.6, 0.0, 0.8));
  // The dot product 6 over the squared length 9 scales (3, 0, 0) by 2/3, giving (2, 0, 0).
  EXPECT_EQ(Vector3D(2.0, 2.0, 0.0).ProjectOnto({3.0, 0.0, 0.0}), Vector3D(2.0, 0.0, 0.0));
  EXPECT_EQ(a.Lerp(b, 0.0), a);
  EXPECT_EQ(a.Lerp(b, 1.0), b);
  EXPECT_EQ(a.Lerp(b, 0.5), Vector3D(2.5, -1.5, 4.5));
  // By components: 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6 and 1*(-5) - 2*4 = -13.
  EXPECT_EQ(a.Cross(b), Vector3D(27.0, 6.0, -13.0));
  EXPECT_DOUBLE_EQ(a.Dot(b), 12.0);
  EXPECT_DOUBLE_EQ(Vector3D(2.0, 3.0, 6.0).Length(), 7.0);
}

TEST(Vector3D, EqualityIsStrictlyWithinTolerance) {
  EXPECT_TRUE(Vector3D(0.5, 0.5, 0.5) == Vector3D(0.5 + 0.9e-9, 0.5, 0.5));
  EXPECT_FALSE(Vector3D(0.5, 0.5, 0.5) == Vector3D(0.5, 0.5, 0.5 + 1e-8));
  // A difference of exactly the tolerance is already unequal.
  EXPECT_FALSE(Vector3D(0, 0, 0) == Vector3D(0, 1e-9, 0));
}

TEST(Vector3D, ToStringUsesDefaultStreamFormat) {
  EXPECT_EQ(Vector3D(1.0, 0.5, -2.0).ToString(), "Vector3D(1, 0.5, -2)");
  // Streams default to six significant digits, so 1234567 is rounded and switches to exponent
  // form.
  EXPECT_EQ(Vector3D(1234567.0, 0.00001, 0.0).ToString(), "Vector3D(1.23457e+06, 1e-05, 0)");
}
