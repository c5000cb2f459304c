// The render cache's picture sizes: 2.5 pixels per printed point, the longer side
// capped at 2400 pixels, each side at least 16.
#include "report/report_render_cache.h"

#include <gtest/gtest.h>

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

}  // namespace
