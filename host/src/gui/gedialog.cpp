// Dialog windows of the headless host: the GeDialog interface (building the gadget tree,
// opening and closing windows, values of gadgets) and what user areas and sub-dialogs ask
// of the window that holds them. Layout, painting and input live beside it (dialog_*.cpp).
#include <cinema/customgui.h>
#include <cinema/general.h>
#include <cinema/gedialog.h>

#include "dialog_state.h"
#include "system/system_state.h"

#include <algorithm>
#include <cmath>

namespace cinema {

namespace hostdialog {

// Keeps the gadget tree of a dialog and carries it through its life. Open builds the tree by
// running CreateLayout, in which the Add and Group calls append to the innermost open group, then
// lays it out, initialises values and, for modal types, runs a queued script before closing.
// Sub-dialogs and user areas are linked both ways with the element that shows them, so attaching,
// flushing and destroying must clear both ends. Callbacks may destroy the dialog, which is why a
// weak token is checked after them. The window list is never freed, so dialogs destroyed at
// program exit can still take themselves off it.
Windows& TheWindows() {
  static auto* w = new Windows();
  return *w;
}

} // namespace hostdialog

using namespace hostdialog;

namespace {

// Cuts the links between a subtree and the areas and sub-dialogs it shows, before its elements go
// away. Because x.sub is cleared during the visit, ForEach does not go on into the sub-dialog's
// tree: that dialog keeps its own gadgets and areas.
void Detach(Element& e) {
  ForEach(e, [](Element& x) {
    if (x.area) {
      UserAreaState& s = UserAreaAccess::State(*x.area);
      s.dialog = nullptr;
      s.gadgetId = -1;
      s.coreMessages = false;
      x.area = nullptr;
    }
    if (x.sub) {
      // The host is cleared before Free, so a sub-dialog destroyed there does not walk back into
      // the tree being taken apart.
      DialogAccess::State(*x.sub).host = nullptr;
      // guiPlugin is set just for custom GUIs the window owns; other sub-dialogs belong to their
      // creator and are merely let go.
      if (x.guiPlugin) x.guiPlugin->Free(static_cast<iCustomGui*>(x.sub), nullptr);
      x.sub = nullptr;
      x.guiPlugin = nullptr;
    }
  });
}

void Broadcast(Int32 id) {
  BaseContainer msg(id);
  // Works on a copy, as a CoreMessage handler may open or close windows and so change the list.
  const std::vector<GeDialog*> open = TheWindows().open;
  for (GeDialog* d : open) {
    auto& all = TheWindows().open;
    if (std::find(all.begin(), all.end(), d) == all.end()) continue;  // closed by an earlier one
    // The token expires with the dialog's state, which tells whether the handler destroyed the
    // dialog.
    std::weak_ptr<int> token = DialogAccess::State(*d).alive;
    d->CoreMessage(id, msg);
    if (token.expired() || !DialogAccess::State(*d).root) continue;
    std::vector<GeUserArea*> areas;
    std::vector<SubDialog*> subs;
    // Receivers are collected first, because a handler may rebuild the tree during the walk. The
    // walk enters nested sub-dialogs, which are not in the window list and are reached this way.
    ForEach(*DialogAccess::State(*d).root, [&](Element& e) {
      if (e.area && UserAreaAccess::State(*e.area).coreMessages) areas.push_back(e.area);
      if (e.sub) subs.push_back(e.sub);
    });
    for (SubDialog* s : subs) s->CoreMessage(id, msg);
    for (GeUserArea* a : areas) a->CoreMessage(id, msg);
  }
}

} // namespace

// ---- GeDialog ----

GeDialog::GeDialog() : _state(std::make_unique<DialogState>()) { _state->self = this; }

// Takes the dialog off the window list and out of its host's tree, then releases what its own tree
// shows. Clearing guiPlugin along with sub keeps the host from later freeing a custom GUI that is
// already being destroyed.
GeDialog::~GeDialog() {
  auto& open = TheWindows().open;
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  // A sub-dialog held as a member of its window dies before the window lets go of it.
  if (GeDialog* host = _state->host; host && DialogAccess::State(*host).root) {
    ForEach(*DialogAccess::State(*host).root, [this](Element& e) {
      if (e.sub == this) {
        e.sub = nullptr;
        e.guiPlugin = nullptr;
      }
    });
  }
  if (_state->root) Detach(*_state->root);
  if (_state->fb) GeClipMap::Free(_state->fb);
}

Bool GeDialog::InitValues() {
  Windows& w = TheWindows();
  // Lets a test make this base version fail a set number of times: with 2, the next two calls
  // return false and the third goes on to the normal check.
  if (w.failInitValues > 0) {
    --w.failInitValues;
    return false;
  }
  return _state->root != nullptr;
}

namespace {
// Replaces the dialog's tree with a new root group and lets CreateLayout fill it. The old tree is
// detached first, so areas and sub-dialogs keep no link to freed elements, and the focus is
// dropped because it named a gadget of that tree.
bool Build(GeDialog& d) {
  DialogState& s = DialogAccess::State(d);
  if (s.root) Detach(*s.root);
  s.root = std::make_unique<Element>();
  s.root->flags = BFH_SCALEFIT | BFV_SCALEFIT;
  s.root->spaceL = s.root->spaceT = s.root->spaceR = s.root->spaceB = 4;
  s.building = {s.root.get()};
  s.focusDialog = nullptr;
  s.focusId = -1;
  const bool ok = d.CreateLayout();
  // Resets the stack to the root, so a GroupBegin without its GroupEnd does not stay open after
  // the build.
  s.building = {s.root.get()};
  return ok;
}
} // namespace

Bool GeDialog::Open(DLG_TYPE type, Int32 pluginId, Int32 x, Int32 y, Int32 w, Int32 h, Int32 subId) {
  DialogState& s = *_state;
  // An open dialog is left as it is; the new position, size and type are not applied.
  if (s.open) return true;
  if (!GeIsMainThread()) return false;
  s.type = type;
  s.pluginId = pluginId;
  s.subId = subId;
  s.askedW = std::max(0, w);
  s.askedH = std::max(0, h);
  if (!Build(*this)) {
    s.root.reset();
    return false;
  }
  s.open = true;
  Windows& wins = TheWindows();
  wins.open.push_back(this);
  // One listener serves all windows. It is registered at the first opening, and the stored number
  // keeps later ones from adding another.
  if (wins.listener < 0) wins.listener = hostevents::AddCoreMessageListener([](Int32 id) { Broadcast(id); });
  // The first layout gives the size that centring needs; a second one follows InitValues, which
  // may change what the gadgets hold.
  Layout(s);
  s.x = x;
  s.y = y;
  if (x < 0 || y < 0) {
    // Centred on the screen's work area.
    Int32 sx1 = 0, sy1 = 0, sx2 = 1920, sy2 = 1080;
    (void)GeGetScreenDimensions(0, 0, false, &sx1, &sy1, &sx2, &sy2);
    // Each negative coordinate is centred on its own: a 400 wide window on a screen from 0 to 1920
    // gets x 760.
    if (x < 0) s.x = sx1 + (sx2 - sx1 - s.w) / 2;
    if (y < 0) s.y = sy1 + (sy2 - sy1 - s.h) / 2;
  }
  std::weak_ptr<int> token = s.alive;
  if (!InitValues()) {
    if (!token.expired()) Close();
    return false;
  }
  if (token.expired()) return false;
  // Areas are gathered before any is called, so that their InitValues does not run in the middle
  // of the tree walk.
  std::vector<GeUserArea*> areas;
  ForEach(*s.root, [&areas](Element& e) {
    if (e.area) areas.push_back(e.area);
  });
  for (GeUserArea* a : areas) a->InitValues();
  Layout(s);
  // A script plays the user's part, so a modal Open returns after it has run and closing has been
  // tried.
  if (type == DLG_TYPE::MODAL || type == DLG_TYPE::MODAL_RESIZEABLE) {
    std::function<void(GeDialog&)> script;
    if (!wins.modalScripts.empty()) {
      // The script leaves the queue before it runs, so a modal dialog opened from inside it takes
      // the next one.
      script = std::move(wins.modalScripts.front());
      wins.modalScripts.pop_front();
    }
    if (!script) script = wins.defaultModal;
    if (script) script(*this);
    // The script may have closed or even destroyed the dialog itself.
    if (!token.expired() && s.open) Close();
  }
  return true;
}

// Closes the window but keeps the tree, so gadget values can still be read afterwards, as after a
// modal Open. AskClose returning true refuses the closing.
Bool GeDialog::Close() {
  DialogState& s = *_state;
  if (!s.open) return false;
  if (AskClose()) return false;
  // Cleared before DestroyWindow, so a Close called from there returns at once.
  s.open = false;
  // A running timer was started with the old number, which no longer matches from here on.
  ++s.timerGeneration;
  auto& open = TheWindows().open;
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  std::weak_ptr<int> token = s.alive;
  DestroyWindow();
  if (token.expired()) return true;
  if (s.root) {
    // The gadgets' own windows go with it: custom GUIs let go of what the plug-in gave them.
    std::vector<SubDialog*> subs;
    ForEach(*s.root, [&subs](Element& e) {
      if (e.area) ++UserAreaAccess::State(*e.area).timerGeneration;
      if (e.sub) subs.push_back(e.sub);
    });
    for (SubDialog* sub : subs) {
      ++DialogAccess::State(*sub).timerGeneration;
      sub->DestroyWindow();
    }
  }
  return true;
}

Bool GeDialog::IsOpen() const { return _state->open; }

Bool GeDialog::RestoreLayout(Int32 pluginId, Int32 subId, void* secret) {
  (void)secret;
  // Passes on the size once asked for, not the one layout arrived at, so the content is measured
  // afresh.
  return Open(DLG_TYPE::ASYNC, pluginId, _state->x, _state->y, _state->askedW, _state->askedH, subId);
}

void GeDialog::SetTitle(const String& title) { _state->title = title; }

namespace {
// Appends an element to the innermost open group, or returns null when no build has begun.
// Elements are held by unique_ptr, so the returned pointer and those in the building stack stay
// valid when kids grows.
Element* Add(DialogState& s, Kind kind, Int32 id, Int32 flags, Int32 w, Int32 h) {
  if (s.building.empty()) return nullptr;
  Element* parent = s.building.back();
  auto e = std::make_unique<Element>();
  e->kind = kind;
  e->id = id;
  e->flags = flags;
  e->reqW = std::max(0, w);
  e->reqH = std::max(0, h);
  e->parent = parent;
  parent->kids.push_back(std::move(e));
  return parent->kids.back().get();
}
} // namespace

Bool GeDialog::GroupBegin(Int32 id, Int32 flags, Int32 cols, Int32 rows, const String& title, Int32 groupFlags,
                          Int32 minW, Int32 minH) {
  (void)groupFlags;
  Element* e = Add(*_state, Kind::GROUP, id, flags, minW, minH);
  if (!e) return false;
  e->cols = cols;
  e->rows = rows;
  e->text = title;
  // Gadgets added from now on go into this group until the matching GroupEnd.
  _state->building.push_back(e);
  return true;
}

Bool GeDialog::ScrollGroupBegin(Int32 id, Int32 flags, Int32 scrollFlags, Int32 minW, Int32 minH) {
  Element* e = Add(*_state, Kind::SCROLL, id, flags, minW, minH);
  if (!e) return false;
  e->scrollFlags = scrollFlags;
  e->gapX = e->gapY = 0;
  _state->building.push_back(e);
  return true;
}

Bool GeDialog::GroupEnd() {
  // The root stays on the stack, so a surplus GroupEnd fails instead of leaving nowhere to add to.
  if (_state->building.size() <= 1) return false;
  _state->building.pop_back();
  return true;
}

// Acts on the innermost open group, so it belongs between GroupBegin and GroupEnd; outside them it
// changes the root.
Bool GeDialog::GroupBorder(Int32 borderStyle) {
  if (_state->building.empty()) return false;
  _state->building.back()->border = borderStyle;
  return true;
}

Bool GeDialog::GroupBorderNoTitle(Int32 borderStyle) {
  if (_state->building.empty()) return false;
  _state->building.back()->border = borderStyle;
  _state->building.back()->text = String();
  return true;
}

Bool GeDialog::GroupBorderSpace(Int32 left, Int32 top, Int32 right, Int32 bottom) {
  if (_state->building.empty()) return false;
  Element* g = _state->building.back();
  g->spaceL = left;
  g->spaceT = top;
  g->spaceR = right;
  g->spaceB = bottom;
  return true;
}

Bool GeDialog::GroupSpace(Int32 spaceX, Int32 spaceY) {
  if (_state->building.empty()) return false;
  _state->building.back()->gapX = spaceX;
  _state->building.back()->gapY = spaceY;
  return true;
}

Bool GeDialog::AddUserArea(Int32 id, Int32 flags, Int32 minW, Int32 minH) {
  return Add(*_state, Kind::USERAREA, id, flags, minW, minH) != nullptr;
}

// Links an area and its gadget both ways, undoing earlier links on either side first. The gadget
// must be in this dialog's own tree.
Bool GeDialog::AttachUserArea(GeUserArea& area, Int32 id, USERAREAFLAGS flags) {
  Element* e = Find(_state->root.get(), id);
  if (!e || e->kind != Kind::USERAREA) return false;
  // An area lives in one place at a time.
  if (UserAreaAccess::State(area).dialog) {
    // Ids can repeat in sub-dialogs, so the gadget found is cleared only if it really shows this
    // area.
    if (Element* old = FindDeep(TopState(*UserAreaAccess::State(area).dialog).root.get(), UserAreaAccess::State(area).gadgetId))
      if (old->area == &area) old->area = nullptr;
  }
  // The area shown here until now loses its dialog, or it would go on sending messages to it.
  if (e->area && e->area != &area) {
    UserAreaAccess::State(*e->area).dialog = nullptr;
    UserAreaAccess::State(*e->area).gadgetId = -1;
  }
  e->area = &area;
  UserAreaState& s = UserAreaAccess::State(area);
  s.dialog = this;
  s.gadgetId = id;
  s.coreMessages = (Int32(flags) & Int32(USERAREAFLAGS::COREMESSAGE)) != 0;
  // Called once the links are set, so Init can already reach the dialog.
  area.Init();
  return true;
}

Bool GeDialog::AddStaticText(Int32 id, Int32 flags, Int32 minW, Int32 minH, const String& text, Int32 borderStyle) {
  Element* e = Add(*_state, Kind::STATIC, id, flags, minW, minH);
  if (!e) return false;
  e->text = text;
  e->border = borderStyle;
  e->value = GeData(text);
  return true;
}

Bool GeDialog::AddEditText(Int32 id, Int32 flags, Int32 minW, Int32 minH, Int32 editFlags) {
  Element* e = Add(*_state, Kind::EDIT, id, flags, minW, minH);
  if (!e) return false;
  e->editFlags = editFlags;
  e->value = GeData(String());
  return true;
}

Bool GeDialog::AddEditNumber(Int32 id, Int32 flags, Int32 minW, Int32 minH) {
  Element* e = Add(*_state, Kind::NUMBER, id, flags, minW, minH);
  if (!e) return false;
  e->value = GeData(Float(0));
  return true;
}

Bool GeDialog::AddEditNumberArrows(Int32 id, Int32 flags, Int32 minW, Int32 minH) {
  if (!AddEditNumber(id, flags, minW, minH)) return false;
  // AddEditNumber opens no group, so the new field is the last child of the innermost open one.
  _state->building.back()->kids.back()->arrows = true;
  return true;
}

Bool GeDialog::AddSlider(Int32 id, Int32 flags, Int32 minW, Int32 minH) {
  Element* e = Add(*_state, Kind::SLIDER, id, flags, minW, minH);
  if (!e) return false;
  // The painter needs a real range to place the bar, so a slider starts with 0 to 100 instead of
  // the very wide default.
  e->min = 0;
  e->max = 100;
  e->value = GeData(Float(0));
  return true;
}

Bool GeDialog::AddComboBox(Int32 id, Int32 flags, Int32 minW, Int32 minH, Bool allowFiltering) {
  (void)allowFiltering;
  Element* e = Add(*_state, Kind::COMBO, id, flags, minW, minH);
  if (!e) return false;
  e->value = GeData(Int32(0));
  return true;
}

Bool GeDialog::AddChild(Int32 id, Int32 childId, const String& text) {
  Element* e = Find(_state->root.get(), id);
  if (!e || e->kind != Kind::COMBO) return false;
  e->choices.emplace_back(childId, text);
  return true;
}

// Empties a combo box's list but leaves its value alone. Another id is treated as a group to
// flush, after which new gadgets go into that group.
Bool GeDialog::FreeChildren(Int32 id) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  if (e->kind == Kind::COMBO) {
    e->choices.clear();
    return true;
  }
  return LayoutFlushGroup(id);
}

