// Custom projector presets: the container-to-preset mapping, the file chosen (override or
// dialog), a round trip through a file with one undo step, and the refusals of bad files.
#include "plugin_fixture.h"

#include "host_testing_dialogs.h"
#include "settings/projector_params.h"

#include "CustomProjectorPreset.h"

#include <cstdlib>
#include <functional>
#include <tuple>
#include <fstream>
#include <sstream>

namespace {

using namespace cinema;
using bwtest::DocPtr;
namespace fs = std::filesystem;

// The custom fields a preset carries.
constexpr Int32 kPresetIds[] = {5102, 5103, 5104, 5204, 5205, 5201, 5202, 5203, 5211, 5212, 5213, 5001, 5002,
                                5003, 5206, 5207, 5208, 5209, 5004, 5005, 7030, 5301, 5302, 5303, 5304, 5305};

// Gives a test a document of its own with one projector, and works the preset buttons by message.
// Files are chosen through BW_PRESET_FILE or queued dialog answers; outcomes are read from the
// recorded dialogs and status texts.
class PresetTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    bwtest::RegisterDocumentPlugins();
    // These records belong to the process. They are emptied so that a count of one means one shown
    // by this test.
    hosttest::ClearMessageDialogs();
    hosttest::ClearFileSelects();
    hosttest::ClearStatusTexts();
    ::unsetenv("BW_PRESET_FILE");
    doc.reset(BaseDocument::Alloc());
    op = bwtest::AddProjector(doc.get(), nullptr, "Stage Left");
    ASSERT_TRUE(op);
  }
  // The variable belongs to the process, so left set it would send a later test's save or load to
  // this test's file.
  void TearDown() override { ::unsetenv("BW_PRESET_FILE"); }
  BaseContainer& Bc() { return *op->GetDataInstance(); }
  // The last argument lets a second call in the same test replace the path set by the first.
  void UseFile(const fs::path& p) { ::setenv("BW_PRESET_FILE", p.c_str(), 1); }
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // button is pressed. Binary mode keeps the byte count exact, which the size limit tests depend
  // on.
  static void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // An id the projector lacks stays out of the copy too, so comparing two snapshots also shows a
  // field that was added or dropped. Anything outside the preset's fields is not compared.
  BaseContainer Snapshot() {
    BaseContainer out;
    for (Int32 id : kPresetIds)
      if (const GeData* v = Bc().GetDataPointer(id)) out.SetData(id, *v);
    return out;
  }
  // Sends the message a click on the button would send. The work is done by the time this returns,
  // so results can be read at once.
  void Press(Int32 button) {
    DescriptionCommand command;
    command._descId = DescID(button);
    op->Message(MSG_DESCRIPTION_COMMAND, &command);
  }

  bwtest::ScratchFolder folder{"presets"};
  DocPtr doc;
  // Belongs to the document and goes with it.
  BaseObject* op = nullptr;
};

