/*
 * Turns a report into drawing operations, by way of a list of items that each hold their
 * operations and a height. BuildItems makes the items for the header, headings and blocks and cuts
 * those too tall for a page; Paginate then spreads them over pages. RbLayoutReport draws those
 * pages with paper and footer, while RbLayoutSheet puts the same items one below the other and
 * only notes where pages would begin. Operations are relative to their item's top until they are
 * placed, and are scaled by kFactor last, so all measures before that are in layout units.
 */
#include "report/report_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cinema {

using report_layout::Item;
using report_text::IsContinuation;
using report_text::WrapIndented;

// ============================ layout items ============================

namespace {

using namespace report_layout;

// An All VPs view frame taller than this narrows, keeping its shape, so that it
// fits on a page together with a few lines of caption.
constexpr double kMaxFrameHeight = 600.0;
// A frames block: its gap and the space above its caption.
constexpr double kFramesGap = 8.0;
constexpr double kCaptionGap = 4.0;

// The type scale: size, line height, weight and colour of each kind of text.
struct TextStyle {
  double size;
  double line;
  bool bold;
  maxon::Vec3 color;
};
// Every line height in this scale is 1.55 times its text size: 7.5 gives 11.625 and 9 gives 13.95.
// A new size should keep to that.
constexpr TextStyle kHeaderCell{7.5, 11.625, true, kMuted};
constexpr TextStyle kCell{9, 13.95, false, kInk};
constexpr TextStyle kMachineCell{9, 13.95, false, kMuted};
constexpr TextStyle kFlaggedCell{9, 13.95, false, kFlag};
constexpr TextStyle kCaption{9, 13.95, false, kMuted};
constexpr TextStyle kNote{8, 12.4, false, kAccent600};
constexpr TextStyle kLegend{8, 12.4, false, kFlag};
constexpr TextStyle kSummary{11, 17.05, false, kMuted};
constexpr TextStyle kFact{9.5, 14.725, false, kInk};

// Centres a glyph box of 1.15 times the size in the line and goes down 0.905 of the size to the
// baseline. For size 9 in a line of 13.95 that is 1.8 + 8.145 = 9.945 below the top.
double Baseline(double top, double lineHeight, double size) {
  return top + (lineHeight - 1.15 * size) / 2.0 + 0.905 * size;
}

// Here y is the baseline, not the top. The height stays 0, so whatever needs a text's extent has
// to work it out from its size, as Reach does. Empty text adds no operation.
void Text(std::vector<RbOp>& ops, double x, double y, std::string const& text, double size,
          bool bold, maxon::Vec3 color) {
  if (text.empty()) return;
  RbOp op;
  op.kind = TextOp;
  op.x = x;
  op.y = y;
  op.w = RbTextWidth(text, size, bold);
  op.h = 0;
  op.color = color;
  op.text = text;
  op.size = size;
  op.bold = bold;
  ops.push_back(std::move(op));
}

// Takes y as the paragraph's top and returns its height, which callers add up to place what
// follows. An empty line among the wrapped ones draws nothing but keeps its height.
double Para(std::vector<RbOp>& ops, double x, double y, double width, std::string const& text,
            double size, bool bold, maxon::Vec3 color, double lineHeight) {
  std::vector<std::string> lines = WrapIndented(text, size, bold, width, width);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double top = y + static_cast<double>(i) * lineHeight;
    Text(ops, x, Baseline(top, lineHeight, size), lines[i], size, bold, color);
  }
  return static_cast<double>(lines.size()) * lineHeight;
}

double Para(std::vector<RbOp>& ops, double x, double y, double width, std::string const& text,
            TextStyle const& style) {
  return Para(ops, x, y, width, text, style.size, style.bold, style.color, style.line);
}

RbOp Fill(double x, double y, double w, double h, maxon::Vec3 color) {
  RbOp op;
  op.kind = FillOp;
  op.x = x;
  op.y = y;
  op.w = w;
  op.h = h;
  op.color = color;
  return op;
}

RbOp Rule(double y, maxon::Vec3 color) {
  RbOp op;
  op.kind = RuleOp;
  op.x = 0;
  op.y = y;
  op.w = kBodyWidth;
  op.h = 1;
  op.lineWidth = 1;
  op.color = color;
  return op;
}

RbOp Outline(RbRect const& r, bool dashed) {
  RbOp op;
  op.kind = OutlineOp;
  op.x = r.x;
  op.y = r.y;
  op.w = r.w;
  op.h = r.h;
  op.lineWidth = 1;
  op.dashed = dashed;
  op.color = kRule;
  return op;
}

// The clip rectangle moves along, or a moved frame would be cut against its old place.
void MoveOps(std::vector<RbOp>& ops, double dx, double dy) {
  for (RbOp& op : ops) {
    op.x += dx;
    op.y += dy;
    op.clipRect.x += dx;
    op.clipRect.y += dy;
  }
}

