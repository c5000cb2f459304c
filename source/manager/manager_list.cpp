/*
 * Draws the manager's scrollable table of groups and projectors and turns mouse and keyboard input
 * on it into posted actions. Each paint measures the fonts, lays out the columns and records hit
 * rectangles, and later presses and the hover are resolved against those rectangles. Drags run as
 * loops inside the input event and post actions as they go, while SetRows may replace the rows in
 * between. Row indices held by an edit or a row drag are therefore found again by object or group
 * name. The in-place edit field and the row drag each keep their state in one shared struct.
 */
#include "manager/manager_areas.h"
#include "manager/manager_operations.h"
#include "widgets/scrolled_field.h"
#include "widgets/text_fit_halving.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>

namespace cinema {
namespace {

// Drag values stay far inside int32 whatever the start value or the pointer's travel.
constexpr double kMaxSentValue = 1.0e9;

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. The clamp has to come
// first, because converting a double outside the int range is undefined.
int RoundHalfAway(double v) {
  v = std::clamp(v, -kMaxSentValue, kMaxSentValue);
  return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

constexpr Int32 kListTimerMs = 80;
// Checked on the list timer, so the caret flips at the first tick at or after this time: with
// ticks every 80 ms, at about 560 ms.
constexpr double kBlinkMs = 500.0;

// A switch's state on a row for a paint stroke: 1 on, 0 off, -1 the row has none.
int PaintState(const ManagerRow& row, ManagerAction kind) {
  // A group state of 2, which DrawGroupRow shows as a dash, counts as off here. Groups have no
  // lock or solo, so a stroke on those columns skips them.
  if (row.IsGroup()) {
    if (kind == ManagerAction::CellActive) return row.activeState == 1 ? 1 : 0;
    if (kind == ManagerAction::CellLamp) return row.lampState == 1 ? 1 : 0;
    return -1;
  }
  switch (kind) {
    case ManagerAction::CellActive: return row.switches.active ? 1 : 0;
    case ManagerAction::CellLamp: return row.switches.lamp ? 1 : 0;
    case ManagerAction::CellLock: return row.switches.locked ? 1 : 0;
    case ManagerAction::CellSolo: return row.switches.solo ? 1 : 0;
    default: return -1;
  }
}

} // namespace

Bool ManagerList::Init() {
  SetTimer(kListTimerMs);
  return GeUserArea::Init();
}

int ManagerList::RowHeight(const ManagerRow& row) const {
  return row.IsGroup() ? metrics[ROW_HEIGHT_GROUP] : metrics[ROW_HEIGHT_PROJECTOR];
}

// Includes the caption and a small margin under the last row. It reads metrics, so the row heights
// must have been set by a paint.
int ManagerList::ContentHeight() const {
  int h = metrics[CAPTION_HEIGHT];
  for (const ManagerRow& r : rows) h += RowHeight(r);
  return h + S(unit, 4);
}

// Takes y in area coordinates and walks the rows from the scrolled top. With a caption of 16, rows
// 18 high and scrollY 10, the first row covers 6 to 23, so y = 24 gives row 1. The caption is not
// excluded: a row scrolled beneath it still answers, so callers limit y themselves.
int ManagerList::RowAt(int y) const {
  int top = metrics[CAPTION_HEIGHT] - scrollY;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int h = RowHeight(rows[i]);
    if (y >= top && y < top + h) return int(i);
    top += h;
  }
  return -1;
}

// Places the columns from the right edge leftwards, each from its neighbour, so the order of these
// lines matters. With S(k) equal to k and an inner width of 300, BK_X is 268, SZ_X 246, TG_X 224
// and so on down to CAM_X at 84, which leaves 56 for the name. In a narrow area the name keeps at
// least S(30), and columns may overlap it.
void ManagerList::Layout(int width) {
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  // Room for the scrollbar is taken only when the content is taller than the area, so contentH
  // must be current before this runs.
  innerWidth = width - (contentH > GetHeight() ? barInsetRight + kBarStrip : 0);
  metrics[BK_X] = innerWidth - S(10) - S(22);
  metrics[SZ_X] = metrics[BK_X] - S(22);
  metrics[TG_X] = metrics[SZ_X] - S(22);
  metrics[COL_X] = metrics[TG_X] - S(28);
  metrics[LAMP_X] = metrics[COL_X] - S(22);
  metrics[ACTIVE_X] = metrics[LAMP_X] - S(22);
  metrics[SOLO_X] = metrics[ACTIVE_X] - S(24);
  metrics[LOCK_X] = metrics[SOLO_X] - S(20);
  metrics[CAM_X] = metrics[LOCK_X] - S(24);
  metrics[INDENT_X] = S(10);
  metrics[NAME_X] = S(10) + S(12);
  metrics[NAME_WIDTH] = std::max(metrics[CAM_X] - metrics[NAME_X] - S(6), S(30));
}

void ManagerList::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  SyncPalette();
  // The hit rectangles belong to one paint. They are rebuilt below as the rows are drawn, so input
  // always meets the layout last shown.
  hits.Clear();
  const int W = GetWidth(), H = GetHeight();
  if (W > 0 && H > 0) {
    DrawSetPen(palette.background);
    DrawRectangle(0, 0, W - 1, H - 1);
  }
  unit = Unit();
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  DrawSetFont(FONT_UI);
  const int h1 = DrawGetFontHeight();
  DrawSetFont(FONT_UI_BOLD);
  const int h2 = DrawGetFontHeight();
  // A row is as high as its font needs, but never below S(18).
  metrics[ROW_HEIGHT_PROJECTOR] = std::max(h1 + S(2), S(18));
  metrics[ROW_HEIGHT_GROUP] = std::max(h2 + S(2), S(18));
  metrics[CAPTION_HEIGHT] = S(16);
  barInsetTop = metrics[CAPTION_HEIGHT];
  lineHeight = metrics[ROW_HEIGHT_PROJECTOR];
  // The order counts from here: the height needs the row metrics above, ClampScroll needs the
  // height, and Layout needs it to decide on the scrollbar.
  contentH = ContentHeight();
  contentW = W;
  ClampScroll();
  Layout(W);
  const int caption = metrics[CAPTION_HEIGHT];

