// The node's side of its heads-up drawing: the icons, the image-circle overlay and the
// throw-ratio gauge are parts in viewport/; these members hand them the node's records,
// placement and last handle.
#include "projector/projector_heads_up.h"

#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_values.h"
#include "viewport/viewport_icons.h"
#include "viewport/viewport_overlays.h"

#include <vector>

namespace cinema {
namespace {

// What the banking knob's look-through position is measured from: the pinned lens and the
// aim point while they are held, and the ring's axes.
BankingKnobView KnobView(const ProjectorGenerator& node, BaseObject* op, const BaseContainer* bc,
                         BaseObject* camera) {
  const ProjectorGenerator::Placement& p = node.GetPlacement();
  BankingKnobView v;
  v.camera = camera;
  v.mg = op->GetMg();
  v.lensPin = p.lensPinValid ? &p.lensPin : nullptr;
  v.aimPoint = p.lensPinValid && p.aimValid ? &p.aimPoint : nullptr;
  Vector centre, z;
  double radius = 0;
  v.ringKnown = node.GetBankingRingFrame(op, bc, centre, v.ringX, v.ringY, z, radius);
  v.banking = ProjectorFloat(bc, PROJ_BANKING);
  return v;
}

// The overlay's input for one pass, with the snapshots it points into.
struct HeldIcInput {
  HeldIcInput(const ProjectorGenerator& node, const BaseContainer& bc, double aspect)
      : state(node.GetRecordCache().GetIcDrawState()) {
    // Only a reach outline reads the records (for the stack's frame).
    if (state && !state->icOutline.empty()) records = node.GetCachedDbRuntimeData(&bc);
    input = IcOverlayInput{state.get(), records && records->loaded ? records.get() : nullptr, aspect,
                           node.GetPlacement().lastHandle};
  }
  std::shared_ptr<const IcDrawState> state;
  std::shared_ptr<const DbRuntimeData> records;
  IcOverlayInput input;
};

} // namespace

// ---- icons ----

void ProjectorGenerator::LoadIconBitmaps() { icons_.Load(); }

bool ProjectorGenerator::ProjectorCameraCenteredIconPos(BaseObject* op, BaseDraw* bd, int handle, Vector& pos) {
  return cinema::ProjectorCameraCenteredIconPos(op, bd, handle, pos);
}

bool ProjectorGenerator::BankingKnobScreenLookThrough(BaseObject* op, BaseDraw* bd, const BaseContainer* bc,
                                                      const HandleInfo& info, Vector& pos, double& angle) const {
  BaseObject* camera = bc ? LookThroughCamera(op, bd) : nullptr;
  return camera && BankingKnobLookThrough(bd, KnobView(*this, op, bc, camera), info, pos, angle);
}

void ProjectorGenerator::DrawGadgetBackdrop(BaseDraw* bd, double x0, double y0, double x1, double y1) {
  cinema::DrawGadgetBackdrop(bd, x0, y0, x1, y1);
}

void ProjectorGenerator::FillFan(BaseDraw* bd, const Vector* points, int count, const Vector& colour) {
  cinema::FillFan(bd, points, count, colour);
}

// ---- image-circle overlay ----

IcSlotPlacement ProjectorGenerator::ComputeIcSlotPlacement(BaseObject* op, BaseDraw* bd) const {
  return cinema::ComputeIcSlotPlacement(op, bd);
}

ProjectorGenerator::IcScreenTransform ProjectorGenerator::ComputeIcScreenTransform(BaseObject* op,
                                                                                   BaseDraw* bd) const {
  return cinema::ComputeIcScreenTransform(records_.GetIcDrawState().get(), op, bd);
}

bool ProjectorGenerator::IcGripCorner(BaseObject* op, BaseDraw* bd, double& gx, double& gy) const {
  return cinema::IcGripCorner(records_.GetIcDrawState().get(), op, bd, gx, gy);
}

ProjectorGenerator::IcDecoLayout ProjectorGenerator::ComputeIcDecoLayout(double a, double b, double c, bool icons) {
  return cinema::ComputeIcDecoLayout(a, b, c, icons);
}

void ProjectorGenerator::BlitBand(BaseDraw* bd, const BaseBitmap* bmp, double x1, double y1, double x2, double y2,
                                  double u, double v, bool restore) {
  cinema::BlitBand(bd, bmp, x1, y1, x2, y2, u, v, restore);
}

void ProjectorGenerator::DrawIcGrip(BaseDraw* bd, double gx, double gy) { cinema::DrawIcGrip(bd, gx, gy); }

void ProjectorGenerator::DrawIcOverlayObjectPass(BaseObject* op, BaseDraw* bd, const BaseContainer& bc,
                                                 double aspect) {
  overlay_.DrawObjectPass(op, bd, bc, HeldIcInput(*this, bc, aspect).input);
}

void ProjectorGenerator::DrawIcOverlayHandlesPass(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh,
                                                  const BaseContainer& bc, double aspect) {
  overlay_.DrawHandlesPass(op, bd, bh->IsHighlighted(), bc, HeldIcInput(*this, bc, aspect).input, icons_);
}

Int32 ProjectorPickIcOverlayPlace(BaseDocument* doc, BaseDraw* bd, double x, double y) {
  if (!doc || !bd) return 0;
  std::vector<BaseObject*> slots;
  CollectIcOverlaySlots(doc->GetFirstObject(), slots);
  if (slots.empty()) return 0;
  const IcGrid g = ComputeIcGrid(bd, Int32(slots.size()), ProjectorIcOverlayPlacementPref());
  const auto* node = slots.front()->GetNodeData<ProjectorGenerator>();
  double gx = 0, gy = 0;
  const bool grip = g.valid && node && node->IcGripCorner(slots.front(), bd, gx, gy);
  return IcOverlayPlaceAt(g, grip, gx, gy, x, y);
}

// ---- throw-ratio gauge ----

bool ProjectorGenerator::TrGaugeRatioIsEditable(const BaseContainer* bc) {
  if (!bc) return false;
  // Read as stored: an input out of range never lets the gauge set the ratio.
  const Int32 input = bc->GetInt32(PROJ_DRIVING_INPUT);
  return input == Int32(DrivingInput::Width) || input == Int32(DrivingInput::Distance);
}

} // namespace cinema
