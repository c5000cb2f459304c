// The tree view gadget: rows asked of the plug-in's functions at each drawing and each
// input, drawn into a user area of the gadget's own, scrolled by the wheel and to a row.
#include <cinema/treeview.h>

#include "gui_state.h"
#include "detail/window_records.h"

#include <algorithm>

namespace cinema {

namespace {

constexpr Int32 kIndent = 14;
constexpr Int32 kBarW = 8;
constexpr size_t kMaxRows = 1u << 20;  // a list that links back on itself stops here
constexpr int kMaxDepth = 64;

// obj is the plug-in's own pointer, held here without owning it. opened is set only together with
// hasKids. top starts at 0 and grows by the height of the row before, so a row list is sorted by
// top.
struct Row {
  void* obj = nullptr;
  int depth = 0;
  bool hasKids = false;
  bool opened = false;
  Int32 top = 0, height = 0;  // in content coordinates
};

} // namespace

// Draws and hit-tests the tree from a flat row list that Walk builds by asking the plug-in's
// functions. Between calls the area keeps just the pointers from SetRoot, the column and the
// scroll offset.
class TreeViewArea : public GeUserArea {
public:
  explicit TreeViewArea(TreeViewCustomGui& gui) : _gui(gui) {}

  // root and functions are both set or both null, which SetRoot sees to. A list from Rows that is
  // not empty therefore proves both usable.
  void* root = nullptr;
  TreeViewFunctions* functions = nullptr;
  void* userdata = nullptr;
  Int32 column = 1;
  // Pixels of content hidden above the view. ClampScroll holds it between 0 and the content height
  // less the view height.
  Int32 scrollY = 0;

  bool Border() const { return _gui.GetSettings().GetBool(TREEVIEW_BORDER); }
  bool Alternate() const { return _gui.GetSettings().GetBool(TREEVIEW_ALTERNATE_BG); }
  Int32 Inset() const { return Border() ? 1 : 0; }
  Int32 ViewH() const { return std::max(0, GetHeight() - 2 * Inset()); }

  // The shown rows, asked afresh: nothing of them outlives the call that needed them.
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    if (!root || !functions) return rows;
    Int32 y = 0;
    Walk(functions->GetFirst(root, userdata), 0, rows, y);
    return rows;
  }

  // Rows are stacked from 0 without gaps, so the bottom of the last one is the height of the whole
  // list.
  Int32 ContentH(const std::vector<Row>& rows) const { return rows.empty() ? 0 : rows.back().top + rows.back().height; }

  // The inner max keeps the upper bound from falling below 0, which std::clamp requires: content
  // of 90 in a view of 100 gives the range 0 to 0.
  void ClampScroll(const std::vector<Row>& rows) { scrollY = std::clamp(scrollY, 0, std::max(0, ContentH(rows) - ViewH())); }

  // The row under a point of the area, or -1.
  int RowAt(const std::vector<Row>& rows, Int32 y) const {
    // With a border and scrollY 40, a point at y 11 becomes content y 50, which hits the row with
    // top 36 and height 18.
    const Int32 cy = y - Inset() + scrollY;
    if (y < Inset() || y >= Inset() + ViewH()) return -1;
    for (size_t i = 0; i < rows.size(); ++i)
      if (cy >= rows[i].top && cy < rows[i].top + rows[i].height) return int(i);
    return -1;
  }