Bool GeDialog::AddCheckbox(Int32 id, Int32 flags, Int32 minW, Int32 minH, const String& text) {
  Element* e = Add(*_state, Kind::CHECK, id, flags, minW, minH);
  if (!e) return false;
  e->text = text;
  e->value = GeData(false);
  return true;
}

Bool GeDialog::AddButton(Int32 id, Int32 flags, Int32 minW, Int32 minH, const String& text) {
  Element* e = Add(*_state, Kind::BUTTON, id, flags, minW, minH);
  if (!e) return false;
  e->text = text;
  return true;
}

Bool GeDialog::AddSeparatorH(Int32 minW, Int32 flags) { return Add(*_state, Kind::SEPH, 0, flags, minW, 0) != nullptr; }
Bool GeDialog::AddSeparatorV(Int32 minH, Int32 flags) { return Add(*_state, Kind::SEPV, 0, flags, 0, minH) != nullptr; }

Bool GeDialog::AddSubDialog(Int32 id, Int32 flags, Int32 minW, Int32 minH) {
  return Add(*_state, Kind::SUB, id, flags, minW, minH) != nullptr;
}

iCustomGui* GeDialog::AddCustomGui(Int32 id, Int32 guiId, const String& name, Int32 flags, Int32 minW, Int32 minH,
                                   const BaseContainer& settings) {
  // Looked up before the element is added, so an unknown guiId leaves the tree unchanged.
  CustomGuiData* plugin = FindCustomGuiPlugin(guiId);
  if (!plugin) return nullptr;
  Element* e = Add(*_state, Kind::SUB, id, flags, minW, minH);
  if (!e) return nullptr;
  e->text = name;
  iCustomGui* gui = plugin->Alloc(settings);
  if (!gui) return nullptr;
  if (!AttachSubDialog(gui, id)) {
    // Attaching may fail after the link was made, so it is cut before the GUI is freed.
    if (e->sub == gui) e->sub = nullptr;
    plugin->Free(gui, nullptr);
    return nullptr;
  }
  // Set only after success; from here on Detach frees the GUI, while the failure path above has
  // already done so itself.
  e->guiPlugin = plugin;
  return gui;
}