  // With no rows, only the message and the captions are drawn, and the hit list stays empty.
  if (rows.empty()) {
    DrawSetFont(FONT_UI);
    const std::string empty = "No projector in this scene.";
    paint.Text((W - paint.TextWidth(empty)) / 2, caption + (H - h1 - caption) / 2, empty, palette.Percent(42), palette.background);
    DrawCaptions(W);
    return;
  }

  int y = caption - scrollY;
  // Finds the y of the first projector outside a group, which is where the drop line for leaving a
  // group goes. If there is none, the line goes below the last row.
  ungroupedTop = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ManagerRow& row = rows[i];
    const int h = RowHeight(row);
    if (ungroupedTop < 0 && row.IsProjector() && !row.inGroup) ungroupedTop = y;
    // Rows wholly outside the view are skipped and get no hit rectangles, but their height still
    // advances y.
    if (y < H && y + h > caption) {
      if (row.IsGroup()) DrawGroupRow(int(i), y, h);
      else DrawProjectorRow(int(i), y, h);
    }
    y += h;
  }
  if (ungroupedTop < 0) ungroupedTop = y;

  // A valid drop with an empty group name means leaving the group. There is no group row to
  // highlight then, so a line above the ungrouped rows marks the target, held at the caption when
  // that place is scrolled out of view.
  if (drag.moving && drag.dropValid && drag.dropGroup.empty() && unit >= 2 && innerWidth > 0) {
    DrawSetPen(widgets::kAccent400);
    const int top = std::max(ungroupedTop - 1, caption);
    DrawRectangle(0, top, innerWidth - 1, top + S(2) - 1);
  }
  if (drag.moving) DrawDragChip();
  // Drawn after the rows, so the band covers any row that is partly scrolled beneath it.
  DrawCaptions(W);

  widgets::DrawScrollbar(paint, Bar(true, palette.Percent(42)));
}

// Returns the x where the drawn text ends; callers place the member count or the suffix from
// there.
int ManagerList::FitLabel(int x, int y, const std::string& s, int width, const Vector& colour, const Vector& back) {
  // Most names fit: measure once and draw, instead of measuring again after fitting.
  const int w = DrawGetTextWidth(String(s));
  if (w <= width) {
    DrawSetTextCol(colour, back);
    DrawText(String(s), x, y);
    return x + w;
  }
  const auto measure = [this](const std::string& t) { return int(DrawGetTextWidth(String(t))); };
  return paint.Text(x, y, widgets::ShortenByHalving(s, width, measure, "..."), colour, back);
}

void ManagerList::DrawCaptions(int width) {
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  const int caption = metrics[CAPTION_HEIGHT];
  if (width > 0 && caption > 0) {
    DrawSetPen(palette.Band());
    DrawRectangle(0, 0, width - 1, caption - 1);
    DrawSetPen(palette.Percent(13));
    DrawLine(0, caption - 1, width - 1, caption - 1);
  }
  DrawSetFont(FONT_CAPTION);
  const int cy = (caption - DrawGetFontHeight() - 1) / 2;
  paint.Text(metrics[NAME_X], cy, "PROJECTOR", palette.Percent(42), palette.Band());
  const struct {
    const char* text;
    int x, w;
  } cells[] = {{"CAM", metrics[CAM_X], S(24)},   {"LK", metrics[LOCK_X], S(20)}, {"SO", metrics[SOLO_X], S(24)},
               {"A", metrics[ACTIVE_X], S(22)},  {"L", metrics[LAMP_X], S(22)},  {"COL", metrics[COL_X], S(26)},
               {"TG", metrics[TG_X], S(22)},     {"SZ", metrics[SZ_X], S(22)},   {"BK", metrics[BK_X], S(22)}};
  // Centres each label in its cell: a label 8 wide in a cell of 22 at x = 100 starts at 107.
  for (const auto& c : cells) paint.Text(c.x + (c.w - paint.TextWidth(c.text)) / 2, cy, c.text, palette.Percent(42), palette.Band());
  if (unit < caption) {
    DrawSetPen(palette.Percent(13));
    const int x = metrics[TG_X] - S(4);
    DrawLine(x, S(3), x, caption + S(3) - unit - 1);
  }
}

