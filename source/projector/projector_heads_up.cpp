// The node's side of its heads-up drawing: the icons, the image-circle overlay and the
// throw-ratio gauge are parts in viewport/; these members hand them the node's records,
// placement and last handle.
#include "projector/projector_heads_up.h"

#include "projector/projector_node.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"
#include "viewport/viewport_icons.h"
#include "viewport/viewport_overlays.h"

#include <algorithm>
#include <cmath>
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

void ProjectorGenerator::LoadIconBitmaps() { node_->icons_.Load(); }

bool ProjectorGenerator::ProjectorCameraCenteredIconPos(BaseObject* op, BaseDraw* bd, int handle, Vector& pos) {
  return cinema::ProjectorCameraCenteredIconPos(op, bd, handle, pos);
}

bool ProjectorGenerator::BankingKnobScreenLookThrough(BaseObject* op, BaseDraw* bd, const BaseContainer* bc,
                                                      const HandleInfo& info, Vector& pos, double& angle) const {
  BaseObject* camera = bc ? LookThroughCamera(op, bd) : nullptr;
  return camera && BankingKnobLookThrough(bd, KnobView(*this, op, bc, camera), info, pos, angle);
}

std::vector<ProjectorNode::HudIconSpot> ProjectorNode::HudIconSpots(BaseObject* op, BaseDraw* bd,
                                                                    bool lookThrough) const {
  std::vector<HudIconSpot> spots;
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc || !bd) return spots;
  const Matrix mg = op->GetMg();
  const ProjectorSettings s = ReadSettings(*bc);
  const auto records = self.GetCachedDbRuntimeData(bc);
  const OpticsResult optics = PublishedOptics(s, records && records->loaded ? records.get() : nullptr);
  const ProjectorPose pose = Pose();
  using H = ProjectorHandle;
  for (Int32 i = 0; i < kProjectorHandleCount; ++i) {
    const H h = H(i);
    if (h == H::ShiftTile || IsGaugeHandle(i) || (lookThrough && (h == H::BodyCentre || h == H::Rig))) continue;
    if ((h == H::AimPoint || h == H::ScreenWidth) && !s.showHandleIcons) continue;
    if (h == H::Body || h == H::BodyCentre) continue;
    HandleInfo info;
    info.radius = 100;
    info.type = HANDLECONSTRAINTTYPE::LINEAR;
    ProjectorHandleInfo(op, i, pose, s, optics, info);
    if (info.type == HANDLECONSTRAINTTYPE::INVALID) continue;
    HudIconSpot spot;
    spot.handle = i;
    if (h == H::AimPoint || h == H::ScreenWidth) {
      spot.icon = h == H::AimPoint ? ProjectorIcon::LENS_SHIFT : ProjectorIcon::SCREEN_WIDTH;
      if (!cinema::ProjectorCameraCenteredIconPos(op, bd, i, spot.at)) spot.at = bd->WS(mg * info.position);
    } else if (h == H::Banking) {
      spot.icon = ProjectorIcon::BANKING;
      if (!self.BankingKnobScreenLookThrough(op, bd, bc, info, spot.at, spot.angle)) {
        const Vector A = mg * info.position;
        spot.at = bd->WS(A);
        Vector c, x, y, z;
        double r = 0;
        if (BankingRingFrame(op, pose, s, optics, c, x, y, z, r)) {
          const double theta = s.banking + 3.14159265358979323846 / 2;
          const Vector B = mg * (info.position + y * std::cos(theta) - x * std::sin(theta));
          const Vector sC = bd->WS(A + (B - A) * 10);
          spot.angle = std::atan2(sC.y - spot.at.y, sC.x - spot.at.x);
        }
      }
    } else {
      spot.icon = ProjectorIcon::AXIS_CENTRE;
      spot.at = bd->WS(mg * info.position);
    }
    spot.shown = spot.at;
    spots.push_back(spot);
  }
  // The screen-width icon and the banking knob stand a little way from the target in the
  // scene: when the picture is small on screen their discs would lie on the target's.
  const auto target = std::find_if(spots.begin(), spots.end(),
                                   [](const HudIconSpot& p) { return p.handle == HandleId(H::AimPoint); });
  // Looking through, the icons keep the places set about the view's centre.
  if (target != spots.end() && !lookThrough) {
    std::vector<size_t> moved;
    std::vector<Vector> points;
    for (size_t k = 0; k < spots.size(); ++k)
      if (spots[k].handle == HandleId(H::ScreenWidth) || spots[k].handle == HandleId(H::Banking)) {
        moved.push_back(k);
        points.push_back(spots[k].at);
      }
    SpreadHudIcons(target->at, points, ProjectorHandleIconSizePref());
    for (size_t k = 0; k < moved.size(); ++k) spots[moved[k]].shown = points[k];
  }
  return spots;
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

IcScreenTransform ProjectorGenerator::ComputeIcScreenTransform(BaseObject* op, BaseDraw* bd) const {
  return cinema::ComputeIcScreenTransform(node_->records_.GetIcDrawState().get(), op, bd);
}

bool ProjectorGenerator::IcGripCorner(BaseObject* op, BaseDraw* bd, double& gx, double& gy) const {
  return cinema::IcGripCorner(node_->records_.GetIcDrawState().get(), op, bd, gx, gy);
}

IcDecoLayout ProjectorGenerator::ComputeIcDecoLayout(double a, double b, double c, bool icons) {
  return cinema::ComputeIcDecoLayout(a, b, c, icons);
}

void ProjectorGenerator::BlitBand(BaseDraw* bd, const BaseBitmap* bmp, double x1, double y1, double x2, double y2,
                                  double u, double v, bool restore) {
  cinema::BlitBand(bd, bmp, x1, y1, x2, y2, u, v, restore);
}

void ProjectorGenerator::DrawIcGrip(BaseDraw* bd, double gx, double gy) { cinema::DrawIcGrip(bd, gx, gy); }

void ProjectorNode::DrawIcOverlayObjectPass(BaseObject* op, BaseDraw* bd, const BaseContainer& bc, double aspect) {
  overlay_.DrawObjectPass(op, bd, bc, HeldIcInput(self, bc, aspect).input);
}

void ProjectorNode::DrawIcOverlayHandlesPass(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh,
                                             const BaseContainer& bc, double aspect) {
  overlay_.DrawHandlesPass(op, bd, bh->IsHighlighted(), bc, HeldIcInput(self, bc, aspect).input, icons_);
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
