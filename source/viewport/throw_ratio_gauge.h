// The throw-ratio gauge a projector shows in the active view: the layout of its last draw,
// which the clicks are measured against, and its drag. Main thread, as the view's drawing
// and its handles.
#pragma once

#include <cinema/cinema.h>

#include "viewport/viewport_overlays.h"

#include <vector>

namespace cinema {

class ThrowRatioGauge {
public:
  const TrGaugeLayout& Layout() const { return layout_; }
  TrGaugeDragState& Drag() { return drag_; }
  const TrGaugeDragState& Drag() const { return drag_; }
  // A gauge that is not drawn cannot be hit either.
  void Hide() { layout_.valid = false; }
  // Lays the gauge out in the view's frame for the lenses and the ratio; while the ratio
  // marker is dragged the scale stays as the drag found it.
  void LayOut(BaseDraw* bd, const std::vector<LensThrowRange>& lenses, double throwRatio, bool editable,
              bool draggingRatio);
  // Paints the layout in screen space (the current lens's bar at full colour); the caller
  // restores its matrix.
  void Draw(BaseDraw* bd, Int32 currentLens) const;
  const TrGaugeSlot* BarAt(double x, double y) const { return TrGaugeBarAt(layout_, x, y); }
  // A drag of the gauge starts at (x, y): its start values and the scale it keeps.
  void BeginDrag(BaseDraw* bd, double x, double y);

private:
  TrGaugeLayout layout_;
  TrGaugeDragState drag_;
};

} // namespace cinema
