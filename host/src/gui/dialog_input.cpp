// Dialog windows of the headless host: input at window points, routed to the gadget under
// the point or to the one holding the keyboard focus.
#include <cinema/dialogs.h>
#include <cinema/general.h>

#include "dialog_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cinema::hostdialog {

namespace {

// The dialog owning the element with this id among d and its sub-dialogs.
GeDialog* OwnerOf(GeDialog& d, const Element* target) {
  GeDialog* found = nullptr;
  // The walk carries the dialog it is in and switches to the sub-dialog on entering one. Click
  // needs this because a gadget's command goes to the dialog that owns it, not to the window.
  std::function<void(GeDialog&, Element&)> walk = [&](GeDialog& owner, Element& e) {
    if (found) return;
    if (&e == target) {
      found = &owner;
      return;
    }
    for (auto& k : e.kids) walk(owner, *k);
    if (e.kind == Kind::SUB && e.sub && DialogAccess::State(*e.sub).root) walk(*e.sub, *DialogAccess::State(*e.sub).root);
  };
  if (DialogAccess::State(d).root) walk(d, *DialogAccess::State(d).root);
  return found;
}

// The deepest shown element under a window point.
Element* HitTest(Element& e, Int32 x, Int32 y) {
  // Clip bounds are inclusive. Arrange keeps a child's clip within its parent's, so a miss here
  // rules out the whole subtree.
  if (!e.shown || x < e.clipX1 || x > e.clipX2 || y < e.clipY1 || y > e.clipY2) return nullptr;
  if (e.kind == Kind::SUB && e.sub && DialogAccess::State(*e.sub).root)
    if (Element* hit = HitTest(*DialogAccess::State(*e.sub).root, x, y)) return hit;
  for (auto& k : e.kids)
    if (!k->hidden)
      if (Element* hit = HitTest(*k, x, y)) return hit;
  // With no child under the point the group itself is the answer. Click ignores it, but Wheel
  // needs it to climb from empty space to a scroll group.
  return &e;
}

// A gadget inside a disabled group is disabled too.
bool EnabledChain(const Element* e) {
  for (; e; e = e->parent)
    if (!e->enabled) return false;
  return true;
}

BaseContainer PointerEvent(Int32 channel, int x, int y, bool doubleClick, Int32 qualifiers) {
  return hostgui::MouseEvent(channel, x, y, 0, 0.0, doubleClick, qualifiers);
}

} // namespace

BaseContainer ActionMessage(Int32 id, const GeData& value) {
  BaseContainer msg(BFM_ACTION);
  msg.SetInt32(BFM_ACTION_ID, id);
  msg.SetData(BFM_ACTION_VALUE, value);
  return msg;
}

// Turns the text typed into a number field into its value and tells the owner. It runs on Enter,
// when the focus leaves and before an arrow step, and does nothing if no typing is under way.
void CommitTyping(GeDialog& owner, Element& e) {
  if (!e.typing) return;
  // The typing state is cleared before Command runs, so a handler that moves the focus does not
  // commit the same text again.
  e.typing = false;
  std::string text = e.typed;
  e.typed.clear();
  // A decimal comma is read as a point, so "1,5" gives 1.5. Text after the number is ignored: "12
  // cm" gives 12.
  std::replace(text.begin(), text.end(), ',', '.');
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str()) return;  // nothing that reads as a number: keep the value
  // With a range of 0 to 100, typing 250 stores 100.
  const double clamped = std::clamp(v, e.min, e.max);
  // The field keeps its value type. Whole numbers round half away from zero, so 2.5 becomes 3.
  if (e.value.GetType() == DA_LONG) e.value = GeData(Int32(std::lround(clamped)));
  else e.value = GeData(Float(clamped));
  owner.Command(e.id, ActionMessage(e.id, e.value));
}

// The window's top dialog holds the focus for all its sub-dialogs, as an owner and an id. A null
// owner clears it.
void SetFocus(GeDialog& top, GeDialog* owner, Int32 id) {
  DialogState& s = DialogAccess::State(top);
  if (s.focusDialog == owner && s.focusId == id) return;
  if (s.focusDialog) {
    // The old gadget is looked up by id and may be gone after the gadgets changed; then there is
    // nothing to commit.
    Element* old = FindDeep(DialogAccess::State(*s.focusDialog).root.get(), s.focusId);
    GeDialog* was = s.focusDialog;
    // The focus is cleared before the commit, because the commit can run a handler that comes back
    // here. The new focus is set last and so wins over one the handler chose.
    s.focusDialog = nullptr;
    s.focusId = -1;
    if (old) CommitTyping(*was, *old);
  }
  s.focusDialog = owner;
  s.focusId = owner ? id : -1;
}