  Bool GetMinSize(Int32& w, Int32& h) override {
    w = 40;
    h = DrawGetFontHeight() + 4 + 2 * Inset();
    return true;
  }

  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override {
    (void)x1; (void)y1; (void)x2; (void)y2; (void)msg;
    const Int32 w = GetWidth(), h = GetHeight();
    if (w <= 0 || h <= 0) return;
    OffScreenOn();
    const Vector base = hostgui::ThemeColour(THEME_EDIT_BACKGROUND, Vector(0.03, 0.03, 0.04));
    const Vector text = hostgui::ThemeColour(THEME_EDIT_TEXT, Vector(0.85, 0.85, 0.85));
    const Vector selection = hostgui::ThemeColour(THEME_SELECTION, Vector(0.2, 0.45, 0.95));
    const Vector selectedText = hostgui::ThemeColour(THEME_SELECTED_TEXT, Vector(1, 1, 1));
    const Vector line = hostgui::ThemeColour(THEME_BACKGROUND, Vector(0.2, 0.2, 0.2)) * 0.5 + text * 0.5;
    // Every other row a little lighter than the list's ground.
    const Vector alternate = base * 0.88 + text * 0.12;
    DrawSetPen(base);
    DrawRectangle(0, 0, w - 1, h - 1);
    std::vector<Row> rows = Rows();
    // Rows may have closed or gone since the last drawing, so the offset is brought back into
    // range before it places a row.
    ClampScroll(rows);
    const Int32 in = Inset(), viewH = ViewH();
    const bool bar = ContentH(rows) > viewH && viewH > 0;
    // Pixel bounds are inclusive. In a width of 200 with border and bar, rows end at 190, the bar
    // takes 191 to 198 and the border 199.
    const Int32 right = w - 1 - in - (bar ? kBarW : 0);
    SetClippingRegion(in, in, right, in + viewH - 1);
    DrawSetFont(FONT_UI);
    const Int32 fh = DrawGetFontHeight();
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      const Int32 top = in + r.top - scrollY;
      // Tops ascend, so rows above the view are skipped, and the first one below it ends the loop
      // without asking the plug-in about the rest.
      if (top + r.height <= in) continue;
      if (top >= in + viewH) break;
      const bool selected = functions->IsSelected(root, userdata, r.obj);
      // i counts from the start of the list, not of the view, so a row keeps its shade while
      // scrolling. Selection wins over the shade.
      if (selected || (Alternate() && i % 2 == 1)) {
        DrawSetPen(selected ? selection : alternate);
        DrawRectangle(in, top, right, top + r.height - 1);
      }
      const Int32 tx = in + 4 + r.depth * kIndent;
      if (r.hasKids) {
        DrawSetPen(selected ? selectedText : text);
        const Int32 cx = tx + 4, cy = top + r.height / 2;
        // Four lines spanning 7, 5, 3 and 1 pixels make a triangle, pointing down for an open row
        // and right for a closed one.
        for (Int32 k = 0; k < 4; ++k) {
          if (r.opened) DrawLine(cx - 3 + k, cy - 2 + k, cx + 3 - k, cy - 2 + k);
          else DrawLine(cx - 2 + k, cy - 3 + k, cx - 2 + k, cy + 3 - k);
        }
      }
      DrawSetTextCol(selected ? selectedText : text, COLOR_TRANS);
      DrawText(functions->GetName(root, userdata, r.obj), tx + (r.hasKids ? 12 : 0), top + (r.height - fh) / 2);
    }
    // The bar and the border lie outside the rows' clipping region, so it must be lifted before
    // they are drawn.
    ClearClippingRegion();
    if (bar) {
      const Int32 bx = w - 1 - in - kBarW + 1, contentH = ContentH(rows);
      DrawSetPen(alternate);
      DrawRectangle(bx, in, w - 1 - in, in + viewH - 1);
      // A view of 100 over content of 400 gives a thumb of 25, and at the largest offset, 300, it
      // starts 75 down and ends at the view's bottom. Long lists still get 8 pixels.
      const Int32 thumbH = std::max(8, viewH * viewH / contentH);
      const Int32 thumbY = in + (viewH - thumbH) * scrollY / std::max(1, contentH - viewH);
      DrawSetPen(line);
      DrawRectangle(bx + 1, thumbY, w - 2 - in, thumbY + thumbH - 1);
    }
    if (Border()) {
      DrawSetPen(line);
      DrawLine(0, 0, w - 1, 0);
      DrawLine(0, h - 1, w - 1, h - 1);
      DrawLine(0, 0, 0, h - 1);
      DrawLine(w - 1, 0, w - 1, h - 1);
    }
  }

  Bool InputEvent(const BaseContainer& msg) override {
    if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE) return false;
    const Int32 channel = msg.GetInt32(INPUT_CHANNEL);
    if (channel == INPUT_MOUSE_WHEEL) {
      std::vector<Row> rows = Rows();
      const Int32 step = rows.empty() ? 16 : rows.front().height;
      // Whole steps of 120 count, each worth three times the first row's height: a value of -240
      // with rows of 18 scrolls down by 108.
      scrollY -= msg.GetInt32(INPUT_VALUE) / 120 * 3 * step;
      ClampScroll(rows);
      Redraw();
      return true;
    }
    if (channel != INPUT_MOUSE_LEFT && channel != INPUT_MOUSE_RIGHT) return false;
    if (!root || !functions) return true;
    Int32 x = msg.GetInt32(INPUT_X), y = msg.GetInt32(INPUT_Y);
    Global2Local(&x, &y);
    std::vector<Row> rows = Rows();
    const int index = RowAt(rows, y);
    if (index < 0) return true;
    // A copy, because the list it came from is emptied next.
    const Row r = rows[size_t(index)];
    rows.clear();  // the plug-in may rebuild its rows from here on
    MouseInfo info;
    info.x = x;
    info.y = y;
    info.doubleClick = msg.GetBool(INPUT_DOUBLECLICK);
    info.event = &msg;
    // The calls below run plug-in code, which may delete this gadget or set another root. The
    // token can be asked without touching the area, so it is tested before a member is read.
    std::weak_ptr<int> alive = UserAreaAccess::State(*this).alive;
    const bool right = channel == INPUT_MOUSE_RIGHT;
    // True means the plug-in has dealt with the click, so neither the selection nor a redraw
    // follows here.
    if (functions->MouseDown(root, userdata, r.obj, column, &info, right)) return true;
    if (alive.expired() || !root || !functions) return true;
    if (right) return true;
    const Int32 tx = Inset() + 4 + r.depth * kIndent;
    // tx must match the one in DrawMsg. At depth 2 with a border it is 33, so x from 33 to 42
    // opens or closes the row, and a click elsewhere on it selects.
    if (r.hasKids && x >= tx && x < tx + 10) {
      functions->Open(root, userdata, r.obj, !r.opened);
    } else {
      functions->Select(root, userdata, r.obj, SELECTION_NEW);
      if (info.doubleClick && !alive.expired() && root && functions)
        functions->DoubleClick(root, userdata, r.obj, column, &info);
    }
    if (!alive.expired()) Redraw();
    return true;
  }

