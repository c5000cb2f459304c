// The Custom Projector as the Attribute Manager shows and edits it: its dynamic page (what
// is hidden, the pick lists from the catalogue, labels that follow the state), parameter
// access in the display convention, enabling, the description buttons and the follow-up of
// an edit, with undo and redo.
#include "plugin_fixture.h"

#include "host_testing_am.h"
#include "host_testing_dialogs.h"
#include "host_testing_view.h"
#include "ground/plugin_threads.h"
#include "projector/projector_services.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_records_query.h"
#include "shader/testpattern_shader.h"

#include <chrono>
#include <functional>
#include <cstdio>

namespace {

using namespace cinema;
using bwtest::DocPtr;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

using Entries = std::vector<std::pair<Int32, std::string>>;

// Flattens the pick list of a row into pairs of id and label in the order the list holds them, so
// a comparison checks the sorting as well. A row without a list gives an empty result.
Entries CycleOf(const hosttest::AttributeManager::Row& row) {
  Entries out;
  const BaseContainer* cycle = row.settings.GetContainerInstance(DESC_CYCLE);
  for (Int32 i = 0; cycle && i < cycle->GetCount(); ++i)
    out.emplace_back(cycle->GetIndexId(i), cycle->GetString(cycle->GetIndexId(i)).GetUtf8());
  return out;
}

// Each test gets its own folder with a copy of the catalogue, a document with one selected
// projector and an attribute manager showing it. Tests either write the container directly through
// Bc, which sets off no follow-up, or go through the manager's Edit and Press, which act as the
// user would.
class SurfaceTest : public ::testing::Test {
protected:
  // The catalogue and the resource folder are in place before the plugins are registered and the
  // projector is made. The projector is selected before ShowActiveObjects, since the manager shows
  // what is active in the document.
  void SetUp() override {
    bwtest::InstallCatalogueCopy(folder.path(), fs::path(BW_DEV_DB_DIR) / "projectors.db", installed);
    hosttest::ClearResourceFolders();
    hosttest::AddResourceFolder(BW_SOURCE_DIR);
    bwtest::RegisterDocumentPlugins();
    doc.reset(BaseDocument::Alloc());
    op = bwtest::AddProjector(doc.get());
    ASSERT_TRUE(op);
    doc->SetActiveObject(op, SELECTION_NEW);
    am = std::make_unique<hosttest::AttributeManager>(doc.get());
    am->ShowActiveObjects();
  }
  // The manager works on the document and therefore goes first. Threads are stopped, with up to
  // ten seconds to finish, before the shared database is reset, so that none is still reading it;
  // they are then allowed again for the next test. The projector is not freed here because the
  // document owns it.
  void TearDown() override {
    am.reset();
    doc.reset();
    BwStopThreads(std::chrono::seconds(10));
    BwAllowThreads();
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
    hosttest::ClearResourceFolders();
  }
  BaseContainer& Bc() { return *op->GetDataInstance(); }
  // Puts the projector in catalogue mode with a given model, lens and ratio. The values go
  // straight into the container, so no default lens is chosen and no ratio is adjusted, and a test
  // can set up combinations that an edit would correct.
  void Database(Int32 model, Int32 lens, double ratio) {
    Bc().SetInt32(PROJ_SOURCE_MODE, 0);
    Bc().SetInt32(PROJ_MODEL_ID, model);
    Bc().SetInt32(PROJ_LENS_ID, lens);
    Bc().SetFloat(PROJ_THROW_RATIO, ratio);
  }
  // Looks the row up anew at each call, so it reflects container changes made just before. A
  // missing row is recorded as a failure and answered with an empty row, which lets the test go on
  // without reading an empty result.
  hosttest::AttributeManager::Row Row(Int32 id) {
    auto row = am->Find(id);
    if (!row) ADD_FAILURE() << "no row " << id;
    return row ? *row : hosttest::AttributeManager::Row();
  }
  bool Hidden(Int32 id) { return Row(id).hidden; }
  // Reads through the object's parameter access, so the value arrives as the interface shows it.
  // Use Bc().GetFloat to see the stored number instead.
  double Read(Int32 id) {
    GeData v;
    op->GetParameter(DescID(id), v, DESCFLAGS_GET::NONE);
    return v.GetFloat();
  }

