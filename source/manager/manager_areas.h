// The Projector Manager's three drawn areas: the header band (title, how many projectors
// give light, "CUT ALL"), the row list and the footer band ("Group", "Ungroup", a note).
// They share a base with the manager's glyphs and its white handle icons. No area
// changes the document: each posts actions that the dialog carries out. Main thread only.
#pragma once

#include "ground/host_ptr.h"
#include "manager/manager_row.h"
#include "gadgets/bw_inline_edit.h"
#include "viewport/viewport_overlays.h"
#include "widgets/drawn_area.h"
#include "widgets/palette.h"
#include "widgets/round_button.h"
#include "widgets/scrolled_field.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace cinema {

class ManagerArea : public widgets::DrawnArea<ManagerAction> {
public:
  ManagerArea() = default;
  ManagerArea(const ManagerArea&) = delete;
  ManagerArea& operator=(const ManagerArea&) = delete;
  ~ManagerArea() override = default;

  // The least room the window's layout gives the area.
  Bool GetMinSize(Int32& w, Int32& h) override;

  // Takes the theme's colours as they are now, in the lists' reading.
  void SyncPalette() { palette = widgets::ThemePalette(widgets::ThemeReading::Lifted); }

  // Starts a drawing of a band: off screen, the theme's colours taken, no hits yet;
  // answers the digit unit.
  int BeginDrawing();

  // Digit unit of font 4 and lengths in sevenths of it.
  int Unit();
  static int S(int unit, int k) { return (k * unit + 3) / 7; }

  void CheckGlyph(int cx, int cy, int s, const Vector& colour);
  void LampGlyph(int cx, int cy, int s, const Vector& colour);
  void CameraGlyph(int cx, int cy, int s, const Vector& body, const Vector& lens);
  void LockGlyph(int cx, int cy, int s, const Vector& line, const Vector& fill);
  void TargetGlyph(int cx, int cy, int s, const Vector& line, const Vector& fill);
  void BankGlyph(int cx, int cy, int s, const Vector& colour, double angle);
  // The target cell shows the lens-shift image: the handle that moves the target.
  void HandleIcon(ProjectorIcon icon, int cx, int cy, int s, const Vector& colour, bool enabled);
  BaseBitmap* WhiteIcon(ProjectorIcon icon, int s);
  // An n x n white silhouette whose alpha follows the source's coverage.
  static HostPtr<BaseBitmap> RasteriseWhite(BaseBitmap* source, int n);

  // Square-pen stroke of the check mark and the banking bar.
  void Stroke(int px, int py, int qx, int qy, int pen, const Vector& colour);
  void Disc(int cx, int cy, int diameter, const Vector& colour);
  void Ring(int cx, int cy, int diameter, const Vector& colour);

  // A one-pixel frame of the w by h box without its four corner pixels.
  void Outline(int x, int y, int w, int h, const Vector& colour);

  // A click rectangle (left and top inclusive) that posts action for row; and an
  // action posted to the dialog with its values.
  void AddHit(int x0, int y0, int x1, int y1, ManagerAction action, int row);
  void Post(ManagerAction action, int row, int value2 = 0, int value3 = 0);
  // The action and row of the last rectangle holding (x, y), or none and -1.
  std::pair<ManagerAction, int> HitAt(int x, int y) const;

  widgets::Palette palette;
  widgets::Painter paint{*this};
  std::array<HostPtr<BaseBitmap>, 3> whiteIcons;
  int whiteIconSize = 0;
  bool whiteIconsMade = false;

protected:
  ManagerArea(Int32 minWidth, Int32 minHeight) : minWidth_(minWidth), minHeight_(minHeight) {}

private:
  Int32 minWidth_ = 260;
  Int32 minHeight_ = 24;
};

class ManagerHeader : public ManagerArea {
public:
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;

  Int32 onCount = 0;
  Int32 projectorCount = 0;
  bool noneOn = false;
};

class ManagerFooter : public ManagerArea {
public:
  struct Btn {
    std::string label;  // UTF-8
    ManagerAction action = ManagerAction::None;
    bool enabled = false;
  };

  Bool Init() override;
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;
  void Timer(const BaseContainer& msg) override;

  // Stores the note and redraws, only when it changes.
  void SetNote(const std::string& text);

