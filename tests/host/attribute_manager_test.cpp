// The headless Attribute Manager: descriptions merged over a selection, user edits
// written back through the plug-in, buttons, renames and undo of a drag.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_am.h"
#include "host_testing_gui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// Drives the headless Attribute Manager over two selected objects of a small generator plug-in
// registered for the test. The fixture writes the plug-in's description to a scratch folder,
// registers it and puts both objects in a document. Edits made through the manager reach the
// plug-in's parameter and message hooks, which leave traces in its fields. The tests compare those
// traces with the manager's rows, the containers, the object caches and the undo steps.
constexpr Int32 kProjector = 1067157;
// Apart from kCalc, which GetDDescription adds, these ids must match the JSON that SetUp writes.
constexpr Int32 kBrightness = 2002, kMode = 2010, kZoom = 2012, kApply = 5010, kCalc = 2017, kDisplayGroup = 4000;

// Declares 2017 in code, hides the display group, disables 2012 while 2010 is on, and
// keeps 2002 in a field of its own (doubling what the user enters).
struct Projector : ObjectData {
  static NodeData* Alloc() { return new Projector(); }
  // Holds the doubled value, so an edit of 3 is stored and read back as 6.
  Float brightness = 0;
  // Ids from the post-set message in order of arrival, repeats included, so its size counts the
  // messages.
  std::vector<Int32> validated;
  int presses = 0;
  // Brightness is not in the container, so a copy of the node would lose it without this. The
  // counters and the message log are left out, and a copy starts with its own.
  Bool CopyTo(NodeData* dest, const GeListNode*, GeListNode*, COPYFLAGS, AliasTrans*) const override {
    static_cast<Projector*>(dest)->brightness = brightness;
    return true;
  }
  Bool Init(GeListNode* node, Bool) override {
    static_cast<BaseList2D*>(node)->GetDataInstance()->SetBool(kMode, false);
    return true;
  }
  Bool GetDDescription(const GeListNode* node, Description* d, DESCFLAGS_DESC& flags) const override {
    if (!d->LoadDescription(node->GetType())) return false;
    BaseContainer settings;
    settings.SetString(DESC_NAME, String("Throw ratio"));
    settings.SetInt32(DESC_CUSTOMGUI, 1070175);
    // Naming the display group as parent places the new parameter inside it. Hiding the group
    // below does not mark this row itself hidden.
    d->SetParameter(DescID(DescLevel(kCalc, DTYPE_REAL, 0)), settings, DescID(kDisplayGroup));
    if (BaseContainer* group = d->GetParameterI(DescID(kDisplayGroup))) group->SetBool(DESC_HIDE, true);
    flags = flags | DESCFLAGS_DESC::LOADED;
    return true;
  }
  Bool GetDEnabling(const GeListNode* node, const DescID& id, const GeData&, DESCFLAGS_ENABLE, const BaseContainer*) const override {
    if (id[0].id == kZoom) return !static_cast<const BaseList2D*>(node)->GetDataInstance()->GetBool(kMode);
    return true;
  }
  Bool SetDParameter(GeListNode*, const DescID& id, const GeData& v, DESCFLAGS_SET& flags) override {
    // Returning true without PARAM_SET leaves other ids to the host's default handling, which
    // stores them in the container. GetDEnabling relies on that when it reads kMode there.
    if (id[0].id != kBrightness) return true;
    // Refuses before the field is touched, so a negative value leaves the old brightness in place.
    if (v.GetFloat() < 0) return false;
    brightness = 2 * v.GetFloat();
    // Tells the host that the value has been taken, so it puts no second copy in the container.
    flags = flags | DESCFLAGS_SET::PARAM_SET;
    return true;
  }
  Bool GetDParameter(const GeListNode*, const DescID& id, GeData& v, DESCFLAGS_GET& flags) const override {
    if (id[0].id != kBrightness) return true;
    v = GeData(brightness);
    flags = flags | DESCFLAGS_GET::PARAM_GET;
    return true;
  }
  int builds = 0;
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override {
    // Reuses the cache unless the host asks for a new one or the object's data changed, so builds
    // counts real rebuilds. The new null passes to the host.
    if (!op->CheckCache(hh) && !op->IsDirty(DIRTYFLAGS::DATA)) return op->GetCache(hh);
    ++builds;
    return BaseObject::Alloc(Onull);
  }
  Bool Message(GeListNode*, Int32 type, void* data) override {
    if (type == MSG_DESCRIPTION_POSTSETPARAMETER) validated.push_back((*static_cast<DescID*>(data))[0].id);
    if (type == MSG_DESCRIPTION_COMMAND && static_cast<DescriptionCommand*>(data)->_descId[0].id == kApply) ++presses;
    return true;
  }
};

class AttributeManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    root = fs::path(BW_TEST_OUTPUT_DIR) / ("am_" + std::to_string(::getpid()));
    fs::create_directories(root / "res/description");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // description is registered.
    std::ofstream(root / "res/description/projector.json") << R"({"name": "projector", "parameters": [
        {"id": 4000, "type": "group", "label": "Display"},
        {"id": 2002, "type": "real", "label": "Brightness", "parent": 4000},
        {"id": 2010, "type": "bool", "label": "Fixed lens"},
        {"id": 2012, "type": "real", "label": "Zoom"},
        {"id": 5010, "type": "button", "label": "Apply"}]})";
    hosttest::ClearResourceFolders();
    hosttest::ResetRegistrations();
    hosttest::AddResourceFolder(root.string());
    ASSERT_TRUE(RegisterObjectPlugin(kProjector, String("Custom Projector"), OBJECT_GENERATOR, Projector::Alloc,
                                     String("projector"), nullptr, 1));
    ASSERT_TRUE(RegisterDescription(kProjector, String("projector")));
    doc = BaseDocument::Alloc();
    for (const char* name : {"P1", "P2"}) {
      BaseObject* op = BaseObject::Alloc(kProjector);
      op->SetName(String(name));
      doc->InsertObject(op, nullptr, nullptr);
      // SELECTION_ADD keeps the first object selected when the second joins it.
      doc->SetActiveObject(op, SELECTION_ADD);
      // Inserting without a parent or predecessor puts an object at the top of the document, so P2
      // ends up above P1. Inserting at the front here matches that: ops[0] is P2 and ops[1] is P1.
      ops.insert(ops.begin(), op);
    }
  }
  void TearDown() override {
    // The objects are instances of the registered plug-in, so they are freed before its
    // registration is dropped.
    BaseDocument::Free(doc);
    hosttest::ResetRegistrations();
    hosttest::ClearResourceFolders();
    fs::remove_all(root);
  }
  Projector* Data(int i) { return ops[size_t(i)]->GetNodeData<Projector>(); }
  fs::path root;
  BaseDocument* doc = nullptr;
  std::vector<BaseObject*> ops;  // in document order
};

TEST_F(AttributeManagerTest, MergesTheDescriptionsAndValuesOfTheSelection) {
  hosttest::AttributeManager am(doc);
  am.ShowActiveObjects();
  ops[1]->GetDataInstance()->SetBool(kMode, true);
  Data(0)->brightness = 10;
  Data(1)->brightness = 10;

  struct Expect {
    Int32 id;
    const char* name;
    bool hidden, enabled, mixed;
  };
  // Rows come in the description's order, with the parameter added in code last. Only kMode is
  // mixed, being off in ops[0] and on in ops[1], and that one set flag is enough to disable kZoom
  // in the merged row.
  const Expect expected[] = {
      {kDisplayGroup, "Display", true, true, false},
      {kBrightness, "Brightness", false, true, false},
      {kMode, "Fixed lens", false, true, true},
      {kZoom, "Zoom", false, false, false},  // one node disables it
      {kApply, "Apply", false, true, false},
      {kCalc, "Throw ratio", false, true, false},
  };
  const auto rows = am.Rows();
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(rows[i].id, expected[i].id);
    EXPECT_EQ(rows[i].name.GetUtf8(), expected[i].name);
    EXPECT_EQ(rows[i].hidden, expected[i].hidden);
    EXPECT_EQ(rows[i].enabled, expected[i].enabled);
    EXPECT_EQ(rows[i].mixed, expected[i].mixed);
  }
  // Rows looked up one after the other stay valid together.
  const auto calc = am.Find(kCalc);
  const auto brightness = am.Find(kBrightness);
  ASSERT_TRUE(calc && brightness);
  EXPECT_EQ(calc->parent, kDisplayGroup);
  EXPECT_EQ(calc->dtype, DTYPE_REAL);
  EXPECT_EQ(calc->settings.GetInt32(DESC_CUSTOMGUI), 1070175);
  // The field was set directly, past the doubling in SetDParameter, so the row shows 10 and not
  // 20.
  EXPECT_DOUBLE_EQ(brightness->value.GetFloat(), 10.0);  // read through the node data
}

