// Preferences: defaults, clamps and rounding of the accessors and setters, the beam-fade
// ramp, and the page.
#include "plugin_fixture.h"

#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "materials/slide_material.h"
#include "shader/testpattern_shader.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace cinema;

// What the accessor of a stored preference reads, as a number (a switch reads 0 or 1).
double ReadPref(Int32 id) {
  // The tables below name preferences by stored id, while each accessor has its own return type.
  // This switch joins the two; an id used in a table without a case here fails the test through
  // the ADD_FAILURE after it.
  switch (id) {
    case 1051: return ProjectorLightProjectorsPref();
    case 1030: return ProjectorBeamFadeEnabledPref() ? 1 : 0;
    case 1010: return ProjectorHandleIconSizePref();
    case 1062: return ProjectorIcOverlayPlacementPref().scale;
    case 1182: return ProjectorMireLogoSizePref();
    case 1000: return ProjectorLuminosityPref();
    case 1090: return ProjectorDbAutoUpdatePref() ? 1 : 0;
  }
  ADD_FAILURE() << "no reader for " << id;
  return 0;
}

class PrefsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Registrations are dropped because Page() registers the preferences anew in each test that
    // uses it and expects that to succeed. World preferences are emptied as well, so a test starts
    // without a container for this plug-in.
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    hosttest::ResetRegistrations();
    hosttest::ResetWorldPreferences();
    // One file per process: ctest runs the tests of this program side by side.
    prefsFile = std::filesystem::path(BW_TEST_OUTPUT_DIR) / ("prefs_test_" + std::to_string(::getpid()) + ".bwp");
    hosttest::SetPreferencesFile(prefsFile.string());
  }
  void TearDown() override {
    // The error_code form reports a failed removal through ec, where the other form would throw
    // out of the tear-down.
    std::error_code ec;
    std::filesystem::remove(prefsFile, ec);
  }
  // Null until something creates the container, so a test may dereference it only after Store, a
  // setter or a page edit.
  BaseContainer* Prefs() { return GetWorldPluginData(ID_PROJECTOR_PREFS); }
  std::filesystem::path prefsFile;
  // Writes the raw number past every clamp and rounding, which is how the tests plant bad values.
  // A container it has to create stays empty apart from this entry; it gets no defaults, unlike
  // one made by the setters.
  void Store(Int32 id, double v) {
    if (!Prefs()) SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    Prefs()->SetFloat(id, v);
  }
  std::unique_ptr<NodeData> Page() {
    EXPECT_TRUE(RegisterProjectorPrefs());
    return hosttest::AllocPrefsPage(ID_PROJECTOR_PREFS);
  }
  // The return value and the PARAM_SET flag have to agree: a refused value must not leave the flag
  // set, or the host would take it as handled.
  bool Set(NodeData& page, Int32 id, const GeData& value) {
    DESCFLAGS_SET flags = DESCFLAGS_SET::NONE;
    const bool ok = page.SetDParameter(nullptr, DescID(id), value, flags);
    EXPECT_EQ(ok, flags == DESCFLAGS_SET::PARAM_SET);
    return ok;
  }
  // Reading must always succeed and raise PARAM_GET, so a test can use the returned value
  // directly.
  GeData Get(NodeData& page, Int32 id) {
    GeData value;
    DESCFLAGS_GET flags = DESCFLAGS_GET::NONE;
    EXPECT_TRUE(page.GetDParameter(nullptr, DescID(id), value, flags));
    EXPECT_EQ(flags, DESCFLAGS_GET::PARAM_GET);
    return value;
  }
};

