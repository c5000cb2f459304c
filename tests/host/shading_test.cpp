// What a render hands to shaders: sample data, volume data and the thread's break test.
#include <cinema/cinema.h>
#include <cinema/shading.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace cinema;

TEST(ShadingTest, BreakIsSeenFromAnotherThread) {
  BaseThread thread;
  EXPECT_FALSE(thread.TestBreak());
  std::thread([&] { thread.RequestBreak(); }).join();
  EXPECT_TRUE(thread.TestBreak());
}

TEST(ShadingTest, VolumeDataAnswersItsLightsAndCamera) {
  VolumeData vd;
  EXPECT_EQ(vd.GetLightCount(), 0);
  EXPECT_EQ(vd.GetLight(0), nullptr);
  EXPECT_EQ(vd.GetRayCamera(), nullptr);
  RayCamera cam;
  vd.camera = &cam;
  vd.lights = {RayLight{Matrix(Vector(1, 2, 3), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1))}};
  EXPECT_EQ(vd.GetLightCount(), 1);
  ASSERT_NE(vd.GetLight(0), nullptr);
  EXPECT_EQ(vd.GetLight(0)->m.off, Vector(1, 2, 3));
  EXPECT_EQ(vd.GetLight(-1), nullptr);
  EXPECT_EQ(vd.GetLight(1), nullptr);
  EXPECT_EQ(vd.GetRayCamera(), &cam);

  RayObject quad;
  quad.padr = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)};
  quad.vadr = {RayPolygon{0, 1, 2, 2}};
  EXPECT_EQ(quad.GetPolygonCount(), 1);

  ChannelData cd;
  EXPECT_EQ(cd.vd, nullptr);
  EXPECT_EQ(cd.d, Vector());
  InitRenderStruct irs;
  EXPECT_FALSE(irs.linear_workflow);
}

} // namespace