// Draws the group's fold arrow, name, member count and combined switch states. The row is tinted
// and outlined while a drag would drop into this group.
void ManagerList::DrawGroupRow(int i, int y, int h) {
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  const ManagerRow& row = rows[size_t(i)];
  const bool highlighted = drag.moving && drag.dropValid && drag.dropGroup == row.name;
  const Vector back = highlighted ? palette.Percent(11) * 0.65 + widgets::kAccent * 0.35 : palette.Percent(11);
  if (innerWidth > 0) {
    DrawSetPen(back);
    DrawRectangle(0, y, innerWidth - 1, y + h - 1);
    DrawSetPen(palette.Percent(13));
    DrawLine(0, y + h - 1, innerWidth - 1, y + h - 1);
  }
  if (highlighted) Outline(0, y, innerWidth, h, widgets::kAccent400);

  const int F = S(9);
  const int left = metrics[INDENT_X] - S(2), top = y + (h - F) / 2;
  DrawSetPen(palette.Percent(88));
  // Builds the triangle from lines that lose one pixel at each end: for F = 9 they span 0 to 8,
  // then 1 to 7, down to the single point 4. Vertical lines make it point right for a folded
  // group, horizontal ones make it point down.
  for (int k = 0; k < (F + 1) / 2; ++k) {
    if (row.collapsed) DrawLine(left + k, top + k, left + k, top + F - 1 - k);
    else DrawLine(left + k, top + k, left + F - 1 - k, top + k);
  }
  // The whole strip left of the name folds the group, not just the arrow.
  AddHit(0, y, metrics[NAME_X], y + h, ManagerAction::ToggleCollapse, i);

  // While the name is being edited, its place gets no SelectRow hit, and the edit rectangle
  // handles presses there instead.
  if (edit.active && editRow == i) {
    DrawEditField(metrics[NAME_X], y + S(1), metrics[NAME_WIDTH], h - S(3));
  } else {
    DrawSetFont(FONT_UI_BOLD);
    const int h2 = DrawGetFontHeight();
    // S(30) is held back from the name so that the member count still fits behind it.
    const int end = FitLabel(metrics[NAME_X], y + (h - h2) / 2, row.name, metrics[NAME_WIDTH] - S(30), palette.text, back);
    DrawSetFont(FONT_CAPTION);
    paint.Text(end + S(6), y + (h - DrawGetFontHeight()) / 2, std::to_string(row.memberCount), highlighted ? palette.text : palette.Percent(42),
          back);
    AddHit(metrics[NAME_X], y, metrics[NAME_X] + metrics[NAME_WIDTH], y + h, ManagerAction::SelectRow, i);
  }

  const int mid = y + h / 2;
  const int g = S(11);
  const int shift = (22 * unit + 3) / 14;
  // Draws the glyph for 1, a dash for 2 and nothing for other values.
  const auto state = [&](int x, int value, bool lamp) {
    const int cx = x + shift;
    if (value == 1) {
      if (lamp) LampGlyph(cx, mid, g, palette.text);
      else CheckGlyph(cx, mid, g, widgets::kOk);
    } else if (value == 2) {
      // The dash scales with the glyph but stays at least 6 wide and 1 high: g = 26 gives a width
      // of 16, g = 9 would give 5 and is raised to 6.
      const int a = std::max(g * 8 / 13, 6);
      const int t = std::max((11 * unit + 3) / 56, 1);
      DrawSetPen(palette.Percent(42));
      DrawRectangle(cx - a / 2, mid, cx - a / 2 + a - 1, mid + t - 1);
    }
  };
  state(metrics[ACTIVE_X], row.activeState, false);
  state(metrics[LAMP_X], row.lampState, true);
  // Added even where nothing was drawn, so an empty cell can be clicked to switch the group on.
  AddHit(metrics[ACTIVE_X], y, metrics[ACTIVE_X] + S(22), y + h, ManagerAction::CellActive, i);
  AddHit(metrics[LAMP_X], y, metrics[LAMP_X] + S(22), y + h, ManagerAction::CellLamp, i);
}

// Only a selected row fills its background, since DrawMsg has already painted the plain one. The
// chosen colour is passed on because text and some glyphs are drawn against it.
void ManagerList::DrawProjectorRow(int i, int y, int h) {
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  const ManagerRow& row = rows[size_t(i)];
  const BwSwitches& sw = row.switches;
  const Vector back = row.selected ? widgets::ListSelection(palette) : palette.background;
  if (innerWidth > 0) {
    if (row.selected) {
      DrawSetPen(widgets::ListSelection(palette));
      DrawRectangle(0, y, innerWidth - 1, y + h - 1);
    }
    DrawSetPen(palette.background * 0.93 + palette.text * 0.07);
    DrawLine(0, y + h - 1, innerWidth - 1, y + h - 1);
  }
  if (sw.solo && unit > 1 && h > 1) {
    DrawSetPen(widgets::kAccent2);
    DrawRectangle(0, y, S(2) - 1, y + h - 2);
  }
  DrawProjectorName(i, y, h, back);
  DrawSwitchCells(i, y, h, back);
  DrawValueCells(i, y, h, back);
}

