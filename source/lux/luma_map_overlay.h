// The viewport heat map: the emitting projectors' illuminance painted on the visible
// meshes as coloured cells, with a legend of the colour scale. Steered by the active
// render settings' Luma Map video post; shown in views whose luma-map switch is on.
#pragma once

#include "lux/luma_map.h"
#include "lux/lux_measure.h"
#include "settings/projector_prefs.h"

#include <cinema/basedraw.h>
#include <cinema/cinema.h>

#include <string>
#include <vector>

namespace cinema {

// Where a pixel lies on an overlay that can be dragged into place.
enum class LegendPick : Int32 {
  None = 0,  // outside it
  Body = 1,  // on it: a drag moves it
  Grip = 2,  // on its scale grip: a drag scales it
};

class LumaMapOverlay {
public:
  struct Sample {
    Vector position;  // world, lifted off its surface
    double lux = 0.0;
  };
  // Corners in the order (uLow, vLow), (uHigh, vLow), (uHigh, vHigh), (uLow, vHigh).
  struct Cell {
    Sample corners[4];
    Vector colours[4];
  };
  struct GeoRef {
    BaseObject* object = nullptr;
    Matrix mg;
  };

  // The whole per-draw step in one view.
  void Draw(BaseDocument* doc, BaseDraw* bd);
  void Clear();
  LegendPick PickLegend(BaseDraw* bd, Int32 x, Int32 y) const;
  static OverlayPlaceRange LegendRange(BaseDraw* bd, const OverlayPlacement& placement);

  const std::vector<Cell>& Cells() const { return _cells; }
  double RangeMin() const { return _rangeMin; }
  double RangeMax() const { return _rangeMax; }
  bool Partial() const { return _partial; }
  bool LegendShown() const { return _legendShown; }
  // Rebuilds done so far (a draw with nothing changed does none).
  UInt64 Rebuilds() const { return _rebuilds; }

private:
  UInt64 Signature(BaseDocument* doc, const LumaMapSettings& settings, std::vector<GeoRef>& geoRefs) const;
  void Collect(BaseObject* op, bool parentHidden, std::vector<GeoRef>& geoRefs, UInt64& signature) const;
  void Rebuild(BaseDocument* doc, const LumaMapSettings& settings, const std::vector<GeoRef>& geoRefs);
  void WarnPartialOnce();
  void Colourise(const LumaMapSettings& settings);
  void DrawCells(BaseDraw* bd, const LumaMapSettings& settings) const;
  void DrawLegend(BaseDraw* bd, const LumaMapSettings& settings) const;

  std::vector<Cell> _cells;
  BaseDocument* _doc = nullptr;
  UInt64 _signature = 0;
  double _rangeMin = 0.0, _rangeMax = 0.0;
  bool _partial = false;
  bool _legendShown = false;
  bool _budgetWarned = false;
  UInt64 _rebuilds = 0;
  LuxSceneMeasure _measure;
};

// Lux as the legend writes it: "12.5 klux", "250 lux", "99.9 lux".
std::string LumaMapFormatLux(double lux);

} // namespace cinema
