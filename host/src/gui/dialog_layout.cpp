// Dialog windows of the headless host: the gadget tree and its two-pass layout (minimum
// sizes children first, then rectangles parents first).
#include "dialog_state.h"

#include <algorithm>
#include <cstdio>

namespace cinema::hostdialog {

// Without a measuring bitmap the width is 0 and the line height below falls back to 13, so a
// layout can still be computed.
Int32 TextW(const String& s, Int32 font) {
  GeClipMap* cm = hostgui::Measurer(font);
  return cm ? cm->GetTextWidth(s) : 0;
}
Int32 LineH(Int32 font) {
  GeClipMap* cm = hostgui::Measurer(font);
  return cm ? cm->GetTextHeight() : 13;
}

// Frame insets of a group: border frame plus the border space.
void Insets(const Element& e, Int32& l, Int32& t, Int32& r, Int32& b) {
  // Measure adds these insets and Arrange takes them off again, so both must get them from here.
  l = e.spaceL;
  t = e.spaceT;
  r = e.spaceR;
  b = e.spaceB;
  if (e.border == BORDER_GROUP_TITLED) {
    l += 4;
    r += 4;
    b += 4;
    // The title sits in the top inset: with 13 pixel lines a title takes 15 pixels and an empty
    // one 6.
    t += (e.text.IsPopulated() ? LineH() : 4) + 2;
  } else if (e.border != BORDER_NONE) {
    l += 1;
    r += 1;
    t += 1;
    b += 1;
  }
}

namespace {

// Hidden children are dropped before cells are numbered, so the grid closes up over them.
std::vector<Element*> VisibleKids(const Element& e) {
  std::vector<Element*> out;
  for (const auto& k : e.kids)
    if (!k->hidden) out.push_back(k.get());
  return out;
}

// Grid position of the i-th visible child among n.
void Cell(const Element& g, size_t i, size_t n, size_t& col, size_t& row, size_t& cols, size_t& rows) {
  // A fixed column count fills row by row. Five children in 2 columns need (5 + 1) / 2 = 3 rows,
  // and child 3 lands in column 1, row 1.
  if (g.cols > 0) {
    cols = size_t(g.cols);
    rows = (n + cols - 1) / cols;
    col = i % cols;
    row = i / cols;
  } else if (g.rows > 0) {
    // A fixed row count fills column by column. Five children in 2 rows need 3 columns, and child
    // 2 starts column 1.
    rows = size_t(g.rows);
    cols = (n + rows - 1) / rows;
    col = i / rows;
    row = i % rows;
  } else {
    // With neither count set, the children stack in one column.
    cols = 1;
    rows = n;
    col = 0;
    row = i;
  }
}

} // namespace

std::string FormatNumber(const Element& e) {
  char buf[64];
  if (e.value.GetType() == DA_LONG) std::snprintf(buf, sizeof buf, "%d", e.value.GetInt32());
  else {
    // Plain number format: as many decimals as the value needs, up to six.
    std::snprintf(buf, sizeof buf, "%.6f", e.value.GetFloat());
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      // The point goes with the last zero: 2.500000 becomes 2.5 and 3.000000 becomes 3.
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A tiny negative value such as -0.0000001 prints as -0.000000 and would otherwise show as -0.
    if (s == "-0") s = "0";
    return s;
  }
  return buf;
}

// A value that matches no entry gives an empty text.
String ComboText(const Element& e) {
  const Int32 v = e.value.GetInt32();
  for (const auto& [id, text] : e.choices)
    if (id == v) return text;
  return String();
}

namespace {

// ---- pass 1: minimum sizes, children first ----
void Measure(Element& e) {
  const Int32 lh = LineH();
  Int32 w = 0, h = 0;
  switch (e.kind) {
    case Kind::GROUP:
    case Kind::SCROLL: {
      // Hidden children are measured too, but only the visible ones take up a cell.
      for (auto& k : e.kids) Measure(*k);
      const auto kids = VisibleKids(e);
      size_t cols = 1, rows = 0, c = 0, r = 0;
      // This first call is only for the grid's size. With no children, rows is 0 and the cell it
      // returns is not used.
      Cell(e, 0, kids.size(), c, r, cols, rows);
      std::vector<Int32> colW(cols, 0), rowH(rows, 0);
      for (size_t i = 0; i < kids.size(); ++i) {
        Cell(e, i, kids.size(), c, r, cols, rows);
        colW[c] = std::max(colW[c], kids[i]->needW);
        rowH[r] = std::max(rowH[r], kids[i]->needH);
      }
      for (Int32 v : colW) w += v;
      for (Int32 v : rowH) h += v;
      // Gaps lie only between columns: widths of 50 and 70 with a gap of 4 need 124.
      if (cols > 1) w += e.gapX * Int32(cols - 1);
      if (rows > 1) h += e.gapY * Int32(rows - 1);
      Int32 l, t, rr, b;
      Insets(e, l, t, rr, b);
      w += l + rr;
      h += t + b;
      if (e.border == BORDER_GROUP_TITLED) w = std::max(w, TextW(e.text) + 16);
      // Saved before the scroll case sets h to 0, because Arrange works out the scroll range from
      // it. It includes the insets.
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
      // Sized for the widest entry rather than the chosen one, so picking another entry does not
      // shift the layout.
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
      if (e.sub && DialogAccess::State(*e.sub).root) {
        Measure(*DialogAccess::State(*e.sub).root);
        w = DialogAccess::State(*e.sub).root->needW;
        h = DialogAccess::State(*e.sub).root->needH;
        if (auto* gui = dynamic_cast<iCustomGui*>(e.sub)) {
          // A custom GUI names its own size.
          if (gui->CustomGuiWidth() > 0) w = gui->CustomGuiWidth();
          if (gui->CustomGuiHeight() > 0) h = gui->CustomGuiHeight();
        }
      }
      break;
  }
  // The requested size is a lower bound, not a fixed size.
  e.needW = std::max(w, e.reqW);
  e.needH = std::max(h, e.reqH);
}

// Clears the whole subtree, through sub-dialogs as well, so HitTest finds nothing left over from
// an earlier layout.
void Hide(Element& e) {
  e.shown = false;
  e.w = e.h = 0;
  for (auto& k : e.kids) Hide(*k);
  if (e.kind == Kind::SUB && e.sub && DialogAccess::State(*e.sub).root) Hide(*DialogAccess::State(*e.sub).root);
}

// Places the user area's framebuffer where the layout put it.
void PlaceArea(Element& e) {
  if (!e.area) return;
  UserAreaState& s = UserAreaAccess::State(*e.area);
  const Int32 w = e.shown ? e.w : 0, h = e.shown ? e.h : 0;
  s.x = e.x;
  s.y = e.y;
  // A mere move, as in scrolling, only updates the position. The framebuffer is rebuilt when the
  // size changes or when a visible area has none.
  if (w == s.w && h == s.h && (s.fb || w == 0 || h == 0)) return;
  s.w = w;
  s.h = h;
  if (s.fb) GeClipMap::Free(s.fb);
  if (w > 0 && h > 0) {
    s.fb = GeClipMap::Alloc();
    if (s.fb && s.fb->Init(w, h, 32) != IMAGERESULT::OK) GeClipMap::Free(s.fb);
  }
  // Called last, when position, size and framebuffer are already the new ones.
  e.area->Sized(w, h);
}

// ---- pass 2: rectangles, parents first; clip is what of the window shows the element ----
void Arrange(Element& e, Int32 x, Int32 y, Int32 w, Int32 h, Int32 cx1, Int32 cy1, Int32 cx2, Int32 cy2) {
  e.x = x;
  e.y = y;
  e.w = std::max(0, w);
  e.h = std::max(0, h);
  // The element's clip is its own rectangle cut by its parent's. Bounds are inclusive: x 10 and
  // width 5 cover 10 to 14, and a width of 0 ends before it starts, so it counts as not shown.
  e.clipX1 = std::max(cx1, x);
  e.clipY1 = std::max(cy1, y);
  e.clipX2 = std::min(cx2, x + e.w - 1);
  e.clipY2 = std::min(cy2, y + e.h - 1);
  e.shown = e.clipX1 <= e.clipX2 && e.clipY1 <= e.clipY2;
  if (e.kind == Kind::USERAREA) {
    // The clip stays empty for a scrolled-out area, so HitTest still passes it by while its
    // framebuffer is kept.
    e.shown = e.shown || (e.w > 0 && e.h > 0 && cx1 <= cx2);  // placed, even when scrolled out
    PlaceArea(e);
    return;
  }
  if (e.kind == Kind::SUB) {
    // The sub-dialog gets the same rectangle in window coordinates, so its elements need no offset
    // of their own.
    if (e.sub && DialogAccess::State(*e.sub).root)
      Arrange(*DialogAccess::State(*e.sub).root, x, y, w, h, e.clipX1, e.clipY1, e.clipX2, e.clipY2);
    return;
  }
  if (!IsGroup(e)) return;
  for (auto& k : e.kids)
    if (k->hidden) Hide(*k);
  Int32 l, t, r, b;
  Insets(e, l, t, r, b);
  Int32 ix = x + l, iy = y + t, iw = e.w - l - r, ih = e.h - t - b;
  // The clip for the children is fixed before the scroll offset moves iy, so it stays on the
  // visible part of the group.
  Int32 kx1 = std::max(e.clipX1, ix), ky1 = std::max(e.clipY1, iy);
  Int32 kx2 = std::min(e.clipX2, ix + iw - 1), ky2 = std::min(e.clipY2, iy + ih - 1);
  if (e.kind == Kind::SCROLL) {
    // The content keeps at least its own height and moves up by the scroll offset.
    const Int32 contentH = e.contentH - t - b;
    const bool bar = contentH > ih;
    if (bar) {
      // The bar takes its width from the content and from the clip, so children neither lie under
      // it nor react there.
      iw -= kScrollBarW;
      kx2 = std::min(kx2, ix + iw - 1);
    }
    // With 250 pixels of content in a height of 100, the offset runs from 0 to 150. This also
    // corrects offsets that went too far through the wheel or because the content shrank.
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
    // One scaling child makes its whole column scale; the same goes for rows.
    if (kids[i]->flags & BFH_SCALE) colScale[c] = true;
    if (kids[i]->flags & BFV_SCALE) rowScale[rr] = true;
  }
  // Extra space goes in equal shares to the columns (rows) whose gadgets scale.
  auto share = [](std::vector<Int32>& sizes, const std::vector<bool>& scale, Int32 extra) {
    const Int32 n = Int32(std::count(scale.begin(), scale.end(), true));
    // With too little room the sizes stay at their minimum, and whatever sticks out is clipped.
    if (extra <= 0 || n == 0) return;
    Int32 given = 0, k = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (!scale[i]) continue;
      ++k;
      // Taking the share of the running total loses no pixel to rounding: 10 extra over 3 columns
      // gives 3, 3 and 4.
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
    // BFH_FIT serves as the mask and as the case where all its bits are set; a child with none of
    // them is centred. In a 100 pixel cell a 60 pixel child starts at 40 when right aligned and at
    // 20 when centred.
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
    // Children are clipped to the group's inner area, not to their cell.
    Arrange(k, kx, ky, kw, kh, kx1, ky1, kx2, ky2);
  }
}

} // namespace

DialogState& TopState(GeDialog& d) { return DialogAccess::State(TopDialog(d)); }

// Measure has to run first, since Arrange reads the needed sizes and content heights it stores.
// The window takes the larger of the asked and the needed size.
void Layout(DialogState& s) {
  if (!s.root) return;
  Measure(*s.root);
  s.w = std::max(s.askedW, s.root->needW);
  s.h = std::max(s.askedH, s.root->needH);
  Arrange(*s.root, 0, 0, s.w, s.h, 0, 0, s.w - 1, s.h - 1);
}

// A change in a sub-dialog lays out the whole window again, because the sizes around it depend on
// it. A window that is not open is left alone.
void Relayout(GeDialog& d) {
  DialogState& top = TopState(d);
  if (top.open) Layout(top);
}

// Searches one dialog's own tree depth first and does not enter sub-dialogs, which FindDeep does.
// The first match wins, and a null root gives null.
Element* Find(Element* e, Int32 id) {
  if (!e) return nullptr;
  if (e->id == id) return e;
  for (auto& k : e->kids)
    if (Element* f = Find(k.get(), id)) return f;
  return nullptr;
}

// Enters sub-dialogs too, so an id used in several of them gives the first one met. Finding the
// focused gadget starts at its owner's root for that reason.
Element* FindDeep(Element* e, Int32 id) {
  if (!e) return nullptr;
  if (e->id == id) return e;
  for (auto& k : e->kids)
    if (Element* f = FindDeep(k.get(), id)) return f;
  if (e->kind == Kind::SUB && e->sub) return FindDeep(DialogAccess::State(*e->sub).root.get(), id);
  return nullptr;
}

// Follows the host links up to the dialog that has none. A dialog without a host is its own top.
GeDialog& TopDialog(GeDialog& d) {
  GeDialog* top = &d;
  while (DialogAccess::State(*top).host) top = DialogAccess::State(*top).host;
  return *top;
}

const GeDialog& TopDialog(const GeDialog& d) {
  const GeDialog* top = &d;
  while (DialogAccess::State(*top).host) top = DialogAccess::State(*top).host;
  return *top;
}

} // namespace cinema::hostdialog
