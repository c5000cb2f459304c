// Lens ranges of a model, the range bounding a projector's throw ratio, the lens count,
// the lens light loss and the automatic lens choice.
#include "optics_fixture.h"

namespace {

using namespace opticstest;

TEST(LensCoverage, ZoomsCoverTheirRangeFixedLensesTwoPercent) {
  struct Case {
    const char* what;
    LensThrowRange lens;
    // The throw ratio asked about. Without two distinct ends the 2 % tolerance applies: a fixed
    // 0.8 reaches 0.816, so 0.81 is in and 0.83 is out. A lone minimum of 2.0 reaches up to 2.04,
    // and a lone maximum of 2.0 down to 1.96.
    double t;
    bool covered;
  };
  const Case cases[] = {
      {"zoom, inside", {1, 1.5, 3.0, 0}, 2.0, true},
      {"zoom, lower end", {1, 1.5, 3.0, 0}, 1.5, true},
      {"zoom ends get no tolerance", {1, 1.5, 3.0, 0}, 1.49, false},
      {"fixed 0.8 at 0.81", {2, 0.8, 0.8, 0}, 0.81, true},
      {"fixed 0.8 at 0.83", {2, 0.8, 0.8, 0}, 0.83, false},
      {"only a minimum", {3, 2.0, 0.0, 0}, 2.03, true},
      {"only a maximum", {3, 0.0, 2.0, 0}, 1.97, true},
      {"neither end", {4, 0.0, 0.0, 0}, 0.0, false},
      {"negative ends are missing", {4, -1.0, -1.0, 0}, -1.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(LensCoversThrowRatio(c.lens, c.t), c.covered) << c.what;
}

// A width clamped to a zoom's end, its range moving with the width, leaves the ratio a
// millionth outside that end: still the lens's; a ratio a printed digit outside is not.
TEST(LensCoverage, AZoomsRangeTakesTheRatioItsClampLeftAMillionthShort) {
  // The ratio lies 0.000001 below the lower end and still counts as covered; the result is a
  // count, 1 or 0.
  EXPECT_EQ(FixedLensCoverage(nullptr, 1.503614, 2.004518, 1.503613), 1);
  EXPECT_EQ(FixedLensCoverage(nullptr, 1.503614, 2.004518, 2.004519), 1);
  // Here the gap is 0.0001, a hundred times larger, and the lens no longer covers the ratio.
  EXPECT_EQ(FixedLensCoverage(nullptr, 1.5038, 2.0048, 1.5037), 0);
  EXPECT_EQ(FixedLensCoverage(nullptr, 1.5038, 2.0048, 2.0050), 0);
}

TEST(LensLightLoss, InterpolatesBetweenTheEndsOfTheRange) {
  struct Case {
    // `w` and `t` are the losses in percent at the wide and tele ends, and `lo` and `hi` the throw
    // ratios of those ends.
    double w, t, lo, hi, ratio, loss;
  };
  const Case cases[] = {
      {10, 20, 1.0, 2.0, 1.5, 15}, {10, 20, 1.0, 2.0, 0.9, 10}, {10, 20, 1.0, 2.0, 2.5, 20},
      {10, 20, 2.0, 2.0, 2.0, 10},  // an empty range takes the wide loss
      {-1, 20, 1.0, 2.0, 1.0, 20}, {10, -1, 1.0, 2.0, 2.0, 10}, {-1, -1, 1.0, 2.0, 1.5, 0},
      {-30, -1, 1.0, 2.0, 1.5, 0},  // never below 0
  };
  // Halfway through the range, 10 and 20 give 15. Ratios outside are held at the nearer end, so
  // 0.9 gives 10 and 2.5 gives 20. A negative loss counts as missing and the other end's figure
  // stands in for it; with both missing the loss is 0.
  for (const Case& c : cases) EXPECT_NEAR(LensLightLossRule(c.w, c.t, c.lo, c.hi, c.ratio), c.loss, 1e-12);
}

TEST(LensCoverageCount, ReadsTheDecimalTextOf1004) {
  struct Case {
    const char* text;  // null: absent
    Int32 count;
  };
  // The number is read from the front of the text and whatever follows it is ignored. Absent and
  // empty text both mean unknown, -1. Text without digits, or with a number too large, gives 0,
  // which is a known count of none.
  const Case cases[] = {{nullptr, -1}, {"", -1}, {"3", 3}, {"12 lenses", 12}, {"none", 0}, {"99999999999", 0},
                        {" +2", 2}, {"-1", -1}, {"+", 0}};
  for (const Case& c : cases) {
    BaseContainer bc;
    if (c.text) bc.SetString(PROJ_LENS_COVERAGE, String(c.text));
    EXPECT_EQ(ReadLensCoverageCount(&bc), c.count) << (c.text ? c.text : "absent");
  }
  EXPECT_EQ(ReadLensCoverageCount(nullptr), -1);
}

TEST_F(OpticsTest, TheLensWhoseFiguresAreUsed) {
  // A lens the model does not offer gives way to the model's default lens, as the records load.
  struct Case {
    const char* what;
    int model;
    int lens;
    bool offered;
    // The lens whose figures are used, which can differ from the one stored in the projector.
    int figures;
  };
  const Case cases[] = {
      {"offered, default", cat.twoZooms, cat.lens["Z12"], true, cat.lens["Z12"]},
      {"offered, not the default", cat.twoZooms, cat.lens["Z25"], true, cat.lens["Z25"]},
      {"another model's lens", cat.twoZooms, cat.lens["F08"], false, cat.lens["Z12"]},
      {"no lens chosen", cat.twoZooms, 0, true, cat.lens["Z12"]},
      {"a model without lenses", cat.noLens, cat.lens["Z12"], false, 0},
      {"a model not in the catalogue", 98765, 34, true, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = Database(c.model, c.lens);
    // The two answers are independent. Having no lens chosen counts as offered, yet the default's
    // figures are used. For a model the catalogue does not know, there is nothing to check against
    // and the stored lens stands.
    EXPECT_EQ(LensOfferedForModel(Bc(op)), c.offered);
    EXPECT_EQ(LensOfFigures(Bc(op)), c.figures);
  }
  // A custom projector names no catalogue lens.
  BaseObject* custom = Custom();
  // A catalogue lens id is stored on purpose, to show that a custom projector does not have it
  // checked against any model.
  Bc(custom)->SetInt32(PROJ_LENS_ID, cat.lens["F08"]);
  EXPECT_TRUE(LensOfferedForModel(Bc(custom)));
  EXPECT_TRUE(LensOfferedForModel(nullptr));
  EXPECT_EQ(LensOfFigures(nullptr), 0);
}

TEST_F(OpticsTest, LensListIsInCatalogueOrderWithFormulaEnds) {
  BaseObject* op = Database(cat.zoomAndFixed, 0);
  std::vector<LensThrowRange> list;
  ASSERT_TRUE(CollectLensThrowRanges(Bc(op), 300, 1920, 1080, list));
  ASSERT_EQ(list.size(), 2u);
  // Equal priority: the default lens first.
  EXPECT_EQ(list[0].lensId, cat.lens["Z15"]);
  EXPECT_EQ(list[1].lensId, cat.lens["F08"]);

  // Width-driven formulas: SW/2 and 2.5*SW at 3 m give 1.5 and 7.5.
  BaseObject* f = Database(cat.formulas, cat.lens["FZ"]);
  // Driving input 1 feeds the formulas with the picture width, and 2 feeds them with the throw
  // distance. The parameters are in centimetres and the formulas in metres, so 300 enters as 3.
  Bc(f)->SetInt32(PROJ_DRIVING_INPUT, 1);
  ASSERT_TRUE(CollectLensThrowRanges(Bc(f), 300, 1920, 1080, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_NEAR(list[0].minRatio, 1.5, 1e-9);
  EXPECT_NEAR(list[0].maxRatio, 7.5, 1e-9);
  // Distance-driven: L/4 and L/3 at 6 m.
  Bc(f)->SetInt32(PROJ_DRIVING_INPUT, 2);
  Bc(f)->SetFloat(PROJ_THROW_DISTANCE, 600);
  ASSERT_TRUE(CollectLensThrowRanges(Bc(f), 300, 1920, 1080, list));
  // 6 / 4 = 1.5 and 6 / 3 = 2. The picture width of 300 passed in plays no part in these ends.
  EXPECT_NEAR(list[0].minRatio, 1.5, 1e-9);
  EXPECT_NEAR(list[0].maxRatio, 2.0, 1e-9);
  // The formulas switch off means the commercial range everywhere.
  Bc(f)->SetBool(PROJ_USE_THROW_FORMULAS, false);
  ASSERT_TRUE(CollectLensThrowRanges(Bc(f), 300, 1920, 1080, list));
  EXPECT_EQ(list[0].minRatio, 1.0);
  EXPECT_EQ(list[0].maxRatio, 2.0);

  // No model, or no such model in the catalogue.
  BaseObject* none = Database(0, 0);
  // False means that the model was not found. A model that exists but has no lenses returns true
  // with an empty list, as below.
  EXPECT_FALSE(CollectLensThrowRanges(Bc(none), 300, 1920, 1080, list));
  // The list still held the formula lens from the call before, so this shows that it is cleared
  // even on failure.
  EXPECT_TRUE(list.empty());
  BaseObject* bare = Database(cat.noLens, 0);
  EXPECT_TRUE(CollectLensThrowRanges(Bc(bare), 300, 1920, 1080, list));
  EXPECT_TRUE(list.empty());
}

TEST_F(OpticsTest, ThrowRatioRangeByLensState) {
  struct Case {
    const char* what;
    bool custom;
    int model;
    const char* lens;
    bool fixed;
    // Written for the model without lenses too, to show that a database projector does not fall
    // back on them.
    double trMin, trMax;  // custom limits
    bool found;
    double lo, hi;
  };
  const Case cases[] = {
      {"union of a zoom and a fixed lens", false, cat.zoomAndFixed, "Z15", false, 0, 0, true, 0.8, 3.0},
      {"fixed lens: its own range", false, cat.zoomAndFixed, "Z15", true, 0, 0, true, 1.5, 3.0},
      {"custom limits given the wrong way round", true, 0, nullptr, false, 0.9, 0.7, true, 0.7, 0.9},
      {"custom limit missing", true, 0, nullptr, false, 0.0, 0.7, false, 1.0, 1.0},
      {"database model without lenses has no range", false, cat.noLens, nullptr, false, 0.8, 1.5, false, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseObject* op = c.custom ? Custom() : Database(c.model, c.lens ? cat.lens[c.lens] : 0);
    Bc(op)->SetBool(PROJ_LENS_FIXED, c.fixed);
    if (c.custom || !c.lens) {
      Bc(op)->SetFloat(PROJ_TR_MIN, c.trMin);
      Bc(op)->SetFloat(PROJ_TR_MAX, c.trMax);
    }
    // Both start at 0, so the 1.0 expected where no range is found has to be written by the call
    // itself.
    double lo = 0, hi = 0;
    EXPECT_EQ(Node(op)->ResolveThrowRatioRange(Bc(op), nullptr, 300, lo, hi), c.found);
    EXPECT_NEAR(lo, c.lo, 1e-12);
    EXPECT_NEAR(hi, c.hi, 1e-12);
  }
}

TEST_F(OpticsTest, FixedLensTakesOnlyTheFormulaEndsThatSucceed) {
  BaseObject* op = Database(cat.formulas, cat.lens["FZ"]);
  Bc(op)->SetBool(PROJ_LENS_FIXED, true);
  Bc(op)->SetInt32(PROJ_DRIVING_INPUT, 2);
  Bc(op)->SetFloat(PROJ_THROW_DISTANCE, 600);
  double lo = 0, hi = 0;
  // The lens is fixed and driven by distance, so its own formulas bound the ratio: 6 / 4 = 1.5 and
  // 6 / 3 = 2.
  ASSERT_TRUE(Node(op)->ResolveThrowRatioRange(Bc(op), nullptr, 300, lo, hi));
  EXPECT_NEAR(lo, 1.5, 1e-9);
  EXPECT_NEAR(hi, 2.0, 1e-9);
  // Formulas off: the commercial range.
  Bc(op)->SetBool(PROJ_USE_THROW_FORMULAS, false);
  ASSERT_TRUE(Node(op)->ResolveThrowRatioRange(Bc(op), nullptr, 300, lo, hi));
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 2.0);
}

TEST_F(OpticsTest, AutomaticLensChoice) {
  struct Case {
    const char* what;
    int model;
    const char* current;  // null: a lens outside the model
    double ratio;
    const char* chosen;
    // The coverage text counts the lenses that cover the ratio. It can be "0" although a lens is
    // kept or chosen.
    const char* count;
  };
  const Case cases[] = {
      {"current lens covers: kept", cat.twoZooms, "Z25", 3.0, "Z25", "1"},
      {"current lens does not cover: first covering", cat.twoZooms, "Z25", 1.5, "Z12", "1"},
      {"none covers, current lens belongs to the model: kept", cat.twoZooms, "Z12", 2.2, "Z12", "0"},
      {"none covers, lens of another model: nearest", cat.twoZooms, nullptr, 2.4, "Z25", "0"},
      {"fixed lens 0.8 covers 0.81", cat.zoomAndFixed, "Z15", 0.81, "F08", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This lens is not offered by the model, so it has no claim to be kept when nothing covers the
    // ratio.
    const int current = c.current ? cat.lens[c.current] : cat.lens["Z1012"];
    BaseObject* op = Database(c.model, current);
    Bc(op)->SetFloat(PROJ_THROW_RATIO, c.ratio);
    const bool changed = Node(op)->AutoSelectLensForThrowRatio(op, Bc(op), true);
    EXPECT_EQ(Bc(op)->GetInt32(PROJ_LENS_ID), cat.lens[c.chosen]);
    // The return value reports a real change of lens; keeping the current one gives false.
    EXPECT_EQ(changed, cat.lens[c.chosen] != current);
    // The pending id is set only when the lens was switched, and stays 0 otherwise.
    EXPECT_EQ(Node(op)->PendingAutoLensId(), changed ? cat.lens[c.chosen] : 0);
    EXPECT_EQ(Text(op, PROJ_LENS_COVERAGE), c.count);
  }

  // Neither a custom projector nor a lens the user fixed is touched.
  BaseObject* fixed = Database(cat.twoZooms, cat.lens["Z25"]);
  Bc(fixed)->SetBool(PROJ_LENS_FIXED, true);
  Bc(fixed)->SetFloat(PROJ_THROW_RATIO, 1.5);
  EXPECT_FALSE(Node(fixed)->AutoSelectLensForThrowRatio(fixed, Bc(fixed), true));
  EXPECT_EQ(Bc(fixed)->GetInt32(PROJ_LENS_ID), cat.lens["Z25"]);
  BaseObject* custom = Custom();
  // The whole container is copied first, so the comparison catches a write to any parameter and
  // not just to the lens id.
  const BaseContainer before = *Bc(custom);
  EXPECT_FALSE(Node(custom)->AutoSelectLensForThrowRatio(custom, Bc(custom), true));
  EXPECT_EQ(*Bc(custom), before);
}

TEST_F(OpticsTest, LensCountUsesTheCoveringTest) {
  BaseObject* op = Database(cat.zoomAndFixed, cat.lens["Z15"]);
  const struct {
    double t;
    Int32 count;
  } rows[] = {{0.81, 1}, {0.83, 0}, {2.0, 1}, {3.5, 0}};
  // 0.81 is within 2 % of the fixed 0.8 and 2.0 lies in the zoom's 1.5 to 3.0. 0.83 falls between
  // the two lenses and 3.5 lies beyond both.
  for (const auto& r : rows) EXPECT_EQ(Node(op)->CountLensesCovering(Bc(op), 300, 1920, 1080, r.t), r.count) << r.t;
  BaseObject* bare = Database(cat.noLens, 0);
  // A model without lenses gives -1, so that it is not mistaken for one whose lenses all miss the
  // ratio, which gives 0.
  EXPECT_EQ(Node(bare)->CountLensesCovering(Bc(bare), 300, 1920, 1080, 1.0), -1);
}

} // namespace
