// Dialog windows of the headless host: the gadget tree, its two-pass layout, drawing the
// window into one framebuffer, and input routed to what lies under a window point.
#include <cinema/bitmap.h>
#include <cinema/customgui.h>
#include <cinema/general.h>
#include <cinema/gedialog.h>

#include "gui_state.h"
#include "host_testing.h"
#include "host_testing_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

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

namespace {

constexpr Int32 kArrowW = 14;
constexpr Int32 kScrollBarW = 12;
constexpr Int32 kCheckSize = 13;

struct Windows {
  std::vector<GeDialog*> open;
  std::deque<std::function<void(GeDialog&)>> modalScripts;
  std::function<void(GeDialog&)> defaultModal;
  std::deque<Int32> comboChoices;
  std::vector<std::vector<std::string>> comboLists;
  int failInitValues = 0;
  int listener = -1;
};
Windows& TheWindows() {
  static auto* w = new Windows();
  return *w;
}

int Channel(Float v) { return std::clamp(int(std::lround(v * 255.0)), 0, 255); }

struct Palette {
  Vector bg, text, edit, editText, selection, line, button, dim;
};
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

Int32 TextW(const String& s, Int32 font = FONT_UI) {
  GeClipMap* cm = hostgui::Measurer(font);
  return cm ? cm->GetTextWidth(s) : 0;
}
Int32 LineH(Int32 font = FONT_UI) {
  GeClipMap* cm = hostgui::Measurer(font);
  return cm ? cm->GetTextHeight() : 13;
}

bool IsGroup(const Element& e) { return e.kind == Kind::GROUP || e.kind == Kind::SCROLL; }

// Frame insets of a group: border frame plus the border space.
void Insets(const Element& e, Int32& l, Int32& t, Int32& r, Int32& b) {
  l = e.spaceL;
  t = e.spaceT;
  r = e.spaceR;
  b = e.spaceB;
  if (e.border == BORDER_GROUP_TITLED) {
    l += 4;
    r += 4;
    b += 4;
    t += (e.text.IsPopulated() ? LineH() : 4) + 2;
  } else if (e.border != BORDER_NONE) {
    l += 1;
    r += 1;
    t += 1;
    b += 1;
  }
}

std::vector<Element*> VisibleKids(const Element& e) {
  std::vector<Element*> out;
  for (const auto& k : e.kids)
    if (!k->hidden) out.push_back(k.get());
  return out;
}

// Grid position of the i-th visible child among n.
void Cell(const Element& g, size_t i, size_t n, size_t& col, size_t& row, size_t& cols, size_t& rows) {
  if (g.cols > 0) {
    cols = size_t(g.cols);
    rows = (n + cols - 1) / cols;
    col = i % cols;
    row = i / cols;
  } else if (g.rows > 0) {
    rows = size_t(g.rows);
    cols = (n + rows - 1) / rows;
    col = i / rows;
    row = i % rows;
  } else {
    cols = 1;
    rows = n;
    col = 0;
    row = i;
  }
}

std::string FormatNumber(const Element& e) {
  char buf[64];
  if (e.value.GetType() == DA_LONG) std::snprintf(buf, sizeof buf, "%d", e.value.GetInt32());
  else {
    // Plain number format: as many decimals as the value needs, up to six.
    std::snprintf(buf, sizeof buf, "%.6f", e.value.GetFloat());
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
  }
  return buf;
}

String ComboText(const Element& e) {
  const Int32 v = e.value.GetInt32();
  for (const auto& [id, text] : e.choices)
    if (id == v) return text;
  return String();
}

// ---- pass 1: minimum sizes, children first ----
void Measure(Element& e) {
  const Int32 lh = LineH();
  Int32 w = 0, h = 0;
  switch (e.kind) {
    case Kind::GROUP:
    case Kind::SCROLL: {
      for (auto& k : e.kids) Measure(*k);
      const auto kids = VisibleKids(e);
      size_t cols = 1, rows = 0, c = 0, r = 0;
      Cell(e, 0, kids.size(), c, r, cols, rows);
      std::vector<Int32> colW(cols, 0), rowH(rows, 0);
      for (size_t i = 0; i < kids.size(); ++i) {
        Cell(e, i, kids.size(), c, r, cols, rows);
        colW[c] = std::max(colW[c], kids[i]->needW);
        rowH[r] = std::max(rowH[r], kids[i]->needH);
      }
      for (Int32 v : colW) w += v;
      for (Int32 v : rowH) h += v;
      if (cols > 1) w += e.gapX * Int32(cols - 1);
      if (rows > 1) h += e.gapY * Int32(rows - 1);
      Int32 l, t, rr, b;
      Insets(e, l, t, rr, b);
      w += l + rr;
      h += t + b;
      if (e.border == BORDER_GROUP_TITLED) w = std::max(w, TextW(e.text) + 16);
      e.contentH = h;
      if (e.kind == Kind::SCROLL) {
        // The content scrolls: the group asks only for its own size (and the content's
        // width when it scrolls vertically only).
        const bool vert = (e.scrollFlags & (SCROLLGROUP_VERT | SCROLLGROUP_AUTOVERT)) != 0;
        const bool horiz = (e.scrollFlags & (SCROLLGROUP_HORIZ | SCROLLGROUP_AUTOHORIZ)) != 0;
        if (vert) h = 0;
        if (horiz) w = 0;
        else if (vert) w += kScrollBarW;
      }
      break;
    }
    case Kind::STATIC: w = TextW(e.text); h = lh + 4; break;
    case Kind::BUTTON: w = TextW(e.text) + 20; h = lh + 10; break;
    case Kind::EDIT: w = 60; h = lh + 8; break;
    case Kind::NUMBER: w = 60 + (e.arrows ? kArrowW : 0); h = lh + 8; break;
    case Kind::SLIDER: w = 100; h = lh + 8; break;
    case Kind::COMBO: {
      Int32 widest = 0;
      for (const auto& ch : e.choices) widest = std::max(widest, TextW(ch.second));
      w = widest + 12 + kArrowW;
      h = lh + 8;
      break;
    }
    case Kind::CHECK: w = kCheckSize + (e.text.IsPopulated() ? 4 + TextW(e.text) : 0); h = std::max(kCheckSize, lh) + 4; break;
    case Kind::SEPH: w = 0; h = 6; break;
    case Kind::SEPV: w = 6; h = 0; break;
    case Kind::USERAREA:
      if (e.area) {
        Int32 mw = 0, mh = 0;
        if (e.area->GetMinSize(mw, mh)) {
          w = mw;
          h = mh;
        }
      }
      break;
    case Kind::SUB:
      if (e.sub && e.sub->HostState().root) {
        Measure(*e.sub->HostState().root);
        w = e.sub->HostState().root->needW;
        h = e.sub->HostState().root->needH;
        if (auto* gui = dynamic_cast<iCustomGui*>(e.sub)) {
          // A custom GUI names its own size.
          if (gui->CustomGuiWidth() > 0) w = gui->CustomGuiWidth();
          if (gui->CustomGuiHeight() > 0) h = gui->CustomGuiHeight();
        }
      }
      break;
  }
  e.needW = std::max(w, e.reqW);
  e.needH = std::max(h, e.reqH);
}

void Hide(Element& e) {
  e.shown = false;
  e.w = e.h = 0;
  for (auto& k : e.kids) Hide(*k);
  if (e.kind == Kind::SUB && e.sub && e.sub->HostState().root) Hide(*e.sub->HostState().root);
}

// Places the user area's framebuffer where the layout put it.
void PlaceArea(Element& e) {
  if (!e.area) return;
  UserAreaState& s = e.area->HostState();
  const Int32 w = e.shown ? e.w : 0, h = e.shown ? e.h : 0;
  s.x = e.x;
  s.y = e.y;
  if (w == s.w && h == s.h && (s.fb || w == 0 || h == 0)) return;
  s.w = w;
  s.h = h;
  if (s.fb) GeClipMap::Free(s.fb);
  if (w > 0 && h > 0) {
    s.fb = GeClipMap::Alloc();
    if (s.fb && s.fb->Init(w, h, 32) != IMAGERESULT::OK) GeClipMap::Free(s.fb);
  }
  e.area->Sized(w, h);
}

// ---- pass 2: rectangles, parents first; clip is what of the window shows the element ----
void Arrange(Element& e, Int32 x, Int32 y, Int32 w, Int32 h, Int32 cx1, Int32 cy1, Int32 cx2, Int32 cy2) {
  e.x = x;
  e.y = y;
  e.w = std::max(0, w);
  e.h = std::max(0, h);
  e.clipX1 = std::max(cx1, x);
  e.clipY1 = std::max(cy1, y);
  e.clipX2 = std::min(cx2, x + e.w - 1);
  e.clipY2 = std::min(cy2, y + e.h - 1);
  e.shown = e.clipX1 <= e.clipX2 && e.clipY1 <= e.clipY2;
  if (e.kind == Kind::USERAREA) {
    e.shown = e.shown || (e.w > 0 && e.h > 0 && cx1 <= cx2);  // placed, even when scrolled out
    PlaceArea(e);
    return;
  }
  if (e.kind == Kind::SUB) {
    if (e.sub && e.sub->HostState().root)
      Arrange(*e.sub->HostState().root, x, y, w, h, e.clipX1, e.clipY1, e.clipX2, e.clipY2);
    return;
  }
  if (!IsGroup(e)) return;
  for (auto& k : e.kids)
    if (k->hidden) Hide(*k);
  Int32 l, t, r, b;
  Insets(e, l, t, r, b);
  Int32 ix = x + l, iy = y + t, iw = e.w - l - r, ih = e.h - t - b;
  Int32 kx1 = std::max(e.clipX1, ix), ky1 = std::max(e.clipY1, iy);
  Int32 kx2 = std::min(e.clipX2, ix + iw - 1), ky2 = std::min(e.clipY2, iy + ih - 1);
  if (e.kind == Kind::SCROLL) {
    // The content keeps at least its own height and moves up by the scroll offset.
    const Int32 contentH = e.contentH - t - b;
    const bool bar = contentH > ih;
    if (bar) {
      iw -= kScrollBarW;
      kx2 = std::min(kx2, ix + iw - 1);
    }
    e.scrollY = std::clamp(e.scrollY, 0, std::max(0, contentH - ih));
    iy -= e.scrollY;
    ih = std::max(ih, contentH);
  }
  const auto kids = VisibleKids(e);
  if (kids.empty()) return;
  size_t cols = 1, rows = 0, c = 0, rr = 0;
  Cell(e, 0, kids.size(), c, rr, cols, rows);
  std::vector<Int32> colW(cols, 0), rowH(rows, 0);
  std::vector<bool> colScale(cols, false), rowScale(rows, false);
  for (size_t i = 0; i < kids.size(); ++i) {
    Cell(e, i, kids.size(), c, rr, cols, rows);
    colW[c] = std::max(colW[c], kids[i]->needW);
    rowH[rr] = std::max(rowH[rr], kids[i]->needH);
    if (kids[i]->flags & BFH_SCALE) colScale[c] = true;
    if (kids[i]->flags & BFV_SCALE) rowScale[rr] = true;
  }
  // Extra space goes in equal shares to the columns (rows) whose gadgets scale.
  auto share = [](std::vector<Int32>& sizes, const std::vector<bool>& scale, Int32 extra) {
    const Int32 n = Int32(std::count(scale.begin(), scale.end(), true));
    if (extra <= 0 || n == 0) return;
    Int32 given = 0, k = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (!scale[i]) continue;
      ++k;
      const Int32 part = extra * k / n - given;
      sizes[i] += part;
      given += part;
    }
  };
  Int32 usedW = e.gapX * Int32(cols - 1), usedH = e.gapY * Int32(rows - 1);
  for (Int32 v : colW) usedW += v;
  for (Int32 v : rowH) usedH += v;
  share(colW, colScale, iw - usedW);
  share(rowH, rowScale, ih - usedH);
  std::vector<Int32> colX(cols, ix), rowY(rows, iy);
  for (size_t i = 1; i < cols; ++i) colX[i] = colX[i - 1] + colW[i - 1] + e.gapX;
  for (size_t i = 1; i < rows; ++i) rowY[i] = rowY[i - 1] + rowH[i - 1] + e.gapY;
  for (size_t i = 0; i < kids.size(); ++i) {
    Element& k = *kids[i];
    Cell(e, i, kids.size(), c, rr, cols, rows);
    const Int32 cw = colW[c], ch = rowH[rr];
    Int32 kw = k.needW, kh = k.needH, kx = colX[c], ky = rowY[rr];
    switch (k.flags & BFH_FIT) {
      case BFH_FIT: kw = cw; break;
      case BFH_LEFT: break;
      case BFH_RIGHT: kx += cw - kw; break;
      default: kx += (cw - kw) / 2; break;
    }
    switch (k.flags & BFV_FIT) {
      case BFV_FIT: kh = ch; break;
      case BFV_TOP: break;
      case BFV_BOTTOM: ky += ch - kh; break;
      default: ky += (ch - kh) / 2; break;
    }
    Arrange(k, kx, ky, kw, kh, kx1, ky1, kx2, ky2);
  }
}