TEST_F(PrefsTest, WithoutAContainerEveryAccessorAnswersItsDefault) {
  ASSERT_EQ(Prefs(), nullptr);
  EXPECT_EQ(ProjectorLuminosityPref(), 0.3);
  EXPECT_EQ(ProjectorLensLuminosityPref(), 0.1);
  EXPECT_EQ(ProjectorHandleIconSizePref(), 28);
  EXPECT_EQ(ProjectorOverlayIconSizePref(), 22);
  EXPECT_EQ(ProjectorGadgetBackdropOpacityPref(), 0.2);
  EXPECT_FALSE(ProjectorTrGaugeHorizontalPref());
  EXPECT_EQ(ProjectorTrGaugeThicknessPref(), 4);
  EXPECT_EQ(ProjectorTrGaugeLengthPref(), 0.9);
  // The position has no default to hand out. The accessor answers false and leaves both arguments
  // as they were, which the 5 shows.
  double x = 5, y = 5;
  EXPECT_FALSE(ProjectorTrGaugePosPref(x, y));
  EXPECT_EQ(x, 5);
  EXPECT_TRUE(ProjectorBeamFadeEnabledPref());
  EXPECT_TRUE(ProjectorCamMapPref());
  EXPECT_EQ(ProjectorLightProjectorsPref(), 3);
  const OverlayPlacement ic = ProjectorIcOverlayPlacementPref();
  EXPECT_EQ(ic.x, 0);
  EXPECT_EQ(ic.y, 1);
  EXPECT_EQ(ic.scale, 1);
  EXPECT_EQ(ProjectorLumaLegendPlacementPref().y, 1);
  EXPECT_TRUE(ProjectorDbAutoUpdatePref());
  EXPECT_FALSE(ProjectorLensLightLossPref());
  EXPECT_TRUE(ProjectorMireLogoPref().IsEmpty());
  EXPECT_EQ(ProjectorMireTextScalePref(), 1);
  EXPECT_EQ(ProjectorMireLogoSizePref(), 0.12);
}

TEST_F(PrefsTest, StoredValuesAreClampedOnEveryRead) {
  struct Case {
    Int32 id;
    double stored;
    double read;
  };
  // Counts round to the nearest whole number, halves upwards, and are then held within 0 to 100:
  // 2.5 reads 3, 2.49 reads 2, 150 reads 100. A switch is on from 0.5 upwards. The icon size keeps
  // its fraction, so 13.6 stays 13.6, while 3 is lifted to the minimum of 12.
  const Case cases[] = {
      {1051, 2.5, 3}, {1051, 2.49, 2}, {1051, 150, 100}, {1051, -3, 0},
      {1030, 0.5, 1}, {1030, 0.49, 0}, {1030, 7, 1},
      {1010, 13.6, 13.6}, {1010, 3, 12}, {1062, 9, 4}, {1182, 0, 0.01}, {1000, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " stored " << c.stored);
    Store(c.id, c.stored);
    EXPECT_DOUBLE_EQ(ReadPref(c.id), c.read);
    // Nothing is written back.
    EXPECT_EQ(Prefs()->GetFloat(c.id), c.stored);
  }
}

