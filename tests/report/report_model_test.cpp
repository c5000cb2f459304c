/*
 * Checks the report model against exact expected values: number formatting, block creation, id
 * repair, labels, layouts, per-frame queries, aspect ratios and the default and demo reports. Each
 * test builds its own report, block or scene, by hand or from the fixture scenes, so no state
 * passes between tests and their order does not matter. Two rules recur: ids are handed out from
 * the report's nextId counter, and out-of-range enum values or indexes give a usable default
 * instead of failing.
 */
#include "report/report_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report_fixture.h"

namespace cinema {
namespace {

using testing::PlainScene;
using testing::RichScene;

TEST(RbFixed, KnownAnswers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    int decimals;
    const char* expected;
  } cases[] = {
      {12.5, 2, "12.50"},   {1234.56, 1, "1234.6"}, {-0.004, 2, "0.00"}, {-0.005, 2, "-0.01"},
      {2.5, 0, "3"},        {-2.5, 0, "-3"},        {0.05, 1, "0.1"},    {1.005, 2, "1.00"},
      {0.07, 3, "0.070"},   {1.5, 9, "1.500000"},   {7.25, -3, "7"},     {inf, 0, "0"},
      {nan, 3, "0.000"},    {-inf, 2, "0.00"},      {0.0, 0, "0"},       {-0.0, 2, "0.00"},
      {841.89, 2, "841.89"}, {595.276, 2, "595.28"},
  };
  for (Case const& c : cases)
    EXPECT_EQ(RbFixed(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
}

TEST(RbFixed, HugeValuesDoNotOverflow) {
  // 1e19 is above the signed 64-bit maximum of about 9.22e18, so this value cannot pass through
  // such an integer.
  EXPECT_EQ(RbFixed(1e19, 0), "10000000000000000000");
  EXPECT_EQ(RbFixed(-1e19, 2), "-10000000000000000000.00");
  EXPECT_EQ(RbFixed(1e300, 0).size(), 301u);
  // The value itself fits in 64 bits, but scaled by 10^6 for six decimals it becomes 9.3e18, just
  // past the limit. The range check therefore has to consider the scaled number, not the input.
  EXPECT_EQ(RbFixed(9.3e12, 6), "9300000000000.000000");
}

// Each new block takes the report's current nextId and advances it, so four blocks made in a row
// get 1 to 4 and leave the counter at 5.
TEST(RbMakeBlock, IdsAndDefaultsPerType) {
  RbReport report;
  RbSceneData scene;
  RbBlock text = RbMakeBlock(report, RbBlockType::Text, scene);
  EXPECT_EQ(text.id, 1);
  EXPECT_EQ(report.nextId, 2);
  RbBlock frames = RbMakeBlock(report, RbBlockType::RenderFrames, scene);
  EXPECT_EQ(frames.id, 2);
  EXPECT_EQ(frames.cameras, std::vector<std::string>{"top"});
  // The flag lists start empty although there is already one camera. Readers of these lists must
  // accept one shorter than the frame count.
  EXPECT_TRUE(frames.pattern.empty());
  EXPECT_TRUE(frames.solo.empty());
  EXPECT_EQ(frames.layout, RbLayout::Single);
  EXPECT_EQ(frames.quality, RbQuality::Viewport);
  EXPECT_EQ(frames.ratio, RbRatio::FromProjector);
  RbBlock all = RbMakeBlock(report, RbBlockType::AllVps, scene);
  EXPECT_EQ(all.caption, "View from each projector");
  EXPECT_EQ(all.vpColumns, 2);
  EXPECT_TRUE(all.allPattern);
  EXPECT_FALSE(all.allSolo);
  // This type keeps no camera list because its frames come from the scene's projectors when they
  // are queried.
  EXPECT_TRUE(all.cameras.empty());
  RbBlock table = RbMakeBlock(report, RbBlockType::Table, scene);
  EXPECT_EQ(table.source, RbTableSource::Inventory);
  EXPECT_TRUE(table.expandStacks);
  EXPECT_TRUE(table.flagRange);
  EXPECT_TRUE(table.caption.empty());
  EXPECT_EQ(report.nextId, 5);

  // Copying a block must copy its lists too, so that editing a duplicate leaves the original
  // unchanged.
  RbBlock copy = frames;
  copy.cameras.push_back("view");
  copy.pattern.push_back(true);
  EXPECT_EQ(frames.cameras.size(), 1u);
  EXPECT_TRUE(frames.pattern.empty());
}

// Labels are C strings, hence EXPECT_STREQ, which compares characters and not pointers. The cast
// values lie outside the enums and must still return a printable label.
TEST(RbLabels, ValuesAndFallbacks) {
  EXPECT_STREQ(RbBlockTypeLabel(RbBlockType::AllVps), "All VPs view");
  EXPECT_STREQ(RbBlockTypeLabel(RbBlockType::RenderFrames), "Render frames");
  EXPECT_STREQ(RbBlockTypeLabel(static_cast<RbBlockType>(7)), "Text");
  EXPECT_STREQ(RbRatioLabel(RbRatio::Ratio4x3), "4:3");
  EXPECT_STREQ(RbRatioLabel(static_cast<RbRatio>(-1)), "From projector");
  EXPECT_STREQ(RbTableSourceLabel(RbTableSource::Rigs), "Scene: rigs (a line per machine)");
  EXPECT_STREQ(RbTableSourceLabel(static_cast<RbTableSource>(5)), "Database: projector inventory");
  EXPECT_STREQ(RbQualityLabel(RbQuality::Realistic), "Realistic");
  EXPECT_STREQ(RbQualityLabel(static_cast<RbQuality>(2)), "Viewport");
}

// Ids are shared between sections and blocks. The highest id held is 14, so fresh ids start at 15.
// Walking each section and then its blocks, the first holder of an id keeps it: 14 and 5 stay, the
// second 14 becomes 15, the 0 becomes 16, the second 5 becomes 17, and nextId ends at 18.
TEST(RbRepairIds, DuplicateAndNonPositiveIdsGetFreshOnes) {
  RbReport report;
  // The counter starts below ids already in use; handing out from 3 upwards would eventually
  // collide with 5 and 14.
  report.nextId = 3;
  report.sections.resize(2);
  report.sections[0].id = 14;
  report.sections[0].blocks.resize(2);
  report.sections[0].blocks[0].id = 5;
  report.sections[0].blocks[1].id = 14;  // duplicate of the section
  report.sections[1].id = 0;
  report.sections[1].blocks.resize(1);
  report.sections[1].blocks[0].id = 5;  // duplicate of a block
  RbRepairIds(report);
  EXPECT_EQ(report.sections[0].id, 14);
  EXPECT_EQ(report.sections[0].blocks[0].id, 5);
  EXPECT_EQ(report.sections[0].blocks[1].id, 15);
  EXPECT_EQ(report.sections[1].id, 16);
  EXPECT_EQ(report.sections[1].blocks[0].id, 17);
  EXPECT_EQ(report.nextId, 18);

  RbReport empty;
  // With nothing to repair, the counter itself is still raised to 1, as ids must be positive.
  empty.nextId = 0;
  RbRepairIds(empty);
  EXPECT_EQ(empty.nextId, 1);
}

TEST(RbRepairIds, TopmostIdLeavesRoomForNextId) {
  // An id of INT32_MAX would leave no nextId above it: it is renumbered, and the
  // next id handed out is above every id held.
  RbReport report;
  report.sections.resize(1);
  report.sections[0].id = INT32_MAX;
  report.sections[0].blocks.resize(1);
  report.sections[0].blocks[0].id = INT32_MAX - 1;
  RbRepairIds(report);
  EXPECT_EQ(report.sections[0].blocks[0].id, INT32_MAX - 1);
  // The replacement id is deliberately not pinned: it only has to be positive, unused and below
  // the top value.
  EXPECT_GT(report.sections[0].id, 0);
  EXPECT_NE(report.sections[0].id, INT32_MAX - 1);
  EXPECT_NE(report.sections[0].id, INT32_MAX);
  EXPECT_EQ(report.nextId, INT32_MAX);
}

TEST(RbLayouts, TableAndLookup) {
  auto const& layouts = RbLayouts();
  // An assertion that stops the test, because the lines below index up to entry 3.
  ASSERT_EQ(layouts.size(), 4u);
  EXPECT_STREQ(layouts[2].label, "1 large + 2 small");
  EXPECT_EQ(layouts[2].areas[0].colEnd, 5);
  EXPECT_EQ(layouts[3].areas[2].colStart, 3);
  // Each layout has one icon cell per area, and each cell must stay inside the icon's bounds:
  // origin at least 1, far edge at most 39 across and 23 down.
  for (RbLayoutDef const& def : layouts) {
    EXPECT_EQ(def.areas.size(), def.icon.size());
    for (RbIconCell const& cell : def.icon) {
      EXPECT_GE(cell.x, 1);
      EXPECT_GE(cell.y, 1);
      EXPECT_LE(cell.x + cell.w, 39);
      EXPECT_LE(cell.y + cell.h, 23);
    }
  }
  // 4 is one past the last layout and -1 one before the first; both resolve to layout 0 and not to
  // a null pointer.
  EXPECT_EQ(RbLayoutOf(static_cast<RbLayout>(4))->id, 0);
  EXPECT_EQ(RbLayoutOf(static_cast<RbLayout>(-1))->id, 0);
  EXPECT_EQ(RbLayoutOf(RbLayout::TwoSmallLarge)->id, 3);
}

TEST(RbFrames, CountsCamerasAndFlags) {
  RbSceneData scene = RichScene();
  RbBlock frames;
  frames.type = RbBlockType::RenderFrames;
  frames.layout = RbLayout::LargeTwoSmall;
  // The layout, not this list, decides the frame count: three frames with one camera given. Frames
  // without an entry, and negative indexes, show "top".
  frames.cameras = {"cam:00000000000000a1"};
  frames.pattern = {true};
  EXPECT_EQ(RbBlockFrameCount(frames, scene), 3);
  EXPECT_EQ(RbFrameCamera(frames, scene, 0), "cam:00000000000000a1");
  EXPECT_EQ(RbFrameCamera(frames, scene, 1), "top");
  EXPECT_EQ(RbFrameCamera(frames, scene, -1), "top");
  EXPECT_FALSE(RbFramePattern(frames, scene, 0));  // a scene camera never shows the pattern

  // An empty key counts as unset and also reads as "top".
  frames.cameras = {"", scene.projectors[0].key, scene.projectors[1].key};
  frames.pattern = {true, true};
  frames.solo = {false, false, true};
  EXPECT_EQ(RbFrameCamera(frames, scene, 0), "top");
  EXPECT_TRUE(RbFramePattern(frames, scene, 1));
  EXPECT_FALSE(RbFramePattern(frames, scene, 2));  // pattern list too short
  EXPECT_TRUE(RbFrameSolo(frames, scene, 2));
  EXPECT_FALSE(RbFrameSolo(frames, scene, 1));

  frames.layout = static_cast<RbLayout>(9);
  EXPECT_EQ(RbBlockFrameCount(frames, scene), 1);

  RbBlock all;
  all.type = RbBlockType::AllVps;
  all.allPattern = true;
  all.allSolo = false;
  // One frame per projector, in scene order, with the block-wide allPattern and allSolo flags
  // applied to each of them. The index one past the end falls back to "top", and a scene without
  // projectors gives no frames.
  EXPECT_EQ(RbBlockFrameCount(all, scene), 6);
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(RbFrameCamera(all, scene, f), scene.projectors[std::size_t(f)].key);
    EXPECT_TRUE(RbFramePattern(all, scene, f));
    EXPECT_FALSE(RbFrameSolo(all, scene, f));
  }
  EXPECT_EQ(RbFrameCamera(all, scene, 6), "top");
  EXPECT_EQ(RbBlockFrameCount(all, RbSceneData{}), 0);

  RbBlock text;
  EXPECT_EQ(RbBlockFrameCount(text, scene), 0);
}

TEST(RbBlockAspect, FixedRatiosProjectorCamerasAndFallback) {
  RbSceneData scene = RichScene();
  // Starts with leftover text to prove that a fixed ratio clears the note.
  std::string note = "stale";
  RbBlock block;
  block.type = RbBlockType::RenderFrames;
  block.ratio = RbRatio::Panoramic;
  EXPECT_DOUBLE_EQ(RbBlockAspect(block, scene, &note), 7.0 / 3.0);
  EXPECT_EQ(note, "");
  block.ratio = RbRatio::Ratio16x9;
  // The note is optional, so callers that need only the number may pass null.
  EXPECT_DOUBLE_EQ(RbBlockAspect(block, scene, nullptr), 16.0 / 9.0);

  block.ratio = RbRatio::FromProjector;
  block.layout = RbLayout::SideBySide;
  // "top" has no projector resolution to offer, so the search moves on to the second frame: 3840 /
  // 2400 = 1.6. That equals the 16:10 fallback, so here only the note tells the two apart.
  block.cameras = {"top", scene.projectors[0].key};
  EXPECT_DOUBLE_EQ(RbBlockAspect(block, scene, &note), 1.6);
  EXPECT_EQ(note, "Aspect from P1 resolution (3840 \u00d7 2400)");

  // A portrait-free projector of another shape shows that the aspect is read,
  // not the fallback.
  block.cameras = {scene.projectors[3].key};
  EXPECT_DOUBLE_EQ(RbBlockAspect(block, scene, &note), 3840.0 / 2160.0);
  EXPECT_EQ(note, "Aspect from P4 resolution (3840 \u00d7 2160)");

  block.ratio = static_cast<RbRatio>(8);
  block.cameras = {"top"};
  EXPECT_DOUBLE_EQ(RbBlockAspect(block, scene, &note), 1.6);
  EXPECT_EQ(note, "Pick a projector camera to inherit its aspect (16:10 for now)");

  RbBlock text;
  EXPECT_DOUBLE_EQ(RbBlockAspect(text, scene, &note), 1.6);
  RbBlock all;
  all.type = RbBlockType::AllVps;
  // With no projectors there are no frames to inherit from, so the result is the same fallback and
  // hint.
  EXPECT_DOUBLE_EQ(RbBlockAspect(all, RbSceneData{}, &note), 1.6);
  EXPECT_EQ(note, "Pick a projector camera to inherit its aspect (16:10 for now)");
}

TEST(RbDefaultReport, EmptyWithTitleAndVersion) {
  RbReport report = RbDefaultReport(RichScene());
  EXPECT_EQ(report.meta.title, "Untitled installation report");
  EXPECT_EQ(report.meta.version, "v0.1");
  EXPECT_TRUE(report.meta.place.empty());
  EXPECT_TRUE(report.meta.summary.empty());
  EXPECT_TRUE(report.sections.empty());
  // Nothing has been numbered yet, so the first block or section made gets id 1.
  EXPECT_EQ(report.nextId, 1);
  EXPECT_TRUE(report.showHeader);
}

TEST(RbDemoReport, StructureAndIds) {
  std::tm day{};
  day.tm_mday = 3;
  // tm_mon counts from 0 and tm_year from 1900, so these fields mean 3 February 2027.
  day.tm_mon = 1;
  day.tm_year = 2027 - 1900;
  RbReport report = RbDemoReport(RbSceneData{}, day);
  EXPECT_EQ(report.meta.title, "Lights on the Hall \u2014 Sound & Light Show 2026");
  // The show dates are fixed text; of the fields checked here, only the version carries the day
  // passed in.
  EXPECT_EQ(report.meta.dates, "12 \u2013 21 December 2026");
  EXPECT_EQ(report.meta.version, "v1.2 \u2014 3 February 2027");
  EXPECT_EQ(report.meta.client.rfind("City of ", 0), 0u);
  // The client must name the same city that ends the place, so the test takes the text after the
  // last comma instead of repeating the name. Without the assertion below, a missing comma would
  // make the offset wrap around.
  auto comma = report.meta.place.rfind(", ");
  ASSERT_NE(comma, std::string::npos);
  EXPECT_EQ(report.meta.client, "City of " + report.meta.place.substr(comma + 2));
  ASSERT_EQ(report.sections.size(), 5u);
  EXPECT_EQ(report.nextId, 15);

  // Ids run depth first, each section before its blocks: five sections and nine blocks use 1 to
  // 14, which is why nextId is 15.
  struct Expected {
    const char* section;
    int id;
    std::vector<std::pair<RbBlockType, int>> blocks;
  } expected[] = {
      {"The scene", 1, {{RbBlockType::Text, 2}, {RbBlockType::RenderFrames, 3}}},
      {"Projection surfaces", 4, {{RbBlockType::Table, 5}}},
      {"Projector inventory", 6, {{RbBlockType::Text, 7}, {RbBlockType::Table, 8}}},
      {"Placement", 9,
       {{RbBlockType::Text, 10}, {RbBlockType::Table, 11}, {RbBlockType::RenderFrames, 12}}},
      {"Power budget", 13, {{RbBlockType::Table, 14}}},
  };
  for (std::size_t s = 0; s < 5; ++s) {
    RbSection const& section = report.sections[s];
    EXPECT_EQ(section.title, expected[s].section);
    EXPECT_EQ(section.id, expected[s].id);
    EXPECT_FALSE(section.newPage);
    EXPECT_FALSE(section.reserved);
    ASSERT_EQ(section.blocks.size(), expected[s].blocks.size());
    for (std::size_t b = 0; b < section.blocks.size(); ++b) {
      EXPECT_EQ(section.blocks[b].type, expected[s].blocks[b].first);
      EXPECT_EQ(section.blocks[b].id, expected[s].blocks[b].second);
    }
  }
  RbBlock const& lorem = report.sections[3].blocks[0];
  EXPECT_EQ(lorem.text.size(), 334u);
  EXPECT_EQ(lorem.text.rfind("Lorem ipsum dolor sit amet", 0), 0u);
  EXPECT_EQ(lorem.text.substr(lorem.text.size() - 15), "nulla pariatur.");

  EXPECT_EQ(report.sections[1].blocks[0].source, RbTableSource::Surfaces);
  EXPECT_EQ(report.sections[2].blocks[1].source, RbTableSource::Inventory);
  EXPECT_EQ(report.sections[3].blocks[1].source, RbTableSource::Placement);
  EXPECT_EQ(report.sections[4].blocks[0].source, RbTableSource::PowerBudget);

  RbBlock const& hero = report.sections[0].blocks[1];
  EXPECT_EQ(hero.caption, "Projector positions and projection cones");
  EXPECT_EQ(hero.layout, RbLayout::LargeTwoSmall);
  // The flags are set even for this empty scene, where all three cameras are "top" and the pattern
  // would not be shown.
  EXPECT_EQ(hero.pattern, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(hero.quality, RbQuality::Viewport);
  RbBlock const& audience = report.sections[3].blocks[2];
  EXPECT_EQ(audience.caption, "View from the audience");
  EXPECT_EQ(audience.quality, RbQuality::Realistic);
  EXPECT_EQ(audience.ratio, RbRatio::Panoramic);
  EXPECT_EQ(audience.layout, RbLayout::Single);

  // Made twice on the same day, the demo is the same.
  RbReport again = RbDemoReport(RbSceneData{}, day);
  EXPECT_EQ(again.meta.version, report.meta.version);
  EXPECT_EQ(again.sections[3].blocks[0].text, lorem.text);
}

TEST(RbDemoReport, CameraKeysByProjectorCount) {
  struct Case {
    // The second frame uses the first projector, and the third uses projector 3 or the last one if
    // there are fewer. With 2 projectors that gives 1 and 2; with 5 it gives 1 and 3; with none,
    // both become "top".
    int projectors;
    int k1, k2;  // projector numbers, 0 for "top"
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {5, 1, 3}};
  for (Case const& c : cases) {
    RbSceneData scene = PlainScene(c.projectors);
    RbReport report = RbDemoReport(scene);
    auto key = [&](int n) { return n == 0 ? std::string("top") : testing::Key(n); };
    EXPECT_EQ(report.sections[0].blocks[1].cameras,
              (std::vector<std::string>{"top", key(c.k1), key(c.k2)}))
        << c.projectors << " projectors";
    EXPECT_EQ(report.sections[3].blocks[2].cameras, std::vector<std::string>{"view"});
    EXPECT_EQ(report.nextId, 15);
  }
  // When the scene has a camera of its own, the audience frame uses it in place of "view".
  RbSceneData scene = RichScene();
  EXPECT_EQ(RbDemoReport(scene).sections[3].blocks[2].cameras,
            std::vector<std::string>{"cam:00000000000000a1"});
}

TEST(RbSceneData, FindCameraIsExact) {
  RbSceneData scene = RichScene();
  // Stops the test on null, since the next line dereferences the result. Lookup is case-sensitive,
  // and an unknown key returns null, so callers must check.
  ASSERT_NE(scene.FindCamera("top"), nullptr);
  EXPECT_EQ(scene.FindCamera("top")->shortLabel, "Top view");
  EXPECT_EQ(scene.FindCamera(testing::Key(2))->width, 1920);
  EXPECT_EQ(scene.FindCamera(testing::Key(99)), nullptr);
  EXPECT_EQ(scene.FindCamera("TOP"), nullptr);
}

}  // namespace
}  // namespace cinema