DialogState& TopState(GeDialog& d) {
  GeDialog* top = &d;
  while (top->HostState().host) top = top->HostState().host;
  return top->HostState();
}

void Layout(DialogState& s) {
  if (!s.root) return;
  Measure(*s.root);
  s.w = std::max(s.askedW, s.root->needW);
  s.h = std::max(s.askedH, s.root->needH);
  Arrange(*s.root, 0, 0, s.w, s.h, 0, 0, s.w - 1, s.h - 1);
}

void Relayout(GeDialog& d) {
  DialogState& top = TopState(d);
  if (top.open) Layout(top);
}

template <typename F>
void ForEach(Element& e, const F& f) {
  f(e);
  for (auto& k : e.kids) ForEach(*k, f);
  if (e.kind == Kind::SUB && e.sub && e.sub->HostState().root) ForEach(*e.sub->HostState().root, f);
}

Element* Find(Element* e, Int32 id) {
  if (!e) return nullptr;
  if (e->id == id) return e;
  for (auto& k : e->kids)
    if (Element* f = Find(k.get(), id)) return f;
  return nullptr;
}

Element* FindDeep(Element* e, Int32 id) {
  if (!e) return nullptr;
  if (e->id == id) return e;
  for (auto& k : e->kids)
    if (Element* f = FindDeep(k.get(), id)) return f;
  if (e->kind == Kind::SUB && e->sub) return FindDeep(e->sub->HostState().root.get(), id);
  return nullptr;
}

