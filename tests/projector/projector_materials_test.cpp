// Materials of the projector hierarchy: slide materials found, adopted and cloned; custom
// casings and their settle; the plug-in's mark on what it makes; and the clean-up that
// removes only the plug-in's own materials nothing needs.
#include "plugin_fixture.h"

#include <cinema/documentio.h>

#include "host_testing_am.h"
#include "projector/casing_materials.h"
#include "projector/material_pass.h"
#include "projector/projector_beams.h"
#include "projector/projector_params.h"
#include "projector/projector_prefs.h"
#include "projector/scene_materials.h"
#include "projector/slide_material.h"
#include "shader/projectortexture_shader.h"
#include "shader/testpattern_shader.h"

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

// Gives a test an empty active document with the plug-ins registered against the database in
// BW_DEV_DB_DIR. Tests add projectors, let a pass, a message or a direct call make the materials,
// then read the results back from the document's material list by name, prefix or kind.
class ProjectorMaterialsTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    // A fatal assertion inside the helper returns from the helper alone, so set-up has to stop
    // here by itself. The test framework then skips the test body but still runs TearDown.
    if (HasFatalFailure()) return;
    // Starting from an empty container keeps preferences left by an earlier test out of this one.
    // It has to be stored before the next line, which writes into the stored container through its
    // pointer.
    SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, 0.0);
    doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
  }
  // The documents, the development candidates, the shared database and the plug-in root path
  // belong to the process and outlive the fixture object, so they are put back here or the next
  // test would inherit them.
  void TearDown() override {
    hosttest::FreeAllDocuments();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  // The three flags ask for animation, expressions and caches. The projector builds its camera and
  // materials in here, so a test that needs them calls this first and asserts the result.
  Bool Pass() { return doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE); }
  // Returns the first match in list order, or null. Where two materials can share a name, this
  // alone can't tell them apart, so the clean-up test also counts the matches.
  BaseMaterial* Find(const std::string& name) const {
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
      if (m->GetName().ToStdString() == name) return m;
    return nullptr;
  }
  // rfind with position 0 can match at the start alone, which makes it a "starts with" test. The
  // prefix "Custom Casing" therefore counts casings of every size and tint.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
      if (m->GetName().ToStdString().rfind(prefix, 0) == 0) ++n;
    return n;
  }

  bwtest::ScratchFolder folder{"projmaterials"};
  // SetUp hands it to the host's document list, so FreeAllDocuments frees it and a test must not.
  BaseDocument* doc = nullptr;
};

// The name acts as the casing's identity, so each thing that changes its look has to show in it.
// The sixth value of the skin, the lens diameter, is printed before the fourth and fifth, the
// offsets: 5, -2.5, 16 becomes "lens 16.0 at 5.0,-2.5". A white tint adds nothing, pure red adds
// #FF0000, and a false last flag adds "unbranded".
TEST(CasingNames, NamesCarrySizesLensAndTint) {
  const struct {
    CustomCasingSkin skin;
    Vector tint;
    const char* want;
  } cases[] = {
      {CustomCasingSkin{}, Vector(1, 1, 1), "Custom Casing 80.0x40.0x110.0 lens 10.0 at 0.0,0.0"},
      {CustomCasingSkin{120, 40, 110, 5, -2.5, 16, true}, Vector(1, 0, 0),
       "Custom Casing 120.0x40.0x110.0 lens 16.0 at 5.0,-2.5 #FF0000"},
      {CustomCasingSkin{80, 40, 110, 0, 0, 10, false}, Vector(1, 1, 1),
       "Custom Casing 80.0x40.0x110.0 lens 10.0 at 0.0,0.0 unbranded"},
  };
  for (const auto& c : cases) EXPECT_EQ(CustomCasingMaterialName(c.skin, c.tint).ToStdString(), c.want);
}

TEST(CasingNames, WantedCasingClampsTheLensOntoTheFace) {
  BaseContainer bc;
  bc.SetFloat(PROJ_BODY_WIDTH, 80);
  bc.SetFloat(PROJ_LENS_DIAMETER, 16);
  bc.SetFloat(PROJ_LENS_OFFSET_X, 50);
  // Half the width is 40 and the lens radius is 8, so the lens centre can move 32 at most before
  // the rim leaves the face. The 50 asked for is brought back to that.
  EXPECT_DOUBLE_EQ(WantedCasingOf(&bc).skin.lensOffsetX, 32);
  EXPECT_DOUBLE_EQ(WantedCasingOf(&bc).skin.height, 40) << "an absent size takes its default";
}