namespace {

// The handler may destroy its own user area, and its state with it. The weak token shows whether
// the counter still exists before it is lowered; it is a count because events can nest.
void Deliver(GeUserArea& area, const BaseContainer& msg) {
  UserAreaState& s = UserAreaAccess::State(area);
  std::weak_ptr<int> token = s.alive;
  ++s.inEvent;
  area.InputEvent(msg);
  if (!token.expired()) --s.inEvent;
}

} // namespace

// Returns true when the window took the input or an enabled gadget was hit, even if its value
// stayed the same. A closed dialog, empty space, a group or a disabled gadget gives false.
bool Click(GeDialog& dialog, int x, int y, Int32 button, bool doubleClick, Int32 qualifiers) {
  GeDialog& top = TopDialog(dialog);
  DialogState& s = DialogAccess::State(top);
  if (!s.open || !s.root) return false;
  // This object lives until the function returns, so it covers every handler called below.
  const hostgui::HeldInput held(qualifiers, true, x, y);
  Element* e = HitTest(*s.root, x, y);
  if (!e || IsGroup(*e) || e->kind == Kind::SUB) return false;
  if (!EnabledChain(e)) return false;
  GeDialog* owner = OwnerOf(top, e);
  if (!owner) return false;
  // The window sees input first.
  BaseContainer input(BFM_INPUT);
  input.SetInt32(INPUT_DEVICE, INPUT_DEVICE_MOUSE);
  input.SetInt32(INPUT_CHANNEL, button);
  input.SetInt32(INPUT_X, x);
  input.SetInt32(INPUT_Y, y);
  input.SetInt32(INPUT_QUALIFIER_KEYS, qualifiers);
  BaseContainer result;
  // A nonzero result means the window used the input itself, and the gadget gets nothing.
  if (top.Message(input, result) != 0) return true;
  const Int32 id = e->id;
  switch (e->kind) {
    case Kind::BUTTON:
      SetFocus(top, owner, id);
      owner->Command(id, ActionMessage(id, GeData()));
      break;
    case Kind::CHECK:
      SetFocus(top, owner, id);
      // The value flips before Command runs, so a handler that reads the gadget sees the new
      // state.
      e->value = GeData(!e->value.GetBool());
      owner->Command(id, ActionMessage(id, e->value));
      break;
    case Kind::COMBO: {
      Windows& w = TheWindows();
      std::vector<std::string> list;
      for (const auto& [cid, text] : e->choices) list.push_back(std::to_string(cid) + " " + text.GetUtf8());
      // No list pops up here. The entries on offer are recorded as id and text, and the pick comes
      // from a queue filled beforehand; an empty queue leaves the value alone.
      w.comboLists.push_back(list);
      if (w.comboChoices.empty()) break;
      const Int32 choice = w.comboChoices.front();
      w.comboChoices.pop_front();
      const bool known =
          std::any_of(e->choices.begin(), e->choices.end(), [choice](const auto& c) { return c.first == choice; });
      // A pick that is not among the entries is used up from the queue but changes nothing.
      if (!known) break;
      e->value = GeData(choice);
      owner->Command(id, ActionMessage(id, e->value));
      break;
    }
    case Kind::NUMBER:
      if (e->arrows && x >= e->x + e->w - kArrowW) {
        // Pending text is committed first, so the step starts from what was typed and not from the
        // old value.
        CommitTyping(*owner, *e);
        // The upper half steps up. For a field at y 20 with height 21, rows 20 to 29 step up and
        // rows from 30 on step down.
        const Float step = y < e->y + e->h / 2 ? e->step : -e->step;
        const Float v = std::clamp(e->value.GetFloat() + step, e->min, e->max);
        e->value = e->value.GetType() == DA_LONG ? GeData(Int32(std::lround(v))) : GeData(v);
        owner->Command(id, ActionMessage(id, e->value));
      } else {
        SetFocus(top, owner, id);
      }
      break;
    case Kind::SLIDER: {
      SetFocus(top, owner, id);
      // Dividing by the width less one lets the last pixel reach the maximum. At width 101, a
      // click 25 pixels in gives 0.25; a width of 1 or less gives 0 instead of dividing by zero.
      const Float f = e->w > 1 ? std::clamp(Float(x - e->x) / Float(e->w - 1), 0.0, 1.0) : 0.0;
      Float v = e->min + f * (e->max - e->min);
      // Steps count from the minimum. With a range of 0 to 10 and step 1, a raw 2.5 snaps to 3.
      if (e->step > 0) v = e->min + std::round((v - e->min) / e->step) * e->step;
      // Snapping can overshoot: with a range of 0 to 10 and step 4, the right end snaps to 12 and
      // is brought back to 10.
      v = std::clamp(v, e->min, e->max);
      e->value = e->value.GetType() == DA_LONG ? GeData(Int32(std::lround(v))) : GeData(v);
      owner->Command(id, ActionMessage(id, e->value));
      break;
    }
    case Kind::EDIT: SetFocus(top, owner, id); break;
    case Kind::USERAREA:
      if (e->area) {
        SetFocus(top, owner, id);
        // The area is tested again because moving the focus can commit another field, whose
        // handler may have detached it.
        if (e->area) Deliver(*e->area, PointerEvent(button, x, y, doubleClick, qualifiers));
      }
      break;
    default: break;
  }
  return true;
}

