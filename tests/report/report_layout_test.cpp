#include "report/report_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "report_fixture.h"

namespace cinema {
namespace {

using report_layout::Item;
using report_layout::kFactor;
using report_layout::kFlag;
using report_layout::kMuted;
using testing::PlainScene;
using testing::RichScene;

TEST(RbToWinAnsi, Conversions) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\tb", "a b"},
      {"a\nb\rc", "abc"},
      {"\u20ac", "\x80"},
      {"\u2192 \u2190", "-> <-"},
      {"\u2264\u2265\u2248", "<=>=~"},
      {"\u2713", "?"},
      {"\xFF", "?"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\u2212" "5", "-5"},
      {"\u2010\u2011", "--"},
      {"\u2003\u202F\u2009", "   "},
      {"\u2000\u2001\u2008", "???"},
      {"\u0080\u009f\x7f", "???"},
      {"\u00a0\u00b7\u00d7", "\xA0\xB7\xD7"},
      {"\u2013\u2014\u2026\u2019\u0152\u0178\u017e", "\x96\x97\x85\x92\x8C\x9F\x9E"},
      // Damaged sequences: each shows as one "?", and a byte that does not continue
      // a sequence starts the next character.
      {"\xC3" "A", "?A"},
      {"\xE2\x82" "A", "?A"},
      {"\xF0\x9F\x98" "A", "?A"},
      {"\xC3\xC3\xA9", "?\xE9"},
      {"\xE2" "\u00e9", "?\xE9"},
      {"\xC3\t" "b", "? b"},
      {"\xC3\n" "b", "?b"},
      {"\x80" "A", "?A"},  // a stray continuation byte
      {"\xC3\xA9\xA9", "\xE9?"},
      {"\xF8\x88\x80\x80\x80", "?????"},
      {"a\xC3", "a?"},  // cut short by the end
      {"a\xE2\x82", "a?"},
      {"a\xF0\x9F\x98", "a?"},
      {"\xC3\xC3", "??"},
      {"\xC0\xAF" "a", "?a"},  // overlong forms, here of "/", U+007F, "A" and NUL
      {"\xE0\x80\xAF\xF0\x80\x80\xAF\xC1\xBF", "???"},
      {"\xC1\x81\xE0\x81\x81", "??"},
      {"\xC0\x80" "b", "?b"},
      {"\xED\xA0\x80\xF4\x90\x80\x80", "??"},  // a surrogate, beyond U+10FFFF
      {"\xC2\x80\xE0\xA0\x80", "??"},  // the smallest of each length are characters
      {"\xF0\x9F\x98\x80", "?"},
  };
  for (Case const& c : cases) EXPECT_EQ(RbToWinAnsi(c.in), c.out) << c.in;
}

TEST(RbTextWidth, MetricAnchors) {
  struct Case {
    std::string text;
    double size;
    bool bold;
    double width;
  } cases[] = {
      {"", 10, false, 0},           {"\n", 10, false, 0},        {"\u00e9", 10, false, 5.56},
      {"e", 10, false, 5.56},       {"\u2192", 10, false, 9.17}, {"W", 10, false, 9.44},
      {"W", 10, true, 9.44},        {"7", 10, false, 5.56},      {"7", 10, true, 5.56},
      {"Helvetica", 10, false, 41.12}, {"'", 10, false, 1.91},   {"'", 10, true, 2.38},
      {"`", 10, false, 3.33},       {"`", 10, true, 3.33},       {"\u20ac", 10, false, 5.56},
      {"\u2014", 10, true, 10.0},   {"\u00d7", 10, false, 5.84}, {"\u00a0", 10, false, 2.78},
      {"\u2019", 10, false, 2.22},  {"\u2019", 10, true, 2.78},  {"\u00c6\u00e6", 10, false, 18.89},
      {"\u00ec", 10, true, 2.78},   {"\u00dc", 10, true, 7.22},  {"@", 10, true, 9.75},
      {"\u00b2", 20, false, 6.66},  {"\xC3" "A", 10, false, 12.23}, {"a\xE2\x82", 10, false, 11.12},
  };
  for (Case const& c : cases)
    EXPECT_NEAR(RbTextWidth(c.text, c.size, c.bold), c.width, 1e-9) << c.text << " " << c.bold;
}

// The width tables against the font metrics that groff converted from the
// same Adobe metric files, when groff's PostScript fonts are installed.
TEST(RbTextWidth, AsciiWidthsMatchGroffMetrics) {
  const char* names[95] = {
      "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
      "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
      "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
      "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E",
      "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W",
      "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
      "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",
      "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
      "asciitilde"};
  for (bool bold : {false, true}) {
    std::ifstream in(std::string("/usr/share/groff/current/font/devps/") + (bold ? "HB" : "HR"));
    if (!in) GTEST_SKIP() << "groff's PostScript font metrics are not installed";
    std::map<std::string, int> width;
    std::string line;
    bool charset = false;
    while (std::getline(in, line)) {
      if (line == "charset") {
        charset = true;
        continue;
      }
      if (!charset) continue;
      std::vector<std::string> fields;
      std::stringstream split(line);
      for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
      if (fields.size() >= 5 && fields[1] != "\"") width[fields[4]] = std::stoi(fields[1]);
    }
    for (int code = 32; code <= 126; ++code) {
      ASSERT_EQ(width.count(names[code - 32]), 1u) << names[code - 32];
      EXPECT_NEAR(RbTextWidth(std::string(1, char(code)), 1000, bold), width[names[code - 32]],
                  1e-9)
          << names[code - 32] << (bold ? " bold" : "");
    }
  }
}

TEST(RbWrap, HardLinesAndSpaces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(RbWrap("", 10, false, 100), V{""});
  EXPECT_EQ(RbWrap("a\n\nb", 10, false, 100), (V{"a", "", "b"}));
  EXPECT_EQ(RbWrap("a\r\nb", 10, false, 100), (V{"a", "b"}));
  EXPECT_EQ(RbWrap("a\n", 10, false, 100), (V{"a", ""}));
  EXPECT_EQ(RbWrap("ab   cd", 10, false, 100), V{"ab   cd"});
  EXPECT_EQ(RbWrap("  ab", 10, false, 100), V{"  ab"});
  // "aaa bbb" is 36.14 wide at size 10: it breaks at 36.
  EXPECT_EQ(RbWrap("aaa bbb", 10, false, 36.2), V{"aaa bbb"});
  EXPECT_EQ(RbWrap("aaa bbb", 10, false, 36), (V{"aaa", "bbb"}));
}

TEST(RbWrap, LongWordsAreCutAtCharacters) {
  using V = std::vector<std::string>;
  // Each "é" is 5.56 wide; 12 units hold two of them.
  EXPECT_EQ(RbWrap("\u00e9\u00e9\u00e9\u00e9\u00e9", 10, false, 12),
            (V{"\u00e9\u00e9", "\u00e9\u00e9", "\u00e9"}));
  EXPECT_EQ(RbWrap("x \u00e9\u00e9\u00e9", 10, false, 12), (V{"x", "\u00e9\u00e9", "\u00e9"}));
  // A one-character word wider than the line stands alone and overflows.
  EXPECT_EQ(RbWrap("W", 10, false, 5), V{"W"});
  EXPECT_EQ(RbWrap("i W i", 10, false, 5), (V{"i", "W", "i"}));
  // The same for a character of several bytes, also when it ends a cut word:
  // no empty line follows it.
  EXPECT_EQ(RbWrap("\u00c9", 10, false, 5), V{"\u00c9"});
  EXPECT_EQ(RbWrap("i\u00c9", 10, false, 5), (V{"i", "\u00c9"}));
  EXPECT_EQ(RbWrap("i\u00c9 i", 10, false, 5), (V{"i", "\u00c9", "i"}));
  for (std::string const& line : RbWrap(std::string(200, 'm'), 10, false, 50))
    EXPECT_LE(RbTextWidth(line, 10, false), 50.0);
}

TEST(RbWrap, ARangeTooWideIsCutAfterItsDashNeverInsideANumber) {
  using V = std::vector<std::string>;
  const std::string range = "2,52\u20133,08\u00a0m", dash = "2,52\u2013";
  const double whole = RbTextWidth(range, 9, false), head = RbTextWidth(dash, 9, false);
  const double rest = RbTextWidth("3,08\u00a0m", 9, false);
  struct Case {
    const char* what;
    double width;
    V lines;
  } cases[] = {
      {"fits", whole + 0.1, V{range}},
      {"one character short", whole - 0.1, V{dash, "3,08\u00a0m"}},
      {"the dash's side and the unit's just fit", std::max(head, rest) + 0.1, V{dash, "3,08\u00a0m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RbWrap(range, 9, false, c.width), c.lines);
  }
  // Beside other words, the range moves whole to a line of its own where it fits there.
  EXPECT_EQ(RbWrap("at " + range, 9, false, whole + 0.1), (V{"at", range}));
  // Narrower than either side, the rest is cut at characters as any word.
  for (const std::string& line : RbWrap(range, 9, false, head - 0.1)) EXPECT_LE(RbTextWidth(line, 9, false), head);
}

TEST(RbWrap, LongWordsAreMeasuredOnce) {
  // A word with no space, plain and accented, is cut with each character
  // measured about once, not once per line it is cut into.
  struct Case {
    std::string unit;
    int count;
  };
  for (Case const& c : {Case{"m", 20000}, Case{"\u00e9", 10000}, Case{"ab\u00e9", 5000}}) {
    std::string word;
    for (int i = 0; i < c.count; ++i) word += c.unit;
    const std::uint64_t before = report_text::MeasuredBytes();
    const auto lines = RbWrap(word, 10, false, 50);
    const std::uint64_t measured = report_text::MeasuredBytes() - before;
    EXPECT_LE(measured, 3 * word.size()) << c.unit;
    ASSERT_GT(lines.size(), 100u) << c.unit;
    std::string joined;
    for (std::string const& line : lines) {
      EXPECT_LE(RbTextWidth(line, 10, false), 50.0);
      joined += line;
    }
    EXPECT_EQ(joined, word) << c.unit;
  }
}

TEST(RbLayoutReport, EmptyReportIsOnePage) {
  RbReport report;
  report.showHeader = false;
  report.meta.title = "Plan";
  auto pages = RbLayoutReport(report, RbSceneData{}, nullptr);
  ASSERT_EQ(pages.size(), 1u);
  auto const& ops = pages[0].ops;
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0].kind, FillOp);
  EXPECT_NEAR(ops[0].w, 595.276, 1e-9);
  EXPECT_NEAR(ops[0].h, 792 * kFactor, 1e-9);
  EXPECT_EQ(ops[1].kind, RuleOp);
  EXPECT_NEAR(ops[1].y, 748.6 * kFactor, 1e-9);
  EXPECT_NEAR(ops[1].x, 44 * kFactor, 1e-9);
  EXPECT_EQ(ops[2].text, "Plan");
  EXPECT_EQ(ops[3].text, "1 / 1");
  EXPECT_NEAR(ops[3].y, 764.44 * kFactor, 1e-9);
  EXPECT_NEAR(ops[3].size, 8 * kFactor, 1e-12);
  EXPECT_NEAR(ops[3].x + ops[3].w, 516 * kFactor, 1e-9);

  report.meta.title.clear();
  EXPECT_EQ(RbLayoutReport(report, RbSceneData{}, nullptr)[0].ops.size(), 3u);
}

TEST(RbLayoutReport, ALongTitleWithoutSpacesIsLaidOutInWorkItsLengthBounds) {
  // A stored title of 60 000 bytes without a space: its lines are balanced (a
  // score of wraps), every page's footer shortens it; each costs what the
  // title's length does at most.
  RbReport report;
  for (int i = 0; i < 20000; ++i) report.meta.title += i % 2 ? "Ab" : "\u00e9";
  const std::size_t n = report.meta.title.size();
  const std::uint64_t before = report_text::MeasuredBytes();
  const auto pages = RbLayoutReport(report, RbSceneData{}, nullptr);
  const std::uint64_t measured = report_text::MeasuredBytes() - before;
  ASSERT_GT(pages.size(), 10u);
  EXPECT_LE(measured, 80 * n);
  // The footer of the last page holds the title shortened with an ellipsis.
  bool shortened = false;
  for (RbOp const& op : pages.back().ops)
    shortened = shortened || (op.size < 9 && op.text.size() > 3 && op.text.rfind("\u2026") == op.text.size() - 3 &&
                              report.meta.title.rfind(op.text.substr(0, op.text.size() - 3), 0) == 0);
  EXPECT_TRUE(shortened);
}

TEST(RbLayoutReport, LongFooterTitleIsShortenedWholeCharacters) {
  RbReport report;
  report.showHeader = false;
  for (int i = 0; i < 40; ++i) report.meta.title += "\u00c9t\u00e9 ";
  auto pages = RbLayoutReport(report, RbSceneData{}, nullptr);
  RbOp const& title = pages[0].ops[2];
  RbOp const& number = pages[0].ops[3];
  ASSERT_GE(title.text.size(), 3u);
  EXPECT_EQ(title.text.substr(title.text.size() - 3), "\u2026");
  EXPECT_LE(title.w / kFactor, 472 - number.w / kFactor - 16 + 1e-9);
  EXPECT_EQ(RbToWinAnsi(title.text).find('?'), std::string::npos);  // never cut inside a letter
  EXPECT_LT(title.x + title.w, number.x);
}

Item Sized(double gap, double height) {
  Item item;
  item.gap = gap;
  item.height = height;
  return item;
}

TEST(Paginate, BreaksGapsAndKeepWithNext) {
  std::vector<int> pageOf;
  // 650 used, then 40 more: 690 > 684 opens page 2; 644 + 40 stays.
  std::vector<Item> items = {Sized(0, 650), Sized(10, 30)};
  auto pages = Paginate(items, pageOf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pageOf, (std::vector<int>{0, 2}));
  EXPECT_DOUBLE_EQ(pages[1][0].y, 0);  // the gap is dropped at the top of a page
  items = {Sized(0, 644), Sized(10, 30)};
  EXPECT_EQ(Paginate(items, pageOf).size(), 1u);

  // A heading moves with the block that follows it.
  items = {Sized(0, 600), Sized(24, 26), Sized(8, 100)};
  items[1].keepWithNext = true;
  pages = Paginate(items, pageOf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pageOf, (std::vector<int>{0, 2, 0}));
  EXPECT_DOUBLE_EQ(pages[1][1].y, 26 + 8);

  // breakBefore never leaves an empty first page.
  items = {Sized(24, 10), Sized(24, 10)};
  items[0].breakBefore = items[1].breakBefore = true;
  pages = Paginate(items, pageOf);
  EXPECT_EQ(pages.size(), 2u);
  EXPECT_EQ(pageOf, (std::vector<int>{0, 2}));

  // The used height counts the dropped gap too.
  items = {Sized(0, 650), Sized(30, 10), Sized(0, 650)};
  pages = Paginate(items, pageOf);
  EXPECT_EQ(pageOf, (std::vector<int>{0, 2, 3}));
}

TEST(Paginate, RepeatsTableHeaderOnNewPages) {
  std::vector<Item> items = {Sized(8, 20)};
  for (int i = 0; i < 40; ++i) {
    items.push_back(Sized(0, 30));
    items.back().repeatItem = 0;
  }
  std::vector<int> pageOf;
  auto pages = Paginate(items, pageOf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1][0].item, &items[0]);
  EXPECT_DOUBLE_EQ(pages[1][0].y, 0);
  EXPECT_DOUBLE_EQ(pages[1][1].y, 20);
}