TEST_F(PrefsTest, NonFiniteAndHugeStoredValuesReadAsSafeValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A value that is not a finite number reads as the field's default; a huge one is
  // clamped like any other value out of range.
  struct Case {
    Int32 id;
    double stored;
    double read;
  };
  // Infinity and 1e300 part ways here: for 1051 the first reads as the default 3, the second as
  // the upper limit 100. The 1090 row reads 1 because that switch is on by default.
  const Case cases[] = {
      {1051, nan, 3},  {1051, inf, 3},  {1051, -inf, 3},  {1051, 1e300, 100}, {1051, -1e300, 0},
      {1010, nan, 28}, {1010, inf, 28}, {1000, nan, 0.3}, {1062, -inf, 1},     {1090, nan, 1},
      {1023, nan, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " stored " << c.stored);
    Store(c.id, c.stored);
    double read = 0;
    if (c.id == 1023) {
      // The position is read as a pair, so its other half gets a valid 0.5 and only the NaN can be
      // the reason for the refusal. A refusal is noted as -1 to fit the table.
      Store(1024, 0.5);
      double x = 7, y = 7;
      read = ProjectorTrGaugePosPref(x, y) ? x : -1;
    } else {
      read = ReadPref(c.id);
    }
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(PrefsTest, ThePageHandsOutIntegersWithinRangeWhateverIsStored) {
  auto page = Page();
  ASSERT_TRUE(page);
  // For the count 1051 the two values that are not finite give the default 3; the other two end at
  // the limits 0 and 100.
  const std::pair<double, Int32> cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 3}, {std::numeric_limits<double>::infinity(), 3},
      {-1e300, 0}, {1e18, 100}};
  for (const auto& [stored, handed] : cases) {
    SCOPED_TRACE(stored);
    Store(1051, stored);
    EXPECT_EQ(Get(*page, 1051).GetInt32(), handed);
    Store(1030, stored);
    // The same four values read as a switch: not finite gives the default 1, -1e300 gives 0 and
    // 1e18 gives 1.
    EXPECT_EQ(Get(*page, 1030).GetInt32(), !std::isfinite(stored) || stored > 0 ? 1 : 0);
  }
  // An entry that is not a finite number stores nothing.
  Store(1010, 30);
  // The refusal must leave the earlier 30 in place; storing the default instead would lose the
  // user's setting.
  EXPECT_FALSE(Set(*page, 1010, GeData(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_FALSE(Set(*page, 1010, GeData(-std::numeric_limits<double>::infinity())));
  EXPECT_EQ(Prefs()->GetFloat(1010), 30);
}

TEST_F(PrefsTest, DamagedStoredRampReadsAsAUsableRamp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The knot count is kept at 1099 and each knot takes four ids from 1100 on, with position,
  // brightness and interpolation at offsets 0, 1 and 3. The position and brightness under test go
  // into the first knot; the second is fixed at position 1 with brightness 0.
  auto storeRamp = [&](double count, double interpolation, double pos, double brightness) {
    Store(1099, count);
    for (int i = 0; i < 2; ++i) {
      Store(1100 + 4 * i, i == 0 ? pos : 1.0);
      Store(1101 + 4 * i, i == 0 ? brightness : 0.0);
      Store(1102 + 4 * i, 0.5);
      Store(1103 + 4 * i, interpolation);
    }
  };
  // The first sample tells which ramp was used: 0.8 means the stored knots, 0.27 the default ramp.
  // A NaN brightness gives 1, so the stored ramp is kept and only that value is replaced.
  struct Case {
    const char* what;
    double count, interpolation, pos, brightness;
    double first, last;  // samples at 0 and 1
  };
  const Case cases[] = {
      // Counts that are not numbers or out of reach fall back to the default ramp or the
      // sixteen-knot limit; they never reach an integer conversion unclamped.
      {"count NaN", nan, 1, 0, 0.8, 0.27, 0},
      {"count -inf", -inf, 1, 0, 0.8, 0.27, 0},
      {"count 1e300", 1e300, 1, 0, 0.8, 0.8, 0},
      {"count inf", inf, 1, 0, 0.8, 0.27, 0},
      {"interpolation huge", 2, 1e300, 0, 0.8, 0.8, 0},
      {"interpolation NaN", 2, nan, 0, 0.8, 0.8, 0},
      {"interpolation -inf", 2, -inf, 0, 0.8, 0.8, 0},
      {"position NaN", 2, 1, nan, 0.8, 0.8, 0},
      {"brightness NaN", 2, 1, 0, nan, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each row, so no knot or count from the row before can take part.
    hosttest::ResetWorldPreferences();
    storeRamp(c.count, c.interpolation, c.pos, c.brightness);
    // Neither ramp gives -1, so a sample that was never written would show.
    double samples[2] = {-1, -1};
    ASSERT_TRUE(ProjectorBeamFadeRampSamples(nullptr, samples, 2));
    EXPECT_NEAR(samples[0], c.first, 1e-12);
    EXPECT_NEAR(samples[1], c.last, 1e-12);
  }
}

TEST_F(PrefsTest, SettersRoundAndClamp) {
  // A negative x means automatic placement, and both halves are then stored as -1; the valid 0.7
  // is not kept.
  ProjectorSetTrGaugePos(-0.2, 0.7);
  EXPECT_EQ(Prefs()->GetFloat(1023), -1);
  EXPECT_EQ(Prefs()->GetFloat(1024), -1);
  // The setter created the container with every default.
  EXPECT_EQ(Prefs()->GetFloat(1051), 3);
  EXPECT_EQ(Prefs()->GetFloat(1099), 2);

  // A negative y is stored as given, unlike a negative x, but the accessor still treats the pair
  // as unset and answers false.
  ProjectorSetTrGaugePos(0.3, -0.5);
  EXPECT_EQ(Prefs()->GetFloat(1023), 0.3);
  EXPECT_EQ(Prefs()->GetFloat(1024), -0.5);
  double x = 9, y = 9;
  EXPECT_FALSE(ProjectorTrGaugePosPref(x, y));
  // With both halves in use, y is held to 1: the 2.0 entered reads back as 1.0.
  ProjectorSetTrGaugePos(0.25, 2.0);
  EXPECT_TRUE(ProjectorTrGaugePosPref(x, y));
  EXPECT_EQ(x, 0.25);
  EXPECT_EQ(y, 1.0);

  // Length comes first, thickness second. The length 0.4567 is stored as 0.456 and so does not go
  // to the nearest thousandth, while the thickness 7.5 goes up to 8. The second call meets the
  // limits: 0.01 becomes 0.1 and 99 becomes 24.
  ProjectorSetTrGaugeSize(0.4567, 7.5);
  EXPECT_DOUBLE_EQ(Prefs()->GetFloat(1022), 0.456);
  EXPECT_EQ(Prefs()->GetFloat(1021), 8);
  ProjectorSetTrGaugeSize(0.01, 99);
  EXPECT_EQ(Prefs()->GetFloat(1022), 0.1);
  EXPECT_EQ(Prefs()->GetFloat(1021), 24);

  // The order is x, y, scale. 0.12345 is kept to three decimals as 0.123, a y of 1.2 is held to 1,
  // and a scale of 0.1 is lifted to the minimum of 0.25. In the second call 0.0005 rounds up to
  // 0.001.
  ProjectorSetIcOverlayPlacement({0.12345, 1.2, 0.1});
  EXPECT_DOUBLE_EQ(Prefs()->GetFloat(1060), 0.123);
  EXPECT_EQ(Prefs()->GetFloat(1061), 1);
  EXPECT_EQ(Prefs()->GetFloat(1062), 0.25);
  ProjectorSetLumaLegendPlacement({0.0005, 0.5, 3.9996});
  EXPECT_DOUBLE_EQ(Prefs()->GetFloat(1070), 0.001);
  EXPECT_EQ(Prefs()->GetFloat(1072), 4);
}

// A fraction is the distance from the minimum over the width of the range: (60 - 10) / (110 - 10)
// = 0.5. Positions outside end at 0 or 1. In y both limits are 5, so the width is 0, and the
// answer is 0 instead of a division by it.
TEST_F(PrefsTest, PlaceRangeFractions) {
  OverlayPlaceRange r;
  r.minX = 10;
  r.maxX = 110;
  r.minY = 5;
  r.maxY = 5;
  EXPECT_EQ(r.FracX(60), 0.5);
  EXPECT_EQ(r.FracX(-50), 0);
  EXPECT_EQ(r.FracX(500), 1);
  EXPECT_EQ(r.FracY(7), 0);  // no free range
}

TEST_F(PrefsTest, BeamRampSamplesAndStoredKnots) {
  double samples[3] = {-1, -1, -1};
  // Fewer than two samples, or nowhere to put them, is refused.
  EXPECT_FALSE(ProjectorBeamFadeRampSamples(nullptr, samples, 1));
  EXPECT_FALSE(ProjectorBeamFadeRampSamples(nullptr, nullptr, 4));
  // No container: the default ramp, 0.27 at the start and dark past 0.66.
  ASSERT_TRUE(ProjectorBeamFadeRampSamples(nullptr, samples, 2));
  EXPECT_NEAR(samples[0], 0.27, 1e-12);
  EXPECT_EQ(samples[1], 0);

  // One stored knot is not a ramp: the default is used.
  Store(1099, 1);
  Store(1101, 0.9);
  ASSERT_TRUE(ProjectorBeamFadeRampSamples(nullptr, samples, 2));
  EXPECT_NEAR(samples[0], 0.27, 1e-12);

  // Twenty stored knots: the first sixteen are read.
  Store(1099, 20);
  // Knot 15 sits at 15 / 19, about 0.79, with brightness 0.5, and the four after it are dark. Had
  // any of those been read, the last sample would fall below 0.5.
  for (int i = 0; i < 20; ++i) {
    Store(1100 + 4 * i, i / 19.0);
    Store(1101 + 4 * i, i < 16 ? 0.5 : 0.0);
    Store(1102 + 4 * i, 0.5);
    Store(1103 + 4 * i, 1);
  }
  ASSERT_TRUE(ProjectorBeamFadeRampSamples(nullptr, samples, 3));
  EXPECT_NEAR(samples[0], 0.5, 1e-12);
  EXPECT_NEAR(samples[2], 0.5, 1e-12);  // knot 15 holds to the end
}

TEST_F(PrefsTest, PageStoresClampsAndTakesPercentages) {
  auto page = Page();
  ASSERT_TRUE(page);
  struct Case {
    Int32 id;
    GeData entered;
    double stored;
  };
  // Luminosity 1000 is entered as a percentage: 50 is stored as 0.5, while 1.0 is taken as a
  // fraction already and kept. The scale 1062 is no percentage, so its 3 stays 3. 1051 arrives as
  // an integer and is cut from 250 to 100.
  const Case cases[] = {
      {1000, GeData(50.0), 0.5}, {1000, GeData(1.0), 1.0}, {1062, GeData(3.0), 3.0},
      {1051, GeData(Int32(250)), 100}, {1010, GeData(13.4), 13.4}, {1030, GeData(false), 0}, {1170, GeData(true), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(Set(*page, c.id, c.entered));
    EXPECT_DOUBLE_EQ(Prefs()->GetFloat(c.id), c.stored);
  }
  // Handed out by kind: integers rounded, switches as 0 or 1.
  EXPECT_EQ(Get(*page, 1010).GetType(), DA_LONG);
  // Only the value handed out is rounded: 13.4 stays in the container and the page shows 13.
  EXPECT_EQ(Get(*page, 1010).GetInt32(), 13);
  EXPECT_EQ(Get(*page, 1170).GetInt32(), 1);
  EXPECT_EQ(Get(*page, 1000).GetType(), DA_REAL);
  EXPECT_TRUE(Get(*page, 1180).GetFilename().IsEmpty());
  // No ramp has been stored, yet the page must still hand out a gradient for its field to show.
  EXPECT_NE(Get(*page, 1031).GetCustomDataType(CUSTOMDATATYPE_GRADIENT), nullptr);
}

TEST_F(PrefsTest, PageEditsTellTheProjectorsOfTheActiveDocument) {
  auto page = Page();
  ASSERT_TRUE(page);
  // The hook, the generator and the test card's shader must be known to the host before the
  // document and its projector are made, since the test relies on all three being there.
  ASSERT_TRUE(RegisterProjectorSceneHook());
  ASSERT_TRUE(RegisterProjectorGenerator());
  ASSERT_TRUE(RegisterTestPatternShader());
  // The host owns its active document.
  BaseDocument* doc = BaseDocument::Alloc();
  SetActiveDocument(doc);
  BaseObject* op = bwtest::AddProjector(doc);
  ASSERT_TRUE(op);
  // This gives the projector its slide material and the link read next; the test card is one of
  // the shaders in that material.
  RefreshSlideMaterialForProjector(op, doc);
  BaseList2D* slide = op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc);
  ASSERT_NE(slide, nullptr);
  BaseShader* card = static_cast<BaseMaterial*>(slide)->GetFirstShader();
  while (card && card->GetType() != ID_TESTPATTERN_SHADER) card = card->GetNext();
  ASSERT_NE(card, nullptr);
  // The light-loss switch changes what the projector's description shows and builds; the
  // test-card settings reach the card of its slide.
  struct Case {
    Int32 id;
    GeData value;
    bool projector;
    Int32 cardId;  // 0: the card is left alone
  };
  const Case cases[] = {
      {1170, GeData(true), true, 0},
      {1181, GeData(2.0), false, TP_NAME_SCALE},
      {1182, GeData(0.3), false, TP_IMAGE_1 + TP_RUN_SIZE},
      {1180, GeData(Filename("/logo.png")), false, TP_IMAGE_1 + TP_RUN_CONTENT},
      {1000, GeData(0.4), false, 0},
      {1012, GeData(0.5), false, 0},
      {1051, GeData(Int32(5)), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Read again for every row, because an earlier edit may already have moved the counters and
    // only this edit's effect is of interest.
    const UInt32 description = op->GetDirty(DIRTYFLAGS::DESCRIPTION);
    const UInt32 data = op->GetDirty(DIRTYFLAGS::DATA);
    const UInt32 shown = card->GetDirty(DIRTYFLAGS::DATA);
    EXPECT_TRUE(Set(*page, c.id, c.value));
    // Checked in both directions: an edit that matters must mark the projector, and one that does
    // not must leave it alone, or each preference change would rebuild the scene for nothing.
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS::DESCRIPTION) != description, c.projector);
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS::DATA) != data, c.projector);
    EXPECT_EQ(card->GetDirty(DIRTYFLAGS::DATA) != shown, c.cardId != 0);
    if (c.cardId != 0) {
      // The value travels under another id: 1181 on the page arrives as TP_NAME_SCALE on the card.
      EXPECT_TRUE(card->GetDataInstance()->GetData(c.cardId) == c.value);
    }
  }
  // Here the document was handed to the host, so the host frees it and the test holds no owning
  // pointer.
  hosttest::FreeAllDocuments();
}

TEST_F(PrefsTest, OrientationReturnsTheGaugeToAutomaticAndResetLeavesIt) {
  auto page = Page();
  ASSERT_TRUE(page);
  ProjectorSetTrGaugePos(0.4, 0.6);
  // A place chosen for one orientation need not suit the other, so the edit also drops the stored
  // position.
  EXPECT_TRUE(Set(*page, 1020, GeData(Int32(1))));
  double x = 0, y = 0;
  EXPECT_FALSE(ProjectorTrGaugePosPref(x, y));
  EXPECT_TRUE(ProjectorTrGaugeHorizontalPref());

  // Everything the reset should take back is moved off its default first, and so is the backdrop
  // opacity 1012, which it should leave. The horizontal setting is still on from the edit above.
  ProjectorSetTrGaugePos(0.4, 0.6);
  ProjectorSetTrGaugeSize(0.5, 10);
  ProjectorSetIcOverlayPlacement({0.7, 0.2, 2});
  Store(1012, 0.9);
  const int events = hosttest::EventAddCount();
  // The button reaches the page as a description command message that carries its id, not as a
  // parameter change.
  DescriptionCommand reset{DescID(PREF_RESET)};
  EXPECT_TRUE(page->Message(nullptr, MSG_DESCRIPTION_COMMAND, &reset));
  // One redraw request for the whole reset, not one for each value.
  EXPECT_EQ(hosttest::EventAddCount(), events + 1);
  EXPECT_FALSE(ProjectorTrGaugePosPref(x, y));
  EXPECT_EQ(ProjectorTrGaugeLengthPref(), 0.9);
  EXPECT_EQ(ProjectorTrGaugeThicknessPref(), 4);
  EXPECT_EQ(ProjectorIcOverlayPlacementPref().scale, 1);
  EXPECT_TRUE(ProjectorTrGaugeHorizontalPref());
  EXPECT_EQ(ProjectorGadgetBackdropOpacityPref(), 0.9);
}

TEST_F(PrefsTest, EditingTheRampRaisesTheRevisionOnce) {
  auto page = Page();
  ASSERT_TRUE(page);
  Gradient g;
  // Twenty knots are more than the sixteen that can be stored, so this one edit also shows the
  // cut: 1099 ends up at 16.
  for (int i = 0; i < 20; ++i) g.InsertKnot({Vector(1, 1, 1), 0.5, i / 19.0, 0.5, i, 1});
  const Int32 before = ProjectorBeamFadeRampRevision();
  EXPECT_TRUE(Set(*page, 1031, GeData(CUSTOMDATATYPE_GRADIENT, g)));
  // The edit writes many entries but raises the revision once, and only after a real change; the
  // refused value below leaves it as it is. Code that compares revisions therefore sees one new
  // ramp.
  EXPECT_EQ(ProjectorBeamFadeRampRevision(), before + 1);
  EXPECT_EQ(Prefs()->GetFloat(1099), 16);
  // A value that holds no gradient stores nothing and says so.
  DESCFLAGS_SET flags = DESCFLAGS_SET::NONE;
  EXPECT_FALSE(page->SetDParameter(nullptr, DescID(1031), GeData(1.0), flags));
  EXPECT_EQ(ProjectorBeamFadeRampRevision(), before + 1);
}

TEST_F(PrefsTest, PageChangesAreSavedWithTheWorldPreferences) {
  auto page = Page();
  ASSERT_TRUE(page);
  EXPECT_TRUE(Set(*page, 1021, GeData(7.0)));
  EXPECT_TRUE(Set(*page, 1180, GeData(Filename("/logos/house.png"))));
  // The test asks for no save, so the page edits must have written the file themselves. Emptying
  // the memory first, shown by the default 4, means the 7 and the logo path can come only from
  // that file.
  hosttest::ResetWorldPreferences();
  EXPECT_EQ(ProjectorTrGaugeThicknessPref(), 4);
  ASSERT_TRUE(hosttest::LoadWorldPreferences());
  EXPECT_EQ(ProjectorTrGaugeThicknessPref(), 7);
  EXPECT_EQ(ProjectorMireLogoPref().GetString(), String("/logos/house.png"));
}

TEST_F(PrefsTest, InitValuesWritesEveryDefaultButKeepsStoredValues) {
  // Stored before the page exists, into a container without defaults, so Init finds one user value
  // among otherwise missing entries.
  Store(1011, 30);
  auto page = Page();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->Init(nullptr, false));
  // The fallback -99 stands for a missing entry, so a field that Init skipped shows up even if its
  // accessor would have answered the right default.
  for (const PrefField& f : kProjectorPrefFields)
    EXPECT_EQ(Prefs()->GetFloat(f.id, -99), f.id == 1011 ? 30 : f.defaultValue) << f.id;
  EXPECT_EQ(Prefs()->GetFloat(1023), -1);
  EXPECT_EQ(Prefs()->GetType(1031), DA_NIL);  // the ramp is stored as knots only
}