void ManagerList::DrawProjectorName(int i, int y, int h, const Vector& back) {
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  const ManagerRow& row = rows[size_t(i)];
  const BwSwitches& sw = row.switches;
  int c = 0;
  if (row.inGroup) {
    c = S(12);
    const int x = metrics[INDENT_X] + S(2);
    DrawSetPen(palette.Percent(13));
    // The last member's line stops halfway down, which closes the branch with a corner; the others
    // run the full height to meet the next row.
    DrawLine(x, y, x, y + (row.lastInGroup ? h / 2 : h) - 1);
    DrawLine(x, y + h / 2, x + S(6) - 1, y + h / 2);
  }
  const int nameX = metrics[NAME_X] + c, nameW = metrics[NAME_WIDTH] - c;
  if (edit.active && editRow == i) {
    DrawEditField(nameX, y + S(1), nameW, h - S(3));
  } else {
    DrawSetFont(FONT_UI);
    const int top = y + (h - DrawGetFontHeight()) / 2;
    const int end = FitLabel(nameX, top, row.name, nameW, sw.active ? palette.Percent(96) : palette.Percent(42), back);
    // The suffix gets whatever the name left over and is dropped when that is S(24) or less. With
    // a name area from 22 to 78 and a name ending at 50, 28 remain and it is drawn.
    const int room = metrics[NAME_X] + metrics[NAME_WIDTH] - end;
    if (!row.suffix.empty() && room > S(24))
      FitLabel(end, top, row.suffix, room, sw.active ? palette.Percent(42) : palette.text * 0.26 + palette.background * 0.74, back);
    // Everything left of the camera column selects the row or starts its drag, including the
    // indent.
    AddHit(0, y, metrics[CAM_X], y + h, ManagerAction::SelectRow, i);
  }
}

// Each cell shows its full glyph when the switch is on, a muted one when the pointer is over it
// and nothing otherwise. The hit rectangle is added in every case, so a blank cell stays
// clickable.
void ManagerList::DrawSwitchCells(int i, int y, int h, const Vector& back) {
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  const ManagerRow& row = rows[size_t(i)];
  const BwSwitches& sw = row.switches;
  const int mid = y + h / 2;
  const int g = S(11);
  const auto hovered = [&](ManagerAction action) { return hoverRow == i && hoverAction == action; };
  const auto cell = [&](int x, int w, ManagerAction action) { AddHit(x, y, x + w, y + h, action, i); };

  const int camX = metrics[CAM_X] + S(12);
  if (row.lookThrough) CameraGlyph(camX, mid, g, widgets::kAccent400, back);
  else if (hovered(ManagerAction::LookThrough)) CameraGlyph(camX, mid, g, palette.Percent(42), back);
  cell(metrics[CAM_X], S(24), ManagerAction::LookThrough);

  const int lockX = metrics[LOCK_X] + S(10);
  if (sw.locked) LockGlyph(lockX, mid, g, palette.Percent(75), palette.Percent(11));
  else if (hovered(ManagerAction::CellLock)) LockGlyph(lockX, mid, g, palette.Percent(42), back);
  cell(metrics[LOCK_X], S(20), ManagerAction::CellLock);

  const int soloX = metrics[SOLO_X] + S(12);
  const int d = S(8);
  if (sw.solo) {
    Disc(soloX, mid, d, widgets::kAccent2);
    Ring(soloX, mid, d, widgets::kAccent2Light);
  } else if (hovered(ManagerAction::CellSolo)) {
    Disc(soloX, mid, d, back);
    Ring(soloX, mid, d, palette.Percent(42));
  }
  cell(metrics[SOLO_X], S(24), ManagerAction::CellSolo);

  const int activeX = metrics[ACTIVE_X] + S(11);
  if (sw.active) CheckGlyph(activeX, mid, g, widgets::kOk);
  else if (hovered(ManagerAction::CellActive)) CheckGlyph(activeX, mid, g, palette.Percent(42));
  cell(metrics[ACTIVE_X], S(22), ManagerAction::CellActive);

  const int lampX = metrics[LAMP_X] + S(11);
  // The lamp counts as lit only on an active projector, and is greyed while another's solo mutes
  // it. A lamp switched on under an inactive projector is left blank unless hovered.
  if (sw.active && sw.lamp) LampGlyph(lampX, mid, g, sw.mutedBySolo ? palette.Percent(42) : palette.text);
  else if (hovered(ManagerAction::CellLamp)) LampGlyph(lampX, mid, g, palette.Percent(42));
  cell(metrics[LAMP_X], S(22), ManagerAction::CellLamp);
}

void ManagerList::DrawValueCells(int i, int y, int h, const Vector& back) {
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  const ManagerRow& row = rows[size_t(i)];
  const int mid = y + h / 2;
  const int g = S(11);
  const auto cell = [&](int x, int w, ManagerAction action) { AddHit(x, y, x + w, y + h, action, i); };
  const int swatchX = metrics[COL_X] + (S(26) - S(16)) / 2;
  const int swatchY = mid - (9 * unit + 3) / 14;
  DrawSetPen(row.projectorColor);
  DrawRectangle(swatchX, swatchY, swatchX + S(16) - 1, swatchY + S(9) - 1);
  const bool hovered = hoverRow == i && hoverAction == ManagerAction::PickColor;
  Outline(swatchX, swatchY, S(16), S(9), hovered ? palette.Percent(42) : palette.Percent(13));
  cell(metrics[COL_X], S(26), ManagerAction::PickColor);

  HandleIcon(ProjectorIcon::LENS_SHIFT, metrics[TG_X] + S(11), mid, g, back, true);
  cell(metrics[TG_X], S(22), ManagerAction::CellTarget);
  HandleIcon(ProjectorIcon::SCREEN_WIDTH, metrics[SZ_X] + S(11), mid, g, back, true);
  cell(metrics[SZ_X], S(22), ManagerAction::DragSize);
  HandleIcon(ProjectorIcon::BANKING, metrics[BK_X] + S(11), mid, g, back, !row.switches.freeTarget);
  // Without this hit rectangle a free-target projector offers neither the banking drag nor the
  // double-click reset.
  if (!row.switches.freeTarget) cell(metrics[BK_X], S(22), ManagerAction::DragBanking);
}