private:
  // Adds a row, then its children when it is open, then its next sibling. y is shared by
  // reference, so the tops run on through the levels.
  void Walk(void* obj, int depth, std::vector<Row>& rows, Int32& y) {
    for (; obj && rows.size() < kMaxRows; obj = functions->GetNext(root, userdata, obj)) {
      Row r;
      r.obj = obj;
      r.depth = depth;
      // Asked for closed rows as well, since the marker depends on whether there are children.
      void* down = functions->GetDown(root, userdata, obj);
      r.hasKids = down != nullptr;
      r.opened = r.hasKids && functions->IsOpened(root, userdata, obj);
      r.top = y;
      r.height = functions->GetLineHeight(root, userdata, obj, column, this);
      // A height of 0 or less would break the ascending tops that drawing and hit-testing rely on.
      if (r.height <= 0) r.height = DrawGetFontHeight() + 4;
      y += r.height;
      rows.push_back(r);
      // The depth limit bounds the recursion when a child leads back to one of its ancestors.
      if (r.opened && depth < kMaxDepth) Walk(down, depth + 1, rows, y);
    }
  }

  TreeViewCustomGui& _gui;
};

struct TreeViewAccess {
  static TreeViewArea& Area(const TreeViewCustomGui& gui) { return *gui._area; }
};

Int32 TreeViewFunctions::GetColumnWidth(void* root, void* userdata, void* obj, Int32 col, GeUserArea* area) {
  (void)root; (void)userdata; (void)obj; (void)col; (void)area;
  return -1;
}

Int32 TreeViewFunctions::GetLineHeight(void* root, void* userdata, void* obj, Int32 col, GeUserArea* area) {
  (void)root; (void)userdata; (void)obj; (void)col;
  // The same height that Walk falls back to; 16 serves a call without an area.
  return area ? area->DrawGetFontHeight() + 4 : 16;
}

TreeViewCustomGui::TreeViewCustomGui(const BaseContainer& settings, CustomGuiData* plugin)
    : iCustomGui(settings, plugin), _area(std::make_unique<TreeViewArea>(*this)) {}

// This body runs before _area is destroyed, so ForgetArea still gets a whole object.
TreeViewCustomGui::~TreeViewCustomGui() { hostgui::ForgetArea(*_area); }

