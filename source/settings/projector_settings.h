// The Custom Projector's parameters as one typed value: read from its container once per
// pass, with every stored number settled on the way in (a value that is not finite reads
// as its default, a closed set out of range as its first member), and a typed writer for
// the values the optics and the handles publish. Code outside the node reads this value,
// not container ids.
#pragma once

#include <cinema/cinema.h>

#include "settings/projector_types.h"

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

  // The build's: the clearance of the beam's gates (cm, as stored), the slide's intensity in
  // the editor, and whether the projector's light is held by the scene hook's mapping.
  double shadowClearance = 0.0;
  double slideIntensity = 1.0;
  bool holdsLight = false;

  bool IsDatabase() const { return sourceMode == 0; }
  bool IsCustom() const { return sourceMode != 0; }
  // The picture's width, ratio, throw and offset with their floors are the optics' own
  // (OpticsResult, PublishedOptics); these two floor the recompute's inputs.
  double FlooredPixelSize() const { return std::max(pixelSize, kMinPixelSize); }
  double FlooredIlluminance() const { return std::max(illuminance, kMinIlluminance); }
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
Int32 DrivenParameter(DrivingInput input);
// The throw ratio is set by hand only while the distance drives.
inline bool ThrowRatioEditable(const BaseContainer& bc) { return ReadDrivingInput(bc) == DrivingInput::Distance; }

// Writes the values the optics, the handles and the gauge publish.
class ProjectorSettingsWriter {
public:
  explicit ProjectorSettingsWriter(BaseContainer& bc) : bc_(bc) {}

  void ImageWidth(double cm);
  void RememberedWidth(double cm);
  void ThrowRatio(double ratio);
  void ThrowDistance(double cm);
  void PixelSize(double mm);
  void Illuminance(double lux);
  void Shift(double x, double y);
  void Banking(double radians);
  void LensId(Int32 id);
  void Driving(DrivingInput input);
  // The width the driving input asked for, written together with the width it became.
  void Width(double asked, double width) {
    RememberedWidth(asked);
    ImageWidth(width);
  }

private:
  BaseContainer& bc_;
};

} // namespace cinema
