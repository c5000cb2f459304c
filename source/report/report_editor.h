// The report editor: painted into a canvas, it records a hit rectangle for
// everything clickable, turns clicks, drags, the wheel and keys into changes of
// the report, and asks its host for what only the window can do. It owns no
// document: the window binds its report, scene snapshot, render cache, laid-out
// pages and sheet. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <cinema/basecontainer.h>
#include <cinema/bitmap.h>

#include "report/report_canvas.h"
#include "report/report_layout.h"
#include "report/report_model.h"
#include "report/report_render_cache.h"

namespace cinema {

// Requests only the owner of the editor can carry out.
enum class RbCommand : int { Demo = 0, Reload = 1, RenderAll = 2, ExportPdf = 3, RenderBlock = 4 };

// The id of an editor popup menu's first entry.
constexpr Int32 kRbPopupFirstItem = 900000;

// What the editor reports to its owner.
class RbEditorHost {
public:
  virtual ~RbEditorHost() = default;
  // what: -1 for a structural or text change, else the id of a block whose
  // rendered pictures are stale.
  virtual void EditorChanged(int what) = 0;
  // block: the block's id for RenderBlock, 0 otherwise.
  virtual void EditorCommand(RbCommand command, int block) = 0;
  // A text edit began; the owner gives the editor's area the keyboard.
  virtual void EditorFocus() = 0;
  // Shows a menu of strings under kRbPopupFirstItem, kRbPopupFirstItem + 1, ...;
  // the picked id, or a value below kRbPopupFirstItem when nothing was picked.
  virtual int EditorPopup(BaseContainer const& menu) = 0;
};

// The interface colours.
struct RbUiPalette {
  maxon::Vec3 window, well, panel, hover, border, text, textSoft, textMuted, textFaint, accent,
      accentText, accentLight, accentMid, accentDeep, accentDark, selection, accentWell, barTop,
      barBottom;

  static RbUiPalette Dark();
  // The dark palette, or one made from the host's colours when its theme is light.
  static RbUiPalette FromTheme();
  static RbUiPalette FromColours(maxon::Vec3 const& background, maxon::Vec3 const& text);
};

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

// One row of the editor's action table.
struct RbActionName {
  const char* name;
  int action;
  int field;
  int option;  // -1: any
};
extern const RbActionName kNames[43];

// Key codes the editor handles.
enum : int {
  kKeyBackspace = 0xF108, kKeyTab = 0xF109, kKeyEnter = 0xF10D, kKeyEscape = 0xF11B,
  kKeyDelete = 0xF17F, kKeyUp = 0xF180, kKeyDown = 0xF181, kKeyLeft = 0xF182,
  kKeyRight = 0xF183, kKeyHome = 0xF186, kKeyEnd = 0xF187
};
enum : int { kQualShift = 1, kQualCtrl = 2 };

class RbEditor {
public:
  enum class HitKind : int { Button = 0, Field = 1, Select = 2, Check = 3, Layout = 4, SheetScroll = 5, PagesScroll = 6 };

  // One editable string of the report: 1..6 the header strings, 7 a section
  // title, 8 a block's text, 9 a block's caption; 0 none.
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

  struct Hit {
    Rect rect;
    Clip clip;
    HitKind kind = HitKind::Button;
    int action = 0;
    int section = 0;
    int block = 0;
    int index = 0;
    int option = 0;
    bool disabled = false;
    FieldRef field;
    bool multiline = false;
    std::string tipTitle;
    std::string tipText;
    // A field's text origin, width and metrics as painted, so that a click
    // places the caret with the field's own face and size.
    double textX = 0.0, textY = 0.0, textWidth = 0.0;
    RbFace face = RbFace::Ui;
    double fontSize = 0.0;
    double linePitch = 0.0;

    bool Contains(double px, double py) const;
  };

  RbEditor() = default;
  RbEditor(RbEditor const&) = delete;
  RbEditor& operator=(RbEditor const&) = delete;
  ~RbEditor();

  // ---- set-up ----
  void Bind(RbReport* report, const RbSceneData* scene, const RbRenderCache* cache, RbEditorHost* host);
  // New pages and sheet after a relayout: cached page pictures are dropped.
  void SetLayout(const std::vector<RbPage>* pages, const RbSheet* sheet);
  void FreePageBitmaps();
  void Changed(int what);

  // ---- painting ----
  void Paint(RbCanvas& canvas, int width, int height, double uiScale);
  RbBlock* FindBlock(int id, RbSection** section = nullptr, int* index = nullptr);

  // ---- text editing ----
  std::string* Resolve(FieldRef const& ref);
  void BeginEdit(Hit const& hit);
  void CommitEdit();
  void CancelEdit();
  bool Blink();
  void DeleteSelection();
  void Insert(std::string const& text);
  std::size_t CaretFromPoint(double x, double y);
  bool Key(int channel, int qualifiers, std::string const& text);

  // ---- mouse and actions ----
  int HitAt(double x, double y) const;  // index of the last hit containing the point, or -1
  bool MouseDown(double x, double y, bool doubleClick);
  bool MouseDrag(double x, double y);
  void MouseUp() { drag = 0; }
  bool Wheel(double x, double y, double delta);
  bool Hover(double x, double y);
  void Act(Hit const& hit);
  void Popup(Hit const& hit);
  bool ActionCenter(std::string const& name, int n, double& x, double& y) const;

  // Bytes held by the cached page pictures and their scaled copies.
  std::size_t PageBitmapBytes() const;