TEST_F(AttributeManagerTest, EditsGoThroughThePluginAndADragIsOneUndoStep) {
  hosttest::AttributeManager am(doc);
  am.ShowActiveObjects();
  const int events = hosttest::EventAddCount();
  // The last argument marks a step of a drag still going on. The third edit leaves it out and ends
  // the drag, so all three share one undo step.
  ASSERT_TRUE(am.Edit(kBrightness, GeData(1.0), true));
  ASSERT_TRUE(am.Edit(kBrightness, GeData(2.0), true));
  ASSERT_TRUE(am.Edit(kBrightness, GeData(3.0)));
  for (int i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(Data(i)->brightness, 6.0);
    EXPECT_EQ(Data(i)->validated, (std::vector<Int32>{kBrightness, kBrightness, kBrightness}));
    // PARAM_SET kept the value out of the container, so the field is its sole store.
    EXPECT_EQ(ops[size_t(i)]->GetDataInstance()->GetDataPointer(kBrightness), nullptr);
  }
  EXPECT_GT(hosttest::EventAddCount(), events);
  EXPECT_EQ(doc->GetUndoStepCount(), 1);

  // A value the plug-in refuses is reported, and no message 19 follows it.
  EXPECT_FALSE(am.Edit(kBrightness, GeData(-1.0)));
  EXPECT_EQ(Data(0)->validated.size(), 3u);

  // A programmatic set sends no message 19.
  ops[0]->SetParameter(DescID(kBrightness), GeData(5.0), DESCFLAGS_SET::NONE);
  EXPECT_EQ(Data(0)->validated.size(), 3u);

  // Renames go through parameter 900.
  ASSERT_TRUE(am.Edit(ID_BASELIST_NAME, GeData(String("Stage left"))));
  EXPECT_EQ(ops[1]->GetName().GetUtf8(), "Stage left");

  EXPECT_TRUE(am.Press(kApply));
  EXPECT_EQ(Data(0)->presses, 1);
  EXPECT_EQ(Data(1)->presses, 1);

  // Back over the rename and the refused edit, then the whole drag.
  ASSERT_TRUE(doc->DoUndo());
  // The presses came after the rename, yet the first undo already restores the name, so a press
  // adds no undo step.
  EXPECT_EQ(ops[1]->GetName().GetUtf8(), "P1");
  ASSERT_TRUE(doc->DoUndo());
  ASSERT_TRUE(doc->DoUndo());
  // Goes back to the value before the drag, past both the 6 it ended on and the 10 set directly on
  // ops[0].
  EXPECT_DOUBLE_EQ(Data(0)->brightness, 0.0);
  EXPECT_FALSE(doc->DoUndo());
}

TEST_F(AttributeManagerTest, EvaluatesTheDocumentAfterEachEditAndPress) {
  hosttest::AttributeManager am(doc);
  am.ShowActiveObjects();
  doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
  // Kept for comparing addresses only: the rebuild replaces this cache, so it must not be
  // dereferenced after the edit.
  BaseObject* before = ops[0]->GetCache();
  ASSERT_NE(before, nullptr);
  // The edit makes the generator dirty; the AM's evaluation rebuilds it before the rows
  // are asked for again.
  ASSERT_TRUE(am.Edit(kMode, GeData(Int32(1))));
  EXPECT_NE(ops[0]->GetCache(), before);
  // The explicit pass made the first build and the edit's own evaluation the second.
  EXPECT_EQ(Data(0)->builds, 2);
  // kZoom is disabled by now because kMode is on, but Edit still accepts the value and evaluates
  // the document.
  ASSERT_TRUE(am.Edit(kZoom, GeData(1.0), true));
  EXPECT_EQ(Data(0)->builds, 3);  // every step of a drag
  ASSERT_TRUE(am.Edit(kZoom, GeData(2.0)));
  EXPECT_EQ(Data(0)->builds, 4);
  // One step for the kMode edit and one for the whole kZoom drag.
  EXPECT_EQ(doc->GetUndoStepCount(), 2);
}

TEST_F(AttributeManagerTest, ForgetsFreedNodes) {
  hosttest::AttributeManager am(doc);
  am.ShowActiveObjects();
  BaseObject* gone = ops[0];
  // ops[0] dangles from here on, so the rest of the test uses ops[1] alone. The manager was shown
  // both objects and has to drop the freed one itself.
  BaseObject::Free(gone);
  ASSERT_EQ(am.Rows().size(), 6u);
  EXPECT_TRUE(am.Edit(kMode, GeData(Int32(1))));
  EXPECT_TRUE(ops[1]->GetDataInstance()->GetBool(kMode));
}

} // namespace