// Text sizes and line widths scale too, so text wrapped before still fits its lines. Meant to run
// once on each list, after all moves in layout units.
void ScaleOps(std::vector<RbOp>& ops, double f) {
  for (RbOp& op : ops) {
    op.x *= f;
    op.y *= f;
    op.w *= f;
    op.h *= f;
    op.size *= f;
    op.lineWidth *= f;
    op.clipRect.x *= f;
    op.clipRect.y *= f;
    op.clipRect.w *= f;
    op.clipRect.h *= f;
  }
}

// Frame rectangles of a block in layout units, their rows (All VPs view), and
// the height of the whole frame area.
struct FrameArea {
  std::vector<RbRect> rects;
  // Frame i lies in row rowOf[i], an index into rowTop and rowHeight, which are of equal length.
  std::vector<int> rowOf;
  std::vector<double> rowTop;
  std::vector<double> rowHeight;
  double height = 0.0;
};

// Has to wrap with the size and width with which FrameItems draws the caption, or the space kept
// for it in FrameAreaOf would not match.
double CaptionHeight(RbBlock const& block) {
  if (block.caption.empty()) return 0.0;
  return kCaption.line * static_cast<double>(RbWrap(block.caption, kCaption.size, kCaption.bold, kBodyWidth).size());
}

// All VPs blocks get a plain grid with a row for every so many projectors; other blocks get the
// areas of their chosen layout. All rectangles are relative to the top left of the frame area.
FrameArea FrameAreaOf(RbBlock const& block, RbSceneData const& scene) {
  FrameArea area;
  if (block.type == RbBlockType::AllVps) {
    int columns = std::clamp(block.vpColumns, 1, 3);
    if (scene.projectors.empty()) return area;
    // The columns share what the gaps of 6 leave: in a body of 472, three columns are (472 - 12) /
    // 3 = 153.33 wide.
    double w = (kBodyWidth - 6.0 * (columns - 1)) / columns;
    double top = 0, tallest = 0;
    for (std::size_t i = 0; i < scene.projectors.size(); ++i) {
      RbProjectorInfo const& p = scene.projectors[i];
      int column = static_cast<int>(i % static_cast<std::size_t>(columns));
      // A row's height is known only when the next one starts. Five projectors in two columns
      // close rows at i = 2 and i = 4, and the last row is closed after the loop.
      if (column == 0 && i > 0) {
        area.rowHeight.push_back(tallest);
        top += tallest + 6.0;
        tallest = 0;
      }
      if (column == 0) area.rowTop.push_back(top);
      // A projector without a full resolution gets 1.6, which also avoids dividing by zero.
      double aspect = p.resX > 0 && p.resY > 0 ? double(p.resX) / double(p.resY) : 1.6;
      double fw = w, fh = w / aspect;
      // A frame taller than a page narrows, keeping its shape.
      if (fh > kMaxFrameHeight) {
        fh = kMaxFrameHeight;
        fw = fh * aspect;
      }
      // A narrowed frame still starts at its column's left edge; the columns do not close up.
      area.rects.push_back(RbRect{column * (w + 6.0), top, fw, fh});
      area.rowOf.push_back(static_cast<int>(area.rowTop.size()) - 1);
      tallest = std::max(tallest, fh);
    }
    area.rowHeight.push_back(tallest);
    area.height = top + tallest;
    return area;
  }
  // Six columns with five gaps of 6 make 6 * 73.667 + 30 = 472; the pitch is one column and its
  // gap.
  constexpr double kColumn = 73.66666666666667;
  constexpr double kPitch = 79.66666666666667;
  auto const& areas = RbLayoutOf(block.layout)->areas;
  // The floor of 0.25 keeps a frame from being more than four times as high as it is wide.
  double aspect = std::max(RbBlockAspect(block, scene, nullptr), 0.25);
  // The largest area sets the row height, so that this frame gets exactly the wanted aspect; among
  // equals the first counts. The layout needs at least one area.
  const RbGridArea* largest = &areas.front();
  for (RbGridArea const& a : areas) {
    if ((a.rowEnd - a.rowStart) * (a.colEnd - a.colStart) >
        (largest->rowEnd - largest->rowStart) * (largest->colEnd - largest->colStart))
      largest = &a;
  }
  int r = largest->rowEnd - largest->rowStart;
  int c = largest->colEnd - largest->colStart;
  double width = c * kColumn + (c - 1) * 6.0;
  // An area of six columns and two rows at 16:9 is 472 wide and 265.5 high; less the gap of 6 and
  // halved, a row is 129.75. Rows never fall below 10.
  double row = std::max((width / aspect - (r - 1) * 6.0) / r, 10.0);
  for (RbGridArea const& a : areas) {
    int rs = a.rowEnd - a.rowStart;
    int cs = a.colEnd - a.colStart;
    area.rects.push_back(RbRect{(a.colStart - 1) * kPitch, (a.rowStart - 1) * (row + 6.0),
                                cs * kColumn + (cs - 1) * 6.0, rs * row + (rs - 1) * 6.0});
    area.rowOf.push_back(0);
  }
  // Two rows high whatever the areas span: 2 * 129.75 + 6 = 265.5 in the case above.
  area.height = 2.0 * row + 6.0;
  // Only frames that would not fit on a page with their gap and caption are scaled
  // down, the whole arrangement at once, keeping every frame's shape. A caption of
  // dozens of lines fits no page anyway and takes at most half of it from the frames.
  const double fits = std::max(kBodyHeight - kFramesGap - kCaptionGap - CaptionHeight(block), kBodyHeight / 2);
  if (area.height > fits) {
    double f = fits / area.height;
    // Scaling runs from the top left, so a reduced arrangement keeps to the left edge and leaves
    // its free space on the right.
    for (RbRect& rect : area.rects) rect = RbRect{rect.x * f, rect.y * f, rect.w * f, rect.h * f};
    area.height = fits;
  }
  // Counts as a single row, which makes FrameItems keep the arrangement in one item.
  area.rowTop = {0.0};
  area.rowHeight = {area.height};
  return area;
}

