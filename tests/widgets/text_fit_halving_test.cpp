// The halving fit gives FitText's answer for every width, across multi-byte characters.
#include "widgets/text_fit_halving.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cinema::widgets::FitText;
using cinema::widgets::FitTextByHalving;
using cinema::widgets::ShortenByHalving;

// Wide and narrow characters alike: a byte is a pixel, a lead byte three more.
int Measure(const std::string& s) {
  int w = 0;
  for (unsigned char c : s) w += (c & 0xC0) == 0x80 ? 1 : ((c & 0x80) ? 4 : 1);
  return w;
}

TEST(TextFitHalving, AnswersAsFitTextForEveryWidth) {
  const std::string texts[] = {"",
                               "Projector",
                               "Caf\xC3\xA9 \xC3\xA9t\xC3\xA9",
                               "\xE2\x80\x93 VX-15K \xE2\x80\x93 zoom 1.50\xE2\x80\x93" "2.00:1",
                               "\xF0\x9F\x8E\xA5\xF0\x9F\x8E\xA5x",
                               "\x80\x80stray"};
  for (const std::string& text : texts)
    for (int width = -2; width <= Measure(text) + 4; ++width) {
      EXPECT_EQ(FitTextByHalving(text, width, Measure), FitText(text, width, Measure)) << text << " " << width;
      EXPECT_EQ(FitTextByHalving(text, width, Measure, {.ellipsis = "\xE2\x80\xA6", .emptyBelowOnePixel = true}),
                FitText(text, width, Measure, {.ellipsis = "\xE2\x80\xA6", .emptyBelowOnePixel = true}))
          << text << " " << width;
    }
}

TEST(TextFitHalving, MeasuresFarFewerStartsThanCharacters) {
  const std::string text(400, 'x');
  int measures = 0;
  const auto counting = [&](const std::string& s) {
    ++measures;
    return int(s.size());
  };
  EXPECT_EQ(FitTextByHalving(text, 100, counting), std::string(97, 'x') + "...");
  EXPECT_LE(measures, 12);
  // A text already known to be too wide is not measured whole again.
  measures = 0;
  EXPECT_EQ(ShortenByHalving(text, 100, counting, "..."), std::string(97, 'x') + "...");
  EXPECT_LE(measures, 11);
  EXPECT_EQ(ShortenByHalving("", 0, counting, "..."), "...");
}

} // namespace
