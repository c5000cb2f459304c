/*
 * Gathers the names of the materials that a document's projectors call for, and deletes the
 * plug-in's own materials that no projector names and no texture tag uses. The clean-up first
 * walks the hierarchy for names, adds the catalogue's zone materials, then sorts the list its
 * lookups rely on. Marked materials missing from that list become candidates, and a second walk,
 * which enters the caches too, spares those still linked. A separate hash over the same inputs
 * lets a caller tell whether anything has changed since the last clean-up.
 */
#include "hierarchy/material_pass.h"

#include "ground/hash_mix.h"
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
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace cinema {
namespace {

// `wanted` sorted: a lookup per material, not a walk over every projector's names.
Bool Wanted(const std::vector<maxon::String>& wanted, const maxon::String& name) {
  return std::binary_search(wanted.begin(), wanted.end(), name);
}

// The names a catalogue projector wants follow from its model, lens, colour, frame and
// record: projectors alike are resolved once per walk.
using WantedKey = std::tuple<Int32, Int32, std::uint64_t, std::uint64_t, std::uint64_t, Int32, const void*>;
using WantedMemo = std::map<WantedKey, std::vector<maxon::String>>;

// The colour enters the key as raw bits, because a NaN compared with less-than would break the
// map's ordering. The price is small: 0.0 and -0.0 count as different and are resolved twice.
std::uint64_t Bits(Float v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// An id of zero or less, an unknown record and an empty label all add nothing, so callers pass ids
// on unchecked.
void AddLabel(const kestrune::ProjectorDatabase& db, Int32 id, const Vector& tint, std::vector<maxon::String>& names) {
  if (id <= 0) return;
  const kestrune::PbrMaterialRecord* rec = db.GetPbrMaterialById(id);
  if (rec && !rec->Label.empty()) names.push_back(TintedMaterialName(rec->Label, tint));
}

void CatalogueWantedOf(BaseObject* op, const BaseContainer* bc, const kestrune::ProjectorDatabase& db,
                       const std::shared_ptr<const DbRuntimeData>& rec, std::vector<maxon::String>& names);

// Appends the names one object calls for and may repeat names already in the list. A casing name
// from the builder ends the search. Otherwise only projector generators count, and custom ones
// (source mode not 0) are handled before the catalogue check because they need no database.
void WantedOf(BaseObject* op, const kestrune::ProjectorDatabase* db, std::vector<maxon::String>& names,
              WantedMemo& memo) {
  const BaseContainer* bc = op->GetDataInstance();
  if (maxon::String casing; ProjectorBuilderCasingMaterialName(op, casing)) {
    names.push_back(casing);
    return;
  }
  if (op->GetType() != ID_PROJECTOR_GENERATOR || !bc) return;
  if (bc->GetInt32(PROJ_SOURCE_MODE) != 0) {
    // The casing recorded as worn comes first; the one the settings ask for is used only when no
    // record can be read.
    CustomCasingWear worn;
    if (!ReadWornCasing(bc, worn)) worn = WantedCasingOf(bc);
    names.push_back(CustomCasingMaterialName(worn.skin, worn.tint));
    return;
  }
  if (!db) return;
  const auto rec = ProjectorRecordsOf(op);
  const Vector colour = ProjectorVector(bc, PROJ_COLOUR, Vector(1, 1, 1));
  const WantedKey key{bc->GetInt32(PROJ_MODEL_ID), bc->GetInt32(PROJ_LENS_ID), Bits(colour.x), Bits(colour.y),
                      Bits(colour.z), ReadFrameChoice(*bc), rec.get()};
  auto it = memo.find(key);
  if (it == memo.end()) {
    // Resolved into a list of its own, so that the memo stores this projector's names without
    // those already gathered from others.
    std::vector<maxon::String> own;
    CatalogueWantedOf(op, bc, *db, rec, own);
    it = memo.emplace(key, std::move(own)).first;
  }
  names.insert(names.end(), it->second.begin(), it->second.end());
}

// Whatever is read here has to be part of WantedKey, or two projectors that differ in it would
// share one memo entry. Only the body's base material takes the projector's colour; lens, frame
// and zones are named in white.
void CatalogueWantedOf(BaseObject* op, const BaseContainer* bc, const kestrune::ProjectorDatabase& db,
                       const std::shared_ptr<const DbRuntimeData>& rec, std::vector<maxon::String>& names) {
  (void)op;
  const Vector white(1, 1, 1);
  const auto resolved = kestrune::ResolveProjectorMaterials(db, bc->GetInt32(PROJ_MODEL_ID), bc->GetInt32(PROJ_LENS_ID), false);
  if (resolved.projectorFound) {
    AddLabel(db, resolved.body.baseMaterialId, ProjectorVector(bc, PROJ_COLOUR, white), names);
    CollectModelZoneMaterialNames(db, resolved.body.modelName, names);
  }
  if (resolved.lensFound) {
    AddLabel(db, resolved.lens.baseMaterialId, white, names);
    CollectModelZoneMaterialNames(db, resolved.lens.modelName, names);
  }
  if (const Int32 frame = FrameAccessoryOf(ReadFrameChoice(*bc)); frame != 0)
    if (const kestrune::AccessoryRecord* acc = db.GetAccessoryById(frame))
      AddLabel(db, kestrune::ResolveAccessoryMaterials(db, *acc).baseMaterialId, white, names);
  // Both states of a zone are wanted whatever the lamp does now, so that switching it does not
  // orphan the other material.
  if (rec && rec->loaded)
    for (const auto* zones : {&rec->bodyZones, &rec->lensZones})
      for (const MeshMaterialZone& z : *zones) {
        AddLabel(db, z.restMaterialId, white, names);
        AddLabel(db, z.litMaterialId, white, names);
      }
}

// Siblings are taken by the loop and children by recursion, so the call depth follows the nesting
// and not the number of objects. Caches are not entered here.
void CollectWanted(BaseObject* first, const kestrune::ProjectorDatabase* db, std::vector<maxon::String>& names,
                   WantedMemo& memo) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    WantedOf(op, db, names, memo);
    CollectWanted(op->GetDown(), db, names, memo);
  }
}

// Generated objects live in the caches, so a material used only by a built projector is found only
// by descending there.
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
  WantedMemo memo;
  CollectWanted(first, db, names, memo);
}

