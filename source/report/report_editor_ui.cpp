// The editor's palette, its drawing context and small controls.
#include "report/report_editor_ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include <cinema/userarea.h>

#include "widgets/scrollbar.h"
#include "widgets/tip.h"

namespace cinema {

namespace report {

namespace {

// Takes channels from 0 to 255 and returns them as fractions of 1, the range the mixing further
// down works in.
maxon::Vec3 Rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

}  // namespace

// ======================= colours =======================

EditorColours DarkColours() {
  // These values also serve as the starting point for light themes, where Colours replaces part of
  // them.
  EditorColours p;
  p.window = Rgb(43, 43, 43);
  p.well = Rgb(35, 35, 35);
  p.panel = Rgb(51, 51, 51);
  p.hover = Rgb(61, 61, 61);
  p.border = Rgb(70, 70, 70);
  p.text = Rgb(242, 242, 242);
  p.textSoft = Rgb(208, 208, 208);
  p.textMuted = Rgb(166, 166, 166);
  p.textFaint = Rgb(110, 110, 110);
  p.accent = Rgb(47, 127, 216);
  p.accentText = Rgb(220, 234, 251);
  p.accentLight = Rgb(142, 194, 240);
  p.accentMid = Rgb(87, 165, 234);
  p.accentDeep = Rgb(38, 104, 176);
  p.accentDark = Rgb(28, 63, 107);
  p.selection = Rgb(44, 60, 78);
  p.accentWell = Rgb(43, 51, 60);
  p.barTop = Rgb(53, 53, 53);
  p.barBottom = Rgb(35, 35, 35);
  return p;
}

EditorColours Colours(widgets::Palette const& palette) {
  EditorColours p = DarkColours();
  // A dark theme gets the fixed set unchanged, whatever its own background is. Only a light one is
  // mixed from the host's colours.
  if (palette.dark) return p;
  const EditorColours dark = p;
  const maxon::Vec3& bg = palette.background;
  p.window = bg;
  p.well = palette.Panel();
  // The roles a light theme mixes from its text over its background, and how much text.
  static constexpr std::pair<maxon::Vec3 EditorColours::*, double> kTextMixes[] = {
      {&EditorColours::panel, 0.05},    {&EditorColours::hover, 0.11},     {&EditorColours::border, 0.13},
      {&EditorColours::text, 0.96},     {&EditorColours::textSoft, 0.88},  {&EditorColours::textMuted, 0.75},
      {&EditorColours::textFaint, 0.42}};
  // Each entry pairs a pointer to a colour member with its share of text colour, so a new mixed
  // role needs just another row in the table.
  for (auto const& [role, t] : kTextMixes) p.*role = palette.Mix(t);
  // Accent lettering turns from light to dark here, as the pale blues of the dark set would hardly
  // show on a light background.
  p.accentText = dark.accentDark;
  p.accentLight = dark.accentDeep;
  p.selection = widgets::Blend(bg, 1.0 - 0.2, p.accent, 0.2);
  p.accentWell = widgets::Blend(bg, 1.0 - 0.1, p.accent, 0.1);
  // The bar runs from slightly lighter to slightly darker: a background of 0.8 gives 0.812 at the
  // top and 0.752 at the bottom. A white one stays at 1 on top, so the sum does not exceed the
  // range.
  p.barTop = bg * 0.94 + maxon::Vec3(0.06, 0.06, 0.06);
  p.barBottom = bg * 0.94;
  return p;
}

EditorColours ThemeColours() { return Colours(widgets::ThemePalette(widgets::ThemeReading::Whole)); }


// Accented letters and other characters outside ASCII keep their case, since their UTF-8 bytes are
// passed through untouched.
std::string Upper(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 128) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Mirrors the negative side, so a length and its negative round to the same size; a bare floor(v +
// 0.5) would turn -2.5 into -2.
double Round(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// True for the second and later bytes of a UTF-8 character. In the middle dot, C2 B7, it holds for
// B7 alone, so a cut is allowed before C2 but not between the two.
bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Must come before any control is painted, as controls add to the hit list emptied here. The
// pointer position and hoverIndex carry over from the last Hover call.
void EditorUi::Begin(RbCanvas& c, int width, int height, double scale) {
  canvas = &c;
  uiScale = scale;
  viewWidth = width;
  viewHeight = height;
  hits.Clear();
  measuring = false;
  hitClip = Clip{};
}

// ======================= hits and controls =======================

Hit& EditorUi::AddHit(HitKind kind, double x, double y, double w, double h) {
  // The rectangle is stored whole and the current clip beside it. The returned reference is for
  // filling in the rest at once, before another hit is added.
  Hit& hit = hits.Add({.x0 = x, .y0 = y, .x1 = x + w, .y1 = y + h});
  hit.extra.kind = kind;
  hit.extra.clip = hitClip;
  return hit;
}

void EditorUi::Tip(const char* title, const char* text) {
  // The text goes to the most recent hit, so the call has to follow its control directly. While
  // measuring, controls add no hits, and without this test the tip would land on an unrelated one.
  if (measuring || !title || hits.Empty()) return;
  hits.Last().extra.tipTitle = title;
  if (text) hits.Last().extra.tipText = text;
}

void EditorUi::HoverRegion(double x, double y, double w, double h) {
  if (measuring) return;
  // Registered as a button without an action, so that Hover finds it and can report a change when
  // the pointer enters or leaves the area.
  AddHit(HitKind::Button, x, y, w, h);
}

void EditorUi::PaperStyle(double size, RbFace face, maxon::Vec3 const& colour) {
  paper.active = true;
  paper.size = size;
  paper.face = face;
  paper.lineFactor = 1.55;
  paper.colour = colour;
}

// Returns byte ranges into the text, not copies. Every paragraph gives at least one line, so an
// empty text gives one empty line and a trailing newline adds another. The space at a break
// belongs to neither line.
std::vector<UiLine> EditorUi::Wrap(std::string const& text, double width, RbFace face, double size) const {
  std::vector<UiLine> lines;
  // Widths from running sums: every character is measured once, whatever the
  // length of its paragraph or word.
  const std::vector<double> run = canvas ? canvas->RunningWidths(text, face, size) : std::vector<double>();
  // Entry i of the sums is the width of the first i bytes, so a difference of two gives any
  // stretch. Without a canvas widths count as 0 and a paragraph stays on one line.
  auto measure = [&](std::size_t a, std::size_t b) { return canvas && b > a ? run[b] - run[a] : 0.0; };
  std::size_t ps = 0;
  while (true) {
    std::size_t pe = text.find('\n', ps);
    if (pe == std::string::npos) pe = text.size();
    if (ps == pe) lines.push_back({ps, pe});
    std::size_t s = ps;
    while (s < pe) {
      // The line takes every word that fits: up to the paragraph's end, or to
      // the last space inside the width.
      std::size_t stop = std::string::npos;
      if (measure(s, pe) <= width) {
        stop = pe;
      } else {
        // Finds the first sum beyond the width and steps back one, a binary search that needs sums
        // that never decrease. With sums 0, 6, 12, 18, 24 and a width of 13 it finds index 3, so
        // reach is 2.
        const std::size_t reach =
            static_cast<std::size_t>(std::upper_bound(run.begin() + static_cast<std::ptrdiff_t>(s),
                                                      run.begin() + static_cast<std::ptrdiff_t>(pe), run[s] + width) -
                                     run.begin()) -
            1;
        // Stops before s, since a space at the very start would give an empty line and no
        // progress.
        for (std::size_t e = std::min(reach, pe - 1); e > s; --e)
          if (text[e] == ' ') {
            stop = e;
            break;
          }
      }
      // At least one whole character is taken even if it is wider than the line, so the outer loop
      // moves on at any width.
      if (stop == std::string::npos) {
        // Not even the first word fits: break inside it at character starts.
        stop = s + 1;
        while (stop < pe && IsContinuation(static_cast<unsigned char>(text[stop]))) ++stop;
        while (stop < pe && text[stop] != ' ') {
          std::size_t q = stop + 1;
          while (q < pe && IsContinuation(static_cast<unsigned char>(text[q]))) ++q;
          if (measure(s, q) > width) break;
          stop = q;
        }
      }
      lines.push_back({s, stop});
      s = stop;
      // One space is swallowed at the break; further ones open the next line and count towards its
      // width.
      if (s < pe && text[s] == ' ') ++s;
    }
    // Tested before stepping past the newline, so a text ending in one gets a last round with an
    // empty paragraph.
    if (pe >= text.size()) break;
    ps = pe + 1;
  }
  if (lines.empty()) lines.push_back({0, 0});
  return lines;
}

// Takes the size unscaled and returns the height, which is the same when measuring. Three lines at
// size 10 and scale 1 give 3 * 14.5 = 43.5.
double EditorUi::Para(double x, double y, double width, std::string const& text, double size,
                      maxon::Vec3 const& colour) {
  const double px = size * uiScale;
  const double lh = 1.45 * px;
  auto lines = Wrap(text, width, RbFace::Ui, px);
  if (!measuring && canvas)
    for (std::size_t i = 0; i < lines.size(); ++i)
      canvas->Text(x, RbCanvas::Baseline(y + i * lh, lh, RbFace::Ui, px),
                   text.substr(lines[i].begin, lines[i].end - lines[i].begin), RbFace::Ui, px, colour);
  return lines.size() * lh;
}

double EditorUi::SectCap(double x, double y, double width, std::string const& text) {
  const double h = S(26.5);
  // The height is fixed, so a measuring pass can take it without touching the canvas.
  if (measuring || !canvas) return h;
  canvas->Fill(x, y, width, h, palette.well);
  canvas->Text(x + S(14), RbCanvas::Baseline(y, h, RbFace::UiBold, S(10)), Upper(text), RbFace::UiBold, S(10),
               palette.textMuted);
  return h;
}

double EditorUi::CapLine(double x, double y, std::string const& text, maxon::Vec3 const& colour) {
  const double h = S(14.5);
  if (measuring || !canvas) return h;
  canvas->Text(x, RbCanvas::Baseline(y, h, RbFace::UiBold, S(10)), Upper(text), RbFace::UiBold, S(10), colour);
  return h;
}

double EditorUi::ButtonWidth(std::string const& label, double size) const {
  // Adds 11 of padding on both sides of the label. Button centres its label in the width it is
  // given, so pass the same size to both.
  return (canvas ? canvas->TextWidth(label, RbFace::Ui, size * uiScale) : 0.0) + S(22);
}

void EditorUi::Button(ButtonOptions const& o) {
  if (measuring || !canvas) return;
  const double x = o.x, y = o.y, w = o.w, h = o.h;
  const bool active = o.active, disabled = o.disabled;
  Hit& hit = AddHit(HitKind::Button, x, y, w, h);
  hit.action = o.action;
  hit.extra.section = o.section;
  hit.extra.block = o.block;
  hit.extra.disabled = disabled;
  // Tested against the rectangle of this very paint and the last known pointer position, so the
  // highlight is right even if the layout has just moved under a resting pointer.
  const bool hovered = !disabled && hit.Contains(mouseX, mouseY);
  bool face = true;
  maxon::Vec3 faceColour;
  if (hovered)
    faceColour = active ? palette.selection : palette.hover;
  else if (active)
    faceColour = palette.accentWell;
  else
    face = false;
  // Disabled wins over active for outline and label, while the accent fill chosen above still
  // shows that a disabled button is on.
  maxon::Vec3 outline = disabled ? palette.border : (active ? palette.accent : palette.border);
  maxon::Vec3 labelColour = disabled ? palette.textFaint : (active ? palette.accentText : palette.textSoft);
  // A faded button keeps a quarter of its colour and takes the rest from a near-white paper tone:
  // a border of 0.275 becomes about 0.783. Under the pointer it returns to full strength.
  if (o.faded && !hovered) {
    const maxon::Vec3 p{0.953, 0.953, 0.953};
    outline = outline * 0.25 + p * 0.75;
    labelColour = labelColour * 0.25 + p * 0.75;
  } else if (o.onPaper && !hovered && !face) {
    // Shown in full on the paper: the theme's colours may be as light as it.
    outline = disabled ? kPaperRule : kPaperButtonLine;
    labelColour = disabled ? kPaperButtonLine : kPaperButtonText;
  }
  if (face) canvas->Fill(x, y, w, h, faceColour);
  // A flat button leaves its frame to the caller, which may want one outline around several.
  if (!o.flat) canvas->Outline(x, y, w, h, outline, 1.0);
  const double px = o.size * uiScale;
  const double lw = canvas->TextWidth(o.label, RbFace::Ui, px);
  canvas->Text(x + (w - lw) / 2, RbCanvas::Baseline(y, h, RbFace::Ui, px), o.label, RbFace::Ui, px, labelColour);
}

std::string EditorUi::FitText(std::string const& text, double width, RbFace face, double size) const {
  if (!canvas) return text;
  const std::vector<double> run = canvas->RunningWidths(text, face, size);
  // The last sum is the full width, so a text that fits is returned untouched and without an
  // ellipsis.
  if (run.back() <= width) return text;
  static const std::string kEllipsis = "\u2026";
  const double room = width - canvas->TextWidth(kEllipsis, face, size);
  // The longest run of whole words that fits with the ellipsis; a first word
  // too long for the room is cut between characters.
  std::size_t cut = 0, word = 0;
  // Looks at character boundaries only, so a multi-byte character is taken whole or not at all.
  // cut follows the last character that fits, word the last one that is followed by a space.
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if (i < text.size() && IsContinuation(static_cast<unsigned char>(text[i]))) continue;
    if (run[i] > room) break;
    cut = i;
    if (i < text.size() && text[i] == ' ') word = i;
  }
  // If "Main hall pro" is all that fits of "Main hall projector", cut is 13 and word is 9, which
  // gives "Main hall…". If not even one character fits, both are 0 and the ellipsis stands alone.
  std::size_t end = word > 0 ? word : cut;
  // No word-joining mark is left hanging before the ellipsis.
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == ':')) --end;
  // The middle dot takes two bytes, hence the step of two. "Hall · Stage" cut after the dot
  // becomes "Hall…", because the space before it goes as well.
  if (end >= 2 && text.compare(end - 2, 2, "\u00b7") == 0) {
    end -= 2;
    while (end > 0 && text[end - 1] == ' ') --end;
  }
  return text.substr(0, end) + kEllipsis;
}

void EditorUi::Select(SelectOptions const& o) {
  if (measuring || !canvas) return;
  const double x = o.x, y = o.y, w = o.w;
  std::string const& label = o.label;
  const double h = S(24);
  Hit& hit = AddHit(HitKind::Select, x, y, w, h);
  hit.action = o.action;
  hit.extra.block = o.block;
  hit.extra.index = o.index;
  canvas->Fill(x, y, w, h, palette.well);
  canvas->Outline(x, y, w, h, palette.border, 1.0);
  // Of the 28 kept back, 8 are the left margin and 20 leave room for the arrow. FitText gets the
  // same width, so the clip merely guards the edge.
  canvas->PushClip(x + S(8), y, w - S(28), h);
  canvas->Text(x + S(8), RbCanvas::Baseline(y, h, RbFace::Ui, S(13)), FitText(label, w - S(28), RbFace::Ui, S(13)),
               RbFace::Ui, S(13), palette.text);
  canvas->PopClip();
  // Strokes are rounded to whole pixels and kept at one or more, so that they do not vanish at
  // small scales.
  const double lw = std::max(Round(S(1.2)), 1.0);
  const double cx = x + w - S(11), cy = y + S(12);
  canvas->Line(cx - S(4), cy - S(2), cx, cy + S(2), palette.text, lw);
  canvas->Line(cx, cy + S(2), cx + S(4), cy - S(2), palette.text, lw);
}

double EditorUi::Check(CheckOptions const& o) {
  const double h = S(13 * 1.45);
  if (measuring || !canvas) return h;
  const double x = o.x, y = o.y;
  std::string const& label = o.label;
  const bool checked = o.checked;
  const double labelWidth = canvas->TextWidth(label, RbFace::Ui, S(13));
  // The label is clickable too: 19 is the 13 box plus a gap of 6, the same offset at which the
  // label is drawn.
  Hit& hit = AddHit(HitKind::Check, x, y, labelWidth + S(19), h);
  hit.action = o.action;
  hit.extra.block = o.block;
  hit.extra.index = o.index;
  // The row is 18.85 high at scale 1, so the 13 box is moved down by 2.925 to sit level with the
  // text.
  const double top = y + (h - S(13)) / 2;
  if (checked) {
    canvas->Fill(x, top, S(13), S(13), palette.accent);
    const double lw = std::max(Round(S(1.6)), 1.0);
    const maxon::Vec3 white{1, 1, 1};
    canvas->Line(x + S(3), top + S(6.5), x + S(5.5), top + S(9), white, lw);
    canvas->Line(x + S(5.5), top + S(9), x + S(10), top + S(3.5), white, lw);
  } else {
    canvas->Fill(x, top, S(13), S(13), palette.well);
    canvas->Outline(x, top, S(13), S(13), palette.textMuted, 1.0);
  }
  canvas->Text(x + S(19), RbCanvas::Baseline(y, h, RbFace::Ui, S(13)), label, RbFace::Ui, S(13), palette.textSoft);
  return h;
}

void EditorUi::LayoutButton(double x, double y, RbLayoutDef const& layout, bool selected, int block, double width) {
  if (measuring || !canvas) return;
  // A width of zero or less means the standard 48.
  const double w = width > 0 ? width : S(48), h = S(32);
  Hit& hit = AddHit(HitKind::Layout, x, y, w, h);
  hit.action = EditorAction::Layout;
  hit.extra.block = block;
  hit.extra.option = layout.id;
  if (selected) {
    canvas->Fill(x, y, w, h, palette.accentWell);
    canvas->Outline(x, y, w, h, palette.accent, 1.0);
  } else {
    canvas->Outline(x, y, w, h, palette.border, 1.0);
  }
  // The icon's 40 x 24 grid, scaled down to keep its 4 s margin in a narrower
  // button, and centred.
  const double s = uiScale * std::min(1.0, (w - S(8)) / S(40));
  const double ox = x + (w - 40 * s) / 2, oy = y + (h - 24 * s) / 2;
  // Cells are grown by half a grid unit on all sides, so neighbours that stand one unit apart in
  // the table share an edge when drawn.
  for (RbIconCell const& c : layout.icon)
    canvas->Outline(ox + c.x * s - s / 2, oy + c.y * s - s / 2, c.w * s + s, c.h * s + s, palette.textSoft, 1.0);
}

void EditorUi::PaintScrollbar(double x, double y, double height, double content, double scrollPos, HitKind kind) {
  // Content up to half a pixel taller than the view counts as fitting, so rounding does not make a
  // bar flicker into view. x is the right edge of the view; the bar lies to its left.
  if (content <= height + 0.5 || measuring || !canvas) return;
  Hit& hit = AddHit(kind, x - S(12), y, S(12), height);
  // The track belongs to no scrolled area, so whatever clip is current is replaced by the default
  // one.
  hit.extra.clip = Clip{};
  const auto [t, travel] = widgets::ThumbAlong(height, height, content, S(widgets::kLeastThumb));
  // Placed along the travel in the editor's own order of operations, which its pixels keep.
  const double top = y + S(2) + scrollPos / std::max(content - height, 1.0) * travel;
  // The thumb is drawn 4 shorter than its share and starts 2 lower, which leaves a margin at both
  // ends. The hit covers the full track, 12 wide against the thumb's 6.
  canvas->Fill(x - S(9), top, S(6), t - S(4), palette.textFaint);
}

void EditorUi::PaintTip() {
  // hoverIndex was found in the list of an earlier paint and the list has been rebuilt since,
  // perhaps shorter, so the range is checked before use. Call this last, when all hits exist and
  // nothing will be drawn over the tip.
  if (!canvas || hoverIndex < 0 || hoverIndex >= static_cast<int>(hits.Size())) return;
  Hit const& hit = hits[static_cast<std::size_t>(hoverIndex)];
  if (hit.extra.tipTitle.empty()) return;
  const double p = S(8), font = S(10), L = Round(S(14));
  const bool body = !hit.extra.tipText.empty();
  double W;
  std::vector<UiLine> lines;
  if (body) {
    W = S(180);
    lines = Wrap(hit.extra.tipText, W - 2 * p, RbFace::Ui, font);
  } else {
    W = canvas->TextWidth(hit.extra.tipTitle, RbFace::Ui, font) + 2 * p;
  }
  // At scale 1 a title alone gives 14 + 12 = 26; with two lines of text it is 28 + 14 + 12 + 2 =
  // 56. The width is fixed at 180 with a body and follows the title without one.
  const double H = lines.size() * L + L + S(12) + (body ? S(2) : 0.0);
  const auto [x, y] = widgets::PlaceTip<double>({.anchorX = hit.x0 + hit.Width() / 2,
                                                 .anchorTop = hit.y0,
                                                 .anchorBottom = hit.y1,
                                                 .w = W,
                                                 .h = H,
                                                 .viewW = viewWidth,
                                                 .viewH = viewHeight,
                                                 .gapY = S(6),
                                                 .gapX = S(4)});
  // The tip may reach over any panel, so it is clipped to the whole view alone.
  canvas->PushClip(0, 0, viewWidth, viewHeight);
  canvas->Fill(x, y, W, H, palette.panel);
  canvas->Outline(x, y, W, H, palette.border, 1.0);
  canvas->Fill(x, y, W, S(2), palette.accent);
  if (body) {
    canvas->Text(x + p, RbCanvas::Baseline(y + S(6), L, RbFace::UiBold, font), Upper(hit.extra.tipTitle), RbFace::UiBold,
                 font, palette.textSoft);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const double ly = y + S(6) + L + S(2) + i * L;
      canvas->Text(x + p, RbCanvas::Baseline(ly, L, RbFace::Ui, font),
                   hit.extra.tipText.substr(lines[i].begin, lines[i].end - lines[i].begin), RbFace::Ui, font, palette.text);
    }
  } else {
    canvas->Text(x + p, RbCanvas::Baseline(y + S(6), L, RbFace::Ui, font), hit.extra.tipTitle, RbFace::Ui, font,
                 palette.text);
  }
  canvas->PopClip();
}