// Draws the label that follows the pointer during a row drag, with a brighter outline and text
// where dropping would change something.
void ManagerList::DrawDragChip() {
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  if (drag.row < 0 || drag.row >= Int32(rows.size())) return;
  const ManagerRow& dragged = rows[size_t(drag.row)];
  // The dragged row counts as one, and other selected projectors are added only if it is selected
  // itself. A selected row with two more selected reads "3 projectors"; an unselected row travels
  // alone under its own name.
  int n = 1;
  if (dragged.selected)
    for (size_t i = 0; i < rows.size(); ++i)
      if (Int32(i) != drag.row && rows[i].IsProjector() && rows[i].selected) ++n;
  const std::string label = n < 2 ? dragged.name : std::to_string(n) + " projectors";
  DrawSetFont(FONT_UI);
  const int h1 = DrawGetFontHeight();
  const int tw = std::min(paint.TextWidth(label), S(220));
  const int cw = tw + 2 * S(6), ch = h1 + S(6);
  const int W = GetWidth(), H = GetHeight();
  // Keeps the chip inside the area: with W = 200, a chip of 80 and a wanted left of 162, it is
  // drawn at 120. The outer max wins if the chip is wider than the area, so its start stays
  // visible.
  const int left = std::max(std::min(drag.pointerX + S(12), W - cw), 0);
  const int top = std::max(std::min(drag.pointerY + S(6), H - ch), metrics[CAPTION_HEIGHT]);
  DrawSetPen(palette.Percent(11));
  DrawRectangle(left, top, left + cw - 1, top + ch - 1);
  Outline(left, top, cw, ch, drag.dropValid ? widgets::kAccent400 : palette.Percent(42));
  paint.Text(left + S(6), top + (6 * unit + 3) / 14, paint.Fit(label, tw), drag.dropValid ? palette.text : palette.Percent(75), palette.Percent(11));
}

void ManagerList::DrawEditField(int x, int y, int w, int h) {
  const auto S = [this](int k) { return ManagerArea::S(unit, k); };
  // Kept for InputEvent, which uses it to tell a press inside the field from one that should
  // commit the rename.
  editRect[0] = x;
  editRect[1] = y;
  editRect[2] = w;
  editRect[3] = h;
  if (w > 0 && h > 0) {
    DrawSetPen(palette.Panel());
    DrawRectangle(x, y, x + w - 1, y + h - 1);
  }
  Outline(x, y, w, h, widgets::kAccent400);
  widgets::ScrolledField drawn = widgets::DrawScrolledField(
      paint, {.x = x, .y = y, .w = w, .h = h, .text = edit.text, .caret = edit.caret, .anchor = edit.anchor,
              .caretVisible = caretVisible, .scroll = editScroll, .font = FONT_UI, .inset = S(3),
              .caretWidth = std::max(S(1), 1), .ink = palette.Percent(96), .background = palette.Panel(),
              .selection = widgets::kAccent, .selectedInk = Vector(1.0, 1.0, 1.0)});
  // The scroll offset goes into the drawing and comes back adjusted. The caret stops come from the
  // same paint, and DragCaret needs them to turn a pointer x into a text position.
  editScroll = drawn.scroll;
  editStops = std::move(drawn.stops);
  editMeasuredBytes += drawn.measuredBytes;
}

// ---------------------------------------------------------------- input

bool ManagerList::MouseDown(int& x, int& y) {
  // Polls the current button state instead of waiting for events, which is what keeps the drag
  // loops running. A failed read counts as released, so a loop ends rather than hangs; x and y are
  // then left as they were.
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state)) return false;
  Int32 px = Int32(state.GetFloat(INPUT_X)), py = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&px, &py);
  x = px;
  y = py;
  return state.GetInt32(INPUT_VALUE) != 0;
}

// Scrolls by a third of a row when the pointer is near or beyond the top or bottom. The flag
// compares the offset after clamping, so it stays false at the end of the list, where nothing
// moves.
void ManagerList::AutoScroll(int y, bool& changed) {
  const int step = metrics[ROW_HEIGHT_PROJECTOR] / 3;
  const int before = scrollY;
  // With rows of 18, a caption of 16 and a height of 200, the step is 6, the upper zone is y below
  // 25 and the lower one starts at 191.
  if (y < metrics[ROW_HEIGHT_PROJECTOR] / 2 + metrics[CAPTION_HEIGHT]) scrollY -= step;
  else if (y >= GetHeight() - metrics[ROW_HEIGHT_PROJECTOR] / 2) scrollY += step;
  // Recomputed because an action posted during a drag may have changed the rows.
  contentH = ContentHeight();
  ClampScroll();
  changed = scrollY != before;
}

