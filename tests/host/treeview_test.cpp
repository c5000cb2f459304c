// The tree view gadget: rows asked of the plug-in's functions, alternating ground and
// selection, scrolling to a row, clicks offered to the plug-in first, double and right
// clicks, rebuilt rows after a refresh, and letting go of the plug-in's data on close.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_gui.h"
#include "host_testing_window.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace cinema;

// A flat list of rows kept in a deque, so that tests can rebuild it while the view holds
// nothing of it.
struct List : TreeViewFunctions {
  struct Row {
    std::string name;
    bool selected = false;
    std::vector<Row> kids;
    bool opened = false;
  };
  std::deque<Row> rows;
  Int32 lineHeight = 0;  // 0: the view's default
  bool takeClicks = false;
  std::vector<std::string> log;

  Row* At(void* obj) { return static_cast<Row*>(obj); }
  Row* After(Row* r) {
    for (size_t i = 0; i + 1 < rows.size(); ++i)
      if (&rows[i] == r) return &rows[i + 1];
    for (auto& top : rows)
      for (size_t i = 0; i + 1 < top.kids.size(); ++i)
        if (&top.kids[i] == r) return &top.kids[i + 1];
    return nullptr;
  }
  void* GetFirst(void* root, void* ud) override {
    EXPECT_EQ(root, this);
    EXPECT_EQ(ud, &log);
    return rows.empty() ? nullptr : &rows.front();
  }
  void* GetDown(void*, void*, void* obj) override { return At(obj)->kids.empty() ? nullptr : &At(obj)->kids.front(); }
  void* GetNext(void*, void*, void* obj) override { return After(At(obj)); }
  Int32 GetLineHeight(void* root, void* ud, void* obj, Int32 col, GeUserArea* area) override {
    return lineHeight > 0 ? lineHeight : TreeViewFunctions::GetLineHeight(root, ud, obj, col, area);
  }
  Bool IsSelected(void*, void*, void* obj) override { return At(obj)->selected; }
  void Select(void*, void*, void* obj, Int32 mode) override {
    log.push_back("select " + At(obj)->name + " " + std::to_string(mode));
    for (auto& r : rows) r.selected = false;
    At(obj)->selected = true;
  }
  Bool IsOpened(void*, void*, void* obj) override { return At(obj)->opened; }
  void Open(void*, void*, void* obj, Bool on) override {
    log.push_back(std::string(on ? "open " : "close ") + At(obj)->name);
    At(obj)->opened = on;
  }
  String GetName(void*, void*, void* obj) override { return String(At(obj)->name); }
  Int GetId(void*, void*, void* obj) override { return Int(reinterpret_cast<std::intptr_t>(obj)); }
  Bool MouseDown(void*, void*, void* obj, Int32 col, MouseInfo* info, Bool right) override {
    log.push_back(std::string(right ? "right " : "down ") + At(obj)->name + " col " + std::to_string(col) +
                  (info && info->doubleClick ? " double" : ""));
    return takeClicks;
  }
  Int32 DoubleClick(void*, void*, void* obj, Int32, MouseInfo*) override {
    log.push_back("double " + At(obj)->name);
    return 1;
  }
};

struct Window : GeDialog {
  List list;
  TreeViewCustomGui* tree = nullptr;
  BaseContainer settings;
  Window() {
    settings.SetBool(TREEVIEW_BORDER, true);
    settings.SetBool(TREEVIEW_HAS_HEADER, false);
    settings.SetBool(TREEVIEW_ALTERNATE_BG, true);
    settings.SetBool(TREEVIEW_NOMULTISELECT, true);
  }
  Bool CreateLayout() override {
    SetTitle(String("Tree"));
    GroupBegin(0, BFH_SCALEFIT | BFV_SCALEFIT, 1, 0, String(), 0);
    AddEditText(10, BFH_SCALEFIT);
    tree = static_cast<TreeViewCustomGui*>(
        AddCustomGui(20, CUSTOMGUI_TREEVIEW, String(), BFH_SCALEFIT | BFV_SCALEFIT, 0, 100, settings));
    GroupEnd();
    return tree != nullptr;
  }
  Bool InitValues() override {
    if (!GeDialog::InitValues()) return false;
    BaseContainer layout;
    layout.SetInt32(7, LV_TREE);
    tree->SetLayout(1, layout);
    tree->SetRoot(&list, &list, &list.log);
    return true;
  }
};