// Changes ASCII letters only. The bytes of other UTF-8 characters lie outside a to z and pass
// through whole.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

const char* const kLegendText =
    "In red: the lens ran out on that axis. The figure IS what the machine is dialled to \u2014 "
    "it is the end of the shift's travel \u2014 and the machine stays parallel to the others, so "
    "its image lands off the one they share.";

struct Row {
  std::vector<RbOp> ops;
  double height = 0.0;
};

// First lays out every row at its own top, then decides by the total height whether the table is
// one item or one per row. A table without a header yields no items.
void TableItems(RbBlock const& block, RbSceneData const& scene, std::vector<Item>& items) {
  RbTable table = RbBuildTable(block.source, scene);
  if (table.header.empty()) return;
  const std::size_t c = table.header.size();
  double sum = 0;
  for (double w : table.widths) sum += w;
  // The widths count only when there is one per column and their sum is above zero; otherwise all
  // columns are equal. Widths of 2, 1 and 1 give shares of 0.5, 0.25 and 0.25.
  bool weighted = table.widths.size() == c && sum > 0.000001;
  std::vector<double> x(c + 1, 0.0);
  for (std::size_t i = 0; i < c; ++i) {
    double share = weighted ? table.widths[i] / sum : 1.0 / static_cast<double>(c);
    x[i + 1] = x[i] + kBodyWidth * share;
  }

  Row header;
  // The tallest cell sets the height. Text starts 3 below the top, the rule lies at h + 6 and is 1
  // thick, so a header of one line is 11.625 + 7 = 18.625 high.
  double h = kHeaderCell.line;
  for (std::size_t i = 0; i < c; ++i)
    h = std::max(h, Para(header.ops, x[i] + 4, 3, x[i + 1] - x[i] - 8, Upper(table.header[i]), kHeaderCell));
  header.ops.push_back(Rule(h + 6, kRule));
  header.height = h + 7;

  std::vector<Row> rows;
  // Set only by cells that are really shown, so flags in hidden machine rows bring no legend.
  bool red = false;
  // Moves the row away, so it has to be the last step for each row.
  auto closeRow = [&](Row& row, double textHeight) {
    row.ops.push_back(Rule(textHeight + 6, kRuleSoft));
    row.height = textHeight + 7;
    rows.push_back(std::move(row));
  };
  if (table.rows.empty()) {
    Row row;
    double th = Para(row.ops, 4, 3, 464, table.emptyText, kCaption);
    closeRow(row, th);
  }
  for (RbTableRow const& tr : table.rows) {
    if (tr.kind == RbRowKind::Machine && !block.expandStacks) continue;
    Row row;
    double th = 0;
    if (tr.kind == RbRowKind::Note) {
      th = Para(row.ops, 16, 3, 452, tr.cells.empty() ? std::string() : tr.cells.front().text, kNote);
    } else {
      bool machine = tr.kind == RbRowKind::Machine;
      // Starts from one line, so a row without cells keeps its height. Cells beyond the header's
      // columns are dropped, and missing ones stay blank.
      th = kCell.line;
      for (std::size_t i = 0; i < tr.cells.size() && i < c; ++i) {
        double indent = machine && i == 0 ? 12 : 0;
        bool flag = tr.cells[i].flagged && block.flagRange;
        red = red || flag;
        // A flag outranks the muted colour of machine rows.
        TextStyle const& style = flag ? kFlaggedCell : machine ? kMachineCell : kCell;
        th = std::max(th, Para(row.ops, x[i] + 4 + indent, 3, x[i + 1] - x[i] - 8 - indent, tr.cells[i].text, style));
      }
    }
    closeRow(row, th);
  }

  double total = header.height;
  for (Row const& row : rows) total += row.height;
  Item first;
  first.gap = 8;
  // The gap counts here because Paginate counts it too, even at the top of a page.
  if (total + 8 <= kBodyHeight) {
    first.ops = std::move(header.ops);
    double y = header.height;
    for (Row& row : rows) {
      for (RbOp& op : row.ops) op.y += y;
      first.ops.insert(first.ops.end(), row.ops.begin(), row.ops.end());
      y += row.height;
    }
    first.height = total;
    items.push_back(std::move(first));
  } else {
    first.ops = std::move(header.ops);
    first.height = header.height;
    // Keeps the header from standing alone at the foot of a page.
    first.keepWithNext = true;
    // An index and not a pointer, because the list still grows. SplitTallItems renumbers it if
    // items before it are cut.
    auto headerIndex = static_cast<std::int32_t>(items.size());
    items.push_back(std::move(first));
    for (Row& row : rows) {
      Item item;
      item.height = row.height;
      item.ops = std::move(row.ops);
      // Makes Paginate repeat the header when this row opens a page.
      item.repeatItem = headerIndex;
      items.push_back(std::move(item));
    }
  }
  if (red) {
    Item legend;
    legend.gap = 4;
    legend.height = Para(legend.ops, 0, 0, kBodyWidth, kLegendText, kLegend);
    items.push_back(std::move(legend));
  }
}

