// Materials of the projector hierarchy: slide materials found, adopted and cloned; custom
// casings and their settle; the plug-in's mark on what it makes; and the clean-up that
// removes only the plug-in's own materials nothing needs.
#include "plugin_fixture.h"

#include <cinema/documentio.h>

#include "host_testing_am.h"
#include "materials/casing_materials.h"
#include "hierarchy/projector_builder.h"
#include "hierarchy/material_pass.h"
#include "hierarchy/projector_beams.h"
#include "projector/projector_generator.h"
#include "projector/projector_services.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "settings/projector_prefs.h"
#include "materials/scene_materials.h"
#include "materials/slide_material.h"
#include "shader/projectortexture_shader.h"
#include "shader/testpattern_shader.h"

#include "ProceduralCasingTexture.h"

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

// SetUp hands this database to the plug-in registration. The model names, lens texts and native
// sizes that later tests expect for model and lens ids come from its contents, so a change to the
// catalogue can fail them without any change in code.
const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

// Gives each test an empty active document, reset preferences and the development catalogue.
// Documents a test inserts into the host's list are left for TearDown; one that stays out of the
// list has to be freed by the test that made it.
class ProjectorMaterialsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal assertion inside a called function ends only that function, so SetUp has to ask for
    // the failure itself and stop before it uses plug-ins that were not registered.
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    if (HasFatalFailure()) return;
    // Preferences belong to the host and not to a document, so they would carry over from one test
    // to the next. The last argument replaces the stored container instead of merging into it.
    SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    // With this preference at 0 the slide picture sits in the transparency slot, and at 1 in the
    // luminance slot with its intensity. Tests that switch it rely on every test starting from 0.
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, 0.0);
    doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
  }
  void TearDown() override {
    hosttest::FreeAllDocuments();
    // One test points the candidates at a file that does not exist. The override is dropped first
    // and the shared database reset after it, or later tests could keep running without a
    // catalogue.
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  // Runs animation, expressions and caches at once on the calling thread, so what the projectors
  // build directly in a pass is there when it returns. Work left for the main thread needs a pump
  // of its own.
  Bool Pass() { return doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE); }
  // The name must match in full, and the first match in list order wins. A duplicate therefore
  // stays hidden, which is why tests that expect exactly one material count the names themselves.
  BaseMaterial* Find(const std::string& name) const {
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
      if (m->GetName().ToStdString() == name) return m;
    return nullptr;
  }
  // Searching backwards from position 0 can match only at the start of the name, so this is a
  // starts-with test. Count("Custom Casing") takes in every size, lens and tint.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
      if (m->GetName().ToStdString().rfind(prefix, 0) == 0) ++n;
    return n;
  }
  // Takes the document as an argument so that it also works on a reopened one. It goes by the kind
  // stored in the material and not by the plug-in's mark, so a user material given a kind is found
  // too. The pointers hold only until a material is freed.
  static std::vector<BaseMaterial*> OfKind(const BaseDocument* d, Int32 kind) {
    std::vector<BaseMaterial*> found;
    for (BaseMaterial* m = d->GetFirstMaterial(); m; m = m->GetNext())
      if (m->GetDataInstance()->GetInt32(ID_MATERIAL_KIND) == kind) found.push_back(m);
    return found;
  }
  // A catalogue projector with a fixed lens and a tinted body.
  BaseObject* AddCatalogueProjector(const char* name) {
    BaseObject* op = bwtest::AddProjector(doc, nullptr, name);
    BaseContainer* bc = op->GetDataInstance();
    // A new projector starts as a custom one, so the source has to be set to 0 before the model
    // and lens ids mean anything. Model 1 is the 1920 x 1200 "Aurelon Lumora L12", and lens 1 is
    // its wide zoom.
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_MODEL_ID, 1);
    bc->SetInt32(PROJ_LENS_ID, 1);
    bc->SetBool(PROJ_LENS_FIXED, true);
    // A colour other than white gives the projector a tinted body material, which the clean-up
    // tests expect to disappear together with the projector.
    bc->SetVector(PROJ_COLOUR, Vector(0.5, 0.5, 0.5));
    return op;
  }
  // Saves the document into the scratch folder as `file` and opens it again as a document
  // of its own.
  void SaveAndReopen(const char* file, BaseDocument*& loaded) {
    // The result comes back through a reference because ASSERT macros can only leave a function
    // that returns void. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on
    // with a null document.
    const std::string path = (folder.path() / file).string();
    ASSERT_TRUE(SaveDocument(doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    String error;
    loaded = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error);
    ASSERT_NE(loaded, nullptr) << error.GetUtf8();
    // Once inserted, the loaded document is left to TearDown like the others. Its objects are new
    // ones, so pointers into the saved document say nothing about it; look things up by name or
    // marker.
    InsertBaseDocument(loaded);
  }

  // As a member it exists before SetUp asks for its path and is destroyed only after TearDown has
  // run, so the files outlast the documents that use them.
  bwtest::ScratchFolder folder{"projmaterials"};
  // Not owned here: after SetUp it belongs to the host's document list, and the pointer is stale
  // once TearDown has run.
  BaseDocument* doc = nullptr;
};

// The name has to carry whatever tells two casings apart, since materials are looked up by it.
// White tint and a branded casing add nothing to the name; red adds #FF0000 and an unbranded
// casing adds its word at the end.
TEST(CasingNames, NamesCarrySizesLensAndTint) {
  const struct {
    // The brace lists give width, height, depth, horizontal and vertical lens offset, lens
    // diameter, then the branding. The name puts the diameter before the offsets, so {120, 40,
    // 110, 5, -2.5, 16, true} reads "lens 16.0 at 5.0,-2.5".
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
  // The lens must stay wholly on the front: half the width is 40, less the lens radius of 8 leaves
  // 32, so the offset of 50 is cut to 32.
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
  EXPECT_FALSE(SyncCustomFrameToBody(&bc)) << "the first fit only records the body";
  // The frame scales by the change since the recorded body: 160 / 80 doubles the width from 36 to
  // 72. Without the first call there would be no earlier size to compare with.
  bc.SetFloat(PROJ_BODY_WIDTH, 160);
  EXPECT_TRUE(SyncCustomFrameToBody(&bc));
  EXPECT_DOUBLE_EQ(bc.GetFloat(PROJ_FRAME_WIDTH), 72);
  EXPECT_DOUBLE_EQ(bc.GetFloat(PROJ_FRAME_HEIGHT), 1.0) << "never below 1";
  // The previous call recorded the new body, so an unchanged body gives no further scaling.
  // Otherwise each sync would double the frame again.
  EXPECT_FALSE(SyncCustomFrameToBody(&bc));
}

// Many catalogue projectors share a few materials: finding them does not walk the
// document's (long) material list once per projector, and a pass over projectors whose
// materials are all there makes nothing; a deleted material is made again.
TEST_F(ProjectorMaterialsTest, ManyProjectorsFindTheirSharedMaterialsWithoutWalkingTheListEachTime) {
  constexpr int kProjectors = 60;
  for (int i = 0; i < kProjectors; ++i) AddCatalogueProjector(("P" + std::to_string(i)).c_str());
  // The counters take no document and may already have moved before this test, so only the
  // difference from these readings is compared.
  const UInt64 walks = MaterialListWalks();
  const UInt64 made = PluginMaterialInsertions();
  ASSERT_TRUE(Pass());
  hosttest::PumpMainThread();
  const std::vector<BaseMaterial*> bodies = OfKind(doc, MATERIAL_KIND_BODY);
  ASSERT_FALSE(bodies.empty());
  // Shows that the counter does move when materials are made. Without this, the equality checks
  // further down would also hold for a counter that stood still.
  EXPECT_GT(PluginMaterialInsertions(), made);
  // A handful of shared names, each looked for in the whole list once or twice.
  EXPECT_LT(MaterialListWalks() - walks, UInt64(kProjectors)) << "not once per projector";

  // Once settled the bound is stricter than for the first pass: three more passes over 60
  // projectors may neither insert a material nor walk the list even once.
  const UInt64 settled = PluginMaterialInsertions();
  const UInt64 settledWalks = MaterialListWalks();
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(Pass());
  EXPECT_EQ(PluginMaterialInsertions(), settled);
  EXPECT_EQ(MaterialListWalks(), settledWalks);

  // The shared body material deleted: the next pass makes it again, once.
  const std::string name = bodies.front()->GetName().ToStdString();
  // The name was copied beforehand because the material is gone after Free. Should the lookup
  // still answer with the material it found earlier, the next pass would make nothing and the name
  // would stay absent from the list.
  BaseMaterial* gone = bodies.front();
  gone->Remove();
  BaseMaterial::Free(gone);
  ASSERT_TRUE(Pass());
  EXPECT_TRUE(Find(name)) << name;
  // Find stops at the first match, so it could not tell one new material from 60, one for each
  // projector. The loop adds 1 for each equal name.
  int same = 0;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) same += m->GetName().ToStdString() == name;
  EXPECT_EQ(same, 1);
}