int EditorUi::HitAt(double x, double y) const {
  const std::size_t i = hits.IndexAt(x, y);
  return i == HitList::kNone ? -1 : static_cast<int>(i);
}

// Returns whether the highlighted control has changed, so the caller can repaint only then. The
// position is stored either way, since Button compares against it.
bool EditorUi::Hover(double x, double y) {
  mouseX = x;
  mouseY = y;
  // Only an enabled button lights up under the pointer.
  const std::size_t at =
      hits.IndexAt(x, y, [](Hit const& h) { return h.extra.kind == HitKind::Button && !h.extra.disabled; });
  const int found = at == HitList::kNone ? -1 : static_cast<int>(at);
  // The target is identified by what it does and not by its place in the list, which shifts when a
  // paint adds or drops controls. The initial values stand for no target.
  int key[4] = {0, 0, 0, -1};
  int option = 0;
  if (found >= 0) {
    Hit const& h = hits[static_cast<std::size_t>(found)];
    key[0] = static_cast<int>(h.action);
    key[1] = h.extra.section;
    key[2] = h.extra.block;
    key[3] = h.extra.index;
    // Kept besides the key because several controls can share an action and differ in the option
    // alone.
    option = h.extra.option;
  }
  const bool changed = !std::equal(key, key + 4, hoverKey) || option != hoverOption;
  std::copy(key, key + 4, hoverKey);
  hoverOption = option;
  // Updated even when the target is the same, since its index may have moved.
  hoverIndex = found;
  return changed;
}