  // ---- widgets (used by the painters; public for their tests) ----
  Hit& AddHit(HitKind kind, double x, double y, double w, double h);
  void Tip(const char* title, const char* text = nullptr);
  void HoverRegion(double x, double y, double w, double h);
  void PaperStyle(double size, RbFace face, maxon::Vec3 const& colour);
  std::vector<UiLine> Wrap(std::string const& text, double width, RbFace face, double size);
  double Para(double x, double y, double width, std::string const& text, double size, maxon::Vec3 const& colour);
  double SectCap(double x, double y, double width, std::string const& text);
  double CapLine(double x, double y, std::string const& text, maxon::Vec3 const& colour);
  double ButtonWidth(std::string const& label, double size);
  // faded: drawn faint on the paper until the pointer comes near; onPaper: drawn
  // on the paper, in its own colours when not faded.
  void Button(double x, double y, double w, double h, std::string const& label, double size, bool active,
              bool disabled, int action, int section, int block, bool flat, bool faded, bool onPaper = false);
  // The text as it fits the width: whole, else its words that fit and an ellipsis.
  std::string FitText(std::string const& text, double width, RbFace face, double size);
  void Select(double x, double y, double w, std::string const& label, int action, const RbBlock* block, int index);
  double Check(double x, double y, std::string const& label, bool checked, int action, RbBlock const& block, int index);
  // width: the button's width, 48 s when not given; the icon shrinks to fit.
  void LayoutButton(double x, double y, RbLayoutDef const& layout, bool selected, RbBlock const& block,
                    double width = 0.0);
  void PaintScrollbar(double x, double y, double height, double content, double scroll, HitKind kind);
  void PaintTip();

  // ---- text fields ----
  void Input(double x, double y, double w, FieldRef ref, const char* placeholder, bool bold);
  double LabeledInput(double x, double y, double w, const char* label, FieldRef ref);
  double Textarea(double x, double y, double w, FieldRef ref, const char* placeholder);
  double CaretX(std::string const& text, std::vector<UiLine> const& lines, std::size_t caret, int& line);

  // ---- inspector and document painters ----
  double InspectorBody(double x, double y, double w, RbSection const& section, RbBlock const& block);
  void PaintHeader(double width);
  void PaintSheet(double x, double y, double w, double h);
  void PaintPages(double x, double y, double w, double h);
  double PaintDocHeader(double x, double y, double w);
  double HeaderBody(double x, double y, double w);
  double PaintSectionBar(double x, double y, double w, bool top);
  double PaintSection(double x, double y, double w, int index);
  double PaintPageStrip(double x, double y, double w, int page, int section);
  double PaintInsertBar(double x, double y, double w, int section, int beforeBlock);
  double PaintBlock(double x, double y, double w, RbSection const& section, RbBlock const& block);
  double PaintBlockContent(double x, double y, double w, RbSection const& section, RbBlock const& block);
  double PaintSheetOps(double x, double y, int block, int section);
  void PaintInspector(double x, double y, RbSection const& section, RbBlock const& block);

  // ---- state ----
  struct PaperStyleState {
    bool active = false;
    double size = 0.0;
    RbFace face = RbFace::Ui;
    double lineFactor = 1.55;
    maxon::Vec3 colour{0, 0, 0};
  };

  PaperStyleState paper;
  RbReport* report = nullptr;
  const RbSceneData* scene = nullptr;
  const RbRenderCache* cache = nullptr;
  RbEditorHost* host = nullptr;
  const std::vector<RbPage>* pages = nullptr;
  const RbSheet* sheet = nullptr;
  RbUiPalette palette = RbUiPalette::Dark();
  int mode = 0;  // 0 the editable sheet, 1 the laid-out pages
  int selectedBlock = 0;
  double inspectorTop = 0.0;
  RbCanvas* canvas = nullptr;
  double uiScale = 1.0;
  double viewWidth = 0.0, viewHeight = 0.0;
  bool measuring = false;
  std::vector<Hit> hits;
  Clip hitClip;
  double scroll[2] = {0.0, 0.0};
  double contentHeight[2] = {0.0, 0.0};
  double areaTop = 0.0;
  double areaHeight = 0.0;
  FieldRef editing;
  std::string editText;
  std::size_t caret = 0;
  std::size_t anchor = 0;
  bool editMultiline = false;
  double editTextX = 0.0, editTextY = 0.0;
  double editWidth = 0.0;
  double editScrollX = 0.0, editScrollY = 0.0;
  bool caretOn = true;
  int hoverIndex = -1;
  int hoverKey[4] = {0, 0, 0, -1};
  int hoverOption = 0;
  double mouseX = -1.0, mouseY = -1.0;
  int drag = 0;  // 1 text selection, 2 edit-view thumb, 3 pages-view thumb
  double dragOffset = 0.0;
  std::vector<BaseBitmap*> pageBitmaps;
  RbCanvas* pageCanvas = nullptr;
  bool pagesDirty = false;
  // Cached page pictures are dropped, farthest from the view first, once they
  // hold more than this; the pages in view are always kept.
  std::size_t pageCacheLimit = std::size_t(192) << 20;

private:
  void ClearEdit();
  RbSection* FindSection(int id, int* index = nullptr);
  double S(double n) const { return n * uiScale; }
  // The face and size that measure the edited field's text.
  RbFace EditFace() const;
  double EditSize() const;
  double EditLinePitch() const;
  void MoveLine(int direction, bool shift);
  void ScrollbarGeometry(int k, double& V, double& C, double& R, double& T, double& L, double& top) const;
  void TrimPageCache(double x, double y, double w, double h, int first, int last);
  RbPictureSource PictureSource() const;

  // The style of the edited field as last painted, so that caret placement
  // measures with the field's own metrics.
  RbFace editFace = RbFace::Ui;
  double editSize = 13.0;
  double editPitch = 18.85;
};

}  // namespace cinema
