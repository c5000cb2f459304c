// The report editor: it shows the report either as the editable sheet (with the
// inspector beside the selected block) or as the laid-out pages, under a top bar; it
// turns clicks, drags, the wheel and keys into changes of the report, and asks its host
// for what only the window can do. It owns no document: the window binds its report,
// scene snapshot, render cache, laid-out pages and sheet. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <cinema/basecontainer.h>

#include "report/report_canvas.h"
#include "report/report_editor_action.h"
#include "report/report_editor_ui.h"
#include "report/report_inspector.h"
#include "report/report_layout.h"
#include "report/report_model.h"
#include "report/report_pages_view.h"
#include "report/report_render_cache.h"
#include "report/report_sheet_view.h"
#include "report/report_text_fields.h"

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

class RbEditor {
public:
  using HitKind = report::HitKind;
  using FieldRef = report::FieldRef;
  using UiLine = report::UiLine;
  using Hit = report::Hit;

  RbEditor() = default;
  RbEditor(RbEditor const&) = delete;
  RbEditor& operator=(RbEditor const&) = delete;

  // ---- set-up ----
  void Bind(RbReport* report, const RbSceneData* scene, const RbRenderCache* cache, RbEditorHost* host);
  // New pages and sheet after a relayout: cached page pictures are dropped.
  void SetLayout(const std::vector<RbPage>* pages, const RbSheet* sheet);

  // ---- painting ----
  void Paint(RbCanvas& canvas, int width, int height, double uiScale);

  // ---- keys, mouse and actions ----
  bool Editing() const { return fields_.Editing(); }
  bool Key(int channel, int qualifiers, std::string const& text) { return fields_.Key(channel, qualifiers, text); }
  void CommitEdit() { fields_.CommitEdit(); }
  bool Blink() { return fields_.Blink(); }
  bool MouseDown(double x, double y, bool doubleClick);
  bool MouseDrag(double x, double y);
  void MouseUp() { drag = report::EditorDrag::None; }
  bool Wheel(double x, double y, double delta);
  bool Hover(double x, double y) { return ui_.Hover(x, y); }
  void Act(Hit const& hit);
  void Popup(Hit const& hit);
  // The centre of a visible part of the n-th hit of a named target (kNames).
  bool ActionCenter(std::string const& name, int n, double& x, double& y) const {
    return ui_.TargetCenter(name, n, x, y);
  }

  // Bytes held by the cached page pictures and their scaled copies.
  std::size_t PageBitmapBytes() const { return pagesView_.Bytes(); }

  // ---- the parts, for the window's tests ----
  report::EditorUi& Ui() { return ui_; }
  report::EditorUi const& Ui() const { return ui_; }
  report::TextFields& Fields() { return fields_; }
  report::TextFields const& Fields() const { return fields_; }
  report::Inspector& InspectorPanel() { return inspector_; }
  report::PagesView const& Pages() const { return pagesView_; }
  double InspectorTop() const { return sheetView_.InspectorTop(); }

  // ---- view state ----
  report::EditorMode mode = report::EditorMode::Sheet;
  int selectedBlock = 0;
  // By view: the sheet, then the pages.
  double scroll[2] = {0.0, 0.0};
  double contentHeight[2] = {0.0, 0.0};
  double areaTop = 0.0;
  double areaHeight = 0.0;
  report::EditorDrag drag = report::EditorDrag::None;

private:
  void Changed(int what);
  RbSection* FindSection(int id, int* index = nullptr);
  RbBlock* FindBlock(int id, RbSection** section = nullptr, int* index = nullptr);
  double S(double n) const { return ui_.S(n); }
  void PaintHeader(double width);
  // Act's share for the sections (move, remove, break, add) and for a block's options.
  void ActOnSection(Hit const& hit);
  void SetBlockOption(Hit const& hit);
  // A view's scrollbar thumb as painted (0 the sheet, 1 the pages): the view's height, the
  // distance it scrolls, the thumb's length, its travel and its top.
  struct ThumbGeometry {
    double visible = 0.0, range = 0.0, length = 0.0, travel = 0.0, top = 0.0;
  };
  ThumbGeometry Thumb(int k) const;

  RbReport* report_ = nullptr;
  const RbSceneData* scene_ = nullptr;
  const RbRenderCache* cache_ = nullptr;
  RbEditorHost* host_ = nullptr;
  const std::vector<RbPage>* pages_ = nullptr;
  const RbSheet* sheet_ = nullptr;
  double dragOffset_ = 0.0;

  // Declared before the parts that draw with them.
  report::EditorUi ui_;
  report::TextFields fields_{ui_};
  report::Inspector inspector_{ui_};
  report::SheetView sheetView_{ui_, fields_, inspector_};
  report::PagesView pagesView_{ui_};
};

}  // namespace cinema
