/*
 * Pins down the conventions and numeric limits of Matrix4x4. A matrix holds a frame: the axes are
 * columns 0 to 2, the position is column 3, and a product applies its right-hand factor first. Row
 * 3 is treated differently by different operations: Multiply discards it, while Inverse, Transpose
 * and equality use it. A plain reference elimination near the end gives the exact values that
 * inverses of affine frames must match.
 */
#include "Matrix4x4.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

using kestrune::Matrix4x4;
using kestrune::Vector3D;

TEST(Matrix4x4, ConstructorAndAccessorsRoundTrip) {
  const Vector3D p(1, 2, 3), ax(4, 5, 6), ay(7, 8, 9), az(10, 11, 12);
  Matrix4x4 m(p, ax, ay, az);
  EXPECT_EQ(m.GetPosition(), p);
  EXPECT_EQ(m.GetAxisX(), ax);
  EXPECT_EQ(m.GetAxisY(), ay);
  EXPECT_EQ(m.GetAxisZ(), az);
  EXPECT_EQ(m.m[3][0], 0.0);
  EXPECT_EQ(m.m[3][3], 1.0);
  EXPECT_EQ(m.m[0][3], 1.0);  // position is column 3
  EXPECT_EQ(m.m[1][0], 5.0);  // axis X is column 0

  m.SetPosition({-1, -2, -3});
  m.SetAxisY({0, 0, 1});
  EXPECT_EQ(m.GetPosition(), Vector3D(-1, -2, -3));
  EXPECT_EQ(m.GetAxisY(), Vector3D(0, 0, 1));
  EXPECT_EQ(m.GetAxisX(), ax);
  EXPECT_TRUE(Matrix4x4() == Matrix4x4::Identity());
}

// Rotations turn against the right-hand rule: 90 degrees about Z takes +X to -Y. A direction skips
// the translation, so (1, 0, 0) moved by (1, 2, 3) becomes the point (2, 2, 3) but stays (1, 0, 0)
// as a direction.
TEST(Matrix4x4, BuildersTransformKnownPoints) {
  struct Case {
    const char* what;
    Matrix4x4 m;
    Vector3D in, point, direction;
  };
  const Case cases[] = {
      {"translation", Matrix4x4::Translation(1, 2, 3), {0, 0, 0}, {1, 2, 3}, {0, 0, 0}},
      {"translation dir", Matrix4x4::Translation(1, 2, 3), {1, 0, 0}, {2, 2, 3}, {1, 0, 0}},
      {"scale", Matrix4x4::Scale(2, 3, 4), {1, 1, 1}, {2, 3, 4}, {2, 3, 4}},
      {"rot z 90", Matrix4x4::RotationZ(90), {1, 0, 0}, {0, -1, 0}, {0, -1, 0}},
      {"rot x 90", Matrix4x4::RotationX(90), {0, 1, 0}, {0, 0, -1}, {0, 0, -1}},
      {"rot y 90", Matrix4x4::RotationY(90), {0, 0, 1}, {-1, 0, 0}, {-1, 0, 0}},
      {"rot y -90", Matrix4x4::RotationY(-90), {0, 0, 1}, {1, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.m.TransformPoint(c.in), c.point) << c.what;
    EXPECT_EQ(c.m.TransformDirection(c.in), c.direction) << c.what;
  }
}

// Axis Z and the position are both the vector itself, and the other two axes take its length. For
// (0, 0, 2) they are (0, -2, 0) and (2, 0, 0), which completes a right-handed frame. A zero or
// nearly zero vector gives the identity.
TEST(Matrix4x4, FromVectorBuildsFrameOfTheVectorsLength) {
  struct Case {
    Vector3D v, x, y, z;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 2}, {0, -2, 0}, {2, 0, 0}, {0, 0, 2}},
  };
  for (const Case& c : cases) {
    const Matrix4x4 m = Matrix4x4::FromVector(c.v);
    EXPECT_EQ(m.GetAxisX(), c.x) << c.v.ToString();
    EXPECT_EQ(m.GetAxisY(), c.y) << c.v.ToString();
    EXPECT_EQ(m.GetAxisZ(), c.z) << c.v.ToString();
    EXPECT_EQ(m.GetPosition(), c.v) << c.v.ToString();
  }
  EXPECT_TRUE(Matrix4x4::FromVector({0, 0, 0}) == Matrix4x4());
  EXPECT_TRUE(Matrix4x4::FromVector({1e-11, 0, 0}) == Matrix4x4());
}

