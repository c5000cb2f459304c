// The image-circle overlay a projector shows in the active view: its schematic (the reach
// outline, with a stacked rig's common reach, and the picture at zero and at the current
// lens shift), its decoration (frame, name band, icon row) and its grip. It keeps what lasts
// between draws: the scale of its last draw (pixels per image width, which the lens-shift
// tile's drag divides by), whether the lens-shift tile shows as dragged, and its drawing
// caches (the solid tile and the name band), owned. Main thread, as the view's drawing.
#pragma once

#include <cinema/cinema.h>

#include "ground/host_ptr.h"
#include "viewport/viewport_overlays.h"

namespace cinema {

struct DbRuntimeData;
struct IcDrawState;
class HandleIconSet;

// What one draw of a projector's overlay reads besides its object and container.
struct IcOverlayInput {
  const IcDrawState* state = nullptr;      // the reach outline; none or empty: the plain circle
  const DbRuntimeData* records = nullptr;  // a loaded record, or null (the stack's frame reads it)
  double aspect = 0.5625;                  // the picture's height over width when the outline has none
  Int32 hotHandle = 0;                     // the handle the user took last
};

class ImageCircleOverlay {
public:
  ImageCircleOverlay() = default;
  ImageCircleOverlay(const ImageCircleOverlay&) = delete;
  ImageCircleOverlay& operator=(const ImageCircleOverlay&) = delete;
  ~ImageCircleOverlay() = default;

  double Scale() const { return scale_; }
  void SetScale(double scale) { scale_ = scale; }
  bool LensShiftHighlight() const { return lensShiftHighlight_; }
  void SetLensShiftHighlight(bool on) { lensShiftHighlight_ = on; }

  // The object pass: backdrop, schematic (or the plain circle), frame and name band, and
  // the grip on the first slot. Leaves the matrix in world space.
  void DrawObjectPass(BaseObject* op, BaseDraw* bd, const BaseContainer& bc, const IcOverlayInput& in);
  // The handles pass (with an outline only): the schematic again over the scene, then the
  // icon row over its tile, the hot handle's icon (highlighted) on a lit square.
  void DrawHandlesPass(BaseObject* op, BaseDraw* bd, bool highlighted, const BaseContainer& bc,
                       const IcOverlayInput& in, const HandleIconSet& icons);
  // The name band over (x1, y1) to (x2, y2), its text inset from the left; nothing for no name.
  void DrawNameBand(BaseDraw* bd, const String& name, double x1, double y1, double x2, double y2, double inset);

  // An 8 x 8 tile of the backdrop colour; null when it could not be made (not retried).
  BaseBitmap* SolidTile();
  // The name band as a bitmap of at least w x h pixels, the text inset from the left; kept
  // until the name or the size changes. BandU and BandV: the part of it the band fills.
  BaseBitmap* NameBand(const String& name, Int32 w, Int32 h, Int32 inset);
  double BandU() const { return cache_.bandU; }
  double BandV() const { return cache_.bandV; }

private:
  // The reach outline in amber; with a stack, the one machine's reach in grey and the rig's
  // common reach in amber.
  static void DrawReach(BaseDraw* bd, const IcScreenTransform& t, const BaseContainer& bc, const IcOverlayInput& in);
  // The picture at zero shift in grey and at the current shift in pink (orange while the
  // tile is dragged or was taken last).
  void DrawPictures(BaseDraw* bd, const IcScreenTransform& t, const BaseContainer& bc, const IcOverlayInput& in) const;

  struct Cache {
    HostPtr<GeClipMap> solidTile;
    bool solidTileFailed = false;
    HostPtr<BaseBitmap> band;
    String bandName;
    Int32 bandW = 0, bandH = 0, bandInset = 0;
    double bandU = 1, bandV = 1;
  };
  Cache cache_;
  double scale_ = 1.0;
  bool lensShiftHighlight_ = false;
};

} // namespace cinema
