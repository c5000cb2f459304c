#pragma once

// Decides which PBR material each part of a catalogue projector gets (body,
// lens, accessory), and for lens meshes that follow the zone convention which
// material each zone shows at rest and when lit. Every decision carries a
// reason. Stateless; any thread that may read the loaded database.
//
// Zone convention: a slot named "LensOn" is the glass that lights up (rest:
// the material labelled "LensOff", lit: "LensOn"); a slot named "LensOff" is
// the barrel ("LensBody", no lit material).

#include <cstdint>
#include <string>
#include <vector>

#include "ProjectorDatabase.h"

namespace kestrune {

enum MaterialReason : int32_t {
  kMaterialReasonNone = 0,
  kLensRequested = 1,
  kLensDefault = 2,
  kLensDefaultSubstituted = 3,
  kLensRequestedNoRelation = 4,
  kLensNone = 5,
  kLensMissing = 6,
  kEntityMaterial = 7,
  kEntityMaterialNull = 8,
  kEntityMaterialMissing = 9,
  kEntityMaterialUnlabelled = 10,
  kLensBodyByLabel = 11,
  kLensOwnMaterial = 12,
  kLensOwnMaterialUnlabelled = 13,
  kLensNoMaterial = 14,
  kNoBaseUnderZones = 15,
  kZonesNone = 16,
  kZonesApplied = 17,
  kZonesNoneApplied = 18,
  kZonesIgnoredNoFaceSlots = 19,
  kZonesIgnoredProcedural = 20,
  kZonesIgnoredNoMesh = 21,
  kZoneRest = 22,
  kZoneOn = 23,
  kZoneMaterialMissing = 24,
  kZoneUnusedByMesh = 25,
  kZoneNotInConvention = 26,
};

// The reason's fixed text; "none" for 0 and anything outside 1 to 26.
const char* MaterialReasonCode(MaterialReason reason);

struct ResolvedMaterialZone {
  int32_t slotIndex = 0;
  std::string slotName;
  int32_t restMaterialId = 0;
  int32_t onMaterialId = 0;
  int32_t faceCount = 0;
  bool used = false;
  int32_t materialId = 0;
  MaterialReason reason = kMaterialReasonNone;
};

struct ResolvedPartMaterials {
  std::string modelName;
  bool hasMesh = false;
  bool isProcedural = false;
  int32_t faceCount = 0;
  int32_t baseMaterialId = 0;
  MaterialReason baseReason = kMaterialReasonNone;
  MaterialReason zonesReason = kMaterialReasonNone;
  std::vector<ResolvedMaterialZone> zones;  // in slot index order
  int32_t facesOutsideZones = 0;

  bool HasZones() const;
};

struct ResolvedProjectorMaterials {
  int32_t projectorId = 0;
  bool projectorFound = false;
  int32_t requestedLensId = 0;
  int32_t lensId = 0;
  MaterialReason lensReason = kMaterialReasonNone;
  bool lensFound = false;
  bool lensOn = false;
  ResolvedPartMaterials body;
  ResolvedPartMaterials lens;
};

// A material row that exists and has a label; null otherwise.
const PbrMaterialRecord* UsablePbrMaterial(const ProjectorDatabase& db, int32_t idPbrMaterial);
// The first material (ascending id) with exactly this label; 0 when none.
int32_t PbrMaterialIdByLabel(const ProjectorDatabase& db, const std::string& label);
int32_t LensBodyMaterialId(const ProjectorDatabase& db);
int32_t LensOffMaterialId(const ProjectorDatabase& db);
int32_t LensOnMaterialId(const ProjectorDatabase& db);

int32_t ResolveLensRef(const ProjectorDatabase& db, int32_t idProjector, int32_t idLens,
                       MaterialReason* reason);
// lensOn does not change a body's result.
ResolvedPartMaterials ResolveBodyMaterials(const ProjectorDatabase& db, const ProjectorRecord& projector,
                                           bool lensOn);
ResolvedPartMaterials ResolveAccessoryMaterials(const ProjectorDatabase& db, const AccessoryRecord& accessory);
ResolvedPartMaterials ResolveLensMaterials(const ProjectorDatabase& db, const LensRecord& lens, bool lensOn);
ResolvedProjectorMaterials ResolveProjectorMaterials(const ProjectorDatabase& db, int32_t idProjector,
                                                     int32_t idLens, bool lensOn);

}  // namespace kestrune