// Draws all frames in the coordinates of the whole block first. If that fits on a page, or there
// is just one row, it becomes one item; otherwise the operations are dealt out to one item per row
// and a last one for the caption.
void FrameItems(RbBlock const& block, RbSceneData const& scene, RbFrameStateFn const& frameState,
                std::vector<Item>& items) {
  FrameArea area = FrameAreaOf(block, scene);
  std::vector<RbOp> ops;
  std::vector<std::size_t> frameEnd;  // ops of frame i end before frameEnd[i]
  for (std::size_t i = 0; i < area.rects.size(); ++i) {
    RbRect const& r = area.rects[i];
    int index = static_cast<int>(i);
    // Without a state function every frame shows its placeholder.
    RbFrameState state = frameState ? frameState(block.id, index) : RbFrameState::NoPicture;
    const RbCameraChoice* camera = scene.FindCamera(RbFrameCamera(block, scene, index));
    std::string caption = camera ? camera->shortLabel : "Missing camera";
    if (block.type == RbBlockType::AllVps && camera && camera->width > 0)
      caption += " \u00b7 " + std::to_string(camera->width) + " \u00d7 " +
                 std::to_string(camera->height);
    if (RbFramePattern(block, scene, index)) caption += " \u00b7 test pattern";
    if (RbFrameSolo(block, scene, index)) caption += " \u00b7 alone";

    std::size_t begin = ops.size();
    if (state == RbFrameState::Ready) {
      RbOp image;
      image.kind = ImageOp;
      image.x = r.x;
      image.y = r.y;
      image.w = r.w;
      image.h = r.h;
      image.imageBlock = block.id;
      image.imageFrame = index;
      ops.push_back(image);
      ops.push_back(Outline(r, false));
    } else {
      std::string placeholder;
      if (state == RbFrameState::Queued) {
        ops.push_back(Fill(r.x, r.y, r.w, r.h, kRuleSoft));
        placeholder = "Rendering\u2026 \u00b7 " + caption;
      } else {
        placeholder = "C4D render \u00b7 " + caption;
      }
      ops.push_back(Outline(r, true));
      auto lines = RbWrap(placeholder, 8, false, std::max(r.w - 14, 8.0));
      // The lines stand at the foot of the frame, 5 above its edge: two lines in a frame 100 high
      // start at 100 - 5 - 24.8 = 70.2. The 8.84 is what Baseline gives for size 8 in a line of
      // 12.4.
      double top = r.y + r.h - 5 - 12.4 * static_cast<double>(lines.size());
      for (std::size_t m = 0; m < lines.size(); ++m)
        Text(ops, r.x + 7, top + 8.84 + 12.4 * static_cast<double>(m), lines[m], 8, false, kMuted);
    }
    // Every op of the frame, its placeholder's too, says which frame it draws.
    for (std::size_t k = begin; k < ops.size(); ++k) {
      // Clipping to the frame keeps a long placeholder text in a small frame from running over its
      // neighbours, and lets Reach treat the frame as one piece.
      ops[k].clip = true;
      ops[k].clipRect = r;
      ops[k].imageBlock = block.id;
      ops[k].imageFrame = index;
    }
    frameEnd.push_back(ops.size());
  }
  std::vector<RbOp> captionOps;
  double captionHeight = 0;
  if (!block.caption.empty())
    captionHeight = Para(captionOps, 0, area.height + kCaptionGap, kBodyWidth, block.caption, kCaption);

  if (area.height + kCaptionGap + captionHeight + kFramesGap <= kBodyHeight || area.rowTop.size() < 2) {
    Item item;
    item.gap = kFramesGap;
    item.ops = std::move(ops);
    item.ops.insert(item.ops.end(), captionOps.begin(), captionOps.end());
    item.height = area.height + kCaptionGap + captionHeight;
    items.push_back(std::move(item));
    return;
  }
  // Many projectors: one item per row of frames so that pages can break
  // between rows; the gaps add up to the same height as one item would take.
  std::size_t begin = 0;
  for (std::size_t row = 0; row < area.rowTop.size(); ++row) {
    Item item;
    // The same 6 that FrameAreaOf puts between rows.
    item.gap = row == 0 ? kFramesGap : 6;
    item.height = area.rowHeight[row];
    for (std::size_t i = 0; i < area.rects.size(); ++i) {
      // Rows only ever follow in frame order, so each row's operations are one unbroken run and
      // begin can simply move on.
      if (static_cast<std::size_t>(area.rowOf[i]) != row) continue;
      item.ops.insert(item.ops.end(), ops.begin() + static_cast<std::ptrdiff_t>(begin),
                      ops.begin() + static_cast<std::ptrdiff_t>(frameEnd[i]));
      begin = frameEnd[i];
    }
    // Back to the item's own top, as Paginate adds the position of each item itself.
    MoveOps(item.ops, 0, -area.rowTop[row]);
    items.push_back(std::move(item));
  }
  // Added even without a caption, at height 0, so that its gap takes the same space as in the
  // single item.
  Item tail;
  tail.gap = kCaptionGap;
  tail.height = captionHeight;
  tail.ops = std::move(captionOps);
  MoveOps(tail.ops, 0, -(area.height + kCaptionGap));
  items.push_back(std::move(tail));
}

