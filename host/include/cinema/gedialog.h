// Dialog windows: a tree of groups and gadgets built in CreateLayout, laid out in two
// passes (each element's minimum size from its text and GetMinSize, then the window's
// space shared out by the layout flags), drawn into one framebuffer per window.
//
// A user's change of a gadget calls Command(gadget id, action message); setting a value
// from code never does. A user area's SendParentMessage reaches Command at once.
#pragma once

#include <cinema/basecontainer.h>
#include <cinema/userarea.h>

#include <memory>

namespace cinema {

// Layout flags. Horizontal: centre 0, left 8, right 16, fit (both edges) 24; scale 32
// takes a share of extra width. Vertical: centre 0, top 1, bottom 2, fit 3; scale 4.
enum : Int32 {
  BFH_CENTER = 0,
  BFH_LEFT = 8,
  BFH_RIGHT = 16,
  BFH_FIT = 24,
  BFH_SCALE = 32,
  BFH_SCALEFIT = 56,
  BFH_MASK = 56,
  BFV_CENTER = 0,
  BFV_TOP = 1,
  BFV_BOTTOM = 2,
  BFV_FIT = 3,
  BFV_SCALE = 4,
  BFV_SCALEFIT = 7,
  BFV_MASK = 7,
};

// Group frames: 0 none; 5 a frame with the group's title on its top edge.
enum : Int32 { BORDER_NONE = 0, BORDER_THIN = 1, BORDER_GROUP_TITLED = 5 };

// Scroll groups: which bars exist (vertical 4, horizontal 8) and whether they show only
// when the content overflows (512).
enum : Int32 { SCROLLGROUP_VERT = 4, SCROLLGROUP_HORIZ = 8, SCROLLGROUP_AUTOVERT = 512, SCROLLGROUP_AUTOHORIZ = 1024 };

// Edit fields: 16 delivers Up and Down keys in the action message ('keyu', 'keyd').
enum : Int32 { EDITTEXT_UPDOWN_KEYS = 16 };

enum class USERAREAFLAGS : Int32 { NONE = 0, COREMESSAGE = 4 };

// Window kinds: modal windows block Open until Close; asynchronous ones stay open.
enum class DLG_TYPE : Int32 { MODAL = 10, MODAL_RESIZEABLE = 11, ASYNC = 20 };

enum : Int32 { FORMAT_FLOAT = 1, FORMAT_INT = 2 };

// Message and action keys.
enum : Int32 {
  BFM_ACTION = FourCC("bACT"),
  BFM_ACTION_ID = FourCC("meid"),
  BFM_ACTION_VALUE = FourCC("meva"),
  BFM_ACTION_INDRAG = FourCC("medr"),
  BFM_ACTION_KEY_UP = FourCC("keyu"),
  BFM_ACTION_KEY_DOWN = FourCC("keyd"),
  BFM_LAYOUT_CHANGED = FourCC("fLAY"),
  BFM_INPUT = FourCC("bIPN"),
  // To a user area: which cursor the pointer at (BFM_CURSORINFO_X, BFM_CURSORINFO_Y)
  // shows; the answer is a BFM_GETCURSORINFO container with RESULT_CURSOR.
  BFM_GETCURSORINFO = FourCC("cinf"),
  BFM_CURSORINFO_X = 3,
  BFM_CURSORINFO_Y = 4,
  BFM_TIMER_MESSAGE = FourCC("timr"),
  // To an edit field: put its caret at the byte offset under BFM_EDITFIELD_CURSOR_POS
  // (clamped to the text).
  BFM_EDITFIELD_SETCURSOR = FourCC("setc"),
  BFM_EDITFIELD_CURSOR_POS = 1,
  IDC_OK = 1,
  IDC_CANCEL = 2,
};

struct DialogState;
struct Element;
class SubDialog;
class iCustomGui;

class BWHOST_API GeDialog {
public:
  GeDialog();
  virtual ~GeDialog();
  GeDialog(const GeDialog&) = delete;
  GeDialog& operator=(const GeDialog&) = delete;

  virtual Bool CreateLayout() { return true; }
  // The base answers whether the window's gadgets exist (false before a layout).
  virtual Bool InitValues();
  virtual Bool CoreMessage(Int32 id, const BaseContainer& msg) { (void)id; (void)msg; return true; }
  virtual Bool Command(Int32 id, const BaseContainer& msg) { (void)id; (void)msg; return true; }
  // Input events arrive as 'bIPN' first; a non-zero answer consumes them.
  virtual Int32 Message(const BaseContainer& msg, BaseContainer& result) { (void)msg; (void)result; return 0; }
  virtual void Timer(const BaseContainer& msg) { (void)msg; }
  // True keeps the window open.
  virtual Bool AskClose() { return false; }
  virtual void DestroyWindow() {}

  // Opens the window (a negative position centres it; zero sizes take the layout's minimum).
  // Asynchronous windows stay open; a modal Open returns after Close.
  Bool Open(DLG_TYPE type, Int32 pluginId, Int32 x = -1, Int32 y = -1, Int32 w = 0, Int32 h = 0, Int32 subId = 0);
  Bool Close();
  Bool IsOpen() const;
  // Opens the window again as a saved layout holds it (asynchronous, at its last place).
  Bool RestoreLayout(Int32 pluginId, Int32 subId, void* secret);
  void SetTitle(const String& title);