// The window sees the key first, then the focused gadget. A text field reports each change at
// once, while a number field collects text until CommitTyping runs.
void Key(GeDialog& dialog, Int32 keyCode, const std::string& text, Int32 qualifiers) {
  GeDialog& top = TopDialog(dialog);
  DialogState& s = DialogAccess::State(top);
  if (!s.open) return;
  const hostgui::HeldInput held(qualifiers, false, 0, 0);
  BaseContainer key(BFM_INPUT);
  key.SetInt32(INPUT_DEVICE, INPUT_DEVICE_KEYBOARD_EVENT);
  key.SetInt32(INPUT_CHANNEL, keyCode);
  key.SetInt32(INPUT_QUALIFIER_KEYS, qualifiers);
  key.SetString(INPUT_ASCII, String(text));
  BaseContainer result;
  // The message handler may destroy the dialog, which would leave s dangling. The token is tested
  // before s is used again.
  std::weak_ptr<int> token = s.alive;
  if (top.Message(key, result) != 0 || token.expired()) return;
  GeDialog* owner = s.focusDialog;
  if (!owner) return;
  Element* e = FindDeep(DialogAccess::State(*owner).root.get(), s.focusId);
  if (!e || !e->enabled) return;
  const bool ctrl = (qualifiers & 2) != 0;
  // Letters compare in upper case: 'v' is 118 and becomes 86, which is 'V'.
  const Int32 letter = keyCode >= 'a' && keyCode <= 'z' ? keyCode - 32 : keyCode;
  switch (e->kind) {
    case Kind::USERAREA:
      if (e->area) {
        BaseContainer ev(INPUT_EVENT);
        ev.SetInt32(INPUT_DEVICE, INPUT_DEVICE_KEYBOARD_EVENT);
        ev.SetInt32(INPUT_CHANNEL, keyCode);
        ev.SetInt32(INPUT_QUALIFIER_KEYS, qualifiers);
        ev.SetString(INPUT_ASCII, String(text));
        Deliver(*e->area, ev);
      }
      break;
    case Kind::EDIT: {
      std::string value = e->value.GetString().GetUtf8();
      BaseContainer msg = ActionMessage(e->id, GeData());
      if (keyCode == KEY_UP_ARROW || keyCode == KEY_DOWN_ARROW) {
        // Up and down are passed on only for fields that asked for them, with the value unchanged.
        if (!(e->editFlags & EDITTEXT_UPDOWN_KEYS)) return;
        msg.SetBool(keyCode == KEY_UP_ARROW ? BFM_ACTION_KEY_UP : BFM_ACTION_KEY_DOWN, true);
        msg.SetData(BFM_ACTION_VALUE, e->value);
        owner->Command(e->id, msg);
        return;
      }
      if (ctrl && letter == 'C') {
        CopyStringToClipboard(String(value));
        return;
      }
      // The caret is a byte offset, and a negative one means the end of the text. It is capped
      // because the value may have become shorter since.
      size_t caret = e->caret < 0 ? value.size() : std::min(size_t(e->caret), value.size());
      auto prev = [&value](size_t at) {
        // Steps back over UTF-8 continuation bytes. In "aé", bytes 61 C3 A9, offset 3 goes to 2
        // and then to 1, the start of the accented letter. The offset must be above 0, or the
        // subtraction wraps.
        size_t p = at - 1;
        while (p > 0 && (UChar(value[p]) & 0xC0) == 0x80) --p;
        return p;
      };
      auto next = [&value](size_t at) {
        size_t p = at + 1;
        while (p < value.size() && (UChar(value[p]) & 0xC0) == 0x80) ++p;
        return p;
      };
      if (keyCode == KEY_LEFT_ARROW || keyCode == KEY_RIGHT_ARROW || keyCode == KEY_HOME || keyCode == KEY_END) {
        if (keyCode == KEY_LEFT_ARROW && caret > 0) caret = prev(caret);
        else if (keyCode == KEY_RIGHT_ARROW && caret < value.size()) caret = next(caret);
        else if (keyCode == KEY_HOME) caret = 0;
        else if (keyCode == KEY_END) caret = value.size();
        // Moving the caret does not change the value, so no command is sent.
        e->caret = Int32(caret);
        return;
      }
      if (ctrl && letter == 'V') {
        String pasted;
        if (!GetStringFromClipboard(pasted)) return;
        const std::string add = pasted.GetUtf8();
        value.insert(caret, add);
        caret += add.size();
      } else if (keyCode == KEY_BACKSPACE) {
        if (caret == 0) return;
        // Remove the character before the caret whole.
        const size_t cut = prev(caret);
        value.erase(cut, caret - cut);
        caret = cut;
      } else if (keyCode == KEY_DELETE) {
        if (caret >= value.size()) return;
        value.erase(caret, next(caret) - caret);
      } else if (!text.empty() && !ctrl && UChar(text[0]) >= 0x20) {
        // The unsigned compare above lets in UTF-8 text, whose first byte is 0x80 or higher, and
        // keeps control characters out.
        value.insert(caret, text);
        caret += text.size();
      } else {
        return;
      }
      e->caret = Int32(caret);
      e->value = GeData(String(value));
      msg.SetData(BFM_ACTION_VALUE, e->value);
      owner->Command(e->id, msg);
      break;
    }
    case Kind::NUMBER: {
      if (keyCode == KEY_ENTER) {
        CommitTyping(*owner, *e);
        return;
      }
      if (keyCode == KEY_ESCAPE) {
        // Escape drops the typed text without a command, and the field shows its old value again.
        e->typing = false;
        e->typed.clear();
        return;
      }
      // A key that adds no text still starts typing. Committing the empty text later keeps the
      // value.
      if (!e->typing) {
        e->typing = true;  // the first key replaces the shown value
        e->typed.clear();
      }
      if (ctrl && letter == 'V') {
        String pasted;
        if (GetStringFromClipboard(pasted)) e->typed += pasted.GetUtf8();
      } else if (keyCode == KEY_BACKSPACE) {
        if (!e->typed.empty()) e->typed.pop_back();
      } else if (!text.empty() && !ctrl) {
        e->typed += text;
      }
      break;
    }
    case Kind::BUTTON:
      if (keyCode == KEY_ENTER || text == " ") owner->Command(e->id, ActionMessage(e->id, GeData()));
      break;
    case Kind::CHECK:
      if (text == " ") {
        e->value = GeData(!e->value.GetBool());
        owner->Command(e->id, ActionMessage(e->id, e->value));
      }
      break;
    default: break;
  }
}

