// The user area that fills the report window: it paints the editor through its canvas at
// the interface scale of the host's font, and hands the host's mouse, wheel and keys to
// the editor. It holds no report data: the window binds the editor. Main thread only.
#pragma once

#include <cinema/userarea.h>

#include "report/report_canvas.h"
#include "report/report_editor.h"

namespace cinema {

// The interface scale for a body-font "0" zeroWidth pixels wide: a 7-pixel digit is 1.0.
double RbUiScaleFor(int zeroWidth);
// The editor's wheel steps for a wheel message: its fine amount, or else its integer
// value in 120ths of a step; at most three steps either way.
double RbWheelSteps(double amount, int value);

class ReportArea : public GeUserArea {
public:
  ReportArea() = default;
  ~ReportArea() override = default;

  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;
  Bool InputEvent(const BaseContainer& msg) override;

  // True when the editor's hover state changed and the area must be drawn again.
  bool PollHover();

  // A drag whose release the host never reports ends after this long on the host's clock.
  static constexpr double kDragLimitMs = 300000.0;

  // Destroyed in reverse order: the editor before the canvas it paints into.
  RbCanvas canvas;
  RbEditor editor;
  double uiScale = 1.0;

private:
  bool Mouse(const BaseContainer& msg);
  void DragLoop();
  // The pointer of a polled mouse state in area coordinates; false without one.
  bool PolledPointer(Int32& x, Int32& y, bool& down) const;
};

}  // namespace cinema