// Embeds a dialog in a SUB gadget and builds it there. A sub-dialog attached earlier loses its
// host but is not freed.
Bool GeDialog::AttachSubDialog(SubDialog* sub, Int32 id) {
  Element* e = Find(_state->root.get(), id);
  if (!sub || !e || e->kind != Kind::SUB) return false;
  if (e->sub) DialogAccess::State(*e->sub).host = nullptr;
  e->sub = sub;
  DialogState& s = DialogAccess::State(*sub);
  // Set before Build, so the sub-dialog's CreateLayout can already reach its host.
  s.host = this;
  if (!Build(*sub)) return false;
  // Build gives the root a margin of 4; an embedded dialog drops it, as the space around it is the
  // host's affair.
  s.root->spaceL = s.root->spaceT = s.root->spaceR = s.root->spaceB = 0;
  // Marks it open without adding it to the window list; SetTimer's callback does nothing for a
  // dialog that is not open.
  s.open = true;
  std::weak_ptr<int> token = s.alive;
  if (!sub->InitValues() || token.expired()) return false;
  Relayout(*this);
  return true;
}

Bool GeDialog::HideElement(Int32 id, Bool hide) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  // Painting skips the gadget from now on, but its neighbours move only at the next layout.
  e->hidden = hide;
  return true;
}