void Detach(Element& e) {
  ForEach(e, [](Element& x) {
    if (x.area) {
      UserAreaState& s = x.area->HostState();
      s.dialog = nullptr;
      s.gadgetId = -1;
      s.coreMessages = false;
      x.area = nullptr;
    }
    if (x.sub) {
      x.sub->HostState().host = nullptr;
      if (x.guiPlugin) x.guiPlugin->Free(static_cast<iCustomGui*>(x.sub), nullptr);
      x.sub = nullptr;
      x.guiPlugin = nullptr;
    }
  });
}

BaseContainer ActionMessage(Int32 id, const GeData& value) {
  BaseContainer msg(BFM_ACTION);
  msg.SetInt32(BFM_ACTION_ID, id);
  msg.SetData(BFM_ACTION_VALUE, value);
  return msg;
}

// The dialog owning the element with this id among d and its sub-dialogs.
GeDialog* OwnerOf(GeDialog& d, const Element* target) {
  GeDialog* found = nullptr;
  std::function<void(GeDialog&, Element&)> walk = [&](GeDialog& owner, Element& e) {
    if (found) return;
    if (&e == target) {
      found = &owner;
      return;
    }
    for (auto& k : e.kids) walk(owner, *k);
    if (e.kind == Kind::SUB && e.sub && e.sub->HostState().root) walk(*e.sub, *e.sub->HostState().root);
  };
  if (d.HostState().root) walk(d, *d.HostState().root);
  return found;
}

