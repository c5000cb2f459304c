/*
 * Reads and writes the projector preferences in the host's world container. Numeric reads go
 * through ReadPref, which finds the field's limits, replaces absent or non-finite numbers and
 * clamps, without storing anything. Setters first call ProjectorPrefsData, which creates the
 * container and fills in absent entries; saving is a separate call. The beam fade ramp is kept as
 * plain numbers, four per knot, then rebuilt as a Gradient and sampled on request.
 */
#include "settings/projector_prefs.h"

#include "ground/plugin_ids.h"

#include <algorithm>
#include <cmath>

namespace cinema {

std::atomic<Int32> g_beamFadeRampRevision{0};

namespace {

// A stored number, or the fallback when it is absent or not finite. The preferences file
// is outside input: NaN would pass every clamp and reach integer conversions.
double StoredFloat(const BaseContainer& bc, Int32 id, double fallback) {
  if (!bc.GetDataPointer(id)) return fallback;
  const double v = bc.GetFloat(id, fallback);
  return std::isfinite(v) ? v : fallback;
}

// Halves away from zero, as std::round does.
double RoundTo(double v, double steps) { return std::round(v * steps) / steps; }

// Falls from brightness 0.27 at position 0 to black at 0.66. Knot colours are not stored by
// WriteBeamRampKnots, but the second knot still reads back black because its brightness is 0.
void BuildDefaultBeamFadeRamp(Gradient* gradient) {
  if (!gradient) return;
  gradient->SetData(GRADIENT_MODE, GeData(Int32(1)));
  gradient->FlushKnots();
  gradient->InsertKnot({Vector(1, 1, 1), 0.27, 0.0, 0.2476, 0, 3});
  gradient->InsertKnot({Vector(0, 0, 0), 0.0, 0.66, 0.5, 1, 3});
}

} // namespace

// Null for an id in neither table; ReadPref then gives 0.
const PrefField* PrefFieldFor(Int32 id) {
  for (const PrefField& f : kProjectorPrefFields)
    if (f.id == id) return &f;
  for (const PrefField& f : kProjectorHiddenPrefFields)
    if (f.id == id) return &f;
  return nullptr;
}

double ClampToField(const PrefField& f, double v) { return std::max(std::min(v, f.maxValue), f.minValue); }

// Clamps before the cast, since converting an out-of-range double to an integer is undefined.
// Halves go up, unlike in RoundTo: 2.5 gives 3 and -2.5 gives -2. NaN must be filtered out
// beforehand, as StoredFloat does.
Int32 RoundedPrefInt(double v, Int32 lo, Int32 hi) {
  return Int32(std::floor(std::clamp(v, double(lo), double(hi)) + 0.5));
}

double ReadPref(Int32 id) {
  const PrefField* f = PrefFieldFor(id);
  if (!f) return 0.0;
  const BaseContainer* bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
  if (!bc) return f->defaultValue;
  return ClampToField(*f, StoredFloat(*bc, id, f->defaultValue));
}

// Each knot takes four consecutive ids, so knot 2 starts at PREF_BEAM_RAMP_KNOTS + 8. Entries of
// an earlier, longer ramp stay behind, but the count keeps BeamFadeRampData from reading them.
void WriteBeamRampKnots(BaseContainer* bc, const Gradient* gradient) {
  if (!bc || !gradient) return;
  const Int32 count = std::min(gradient->GetKnotCount(), kMaxBeamRampKnots);
  bc->SetFloat(PREF_BEAM_RAMP_COUNT, count);
  for (Int32 i = 0; i < count; ++i) {
    const GradientKnot k = gradient->GetKnot(i);
    const Int32 base = PREF_BEAM_RAMP_KNOTS + 4 * i;
    bc->SetFloat(base, k.pos);
    bc->SetFloat(base + 1, k.brightness);
    bc->SetFloat(base + 2, k.bias);
    bc->SetFloat(base + 3, k.interpolation);
  }
}

BaseContainer* ProjectorPrefsData() {
  BaseContainer* bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
  if (!bc) {
    SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    // Fetched again because the container handed over was a temporary; callers need the host's own
    // to write into.
    bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
    if (!bc) return nullptr;
  }
  for (const PrefField& f : kProjectorPrefFields)
    if (!bc->GetDataPointer(f.id)) bc->SetFloat(f.id, f.defaultValue);
  // Hidden fields start at -1, not at their table default, and ReadPref still clamps that to the
  // field's range.
  for (const PrefField& f : kProjectorHiddenPrefFields)
    if (!bc->GetDataPointer(f.id)) bc->SetFloat(f.id, -1.0);
  if (!bc->GetDataPointer(PREF_BEAM_RAMP_COUNT)) {
    Gradient ramp;
    BuildDefaultBeamFadeRamp(&ramp);
    WriteBeamRampKnots(bc, &ramp);
  }
  return bc;
}

GeData BeamFadeRampData() {
  GeData data(CUSTOMDATATYPE_GRADIENT, Gradient());
  // Points at the gradient inside data, so filling it fills the value that is returned.
  auto* gradient = static_cast<Gradient*>(data.GetCustomDataType(CUSTOMDATATYPE_GRADIENT));
  if (!gradient) {
    Gradient fresh;
    BuildDefaultBeamFadeRamp(&fresh);
    return GeData(CUSTOMDATATYPE_GRADIENT, fresh);
  }
  const BaseContainer* bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
  // Without a container the count is 0, so the default ramp is returned before bc is used.
  Int32 count = bc ? RoundedPrefInt(StoredFloat(*bc, PREF_BEAM_RAMP_COUNT, 0.0), 0, kMaxBeamRampKnots) : 0;
  // A count beyond the stored knots invents none.
  for (Int32 i = 0; i < count; ++i)
    if (!bc->GetDataPointer(PREF_BEAM_RAMP_KNOTS + 4 * i)) count = i;
  // A fade needs two knots at least; anything shorter gives way to the default ramp.
  if (count < 2) {
    BuildDefaultBeamFadeRamp(gradient);
    return data;
  }
  gradient->SetData(GRADIENT_MODE, GeData(Int32(1)));
  gradient->FlushKnots();
  for (Int32 i = 0; i < count; ++i) {
    const Int32 base = PREF_BEAM_RAMP_KNOTS + 4 * i;
    GradientKnot k;
    // The colour is not stored, so white stands in and brightness alone carries the fade.
    k.col = Vector(1, 1, 1);
    k.brightness = StoredFloat(*bc, base + 1, 1.0);
    k.pos = StoredFloat(*bc, base, 0.0);
    k.bias = StoredFloat(*bc, base + 2, 0.5);
    k.index = i;
    k.interpolation = RoundedPrefInt(StoredFloat(*bc, base + 3, 0.0), GRADIENT_INTERPOLATION_NONE,
                                 GRADIENT_INTERPOLATION_EASE_OUT);
    gradient->InsertKnot(k);
  }
  return data;
}

namespace {

bool ReadSwitch(Int32 id) { return ReadPref(id) >= 0.5; }

OverlayPlacement ReadPlacement(Int32 idX, Int32 idY, Int32 idScale) {
  return {ReadPref(idX), ReadPref(idY), ReadPref(idScale)};
}

// Rounds to thousandths first and clamps last, so the result stays within the field's limits:
// 0.12345 becomes 0.123 if the range allows it.
void WritePlacement(Int32 idX, Int32 idY, Int32 idScale, const OverlayPlacement& p) {
  BaseContainer* bc = ProjectorPrefsData();
  if (!bc) return;
  const std::pair<Int32, double> values[] = {{idX, p.x}, {idY, p.y}, {idScale, p.scale}};
  for (const auto& [id, value] : values)
    if (const PrefField* f = PrefFieldFor(id)) bc->SetFloat(id, ClampToField(*f, RoundTo(value, 1000.0)));
}

} // namespace

// Where px lies between the limits, as 0 to 1: with limits 100 and 300, 150 gives 0.25. An empty
// or reversed range gives 0, which avoids a division by zero.
double OverlayPlaceRange::FracX(double px) const {
  if (!(maxX > minX)) return 0.0;
  return std::clamp((px - minX) / (maxX - minX), 0.0, 1.0);
}

double OverlayPlaceRange::FracY(double py) const {
  if (!(maxY > minY)) return 0.0;
  return std::clamp((py - minY) / (maxY - minY), 0.0, 1.0);
}

double ProjectorLuminosityPref() { return ReadPref(PREF_LUMINOSITY); }
double ProjectorLensLuminosityPref() { return ReadPref(PREF_LENS_LUMINOSITY); }
double ProjectorHandleIconSizePref() { return ReadPref(PREF_HANDLE_ICON_SIZE); }
double ProjectorOverlayIconSizePref() { return ReadPref(PREF_OVERLAY_ICON_SIZE); }
double ProjectorGadgetBackdropOpacityPref() { return ReadPref(PREF_BACKDROP_OPACITY); }
bool ProjectorTrGaugeHorizontalPref() { return ReadSwitch(PREF_TR_GAUGE_HORIZONTAL); }
double ProjectorTrGaugeThicknessPref() { return ReadPref(PREF_TR_GAUGE_THICKNESS); }
double ProjectorTrGaugeLengthPref() { return ReadPref(PREF_TR_GAUGE_LENGTH); }

// A negative coordinate means that no position is set; x and y are then left as the caller had
// them.
bool ProjectorTrGaugePosPref(double& x, double& y) {
  const double px = ReadPref(PREF_TR_GAUGE_X);
  const double py = ReadPref(PREF_TR_GAUGE_Y);
  if (px < 0 || py < 0) return false;
  x = px;
  y = py;
  return true;
}

bool ProjectorBeamFadeEnabledPref() { return ReadSwitch(PREF_BEAM_FADE); }
bool ProjectorCamMapPref() { return ReadSwitch(PREF_CAMERA_MAPPING); }
Int32 ProjectorLightProjectorsPref() { return RoundedPrefInt(ReadPref(PREF_LIGHT_PROJECTORS), 0, 100); }
OverlayPlacement ProjectorIcOverlayPlacementPref() {
  return ReadPlacement(PREF_IC_OVERLAY_X, PREF_IC_OVERLAY_Y, PREF_IC_OVERLAY_SCALE);
}
OverlayPlacement ProjectorLumaLegendPlacementPref() {
  return ReadPlacement(PREF_LUMA_LEGEND_X, PREF_LUMA_LEGEND_Y, PREF_LUMA_LEGEND_SCALE);
}
bool ProjectorDbAutoUpdatePref() { return ReadSwitch(PREF_DB_AUTO_UPDATE); }
bool ProjectorLensLightLossPref() { return ReadSwitch(PREF_LENS_LIGHT_LOSS); }

// A file name has no entry to clamp against, so it is read straight from the container, or is
// empty without one.
Filename ProjectorMireLogoPref() {
  const BaseContainer* bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
  return bc ? bc->GetFilename(PREF_MIRE_LOGO) : Filename();
}

double ProjectorMireTextScalePref() { return ReadPref(PREF_MIRE_TEXT_SCALE); }
double ProjectorMireLogoSizePref() { return ReadPref(PREF_MIRE_LOGO_SIZE); }

// Any negative x clears the position: both values become -1, and ProjectorTrGaugePosPref answers
// false.
void ProjectorSetTrGaugePos(double x, double y) {
  BaseContainer* bc = ProjectorPrefsData();
  if (!bc) return;
  if (x < 0) {
    bc->SetFloat(PREF_TR_GAUGE_X, -1.0);
    bc->SetFloat(PREF_TR_GAUGE_Y, -1.0);
    return;
  }
  bc->SetFloat(PREF_TR_GAUGE_X, std::clamp(x, -1.0, 1.0));
  bc->SetFloat(PREF_TR_GAUGE_Y, std::clamp(y, -1.0, 1.0));
}

void ProjectorSetTrGaugeSize(double length, double thickness) {
  BaseContainer* bc = ProjectorPrefsData();
  if (!bc) return;
  // Length moves in steps of 0.002, so 0.3333 becomes 0.334; thickness is kept in whole numbers.
  bc->SetFloat(PREF_TR_GAUGE_LENGTH, std::clamp(RoundTo(length, 500.0), 0.1, 1.0));
  bc->SetFloat(PREF_TR_GAUGE_THICKNESS, std::clamp(std::round(thickness), 2.0, 24.0));
}

// The setters change only the container in memory. This call saves the world preferences as a
// whole, not just the gauge's values.
void ProjectorSaveTrGaugePrefs() { SaveWorldPreferences(); }

void ProjectorSetIcOverlayPlacement(const OverlayPlacement& placement) {
  WritePlacement(PREF_IC_OVERLAY_X, PREF_IC_OVERLAY_Y, PREF_IC_OVERLAY_SCALE, placement);
}
void ProjectorSetLumaLegendPlacement(const OverlayPlacement& placement) {
  WritePlacement(PREF_LUMA_LEGEND_X, PREF_LUMA_LEGEND_Y, PREF_LUMA_LEGEND_SCALE, placement);
}

Int32 ProjectorBeamFadeRampRevision() { return g_beamFadeRampRevision.load(std::memory_order_acquire); }

bool ProjectorBeamFadeRampSamples(BaseDocument* document, double* out, Int32 count) {
  if (!out || count < 2) return false;
  GeData data = BeamFadeRampData();
  const InitRenderStruct irs(document);
  auto* gradient = static_cast<Gradient*>(data.GetCustomDataType(CUSTOMDATATYPE_GRADIENT));
  // CalcGradientPixel needs InitRender first, and a successful InitRender is matched by FreeRender
  // below.
  if (!gradient || !gradient->InitRender(irs)) return false;
  const double step = 1.0 / double(count - 1);
  for (Int32 i = 0; i < count; ++i)
    out[i] = std::clamp(gradient->CalcGradientPixel(double(i) * step).x, 0.0, 1.0);
  gradient->FreeRender();
  return true;
}

} // namespace cinema