Bool GeDialog::LayoutChanged(Int32 id) {
  if (!Find(_state->root.get(), id)) return false;
  // Ends the refilling of a flushed group: later gadgets go to the root again.
  _state->building = {_state->root.get()};
  Relayout(*this);
  return true;
}

Bool GeDialog::LayoutFlushGroup(Int32 id) {
  Element* e = Find(_state->root.get(), id);
  if (!e || !IsGroup(*e)) return false;
  DialogState& top = TopState(*this);
  // A focused gadget inside the group is about to vanish, so the window's focus goes first.
  if (top.focusDialog && FindDeep(e, top.focusId)) {
    top.focusDialog = nullptr;
    top.focusId = -1;
  }
  // Detached before the elements are freed, so areas and sub-dialogs do not keep pointing here.
  for (auto& k : e->kids) Detach(*k);
  e->kids.clear();
  e->scrollY = 0;
  // What follows goes into the flushed group until the next LayoutChanged.
  _state->building = {_state->root.get(), e};
  return true;
}

Bool GeDialog::Enable(Int32 id, Bool enabled) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  e->enabled = enabled;
  return true;
}

Bool GeDialog::IsEnabled(Int32 id) const {
  const Element* e = Find(_state->root.get(), id);
  // Reports the gadget's own flag, so one inside a disabled group can still return true although
  // it is painted dimmed.
  return e && e->enabled;
}

