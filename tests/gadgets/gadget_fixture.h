// The Attribute Manager gadgets on a fresh document, with a copy of the development
// catalogue installed and the gadgets registered once per host, as at the plug-in's start.
#pragma once

#include "plugin_fixture.h"
#include "ground/plugin_ids.h"

#include "host_testing_am.h"
#include "host_testing_gui.h"
#include "host_testing_view.h"
#include "host_testing_window.h"
#include "ground/plugin_folder.h"
#include "ground/plugin_registrations.h"
#include "ground/plugin_threads.h"
#include "optics/gadget_data.h"
#include "projector/projector_generator.h"
#include "database/shared_projector_database.h"

#include <cinema/customgui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace bwtest {

inline bool AmGadgetsRegistered() {
  return cinema::FindCustomGuiPlugin(cinema::ID_THROW_RATIO_SCALE_GUI) != nullptr || cinema::RegisterAmGadgets();
}

class GadgetFixture : public ::testing::Test {
protected:
  explicit GadgetFixture(const char* scratchName) : folder{scratchName} {}
  void SetUp() override {
    InstallCatalogueCopy(folder.path(), std::filesystem::path(BW_DEV_DB_DIR) / "projectors.db", installed);
    hosttest::ClearResourceFolders();
    hosttest::AddResourceFolder(BW_SOURCE_DIR);
    RegisterDocumentPlugins();
    ASSERT_TRUE(AmGadgetsRegistered());
    doc.reset(cinema::BaseDocument::Alloc());
  }
  void TearDown() override {
    hosttest::ScriptInput({});
    am.reset();
    hosttest::PumpMainThread();  // the change events the edits posted, while the document lives
    doc.reset();
    cinema::BwStopThreads(std::chrono::seconds(10));
    cinema::BwAllowThreads();
    cinema::projector_db_detail::ResetSharedDatabase();
    cinema::SetPluginRootPath({});
    hosttest::ClearResourceFolders();
  }

  // The optics publish the gadgets' records.
  static void Recompute(cinema::BaseObject* p) {
    p->GetNodeData<cinema::ProjectorGenerator>()->RecalculateBasicOptics(p, nullptr, false);
  }
  // The Attribute Manager showing nodes; area becomes the window rectangle of the user
  // area of the GUI of parameter id.
  void ShowInAm(cinema::Int32 id, const std::vector<cinema::BaseList2D*>& nodes) {
    am = std::make_unique<hosttest::AttributeManager>(doc.get());
    am->SetSelection(nodes);
    am->ShowGuis();
    ASSERT_NE(am->Gui(id), nullptr);
    area = hosttest::GadgetRect(*am->Gui(id), 1000);
    ASSERT_TRUE(area.visible);
  }
  // The left button held at window point (x, y), moved by each dx 5 ms apart, then released.
  static void ScriptPress(int x, int y, const std::vector<int>& dxs) {
    std::vector<hosttest::InputSample> samples;
    hosttest::InputSample s;
    s.x = x;
    s.y = y;
    s.left = true;
    samples.push_back(s);
    for (int dx : dxs) {
      s.time += 5;
      s.x += dx;
      samples.push_back(s);
    }
    hosttest::ScriptInput(samples);
  }

  ScratchFolder folder;
  std::filesystem::path installed = folder.path() / cinema::kDbRelPath;
  DocPtr doc;
  std::unique_ptr<hosttest::AttributeManager> am;
  hosttest::Rect area;
};

} // namespace bwtest