Bool TreeViewCustomGui::CreateLayout() {
  return AddUserArea(1000, BFH_SCALEFIT | BFV_SCALEFIT) && AttachUserArea(*_area, 1000);
}

// Drops the plug-in's pointers, so a later drawing or click cannot reach them.
void TreeViewCustomGui::DestroyWindow() { SetRoot(nullptr, nullptr, nullptr); }

Bool TreeViewCustomGui::SetLayout(Int32 columns, const BaseContainer& layout) {
  // Just the first column's id is used. Without a column the former id stays and the call fails.
  if (columns < 1 || layout.GetCount() < 1) return false;
  _area->column = layout.GetIndexId(0);
  return true;
}

void TreeViewCustomGui::SetRoot(void* root, TreeViewFunctions* functions, void* userdata) {
  // A null root or null functions clears all three pointers, and the new tree starts at its top.
  _area->root = functions ? root : nullptr;
  _area->functions = root ? functions : nullptr;
  _area->userdata = _area->functions ? userdata : nullptr;
  _area->scrollY = 0;
  _area->Redraw();
}

void TreeViewCustomGui::Refresh() { _area->Redraw(); }

Bool TreeViewCustomGui::MakeVisible(void* obj) {
  // A row under a closed parent is not in this list, so it is not found and the scroll position
  // stays.
  std::vector<Row> rows = _area->Rows();
  auto it = std::find_if(rows.begin(), rows.end(), [obj](const Row& r) { return r.obj == obj; });
  if (!obj || it == rows.end()) return false;
  const Int32 viewH = _area->ViewH();
  // Scrolls no further than needed: with a view of 100 at offset 0, a row at 180 of height 18
  // moves the offset to 98.
  if (it->top < _area->scrollY) _area->scrollY = it->top;
  else if (it->top + it->height > _area->scrollY + viewH) _area->scrollY = it->top + it->height - viewH;
  _area->ClampScroll(rows);
  _area->Redraw();
  return true;
}

namespace {

class TreeViewPlugin : public CustomGuiData {
public:
  Int32 GetId() override { return CUSTOMGUI_TREEVIEW; }
  iCustomGui* Alloc(const BaseContainer& settings) override { return new TreeViewCustomGui(settings, this); }
};

} // namespace

namespace hostgui {

CustomGuiData* BuiltInCustomGui(Int32 id) {
  // Made at the first call and not deleted, so the returned pointer stays valid for the life of
  // the process.
  static TreeViewPlugin* tree = new TreeViewPlugin();
  return id == CUSTOMGUI_TREEVIEW ? tree : nullptr;
}

} // namespace hostgui
} // namespace cinema

namespace cinema::hostgui {

// Reports the rows in window coordinates. The last member of rect is true for a row that lies
// wholly inside the view; one cut by an edge gets false.
std::vector<hostdetail::TreeRow> TreeRows(const GeDialog& dialog, Int32 id) {
  std::vector<hostdetail::TreeRow> out;
  auto* gui = dynamic_cast<TreeViewCustomGui*>(SubDialogAt(dialog, id));
  if (!gui) return out;
  TreeViewArea& area = TreeViewAccess::Area(*gui);
  const UserAreaState& s = UserAreaAccess::State(area);
  const std::vector<Row> rows = area.Rows();
  const Int32 in = area.Inset(), viewH = area.ViewH();
  for (const Row& r : rows) {
    hostdetail::TreeRow t;
    t.name = area.functions->GetName(area.root, area.userdata, r.obj).GetUtf8();
    t.selected = area.functions->IsSelected(area.root, area.userdata, r.obj);
    t.depth = r.depth;
    const Int32 top = in + r.top - area.scrollY;
    t.rect = {s.x + in, s.y + top, std::max(0, s.w - 2 * in), r.height, top >= in && top + r.height <= in + viewH};
    out.push_back(t);
  }
  return out;
}

bool TreeHasRoot(const GeDialog& dialog, Int32 id) {
  auto* gui = dynamic_cast<TreeViewCustomGui*>(SubDialogAt(dialog, id));
  return gui && TreeViewAccess::Area(*gui).root;
}

} // namespace cinema::hostgui
