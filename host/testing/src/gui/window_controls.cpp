// Test controls of dialog windows: where the layout put each gadget, input at window
// points, the composed window as pixels and PNG, and modal scripts.
#include <cinema/bitmap.h>
#include <cinema/gedialog.h>

#include "gui/dialog_state.h"
#include "host_testing.h"
#include "host_testing_window.h"

#include <algorithm>

namespace hosttest {

using namespace cinema;
using namespace cinema::hostdialog;

namespace {

// Lets a test inspect and operate a dialog window. Gadgets are looked up by ID in the element tree
// of the given dialog, while focus and picture are read from its top dialog. Input is passed to
// the host's dialog code, and modal scripts and combo choices wait in the shared state of
// TheWindows. WindowPixel shows the picture as last composed, so call ComposeWindow first;
// SaveWindow does so itself.
Element* RootOf(const GeDialog& d) { return DialogAccess::State(d).root.get(); }

} // namespace

Rect GadgetRect(const GeDialog& dialog, Int32 id) {
  const Element* e = FindDeep(RootOf(dialog), id);
  if (!e) return {};
  // A hidden gadget still reports its place. The last field is true only if it is shown and has an
  // area.
  return {e->x, e->y, e->w, e->h, e->shown && e->w > 0 && e->h > 0};
}

GeUserArea* AttachedUserArea(const GeDialog& dialog, Int32 id) {
  const Element* e = FindDeep(RootOf(dialog), id);
  return e ? e->area : nullptr;
}

Rect WindowRect(const GeDialog& dialog) {
  const DialogState& s = DialogAccess::State(dialog);
  return {s.x, s.y, s.w, s.h, s.open};
}

int GadgetCount(const GeDialog& dialog) {
  int n = 0;
  if (RootOf(dialog)) ForEach(*RootOf(dialog), [&n](Element&) { ++n; });
  // The root element is not a gadget, so it is taken off the count. A dialog without a root gives
  // 0.
  return n - (RootOf(dialog) ? 1 : 0);
}

void QueueComboChoice(Int32 childId) { TheWindows().comboChoices.push_back(childId); }
std::vector<std::vector<std::string>> ShownComboLists() { return TheWindows().comboLists; }

bool Click(GeDialog& dialog, int x, int y, Int32 button, bool doubleClick, Int32 qualifiers) {
  return hostdialog::Click(dialog, x, y, button, doubleClick, qualifiers);
}

void Key(GeDialog& dialog, Int32 keyCode, const std::string& text, Int32 qualifiers) {
  hostdialog::Key(dialog, keyCode, text, qualifiers);
}

// Splits the text into UTF-8 characters and sends a key press for each. The first byte gives the
// length: 0xC3 starts two bytes, 0xE2 three and 0xF0 four. The text has to be valid UTF-8 for the
// pieces to be whole characters.
void Type(GeDialog& dialog, const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    const UChar c = UChar(utf8[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    // At the end of the text substr returns what is left, so a character cut short is sent as it
    // is and the loop still ends.
    const std::string ch = utf8.substr(i, n);
    // Only a single byte doubles as key code, such as 97 for a small a. Longer characters send
    // code 0 and are carried by the text alone.
    hostdialog::Key(dialog, n == 1 ? Int32(c) : 0, ch, 0);
    i += n;
  }
}

Int32 CursorAt(GeDialog& dialog, int x, int y) { return hostdialog::CursorAt(dialog, x, y); }

void Wheel(GeDialog& dialog, int x, int y, Int32 delta) { hostdialog::Wheel(dialog, x, y, delta); }

Int32 FocusedGadget(const GeDialog& dialog) {
  const DialogState& top = DialogAccess::State(TopDialog(dialog));
  // The ID alone can't show that nothing has focus, so the focused dialog is tested. TakeFocusAway
  // clears that dialog, after which this gives -1.
  return top.focusDialog ? top.focusId : -1;
}

void TakeFocusAway(GeDialog& dialog) { SetFocus(TopDialog(dialog), nullptr, -1); }

int EditCaret(const GeDialog& dialog, Int32 id) {
  const Element* e = FindDeep(RootOf(dialog), id);
  if (!e || e->kind != Kind::EDIT) return -1;
  const int size = int(e->value.GetString().GetUtf8().size());
  // The caret counts UTF-8 bytes, not characters. A negative one stands for the end, and one past
  // the end is pulled back: in a text of 5 bytes, -1 and 9 both give 5.
  return e->caret < 0 ? size : std::min(int(e->caret), size);
}

std::string TypedText(const GeDialog& dialog, Int32 id) {
  const Element* e = FindDeep(RootOf(dialog), id);
  // Text still being typed is held apart from the gadget's value, so this is empty when no typing
  // is under way.
  return e && e->typing ? e->typed : std::string();
}

void ComposeWindow(GeDialog& dialog) { Compose(dialog); }

UInt32 WindowPixel(const GeDialog& dialog, int x, int y) {
  const GeClipMap* fb = DialogAccess::State(TopDialog(dialog)).fb;
  if (!fb) return 0;
  Int32 r = 0, g = 0, b = 0, a = 0;
  fb->GetPixelRGBA(x, y, &r, &g, &b, &a);
  return (UInt32(r) << 16) | (UInt32(g) << 8) | UInt32(b);
}

bool SaveWindow(GeDialog& dialog, const std::string& path, std::string* why) {
  ComposeWindow(dialog);
  const GeClipMap* fb = DialogAccess::State(TopDialog(dialog)).fb;
  const std::string problem = fb && fb->GetBitmap() ? SavePng(*fb->GetBitmap(), path) : "the window has no picture";
  if (!problem.empty() && why) *why = problem;
  return problem.empty();
}

void OnAreaDrawn(GeUserArea& area, std::function<void()> callback) { UserAreaAccess::State(area).onDrawn = std::move(callback); }

void QueueModalScript(std::function<void(GeDialog&)> script) { TheWindows().modalScripts.push_back(std::move(script)); }

// Replaces the earlier default, whereas QueueModalScript adds to a list.
void SetDefaultModalScript(std::function<void(GeDialog&)> script) { TheWindows().defaultModal = std::move(script); }

std::vector<GeDialog*> OpenDialogs() { return TheWindows().open; }

std::string WindowTitle(const GeDialog& dialog) { return DialogAccess::State(dialog).title.GetUtf8(); }

void FailNextDialogInitValues(int n) { TheWindows().failInitValues = n; }

} // namespace hosttest