TEST(Matrix4x4, MultiplyIsAffineAndIgnoresRowThree) {
  const Matrix4x4 a = Matrix4x4::Translation(1, 0, 0).Multiply(Matrix4x4::RotationZ(90));
  // The rotation applies first, then the translation.
  EXPECT_EQ(a.TransformPoint({1, 0, 0}), Vector3D(1, -1, 0));

  // Row 3 is altered in both factors, since either could leak into the product.
  Matrix4x4 b = Matrix4x4::Scale(2, 2, 2);
  Matrix4x4 bOddRow = b;
  bOddRow.m[3][0] = 5;
  bOddRow.m[3][3] = 7;
  Matrix4x4 aOddRow = a;
  aOddRow.m[3][1] = -3;
  const Matrix4x4 plain = a.Multiply(b);
  const Matrix4x4 odd = aOddRow.Multiply(bOddRow);
  EXPECT_TRUE(plain == odd);
  EXPECT_EQ(odd.m[3][0], 0.0);
  EXPECT_EQ(odd.m[3][1], 0.0);
  EXPECT_EQ(odd.m[3][2], 0.0);
  EXPECT_EQ(odd.m[3][3], 1.0);
}

// The position leaves column 3 and lands in row 3, so the result is no longer an affine frame and
// Multiply would drop those values.
TEST(Matrix4x4, TransposeMovesPositionIntoRowThree) {
  const Matrix4x4 t = Matrix4x4::Translation(1, 2, 3).Transpose();
  EXPECT_EQ(t.m[3][0], 1.0);
  EXPECT_EQ(t.m[3][1], 2.0);
  EXPECT_EQ(t.m[3][2], 3.0);
  EXPECT_EQ(t.m[0][3], 0.0);
  EXPECT_TRUE(t.Transpose() == Matrix4x4::Translation(1, 2, 3));
}

// The axes' determinant: the volume they span, signed by their handedness; the position
// plays no part.
TEST(Matrix4x4, DeterminantIsTheSignedVolumeOfTheAxes) {
  struct Case {
    const char* name;
    Matrix4x4 m;
    double det;
  };
  // Scale(2, 3, 4) spans 24 wherever it is moved. Swapping the X and Y axes gives -1. The sheared
  // axes form a triangular matrix, so only the diagonal counts: 1 * 1 * 5 = 5. The flat one has
  // axis Y at twice axis X.
  const Case cases[] = {
      {"identity", Matrix4x4::Identity(), 1.0},
      {"scaled, moved", Matrix4x4::Translation(5, -7, 9).Multiply(Matrix4x4::Scale(2, 3, 4)), 24.0},
      {"turned", Matrix4x4::RotationX(30).Multiply(Matrix4x4::RotationZ(-70)), 1.0},
      {"mirrored", Matrix4x4({1, 2, 3}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}), -1.0},
      {"sheared", Matrix4x4({0, 0, 0}, {1, 0, 0}, {4, 1, 0}, {2, 3, 5}), 5.0},
      {"flat", Matrix4x4({0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {0, 0, 1}), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.m.Determinant(), c.det, 1e-12);
  }
}

TEST(Matrix4x4, InverseOfRandomFramesAndPermutations) {
  std::mt19937 rng(20261212);
  std::uniform_real_distribution<double> angle(-180.0, 180.0);
  std::uniform_real_distribution<double> offset(-50.0, 50.0);
  std::uniform_real_distribution<double> scale(0.1, 10.0);
  // Scales of 0.1 to 10 keep the determinant between 0.001 and 1000, so each matrix can be
  // inverted. The order in which arguments draw from the generator is up to the compiler, hence
  // the matrix in the failure message.
  for (int i = 0; i < 200; ++i) {
    const Matrix4x4 m = Matrix4x4::Translation(offset(rng), offset(rng), offset(rng))
                            .Multiply(Matrix4x4::RotationX(angle(rng)))
                            .Multiply(Matrix4x4::RotationY(angle(rng)))
                            .Multiply(Matrix4x4::RotationZ(angle(rng)))
                            .Multiply(Matrix4x4::Scale(scale(rng), scale(rng), scale(rng)));
    const Matrix4x4 inv = m.Inverse();
    EXPECT_TRUE(m.Multiply(inv) == Matrix4x4()) << m.ToString();
    EXPECT_TRUE(inv.Inverse() == m) << m.ToString();
  }

  // Zeros on the diagonal need the row swaps; row 3 takes part as well.
  Matrix4x4 perm;
  for (auto& row : perm.m)
    for (double& e : row) e = 0.0;
  // Row 3 becomes (0, 0, 1, 0), which Multiply would ignore, so the inverse is compared with the
  // transpose instead: for a permutation matrix the two are the same.
  perm.m[0][3] = 1;
  perm.m[1][0] = 1;
  perm.m[2][1] = 1;
  perm.m[3][2] = 1;
  const Matrix4x4 inv = perm.Inverse();
  EXPECT_TRUE(inv == perm.Transpose()) << inv.ToString();
}

