// Switches, solo and groups of the projectors of a document.
#include "plugin_fixture.h"

#include "settings/projector_manager_state.h"

#include <thread>

namespace {

using namespace cinema;
using bwtest::AddProjector;
using bwtest::DocPtr;

// Each test gets its own document, which is not made the active one; the functions tested receive
// the document or the projectors as arguments.
class ManagerStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    bwtest::RegisterDocumentPlugins();
    doc.reset(BaseDocument::Alloc());
    ASSERT_TRUE(doc);
  }
  // The stored group list lives in this container, which belongs to the scene hook of the
  // document. Tests write through the pointer to plant lists that BwWriteGroups would not produce.
  BaseContainer* Hook() { return doc->FindSceneHook(ID_PROJECTOR_SCENEHOOK)->GetDataInstance(); }
  // A change counter, not a flag: a test reads it before and after a call and compares the two.
  static UInt32 Dirty(const BaseObject* op) { return op->GetDirty(DIRTYFLAGS::DATA); }
  DocPtr doc;
};

TEST_F(ManagerStateTest, ANewProjectorReadsTheDefaults) {
  BaseObject* op = AddProjector(doc.get());
  const BwSwitches s = BwReadSwitches(op);
  EXPECT_TRUE(s.active && s.lamp && s.slide);
  EXPECT_FALSE(s.locked || s.solo || s.mutedBySolo);
  EXPECT_EQ(s.colour[0], 0.769);
  EXPECT_EQ(s.colour[1], 0.275);
  EXPECT_EQ(s.colour[2], 0.184);
  EXPECT_TRUE(s.group.empty());
  EXPECT_EQ(s.screenWidth, 500.0);
  EXPECT_FALSE(s.freeTarget);
  EXPECT_TRUE(BwProjectorEmits(op));
  EXPECT_TRUE(BwProjectorIsActive(op));
  EXPECT_FALSE(BwProjectorEmits(nullptr));
  EXPECT_FALSE(BwProjectorIsActive(nullptr));
  // Null is answered in two ways: the full read returns the defaults, with active on, while the
  // two single questions above say no. Code that may hold a null projector should mind which one
  // it asks.
  EXPECT_TRUE(BwReadSwitches(nullptr).active);
}

TEST_F(ManagerStateTest, SwitchesAreWrittenOnlyOnChange) {
  BaseObject* op = AddProjector(doc.get());
  // Two effects are checked apart: whether the value ends up stored, and whether the projector's
  // data counter moves.
  struct Case {
    int id;
    bool value;
    bool writes;
    bool marksDirty;
  };
  // All rows run in order on one projector and build on each other. Lamp on is already the
  // default, so nothing is stored; lamp off is stored; lamp off again changes nothing. Locked and
  // solo are stored without marking the projector dirty, while lamp and active do mark it.
  const Case cases[] = {
      {BW_SWITCH_LAMP, true, false, false},  {BW_SWITCH_LAMP, false, true, true},
      {BW_SWITCH_LAMP, false, false, false}, {BW_SWITCH_LOCKED, true, true, false},
      {BW_SWITCH_SOLO, true, true, false},   {BW_SWITCH_ACTIVE, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " = " << c.value);
    const bool had = op->GetDataInstance()->GetDataPointer(c.id) != nullptr;
    const UInt32 dirty = Dirty(op);
    BwSetSwitch(op, c.id, c.value);
    EXPECT_EQ(Dirty(op) != dirty, c.marksDirty);
    if (c.writes) {
      // The fallback is the opposite of the expected value, so a missing entry fails here instead
      // of passing by way of a default.
      EXPECT_EQ(op->GetDataInstance()->GetBool(c.id, !c.value), c.value);
    } else if (!had) {
      // Setting a switch to the value it already reads must not create an entry for it. The third
      // row skips this check, since the second has stored the lamp by then.
      EXPECT_EQ(op->GetDataInstance()->GetDataPointer(c.id), nullptr);
    }
  }
  EXPECT_FALSE(BwProjectorEmits(op));

  UInt32 dirty = Dirty(op);
  // A new projector already reads this colour, so setting it counts as no change.
  BwSetColor(op, BW_SLIDE_OFF_DEFAULT);
  EXPECT_EQ(Dirty(op), dirty);
  BwSetColor(op, Vector(0, 1, 0));
  EXPECT_GT(Dirty(op), dirty);
  EXPECT_EQ(BwReadSwitches(op).colour[1], 1.0);

  dirty = Dirty(op);
  // The group is stored without moving the data counter, like locked and solo. The umlaut checks
  // that text outside ASCII comes back whole.
  BwSetGroup(op, "Bühne");
  EXPECT_EQ(BwReadSwitches(op).group, "Bühne");
  EXPECT_EQ(Dirty(op), dirty);

  // 2002 is the entry that the screen width is read from.
  BwSetReal(op, 2002, 320.0);
  EXPECT_EQ(BwReadSwitches(op).screenWidth, 320.0);
}