RbReport OneSection(std::vector<RbBlock> blocks, std::string title = "Section") {
  RbReport report;
  report.showHeader = false;
  RbSection section;
  section.id = 1;
  section.title = std::move(title);
  for (RbBlock& b : blocks) b.id = report.nextId++ + 1;
  report.nextId += 1;
  section.blocks = std::move(blocks);
  report.sections.push_back(std::move(section));
  return report;
}

RbBlock TextBlock(int lines) {
  RbBlock block;
  block.type = RbBlockType::Text;
  for (int i = 0; i < lines; ++i) block.text += (i ? "\n" : "") + std::string("line");
  return block;
}

TEST(BuildItems, TextBlocksSplitOnlyWhenTallerThanAPage) {
  struct Case {
    int lines;
    std::size_t items;
  } cases[] = {{0, 1}, {1, 1}, {41, 1}, {42, 42}};
  for (Case const& c : cases) {
    auto items = BuildItems(OneSection({TextBlock(c.lines)}), RbSceneData{}, nullptr);
    ASSERT_EQ(items.size(), 1 + c.items) << c.lines;
    EXPECT_DOUBLE_EQ(items[1].gap, 8);
    if (c.items == 1) {
      EXPECT_NEAR(items[1].height, 16.275 * c.lines, 1e-9);
    } else {
      EXPECT_DOUBLE_EQ(items[2].gap, 0);
      EXPECT_DOUBLE_EQ(items[2].height, 16.275);
    }
  }
  // A 42-line paragraph runs on to page 2, line by line.
  auto pages = RbLayoutReport(OneSection({TextBlock(42)}), RbSceneData{}, nullptr);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].ops.back().text, "2 / 2");
}