// The deepest shown element under a window point.
Element* HitTest(Element& e, Int32 x, Int32 y) {
  if (!e.shown || x < e.clipX1 || x > e.clipX2 || y < e.clipY1 || y > e.clipY2) return nullptr;
  if (e.kind == Kind::SUB && e.sub && e.sub->HostState().root)
    if (Element* hit = HitTest(*e.sub->HostState().root, x, y)) return hit;
  for (auto& k : e.kids)
    if (!k->hidden)
      if (Element* hit = HitTest(*k, x, y)) return hit;
  return &e;
}

// A gadget inside a disabled group is disabled too.
bool EnabledChain(const Element* e) {
  for (; e; e = e->parent)
    if (!e->enabled) return false;
  return true;
}

void CommitTyping(GeDialog& owner, Element& e) {
  if (!e.typing) return;
  e.typing = false;
  std::string text = e.typed;
  e.typed.clear();
  std::replace(text.begin(), text.end(), ',', '.');
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str()) return;  // nothing that reads as a number: keep the value
  const double clamped = std::clamp(v, e.min, e.max);
  if (e.value.GetType() == DA_LONG) e.value = GeData(Int32(std::lround(clamped)));
  else e.value = GeData(Float(clamped));
  owner.Command(e.id, ActionMessage(e.id, e.value));
}

void SetFocus(GeDialog& top, GeDialog* owner, Int32 id) {
  DialogState& s = top.HostState();
  if (s.focusDialog == owner && s.focusId == id) return;
  if (s.focusDialog) {
    Element* old = FindDeep(s.focusDialog->HostState().root.get(), s.focusId);
    GeDialog* was = s.focusDialog;
    s.focusDialog = nullptr;
    s.focusId = -1;
    if (old) CommitTyping(*was, *old);
  }
  s.focusDialog = owner;
  s.focusId = owner ? id : -1;
}

void Deliver(GeUserArea& area, const BaseContainer& msg) {
  UserAreaState& s = area.HostState();
  std::weak_ptr<int> token = s.alive;
  ++s.inEvent;
  area.InputEvent(msg);
  if (!token.expired()) --s.inEvent;
}

// ---- drawing the window ----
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
  if (!e.shown || e.hidden) return;
  enabled = enabled && e.enabled;
  cm->SetClipRect(e.clipX1, e.clipY1, e.clipX2, e.clipY2);
  const Vector text = enabled ? p.text : p.dim;
  const Int32 lh = LineH();
  const Int32 x2 = e.x + e.w - 1, y2 = e.y + e.h - 1;
  const Int32 ty = e.y + (e.h - lh) / 2;
  const bool focused = top.focusDialog && FindDeep(top.focusDialog->HostState().root.get(), top.focusId) == &e;
  switch (e.kind) {
    case Kind::GROUP:
    case Kind::SCROLL:
      if (e.border == BORDER_GROUP_TITLED) {
        const Int32 fy = e.y + (e.text.IsPopulated() ? lh / 2 : 1);
        Frame(cm, e.x + 1, fy, x2 - 1, y2 - 1, p.line);
        if (e.text.IsPopulated()) {
          SetColour(cm, p.bg);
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
          cm->SetClipRect(e.clipX1, e.clipY1, e.clipX2, e.clipY2);
          const Int32 bx = x2 - r - kScrollBarW + 1;
          SetColour(cm, p.edit);
          cm->FillRect(bx, e.y + t, x2 - r, y2 - b);
          const Int32 thumbH = std::max(8, viewH * viewH / contentH);
          const Int32 thumbY = e.y + t + (viewH - thumbH) * e.scrollY / std::max(1, contentH - viewH);
          SetColour(cm, p.line);
          cm->FillRect(bx + 2, thumbY, x2 - r - 2, thumbY + thumbH - 1);
        }
      }
      break;
    case Kind::SUB:
      if (e.sub && e.sub->HostState().root) Paint(cm, *e.sub->HostState().root, p, enabled, top);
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
      String shown;
      if (e.kind == Kind::EDIT) shown = e.value.GetString();
      else if (e.kind == Kind::COMBO) shown = ComboText(e);
      else shown = String(e.typing ? e.typed : FormatNumber(e));
      cm->SetClipRect(std::max(e.clipX1, e.x + 1), e.clipY1, std::min(e.clipX2, fieldX2 - 1), e.clipY2);
      if (e.kind == Kind::SLIDER) {
        const Float span = e.max - e.min;
        const Float f = span > 0 ? std::clamp((e.value.GetFloat() - e.min) / span, 0.0, 1.0) : 0.0;
        SetColour(cm, enabled ? p.selection : p.dim);
        cm->FillRect(e.x + 1, e.y + 1, e.x + 1 + Int32(std::lround(f * (e.w - 3))), y2 - 1);
      }
      Text(cm, e.x + 4, ty, shown, enabled ? (e.kind == Kind::COMBO ? p.text : p.editText) : p.dim);
      if (focused && (e.kind == Kind::EDIT || e.kind == Kind::NUMBER)) {
        const std::string all = shown.GetUtf8();
        const bool atEnd = e.kind != Kind::EDIT || e.caret < 0 || size_t(e.caret) >= all.size();
        const Int32 cx = e.x + 4 + (atEnd ? TextW(shown) : TextW(String(all.substr(0, size_t(e.caret)))));
        SetColour(cm, p.editText);
        cm->Line(cx, e.y + 3, cx, y2 - 3);
      }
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
        UserAreaState& s = e.area->HostState();
        hostgui::DrawArea(*e.area);
        if (s.fb) cm->Blit(e.x, e.y, *s.fb, 0, 0, s.w - 1, s.h - 1);
      }
      break;
  }
}