void CollectTexturedMaterials(BaseObject* first, std::set<BaseMaterial*>& used) {
  CollectTextured(first, used, first ? first->GetDocument() : nullptr);
}

void ProjectorCleanupOrphanClassicMaterials(BaseDocument* doc) {
  if (!doc || !GeIsMainThread()) return;
  const auto db = GetSharedProjectorDatabase();
  std::vector<maxon::String> wanted;
  CollectWantedClassicMaterialNames(doc->GetFirstObject(), db.get(), wanted);
  // The zone materials of every catalogue model count as wanted, in white, even when no projector
  // in the document uses that model.
  if (db)
    for (const kestrune::Model3DMaterialRecord& row : db->GetModel3DMaterials()) {
      AddLabel(*db, row.IdPbrMaterial, Vector(1, 1, 1), wanted);
      AddLabel(*db, row.IdPbrMaterialOn, Vector(1, 1, 1), wanted);
    }
  // Wanted searches by halving and would miss names in an unsorted list.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<BaseMaterial*> candidates;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) {
    // Only what the plug-in made and marked as its own; a user's material never qualifies.
    if (!m->GetNBit(NBIT_PLUGIN_MATERIAL)) continue;
    const BaseContainer* mc = m->GetDataInstance();
    const Int32 kind = mc->GetInt32(ID_MATERIAL_KIND);
    if (kind == MATERIAL_KIND_BODY || kind == MATERIAL_KIND_CLASSIC) {
      if (!Wanted(wanted, m->GetName())) candidates.push_back(m);
    } else if (kind == MATERIAL_KIND_LENS_ON) {
      // A lens-on material is judged by its owner link and not by its name: it becomes a candidate
      // once that link no longer resolves.
      if (!mc->GetLink(ID_MATERIAL_OWNER, doc)) candidates.push_back(m);
    }
  }
  if (candidates.empty()) return;
  std::set<BaseMaterial*> used;
  CollectTexturedMaterials(doc->GetFirstObject(), used);
  // Removal waits until the material list has been walked, since unlinking a material during the
  // walk would cut off its GetNext.
  for (BaseMaterial* m : candidates) {
    if (used.count(m)) continue;
    m->Remove();
    HostPtr<BaseMaterial> removed(m);
  }
}

UInt64 OrphanMaterialInputs(BaseDocument* doc) {
  if (!doc) return 0;
  UInt64 h = 1469598103934665603ull;
  const auto mix = [&](UInt64 v) {
    h = FnvStep(h, v);
  };
  // The objects, their caches and the hierarchy; their data, and the materials their
  // texture tags use.
  const std::function<void(BaseObject*)> walk = [&](BaseObject* first) {
    for (BaseObject* op = first; op; op = op->GetNext()) {
      mix(op->GetGUID());
      mix(op->GetDirty(DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE));
      for (BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) {
        mix(t->GetGUID());
        if (t->GetType() != Ttexture) continue;
        const BaseList2D* m = t->GetDataInstance()->GetLink(TEXTURETAG_MATERIAL, doc);
        // 3 stands for a tag whose link leads to no material, so that losing the material changes
        // the result.
        mix(m ? m->GetGUID() : 3);
      }
      walk(op->GetDeformCache());
      walk(op->GetCache());
      walk(op->GetDown());
      // Without this mark nesting would not show: A holding B ends as A, B, 4, 4, while A beside B
      // gives A, 4, B, 4.
      mix(4);  // the end of what lies below
    }
  };
  walk(doc->GetFirstObject());
  // The catalogue the wanted names come from.
  mix(UInt64(reinterpret_cast<std::uintptr_t>(GetSharedProjectorDatabase().get())));
  // The materials: which, in what state, and whether the plug-in marks them as its own.
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) {
    mix(m->GetGUID());
    mix(m->GetDirty(DIRTYFLAGS::DATA));
    mix(m->GetNBit(NBIT_PLUGIN_MATERIAL) ? 1 : 2);
  }
  return h;
}

} // namespace cinema
