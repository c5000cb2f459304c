// What a projector shines with: the projection light shaped to the lens-shifted image,
// the beam box in front of the lens that shows the slide, the per-machine groups of a
// stacked rig with their mapping cameras, and the gobo images of the slide.
#pragma once

#include <cinema/cinema.h>

#include "optics/projector_optics.h"
#include "records/projector_record_cache.h"

#include <algorithm>
#include <vector>

namespace cinema {

enum : Int32 {
  ID_REDSHIFT_LIGHT = 1036751,

  // The cached projector camera.
  NBIT_PROJECTOR_MARK = 78,
};

// One built machine of a stack.
struct StackUnitNode {
  BaseObject* unitNull = nullptr;
  StackUnitPlan plan;
};

// What a beam needs to project its slide as a gobo.
struct RedshiftBeam {
  BaseObject* projector = nullptr;
  BaseDocument* document = nullptr;
  Int32 unitKey = 0;
  Int32 resolution = 1920;
  Int32 mode = 0;  // 0 not the renderer, 1 editor build, 2 render build
};

// Unit keys are row x 64 + column + 33; plans beyond kMaxStackSide are not built.
inline Int32 StackUnitKey(Int32 row, Int32 column) { return row * 64 + column + 33; }

// A texture tag on obj after pred: material, UVW projection and, when not empty, the
// selection restriction.
// Stacking on with at least two machines; counts of any size, without overflow.
inline Bool IsStackedRig(const StackConfig& c) {
  return c.enabled && Int64(std::max<Int32>(c.rows, 1)) * Int64(std::max<Int32>(c.columns, 1)) >= 2;
}

// The unit plans of a stacked projector, each side bounded by kMaxStackSide.
void PlanStackUnits(BaseObject* op, const DbRuntimeData* records, const StackConfig& config,
                    std::vector<StackUnitPlan>& plans);
// Hides every object named with "ProjectionLight" in the tree, in the viewport only.
void HideEveryProjectionLightIn(BaseObject* first);

BaseObject* CreateProjectionLight();
// Leaves the casings (see BwOwnCasings) out of the light, each with all it holds.
void ExcludeCasingFromProjectionLight(BaseObject* light, const std::vector<BaseObject*>& casings);
// The frustum of an image 1 wide and aspect high at throwRatio, shifted in image widths.
void ComputeProjectionCone(Float throwRatio, Float aspect, Float shiftX, Float shiftY, Matrix& frame, Float& tanX,
                           Float& tanY);
void ConfigureBeamUnderParent(BaseObject* parent, const Vector& direction, Float throwRatio, Float aspect,
                              Float shiftX, Float shiftY, Float gateClearance, const RedshiftBeam* beam,
                              Float brightness);

void BuildStackUnitGroups(BaseObject* boxOrigin, BaseObject* body, BaseObject* lens,
                          const std::vector<StackUnitPlan>& plans, std::vector<BaseObject*>& clones,
                          std::vector<BaseObject*>& chassisList, std::vector<StackUnitNode>& nodes,
                          BaseObject* chassis);
void DropStackPattern(BaseObject*& body, BaseObject*& lens, BaseObject*& chassis);
void ConfigureProjectionOpenBox(BaseObject* box, BaseObject* projector, BaseDocument* doc, Float throwRatio,
                                Float aspect, Float shiftX, Float shiftY, Bool slide);
void OrientBeamGates(BaseObject* boxOrigin, const Matrix& rotation);
void AddStackUnitMapCamera(BaseObject* unitNull, const Vector& direction, Float throwRatio, Float aspect,
                           Float shiftX, Float shiftY, Int32 unitKey);

// The protection tag's rotation lock, one of the three lock switches that keep the
// projector camera in place.
inline constexpr Int32 kProtectionRotationLock = 1002;
// The picture's height over its width from its output pixels; 1 without a picture.
inline Float PictureAspect(Int32 outW, Int32 outH) {
  return (outH <= 0 || outW < 1) ? 1.0 : Float(outH) / Float(outW);
}
// Puts the projector camera under root: it looks along direction (root's space) through a
// picture of throwRatio and the output pixels outW x outH, shifted by shiftX, shiftY (image
// widths, the lens offset included), its near plane clear of the beam box's gates at
// clearance (cm). The camera of previousCache is taken over when it holds one.
void PlaceProjectorCamera(BaseObject* root, BaseObject* previousCache, const Vector& direction, Float throwRatio,
                          Int32 outW, Int32 outH, Float shiftX, Float shiftY, Float clearance);

// Drops the view gobos a projector that is gone kept in that document, with their files
// (copies of it in other documents, a render's among them, keep theirs).
void ForgetViewGobos(const BaseDocument* document, UInt64 objectGuid);

// Gobo files currently held for views and for renders (for tests and clean-up checks).
struct GoboCacheCounts {
  Int32 viewSlots = 0;
  Int32 renderSlots = 0;
  Int32 bakes = 0;
};
GoboCacheCounts GoboCacheState();

} // namespace cinema