  // Declared before the path built from it, because members are initialised in order of
  // declaration. Being first, it is also destroyed last.
  bwtest::ScratchFolder folder{"surface"};
  fs::path installed = folder.path() / kDbRelPath;
  DocPtr doc;
  BaseObject* op = nullptr;
  std::unique_ptr<hosttest::AttributeManager> am;
};

// ---- the page ----

TEST_F(SurfaceTest, ACustomProjectorShowsItsOwnFieldsAndTheShiftPercentages) {
  for (Int32 id : {1001, 1002, 1003, 1004, 5000, 5011}) EXPECT_TRUE(Hidden(id)) << id;
  for (Int32 id : {5006, 5102, 5201, 5202, 5004, 5500, 5501}) EXPECT_FALSE(Hidden(id)) << id;
  for (Int32 id : {PROJ_SHIFT_H_PERCENT, PROJ_SHIFT_V_PERCENT, PROJ_TR_SCALE_GROUP}) EXPECT_EQ(Row(id).parent, 5200) << id;
  EXPECT_EQ(Row(PROJ_SHIFT_V_PERCENT).name.GetUtf8(), "Shift V");
  EXPECT_EQ(Row(PROJ_SHIFT_V_PERCENT).settings.GetInt32(DESC_UNIT), 1718641524);
  const auto scale = Row(PROJ_TR_SCALE);
  EXPECT_EQ(scale.parent, PROJ_TR_SCALE_GROUP);
  EXPECT_EQ(scale.dtype, 1070177);
  EXPECT_EQ(scale.settings.GetInt32(DESC_CUSTOMGUI), 1070175);
  EXPECT_EQ(Row(PROJ_CALC_BLOCK).dtype, 1069936);

  // Lens lengths follow the optics type and the panel's switches; the frame its choice.
  struct Case {
    Int32 type;
    bool showL2;
    // These are the expected Hidden answers, so true means that the field is not shown. Only
    // showL2 is a switch that the test sets.
    bool l2, l3, rotation;
    const char* l1;
  };
  // Type 0 hides all three fields even with the L2 switch on. Type 1 hides L3 whatever the switch
  // says, and the two rows of type 2 differ in L2 alone, which follows the switch.
  for (const Case& c : {Case{0, true, true, true, true, "Protrusion"}, Case{1, true, false, true, false, "L1"},
                        Case{2, true, false, false, false, "L1"}, Case{2, false, true, false, false, "L1"}}) {
    SCOPED_TRACE(c.type);
    Bc().SetInt32(PROJ_LENS_TYPE, c.type);
    Bc().SetBool(PROJ_SHOW_LENS_L2, c.showL2);
    EXPECT_EQ(Hidden(PROJ_LENS_L2), c.l2);
    EXPECT_EQ(Hidden(PROJ_LENS_L3), c.l3);
    EXPECT_EQ(Hidden(PROJ_LENS_ROTATION), c.rotation);
    EXPECT_EQ(Row(PROJ_LENS_L1).name.GetUtf8(), c.l1);
  }
  EXPECT_TRUE(Hidden(PROJ_FRAME_WIDTH));
  Bc().SetBool(PROJ_CUSTOM_FRAME, true);
  EXPECT_FALSE(Hidden(PROJ_FRAME_WIDTH));

  // The panel's mask hides fields by their bit; bits 1 and 2 always count.
  Bc().SetInt32(PROJ_CUSTOM_FIELD_MASK, 0);
  EXPECT_TRUE(Hidden(4000));
  EXPECT_TRUE(Hidden(5102));
  EXPECT_TRUE(Hidden(5100));
  // The mask of 36 brings back 4000 and 5103 but not 5102, so neighbouring fields are switched
  // separately. Their group 5100 is shown again although one of its fields stays hidden.
  Bc().SetInt32(PROJ_CUSTOM_FIELD_MASK, 32 | 4);
  EXPECT_FALSE(Hidden(4000));
  EXPECT_FALSE(Hidden(5103));
  EXPECT_TRUE(Hidden(5102));
  EXPECT_FALSE(Hidden(5100));
}

TEST_F(SurfaceTest, ADatabaseProjectorWithoutAModelShowsOnlyTheChoiceOfOne) {
  Database(0, 0, 0.8);
  for (Int32 id : {1003, 1004, 1007, 1009, 4007, 2012, 2013, 2019, 2020, 2021, 3000, 5102, 5500}) EXPECT_TRUE(Hidden(id)) << id;
  // Id 0 stands for the automatic choice. It is offered even when there is no model whose lenses
  // could be listed.
  EXPECT_EQ(CycleOf(Row(PROJ_LENS_ID)), (Entries{{0, "(auto)"}}));
  EXPECT_EQ(CycleOf(Row(PROJ_FRAME_CHOICE)), (Entries{{0, "No frame"}, {1, "Custom frame"}}));
  // The brands are sorted by label, not by id, hence the order 1, 4, 3, 2. The models below follow
  // the same rule within the chosen brand.
  EXPECT_EQ(CycleOf(Row(PROJ_BRAND_ID)), (Entries{{1, "Aurelon"}, {4, "Kaspen"}, {3, "Norhaven"}, {2, "Veltrix"}}));
  Bc().SetInt32(PROJ_BRAND_ID, 4);
  EXPECT_EQ(CycleOf(Row(PROJ_MODEL_ID)),
            (Entries{{15, "KX-4K Studio"}, {13, "KX-510"}, {14, "KX-720"}, {16, "KX-HD Compact"}}));
}

TEST_F(SurfaceTest, TheLensListIsOrderedAndFilteredByTheThrowRatio) {
  struct Case {
    const char* name;
    Int32 model, lens;
    double ratio;
    bool fixed;
    // The expected ids in list order. The automatic entry 0 comes first in each case, ahead of any
    // filtering.
    std::vector<Int32> listed;
  };
  // The ratio filters the list, but the current lens is kept even when it does not fit: at 1.3
  // lens 5 stays while 1 and 3 go. For a fixed lens the tolerance ends between 0.6625 and 0.664; a
  // nominal ratio of 0.65, for example, has its edge at 0.65 x 1.02 = 0.663. Zooms get no such
  // margin: lens 18 is listed at 1.9 and gone at 1.91, where 21 remains only as the current lens.
  const Case cases[] = {
      {"no ratio: every lens by priority", 1, 2, 0.0, false, {0, 2, 1, 3, 5}},
      {"zoom ranges filter; the current lens stays", 1, 5, 1.3, false, {0, 2, 5}},
      {"a lens fixed by the user lists them all", 1, 5, 1.3, true, {0, 2, 1, 3, 5}},
      {"a fixed lens within 2 %", 2, 2, 0.6625, false, {0, 2, 7, 6}},
      {"a fixed lens beyond 2 %", 2, 2, 0.664, false, {0, 2, 7}},
      {"zoom ends are inside", 10, 21, 1.9, false, {0, 18, 21}},
      {"just past a zoom end", 10, 21, 1.91, false, {0, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database(c.model, c.lens, c.ratio);
    Bc().SetBool(PROJ_LENS_FIXED, c.fixed);
    std::vector<Int32> got;
    for (const auto& [id, text] : CycleOf(Row(PROJ_LENS_ID))) got.push_back(id);
    EXPECT_EQ(got, c.listed);
  }
  Database(1, 2, 0.0);
  // Index 0 is the automatic entry, so index 1 is the first real lens. Its label carries the zoom
  // range, and 1.3 from the cases above lies inside 1.22 to 1.53.
  EXPECT_EQ(CycleOf(Row(PROJ_LENS_ID))[1].second, "AL standard zoom 1.22-1.53:1");
}

TEST_F(SurfaceTest, TheFrameListNamesTheFrameTypeAndTheConflictWithTheLens) {
  Database(2, 6, 0.65);
  // A frame that conflicts with the lens stays selectable and only has the conflict added to its
  // label. Here it also comes after the frame without one, although its id is lower.
  EXPECT_EQ(CycleOf(Row(PROJ_FRAME_CHOICE)), (Entries{{0, "No frame"},
                                                      {1, "Custom frame"},
                                                      {1002, "Lumora half frame (Half frame)"},
                                                      {1001, "Lumora stacking frame (Full frame) -- collides with the lens"}}));
  Database(7, 10, 1.7);
  EXPECT_EQ(CycleOf(Row(PROJ_FRAME_CHOICE)),
            (Entries{{0, "No frame"}, {1, "Custom frame"}, {1003, "VX rigging frame (Full frame) -- shadowed by the lens"}}));
}

TEST_F(SurfaceTest, TheDisplayCounterAndItsButtonFollowTheSwitches) {
  int on = 0, total = 0;
  // The total is eight projector switches plus eight slide layers, so both groups feed the same
  // summary and the same button.
  CountDisplayToggles(op, on, total);
  EXPECT_EQ(total, 16);
  // Seven of the eight projector switches are on by default; the slide's eight layers come
  // from the Test Pattern defaults while there is no slide material.
  EXPECT_EQ(on, 15);
  EXPECT_EQ(Row(PROJ_DISPLAY_SUMMARY).name.GetUtf8(), "15 of 16 drawn");
  // One switch is off, yet the button already offers to hide: it does not wait until everything is
  // on.
  EXPECT_EQ(Row(PROJ_DISPLAY_SHOW_ALL).name.GetUtf8(), "Hide all");
}

// ---- parameter access ----

TEST_F(SurfaceTest, TheLensShiftReadsAndWritesInTheDisplayConvention) {
  struct ShiftRead {
    const char* name;
    Int32 source;
    Int32 id;
    double stored;
    double shown;
  };
  // The interface shows the shift relative to half the picture: 0.12345 of the width reads as
  // 0.2469. The vertical value is stored relative to the width too, so 0.1 becomes 0.1 x 2 x 1920
  // / 1080 = 0.35555..., cut to 0.3555 where rounding would give 0.3556. The negative row is cut
  // toward zero as well, to -0.3555 and not -0.3556.
  const ShiftRead reads[] = {
      {"horizontal, any projector", 1, PROJ_SHIFT_X, 0.12345, 0.2469},
      {"the H field is the same", 1, PROJ_SHIFT_H_PERCENT, 0.12345, 0.2469},
      {"vertical of 1920 x 1080 snaps toward zero", 1, PROJ_SHIFT_Y, 0.1, 0.3555},
      {"negative snaps toward zero", 1, PROJ_SHIFT_V_PERCENT, -0.1, -0.3555},
  };
  for (const ShiftRead& r : reads) {
    SCOPED_TRACE(r.name);
    Bc().SetInt32(PROJ_SOURCE_MODE, r.source);
    // The percentage fields have no entry of their own. Whichever field is read, the number has to
    // be planted under PROJ_SHIFT_X or PROJ_SHIFT_Y.
    Bc().SetFloat(r.id == PROJ_SHIFT_X || r.id == PROJ_SHIFT_H_PERCENT ? PROJ_SHIFT_X : PROJ_SHIFT_Y, r.stored);
    EXPECT_NEAR(Read(r.id), r.shown, 1e-12);
  }
  // "Shift V" of 0.5 stores 0.5 / (2 x 1920 / 1080), inside the default travel.
  Bc().SetFloat(PROJ_SHIFT_Y, 0.0);
  ASSERT_TRUE(am->Edit(PROJ_SHIFT_V_PERCENT, GeData(0.5)));
  EXPECT_NEAR(Bc().GetFloat(PROJ_SHIFT_Y), 0.140625, 1e-12);
  EXPECT_LT(Bc().FindIndex(PROJ_SHIFT_V_PERCENT), 0);  // never stored
  // Beyond the travel the stored value stops at it.
  ASSERT_TRUE(am->Edit(PROJ_SHIFT_H_PERCENT, GeData(-5.0)));
  // Halving -5.0 would store -2.5, so the limit is what decides here, and the sign survives it.
  EXPECT_NEAR(Bc().GetFloat(PROJ_SHIFT_X), -0.25, 1e-12);  // 5208 = 0.5 allows a quarter width
}

TEST_F(SurfaceTest, SlideSettingsOlderDocumentsLackReadAsTheirDefaults) {
  // Taking the entry out reproduces a container that never had it. A plain GetBool on it would now
  // read false, so the true below has to come from the parameter access.
  Bc().RemoveData(PROJ_SHOW_SLIDE);
  GeData v;
  ASSERT_TRUE(op->GetParameter(DescID(PROJ_SHOW_SLIDE), v, DESCFLAGS_GET::NONE));
  EXPECT_TRUE(v.GetBool());
  // The intensity is held between 0 and 1 when it is read: 1.7 shows as 1.0 and -0.2 as 0.0, while
  // 0.4 passes unchanged.
  for (auto [stored, shown] : {std::pair{1.7, 1.0}, {-0.2, 0.0}, {0.4, 0.4}}) {
    Bc().SetFloat(PROJ_SLIDE_INTENSITY, stored);
    EXPECT_DOUBLE_EQ(Read(PROJ_SLIDE_INTENSITY), shown);
  }
  Bc().RemoveData(PROJ_SLIDE_INTENSITY);
  EXPECT_DOUBLE_EQ(Read(PROJ_SLIDE_INTENSITY), 1.0);
}

TEST_F(SurfaceTest, TheTestCardSectionReadsTheDefaultsAndRefusesWritesItCannotKeep) {
  GeData v;
  ASSERT_TRUE(op->GetParameter(DescID(42020), v, DESCFLAGS_GET::NONE));
  EXPECT_TRUE(v.GetBool());  // the card's text layer is on in a fresh shader
  ASSERT_TRUE(op->GetParameter(DescID(42077), v, DESCFLAGS_GET::NONE));
  EXPECT_EQ(v.GetInt32(), 1920);  // card width
  // Without a slide material the value would go nowhere: the write says so.
  EXPECT_FALSE(op->SetParameter(DescID(42020), GeData(Int32(0)), DESCFLAGS_SET::NONE));
  EXPECT_LT(Bc().FindIndex(42020), 0);
}

// The two gadgets exchange whole records with the projector. An incoming record is treated as a
// request: the projector takes the driving mode or the ratio from it, applies its own rules, and
// keeps the record it publishes itself.
TEST_F(SurfaceTest, GadgetValuesAreTakenAsInputsAndNeverStoredAsSent) {
  // The records are custom data types and have to be registered before one can be stored in the
  // container or read from it.
  ASSERT_TRUE(RegisterAmGadgets());  // the records' data types
  // The calculation block: the driving mode and typed value as the optics published them.
  op->GetNodeData<ProjectorGenerator>()->RecalculateBasicOptics(op, nullptr, false);
  const auto* held = static_cast<const CalcBlockData*>(Bc().GetCustomDataType(PROJ_CALC_BLOCK, ID_CALC_BLOCK_DATA));
  ASSERT_NE(held, nullptr);
  // A copy is needed because held points into the container, where a later recalculation may
  // replace the record.
  CalcBlockData same = *held;
  const UInt32 data = op->GetDirty(DIRTYFLAGS::DATA);
  const UInt32 description = op->GetDirty(DIRTYFLAGS::DESCRIPTION);
  ASSERT_TRUE(op->SetParameter(DescID(PROJ_CALC_BLOCK), GeData(ID_CALC_BLOCK_DATA, same), DESCFLAGS_SET::NONE));
  // Sending back the record already held is no edit. If the counters rose here, merely showing the
  // gadget could cause a rebuild and a new layout.
  EXPECT_EQ(op->GetDirty(DIRTYFLAGS::DATA), data);
  EXPECT_EQ(op->GetDirty(DIRTYFLAGS::DESCRIPTION), description);

  // Another driving row changes the layout of the block.
  CalcBlockData width = same;
  width.mode = 1;
  ASSERT_TRUE(op->SetParameter(DescID(PROJ_CALC_BLOCK), GeData(ID_CALC_BLOCK_DATA, width), DESCFLAGS_SET::NONE));
  EXPECT_EQ(Bc().GetInt32(PROJ_DRIVING_INPUT), 1);
  EXPECT_GT(op->GetDirty(DIRTYFLAGS::DESCRIPTION), description);

  // The scale: only while the distance drives, at least 0.001.
  struct Case {
    const char* name;
    Int32 drivingInput;
    double sent;
    double stored;
  };
  for (const Case& c : {Case{"width drives: unchanged", 1, 1.7, 0.8}, Case{"distance drives", 2, 1.7, 1.7},
                        Case{"a ratio of 0", 2, 0.0, 0.001}}) {
    SCOPED_TRACE(c.name);
    Bc().SetInt32(PROJ_DRIVING_INPUT, c.drivingInput);
    Bc().SetFloat(PROJ_THROW_RATIO, 0.8);
    op->GetNodeData<ProjectorGenerator>()->RecalculateBasicOptics(op, nullptr, false);
    // The recalculation brings the held record in line with the driving input and may write the
    // ratio. Setting 0.8 again gives each row the same starting value, which the first row expects
    // to find unchanged.
    Bc().SetFloat(PROJ_THROW_RATIO, 0.8);
    TrScaleData scale;
    scale.throwRatio = c.sent;
    scale.editable = 1;  // what the held record says counts, not what is sent
    ASSERT_TRUE(op->SetParameter(DescID(PROJ_TR_SCALE), GeData(ID_TR_SCALE_DATA, scale), DESCFLAGS_SET::NONE));
    // Sent while the width drives, 1.7 changes nothing and 0.8 remains. Sent while the distance
    // drives, it is taken over, and 0 is raised to 0.001.
    EXPECT_NEAR(Bc().GetFloat(PROJ_THROW_RATIO), c.stored, 1e-12);
    const auto* kept = static_cast<const TrScaleData*>(Bc().GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA));
    ASSERT_NE(kept, nullptr);
    // This holds even in the row where the ratio is accepted: the record in the container is not
    // the one that was sent.
    EXPECT_NE(kept->throwRatio, c.sent);
  }
  // A value without its record is refused, not silently dropped.
  EXPECT_FALSE(op->SetParameter(DescID(PROJ_CALC_BLOCK), GeData(1.0), DESCFLAGS_SET::NONE));
  EXPECT_FALSE(op->SetParameter(DescID(PROJ_TR_SCALE), GeData(1.0), DESCFLAGS_SET::NONE));
}

TEST_F(SurfaceTest, ParametersAreGreyedWhereTheyHaveNoEffect) {
  struct Case {
    const char* name;
    std::vector<std::pair<Int32, GeData>> set;
    Int32 id;
    bool enabled;
  };
  // The container is not reset between rows, so settings pile up. Each row therefore sets the
  // switch its own answer depends on, and a new row has to do the same.
  const Case cases[] = {
      {"lens without a model", {{1002, Int32(0)}}, 1003, false},
      {"lens with a model", {{1002, Int32(3)}}, 1003, true},
      {"throw ratio while the width drives", {{2001, Int32(1)}}, 2008, false},
      {"throw ratio while the distance drives", {{2001, Int32(2)}}, 2008, true},
      {"banking ring with a free target", {{2014, true}}, 4009, false},
      {"banking ring following the aim point", {{2014, false}}, 4009, true},
      {"stack rows while stacking is off", {{7007, false}}, 7001, false},
      {"stack gap while stacking is on", {{7007, true}}, 7013, true},
      {"slide file while the slide is hidden", {{4011, false}}, 4012, false},
      {"card texts while an image replaces the card", {{4011, true}, {4012, Filename(String("/x.png"))}}, 42020, false},
      {"the slide file itself stays editable", {{4011, true}, {4012, Filename(String("/x.png"))}}, 4012, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [id, value] : c.set) Bc().SetData(id, value);
    const NodeData* data = op->GetNodeData();
    // Asks the node directly, with an empty value: the answer has to come from the object's
    // settings alone.
    EXPECT_EQ(data->GetDEnabling(op, DescID(c.id), GeData(), DESCFLAGS_ENABLE::NONE, nullptr), c.enabled);
  }
}

// ---- buttons and the follow-up of an edit ----

TEST_F(SurfaceTest, ShowAllAndHideAllSwitchEverythingTogether) {
  const Int32 switches[] = {4001, 4006, 4003, 4005, 4002, 4009, 4004, 4011};
  ASSERT_TRUE(am->Press(PROJ_DISPLAY_SHOW_ALL));  // some are on: all go off
  // The default of true makes a missing entry fail, so the button must really have stored false
  // for each switch.
  for (Int32 id : switches) EXPECT_FALSE(Bc().GetBool(id, true)) << id;
  EXPECT_EQ(Row(PROJ_DISPLAY_SHOW_ALL).name.GetUtf8(), "Hide all");  // the layers are still on
  Bc().SetBool(4006, true);
  ASSERT_TRUE(am->Press(PROJ_DISPLAY_RESET));
  // The list also covers 4008, which is not among the eight switches above. 4006 was switched on
  // just before the reset, so its false shows that reset returns to the defaults and does not
  // simply turn everything on.
  const std::pair<Int32, bool> reset[] = {{4001, true}, {4006, false}, {4003, true}, {4005, true}, {4002, true},
                                          {4009, true}, {4004, true},  {4008, false}, {4011, true}};
  for (const auto& [id, value] : reset) EXPECT_EQ(Bc().GetBool(id), value) << id;
  EXPECT_EQ(Bc().GetVector(PROJ_COLOUR), Vector(1, 1, 1));
}

TEST_F(SurfaceTest, EditsKeepTheDerivedParametersConsistent) {
  struct Case {
    const char* name;
    std::vector<std::pair<Int32, GeData>> before;
    Int32 edited;
    GeData value;
    std::vector<std::pair<Int32, GeData>> after;
  };
  // An upper limit of 1.0 under a lower one of 1.2 is raised to 1.2, and the ratio of 0.9 is
  // pulled up with it. A fitted frame is 1.2 times the body: 50, 30, 70 give 60, 36, 84, and a new
  // projector's 80, 40, 110 give 96, 48, 132. When the body width then goes from 80 to 160, the
  // frame width doubles to 192 and its height stays at 48. A body height of 20 brings 5202 down
  // from 30 to 20.
  const Case cases[] = {
      {"upper ratio limit below the lower", {{5004, 1.2}, {2008, 0.9}}, 5005, GeData(1.0),
       {{5004, 1.2}, {5005, 1.2}, {2008, 1.2}}},
      {"lower limit under 0.01", {{5005, 1.5}, {2008, 1.0}}, 5004, GeData(0.0), {{5004, 0.01}, {2008, 1.0}}},
      {"choosing the custom frame fits it", {{5102, 50.0}, {5103, 30.0}, {5104, 70.0}}, 7030, GeData(Int32(1)),
       {{5302, 60.0}, {5303, 36.0}, {5304, 84.0}}},
      {"switching the custom frame on fits it", {{5302, 36.0}, {5303, 24.0}, {5304, 6.0}}, 5301, GeData(true),
       {{5302, 96.0}, {5303, 48.0}, {5304, 132.0}}},
      {"the frame grows with its body", {{7030, Int32(1)}, {5302, 96.0}, {9044, Vector(80, 40, 110)}}, 5102,
       GeData(160.0), {{5302, 192.0}, {5303, 48.0}}},
      {"the lens stays inside the body", {{5202, 30.0}}, 5103, GeData(20.0), {{5202, 20.0}}},
      // The build writes the distance again from the aim point (500 cm); the width stays.
      {"a read-out edited while the width drives", {{2001, Int32(1)}, {2002, 400.0}, {60015, 400.0}}, 2003,
       GeData(900.0), {{2002, 400.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(op->GetNodeData()->Init(op, false));  // each case from a new projector's values
    // An earlier row may have left the record of a fitted frame behind, which would change how the
    // frame follows the body. A row that needs one sets it itself.
    Bc().RemoveData(PROJ_FRAME_FITTED);
    for (const auto& [id, value] : c.before) Bc().SetData(id, value);
    ASSERT_TRUE(am->Edit(c.edited, c.value));
    for (const auto& [id, value] : c.after) {
      // Numbers that went through a multiplication are compared with a tolerance; values of other
      // types must match exactly.
      if (value.GetType() == DA_REAL) EXPECT_NEAR(Bc().GetFloat(id), value.GetFloat(), 1e-9) << id;
      else EXPECT_TRUE(Bc().GetData(id) == value) << id;
    }
  }
}

// A read-out the optics write (the width, the throw, the pixel size, the illuminance) set
// while another quantity drives, as the optics' own writes set it: nothing follows from
// it, no lens is chosen and no optics run again, so it alone changes; the next build
// writes it again from what drives.
TEST_F(SurfaceTest, AReadOutSetWhileAnotherQuantityDrivesSetsNothingOff) {
  struct Case {
    const char* name;
    Int32 drive;  // 2001: 1 width, 2 distance, 3 pixel size, 4 illuminance
    Int32 readout;
    double value;
  };
  const Case cases[] = {
      {"the width while the distance drives", 2, PROJ_IMAGE_WIDTH, 123.0},
      {"the throw while the width drives", 1, PROJ_THROW_DISTANCE, 900.0},
      {"the pixel size while the width drives", 1, PROJ_PIXEL_SIZE, 9.0},
      {"the illuminance while the width drives", 1, PROJ_ILLUMINANCE, 50.0},
  };
  // Everything compared after the follow-up. Besides the four read-outs it holds the ratio, the
  // remembered width and the height, which would move if the optics ran again.
  const Int32 optics[] = {PROJ_IMAGE_WIDTH, PROJ_THROW_DISTANCE, PROJ_PIXEL_SIZE, PROJ_ILLUMINANCE,
                          PROJ_THROW_RATIO, PROJ_REMEMBERED_WIDTH, PROJ_IMAGE_HEIGHT};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(op->GetNodeData()->Init(op, false));
    Database(1, 2, 1.3);
    Bc().SetInt32(PROJ_DRIVING_INPUT, c.drive);
    op->SetDirty(DIRTYFLAGS::DATA);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    // A copy, not a reference: Bc returns the live container, and comparing that with itself would
    // prove nothing.
    const BaseContainer before = Bc();
    // Makes sure the typed value differs clearly from what the build wrote. Otherwise the checks
    // below would pass without a change having taken place.
    ASSERT_GT(std::abs(before.GetFloat(c.readout) - c.value), 1.0);
    // Set as a parameter is, without a build before its follow-up.
    Bc().SetFloat(c.readout, c.value);
    const DescID edited(c.readout);
    op->Message(MSG_DESCRIPTION_POSTSETPARAMETER, const_cast<DescID*>(&edited));
    // Exact comparison is intended. Nothing may be recalculated, so even a difference in the last
    // digit means that the optics ran.
    for (const Int32 id : optics)
      EXPECT_EQ(Bc().GetFloat(id), id == c.readout ? c.value : before.GetFloat(id)) << id;
    EXPECT_EQ(Bc().GetInt32(PROJ_LENS_ID), before.GetInt32(PROJ_LENS_ID));
    EXPECT_EQ(Bc().GetString(PROJ_LENS_COVERAGE).GetUtf8(), before.GetString(PROJ_LENS_COVERAGE).GetUtf8());
    op->SetDirty(DIRTYFLAGS::DATA);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    // The build calculates the read-out anew, so it returns to its former value within one part in
    // a million and not necessarily to the last digit.
    EXPECT_NEAR(Bc().GetFloat(c.readout), before.GetFloat(c.readout), 1e-6 * before.GetFloat(c.readout));
  }
}

TEST_F(SurfaceTest, AMoveTypedOrDraggedIsSavedAsThePlacement) {
  const DescID position(1000);
  // The two ways a move reaches the projector: a typed position arrives as the follow-up of a
  // parameter edit, a dragged handle as message 32 without data.
  const struct {
    const char* how;
    Int32 message;
    const void* data;
  } cases[] = {
      {"position typed", MSG_DESCRIPTION_POSTSETPARAMETER, &position},
      {"handle drag ended", 32, nullptr},
  };
  Vector where(100, 50, -20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    ASSERT_FALSE(op->GetNodeData<ProjectorGenerator>()->GetPlacement().lensPinValid);
    // Removing what was saved before means that the container found below can only have been
    // written by this message.
    Bc().RemoveData(PROJ_SAVED_POSITIONS);
    where += Vector(30, 0, 10);
    op->SetRelPos(where);
    op->Message(c.message, const_cast<void*>(c.data));
    const BaseContainer* saved = Bc().GetContainerInstance(PROJ_SAVED_POSITIONS);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetVector(SAVED_OBJECT_POSITION), where);
    // FindIndex answers -1 for an absent entry. Without a valid lens pin the entry is left out, so
    // a reader can tell no pin from a pin at the origin.
    EXPECT_EQ(saved->FindIndex(SAVED_LENS_PIN), -1) << "no pin: none saved";
  }
}

TEST_F(SurfaceTest, TogglingTheFreeTargetStartsAFreshAimUp) {
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  // Both directions are tried. The flip and the angle of 2.5 are planted again before each edit,
  // so each toggle has to clear them by itself.
  for (const bool free : {true, false}) {
    SCOPED_TRACE(free ? "freed" : "aimed again");
    Bc().SetBool(PROJ_AIM_UP_FLIPPED, true);
    Bc().SetFloat(PROJ_AIM_UP_ANGLE, 2.5);
    ASSERT_TRUE(am->Edit(PROJ_FREE_TARGET, GeData(free)));
    EXPECT_FALSE(Bc().GetBool(PROJ_AIM_UP_FLIPPED));
    EXPECT_NEAR(Bc().GetFloat(PROJ_AIM_UP_ANGLE), 0.0, 1e-12);
  }
}

// A colour other than white sets the mode under 1041670 to 1 and copies the colour to 1041671.
// White sets the mode back to 0, after which the stored colour no longer matters to the test.
TEST_F(SurfaceTest, AColourOtherThanWhiteTintsTheIcon) {
  ASSERT_TRUE(am->Edit(PROJ_COLOUR, GeData(Vector(1, 0.5, 0))));
  EXPECT_EQ(Bc().GetInt32(1041670), 1);
  EXPECT_EQ(Bc().GetVector(1041671), Vector(1, 0.5, 0));
  ASSERT_TRUE(am->Edit(PROJ_COLOUR, GeData(Vector(1, 1, 1))));
  EXPECT_EQ(Bc().GetInt32(1041670), 0);
}

TEST_F(SurfaceTest, TheSlideFollowsTheEditsItShows) {
  // The slide material exists before the edits: each edit must bring it up to date itself.
  ASSERT_TRUE(RegisterTestPatternShader());
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  // The link is resolved at each call, so the checks still look at the right material if an edit
  // replaces it.
  auto material = [&] { return static_cast<BaseMaterial*>(Bc().GetLink(PROJ_SLIDE_MATERIAL, doc.get())); };
  ASSERT_TRUE(material());
  // Stands in when no shader is found. It lives as long as the test, because shaderData returns a
  // reference and a temporary would be gone by the time it is read.
  const BaseContainer none;
  auto shaderData = [&](Int32 type) -> const BaseContainer& {
    for (BaseShader* sh = material()->GetFirstShader(); sh; sh = sh->GetNext())
      if (sh->GetType() == type && sh->GetDataInstance()) return *sh->GetDataInstance();
    ADD_FAILURE() << "no shader of type " << type;
    return none;
  };
  constexpr Int32 kPatternWidth = 1077, kPatternHeight = 1078, kPatternBackground = 1012, kImageFile = 1000;
  const std::string image = (folder.path() / "slide.png").string();
  // Each edit comes with its own check, run right after it. The image has to stay last: it
  // replaces the test card, and the checks before it look for the pattern shader.
  const struct {
    const char* what;
    Int32 id;
    GeData value;
    std::function<bool()> shows;
  } edits[] = {
      {"custom matrix width", PROJ_RES_X, GeData(Int32(1280)),
       [&] { return shaderData(ID_TESTPATTERN_SHADER).GetInt32(kPatternWidth) == 1280; }},
      {"custom matrix height", PROJ_RES_Y, GeData(Int32(800)),
       [&] { return shaderData(ID_TESTPATTERN_SHADER).GetInt32(kPatternHeight) == 800; }},
      {"colour", PROJ_COLOUR, GeData(Vector(1, 0.5, 0)),
       [&] { return shaderData(ID_TESTPATTERN_SHADER).GetVector(kPatternBackground) == Vector(1, 0.5, 0); }},
      {"slide image", PROJ_SLIDE_FILE, GeData(Filename(String(image))),
       [&] { return shaderData(Xbitmap).GetFilename(kImageFile).GetString().GetUtf8() == image; }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    ASSERT_TRUE(am->Edit(e.id, e.value));
    ASSERT_TRUE(material());
    EXPECT_TRUE(e.shows());
  }
}

TEST_F(SurfaceTest, ThePlacementMarkerPlacesAMissingAimPointOnTheBeam) {
  // With no aim point stored, the distance comes from width and ratio: 300 x 1.5 = 450 cm along
  // the beam. From z = 30 that puts the aim point at z = 480.
  Bc().SetFloat(PROJ_IMAGE_WIDTH, 300);
  Bc().SetFloat(PROJ_THROW_RATIO, 1.5);
  op->SetRelPos(Vector(10, 20, 30));
  auto* node = op->GetNodeData<ProjectorGenerator>();
  // The projector must start without an aim point, or the marker would have nothing to place.
  ASSERT_FALSE(node->GetPlacement().aimValid);
  DescID marker(PROJ_PLACEMENT_MARKER);
  op->Message(MSG_DESCRIPTION_POSTSETPARAMETER, &marker);
  ASSERT_TRUE(node->GetPlacement().aimValid);
  EXPECT_EQ(node->GetPlacement().aimPoint, Vector(10, 20, 30 + 450));
  const BaseContainer* saved = Bc().GetContainerInstance(PROJ_SAVED_POSITIONS);
  ASSERT_TRUE(saved);
  // The new point is also written to the saved positions in the container, so the node and the
  // container agree on it.
  EXPECT_EQ(saved->GetVector(SAVED_AIM_POINT), Vector(10, 20, 480));
}

TEST_F(SurfaceTest, GaugePreferencesChangedInADragAreSavedWhenItEnds) {
  const fs::path prefs = folder.path() / "world.bwp";
  hosttest::ResetWorldPreferences();
  hosttest::SetPreferencesFile(prefs.string());
  constexpr Int32 kMsgHandleDragEnd = 32;
  auto* node = op->GetNodeData<ProjectorGenerator>();

  // Changes the preference in memory without marking the drag. The flag in the drag state, not a
  // comparison of values, decides whether the end of a drag writes the file.
  ProjectorSetTrGaugePos(0.25, 0.75);
  op->Message(kMsgHandleDragEnd);
  EXPECT_FALSE(fs::exists(prefs)) << "a drag that changed no preference writes nothing";

  node->Gauge().Drag().preferencesChanged = true;
  op->Message(kMsgHandleDragEnd);
  ASSERT_TRUE(fs::exists(prefs));
  // Clears the values in memory before loading, so the 0.25 and 0.75 read below can only have come
  // from the file.
  hosttest::ResetWorldPreferences();
  ASSERT_TRUE(hosttest::LoadWorldPreferences());
  double x = 0.0, y = 0.0;
  ASSERT_TRUE(ProjectorTrGaugePosPref(x, y));
  EXPECT_EQ(x, 0.25);
  EXPECT_EQ(y, 0.75);

  // With the file gone, a second drag end shows that the first one cleared the flag: if it were
  // still set, the file would appear again.
  fs::remove(prefs);
  op->Message(kMsgHandleDragEnd);
  EXPECT_FALSE(fs::exists(prefs)) << "saved once, not at every drag";
  // The preferences and their path are shared by the whole process, so both are reset for the
  // tests that follow.
  hosttest::ResetWorldPreferences();
  hosttest::SetPreferencesFile(std::string());
}

// Code below the node asks the object for its records: a catalogue projector answers with
// the snapshot its node holds, a custom projector and any other object with none.
TEST_F(SurfaceTest, TheProjectorAnswersWithItsRecordsByMessage) {
  Database(1, 3, 2.0);
  const auto held = op->GetNodeData<ProjectorGenerator>()->GetCachedDbRuntimeData(&Bc());
  ASSERT_TRUE(held && held->loaded);
  // Compares the pointers themselves: the message has to hand out the snapshot the node holds, not
  // an equal copy loaded a second time.
  EXPECT_EQ(ProjectorRecordsOf(op), held);
  Bc().SetInt32(PROJ_SOURCE_MODE, 1);
  // The model id is still in the container, so it is the source mode alone that makes the answer
  // empty.
  EXPECT_EQ(ProjectorRecordsOf(op), nullptr);
  BaseObject* cube = BaseObject::Alloc(Ocube);
  doc->InsertObject(cube, nullptr, nullptr);
  EXPECT_EQ(ProjectorRecordsOf(cube), nullptr);
  EXPECT_EQ(ProjectorRecordsOf(nullptr), nullptr);
}

// A change of model resets the accessory frame and the pixel shift and takes the lens and ratio
// from the new model's records. The ratio of 2.0 set at the start must not survive it.
TEST_F(SurfaceTest, ANewModelTakesItsDefaultLensAndDropsWhatBelongedToTheOldOne) {
  Database(1, 3, 2.0);
  Bc().SetInt32(PROJ_FRAME_CHOICE, 1002);
  Bc().SetBool(PROJ_PIXEL_SHIFT, true);
  ASSERT_TRUE(am->Edit(PROJ_MODEL_ID, GeData(Int32(2))));
  EXPECT_EQ(Bc().GetInt32(PROJ_FRAME_CHOICE), 0);
  EXPECT_FALSE(Bc().GetBool(PROJ_PIXEL_SHIFT));
  const auto rec = op->GetNodeData<ProjectorGenerator>()->GetCachedDbRuntimeData(&Bc());
  ASSERT_TRUE(rec && rec->loaded && rec->relationLoaded);
  // The lens written to the container and the one the records were loaded for must be the same, or
  // later readers would combine one lens with the ratio range of another.
  EXPECT_EQ(Bc().GetInt32(PROJ_LENS_ID), rec->lensId);
  // Its lower ratio, as far as the optics then keep the throw and the lens together.
  EXPECT_GE(Bc().GetFloat(PROJ_THROW_RATIO), rec->throwRatioMin - 1e-9);
  EXPECT_LE(Bc().GetFloat(PROJ_THROW_RATIO), rec->throwRatioMax + 1e-9);
  EXPECT_NE(Bc().GetFloat(PROJ_THROW_RATIO), 2.0);
  // A custom frame is not the model's: it stays.
  Bc().SetInt32(PROJ_FRAME_CHOICE, 1);
  ASSERT_TRUE(am->Edit(PROJ_MODEL_ID, GeData(Int32(1))));
  EXPECT_EQ(Bc().GetInt32(PROJ_FRAME_CHOICE), 1);
}

TEST_F(SurfaceTest, AGapTheShiftCannotConvergeIsNarrowedAndSaidOnceTheButtonIsUp) {
  // Two 80 cm machines side by side whose lens shift reaches 87.46 cm either way.
  Bc().SetBool(PROJ_STACK_ON, true);
  Bc().SetInt32(PROJ_STACK_ROWS, 1);
  Bc().SetInt32(PROJ_STACK_COLUMNS, 2);
  // The width drives, so the picture stays 300 cm wide and only the gap can give way.
  Bc().SetInt32(PROJ_DRIVING_INPUT, 1);
  Bc().SetFloat(PROJ_IMAGE_WIDTH, 300.0);
  Bc().SetFloat(PROJ_REMEMBERED_WIDTH, 300.0);
  Bc().SetFloat(PROJ_SHIFT_LEFT_MAX, 2 * 87.46 / 600);
  Bc().SetFloat(PROJ_SHIFT_RIGHT_MAX, 2 * 87.46 / 600);
  hosttest::ClearMessageDialogs();
  hosttest::InputSample down;
  down.left = true;
  hosttest::InputSample up;
  up.time = 400;
  // The input is scripted before the edit: the button is down at first and comes up at 400.
  hosttest::ScriptInput({down, up});
  ASSERT_TRUE(am->Edit(PROJ_STACK_GAP, GeData(120.0)));
  const double gap = Bc().GetFloat(PROJ_STACK_GAP);
  // Only the direction is checked, not the exact limit. The message further down is compared with
  // whatever gap was stored.
  EXPECT_LT(gap, 120.0);
  // Three ticks of 120 reach 360, just short of the release at 400. The notice has to be held back
  // until then, so that it does not interrupt the drag.
  for (int tick = 0; tick < 3; ++tick) {
    hosttest::AdvanceClock(120);
    hosttest::PumpMainThread();
  }
  EXPECT_TRUE(hosttest::MessageDialogs().empty());  // the slider is still held
  EXPECT_TRUE(hosttest::RunUntilIdle(2000));
  const auto shown = hosttest::MessageDialogs();
  ASSERT_EQ(shown.size(), 1u);
  char metres[32];
  // The gap is stored in centimetres but told in metres with three decimals, so the expected text
  // is built from the stored value.
  std::snprintf(metres, sizeof(metres), "%.3f m", gap / 100.0);
  EXPECT_EQ(shown[0].text, std::string("Horizontal gap limited to ") + metres +
                               ": with a wider gap the lens shift cannot bring the outer projectors onto the image.\n\n"
                               "The projectors stay parallel, so lens shift is all that converges them. Use a wider "
                               "image or a lens with more shift.");
  // A gap that converges says nothing.
  hosttest::ClearMessageDialogs();
  // Half of the accepted gap is certainly within reach of the lens shift, so this edit is neither
  // narrowed nor announced.
  ASSERT_TRUE(am->Edit(PROJ_STACK_GAP, GeData(gap / 2)));
  EXPECT_TRUE(hosttest::RunUntilIdle(2000));
  EXPECT_TRUE(hosttest::MessageDialogs().empty());
}

TEST_F(SurfaceTest, UndoAndRedoOfEditScriptsReturnTheSameContainer) {
  struct Edit {
    const char* name;
    Int32 id;
    std::vector<GeData> drag;  // every value but the last is a drag step
  };
  Database(1, 2, 1.3);
  const Edit script[] = {
      {"driving input", PROJ_DRIVING_INPUT, {GeData(Int32(1))}},
      {"image width dragged", PROJ_IMAGE_WIDTH, {GeData(320.0), GeData(360.0), GeData(410.0)}},
      {"lens", PROJ_LENS_ID, {GeData(Int32(3))}},
      {"stacking on", PROJ_STACK_ON, {GeData(true)}},
      {"stack columns", PROJ_STACK_COLUMNS, {GeData(Int32(2))}},
  };
  // Holds the container before the first edit and after each one, so five edits give six states
  // and entry i is the result of edit i - 1.
  std::vector<BaseContainer> states{Bc()};
  const Int32 steps = doc->GetUndoStepCount();
  for (const Edit& e : script) {
    SCOPED_TRACE(e.name);
    // All values but the last are sent as drag steps. For the width, 320 and 360 are steps and 410
    // ends the drag.
    for (size_t i = 0; i < e.drag.size(); ++i) ASSERT_TRUE(am->Edit(e.id, e.drag[i], i + 1 < e.drag.size()));
    states.push_back(Bc());
  }
  EXPECT_EQ(doc->GetUndoStepCount(), steps + Int32(std::size(script)));  // one step per edit, drags included
  // Counts down to 1 and not to 0, since the last undo leads to entry 0 and an unsigned index
  // cannot go below it. A single undo takes the dragged width back from 410 to its state before
  // 320.
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(doc->DoUndo());
    // The whole container is compared, so an undo that restored the edited value but left
    // something derived from it behind would fail.
    EXPECT_TRUE(Bc() == states[i - 1]) << "after undoing " << script[i - 1].name;
  }
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(doc->DoRedo());
    EXPECT_TRUE(Bc() == states[i]) << "after redoing " << script[i - 1].name;
  }
}

} // namespace