Item HeaderItem(RbMeta const& meta) {
  Item item;
  item.ops.push_back(Fill(0, 5.2, 20, 2, kAccent));
  Text(item.ops, 26, Baseline(1.6, 9.2, 8), "VIDEO INSTALLATION REPORT", 8, true, kAccent600);
  std::vector<std::string> lines;
  if (!meta.title.empty()) {
    lines = RbWrap(meta.title, 24, true, kBodyWidth);
    if (lines.size() >= 2) {
      // Balance the lines: the narrowest width that needs no more lines.
      double lo = 0, hi = kBodyWidth;
      // Halves the range 18 times. Throughout, hi is a width that needs no more lines than the
      // full width did, which is why the final wrap uses hi and not the last mid.
      for (int step = 0; step < 18; ++step) {
        double mid = (lo + hi) / 2;
        if (RbWrap(meta.title, 24, true, mid).size() > lines.size()) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      lines = RbWrap(meta.title, 24, true, hi);
    }
  }
  for (std::size_t j = 0; j < lines.size(); ++j)
    Text(item.ops, 0, Baseline(18.4 + 27.6 * j, 27.6, 24), lines[j], 24, true, kInk);
  // A title of two lines ends at 18.4 + 55.2 and with 6 below it the summary starts at 79.6;
  // without a title it starts at 24.4.
  double running = lines.empty() ? 24.4 : 18.4 + 27.6 * static_cast<double>(lines.size()) + 6;
  if (!meta.summary.empty())
    running += Para(item.ops, 0, running, 366.96, meta.summary, kSummary);
  double f = running + 16;
  struct Fact {
    const char* label;
    const std::string* value;
    double x;
  };
  // Four columns of 110.5 with gaps of 10, hence steps of 120.5.
  const Fact facts[4] = {{"VENUE", &meta.place, 0},
                         {"CLIENT", &meta.client, 120.5},
                         {"DATES", &meta.dates, 241},
                         {"VERSION", &meta.version, 361.5}};
  // Labels are drawn even for empty facts; only filled ones add height.
  double tallest = 0;
  for (Fact const& fact : facts) {
    Text(item.ops, fact.x, f + 1.5 + 6.7875, fact.label, 7.5, true, kMuted);
    if (!fact.value->empty())
      tallest = std::max(tallest, Para(item.ops, fact.x, f + 11.625, 110.5, *fact.value, kFact));
  }
  item.height = f + 11.625 + tallest;
  return item;
}

Item HeadingItem(RbSection const& section, std::size_t number) {
  Item item;
  item.gap = 24;
  item.keepWithNext = true;
  item.breakBefore = section.newPage;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(number));
  Text(item.ops, 0, Baseline(0, 19.5, 15), digits, 15, true, kAccent600);
  // The first line starts after the number and is that much narrower; later lines start at the
  // left edge with the full width.
  double n = RbTextWidth(digits, 15, true) + 6;
  auto lines = WrapIndented(section.title, 15, true, kBodyWidth - n, kBodyWidth);
  for (std::size_t j = 0; j < lines.size(); ++j)
    Text(item.ops, j == 0 ? n : 0, Baseline(19.5 * j, 19.5, 15), lines[j], 15, true, kInk);
  // The number needs its line even when the title is empty. One line makes the heading 26.5 high.
  double count = static_cast<double>(std::max<std::size_t>(lines.size(), 1));
  item.ops.push_back(Rule(19.5 * count + 6, kRule));
  item.height = 19.5 * count + 7;
  return item;
}

