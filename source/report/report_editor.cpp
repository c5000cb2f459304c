// The editor object, its palette and action table, the small widgets, the text
// fields and the inspector.
#include "report/report_editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <cinema/userarea.h>

namespace cinema {

namespace {

maxon::Vec3 Rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
maxon::Vec3 Mix(maxon::Vec3 const& a, maxon::Vec3 const& b, double t) { return a * (1.0 - t) + b * t; }

std::string Upper(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 128) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Half away from zero.
double Round(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

const RbActionName kNames[43] = {
    {"demo", 1, 0, -1},          {"reload", 2, 0, -1},          {"render_all", 3, 0, -1},
    {"export", 4, 0, -1},        {"sec_up", 5, 0, -1},          {"sec_down", 6, 0, -1},
    {"sec_remove", 7, 0, -1},    {"blk_remove", 8, 0, -1},      {"add_text", 9, 0, -1},
    {"add_render", 10, 0, -1},   {"add_table", 11, 0, -1},      {"add_allvps", 12, 0, -1},
    {"render_block", 13, 0, -1}, {"layout", 14, 0, -1},         {"pattern", 15, 0, -1},
    {"allpattern", 16, 0, -1},   {"quality", 17, 0, -1},        {"ratio", 18, 0, -1},
    {"camera", 19, 0, -1},       {"vpcols", 20, 0, -1},         {"source", 21, 0, -1},
    {"solo", 22, 0, -1},         {"allsolo", 23, 0, -1},        {"expandstacks", 33, 0, -1},
    {"flagrange", 34, 0, -1},    {"mode_edit", 24, 0, -1},      {"mode_pages", 25, 0, -1},
    {"add_section_top", 32, 0, 1}, {"add_section_end", 32, 0, 0}, {"add_page_top", 32, 0, 3},
    {"add_page_end", 32, 0, 2},  {"sec_break", 26, 0, -1},      {"blk_select", 27, 0, -1},
    {"blk_up", 28, 0, -1},       {"blk_down", 29, 0, -1},       {"header_add", 30, 0, -1},
    {"header_remove", 31, 0, -1}, {"field_title", 0, 1, -1},    {"field_place", 0, 2, -1},
    {"field_summary", 0, 6, -1}, {"field_section_title", 0, 7, -1}, {"field_block_text", 0, 8, -1},
    {"field_block_caption", 0, 9, -1},
};

// ======================= palette =======================

RbUiPalette RbUiPalette::Dark() {
  RbUiPalette p;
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

RbUiPalette RbUiPalette::FromColours(maxon::Vec3 const& bg, maxon::Vec3 const& text) {
  RbUiPalette p = Dark();
  if (bg.x + bg.y + bg.z < 1.5) return p;
  const RbUiPalette dark = p;
  p.window = bg;
  p.well = bg * 0.91;
  p.panel = Mix(bg, text, 0.05);
  p.hover = Mix(bg, text, 0.11);
  p.border = Mix(bg, text, 0.13);
  p.text = Mix(bg, text, 0.96);
  p.textSoft = Mix(bg, text, 0.88);
  p.textMuted = Mix(bg, text, 0.75);
  p.textFaint = Mix(bg, text, 0.42);
  p.accentText = dark.accentDark;
  p.accentLight = dark.accentDeep;
  p.selection = Mix(bg, p.accent, 0.2);
  p.accentWell = Mix(bg, p.accent, 0.1);
  p.barTop = bg * 0.94 + maxon::Vec3(0.06, 0.06, 0.06);
  p.barBottom = bg * 0.94;
  return p;
}

RbUiPalette RbUiPalette::FromTheme() {
  Int32 r = 0, g = 0, b = 0;
  if (!GetColorRGB(THEME_BACKGROUND, r, g, b)) return Dark();
  const maxon::Vec3 bg = Rgb(r, g, b);
  if (!GetColorRGB(THEME_TEXT, r, g, b)) return Dark();
  return FromColours(bg, Rgb(r, g, b));
}

// ======================= set-up =======================

bool RbEditor::Hit::Contains(double px, double py) const {
  return px >= std::max(rect.x, clip.x0) && px < std::min(rect.x + rect.w, clip.x1) &&
         py >= std::max(rect.y, clip.y0) && py < std::min(rect.y + rect.h, clip.y1);
}

RbEditor::~RbEditor() {
  // The window's canvas may be gone already: only what the editor owns is touched.
  for (BaseBitmap*& b : pageBitmaps) BaseBitmap::Free(b);
  delete pageCanvas;
}

void RbEditor::Bind(RbReport* r, const RbSceneData* s, const RbRenderCache* c, RbEditorHost* h) {
  report = r;
  scene = s;
  cache = c;
  host = h;
  ClearEdit();
}

void RbEditor::SetLayout(const std::vector<RbPage>* p, const RbSheet* s) {
  pages = p;
  sheet = s;
  FreePageBitmaps();
}

void RbEditor::FreePageBitmaps() {
  // The canvases forget their scaled copies at the next paint (pagesDirty).
  for (BaseBitmap*& b : pageBitmaps) BaseBitmap::Free(b);
  pageBitmaps.clear();
  pagesDirty = true;
}

std::size_t RbEditor::PageBitmapBytes() const {
  std::size_t bytes = 0;
  // Three bytes a pixel for the picture, and its copy scaled to half each way
  // on the window's canvas at four bytes a pixel.
  for (BaseBitmap* b : pageBitmaps)
    if (b) bytes += std::size_t(b->GetBw()) * std::size_t(b->GetBh()) * 4;
  return bytes;
}

void RbEditor::Changed(int what) {
  if (host) host->EditorChanged(what);
}

void RbEditor::ClearEdit() {
  editing = FieldRef{};
  editText.clear();
  caret = anchor = 0;
  editMultiline = false;
  editTextX = editTextY = editWidth = 0.0;
  editScrollX = editScrollY = 0.0;
}

// ======================= widgets =======================

RbEditor::Hit& RbEditor::AddHit(HitKind kind, double x, double y, double w, double h) {
  Hit hit;
  hit.kind = kind;
  hit.rect = {x, y, w, h};
  hit.clip = hitClip;
  hits.push_back(std::move(hit));
  return hits.back();
}

void RbEditor::Tip(const char* title, const char* text) {
  if (measuring || !title || hits.empty()) return;
  hits.back().tipTitle = title;
  if (text) hits.back().tipText = text;
}

void RbEditor::HoverRegion(double x, double y, double w, double h) {
  if (measuring) return;
  AddHit(HitKind::Button, x, y, w, h);
}

void RbEditor::PaperStyle(double size, RbFace face, maxon::Vec3 const& colour) {
  paper.active = true;
  paper.size = size;
  paper.face = face;
  paper.lineFactor = 1.55;
  paper.colour = colour;
}

std::vector<RbEditor::UiLine> RbEditor::Wrap(std::string const& text, double width, RbFace face, double size) {
  std::vector<UiLine> lines;
  // Widths from running sums: every character is measured once, whatever the
  // length of its paragraph or word.
  const std::vector<double> run = canvas ? canvas->RunningWidths(text, face, size) : std::vector<double>();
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
        const std::size_t reach = static_cast<std::size_t>(
            std::upper_bound(run.begin() + static_cast<std::ptrdiff_t>(s), run.begin() + static_cast<std::ptrdiff_t>(pe),
                             run[s] + width) -
            run.begin()) - 1;
        for (std::size_t e = std::min(reach, pe - 1); e > s; --e)
          if (text[e] == ' ') {
            stop = e;
            break;
          }
      }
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
      if (s < pe && text[s] == ' ') ++s;
    }
    if (pe >= text.size()) break;
    ps = pe + 1;
  }
  if (lines.empty()) lines.push_back({0, 0});
  return lines;
}

double RbEditor::Para(double x, double y, double width, std::string const& text, double size,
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

double RbEditor::SectCap(double x, double y, double width, std::string const& text) {
  const double h = S(26.5);
  if (measuring || !canvas) return h;
  canvas->Fill(x, y, width, h, palette.well);
  canvas->Text(x + S(14), RbCanvas::Baseline(y, h, RbFace::UiBold, S(10)), Upper(text), RbFace::UiBold, S(10),
               palette.textMuted);
  return h;
}

double RbEditor::CapLine(double x, double y, std::string const& text, maxon::Vec3 const& colour) {
  const double h = S(14.5);
  if (measuring || !canvas) return h;
  canvas->Text(x, RbCanvas::Baseline(y, h, RbFace::UiBold, S(10)), Upper(text), RbFace::UiBold, S(10), colour);
  return h;
}

double RbEditor::ButtonWidth(std::string const& label, double size) {
  return (canvas ? canvas->TextWidth(label, RbFace::Ui, size * uiScale) : 0.0) + S(22);
}

void RbEditor::Button(double x, double y, double w, double h, std::string const& label, double size, bool active,
                      bool disabled, int action, int section, int block, bool flat, bool faded, bool onPaper) {
  if (measuring || !canvas) return;
  Hit& hit = AddHit(HitKind::Button, x, y, w, h);
  hit.action = action;
  hit.section = section;
  hit.block = block;
  hit.disabled = disabled;
  const bool hovered = !disabled && hit.Contains(mouseX, mouseY);
  bool face = true;
  maxon::Vec3 faceColour;
  if (hovered)
    faceColour = active ? palette.selection : palette.hover;
  else if (active)
    faceColour = palette.accentWell;
  else
    face = false;
  maxon::Vec3 outline = disabled ? palette.border : (active ? palette.accent : palette.border);
  maxon::Vec3 labelColour = disabled ? palette.textFaint : (active ? palette.accentText : palette.textSoft);
  if (faded && !hovered) {
    const maxon::Vec3 p{0.953, 0.953, 0.953};
    outline = outline * 0.25 + p * 0.75;
    labelColour = labelColour * 0.25 + p * 0.75;
  } else if (onPaper && !hovered && !face) {
    // Shown in full on the paper: the theme's colours may be as light as it.
    outline = disabled ? kPaperRule : kPaperButtonLine;
    labelColour = disabled ? kPaperButtonLine : kPaperButtonText;
  }
  if (face) canvas->Fill(x, y, w, h, faceColour);
  if (!flat) canvas->Outline(x, y, w, h, outline, 1.0);
  const double px = size * uiScale;
  const double lw = canvas->TextWidth(label, RbFace::Ui, px);
  canvas->Text(x + (w - lw) / 2, RbCanvas::Baseline(y, h, RbFace::Ui, px), label, RbFace::Ui, px, labelColour);
}

std::string RbEditor::FitText(std::string const& text, double width, RbFace face, double size) {
  if (!canvas) return text;
  const std::vector<double> run = canvas->RunningWidths(text, face, size);
  if (run.back() <= width) return text;
  static const std::string kEllipsis = "\u2026";
  const double room = width - canvas->TextWidth(kEllipsis, face, size);
  // The longest run of whole words that fits with the ellipsis; a first word
  // too long for the room is cut between characters.
  std::size_t cut = 0, word = 0;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if (i < text.size() && IsContinuation(static_cast<unsigned char>(text[i]))) continue;
    if (run[i] > room) break;
    cut = i;
    if (i < text.size() && text[i] == ' ') word = i;
  }
  std::size_t end = word > 0 ? word : cut;
  // No word-joining mark is left hanging before the ellipsis.
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == ':')) --end;
  if (end >= 2 && text.compare(end - 2, 2, "\u00b7") == 0) {
    end -= 2;
    while (end > 0 && text[end - 1] == ' ') --end;
  }
  return text.substr(0, end) + kEllipsis;
}