TEST_F(PresetTest, ContainerValuesMapToThePresetsMetres) {
  struct Case {
    const char* name;
    std::vector<std::pair<Int32, GeData>> set;
    std::function<double(const kestrune::CustomProjectorPreset&)> field;
    double want;
  };
  using P = kestrune::CustomProjectorPreset;
  // The container holds centimetres and the preset metres: -12.5 becomes -0.125. Zero stands for
  // missing: with no body or frame width, 0.8 times 1.2 gives 0.96. The shift is half the travel,
  // so 1 gives 0.5, and 50, read as 50 %, gives 0.25.
  const Case cases[] = {
      {"body width missing reads as 0.8 m", {{5102, 0.0}}, [](const P& p) { return p.body.width; }, 0.8},
      {"frame width missing is 1.2 times the body", {{5102, 0.0}, {5302, 0.0}},
       [](const P& p) { return p.frame.width; }, 0.96},
      {"frame follows a typed body", {{5102, 100.0}, {5302, 0.0}}, [](const P& p) { return p.frame.width; }, 1.2},
      {"travel above 10 is a percentage", {{5206, 50.0}}, [](const P& p) { return p.shift.up; }, 0.25},
      {"travel of 1 image width", {{5206, 1.0}}, [](const P& p) { return p.shift.up; }, 0.5},
      {"negative travel is none", {{5209, -3.0}}, [](const P& p) { return p.shift.right; }, 0.0},
      {"lower ratio limit missing", {{5004, 0.0}}, [](const P& p) { return p.throwRatio.min; }, 0.8},
      {"upper limit below the lower", {{5004, 1.4}, {5005, 1.1}}, [](const P& p) { return p.throwRatio.max; }, 1.4},
      {"offsets in metres", {{5204, -12.5}}, [](const P& p) { return p.lensMount.offsetX; }, -0.125},
      {"matrix below 2 pixels", {{5002, Int32(0)}}, [](const P& p) { return double(p.matrix.height); }, 1.0},
      {"frame bar missing", {{5305, 0.0}}, [](const P& p) { return p.frame.tubeDiameter; }, 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy for each row, so one row's values don't reach the next and the projector itself stays
    // unchanged.
    BaseContainer bc = Bc();
    for (const auto& [id, v] : c.set) bc.SetData(id, v);
    EXPECT_NEAR(c.field(ProjectorGenerator::CustomPresetOf(&bc, String("X"))), c.want, 1e-12);
  }
  BaseContainer bc = Bc();
  bc.SetInt32(5201, 7);
  // 7 is no known lens type, and the mapping falls back to the straight lens instead of passing
  // the number on.
  EXPECT_EQ(ProjectorGenerator::CustomPresetOf(&bc, String("X")).lens.type, kestrune::ProceduralLensType::Straight);
  // Choice 1 turns the frame on by itself, and choice 0 does so when the custom flag is set. With
  // 1005 the flag has no effect.
  for (auto [choice, custom, enabled] : {std::tuple{1, false, true}, {0, true, true}, {0, false, false}, {1005, true, false}}) {
    bc.SetInt32(7030, choice);
    bc.SetBool(5301, custom);
    EXPECT_EQ(ProjectorGenerator::CustomPresetOf(&bc, String("X")).frame.enabled, enabled) << choice << custom;
  }
  // The name goes through as UTF-8, so letters and dashes outside ASCII must come out byte for
  // byte.
  EXPECT_EQ(ProjectorGenerator::CustomPresetOf(&bc, String("Bühne \xE2\x80\x93 A")).name, "Bühne \xE2\x80\x93 A");
}

TEST_F(PresetTest, ARoundTripThroughAFileRestoresTheProjectorInOneUndoStep) {
  const fs::path file = folder.path() / "stage.json";
  UseFile(file);
  Bc().SetFloat(5102, 64.0);
  Bc().SetInt32(5201, 2);
  Bc().SetFloat(5212, 11.0);
  Bc().SetFloat(5206, 0.3);
  Bc().SetInt32(5001, 3840);
  Bc().SetInt32(5002, 2160);
  Bc().SetInt32(7030, 1);
  Press(PROJ_PRESET_SAVE);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(hosttest::CurrentStatusText(), "Saved " + file.string());
  EXPECT_TRUE(hosttest::FileSelects().empty());  // the override opens no dialog
  EXPECT_EQ(fs::directory_iterator(folder.path()) == fs::directory_iterator(), false);
  for (const auto& entry : fs::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().filename(), "stage.json");  // nothing left beside it
  // Taken after the save, so it holds what the file should bring back.
  const BaseContainer saved = Snapshot();

  // Change everything, then load: the preset's fields come back; name and source stay.
  for (Int32 id : kPresetIds)
    if (Bc().GetType(id) == DA_REAL) Bc().SetFloat(id, 3.0);
  // The loop above changes the reals alone. The lens type and the frame choice are whole numbers
  // and are moved off their saved values by hand.
  Bc().SetInt32(5201, 0);
  Bc().SetInt32(7030, 0);
  // The file was saved under "Stage Left". The new name would be lost if a load also restored the
  // name.
  op->SetName(String("Renamed"));
  // The state the undo must return to, taken just before the load.
  const BaseContainer changed = Snapshot();
  const Int32 undoSteps = doc->GetUndoStepCount();
  Press(PROJ_PRESET_LOAD);
  EXPECT_EQ(hosttest::CurrentStatusText(), "Loaded " + file.string());
  EXPECT_TRUE(hosttest::MessageDialogs().empty());
  const BaseContainer loaded = Snapshot();
  for (Int32 id : kPresetIds) {
    SCOPED_TRACE(id);
    // Reals go from centimetres to metres, through text and back, so they may differ in the last
    // digits. The other types must be equal.
    if (saved.GetType(id) == DA_REAL) EXPECT_NEAR(loaded.GetFloat(id), saved.GetFloat(id), 1e-9);
    else EXPECT_TRUE(loaded.GetData(id) == saved.GetData(id));
  }
  EXPECT_EQ(Bc().GetInt32(5000), 1);
  EXPECT_EQ(op->GetName().GetUtf8(), "Renamed");
  // The record of the body the frame was fitted to must match the loaded body, 64 by 40 by 110,
  // and not the 3 by 3 by 3 it had before. An old record would make the frame look out of step
  // with its body.
  const Vector fitted = Bc().GetVector(PROJ_FRAME_FITTED);
  EXPECT_NEAR(fitted.x, 64.0, 1e-9);
  EXPECT_NEAR(fitted.y, 40.0, 1e-9);
  EXPECT_NEAR(fitted.z, 110.0, 1e-9);

  // One step takes the whole load back, and redo makes it again.
  EXPECT_EQ(doc->GetUndoStepCount(), undoSteps + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_TRUE(Snapshot() == changed);
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_TRUE(Snapshot() == loaded);
}

TEST_F(PresetTest, LoadingIntoADatabaseProjectorKeepsItsSourceAndTheFrameFollowsThePreset) {
  kestrune::CustomProjectorPreset preset;
  preset.frame.enabled = true;
  preset.matrix.width = 1000000;  // the most a preset may hold, kept as it is
  const fs::path file = folder.path() / "frame.json";
  // Written with the serializer and not the save button, so the load is tested against a preset
  // this projector never produced.
  WriteFile(file, kestrune::SerializeCustomProjectorPreset(preset));
  UseFile(file);
  Bc().SetInt32(5000, 0);
  // The older custom flag is set on purpose. With frame choice 0 it would still turn the frame on,
  // so a load has to clear it and let the choice alone decide.
  Bc().SetBool(5301, true);
  Press(PROJ_PRESET_LOAD);
  EXPECT_EQ(Bc().GetInt32(5000), 0);
  EXPECT_EQ(Bc().GetInt32(7030), 1);
  EXPECT_FALSE(Bc().GetBool(5301));
  EXPECT_EQ(Bc().GetInt32(5001), 1000000);
  EXPECT_EQ(Bc().GetInt32(5002), preset.matrix.height);
  preset.frame.enabled = false;
  WriteFile(file, kestrune::SerializeCustomProjectorPreset(preset));
  Press(PROJ_PRESET_LOAD);
  // The first load cleared the custom flag, so choice 0 now really means no frame.
  EXPECT_EQ(Bc().GetInt32(7030), 0);
}

TEST_F(PresetTest, BadFilesAreRefusedWithTheirMessageAndChangeNothing) {
  const fs::path file = folder.path() / "bad.json";
  UseFile(file);
  const std::string notRead = "The preset was not loaded: the file could not be read, or is not a preset.\n\n" + file.string();
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // empty: no message prefix check beyond the start
  };
  // 4194305 is 4 times 1024 times 1024, plus 1. The oversized and empty files get the message for
  // a file that can't be read, while the other two reach the parser, whose reason follows the
  // shared beginning.
  const Case cases[] = {
      {"empty file", "", notRead},
      {"one byte over 4 MiB", std::string(4194305, ' '), notRead},
      {"not JSON", "{ lens: ", "The preset was not loaded: "},
      {"another format", R"({"format": "tarsel.procedural3d"})", "The preset was not loaded: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, c.bytes);
    // Cleared for each row, so the single dialog expected below is the one this row caused.
    hosttest::ClearMessageDialogs();
    const BaseContainer before = Snapshot();
    const Int32 steps = doc->GetUndoStepCount();
    Press(PROJ_PRESET_LOAD);
    const auto shown = hosttest::MessageDialogs();
    ASSERT_EQ(shown.size(), 1u);
    // A match at position 0 means the text starts with the expected message, which leaves the
    // parser's own wording free.
    EXPECT_EQ(shown[0].text.rfind(c.message, 0), 0u) << shown[0].text;
    EXPECT_TRUE(Snapshot() == before);
    // A refused load must not leave an empty undo step behind either.
    EXPECT_EQ(doc->GetUndoStepCount(), steps);
  }
  // A parse failure names the parser's reason, the path and that nothing changed.
  const std::string parse = hosttest::MessageDialogs()[0].text;
  EXPECT_NE(parse.find(".\n\n" + file.string() + "\n\nThe projector was left as it was."), std::string::npos);

  // Exactly 4 MiB is read: a valid preset padded with spaces.
  std::string text = kestrune::SerializeCustomProjectorPreset(kestrune::CustomProjectorPreset());
  // Spaces after the closing brace are valid JSON, so the text can grow to the limit itself and
  // still be a good preset.
  text.resize(4194304, ' ');
  WriteFile(file, text);
  hosttest::ClearMessageDialogs();
  Press(PROJ_PRESET_LOAD);
  EXPECT_TRUE(hosttest::MessageDialogs().empty());
  EXPECT_EQ(hosttest::CurrentStatusText(), "Loaded " + file.string());
}

TEST_F(PresetTest, TheDialogProposesTheObjectsNameAndCancelDoesNothing) {
  const fs::path file = folder.path() / "chosen";
  // The queued answer has no suffix, so the save has to add ".json" and the file appears as
  // "chosen.json".
  hosttest::QueueFileSelectAnswer(file.string());
  Press(PROJ_PRESET_SAVE);
  auto shown = hosttest::FileSelects();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Save Custom Projector Preset");
  EXPECT_TRUE(shown[0].save);
  EXPECT_EQ(shown[0].forcedSuffix, "json");
  EXPECT_EQ(fs::path(shown[0].proposed).filename(), "Stage Left.json");
  EXPECT_TRUE(fs::exists(file.string() + ".json"));

  // No name, no proposal; a cancel writes and shows nothing.
  hosttest::ClearFileSelects();
  // The first save left its "Saved" text. Unless it is cleared, the check that a cancel shows
  // nothing would fail.
  hosttest::ClearStatusTexts();
  op->SetName(String());
  // No answer is queued this time, so the dialog comes back cancelled.
  Press(PROJ_PRESET_SAVE);
  shown = hosttest::FileSelects();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].proposed, "");
  EXPECT_TRUE(hosttest::StatusTexts().empty());

  hosttest::ClearFileSelects();
  const BaseContainer before = Snapshot();
  Press(PROJ_PRESET_LOAD);
  shown = hosttest::FileSelects();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Load Custom Projector Preset");
  EXPECT_FALSE(shown[0].save);
  // A load forces no suffix, since the chosen file must be opened under the name it has.
  EXPECT_EQ(shown[0].forcedSuffix, "");
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_TRUE(hosttest::MessageDialogs().empty());

  // An empty override is no override.
  ::setenv("BW_PRESET_FILE", "", 1);
  hosttest::ClearFileSelects();
  Press(PROJ_PRESET_LOAD);
  EXPECT_EQ(hosttest::FileSelects().size(), 1u);
}