TEST(BuildItems, HeaderGeometry) {
  RbReport report;
  report.meta.title = "Short";
  report.meta.place = "Hall";
  auto items = BuildItems(report, RbSceneData{}, nullptr);
  ASSERT_EQ(items.size(), 1u);
  Item const& header = items[0];
  EXPECT_EQ(header.sectionId, 0);
  EXPECT_EQ(header.blockId, 0);
  ASSERT_GE(header.ops.size(), 3u);
  EXPECT_EQ(header.ops[0].kind, FillOp);
  EXPECT_EQ(header.ops[1].text, "VIDEO INSTALLATION REPORT");
  EXPECT_NEAR(header.ops[1].y, 8.84, 1e-9);
  EXPECT_EQ(header.ops[2].text, "Short");
  EXPECT_NEAR(header.ops[2].y, 40.12, 1e-9);
  // title 18.4 + 27.6 + 6, no summary, facts 16 below, one value line of 14.725
  EXPECT_NEAR(header.height, 52 + 16 + 11.625 + 14.725, 1e-9);

  // A two-line title is balanced: both lines come out of similar length.
  report.meta.title =
      "Lights on the Hall and the Clock Tower, with the Forestage Floor, Winter Season";
  items = BuildItems(report, RbSceneData{}, nullptr);
  std::vector<double> widths;
  for (RbOp const& op : items[0].ops)
    if (op.size == 24) widths.push_back(op.w);
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_LT(std::fabs(widths[0] - widths[1]), 80);
}