void TextItems(RbBlock const& block, std::vector<Item>& items) {
  std::vector<std::string> lines;
  if (!block.text.empty()) lines = RbWrap(block.text, 10.5, false, 408.66);
  double lineCount = static_cast<double>(lines.size());
  // Empty text still yields one item of height 0, so the block keeps a place in the sheet. Text
  // too long for a page becomes one item per line, with the gap on the first only, so pages can
  // break between any two lines.
  if (lineCount * 16.275 + 8 <= kBodyHeight) {
    Item item;
    item.gap = 8;
    item.height = lineCount * 16.275;
    for (std::size_t j = 0; j < lines.size(); ++j)
      Text(item.ops, 0, 11.6025 + 16.275 * static_cast<double>(j), lines[j], 10.5, false, kInk);
    items.push_back(std::move(item));
    return;
  }
  for (std::size_t j = 0; j < lines.size(); ++j) {
    Item item;
    item.gap = j == 0 ? 8 : 0;
    item.height = 16.275;
    Text(item.ops, 0, 11.6025, lines[j], 10.5, false, kInk);
    items.push_back(std::move(item));
  }
}

// Vertical reach of an operation within its item, for cutting tall items.
std::pair<double, double> Reach(RbOp const& op) {
  if (op.clip) return {op.clipRect.y, op.clipRect.y + op.clipRect.h};
  // The two factors add up to the box of 1.15 times the size that Baseline centres, measured from
  // the baseline.
  if (op.kind == TextOp) return {op.y - 0.905 * op.size, op.y + 0.245 * op.size};
  return {op.y, op.y + op.h};
}

// An item taller than a page body would run over the footer and off the paper
// (a table row with a very long cell, a header with a very long title). Such
// items are cut between their lines into pieces that each fit a page.
void SplitTallItems(std::vector<Item>& items) {
  // A shortcut: if no item takes more than half a page with its gap, then any item together with
  // its repeated header fits on one, and nothing needs cutting.
  bool any = false;
  for (Item const& item : items) any = any || item.gap + item.height > kBodyHeight / 2;
  if (!any) return;
  std::vector<double> heights;
  // Kept apart because the items are moved out below, while later rows still ask for their
  // header's height.
  for (Item const& item : items) heights.push_back(item.height);
  std::vector<Item> out;
  std::vector<std::int32_t> newIndex(items.size(), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item& item = items[i];
    // Where the item, or its first piece, ends up in the new list; used to renumber the header
    // references at the end.
    newIndex[i] = static_cast<std::int32_t>(out.size());
    double repeated = item.repeatItem >= 0 && static_cast<std::size_t>(item.repeatItem) < i
                          ? heights[static_cast<std::size_t>(item.repeatItem)]
                          : 0.0;
    if (item.gap + item.height + repeated <= kBodyHeight) {
      out.push_back(std::move(item));
      continue;
    }
    std::vector<std::pair<double, double>> reach;
    for (RbOp const& op : item.ops) reach.push_back(Reach(op));
    // A piece that opens a page shares it with the repeated table header.
    double room = kBodyHeight;
    if (item.repeatItem >= 0 && static_cast<std::size_t>(item.repeatItem) < i)
      room = std::max(kBodyHeight - heights[static_cast<std::size_t>(item.repeatItem)],
                      kBodyHeight / 2);
    double start = 0;
    bool first = true;
    while (start < item.height) {
      // Only the first piece carries the gap, so only that one has less room.
      double limit = start + (first ? room - item.gap : room);
      double cut = std::min(limit, item.height);
      if (cut < item.height) {
        // The lowest point at or above the limit that no operation straddles.
        for (bool moved = true; moved && cut > start;) {
          moved = false;
          for (auto const& [top, bottom] : reach) {
            // With the limit at 700, text from 690 to 704 pulls the cut up to 690; one from 680 to
            // 695 then pulls it to 680. The search repeats until nothing moves, since a higher cut
            // may cross an operation already checked. Those that begin at the piece's start are
            // left out, as cutting there would leave the piece empty.
            if (top < cut && bottom > cut && top > start) {
              cut = top;
              moved = true;
            }
          }
        }
        // Start has to grow on each pass or the loop would not end, so a cut that made no headway
        // goes back to the limit.
        if (cut <= start) cut = std::min(limit, item.height);
      }
      Item piece;
      piece.gap = first ? item.gap : 0;
      piece.height = cut - start;
      piece.repeatItem = item.repeatItem;
      piece.sectionId = item.sectionId;
      piece.blockId = item.blockId;
      piece.breakBefore = first && item.breakBefore;
      bool last = cut >= item.height;
      // What held for the whole item belongs to its ends: a page break before it to the first
      // piece, staying with the next item to the last.
      piece.keepWithNext = last && item.keepWithNext;
      for (std::size_t k = 0; k < item.ops.size(); ++k) {
        double top = std::max(reach[k].first, 0.0);
        // Each operation goes to the one piece in which its top lies. Tops above the item count as
        // 0, and the last piece also takes what begins at or below the item's end.
        if ((top >= start && top < cut) || (last && top >= cut)) piece.ops.push_back(item.ops[k]);
      }
      MoveOps(piece.ops, 0, -start);
      out.push_back(std::move(piece));
      start = cut;
      first = false;
    }
  }
  for (Item& item : out) {
    // Until here the references still count in the old list.
    if (item.repeatItem >= 0 && static_cast<std::size_t>(item.repeatItem) < newIndex.size())
      item.repeatItem = newIndex[static_cast<std::size_t>(item.repeatItem)];
  }
  items = std::move(out);
}

}  // namespace

