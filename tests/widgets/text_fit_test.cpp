// Text fitted to a width with an ellipsis, cut between whole UTF-8 characters.
#include "widgets/text_fit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cinema::widgets::DropLastCharacter;
using cinema::widgets::FitOptions;
using cinema::widgets::FitText;

// One pixel per byte: a cut inside a character would show as a width the table does not expect.
int Bytes(const std::string& s) { return int(s.size()); }

TEST(TextFit, DropsOneWholeCharacter) {
  struct Case {
    std::string text;
    size_t expected;
  } const cases[] = {
      {"", 0},
      {"abc", 2},
      {"ab\xC3\xA9", 2},              // é: two bytes
      {"a\xE2\x80\xA6", 1},           // …: three bytes
      {"\xF0\x9F\x8E\xA5", 0},        // a four-byte character alone
      {"x\xF0\x9F\x8E\xA5y", 5},
      {"\x80\x80", 0},                // stray continuation bytes go with the byte before them
  };
  for (const Case& c : cases) EXPECT_EQ(DropLastCharacter(c.text), c.expected) << c.text;
}

TEST(TextFit, ShortensAtCharacterBoundaries) {
  const std::string accented = "Caf\xC3\xA9 \xC3\xA9t\xC3\xA9";  // 11 bytes
  struct Case {
    std::string text;
    int width;
    std::string expected;
  } const cases[] = {
      {"Projector", 9, "Projector"},
      {"Projector", 8, "Proje..."},
      {"Projector", 3, "..."},
      {"Projector", 0, "..."},
      {accented, 11, accented},
      {accented, 10, "Caf\xC3\xA9 ..."},                // "\xC3\xA9t" would need 3 more
      {accented, 8, "Caf\xC3\xA9..."},
      {accented, 7, "Caf..."},                            // not half of the accent
      {"\xE2\x96\xB2\xE2\x96\xB2\xE2\x96\xB2", 7, "\xE2\x96\xB2..."},
      {"\xE2\x96\xB2\xE2\x96\xB2\xE2\x96\xB2", 5, "..."},
  };
  for (const Case& c : cases) {
    const std::string got = FitText(c.text, c.width, Bytes);
    EXPECT_EQ(got, c.expected) << c.text << " in " << c.width;
    EXPECT_TRUE(got == c.text || Bytes(got) <= c.width || got == "...");
  }
}

TEST(TextFit, OptionsChooseTheMarkAndTheNarrowAnswer) {
  EXPECT_EQ(FitText("Projector", 0, Bytes, {.emptyBelowOnePixel = true}), "");
  EXPECT_EQ(FitText("Projector", -4, Bytes, {.emptyBelowOnePixel = true}), "");
  EXPECT_EQ(FitText("Projector", 1, Bytes, {.emptyBelowOnePixel = true}), "...");
  EXPECT_EQ(FitText("Projector", 6, Bytes, {.ellipsis = "\xE2\x80\xA6"}), "Pro\xE2\x80\xA6");
}

TEST(TextFit, EveryAnswerIsValidUtf8AndFits) {
  // A fixed mix of one- to four-byte characters, fitted to every width.
  const std::string text = "a\xC3\xA9\xE2\x80\xA6\xF0\x9F\x8E\xA5" "b\xC3\xA9\xE2\x80\xA6";
  auto validUtf8 = [](const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (i + n > s.size()) return false;
      for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
      i += n;
    }
    return true;
  };
  for (int width = 0; width <= int(text.size()) + 1; ++width) {
    const std::string got = FitText(text, width, Bytes);
    EXPECT_TRUE(validUtf8(got)) << width;
    if (got != "...") {
      EXPECT_LE(Bytes(got), width);
    }
  }
}

} // namespace