TEST_F(PresetTest, ASaveThatCannotBeWrittenSaysSoAndKeepsTheFileThatWasThere) {
  // The folder in the path is not there, so the write fails. The save is expected to report this,
  // not to create the folder.
  const fs::path missing = folder.path() / "no such folder" / "p.json";
  UseFile(missing);
  Press(PROJ_PRESET_SAVE);
  auto shown = hosttest::MessageDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "The preset was not saved: the file could not be written.\n\n" + missing.string() +
                               "\n\nCheck that you are allowed to write in this folder and that the file is not open elsewhere.");
  // A failed save must not also announce success in the status line.
  EXPECT_TRUE(hosttest::StatusTexts().empty());

  // A folder stands where the file should go: the write fails and the folder is left.
  const fs::path taken = folder.path() / "taken.json";
  // The folder inside lets the check below see that the one in the file's place was neither
  // removed nor emptied.
  fs::create_directories(taken / "inside");
  UseFile(taken);
  hosttest::ClearMessageDialogs();
  Press(PROJ_PRESET_SAVE);
  EXPECT_EQ(hosttest::MessageDialogs().size(), 1u);
  EXPECT_TRUE(fs::is_directory(taken / "inside"));
  // A save that fails partway must not leave a temporary file in the user's folder.
  for (const auto& entry : fs::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