TEST(BuildItems, SectionHeadings) {
  RbReport report;
  report.showHeader = false;
  for (int i = 0; i < 10; ++i) {
    RbSection s;
    s.id = 100 + i;
    s.title = i == 9 ? std::string(60, 'W') : "Title";
    report.sections.push_back(s);
  }
  auto items = BuildItems(report, RbSceneData{}, nullptr);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[8].ops[0].text, "09");
  EXPECT_EQ(items[9].ops[0].text, "10");
  EXPECT_NEAR(items[9].ops[0].y, 14.7, 1e-9);
  EXPECT_FALSE(items[0].keepWithNext);  // no block follows
  EXPECT_EQ(items[9].sectionId, 109);
  // The long title continues under the number.
  EXPECT_GT(items[9].ops[1].x, 0);
  EXPECT_DOUBLE_EQ(items[9].ops[2].x, 0);
  EXPECT_NEAR(items[9].ops[2].y, 14.7 + 19.5, 1e-9);
}

TEST(BuildItems, TablesColumnsRowsAndLegend) {
  RbBlock block;
  block.type = RbBlockType::Table;
  block.source = RbTableSource::Rigs;
  auto items = BuildItems(OneSection({block}), RichScene(), nullptr);
  ASSERT_EQ(items.size(), 3u);  // heading, table, legend
  Item const& table = items[1];
  EXPECT_DOUBLE_EQ(table.gap, 8);
  EXPECT_EQ(table.ops[0].text, "RIG");
  EXPECT_DOUBLE_EQ(table.ops[0].x, 4);
  EXPECT_NEAR(table.ops[0].y, 11.2875, 1e-9);
  EXPECT_EQ(table.ops[1].text, "UNIT");
  EXPECT_NEAR(table.ops[1].x, 472 * 0.08 + 4, 1e-9);
  int red = 0, indented = 0;
  for (RbOp const& op : table.ops) {
    if (op.kind == TextOp && op.color == kFlag) ++red;
    if (op.kind == TextOp && op.x == 16 && op.color == kMuted) ++indented;
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(indented, 0);  // machine rows: muted, first cell indented by 12
  EXPECT_DOUBLE_EQ(items[2].gap, 4);
  EXPECT_EQ(items[2].ops[0].text.rfind("In red: the lens ran out", 0), 0u);

  // Without expandStacks the machines go and only the notes stay; no red, no legend.
  block.expandStacks = false;
  items = BuildItems(OneSection({block}), RichScene(), nullptr);
  ASSERT_EQ(items.size(), 2u);
  for (RbOp const& op : items[1].ops) EXPECT_NE(op.color, kFlag);
  // A flagged cell with flagRange off prints in the row's colour.
  block.expandStacks = true;
  block.flagRange = false;
  items = BuildItems(OneSection({block}), RichScene(), nullptr);
  ASSERT_EQ(items.size(), 2u);

  // An empty table prints its sentence in place of rows.
  block.source = RbTableSource::Inventory;
  items = BuildItems(OneSection({block}), RbSceneData{}, nullptr);
  ASSERT_EQ(items.size(), 2u);
  bool found = false;
  for (RbOp const& op : items[1].ops) found = found || op.text == "No projector in the scene.";
  EXPECT_TRUE(found);
}

TEST(BuildItems, LongTableRepeatsItsHeaderOnEveryPage) {
  RbBlock block;
  block.type = RbBlockType::Table;
  block.source = RbTableSource::Inventory;
  RbSceneData scene = PlainScene(120);
  auto items = BuildItems(OneSection({block}), scene, nullptr);
  ASSERT_EQ(items.size(), 2u + 120u);
  EXPECT_TRUE(items[1].keepWithNext);
  for (std::size_t i = 2; i < items.size(); ++i) EXPECT_EQ(items[i].repeatItem, 1);
  auto pages = RbLayoutReport(OneSection({block}), scene, nullptr);
  ASSERT_GE(pages.size(), 3u);
  for (std::size_t p = 1; p < pages.size(); ++p) {
    // paper, then the repeated header's first heading at the body's top
    EXPECT_EQ(pages[p].ops[1].text, "ID") << "page " << p + 1;
    EXPECT_NEAR(pages[p].ops[1].y, (44 + 11.2875) * kFactor, 1e-9);
  }
}

TEST(RbFrameRects, LayoutsAndAllVps) {
  RbSceneData scene = RichScene();
  RbBlock block;
  block.type = RbBlockType::RenderFrames;
  block.ratio = RbRatio::Ratio16x9;
  auto rects = RbFrameRects(block, scene);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_NEAR(rects[0].w, 472 * kFactor, 1e-9);
  EXPECT_NEAR(rects[0].w, 501.73, 0.005);
  EXPECT_NEAR(rects[0].h, 265.5 * kFactor, 1e-9);
  auto items = BuildItems(OneSection({block}), scene, nullptr);
  EXPECT_NEAR(items[1].height, 265.5 + 4, 1e-9);

  block.layout = RbLayout::LargeTwoSmall;
  rects = RbFrameRects(block, scene);
  ASSERT_EQ(rects.size(), 3u);
  const double col = 73.66666666666667, pitch = 79.66666666666667;
  double large = 4 * col + 18;
  double row = (large / (16.0 / 9.0) - 6) / 2;
  EXPECT_NEAR(rects[0].w / kFactor, large, 1e-9);
  EXPECT_NEAR(rects[0].h / kFactor, 2 * row + 6, 1e-9);
  EXPECT_NEAR(rects[1].x / kFactor, 4 * pitch, 1e-9);
  EXPECT_NEAR(rects[2].y / kFactor, row + 6, 1e-9);
  EXPECT_NEAR(rects[2].w / kFactor, 2 * col + 6, 1e-9);

  RbBlock all;
  all.type = RbBlockType::AllVps;
  all.vpColumns = 3;
  RbSceneData five = PlainScene(5);
  five.projectors[4].resX = 0;  // no resolution: 1.6
  five.projectors[3].resX = 3840;
  five.projectors[3].resY = 2160;
  rects = RbFrameRects(all, five);
  ASSERT_EQ(rects.size(), 5u);
  double w = (472 - 12) / 3.0;
  EXPECT_NEAR(rects[3].x, 0, 1e-9);
  EXPECT_NEAR(rects[3].y / kFactor, w / 1.6 + 6, 1e-9);
  EXPECT_NEAR(rects[3].h / kFactor, w / (3840.0 / 2160.0), 1e-9);
  EXPECT_NEAR(rects[4].h / kFactor, w / 1.6, 1e-9);
  EXPECT_NEAR(rects[4].x / kFactor, w + 6, 1e-9);

  all.vpColumns = 0;  // raised to 1
  EXPECT_NEAR(RbFrameRects(all, five)[0].w / kFactor, 472, 1e-9);
  EXPECT_TRUE(RbFrameRects(all, RbSceneData{}).empty());
  all.caption.clear();
  items = BuildItems(OneSection({all}), RbSceneData{}, nullptr);
  EXPECT_DOUBLE_EQ(items[1].height, 4);
}

TEST(BuildItems, FramesByState) {
  RbSceneData scene = RichScene();
  RbBlock block;
  block.type = RbBlockType::RenderFrames;
  block.layout = RbLayout::SideBySide;
  block.cameras = {scene.projectors[0].key, "cam:ffffffffffffffff"};
  block.pattern = {true};
  block.caption = "Caption";
  RbReport report = OneSection({block});
  int id = report.sections[0].blocks[0].id;

  auto none = BuildItems(report, scene, nullptr)[1].ops;
  ASSERT_GE(none.size(), 4u);
  EXPECT_EQ(none[0].kind, OutlineOp);
  EXPECT_TRUE(none[0].dashed);
  EXPECT_TRUE(none[0].clip);
  EXPECT_EQ(none[1].text, "C4D render \u00b7 From P1 \u00b7 test pattern");
  EXPECT_DOUBLE_EQ(none[1].x, 7);
  EXPECT_EQ(none[3].text, "C4D render \u00b7 Missing camera");
  EXPECT_EQ(none.back().text, "Caption");

  auto queued = BuildItems(report, scene, [](int, int) { return RbFrameState::Queued; })[1].ops;
  EXPECT_EQ(queued[0].kind, FillOp);
  EXPECT_EQ(queued[2].text, "Rendering\u2026 \u00b7 From P1 \u00b7 test pattern");

  auto ready = BuildItems(report, scene, [&](int blockId, int frame) {
    return blockId == id && frame == 1 ? RbFrameState::Ready : RbFrameState::NoPicture;
  })[1].ops;
  bool image = false;
  for (RbOp const& op : ready) {
    if (op.kind != ImageOp) continue;
    image = true;
    EXPECT_EQ(op.imageBlock, id);
    EXPECT_EQ(op.imageFrame, 1);
    EXPECT_TRUE(op.clip);
  }
  EXPECT_TRUE(image);
}

TEST(BuildItems, TallFramesStayOnThePage) {
  // A portrait projector in one column, and many projectors in an All VPs view.
  RbSceneData scene = PlainScene(40);
  scene.projectors[0].resX = 1080;
  scene.projectors[0].resY = 1920;
  scene.projectors[1].resX = 1;
  scene.projectors[1].resY = 10000;
  scene.cameras[2] = testing::ProjectorChoice(scene.projectors[0]);
  RbBlock all;
  all.type = RbBlockType::AllVps;
  all.vpColumns = 1;
  all.caption = "Every projector";
  auto items = BuildItems(OneSection({all}), scene, nullptr);
  ASSERT_EQ(items.size(), 1u + 40u + 1u);  // one item per row, then the caption
  for (std::size_t i = 1; i < items.size(); ++i) EXPECT_LE(items[i].gap + items[i].height, 684);
  auto rects = RbFrameRects(all, scene);
  EXPECT_NEAR(rects[1].h, 600.0 * kFactor, 1e-9);  // narrowed to fit, its own shape kept
  EXPECT_NEAR(rects[1].h / rects[1].w, 10000.0, 1e-6);
  auto pages = RbLayoutReport(OneSection({all}), scene, nullptr);
  for (RbPage const& page : pages) {
    // Everything between the paper and the footer stays inside the body.
    for (std::size_t i = 1; i + 3 < page.ops.size(); ++i)
      EXPECT_LE(page.ops[i].y + page.ops[i].h, (44 + 684) * kFactor + 1e-9) << page.ops[i].text;
  }

  RbBlock portrait;
  portrait.type = RbBlockType::RenderFrames;
  portrait.cameras = {scene.projectors[0].key};
  items = BuildItems(OneSection({portrait}), scene, nullptr);
  EXPECT_LE(items[1].height + items[1].gap, 684);
  auto r = RbFrameRects(portrait, scene);
  EXPECT_NEAR(r[0].w / r[0].h, 1080.0 / 1920.0, 1e-9);  // shape kept, size reduced
}

// A tall camera in the one-frame layout: the frame keeps the full body width, and so the
// height width / aspect, as long as the block fits on a page with its gap and caption.
TEST(RbFrameRects, TallCamerasKeepTheFullWidthWhileTheBlockFitsAPage) {
  struct Case {
    int width, height;
    const char* caption;
    double frameHeight;  // layout units
  };
  const Case cases[] = {
      {790, 1000, "", 472 / 0.79},
      {750, 1000, "One line", 472 / 0.75},
      {720, 1000, "One line", 472 / 0.72},
      {710, 1000, "", 472 / 0.71},
      {710, 1000, "One line", 684 - 8 - 4 - 13.95},  // would run past the body: scaled down
      {500, 1000, "", 684 - 8 - 4},
      {250, 1000, "", 684 - 8 - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " '" << c.caption << "'");
    RbSceneData scene = testing::PlainScene(1);
    scene.cameras.push_back({"cam:tall", "Camera: tall", "Tall", c.width, c.height});
    RbBlock block;
    block.type = RbBlockType::RenderFrames;
    block.layout = RbLayout::Single;
    block.cameras = {"cam:tall"};
    block.caption = c.caption;
    const auto rects = RbFrameRects(block, scene);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].h, c.frameHeight * kFactor, 1e-9);
    EXPECT_NEAR(rects[0].w / rects[0].h, double(c.width) / c.height, 1e-9);
    const auto items = BuildItems(OneSection({block}), scene, nullptr);
    EXPECT_LE(items[1].gap + items[1].height, 684 + 1e-9);
  }
}