// The order of the items is the reading order, on which Paginate and the header references depend.
std::vector<Item> BuildItems(RbReport const& report, RbSceneData const& scene,
                             RbFrameStateFn const& frameState) {
  std::vector<Item> items;
  if (report.showHeader) items.push_back(HeaderItem(report.meta));
  for (std::size_t s = 0; s < report.sections.size(); ++s) {
    RbSection const& section = report.sections[s];
    std::size_t headingIndex = items.size();
    items.push_back(HeadingItem(section, s + 1));
    items.back().sectionId = section.id;
    for (RbBlock const& block : section.blocks) {
      std::size_t begin = items.size();
      switch (block.type) {
        case RbBlockType::Text: TextItems(block, items); break;
        case RbBlockType::Table: TableItems(block, scene, items); break;
        case RbBlockType::RenderFrames:
        case RbBlockType::AllVps: FrameItems(block, scene, frameState, items); break;
        default: break;
      }
      // Stamps every item the block produced, so the editor can find them and the pieces cut later
      // inherit the ids.
      for (std::size_t i = begin; i < items.size(); ++i) {
        items[i].sectionId = section.id;
        items[i].blockId = block.id;
      }
    }
    // The heading of an empty section would otherwise hold on to the next section's heading.
    if (items.size() == headingIndex + 1) items[headingIndex].keepWithNext = false;
  }
  SplitTallItems(items);
  return items;
}

// ============================ pagination ============================

int RbPageOfFrame(std::vector<RbPage> const& pages, std::int32_t block, std::int32_t frame) {
  // Gives the first page, counted from 1, on which anything of the frame is drawn, a placeholder
  // included; 0 when there is none.
  for (std::size_t i = 0; i < pages.size(); ++i)
    for (RbOp const& op : pages[i].ops)
      if (op.imageBlock == block && op.imageFrame == frame) return static_cast<int>(i) + 1;
  return 0;
}

// Relative to the block's frame area and already scaled by kFactor, but not placed on a page.
std::vector<RbRect> RbFrameRects(RbBlock const& block, RbSceneData const& scene) {
  std::vector<RbRect> rects = FrameAreaOf(block, scene).rects;
  for (RbRect& r : rects) r = RbRect{r.x * kFactor, r.y * kFactor, r.w * kFactor, r.h * kFactor};
  return rects;
}

std::vector<std::vector<RbPlacement>> Paginate(std::vector<Item> const& items,
                                               std::vector<int>& pageOfItem) {
  // An entry stays 0 unless its item opens a new page, and is then that page's number from 1. The
  // item that opens the first page keeps 0.
  pageOfItem.assign(items.size(), 0);
  std::vector<std::vector<RbPlacement>> pages(1);
  double used = 0, y = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item const& item = items[i];
    double need = item.gap + item.height;
    double extra = 0;
    // Looks one item ahead only. A heading of 26.5 with a gap of 24, before an item of 100 with a
    // gap of 8, moves on unless 158.5 are left.
    if (item.keepWithNext && i + 1 < items.size()) extra = items[i + 1].gap + items[i + 1].height;
    // An empty page is never left behind, so an item too tall for any page is still placed, and a
    // break asked for by the very first item has no effect.
    if (!pages.back().empty() && (item.breakBefore || used + need + extra > kBodyHeight)) {
      pages.emplace_back();
      pageOfItem[i] = static_cast<int>(pages.size());
      used = y = 0;
      if (item.repeatItem >= 0 && static_cast<std::size_t>(item.repeatItem) < i) {
        Item const& repeated = items[static_cast<std::size_t>(item.repeatItem)];
        pages.back().push_back(RbPlacement{&repeated, 0});
        // The repeated header takes its height from the page but not its gap.
        used = y = repeated.height;
      }
    }
    double gap = pages.back().empty() ? 0 : item.gap;
    // Points into the caller's list, which has to stay alive and unchanged as long as the
    // placements are used.
    pages.back().push_back(RbPlacement{&item, y + gap});
    y += gap + item.height;
    // Counts the gap even for a page's first item, where y leaves it out, so the page counts as
    // full no later than y reaches its end.
    used += need;
  }
  return pages;
}

