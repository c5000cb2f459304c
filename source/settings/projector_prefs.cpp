#include "settings/projector_prefs.h"

#include "projector/projector_generator.h"
#include "ground/plugin_registrations.h"

#include <algorithm>
#include <cmath>

namespace cinema {

std::atomic<Int32> g_beamFadeRampRevision{0};

namespace {

const PrefField* PrefFieldFor(Int32 id) {
  for (const PrefField& f : kProjectorPrefFields)
    if (f.id == id) return &f;
  for (const PrefField& f : kProjectorHiddenPrefFields)
    if (f.id == id) return &f;
  return nullptr;
}

double Clamp(const PrefField& f, double v) { return std::max(std::min(v, f.maxValue), f.minValue); }

// A stored number, or the fallback when it is absent or not finite. The preferences file
// is outside input: NaN would pass every clamp and reach integer conversions.
double StoredFloat(const BaseContainer& bc, Int32 id, double fallback) {
  if (!bc.GetDataPointer(id)) return fallback;
  const double v = bc.GetFloat(id, fallback);
  return std::isfinite(v) ? v : fallback;
}

// Rounded half up to an integer of [lo, hi]; clamped first so the conversion is defined.
Int32 RoundedInt(double v, Int32 lo, Int32 hi) {
  return Int32(std::floor(std::clamp(v, double(lo), double(hi)) + 0.5));
}

// Halves away from zero, as std::round does.
double RoundTo(double v, double steps) { return std::round(v * steps) / steps; }

// The stored value of a row, clamped; the default without a container.
double ReadPref(Int32 id) {
  const PrefField* f = PrefFieldFor(id);
  if (!f) return 0.0;
  const BaseContainer* bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
  if (!bc) return f->defaultValue;
  return Clamp(*f, StoredFloat(*bc, id, f->defaultValue));
}

bool ReadSwitch(Int32 id) { return ReadPref(id) >= 0.5; }

void BuildDefaultBeamFadeRamp(Gradient* gradient) {
  if (!gradient) return;
  gradient->SetData(GRADIENT_MODE, GeData(Int32(1)));
  gradient->FlushKnots();
  gradient->InsertKnot({Vector(1, 1, 1), 0.27, 0.0, 0.2476, 0, 3});
  gradient->InsertKnot({Vector(0, 0, 0), 0.0, 0.66, 0.5, 1, 3});
}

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

// The container, created and completed with defaults; null only when the host refuses it.
BaseContainer* ProjectorPrefsData() {
  BaseContainer* bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
  if (!bc) {
    SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
    if (!bc) return nullptr;
  }
  for (const PrefField& f : kProjectorPrefFields)
    if (!bc->GetDataPointer(f.id)) bc->SetFloat(f.id, f.defaultValue);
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
  auto* gradient = static_cast<Gradient*>(data.GetCustomDataType(CUSTOMDATATYPE_GRADIENT));
  if (!gradient) {
    Gradient fresh;
    BuildDefaultBeamFadeRamp(&fresh);
    return GeData(CUSTOMDATATYPE_GRADIENT, fresh);
  }
  const BaseContainer* bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
  Int32 count = bc ? RoundedInt(StoredFloat(*bc, PREF_BEAM_RAMP_COUNT, 0.0), 0, kMaxBeamRampKnots) : 0;
  // A count beyond the stored knots invents none.
  for (Int32 i = 0; i < count; ++i)
    if (!bc->GetDataPointer(PREF_BEAM_RAMP_KNOTS + 4 * i)) count = i;
  if (count < 2) {
    BuildDefaultBeamFadeRamp(gradient);
    return data;
  }
  gradient->SetData(GRADIENT_MODE, GeData(Int32(1)));
  gradient->FlushKnots();
  for (Int32 i = 0; i < count; ++i) {
    const Int32 base = PREF_BEAM_RAMP_KNOTS + 4 * i;
    GradientKnot k;
    k.col = Vector(1, 1, 1);
    k.brightness = StoredFloat(*bc, base + 1, 1.0);
    k.pos = StoredFloat(*bc, base, 0.0);
    k.bias = StoredFloat(*bc, base + 2, 0.5);
    k.index = i;
    k.interpolation = RoundedInt(StoredFloat(*bc, base + 3, 0.0), GRADIENT_INTERPOLATION_NONE,
                                 GRADIENT_INTERPOLATION_EASE_OUT);
    gradient->InsertKnot(k);
  }
  return data;
}

OverlayPlacement ReadPlacement(Int32 idX, Int32 idY, Int32 idScale) {
  return {ReadPref(idX), ReadPref(idY), ReadPref(idScale)};
}

void WritePlacement(Int32 idX, Int32 idY, Int32 idScale, const OverlayPlacement& p) {
  BaseContainer* bc = ProjectorPrefsData();
  if (!bc) return;
  const std::pair<Int32, double> values[] = {{idX, p.x}, {idY, p.y}, {idScale, p.scale}};
  for (const auto& [id, value] : values)
    if (const PrefField* f = PrefFieldFor(id)) bc->SetFloat(id, Clamp(*f, RoundTo(value, 1000.0)));
}

void NotifyProjectorSide(Int32 id) {
  BaseDocument* doc = GetActiveDocument();
  if (id == PREF_LUMINOSITY || id == PREF_LENS_LUMINOSITY) ProjectorApplyLuminosityToMaterials(doc);
  else if (id == PREF_LENS_LIGHT_LOSS) ProjectorLensLightLossPrefChanged(doc);
  else if (id == PREF_MIRE_TEXT_SCALE || id == PREF_MIRE_LOGO_SIZE) ProjectorMirePrefsChanged(doc);
}

} // namespace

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
Int32 ProjectorLightProjectorsPref() { return RoundedInt(ReadPref(PREF_LIGHT_PROJECTORS), 0, 100); }
OverlayPlacement ProjectorIcOverlayPlacementPref() {
  return ReadPlacement(PREF_IC_OVERLAY_X, PREF_IC_OVERLAY_Y, PREF_IC_OVERLAY_SCALE);
}
OverlayPlacement ProjectorLumaLegendPlacementPref() {
  return ReadPlacement(PREF_LUMA_LEGEND_X, PREF_LUMA_LEGEND_Y, PREF_LUMA_LEGEND_SCALE);
}
bool ProjectorDbAutoUpdatePref() { return ReadSwitch(PREF_DB_AUTO_UPDATE); }
bool ProjectorLensLightLossPref() { return ReadSwitch(PREF_LENS_LIGHT_LOSS); }

Filename ProjectorMireLogoPref() {
  const BaseContainer* bc = GetWorldPluginData(ID_PROJECTOR_PREFS);
  return bc ? bc->GetFilename(PREF_MIRE_LOGO) : Filename();
}

double ProjectorMireTextScalePref() { return ReadPref(PREF_MIRE_TEXT_SCALE); }
double ProjectorMireLogoSizePref() { return ReadPref(PREF_MIRE_LOGO_SIZE); }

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
  bc->SetFloat(PREF_TR_GAUGE_LENGTH, std::clamp(RoundTo(length, 500.0), 0.1, 1.0));
  bc->SetFloat(PREF_TR_GAUGE_THICKNESS, std::clamp(std::round(thickness), 2.0, 24.0));
}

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
  if (!gradient || !gradient->InitRender(irs)) return false;
  const double step = 1.0 / double(count - 1);
  for (Int32 i = 0; i < count; ++i)
    out[i] = std::clamp(gradient->CalcGradientPixel(double(i) * step).x, 0.0, 1.0);
  gradient->FreeRender();
  return true;
}