Bool GeDialog::Activate(Int32 id) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  // Focus is stored in the outermost window, so the host links are climbed up to it; the owner
  // goes along because an id means something only within its dialog.
  GeDialog* top = this;
  while (DialogAccess::State(*top).host) top = DialogAccess::State(*top).host;
  SetFocus(*top, this, id);
  return true;
}

Bool GeDialog::SetString(Int32 id, const String& text) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  e->caret = -1;
  // These kinds are painted from text, so setting the value alone would not change what is seen.
  if (e->kind == Kind::STATIC || e->kind == Kind::BUTTON || e->kind == Kind::CHECK) e->text = text;
  e->value = GeData(text);
  return true;
}

Bool GeDialog::GetString(Int32 id, String& text) const {
  const Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  // Returns what the gadget shows: the label, the chosen entry or the formatted number, and for
  // other kinds the stored string.
  if (e->kind == Kind::STATIC || e->kind == Kind::BUTTON || e->kind == Kind::CHECK) text = e->text;
  else if (e->kind == Kind::COMBO) text = ComboText(*e);
  else if (e->kind == Kind::NUMBER || e->kind == Kind::SLIDER) text = String(FormatNumber(*e));
  else text = e->value.GetString();
  return true;
}

Bool GeDialog::SetInt32(Int32 id, Int32 value, Int32 min, Int32 max, Int32 step) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  e->min = min;
  e->max = max;
  e->step = step;
  // Drops half-typed input, which would otherwise hide the new value in the field.
  e->typing = false;
  e->typed.clear();
  // A checkbox stores 0 or 1, so 5 becomes 1. Other values are stored as given, without clamping
  // to min and max.
  e->value = GeData(e->kind == Kind::CHECK ? Int32(value != 0) : value);
  return true;
}