TEST(CasingNames, CustomFrameFollowsTheBody) {
  BaseContainer bc;
  bc.SetInt32(PROJ_SOURCE_MODE, 1);
  bc.SetBool(PROJ_CUSTOM_FRAME, true);
  bc.SetFloat(PROJ_BODY_WIDTH, 80);
  bc.SetFloat(PROJ_FRAME_WIDTH, 36);
  bc.SetFloat(PROJ_FRAME_HEIGHT, 0.5);
  // With no earlier body on record there is no ratio to scale by, so this call returns false.
  // Without it the change to 160 below would have nothing to be compared with.
  EXPECT_FALSE(SyncCustomFrameToBody(&bc)) << "the first fit only records the body";
  bc.SetFloat(PROJ_BODY_WIDTH, 160);
  EXPECT_TRUE(SyncCustomFrameToBody(&bc));
  // The body went from 80 to 160, a ratio of 2, so the frame goes from 36 to 72.
  EXPECT_DOUBLE_EQ(bc.GetFloat(PROJ_FRAME_WIDTH), 72);
  EXPECT_DOUBLE_EQ(bc.GetFloat(PROJ_FRAME_HEIGHT), 1.0) << "never below 1";
  // The call before recorded the new body, so repeating it changes nothing. Otherwise the frame
  // would grow again at each sync.
  EXPECT_FALSE(SyncCustomFrameToBody(&bc));
}

TEST_F(ProjectorMaterialsTest, NewCustomProjectorWearsItsCasingAtOnce) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Custom");
  ASSERT_TRUE(Pass());
  // A new projector starts with a lens of 16, not the 10 of a default-built CustomCasingSkin, so
  // the name expected here differs from the one in the naming test.
  BaseMaterial* casing = Find("Custom Casing 80.0x40.0x110.0 lens 16.0 at 0.0,0.0");
  ASSERT_NE(casing, nullptr);
  EXPECT_EQ(casing->GetDataInstance()->GetInt32(ID_MATERIAL_KIND), MATERIAL_KIND_BODY);
  // This bit tells the plug-in's own materials from the user's. A casing made without it would
  // look like the user's to the clean-up.
  EXPECT_TRUE(casing->GetNBit(NBIT_PLUGIN_MATERIAL));
  EXPECT_TRUE(op->GetDataInstance()->GetBool(PROJ_CASING_WORN));
  BaseMaterial* slide = Find("Diapositive_Custom");
  ASSERT_NE(slide, nullptr);
  EXPECT_TRUE(slide->GetNBit(NBIT_PLUGIN_MATERIAL));
  EXPECT_EQ(op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc), slide);
  EXPECT_NE(slide->GetDataInstance()->GetLink(MAT_SLOT_TRANSPARENCY_PICTURE, doc), nullptr)
      << "without camera mapping the picture filters the light";
}

// Drives the generator directly: 31 edits, 100 ms apart, widen the body by 4/3 cm at a time from
// 80 to 120. A material made for each width would leave a trail of unused casings.
TEST_F(ProjectorMaterialsTest, RunOfCasingEditsSettlesIntoOneMaterial) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Custom");
  ASSERT_TRUE(Pass());
  auto* node = op->GetNodeData<ProjectorGenerator>();
  // Counted after the pass, so the casing of the starting size is already in it and a later rise
  // comes from the edits.
  const int before = Count("Custom Casing");
  for (int step = 0; step <= 30; ++step) {  // 80 to 120 cm over three seconds
    op->GetDataInstance()->SetFloat(PROJ_BODY_WIDTH, 80.0 + step * 40.0 / 30.0);
    // Writing into the container goes round the parameter interface, so the edit is stamped and
    // its settle scheduled by hand. The value is written first, so the settle finds the width it
    // is to build.
    node->StampCasingEdit();
    node->ScheduleCasingSettle(op);
    hosttest::AdvanceClock(100);
    hosttest::PumpMainThread();
    EXPECT_EQ(Count("Custom Casing"), before) << "no material while the edits go on, step " << step;
  }
  ASSERT_TRUE(hosttest::RunUntilIdle(2000));
  // One more, not the same number: the casing of width 80 stays in the document beside the new
  // one, and the widths in between leave nothing.
  EXPECT_EQ(Count("Custom Casing"), before + 1);
  EXPECT_NE(Find("Custom Casing 120.0x40.0x110.0 lens 16.0 at 0.0,0.0"), nullptr);
  CustomCasingWear worn;
  // The material being there is not enough. The projector's own record of what it wears has to
  // have moved on as well.
  ASSERT_TRUE(ReadWornCasing(op->GetDataInstance(), worn));
  EXPECT_DOUBLE_EQ(worn.skin.width, 120.0);
}

