#include "hierarchy/material_pass.h"

#include "ground/host_ptr.h"
#include "materials/casing_materials.h"
#include "hierarchy/projector_beams.h"
#include "hierarchy/projector_builder.h"
#include "settings/projector_params.h"
#include "settings/projector_records_query.h"
#include "database/shared_projector_database.h"
#include "settings/projector_settings.h"
#include "materials/scene_materials.h"
#include "materials/slide_material.h"
#include "settings/projector_values.h"

#include "MaterialResolver.h"
#include "ProjectorDatabase.h"
#include "ground/plugin_ids.h"

#include <algorithm>

namespace cinema {
namespace {

Bool Wanted(const std::vector<maxon::String>& wanted, const maxon::String& name) {
  return std::find(wanted.begin(), wanted.end(), name) != wanted.end();
}

void AddLabel(const kestrune::ProjectorDatabase& db, Int32 id, const Vector& tint, std::vector<maxon::String>& names) {
  if (id <= 0) return;
  const kestrune::PbrMaterialRecord* rec = db.GetPbrMaterialById(id);
  if (rec && !rec->Label.empty()) names.push_back(TintedMaterialName(rec->Label, tint));
}

void WantedOf(BaseObject* op, const kestrune::ProjectorDatabase* db, std::vector<maxon::String>& names) {
  const BaseContainer* bc = op->GetDataInstance();
  if (maxon::String casing; ProjectorBuilderCasingMaterialName(op, casing)) {
    names.push_back(casing);
    return;
  }
  if (op->GetType() != ID_PROJECTOR_GENERATOR || !bc) return;
  if (bc->GetInt32(PROJ_SOURCE_MODE) != 0) {
    CustomCasingWear worn;
    if (!ReadWornCasing(bc, worn)) worn = WantedCasingOf(bc);
    names.push_back(CustomCasingMaterialName(worn.skin, worn.tint));
    return;
  }
  if (!db) return;
  const Vector white(1, 1, 1);
  const auto resolved = kestrune::ResolveProjectorMaterials(*db, bc->GetInt32(PROJ_MODEL_ID), bc->GetInt32(PROJ_LENS_ID), false);
  if (resolved.projectorFound) {
    AddLabel(*db, resolved.body.baseMaterialId, ProjectorVector(bc, PROJ_COLOUR, white), names);
    CollectModelZoneMaterialNames(*db, resolved.body.modelName, names);
  }
  if (resolved.lensFound) {
    AddLabel(*db, resolved.lens.baseMaterialId, white, names);
    CollectModelZoneMaterialNames(*db, resolved.lens.modelName, names);
  }
  if (const Int32 frame = FrameAccessoryOf(ReadFrameChoice(*bc)); frame != 0)
    if (const kestrune::AccessoryRecord* acc = db->GetAccessoryById(frame))
      AddLabel(*db, kestrune::ResolveAccessoryMaterials(*db, *acc).baseMaterialId, white, names);
  if (const auto rec = ProjectorRecordsOf(op); rec && rec->loaded)
    for (const auto* zones : {&rec->bodyZones, &rec->lensZones})
      for (const MeshMaterialZone& z : *zones) {
        AddLabel(*db, z.restMaterialId, white, names);
        AddLabel(*db, z.litMaterialId, white, names);
      }
}

void CollectTextured(BaseObject* first, std::set<BaseMaterial*>& used, const BaseDocument* doc) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    for (BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) {
      if (t->GetType() != Ttexture) continue;
      if (BaseList2D* m = t->GetDataInstance()->GetLink(TEXTURETAG_MATERIAL, doc); m && m->IsInstanceOf(Mbase))
        used.insert(static_cast<BaseMaterial*>(m));
    }
    CollectTextured(op->GetDeformCache(), used, doc);
    CollectTextured(op->GetCache(), used, doc);
    CollectTextured(op->GetDown(), used, doc);
  }
}

} // namespace

void CollectModelZoneMaterialNames(const kestrune::ProjectorDatabase& db, const std::string& modelName,
                                   std::vector<maxon::String>& names) {
  if (modelName.empty()) return;
  for (const kestrune::Model3DMaterialRecord* slot : db.GetModel3DMaterialsForModel(modelName)) {
    AddLabel(db, slot->IdPbrMaterial, Vector(1, 1, 1), names);
    AddLabel(db, slot->IdPbrMaterialOn, Vector(1, 1, 1), names);
  }
}

void CollectWantedClassicMaterialNames(BaseObject* first, const kestrune::ProjectorDatabase* db,
                                       std::vector<maxon::String>& names) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    WantedOf(op, db, names);
    CollectWantedClassicMaterialNames(op->GetDown(), db, names);
  }
}

void CollectTexturedMaterials(BaseObject* first, std::set<BaseMaterial*>& used) {
  CollectTextured(first, used, first ? first->GetDocument() : nullptr);
}

void ProjectorCleanupOrphanClassicMaterials(BaseDocument* doc) {
  if (!doc || !GeIsMainThread()) return;
  const auto db = GetSharedProjectorDatabase();
  std::vector<maxon::String> wanted;
  CollectWantedClassicMaterialNames(doc->GetFirstObject(), db.get(), wanted);
  if (db)
    for (const kestrune::Model3DMaterialRecord& row : db->GetModel3DMaterials()) {
      AddLabel(*db, row.IdPbrMaterial, Vector(1, 1, 1), wanted);
      AddLabel(*db, row.IdPbrMaterialOn, Vector(1, 1, 1), wanted);
    }
  std::vector<BaseMaterial*> candidates;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) {
    // Only what the plug-in made and marked as its own; a user's material never qualifies.
    if (!m->GetNBit(NBIT_PLUGIN_MATERIAL)) continue;
    const BaseContainer* mc = m->GetDataInstance();
    const Int32 kind = mc->GetInt32(ID_MATERIAL_KIND);
    if (kind == MATERIAL_KIND_BODY || kind == MATERIAL_KIND_CLASSIC) {
      if (!Wanted(wanted, m->GetName())) candidates.push_back(m);
    } else if (kind == MATERIAL_KIND_LENS_ON) {
      if (!mc->GetLink(ID_MATERIAL_OWNER, doc)) candidates.push_back(m);
    }
  }
  if (candidates.empty()) return;
  std::set<BaseMaterial*> used;
  CollectTexturedMaterials(doc->GetFirstObject(), used);
  for (BaseMaterial* m : candidates) {
    if (used.count(m)) continue;
    m->Remove();
    HostPtr<BaseMaterial> removed(m);
  }
}

} // namespace cinema