// Finds a point that really reaches the nth control of that name, counted from 0 in paint order.
// It works on the hits of the last paint and leaves x and y untouched on failure.
bool EditorUi::TargetCenter(std::string const& name, int n, double& x, double& y) const {
  const ActionTarget* row = FindTarget(name);
  if (!row) return false;
  int seen = 0;
  const Hit* candidate = nullptr;
  int candidateIndex = -1;
  for (std::size_t i = 0; i < hits.Size(); ++i) {
    Hit const& h = hits[i];
    const bool match = row->field != 0 ? h.extra.kind == HitKind::Field && h.extra.field.field == row->field
                                       : h.extra.kind != HitKind::Field && h.action == row->action &&
                                             (row->option == -1 || h.extra.option == row->option);
    if (!match) continue;
    // Counts matches, not hits, and stops at the wanted one; if there are fewer, candidate stays
    // null.
    if (seen++ == n) {
      candidate = &h;
      candidateIndex = static_cast<int>(i);
      break;
    }
  }
  if (!candidate) return false;
  // Limits the search to the visible part, one pixel inside its edges. A control scrolled out of
  // its clip leaves no area and is refused below.
  const double left = std::max(candidate->x0, candidate->extra.clip.x0) + 1;
  const double right = std::min(candidate->x1, candidate->extra.clip.x1) - 1;
  const double top = std::max(candidate->y0, candidate->extra.clip.y0) + 1;
  const double bottom = std::min(candidate->y1, candidate->extra.clip.y1) - 1;
  if (right <= left || bottom <= top) return false;
  // The centre comes first, then points near the edges, then the quarters: 25 in all, with x
  // varying fastest.
  static const double kFractions[5] = {0.5, 0.95, 0.05, 0.75, 0.25};
  for (double fy : kFractions)
    for (double fx : kFractions) {
      const double px = left + fx * (right - left), py = top + fy * (bottom - top);
      // Another control may lie on top, as a block's buttons do, so a point counts only if a
      // lookup there returns this same hit.
      if (HitAt(px, py) == candidateIndex) {
        x = px;
        y = py;
        return true;
      }
    }
  return false;
}

}  // namespace report
}  // namespace cinema
