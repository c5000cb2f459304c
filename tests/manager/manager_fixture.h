// The demo hall with the manager's states set up, and the Projector Manager window on it:
// groups "Front" (open: Front Left, locked, and Front Centre, soloed) and "Side"
// (collapsed: Side Stack), Front Right ungrouped.
#pragma once

#include "pixel_colour.h"
#include "ground/plugin_ids.h"
#include "plugin_fixture.h"

#include "host_testing_dialogs.h"
#include "host_testing_window.h"
#include "manager/manager_dialog.h"

#include <cinema/documentio.h>

#include <filesystem>
#include <functional>

namespace bwtest {

class ManagerWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterBuildPlugins(folder.path(), std::filesystem::path(BW_DEV_DB_DIR) / "projectors.db");
    if (HasFatalFailure()) return;
    hosttest::ResetTheme();
    hosttest::ClearModalServices();
    hosttest::ClearPopups();
    cinema::String error;
    doc = bwtest::LoadDemoHall(&error);
    ASSERT_NE(doc, nullptr) << error.ToStdString();
    // The window's group operations are tested from a hall without groups.
    UngroupDemo(doc);
    cinema::InsertBaseDocument(doc);
    cinema::SetActiveDocument(doc);
    Evaluate();
  }
  void TearDown() override {
    if (dialog.IsOpen()) dialog.Close();
    hosttest::FreeAllDocuments();
    hosttest::ClearModalServices();
    hosttest::ClearPopups();
    cinema::projector_db_detail::SetDevelopmentCandidates({});
    cinema::projector_db_detail::ResetSharedDatabase();
    cinema::SetPluginRootPath({});
  }

  void Evaluate() {
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, cinema::BUILDFLAGS::NONE));
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, cinema::BUILDFLAGS::NONE));
  }

  cinema::BaseObject* Find(const char* name) {
    for (cinema::BaseObject* op : cinema::BwCollectProjectors(doc))
      if (op->GetName().GetUtf8() == name) return op;
    ADD_FAILURE() << "no projector " << name;
    return nullptr;
  }

  void ArrangeDemo() {
    using namespace cinema;
    BwSetGroup(Find("Front Left"), "Front");
    BwSetGroup(Find("Front Centre"), "Front");
    BwSetGroup(Find("Side Stack"), "Side");
    BwWriteGroups(doc, {{"Front", false}, {"Side", true}});
    BwSetSwitch(Find("Front Left"), BW_SWITCH_LOCKED, true);
    BwSetSwitch(Find("Front Centre"), BW_SWITCH_SOLO, true);
    BwReconcileSolo(doc);
  }

  void Open() {
    ASSERT_TRUE(dialog.Open(cinema::DLG_TYPE::ASYNC, cinema::ID_PROJECTOR_MANAGER_COMMAND, -1, -1, 500, 560));
    hosttest::ComposeWindow(dialog);
  }

  hosttest::Rect Area(cinema::Int32 id) { return hosttest::GadgetRect(dialog, id); }

  // The window rectangle of the list's hit rectangle with this action on row `row`.
  hosttest::Rect Cell(cinema::ManagerAction action, int row) {
    const hosttest::Rect list = Area(cinema::MANAGER_LIST_AREA);
    for (const auto& h : dialog.List().hits.All())
      if (h.action == action && h.value == row)
        return {list.x + h.x0, list.y + h.y0, h.x1 - h.x0, h.y1 - h.y0, true};
    return {};
  }

  int RowIndex(const std::string& name) const {
    const auto& rows = dialog.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].name == name) return int(i);
    return -1;
  }

  // Whether some pixel of the window rectangle is within one step of colour.
  bool Shows(const hosttest::Rect& r, const cinema::Vector& colour) {
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x)
        if (Near(hosttest::WindowPixel(dialog, x, y), colour)) return true;
    return false;
  }

  std::string Save(const std::string& name) {
    const auto dir = std::filesystem::path(BW_TEST_OUTPUT_DIR) / "manager";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    EXPECT_TRUE(hosttest::SaveWindow(dialog, path));
    return path;
  }

  ScratchFolder folder{"manager"};
  cinema::BaseDocument* doc = nullptr;
  cinema::ProjectorManagerDialog dialog;
};

} // namespace bwtest
