// What the configuration panel reads from a projector and writes back: the field
// defaults, the maximum-shift convention, the frame choice and the eyes' mask.
#include "settings/projector_params.h"
#include "configpanel/config_panel_values.h"

#include <gtest/gtest.h>

namespace {

using namespace cinema;

// The tests follow values from a projector's container into a PanelSnapshot and back. SeedSnapshot
// reads the container, a test may then change the snapshot's maps, and WriteSnapshot stores the
// result in the same container or in an empty one. Row finds the table row that the typed getters
// need for a widget number; for an unknown number it records a failure and returns a static empty
// row, so the reference stays valid.
const PanelWidgetRow& Row(Int32 widget) {
  for (const PanelWidgetRow& r : kCustomWidgets)
    if (r.widget == widget) return r;
  static const PanelWidgetRow none{};
  ADD_FAILURE() << "no row " << widget;
  return none;
}

TEST(ConfigPanelValues, SeedingTakesDefaultsForEmptyFieldsAndConvertsShiftLimits) {
  struct Case {
    const char* name;
    Int32 param;
    double stored;  // NAN: not stored
    Int32 widget;
    double seeded;
  } cases[] = {
      {"a percentage above 10", PROJ_SHIFT_UP_MAX, 25.0, 1136, 0.25},
      {"10 is no percentage", PROJ_SHIFT_DOWN_MAX, 10.0, 1137, 10.0},
      {"a negative limit means none", PROJ_SHIFT_LEFT_MAX, -1.0, 1138, 0.0},
      {"a shift limit has no default", PROJ_SHIFT_RIGHT_MAX, 0.0, 1139, 0.0},
      {"a zero body width takes the panel's", PROJ_BODY_WIDTH, 0.0, 1112, 30.0},
      {"an absent lens length takes the panel's", PROJ_LENS_L3, NAN, 1144, 10.0},
      {"a stored value stays", PROJ_LUMENS, 6500.0, 1123, 6500.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseContainer bc;
    // NAN leaves the field out of the container, which is another case than a stored 0. It needs
    // isnan, because NAN is not equal even to itself.
    if (!std::isnan(c.stored)) bc.SetFloat(c.param, c.stored);
    PanelSnapshot s;
    SeedSnapshot(s, &bc);
    EXPECT_DOUBLE_EQ(s.FloatOf(Row(c.widget)), c.seeded);
  }

  BaseContainer bc;
  // A stored 0 counts as empty and becomes 1920, while the height of 2160 stays; the two are
  // judged separately. The unknown mode 7 is read as 0.
  bc.SetInt32(PROJ_RES_X, 0);
  bc.SetInt32(PROJ_RES_Y, 2160);
  bc.SetInt32(PROJ_SOURCE_MODE, 7);  // no mode the panel knows
  PanelSnapshot s;
  SeedSnapshot(s, &bc);
  EXPECT_EQ(s.IntOf(Row(1121)), 1920);
  EXPECT_EQ(s.IntOf(Row(1122)), 2160);
  EXPECT_EQ(s.IntOf(CFG_TYPE), 0);

  // Written back, the default becomes the projector's value and a typed percentage a fraction.
  s.floats[1136] = 25.0;
  // With true the custom values are written too. 25 is above 10, so it is taken as a percentage
  // and stored as 25 / 100 = 0.25.
  WriteSnapshot(s, true, bc);
  EXPECT_EQ(bc.GetInt32(PROJ_RES_X), 1920);
  EXPECT_DOUBLE_EQ(bc.GetFloat(PROJ_SHIFT_UP_MAX), 0.25);
}

TEST(ConfigPanelValues, FrameCheckboxFollowsTheFrameChoice) {
  struct Case {
    const char* name;
    Int32 choice;
    bool customFrame;
    bool seeded;
  } cases[] = {
      {"a catalogue frame is no custom frame", 1001, true, false},
      {"choice 1 is the custom frame", 1, false, true},
      {"no choice reads the custom-frame switch", 0, true, true},
      {"neither", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseContainer bc;
    bc.SetInt32(PROJ_FRAME_CHOICE, c.choice);
    bc.SetBool(PROJ_CUSTOM_FRAME, c.customFrame);
    PanelSnapshot s;
    SeedSnapshot(s, &bc);
    EXPECT_EQ(s.FlagOf(Row(CFG_FRAME_ON)), c.seeded);
    WriteSnapshot(s, true, bc);
    // Choice 1001 seeds the box as off and is written back as 0, so a custom write does not keep a
    // catalogue frame.
    EXPECT_EQ(bc.GetInt32(PROJ_FRAME_CHOICE), c.seeded ? 1 : 0);
    // The default of true would come back if the switch were absent, so this proves that false was
    // stored.
    EXPECT_FALSE(bc.GetBool(PROJ_CUSTOM_FRAME, true));
  }
}

TEST(ConfigPanelValues, EyesComeFromTheMaskAndSwitchesAndGoBackWhole) {
  // A mask of 0 shows every eye just as a full mask does: it reads as nothing stored, not as
  // everything hidden.
  for (Int32 stored : {0, 0x7FFFFFFF}) {
    BaseContainer bc;
    bc.SetInt32(PROJ_CUSTOM_FIELD_MASK, stored);
    PanelSnapshot s;
    SeedSnapshot(s, &bc);
    for (const PanelEyeRow& row : kEyeRows) EXPECT_TRUE(s.EyeOf(row.eye)) << stored << " eye " << row.eye;
  }

  BaseContainer bc;
  // The cleared bits 4, 32 and 2097152 hide the eyes 1022, 1302 and 1318. Eye 1329 has no bit here
  // and follows the lens switch set below.
  bc.SetInt32(PROJ_CUSTOM_FIELD_MASK, 0x7FFFFFFF & ~(4 | 32 | 2097152));
  bc.SetBool(PROJ_SHOW_LENS_L3, false);
  PanelSnapshot s;
  SeedSnapshot(s, &bc);
  EXPECT_FALSE(s.EyeOf(1022));
  EXPECT_FALSE(s.EyeOf(1302));
  EXPECT_FALSE(s.EyeOf(1318));
  EXPECT_FALSE(s.EyeOf(1329));
  EXPECT_TRUE(s.EyeOf(1328));
  EXPECT_TRUE(s.EyeOf(1023));

  // Eye 1303 owns bit 64, which therefore joins the cleared bits expected below. Eye 1330 goes to
  // the rotation switch and leaves the mask alone.
  s.flags[1303] = false;
  s.flags[1330] = false;
  // The container starts empty, and each switch is read with the opposite of the expected value as
  // default, so a switch that was not written fails.
  BaseContainer out;
  WriteSnapshot(s, false, out);
  // Only bits that eyes own are written; the eyes of both sets go back.
  const Int32 all = EyeMask(PanelSnapshot{});
  EXPECT_EQ(out.GetInt32(PROJ_CUSTOM_FIELD_MASK), all & ~(4 | 32 | 64 | 2097152));
  EXPECT_FALSE(out.GetBool(PROJ_SHOW_LENS_L3, true));
  EXPECT_FALSE(out.GetBool(PROJ_SHOW_LENS_ROTATION, true));
  EXPECT_TRUE(out.GetBool(PROJ_SHOW_LENS_L2, false));
  EXPECT_TRUE(out.GetBool(PROJ_SHOW_SPEC_TAB, false));
}

TEST(ConfigPanelValues, WritingTheModeTouchesOnlyWhatItOwns) {
  struct Case {
    const char* name;
    Int32 oldMode;
    bool custom;
    bool throwRangeAfter;
  } cases[] = {
      {"a catalogue projector turned custom hides its throw range", 0, true, false},
      {"a custom projector keeps its switch", 1, true, true},
      {"a catalogue projector stays as it was", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseContainer bc;
    bc.SetInt32(PROJ_SOURCE_MODE, c.oldMode);
    bc.SetBool(PROJ_SHOW_THROW_RANGE, true);
    bc.SetInt32(PROJ_BRAND_ID, 3);
    bc.SetInt32(PROJ_MODEL_ID, 11);
    PanelSnapshot s;
    SeedSnapshot(s, &bc);
    s.ints[CFG_TYPE] = c.custom ? 1 : 0;
    // The return value is the mode the container held before the write, which can no longer be
    // read from it afterwards.
    EXPECT_EQ(WriteSnapshot(s, c.custom, bc), c.oldMode);
    EXPECT_EQ(bc.GetInt32(PROJ_SOURCE_MODE), c.custom ? 1 : 0);
    // Only the step from mode 0 to custom turns the switch off. A projector that was custom
    // already keeps it, as does one that stays in the catalogue.
    EXPECT_EQ(bc.GetBool(PROJ_SHOW_THROW_RANGE), c.throwRangeAfter);
  }

  // A brand or model of 0 leaves the projector's own.
  BaseContainer bc;
  bc.SetInt32(PROJ_BRAND_ID, 3);
  bc.SetInt32(PROJ_MODEL_ID, 11);
  // This snapshot is not seeded, so brand and model are set by hand. They are judged one by one:
  // brand 0 is skipped while model 12 is written.
  PanelSnapshot s;
  s.ints[CFG_BRAND] = 0;
  s.ints[CFG_MODEL] = 12;
  WriteSnapshot(s, false, bc);
  EXPECT_EQ(bc.GetInt32(PROJ_BRAND_ID), 3);
  EXPECT_EQ(bc.GetInt32(PROJ_MODEL_ID), 12);
  EXPECT_FALSE(bc.GetDataPointer(PROJ_RES_X));  // custom values stay out of a catalogue write
}

TEST(ConfigPanelValues, RowsOnShowFollowTheOpticsType) {
  struct Case {
    Int32 type;
    bool l2, l3, rotation;
  } cases[] = {{0, false, false, false}, {1, true, false, true}, {2, true, true, true}, {5, true, false, true}};
  // Among these types L3 shows for 2 alone, while L2 and rotation show for all but 0; type 5 gives
  // the same rows as 1. Row 1133 does not depend on the type.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(CustomRowShown(1143, c.type), c.l2);
    EXPECT_EQ(CustomRowShown(1144, c.type), c.l3);
    EXPECT_EQ(CustomRowShown(1145, c.type), c.rotation);
    EXPECT_TRUE(CustomRowShown(1133, c.type));
  }
}

} // namespace