void Broadcast(Int32 id) {
  BaseContainer msg(id);
  const std::vector<GeDialog*> open = TheWindows().open;
  for (GeDialog* d : open) {
    auto& all = TheWindows().open;
    if (std::find(all.begin(), all.end(), d) == all.end()) continue;  // closed by an earlier one
    std::weak_ptr<int> token = d->HostState().alive;
    d->CoreMessage(id, msg);
    if (token.expired() || !d->HostState().root) continue;
    std::vector<GeUserArea*> areas;
    std::vector<SubDialog*> subs;
    ForEach(*d->HostState().root, [&](Element& e) {
      if (e.area && e.area->HostState().coreMessages) areas.push_back(e.area);
      if (e.sub) subs.push_back(e.sub);
    });
    for (SubDialog* s : subs) s->CoreMessage(id, msg);
    for (GeUserArea* a : areas) a->CoreMessage(id, msg);
  }
}

} // namespace

// ---- GeDialog ----

GeDialog::GeDialog() : _state(std::make_unique<DialogState>()) { _state->self = this; }

GeDialog::~GeDialog() {
  auto& open = TheWindows().open;
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  // A sub-dialog held as a member of its window dies before the window lets go of it.
  if (GeDialog* host = _state->host; host && host->HostState().root) {
    ForEach(*host->HostState().root, [this](Element& e) {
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
  if (w.failInitValues > 0) {
    --w.failInitValues;
    return false;
  }
  return _state->root != nullptr;
}

namespace {
bool Build(GeDialog& d) {
  DialogState& s = d.HostState();
  if (s.root) Detach(*s.root);
  s.root = std::make_unique<Element>();
  s.root->flags = BFH_SCALEFIT | BFV_SCALEFIT;
  s.root->spaceL = s.root->spaceT = s.root->spaceR = s.root->spaceB = 4;
  s.building = {s.root.get()};
  s.focusDialog = nullptr;
  s.focusId = -1;
  const bool ok = d.CreateLayout();
  s.building = {s.root.get()};
  return ok;
}
} // namespace

Bool GeDialog::Open(DLG_TYPE type, Int32 pluginId, Int32 x, Int32 y, Int32 w, Int32 h, Int32 subId) {
  DialogState& s = *_state;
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
  if (wins.listener < 0) wins.listener = hosttest::AddCoreMessageListener([](Int32 id) { Broadcast(id); });
  Layout(s);
  s.x = x;
  s.y = y;
  if (x < 0 || y < 0) {
    // Centred on the screen's work area.
    Int32 sx1 = 0, sy1 = 0, sx2 = 1920, sy2 = 1080;
    (void)GeGetScreenDimensions(0, 0, false, &sx1, &sy1, &sx2, &sy2);
    if (x < 0) s.x = sx1 + (sx2 - sx1 - s.w) / 2;
    if (y < 0) s.y = sy1 + (sy2 - sy1 - s.h) / 2;
  }
  std::weak_ptr<int> token = s.alive;
  if (!InitValues()) {
    if (!token.expired()) Close();
    return false;
  }
  if (token.expired()) return false;
  std::vector<GeUserArea*> areas;
  ForEach(*s.root, [&areas](Element& e) {
    if (e.area) areas.push_back(e.area);
  });
  for (GeUserArea* a : areas) a->InitValues();
  Layout(s);
  if (type == DLG_TYPE::MODAL || type == DLG_TYPE::MODAL_RESIZEABLE) {
    std::function<void(GeDialog&)> script;
    if (!wins.modalScripts.empty()) {
      script = std::move(wins.modalScripts.front());
      wins.modalScripts.pop_front();
    }
    if (!script) script = wins.defaultModal;
    if (script) script(*this);
    if (!token.expired() && s.open) Close();
  }
  return true;
}

Bool GeDialog::Close() {
  DialogState& s = *_state;
  if (!s.open) return false;
  if (AskClose()) return false;
  s.open = false;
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
      if (e.area) ++e.area->HostState().timerGeneration;
      if (e.sub) subs.push_back(e.sub);
    });
    for (SubDialog* sub : subs) {
      ++sub->HostState().timerGeneration;
      sub->DestroyWindow();
    }
  }
  return true;
}

