// Description resources of a plug-in folder, and preferences page values.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_gui.h"
#include "../gui/description_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// Checks that JSON description resources are found, parsed or refused, and that preference pages
// register and get their default values. Each test begins with an empty folder named after the
// process id, and with the host's resource folders and registrations reset. Write puts a JSON file
// into that folder, but LoadDescription finds it only once the folder has been made known through
// GeResource::Init or AddResourceFolder. The tests then load by resource name or by registered
// plug-in id and look parameters up by their own ids.
class DescriptionTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::path(BW_TEST_OUTPUT_DIR) / ("description_" + std::to_string(::getpid()));
    // Clears what a run with the same process id may have left behind if it ended before TearDown.
    fs::remove_all(root);
    fs::create_directories(root / "res/description");
    hosttest::ClearResourceFolders();
    hosttest::ResetRegistrations();
  }
  void TearDown() override { fs::remove_all(root); }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a test loads it.
    std::ofstream(root / "res/description" / (name + ".json")) << text;
  }
  fs::path root;
};

TEST_F(DescriptionTest, LoadsTheResourceRegisteredForAnId) {
  Write("otest", R"({"name": "otest", "parameters": [
      {"id": 1000, "type": "real", "label": "Brightness", "min": 0, "max": 1, "step": 0.01, "unit": "percent"},
      {"id": 1001, "type": "bool", "label": "On", "keepStored": true},
      {"id": 1031, "type": "gradient", "label": "Ramp"}]})");
  Description d;
  EXPECT_FALSE(d.LoadDescription(String("otest")));  // the folder is not known yet
  // Initialising a plug-in's resources makes its folder known.
  GeResource resource;
  ASSERT_TRUE(resource.Init(Filename(String(root.string()))));
  // Ties the number to the name, so the load by id below reaches the same otest.json that the load
  // by name missed while the folder was unknown.
  ASSERT_TRUE(RegisterDescription(1999500, String("otest")));
  ASSERT_TRUE(d.LoadDescription(1999500));
  EXPECT_TRUE(d.IsLoaded());
  ASSERT_EQ(d.GetParameters().size(), 3u);
  const DescriptionParameter* p = d.Find(1000);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->type, "real");
  EXPECT_EQ(p->label, String("Brightness"));
  // The range comes from min and max in the resource: 1000 declares 0 to 1, while 1001 declares
  // neither and so reports no range.
  EXPECT_TRUE(p->hasRange);
  EXPECT_EQ(p->max, 1.0);
  EXPECT_EQ(p->unit, "percent");
  EXPECT_FALSE(d.Find(1001)->hasRange);
  EXPECT_FALSE(p->settings.GetBool(hostgui::kDescKeepStored));
  EXPECT_TRUE(d.Find(1001)->settings.GetBool(hostgui::kDescKeepStored));
  // An id the resource does not declare gives a null pointer, so callers have to check before they
  // use the result.
  EXPECT_EQ(d.Find(42), nullptr);
  EXPECT_FALSE(Description().LoadDescription(1999501));  // nothing registered
}

TEST_F(DescriptionTest, NodePluginsFindTheResourceTheyRegisteredWith) {
  Write("onode", R"({"name": "onode", "parameters": [{"id": 1000, "type": "long", "label": "Shape"}]})");
  hosttest::AddResourceFolder(root.string());
  // The resource name goes in with the plug-in's registration, so the id loads without a
  // RegisterDescription call. The second plug-in gives no name and therefore has nothing to load.
  ASSERT_TRUE(RegisterObjectPlugin(1999502, String("Node"), 4, [] { return static_cast<NodeData*>(new ObjectData()); },
                                   String("onode"), nullptr, 0));
  ASSERT_TRUE(RegisterObjectPlugin(1999503, String("Bare"), 4, [] { return static_cast<NodeData*>(new ObjectData()); },
                                   String(), nullptr, 0));
  Description d;
  ASSERT_TRUE(d.LoadDescription(1999502));
  EXPECT_NE(d.Find(1000), nullptr);
  EXPECT_FALSE(Description().LoadDescription(1999503));
}

