/*
 * Turns projector, lens and accessory rows into material ids with reason codes.
 * ResolveProjectorMaterials is the full path: it finds the projector, resolves its body, picks a
 * lens id through the relations and then resolves that lens. Bodies and accessories take their own
 * row's material for the whole mesh, while a lens first tries zones per slot and falls back to one
 * base material when no zone has faces. Result structs start at zero or empty, so an early exit
 * leaves id 0, meaning no material. No state is kept between calls.
 */
#include "MaterialResolver.h"

#include <algorithm>
#include <array>

#include "Model3DGeometry.h"

namespace kestrune {
namespace {

// Entry i holds the text for the MaterialReason with value i + 1, since 0 has no entry. The order
// must follow the enum exactly: kZoneRest is 22, so its text sits at index 21. A new reason needs
// an enum value, an entry at the matching place and a larger array size.
constexpr std::array<const char*, 26> kReasonTexts = {
    "lens_requested", "lens_default", "lens_default_substituted", "lens_requested_no_relation",
    "lens_none", "lens_missing", "entity_material", "entity_material_null", "entity_material_missing",
    "entity_material_unlabelled", "lens_body_by_label", "lens_own_material",
    "lens_own_material_unlabelled", "lens_no_material", "no_base_under_zones", "zones_none",
    "zones_applied", "zones_none_applied", "zones_ignored_no_face_slots", "zones_ignored_procedural",
    "zones_ignored_no_mesh", "zone_rest", "zone_on", "zone_material_missing", "zone_unused_by_mesh",
    "zone_not_in_convention"};

// Copies mesh facts into part and returns the geometry, or null when the name is empty or unknown.
// The name is stored before either check, so a failed lookup still shows which model was asked for
// while the counts stay 0.
const Model3DGeometry* DescribeMesh(const ProjectorDatabase& db, const std::string& name,
                                    ResolvedPartMaterials& part) {
  part.modelName = name;
  if (name.empty()) return nullptr;
  const Model3DGeometry* model = db.GetModel3DGeometry(name);
  if (!model) return nullptr;
  part.isProcedural = model->isProcedural;
  // A procedural model does not count as having a mesh even if it carries faces; faceCount still
  // reports them.
  part.hasMesh = !model->isProcedural && !model->faces.empty();
  part.faceCount = static_cast<int32_t>(model->faces.size());
  return model;
}

// On failure baseMaterialId is left alone and only the reason tells the cases apart: an id below
// 1, no such row, or a row without a label.
void ResolveOwnMaterial(const ProjectorDatabase& db, int32_t id, ResolvedPartMaterials& part) {
  const PbrMaterialRecord* row = id >= 1 ? db.GetPbrMaterialById(id) : nullptr;
  if (id < 1) {
    part.baseReason = kEntityMaterialNull;
  } else if (!row) {
    part.baseReason = kEntityMaterialMissing;
  } else if (row->Label.empty()) {
    part.baseReason = kEntityMaterialUnlabelled;
  } else {
    part.baseMaterialId = id;
    part.baseReason = kEntityMaterial;
  }
}

ResolvedPartMaterials ResolveWholePart(const ProjectorDatabase& db, int32_t idPbrMaterial,
                                       const std::string& modelName) {
  ResolvedPartMaterials part;
  ResolveOwnMaterial(db, idPbrMaterial, part);
  DescribeMesh(db, modelName, part);
  part.zonesReason = kZonesNone;
  // Must follow DescribeMesh, which fills faceCount; with no zones built, the whole mesh lies
  // outside them.
  part.facesOutsideZones = part.faceCount;
  return part;
}

// Works in three passes: a zone for each named slot, then faces counted by slot, then a material
// for each zone that has faces. The caller has already checked that faceMaterials is as long as
// faces, so the subtraction at the end cannot go negative.
void BuildZones(const ProjectorDatabase& db, const Model3DGeometry& model, bool lensOn,
                ResolvedPartMaterials& part) {
  const int32_t lensBody = LensBodyMaterialId(db);
  const int32_t lensOff = LensOffMaterialId(db);
  const int32_t lensOnId = LensOnMaterialId(db);
  for (size_t i = 0; i < model.materialNames.size(); ++i) {
    const std::string& name = model.materialNames[i];
    // Unnamed slots give no zone, yet slotIndex keeps the position in materialNames: the names "",
    // "LensOn", "Cap" give zones with slot indices 1 and 2. Faces are therefore matched by
    // slotIndex, not by position in part.zones.
    if (name.empty()) continue;
    ResolvedMaterialZone zone;
    zone.slotIndex = static_cast<int32_t>(i);
    zone.slotName = name;
    if (name == "LensOn") {
      zone.restMaterialId = lensOff;
      zone.onMaterialId = lensOnId;
    } else if (name == "LensOff") {
      zone.restMaterialId = lensBody;
    } else {
      zone.reason = kZoneNotInConvention;
    }
    part.zones.push_back(std::move(zone));
  }
  for (int32_t material : model.faceMaterials) {
    const auto zone = std::find_if(part.zones.begin(), part.zones.end(),
                                   [material](const ResolvedMaterialZone& z) { return z.slotIndex == material; });
    if (zone != part.zones.end()) ++zone->faceCount;
  }
  int32_t facesInUsedZones = 0;
  for (ResolvedMaterialZone& zone : part.zones) {
    // Zones with other names keep their faceCount but add nothing to facesInUsedZones. With 100
    // faces, 60 on LensOn, 30 on LensOff and 10 on Cap, facesOutsideZones becomes 10.
    if (zone.reason == kZoneNotInConvention) continue;
    if (zone.faceCount == 0) {
      zone.reason = kZoneUnusedByMesh;
      zone.materialId = 0;
      continue;
    }
    // Being used depends on faces alone, so a zone whose material turns out to be missing still
    // makes HasZones true.
    zone.used = true;
    facesInUsedZones += zone.faceCount;
    // A LensOff zone has no lit material, and a LensOn zone has none when no row bears that label;
    // both then show their rest material even with the lens on.
    const bool lit = lensOn && zone.onMaterialId > 0;
    const int32_t candidate = lit ? zone.onMaterialId : zone.restMaterialId;
    if (candidate > 0 && UsablePbrMaterial(db, candidate)) {
      zone.materialId = candidate;
      zone.reason = lit ? kZoneOn : kZoneRest;
    } else {
      zone.materialId = 0;
      zone.reason = kZoneMaterialMissing;
    }
  }
  part.facesOutsideZones = part.faceCount - facesInUsedZones;
  part.zonesReason = part.HasZones() ? kZonesApplied : kZonesNoneApplied;
}

}  // namespace

const char* MaterialReasonCode(MaterialReason reason) {
  const int32_t value = reason;
  // The enum has a fixed int32_t base and can hold any value of that type, so the range is checked
  // before indexing.
  if (value < 1 || value > static_cast<int32_t>(kReasonTexts.size())) return "none";
  return kReasonTexts[static_cast<size_t>(value - 1)];
}

bool ResolvedPartMaterials::HasZones() const {
  return std::any_of(zones.begin(), zones.end(), [](const ResolvedMaterialZone& z) { return z.used; });
}

const PbrMaterialRecord* UsablePbrMaterial(const ProjectorDatabase& db, int32_t idPbrMaterial) {
  if (idPbrMaterial <= 0) return nullptr;
  const PbrMaterialRecord* row = db.GetPbrMaterialById(idPbrMaterial);
  return row && !row->Label.empty() ? row : nullptr;
}

int32_t PbrMaterialIdByLabel(const ProjectorDatabase& db, const std::string& label) {
  // Without this check an empty label would match the first unlabelled row.
  if (label.empty()) return 0;
  for (const PbrMaterialRecord& row : db.GetPbrMaterials()) {
    if (row.Label == label) return row.IdPbrMaterial;
  }
  return 0;
}

int32_t LensBodyMaterialId(const ProjectorDatabase& db) { return PbrMaterialIdByLabel(db, "LensBody"); }
int32_t LensOffMaterialId(const ProjectorDatabase& db) { return PbrMaterialIdByLabel(db, "LensOff"); }
int32_t LensOnMaterialId(const ProjectorDatabase& db) { return PbrMaterialIdByLabel(db, "LensOn"); }

// Tries the requested pair, then the projector's default relation. If lens 7 has no relation and
// the default names lens 3, the answer is 3; with no default it stays 7, so the caller can still
// look that lens up. The reason pointer may be null.
int32_t ResolveLensRef(const ProjectorDatabase& db, int32_t idProjector, int32_t idLens,
                       MaterialReason* reason) {
  MaterialReason why;
  int32_t resolved = idLens;
  if (idLens < 1) {
    const RelationRecord* fallback = db.GetDefaultRelationForProjector(idProjector);
    why = fallback ? kLensDefault : kLensNone;
    if (fallback) resolved = fallback->IdLens;
  } else if (const RelationRecord* relation = db.GetRelation(idProjector, idLens)) {
    why = kLensRequested;
    resolved = relation->IdLens;
  } else {
    const RelationRecord* fallback = db.GetDefaultRelationForProjector(idProjector);
    why = fallback ? kLensDefaultSubstituted : kLensRequestedNoRelation;
    if (fallback) resolved = fallback->IdLens;
  }
  if (reason) *reason = why;
  return resolved;
}

ResolvedPartMaterials ResolveBodyMaterials(const ProjectorDatabase& db, const ProjectorRecord& projector,
                                           bool /*lensOn*/) {
  return ResolveWholePart(db, projector.IdPbrMaterial, projector.Model3DName);
}

ResolvedPartMaterials ResolveAccessoryMaterials(const ProjectorDatabase& db, const AccessoryRecord& accessory) {
  return ResolveWholePart(db, accessory.IdPbrMaterial, accessory.Model3DName);
}

ResolvedPartMaterials ResolveLensMaterials(const ProjectorDatabase& db, const LensRecord& lens, bool lensOn) {
  ResolvedPartMaterials part;
  const Model3DGeometry* model = DescribeMesh(db, lens.Model3DName, part);
  const bool anyName = model && std::any_of(model->materialNames.begin(), model->materialNames.end(),
                                            [](const std::string& n) { return !n.empty(); });
  if (lens.Model3DName.empty()) {
    part.zonesReason = kZonesNone;
  } else if (!model) {
    part.zonesReason = kZonesIgnoredNoMesh;
  } else if (model->isProcedural) {
    part.zonesReason = kZonesIgnoredProcedural;
  } else if (!anyName) {
    part.zonesReason = kZonesNone;
    part.facesOutsideZones = part.faceCount;
  } else if (model->faces.empty() || model->faceMaterials.size() != model->faces.size()) {
    // Without exactly one slot entry per face the zone counts could not be set against faceCount,
    // so the slots are ignored.
    part.zonesReason = kZonesIgnoredNoFaceSlots;
    part.facesOutsideZones = part.faceCount;
  } else {
    BuildZones(db, *model, lensOn, part);
  }

  if (part.HasZones()) {
    part.baseReason = kNoBaseUnderZones;
    return part;
  }
  // Reached when no zone has faces. A material labelled LensBody wins over the lens row's own
  // material, which matters only when that label is absent.
  const int32_t lensBody = LensBodyMaterialId(db);
  if (lensBody > 0) {
    part.baseMaterialId = lensBody;
    part.baseReason = kLensBodyByLabel;
  } else if (const PbrMaterialRecord* own = lens.IdPbrMaterial > 0 ? db.GetPbrMaterialById(lens.IdPbrMaterial)
                                                                     : nullptr) {
    part.baseMaterialId = own->Label.empty() ? 0 : lens.IdPbrMaterial;
    part.baseReason = own->Label.empty() ? kLensOwnMaterialUnlabelled : kLensOwnMaterial;
  } else {
    part.baseReason = kLensNoMaterial;
  }
  return part;
}

ResolvedProjectorMaterials ResolveProjectorMaterials(const ProjectorDatabase& db, int32_t idProjector,
                                                     int32_t idLens, bool lensOn) {
  ResolvedProjectorMaterials result;
  result.projectorId = idProjector;
  result.requestedLensId = idLens;
  result.lensOn = lensOn;
  const ProjectorRecord* projector = db.GetProjectorById(idProjector);
  // The lens is not looked at for an unknown projector, so lensId stays 0 and lensReason stays
  // kMaterialReasonNone.
  if (!projector) return result;
  result.projectorFound = true;
  result.body = ResolveBodyMaterials(db, *projector, lensOn);
  result.lensId = ResolveLensRef(db, idProjector, idLens, &result.lensReason);
  if (result.lensId > 0) {
    if (const LensRecord* lens = db.GetLensById(result.lensId)) {
      result.lensFound = true;
      result.lens = ResolveLensMaterials(db, *lens, lensOn);
    } else {
      // Replaces the reason from ResolveLensRef, while lensId keeps the id that had no row.
      result.lensReason = kLensMissing;
    }
  }
  return result;
}

}  // namespace kestrune