Bool GeDialog::IsOpen() const { return _state->open; }

Bool GeDialog::RestoreLayout(Int32 pluginId, Int32 subId, void* secret) {
  (void)secret;
  return Open(DLG_TYPE::ASYNC, pluginId, _state->x, _state->y, _state->askedW, _state->askedH, subId);
}

void GeDialog::SetTitle(const String& title) { _state->title = title; }

namespace {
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
  if (_state->building.size() <= 1) return false;
  _state->building.pop_back();
  return true;
}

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

Bool GeDialog::AttachUserArea(GeUserArea& area, Int32 id, USERAREAFLAGS flags) {
  Element* e = Find(_state->root.get(), id);
  if (!e || e->kind != Kind::USERAREA) return false;
  // An area lives in one place at a time.
  if (area.HostState().dialog) {
    if (Element* old = FindDeep(TopState(*area.HostState().dialog).root.get(), area.HostState().gadgetId))
      if (old->area == &area) old->area = nullptr;
  }
  if (e->area && e->area != &area) {
    e->area->HostState().dialog = nullptr;
    e->area->HostState().gadgetId = -1;
  }
  e->area = &area;
  UserAreaState& s = area.HostState();
  s.dialog = this;
  s.gadgetId = id;
  s.coreMessages = (Int32(flags) & Int32(USERAREAFLAGS::COREMESSAGE)) != 0;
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
  _state->building.back()->kids.back()->arrows = true;
  return true;
}

Bool GeDialog::AddSlider(Int32 id, Int32 flags, Int32 minW, Int32 minH) {
  Element* e = Add(*_state, Kind::SLIDER, id, flags, minW, minH);
  if (!e) return false;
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
  CustomGuiData* plugin = FindCustomGuiPlugin(guiId);
  if (!plugin) return nullptr;
  Element* e = Add(*_state, Kind::SUB, id, flags, minW, minH);
  if (!e) return nullptr;
  e->text = name;
  iCustomGui* gui = plugin->Alloc(settings);
  if (!gui) return nullptr;
  if (!AttachSubDialog(gui, id)) {
    if (e->sub == gui) e->sub = nullptr;
    plugin->Free(gui, nullptr);
    return nullptr;
  }
  e->guiPlugin = plugin;
  return gui;
}

Bool GeDialog::AttachSubDialog(SubDialog* sub, Int32 id) {
  Element* e = Find(_state->root.get(), id);
  if (!sub || !e || e->kind != Kind::SUB) return false;
  if (e->sub) e->sub->HostState().host = nullptr;
  e->sub = sub;
  DialogState& s = sub->HostState();
  s.host = this;
  if (!Build(*sub)) return false;
  s.root->spaceL = s.root->spaceT = s.root->spaceR = s.root->spaceB = 0;
  s.open = true;
  std::weak_ptr<int> token = s.alive;
  if (!sub->InitValues() || token.expired()) return false;
  Relayout(*this);
  return true;
}

Bool GeDialog::HideElement(Int32 id, Bool hide) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  e->hidden = hide;
  return true;
}

Bool GeDialog::LayoutChanged(Int32 id) {
  if (!Find(_state->root.get(), id)) return false;
  _state->building = {_state->root.get()};
  Relayout(*this);
  return true;
}

Bool GeDialog::LayoutFlushGroup(Int32 id) {
  Element* e = Find(_state->root.get(), id);
  if (!e || !IsGroup(*e)) return false;
  DialogState& top = TopState(*this);
  if (top.focusDialog && FindDeep(e, top.focusId)) {
    top.focusDialog = nullptr;
    top.focusId = -1;
  }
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
  return e && e->enabled;
}

Bool GeDialog::Activate(Int32 id) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  GeDialog* top = this;
  while (top->HostState().host) top = top->HostState().host;
  SetFocus(*top, this, id);
  return true;
}

Bool GeDialog::SetString(Int32 id, const String& text) {
  Element* e = Find(_state->root.get(), id);
  if (!e) return false;
  e->caret = -1;
  if (e->kind == Kind::STATIC || e->kind == Kind::BUTTON || e->kind == Kind::CHECK) e->text = text;
  e->value = GeData(text);
  return true;
}

Bool GeDialog::GetString(Int32 id, String& text) const {
  const Element* e = Find(_state->root.get(), id);
  if (!e) return false;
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
  e->typing = false;
  e->typed.clear();
  e->value = GeData(e->kind == Kind::CHECK ? Int32(value != 0) : value);
  return true;
}

