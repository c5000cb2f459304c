// What the parts of a dialog window share: the gadget tree, the window's state, and the
// layout, painting and input routines over them.
#pragma once

#include <cinema/clipmap.h>
#include <cinema/customgui.h>
#include <cinema/gedialog.h>

#include "gui_state.h"
#include "detail/testing_api.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cinema {

enum class Kind { GROUP, SCROLL, USERAREA, STATIC, EDIT, NUMBER, SLIDER, COMBO, CHECK, BUTTON, SEPH, SEPV, SUB };

struct Element {
  Kind kind = Kind::GROUP;
  Int32 id = 0;
  Int32 flags = 0;
  Int32 reqW = 0, reqH = 0;
  String text;
  Int32 border = BORDER_NONE;
  bool hidden = false;
  bool enabled = true;
  // groups
  Int32 cols = 1, rows = 0;
  Int32 spaceL = 0, spaceT = 0, spaceR = 0, spaceB = 0;
  Int32 gapX = 4, gapY = 4;
  Int32 scrollFlags = 0;
  Int32 scrollY = 0, contentH = 0;
  std::vector<std::unique_ptr<Element>> kids;
  Element* parent = nullptr;
  // gadgets
  bool arrows = false;
  Int32 editFlags = 0;
  GeData value;
  Float min = -1e18, max = 1e18, step = 1;
  std::vector<std::pair<Int32, String>> choices;
  std::string typed;  // a number field's text while the user types
  Int32 caret = -1;   // an edit field's caret as a byte offset; -1 at the end
  bool typing = false;
  GeUserArea* area = nullptr;
  SubDialog* sub = nullptr;
  CustomGuiData* guiPlugin = nullptr;  // set when the window owns the sub-dialog (a custom GUI)
  // layout
  Int32 needW = 0, needH = 0;
  Int32 x = 0, y = 0, w = 0, h = 0;
  Int32 clipX1 = 0, clipY1 = 0, clipX2 = -1, clipY2 = -1;  // what shows of it in the window
  bool shown = false;
};

struct DialogState {
  GeDialog* self = nullptr;
  std::unique_ptr<Element> root;
  std::vector<Element*> building;  // open groups while building
  bool open = false;
  bool built = false;
  DLG_TYPE type = DLG_TYPE::ASYNC;
  Int32 pluginId = 0, subId = 0;
  Int32 x = 0, y = 0, w = 0, h = 0;
  Int32 askedW = 0, askedH = 0;
  String title;
  // The window this dialog is embedded in (sub-dialogs), and the focus of a window.
  GeDialog* host = nullptr;
  GeDialog* focusDialog = nullptr;
  Int32 focusId = -1;
  Int32 timerMs = 0;
  int timerGeneration = 0;
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  GeClipMap* fb = nullptr;
};

struct DialogAccess {
  static DialogState& State(const GeDialog& d) { return *d._state; }
};

namespace hostdialog {

constexpr Int32 kArrowW = 14;
constexpr Int32 kScrollBarW = 12;
constexpr Int32 kCheckSize = 13;

// The host's windows and what tests queued for them.
struct Windows {
  std::vector<GeDialog*> open;
  std::deque<std::function<void(GeDialog&)>> modalScripts;
  std::function<void(GeDialog&)> defaultModal;
  std::deque<Int32> comboChoices;
  std::vector<std::vector<std::string>> comboLists;
  int failInitValues = 0;
  int listener = -1;
};
BWHOST_TESTING_API Windows& TheWindows();

// ---- the gadget tree (dialog_layout.cpp) ----
inline bool IsGroup(const Element& e) { return e.kind == Kind::GROUP || e.kind == Kind::SCROLL; }
// Visits e, its children and the trees of its sub-dialogs, parents first.
template <typename F>
void ForEach(Element& e, const F& f) {
  f(e);
  for (auto& k : e.kids) ForEach(*k, f);
  if (e.kind == Kind::SUB && e.sub && DialogAccess::State(*e.sub).root) ForEach(*DialogAccess::State(*e.sub).root, f);
}
// The first element with the id in this dialog's own tree; FindDeep searches sub-dialogs too.
Element* Find(Element* e, Int32 id);
BWHOST_TESTING_API Element* FindDeep(Element* e, Int32 id);
// The window a (sub-)dialog shows in.
BWHOST_TESTING_API GeDialog& TopDialog(GeDialog& d);
BWHOST_TESTING_API const GeDialog& TopDialog(const GeDialog& d);
DialogState& TopState(GeDialog& d);

// ---- layout (dialog_layout.cpp) ----
Int32 TextW(const String& s, Int32 font = FONT_UI);
Int32 LineH(Int32 font = FONT_UI);
// Frame insets of a group: border frame plus the border space.
void Insets(const Element& e, Int32& l, Int32& t, Int32& r, Int32& b);
// A number gadget's text, and the text of a combo box's chosen entry.
std::string FormatNumber(const Element& e);
String ComboText(const Element& e);
// Measures the tree and places every element in the window's size.
void Layout(DialogState& s);
// Lays out the window that shows d again, when it is open.
void Relayout(GeDialog& d);

// ---- painting (dialog_paint.cpp) ----
// Draws the whole window (gadgets and user areas) into its framebuffer.
BWHOST_TESTING_API void Compose(GeDialog& dialog);

// ---- input (dialog_input.cpp) ----
BaseContainer ActionMessage(Int32 id, const GeData& value);
// A number field's typed text becomes its value (and a command) when it reads as a number.
void CommitTyping(GeDialog& owner, Element& e);
// Moves the window's keyboard focus; the gadget that loses it commits what was typed.
BWHOST_TESTING_API void SetFocus(GeDialog& top, GeDialog* owner, Int32 id);
BWHOST_TESTING_API bool Click(GeDialog& dialog, int x, int y, Int32 button, bool doubleClick, Int32 qualifiers);
BWHOST_TESTING_API void Key(GeDialog& dialog, Int32 keyCode, const std::string& text, Int32 qualifiers);
BWHOST_TESTING_API Int32 CursorAt(GeDialog& dialog, int x, int y);
BWHOST_TESTING_API void Wheel(GeDialog& dialog, int x, int y, Int32 delta);

} // namespace hostdialog
} // namespace cinema