Bool GeDialog::GetInt32(Int32 id, Int32& value) const {
  const Element* e = Find(_state->root.get(), id);
  if (!e || e->value.IsNil()) return false;
  // Number fields start out holding a float, so one is rounded here rather than cut off: 2.5 gives
  // 3 and -2.5 gives -3.
  value = e->value.GetType() == DA_REAL ? Int32(std::lround(e->value.GetFloat())) : e->value.GetInt32();
  return true;
}

Bool GeDialog::SetFloat(Int32 id, Float value, Float min, Float max, Float step, Int32 format) {
  (void)format;
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  e->min = min;
  e->max = max;
  e->step = step;
  e->typing = false;
  e->typed.clear();
  e->value = GeData(value);
  return true;
}

Bool GeDialog::GetFloat(Int32 id, Float& value) const {
  const Element* e = Find(_state->root.get(), id);
  // A nil value returns false and leaves the caller's variable unchanged.
  if (!e || e->value.IsNil()) return false;
  value = e->value.GetFloat();
  return true;
}

Bool GeDialog::SetBool(Int32 id, Bool value) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  e->value = GeData(value);
  return true;
}

Bool GeDialog::GetBool(Int32 id, Bool& value) const {
  const Element* e = Find(_state->root.get(), id);
  if (!e || e->value.IsNil()) return false;
  value = e->value.GetBool();
  return true;
}

void GeDialog::SetTimer(Int32 ms) {
  DialogState& s = *_state;
  s.timerMs = ms;
  // Each call moves the number on, so a timer from an earlier call is out of date; zero or a
  // negative time stops there and starts none.
  ++s.timerGeneration;
  if (ms <= 0) return;
  hostgui::StartRepeatingTimer(ms, s.alive, &s.timerGeneration, s.timerGeneration, [this] {
    if (!_state->open) return;
    BaseContainer msg(BFM_TIMER_MESSAGE);
    Timer(msg);
  });
}

