// The editable sheet: the report on one long paper, with its header, sections, blocks,
// the bars that add sections and blocks, the page strips where the laid-out pages
// begin, and the inspector beside the selected block. Main thread only.
#pragma once

#include "report/report_editor_ui.h"
#include "report/report_inspector.h"
#include "report/report_layout.h"
#include "report/report_model.h"
#include "report/report_render_cache.h"
#include "report/report_text_fields.h"

namespace cinema::report {

// What the sheet shows at one paint.
struct SheetDocument {
  const RbReport* report = nullptr;
  const RbSheet* sheet = nullptr;
  const RbRenderCache* cache = nullptr;
  int selectedBlock = 0;
};

class SheetView {
public:
  SheetView(EditorUi& ui, TextFields& fields, Inspector& inspector) : ui_(ui), fields_(fields), inspector_(inspector) {}
  SheetView(SheetView const&) = delete;
  SheetView& operator=(SheetView const&) = delete;

  // Paints the sheet into the rectangle, `scroll` down (first kept inside the content),
  // and its scrollbar; `content` takes the height of what was painted.
  void Paint(SheetDocument const& document, double x, double y, double w, double h, double& scroll, double& content);
  // The top of the selected block, where the inspector stands, as last painted.
  double InspectorTop() const { return inspectorTop_; }

private:
  double S(double n) const { return ui_.S(n); }
  double PaintDocHeader(double x, double y, double w);
  double HeaderBody(double x, double y, double w);
  double PaintSectionBar(double x, double y, double w, bool top);
  double PaintSection(double x, double y, double w, int index);
  double PaintPageStrip(double x, double y, double w, int page, int section);
  double PaintInsertBar(double x, double y, double w, int section, int beforeBlock);
  double PaintBlock(double x, double y, double w, RbSection const& section, RbBlock const& block);
  double PaintBlockContent(double x, double y, double w, RbSection const& section, RbBlock const& block);
  double PaintSheetOps(double x, double y, int block, int section);

  EditorUi& ui_;
  TextFields& fields_;
  Inspector& inspector_;
  SheetDocument doc_;
  double inspectorTop_ = 0.0;
};

// The page in points at which the editor shows pages 560 wide.
inline constexpr double kPointsPerPage = 595.276;

// The picture of a frame as the cache lends it.
RbPictureSource PicturesOf(const RbRenderCache* cache);

}  // namespace cinema::report