TEST_F(PrefsTest, DescriptionResourceMatchesTheFieldTable) {
  // The page's description is loaded from resource files in the source folder, so this compares
  // those files with the table in the code. A range changed in one place only fails here.
  hosttest::AddResourceFolder(BW_SOURCE_DIR);
  auto page = Page();
  ASSERT_TRUE(page);
  Description description;
  DESCFLAGS_DESC flags = DESCFLAGS_DESC::NONE;
  ASSERT_TRUE(page->GetDDescription(nullptr, &description, flags));
  EXPECT_EQ(flags, DESCFLAGS_DESC::LOADED);
  for (const PrefField& f : kProjectorPrefFields) {
    SCOPED_TRACE(f.id);
    const DescriptionParameter* p = description.Find(f.id);
    ASSERT_NE(p, nullptr);
    // The kind in the table decides the type the resource must declare. Switches have no range to
    // compare, so their limits are left out below.
    const char* type = f.kind == PREF_SWITCH ? "bool" : f.kind == PREF_INTEGER ? "long" : "real";
    EXPECT_EQ(p->type, type);
    if (f.kind != PREF_SWITCH) {
      EXPECT_EQ(p->min, f.minValue);
      EXPECT_EQ(p->max, f.maxValue);
    }
  }
  // The gauge position is stored with the preferences but has no field on the page; in these tests
  // it is written through its setter.
  for (Int32 hidden : {1023, 1024}) EXPECT_EQ(description.Find(hidden), nullptr);
  EXPECT_EQ(description.Find(1031)->type, "gradient");
  EXPECT_EQ(description.Find(1180)->type, "filename");
  EXPECT_EQ(description.Find(1025)->type, "button");
}

TEST_F(PrefsTest, AccessorsReadSafelyWhileThePageWrites) {
  auto page = Page();
  ASSERT_TRUE(page);
  std::atomic<bool> stop{false};
  // Readers only count what goes wrong and the main thread checks the total after joining them.
  // Both atomics are captured by reference, so every reader must have ended before they go out of
  // scope.
  std::atomic<int> outOfRange{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        const double v = ProjectorHandleIconSizePref();
        if (v < 12 || v > 64) ++outOfRange;
      }
    });
  // The entries run from 0 to 79 and so pass both limits, 12 and 64. Whatever moment a reader
  // hits, it must get a size within them, be it the default 28 before the first write or a clamped
  // value later.
  for (int i = 0; i < 300; ++i) Set(*page, 1010, GeData(double(i % 80)));
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(outOfRange, 0);
}

} // namespace