class TreeView : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::ResetTheme();
    hosttest::SetThemeColor(THEME_SELECTION, 40, 110, 230);
    hosttest::SetThemeColor(THEME_EDIT_BACKGROUND, 10, 10, 12);
    hosttest::SetThemeColor(THEME_EDIT_TEXT, 220, 220, 220);
    for (int i = 0; i < 20; ++i) w.list.rows.push_back({"Row " + std::to_string(i)});
    w.list.rows[0].selected = true;
    ASSERT_TRUE(w.Open(DLG_TYPE::ASYNC, 4321, 0, 0, 200, 0));
  }
  void TearDown() override {
    w.Close();
    hosttest::PumpMainThread();
    hosttest::ResetTheme();
  }
  hosttest::TreeRow Row(const std::string& name) {
    for (const auto& r : hosttest::TreeRows(w, 20))
      if (r.name == name) return r;
    ADD_FAILURE() << "no row " << name;
    return {};
  }
  Window w;
};

TEST_F(TreeView, DrawsRowsWithAlternatingGroundAndTheSelection) {
  const auto area = hosttest::GadgetRect(w, 20);
  ASSERT_TRUE(area.visible);
  EXPECT_EQ(area.h, 100);  // the minimum height asked for
  const auto rows = hosttest::TreeRows(w, 20);
  ASSERT_EQ(rows.size(), 20u);
  const int lineH = rows[0].rect.h;
  EXPECT_GT(lineH, 8);
  EXPECT_EQ(rows[1].rect.y, rows[0].rect.y + lineH);
  EXPECT_EQ(rows[0].rect.y, area.y + 1);  // inside the border
  EXPECT_TRUE(rows[0].selected);
  EXPECT_TRUE(rows[4].rect.visible);
  EXPECT_FALSE(rows[19].rect.visible);  // below the view

  ASSERT_TRUE(hosttest::SaveWindow(w, std::string(BW_TEST_OUTPUT_DIR) + "/host_treeview.png"));
  const int right = area.x + area.w - 14;  // left of the scroll bar
  const UInt32 selected = hosttest::WindowPixel(w, right, rows[0].rect.CenterY());
  const UInt32 even = hosttest::WindowPixel(w, right, rows[2].rect.CenterY());
  const UInt32 odd = hosttest::WindowPixel(w, right, rows[1].rect.CenterY());
  Int32 r, g, b;
  ASSERT_TRUE(GetColorRGB(THEME_SELECTION, r, g, b));
  EXPECT_EQ(selected, (UInt32(r) << 16) | (UInt32(g) << 8) | UInt32(b));
  ASSERT_TRUE(GetColorRGB(THEME_EDIT_BACKGROUND, r, g, b));
  EXPECT_EQ(even, (UInt32(r) << 16) | (UInt32(g) << 8) | UInt32(b));
  EXPECT_NE(odd, even);
  EXPECT_NE(odd, selected);
  // The scroll bar shows, since twenty rows do not fit.
  EXPECT_NE(hosttest::WindowPixel(w, area.x + area.w - 4, area.y + 4), even);
  // Text is drawn in the rows: some pixel of row 3's left part differs from its ground.
  bool ink = false;
  for (int x = area.x + 4; x < area.x + 40 && !ink; ++x)
    for (int y = rows[2].rect.y; y < rows[2].rect.y + lineH; ++y)
      if (hosttest::WindowPixel(w, x, y) != even) ink = true;
  EXPECT_TRUE(ink);
}

TEST_F(TreeView, ClicksAreOfferedToThePluginFirst) {
  auto row3 = Row("Row 3");
  ASSERT_TRUE(hosttest::Click(w, row3.rect.CenterX(), row3.rect.CenterY()));
  EXPECT_EQ(w.list.log, (std::vector<std::string>{"down Row 3 col 7", "select Row 3 0"}));
  EXPECT_TRUE(Row("Row 3").selected);
  EXPECT_FALSE(Row("Row 0").selected);
  // A double click selects and then asks for the double click.
  w.list.log.clear();
  auto row4 = Row("Row 4");
  hosttest::Click(w, row4.rect.CenterX(), row4.rect.CenterY(), 1, true);
  EXPECT_EQ(w.list.log, (std::vector<std::string>{"down Row 4 col 7 double", "select Row 4 0", "double Row 4"}));
  // The right button is offered too, and selects nothing when left to the view.
  w.list.log.clear();
  auto row5 = Row("Row 5");
  hosttest::Click(w, row5.rect.CenterX(), row5.rect.CenterY(), 2);
  EXPECT_EQ(w.list.log, (std::vector<std::string>{"right Row 5 col 7"}));
  EXPECT_TRUE(Row("Row 4").selected);
  // A click the plug-in takes goes no further.
  w.list.log.clear();
  w.list.takeClicks = true;
  hosttest::Click(w, row5.rect.CenterX(), row5.rect.CenterY(), 1, true);
  EXPECT_EQ(w.list.log, (std::vector<std::string>{"down Row 5 col 7 double"}));
  // Below the last row nothing is asked.
  w.list.rows.resize(2);
  w.tree->Refresh();
  w.list.log.clear();
  const auto area = hosttest::GadgetRect(w, 20);
  hosttest::Click(w, area.CenterX(), area.y + area.h - 4);
  EXPECT_TRUE(w.list.log.empty());
}