TEST_F(ProjectorMaterialsTest, NewCustomProjectorWearsItsCasingAtOnce) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Custom");
  ASSERT_TRUE(Pass());
  // One pass is enough and the clock is not moved: the wait that follows an edit does not apply to
  // a new projector. Its lens is 16.0 wide, while a default CustomCasingSkin has 10.0.
  BaseMaterial* casing = Find("Custom Casing 80.0x40.0x110.0 lens 16.0 at 0.0,0.0");
  ASSERT_NE(casing, nullptr);
  EXPECT_EQ(casing->GetDataInstance()->GetInt32(ID_MATERIAL_KIND), MATERIAL_KIND_BODY);
  // This bit is what lets the clean-up tell the plug-in's materials from a user's material with
  // the same name and kind.
  EXPECT_TRUE(casing->GetNBit(NBIT_PLUGIN_MATERIAL));
  EXPECT_TRUE(op->GetDataInstance()->GetBool(PROJ_CASING_WORN));
  BaseMaterial* slide = Find("Diapositive_Custom");
  ASSERT_NE(slide, nullptr);
  EXPECT_TRUE(slide->GetNBit(NBIT_PLUGIN_MATERIAL));
  // Finding the material by name is not enough: the projector must also link to it, because later
  // refreshes and edits reach the slide through this link.
  EXPECT_EQ(op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc), slide);
  EXPECT_NE(slide->GetDataInstance()->GetLink(MAT_TRANSPARENCY_SHADER, doc), nullptr)
      << "without camera mapping the picture filters the light";
}

TEST_F(ProjectorMaterialsTest, RunOfCasingEditsSettlesIntoOneMaterial) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Custom");
  ASSERT_TRUE(Pass());
  const int before = Count("Custom Casing");
  // The 31 writes go from 80 to 120 in steps of about 1.33, so step 15 writes 100. Step 0 writes
  // the width the projector already has, and even that may not add a material.
  for (int step = 0; step <= 30; ++step) {  // 80 to 120 cm over three seconds
    // Each as the attribute manager makes it: the write, then the node's follow-up.
    op->GetDataInstance()->SetFloat(PROJ_BODY_WIDTH, 80.0 + step * 40.0 / 30.0);
    DescID edited(PROJ_BODY_WIDTH);
    op->Message(MSG_DESCRIPTION_POSTSETPARAMETER, &edited);
    // The clock moves first and the main thread is pumped afterwards, so a settle that came due
    // within 100 ms would run here and raise the count. Each edit has to put the settle off again
    // for the count to stay the same over the whole run.
    hosttest::AdvanceClock(100);
    hosttest::PumpMainThread();
    EXPECT_EQ(Count("Custom Casing"), before) << "no material while the edits go on, step " << step;
  }
  // Lets the simulated clock run on without edits, so the settle comes due. It must go idle within
  // the limit, so a settle that kept scheduling itself would fail here.
  ASSERT_TRUE(hosttest::RunUntilIdle(2000));
  // The new casing replaces the old one, which nothing wears any more and the scene's
  // clean-up takes away.
  EXPECT_EQ(Count("Custom Casing"), before);
  EXPECT_NE(Find("Custom Casing 120.0x40.0x110.0 lens 16.0 at 0.0,0.0"), nullptr);
  EXPECT_EQ(Find("Custom Casing 80.0x40.0x110.0 lens 16.0 at 0.0,0.0"), nullptr);
  // A material in the list does not prove that the projector wears it. The worn casing is recorded
  // in the projector's own data and is read from there.
  CustomCasingWear worn;
  ASSERT_TRUE(ReadWornCasing(op->GetDataInstance(), worn));
  EXPECT_DOUBLE_EQ(worn.skin.width, 120.0);
}

// Makes the same kind of edits through the attribute manager instead of writing the data and
// sending the message by hand, so the panel's own path to the settle is covered as well.
TEST_F(ProjectorMaterialsTest, CasingEditsInThePanelAndPresetsSettleIntoTheirMaterial) {
  struct Case {
    const char* name;
    std::vector<std::pair<Int32, GeData>> drag;  // the last value is the one let go
    const char* material;
  };
  // The drag ends with 100 three times, so edits that bring no new value also belong to the run.
  // The other two cases are single values, with no drag before them.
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
    // The manager edits what is selected. Projectors of earlier cases are still in the document,
    // so the new one has to be the sole selection before the manager shows it.
    doc->SetActiveObject(op, SELECTION_NEW);
    hosttest::AttributeManager am(doc);
    am.ShowActiveObjects();
    // Taken anew for each case, because the casings of the earlier projectors stay in the document
    // and are still worn.
    const int before = Count("Custom Casing");
    for (size_t i = 0; i < c.drag.size(); ++i) {
      // The last argument says whether the drag goes on. With twelve values it is true for the
      // first eleven and false for the last; for a typed value 0 + 1 < 1 is false at once. Letting
      // go does not make the material either, as the count below still holds after that edit.
      ASSERT_TRUE(am.Edit(c.drag[i].first, c.drag[i].second, i + 1 < c.drag.size()));
      hosttest::AdvanceClock(100);
      hosttest::PumpMainThread();
      EXPECT_EQ(Count("Custom Casing"), before) << "the settle waits for the edits to stop, step " << i;
    }
    ASSERT_TRUE(hosttest::RunUntilIdle(2000));
    EXPECT_NE(Find(c.material), nullptr);
    CustomCasingWear worn;
    ASSERT_TRUE(ReadWornCasing(op->GetDataInstance(), worn));
    // Compares what is worn with what the current settings ask for, which also catches a settle
    // that made the right material but recorded an earlier state of the drag.
    EXPECT_TRUE(SameCasing(worn, WantedCasingOf(op->GetDataInstance()))) << "the projector wears it";
  }
}