TEST_F(ManagerStateTest, SoloMutesTheOthers) {
  BaseObject* a = AddProjector(doc.get(), nullptr, "A");
  BaseObject* b = AddProjector(doc.get(), nullptr, "B");
  BaseObject* c = AddProjector(doc.get(), nullptr, "C");
  // The return value says whether any mute changed, so with nobody on solo it is false.
  EXPECT_FALSE(BwReconcileSolo(doc.get()));
  // The switch alone mutes nobody; the others fall silent only once the reconcile call compares
  // all projectors.
  BwSetSwitch(a, BW_SWITCH_SOLO, true);
  EXPECT_TRUE(BwReconcileSolo(doc.get()));
  EXPECT_TRUE(BwProjectorEmits(a));
  EXPECT_FALSE(BwProjectorEmits(b));
  EXPECT_FALSE(BwProjectorEmits(c));
  EXPECT_FALSE(BwReconcileSolo(doc.get()));  // already in line

  // Two projectors can be on solo together: B loses its mute, and C stays muted because it is
  // still not one of them.
  BwSetSwitch(b, BW_SWITCH_SOLO, true);
  EXPECT_TRUE(BwReconcileSolo(doc.get()));
  EXPECT_TRUE(BwProjectorEmits(b));
  EXPECT_FALSE(BwProjectorEmits(c));

  // With the last solo gone, C is the one projector still muted, and lifting that mute is the
  // change reported.
  BwSetSwitch(a, BW_SWITCH_SOLO, false);
  BwSetSwitch(b, BW_SWITCH_SOLO, false);
  EXPECT_TRUE(BwReconcileSolo(doc.get()));
  for (BaseObject* op : {a, b, c}) EXPECT_FALSE(BwReadSwitches(op).mutedBySolo);
  EXPECT_FALSE(BwReconcileSolo(std::vector<BaseObject*>{}));
  // The cast names the overload that takes a document; with none, nothing changes and the answer
  // is false.
  EXPECT_FALSE(BwReconcileSolo(static_cast<BaseDocument*>(nullptr)));
}