Bool GeDialog::GetInt32(Int32 id, Int32& value) const {
  const Element* e = Find(_state->root.get(), id);
  if (!e || e->value.IsNil()) return false;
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
  if (!host || !host->HostState().root) return false;
  Int32 id = 0;
  ForEach(*host->HostState().root, [&](Element& e) {
    if (e.sub == this) id = e.id;
  });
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
  if (!host || !host->HostState().root) return 0;
  Int32 id = 0;
  ForEach(*host->HostState().root, [&](Element& e) {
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
  const Element* e = FindDeep(dialog.HostState().root.get(), id);
  return e && e->kind == Kind::SUB ? e->sub : nullptr;
}

bool AreaHasFocus(const GeUserArea& area) {
  const UserAreaState& s = area.HostState();
  if (!s.dialog) return false;
  const DialogState& top = TopState(*s.dialog);
  return top.open && top.focusDialog == s.dialog && top.focusId == s.gadgetId;
}

void AreaLayoutChanged(GeUserArea& area) {
  if (area.HostState().dialog) Relayout(*area.HostState().dialog);
}

void ForgetArea(GeUserArea& area) {
  GeDialog* d = area.HostState().dialog;
  if (!d || !d->HostState().root) return;
  ForEach(*d->HostState().root, [&area](Element& e) {
    if (e.area == &area) e.area = nullptr;
  });
  area.HostState().dialog = nullptr;
}

void DeliverParentMessage(GeUserArea& area, const BaseContainer& msg) {
  GeDialog* d = area.HostState().dialog;
  if (!d) return;
  if (msg.GetId() == BFM_ACTION) {
    d->Command(area.HostState().gadgetId, msg);
  } else if (msg.GetId() == BFM_LAYOUT_CHANGED) {
    Relayout(*d);
  } else {
    BaseContainer result;
    d->Message(msg, result);
  }
}

} // namespace hostgui
} // namespace cinema

