// What the image-circle overlay keeps between draws: the scale of its last draw (pixels per
// image width, which the lens-shift tile's drag divides by), whether the lens-shift tile
// shows as dragged, and its drawing caches (the solid tile and the name band), owned.
// Main thread, as the view's drawing.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

class ImageCircleOverlay {
public:
  ImageCircleOverlay() = default;
  ImageCircleOverlay(const ImageCircleOverlay&) = delete;
  ImageCircleOverlay& operator=(const ImageCircleOverlay&) = delete;
  ~ImageCircleOverlay();

  double Scale() const { return scale_; }
  void SetScale(double scale) { scale_ = scale; }
  bool LensShiftHighlight() const { return lensShiftHighlight_; }
  void SetLensShiftHighlight(bool on) { lensShiftHighlight_ = on; }

  // An 8 x 8 tile of the backdrop colour; null when it could not be made (not retried).
  BaseBitmap* SolidTile();
  // The name band as a bitmap of at least w x h pixels, the text inset from the left; kept
  // until the name or the size changes. BandU and BandV: the part of it the band fills.
  BaseBitmap* NameBand(const String& name, Int32 w, Int32 h, Int32 inset);
  double BandU() const { return cache_.bandU; }
  double BandV() const { return cache_.bandV; }

private:
  struct Cache {
    GeClipMap* solidTile = nullptr;
    bool solidTileFailed = false;
    BaseBitmap* band = nullptr;
    String bandName;
    Int32 bandW = 0, bandH = 0, bandInset = 0;
    double bandU = 1, bandV = 1;
  };
  Cache cache_;
  double scale_ = 1.0;
  bool lensShiftHighlight_ = false;
};

} // namespace cinema