// Asks the user area under the point for its cursor. The result is 0 when there is no such area or
// when the reply does not carry the id of the request.
Int32 CursorAt(GeDialog& dialog, int x, int y) {
  GeDialog& top = TopDialog(dialog);
  if (!DialogAccess::State(top).root) return 0;
  Element* e = HitTest(*DialogAccess::State(top).root, x, y);
  if (!e || e->kind != Kind::USERAREA || !e->area) return 0;
  BaseContainer msg(BFM_GETCURSORINFO);
  msg.SetInt32(3, x);
  msg.SetInt32(4, y);
  BaseContainer result;
  ++UserAreaAccess::State(*e->area).inEvent;
  e->area->Message(msg, result);
  --UserAreaAccess::State(*e->area).inEvent;
  return result.GetId() == BFM_GETCURSORINFO ? result.GetInt32(1) : 0;
}

void Wheel(GeDialog& dialog, int x, int y, Int32 delta) {
  GeDialog& top = TopDialog(dialog);
  if (!DialogAccess::State(top).root) return;
  Element* e = HitTest(*DialogAccess::State(top).root, x, y);
  // The climb starts at the deepest element, so a user area inside a scroll group takes the wheel
  // before the group does.
  for (; e; e = e->parent) {
    if (e->kind == Kind::USERAREA && e->area) {
      Deliver(*e->area, hostgui::MouseEvent(INPUT_MOUSE_WHEEL, x, y, delta));
      return;
    }
    if (e->kind == Kind::SCROLL) {
      // One notch of 120 scrolls three lines.
      e->scrollY -= delta / 120 * 3 * LineH();
      Relayout(top);
      return;
    }
  }
}

} // namespace cinema::hostdialog
