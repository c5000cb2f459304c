// The Custom Projector's parameters as one typed value: read from its container once per
// pass, with every stored number settled on the way in (a value that is not finite reads
// as its default, a closed set out of range as its first member), and a typed writer for
// the values the optics and the handles publish. Code outside the node reads this value,
// not container ids.
#pragma once

#include <cinema/cinema.h>

#include "settings/projector_params.h"

#include <algorithm>

namespace cinema {

// Ordering: image width and throw ratio never drop below these where they divide or scale.
inline constexpr double kMinImageWidth = 0.001;  // cm
inline constexpr double kMinThrowRatio = 0.001;
inline constexpr double kMinPixelSize = 0.001;   // mm
inline constexpr double kMinIlluminance = 0.1;   // lux

struct ProjectorSettings {
  // Identity. The source mode as stored: 0 database, anything else custom.
  Int32 sourceMode = 1;
  Int32 brandId = 0, modelId = 0, lensId = 0;

  // Optics inputs and the values the last recompute published, each finite.
  DrivingInput drivingInput = DrivingInput::Distance;
  double imageWidth = 500.0;      // cm, as stored (may be 0 or negative)
  double throwDistance = 500.0;   // cm, as stored
  double pixelSize = 0.0;         // mm, as stored
  double illuminance = 0.0;       // lux, as stored
  double throwRatio = 0.8;        // as stored
  double shiftX = 0.0, shiftY = 0.0;          // image widths
  double dbOffsetX = 0.0, dbOffsetY = 0.0;    // image widths: the model's own lens offset
  double banking = 0.0;           // radians
  double measuredDistance = 0.0;  // cm: lens to aim point, 0 when none
  double rememberedWidth = 500.0; // cm
  bool useThrowFormulas = true;
  bool freeTarget = false;
  bool lensFixed = false;
  bool pixelShift = false;
  // Published by the last recompute.
  double imageHeight = 0.0;                     // cm
  double distanceMin = 0.0, distanceMax = 0.0;  // cm: the throws the lenses allow for the width
  Int32 outResX = 0, outResY = 0;               // output pixels

  // Custom projector.
  Int32 resX = 1920, resY = 1080;
  double lumens = 5000.0;
  double trMin = 0.8, trMax = 1.5;

  // Display switches.
  bool active = true;
  bool showBeam = true;
  bool showHandleIcons = true;
  bool imageCircle = true;
  bool overlayDecoration = true;
  bool showThrowRange = true;
  bool showImagePlane = false;
  bool drawUnselected = false;
  bool showBankingRing = true;
  bool stackDrawing = true;
  bool rigHoldsPicture = true;

  bool IsDatabase() const { return sourceMode == 0; }
  bool IsCustom() const { return sourceMode != 0; }
  // The width and ratio every drawing and handle divides by or scales with.
  double FlooredWidth() const { return std::max(imageWidth, kMinImageWidth); }
  double FlooredRatio() const { return std::max(throwRatio, kMinThrowRatio); }
  // The throw the picture's width and ratio make (cm).
  double ThrowCm() const { return FlooredWidth() * FlooredRatio(); }
  double FlooredPixelSize() const { return std::max(pixelSize, kMinPixelSize); }
  double FlooredIlluminance() const { return std::max(illuminance, kMinIlluminance); }
  // The picture's centre offset: the model's lens offset plus the lens shift (image widths).
  double OffsetX() const { return dbOffsetX + shiftX; }
  double OffsetY() const { return dbOffsetY + shiftY; }
  // The target fixes the throw when it is followed and measured.
  bool TargetSetsThrow() const { return !freeTarget && measuredDistance > 0.001; }
};

ProjectorSettings ReadSettings(const BaseContainer& bc);

// Single values for helpers that are handed a container rather than the pass's settings;
// each settles its value as ReadSettings does.
DrivingInput ReadDrivingInput(const BaseContainer& bc);
double ReadFlooredWidth(const BaseContainer& bc);
double ReadFlooredRatio(const BaseContainer& bc);
// Without a container: the floors.
double ReadFlooredWidth(const BaseContainer* bc);
double ReadFlooredRatio(const BaseContainer* bc);

// The frame choice, with the older custom-frame switch of a choice of none folded in.
Int32 ReadFrameChoice(const BaseContainer& bc);
inline bool UsesCustomFrame(const BaseContainer& bc) { return ReadFrameChoice(bc) == FRAME_CHOICE_CUSTOM; }
// The catalogue accessory a frame choice names; 0 for none.
constexpr Int32 FrameAccessoryOf(Int32 choice) {
  return choice > FRAME_CHOICE_ACCESSORY ? choice - FRAME_CHOICE_ACCESSORY : 0;
}

// The parameter the driving input sets.
constexpr Int32 DrivenParameter(DrivingInput input) {
  switch (input) {
    case DrivingInput::Distance: return PROJ_THROW_DISTANCE;
    case DrivingInput::PixelSize: return PROJ_PIXEL_SIZE;
    case DrivingInput::Illuminance: return PROJ_ILLUMINANCE;
    case DrivingInput::Width: break;
  }
  return PROJ_IMAGE_WIDTH;
}
// The throw ratio is set by hand only while the distance drives.
inline bool ThrowRatioEditable(const BaseContainer& bc) { return ReadDrivingInput(bc) == DrivingInput::Distance; }

// Writes the values the optics, the handles and the gauge publish.
class ProjectorSettingsWriter {
public:
  explicit ProjectorSettingsWriter(BaseContainer& bc) : bc_(bc) {}

  void ImageWidth(double cm) { bc_.SetFloat(PROJ_IMAGE_WIDTH, cm); }
  void RememberedWidth(double cm) { bc_.SetFloat(PROJ_REMEMBERED_WIDTH, cm); }
  void ThrowRatio(double ratio) { bc_.SetFloat(PROJ_THROW_RATIO, ratio); }
  void ThrowDistance(double cm) { bc_.SetFloat(PROJ_THROW_DISTANCE, cm); }
  void PixelSize(double mm) { bc_.SetFloat(PROJ_PIXEL_SIZE, mm); }
  void Illuminance(double lux) { bc_.SetFloat(PROJ_ILLUMINANCE, lux); }
  void Shift(double x, double y) {
    bc_.SetFloat(PROJ_SHIFT_X, x);
    bc_.SetFloat(PROJ_SHIFT_Y, y);
  }
  void Banking(double radians) { bc_.SetFloat(PROJ_BANKING, radians); }
  void LensId(Int32 id) { bc_.SetInt32(PROJ_LENS_ID, id); }
  void Driving(DrivingInput input) { bc_.SetInt32(PROJ_DRIVING_INPUT, Int32(input)); }
  // The width the driving input asked for, written together with the width it became.
  void Width(double asked, double width) {
    RememberedWidth(asked);
    ImageWidth(width);
  }

private:
  BaseContainer& bc_;
};

} // namespace cinema