void RbEditor::Select(double x, double y, double w, std::string const& label, int action, const RbBlock* block,
                      int index) {
  if (measuring || !canvas) return;
  const double h = S(24);
  Hit& hit = AddHit(HitKind::Select, x, y, w, h);
  hit.action = action;
  hit.block = block ? block->id : 0;
  hit.index = index;
  canvas->Fill(x, y, w, h, palette.well);
  canvas->Outline(x, y, w, h, palette.border, 1.0);
  canvas->PushClip(x + S(8), y, w - S(28), h);
  canvas->Text(x + S(8), RbCanvas::Baseline(y, h, RbFace::Ui, S(13)), FitText(label, w - S(28), RbFace::Ui, S(13)),
               RbFace::Ui, S(13), palette.text);
  canvas->PopClip();
  const double lw = std::max(Round(S(1.2)), 1.0);
  const double cx = x + w - S(11), cy = y + S(12);
  canvas->Line(cx - S(4), cy - S(2), cx, cy + S(2), palette.text, lw);
  canvas->Line(cx, cy + S(2), cx + S(4), cy - S(2), palette.text, lw);
}

double RbEditor::Check(double x, double y, std::string const& label, bool checked, int action, RbBlock const& block,
                       int index) {
  const double h = S(13 * 1.45);
  if (measuring || !canvas) return h;
  const double labelWidth = canvas->TextWidth(label, RbFace::Ui, S(13));
  Hit& hit = AddHit(HitKind::Check, x, y, labelWidth + S(19), h);
  hit.action = action;
  hit.block = block.id;
  hit.index = index;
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

void RbEditor::LayoutButton(double x, double y, RbLayoutDef const& layout, bool selected, RbBlock const& block,
                            double width) {
  if (measuring || !canvas) return;
  const double w = width > 0 ? width : S(48), h = S(32);
  Hit& hit = AddHit(HitKind::Layout, x, y, w, h);
  hit.action = 14;
  hit.block = block.id;
  hit.option = layout.id;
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
  for (RbIconCell const& c : layout.icon)
    canvas->Outline(ox + c.x * s - s / 2, oy + c.y * s - s / 2, c.w * s + s, c.h * s + s, palette.textSoft, 1.0);
}

void RbEditor::PaintScrollbar(double x, double y, double height, double content, double scrollPos, HitKind kind) {
  if (content <= height + 0.5 || measuring || !canvas) return;
  Hit& hit = AddHit(kind, x - S(12), y, S(12), height);
  hit.clip = Clip{};
  const double t = std::max(height * height / content, S(26));
  const double top = y + S(2) + scrollPos / std::max(content - height, 1.0) * std::max(height - t, 1.0);
  canvas->Fill(x - S(9), top, S(6), t - S(4), palette.textFaint);
}

void RbEditor::PaintTip() {
  if (!canvas || hoverIndex < 0 || hoverIndex >= static_cast<int>(hits.size())) return;
  Hit const& hit = hits[hoverIndex];
  if (hit.tipTitle.empty()) return;
  const double p = S(8), font = S(10), L = Round(S(14));
  const bool body = !hit.tipText.empty();
  double W;
  std::vector<UiLine> lines;
  if (body) {
    W = S(180);
    lines = Wrap(hit.tipText, W - 2 * p, RbFace::Ui, font);
  } else {
    W = canvas->TextWidth(hit.tipTitle, RbFace::Ui, font) + 2 * p;
  }
  const double H = lines.size() * L + L + S(12) + (body ? S(2) : 0.0);
  double y = hit.rect.y + hit.rect.h + S(6);
  if (y + H > viewHeight) y = hit.rect.y - H - S(6);
  double x = hit.rect.x + hit.rect.w / 2 - W / 2;
  x = std::min(x, viewWidth - W - S(4));
  x = std::max(x, S(4));
  canvas->PushClip(0, 0, viewWidth, viewHeight);
  canvas->Fill(x, y, W, H, palette.panel);
  canvas->Outline(x, y, W, H, palette.border, 1.0);
  canvas->Fill(x, y, W, S(2), palette.accent);
  if (body) {
    canvas->Text(x + p, RbCanvas::Baseline(y + S(6), L, RbFace::UiBold, font), Upper(hit.tipTitle), RbFace::UiBold,
                 font, palette.textSoft);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const double ly = y + S(6) + L + S(2) + i * L;
      canvas->Text(x + p, RbCanvas::Baseline(ly, L, RbFace::Ui, font),
                   hit.tipText.substr(lines[i].begin, lines[i].end - lines[i].begin), RbFace::Ui, font, palette.text);
    }
  } else {
    canvas->Text(x + p, RbCanvas::Baseline(y + S(6), L, RbFace::Ui, font), hit.tipTitle, RbFace::Ui, font,
                 palette.text);
  }
  canvas->PopClip();
}

