// The render cache's picture sizes: 2.5 pixels per printed point, the longer side
// capped at 2400 pixels, each side at least 16; its queue, pictures and render
// times as the renderer and the editor change them.
#include "report/report_render_cache.h"

#include <gtest/gtest.h>

#include "report_fixture.h"

namespace {

using namespace cinema;

TEST(RenderCachePictureSize, FromThePrintedFrame) {
  struct Case {
    double w, h;
    int pw, ph;
  };
  const Case cases[] = {
      {472, 265.5, 1180, 664},   // 663.75 rounds up
      {1200, 900, 2400, 1800},   // 3000 x 2250 scaled by 0.8
      {4, 2, 16, 16},            // raised to the smallest picture
      {900, 1200, 1800, 2400},   // portrait: the height is the longer side
      {0.2, 0.2, 16, 16},
  };
  for (const Case& c : cases) {
    const RbFramePixels px = RbFramePictureSize(c.w, c.h);
    EXPECT_EQ(px.width, c.pw) << c.w << " x " << c.h;
    EXPECT_EQ(px.height, c.ph) << c.w << " x " << c.h;
  }
}

class RenderCache : public ::testing::Test {
protected:
  RenderCache() : scene(cinema::testing::RichScene()) {
    report.sections.push_back({});
    a = RbMakeBlock(report, RbBlockType::RenderFrames, scene);
    a.cameras = {"top", scene.projectors[0].key};
    a.layout = RbLayout::SideBySide;
    b = RbMakeBlock(report, RbBlockType::RenderFrames, scene);
    b.cameras = {"top"};
  }
  static HostPtr<BaseBitmap> Picture() {
    HostPtr<BaseBitmap> p(BaseBitmap::Alloc());
    p->Init(4, 4, 24);
    return p;
  }
  RbSceneData scene;
  RbReport report;
  RbBlock a, b;
  RbRenderCache cache;
};

TEST_F(RenderCache, QueueAgainMovesTheBlockToTheEndAndKeepsItsPictures) {
  ASSERT_EQ(RbBlockFrameCount(a, scene), 2);
  cache.Queue(a, scene);
  cache.Store(a.id, 0, Picture(), 0);
  cache.Store(a.id, 1, Picture(), 0);
  BaseBitmap* first = cache.Get(a.id, 0);
  cache.Queue(a, scene);
  cache.Queue(b, scene);
  cache.Queue(a, scene);
  // Queued once per frame, behind the other block, with the older pictures still lent.
  const std::vector<std::pair<int, int>> order = {{b.id, 0}, {a.id, 0}, {a.id, 1}};
  EXPECT_EQ(cache.queue, order);
  EXPECT_EQ(cache.PendingOf(a.id), 2);
  EXPECT_EQ(cache.State(a.id, 0), RbFrameState::Queued);
  EXPECT_EQ(cache.Get(a.id, 0), first);
  EXPECT_FALSE(cache.RenderedAt(a.id).empty());
}

TEST_F(RenderCache, RenderTimeOnlyWhenAFrameOfThePassGotAPicture) {
  // Every frame failed: no time, nothing to show.
  cache.Queue(a, scene);
  cache.Store(a.id, 0, nullptr, 0);
  cache.Store(a.id, 1, nullptr, 0);
  EXPECT_EQ(cache.PendingOf(a.id), 0);
  EXPECT_EQ(cache.RenderedAt(a.id), "");
  EXPECT_EQ(cache.State(a.id, 0), RbFrameState::NoPicture);
  // One picture of two: the time is set once the last frame leaves the queue.
  cache.Queue(a, scene);
  cache.Store(a.id, 0, Picture(), 0);
  EXPECT_EQ(cache.RenderedAt(a.id), "");
  cache.Store(a.id, 1, nullptr, 0);
  const std::string first = cache.RenderedAt(a.id);
  EXPECT_EQ(first.size(), 5u);
  // A later pass that fails whole keeps the time of the pictures still shown.
  cache.Queue(a, scene);
  cache.Store(a.id, 0, nullptr, 3 * 3600);
  cache.Store(a.id, 1, nullptr, 3 * 3600);
  EXPECT_EQ(cache.RenderedAt(a.id), first);
  EXPECT_EQ(cache.State(a.id, 0), RbFrameState::Ready);
}

TEST_F(RenderCache, DropForgetsOneBlockAndClearForgetsAll) {
  for (RbBlock const* block : {&a, &b}) {
    cache.Queue(*block, scene);
    for (int i = 0; i < RbBlockFrameCount(*block, scene); ++i) cache.Store(block->id, i, Picture(), 0);
    ASSERT_FALSE(cache.RenderedAt(block->id).empty());
  }
  cache.Queue(a, scene);
  cache.Queue(b, scene);
  cache.Drop(a.id);
  EXPECT_EQ(cache.PendingOf(a.id), 0);
  EXPECT_EQ(cache.Get(a.id, 0), nullptr);
  EXPECT_EQ(cache.State(a.id, 0), RbFrameState::NoPicture);
  EXPECT_EQ(cache.RenderedAt(a.id), "");
  // The other block keeps its queue, picture and time.
  EXPECT_EQ(cache.PendingOf(b.id), 1);
  EXPECT_NE(cache.Get(b.id, 0), nullptr);
  EXPECT_FALSE(cache.RenderedAt(b.id).empty());
  // A dropped block's pass starts afresh: a failed frame records no time.
  cache.Queue(a, scene);
  cache.Store(a.id, 0, nullptr, 0);
  cache.Store(a.id, 1, nullptr, 0);
  EXPECT_EQ(cache.RenderedAt(a.id), "");
  cache.Clear();
  EXPECT_TRUE(cache.queue.empty());
  EXPECT_TRUE(cache.pictures.empty());
  EXPECT_EQ(cache.State(b.id, 0), RbFrameState::NoPicture);
  EXPECT_EQ(cache.RenderedAt(b.id), "");
}

}  // namespace
