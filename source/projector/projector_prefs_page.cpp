// The "Tarsel Engine" preferences page: the rows of settings/projector_prefs.h as the
// user edits them, each edit saved and followed by what the projectors of the active
// document must redo (materials, descriptions, slide cards).
#include "projector/projector_generator.h"
#include "projector/projector_services.h"
#include "materials/scene_materials.h"

#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "settings/projector_prefs.h"

#include <cinema/gradient.h>

#include <cmath>
#include <new>

namespace cinema {
namespace {

// A real field whose maximum is 1 or less reads an entered value above 1 as a percentage
// (50 stores 0.5). An edit or a reset that stores nothing (the host gave no container)
// answers false and is neither saved nor announced.
class ProjectorPrefsDialog : public PrefsDialogObject {
public:
  // The host creates the page's node through this static function; RegisterProjectorPrefs hands
  // over its address.
  static NodeData* Alloc();
  Bool Init(GeListNode* node, Bool isCloneInit) override;
  Bool Message(GeListNode* node, Int32 type, void* data) override;
  Bool GetDDescription(const GeListNode* node, Description* description, DESCFLAGS_DESC& flags) const override;
  Bool GetDParameter(const GeListNode* node, const DescID& id, GeData& t_data, DESCFLAGS_GET& flags) const override;
  Bool SetDParameter(GeListNode* node, const DescID& id, const GeData& t_data, DESCFLAGS_SET& flags) override;
  // Shares the defaults with Init. An empty id and a null description, as Init passes them, mean
  // that no single row is being described.
  Bool InitValues(const DescID& id, Description* description);
};

// Runs after the new value is in the container, because the work it starts concerns that value.
// The five ids named here fall into three groups; another id starts nothing and relies on the
// caller's EventAdd alone. The logo file does not come this way: its branch in SetDParameter calls
// ProjectorMirePrefsChanged itself.
void NotifyProjectorSide(Int32 id) {
  BaseDocument* doc = GetActiveDocument();
  if (id == PREF_LUMINOSITY || id == PREF_LENS_LUMINOSITY) ProjectorApplyLuminosityToMaterials(doc);
  else if (id == PREF_LENS_LIGHT_LOSS) ProjectorLensLightLossPrefChanged(doc);
  else if (id == PREF_MIRE_TEXT_SCALE || id == PREF_MIRE_LOGO_SIZE) ProjectorMirePrefsChanged(doc);
}

// With nothrow a failed allocation gives the host a null pointer instead of an exception thrown
// through its call.
NodeData* ProjectorPrefsDialog::Alloc() { return new (std::nothrow) ProjectorPrefsDialog(); }

Bool ProjectorPrefsDialog::Init(GeListNode* node, Bool isCloneInit) {
  (void)node;
  (void)isCloneInit;
  return InitValues(DescID(), nullptr);
}

// Numeric rows take their defaults from kProjectorPrefFields, so a new row in that table is
// initialised without a change here. The ramp and the logo file are not plain numbers and are
// handled one by one. Without a container it answers false, and so does Init.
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
  // LOADED is set only after LoadDescription succeeded, and before the base class sees the flags.
  flags = flags | DESCFLAGS_DESC::LOADED;
  return PrefsDialogObject::GetDDescription(node, description, flags);
}

// Answers the page's own ids from the preference readers, not from the node, and sets PARAM_GET to
// tell the host that t_data is filled. Other ids go to the base class with the flags untouched.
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
      // ReadPref gives a double for each kind of row, so the kind decides the type the user
      // interface gets: a real as it is, an integer rounded with the field's limits, a switch as 1
      // from 0.5 upwards and 0 below that.
      const double v = ReadPref(first);
      if (f->kind == PREF_REAL) t_data = GeData(v);
      else if (f->kind == PREF_INTEGER) t_data = GeData(RoundedPrefInt(v, Int32(f->minValue), Int32(f->maxValue)));
      else t_data = GeData(Int32(v >= 0.5 ? 1 : 0));
      flags = flags | DESCFLAGS_GET::PARAM_GET;
      return true;
    }
  }
  return PrefsDialogObject::GetDParameter(node, id, t_data, flags);
}