TEST_F(ProjectorMaterialsTest, InsertionAndMergeGiveTheProjectorItsSlideMaterial) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Arrived");
  BaseObject* other = bwtest::AddProjector(doc, nullptr, "Other");
  ASSERT_EQ(Find("Diapositive_Arrived"), nullptr) << "nothing before any message or pass";
  // The order matters: the two messages that must do nothing come first. After the third has made
  // the material, they would find it and fail.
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The message takes a pointer to data that can be written to, while the table is const, so
    // each case sends a copy.
    DocumentInfoData info = c.info;
    op->Message(c.message, &info);
    BaseMaterial* slide = Find("Diapositive_Arrived");
    EXPECT_EQ(slide != nullptr, c.made);
    if (slide) {
      EXPECT_EQ(op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc), slide);
    }
  }

  // Inserted into a document: its slide material is made there.
  BaseDocument* second = BaseDocument::Alloc();
  InsertBaseDocument(second);
  // AddProjector alone triggers nothing, so the insertion message is sent by hand. The link is
  // then resolved in the second document, which shows that the material was not made in the active
  // one.
  BaseObject* moved = bwtest::AddProjector(second, nullptr, "Moved");
  moved->Message(MSG_DOCUMENT_INSERTED, second);
  BaseList2D* slide = moved->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, second);
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->GetName().ToStdString(), "Diapositive_Moved");
}

// Both writes come before any pass, when the projector has no slide material yet. The write has to
// make the material first and then store its value, or the value would be lost.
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
    // Goes through SetParameter and not the data container, because only the former gives the
    // plug-in a chance to handle the write. The value is read back through GetParameter for the
    // same reason.
    EXPECT_TRUE(op->SetParameter(DescID(c.id), c.value, DESCFLAGS_SET::NONE)) << "the write is taken";
    BaseMaterial* slide = Find(std::string("Diapositive_") + c.name);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc), slide);
    GeData back;
    ASSERT_TRUE(op->GetParameter(DescID(c.id), back, DESCFLAGS_GET::NONE));
    EXPECT_TRUE(back == c.value) << "and reads back";
  }
}

TEST_F(ProjectorMaterialsTest, TheCameraQueryAnswersTheBuiltCamera) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Cam");
  // A non-null filler that is never followed. Starting from null, the check below would pass even
  // if the query wrote nothing; this way it proves that null was written.
  BaseObject* camera = reinterpret_cast<BaseObject*>(1);
  EXPECT_TRUE(op->Message(1028476, &camera));
  EXPECT_EQ(camera, nullptr) << "not built yet";
  ASSERT_TRUE(Pass());
  EXPECT_TRUE(op->Message(1028476, &camera));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetType(), Ocamera);
  EXPECT_EQ(camera->GetName().ToStdString(), "ProjectorCamera");
  // The message counts as handled even when there is nowhere to put the answer, and the null
  // pointer must not be written through.
  EXPECT_TRUE(op->Message(1028476, nullptr)) << "no record to fill";
}

TEST_F(ProjectorMaterialsTest, CopiedProjectorGetsAClonedSlideAndOrphanMaterialsAreAdopted) {
  BaseObject* first = bwtest::AddProjector(doc, nullptr, "First");
  ASSERT_TRUE(Pass());
  BaseMaterial* own = Find("Diapositive_First");
  ASSERT_NE(own, nullptr);
  // The clone starts with the first projector's data, including its slide link, so for a moment
  // two projectors point at one material. The refresh has to notice this and give the copy a clone
  // of its own.
  auto* copy = static_cast<BaseObject*>(first->GetClone(COPYFLAGS::NONE));
  copy->SetName(String("Second"));
  doc->InsertObject(copy, nullptr, first);
  RefreshSlideMaterialForProjector(copy, nullptr);
  BaseList2D* cloned = copy->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc);
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, own);
  EXPECT_EQ(cloned->GetName().ToStdString(), "Diapositive_Second");
  // Ownership is a link from the material back to its projector. The refresh of the copy must
  // leave the original's mark alone, or the first projector would lose its slide to the second.
  EXPECT_EQ(own->GetDataInstance()->GetLink(PLUGIN_MADE_MARK, doc), first) << "the first keeps its own";

  // A projector without a material of its own adopts an ownerless shared one.
  BaseMaterial* shared = BaseMaterial::Alloc(Mmaterial);
  // Has the shared name but no owner mark, which is what makes it free for the next projector that
  // needs a slide.
  shared->SetName(String("Diapositive_Matrice_RS"));
  doc->InsertMaterial(shared);
  BaseObject* third = bwtest::AddProjector(doc, nullptr, "Third");
  // The lookup returns the shared material itself instead of making a new one. The projector's own
  // name is checked only after the refresh that follows.
  EXPECT_EQ(EnsureSlideMaterialForProjector(third, doc), shared);
  RefreshSlideMaterialForProjector(third, nullptr);
  EXPECT_EQ(shared->GetName().ToStdString(), "Diapositive_Third");
}

TEST_F(ProjectorMaterialsTest, CleanUpRemovesOnlyThePluginsUnneededMaterials) {
  BaseObject* op = AddCatalogueProjector("Gone");
  ASSERT_TRUE(Pass());
  ASSERT_TRUE(Pass());
  // Fixes a count of one beforehand, so that zero after the clean-up means the material was
  // removed and not that it was never made.
  ASSERT_EQ(OfKind(doc, MATERIAL_KIND_LENS_ON).size(), 1u);
  const std::vector<BaseMaterial*> bodies = OfKind(doc, MATERIAL_KIND_BODY);
  BaseMaterial* body = bodies.empty() ? nullptr : bodies.back();
  ASSERT_NE(body, nullptr);
  // Copied as text because the clean-up frees this material, and its pointer must not be followed
  // afterwards.
  const std::string bodyName = body->GetName().ToStdString();

  // The user's own material of a catalogue name, and one a user tag still uses.
  BaseMaterial* user = BaseMaterial::Alloc(Mmaterial);
  user->SetName(body->GetName());
  user->GetDataInstance()->SetInt32(ID_MATERIAL_KIND, MATERIAL_KIND_BODY);  // even with a kind
  doc->InsertMaterial(user);

  // The projector is taken out of the document before it is freed, and the clean-up runs only
  // then. While it was still in the scene, its materials would count as needed.
  op->Remove();
  BaseObject::Free(op);
  ProjectorCleanupOrphanClassicMaterials(doc);
  EXPECT_EQ(OfKind(doc, MATERIAL_KIND_LENS_ON).size(), 0u) << "the lens-on copy of a deleted projector goes";
  int sameName = 0;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
    if (m->GetName().ToStdString() == bodyName) ++sameName;
  EXPECT_EQ(sameName, 1) << "the tinted body material goes, the user's stays";
  // The count shows that one material is left, and this shows which one. It lacks the plug-in's
  // mark, and neither its equal name nor its equal kind may cost the user a material.
  EXPECT_EQ(Find(bodyName), user);
  EXPECT_NE(Find("Diapositive_Gone"), nullptr) << "slide materials are never removed";
}

