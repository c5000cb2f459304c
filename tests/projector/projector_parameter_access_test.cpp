// What the projector takes through its parameter interface: its name, and the test-card
// section that stands for the slide's own settings.
#include "plugin_fixture.h"

#include <cinema/description.h>

#include "host_testing_am.h"
#include "projector/projector_generator.h"
#include "projector/projector_services.h"
#include "settings/projector_params.h"
#include "materials/slide_material.h"
#include "shader/testpattern_shader.h"

#include <string>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// The slide settings the projector's page shows as its own (each under 41000 plus its id):
// the eight card layers the counter counts, then every other setting "Reset" restores.
constexpr Int32 kCardLayers[] = {1030, 1102, 1020, 1031, 1033, 1103, 1104, 1105};
// An id added here must be in both descriptions with the same type, label and range. Its place on
// the page is 41000 higher, so 1275 becomes 42275, which has to stay within the section's end at
// 42300.
constexpr Int32 kCardSettings[] = {1021, 1100, 1101, 1106, 1107, 1010, 1011, 1110, 1111, 1014, 1112, 1113, 1114,
                                   1115, 1116, 1117, 1118, 1200, 1201, 1202, 1203, 1204, 1205, 1210, 1211, 1212,
                                   1213, 1214, 1215, 1220, 1221, 1222, 1223, 1224, 1225, 1250, 1252, 1253, 1255,
                                   1260, 1261, 1262, 1263, 1264, 1265, 1270, 1271, 1272, 1273, 1274, 1275};

// Tests here start from a projector that has been through a pass, so its slide material and the
// test-card shader in it exist before anything is written.
class ParameterAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), fs::path(BW_DEV_DB_DIR) / "projectors.db");
    if (HasFatalFailure()) return;
    // The page test loads descriptions by name, so the resources of the source tree are registered
    // first.
    hosttest::AddResourceFolder(BW_SOURCE_DIR);
    doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
  }
  void TearDown() override {
    hosttest::FreeAllDocuments();
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  // The pass is checked with EXPECT because a fatal ASSERT returns without a value and can't be
  // used in a function that returns one.
  BaseObject* Built(const char* name) {
    BaseObject* op = bwtest::AddProjector(doc, nullptr, name);
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    return op;
  }
  // Null when the link leads to nothing in this document. Tests that follow the result at once
  // must have used Built first.
  BaseMaterial* Slide(BaseObject* op) const {
    return static_cast<BaseMaterial*>(op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc));
  }
  // Searches the material's top row of shaders and accepts a null material, so a missing slide
  // gives null here and not a crash.
  static BaseShader* Card(BaseMaterial* material) {
    for (BaseShader* sh = material ? material->GetFirstShader() : nullptr; sh; sh = sh->GetNext())
      if (sh->GetType() == ID_TESTPATTERN_SHADER) return sh;
    return nullptr;
  }

  bwtest::ScratchFolder folder{"parameter_access"};
  BaseDocument* doc = nullptr;
};

TEST_F(ParameterAccessTest, ANameThatIsNoTextIsRefusedAndTheNameKept) {
  BaseObject* op = Built("Hall A");
  // A plain host object serves as the measure: the projector must refuse the same values the
  // host's own objects refuse.
  BaseObject* null = BaseObject::Alloc(Onull);
  ASSERT_NE(null, nullptr);
  null->SetName(String("Hall A"));
  doc->InsertObject(null, nullptr, nullptr);
  // Covers a whole number, a real, a vector, a boolean and a value with no type. None may be
  // turned into text.
  const GeData wrong[] = {GeData(Int32(5)), GeData(2.5), GeData(Vector(1, 2, 3)), GeData(true), GeData()};
  for (const GeData& value : wrong) {
    SCOPED_TRACE(value.GetType());
    // The host's own objects refuse it too.
    EXPECT_FALSE(null->SetParameter(DescID(ID_BASELIST_NAME), value, DESCFLAGS_SET::NONE));
    EXPECT_FALSE(op->SetParameter(DescID(ID_BASELIST_NAME), value, DESCFLAGS_SET::NONE));
    EXPECT_EQ(op->GetName().GetUtf8(), "Hall A");
    EXPECT_EQ(Slide(op)->GetName().GetUtf8(), "Diapositive_Hall A");
  }
  hosttest::AttributeManager am(doc);
  am.SetSelection({op});
  // The panel takes another way in than SetParameter and has to end in the same refusal.
  EXPECT_FALSE(am.Edit(ID_BASELIST_NAME, GeData(Int32(7))));
  EXPECT_EQ(op->GetName().GetUtf8(), "Hall A");
  // Text is taken, and the slide follows it.
  EXPECT_TRUE(op->SetParameter(DescID(ID_BASELIST_NAME), GeData(String("Hall B")), DESCFLAGS_SET::NONE));
  EXPECT_EQ(op->GetName().GetUtf8(), "Hall B");
  EXPECT_EQ(Slide(op)->GetName().GetUtf8(), "Diapositive_Hall B");
  // A rename reaches three places: the projector, its slide material and the name drawn on the
  // card.
  EXPECT_EQ(Card(Slide(op))->GetDataInstance()->GetString(TP_NAME_TEXT).GetUtf8(), "Hall B");
}

