// Registration of every plug-in kind: the record in order, refusals, and icon copies.
#include <cinema/cinema.h>

#include "host_testing.h"

#include <gtest/gtest.h>

namespace {

using namespace cinema;
using hosttest::PluginKind;

// One allocator serves for the object, tag, shader, scene hook, video post and preferences
// registrations, since these tests look at the record and not at what a node does.
struct Node : ObjectData {
  static NodeData* Alloc() { return new Node(); }
};
struct Command : CommandData {
  // Counts the commands alive: the constructor raises it and the destructor lowers it, so a test
  // can tell whether the host deleted one it was handed.
  static inline int alive = 0;
  Command() { ++alive; }
  ~Command() override { --alive; }
};
struct Gui : CustomGuiData {
  // RegisterCustomGuiPlugin is passed no id, so the number has to come from here. It equals the
  // library's id in the first test, which is no clash because the kinds differ.
  Int32 GetId() override { return 1070180; }
};

// The record outlives a single test, so it is emptied on both sides: the tests count entries from
// the start and reuse ids such as 1067521.
class Registration : public ::testing::Test {
protected:
  void SetUp() override { hosttest::ResetRegistrations(); }
  void TearDown() override { hosttest::ResetRegistrations(); }
};

TEST_F(Registration, EveryKindIsRecordedInOrder) {
  C4DLibrary lib;
  BaseBitmap* icon = BaseBitmap::Alloc();
  ASSERT_EQ(icon->Init(32, 32, 24), IMAGERESULT::OK);
  // One marked pixel, whose channels add up to 60, is looked for again in the host's copy after
  // this bitmap is freed.
  icon->SetPixel(3, 4, 10, 20, 30);
  ASSERT_TRUE(InstallLibrary(1070180, &lib, 1000, 520));
  ASSERT_TRUE(RegisterCustomGuiPlugin(String("Projector Info Sheet"), 0, new Gui()));
  ASSERT_TRUE(RegisterObjectPlugin(1067157, String("Custom Projector"), 0x8004, Node::Alloc, String("projector"), icon, 1));
  ASSERT_TRUE(RegisterTagPlugin(1999100, String("Tag"), 0, Node::Alloc, String("ttag"), nullptr, 0));
  ASSERT_TRUE(RegisterCommandPlugin(1069549, String("Projector Configuration"), 0x20000000, icon, String("help"), new Command()));
  ASSERT_TRUE(RegisterToolPlugin(1069640, String("Lux Meter"), 0, icon, String("Hover a surface"), new DescriptionToolData()));
  ASSERT_TRUE(RegisterShaderPlugin(1069758, String("Test Pattern"), 0, Node::Alloc, String("Xtestpattern"), 0));
  ASSERT_TRUE(RegisterIcon(1069758, icon, 0, 0, -1, -1, 3));
  ASSERT_TRUE(RegisterSceneHookPlugin(1069639, String("Projector Interaction"), 0, Node::Alloc, 3000, 1));
  ASSERT_TRUE(RegisterVideoPostPlugin(1069770, String("Luma Map"), 0, Node::Alloc, String("vplumamap"), 0, 500));
  ASSERT_TRUE(RegisterDescription(1070099, String("projectorprefs")));
  ASSERT_TRUE(PrefsDialogObject::Register(1070099, Node::Alloc, String("Tarsel Engine"), String("projectorprefs"), 0, 0));
  // The host keeps its own copy: the caller frees its bitmap at once.
  BaseBitmap::Free(icon);
  const BaseBitmap* kept = hosttest::RegisteredIcon(1067157);
  ASSERT_NE(kept, nullptr);
  UInt16 r, g, b;
  kept->GetPixel(3, 4, &r, &g, &b);
  EXPECT_EQ(r + g + b, 60);
  // InstallLibrary wrote its third argument into the caller's struct.
  EXPECT_EQ(lib.version, 1000);

  const auto regs = hosttest::Registrations();
  // Must follow the order of the calls above, entry for entry.
  const PluginKind kinds[] = {PluginKind::LIBRARY, PluginKind::CUSTOMGUI, PluginKind::OBJECT, PluginKind::TAG,
                              PluginKind::COMMAND, PluginKind::TOOL, PluginKind::SHADER, PluginKind::ICON,
                              PluginKind::SCENEHOOK, PluginKind::VIDEOPOST, PluginKind::DESCRIPTION, PluginKind::PREFERENCES};
  // Stops the test on a mismatch, as the loop would otherwise read past the end of kinds.
  ASSERT_EQ(regs.size(), std::size(kinds));
  for (size_t i = 0; i < regs.size(); ++i) {
    EXPECT_EQ(regs[i].kind, kinds[i]) << i;
    EXPECT_EQ(regs[i].number, int(i) + 1);
    EXPECT_TRUE(regs[i].accepted);
  }
  // Indices count from 0 in call order: 2 is the object, 5 the tool (its help text lands in
  // description), 8 the scene hook and 9 the video post.
  EXPECT_EQ(regs[2].info, 0x8004);
  EXPECT_EQ(regs[2].description, "projector");
  EXPECT_EQ(regs[2].disklevel, 1);
  EXPECT_TRUE(regs[2].hasIcon);
  EXPECT_EQ(regs[5].description, "Hover a surface");
  EXPECT_EQ(regs[8].priority, 3000);
  EXPECT_EQ(regs[9].priority, 500);
}

TEST_F(Registration, TheNthRegistrationFailsOnRequestAndDuplicatesAreRefused) {
  // Counts from here and strikes once: OpenBox passes, Lens Generator fails, Frame passes again.
  hosttest::FailRegistration(2);
  EXPECT_TRUE(RegisterObjectPlugin(1067570, String("OpenBox"), 0x20000004, Node::Alloc, String("oopenbox"), nullptr, 0));
  EXPECT_FALSE(RegisterObjectPlugin(1068748, String("Lens Generator"), 0x20000004, Node::Alloc, String("lens_generator"), nullptr, 0));
  EXPECT_TRUE(RegisterObjectPlugin(1067521, String("Frame"), 0x20000004, Node::Alloc, String("frame"), nullptr, 0));
  EXPECT_EQ(BaseObject::Alloc(1068748), nullptr);  // the refused one cannot be made

  // The same id twice for one kind is refused; another kind may share it.
  EXPECT_FALSE(RegisterObjectPlugin(1067521, String("Frame again"), 0, Node::Alloc, String("frame"), nullptr, 0));
  EXPECT_TRUE(RegisterDescription(1067521, String("frame")));
  // Objects handed over belong to the host, also when refused.
  const int before = Command::alive;
  EXPECT_FALSE(RegisterCommandPlugin(0, String("No id"), 0, nullptr, String(), new Command()));
  // The new Command raised the count to before + 1; it is back only if the refusal deleted the
  // object.
  EXPECT_EQ(Command::alive, before);
  EXPECT_FALSE(RegisterObjectPlugin(1999200, String("No allocator"), 0, nullptr, String(), nullptr, 0));

  const auto regs = hosttest::Registrations();
  // Refused calls are recorded as well: three objects, the duplicate at index 3, the description
  // at 4, then the command and the object without an allocator.
  ASSERT_EQ(regs.size(), 7u);
  EXPECT_FALSE(regs[1].accepted);
  EXPECT_EQ(regs[1].name, "Lens Generator");
  EXPECT_FALSE(regs[3].accepted);
  EXPECT_TRUE(regs[4].accepted);
}

} // namespace