// The same settling as above, but reached through the attribute panel, with no call to the
// generator's stamp or schedule. The edit itself has to start them.
TEST_F(ProjectorMaterialsTest, CasingEditsInThePanelAndPresetsSettleIntoTheirMaterial) {
  struct Case {
    const char* name;
    std::vector<std::pair<Int32, GeData>> drag;  // the last value is the one let go
    const char* material;
  };
  const Case cases[] = {
      {"body width dragged over 1.2 s",
       {{PROJ_BODY_WIDTH, GeData(82.0)},  {PROJ_BODY_WIDTH, GeData(84.0)},  {PROJ_BODY_WIDTH, GeData(86.0)},
        {PROJ_BODY_WIDTH, GeData(88.0)},  {PROJ_BODY_WIDTH, GeData(90.0)},  {PROJ_BODY_WIDTH, GeData(92.0)},
        {PROJ_BODY_WIDTH, GeData(94.0)},  {PROJ_BODY_WIDTH, GeData(96.0)},  {PROJ_BODY_WIDTH, GeData(98.0)},
        {PROJ_BODY_WIDTH, GeData(100.0)}, {PROJ_BODY_WIDTH, GeData(100.0)}, {PROJ_BODY_WIDTH, GeData(100.0)}},
       "Custom Casing 100.0x40.0x110.0 lens 16.0 at 0.0,0.0"},
      {"lens diameter typed", {{PROJ_LENS_DIAMETER, GeData(24.0)}},
       "Custom Casing 80.0x40.0x110.0 lens 24.0 at 0.0,0.0"},
      {"lens offset typed", {{PROJ_LENS_OFFSET_X, GeData(10.0)}},
       "Custom Casing 80.0x40.0x110.0 lens 16.0 at 10.0,0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseObject* op = bwtest::AddProjector(doc, nullptr, c.name);
    ASSERT_TRUE(Pass());
    doc->SetActiveObject(op, SELECTION_NEW);
    hosttest::AttributeManager am(doc);
    am.ShowActiveObjects();
    // The rows share one document, so casings from earlier rows are still there. The count is
    // taken again for each new projector, after its first pass.
    const int before = Count("Custom Casing");
    for (size_t i = 0; i < c.drag.size(); ++i) {
      // The last argument is true while the drag goes on. With twelve values it is true for the
      // first eleven and false for the twelfth; a typed value, a row of one, is a finished edit
      // straight away.
      ASSERT_TRUE(am.Edit(c.drag[i].first, c.drag[i].second, i + 1 < c.drag.size()));
      hosttest::AdvanceClock(100);
      hosttest::PumpMainThread();
      EXPECT_EQ(Count("Custom Casing"), before) << "the settle waits for the edits to stop, step " << i;
    }
    ASSERT_TRUE(hosttest::RunUntilIdle(2000));
    EXPECT_NE(Find(c.material), nullptr);
    CustomCasingWear worn;
    ASSERT_TRUE(ReadWornCasing(op->GetDataInstance(), worn));
    // Compares what is worn with what the parameters ask for now, so a settle that used a value
    // from the middle of the drag would fail here.
    EXPECT_TRUE(SameCasing(worn, WantedCasingOf(op->GetDataInstance()))) << "the projector wears it";
  }
}

TEST_F(ProjectorMaterialsTest, InsertionAndMergeGiveTheProjectorItsSlideMaterial) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Arrived");
  BaseObject* other = bwtest::AddProjector(doc, nullptr, "Other");
  // No pass runs in this test, so a slide material found later can have come from the messages
  // alone.
  ASSERT_EQ(Find("Diapositive_Arrived"), nullptr) << "nothing before any message or pass";
  const struct {
    const char* how;
    Int32 message;
    DocumentInfoData info;
    bool made;
  } cases[] = {
      {"merge of another object", MSG_DOCUMENTINFO, {MSG_DOCUMENTINFO_TYPE_MERGE, doc, other}, false},
      {"load", MSG_DOCUMENTINFO, {MSG_DOCUMENTINFO_TYPE_LOAD, doc, nullptr}, false},
      {"merge of this projector", MSG_DOCUMENTINFO, {MSG_DOCUMENTINFO_TYPE_MERGE, doc, op}, true},
  };
  // The rows act on the same projector, and the row that makes the material has to stay last. Once
  // made it remains, and a row expecting none after it would fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Message takes a pointer it may write through, and the table is const, so each row sends a
    // copy.
    DocumentInfoData info = c.info;
    op->Message(c.message, &info);
    BaseMaterial* slide = Find("Diapositive_Arrived");
    EXPECT_EQ(slide != nullptr, c.made);
    if (slide) EXPECT_EQ(op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc), slide);
  }

  // Inserted into a document: its slide material is made there.
  BaseDocument* second = BaseDocument::Alloc();
  // Once in the host's list, this document is freed by TearDown along with the first.
  InsertBaseDocument(second);
  BaseObject* moved = bwtest::AddProjector(second, nullptr, "Moved");
  moved->Message(MSG_DOCUMENT_INSERTED, second);
  BaseList2D* slide = moved->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, second);
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->GetName().ToStdString(), "Diapositive_Moved");
}

