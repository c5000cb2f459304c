// The Projector Builder: its defaults and page, what it builds, the file stems of its
// presets, and what a save writes and says.
#include "plugin_fixture.h"

#include "host_testing_am.h"
#include "host_testing_dialogs.h"
#include "hierarchy/projector_builder.h"

#include "ProceduralModel3D.h"

#include <fstream>
#include <sstream>

namespace {

using namespace cinema;
using bwtest::DocPtr;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a preset that was not written is left
// to the caller's parse check to report.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a new document holding one active Projector Builder and an empty scratch folder
// to save into. The document owns op from its insertion on, so op must not be freed by a test.
class BuilderTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    hosttest::ClearResourceFolders();
    hosttest::AddResourceFolder(BW_SOURCE_DIR);
    bwtest::RegisterDocumentPlugins();
    ASSERT_TRUE(RegisterLensGenerator());
    ASSERT_TRUE(RegisterProjectorBuilder());
    hosttest::ClearMessageDialogs();
    hosttest::ClearStatusTexts();
    doc.reset(BaseDocument::Alloc());
    op = BaseObject::Alloc(ID_PROJECTOR_BUILDER);
    ASSERT_TRUE(op);
    doc->InsertObject(op, nullptr, nullptr);
    // The attribute manager in the tests below shows the active objects, so the builder has to be
    // the selected one before ShowActiveObjects is called.
    doc->SetActiveObject(op, SELECTION_NEW);
  }
  void TearDown() override { hosttest::ClearResourceFolders(); }
  BaseContainer& Bc() { return *op->GetDataInstance(); }
  // Presses one of the two save buttons by sending the object the command message its page would
  // send. Message answers true for a refused save as well, so the outcome has to be read from the
  // files, the result text and the dialogs.
  void Save(bool lens) {
    DescriptionCommand command;
    command._descId = DescID(lens ? BUILDER_SAVE_LENS : BUILDER_SAVE_PROJECTOR);
    EXPECT_TRUE(op->Message(MSG_DESCRIPTION_COMMAND, &command));
  }

  // Declared before the document and so destroyed after it: the folder is still there while the
  // builder that points to it goes.
  bwtest::ScratchFolder folder{"builder"};
  DocPtr doc;
  BaseObject* op = nullptr;
};

// Each character a file system refuses becomes one underscore, so "<a|b>" gives "_a_b_". Spaces at
// the front, and dots and spaces at the end, are dropped instead, which can leave nothing: " . . "
// gives an empty stem, and the save then refuses the name.
TEST(PresetFileStem, KeepsWhatFileSystemsTake) {
  const std::pair<const char*, const char*> cases[] = {
      {"My: Projector?", "My_ Projector_"},
      {"  lead <a|b> \"c\" *", "lead _a_b_ _c_ _"},
      {"dir/name\\x", "dir_name_x"},
      {"tail . . ", "tail"},
      {" . . ", ""},
      {"", ""},
      {"tab\there", "tab_here"},
      {"B\xC3\xBChne", "B\xC3\xBChne"},  // multi-byte characters pass unchanged
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(PresetFileStem(name), stem) << name;
}

TEST_F(BuilderTest, BuildsItsCasingWithTheBeamLeavingAtTheOrigin) {
  EXPECT_EQ(Bc().GetString(BUILDER_PROJECTOR_NAME).GetUtf8(), "Custom Projector");
  EXPECT_EQ(Bc().GetString(BUILDER_LENS_NAME).GetUtf8(), "Custom Lens");
  EXPECT_DOUBLE_EQ(Bc().GetFloat(BUILDER_LENS_DIAMETER), 16.0);
  // The build runs in the passes, so the cache can be read only after this call.
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  BaseObject* root = op->GetCache();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName().GetUtf8(), "Custom Projector");
  EXPECT_EQ(root->GetDataInstance()->GetInt32(1000), 14);
  ASSERT_NE(root->GetDown(), nullptr);
  EXPECT_EQ(root->GetDown()->GetName().GetUtf8(), "Body");
  // The body wears the painted casing of its sizes, unbranded.
  const auto* skin = static_cast<const TextureTag*>(root->GetDown()->GetTag(Ttexture));
  ASSERT_NE(skin, nullptr);
  ASSERT_NE(skin->GetMaterial(doc.get()), nullptr);
  // The name spells out width, height and depth, the lens diameter and the lens centre, so casings
  // of other sizes get materials of their own.
  EXPECT_EQ(skin->GetMaterial(doc.get())->GetName().GetUtf8(),
            "Custom Casing 80.0x40.0x110.0 lens 16.0 at 0.0,0.0 unbranded");
  ASSERT_NE(root->GetDown()->GetNext(), nullptr);
  EXPECT_EQ(root->GetDown()->GetNext()->GetName().GetUtf8(), "Custom Lens");
  // Unchanged, the cache is kept.
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_EQ(op->GetCache(), root);
}