// ======================= text fields =======================

std::string* RbEditor::Resolve(FieldRef const& ref) {
  if (!report) return nullptr;
  RbMeta& m = report->meta;
  switch (ref.field) {
    case 1: return &m.title;
    case 2: return &m.place;
    case 3: return &m.client;
    case 4: return &m.dates;
    case 5: return &m.version;
    case 6: return &m.summary;
    case 7:
      for (RbSection& s : report->sections)
        if (s.id == ref.section) return &s.title;
      return nullptr;
    case 8:
    case 9:
      for (RbSection& s : report->sections)
        for (RbBlock& b : s.blocks)
          if (b.id == ref.block) return ref.field == 8 ? &b.text : &b.caption;
      return nullptr;
    default: return nullptr;
  }
}

RbFace RbEditor::EditFace() const { return editFace; }
double RbEditor::EditSize() const { return editSize; }
double RbEditor::EditLinePitch() const { return editPitch; }

void RbEditor::Input(double x, double y, double w, FieldRef ref, const char* placeholder, bool bold) {
  const PaperStyleState style = paper;
  paper = PaperStyleState{};
  if (measuring || !canvas) return;
  const bool onPaper = style.active;
  const RbFace face = onPaper ? style.face : (bold ? RbFace::UiSemibold : RbFace::Ui);
  const double size = onPaper ? style.size * uiScale : S(13);
  const double h = onPaper ? S(2) + Round(style.lineFactor * size) : S(24);
  const double m = onPaper ? S(3) : S(8);
  const maxon::Vec3 textColour = onPaper ? style.colour : palette.text;
  const double tx = x + m, iw = w - 2 * m;
  Hit& hit = AddHit(HitKind::Field, x, y, w, h);
  hit.field = ref;
  hit.textX = tx;
  hit.textY = y;
  hit.textWidth = iw;
  hit.face = face;
  hit.fontSize = size;
  hit.linePitch = h;
  std::string* value = Resolve(ref);
  const bool edited = editing.field != 0 && editing == ref;
  if (onPaper) {
    if (edited) {
      canvas->Fill(x, y, w, h, {1, 1, 1});
      canvas->Outline(x, y, w, h, palette.accent, 1.0);
    } else if (mouseX >= x && mouseX < x + w && mouseY >= y && mouseY < y + h) {
      canvas->Outline(x, y, w, h, kPaperRule, 1.0);
    }
  } else {
    canvas->Fill(x, y, w, h, palette.well);
    canvas->Outline(x, y, w, h, edited ? palette.accent : palette.border, 1.0);
  }
  const double baseline = RbCanvas::Baseline(y, h, face, size);
  canvas->PushClip(tx, y + S(1), iw, h - S(2));
  if (value && (edited || !value->empty())) {
    if (edited) {
      editMultiline = false;
      editTextX = tx;
      editTextY = y;
      editWidth = iw;
      editFace = face;
      editSize = size;
      editPitch = h;
      const std::size_t len = value->size();
      auto widthTo = [&](std::size_t n) { return canvas->TextWidth(value->substr(0, std::min(n, len)), face, size); };
      const double cw = widthTo(caret);
      if (cw - editScrollX > iw - S(2)) editScrollX = cw - iw + S(2);
      if (cw < editScrollX) editScrollX = cw;
      const std::size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
      double a = 0.0, b = 0.0;
      if (lo < hi) {
        a = tx - editScrollX + widthTo(lo);
        b = tx - editScrollX + widthTo(hi);
        canvas->Fill(a, y + S(4), b - a, h - S(8), onPaper ? kPaperSelection : palette.selection);
      }
      canvas->Text(tx - editScrollX, baseline, *value, face, size, textColour);
      if (onPaper && lo < hi) {
        // Selected text on the paper in ink, so that it reads on the band.
        canvas->PushClip(a, y, b - a, h);
        canvas->Text(tx - editScrollX, baseline, *value, face, size, kPaperInk);
        canvas->PopClip();
      }
      if (caretOn) canvas->Fill(tx - editScrollX + cw, y + S(2), std::max(uiScale, 1.0), h - S(4), textColour);
    } else {
      canvas->Text(tx, baseline, *value, face, size, textColour);
    }
  } else if (placeholder) {
    canvas->Text(tx, baseline, placeholder, face, size, onPaper ? kPaperRule : palette.textFaint);
  }
  canvas->PopClip();
}