// Sorts input in a fixed order: keys, the open edit field, the scrollbar, then the cells that
// start a drag or a stroke. What none of these takes goes on to DrawnArea.
Bool ManagerList::InputEvent(const BaseContainer& msg) {
  // Stored before anything is posted, because the dialog passes this value to the operation as its
  // qualifiers.
  lastQualifier = msg.GetInt32(INPUT_QUALIFIER_KEYS) & (QUALIFIER_SHIFT_KEY | QUALIFIER_CTRL_KEY);
  if (msg.GetInt32(INPUT_DEVICE) == INPUT_DEVICE_KEYBOARD_EVENT) return edit.active ? KeyEvent(msg) : false;
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE) return false;
  const Int32 channel = msg.GetInt32(INPUT_CHANNEL);
  Int32 x = Int32(msg.GetFloat(INPUT_X)), y = Int32(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  const bool doubleClick = msg.GetBool(INPUT_DOUBLECLICK);

  // An open edit takes every left press. One outside the field commits the name and is used up by
  // that, so it does not also act on the row beneath it.
  if (edit.active && channel == INPUT_MOUSE_LEFT) {
    if (x >= editRect[0] && x < editRect[0] + editRect[2] && y >= editRect[1] && y < editRect[1] + editRect[3])
      DragCaret(x);
    else
      Post(ManagerAction::CommitRename, editRow);
    return true;
  }
  if (channel == INPUT_MOUSE_LEFT) {
    // A press on the scrollbar strip is kept out of the hit test, so it cannot trigger a cell and
    // falls through to DrawnArea.
    const bool onBar = contentH > GetHeight() && y >= barInsetTop && x >= GetWidth() - barInsetRight - kBarStrip &&
                       x < GetWidth() - barInsetRight;
    const auto [action, r] = onBar ? std::pair(ManagerAction::None, -1) : HitAt(x, y);
    if (action != ManagerAction::None) {
      const bool inRows = r >= 0 && r < Int32(rows.size());
      switch (action) {
        case ManagerAction::SelectRow:
          // Whether this is a click or a drag is known only on release, so DragRow posts the
          // selection itself. Group rows and double clicks take the common path below.
          if (inRows && rows[size_t(r)].IsProjector() && !doubleClick) {
            DragRow(x, y, r);
            return true;
          }
          break;
        case ManagerAction::CellTarget: DragTarget(x, y, r); return true;
        case ManagerAction::DragSize: DragNumber(x, y, ManagerAction::DragSize, r); return true;
        case ManagerAction::DragBanking:
          if (doubleClick) Post(ManagerAction::ResetBanking, r);
          else DragNumber(x, y, ManagerAction::DragBanking, r);
          return true;
        case ManagerAction::CellActive:
        case ManagerAction::CellLamp:
        case ManagerAction::CellLock:
        case ManagerAction::CellSolo:
          if (inRows) {
            PaintSwitch(action, r);
            return true;
          }
          break;
        default: break;
      }
    }
  }
  return DrawnArea::InputEvent(msg);
}

void ManagerList::OnMissedClick(int, int, bool right) {
  // A left press on empty ground posts row -1, while a right press there leaves the selection
  // alone.
  if (!right) Post(ManagerAction::SelectRow, -1);
}

bool ManagerList::KeyEvent(const BaseContainer& msg) {
  const Int32 channel = msg.GetInt32(INPUT_CHANNEL);
  if (channel == KEY_ESCAPE) {
    CancelEdit();
    return true;
  }
  // The field stays open here, because the dialog's CommitRename reads the text from it before
  // closing it.
  if (channel == KEY_ENTER) {
    Post(ManagerAction::CommitRename, editRow);
    return true;
  }
  const bool handled = edit.Key(channel, lastQualifier, msg.GetString(INPUT_ASCII).GetUtf8());
  if (handled) {
    // Restarts the blink with the caret shown, so it does not vanish while typing.
    caretVisible = true;
    blinkStart = GeGetMilliSeconds();
    Redraw();
  }
  return handled;
}

// Clears the text as well as the state, so anyone who still needs the typed name must copy it
// first. This also closes the field after a commit, not just after Escape.
void ManagerList::CancelEdit() {
  edit.active = false;
  edit.text.clear();
  edit.caret = edit.anchor = 0;
  editRow = -1;
  editObject = nullptr;
  editGroup.clear();
  Redraw();
}

void ManagerList::BeginEdit(int row) {
  if (row < 0 || row >= Int32(rows.size())) return;
  const ManagerRow& r = rows[size_t(row)];
  // The object or group name is remembered beside the index so that SetRows can find the row again
  // after a rebuild. Just one of the two is set, depending on the kind of row.
  editRow = row;
  editObject = r.IsProjector() ? r.object : nullptr;
  editGroup = r.IsGroup() ? r.name : std::string();
  edit.active = true;
  edit.text = r.name;
  // Anchor at the start and caret at the end select the whole name, so typing replaces it. The
  // caret counts bytes: "Lamp" gives 0 and 4.
  edit.anchor = 0;
  edit.caret = Int32(edit.text.size());
  editScroll = 0;
  caretVisible = true;
  blinkStart = GeGetMilliSeconds();
  Redraw();
}

void ManagerList::DragCaret(int x) {
  edit.caret = widgets::NearestCaretStop(editStops, x, Int32(edit.text.size()));
  // With Shift held the anchor stays, so the press extends the selection instead of starting a new
  // one.
  if (!(lastQualifier & QUALIFIER_SHIFT_KEY)) edit.anchor = edit.caret;
  caretVisible = true;
  Redraw();
  widgets::FollowPointerWithCaret(
      edit.caret,
      [this](int& px) {
        int py = 0;
        // Also ends when the edit is closed during the drag, since there is then no text to place
        // a caret in.
        return MouseDown(px, py) && edit.active;
      },
      [this](int px) { return widgets::NearestCaretStop(editStops, px, Int32(edit.text.size())); }, [this] { Redraw(); });
}