TEST(BuildItems, ItemsTallerThanAPageAreCutBetweenLines) {
  RbSceneData scene = PlainScene(3);
  std::string longName;
  for (int i = 0; i < 400; ++i) longName += "word ";
  scene.projectors[1].model = longName;
  RbBlock block;
  block.type = RbBlockType::Table;
  RbReport report = OneSection({block});
  report.showHeader = true;
  report.meta.title = longName;
  auto pages = RbLayoutReport(report, scene, nullptr);
  ASSERT_GE(pages.size(), 3u);
  std::size_t words = 0;
  for (RbPage const& page : pages) {
    for (std::size_t i = 1; i + 3 < page.ops.size(); ++i) {
      RbOp const& op = page.ops[i];
      EXPECT_LE(op.y + op.h, (44 + 684) * kFactor + 1e-9) << op.text;
      EXPECT_GE(op.y, 44 * kFactor - 1e-9) << op.text;
      for (std::size_t at = op.text.find("word"); at != std::string::npos;
           at = op.text.find("word", at + 1))
        ++words;
    }
  }
  EXPECT_EQ(words, 800u);  // nothing lost: the title's and the cell's words
}

TEST(RbLayoutSheet, EmptyReportAndPageStarts) {
  RbReport empty;
  empty.showHeader = false;
  RbSheet sheet = RbLayoutSheet(empty, RbSceneData{}, nullptr);
  EXPECT_TRUE(sheet.items.empty());
  EXPECT_NEAR(sheet.height, 93.54337142857142, 1e-9);
  EXPECT_EQ(sheet.SectionPageStart(1), 0);
  EXPECT_EQ(sheet.BlockPageStart(1), 0);
}

