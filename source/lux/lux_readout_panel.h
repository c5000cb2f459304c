// The readout of a measurement in a view: a cross at the measured point and a heads-up
// panel of text lines beside it (the total, then one line per projector). Drawing only:
// the numbers come from the measurer that owns the panel.
#pragma once

#include "ground/host_ptr.h"
#include "lux/lux_measure_row.h"

#include <cinema/basedraw.h>
#include <cinema/cinema.h>
#include <cinema/clipmap.h>

#include <string>
#include <vector>

namespace cinema::lux {

class ReadoutPanel {
public:
  // Which parts each projector's line shows; a change rebuilds the lines.
  void SetReadout(bool lux, bool distance, bool pitch);
  // The rows changed: the lines are rebuilt before the next panel is drawn.
  void MarkDirty() { _dirty = true; }

  static void DrawCross(BaseDraw* bd, const Vector& point);
  void Draw(BaseDraw* bd, const Vector& point, const BaseObject* anchorObject, const std::vector<LuxMeasureRow>& rows,
            double totalLux);

  const std::vector<std::string>& Lines() const { return _lines; }
  bool Dirty() const { return _dirty; }
  Int32 Width() const { return _width; }
  Int32 Height() const { return _height; }

private:
  bool RebuildLines(const std::vector<LuxMeasureRow>& rows, double totalLux);

  HostPtr<GeClipMap> _textMeasure;
  std::vector<std::string> _lines;
  Int32 _width = 0, _height = 0;
  Int32 _lineHeight = 12, _linePitch = 14;
  bool _dirty = true;
  bool _showLux = true, _showDistance = true, _showPitch = false;
  bool _valid = false;
};

} // namespace cinema::lux
