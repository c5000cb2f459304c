// The scene hook's part in the heat map: it owns the document's one, made on first use,
// draws it in the active view and tells where a pixel lies on its legend. Main thread.
#pragma once

#include <cinema/cinema.h>

#include "settings/projector_prefs.h"

#include <memory>

namespace cinema {

class LumaMapOverlay;
enum class LegendPick : Int32;

class LumaMapLayer {
public:
  LumaMapLayer();
  ~LumaMapLayer();
  LumaMapLayer(const LumaMapLayer&) = delete;
  LumaMapLayer& operator=(const LumaMapLayer&) = delete;

  // The heat map, made on first use (null when it cannot be made).
  LumaMapOverlay* Overlay();
  LegendPick PickLegend(BaseDraw* bd, Int32 x, Int32 y);
  static OverlayPlaceRange LegendRange(BaseDraw* bd, const OverlayPlacement& placement);
  void Draw(BaseDocument* doc, BaseDraw* bd);

private:
  std::unique_ptr<LumaMapOverlay> _overlay;
};

} // namespace cinema
