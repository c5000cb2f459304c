// The host's gradient data type: knots, sampling, copies and storage.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

namespace {

using namespace cinema;

// The knots sit at 0.2 and 0.6: white scaled by a brightness of 0.8, then blue at full brightness,
// so red falls from 0.8 to 0 between them. The bias under test goes on the left knot, which shapes
// the span to its right; the right knot keeps 0.5.
Gradient TwoKnots(Int32 interpolation, Float bias) {
  Gradient g;
  g.InsertKnot({Vector(1, 1, 1), 0.8, 0.2, bias, 0, interpolation});
  g.InsertKnot({Vector(0, 0, 1), 1.0, 0.6, 0.5, 1, interpolation});
  return g;
}

TEST(Gradient, SamplesBetweenAndBeyondItsKnots) {
  struct Case {
    Int32 interpolation;
    Float bias;
    Float pos;
    Float red;
  };
  // With t as the position inside the span, red is 0.8 - 0.8 * f(t). At 0.3, t is 0.1 / 0.4 = 0.25
  // and smooth step gives 0.1875 - 0.03125 = 0.15625; easing in at 0.4 squares t = 0.5 to 0.25, so
  // red is 0.6.
  const Case cases[] = {
      {GRADIENT_INTERPOLATION_LINEAR, 0.5, 0.0, 0.8},   // before the first knot
      {GRADIENT_INTERPOLATION_LINEAR, 0.5, 1.0, 0.0},   // after the last
      {GRADIENT_INTERPOLATION_LINEAR, 0.5, 0.4, 0.4},   // halfway
      {GRADIENT_INTERPOLATION_LINEAR, 0.25, 0.4, 0.6},  // a bias of 0.25 turns halfway into a quarter
      {GRADIENT_INTERPOLATION_NONE, 0.5, 0.5, 0.8},         // holds the left knot
      {GRADIENT_INTERPOLATION_SMOOTH, 0.5, 0.4, 0.4},   // smooth step is symmetric
      {GRADIENT_INTERPOLATION_SMOOTH, 0.5, 0.3, 0.8 - 0.8 * 0.15625},
      {GRADIENT_INTERPOLATION_EASE_IN, 0.5, 0.4, 0.8 - 0.8 * 0.25},
  };
  for (const Case& c : cases) {
    Gradient g = TwoKnots(c.interpolation, c.bias);
    ASSERT_TRUE(g.InitRender(InitRenderStruct()));
    EXPECT_NEAR(g.CalcGradientPixel(c.pos).x, c.red, 1e-12) << c.interpolation << " at " << c.pos;
    EXPECT_NEAR(g.CalcGradientPixel(1.0).z, 1.0, 1e-12);
    // Sampling needs the state that InitRender set up: once it is freed, the same position reads
    // as a zero vector.
    g.FreeRender();
    EXPECT_EQ(g.CalcGradientPixel(c.pos), Vector());
  }
  Gradient empty;
  EXPECT_FALSE(empty.InitRender(InitRenderStruct()));
}

TEST(Gradient, KnotsAreSortedForSamplingButKeptInOrder) {
  Gradient g;
  g.InsertKnot({Vector(0, 0, 0), 1, 0.9, 0.5, 0, GRADIENT_INTERPOLATION_LINEAR});
  g.InsertKnot({Vector(1, 1, 1), 1, 0.1, 0.5, 1, GRADIENT_INTERPOLATION_LINEAR});
  // Indices follow insertion, not position: index 0 is still the knot at 0.9.
  EXPECT_EQ(g.GetKnot(0).pos, 0.9);
  ASSERT_TRUE(g.InitRender(InitRenderStruct()));
  EXPECT_NEAR(g.CalcGradientPixel(0.5).x, 0.5, 1e-12);
  EXPECT_EQ(g.GetKnot(7).pos, 0.0);  // out of range: a default knot
  EXPECT_TRUE(g.RemoveKnot(1));
  // One knot is left after the first removal, so index 1 no longer exists.
  EXPECT_FALSE(g.RemoveKnot(1));
}

TEST(Gradient, TravelsInValuesAndFiles) {
  Gradient g = TwoKnots(GRADIENT_INTERPOLATION_SMOOTH, 0.3);
  g.SetData(GRADIENT_MODE, GeData(Int32(1)));
  const GeData value(CUSTOMDATATYPE_GRADIENT, g);
  ASSERT_EQ(value.GetType(), CUSTOMDATATYPE_GRADIENT);
  const auto* copy = static_cast<const Gradient*>(value.GetCustomDataType(CUSTOMDATATYPE_GRADIENT));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(*copy == g);
  EXPECT_EQ(copy->GetData(GRADIENT_MODE).GetInt32(), 1);
  EXPECT_EQ(value, GeData(CUSTOMDATATYPE_GRADIENT, g));

  // The gradient must also survive being turned into bytes and rebuilt, here as one entry of a
  // container.
  BaseContainer bc;
  bc.SetData(1031, value);
  HyperFile out;
  out.OpenMemoryWrite();
  ASSERT_TRUE(out.WriteContainer(bc));
  HyperFile in;
  in.OpenMemoryRead(out.GetMemory());
  BaseContainer read;
  ASSERT_TRUE(in.ReadContainer(&read));
  const auto* back = static_cast<const Gradient*>(read.GetCustomDataType(1031, CUSTOMDATATYPE_GRADIENT));
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == g);
}

} // namespace
