// The host's tree view: a list of rows (a tree when rows have children) that the plug-in
// describes through TreeViewFunctions. The view holds only the root, the functions and
// the user data it was given; it asks for the rows afresh whenever it draws or takes input,
// so the plug-in may rebuild its rows between calls (call Refresh after doing so).
#pragma once

#include <cinema/customgui.h>
#include <cinema/scene.h>

namespace cinema {

enum : Int32 { CUSTOMGUI_TREEVIEW = 1000475 };

// Settings of the tree view's gadget.
enum : Int32 {
  TREEVIEW_BORDER = FourCC("brdr"),
  TREEVIEW_HAS_HEADER = FourCC("tvhh"),
  TREEVIEW_FIXED_LAYOUT = FourCC("tvfl"),
  TREEVIEW_ALTERNATE_BG = FourCC("tvab"),
  TREEVIEW_NOMULTISELECT = FourCC("tvnm"),
};
// Column types of SetLayout's container (column id -> type).
enum : Int32 { LV_TREE = FourCC("tree") };
// Select's mode is one of the scene's selection modes (SELECTION_NEW, _ADD, _SUB).

// A click on a row: the pointer in the view's own coordinates and the input event.
struct BWHOST_API MouseInfo {
  Int32 x = 0, y = 0;
  Bool doubleClick = false;
  const BaseContainer* event = nullptr;
};

class BWHOST_API TreeViewFunctions {
public:
  virtual ~TreeViewFunctions() = default;
  virtual void* GetFirst(void* root, void* userdata) = 0;
  virtual void* GetDown(void* root, void* userdata, void* obj) = 0;
  virtual void* GetNext(void* root, void* userdata, void* obj) = 0;
  virtual void* GetPred(void* root, void* userdata, void* obj) { (void)root; (void)userdata; (void)obj; return nullptr; }
  // -1: the column takes the view's width.
  virtual Int32 GetColumnWidth(void* root, void* userdata, void* obj, Int32 col, GeUserArea* area);
  // 0 or less: the font's height plus 4.
  virtual Int32 GetLineHeight(void* root, void* userdata, void* obj, Int32 col, GeUserArea* area);
  virtual Bool IsSelected(void* root, void* userdata, void* obj) = 0;
  virtual void Select(void* root, void* userdata, void* obj, Int32 mode) = 0;
  virtual Bool IsOpened(void* root, void* userdata, void* obj) = 0;
  virtual void Open(void* root, void* userdata, void* obj, Bool onoff) { (void)root; (void)userdata; (void)obj; (void)onoff; }
  virtual String GetName(void* root, void* userdata, void* obj) = 0;
  virtual Int GetId(void* root, void* userdata, void* obj) = 0;
  // -1: the row cannot be dragged.
  virtual Int32 GetDragType(void* root, void* userdata, void* obj) { (void)root; (void)userdata; (void)obj; return -1; }
  // Every click on a row is offered here first; true means the plug-in handled it and the
  // view does nothing more with it.
  virtual Bool MouseDown(void* root, void* userdata, void* obj, Int32 col, MouseInfo* mouseinfo, Bool rightButton) {
    (void)root; (void)userdata; (void)obj; (void)col; (void)mouseinfo; (void)rightButton;
    return false;
  }
  // A double click with the left button on a row the plug-in left to the view.
  virtual Int32 DoubleClick(void* root, void* userdata, void* obj, Int32 col, MouseInfo* mouseinfo) {
    (void)root; (void)userdata; (void)obj; (void)col; (void)mouseinfo;
    return 0;
  }
};

class TreeViewArea;

class BWHOST_API TreeViewCustomGui : public iCustomGui {
public:
  TreeViewCustomGui(const BaseContainer& settings, CustomGuiData* plugin);
  ~TreeViewCustomGui() override;

  // Columns: the container maps each column id to its type (LV_TREE).
  Bool SetLayout(Int32 columns, const BaseContainer& layout);
  // What the view shows; a null root empties it. The view never owns any of the three.
  void SetRoot(void* root, TreeViewFunctions* functions, void* userdata);
  // The rows changed: draw them again.
  void Refresh();
  // Scrolls so that the row of obj shows; false when no shown row is obj.
  Bool MakeVisible(void* obj);

  Bool CreateLayout() override;
  void DestroyWindow() override;

private:
  std::unique_ptr<TreeViewArea> _area;
  friend struct TreeViewAccess;
};

} // namespace cinema
