// The physical part of a projector's hierarchy: the "BoxOrigin" null with body, lens,
// chassis, the stack-unit groups and, per machine, the projection light and beam box,
// from the catalogue records of a database projector or the parameters of a custom one.
#pragma once

#include <cinema/cinema.h>

#include "records/projector_record_cache.h"

#include <vector>

namespace cinema {

struct StackConfig;

// A new, free "BoxOrigin" (the caller owns it), or null without container or memory.
// projectionDir is in/out; basePoint and hasBasePoint are reset on entry. known: the
// projector's stack as the caller just read it from these records, else null.
BaseObject* BuildProjectorAssembly(BaseObject* op, const DbRuntimeData* cached, Vector* projectionDir,
                                   Vector* basePoint, Bool* hasBasePoint, const StackConfig* known = nullptr);
BaseObject* BuildCustomAssembly(BaseObject* op, Vector* projectionDir);

void AddPhongTag(BaseObject* obj, Float angleDegrees);
void ApplyClassicPbrMaterial(BaseObject* obj, BaseDocument* doc, Int32 materialId, Bool isBody, const Vector& tint);
void ApplyMeshMaterialZones(BaseObject* mesh, BaseDocument* doc, const std::vector<MeshMaterialZone>& zones,
                            Bool lensOn, BaseMaterial* lensOnMaterial);

} // namespace cinema