TEST_F(ParameterAccessTest, AWriteToTheTestCardRefreshesTheSlide) {
  BaseObject* op = Built("Before");
  BaseShader* card = Card(Slide(op));
  ASSERT_NE(card, nullptr);
  // Renamed behind the parameter interface: the card still shows the old name.
  op->SetName(String("After"));
  // The stale name is a precondition. If the card had already followed, the check for "After"
  // below would prove nothing.
  ASSERT_EQ(card->GetDataInstance()->GetString(TP_NAME_TEXT).GetUtf8(), "Before");
  const bool border = card->GetDataInstance()->GetBool(TP_SHOW_BORDER);
  // The opposite of the present value is written, so the test holds whichever way the border
  // starts.
  EXPECT_TRUE(op->SetParameter(DescID(41000 + TP_SHOW_BORDER), GeData(Int32(border ? 0 : 1)), DESCFLAGS_SET::NONE));
  EXPECT_EQ(card->GetDataInstance()->GetBool(TP_SHOW_BORDER), !border);
  // Writing one switch brings the card's name and the material's name up to date as well.
  EXPECT_EQ(card->GetDataInstance()->GetString(TP_NAME_TEXT).GetUtf8(), "After");
  EXPECT_EQ(Slide(op)->GetName().GetUtf8(), "Diapositive_After");
}

TEST_F(ParameterAccessTest, ThePageCarriesTheTestCardSectionItsCounterActsOn) {
  Description page, slide;
  ASSERT_TRUE(page.LoadDescription(String("projector")));
  ASSERT_TRUE(slide.LoadDescription(String("Xtestpattern")));
  // An ASSERT in this lambda leaves the lambda alone, so one missing id doesn't keep the rest from
  // being checked.
  auto check = [&](Int32 shaderId) {
    SCOPED_TRACE(shaderId);
    const DescriptionParameter* mine = page.Find(41000 + shaderId);
    const DescriptionParameter* theirs = slide.Find(shaderId);
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->type, theirs->type);
    EXPECT_EQ(mine->label, theirs->label);
    EXPECT_EQ(mine->hasRange, theirs->hasRange);
    EXPECT_EQ(mine->min, theirs->min);
    EXPECT_EQ(mine->max, theirs->max);
    // Inside the section, whose top group is 41900.
    Int32 top = mine->parent;
    // Climbs from group to group until one has parent 0 or is not found on the page. top then
    // holds the outermost group id, so a setting may sit at any depth within the section.
    for (const DescriptionParameter* g = page.Find(top); g && g->parent != 0; g = page.Find(g->parent)) top = g->parent;
    EXPECT_EQ(top, 41900);
  };
  for (Int32 id : kCardLayers) check(id);
  for (Int32 id : kCardSettings) check(id);
  // Values the page never shows (a stored stack origin) may lie past it.
  for (const DescriptionParameter& p : page.GetParameters())
    if (p.id >= 41000 && !p.settings.GetBool(DESC_HIDE)) {
      EXPECT_TRUE(p.id >= 41900 && p.id <= 42300) << p.id;
    }

  // On the page, a card layer switched off is one fewer of the sixteen drawn.
  BaseObject* op = Built("Counted");
  int on = 0, total = 0;
  CountDisplayToggles(op, on, total);
  hosttest::AttributeManager am(doc);
  am.SetSelection({op});
  // A copy from before the edit. The expected count below relies on it still holding the old
  // value.
  const auto row = am.Find(41000 + TP_SHOW_BORDER);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->value.GetInt32(), Card(Slide(op))->GetDataInstance()->GetInt32(TP_SHOW_BORDER));
  ASSERT_TRUE(am.Find(PROJ_DISPLAY_SUMMARY).has_value());
  // The summary row shows its text as its name, not as a value, so the name is what gets compared.
  EXPECT_EQ(am.Find(PROJ_DISPLAY_SUMMARY)->name.GetUtf8(), std::to_string(on) + " of 16 drawn");
  ASSERT_TRUE(am.Edit(41000 + TP_SHOW_BORDER, GeData(Int32(row->value.GetInt32() ? 0 : 1))));
  // A layer that was on takes one off the count and one that was off adds one: with 12 drawn and
  // the border on, "11 of 16 drawn" is expected.
  const int expected = row->value.GetInt32() ? on - 1 : on + 1;
  EXPECT_EQ(am.Find(PROJ_DISPLAY_SUMMARY)->name.GetUtf8(), std::to_string(expected) + " of 16 drawn");
}

} // namespace