// No pass runs here either: the write itself has to make the slide material. The card switch needs
// it because the slide's shader holds the value; the rename needs it because the material carries
// the projector's name.
TEST_F(ProjectorMaterialsTest, WritesThatNeedTheSlideMakeItsMaterial) {
  const struct {
    const char* created;
    const char* name;  // the name the slide material carries afterwards
    Int32 id;
    GeData value;
  } cases[] = {
      {"Card", "Card", 42030, GeData(Int32(0))},  // a test-card layer switch, kept by the slide's shader
      {"Old", "Renamed", ID_BASELIST_NAME, GeData(String("Renamed"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BaseObject* op = bwtest::AddProjector(doc, nullptr, c.created);
    ASSERT_EQ(Find(std::string("Diapositive_") + c.name), nullptr);
    EXPECT_TRUE(op->SetParameter(DescID(c.id), c.value, DESCFLAGS_SET::NONE)) << "the write is taken";
    BaseMaterial* slide = Find(std::string("Diapositive_") + c.name);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc), slide);
    GeData back;
    // Read through the parameter interface rather than the projector's container, since the switch
    // is not stored there.
    ASSERT_TRUE(op->GetParameter(DescID(c.id), back, DESCFLAGS_GET::NONE));
    EXPECT_TRUE(back == c.value) << "and reads back";
  }
}

TEST_F(ProjectorMaterialsTest, TheCameraQueryAnswersTheBuiltCamera) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Cam");
  // A non-null filler, never followed, so that the null below proves the query wrote its answer.
  BaseObject* camera = reinterpret_cast<BaseObject*>(1);
  EXPECT_TRUE(op->Message(1028476, &camera));
  EXPECT_EQ(camera, nullptr) << "not built yet";
  ASSERT_TRUE(Pass());
  EXPECT_TRUE(op->Message(1028476, &camera));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetType(), Ocamera);
  EXPECT_EQ(camera->GetName().ToStdString(), "ProjectorCamera");
  EXPECT_TRUE(op->Message(1028476, nullptr)) << "no record to fill";
}

