// The plug-in's preferences: the world plug-in container ID_PROJECTOR_PREFS, its ids and
// field table, the typed accessors every subsystem reads, the setters of the viewport
// drags and the beam-fade ramp. The "Tarsel Engine" page that edits them is
// projector/projector_prefs_page.cpp: its edits reach the projectors.
//
// Threads: the page and the setters run on the main thread; the accessors also run on
// evaluation and drawing threads. They read the host's container, whose reads the host
// makes safe against the main thread's writes, and take no lock of their own.
#pragma once

#include <cinema/cinema.h>

#include <atomic>

namespace cinema {

class Gradient;

struct PrefField {
  Int32 id;
  double defaultValue;
  double minValue;
  double maxValue;
  Int32 kind;  // PREF_REAL, PREF_INTEGER or PREF_SWITCH
};
enum : Int32 { PREF_REAL = 0, PREF_INTEGER = 1, PREF_SWITCH = 2 };

// The preference ids of the projector page.
enum : Int32 {
  PREF_LUMINOSITY = 1000,
  PREF_LENS_LUMINOSITY = 1001,
  PREF_HANDLE_ICON_SIZE = 1010,
  PREF_OVERLAY_ICON_SIZE = 1011,
  PREF_BACKDROP_OPACITY = 1012,
  PREF_TR_GAUGE_HORIZONTAL = 1020,
  PREF_TR_GAUGE_THICKNESS = 1021,
  PREF_TR_GAUGE_LENGTH = 1022,
  PREF_TR_GAUGE_X = 1023,
  PREF_TR_GAUGE_Y = 1024,
  PREF_BEAM_FADE = 1030,
  PREF_CAMERA_MAPPING = 1050,
  PREF_LIGHT_PROJECTORS = 1051,
  PREF_IC_OVERLAY_X = 1060,
  PREF_IC_OVERLAY_Y = 1061,
  PREF_IC_OVERLAY_SCALE = 1062,
  PREF_LUMA_LEGEND_X = 1070,
  PREF_LUMA_LEGEND_Y = 1071,
  PREF_LUMA_LEGEND_SCALE = 1072,
  PREF_DB_AUTO_UPDATE = 1090,
  PREF_LENS_LIGHT_LOSS = 1170,
  PREF_MIRE_TEXT_SCALE = 1181,
  PREF_MIRE_LOGO_SIZE = 1182,
};

inline constexpr PrefField kProjectorPrefFields[] = {
    {PREF_LUMINOSITY, 0.3, 0, 1, PREF_REAL},
    {PREF_LENS_LUMINOSITY, 0.1, 0, 1, PREF_REAL},
    {PREF_HANDLE_ICON_SIZE, 28, 12, 64, PREF_INTEGER},
    {PREF_OVERLAY_ICON_SIZE, 22, 10, 48, PREF_INTEGER},
    {PREF_BACKDROP_OPACITY, 0.2, 0, 1, PREF_REAL},
    {PREF_TR_GAUGE_HORIZONTAL, 0, 0, 1, PREF_INTEGER},
    {PREF_TR_GAUGE_THICKNESS, 4, 2, 24, PREF_INTEGER},
    {PREF_TR_GAUGE_LENGTH, 0.9, 0.1, 1, PREF_REAL},
    {PREF_BEAM_FADE, 1, 0, 1, PREF_SWITCH},
    {PREF_CAMERA_MAPPING, 1, 0, 1, PREF_SWITCH},
    {PREF_LIGHT_PROJECTORS, 3, 0, 100, PREF_INTEGER},
    {PREF_IC_OVERLAY_X, 0, 0, 1, PREF_REAL},
    {PREF_IC_OVERLAY_Y, 1, 0, 1, PREF_REAL},
    {PREF_IC_OVERLAY_SCALE, 1, 0.25, 4, PREF_REAL},
    {PREF_LUMA_LEGEND_X, 0, 0, 1, PREF_REAL},
    {PREF_LUMA_LEGEND_Y, 1, 0, 1, PREF_REAL},
    {PREF_LUMA_LEGEND_SCALE, 1, 0.25, 4, PREF_REAL},
    {PREF_DB_AUTO_UPDATE, 1, 0, 1, PREF_SWITCH},
    {PREF_LENS_LIGHT_LOSS, 0, 0, 1, PREF_SWITCH},
    {PREF_MIRE_LOGO_SIZE, 0.12, 0.01, 1, PREF_REAL},
    {PREF_MIRE_TEXT_SCALE, 1, 0.25, 4, PREF_REAL},
};
// The throw-ratio gauge position; negative means placed automatically. Not on the page.
inline constexpr PrefField kProjectorHiddenPrefFields[] = {
    {PREF_TR_GAUGE_X, -1, -1, 1, PREF_REAL},
    {PREF_TR_GAUGE_Y, -1, -1, 1, PREF_REAL},
};

// Ids outside the tables.
enum : Int32 {
  PREF_MIRE_LOGO = 1180,
  PREF_BEAM_RAMP = 1031,
  PREF_BEAM_RAMP_COUNT = 1099,
  PREF_BEAM_RAMP_KNOTS = 1100,
  PREF_RESET = 1025,
};
inline constexpr Int32 kMaxBeamRampKnots = 16;

// Where a viewport overlay sits: fractions of its free range (0 = left or top), and a scale.
struct OverlayPlacement {
  double x = 0.0;
  double y = 1.0;
  double scale = 1.0;
};

// An overlay's pixel geometry for one placement: the range of its top-left corner.
struct OverlayPlaceRange {
  bool valid = false;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  double x = 0, y = 0;
  double width = 0, height = 0;
  double FracX(double px) const;
  double FracY(double py) const;
};

// Raised by one on every edit of the ramp on the page; read by drawing threads.
extern std::atomic<Int32> g_beamFadeRampRevision;

double ProjectorLuminosityPref();
double ProjectorLensLuminosityPref();
double ProjectorHandleIconSizePref();
double ProjectorOverlayIconSizePref();
double ProjectorGadgetBackdropOpacityPref();
bool ProjectorTrGaugeHorizontalPref();
double ProjectorTrGaugeThicknessPref();
double ProjectorTrGaugeLengthPref();
// False, leaving x and y alone, while the gauge is placed automatically.
bool ProjectorTrGaugePosPref(double& x, double& y);
bool ProjectorBeamFadeEnabledPref();
bool ProjectorCamMapPref();
Int32 ProjectorLightProjectorsPref();
OverlayPlacement ProjectorIcOverlayPlacementPref();
OverlayPlacement ProjectorLumaLegendPlacementPref();
bool ProjectorDbAutoUpdatePref();
bool ProjectorLensLightLossPref();
Filename ProjectorMireLogoPref();
double ProjectorMireTextScalePref();
double ProjectorMireLogoSizePref();

void ProjectorSetTrGaugePos(double x, double y);
void ProjectorSetTrGaugeSize(double length, double thickness);
void ProjectorSaveTrGaugePrefs();
void ProjectorSetIcOverlayPlacement(const OverlayPlacement& placement);
void ProjectorSetLumaLegendPlacement(const OverlayPlacement& placement);

Int32 ProjectorBeamFadeRampRevision();
// The ramp sampled evenly from 0 to 1 (red channel, clamped to [0, 1]); false for count < 2.
bool ProjectorBeamFadeRampSamples(BaseDocument* document, double* out, Int32 count);

// ---- the rows as the preferences page reads and writes them ----
// The row of an id in either table, or null.
const PrefField* PrefFieldFor(Int32 id);
// v held inside the row's range.
double ClampToField(const PrefField& f, double v);
// Rounded half up to an integer of [lo, hi]; clamped first so the conversion is defined.
Int32 RoundedPrefInt(double v, Int32 lo, Int32 hi);
// The stored value of a row, clamped; the default without a container.
double ReadPref(Int32 id);
// The container, created and completed with defaults; null only when the host refuses it.
BaseContainer* ProjectorPrefsData();
// The stored beam-fade ramp (the default one below two knots), and its writer.
GeData BeamFadeRampData();
void WriteBeamRampKnots(BaseContainer* bc, const Gradient* gradient);

} // namespace cinema
