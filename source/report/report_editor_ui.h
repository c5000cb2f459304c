// The editor's drawing context for one paint and the small controls its views are built
// from: captions, paragraphs and the editor's own word wrap, buttons, selects, check
// boxes, layout buttons, the scrollbar and the hover tip. Every control records a hit
// rectangle while it paints; while `measuring`, controls only report their height.
// Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/report_canvas.h"
#include "report/report_editor_action.h"
#include "report/report_layout.h"
#include "report/report_model.h"
#include "widgets/hit.h"
#include "widgets/palette.h"

namespace cinema {

// The paper on which the report is edited.
inline constexpr maxon::Vec3 kPaperRule{0.812, 0.812, 0.812};
inline constexpr maxon::Vec3 kPaperInk{0.125, 0.125, 0.125};
inline constexpr maxon::Vec3 kPaperMuted{0.431, 0.431, 0.431};
// Selected text on the paper: ink on a light band, whatever the theme.
inline constexpr maxon::Vec3 kPaperSelection{0.753, 0.851, 0.957};
// A button's label and outline on the paper when it is shown in full.
inline constexpr maxon::Vec3 kPaperButtonText{0.333, 0.333, 0.333};
inline constexpr maxon::Vec3 kPaperButtonLine{0.58, 0.58, 0.58};
using report_layout::kPaper;

namespace report {

// The editor's colours by role, all taken from the widget palette: on a dark theme the
// editor's fixed dark table, on a light one mixes of the theme's background and text.
struct EditorColours {
  maxon::Vec3 window, well, panel, hover, border, text, textSoft, textMuted, textFaint, accent, accentText, accentLight,
      accentMid, accentDeep, accentDark, selection, accentWell, barTop, barBottom;
};
EditorColours Colours(widgets::Palette const& palette);
// The colours of a dark theme.
EditorColours DarkColours();
// The colours of the host's current theme: read whole (both colours, else dark).
EditorColours ThemeColours();

enum class HitKind : int { Button = 0, Field = 1, Select = 2, Check = 3, Layout = 4, SheetScroll = 5, PagesScroll = 6 };

// One editable string of the report: 1..6 the header strings, 7 a section title, 8 a
// block's text, 9 a block's caption; 0 none.
struct FieldRef {
  int field = 0;
  int section = 0;
  int block = 0;
  bool operator==(FieldRef const&) const = default;
};

struct UiLine {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};
struct Clip {
  double x0 = 0, y0 = 0, x1 = 1e9, y1 = 1e9;
};

// What the editor keeps about a hit rectangle beside its action: the clip it was painted
// in (it answers only inside), what it is, what it is about, its tip, and for a field the
// text it edits with the field's text origin, width and metrics as painted, so that a
// click places the caret with the field's own face and size.
struct HitData {
  Clip clip;
  HitKind kind = HitKind::Button;
  int section = 0;
  int block = 0;
  int index = 0;
  int option = 0;
  bool disabled = false;
  FieldRef field;
  bool multiline = false;
  std::string tipTitle;
  std::string tipText;
  double textX = 0.0, textY = 0.0, textWidth = 0.0;
  RbFace face = RbFace::Ui;
  double fontSize = 0.0;
  double linePitch = 0.0;

  bool Admits(double px, double py) const { return px >= clip.x0 && px < clip.x1 && py >= clip.y0 && py < clip.y1; }
};

using Hit = widgets::Hit<EditorAction, double, HitData>;
using HitList = widgets::HitList<EditorAction, double, HitData>;

// The style the next text field paints in when it stands on the paper.
struct PaperStyleState {
  bool active = false;
  double size = 0.0;
  RbFace face = RbFace::Ui;
  double lineFactor = 1.55;
  maxon::Vec3 colour{0, 0, 0};
};

struct ButtonOptions {
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  std::string label;
  double size = 13.0;  // the label's size before the interface scale
  bool active = false;
  bool disabled = false;
  EditorAction action = EditorAction::None;
  int section = 0;
  int block = 0;
  bool flat = false;     // no outline
  bool faded = false;    // drawn faint on the paper until the pointer comes near
  bool onPaper = false;  // drawn on the paper, in its own colours when not faded
};

struct SelectOptions {
  double x = 0.0, y = 0.0, w = 0.0;
  std::string label;
  EditorAction action = EditorAction::None;
  int block = 0;  // the block's id
  int index = 0;
};

struct CheckOptions {
  double x = 0.0, y = 0.0;
  std::string label;
  bool checked = false;
  EditorAction action = EditorAction::None;
  int block = 0;  // the block's id
  int index = 0;
};

class EditorUi {
public:
  // Starts a paint: the canvas, its size and scale; no hits yet.
  void Begin(RbCanvas& canvas, int width, int height, double scale);
  double S(double n) const { return n * uiScale; }

  // ---- hits ----
  Hit& AddHit(HitKind kind, double x, double y, double w, double h);
  // The tip of the last hit.
  void Tip(const char* title, const char* text = nullptr);
  void HoverRegion(double x, double y, double w, double h);
  int HitAt(double x, double y) const;  // index of the last hit containing the point, or -1
  // The pointer moved: true when the hovered button changed.
  bool Hover(double x, double y);
  // The centre of a visible part of the n-th hit of a named target.
  bool TargetCenter(std::string const& name, int n, double& x, double& y) const;

  // ---- text ----
  void PaperStyle(double size, RbFace face, maxon::Vec3 const& colour);
  std::vector<UiLine> Wrap(std::string const& text, double width, RbFace face, double size) const;
  double Para(double x, double y, double width, std::string const& text, double size, maxon::Vec3 const& colour);
  double SectCap(double x, double y, double width, std::string const& text);
  double CapLine(double x, double y, std::string const& text, maxon::Vec3 const& colour);
  // The text as it fits the width: whole, else its words that fit and an ellipsis.
  std::string FitText(std::string const& text, double width, RbFace face, double size) const;

  // ---- controls ----
  double ButtonWidth(std::string const& label, double size) const;
  void Button(ButtonOptions const& o);
  void Select(SelectOptions const& o);
  double Check(CheckOptions const& o);
  // width: the button's width, 48 s when not given; the icon shrinks to fit.
  void LayoutButton(double x, double y, RbLayoutDef const& layout, bool selected, int block, double width = 0.0);
  void PaintScrollbar(double x, double y, double height, double content, double scroll, HitKind kind);
  void PaintTip();

  EditorColours palette = DarkColours();
  RbCanvas* canvas = nullptr;
  double uiScale = 1.0;
  double viewWidth = 0.0, viewHeight = 0.0;
  bool measuring = false;
  HitList hits;
  Clip hitClip;
  PaperStyleState paper;
  double mouseX = -1.0, mouseY = -1.0;
  int hoverIndex = -1;
  // What the hovered button does: action, section, block, index; -1 index for none.
  int hoverKey[4] = {0, 0, 0, -1};
  int hoverOption = 0;
};

// ASCII letters in upper case; other bytes as they are.
std::string Upper(std::string s);
// Half away from zero.
double Round(double v);
bool IsContinuation(unsigned char c);

}  // namespace report
}  // namespace cinema
