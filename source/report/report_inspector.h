// The inspector: the panel beside the selected block of the sheet with the block's
// options (quality, aspect, layout, cameras, test pattern, table source) and its render
// button. It keeps no state between paints. Main thread only.
#pragma once

#include "report/report_editor_ui.h"
#include "report/report_model.h"
#include "report/report_render_cache.h"

namespace cinema::report {

class Inspector {
public:
  explicit Inspector(EditorUi& ui) : ui_(ui) {}
  Inspector(Inspector const&) = delete;
  Inspector& operator=(Inspector const&) = delete;

  // Where the frames and render states of the blocks come from.
  void Bind(const RbSceneData* scene, const RbRenderCache* cache) {
    scene_ = scene;
    cache_ = cache;
  }
  // The panel with its top-left corner at (x, y).
  void Paint(double x, double y, RbSection const& section, RbBlock const& block);
  // The panel's body, w wide: its height.
  double Body(double x, double y, double w, RbSection const& section, RbBlock const& block);

private:
  double S(double n) const { return ui_.S(n); }
  // The options of each kind of block, and the render button with its state, from y down;
  // y moves to their end.
  void FramesOptions(double x, double& y, double w, RbBlock const& block);
  void TableOptions(double x, double& y, double w, RbBlock const& block);
  void AllVpsOptions(double x, double& y, double w, RbBlock const& block);
  void RenderControls(double x, double& y, double w, RbSection const& section, RbBlock const& block);
  // A check box at (x, y) in a column of them; y moves past it and the gap below.
  void CheckRow(double x, double& y, CheckOptions check);
  EditorUi& ui_;
  const RbSceneData* scene_ = nullptr;
  const RbRenderCache* cache_ = nullptr;
};

}  // namespace cinema::report