double RbEditor::LabeledInput(double x, double y, double w, const char* label, FieldRef ref) {
  CapLine(x, y, label ? label : "", palette.textMuted);
  paper = PaperStyleState{};
  Input(x, y + S(17.5), w, ref, nullptr, false);
  return S(41.5);
}

double RbEditor::CaretX(std::string const& text, std::vector<UiLine> const& lines, std::size_t pos, int& line) {
  line = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].begin <= pos) line = static_cast<int>(i);
  if (lines.empty() || !canvas) return 0.0;
  UiLine const& l = lines[line];
  const std::size_t stop = std::min(std::min(l.end, pos), text.size());
  if (stop <= l.begin) return 0.0;
  return canvas->TextWidth(text.substr(l.begin, stop - l.begin), EditFace(), EditSize());
}

double RbEditor::Textarea(double x, double y, double w, FieldRef ref, const char* placeholder) {
  const PaperStyleState style = paper;
  paper = PaperStyleState{};
  const bool onPaper = style.active;
  const RbFace face = onPaper ? style.face : RbFace::Ui;
  const double size = onPaper ? style.size * uiScale : S(13);
  const double m = onPaper ? S(3) : S(8);
  const double ww = w - 2 * m;
  const double L = onPaper ? Round(style.lineFactor * size) : Round(1.45 * size);
  const maxon::Vec3 textColour = onPaper ? style.colour : palette.text;
  std::string* found = Resolve(ref);
  static const std::string kEmpty;
  std::string const& value = found ? *found : kEmpty;
  auto lines = Wrap(value, ww, face, size);
  const double H = onPaper ? S(2) + std::max(lines.size() * L, L) : S(64);
  if (measuring || !canvas) return H;
  const std::size_t hitIndex = hits.size();
  Hit& hit = AddHit(HitKind::Field, x, y, w, H);
  hit.field = ref;
  hit.multiline = true;
  hit.textX = x + m;
  hit.textWidth = ww;
  hit.face = face;
  hit.fontSize = size;
  hit.linePitch = L;
  const bool edited = editing.field != 0 && editing == ref;
  if (onPaper) {
    if (edited) {
      canvas->Fill(x, y, w, H, {1, 1, 1});
      canvas->Outline(x, y, w, H, palette.accent, 1.0);
    } else if (mouseX >= x && mouseX < x + w && mouseY >= y && mouseY < y + H) {
      canvas->Outline(x, y, w, H, kPaperRule, 1.0);
    }
  } else {
    canvas->Fill(x, y, w, H, palette.well);
    canvas->Outline(x, y, w, H, edited ? palette.accent : palette.border, 1.0);
  }
  int caretLine = 0;
  double caretX = 0.0;
  if (edited) {
    editFace = face;
    editSize = size;
    editPitch = L;
    caretX = CaretX(value, lines, caret, caretLine);
    const double caretTop = caretLine * L, room = H - S(8);
    if (caretTop - editScrollY > room - L) editScrollY = caretTop - room + L;
    if (caretTop < editScrollY) editScrollY = caretTop;
  }
  const double scrollY = edited ? editScrollY : 0.0;
  canvas->PushClip(x + S(1), y + S(1), w - S(2), H - S(2));
  const double tx = x + m;
  const double oy = y + (onPaper ? S(1) : S(4)) - scrollY;
  hits[hitIndex].textY = oy;
  if (!value.empty() || edited) {
    const std::size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const double ly = oy + i * L;
      if (ly > y + H || ly + L < y) continue;
      UiLine const& l = lines[i];
      Rect band;
      if (edited && lo < hi && l.begin < hi && l.end >= lo) {
        const double x0 = lo > l.begin ? canvas->TextWidth(value.substr(l.begin, lo - l.begin), face, size) : 0.0;
        const std::size_t stop = std::min(l.end, hi);
        double x1 = canvas->TextWidth(value.substr(l.begin, stop - l.begin), face, size);
        if (hi > l.end) x1 += S(4);
        canvas->Fill(tx + x0, ly, x1 - x0, L, onPaper ? kPaperSelection : palette.selection);
        band = {tx + x0, ly, x1 - x0, L};
      }
      const std::string text = value.substr(l.begin, l.end - l.begin);
      canvas->Text(tx, RbCanvas::Baseline(ly, L, face, size), text, face, size, textColour);
      if (onPaper && band.w > 0) {
        // Selected text on the paper in ink, so that it reads on the band.
        canvas->PushClip(band.x, band.y, band.w, band.h);
        canvas->Text(tx, RbCanvas::Baseline(ly, L, face, size), text, face, size, kPaperInk);
        canvas->PopClip();
      }
    }
    if (edited) {
      editMultiline = true;
      editTextX = tx;
      editTextY = oy;
      editWidth = ww;
      // On the paper the caret takes the text's ink: the theme's text colour
      // may be as light as the paper.
      if (caretOn)
        canvas->Fill(tx + caretX, oy + caretLine * L + S(1), std::max(uiScale, 1.0), L - S(2),
                     onPaper ? textColour : palette.text);
    }
  } else if (placeholder) {
    canvas->Text(tx, RbCanvas::Baseline(oy, L, face, size), placeholder, face, size,
                 onPaper ? kPaperRule : palette.textFaint);
  }
  canvas->PopClip();
  return H;
}