TEST_F(TreeView, ScrollsToARowAndByTheWheel) {
  List::Row* last = &w.list.rows.back();
  EXPECT_TRUE(w.tree->MakeVisible(last));
  auto rows = hosttest::TreeRows(w, 20);
  EXPECT_TRUE(rows.back().rect.visible);
  EXPECT_FALSE(rows.front().rect.visible);
  const auto area = hosttest::GadgetRect(w, 20);
  EXPECT_EQ(rows.back().rect.y + rows.back().rect.h, area.y + area.h - 1);  // at the bottom edge
  // A row that shows already does not move the list.
  const int before = rows[15].rect.y;
  EXPECT_TRUE(w.tree->MakeVisible(&w.list.rows[15]));
  EXPECT_EQ(hosttest::TreeRows(w, 20)[15].rect.y, before);
  // Up to the top again, then the wheel.
  EXPECT_TRUE(w.tree->MakeVisible(&w.list.rows[0]));
  EXPECT_EQ(hosttest::TreeRows(w, 20)[0].rect.y, area.y + 1);
  hosttest::Wheel(w, area.CenterX(), area.CenterY(), -120);
  EXPECT_EQ(hosttest::TreeRows(w, 20)[3].rect.y, area.y + 1);
  hosttest::Wheel(w, area.CenterX(), area.CenterY(), 1200);
  EXPECT_EQ(hosttest::TreeRows(w, 20)[0].rect.y, area.y + 1);  // not above the first row
  // Something that is no shown row.
  int other = 0;
  EXPECT_FALSE(w.tree->MakeVisible(&other));
  EXPECT_FALSE(w.tree->MakeVisible(nullptr));
}

TEST_F(TreeView, RowsAreAskedAfreshAfterARefresh) {
  // The plug-in rebuilds its rows in new storage; the view holds none of the old ones.
  std::deque<List::Row> rebuilt;
  for (int i = 0; i < 3; ++i) rebuilt.push_back({"New " + std::to_string(i)});
  w.list.rows.swap(rebuilt);
  rebuilt.clear();
  w.tree->Refresh();
  const auto rows = hosttest::TreeRows(w, 20);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].name, "New 2");
  hosttest::Click(w, rows[1].rect.CenterX(), rows[1].rect.CenterY());
  EXPECT_TRUE(hosttest::TreeRows(w, 20)[1].selected);
  // A line height of the plug-in's own.
  w.list.lineHeight = 30;
  w.tree->Refresh();
  EXPECT_EQ(hosttest::TreeRows(w, 20)[1].rect.h, 30);
}

TEST_F(TreeView, ChildrenShowUnderAnOpenedRowAndTheTriangleOpensIt) {
  w.list.rows.resize(2);
  w.list.rows[0].kids = {{"Child a"}, {"Child b"}};
  w.tree->Refresh();
  auto rows = hosttest::TreeRows(w, 20);
  ASSERT_EQ(rows.size(), 2u);
  hosttest::Click(w, rows[0].rect.x + 6, rows[0].rect.CenterY());
  EXPECT_EQ(w.list.log.back(), "open Row 0");
  rows = hosttest::TreeRows(w, 20);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].name, "Child a");
  EXPECT_EQ(rows[1].depth, 1);
  EXPECT_EQ(rows[3].name, "Row 1");
}

TEST_F(TreeView, LetsGoOfTheRootWhenItsWindowCloses) {
  EXPECT_TRUE(hosttest::TreeHasRoot(w, 20));
  w.Close();
  EXPECT_FALSE(hosttest::TreeHasRoot(w, 20));
  // Nothing of the plug-in is asked any more, even when the rows are gone.
  w.list.rows.clear();
  w.list.log.clear();
  EXPECT_TRUE(hosttest::TreeRows(w, 20).empty());
  EXPECT_FALSE(w.tree->MakeVisible(&w.list));
  w.tree->Refresh();
  hosttest::PumpMainThread();
  EXPECT_TRUE(w.list.log.empty());
}

TEST(TreeViewGadget, AnEmptyOrMissingRootShowsNoRows) {
  hosttest::ClaimMainThread();
  Window w;
  ASSERT_TRUE(w.Open(DLG_TYPE::ASYNC, 4322, 0, 0, 200, 0));
  EXPECT_TRUE(hosttest::TreeRows(w, 20).empty());  // the list is empty
  w.tree->SetRoot(nullptr, &w.list, nullptr);
  EXPECT_FALSE(hosttest::TreeHasRoot(w, 20));
  const auto area = hosttest::GadgetRect(w, 20);
  EXPECT_TRUE(hosttest::Click(w, area.CenterX(), area.CenterY()));
  EXPECT_TRUE(w.list.log.empty());
  w.Close();
  hosttest::PumpMainThread();
}

} // namespace
