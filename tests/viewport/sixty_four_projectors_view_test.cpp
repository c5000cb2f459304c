// The view benchmark's frame as a picture: 64 projectors with beams, previews, rings and
// overlays, and the selected one's gauge and handles. Chosen pixels pin what the faster
// drawing paths must keep.
#include "sixty_four_projectors.h"
#include "view_fixture.h"

namespace {

using namespace viewtest;

class SixtyFourProjectorsViewTest : public ViewTest {
protected:
  SixtyFourProjectorsViewTest() : ViewTest(1280, 720) {}
};

TEST_F(SixtyFourProjectorsViewTest, FrameKeepsItsPixels) {
  BaseObject* selected = viewscene::AddSixtyFourProjectors(doc.get());
  ASSERT_TRUE(selected);
  Evaluate();
  viewscene::FrameSixtyFourProjectors(bd);
  ASSERT_TRUE(hosttest::DrawView(bd));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("view_sixty_four_projectors.png")));
  EXPECT_TRUE(Node(selected)->Gauge().Layout().valid);
  struct Row {
    const char* what;
    Int32 x, y;
    int r, g, b;
  };
  const Row rows[] = {
      {"background", 100, 100, 61, 61, 66},
      {"gauge label's backdrop", 1216, 34, 69, 69, 76},
      {"gauge label", 1219, 32, 116, 116, 126},
      {"gauge lens bar", 1262, 100, 51, 92, 52},
      {"gauge ratio bar", 1252, 450, 57, 179, 218},
      {"selected one's image in its overlay", 1236, 397, 255, 102, 179},
      {"first overlay's reach", 24, 377, 255, 204, 0},
      {"first overlay's image", 24, 386, 255, 102, 179},
      {"banking ring", 330, 345, 51, 179, 255},
      {"beam edge", 618, 300, 255, 255, 255},
      {"beam edge behind the gauge's row", 880, 350, 255, 255, 255},
      {"faded beams over each other", 610, 470, 161, 161, 161},
      {"near beams", 600, 700, 179, 179, 181},
      {"near beams over an image plane", 500, 600, 180, 180, 182},
      {"between the beams", 700, 520, 99, 99, 102},
      {"far end of a beam", 1000, 450, 121, 121, 124},
  };
  // Drawn twice: what the drawing keeps between frames must not change the next one.
  for (int frame = 0; frame < 2; ++frame) {
    if (frame) {
      ASSERT_TRUE(hosttest::DrawView(bd));
    }
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << r.what << " in frame " << frame);
      const hosttest::Pixel px = hosttest::ViewPixel(bd, r.x, r.y);
      EXPECT_EQ(px.r, r.r);
      EXPECT_EQ(px.g, r.g);
      EXPECT_EQ(px.b, r.b);
    }
  }
}

} // namespace
