// What a render hands to shaders: sample data, volume data and the thread's break test.
#include <cinema/cinema.h>
#include <cinema/shading.h>

#include "host_testing.h"
#include "host_testing_render.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

namespace {

using namespace cinema;

// The join comes before the second check, so the request has been made by then and the result does
// not depend on timing.
TEST(ShadingTest, BreakIsSeenFromAnotherThread) {
  BaseThread thread;
  EXPECT_FALSE(thread.TestBreak());
  std::thread([&] { hosttest::RequestBreak(thread); }).join();
  EXPECT_TRUE(thread.TestBreak());
}

TEST(ShadingTest, VolumeDataAnswersItsLightsAndCamera) {
  VolumeData vd;
  EXPECT_EQ(vd.GetLightCount(), 0);
  EXPECT_EQ(vd.GetLight(0), nullptr);
  EXPECT_EQ(vd.GetRayCamera(), nullptr);
  RayCamera cam;
  vd.camera = &cam;
  // The first vector is the matrix's offset and the other three are its axes, which is why m.off
  // is expected to be (1, 2, 3).
  vd.lights = {RayLight{Matrix(Vector(1, 2, 3), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1))}};
  EXPECT_EQ(vd.GetLightCount(), 1);
  ASSERT_NE(vd.GetLight(0), nullptr);
  EXPECT_EQ(vd.GetLight(0)->m.off, Vector(1, 2, 3));
  // With one light only index 0 is valid; an index on either side of it gives null.
  EXPECT_EQ(vd.GetLight(-1), nullptr);
  EXPECT_EQ(vd.GetLight(1), nullptr);
  EXPECT_EQ(vd.GetRayCamera(), &cam);

  RayObject quad;
  quad.padr = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)};
  // Repeating the third index as the fourth makes a triangle of the three points.
  quad.vadr = {RayPolygon{0, 1, 2, 2}};
  EXPECT_EQ(quad.GetPolygonCount(), 1);

  ChannelData cd;
  EXPECT_EQ(cd.vd, nullptr);
  EXPECT_EQ(cd.d, Vector());
  InitRenderStruct irs;
  EXPECT_FALSE(irs.linear_workflow);
}

// A shader that shows its uv as colour and counts the render's calls.
class UvShader : public ShaderData {
public:
  static NodeData* Alloc() { return new UvShader(); }
  INITRENDERRESULT InitRender(BaseShader* sh, const InitRenderStruct& irs) override {
    (void)sh;
    ++inits;
    linear = irs.linear_workflow;
    // Bool 1 in the shader's container makes the init fail. The counter has gone up by then, so a
    // failed init is counted too.
    return sh->GetDataInstance()->GetBool(1, false) ? INITRENDERRESULT::UNKNOWNERROR : INITRENDERRESULT::OK;
  }
  void FreeRender(BaseShader* sh) override {
    (void)sh;
    ++frees;
  }
  Vector Output(BaseShader* sh, ChannelData* cd) override {
    (void)sh;
    ++outputs;
    // The third component tells whether volume data came with the sample: sample 3 gives (3, -3,
    // 1), and without vd it would be (3, -3, 0).
    return Vector(cd->p.x, cd->p.y, cd->vd ? 1 : 0);
  }
  // The counters are atomic because several sampling threads may raise them at once.
  std::atomic<int> inits{0}, frees{0}, outputs{0};
  bool linear = false;
};

TEST(ShadingTest, ARenderInitialisesSamplesOnThreadsAndFrees) {
  hosttest::ResetRegistrations();
  ASSERT_TRUE(RegisterShaderPlugin(1999001, String("uv"), 0, UvShader::Alloc, String(), 0));
  BaseShader* sh = BaseShader::Alloc(1999001);
  ASSERT_NE(sh, nullptr);
  // The node data belongs to the shader, so uv must not be read after BaseShader::Free.
  auto* uv = sh->GetNodeData<UvShader>();
  VolumeData vd;
  std::vector<ChannelData> samples(100);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Each sample gets its own position, so a colour stored in the wrong slot shows up.
    samples[i].p = Vector(double(i), -double(i), 0);
    samples[i].vd = &vd;
  }
  InitRenderStruct irs;
  irs.linear_workflow = true;
  const auto result = hosttest::RenderShaderSamples(sh, irs, samples, 4);
  ASSERT_EQ(result.init, INITRENDERRESULT::OK);
  ASSERT_EQ(result.colors.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(result.colors[i], Vector(double(i), -double(i), 1));
  EXPECT_EQ(uv->inits, 1);
  EXPECT_EQ(uv->frees, 1);
  EXPECT_EQ(uv->outputs, 100);
  EXPECT_TRUE(uv->linear);

  // A failed init samples nothing and frees nothing.
  sh->GetDataInstance()->SetBool(1, true);
  // The counters carry on from the first render, so frees staying at 1 means this run added none.
  const auto failed = hosttest::RenderShaderSamples(sh, irs, samples, 2);
  EXPECT_EQ(failed.init, INITRENDERRESULT::UNKNOWNERROR);
  EXPECT_TRUE(failed.colors.empty());
  EXPECT_EQ(uv->frees, 1);
  BaseShader::Free(sh);
  EXPECT_EQ(hosttest::RenderShaderSamples(nullptr, irs, samples, 1).init, INITRENDERRESULT::UNKNOWNERROR);
  hosttest::ResetRegistrations();
}

} // namespace