namespace {

// The text, or its longest start of whole characters that fits with "…". Only
// the characters up to the width are measured, however long the text.
std::string Shorten(std::string const& text, double maxWidth) {
  // Steps over UTF-8 continuation bytes, so a cut never falls inside a character.
  auto next = [&](std::size_t i) {
    ++i;
    while (i < text.size() && IsContinuation(text[i])) ++i;
    return i;
  };
  const double dots = RbTextWidth("\u2026", 8, false);
  std::size_t fit = 0;  // the longest start that fits with the ellipsis
  double width = 0.0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t j = next(i);
    width += RbTextWidth(text.substr(i, j - i), 8, false);
    // Widths summed by character may differ a little from the width of the whole, so this rough
    // pass allows 1.0 extra and the exact checks below decide.
    if (width > maxWidth + 1.0) break;
    if (width + dots <= maxWidth + 1.0) fit = j;
    i = j;
  }
  if (i >= text.size() && RbTextWidth(text, 8, false) <= maxWidth) return text;
  // The sums above are near the exact widths: settle the cut on the exact ones.
  auto fits = [&](std::size_t n) { return RbTextWidth(text.substr(0, n) + "\u2026", 8, false) <= maxWidth; };
  while (fit > 0 && !fits(fit)) {
    --fit;
    while (fit > 0 && IsContinuation(text[fit])) --fit;
  }
  while (fit < text.size() && fits(next(fit)) && next(fit) < text.size()) fit = next(fit);
  // When not even one character fits, only the ellipsis is left.
  return text.substr(0, fit) + "\u2026";
}

}  // namespace

std::vector<RbPage> RbLayoutReport(RbReport const& report, RbSceneData const& scene,
                                   RbFrameStateFn const& frameState) {
  // Has to outlive the placements, which point into it.
  std::vector<Item> items = BuildItems(report, scene, frameState);
  std::vector<int> pageOfItem;
  auto placements = Paginate(items, pageOfItem);
  const std::size_t n = placements.size();
  std::vector<RbPage> pages(n);
  for (std::size_t p = 0; p < n; ++p) {
    std::vector<RbOp>& ops = pages[p].ops;
    // The paper comes first because later operations are drawn over it.
    ops.push_back(Fill(0, 0, 560, 792, kPaper));
    for (RbPlacement const& placement : placements[p]) {
      std::size_t begin = ops.size();
      // Copied and not moved: a table header can be placed on several pages.
      ops.insert(ops.end(), placement.item->ops.begin(), placement.item->ops.end());
      for (std::size_t k = begin; k < ops.size(); ++k) {
        ops[k].x += kMargin;
        ops[k].clipRect.x += kMargin;
        ops[k].y += kMargin + placement.y;
        ops[k].clipRect.y += kMargin + placement.y;
      }
    }
    std::vector<RbOp> footer;
    // The footer's heights already count from the top of the page, so it is only moved sideways by
    // the margin.
    RbOp rule = Rule(748.6, kRule);
    footer.push_back(rule);
    std::string number = std::to_string(p + 1) + " / " + std::to_string(n);
    double w = RbTextWidth(number, 8, false);
    // Leaves at least 16 between the title and the page number, whose width grows with the count
    // of pages.
    Text(footer, 0, 764.44, Shorten(report.meta.title, kBodyWidth - w - 16), 8, false, kMuted);
    Text(footer, kBodyWidth - w, 764.44, number, 8, false, kMuted);
    MoveOps(footer, kMargin, 0);
    ops.insert(ops.end(), footer.begin(), footer.end());
    ScaleOps(ops, kFactor);
  }
  return pages;
}

// ============================ editor sheet ============================

RbSheet RbLayoutSheet(RbReport const& report, RbSceneData const& scene,
                      RbFrameStateFn const& frameState) {
  std::vector<Item> items = BuildItems(report, scene, frameState);
  std::vector<int> pageOfItem;
  // Run only for the page starts; the placements are dropped, so the sheet shows no repeated
  // headers.
  Paginate(items, pageOfItem);
  RbSheet sheet;
  double c = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item const& item = items[i];
    // Taken before c moves on. Every gap counts here, also where a page would begin.
    double top = kMargin + c + item.gap;
    c += item.gap + item.height;
    RbSheetItem si;
    si.sectionId = item.sectionId;
    si.blockId = item.blockId;
    si.pageStart = pageOfItem[i];
    si.top = top * kFactor;
    si.height = item.height * kFactor;
    si.gap = item.gap * kFactor;
    si.ops = item.ops;
    MoveOps(si.ops, kMargin, top);
    ScaleOps(si.ops, kFactor);
    sheet.items.push_back(std::move(si));
  }
  sheet.height = (c + 2 * kMargin) * kFactor;
  return sheet;
}

// The heading is the section's item without a block. The answer is 0 when it opens no page.
int RbSheet::SectionPageStart(int sectionId) const {
  for (RbSheetItem const& item : items) {
    if (item.sectionId == sectionId && item.blockId == 0) return item.pageStart;
  }
  return 0;
}

// Only the block's first item counts: a table whose first item opens no page gives 0, even if one
// of its later rows does.
int RbSheet::BlockPageStart(int blockId) const {
  for (RbSheetItem const& item : items) {
    if (item.blockId == blockId) return item.pageStart;
  }
  return 0;
}

}  // namespace cinema