TEST_F(ManagerStateTest, SoloOffTheMainThreadIsDoneOnIt) {
  BaseObject* a = AddProjector(doc.get(), nullptr, "A");
  BaseObject* b = AddProjector(doc.get(), nullptr, "B");
  BwSetSwitch(a, BW_SWITCH_SOLO, true);
  const std::vector<BaseObject*> list = BwCollectProjectors(doc.get());
  // Starts as true so that the false expected below must come from the call.
  bool answered = true;
  const int pending = hosttest::PendingJobs();
  // The thread is joined at once, so the test never touches the projectors from two threads
  // together. Called there, the function changes nothing itself, answers false and queues a job
  // for the main thread; the second call finds that job waiting and adds none.
  std::thread([&] {
    answered = BwReconcileSolo(list);
    (void)BwReconcileSolo(list);  // one job waits at a time
  }).join();
  EXPECT_FALSE(answered);
  EXPECT_FALSE(BwReadSwitches(b).mutedBySolo);
  EXPECT_EQ(hosttest::PendingJobs(), pending + 1);
  // The job mutes, and asks for the pass and redraw that show it.
  const int events = hosttest::EventAddCount();
  EXPECT_GE(hosttest::PumpMainThread(), 1);
  EXPECT_TRUE(BwReadSwitches(b).mutedBySolo);
  EXPECT_GT(hosttest::EventAddCount(), events);

  // A projector deleted before the job runs is skipped.
  BwSetSwitch(a, BW_SWITCH_SOLO, false);
  // Taking A off solo leaves B's mute to be lifted, so the queued job has work to do on B. B is
  // then freed before the pump, and the job must notice this before it touches the stored pointer.
  std::thread([&] { (void)BwReconcileSolo(BwCollectProjectors(doc.get())); }).join();
  b->Remove();
  BaseObject::Free(b);
  EXPECT_EQ(hosttest::PumpMainThread(), 1);
}

TEST_F(ManagerStateTest, CollectsNestedProjectorsDepthFirst) {
  BaseObject* q = AddProjector(doc.get(), nullptr, "Q");
  BaseObject* null = BaseObject::Alloc(Onull);
  // The null object goes in after Q at the top level, which gives the tree Q, null with P below
  // it, R. Depth first yields Q, P, R, whereas level by level would yield Q, R, P. The null itself
  // is not collected.
  doc->InsertObject(null, q, nullptr);
  BaseObject* p = AddProjector(doc.get(), null, "P");
  BaseObject* r = AddProjector(doc.get(), nullptr, "R");
  EXPECT_EQ(BwCollectProjectors(doc.get()), (std::vector<BaseObject*>{q, p, r}));
  EXPECT_TRUE(BwCollectProjectors(nullptr).empty());
}

TEST_F(ManagerStateTest, GroupsMergeStoredAndNamedByProjectors) {
  BaseContainer list(-1);
  // Entry 1 of each item holds the name and entry 2 the collapsed state. The nameless item is
  // skipped without ending the list, unlike a missing index.
  const std::pair<const char*, bool> stored[] = {{"Front", true}, {"", false}, {"Back", false}};
  for (Int32 i = 0; i < 3; ++i) {
    BaseContainer entry(-1);
    entry.SetString(1, String(stored[i].first));
    entry.SetBool(2, stored[i].second);
    list.SetContainer(i, entry);
  }
  BaseContainer afterGap(-1);
  afterGap.SetString(1, String("Lost"));
  list.SetContainer(4, afterGap);  // index 3 is missing: the list ends there
  Hook()->SetContainer(BW_GROUP_LIST, list);
  // Stored groups come first, then names found only on projectors. Side is new, Front is already
  // listed, and front differs in case and so counts as a group of its own: Front, Back, Side,
  // front.
  BwSetGroup(AddProjector(doc.get()), "Side");
  BwSetGroup(AddProjector(doc.get()), "Front");
  BwSetGroup(AddProjector(doc.get()), "front");

  const auto groups = BwReadGroups(doc.get());
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].name, "Front");
  EXPECT_TRUE(groups[0].collapsed);
  EXPECT_EQ(groups[1].name, "Back");
  EXPECT_EQ(groups[2].name, "Side");
  // A group known only from a projector has no stored state and starts expanded.
  EXPECT_FALSE(groups[2].collapsed);
  EXPECT_EQ(groups[3].name, "front");
}

