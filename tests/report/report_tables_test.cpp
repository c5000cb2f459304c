/*
 * Checks the printed tables of a projector report: a scene goes into RbBuildTable with a source,
 * and the header, the row kinds, the texts and the flags that come back are compared with literal
 * expectations. A shared rich scene covers a mix of projectors and rigs for each table, while
 * small hand-built scenes pin rounding, unknown values, grouping and other boundary cases. The
 * expected strings are in print form, with decimal commas, no-break spaces between thousands and
 * real typographic signs, so a change of formatting fails here as surely as a change of
 * arithmetic. Tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include "report_fixture.h"
#include "report/report_model.h"

namespace cinema {
namespace {

using testing::RichScene;

// Readable spellings of the print style's characters.
const std::string _ = "\u00a0";   // no-break space
const std::string M = "\u2212";   // minus sign
const std::string X = "\u00d7";   // multiplication sign
const std::string D = "\u00b7";   // middle dot
// Joins the two ends of a range, as in a throw ratio of 0,75 to 0,95 or 500 to 501 lux.
const std::string EN = "\u2013";  // en dash
// Stands in a cell that has no value to show, and also separates the clauses of rig headings and
// verdicts.
const std::string EM = "\u2014";  // em dash

// Gives the row's texts as one vector, so that a single comparison covers the content, the order
// and the number of cells, and a failure prints the whole row.
std::vector<std::string> Texts(RbTableRow const& row) {
  std::vector<std::string> out;
  for (RbCell const& cell : row.cells) out.push_back(cell.text);
  return out;
}

// The counterpart of Texts for the flags. Keeping the two apart lets a failure tell a wrong text
// from a wrong mark.
std::vector<bool> Flags(RbTableRow const& row) {
  std::vector<bool> out;
  for (RbCell const& cell : row.cells) out.push_back(cell.flagged);
  return out;
}

// One row as a test expects it. The flags, when given, need one entry for each cell, because they
// are compared as a whole vector.
struct ExpectedRow {
  RbRowKind kind;
  std::vector<std::string> cells;
  std::vector<bool> flags;  // empty: none flagged
};

// Compares a table with the expected rows, kind, texts and flags alike. Leaving out the flags does
// not skip their check: it demands that no cell of the row is flagged.
void ExpectRows(RbTable const& table, std::vector<ExpectedRow> const& expected) {
  // Must be fatal, since the loop indexes table.rows by the expected count. It leaves this helper
  // only; the calling test goes on.
  ASSERT_EQ(table.rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The rows are compared in a loop, so without the index a failure would not say which row it
    // belongs to.
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(table.rows[i].kind, expected[i].kind);
    EXPECT_EQ(Texts(table.rows[i]), expected[i].cells);
    std::vector<bool> flags = expected[i].flags;
    // Expands the shorthand to one false per expected cell, for instance six of them for an
    // inventory row.
    if (flags.empty()) flags.assign(expected[i].cells.size(), false);
    EXPECT_EQ(Flags(table.rows[i]), flags);
    // A note is a single cell that runs across the table, so it is exempt from the rule that a row
    // has as many cells as the header.
    if (table.rows[i].kind != RbRowKind::Note) {
      EXPECT_EQ(table.rows[i].cells.size(), table.header.size());
    }
  }
}

TEST(RbBuildTable, Inventory) {
  RbTable table = RbBuildTable(RbTableSource::Inventory, RichScene());
  EXPECT_EQ(table.header,
            (std::vector<std::string>{"ID", "Model", "Brightness", "Resolution", "Lens", "Power"}));
  // This table sets no column widths of its own, unlike Placement and Rigs, whose widths are
  // checked in their tests.
  EXPECT_TRUE(table.widths.empty());
  EXPECT_EQ(table.emptyText, "No projector in the scene.");
  using K = RbRowKind;
  // The lens column has four forms here: name with throw range (P1), a lone ratio (P2), a dash
  // when there is neither (P3) and a bare name (P6). For a rig, brightness is given per machine
  // with its count, but power is the total of the rig.
  ExpectRows(table,
             {
                 {K::Cells,
                  {"P1", "Lumetra HX-20K", "20" + _ + "000 lm", "3840" + X + "2400",
                   "Zoom Lens " + D + " 0,75" + EN + "0,95:1", "1" + _ + "500 W"}},
                 {K::Cells,
                  {"P2", "Lumetra Caf\u00e9 S\u00e9rie", "7" + _ + "000 lm", "1920" + X + "1200",
                   "2,0:1", "0 W"}},
                 {K::Cells,
                  {"P3", "Custom projector", "5" + _ + "000 lm", "1920" + X + "1080", EM,
                   "unknown"}},
                 {K::Cells,
                  {"P4", "Lumetra HX-12K (rig of 4)", "4 " + X + " 12" + _ + "000 lm",
                   "3840" + X + "2160", "Std Lens " + D + " 1,2" + EN + "1,8:1", "1" + _ + "800 W"}},
                 // A brand without a model keeps the blank that would join them.
                 {K::Cells, {"P5", "Lumetra ", "unknown", EM, EM, "unknown"}},
                 {K::Cells, {"P6", EM + " (rig of 3)", "unknown", "1920" + X + "1200", "Wide", "900 W"}},
             });
}

// Covers values at the edge of what the inventory can show: an unknown brightness, a fractional
// wattage, a grid of zero size and a throw range with one bound missing.
TEST(RbBuildTable, InventoryEdgeCases) {
  RbSceneData scene;
  RbProjectorInfo p;
  p.label = "P1";
  p.brand = "B";
  p.model = "M";
  // A negative brightness means unknown and must not be printed as a number.
  p.lumens = -1;
  p.rows = 2;
  p.columns = 1;
  p.powerW = 1234.5;
  scene.projectors = {p};
  // A grid of 0 by 0 counts as one machine: the model gets no rig suffix and the 100 W are not
  // multiplied by zero.
  p.rows = 0;
  p.columns = 0;
  // The largest brightness that needs no thousands separator.
  p.lumens = 999;
  p.powerW = 100;
  p.throwMin = 0.5;
  p.throwMax = 0;  // either bound at 0 leaves the name alone
  p.lens = "L";
  scene.projectors.push_back(p);
  RbTable table = RbBuildTable(RbTableSource::Inventory, scene);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].cells[2].text, "unknown");
  // Power is multiplied before it is rounded: 2 machines at 1234.5 W give 2469 W, where rounding
  // first would give an even number.
  EXPECT_EQ(table.rows[0].cells[5].text, "2" + _ + "469 W");
  EXPECT_EQ(table.rows[1].cells[1].text, "B M");
  EXPECT_EQ(table.rows[1].cells[2].text, "999 lm");
  EXPECT_EQ(table.rows[1].cells[4].text, "L");
  EXPECT_EQ(table.rows[1].cells[5].text, "100 W");
}

TEST(RbBuildTable, DispatchAndEmptyScene) {
  RbSceneData scene = RichScene();
  RbTable inventory = RbBuildTable(RbTableSource::Inventory, scene);
  // Values just outside the range on both sides, and one far off, must fall back to the inventory
  // instead of failing.
  for (int source : {-1, 5, 1000}) {
    RbTable t = RbBuildTable(static_cast<RbTableSource>(source), scene);
    EXPECT_EQ(t.header, inventory.header) << source;
    EXPECT_EQ(t.rows.size(), inventory.rows.size()) << source;
  }
  RbSceneData empty;
  // Runs through the five table sources by number. An empty scene still yields a header, so that
  // the table can be laid out around its empty text.
  for (int source = 0; source <= 4; ++source) {
    RbTable t = RbBuildTable(static_cast<RbTableSource>(source), empty);
    EXPECT_TRUE(t.rows.empty()) << source;
    EXPECT_FALSE(t.header.empty()) << source;
  }
  EXPECT_EQ(RbBuildTable(RbTableSource::Rigs, empty).emptyText,
            "No rig in the scene: every projector is a single machine.");
  // The power budget has six fixed rows for a scene with projectors, but none for an empty one,
  // where this text takes their place.
  EXPECT_EQ(RbBuildTable(RbTableSource::PowerBudget, empty).emptyText,
            "No projector in the scene.");
  EXPECT_EQ(RbBuildTable(RbTableSource::Placement, empty).emptyText, "No projector in the scene.");
}

TEST(RbBuildTable, Surfaces) {
  RbTable table = RbBuildTable(RbTableSource::Surfaces, RichScene());
  EXPECT_EQ(table.header, (std::vector<std::string>{"Surface", "Projectors", "Images", "Area",
                                                    "Illuminance"}));
  using K = RbRowKind;
  // Group names are compared by case, so "Facade" and "facade" are two surfaces. P1 and P4 share a
  // row although other projectors lie between them, and a projector that gives no light is listed
  // with the reason. Area is width times height: 3 x 1,69 m is 5,07, printed as 5 m².
  ExpectRows(table, {
                        {K::Cells,
                         {"Facade", "P1, P4", "2 images, up to 6 " + X + " 3,4 m", "29 m\u00b2",
                          "~812 lux"}},
                        {K::Cells, {"Tower", "P2", "3 " + X + " 1,69 m", "5 m\u00b2", "~500 lux"}},
                        {K::Cells, {"Ungrouped", "P3 (lamp off), P5 (off)", EM, EM, "off"}},
                        {K::Cells, {"facade", "P6", "5 " + X + " 2,81 m", "14 m\u00b2", "~501 lux"}},
                    });
}

// Works through the aggregation of one surface at a time: the largest image, the summed area and
// the illuminance.
TEST(RbBuildTable, SurfacesWorkedCases) {
  // Builds a projector with just the fields that the surfaces table aggregates. Sizes are in
  // centimetres, so 400 by 225 becomes 4 x 2,25 m and 9 m².
  auto member = [](std::string group, double w, double h, double lux, bool emits = true) {
    RbProjectorInfo p;
    p.label = "P";
    p.group = std::move(group);
    p.widthCm = w;
    p.heightCm = h;
    p.lux = lux;
    p.emits = emits;
    return p;
  };
  // All members of a case share the empty group and so fall into one row. Areas are summed before
  // rounding: 5,07 + 6 gives 11 m², and 20,4 + 20,4 gives 41 m², not the 40 that rounding first
  // would give. Illuminances of 812.3 and 812.6 are close enough to print as one value, although
  // they would round to different numbers; 500 and 501 print as a range.
  struct Case {
    std::vector<RbProjectorInfo> members;
    std::vector<std::string> cells;  // Images, Area, Illuminance
  } cases[] = {
      {{member("", 400, 225, 100)}, {"4 " + X + " 2,25 m", "9 m\u00b2", "~100 lux"}},
      // "Up to" bounds each side: the widest width with the tallest height, wherever
      // they come from; an image without a width has no height to count.
      {{member("", 300, 169, 0), member("", 300, 200, 0)},
       {"2 images, up to 3 " + X + " 2 m", "11 m\u00b2", "off"}},
      {{member("", 520, 292.5, 0), member("", 480, 300, 0)},
       {"2 images, up to 5,2 " + X + " 3 m", "30 m\u00b2", "off"}},
      {{member("", 480, 300, 0), member("", 520, 292.5, 0)},
       {"2 images, up to 5,2 " + X + " 3 m", "30 m\u00b2", "off"}},
      {{member("", 0, 500, 0), member("", 300, 200, 0)},
       {"2 images, up to 3 " + X + " 2 m", "6 m\u00b2", "off"}},
      {{member("", 600, 340, 812.3), member("", 600, 340, 812.6)},
       {"2 images, up to 6 " + X + " 3,4 m", "41 m\u00b2", "~812 lux"}},
      {{member("", 0, 0, 500), member("", 0, 0, 501)}, {EM, EM, "500" + EN + "501 lux"}},
      // A projector that gives no light throws no image: 1 x 1 m, 1 m2.
      {{member("", 100, 100, 900, false), member("", 100, 100, 1200)},
       {"1 " + X + " 1 m", "1 m\u00b2", "~1" + _ + "200 lux"}},
      {{member("", 100, 100, 900, false)}, {EM, EM, "off"}},
  };
  // The first two columns are left out, as these cases vary only what is computed from the sizes
  // and the light.
  for (Case const& c : cases) {
    RbSceneData scene;
    scene.projectors = c.members;
    RbTable table = RbBuildTable(RbTableSource::Surfaces, scene);
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].cells[2].text, c.cells[0]);
    EXPECT_EQ(table.rows[0].cells[3].text, c.cells[1]);
    EXPECT_EQ(table.rows[0].cells[4].text, c.cells[2]);
  }
  // A group literally named "Ungrouped" stays apart from the projectors without one.
  RbSceneData scene;
  // Both rows print the same name, so the grouping must not use the printed text as its key;
  // otherwise the two projectors would merge into one row.
  scene.projectors = {member("Ungrouped", 0, 0, 0), member("", 0, 0, 0)};
  RbTable table = RbBuildTable(RbTableSource::Surfaces, scene);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].cells[0].text, "Ungrouped");
  EXPECT_EQ(table.rows[1].cells[0].text, "Ungrouped");
}

// Where a planning run surveyed the pictures, both surface columns say where each lands,
// whatever the projector's group; a picture that lands on nothing says so.
TEST(RbBuildTable, SurfacesWhereThePicturesLand) {
  // Sets the two sources of a surface name side by side: the group the projector was assigned to
  // and the surface its picture was found to land on.
  const auto projector = [](std::string label, std::string group, bool surveyed, std::string landsOn) {
    RbProjectorInfo p;
    p.label = std::move(label);
    p.group = std::move(group);
    p.surveyed = surveyed;
    p.landsOn = std::move(landsOn);
    return p;
  };
  RbSceneData scene;
  // P2 lands elsewhere than its group says, P3 was not surveyed and keeps its group, and P4 was
  // surveyed but lands on nothing, which must not fall back to "Side Wall".
  scene.projectors = {projector("P1", "Front Wall", true, "Front Wall"), projector("P2", "Front Wall", true, "Floor"),
                      projector("P3", "Front Wall", false, ""), projector("P4", "Side Wall", true, "")};
  const RbTable placement = RbBuildTable(RbTableSource::Placement, scene);
  ASSERT_EQ(placement.rows.size(), 4u);
  const char* surfaces[] = {"Front Wall", "Floor", "Front Wall", "no surface"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(placement.rows[i].cells[1].text, surfaces[i]) << i;
  const RbTable table = RbBuildTable(RbTableSource::Surfaces, scene);
  // P3 joins P1 because its group has the same name as the surface P1 lands on. Rows come in the
  // order in which their surfaces first appear, not by alphabet, which would put "Floor" first.
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(Texts(table.rows[0])[0], "Front Wall");
  EXPECT_EQ(Texts(table.rows[0])[1], "P1, P3");
  EXPECT_EQ(Texts(table.rows[1])[0], "Floor");
  EXPECT_EQ(Texts(table.rows[1])[1], "P2");
  EXPECT_EQ(Texts(table.rows[2])[0], "no surface");
  EXPECT_EQ(Texts(table.rows[2])[1], "P4");
}

// The figures of the plan that the setup checks contradict are marked as planned, with a
// note pointing to the checks; off its throw, the distance is where the picture lands.
// Every picture is 5.20 x 2.925 m (15.21 m2) at 8.32 m, 986 lx.
TEST(RbBuildTable, PlannedFiguresTheChecksContradictAreMarked) {
  struct Case {
    const char* what;
    const char* landsOn;
    // Each flag marks its own figures: the throw marks the distance, the picture marks the images
    // and area of the surfaces table, and the light marks the lux in both tables.
    bool throwOff, pictureOff, luxOff;
    // The nearest and farthest distance at which the picture lands, in centimetres. With a far
    // value of 0 there is no such distance, and the planned one stays, marked. Equal values print
    // once, as 75 and 75 give 0,75 m; different ones print as a range.
    double nearCm, farCm;
    std::string distance, lux;              // placement
    std::string images, area, illuminance;  // surfaces
    // Placement has no column for the picture's size, so a contradicted picture alone, as in the
    // blocker case, gives it no note.
    bool placementNote;
  } cases[] = {
      {"holds", "Front Wall", false, false, false, 0, 0, "8,3 m", "~986", "5,2 " + X + " 2,93 m", "15 m\u00b2",
       "~986 lux", false},
      {"a box 0.75 m before the lens", "Box", true, true, true, 75, 75, "0,75\u00a0m", "~986 planned",
       "5,2 " + X + " 2,93 m planned", "15 m\u00b2 planned", "~986 lux planned", true},
      {"the floor", "Floor", true, true, true, 283.4, 531.2, "2,83" + EN + "5,31\u00a0m", "~986 planned",
       "5,2 " + X + " 2,93 m planned", "15 m\u00b2 planned", "~986 lux planned", true},
      {"no surface", "", true, true, true, 0, 0, "8,3 m planned", "~986 planned", "5,2 " + X + " 2,93 m planned",
       "15 m\u00b2 planned", "~986 lux planned", true},
      {"keystoned", "Front Wall", false, true, true, 0, 0, "8,3 m", "~986 planned", "5,2 " + X + " 2,93 m planned",
       "15 m\u00b2 planned", "~986 lux planned", true},
      {"a blocker", "Front Wall", false, true, false, 0, 0, "8,3 m", "~986", "5,2 " + X + " 2,93 m planned",
       "15 m\u00b2 planned", "~986 lux", false},
  };
  // The shared beginning of the note in both tables. What follows differs with the case, so the
  // tests compare this part as a prefix.
  const std::string note = "Figures marked \"planned\" are the plan's: the picture of P2 does not land as planned";
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    RbProjectorInfo p;
    p.label = "P2";
    p.throwCm = 832.0;
    p.widthCm = 520.0;
    p.heightCm = 292.5;
    p.lux = 986.0;
    p.surveyed = true;
    p.landsOn = c.landsOn;
    p.throwContradicted = c.throwOff;
    p.pictureContradicted = c.pictureOff;
    p.luxContradicted = c.luxOff;
    p.landsNearCm = c.nearCm;
    p.landsFarCm = c.farCm;
    RbSceneData scene;
    scene.projectors = {p};
    const RbTable placement = RbBuildTable(RbTableSource::Placement, scene);
    // Fatal because the note is read at index 1 below.
    ASSERT_EQ(placement.rows.size(), c.placementNote ? 2u : 1u);
    EXPECT_EQ(placement.rows[0].cells[4].text, c.distance);
    EXPECT_EQ(placement.rows[0].cells[7].text, c.lux);
    if (c.placementNote) {
      EXPECT_EQ(placement.rows[1].kind, RbRowKind::Note);
      // rfind with a start of 0 can match only at the beginning, which makes it a prefix test.
      EXPECT_EQ(placement.rows[1].cells[0].text.rfind(note, 0), 0u) << placement.rows[1].cells[0].text;
      EXPECT_NE(placement.rows[1].cells[0].text.find("see \"Setup checks\""), std::string::npos);
      // The note explains the distance column just when that column shows a measured distance,
      // which is when the far value is above 0.
      EXPECT_EQ(placement.rows[1].cells[0].text.find("the distance is where it lands") != std::string::npos,
                c.farCm > 0);
    }
    const RbTable surfaces = RbBuildTable(RbTableSource::Surfaces, scene);
    // In the surfaces table either a marked picture or a marked illuminance calls for the note;
    // the throw has no column there.
    const bool marked = c.pictureOff || c.luxOff;
    ASSERT_EQ(surfaces.rows.size(), marked ? 2u : 1u);
    EXPECT_EQ(Texts(surfaces.rows[0]),
              (std::vector<std::string>{*c.landsOn ? c.landsOn : "no surface", "P2", c.images, c.area, c.illuminance}));
    if (marked) {
      EXPECT_EQ(surfaces.rows[1].cells[0].text.rfind(note, 0), 0u) << surfaces.rows[1].cells[0].text;
    }
  }
  // Two pictures marked on one surface are named together; a dark one is no image of it.
  RbProjectorInfo a, b, dark;
  a.label = "P1", b.label = "P2", dark.label = "P3";
  // The three projectors get identical figures and marks, so any difference between them in the
  // result comes from the generator alone.
  for (RbProjectorInfo* p : {&a, &b, &dark}) {
    p->widthCm = 520.0, p->heightCm = 292.5, p->lux = 986.0, p->surveyed = true, p->landsOn = "Floor";
    p->throwContradicted = p->pictureContradicted = p->luxContradicted = true;
  }
  // Without its generator P3 stays in the list of projectors, with the reason, but drops out of
  // the image count, the area and the note. Two pictures of 15,21 m² give 30 m²; three would give
  // 46.
  dark.generator = false;
  RbSceneData scene;
  scene.projectors = {a, b, dark};
  const RbTable surfaces = RbBuildTable(RbTableSource::Surfaces, scene);
  // One row for the surface and one note for both marked pictures, not a note for each.
  ASSERT_EQ(surfaces.rows.size(), 2u);
  EXPECT_EQ(Texts(surfaces.rows[0]),
            (std::vector<std::string>{"Floor", "P1, P2, P3 (generator off)", "2 images, up to 5,2 " + X + " 2,93 m planned",
                                      "30 m\u00b2 planned", "~986 lux planned"}));
  EXPECT_EQ(surfaces.rows[1].cells[0].text.rfind(
                "Figures marked \"planned\" are the plan's: the pictures of P1, P2 do not land as planned", 0),
            0u)
      << surfaces.rows[1].cells[0].text;
}

// A note speaks of one picture or of several by how many are marked, not by the commas a
// projector's own name may hold.
TEST(RbBuildTable, PlannedNoteCountsThePicturesItNames) {
  // The first case is the telling one: a single label with a comma in it must still get "picture"
  // and "does".
  struct Case {
    std::vector<std::string> labels;
    const char* expected;
  } cases[] = {
      {{"Stage, left"}, "the picture of Stage, left does not land"},
      {{"P1"}, "the picture of P1 does not land"},
      {{"P1", "Stage, left"}, "the pictures of P1, Stage, left do not land"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.expected);
    RbSceneData scene;
    for (std::string const& label : c.labels) {
      RbProjectorInfo p;
      p.label = label;
      p.widthCm = 520.0, p.heightCm = 292.5, p.lux = 986.0, p.surveyed = true, p.landsOn = "Floor";
      p.pictureContradicted = p.luxContradicted = true;
      scene.projectors.push_back(p);
    }
    const RbTable surfaces = RbBuildTable(RbTableSource::Surfaces, scene);
    ASSERT_EQ(surfaces.rows.size(), 2u);
    EXPECT_NE(surfaces.rows[1].cells[0].text.find(c.expected), std::string::npos) << surfaces.rows[1].cells[0].text;
    // The placement table is checked for a lone projector, where the note is sure to be the row at
    // index 1.
    if (c.labels.size() != 1) continue;
    const RbTable placement = RbBuildTable(RbTableSource::Placement, scene);
    ASSERT_EQ(placement.rows.size(), 2u);
    EXPECT_NE(placement.rows[1].cells[0].text.find(c.expected), std::string::npos) << placement.rows[1].cells[0].text;
  }
}

// Objects before a surface that catch most of a picture have a row of their own, with
// their share; the picture's figures stay in its surface's row, marked. A dark
// projector's picture is caught by nothing.
TEST(RbBuildTable, ObjectsThatCatchMostOfAPictureHaveARow) {
  RbProjectorInfo p, dark;
  p.label = "P2", dark.label = "P3";
  // Both projectors carry the same catching objects and share, so that the dark one would show up
  // in the objects' row if its state were not looked at.
  for (RbProjectorInfo* q : {&p, &dark}) {
    q->widthCm = 520.0, q->heightCm = 292.5, q->lux = 986.0, q->surveyed = true, q->landsOn = "Front Wall";
    q->pictureContradicted = true;
    q->caughtBy = "Panel A, Panel B", q->caughtShare = 0.706;
  }
  // Switched off, P3 has no picture to catch, and the last row must name P2 alone.
  dark.active = false;
  RbSceneData scene;
  scene.projectors = {p, dark};
  const RbTable surfaces = RbBuildTable(RbTableSource::Surfaces, scene);
  // The order matters: the surface, then the note on its planned figures, then the objects. The
  // row of the objects carries dashes for its figures, and the share 0.706 is rounded to 71 %.
  ASSERT_EQ(surfaces.rows.size(), 3u);
  EXPECT_EQ(surfaces.rows[0].cells[0].text, "Front Wall");
  EXPECT_EQ(surfaces.rows[1].kind, RbRowKind::Note);
  EXPECT_EQ(Texts(surfaces.rows[2]),
            (std::vector<std::string>{"Panel A, Panel B", "P2 (71 % of its picture)", "\u2014", "\u2014", "\u2014"}));
}

TEST(RbBuildTable, PowerBudgetOfRichScene) {
  RbTable table = RbBuildTable(RbTableSource::PowerBudget, RichScene());
  EXPECT_EQ(table.header, (std::vector<std::string>{"Item", "Value"}));
  using K = RbRowKind;
  // Inactive projectors count in the "of 6" but not in the units, the power or the missing
  // figures: P3 and P5 both have unknown power, yet one is reported. The 10 units are 1 + 1 + 1 +
  // 4 + 3. From 4200 W follow 4200 / 230 = 18,3 A, 4200 x 3.412 = 14 330 BTU/h and 4,20 kWh for an
  // hour.
  ExpectRows(table, {
                        {K::Cells, {"Projectors", "5 active of 6 (10 units)"}},
                        {K::Cells, {"Total power", "4" + _ + "200 W (1 without a published figure)"}},
                        {K::Cells, {"Current at 230 V", "18,3 A"}},
                        {K::Cells, {"16 A circuits", "2 dedicated"}},
                        {K::Cells, {"Heat output", "~ 14" + _ + "330 BTU/h"}},
                        {K::Cells, {"Per hour of operation", "~ 4,20 kWh"}},
                    });
}

// Pins the arithmetic of the budget, above all where a second circuit becomes necessary. A 16 A
// circuit at 230 V carries 3680 W and is loaded to 80 % of that, 2944 W: exactly 2944 W fits on
// one circuit, and 2945 W needs two.
TEST(RbBuildTable, PowerBudgetWorkedNumbers) {
  // Defaults to a single active machine from the catalogue. The wattage is per machine, so 450 W
  // in a 2 by 2 rig counts as 1800 W.
  auto projector = [](double watts, bool active = true, int rows = 1, int columns = 1,
                      bool custom = false) {
    RbProjectorInfo p;
    p.powerW = watts;
    p.active = active;
    p.rows = rows;
    p.columns = columns;
    p.custom = custom;
    return p;
  };
  // The values follow the six rows of the table from top to bottom. A custom projector counts as
  // having no published figure even with 500 W entered, and so does a negative wattage; both stay
  // out of the total, which is 900 W. A wattage of 0 is a known figure and is not reported as
  // missing.
  struct Case {
    std::vector<RbProjectorInfo> projectors;
    std::vector<std::string> values;
  } cases[] = {
      {{projector(100, false), projector(100, false), projector(100, false)},
       {"0 active of 3", "0 W", "0,0 A", "0 dedicated", "~ 0 BTU/h", "~ 0,00 kWh"}},
      {{projector(1500), projector(1500), projector(1500, false)},
       {"2 active of 3", "3" + _ + "000 W", "13,0 A", "2 dedicated", "~ 10" + _ + "236 BTU/h",
        "~ 3,00 kWh"}},
      {{projector(450, true, 2, 2)},
       {"1 active of 1 (4 units)", "1" + _ + "800 W", "7,8 A", "1 dedicated", "~ 6" + _ + "142 BTU/h",
        "~ 1,80 kWh"}},
      {{projector(2944)}, {"1 active of 1", "2" + _ + "944 W", "12,8 A", "1 dedicated",
                           "~ 10" + _ + "045 BTU/h", "~ 2,94 kWh"}},
      {{projector(2945)}, {"1 active of 1", "2" + _ + "945 W", "12,8 A", "2 dedicated",
                           "~ 10" + _ + "048 BTU/h", "~ 2,95 kWh"}},
      {{projector(500, true, 1, 1, true), projector(-1), projector(900)},
       {"3 active of 3", "900 W (2 without a published figure)", "3,9 A", "1 dedicated",
        "~ 3" + _ + "071 BTU/h", "~ 0,90 kWh"}},
      {{projector(0)}, {"1 active of 1", "0 W", "0,0 A", "0 dedicated", "~ 0 BTU/h", "~ 0,00 kWh"}},
  };
  for (Case const& c : cases) {
    RbSceneData scene;
    scene.projectors = c.projectors;
    RbTable table = RbBuildTable(RbTableSource::PowerBudget, scene);
    // Fatal, since the loop reads six rows. The table keeps all of them even when nothing is
    // active.
    ASSERT_EQ(table.rows.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_EQ(table.rows[i].cells[1].text, c.values[i]) << "row " << i;
  }
}

TEST(RbBuildTable, Placement) {
  RbTable table = RbBuildTable(RbTableSource::Placement, RichScene());
  EXPECT_EQ(table.header,
            (std::vector<std::string>{"ID", "Surface", "Position X/Y/Z (m)", "Aim H/P/B",
                                      "Distance", "Shift H", "Shift V", "Lux"}));
  // The widths of the eight columns add up to 100, so a column can grow only at the expense of
  // another.
  EXPECT_EQ(table.widths, (std::vector<double>{9.5, 9.5, 20, 20, 10, 10.5, 10.5, 10}));
  const std::string pct = _ + "%";
  const std::string aim4 = M + "90 / 0 / 0";
  using K = RbRowKind;
  // X, the aim angles and the shifts carry a plus sign when positive, Y and Z do not, and zero has
  // no sign. A rig takes its projector's row, then a note, then one row per machine; those leave
  // surface, distance and lux blank, as these are given once for the rig. The note drops what does
  // not apply: P6 has one row, hence no "apart", and no known brightness, hence no sum. The flag
  // on machine d marks its vertical shift.
  ExpectRows(
      table,
      {
          {K::Cells,
           {"P1", "Facade", "+12,5 / 3 / " + M + "0,8", "+90 / " + M + "12,3 / 0", "8,0 m",
            "+12,5" + pct, M + "3,26" + pct, "~812"}},
          {K::Cells, {"P2", "Tower", "0 / 0 / 0", "+180 / 0 / 0", EM, "0" + pct, "0" + pct, "~500"}},
          {K::Cells,
           {"P3", EM, M + "0,5 / 12,3 / 0", "0 / 0 / 0", "15,0 m", "0" + pct, "0" + pct, "lamp off"}},
          {K::Cells,
           {"P4", "Facade", M + "8 / 4,5 / 10", aim4, "12,0 m", "0" + pct, "+25" + pct, "~813"}},
          {K::Note,
           {"Rig 2 " + X + " 2 " + EM + " 4 machines, 0,50 m apart, 3,20 m across " + D + " 4 " + X +
            " 12" + _ + "000 = 48" + _ + "000 lm"}},
          {K::Machine,
           {"P4" + _ + D + _ + "a", "", M + "9,6 / 4,7 / 10", aim4, "", "+10" + pct, "+5" + pct, ""}},
          {K::Machine,
           {"P4" + _ + D + _ + "b", "", M + "6,4 / 4,7 / 10", aim4, "", M + "10" + pct, "+5" + pct, ""}},
          {K::Machine,
           {"P4" + _ + D + _ + "c", "", M + "9,6 / 4,25 / 10", aim4, "", "+10" + pct, M + "5" + pct,
            ""}},
          {K::Machine,
           {"P4" + _ + D + _ + "d", "", M + "6,4 / 4,25 / 10", aim4, "", M + "10" + pct,
            M + "7,5" + pct, ""},
           {false, false, false, false, false, false, true, false}},
          {K::Cells, {"P5", EM, "0 / 0 / 0", "0 / 0 / 0", EM, "0" + pct, "0" + pct, "off"}},
          {K::Cells, {"P6", "facade", "0 / 0 / 0", "0 / 0 / 0", EM, "0" + pct, "0" + pct, "~501"}},
          {K::Note, {"Rig 1 " + X + " 3 " + EM + " 3 machines, 3,00 m across"}},
          {K::Machine,
           {"P6" + _ + D + _ + "a", "", M + "3 / 0 / 0", "0 / 0 / 0", "", "+20" + pct, "0" + pct, ""}},
          {K::Machine, {"P6" + _ + D + _ + "b", "", "0 / 0 / 0", "0 / 0 / 0", "", "0" + pct, "0" + pct, ""}},
          {K::Machine,
           {"P6" + _ + D + _ + "c", "", "+3 / 0 / 0", "0 / 0 / 0", "", M + "20" + pct, "0" + pct, ""}},
      });
}

TEST(RbBuildTable, PlacementLuxAndMachineLetters) {
  RbSceneData scene;
  RbProjectorInfo p;
  p.label = "P1";
  p.lux = 1234.4;
  p.rows = 5;
  p.columns = 6;
  // Fills a grid of 5 rows by 6 columns row by row, so the machine index i lies in row i / 6 and
  // column i % 6.
  for (int i = 0; i < 30; ++i) p.units.push_back(testing::Unit(i, i / 6, i % 6, 0, 0, {}, 0, 0));
  scene.projectors = {p};
  RbTable table = RbBuildTable(RbTableSource::Placement, scene);
  // One row for the projector, one for the rig's note and 30 for the machines, so machine i is
  // found at index i + 2.
  ASSERT_EQ(table.rows.size(), 32u);
  EXPECT_EQ(table.rows[0].cells[7].text, "~1" + _ + "234");
  EXPECT_EQ(table.rows[2].cells[0].text, "P1" + _ + D + _ + "a");
  EXPECT_EQ(table.rows[27].cells[0].text, "P1" + _ + D + _ + "z");
  // The letters end with the 26th machine; from the next one on, the label is its number counted
  // from 1.
  EXPECT_EQ(table.rows[28].cells[0].text, "P1" + _ + D + _ + "27");
  EXPECT_EQ(table.rows[31].cells[0].text, "P1" + _ + D + _ + "30");

  // Two machines asked for but fewer listed: a single row.
  scene.projectors[0].rows = 2;
  // The grid asks for two machines but the list holds one, and that must suppress the note and the
  // machine rows together.
  scene.projectors[0].columns = 1;
  scene.projectors[0].units.resize(1);
  EXPECT_EQ(RbBuildTable(RbTableSource::Placement, scene).rows.size(), 1u);
}

TEST(RbBuildTable, Rigs) {
  RbTable table = RbBuildTable(RbTableSource::Rigs, RichScene());
  EXPECT_EQ(table.header, (std::vector<std::string>{"Rig", "Unit", "Slot", "Offset", "Shift H",
                                                    "Shift V", "How it lands"}));
  // These seven widths also add up to 100, with the largest share for the sentence in the last
  // column.
  EXPECT_EQ(table.widths, (std::vector<double>{8, 8, 16, 11, 11, 11, 35}));
  const std::string pct = _ + "%";
  const std::string onImage = "lens shift " + EM + " on the shared image";
  // Without an image circle there is nothing to check a shift against, so the verdict says what is
  // demanded, and its cell is flagged.
  const std::string noCircle = "no image circle for this model " + EM +
                               " this is what the slot demands, not what the lens reaches";
  const std::vector<bool> verdictFlag{false, false, false, false, false, false, true};
  using K = RbRowKind;
  // Projectors that are not rigs do not appear. Each rig opens with a note, and the slot names
  // just the directions in which the rig has more than one machine, so P6 has columns but no rows.
  // When a shift runs out, as for machine d, both the shift and the verdict are flagged. A machine
  // without an offset shows a dash, and a rig whose frame the lens cannot span closes with a
  // second note.
  ExpectRows(
      table,
      {
          {K::Note,
           {"P4 " + D + " Lumetra HX-12K (rig of 4) " + EM + " Rig 2 " + X + " 2 " + EM +
            " 4 machines, 0,50 m apart, 3,20 m across " + D + " 4 " + X + " 12" + _ +
            "000 = 48" + _ + "000 lm"}},
          {K::Machine,
           {"P4", "a", "row 1, col 1", "+0,25 up, " + M + "1,6 across m", "+10" + pct, "+5" + pct,
            onImage}},
          {K::Machine,
           {"P4", "b", "row 1, col 2", "+0,25 up, +1,6 across m", M + "10" + pct, "+5" + pct,
            onImage}},
          {K::Machine,
           {"P4", "c", "row 2, col 1", M + "0,25 up, " + M + "1,6 across m", "+10" + pct,
            M + "5" + pct, onImage}},
          {K::Machine,
           {"P4", "d", "row 2, col 2", M + "0,25 up, +1,6 across m", M + "10" + pct,
            M + "7,5" + pct, "shift runs out " + EM + " this one lands 2,5 cm off the shared image"},
           {false, false, false, false, false, true, true}},
          {K::Note, {"P6 " + D + " " + EM + " (rig of 3) " + EM + " Rig 1 " + X + " 3 " + EM +
                     " 3 machines, 3,00 m across"}},
          {K::Machine, {"P6", "a", "col 1", M + "3 across m", "+20" + pct, "0" + pct, noCircle},
           verdictFlag},
          {K::Machine, {"P6", "b", "col 2", EM, "0" + pct, "0" + pct, noCircle}, verdictFlag},
          {K::Machine, {"P6", "c", "col 3", "+3 across m", M + "20" + pct, "0" + pct, noCircle},
           verdictFlag},
          {K::Note,
           {"The lens cannot span this frame at 5,00 m of image: no single shift puts every "
            "machine on the same rectangle, and the machines stay parallel, so their pictures "
            "land apart. Tighten the frame, or change the lens."}},
      });
}

TEST(RbBuildTable, RigSlotsOffsetsAndLabels) {
  RbSceneData scene;
  RbProjectorInfo p;
  p.label = "P1";
  p.rows = 2;
  p.columns = 1;
  p.lumens = -1;
  p.rigCircleValid = true;
  // Offsets are given in centimetres, across before up. The 0.05 across is too small to print and
  // must vanish instead of showing as a zero. From -30 to 15 is 45 cm, hence the 0,45 m apart in
  // the heading.
  p.units = {testing::Unit(0, 0, 0, 0.05, -30, {}, 0, 0), testing::Unit(1, 1, 0, 0, 15, {}, 0, 0)};
  scene.projectors = {p};
  RbTable table = RbBuildTable(RbTableSource::Rigs, scene);
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0].cells[0].text,
            "P1 " + D + " " + EM + " (rig of 2) " + EM + " Rig 2 " + X + " 1 " + EM +
                " 2 machines, 0,45 m apart");
  // A rig of one column gives the row alone, as a column number would say nothing.
  EXPECT_EQ(table.rows[1].cells[2].text, "row 1");
  EXPECT_EQ(table.rows[1].cells[3].text, M + "0,3 up m");
  EXPECT_EQ(table.rows[2].cells[2].text, "row 2");
  EXPECT_EQ(table.rows[2].cells[3].text, "+0,15 up m");

  p.rows = 3;
  p.columns = 9;
  p.units.clear();
  // With 9 columns, the last machine, i = 26, lies in row 2 and column 8 counted from 0, which is
  // printed as row 3, col 9.
  for (int i = 0; i < 27; ++i) p.units.push_back(testing::Unit(i, i / 9, i % 9, 0, 0, {}, 0, 0));
  scene.projectors = {p};
  table = RbBuildTable(RbTableSource::Rigs, scene);
  // One heading and 27 machines, so the machine labelled "z" is at index 26 and the first numbered
  // one at 27.
  ASSERT_EQ(table.rows.size(), 28u);
  EXPECT_EQ(table.rows[26].cells[1].text, "z");
  EXPECT_EQ(table.rows[27].cells[1].text, "27");
  EXPECT_EQ(table.rows[27].cells[2].text, "row 3, col 9");

  // Absurd rig sizes are counted without overflow.
  p.rows = 100000;
  // The product is 10 000 000 000, which does not fit in 32 bits. The heading takes its count from
  // the grid, not from the list, which still holds 27 machines.
  p.columns = 100000;
  scene.projectors = {p};
  table = RbBuildTable(RbTableSource::Rigs, scene);
  EXPECT_NE(table.rows[0].cells[0].text.find("10000000000 machines"), std::string::npos);
}

TEST(RbTable, AddAndAddNote) {
  RbTable table;
  // An empty note still makes a row with one cell, so a caller that wants no note has to leave out
  // the call.
  table.AddNote("");
  // A cell given by its text alone is unflagged; the second value sets the flag. Rows keep the
  // order of the calls, whichever of the two methods added them.
  table.Add({{"a"}, {"b", true}});
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].kind, RbRowKind::Note);
  ASSERT_EQ(table.rows[0].cells.size(), 1u);
  EXPECT_EQ(table.rows[0].cells[0].text, "");
  EXPECT_EQ(table.rows[1].kind, RbRowKind::Cells);
  EXPECT_TRUE(table.rows[1].cells[1].flagged);
}

}  // namespace
}  // namespace cinema