  // ---- layout building ----
  Bool GroupBegin(Int32 id, Int32 flags, Int32 cols, Int32 rows, const String& title, Int32 groupFlags,
                  Int32 minW = 0, Int32 minH = 0);
  Bool GroupEnd();
  Bool GroupBorder(Int32 borderStyle);
  Bool GroupBorderNoTitle(Int32 borderStyle);
  Bool GroupBorderSpace(Int32 left, Int32 top, Int32 right, Int32 bottom);
  Bool GroupSpace(Int32 spaceX, Int32 spaceY);
  // A group whose content scrolls inside the group's own size.
  Bool ScrollGroupBegin(Int32 id, Int32 flags, Int32 scrollFlags, Int32 minW = 0, Int32 minH = 0);

  Bool AddUserArea(Int32 id, Int32 flags, Int32 minW = 0, Int32 minH = 0);
  Bool AttachUserArea(GeUserArea& area, Int32 id, USERAREAFLAGS flags = USERAREAFLAGS::NONE);
  Bool AddStaticText(Int32 id, Int32 flags, Int32 minW, Int32 minH, const String& text, Int32 borderStyle);
  Bool AddEditText(Int32 id, Int32 flags, Int32 minW = 0, Int32 minH = 0, Int32 editFlags = 0);
  Bool AddEditNumber(Int32 id, Int32 flags, Int32 minW = 0, Int32 minH = 0);
  Bool AddEditNumberArrows(Int32 id, Int32 flags, Int32 minW = 0, Int32 minH = 0);
  Bool AddSlider(Int32 id, Int32 flags, Int32 minW = 0, Int32 minH = 0);
  Bool AddComboBox(Int32 id, Int32 flags, Int32 minW = 0, Int32 minH = 0, Bool allowFiltering = false);
  Bool AddChild(Int32 id, Int32 childId, const String& text);
  Bool FreeChildren(Int32 id);
  Bool AddCheckbox(Int32 id, Int32 flags, Int32 minW, Int32 minH, const String& text);
  Bool AddButton(Int32 id, Int32 flags, Int32 minW, Int32 minH, const String& text);
  Bool AddSeparatorH(Int32 minW, Int32 flags = BFH_FIT);
  Bool AddSeparatorV(Int32 minH, Int32 flags = BFV_FIT);
  Bool AddSubDialog(Int32 id, Int32 flags, Int32 minW = 0, Int32 minH = 0);
  // A registered custom GUI as a gadget: allocated with settings, owned by the window
  // (freed with its group or the dialog). Null when the GUI is unknown or fails.
  iCustomGui* AddCustomGui(Int32 id, Int32 guiId, const String& name, Int32 flags, Int32 minW, Int32 minH,
                           const BaseContainer& settings);
  Bool AttachSubDialog(SubDialog* sub, Int32 id);

  // ---- changing the layout ----
  Bool HideElement(Int32 id, Bool hide);
  // Measures the element again and lays the window out anew.
  Bool LayoutChanged(Int32 id);
  // Destroys what the group holds (user areas inside are detached); new gadgets may follow
  // until the next LayoutChanged.
  Bool LayoutFlushGroup(Int32 id);
  Bool Enable(Int32 id, Bool enabled);
  Bool IsEnabled(Int32 id) const;
  // Gives the gadget the keyboard focus.
  Bool Activate(Int32 id);

  // ---- values; a read of a gadget that does not exist fails ----
  Bool SetString(Int32 id, const String& text);
  Bool GetString(Int32 id, String& text) const;
  Bool SetInt32(Int32 id, Int32 value, Int32 min = -2147483647 - 1, Int32 max = 2147483647, Int32 step = 1);
  Bool GetInt32(Int32 id, Int32& value) const;
  Bool SetFloat(Int32 id, Float value, Float min = -1e18, Float max = 1e18, Float step = 1.0,
                Int32 format = FORMAT_FLOAT);
  Bool GetFloat(Int32 id, Float& value) const;
  Bool SetBool(Int32 id, Bool value);
  Bool GetBool(Int32 id, Bool& value) const;

  // Calls Timer every ms milliseconds of the host's clock while open; 0 stops.
  void SetTimer(Int32 ms);
  // From a sub-dialog to the window holding it: 'bACT' reaches that window's Command with
  // the sub-dialog's gadget id, 'fLAY' lays the window out anew, anything else its Message.
  Bool SendParentMessage(const BaseContainer& msg);
  // The gadget id under which this dialog sits in the window holding it (a sub-dialog or a
  // custom GUI); 0 for a window of its own.
  Int32 GetId() const;
  // Sends msg to the dialog's Message, as the host would.
  Int32 SendMessage(const BaseContainer& msg, BaseContainer& result);
  // Sends msg to one gadget (BFM_EDITFIELD_SETCURSOR to an edit field); false when the
  // gadget does not exist or does not take the message.
  Bool SendMessage(Int32 id, const BaseContainer& msg);

private:
  std::unique_ptr<DialogState> _state;
  friend struct DialogAccess;
};

// A dialog embedded in another window at a sub-dialog gadget.
class BWHOST_API SubDialog : public GeDialog {};

} // namespace cinema