// Type 0 hides both further lengths and the rotation, type 1 shows the second length and the
// rotation, and type 2 shows all three.
TEST_F(BuilderTest, ItsPageHidesTheLensLengthsTheLensTypeHasNot) {
  hosttest::AttributeManager am(doc.get());
  am.ShowActiveObjects();
  struct Case {
    Int32 type;
    bool l2, l3, rotation;
  };
  for (const Case& c : {Case{0, true, true, true}, Case{1, false, true, false}, Case{2, false, false, false}}) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(am.Edit(BUILDER_LENS_TYPE, GeData(c.type)));
    EXPECT_EQ(am.Find(BUILDER_LENS_L2)->hidden, c.l2);
    EXPECT_EQ(am.Find(BUILDER_LENS_L3)->hidden, c.l3);
    EXPECT_EQ(am.Find(BUILDER_LENS_ROTATION)->hidden, c.rotation);
  }
}

TEST_F(BuilderTest, AProjectorPresetWritesItsJsonAndTextureBesideIt) {
  Bc().SetFilename(BUILDER_SAVE_FOLDER, Filename(String(folder.path().string())));
  // The name has characters no file may carry: the file stem gets underscores for them, while the
  // JSON must keep the name as typed.
  Bc().SetString(BUILDER_PROJECTOR_NAME, String("My: Projector?"));
  Bc().SetFloat(BUILDER_LENS_OFFSET_X, 100.0);  // far outside the 80 cm body
  Save(false);
  const fs::path json = folder.path() / "My_ Projector_.json";
  const fs::path png = folder.path() / "My_ Projector_.png";
  ASSERT_TRUE(fs::exists(json));
  ASSERT_TRUE(fs::exists(png));
  kestrune::ProceduralModel3D model;
  ASSERT_TRUE(kestrune::ParseProceduralModel3D(ReadFile(json), model));
  EXPECT_EQ(model.kind, kestrune::ProceduralModelKind::Projector);
  EXPECT_EQ(model.name, "My: Projector?");
  // The builder holds centimetres and the preset metres: 80 becomes 0.8. The offset of 100 is
  // first held inside the body at (80 - 16) / 2 = 32, half the width left beside the lens, and
  // then written as 0.32.
  EXPECT_NEAR(model.width, 0.8, 1e-12);
  EXPECT_NEAR(model.offsetX, 0.32, 1e-9);  // the clamped lens centre, not the raw offset
  // The JSON is given with its full path and the texture by its file name alone, since both lie in
  // the same folder.
  const std::string result = "Saved " + json.string() + " and My_ Projector_.png";
  EXPECT_EQ(Bc().GetString(BUILDER_PROJECTOR_RESULT).GetUtf8(), result);
  EXPECT_EQ(hosttest::CurrentStatusText(), result);
  EXPECT_TRUE(hosttest::MessageDialogs().empty());

  // The texture: white paper with dark drawing lines.
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(Filename(String(png.string()))), IMAGERESULT::OK);
  EXPECT_GT(bmp->GetBw(), 16);
  UInt16 r = 0, g = 0, b = 0;
  int dark = 0;
  // Every third pixel of the middle row is enough to meet a drawing line. Equal channels show that
  // the drawing is grey, and a value under 128 counts as dark.
  for (Int32 x = 0; x < bmp->GetBw(); x += 3) {
    bmp->GetPixel(x, bmp->GetBh() / 2, &r, &g, &b);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    dark += r < 128 ? 1 : 0;
  }
  EXPECT_GT(dark, 0);
  BaseBitmap::Free(bmp);
  for (const auto& entry : fs::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(BuilderTest, ALensPresetWritesOnlyItsJson) {
  Bc().SetFilename(BUILDER_SAVE_FOLDER, Filename(String(folder.path().string())));
  Bc().SetInt32(BUILDER_LENS_TYPE, 1);
  // The object holds the rotation in radians and the preset in degrees, so half of pi must be read
  // back as 90.
  Bc().SetFloat(BUILDER_LENS_ROTATION, 3.14159265358979323846 / 2);
  Save(true);
  const fs::path json = folder.path() / "Custom Lens.json";
  kestrune::ProceduralModel3D model;
  ASSERT_TRUE(kestrune::ParseProceduralModel3D(ReadFile(json), model));
  EXPECT_EQ(model.kind, kestrune::ProceduralModelKind::Lens);
  EXPECT_EQ(model.type, kestrune::ProceduralLensType(1));
  EXPECT_NEAR(model.rotationDeg, 90.0, 1e-9);
  EXPECT_NEAR(model.diameter, 0.16, 1e-12);
  EXPECT_FALSE(fs::exists(folder.path() / "Custom Lens.png"));
  EXPECT_EQ(Bc().GetString(BUILDER_LENS_RESULT).GetUtf8(), "Saved " + json.string());
}

// Each refusal must show exactly one dialog with the reason and the remedy, and must write neither
// a file nor a result text.
TEST_F(BuilderTest, SavesThatCannotHappenSayWhyAndLeaveTheObjectAlone) {
  struct Case {
    const char* name;
    std::string folderPath;
    const char* projectorName;
    // Which of the two save buttons is pressed; the message names that preset.
    bool lens;
    std::string message;
  };
  const std::string missing = (folder.path() / "absent").string();
  const Case cases[] = {
      {"no folder", "", "P", false,
       "The projector preset was not saved: no save folder is set.\n\nChoose a folder in \"Save Folder\" at the top "
       "of the Projector Builder, then press Save again."},
      {"folder missing", missing, "P", true,
       "The lens preset was not saved: the save folder does not exist.\n\n" + missing +
           "\n\nCreate it, or choose another folder in \"Save Folder\"."},
      {"name of dots and spaces", folder.path().string(), " . . ", false,
       "The projector preset was not saved: \"Projector Name\" is empty.\n\nThe file is named after it. Fill it in, "
       "then press Save again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hosttest::ClearMessageDialogs();
    Bc().SetFilename(BUILDER_SAVE_FOLDER, Filename(String(c.folderPath)));
    Bc().SetString(BUILDER_PROJECTOR_NAME, String(c.projectorName));
    // A copy, not a reference: it is compared after the save, so a result text or a corrected name
    // written by a refused save would be noticed.
    const BaseContainer before = Bc();
    Save(c.lens);
    const auto shown = hosttest::MessageDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.message);
    EXPECT_TRUE(Bc() == before);
  }
  // Checked after all the cases, this also shows that the missing folder was not created, as
  // "absent" would be an entry here.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The material must be there right after an edit, with no pass run by the test in between.
TEST_F(BuilderTest, EditsAndInsertionMakeTheCasingMaterial) {
  auto find = [&](const std::string& name) {
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
      if (m->GetName().GetUtf8() == name) return m;
    return static_cast<BaseMaterial*>(nullptr);
  };
  hosttest::AttributeManager am(doc.get());
  am.ShowActiveObjects();
  const struct {
    const char* how;
    Int32 id;
    Float value;
    const char* material;
  } edits[] = {
      {"width typed", BUILDER_BODY_WIDTH, 120.0, "Custom Casing 120.0x40.0x110.0 lens 16.0 at 0.0,0.0 unbranded"},
      {"lens offset beyond the body: the clamped centre names it", BUILDER_LENS_OFFSET_X, 500.0,
       "Custom Casing 120.0x40.0x110.0 lens 16.0 at 52.0,0.0 unbranded"},
  };
  // The edits build on each other: the second finds the body already 120 wide, so its offset of
  // 500 is held at (120 - 16) / 2 = 52.
  for (const auto& e : edits) {
    SCOPED_TRACE(e.how);
    ASSERT_TRUE(am.Edit(e.id, GeData(e.value)));
    BaseMaterial* made = find(e.material);
    ASSERT_NE(made, nullptr);
    // The clean-up of unused materials learns the same name from the builder.
    maxon::String name;
    ASSERT_TRUE(ProjectorBuilderCasingMaterialName(op, name));
    EXPECT_EQ(name.GetUtf8(), e.material);
  }
  // Filled beforehand to show that the name is left alone when the answer is false, for another
  // kind of object as for null.
  maxon::String untouched("kept");
  std::unique_ptr<BaseObject, void (*)(BaseObject*)> plain(BaseObject::Alloc(Onull),
                                                           [](BaseObject* o) { BaseObject::Free(o); });
  EXPECT_FALSE(ProjectorBuilderCasingMaterialName(plain.get(), untouched));
  EXPECT_FALSE(ProjectorBuilderCasingMaterialName(nullptr, untouched));
  EXPECT_EQ(untouched.GetUtf8(), "kept");

  // A document the builder comes into gets its material too.
  DocPtr other(BaseDocument::Alloc());
  // The message is sent by hand while the builder still stands in its first document, so the
  // material must go into the document the message carries. Its name comes from the last edit.
  op->Message(MSG_DOCUMENT_INSERTED, other.get());
  bool found = false;
  for (BaseMaterial* m = other->GetFirstMaterial(); m; m = m->GetNext())
    found = found || m->GetName().GetUtf8() == edits[1].material;
  EXPECT_TRUE(found);
}

} // namespace
