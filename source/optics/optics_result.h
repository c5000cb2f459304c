// What the optics of one projector come to: the picture's size, the throw, the ratio, pixel
// size and illuminance, the lenses' ratio range and the read-out texts. The recompute makes
// it from the settings, the records and the aim, then publishes it into the container for
// the Attribute Manager and the file; the drawing, the handles, the gadgets and the
// hierarchy build read it instead of the container.
#pragma once

#include <cinema/cinema.h>

#include "optics/projector_optics.h"
#include "settings/projector_settings.h"

#include <algorithm>
#include <string>

namespace cinema {

struct OpticsResult {
  DrivingInput drive = DrivingInput::Distance;
  bool holdWidth = false;  // the width the user asked for held through the recompute

  // The matrix: native pixels, output pixels (pixel shift doubles them), height over width.
  Int32 nativeW = 1, nativeH = 1, outW = 1, outH = 1;
  double aspect = 1.0;

  double imageWidth = 0.0;      // cm
  double throwDistance = 0.0;   // cm
  double throwRatio = 0.0;
  double clampedRatio = 0.0;    // the ratio within the lenses before the throw settled it
  double pixelSize = 0.0;       // mm
  double illuminance = 0.0;     // lux
  double wantedWidth = 0.0;     // cm: what the driving input asks for
  double wantedDistance = 0.0;  // cm: the throw that width needs within the lenses
  double ratioMin = 1.0, ratioMax = 1.0;  // the lenses' range for the width
  double lumensBeforeLoss = 0.0;          // all machines of the stack
  double lensOffsetX = 0.0, lensOffsetY = 0.0;  // the model's lens offset, image widths
  double shiftX = 0.0, shiftY = 0.0;            // the lens shift, image widths
  Int32 lensesCovering = -1;                    // lenses of the model covering the ratio; -1 not counted
  StackConfig stack;                            // the stack the lumens were summed over
  // The pixel size and illuminance the calculation block offers for typing: the asked
  // value while it drives, else the one the scene gives.
  double askedPixelSize = 0.0, askedIlluminance = 0.0;

  // The read-outs as the Attribute Manager shows them.
  std::string matrixText, lumensText, ratioRangeText, lensRatioRangeText;
  std::string widthText, distanceText, pixelSizeText, illuminanceText;

  double ImageHeight() const { return std::max(0.0, aspect * imageWidth); }
  double DistanceMin() const { return std::max(0.0, ratioMin * imageWidth); }
  double DistanceMax() const { return std::max(0.0, ratioMax * imageWidth); }
  // The width and ratio every drawing divides by or scales with.
  double FlooredWidth() const { return std::max(imageWidth, kMinImageWidth); }
  double FlooredRatio() const { return std::max(throwRatio, kMinThrowRatio); }
  // The throw the picture's width and ratio make (cm).
  double ThrowCm() const { return FlooredWidth() * FlooredRatio(); }
  // The picture's centre offset: the model's lens offset plus the lens shift (image widths).
  double OffsetX() const { return lensOffsetX + shiftX; }
  double OffsetY() const { return lensOffsetY + shiftY; }
};

// The optics as the container holds them since the last recompute (a file just read, an
// undo, a copy): what the drawing, the handles and the build read between recomputes.
OpticsResult PublishedOptics(const ProjectorSettings& s, const DbRuntimeData* records);
// The same picture (matrix, width, ratio, throw, shift and offsets) for a caller without
// the pass's settings: reads only those values.
OpticsResult PublishedPicture(const BaseContainer& bc, const DbRuntimeData* records);

// The texts of the read-outs. fallback: a catalogue projector without its records.
void FillReadoutTexts(OpticsResult& r, const ProjectorSettings& s, bool fallback);

} // namespace cinema