// The demo report over the rich scene: the pages and the sheet agree on where
// every page begins.
TEST(RbLayoutReport, DemoPagesAndSheetAgree) {
  RbSceneData scene = RichScene();
  RbReport report = RbDemoReport(scene);
  report.sections[2].newPage = true;
  RbBlock lines = TextBlock(42);
  lines.id = report.nextId++;
  report.sections[3].blocks.insert(report.sections[3].blocks.begin(), lines);

  auto pages = RbLayoutReport(report, scene, nullptr);
  RbSheet sheet = RbLayoutSheet(report, scene, nullptr);
  ASSERT_GE(pages.size(), 3u);
  const std::string n = std::to_string(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    auto const& ops = pages[p].ops;
    EXPECT_EQ(ops.front().kind, FillOp);
    EXPECT_EQ(ops.back().text, std::to_string(p + 1) + " / " + n);
    EXPECT_EQ(ops[ops.size() - 2].text, report.meta.title);
    EXPECT_EQ(ops[ops.size() - 3].kind, RuleOp);
  }
  EXPECT_EQ(sheet.items.front().pageStart, 0);
  // The section that asks for a new page starts the page the footer numbers.
  int start = sheet.SectionPageStart(report.sections[2].id);
  ASSERT_GT(start, 1);
  bool seen = false;
  for (RbOp const& op : pages[std::size_t(start - 1)].ops)
    seen = seen || op.text == report.sections[2].title;
  EXPECT_TRUE(seen);
  // Every page after the first is opened by exactly one sheet item.
  std::vector<int> starts;
  for (RbSheetItem const& item : sheet.items)
    if (item.pageStart > 0) starts.push_back(item.pageStart);
  ASSERT_EQ(starts.size(), pages.size() - 1);
  for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(starts[i], int(i) + 2);
  // Items stack with every gap kept.
  for (std::size_t i = 1; i < sheet.items.size(); ++i) {
    auto const& a = sheet.items[i - 1];
    auto const& b = sheet.items[i];
    EXPECT_NEAR(b.top, a.top + a.height + b.gap, 1e-6);
  }
  EXPECT_EQ(sheet.BlockPageStart(9999), 0);
  // The long paragraph opens a page with a later line; the block itself
  // answers only for its first item.
  int opened = 0;
  const RbSheetItem* firstLine = nullptr;
  for (RbSheetItem const& item : sheet.items) {
    if (item.blockId != lines.id) continue;
    if (!firstLine) firstLine = &item;
    opened += item.pageStart > 0;
  }
  ASSERT_NE(firstLine, nullptr);
  EXPECT_EQ(firstLine->pageStart, 0);  // it starts in the middle of a page
  EXPECT_EQ(sheet.BlockPageStart(lines.id), 0);
  EXPECT_GE(opened, 1);
}

}  // namespace
}  // namespace cinema