TEST_F(DescriptionTest, RefusesMalformedResources) {
  hosttest::AddResourceFolder(root.string());
  // Pairs of resource name and text, each to be refused as a whole. The id 4294967296 is 2 to the
  // power of 32: cut down to 32 bits it would become 0, so it has to be refused before any
  // narrowing. In "twice" both parameters are valid alone and only the repeated id is wrong; in
  // "range" the min of 2 lies above the max of 1.
  const std::pair<const char*, const char*> bad[] = {
      {"notjson", "{ parameters: "},
      {"noarray", R"({"parameters": {}})"},
      {"badtype", R"({"parameters": [{"id": 1, "type": "colour", "label": "x"}]})"},
      {"badid", R"({"parameters": [{"id": -4, "type": "real", "label": "x"}]})"},
      {"hugeid", R"({"parameters": [{"id": 4294967296, "type": "real", "label": "x"}]})"},
      {"twice", R"({"parameters": [{"id": 1, "type": "real", "label": "x"}, {"id": 1, "type": "bool", "label": "y"}]})"},
      {"range", R"({"parameters": [{"id": 1, "type": "real", "label": "x", "min": 2, "max": 1}]})"},
      {"nolabel", R"({"parameters": [{"id": 1, "type": "real"}]})"},
      {"customnotype", R"({"parameters": [{"id": 1, "type": "custom", "label": "x"}]})"},
      {"typeonreal", R"({"parameters": [{"id": 1, "type": "real", "datatype": 1069936, "label": "x"}]})"},
      {"badgui", R"({"parameters": [{"id": 1, "type": "real", "customgui": "slider", "label": "x"}]})"},
      {"cycleonreal", R"({"parameters": [{"id": 1, "type": "real", "label": "x", "cycle": []}]})"},
      {"cyclekey", R"({"parameters": [{"id": 1, "type": "long", "label": "x", "cycle": [{"value": 0.5, "label": "a"}]}]})"},
      {"cycletwice", R"({"parameters": [{"id": 1, "type": "long", "label": "x",
          "cycle": [{"value": 1, "label": "a"}, {"value": 1, "label": "b"}]}]})"},
      {"hiddentext", R"({"parameters": [{"id": 1, "type": "long", "label": "x", "hidden": "yes"}]})"},
      {"keeptext", R"({"parameters": [{"id": 1, "type": "real", "label": "x", "min": 0, "max": 1, "keepStored": 1}]})"},
  };
  for (const auto& [name, text] : bad) {
    Write(name, text);
    // A new Description for each row, so that IsLoaded answers for this resource alone.
    Description d;
    EXPECT_FALSE(d.LoadDescription(String(name))) << name;
    EXPECT_FALSE(d.IsLoaded());
  }
  // An empty parameter list is valid, and so is leaving out "name". The rows above leave it out
  // too, so that cannot be why they were refused.
  Write("good", R"({"parameters": []})");
  EXPECT_TRUE(Description().LoadDescription(String("good")));
  // Followed as a path, this name would lead back to the good.json just written. The refusal
  // therefore comes from the form of the name, not from a missing file.
  EXPECT_FALSE(Description().LoadDescription(String("../description/good")));
  EXPECT_FALSE(Description().LoadDescription(String("")));
}

