// The projector's heads-up drawing in screen space: the image-circle overlay (lens-shift
// reach, image rectangles, slot grid, name band) and the throw-ratio gauge; the handle icons
// are in viewport_icons.h.
// Geometry and hit tests here are shared by the drawing and the handle code, so that what
// is clicked is exactly what was drawn. Main thread unless said otherwise.
#pragma once

#include <cinema/cinema.h>

#include "ground/host_ptr.h"
#include "settings/projector_params.h"
#include "settings/projector_types.h"
#include "settings/projector_prefs.h"
#include "viewport/viewport_icons.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace cinema {

struct IcDrawState;
struct LensThrowRange;

// ---- image-circle overlay ----

// Values v in image widths become pixels as round(v * scale), half away from zero.
inline double RoundPixels(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The grid of overlay slots in a view.
struct IcGrid {
  bool valid = false;
  bool frameKnown = false;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  double x = 0, y = 0;  // top left of the first tile
  double tileWidth = 0, tileHeight = 0;
  bool growsLeft = false;
  bool growsUp = true;
  Int32 slotCount = 1;
  Int32 columns = 1;
  double size = 76;  // pixels per image width in every slot
  double pitchX = 0, pitchY = 0;
  double halfTile = 0;
  double bandHeight = 0;

  // The centre of slot index's tile.
  void SlotCentre(Int32 index, double& cx, double& cy) const;
};

// One projector's slot: the centre of its tile, pixels per image width, its index.
struct IcSlotPlacement {
  double centreX = 0, centreY = 0;
  double size = 76;
  Int32 slotCount = 1;
  Int32 slotIndex = 0;
};

// A projector's reach schematic on screen; a vertex (px, py) lands at
// (originX + round(px * scale), originY + round(-py * scale)).
struct IcScreenTransform {
  double scale = 1;
  double originX = 0, originY = 0;
  double centreX = 0, centreY = 0;
  double meanRadius = 1;
  Int32 slotCount = 1;
  bool valid = false;

  Vector Map(double px, double py) const {
    return Vector(originX + RoundPixels(px * scale), originY + RoundPixels(-py * scale), 0);
  }
};

// The decoration around a slot, in pixels.
struct IcDecoLayout {
  double iconSize = 0, iconGap = 0;
  double firstIconX = 0, iconRowY = 0;
  double bandLeft = 0, bandTop = 0, bandWidth = 0, bandBottom = 0;
  double frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
};

// The handle of each icon in the overlay's icon row, in row order.
constexpr Int32 kIcBarHandles[5] = {HandleId(ProjectorHandle::Body), HandleId(ProjectorHandle::Rig),
                                     HandleId(ProjectorHandle::AimPoint), HandleId(ProjectorHandle::ScreenWidth),
                                     HandleId(ProjectorHandle::Banking)};

// The projectors that show an overlay (the switch on, and selected or drawn unselected),
// from first on, depth first: the order of the slots.
void CollectIcOverlaySlots(BaseObject* first, std::vector<BaseObject*>& list);
// The grid of slotCount slots at the placement in bd's frame; invalid without a view.
IcGrid ComputeIcGrid(BaseDraw* bd, Int32 slotCount, const OverlayPlacement& placement);
// op's slot among its document's overlays in bd.
IcSlotPlacement ComputeIcSlotPlacement(BaseObject* op, BaseDraw* bd);
// The reach outline of state mapped into its slot (a custom projector's whole reach fits the
// tile); invalid without an outline or with a point that is no number.
IcScreenTransform ComputeIcScreenTransform(const IcDrawState* state, const IcSlotPlacement& slot,
                                           bool customSource);
// The same for op in bd.
IcScreenTransform ComputeIcScreenTransform(const IcDrawState* state, BaseObject* op, BaseDraw* bd);
// The grip at the bottom right of op's schematic (of the plain circle without an outline).
bool IcGripCorner(const IcDrawState* state, BaseObject* op, BaseDraw* bd, double& gx, double& gy);
// The decoration around the schematic centred at (a, b) with mean radius c.
IcDecoLayout ComputeIcDecoLayout(double a, double b, double c, bool icons);

// What lies under (x, y) of the grid whose first slot's grip is at (gx, gy) when gripShown:
// 2 on the grip (scales the overlay), 1 on any tile (moves it), else 0.
Int32 IcOverlayPlaceAt(const IcGrid& grid, bool gripShown, double gx, double gy, double x, double y);
// The grid for a single slot, for the overlay drag.
OverlayPlaceRange ProjectorIcOverlayPlaceRange(BaseDraw* bd, const OverlayPlacement& placement);

// A texture's (0, 0) to (u, v) over the screen rectangle, opaque, with draw state -1
// (restored to 0 when restore).
void BlitBand(BaseDraw* bd, const BaseBitmap* bmp, double x1, double y1, double x2, double y2, double u, double v,
              bool restore);
// The three diagonal strokes of a resize grip whose corner is (gx, gy).
void DrawIcGrip(BaseDraw* bd, double gx, double gy);

// ---- throw-ratio gauge ----

// Holds the surface the gauge measures its labels with; ends its drawing when destroyed.
struct HudTextMetrics {
  HudTextMetrics() = default;
  HudTextMetrics(const HudTextMetrics&) = delete;
  HudTextMetrics& operator=(const HudTextMetrics&) = delete;
  ~HudTextMetrics();
  HostPtr<GeClipMap> clipMap;
};

struct TrGaugeSlot {
  Int32 lensId = 0;
  double minRatio = 0, maxRatio = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct TrGaugeLayout {
  bool valid = false;
  bool horizontal = false;
  bool editable = true;
  double boxX0 = 0, boxY0 = 0, boxX1 = 0, boxY1 = 0;
  // The scale runs from trackX0 (trMin) to trackX1 on a horizontal gauge, from trackY1
  // (trMin, bottom) to trackY0 on a vertical one.
  double trackX0 = 0, trackY0 = 0, trackX1 = 0, trackY1 = 0;
  double gripX0 = 0, gripY0 = 0, gripX1 = 0, gripY1 = 0;
  double trMin = 0, trMax = 0;
  double rowThickness = 4;
  double rowGap = 2;
  double labelHeight = 13;
  double markerPos = 0;
  double labelLine = 0;
  double trLabelX = 0, trLabelY = 0;
  std::vector<TrGaugeSlot> slots;  // row order; a lens without ends has no slot
  std::vector<double> ticks;
  std::vector<std::string> tickLabels;
  std::vector<double> tickLabelWidths;

  double ScaleStart() const { return horizontal ? trackX0 : trackY1; }
  double ScaleEnd() const { return horizontal ? trackX1 : trackY0; }
  // Position of a throw ratio along the scale's axis (not held to the track).
  double MapTr(double tr) const;
  // The throw ratio at a position, held within [trMin, trMax].
  double TrForMain(double pos) const;
};

// A drag on the gauge: what its start saw.
struct TrGaugeDragState {
  bool active = false;
  double startMouseX = 0, startMouseY = 0;
  double startOffsetX = 0, startOffsetY = 0;  // box top left minus the frame's top left
  double startLength = 0;                     // preference 1022
  double startThickness = 0;                  // preference 1021
  double startMarker = 0;
  double lockedTrMin = 0, lockedTrMax = 0;
  double frameWidth = 1, frameHeight = 1;
  bool moved = false;
  bool preferencesChanged = false;
};

// Lays out the gauge for the lenses in the view frame; locked trMin/trMax (both 0 when
// not locked) keep the scale still under a dragging pointer.
void ComputeTrGaugeLayout(const std::vector<LensThrowRange>& lenses, double throwRatio, bool editable, Int32 left,
                          Int32 top, Int32 right, Int32 bottom, double lockedTrMin, double lockedTrMax,
                          TrGaugeLayout& out);
// The bar under (x, y) of a layout, or null.
const TrGaugeSlot* TrGaugeBarAt(const TrGaugeLayout& layout, double x, double y);

} // namespace cinema