TEST_F(ManagerStateTest, ANameStoredTwiceIsOneGroupWhereItIsFirstListed) {
  BaseContainer list(-1);
  // Each repeat carries the opposite collapsed state, so the result shows which entry won. The
  // first one decides both place and state: Front collapsed, then Back expanded.
  const std::pair<const char*, bool> stored[] = {{"Front", true}, {"Back", false}, {"Front", false}, {"Back", true}};
  for (Int32 i = 0; i < 4; ++i) {
    BaseContainer entry(-1);
    entry.SetString(1, String(stored[i].first));
    entry.SetBool(2, stored[i].second);
    list.SetContainer(i, entry);
  }
  Hook()->SetContainer(BW_GROUP_LIST, list);
  BwSetGroup(AddProjector(doc.get()), "Front");
  const auto groups = BwReadGroups(doc.get());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "Front");
  EXPECT_TRUE(groups[0].collapsed);
  EXPECT_EQ(groups[1].name, "Back");
  EXPECT_FALSE(groups[1].collapsed);
}

TEST_F(ManagerStateTest, WrittenGroupsHaveNoGapsAndTravelWithTheDocument) {
  // The nameless group is dropped and the rest move up, so A lands at index 0 and B at 1. A gap
  // would cut the list short, because reading stops at the first missing index.
  BwWriteGroups(doc.get(), {{"", false}, {"A", true}, {"B", false}});
  EXPECT_TRUE(doc->GetChanged());
  const BaseContainer* list = Hook()->GetContainerInstance(BW_GROUP_LIST);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetId(), -1);
  EXPECT_EQ(list->GetContainerInstance(0)->GetString(1), String("A"));
  EXPECT_EQ(list->GetContainerInstance(0)->GetId(), -1);
  EXPECT_EQ(list->GetContainerInstance(1)->GetString(1), String("B"));
  EXPECT_EQ(list->GetContainerInstance(2), nullptr);

  // The hook's container as the document stores it.
  HyperFile out;
  // The container goes through memory in the host's file format and into the hook of a second
  // document, so the groups must survive being written and read, not just copied.
  out.OpenMemoryWrite();
  ASSERT_TRUE(out.WriteContainer(*Hook()));
  DocPtr reloaded(BaseDocument::Alloc());
  HyperFile in;
  in.OpenMemoryRead(out.GetMemory());
  BaseContainer read;
  ASSERT_TRUE(in.ReadContainer(&read));
  *reloaded->FindSceneHook(ID_PROJECTOR_SCENEHOOK)->GetDataInstance() = read;
  const auto groups = BwReadGroups(reloaded.get());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "A");
  EXPECT_TRUE(groups[0].collapsed);

  // And a copy of the document keeps its switches and groups.
  BaseObject* op = AddProjector(doc.get());
  // Set to something other than the default, so the clone's projector can read lamp off only if
  // its switches were copied too.
  BwSetSwitch(op, BW_SWITCH_LAMP, false);
  DocPtr copy(static_cast<BaseDocument*>(doc->GetClone(COPYFLAGS::NONE)));
  ASSERT_TRUE(copy);
  EXPECT_EQ(BwReadGroups(copy.get()).size(), 2u);
  EXPECT_FALSE(BwReadSwitches(BwCollectProjectors(copy.get()).front()).lamp);
}

TEST_F(ManagerStateTest, UniqueGroupNames) {
  // An empty request falls back to Group; that name and Group.1 are taken, so the first free
  // number gives Group.2. Names are compared with case, which leaves group free.
  BwWriteGroups(doc.get(), {{"Group", false}, {"Group.1", false}});
  EXPECT_EQ(BwUniqueGroupName(doc.get(), ""), "Group.2");
  EXPECT_EQ(BwUniqueGroupName(doc.get(), "group"), "group");
  EXPECT_EQ(BwUniqueGroupName(doc.get(), "Stage"), "Stage");
  std::vector<BwGroup> full = {{"X", false}};
  // X and all of X.1 to X.999 are now in use. Numbering ends at 999 and the requested name comes
  // back unchanged, so a caller cannot count on the result being unused.
  for (int n = 1; n <= 999; ++n) full.push_back({"X." + std::to_string(n), false});
  BwWriteGroups(doc.get(), full);
  EXPECT_EQ(BwUniqueGroupName(doc.get(), "X"), "X");
}

} // namespace