TEST_F(DescriptionTest, DeclaresCustomDataTypesCustomGuisAndCycles) {
  hosttest::AddResourceFolder(root.string());
  Write("ocustom", R"({"name": "ocustom", "parameters": [
      {"id": 2015, "type": "custom", "datatype": 1069936, "customgui": 1070178, "label": "Calculation"},
      {"id": 2001, "type": "long", "label": "Driving input",
       "cycle": [{"value": 2, "label": "Throw distance"}, {"value": 1, "label": "Image width"}]},
      {"id": 4001, "type": "bool", "label": "Beam", "hidden": true}]})");
  Description d;
  ASSERT_TRUE(d.LoadDescription(String("ocustom")));
  const DescriptionParameter* calc = d.Find(2015);
  ASSERT_TRUE(calc);
  // The resource's "datatype" ends up in dtype, while "customgui" goes into the settings container
  // under DESC_CUSTOMGUI.
  EXPECT_EQ(calc->dtype, 1069936);
  EXPECT_EQ(calc->settings.GetInt32(DESC_CUSTOMGUI), 1070178);
  // The cycle keeps the resource's order and texts.
  const BaseContainer* cycle = d.GetParameterI(DescID(2001))->GetContainerInstance(DESC_CYCLE);
  ASSERT_TRUE(cycle);
  std::vector<std::pair<Int32, std::string>> entries;
  // Reads the entries by position, because a lookup by id would not show their order. The resource
  // lists 2 before 1, so a cycle sorted by id would fail the comparison.
  for (Int32 i = 0; i < cycle->GetCount(); ++i)
    entries.emplace_back(cycle->GetIndexId(i), cycle->GetString(cycle->GetIndexId(i)).GetUtf8());
  EXPECT_EQ(entries, (std::vector<std::pair<Int32, std::string>>{{2, "Throw distance"}, {1, "Image width"}}));
  EXPECT_TRUE(d.Find(4001)->settings.GetBool(DESC_HIDE));
  EXPECT_FALSE(calc->settings.GetBool(DESC_HIDE));
}

TEST_F(DescriptionTest, DataTypeDefaultsStartElementsDeclaredInCode) {
  const BaseContainer group = GetCustomDataTypeDefault(DTYPE_GROUP);
  EXPECT_EQ(group.GetInt32(DESC_COLUMNS), 1);
  const BaseContainer real = GetCustomDataTypeDefault(DA_REAL);
  EXPECT_EQ(real.GetInt32(DESC_CUSTOMGUI), DA_REAL);
  EXPECT_EQ(real.GetInt32(DESC_ANIMATE), 1);
  EXPECT_TRUE(real.GetString(DESC_NAME).IsEmpty());
}

TEST_F(DescriptionTest, PrefsValuesGetTheirDefaultOnce) {
  BaseContainer bc;
  bc.SetFloat(1, 0.7);
  // Entry 1 already holds 0.7 and keeps it; entry 2 is missing and takes the default 0.2. Both
  // calls return true, so the result does not tell which of the two happened.
  EXPECT_TRUE(PrefsDialogObject::InitPrefsValue(1, GeData(0.2), nullptr, DescID(), &bc));
  EXPECT_TRUE(PrefsDialogObject::InitPrefsValue(2, GeData(0.2), nullptr, DescID(), &bc));
  EXPECT_EQ(bc.GetFloat(1), 0.7);
  EXPECT_EQ(bc.GetFloat(2), 0.2);
  // Gradients stay with the page.
  EXPECT_TRUE(PrefsDialogObject::InitPrefsValue(3, GeData(CUSTOMDATATYPE_GRADIENT, Gradient()), nullptr, DescID(), &bc));
  // DA_NIL shows that nothing was stored under 3, although the call succeeded.
  EXPECT_EQ(bc.GetType(3), DA_NIL);
  // With no container to write to, the call reports failure.
  EXPECT_FALSE(PrefsDialogObject::InitPrefsValue(4, GeData(1.0), nullptr, DescID(), nullptr));
}

struct Page : PrefsDialogObject {
  static NodeData* Alloc() { return new Page(); }
};

TEST_F(DescriptionTest, RegisteredPagesCanBeMade) {
  // Before the id is registered there is no allocator to run, and the result is empty.
  EXPECT_FALSE(hosttest::AllocPrefsPage(1999600));
  ASSERT_TRUE(PrefsDialogObject::Register(1999600, Page::Alloc, String("Page"), String("page"), 0, 0));
  // The cast proves that Page::Alloc made the object. The raw pointer is used only within this
  // statement, as the holder it comes from is a temporary.
  EXPECT_TRUE(dynamic_cast<Page*>(hosttest::AllocPrefsPage(1999600).get()));
}

} // namespace