// ======================= inspector =======================

double RbEditor::InspectorBody(double x, double y0, double w, RbSection const& section, RbBlock const& block) {
  double y = y0;
  y += CapLine(x, y, Upper(RbBlockTypeLabel(block.type)), palette.textSoft) + S(4);
  const bool pending = cache && cache->PendingOf(block.id) > 0;
  const std::string renderTime = cache ? cache->RenderedAt(block.id) : std::string();
  const int frames = scene ? RbBlockFrameCount(block, *scene) : 0;
  const std::string quality = RbQualityLabel(block.quality);
  static const RbSceneData kNoScene;
  RbSceneData const& sc = scene ? *scene : kNoScene;

  auto renderPart = [&] {
    y += S(6);
    const std::string label = pending ? "Rendering\u2026" : (!renderTime.empty() ? "Re-render" : "Create render");
    Button(x, y, ButtonWidth(label, 13), S(24), label, 13, true, pending || frames == 0, 13, section.id, block.id,
           false, false);
    y += S(24) + S(4);
    std::string status;
    if (pending)
      status = "Rendering " + std::to_string(frames) + " frame" + (frames >= 2 ? "s" : "") + " in Cinema 4D (" +
               quality + " preset)\u2026";
    else if (!renderTime.empty())
      status = quality + " render \u00b7 " + renderTime;
    else
      status = "Not rendered yet \u2014 frames show as placeholders.";
    y += Para(x, y, w, status, 10, palette.textMuted);
  };

  switch (block.type) {
    case RbBlockType::Text: y += Para(x, y, w, "Typed on the page.", 10, palette.textMuted); break;
    case RbBlockType::RenderFrames: {
      Select(x, y, w, quality, 17, &block, 0);
      y += S(30);
      Select(x, y, w, RbRatioLabel(block.ratio), 18, &block, 0);
      y += S(24);
      std::string note;
      RbBlockAspect(block, sc, &note);
      if (!note.empty()) {
        y += S(6);
        y += Para(x, y, w, note, 10, palette.textMuted);
      }
      y += S(6);
      y += CapLine(x, y, "Layout", palette.textMuted) + S(4);
      // One row of buttons as wide as the body: 48 wide with 6 between where
      // there is room, narrower (and their icons smaller) where there is not.
      const double count = static_cast<double>(RbLayouts().size());
      const double gap = std::min(S(6), std::max(w - count * S(48), S(4) * (count - 1)) / (count - 1));
      const double bw = std::min(S(48), (w - gap * (count - 1)) / count);
      double bx = x;
      for (RbLayoutDef const& layout : RbLayouts()) {
        LayoutButton(bx, y, layout, layout.id == static_cast<int>(block.layout), block, bw);
        bx += bw + gap;
      }
      y += S(32);
      for (int j = 0; j < frames; ++j) {
        y += S(6);
        const std::string key = RbFrameCamera(block, sc, j);
        if (!measuring && canvas)
          canvas->Text(x, RbCanvas::Baseline(y, S(24), RbFace::UiBold, S(10)), "FRAME " + std::to_string(j + 1),
                       RbFace::UiBold, S(10), palette.textMuted);
        const RbCameraChoice* choice = sc.FindCamera(key);
        // The menu's label when it fits the select, else the camera's short one.
        std::string label = choice ? choice->menu : std::string("Camera: missing");
        if (choice && !choice->shortLabel.empty() && canvas &&
            canvas->TextWidth(label, RbFace::Ui, S(13)) > w - S(50) - S(28))
          label = choice->shortLabel;
        Select(x + S(50), y, w - S(50), label, 19, &block, j);
        y += S(24);
        if (key.rfind("proj:", 0) == 0) {
          y += S(4);
          Check(x + S(50), y, "Show test pattern", RbFramePattern(block, sc, j), 15, block, j);
          y += S(18.85);
          y += S(4);
          Check(x + S(50), y, "Only this projector", RbFrameSolo(block, sc, j), 22, block, j);
          y += S(18.85);
        }
      }
      renderPart();
      break;
    }
    case RbBlockType::Table: {
      Select(x, y, w, RbTableSourceLabel(block.source), 21, &block, 0);
      y += S(30);
      const RbTable table = RbBuildTable(block.source, sc);
      bool cells = false, machines = false;
      for (RbTableRow const& row : table.rows) {
        cells = cells || row.kind == RbRowKind::Cells;
        machines = machines || row.kind == RbRowKind::Machine;
      }
      if (cells && machines) {
        Check(x, y, "Expand stacks", block.expandStacks, 33, block, 0);
        y += S(18.85) + S(6);
      }
      Check(x, y, "Flag shifts out of lens range", block.flagRange, 34, block, 0);
      y += S(18.85) + S(6);
      y += Para(x, y, w, "Filled from the scene and the database.", 10, palette.textMuted);
      break;
    }
    case RbBlockType::AllVps: {
      Select(x, y, w, quality, 17, &block, 0);
      y += S(30);
      Select(x, y, w, std::to_string(block.vpColumns) + " per row", 20, &block, 0);
      y += S(30);
      Check(x, y, "Test pattern on all", block.allPattern, 16, block, 0);
      y += S(18.85) + S(6);
      Check(x, y, "Only the viewed projector", block.allSolo, 23, block, 0);
      y += S(18.85) + S(6);
      const std::string note = "One frame per image \u2014 a rig counts once (" +
                               std::to_string(sc.projectors.size()) + ").";
      y += Para(x, y, w, note, 10, palette.textMuted);
      renderPart();
      break;
    }
  }
  return y - y0;
}

}  // namespace cinema