NodeData* ProjectorPrefsDialog::Alloc() { return new (std::nothrow) ProjectorPrefsDialog(); }

Bool ProjectorPrefsDialog::Init(GeListNode* node, Bool isCloneInit) {
  (void)node;
  (void)isCloneInit;
  return InitValues(DescID(), nullptr);
}

Bool ProjectorPrefsDialog::InitValues(const DescID& id, Description* description) {
  BaseContainer* bc = ProjectorPrefsData();
  if (!bc) return false;
  for (const PrefField& f : kProjectorPrefFields) InitPrefsValue(f.id, GeData(f.defaultValue), description, id, bc);
  InitPrefsValue(PREF_BEAM_RAMP, BeamFadeRampData(), description, id, bc);
  InitPrefsValue(PREF_MIRE_LOGO, GeData(Filename()), description, id, bc);
  return true;
}

Bool ProjectorPrefsDialog::GetDDescription(const GeListNode* node, Description* description,
                                           DESCFLAGS_DESC& flags) const {
  if (!description) return false;
  if (!description->LoadDescription(ID_PROJECTOR_PREFS)) return false;
  flags = flags | DESCFLAGS_DESC::LOADED;
  return PrefsDialogObject::GetDDescription(node, description, flags);
}

Bool ProjectorPrefsDialog::GetDParameter(const GeListNode* node, const DescID& id, GeData& t_data,
                                         DESCFLAGS_GET& flags) const {
  const Int32 first = id[0].id;
  if (!id.IsEmpty()) {
    if (first == PREF_BEAM_RAMP) {
      t_data = BeamFadeRampData();
      flags = flags | DESCFLAGS_GET::PARAM_GET;
      return true;
    }
    if (first == PREF_MIRE_LOGO) {
      t_data = GeData(ProjectorMireLogoPref());
      flags = flags | DESCFLAGS_GET::PARAM_GET;
      return true;
    }
    if (const PrefField* f = PrefFieldFor(first)) {
      const double v = ReadPref(first);
      if (f->kind == PREF_REAL) t_data = GeData(v);
      else if (f->kind == PREF_INTEGER) t_data = GeData(RoundedInt(v, Int32(f->minValue), Int32(f->maxValue)));
      else t_data = GeData(Int32(v >= 0.5 ? 1 : 0));
      flags = flags | DESCFLAGS_GET::PARAM_GET;
      return true;
    }
  }
  return PrefsDialogObject::GetDParameter(node, id, t_data, flags);
}