TEST(Matrix4x4, InverseRefusesTinyPivots) {
  // The limit for a usable pivot lies between 1e-13 and 1e-11; its exact value is not fixed here.
  EXPECT_NO_THROW((void)Matrix4x4::Scale(1e-11, 1, 1).Inverse());
  try {
    (void)Matrix4x4::Scale(1e-13, 1, 1).Inverse();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Matrix4x4: singular matrix, cannot invert");
  }
  EXPECT_THROW(
      (void)Matrix4x4(Vector3D(), Vector3D(), Vector3D(0, 1, 0), Vector3D(0, 0, 1)).Inverse(),
      std::runtime_error);
}

TEST(Matrix4x4, EqualityAllowsOneNanoPerElement) {
  Matrix4x4 a, b;
  b.m[2][3] = 1e-9;  // exactly the tolerance: still equal
  EXPECT_TRUE(a == b);
  b.m[2][3] = 2e-9;
  EXPECT_FALSE(a == b);
  b = Matrix4x4();
  b.m[3][0] = 1e-6;  // row 3 counts too
  EXPECT_FALSE(a == b);
}

TEST(Matrix4x4, ToStringLayout) {
  EXPECT_EQ(Matrix4x4().ToString(),
            "Matrix4x4(\n"
            "  [1, 0, 0, 0]\n"
            "  [0, 1, 0, 0]\n"
            "  [0, 0, 1, 0]\n"
            "  [0, 0, 0, 1]\n"
            ")");
  EXPECT_EQ(Matrix4x4::Translation(0.5, 1234567, 0.00001).ToString(),
            "Matrix4x4(\n"
            "  [1, 0, 0, 0.5]\n"
            "  [0, 1, 0, 1.23457e+06]\n"
            "  [0, 0, 1, 1e-05]\n"
            "  [0, 0, 0, 1]\n"
            ")");
}

namespace {

// The elimination written out plainly over all four rows, to hold the
// inverse of affine frames to it bit for bit.
Matrix4x4 ReferenceInverse(const Matrix4x4& m) {
  // The left half is the matrix, the right half the identity; row steps that turn the left into
  // the identity turn the right into the inverse. Pivots are not checked for zero, so the matrix
  // must be known to be invertible.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m.m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int j = 0; j < 4; ++j) {
    int p = j;
    // Only a strictly larger entry replaces the candidate, so on a tie the upper row stays.
    // Another choice could change the rounding and break the exact match.
    for (int t = j + 1; t < 4; ++t)
      if (std::abs(a[t][j]) > std::abs(a[p][j])) p = t;
    // A copy is needed: dividing the row overwrites a[j][j] with 1 at k = j, and the later columns
    // must still be divided by the old value.
    const double pivot = a[p][j];
    for (int k = 0; k < 8; ++k) std::swap(a[j][k], a[p][k]);
    for (int k = 0; k < 8; ++k) a[j][k] /= pivot;
    for (int i = 0; i < 4; ++i) {
      if (i == j) continue;
      const double f = a[i][j];
      for (int k = 0; k < 8; ++k) a[i][k] -= a[j][k] * f;
    }
  }
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = a[i][j + 4];
  return r;
}

}  // namespace

TEST(Matrix4x4, AffineInverseIsTheFullEliminationBitForBit) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> e(-20.0, 20.0);
  for (int i = 0; i < 500; ++i) {
    Matrix4x4 m(Vector3D(e(rng), e(rng), e(rng)), Vector3D(e(rng), e(rng), e(rng)),
                Vector3D(e(rng), e(rng), e(rng)), Vector3D(e(rng), e(rng), e(rng)));
    // i = 0, 5 and 10 clear [0][0], [2][2] and [1][1] in turn, so each diagonal place of the axes
    // is reached.
    if (i % 5 == 0) m.m[i % 3][i % 3] = 0.0;  // forces row swaps
    Matrix4x4 fast;
    ASSERT_TRUE(m.TryInverse(fast));
    const Matrix4x4 ref = ReferenceInverse(m);
    // ASSERT_EQ compares doubles with ==, without the few units of rounding that ASSERT_DOUBLE_EQ
    // would forgive.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(fast.m[r][c], ref.m[r][c]) << i << " " << r << c;
  }
}

TEST(Matrix4x4, TryInverseReportsSingularFramesQuietly) {
  Matrix4x4 out = Matrix4x4::Translation(4, 5, 6);
  EXPECT_FALSE(Matrix4x4::Scale(1, 0, 1).TryInverse(out));
  EXPECT_TRUE(out == Matrix4x4::Translation(4, 5, 6));  // untouched
  Matrix4x4 projective;
  projective.m[3][2] = 1.0;
  projective.m[3][3] = 0.0;
  // Row 2 is now all zero. Row 3 still supplies a pivot for column 2, so elimination runs out only
  // at column 3.
  projective.m[2][2] = 0.0;
  EXPECT_FALSE(projective.TryInverse(out));
  EXPECT_TRUE(Matrix4x4::Scale(2, 4, 8).TryInverse(out));
  EXPECT_TRUE(out == Matrix4x4::Scale(0.5, 0.25, 0.125));
}