// The scene hook cleans up again only when what the clean-up reads changed: every change
// that can make a material an orphan (or keep one) changes the mix.
TEST_F(ProjectorMaterialsTest, WhatTheCleanUpReadsChangesWithEveryChangeThatMatters) {
  BaseObject* op = AddCatalogueProjector("Watched");
  ASSERT_TRUE(Pass());
  ASSERT_TRUE(Pass());
  // A plain null object carries the texture tag, so the tag changes below are not mixed with
  // changes the projector makes to its own tags.
  BaseObject* other = BaseObject::Alloc(Onull);
  doc->InsertObject(other, nullptr, nullptr);
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  doc->InsertMaterial(mat);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // Each change builds on the state the one before it left: the tag must exist before it gets a
  // material, and the material and the object are removed last because earlier cases use them.
  const Case cases[] = {
      {"a projector's data", [&] { op->SetDirty(DIRTYFLAGS::DATA); }},
      {"a texture tag added", [&] { other->MakeTag(Ttexture); }},
      {"the tag given a material", [&] { other->GetFirstTag()->GetDataInstance()->SetLink(TEXTURETAG_MATERIAL, mat); }},
      {"the tag removed", [&] { other->KillTag(Ttexture); }},
      {"a material renamed", [&] { mat->SetName(String("Renamed")); }},
      {"a material marked as the plug-in's",
       [&] { mat->ChangeNBit(NBIT_PLUGIN_MATERIAL, NBITCONTROL::SET); }},
      {"a material removed", [&] { mat->Remove(); }},
      {"an object removed", [&] { other->Remove(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UInt64 before = OrphanMaterialInputs(doc);
    // Reading twice without a change must give the same value. If reading moved it, the inequality
    // below would prove nothing and the scene hook would clean up every time.
    EXPECT_EQ(OrphanMaterialInputs(doc), before);
    c.change();
    EXPECT_NE(OrphanMaterialInputs(doc), before);
  }
  // The last two cases took the material and the object out of the document without freeing them,
  // so nothing else owns them now.
  BaseMaterial::Free(mat);
  BaseObject::Free(other);
}

// ---- procedural casings: dressing, texture file, icons ----

// The plug-in's mark on its materials is kept by the scene file, so a reopened scene's
// clean-up still finds the materials of a deleted projector.
TEST_F(ProjectorMaterialsTest, CleanUpFindsThePluginsMaterialsAfterSaveAndLoad) {
  AddCatalogueProjector("Saved");
  ASSERT_TRUE(Pass());
  ASSERT_TRUE(Pass());
  BaseDocument* loaded = nullptr;
  ASSERT_NO_FATAL_FAILURE(SaveAndReopen("saved.bws", loaded));
  // Counts the kind in the reopened document and also checks the mark on each material found,
  // because a stored kind without the stored mark would leave the clean-up nothing to go by.
  auto kindCount = [&](Int32 kind) {
    const std::vector<BaseMaterial*> found = OfKind(loaded, kind);
    for (BaseMaterial* m : found) EXPECT_TRUE(m->GetNBit(NBIT_PLUGIN_MATERIAL)) << m->GetName().ToStdString();
    return int(found.size());
  };
  ASSERT_EQ(kindCount(MATERIAL_KIND_LENS_ON), 1);
  ASSERT_EQ(kindCount(MATERIAL_KIND_BODY), 1);
  // The original pointer belongs to the saved document, so the reopened projector is looked up by
  // name.
  BaseObject* reopened = loaded->SearchObject(String("Saved"));
  ASSERT_NE(reopened, nullptr);
  reopened->Remove();
  BaseObject::Free(reopened);
  ProjectorCleanupOrphanClassicMaterials(loaded);
  EXPECT_EQ(kindCount(MATERIAL_KIND_LENS_ON), 0) << "the lens-on copy of the deleted projector goes";
  EXPECT_EQ(kindCount(MATERIAL_KIND_BODY), 0) << "and so does its tinted body material";
}

// A scene of projectors saved without slide materials: each makes its own while the scene
// loads, an ownerless shared one is adopted once, and a shared one merged in later is
// still found by the next projector.
TEST_F(ProjectorMaterialsTest, LoadedProjectorsMakeOrAdoptTheirSlideMaterials) {
  // No pass runs before saving, so the file holds three projectors without slides and one shared
  // material without an owner.
  for (const char* name : {"A", "B", "C"}) bwtest::AddProjector(doc, nullptr, name);
  BaseMaterial* shared = BaseMaterial::Alloc(Mmaterial);
  shared->SetName(String(STANDARD_SLIDE_MATERIAL_NAME));
  doc->InsertMaterial(shared);
  BaseDocument* loaded = nullptr;
  ASSERT_NO_FATAL_FAILURE(SaveAndReopen("bare.bws", loaded));
  int adopted = 0, own = 0;
  for (BaseObject* op = loaded->GetFirstObject(); op; op = op->GetNext()) {
    BaseList2D* slide = op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, loaded);
    ASSERT_NE(slide, nullptr) << op->GetName().ToStdString();
    // The link has to run both ways. If two projectors took the same material, its single owner
    // mark could name only one of them, and this check would fail for the other.
    EXPECT_EQ(slide->GetDataInstance()->GetLink(PLUGIN_MADE_MARK, loaded), op);
    // Pointers cannot be compared across a save, and an adopted material may be renamed. The
    // marker stays with the material through both.
    if (slide->GetMarker() == shared->GetMarker()) ++adopted;
    else ++own;
  }
  // Three projectors and one free material give one adoption and two new slides.
  EXPECT_EQ(adopted, 1);
  EXPECT_EQ(own, 2);

  // A file holding only a shared slide material, merged in: it joins at the end.
  BaseDocument* only = BaseDocument::Alloc();
  // This document never joins the host's list, so it is freed by hand after saving and takes the
  // legacy material with it. The result below is therefore compared by name and not by pointer.
  BaseMaterial* legacy = BaseMaterial::Alloc(Mmaterial);
  legacy->SetName(String(REDSHIFT_SLIDE_MATERIAL_NAME));
  only->InsertMaterial(legacy);
  const std::string onlyPath = (folder.path() / "shared.bws").string();
  ASSERT_TRUE(SaveDocument(only, Filename(String(onlyPath)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  BaseDocument::Free(only);
  ASSERT_TRUE(MergeDocument(loaded, Filename(String(onlyPath)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr));
  BaseObject* late = bwtest::AddProjector(loaded, nullptr, "Late");
  BaseMaterial* found = EnsureSlideMaterialForProjector(late, loaded);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetName().ToStdString(), REDSHIFT_SLIDE_MATERIAL_NAME);
}

TEST_F(ProjectorMaterialsTest, AProceduralCasingWearsItsMaterialOrAPlainWhite) {
  ProceduralCasing casing;
  casing.width = 60;
  // The frame is resolved from the sanitized values, and the material name from both. Apart from
  // the width, the casing keeps its defaults.
  SanitizeProceduralCasing(casing);
  const ProceduralCasingFrame frame = ResolveProceduralCasingFrame(casing);
  const std::string name = ProceduralCasingMaterialName(casing, frame).ToStdString();
  ASSERT_NE(name.find(" unbranded"), std::string::npos);
  // A material can be made only with a document and on the main thread; off it, one that already
  // exists may still be used. Cases two and three each lack just one of these conditions.
  const struct {
    const char* how;
    bool withDocument, onMainThread, materialExists;
    bool dressed;  // a texture tag with the casing material; otherwise a white display colour
  } cases[] = {
      {"main thread, in a document: the material is made", true, true, false, true},
      {"without a document", false, true, false, false},
      {"off the main thread, no material yet: nothing may be made", true, false, false, false},
      {"off the main thread, the material exists", true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Takes away the casing a previous case left behind, so whether the material exists depends on
    // this case alone.
    if (BaseMaterial* old = Find(name)) {
      old->Remove();
      BaseMaterial::Free(old);
    }
    if (c.materialExists) {
      ASSERT_NE(EnsureProceduralCasingMaterial(doc, casing, frame), nullptr);
    }
    BaseObject* body = BaseObject::Alloc(Ocube);
    ASSERT_NE(body, nullptr);
    BaseDocument* target = c.withDocument ? doc : nullptr;
    if (c.onMainThread) {
      DressProceduralCasing(body, target, casing, frame);
    } else {
      // The join follows at once, so the references captured here stay valid and the main thread
      // does not touch the document while the worker uses it.
      std::thread worker([&] { DressProceduralCasing(body, target, casing, frame); });
      worker.join();
    }
    auto* tag = static_cast<TextureTag*>(body->GetTag(Ttexture));
    if (c.dressed) {
      ASSERT_NE(tag, nullptr);
      ASSERT_NE(tag->GetMaterial(doc), nullptr);
      EXPECT_EQ(tag->GetMaterial(doc)->GetName().ToStdString(), name);
      EXPECT_EQ(tag->GetDataInstance()->GetInt32(TEXTURETAG_PROJECTION), TEXTURETAG_PROJECTION_UVW);
      EXPECT_TRUE(tag->GetDataInstance()->GetString(TEXTURETAG_RESTRICTION).IsEmpty()) << "the whole body";
      // Display colour mode 2 with a white colour is the fallback look. A dressed body must not
      // have it as well, since it would then carry both looks.
      EXPECT_NE(body->GetDataInstance()->GetInt32(907), 2);
    } else {
      EXPECT_EQ(tag, nullptr);
      EXPECT_EQ(body->GetDataInstance()->GetInt32(907), 2);
      EXPECT_EQ(body->GetDataInstance()->GetVector(908), Vector(1, 1, 1));
    }
    // The body was never put into the document, so it is freed here in every case, along with any
    // tag it was given.
    BaseObject::Free(body);
  }
  DressProceduralCasing(nullptr, doc, casing, frame);  // nothing to dress: no crash
}

TEST_F(ProjectorMaterialsTest, TheCasingTextureFileIsGreyWithoutTheLabel) {
  ProceduralCasing casing;
  SanitizeProceduralCasing(casing);
  const ProceduralCasingFrame frame = ResolveProceduralCasingFrame(casing);
  // Written to the test output folder and not the scratch folder, so the picture can be looked at
  // after the run. An earlier run's file is removed first, or it could pass for this one's.
  const fs::path png = fs::path(BW_TEST_OUTPUT_DIR) / "projector_casing_texture.png";
  fs::create_directories(png.parent_path());
  fs::remove(png);
  ASSERT_TRUE(SaveProceduralCasingTexture(Filename(String(png.string())), casing, frame));
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(Filename(String(png.string()))), IMAGERESULT::OK);
  EXPECT_EQ(std::max(bmp->GetBw(), bmp->GetBh()), 2048) << "the largest side";
  // The painted library texture, pixel for pixel, as equal grey channels.
  kestrune::ProceduralProjectorBody body;
  // The library takes metres while the plug-in works in centimetres, so a width of 80 becomes 0.8.
  body.width = casing.width * 0.01;
  body.height = casing.height * 0.01;
  body.depth = casing.depth * 0.01;
  body.lensOffsetX = frame.lensCenterX * 0.01;
  body.lensOffsetY = frame.lensCenterY * 0.01;
  // Paints the reference with the same largest side of 2048 and with the label off, matching what
  // the saved file should hold.
  const auto image = kestrune::RenderProceduralCasingTexture(body, casing.lensDiameter * 0.01, 2048, false);
  ASSERT_EQ(image.width, bmp->GetBw());
  ASSERT_EQ(image.height, bmp->GetBh());
  // Samples four points: two opposite corners, the centre and one point off both middle lines.
  for (const auto& [x, y] : {std::pair{0, 0}, {image.width / 2, image.height / 2}, {image.width / 3, image.height / 5},
                             {image.width - 1, image.height - 1}}) {
    UInt16 r = 0, g = 0, b = 0;
    bmp->GetPixel(x, y, &r, &g, &b);
    // The library image holds one grey value per pixel, row after row, so the index is y times the
    // width plus x. The same value must come back in all three channels.
    const int want = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
    EXPECT_EQ(r, want) << x << "," << y;
    EXPECT_EQ(g, want);
    EXPECT_EQ(b, want);
  }
  BaseBitmap::Free(bmp);

  // The parent folder does not exist. The save must report failure and leave no file behind.
  const fs::path nowhere = folder.path() / "missing-folder" / "casing.png";
  EXPECT_FALSE(SaveProceduralCasingTexture(Filename(String(nowhere.string())), casing, frame));
  EXPECT_FALSE(fs::exists(nowhere));
}

TEST(IconFiles, LoadOnlyWhatExistsAndDecodes) {
  bwtest::ScratchFolder icons{"icons"};
  const fs::path good = icons.path() / "handle.png";
  {
    BaseBitmap* bmp = BaseBitmap::Alloc();
    ASSERT_EQ(bmp->Init(5, 3, 24), IMAGERESULT::OK);
    // Column 4 and row 2 are the last pixel of a 5 x 3 picture, so swapped sides would put it out
    // of range. Three different channel values also show a wrong channel order.
    bmp->SetPixel(4, 2, 200, 10, 30);
    ASSERT_EQ(bmp->Save(Filename(String(good.string())), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
    BaseBitmap::Free(bmp);
  }
  const fs::path garbage = icons.path() / "broken.png";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // loader opens the file.
  std::ofstream(garbage, std::ios::binary) << "not a picture";
  const struct {
    const char* how;
    fs::path path;
    bool loads;
  } cases[] = {
      {"empty path", fs::path(), false},
      {"missing file", icons.path() / "none.png", false},
      {"a folder", icons.path(), false},
      {"not a picture", garbage, false},
      {"a PNG", good, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    HostPtr<BaseBitmap> bmp = LoadIconPng(c.path);
    EXPECT_EQ(bmp != nullptr, c.loads);
    // A case that should load but did not has already been reported above; the pixel checks would
    // only follow a null pointer.
    if (!bmp) continue;
    EXPECT_EQ(bmp->GetBw(), 5);
    EXPECT_EQ(bmp->GetBh(), 3);
    UInt16 r = 0, g = 0, b = 0;
    bmp->GetPixel(4, 2, &r, &g, &b);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 10);
    EXPECT_EQ(b, 30);
  }
}

// ---- the slide card's labels ----

BaseShader* CardOf(BaseObject* op, BaseDocument* doc) {
  // Returns null both when the projector has no slide material yet and when that material holds no
  // card. The shader belongs to the material, so callers must not free it.
  BaseList2D* linked = op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc);
  if (!linked) return nullptr;
  for (BaseShader* sh = static_cast<BaseMaterial*>(linked)->GetFirstShader(); sh; sh = sh->GetNext())
    if (sh->GetType() == ID_TESTPATTERN_SHADER) return sh;
  return nullptr;
}

TEST_F(ProjectorMaterialsTest, TheCardShowsModelLensSizeAndTheTestCardPreferences) {
  // Set before any card exists, because a card takes these values over when it is refreshed. They
  // reach the card as its image, the image's size and the scale of the name.
  BaseContainer* prefs = GetWorldPluginData(ID_PROJECTOR_PREFS);
  prefs->SetFilename(1180, Filename(String("/logos/house.png")));
  prefs->SetFloat(1182, 0.2);
  prefs->SetFloat(1181, 1.5);
  struct Card {
    const char* label;
    const char* info;
    Int32 width, height, ratioH, ratioV, factor;
  };
  // Pixel shift doubles the size only for a model that has the drive: model 2 goes from 3840 x
  // 2160 to 7680 x 4320 with factor 2, while model 1 stays at 1920 x 1200. The model label is left
  // empty when the projector's name already contains it.
  const struct {
    const char* name;
    Int32 source, model, lens;
    bool pixelShift;
    Card want;
  } cases[] = {
      {"Hall Left", 0, 1, 1, false, {"Aurelon Lumora L12", "AL wide zoom 0.75-0.93:1", 1920, 1200, 16, 10, 1}},
      {"Shift off", 0, 2, 2, false, {"Aurelon Lumora L20U", "AL standard zoom 1.22-1.53:1", 3840, 2160, 16, 9, 1}},
      {"Shift on", 0, 2, 2, true, {"Aurelon Lumora L20U", "AL standard zoom 1.22-1.53:1", 7680, 4320, 16, 9, 2}},
      {"Pixel shift without the drive", 0, 1, 1, true, {"Aurelon Lumora L12", "AL wide zoom 0.75-0.93:1", 1920, 1200, 16, 10, 1}},
      {"Front Aurelon Lumora L12 spare", 0, 1, 1, false, {"", "AL wide zoom 0.75-0.93:1", 1920, 1200, 16, 10, 1}},
      {"Custom", 1, 0, 0, false, {"", "", 1400, 1050, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BaseObject* op = bwtest::AddProjector(doc, nullptr, c.name);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, c.source);
    bc->SetInt32(PROJ_MODEL_ID, c.model);
    bc->SetInt32(PROJ_LENS_ID, c.lens);
    bc->SetBool(PROJ_PIXEL_SHIFT, c.pixelShift);
    // Written in every case, but only the custom projector may use it. A catalogue model that
    // showed 1400 x 1050 would be ignoring its native size.
    bc->SetInt32(PROJ_RES_X, 1400);
    bc->SetInt32(PROJ_RES_Y, 1050);
    bc->SetVector(PROJ_COLOUR, Vector(0.5, 0.25, 1));
    RefreshSlideMaterialForProjector(op, nullptr);
    BaseShader* card = CardOf(op, doc);
    ASSERT_NE(card, nullptr);
    const BaseContainer& sc = *card->GetDataInstance();
    EXPECT_EQ(sc.GetString(TP_NAME_TEXT).ToStdString(), c.name);
    EXPECT_EQ(sc.GetString(TP_LABEL_TEXT).ToStdString(), c.want.label);
    EXPECT_EQ(sc.GetString(TP_INFO_TEXT).ToStdString(), c.want.info);
    EXPECT_EQ(sc.GetInt32(TP_WIDTH), c.want.width);
    EXPECT_EQ(sc.GetInt32(TP_HEIGHT), c.want.height);
    EXPECT_EQ(sc.GetInt32(TP_ASPECT_WIDTH), c.want.ratioH);
    EXPECT_EQ(sc.GetInt32(TP_ASPECT_HEIGHT), c.want.ratioV);
    EXPECT_EQ(sc.GetInt32(TP_ELEMENT_SCALE), c.want.factor);
    EXPECT_EQ(sc.GetVector(TP_BACKGROUND_COLOR), Vector(0.5, 0.25, 1));
    EXPECT_EQ(sc.GetFilename(TP_IMAGE_1 + TP_RUN_CONTENT).GetString().ToStdString(), "/logos/house.png");
    EXPECT_DOUBLE_EQ(sc.GetFloat(TP_IMAGE_1 + TP_RUN_SIZE), 0.2);
    EXPECT_DOUBLE_EQ(sc.GetFloat(TP_NAME_SCALE), 1.5);
    EXPECT_EQ(sc.GetInt32(1190), 2) << "the layout is current";

    // Nothing stale: a second refresh writes nothing.
    const UInt32 before = card->GetDirty(DIRTYFLAGS::DATA);
    // The dirty count would go up if the refresh wrote to the card, even with equal values, and
    // each such change would make the scene work again for nothing.
    RefreshSlideMaterialForProjector(op, nullptr);
    EXPECT_EQ(card->GetDirty(DIRTYFLAGS::DATA), before);
  }
}

TEST_F(ProjectorMaterialsTest, TheCardFollowsTheNameAndTheResolution) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Stage");
  BaseContainer* bc = op->GetDataInstance();
  bc->SetInt32(PROJ_SOURCE_MODE, 0);
  bc->SetInt32(PROJ_MODEL_ID, 2);
  bc->SetInt32(PROJ_LENS_ID, 2);
  doc->SetActiveObject(op, SELECTION_NEW);
  RefreshSlideMaterialForProjector(op, nullptr);
  BaseShader* card = CardOf(op, doc);
  ASSERT_NE(card, nullptr);
  // A reference to the card's live data, read after every step below. It works because edits
  // update this same shader instead of replacing it.
  const BaseContainer& sc = *card->GetDataInstance();
  EXPECT_EQ(sc.GetString(TP_LABEL_TEXT).ToStdString(), "Aurelon Lumora L20U");

  // A rename the card has not seen: the name sync refreshes it, and the label goes once
  // the name shows the model.
  op->SetName(String("Aurelon Lumora L20U left"));
  // The name contains "Aurelon Lumora L20U", so the separate model label would only say it twice
  // and is emptied.
  ProjectorSyncSlideName(op);
  EXPECT_EQ(sc.GetString(TP_NAME_TEXT).ToStdString(), "Aurelon Lumora L20U left");
  EXPECT_EQ(sc.GetString(TP_LABEL_TEXT).ToStdString(), "");
  const UInt32 synced = card->GetDirty(DIRTYFLAGS::DATA);
  ProjectorSyncSlideName(op);
  EXPECT_EQ(card->GetDirty(DIRTYFLAGS::DATA), synced) << "an up-to-date card is left alone";
  // The projector really is renamed here, so an out-of-date card is waiting. The sync must still
  // leave the shader alone because it is called from another thread.
  std::thread([&] {
    op->SetName(String("Renamed elsewhere"));
    ProjectorSyncSlideName(op);
  }).join();
  EXPECT_EQ(sc.GetString(TP_NAME_TEXT).ToStdString(), "Aurelon Lumora L20U left") << "off the main thread: nothing";

  // Edits in the manager that change what the card shows.
  hosttest::AttributeManager am(doc);
  am.ShowActiveObjects();
  // Model 2 has the drive, so its 3840 pixels become 7680 and the elements are drawn at twice the
  // size.
  ASSERT_TRUE(am.Edit(PROJ_PIXEL_SHIFT, GeData(true)));
  EXPECT_EQ(sc.GetInt32(TP_WIDTH), 7680);
  EXPECT_EQ(sc.GetInt32(TP_ELEMENT_SCALE), 2);
  ASSERT_TRUE(am.Edit(PROJ_LENS_ID, GeData(Int32(4))));
  EXPECT_EQ(sc.GetString(TP_INFO_TEXT).ToStdString(), "AL tele zoom 2.90-5.50:1");
  ASSERT_TRUE(am.Edit(PROJ_SOURCE_MODE, GeData(Int32(1))));
  EXPECT_EQ(sc.GetString(TP_INFO_TEXT).ToStdString(), "") << "a custom projector has no lens text";
  // The source is custom by now, so these two fields decide the card's size; with a catalogue
  // model they would have no effect on it.
  ASSERT_TRUE(am.Edit(PROJ_RES_X, GeData(Int32(2560))));
  ASSERT_TRUE(am.Edit(PROJ_RES_Y, GeData(Int32(1600))));
  EXPECT_EQ(sc.GetInt32(TP_WIDTH), 2560);
  EXPECT_EQ(sc.GetInt32(TP_HEIGHT), 1600);
  ASSERT_TRUE(am.Edit(PROJ_COLOUR, GeData(Vector(1, 0, 0))));
  EXPECT_EQ(sc.GetVector(TP_BACKGROUND_COLOR), Vector(1, 0, 0));

  // The slide image and the intensity reach the material's picture slot.
  auto* mat = static_cast<BaseMaterial*>(bc->GetLink(PROJ_SLIDE_MATERIAL, doc));
  ASSERT_NE(mat, nullptr);
  ASSERT_TRUE(am.Edit(PROJ_SLIDE_FILE, GeData(Filename(String("/slides/a.png")))));
  BaseList2D* shown = mat->GetDataInstance()->GetLink(MAT_TRANSPARENCY_SHADER, doc);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetType(), Xbitmap);
  // Changing the preference does not move the picture by itself. The intensity edit that follows
  // brings the material up to date, so the preference has to be set first.
  GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, 1.0);
  ASSERT_TRUE(am.Edit(PROJ_SLIDE_INTENSITY, GeData(0.4)));
  EXPECT_NE(mat->GetDataInstance()->GetLink(MAT_LUMINANCE_SHADER, doc), nullptr);
  EXPECT_DOUBLE_EQ(mat->GetDataInstance()->GetFloat(2301), 0.4);
  GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, 0.0);

  // The configuration panel's notice of a changed model refreshes the card too.
  BaseContainer previous;
  // The message carries the old model id, while the projector already holds the new values when it
  // is sent. That lets the receiver see what changed.
  previous.SetInt32(PROJ_MODEL_ID, bc->GetInt32(PROJ_MODEL_ID));
  bc->SetInt32(PROJ_SOURCE_MODE, 0);
  bc->SetInt32(PROJ_MODEL_ID, 1);
  bc->SetInt32(PROJ_LENS_ID, 1);
  EXPECT_TRUE(op->Message(MSG_PROJECTOR_CHANGED, &previous));
  EXPECT_EQ(sc.GetInt32(TP_HEIGHT), 1200) << "the new model's native size";
  EXPECT_EQ(sc.GetString(TP_INFO_TEXT).ToStdString(), "AL wide zoom 0.75-0.93:1");
  EXPECT_EQ(sc.GetString(TP_NAME_TEXT), op->GetName()) << "renamed after the new model";
}

TEST_F(ProjectorMaterialsTest, OldCardLayoutsAreMigratedOnce) {
  // An old size s becomes the height s * 0.63 * width / height. For 0.2 on 1920 x 1200 that is 0.2
  // * 0.63 * 1.6 = 0.2016, and for 0.1 it is 0.1008. The old default of 0.12 would give about
  // 0.121 but keeps 0.33 instead.
  const struct {
    const char* how;
    bool oldSize;
    Float size;
    bool oldPosition;
    bool oldInfo;
    Float wantX, wantHeight, wantInfoX;
  } cases[] = {
      {"old size and position: today's position, height from the size", true, 0.2, true, false, 0.5,
       std::min(1.0, 0.2 * 0.63 * 1920.0 / 1200.0), 0.5},
      {"the old default size keeps today's height", true, 0.12, true, false, 0.5, 0.33, 0.5},
      {"a moved name keeps its place, the height follows the size", true, 0.1, false, false, 0.3,
       0.1 * 0.63 * 1920.0 / 1200.0, 0.5},
      {"no old size: position and height stay", false, 0.0, true, true, 0.08, 0.33, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    BaseObject* op = bwtest::AddProjector(doc, nullptr, "Legacy");
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_MODEL_ID, 1);
    bc->SetInt32(PROJ_LENS_ID, 1);
    RefreshSlideMaterialForProjector(op, nullptr);
    BaseShader* card = CardOf(op, doc);
    ASSERT_NE(card, nullptr);
    BaseContainer& sc = *card->GetDataInstance();
    // The refresh above made a current card. Setting the layout number back to 1 and writing the
    // old fields turns it into one saved with the earlier layout.
    sc.SetInt32(1190, 1);
    // 0.08 and 0.04 are the old default position, which migration moves to 0.5 when an old size is
    // present. A name at 0.3 was placed by hand and must stay there.
    sc.SetFloat(TP_NAME_X, c.oldPosition ? 0.08 : 0.3);
    sc.SetFloat(TP_NAME_Y, c.oldPosition ? 0.04 : 0.3);
    sc.SetFloat(TP_NAME_HEIGHT, 0.33);
    // Leaving the entry out is not the same as storing 0: without it, even the old default
    // position is kept.
    if (c.oldSize) sc.SetFloat(1130, c.size);
    if (c.oldInfo) {
      sc.SetFloat(TP_INFO_X, 0.96);
      sc.SetFloat(TP_INFO_Y, 0.06);
      sc.SetFloat(TP_INFO_SIZE, 0.05);
    }
    RefreshSlideMaterialForProjector(op, nullptr);
    EXPECT_EQ(sc.GetInt32(1190), 2);
    EXPECT_NEAR(sc.GetFloat(TP_NAME_X), c.wantX, 1e-9);
    EXPECT_NEAR(sc.GetFloat(TP_NAME_HEIGHT), c.wantHeight, 1e-9);
    EXPECT_NEAR(sc.GetFloat(TP_INFO_X), c.wantInfoX, 1e-9);
    if (c.oldInfo) {
      EXPECT_NEAR(sc.GetFloat(TP_INFO_Y), TestPatternShaderDefaults().GetFloat(TP_INFO_Y), 1e-9);
      EXPECT_NEAR(sc.GetFloat(TP_INFO_SIZE), TestPatternShaderDefaults().GetFloat(TP_INFO_SIZE), 1e-9);
    }
    const UInt32 migrated = card->GetDirty(DIRTYFLAGS::DATA);
    // With the layout number now at 2, the old size must not be applied again. Both the dirty
    // count and the height have to stay as the first migration left them.
    RefreshSlideMaterialForProjector(op, nullptr);
    EXPECT_EQ(card->GetDirty(DIRTYFLAGS::DATA), migrated) << "once only";
    EXPECT_NEAR(sc.GetFloat(TP_NAME_HEIGHT), c.wantHeight, 1e-9);
    // The name sync also brings an old layout up to date.
    sc.SetInt32(1190, 1);
    // The name itself has not changed, so the old layout number alone has to be reason enough for
    // the sync to do its work.
    ProjectorSyncSlideName(op);
    EXPECT_EQ(sc.GetInt32(1190), 2);
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(ProjectorMaterialsTest, TheAppearanceSyncTouchesOnlyWhatDiffers) {
  BaseObject* op = bwtest::AddProjector(doc, nullptr, "Look");
  BaseContainer* bc = op->GetDataInstance();
  RefreshSlideMaterialForProjector(op, nullptr);
  auto* mat = static_cast<BaseMaterial*>(bc->GetLink(PROJ_SLIDE_MATERIAL, doc));
  ASSERT_NE(mat, nullptr);
  const BaseContainer& mc = *mat->GetDataInstance();
  // Reads the slot again on each call, because the link changes from step to step and a pointer
  // kept from before would show an earlier shader.
  auto shown = [&]() -> BaseList2D* { return mc.GetLink(MAT_TRANSPARENCY_SHADER, doc); };
  ASSERT_NE(shown(), nullptr);
  EXPECT_EQ(shown()->GetType(), ID_TESTPATTERN_SHADER);

  const UInt32 settled = mat->GetDirty(DIRTYFLAGS::DATA);
  ProjectorSyncSlideAppearance(op);
  EXPECT_EQ(mat->GetDirty(DIRTYFLAGS::DATA), settled) << "the slot already shows the card";

  // The steps run in order on one projector: the third turns on again what the first turned off,
  // and the fourth clears the image the third set.
  const struct {
    const char* how;
    std::function<void()> change;
    Int32 wantType;
  } steps[] = {
      {"slide off: the flat colour", [&] { bc->SetBool(9102, false); }, Xcolor},
      {"another flat colour", [&] { bc->SetVector(9103, Vector(0, 1, 0)); }, Xcolor},
      {"slide on with an image", [&] {
         bc->SetBool(9102, true);
         bc->SetFilename(PROJ_SLIDE_FILE, Filename(String("/slides/one.png")));
       }, Xbitmap},
      {"no image: the card again", [&] { bc->SetFilename(PROJ_SLIDE_FILE, Filename()); }, ID_TESTPATTERN_SHADER},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.how);
    step.change();
    ProjectorSyncSlideAppearance(op);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->GetType(), step.wantType);
  }
  // Shaders that leave the slot stay in the material for later use. Two steps with a flat colour
  // therefore leave one colour shader, and the image shader is still there after the image was
  // cleared.
  int colours = 0, images = 0;
  for (BaseShader* sh = mat->GetFirstShader(); sh; sh = sh->GetNext()) {
    colours += sh->GetType() == Xcolor ? 1 : 0;
    images += sh->GetType() == Xbitmap ? 1 : 0;
  }
  EXPECT_EQ(colours, 1) << "the colour shader stays in the material, made once";
  EXPECT_EQ(images, 1);

  // Camera mapping moves the picture into the luminance slot, with the clamped intensity.
  GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, 1.0);
  // An intensity of 3.0 is out of range and reaches the material as 1.0.
  bc->SetFloat(PROJ_SLIDE_INTENSITY, 3.0);
  ProjectorSyncSlideAppearance(op);
  EXPECT_EQ(mc.GetLink(MAT_TRANSPARENCY_SHADER, doc), nullptr);
  ASSERT_NE(mc.GetLink(MAT_LUMINANCE_SHADER, doc), nullptr);
  EXPECT_DOUBLE_EQ(mc.GetFloat(2301), 1.0);
}

TEST(SlideReadOuts, IntensityImageAndBackgroundHaveTheirDefaults) {
  BaseContainer bc;
  EXPECT_DOUBLE_EQ(ProjectorViewportIntensity(nullptr), 1.0);
  EXPECT_DOUBLE_EQ(ProjectorViewportIntensity(&bc), 1.0);
  // Stored values are held to the range 0 to 1: -0.5 reads as 0, 0.25 is unchanged and 7 reads as
  // 1. An absent entry reads as 1, not 0.
  for (const auto& [stored, want] : {std::pair{-0.5, 0.0}, {0.25, 0.25}, {7.0, 1.0}}) {
    bc.SetFloat(PROJ_SLIDE_INTENSITY, stored);
    EXPECT_DOUBLE_EQ(ProjectorViewportIntensity(&bc), want) << stored;
  }
  EXPECT_TRUE(ProjectorSlideImage(nullptr).IsEmpty());
  EXPECT_EQ(SlidePatternBackgroundColor(nullptr), Vector(1, 1, 1));
}

TEST_F(ProjectorMaterialsTest, TestCardPreferencesReachEveryCardOnTheMainThreadOnly) {
  BaseObject* first = bwtest::AddProjector(doc, nullptr, "One");
  // A child of the first projector, so a walk over the top level alone would miss it.
  BaseObject* nested = bwtest::AddProjector(doc, first, "Two");
  for (BaseObject* op : {first, nested}) RefreshSlideMaterialForProjector(op, nullptr);
  BaseContainer* prefs = GetWorldPluginData(ID_PROJECTOR_PREFS);
  prefs->SetFloat(1181, 2.0);
  // The preference has already changed, so there is work to do, and only the thread stops it. The
  // same call on the main thread further down then updates both cards.
  std::thread([&] { ProjectorMirePrefsChanged(doc); }).join();
  for (BaseObject* op : {first, nested})
    EXPECT_DOUBLE_EQ(CardOf(op, doc)->GetDataInstance()->GetFloat(TP_NAME_SCALE), 1.0) << "not from another thread";
  ProjectorMirePrefsChanged(doc);
  for (BaseObject* op : {first, nested})
    EXPECT_DOUBLE_EQ(CardOf(op, doc)->GetDataInstance()->GetFloat(TP_NAME_SCALE), 2.0) << op->GetName().ToStdString();

  // The lens light loss changes what the projectors' pages and builds show.
  const UInt32 description = nested->GetDirty(DIRTYFLAGS::DESCRIPTION);
  const UInt32 data = nested->GetDirty(DIRTYFLAGS::DATA);
  // Checked on the nested projector: its description must go dirty so that its page is shown anew,
  // and its data so that it is built again.
  ProjectorLensLightLossPrefChanged(doc);
  EXPECT_GT(nested->GetDirty(DIRTYFLAGS::DESCRIPTION), description);
  EXPECT_GT(nested->GetDirty(DIRTYFLAGS::DATA), data);
}

TEST_F(ProjectorMaterialsTest, CleanUpKeepsTheCasingEachBuilderNeedsAndNoOther) {
  // The builder type must be registered before an object of that type can be allocated below.
  ASSERT_TRUE(RegisterProjectorBuilder());
  const struct {
    const char* how;
    bool database;
  } cases[] = {{"with the catalogue", true}, {"without a catalogue", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (!c.database) {
      // The path is replaced before the reset, so the next use of the database finds only a file
      // that does not exist. This stays in force until TearDown, which is why the case with the
      // catalogue comes first.
      detail::SetDevelopmentCandidates({folder.path() / "none.db"});
      detail::ResetSharedDatabase();
    }
    BaseObject* builder = BaseObject::Alloc(ID_PROJECTOR_BUILDER);
    ASSERT_NE(builder, nullptr);
    doc->InsertObject(builder, nullptr, nullptr);
    // What the builder wore before its width changed, and what it wears now.
    ProceduralCasing before = ReadProjectorBuilderCasing(*builder->GetDataInstance());
    // Made by hand for the old width, so the scene holds two marked casings that differ only in
    // size, and the clean-up has to choose between them.
    ASSERT_NE(EnsureProceduralCasingMaterial(doc, before, ResolveProceduralCasingFrame(before)), nullptr);
    builder->GetDataInstance()->SetFloat(BUILDER_BODY_WIDTH, 120.0);
    const ProceduralCasing now = ReadProjectorBuilderCasing(*builder->GetDataInstance());
    ASSERT_NE(EnsureProceduralCasingMaterial(doc, now, ResolveProceduralCasingFrame(now)), nullptr);
    maxon::String needed;
    ASSERT_TRUE(ProjectorBuilderCasingMaterialName(builder, needed));
    EXPECT_EQ(needed.ToStdString(), "Custom Casing 120.0x40.0x110.0 lens 16.0 at 0.0,0.0 unbranded");
    // No pass has run and the test gives no texture tag these materials, so the name the builder
    // asks for is what keeps the 120 wide casing.
    ProjectorCleanupOrphanClassicMaterials(doc);
    EXPECT_EQ(Find(ProceduralCasingMaterialName(before, ResolveProceduralCasingFrame(before)).ToStdString()), nullptr)
        << "no builder needs the old casing";
    EXPECT_NE(Find(needed.ToStdString()), nullptr);
    builder->Remove();
    BaseObject::Free(builder);
    ProjectorCleanupOrphanClassicMaterials(doc);
    EXPECT_EQ(Find(needed.ToStdString()), nullptr) << "gone with its builder";
  }
  maxon::String none;
  // Neither a null object nor a projector asks for a builder casing, so both answer false instead
  // of giving a name the clean-up would then keep.
  EXPECT_FALSE(ProjectorBuilderCasingMaterialName(nullptr, none));
  BaseObject* projector = bwtest::AddProjector(doc, nullptr, "Not a builder");
  EXPECT_FALSE(ProjectorBuilderCasingMaterialName(projector, none));
}

} // namespace