// Follows the pointer until the button is released and then posts either a selection or a drop.
// The index r must be valid. The object is kept beside it so SetRows can track the row, or mark
// the drag as lost.
void ManagerList::DragRow(int x0, int y0, int r) {
  drag.row = r;
  drag.object = rows[size_t(r)].object;
  drag.lost = drag.moving = false;
  drag.ClearDrop();
  int lastX = x0, lastY = y0;
  int x = x0, y = y0;
  while (!drag.lost && MouseDown(x, y)) {
    if (!drag.moving) {
      // Movement of up to 4 pixels, both axes added, is still a click: 2 and 2 stays one, 3 and 2
      // starts the drag.
      if (std::abs(x - x0) + std::abs(y - y0) <= 4) {
        GeSleep(1);
        continue;
      }
      drag.moving = true;
    }
    bool scrolled = false;
    if (x >= 0 && x < GetWidth()) AutoScroll(y, scrolled);
    // Scrolling counts as movement even under a still pointer, because another row has come
    // beneath it and the drop target must be worked out again.
    if (scrolled || x != lastX || y != lastY || (drag.pointerX != x || drag.pointerY != y)) {
      drag.pointerX = lastX = x;
      drag.pointerY = lastY = y;
      UpdateDrop(x, y);
      Redraw();
      // The longer pause sets the pace of the automatic scrolling.
      if (scrolled) GeSleep(15);
      else GeSleep(1);
    } else {
      GeSleep(1);
    }
  }
  // The outcome is copied and the drag state cleared before anything is posted, because the action
  // can bring in new rows, and SetRows must not treat a finished drag as running.
  const bool wasDrag = drag.moving, lost = drag.lost, valid = drag.dropValid;
  const int row = drag.row, target = drag.dropRow;
  drag.row = -1;
  drag.object = nullptr;
  drag.lost = drag.moving = false;
  drag.ClearDrop();
  // No movement means a click and selects the row; a lost row or a pointless drop only redraws to
  // remove the chip; otherwise the drop is posted with the row under the pointer.
  if (!wasDrag && !lost) Post(ManagerAction::SelectRow, row);
  else if (lost || !valid) Redraw();
  else Post(ManagerAction::DropRow, row, target);
}

// Starts from no target, so each early return leaves the drop invalid. Below the last row the
// target is an empty group name with dropRow -1, which is still valid and takes projectors out of
// their groups.
void ManagerList::UpdateDrop(int x, int y) {
  drag.ClearDrop();
  if (drag.row < 0 || drag.row >= Int32(rows.size())) return;
  if (x < 0 || y < metrics[CAPTION_HEIGHT] || x >= GetWidth() || y >= GetHeight()) return;
  const int under = RowAt(y);
  std::string target;
  if (under >= 0) target = rows[size_t(under)].IsGroup() ? rows[size_t(under)].name : rows[size_t(under)].switches.group;
  const ManagerRow& dragged = rows[size_t(drag.row)];
  // A drop counts only if it changes the group of some dragged projector. If the grabbed row is
  // already in the target group, another selected one outside it is enough.
  bool moves = dragged.switches.group != target;
  if (!moves && dragged.selected)
    for (size_t i = 0; i < rows.size() && !moves; ++i)
      if (Int32(i) != drag.row && rows[i].IsProjector() && rows[i].selected && rows[i].switches.group != target)
        moves = true;
  if (!moves) return;
  drag.dropValid = true;
  drag.dropRow = under;
  drag.dropGroup = target;
}

// Switches the pressed row, then spreads its new state over the rows the pointer passes. The
// caller has to make sure r is within the rows.
void ManagerList::PaintSwitch(ManagerAction kind, int r) {
  // Read before posting, since PaintBegin changes the state; the comparison with the value
  // afterwards shows whether the switch really turned.
  const int before = PaintState(rows[size_t(r)], kind);
  Post(ManagerAction::PaintBegin, r, int(kind));
  // The dialog has switched the row and handed over fresh rows.
  const int after = r < Int32(rows.size()) ? PaintState(rows[size_t(r)], kind) : -1;
  // If the row kept its state or is gone, the loop still runs until release but changes no further
  // rows.
  const bool painting = after >= 0 && before >= 0 && after != before;
  const int target = after;
  int m = r;
  bool painted = false;
  int x = 0, y = 0;
  while (MouseDown(x, y)) {
    bool scrolled = false;
    AutoScroll(y, scrolled);
    // Clamping keeps the stroke going when the pointer leaves the area above or below, and keeps
    // rows hidden under the caption out of it.
    const int O = RowAt(std::clamp(y, int(metrics[CAPTION_HEIGHT]), GetHeight() - 1));
    if (painting && O >= 0 && O != m) {
      const int dir = O > m ? 1 : -1;
      // Walks every row between the last position and this one, so a fast pointer skips none: from
      // row 2 to row 5 it visits 3, 4 and 5.
      for (int k = m + dir;; k += dir) {
        // The rows may have been replaced by the previous action.
        if (k < 0 || k >= Int32(rows.size())) break;
        const int state = PaintState(rows[size_t(k)], kind);
        // Rows without this switch, and those already in the target state, are passed over without
        // an action.
        if (state >= 0 && state != target) {
          Post(ManagerAction::PaintSet, k, int(kind), target);
          painted = true;
        }
        if (k == O) break;
      }
      Redraw();
      if (scrolled) GeSleep(15);
      m = O;
    } else if (scrolled) {
      Redraw();
      GeSleep(15);
    } else {
      GeSleep(1);
    }
  }
  // Posted only when the stroke went beyond the first row, which PaintBegin has dealt with alone.
  if (painted) Post(ManagerAction::PaintEnd, r);
}