  std::vector<Btn> buttons;
  std::string note;
  Int32 hoverButton = -1;
};

// A row drag of the list: the row pressed, where the pointer is and where a drop would
// put the row's projectors.
struct ManagerRowDrag {
  Int32 row = -1;                  // the dragged row, -1 when none
  BaseObject* object = nullptr;    // its projector, which the drag follows through a refresh
  bool lost = false;               // the projector left the rows during the drag
  bool moving = false;             // the pointer has left the press
  Int32 pointerX = 0;
  Int32 pointerY = 0;
  bool dropValid = false;          // a drop here changes a group
  Int32 dropRow = -1;              // the row under the pointer, -1 below the rows
  std::string dropGroup;           // the group a drop here joins; empty: none

  // Forgets where a drop would go.
  void ClearDrop() {
    dropValid = false;
    dropRow = -1;
    dropGroup.clear();
  }
};

class ManagerList : public ManagerArea {
public:
  enum Metric {
    ROW_HEIGHT_PROJECTOR, ROW_HEIGHT_GROUP, CAPTION_HEIGHT, INDENT_X, NAME_X, NAME_WIDTH,
    BK_X, SZ_X, TG_X, COL_X, LAMP_X, ACTIVE_X, SOLO_X, LOCK_X, CAM_X, METRIC_COUNT
  };

  ManagerList() : ManagerArea(420, 160) {}

  Bool Init() override;
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;
  Bool InputEvent(const BaseContainer& msg) override;
  void Timer(const BaseContainer& msg) override;
  void OnMissedClick(int x, int y, bool right) override;

  // Takes the rows over; a rename or row drag follows its projector or group.
  void SetRows(std::vector<ManagerRow> rows);
  // Starts renaming row `row` in place; nothing for an index outside the rows.
  void BeginEdit(int row);
  // Ends the rename without applying it.
  void CancelEdit();
  bool Renaming() const { return edit.active; }

  int RowHeight(const ManagerRow& row) const;
  // Index of the row under area y, or -1.
  int RowAt(int y) const;
  int ContentHeight() const;

  // Internal steps, public for the dialog's tests.
  void Layout(int width);
  void DrawCaptions(int width);
  void DrawGroupRow(int i, int y, int h);
  void DrawProjectorRow(int i, int y, int h);
  void DrawProjectorName(int i, int y, int h, const Vector& back);
  // The look-through, lock, solo, active and lamp cells; then the colour and the drags.
  void DrawSwitchCells(int i, int y, int h, const Vector& back);
  void DrawValueCells(int i, int y, int h, const Vector& back);
  void DrawDragChip();
  void DrawEditField(int x, int y, int w, int h);
  void DragRow(int x0, int y0, int r);
  void UpdateDrop(int x, int y);
  void PaintSwitch(ManagerAction kind, int r);
  void DragNumber(int x0, int y0, ManagerAction kind, int r);
  void DragTarget(int x0, int y0, int r);
  void DragCaret(int x);
  bool KeyEvent(const BaseContainer& msg);
  // Draws s shortened as Fit would shorten it to width; answers the x after it.
  int FitLabel(int x, int y, const std::string& s, int width, const Vector& colour, const Vector& back);

  std::vector<ManagerRow> rows;
  Int32 lastQualifier = 0;
  BwInlineEdit edit;
  Int32 editRow = -1;
  BaseObject* editObject = nullptr;
  std::string editGroup;
  Int32 editRect[4] = {0, 0, 0, 0};
  Int32 editScroll = 0;
  bool caretVisible = true;
  double blinkStart = 0.0;
  // The stops a click can reach: the caret's and those across the view.
  std::vector<widgets::CaretStop> editStops;
  // Bytes of the edited name measured while drawing it, so that a test can
  // tell how much work a redraw did.
  std::size_t editMeasuredBytes = 0;
  ManagerRowDrag drag;
  Int32 ungroupedTop = 0;
  std::array<Int32, METRIC_COUNT> metrics{18, 18, 16, 10, 22, 120, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Int32 hoverRow = -1;
  ManagerAction hoverAction = ManagerAction::None;
  Int32 unit = 7;
  Int32 innerWidth = 0;  // area width less the scrollbar room

private:
  bool MouseDown(int& x, int& y);
  void AutoScroll(int y, bool& changed);
};

} // namespace cinema