namespace hosttest {

using namespace cinema;

namespace {

Element* RootOf(const GeDialog& d) { return d.HostState().root.get(); }

GeDialog& Top(GeDialog& d) {
  GeDialog* top = &d;
  while (top->HostState().host) top = top->HostState().host;
  return *top;
}

BaseContainer PointerEvent(Int32 channel, int x, int y, bool doubleClick, Int32 qualifiers) {
  return MouseEvent(channel, x, y, 0, 0.0, doubleClick, qualifiers);
}

} // namespace

Rect GadgetRect(const GeDialog& dialog, Int32 id) {
  const Element* e = FindDeep(RootOf(dialog), id);
  if (!e) return {};
  return {e->x, e->y, e->w, e->h, e->shown && e->w > 0 && e->h > 0};
}

GeUserArea* AttachedUserArea(const GeDialog& dialog, Int32 id) {
  const Element* e = FindDeep(RootOf(dialog), id);
  return e ? e->area : nullptr;
}

Rect WindowRect(const GeDialog& dialog) {
  const DialogState& s = dialog.HostState();
  return {s.x, s.y, s.w, s.h, s.open};
}

int GadgetCount(const GeDialog& dialog) {
  int n = 0;
  if (RootOf(dialog)) ForEach(*RootOf(dialog), [&n](Element&) { ++n; });
  return n - (RootOf(dialog) ? 1 : 0);
}

void QueueComboChoice(Int32 childId) { TheWindows().comboChoices.push_back(childId); }
std::vector<std::vector<std::string>> ShownComboLists() { return TheWindows().comboLists; }

bool Click(GeDialog& dialog, int x, int y, Int32 button, bool doubleClick, Int32 qualifiers) {
  GeDialog& top = Top(dialog);
  DialogState& s = top.HostState();
  if (!s.open || !s.root) return false;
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
  if (top.Message(input, result) != 0) return true;
  const Int32 id = e->id;
  switch (e->kind) {
    case Kind::BUTTON:
      SetFocus(top, owner, id);
      owner->Command(id, ActionMessage(id, GeData()));
      break;
    case Kind::CHECK:
      SetFocus(top, owner, id);
      e->value = GeData(!e->value.GetBool());
      owner->Command(id, ActionMessage(id, e->value));
      break;
    case Kind::COMBO: {
      Windows& w = TheWindows();
      std::vector<std::string> list;
      for (const auto& [cid, text] : e->choices) list.push_back(std::to_string(cid) + " " + text.GetUtf8());
      w.comboLists.push_back(list);
      if (w.comboChoices.empty()) break;
      const Int32 choice = w.comboChoices.front();
      w.comboChoices.pop_front();
      const bool known =
          std::any_of(e->choices.begin(), e->choices.end(), [choice](const auto& c) { return c.first == choice; });
      if (!known) break;
      e->value = GeData(choice);
      owner->Command(id, ActionMessage(id, e->value));
      break;
    }
    case Kind::NUMBER:
      if (e->arrows && x >= e->x + e->w - kArrowW) {
        CommitTyping(*owner, *e);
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
      const Float f = e->w > 1 ? std::clamp(Float(x - e->x) / Float(e->w - 1), 0.0, 1.0) : 0.0;
      Float v = e->min + f * (e->max - e->min);
      if (e->step > 0) v = e->min + std::round((v - e->min) / e->step) * e->step;
      v = std::clamp(v, e->min, e->max);
      e->value = e->value.GetType() == DA_LONG ? GeData(Int32(std::lround(v))) : GeData(v);
      owner->Command(id, ActionMessage(id, e->value));
      break;
    }
    case Kind::EDIT: SetFocus(top, owner, id); break;
    case Kind::USERAREA:
      if (e->area) {
        SetFocus(top, owner, id);
        if (e->area) Deliver(*e->area, PointerEvent(button, x, y, doubleClick, qualifiers));
      }
      break;
    default: break;
  }
  return true;
}

void Key(GeDialog& dialog, Int32 keyCode, const std::string& text, Int32 qualifiers) {
  GeDialog& top = Top(dialog);
  DialogState& s = top.HostState();
  if (!s.open) return;
  const hostgui::HeldInput held(qualifiers, false, 0, 0);
  BaseContainer key(BFM_INPUT);
  key.SetInt32(INPUT_DEVICE, INPUT_DEVICE_KEYBOARD_EVENT);
  key.SetInt32(INPUT_CHANNEL, keyCode);
  key.SetInt32(INPUT_QUALIFIER_KEYS, qualifiers);
  key.SetString(INPUT_ASCII, String(text));
  BaseContainer result;
  std::weak_ptr<int> token = s.alive;
  if (top.Message(key, result) != 0 || token.expired()) return;
  GeDialog* owner = s.focusDialog;
  if (!owner) return;
  Element* e = FindDeep(owner->HostState().root.get(), s.focusId);
  if (!e || !e->enabled) return;
  const bool ctrl = (qualifiers & 2) != 0;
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
      size_t caret = e->caret < 0 ? value.size() : std::min(size_t(e->caret), value.size());
      auto prev = [&value](size_t at) {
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
        e->typing = false;
        e->typed.clear();
        return;
      }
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

void Type(GeDialog& dialog, const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    const UChar c = UChar(utf8[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    const std::string ch = utf8.substr(i, n);
    Key(dialog, n == 1 ? Int32(c) : 0, ch);
    i += n;
  }
}

Int32 CursorAt(GeDialog& dialog, int x, int y) {
  GeDialog& top = Top(dialog);
  if (!top.HostState().root) return 0;
  Element* e = HitTest(*top.HostState().root, x, y);
  if (!e || e->kind != Kind::USERAREA || !e->area) return 0;
  BaseContainer msg(BFM_GETCURSORINFO);
  msg.SetInt32(3, x);
  msg.SetInt32(4, y);
  BaseContainer result;
  ++e->area->HostState().inEvent;
  e->area->Message(msg, result);
  --e->area->HostState().inEvent;
  return result.GetId() == BFM_GETCURSORINFO ? result.GetInt32(1) : 0;
}

void Wheel(GeDialog& dialog, int x, int y, Int32 delta) {
  GeDialog& top = Top(dialog);
  if (!top.HostState().root) return;
  Element* e = HitTest(*top.HostState().root, x, y);
  for (; e; e = e->parent) {
    if (e->kind == Kind::USERAREA && e->area) {
      Deliver(*e->area, MouseEvent(INPUT_MOUSE_WHEEL, x, y, delta));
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

Int32 FocusedGadget(const GeDialog& dialog) {
  const GeDialog* top = &dialog;
  while (top->HostState().host) top = top->HostState().host;
  return top->HostState().focusDialog ? top->HostState().focusId : -1;
}

void TakeFocusAway(GeDialog& dialog) { SetFocus(Top(dialog), nullptr, -1); }

int EditCaret(const GeDialog& dialog, Int32 id) {
  const Element* e = FindDeep(RootOf(dialog), id);
  if (!e || e->kind != Kind::EDIT) return -1;
  const int size = int(e->value.GetString().GetUtf8().size());
  return e->caret < 0 ? size : std::min(int(e->caret), size);
}

std::string TypedText(const GeDialog& dialog, Int32 id) {
  const Element* e = FindDeep(RootOf(dialog), id);
  return e && e->typing ? e->typed : std::string();
}

void ComposeWindow(GeDialog& dialog) {
  GeDialog& top = Top(dialog);
  DialogState& s = top.HostState();
  if (!s.root || s.w <= 0 || s.h <= 0) return;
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
  s.fb->ResetClipRect();
  SetColour(s.fb, p.bg);
  s.fb->FillRect(0, 0, s.w - 1, s.h - 1);
  Paint(s.fb, *s.root, p, true, s);
  s.fb->ResetClipRect();
  s.fb->EndDraw();
}

UInt32 WindowPixel(const GeDialog& dialog, int x, int y) {
  const GeDialog* top = &dialog;
  while (top->HostState().host) top = top->HostState().host;
  const GeClipMap* fb = top->HostState().fb;
  if (!fb) return 0;
  Int32 r = 0, g = 0, b = 0, a = 0;
  fb->GetPixelRGBA(x, y, &r, &g, &b, &a);
  return (UInt32(r) << 16) | (UInt32(g) << 8) | UInt32(b);
}

bool SaveWindow(GeDialog& dialog, const std::string& path) {
  ComposeWindow(dialog);
  const GeClipMap* fb = Top(dialog).HostState().fb;
  if (!fb || !fb->GetBitmap()) return false;
  return fb->GetBitmap()->Save(Filename(String(path)), FILTER_PNG, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK;
}

void OnAreaDrawn(GeUserArea& area, std::function<void()> callback) { area.HostState().onDrawn = std::move(callback); }

void QueueModalScript(std::function<void(GeDialog&)> script) { TheWindows().modalScripts.push_back(std::move(script)); }

void SetDefaultModalScript(std::function<void(GeDialog&)> script) { TheWindows().defaultModal = std::move(script); }

std::vector<GeDialog*> OpenDialogs() { return TheWindows().open; }

std::string WindowTitle(const GeDialog& dialog) { return dialog.HostState().title.GetUtf8(); }

void FailNextDialogInitValues(int n) { TheWindows().failInitValues = n; }

} // namespace hosttest
