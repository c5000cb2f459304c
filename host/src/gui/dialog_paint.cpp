// Dialog windows of the headless host: painting the window, its gadgets and the pictures of
// its user areas, into one framebuffer.
#include "dialog_state.h"

#include <algorithm>
#include <cmath>

namespace cinema::hostdialog {

namespace {

// Composes a dialog window into the framebuffer of its top window. Compose finds that window,
// makes the framebuffer match its size, fills the background and hands the root element to Paint.
// Paint then walks the gadget tree depth first, passing the enabled state down and crossing into
// embedded sub-dialogs while keeping the top window's state for the focus test. It relies on
// positions and clip rectangles that layout has already stored in the elements. Colour parts are
// scaled from 0..1 to 0..255, so 0.5 gives 128 and 1.2 is held at 255.
int Channel(Float v) { return std::clamp(int(std::lround(v * 255.0)), 0, 255); }

struct Palette {
  Vector bg, text, edit, editText, selection, line, button, dim;
};
// Text and background must be set before the entries built from them: editText is handed p.text,
// and line, button and dim are blends. With a background of 0.2 and text of 0.85, line and dim
// come to 0.525 and button to 0.3625.
Palette ThePalette() {
  Palette p;
  p.bg = hostgui::ThemeColour(THEME_BACKGROUND, Vector(0.2, 0.2, 0.2));
  p.text = hostgui::ThemeColour(THEME_TEXT, Vector(0.85, 0.85, 0.85));
  p.edit = hostgui::ThemeColour(THEME_EDIT_BACKGROUND, Vector(0.03, 0.03, 0.04));
  p.editText = hostgui::ThemeColour(THEME_EDIT_TEXT, p.text);
  p.selection = hostgui::ThemeColour(THEME_SELECTION, Vector(0.2, 0.45, 0.95));
  p.line = p.bg * 0.5 + p.text * 0.5;
  p.button = p.bg * 0.75 + p.text * 0.25;
  p.dim = p.bg * 0.5 + p.text * 0.5;
  return p;
}

void SetColour(GeClipMap* cm, const Vector& c) { cm->SetColor(Channel(c.x), Channel(c.y), Channel(c.z)); }

void Frame(GeClipMap* cm, Int32 x1, Int32 y1, Int32 x2, Int32 y2, const Vector& c) {
  SetColour(cm, c);
  cm->Rect(x1, y1, x2, y2);
}

void Text(GeClipMap* cm, Int32 x, Int32 y, const String& s, const Vector& c) {
  hostgui::SelectFont(cm, FONT_UI);
  SetColour(cm, c);
  cm->TextAt(x, y, s);
}

void Paint(GeClipMap* cm, Element& e, const Palette& p, bool enabled, const DialogState& top) {
  // Returning here leaves out the whole subtree, so children of a hidden group need no flag of
  // their own.
  if (!e.shown || e.hidden) return;
  // The combined state goes down to the children, so disabling a group also dims the gadgets
  // inside it.
  enabled = enabled && e.enabled;
  cm->SetClipRect(e.clipX1, e.clipY1, e.clipX2, e.clipY2);
  const Vector text = enabled ? p.text : p.dim;
  const Int32 lh = LineH();
  // Right and bottom edges are inclusive: a gadget at x 10 with width 5 ends at 14.
  const Int32 x2 = e.x + e.w - 1, y2 = e.y + e.h - 1;
  const Int32 ty = e.y + (e.h - lh) / 2;
  // Ids can repeat in different sub-dialogs, so the id is looked up in the dialog that holds the
  // focus and the result is compared by address.
  const bool focused = top.focusDialog && FindDeep(DialogAccess::State(*top.focusDialog).root.get(), top.focusId) == &e;
  switch (e.kind) {
    case Kind::GROUP:
    case Kind::SCROLL:
      if (e.border == BORDER_GROUP_TITLED) {
        // A titled frame starts halfway down the title line, so that its top edge runs through the
        // middle of the text.
        const Int32 fy = e.y + (e.text.IsPopulated() ? lh / 2 : 1);
        Frame(cm, e.x + 1, fy, x2 - 1, y2 - 1, p.line);
        if (e.text.IsPopulated()) {
          SetColour(cm, p.bg);
          // Wipes the piece of frame behind the title; it has to come after the frame and before
          // the text.
          cm->FillRect(e.x + 6, e.y, e.x + 9 + TextW(e.text), e.y + lh);
          Text(cm, e.x + 8, e.y, e.text, text);
        }
      } else if (e.border != BORDER_NONE) {
        Frame(cm, e.x, e.y, x2, y2, p.line);
      }
      for (auto& k : e.kids) Paint(cm, *k, p, enabled, top);
      if (e.kind == Kind::SCROLL) {
        Int32 l, t, r, b;
        Insets(e, l, t, r, b);
        const Int32 viewH = e.h - t - b, contentH = e.contentH - t - b;
        if (contentH > viewH && viewH > 0) {
          // Painting the children left the clip rectangle of the last one set, so the group's own
          // is restored before the bar is drawn.
          cm->SetClipRect(e.clipX1, e.clipY1, e.clipX2, e.clipY2);
          const Int32 bx = x2 - r - kScrollBarW + 1;
          SetColour(cm, p.edit);
          cm->FillRect(bx, e.y + t, x2 - r, y2 - b);
          // The thumb takes the share of the track that the view takes of the content. With viewH
          // 100 and contentH 400 it is 25 high, and at scrollY 300, the furthest scroll, it starts
          // 75 down and ends exactly at the track's end.
          const Int32 thumbH = std::max(8, viewH * viewH / contentH);
          const Int32 thumbY = e.y + t + (viewH - thumbH) * e.scrollY / std::max(1, contentH - viewH);
          SetColour(cm, p.line);
          cm->FillRect(bx + 2, thumbY, x2 - r - 2, thumbY + thumbH - 1);
        }
      }
      break;
    case Kind::SUB:
      // The sub-dialog's elements are painted without an offset, so their coordinates must already
      // be those of the window.
      if (e.sub && DialogAccess::State(*e.sub).root) Paint(cm, *DialogAccess::State(*e.sub).root, p, enabled, top);
      break;
    case Kind::STATIC: Text(cm, e.x, ty, e.text, text); break;
    case Kind::BUTTON:
      SetColour(cm, p.button);
      cm->FillRect(e.x, e.y, x2, y2);
      Frame(cm, e.x, e.y, x2, y2, focused ? p.selection : p.line);
      Text(cm, e.x + (e.w - TextW(e.text)) / 2, ty, e.text, text);
      break;
    case Kind::EDIT:
    case Kind::NUMBER:
    case Kind::SLIDER:
    case Kind::COMBO: {
      const Int32 fieldX2 = (e.kind == Kind::NUMBER && e.arrows) || e.kind == Kind::COMBO ? x2 - kArrowW : x2;
      SetColour(cm, e.kind == Kind::COMBO ? p.button : p.edit);
      cm->FillRect(e.x, e.y, x2, y2);
      Frame(cm, e.x, e.y, x2, y2, focused ? p.selection : p.line);
      // While the user types, the raw text is shown, since it may not read as a number yet.
      String shown;
      if (e.kind == Kind::EDIT) shown = e.value.GetString();
      else if (e.kind == Kind::COMBO) shown = ComboText(e);
      else shown = String(e.typing ? e.typed : FormatNumber(e));
      // Keeps long text inside the field and off the arrow part; line by line the frame stays
      // visible too.
      cm->SetClipRect(std::max(e.clipX1, e.x + 1), e.clipY1, std::min(e.clipX2, fieldX2 - 1), e.clipY2);
      if (e.kind == Kind::SLIDER) {
        const Float span = e.max - e.min;
        // An empty or reversed range gives 0 instead of a division by zero. For a width of 103,
        // half way fills from x + 1 to x + 51.
        const Float f = span > 0 ? std::clamp((e.value.GetFloat() - e.min) / span, 0.0, 1.0) : 0.0;
        SetColour(cm, enabled ? p.selection : p.dim);
        cm->FillRect(e.x + 1, e.y + 1, e.x + 1 + Int32(std::lround(f * (e.w - 3))), y2 - 1);
      }
      Text(cm, e.x + 4, ty, shown, enabled ? (e.kind == Kind::COMBO ? p.text : p.editText) : p.dim);
      if (focused && (e.kind == Kind::EDIT || e.kind == Kind::NUMBER)) {
        const std::string all = shown.GetUtf8();
        // A number field's caret stays at the end; an edit field's goes there for -1 or an offset
        // past the text.
        const bool atEnd = e.kind != Kind::EDIT || e.caret < 0 || size_t(e.caret) >= all.size();
        const Int32 cx = e.x + 4 + (atEnd ? TextW(shown) : TextW(String(all.substr(0, size_t(e.caret)))));
        SetColour(cm, p.editText);
        cm->Line(cx, e.y + 3, cx, y2 - 3);
      }
      // The arrows lie outside the narrowed text clip, so the gadget's full clip must be back
      // first.
      cm->SetClipRect(e.clipX1, e.clipY1, e.clipX2, e.clipY2);
      if (fieldX2 != x2) {
        SetColour(cm, p.line);
        cm->Line(fieldX2, e.y, fieldX2, y2);
        const Int32 ax = fieldX2 + kArrowW / 2, mid = e.y + e.h / 2;
        SetColour(cm, text);
        if (e.kind == Kind::COMBO) {
          Int32 px[3] = {ax - 4, ax + 4, ax}, py[3] = {mid - 2, mid - 2, mid + 2};
          cm->FillPolygon(3, px, py);
        } else {
          Int32 ux[3] = {ax - 3, ax + 3, ax}, uy[3] = {mid - 2, mid - 2, mid - 5};
          Int32 dx[3] = {ax - 3, ax + 3, ax}, dy[3] = {mid + 2, mid + 2, mid + 5};
          cm->FillPolygon(3, ux, uy);
          cm->FillPolygon(3, dx, dy);
        }
      }
      break;
    }
    case Kind::CHECK: {
      const Int32 by = e.y + (e.h - kCheckSize) / 2;
      SetColour(cm, p.edit);
      cm->FillRect(e.x, by, e.x + kCheckSize - 1, by + kCheckSize - 1);
      Frame(cm, e.x, by, e.x + kCheckSize - 1, by + kCheckSize - 1, focused ? p.selection : p.line);
      if (e.value.GetBool()) {
        SetColour(cm, enabled ? p.selection : p.dim);
        // The mark is inset by 3 pixels on each side, which leaves a 7 pixel square in the 13
        // pixel box.
        cm->FillRect(e.x + 3, by + 3, e.x + kCheckSize - 4, by + kCheckSize - 4);
      }
      if (e.text.IsPopulated()) Text(cm, e.x + kCheckSize + 4, ty, e.text, text);
      break;
    }
    case Kind::SEPH:
      SetColour(cm, p.line);
      cm->Line(e.x, e.y + e.h / 2, x2, e.y + e.h / 2);
      break;
    case Kind::SEPV:
      SetColour(cm, p.line);
      cm->Line(e.x + e.w / 2, e.y, e.x + e.w / 2, y2);
      break;
    case Kind::USERAREA:
      if (e.area) {
        UserAreaState& s = UserAreaAccess::State(*e.area);
        // The area draws into its own framebuffer first, and the copy below then takes the
        // finished picture.
        hostgui::DrawArea(*e.area);
        if (s.fb) cm->Blit(e.x, e.y, *s.fb, 0, 0, s.w - 1, s.h - 1);
      }
      break;
  }
}

} // namespace

void Compose(GeDialog& dialog) {
  GeDialog& top = TopDialog(dialog);
  DialogState& s = DialogAccess::State(top);
  if (!s.root || s.w <= 0 || s.h <= 0) return;
  // The framebuffer is reused until the window's size changes.
  if (!s.fb || s.fb->GetBw() != s.w || s.fb->GetBh() != s.h) {
    if (s.fb) GeClipMap::Free(s.fb);
    s.fb = GeClipMap::Alloc();
    if (!s.fb || s.fb->Init(s.w, s.h, 32) != IMAGERESULT::OK) {
      if (s.fb) GeClipMap::Free(s.fb);
      return;
    }
  }
  const Palette p = ThePalette();
  s.fb->BeginDraw();
  // A clip rectangle left from earlier drawing would cut off the background fill.
  s.fb->ResetClipRect();
  SetColour(s.fb, p.bg);
  s.fb->FillRect(0, 0, s.w - 1, s.h - 1);
  Paint(s.fb, *s.root, p, true, s);
  s.fb->ResetClipRect();
  s.fb->EndDraw();
}

} // namespace cinema::hostdialog