TEST_F(ProjectorMaterialsTest, CopiedProjectorGetsAClonedSlideAndOrphanMaterialsAreAdopted) {
  BaseObject* first = bwtest::AddProjector(doc, nullptr, "First");
  ASSERT_TRUE(Pass());
  BaseMaterial* own = Find("Diapositive_First");
  ASSERT_NE(own, nullptr);
  // The copy starts from the first projector's data, so the refresh below has to notice that the
  // slide material is marked as the first's and clone it.
  auto* copy = static_cast<BaseObject*>(first->GetClone(COPYFLAGS::NONE));
  copy->SetName(String("Second"));
  // The copy is named and inserted before the refresh, because the clone takes its name from the
  // projector and goes into the projector's document.
  doc->InsertObject(copy, nullptr, first);
  RefreshSlideMaterialForProjector(copy, nullptr);
  BaseList2D* cloned = copy->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc);
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, own);
  EXPECT_EQ(cloned->GetName().ToStdString(), "Diapositive_Second");
  EXPECT_EQ(own->GetDataInstance()->GetLink(PLUGIN_MADE_MARK, doc), first) << "the first keeps its own";

  // A projector without a material of its own adopts an ownerless shared one.
  BaseMaterial* shared = BaseMaterial::Alloc(Mmaterial);
  shared->SetName(String("Diapositive_Matrice_RS"));
  doc->InsertMaterial(shared);
  BaseObject* third = bwtest::AddProjector(doc, nullptr, "Third");
  // Getting the same pointer back shows that no new material was made. The new name is checked
  // after the refresh.
  EXPECT_EQ(EnsureSlideMaterialForProjector(third, doc), shared);
  RefreshSlideMaterialForProjector(third, nullptr);
  EXPECT_EQ(shared->GetName().ToStdString(), "Diapositive_Third");
}

TEST_F(ProjectorMaterialsTest, CleanUpRemovesOnlyThePluginsUnneededMaterials) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Gone");
  BaseContainer* bc = op->GetDataInstance();
  bc->SetInt32(PROJ_SOURCE_MODE, 0);
  bc->SetInt32(PROJ_MODEL_ID, 1);
  bc->SetInt32(PROJ_LENS_ID, 1);
  bc->SetBool(PROJ_LENS_FIXED, true);
  bc->SetVector(PROJ_COLOUR, Vector(0.5, 0.5, 0.5));
  ASSERT_TRUE(Pass());
  ASSERT_TRUE(Pass());
  std::vector<BaseMaterial*> lensOn;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
    if (m->GetDataInstance()->GetInt32(ID_MATERIAL_KIND) == MATERIAL_KIND_LENS_ON) lensOn.push_back(m);
  ASSERT_EQ(lensOn.size(), 1u);
  BaseMaterial* body = nullptr;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
    if (m->GetDataInstance()->GetInt32(ID_MATERIAL_KIND) == MATERIAL_KIND_BODY) body = m;
  ASSERT_NE(body, nullptr);
  // Kept as text because the clean-up frees this material. After it, body must not be used.
  const std::string bodyName = body->GetName().ToStdString();

  // The user's own material of a catalogue name, and one a user tag still uses.
  BaseMaterial* user = BaseMaterial::Alloc(Mmaterial);
  user->SetName(body->GetName());
  // Name and kind now equal those of the plug-in's material, so neither can decide what is
  // removed. What this one lacks is the plug-in's mark.
  user->GetDataInstance()->SetInt32(ID_MATERIAL_KIND, MATERIAL_KIND_BODY);  // even with a kind
  doc->InsertMaterial(user);

  // The projector is unlinked and freed before the clean-up, since its materials count as needed
  // while it is in the document.
  op->Remove();
  BaseObject::Free(op);
  ProjectorCleanupOrphanClassicMaterials(doc);
  int lensOnLeft = 0;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
    if (m->GetDataInstance()->GetInt32(ID_MATERIAL_KIND) == MATERIAL_KIND_LENS_ON) ++lensOnLeft;
  EXPECT_EQ(lensOnLeft, 0) << "the lens-on copy of a deleted projector goes";
  int sameName = 0;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
    if (m->GetName().ToStdString() == bodyName) ++sameName;
  EXPECT_EQ(sameName, 1) << "the tinted body material goes, the user's stays";
  // One material of that name is left, and this shows which. The count alone would also pass if
  // the wrong one had been removed.
  EXPECT_EQ(Find(bodyName), user);
  EXPECT_NE(Find("Diapositive_Gone"), nullptr) << "slide materials are never removed";
}

} // namespace