// Each of the page's own ids takes the same path: check the input, write the container, save,
// announce, set PARAM_SET. A refused value returns before the first write, so the stored
// preference stays as it was.
Bool ProjectorPrefsDialog::SetDParameter(GeListNode* node, const DescID& id, const GeData& t_data,
                                         DESCFLAGS_SET& flags) {
  const Int32 first = id[0].id;
  if (!id.IsEmpty()) {
    if (first == PREF_BEAM_RAMP) {
      BaseContainer* bc = ProjectorPrefsData();
      const auto* gradient = static_cast<const Gradient*>(t_data.GetCustomDataType(CUSTOMDATATYPE_GRADIENT));
      // The gradient pointer is null when t_data holds another data type.
      if (!bc || !gradient) return false;
      WriteBeamRampKnots(bc, gradient);
      // The count goes up after the knots are written, so code that sees a new revision and reads
      // the ramp again finds the new knots and not the old ones.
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
      // Switches are stored as 1.0 or 0.0 in the same float form as the numbers, which is what the
      // 0.5 threshold in GetDParameter reads back.
      double v = f->kind == PREF_SWITCH ? (t_data.GetBool() ? 1.0 : 0.0) : t_data.GetFloat();
      // NaN and infinities are refused before the percentage step and the clamp, since a NaN fails
      // each comparison and could pass through limits unnoticed.
      if (!std::isfinite(v)) return false;
      // Exactly 1 is kept as the full value, while 1.5 counts as 1.5 percent and becomes 0.015.
      // The division comes before the clamp; the other way round, 50 would be cut to the maximum
      // first.
      if (f->kind == PREF_REAL && f->maxValue <= 1.0 && v > 1.0) v /= 100.0;
      bc->SetFloat(first, ClampToField(*f, v));
      // Turning the gauge drops its stored position, using the same -1 pair that the reset writes,
      // so a place chosen for one orientation is not kept for the other.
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

// Handles the reset button only. The type is tested before data is cast, because data points to a
// DescriptionCommand only for that message.
Bool ProjectorPrefsDialog::Message(GeListNode* node, Int32 type, void* data) {
  if (type == MSG_DESCRIPTION_COMMAND && data &&
      static_cast<const DescriptionCommand*>(data)->_descId[0].id == PREF_RESET) {
    BaseContainer* bc = ProjectorPrefsData();
    if (!bc) return false;
    // The gauge values are written here as literals, while the overlay and legend rows below take
    // theirs from the field table. A changed table default for the gauge therefore does not reach
    // this reset by itself.
    bc->SetFloat(PREF_TR_GAUGE_X, -1.0);
    bc->SetFloat(PREF_TR_GAUGE_Y, -1.0);
    bc->SetFloat(PREF_TR_GAUGE_LENGTH, 0.9);
    bc->SetFloat(PREF_TR_GAUGE_THICKNESS, 4.0);
    for (Int32 id : {PREF_IC_OVERLAY_X, PREF_IC_OVERLAY_Y, PREF_IC_OVERLAY_SCALE, PREF_LUMA_LEGEND_X,
                     PREF_LUMA_LEGEND_Y, PREF_LUMA_LEGEND_SCALE})
      if (const PrefField* f = PrefFieldFor(id)) bc->SetFloat(id, ClampToField(*f, f->defaultValue));
    // One save and one event cover the whole reset. NotifyProjectorSide is not needed, as none of
    // the ids reset here is one it acts on.
    SaveWorldPreferences();
    EventAdd();
    return true;
  }
  return PrefsDialogObject::Message(node, type, data);
}

} // namespace

Bool RegisterProjectorPrefs() {
  (void)ProjectorPrefsData();
  // The description is registered first because GetDDescription loads it by this id; if that
  // fails, the page is not registered either.
  if (!RegisterDescription(ID_PROJECTOR_PREFS, String("projectorprefs"))) return false;
  return PrefsDialogObject::Register(ID_PROJECTOR_PREFS, ProjectorPrefsDialog::Alloc, String("Tarsel Engine"),
                                     String("projectorprefs"), 0, 0);
}

} // namespace cinema
