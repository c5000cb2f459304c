// The report a planning run exports: built from a scene that keeps none, it holds the
// scene's facts and nothing invented; setups that do not hold are said after the
// placement, in the report's own text style, and a plan whose setups all hold is left as
// it is.
#include "planning/plan_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "report/report_canvas.h"
#include "report/report_layout.h"
#include "report_editor_fixture.h"

namespace cinema {
namespace {

using testing::Colour8;

// Every line of text on the pages, in order.
std::string PagesText(std::vector<RbPage> const& pages) {
  std::string all;
  for (RbPage const& page : pages)
    for (RbOp const& op : page.ops)
      if (op.kind == TextOp) all += op.text + "\n";
  return all;
}

std::vector<std::string> SectionTitles(RbReport const& report) {
  std::vector<std::string> titles;
  for (RbSection const& s : report.sections) titles.push_back(s.title);
  return titles;
}

TEST(SceneReport, HoldsTheScenesTablesAndViewsAndNothingInvented) {
  const RbSceneData scene = testing::RichScene();
  const RbReport report = planning::SceneReport(scene);
  EXPECT_EQ(report.meta.title, "hall");
  EXPECT_EQ(report.meta.place, "");
  EXPECT_EQ(report.meta.client, "");
  EXPECT_EQ(report.meta.dates, "");
  EXPECT_EQ(report.meta.version, "");
  EXPECT_EQ(report.meta.summary, "");
  EXPECT_EQ(SectionTitles(report), (std::vector<std::string>{"Plan view", "Projection surfaces", "Projector inventory",
                                                             "Placement", "Projector views", "Power budget"}));
  std::vector<RbTableSource> tables;
  int planViews = 0, projectorViews = 0;
  std::set<std::int32_t> ids;
  for (RbSection const& s : report.sections) {
    EXPECT_TRUE(ids.insert(s.id).second) << s.title;
    for (RbBlock const& b : s.blocks) {
      EXPECT_TRUE(ids.insert(b.id).second) << s.title;
      EXPECT_NE(b.type, RbBlockType::Text) << s.title << ": no authored paragraph";
      if (b.type == RbBlockType::Table) tables.push_back(b.source);
      if (b.type == RbBlockType::RenderFrames) {
        ++planViews;
        EXPECT_EQ(RbBlockFrameCount(b, scene), 1);
        EXPECT_EQ(RbFrameCamera(b, scene, 0), "top");
        EXPECT_EQ(b.caption, "Top view");
      }
      if (b.type == RbBlockType::AllVps) {
        ++projectorViews;
        EXPECT_EQ(RbBlockFrameCount(b, scene), int(scene.projectors.size()));
        EXPECT_EQ(b.caption,
                  "In reading order: P1 Facade left, P2 Tower, P3 Floor, P4 Facade right, P5 Spare, P6 Clock");
      }
    }
  }
  EXPECT_EQ(tables, (std::vector<RbTableSource>{RbTableSource::Surfaces, RbTableSource::Inventory,
                                                RbTableSource::Placement, RbTableSource::PowerBudget}));
  EXPECT_EQ(planViews, 1);
  EXPECT_EQ(projectorViews, 1);
  EXPECT_GT(report.nextId, *ids.rbegin());
  RbSceneData one = scene;
  one.projectors.resize(1);
  EXPECT_EQ(planning::SceneReport(one).sections[4].blocks[0].caption, "P1 Facade left");

  // Not one line of the demo report's own words reaches the pages.
  const std::string text = PagesText(RbLayoutReport(report, scene, {}));
  const RbReport demo = RbDemoReport(scene, testing::FixedDay());
  std::vector<std::string> invented = {demo.meta.title, demo.meta.place,   demo.meta.client, demo.meta.dates,
                                       demo.meta.version, "Lorem", "ipsum", "Untitled"};
  for (RbSection const& s : demo.sections)
    for (RbBlock const& b : s.blocks)
      if (!b.text.empty()) invented.push_back(b.text.substr(0, 24));
  for (std::string const& words : invented) EXPECT_EQ(text.find(words), std::string::npos) << words << "\n" << text;
  for (const char* fact : {"P6", "HX-20K", "POWER", "Top view"})
    EXPECT_NE(text.find(fact), std::string::npos) << fact << "\n" << text;
}

TEST(SceneReport, TitleComesFromTheDocumentsName) {
  const std::pair<const char*, const char*> cases[] = {
      {"hall.bws", "hall"},          {"site.v2.bws", "site.v2"}, {"Riverside Hall", "Riverside Hall"},
      {".bws", ".bws"},              {"", "Installation report"}};
  for (auto [name, title] : cases) {
    RbSceneData scene = testing::RichScene();
    scene.documentName = name;
    EXPECT_EQ(planning::SceneReport(scene).meta.title, title) << name;
  }
}

// The demo report's five sections with placement as the fourth, a rigs table added where
// a case asks for it.
RbReport Demo(RbSceneData const& scene) { return RbDemoReport(scene, testing::FixedDay()); }

TEST(AddSetupChecks, FollowThePlacementAndSayTheSummarysWords) {
  const RbSceneData scene = testing::RichScene();
  const std::vector<planning::FailedSetup> two = {
      {"P1 Facade left", {"the throw ratio 1.41:1 lies outside the 1.50-2.01:1 of its lens \"Zoom\""}},
      {"P4 Facade right", {"the lens shift asked lies outside the lens's reach", "the image runs off \"Wall\""}}};
  struct Case {
    const char* name;
    RbReport report;
    std::vector<planning::FailedSetup> failed;
    std::vector<std::string> titles;  // empty: the report stays as it was
  };
  RbReport withRigs = Demo(scene);
  withRigs.sections[4].blocks.push_back(RbMakeBlock(withRigs, RbBlockType::Table, scene));
  withRigs.sections[4].blocks.back().source = RbTableSource::Rigs;
  RbReport noPlacement = Demo(scene);
  noPlacement.sections.erase(noPlacement.sections.begin() + 3);
  const Case cases[] = {
      {"all hold", Demo(scene), {}, {}},
      {"a failure without words", Demo(scene), {{"P2 Tower", {}}}, {}},
      {"after the placement",
       Demo(scene),
       two,
       {"The scene", "Projection surfaces", "Projector inventory", "Placement", kRbChecksTitle, "Power budget"}},
      {"after the rigs table",
       withRigs,
       two,
       {"The scene", "Projection surfaces", "Projector inventory", "Placement", "Power budget", kRbChecksTitle}},
      {"first without a placement",
       noPlacement,
       two,
       {kRbChecksTitle, "The scene", "Projection surfaces", "Projector inventory", "Power budget"}},
      {"after a scene report's placement",
       planning::SceneReport(scene),
       two,
       {"Plan view", "Projection surfaces", "Projector inventory", "Placement", kRbChecksTitle, "Projector views",
        "Power budget"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    RbReport report = c.report;
    planning::AddSetupChecks(report, c.failed);
    if (c.titles.empty()) {
      // Nothing changes: the pages laid out say no setup check.
      EXPECT_EQ(report, c.report);
      EXPECT_EQ(PagesText(RbLayoutReport(report, scene, {})).find(kRbChecksTitle), std::string::npos);
      continue;
    }
    EXPECT_EQ(SectionTitles(report), c.titles);
    // The other sections are those of the report, untouched.
    RbReport without = report;
    std::erase_if(without.sections, [](RbSection const& s) { return s.title == kRbChecksTitle; });
    EXPECT_EQ(without.sections, c.report.sections);
    auto checks = std::find_if(report.sections.begin(), report.sections.end(),
                               [](RbSection const& s) { return s.title == kRbChecksTitle; });
    ASSERT_EQ(checks->blocks.size(), 2u);
    EXPECT_EQ(checks->blocks[0].type, RbBlockType::Text);
    EXPECT_EQ(checks->blocks[0].text,
              "P1 Facade left: does not hold: the throw ratio 1.41:1 lies outside the 1.50-2.01:1 of its lens \"Zoom\"");
    EXPECT_EQ(checks->blocks[1].text,
              "P4 Facade right: does not hold: the lens shift asked lies outside the lens's reach; the image runs off "
              "\"Wall\"");
    // Ids no other section or block holds, below the next one.
    std::set<std::int32_t> ids;
    for (RbSection const& s : report.sections) {
      EXPECT_TRUE(ids.insert(s.id).second);
      for (RbBlock const& b : s.blocks) EXPECT_TRUE(ids.insert(b.id).second);
    }
    EXPECT_GT(report.nextId, *ids.rbegin());
  }
}

// What the scene's load left out is said after the placement, one line each, as the
// summary names it; a scene loaded whole leaves the report as it is.
TEST(AddLeftOut, FollowsThePlacementOneLineEach) {
  const RbSceneData scene = testing::RichScene();
  const std::vector<std::string> leftOut = {"object \"Mesh\" (type 5100): point 3 is not finite", "2 more"};
  EXPECT_EQ(planning::LeftOutText(leftOut), "object \"Mesh\" (type 5100): point 3 is not finite; 2 more");
  RbReport whole = Demo(scene);
  planning::AddLeftOut(whole, {});
  EXPECT_EQ(whole, Demo(scene));
  RbReport report = Demo(scene);
  planning::AddSetupChecks(report, {{"P1 Facade left", {"the image runs off \"Wall\""}}});
  planning::AddLeftOut(report, leftOut);
  EXPECT_EQ(SectionTitles(report), (std::vector<std::string>{"The scene", "Projection surfaces", "Projector inventory",
                                                             "Placement", planning::kLeftOutTitle, kRbChecksTitle,
                                                             "Power budget"}));
  const auto left = std::find_if(report.sections.begin(), report.sections.end(),
                                 [](RbSection const& s) { return s.title == planning::kLeftOutTitle; });
  ASSERT_EQ(left->blocks.size(), 2u);
  EXPECT_EQ(left->blocks[0].type, RbBlockType::Text);
  EXPECT_EQ(left->blocks[0].text, leftOut[0]);
  EXPECT_EQ(left->blocks[1].text, leftOut[1]);
  const std::string pages = PagesText(RbLayoutReport(report, scene, {}));
  EXPECT_NE(pages.find(planning::kLeftOutTitle), std::string::npos) << pages;
}

// The text operation whose text starts with `start`, and its page; -1 when none.
std::pair<int, RbOp> FindText(std::vector<RbPage> const& pages, std::string const& start) {
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (RbOp const& op : pages[p].ops)
      if (op.kind == TextOp && op.text.rfind(start, 0) == 0) return {int(p), op};
  return {-1, {}};
}

// How many pixels of the rectangle (points, page at the zoom) the predicate accepts.
int Count(RbCanvas const& c, double zoom, RbRect const& r, std::function<bool(Colour8)> const& accept) {
  int n = 0;
  for (int y = int(r.y * zoom); y <= int((r.y + r.h) * zoom); ++y)
    for (int x = int(r.x * zoom); x <= int((r.x + r.w) * zoom); ++x) {
      UInt16 red, green, blue;
      c.Bitmap()->GetPixel(x, y, &red, &green, &blue);
      if (accept({red, green, blue})) ++n;
    }
  return n;
}

// The failed setups as a reader of the placement meets them: a numbered heading and a
// paragraph per projector in the report's ink, below the placement table.
TEST(AddSetupChecks, PageShowsTheChecksBelowThePlacement) {
  const RbSceneData scene = testing::RichScene();
  RbReport report = planning::SceneReport(scene);
  const std::string said = "P4 Facade right: does not hold: the image runs off \"Wall\": 0.52 m at its left edge";
  planning::AddSetupChecks(report, {{"P4 Facade right", {"the image runs off \"Wall\": 0.52 m at its left edge"}}});
  const std::vector<RbPage> pages = RbLayoutReport(report, scene, {});
  const auto [headingPage, heading] = FindText(pages, kRbChecksTitle);
  const auto [linePage, line] = FindText(pages, "P4 Facade right: does not hold");
  const auto [numberPage, number] = FindText(pages, "05");
  ASSERT_GE(headingPage, 0);
  ASSERT_EQ(linePage, headingPage);
  ASSERT_EQ(numberPage, headingPage);
  EXPECT_EQ(line.text, said);
  EXPECT_FALSE(line.bold);
  EXPECT_EQ(line.color, report_layout::kInk);
  EXPECT_GT(line.y, heading.y);
  // Between the placement and the projector views, on the pages as in the report.
  const auto [placementPage, placement] = FindText(pages, "Placement");
  const auto [viewsPage, views] = FindText(pages, "Projector views");
  ASSERT_GE(placementPage, 0);
  ASSERT_GE(viewsPage, 0);
  EXPECT_LT(std::pair(placementPage, placement.y), std::pair(headingPage, heading.y));
  EXPECT_LT(std::pair(headingPage, heading.y), std::pair(viewsPage, views.y));

  const double zoom = 560.0 / 595.276;
  RbCanvas c;
  ASSERT_TRUE(c.Begin(560, 792));
  c.Page(pages[std::size_t(headingPage)], 0, 0, zoom, {});
  c.End();
  ASSERT_TRUE(SavePng(c.Bitmap(), std::filesystem::path(BW_TEST_OUTPUT_DIR) / "plan_report_checks.png"));
  const auto ink = [](Colour8 p) { return p.r < 110 && p.g < 110 && p.b < 110; };
  const auto accent = [](Colour8 p) { return p.b > p.r + 60; };
  const auto paper = [](Colour8 p) { return testing::Near(p, testing::Rgb(report_layout::kPaper), 3); };
  // Glyphs sit above the baseline: the band from a cap height above it down to it.
  const auto band = [](RbOp const& op) { return RbRect{op.x, op.y - 0.7 * op.size, op.w, 0.7 * op.size}; };
  EXPECT_GT(Count(c, zoom, band(heading), ink), 20);
  EXPECT_GT(Count(c, zoom, band(number), accent), 10);
  EXPECT_GT(Count(c, zoom, band(line), ink), 40);
  // Between the heading and the paragraph lies paper and the heading's rule only.
  const RbRect between{line.x, heading.y + 0.4 * heading.size, line.w, line.y - heading.y - 1.2 * line.size};
  EXPECT_EQ(Count(c, zoom, between, ink), 0);
  // Right of the paragraph's one line, up to the margin: paper.
  EXPECT_EQ(Count(c, zoom, RbRect{line.x + line.w + 4, line.y - 8, 540 - line.x - line.w, 8},
                  [&](Colour8 p) { return !paper(p); }),
            0);
}

}  // namespace
}  // namespace cinema
