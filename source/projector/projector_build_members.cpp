// The node's names for the work of the build and the scene queries, done below it.
#include "projector/projector_generator.h"

#include "hierarchy/projector_assembly.h"
#include "hierarchy/projector_beams.h"
#include "hierarchy/projector_scene_queries.h"
#include "materials/slide_material.h"

namespace cinema {

// Forwards the generator's members to free functions of the same names in namespace cinema,
// passing arguments and results through unchanged. The cinema:: prefix is essential: inside a
// member, the bare name finds the member first, so the call would recurse without end.
// UpdateShadowGateClearance alone adds a step of its own, asking for a redraw after the work is
// done.
BaseObject* ProjectorGenerator::BuildProjectorAssembly(BaseObject* op, const DbRuntimeData* cached,
                                                       Vector* projectionDir, Vector* basePoint, Bool* hasBasePoint) {
  return cinema::BuildProjectorAssembly(op, cached, projectionDir, basePoint, hasBasePoint);
}

BaseObject* ProjectorGenerator::BuildCustomAssembly(BaseObject* op, Vector* projectionDir) {
  return cinema::BuildCustomAssembly(op, projectionDir);
}

void ProjectorGenerator::ConfigureBeamUnderParent(BaseObject* parent, const Vector& direction, Float throwRatio,
                                                  Float aspect, Float shiftX, Float shiftY, Float gateClearance,
                                                  const RedshiftBeam* beam, Float brightness) {
  cinema::ConfigureBeamUnderParent(parent, direction, throwRatio, aspect, shiftX, shiftY, gateClearance, beam,
                                   brightness);
}

void ProjectorGenerator::OrientBeamGates(BaseObject* boxOrigin, const Matrix& rotation) {
  cinema::OrientBeamGates(boxOrigin, rotation);
}

void ProjectorGenerator::AddStackUnitMapCamera(BaseObject* unitNull, const Vector& direction, Float throwRatio,
                                               Float aspect, Float shiftX, Float shiftY, Int32 unitKey) {
  cinema::AddStackUnitMapCamera(unitNull, direction, throwRatio, aspect, shiftX, shiftY, unitKey);
}

void ProjectorGenerator::HideEveryProjectionLightIn(BaseObject* first) { cinema::HideEveryProjectionLightIn(first); }

// The position and handle index are references and must exist, while the anchor, target and their
// flags are pointers handed on as they come.
Bool ProjectorGenerator::LoadPositionsFromContainer(const BaseContainer* bc, Vector& position, Int32& handleIndex,
                                                    Vector* anchor, Bool* hasAnchor, Vector* target, Bool* hasTarget) {
  return cinema::LoadPositionsFromContainer(bc, position, handleIndex, anchor, hasAnchor, target, hasTarget);
}

Bool ProjectorGenerator::SceneBounds(BaseDocument* doc, Vector& min, Vector& max) {
  return cinema::SceneBounds(doc, min, max);
}

// The bounds and the valid flag are passed by reference, so the caller's own variables are the
// ones the walk works on.
void ProjectorGenerator::AccumulateSceneBounds(BaseObject* first, Vector& min, Vector& max, Bool& valid) {
  cinema::AccumulateSceneBounds(first, min, max, valid);
}

Float ProjectorGenerator::SceneDepthDownBeams(BaseObject* first, const Vector& min, const Vector& max) {
  return cinema::SceneDepthDownBeams(first, min, max);
}

// The free function's answer decides whether the viewport is redrawn: on false no request is made,
// which keeps a call without effect from asking for another drawing. The request is a deferred
// one, not a drawing done inside this call.
void ProjectorGenerator::UpdateShadowGateClearance(BaseObject* op, BaseDocument* doc) {
  if (cinema::UpdateShadowGateClearance(op, doc)) RequestDeferredViewportRedraw();
}

void ProjectorGenerator::RefreshSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc) {
  cinema::RefreshSlideMaterialForProjector(projector, doc);
}

} // namespace cinema
