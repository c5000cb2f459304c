// The Custom Projector's draw passes: the object pass reads this pass's settings, optics
// and pose once, then draws each element (viewport/projector_viewport.h); the handles pass
// draws the heads-up handle icons and the overlay's handles. Also what the node's pose,
// records and last handle give the banking ring, the icons' places and the overlay.
#include "projector/projector_generator.h"

#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "settings/projector_types.h"
#include "settings/projector_values.h"
#include "viewport/projector_handles.h"
#include "viewport/projector_viewport.h"
#include "viewport/viewport_icons.h"
#include "viewport/viewport_overlays.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace cinema {
namespace {

// What the banking knob's look-through position is measured from: the pinned lens and the
// aim point while they are held, and the ring's axes.
BankingKnobView KnobView(const ProjectorNode& node, BaseObject* op, const BaseContainer* bc,
                         BaseObject* camera) {
  const ProjectorPlacement& p = node.GetPlacement();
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
  HeldIcInput(const ProjectorNode& node, const BaseContainer& bc, double aspect)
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

ProjectorPose ProjectorNode::Pose() const {
  const ProjectorPlacement& p = placement_;
  return ProjectorPose{beamFrame_, p.aimPoint, p.aimValid, p.lensPin, p.lensPinValid, p.pivotOffset};
}

Vector ProjectorNode::GetDrawPivot(const BaseObject* op) const { return DrawPivot(op,
                                   Pose()); }  bool ProjectorNode::GetBankingRingFrame(const BaseObject* op,
                                   const BaseContainer* bc, Vector& centre, Vector& x, Vector& y, Vector& z,
                                   double& radius) const {
  if (!op || !bc) return false;
  const auto records = GetCachedDbRuntimeData(bc);
  const ProjectorSettings s = ReadSettings(*bc);
  return BankingRingFrame(op, Pose(), s,
                          PublishedOptics(s, records && records->loaded ? records.get() : nullptr),
                          centre, x, y, z, radius);
}

DRAWRESULT ProjectorNode::DrawPass(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) {
  // Draw reaches every visible projector on the main thread: its camera and projection
  // lights stay out of the view, and camera mapping follows the camera.
  if (pass == DRAWPASS::OBJECT && op && GeIsMainThread()) {
    if (ProjectorCamMapPref()) CamMapFollowCacheCamera(op);
    BaseObject* cache = op->GetCache();
    if (BaseObject* camera = FindProjectorCameraInCache(cache); camera && !camera->GetNBit(NBIT::EHIDE))
      camera->ChangeNBit(NBIT::EHIDE, NBITCONTROL::SET);
    HideProjectionLightsInView(cache);
  }
  DRAWRESULT result = DRAWRESULT::SKIP;
  const BaseContainer* bcp = op ? op->GetDataInstance() : nullptr;
  if (!bh || !op || !bd || !bcp) return result;
  const BaseContainer& bc = *bcp;
  const auto records = GetCachedDbRuntimeData(&bc);
  const DbRuntimeData* rec = records && records->loaded ? records.get() : nullptr;
  LoadIconBitmaps();
  const ProjectorSettings s = ReadSettings(bc);
  if (!s.active) return result;
  if (!s.drawUnselected && !op->GetBit(BIT_ACTIVE)) return result;
  if (pass == DRAWPASS::HANDLES) return DrawHandlesPass(op, bd, bh);
  if (pass != DRAWPASS::OBJECT) return result;

  const OpticsResult optics = PublishedOptics(s, rec);
  const ProjectorPose pose = Pose();
  const DrawnPicture picture = PictureInView(op, bh, bd, pose, s, optics, rec);
  bd->SetMatrixObject(op, picture.M);
  DrawTargetLine(bd, picture);
  if (s.showImagePlane) DrawImagePlane(op, bd, picture);
  if (s.showBeam || s.showThrowRange) {
    const BeamLook look = DrawBeamAndThrowRange(op, bd, bh, picture, BeamPlanFor(picture), drawLensRanges_);
    DrawThrowRatioGauge(op, bd, picture, look);
  }
  // No gauge is shown without the preview switch: none may be hit.
  if (!s.showThrowRange) gauge_.Hide();
  if (s.showBankingRing && !s.freeTarget)
    DrawBankingRing(op, bd, picture, pose,
                    bh->IsHighlighted() && placement_.lastHandle == HandleId(ProjectorHandle::Banking));
  if (s.imageCircle && picture.activeView) DrawIcOverlayObjectPass(op, bd, bc, picture.optics.aspect);

  bd->SetMatrixWorld();
  return generator_.ObjectData::Draw(op, DRAWPASS::OBJECT, bd, bh);
}

BeamPlan ProjectorNode::BeamPlanFor(const DrawnPicture& p) const {
  BeamPlan plan;
  plan.rangeResolved = ResolveThrowRatioRange(p.bc, p.records, p.W, plan.rangeMin, plan.rangeMax);
  if (!p.settings.showBeam || !p.settings.stackDrawing) return plan;
  const StackConfig cfg = ReadStackConfig(p.bc, p.records);
  if (cfg.enabled && std::max(1, cfg.rows) * std::max(1, cfg.columns) >= 2)
    generator_.BuildStackUnitPlans(p.bc, p.records, cfg, p.W, p.settings.rigHoldsPicture, plan.units);
  return plan;
}

// The throw-ratio gauge of the active object, in the active view only. A gauge that is not
// drawn for its own reasons cannot be hit either.
void ProjectorNode::DrawThrowRatioGauge(BaseObject* op, BaseDraw* bd, const DrawnPicture& p,
                                        const BeamLook& look) {
  if (!p.settings.showThrowRange) return;
  if (!look.lensesCollected || !p.doc || p.doc->GetActiveObject() != op) {
    gauge_.Hide();
    return;
  }
  if (!p.activeView) return;
  gauge_.LayOut(bd, drawLensRanges_, p.tr, ProjectorGenerator::TrGaugeRatioIsEditable(p.bc),
                placement_.lastHandle == HandleId(ProjectorHandle::GaugeRatio));
  if (gauge_.Layout().valid) gauge_.Draw(bd, p.settings.lensId);
  bd->SetMatrixObject(op, p.M);
}

// The handles shown as heads-up icons at their screen points (while the view looks through
// the projector, the target and screen-width icons sit about the view's centre; icons that
// would cover each other are moved apart), then the overlay's reach, rectangles and icon row.
DRAWRESULT ProjectorNode::DrawHandlesPass(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh) {
  const BaseContainer& bc = *op->GetDataInstance();
  const Matrix mg = op->GetMg();
  BaseDocument* doc = bh->GetDocument();
  BaseObject* camera = FindProjectorCameraInCache(op->GetCache());
  const bool lookThrough = camera && bd->GetSceneCamera(op->GetDocument()) == camera;
  const double size = ProjectorHandleIconSizePref();
  const ProjectorSettings s = ReadSettings(bc);
  const auto records = GetCachedDbRuntimeData(&bc);
  const OpticsResult optics = PublishedOptics(s, records && records->loaded ? records.get() : nullptr);
  bd->SetMatrixObject(op, mg);
  for (const HudIconSpot& spot : HudIconSpots(op, bd, lookThrough)) {
    DrawHudIcon(bd, IconBitmap(spot.icon), spot.shown.x, spot.shown.y, size, spot.angle);
    bd->SetMatrixObject(op, mg);
  }

  const auto outline = records_.GetIcDrawState();
  if (s.imageCircle && outline && !outline->icOutline.empty() && doc && doc->GetActiveBaseDraw() == bd)
    DrawIcOverlayHandlesPass(op, bd, bh, bc, optics.aspect);
  bd->SetMatrixWorld();
  return DRAWRESULT::OK;
}

bool ProjectorNode::BankingKnobScreenLookThrough(BaseObject* op, BaseDraw* bd, const BaseContainer* bc,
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
  const auto records = GetCachedDbRuntimeData(bc);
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
      if (!BankingKnobScreenLookThrough(op, bd, bc, info, spot.at, spot.angle)) {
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

IcScreenTransform ProjectorNode::ComputeIcScreenTransform(BaseObject* op, BaseDraw* bd) const {
  return cinema::ComputeIcScreenTransform(records_.GetIcDrawState().get(), op, bd);
}

bool ProjectorNode::IcGripCorner(BaseObject* op, BaseDraw* bd, double& gx, double& gy) const {
  return cinema::IcGripCorner(records_.GetIcDrawState().get(), op, bd, gx, gy);
}

void ProjectorNode::DrawIcOverlayObjectPass(BaseObject* op, BaseDraw* bd, const BaseContainer& bc, double aspect) {
  overlay_.DrawObjectPass(op, bd, bc, HeldIcInput(*this, bc, aspect).input);
}

void ProjectorNode::DrawIcOverlayHandlesPass(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh,
                                             const BaseContainer& bc, double aspect) {
  overlay_.DrawHandlesPass(op, bd, bh->IsHighlighted(), bc, HeldIcInput(*this, bc, aspect).input, icons_);
}

} // namespace cinema