Bool ProjectorPrefsDialog::SetDParameter(GeListNode* node, const DescID& id, const GeData& t_data,
                                         DESCFLAGS_SET& flags) {
  const Int32 first = id[0].id;
  if (!id.IsEmpty()) {
    if (first == PREF_BEAM_RAMP) {
      BaseContainer* bc = ProjectorPrefsData();
      const auto* gradient = static_cast<const Gradient*>(t_data.GetCustomDataType(CUSTOMDATATYPE_GRADIENT));
      if (!bc || !gradient) return false;
      WriteBeamRampKnots(bc, gradient);
      g_beamFadeRampRevision.fetch_add(1, std::memory_order_acq_rel);
      SaveWorldPreferences();
      EventAdd();
      flags = flags | DESCFLAGS_SET::PARAM_SET;
      return true;
    }
    if (first == PREF_MIRE_LOGO) {
      BaseContainer* bc = ProjectorPrefsData();
      if (!bc) return false;
      bc->SetFilename(PREF_MIRE_LOGO, t_data.GetFilename());
      SaveWorldPreferences();
      ProjectorMirePrefsChanged(GetActiveDocument());
      EventAdd();
      flags = flags | DESCFLAGS_SET::PARAM_SET;
      return true;
    }
    if (const PrefField* f = PrefFieldFor(first)) {
      BaseContainer* bc = ProjectorPrefsData();
      if (!bc) return false;
      double v = f->kind == PREF_SWITCH ? (t_data.GetBool() ? 1.0 : 0.0) : t_data.GetFloat();
      if (!std::isfinite(v)) return false;
      if (f->kind == PREF_REAL && f->maxValue <= 1.0 && v > 1.0) v /= 100.0;
      bc->SetFloat(first, Clamp(*f, v));
      if (first == PREF_TR_GAUGE_HORIZONTAL) {
        bc->SetFloat(PREF_TR_GAUGE_X, -1.0);
        bc->SetFloat(PREF_TR_GAUGE_Y, -1.0);
      }
      SaveWorldPreferences();
      NotifyProjectorSide(first);
      EventAdd();
      flags = flags | DESCFLAGS_SET::PARAM_SET;
      return true;
    }
  }
  return PrefsDialogObject::SetDParameter(node, id, t_data, flags);
}

Bool ProjectorPrefsDialog::Message(GeListNode* node, Int32 type, void* data) {
  if (type == MSG_DESCRIPTION_COMMAND && data &&
      static_cast<const DescriptionCommand*>(data)->_descId[0].id == PREF_RESET) {
    BaseContainer* bc = ProjectorPrefsData();
    if (!bc) return false;
    bc->SetFloat(PREF_TR_GAUGE_X, -1.0);
    bc->SetFloat(PREF_TR_GAUGE_Y, -1.0);
    bc->SetFloat(PREF_TR_GAUGE_LENGTH, 0.9);
    bc->SetFloat(PREF_TR_GAUGE_THICKNESS, 4.0);
    for (Int32 id : {PREF_IC_OVERLAY_X, PREF_IC_OVERLAY_Y, PREF_IC_OVERLAY_SCALE, PREF_LUMA_LEGEND_X,
                     PREF_LUMA_LEGEND_Y, PREF_LUMA_LEGEND_SCALE})
      if (const PrefField* f = PrefFieldFor(id)) bc->SetFloat(id, Clamp(*f, f->defaultValue));
    SaveWorldPreferences();
    EventAdd();
    return true;
  }
  return PrefsDialogObject::Message(node, type, data);
}

Bool RegisterProjectorPrefs() {
  (void)ProjectorPrefsData();
  if (!RegisterDescription(ID_PROJECTOR_PREFS, String("projectorprefs"))) return false;
  return PrefsDialogObject::Register(ID_PROJECTOR_PREFS, ProjectorPrefsDialog::Alloc, String("Tarsel Engine"),
                                     String("projectorprefs"), 0, 0);
}

} // namespace cinema