// Drags the screen width or the banking angle, framed by a begin and an end action so the dialog
// can treat it as one change.
void ManagerList::DragNumber(int x0, int y0, ManagerAction kind, int r) {
  if (r < 0 || r >= Int32(rows.size())) return;
  const ManagerRow& row = rows[size_t(r)];
  // Taken before the first post, because later actions may replace the rows and leave the row
  // reference dangling. Banking is stored in radians and dragged in degrees: a quarter turn starts
  // at 90.
  const double s0 = kind == ManagerAction::DragSize ? row.switches.screenWidth : row.switches.banking * 180.0 / std::numbers::pi;
  const auto value = [&](double d) {
    return kind == ManagerAction::DragSize ? mgr::SizeDragValue(s0, d) : mgr::BankingDragValue(s0, d);
  };
  Post(ManagerAction::ValueDragBegin, r, int(kind));
  MouseDragStart(INPUT_MOUSE_LEFT, x0, y0, MOUSEDRAGFLAGS::DONTHIDEMOUSE);
  double d = 0.0;
  Float dx = 0.0, dy = 0.0;
  BaseContainer channels;
  MOUSEDRAGRESULT result;
  while ((result = MouseDrag(&dx, &dy, &channels)) == MOUSEDRAGRESULT::CONTINUE) {
    // Adds up the whole travel since the press, and the value is computed from the start value
    // each time, so rounding does not build up from step to step.
    d -= dx;
    Post(kind, r, value(d));
  }
  MouseDragEnd();
  // Escape ends the drag with the third value set: the dialog takes the drag back.
  Post(ManagerAction::ValueDragEnd, r, 0, result == MOUSEDRAGRESULT::ESCAPE ? 1 : 0);
}

void ManagerList::DragTarget(int x0, int y0, int r) {
  Post(ManagerAction::TargetDragBegin, r);
  MouseDragStart(INPUT_MOUSE_LEFT, x0, y0, MOUSEDRAGFLAGS::DONTHIDEMOUSE);
  double dx = 0.0, dy = 0.0;
  bool moved = false;
  Float mx = 0.0, my = 0.0;
  BaseContainer channels;
  MOUSEDRAGRESULT result;
  while ((result = MouseDrag(&mx, &my, &channels)) == MOUSEDRAGRESULT::CONTINUE) {
    dx -= mx;
    dy -= my;
    // Until the travel exceeds 2 pixels, both axes added, nothing is posted, so a shaky click does
    // not move the target. Once past that the test no longer applies, and the pointer may return
    // to its start.
    if (!moved && std::abs(dx) + std::abs(dy) <= 2.0) continue;
    moved = true;
    // Sends the total offset since the press, not the last step: a travel of 1.2 and 0.9 passes
    // the threshold and is sent as 1 and 1.
    Post(ManagerAction::TargetDragMove, r, RoundHalfAway(dx), RoundHalfAway(dy));
  }
  MouseDragEnd();
  // The second value tells a drag from a plain click on the cell, the fourth tells the dialog that
  // Escape ended it.
  Post(ManagerAction::TargetDragEnd, r, moved ? 1 : 0, result == MOUSEDRAGRESULT::ESCAPE ? 1 : 0);
}

// ---------------------------------------------------------------- timer and rows

void ManagerList::Timer(const BaseContainer&) {
  if (edit.active && GeGetMilliSeconds() - blinkStart >= kBlinkMs) {
    blinkStart = GeGetMilliSeconds();
    caretVisible = !caretVisible;
    Redraw();
  }
  // The hover is found by polling the pointer on each tick, against the hit rectangles of the last
  // paint.
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state)) return;
  Int32 px = Int32(state.GetFloat(INPUT_X)), py = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&px, &py);
  ManagerAction action = ManagerAction::None;
  Int32 row = -1;
  // Outside the area the action and row keep their empty values, which clears a hover left behind
  // when the pointer went out.
  if (px >= 0 && py >= 0 && px < GetWidth() && py < GetHeight()) std::tie(action, row) = HitAt(px, py);
  // Redraws only when the pointer has reached another cell, so a resting pointer costs no paint.
  if (row == hoverRow && action == hoverAction) return;
  hoverRow = row;
  hoverAction = action;
  Redraw();
}

// Takes over the new rows and repairs the indices that pointed into the old ones. Drag loops may
// be running while this happens, so they must check their index again after each post.
void ManagerList::SetRows(std::vector<ManagerRow> next) {
  rows = std::move(next);
  if (edit.active) {
    int found = -1;
    for (size_t i = 0; i < rows.size() && found < 0; ++i) {
      // A projector is recognised by its object and a group by its name, so an edit at row 4 moves
      // to row 5 when a row appears above it, and the typed text stays. If the row is gone, the
      // edit is closed.
      if (editObject ? (rows[i].IsProjector() && rows[i].object == editObject)
                     : (rows[i].IsGroup() && rows[i].name == editGroup))
        found = int(i);
    }
    if (found >= 0) editRow = found;
    else CancelEdit();
  }
  if (drag.row >= 0) {
    int found = -1;
    for (size_t i = 0; i < rows.size() && found < 0; ++i)
      if (rows[i].IsProjector() && rows[i].object == drag.object) found = int(i);
    drag.row = found;
    // Ends the loop in DragRow, which then posts neither a selection nor a drop.
    drag.lost = found < 0;
    // The drop target was an index into the old rows, so it is dropped until UpdateDrop finds a
    // new one.
    drag.ClearDrop();
  }
  Redraw();
}

} // namespace cinema