Bool GeDialog::SendParentMessage(const BaseContainer& msg) {
  GeDialog* host = _state->host;
  if (!host || !DialogAccess::State(*host).root) return false;
  Int32 id = 0;
  // The sub-dialog does not store its gadget's id, so the host's tree is searched for the element
  // that shows it.
  ForEach(*DialogAccess::State(*host).root, [&](Element& e) {
    if (e.sub == this) id = e.id;
  });
  // An action reaches the host as a command of the gadget holding this dialog, not of the gadget
  // inside it that was used.
  if (msg.GetId() == BFM_ACTION) return host->Command(id, msg);
  if (msg.GetId() == BFM_LAYOUT_CHANGED) {
    Relayout(*host);
    return true;
  }
  BaseContainer result;
  return host->Message(msg, result) != 0;
}

Int32 GeDialog::GetId() const {
  GeDialog* host = _state->host;
  // A dialog that is not embedded has the id 0.
  if (!host || !DialogAccess::State(*host).root) return 0;
  Int32 id = 0;
  ForEach(*DialogAccess::State(*host).root, [&](Element& e) {
    if (e.sub == this) id = e.id;
  });
  return id;
}

Int32 GeDialog::SendMessage(const BaseContainer& msg, BaseContainer& result) { return Message(msg, result); }

Bool GeDialog::SendMessage(Int32 id, const BaseContainer& msg) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  if (e->kind == Kind::EDIT && msg.GetId() == BFM_EDITFIELD_SETCURSOR) {
    const std::string text = e->value.GetString().GetUtf8();
    // The caret is a byte offset into UTF-8. In "aé", three bytes long, a request for 2 falls on
    // the second byte of é and moves back to 1, while 99 is held at 3.
    size_t pos = size_t(std::clamp<Int64>(msg.GetInt32(1), 0, Int64(text.size())));
    // Never inside a character.
    while (pos > 0 && pos < text.size() && (UChar(text[pos]) & 0xC0) == 0x80) --pos;
    e->caret = Int32(pos);
    return true;
  }
  return false;
}

namespace hostgui {

SubDialog* SubDialogAt(const GeDialog& dialog, Int32 id) {
  const Element* e = FindDeep(DialogAccess::State(dialog).root.get(), id);
  return e && e->kind == Kind::SUB ? e->sub : nullptr;
}

bool AreaHasFocus(const GeUserArea& area) {
  const UserAreaState& s = UserAreaAccess::State(area);
  if (!s.dialog) return false;
  const DialogState& top = TopState(*s.dialog);
  // The dialog and the id must both match, as another dialog in the same window may use the same
  // id.
  return top.open && top.focusDialog == s.dialog && top.focusId == s.gadgetId;
}

void AreaLayoutChanged(GeUserArea& area) {
  if (UserAreaAccess::State(area).dialog) Relayout(*UserAreaAccess::State(area).dialog);
}

// Clears the link from both ends. Painting uses the stored area pointer, so this has to happen
// before the area is gone.
void ForgetArea(GeUserArea& area) {
  GeDialog* d = UserAreaAccess::State(area).dialog;
  if (!d || !DialogAccess::State(*d).root) return;
  ForEach(*DialogAccess::State(*d).root, [&area](Element& e) {
    if (e.area == &area) e.area = nullptr;
  });
  UserAreaAccess::State(area).dialog = nullptr;
}

void DeliverParentMessage(GeUserArea& area, const BaseContainer& msg) {
  GeDialog* d = UserAreaAccess::State(area).dialog;
  if (!d) return;
  if (msg.GetId() == BFM_ACTION) {
    // The area's action arrives as a command under the id of its gadget.
    d->Command(UserAreaAccess::State(area).gadgetId, msg);
  } else if (msg.GetId() == BFM_LAYOUT_CHANGED) {
    Relayout(*d);
  } else {
    // The area gets no reply, so the result is dropped.
    BaseContainer result;
    d->Message(msg, result);
  }
}

} // namespace hostgui
} // namespace cinema
