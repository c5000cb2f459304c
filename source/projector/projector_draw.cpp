// The Custom Projector's draw passes: the object pass reads this pass's settings, optics
// and pose once, then draws each element (viewport/projector_viewport.h); the handles pass
// draws the heads-up handle icons and the overlay's handles.
#include "projector/projector_node.h"

#include "hierarchy/projector_beams.h"
#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_types.h"
#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "viewport/projector_handles.h"
#include "viewport/projector_viewport.h"
#include "ground/plain_math.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cinema {
ProjectorPose ProjectorNode::Pose() const {
  const ProjectorPlacement& p = placement_;
  return ProjectorPose{beamFrame_, p.aimPoint, p.aimValid, p.lensPin, p.lensPinValid, p.pivotOffset};
}

Vector ProjectorGenerator::GetDrawPivot(const BaseObject* op) const { return DrawPivot(op, node_->Pose()); }

bool ProjectorGenerator::GetBankingRingFrame(const BaseObject* op, const BaseContainer* bc, Vector& centre, Vector& x,
                                             Vector& y, Vector& z, double& radius) const {
  if (!op || !bc) return false;
  const auto records = GetCachedDbRuntimeData(bc);
  const ProjectorSettings s = ReadSettings(*bc);
  return BankingRingFrame(op, node_->Pose(), s,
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
  const auto records = self.GetCachedDbRuntimeData(&bc);
  const DbRuntimeData* rec = records && records->loaded ? records.get() : nullptr;
  self.LoadIconBitmaps();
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
  return self.ObjectData::Draw(op, DRAWPASS::OBJECT, bd, bh);
}

BeamPlan ProjectorNode::BeamPlanFor(const DrawnPicture& p) const {
  BeamPlan plan;
  plan.rangeResolved = self.ResolveThrowRatioRange(p.bc, p.records, p.W, plan.rangeMin, plan.rangeMax);
  if (!p.settings.showBeam || !p.settings.stackDrawing) return plan;
  const StackConfig cfg = ReadStackConfig(p.bc, p.records);
  if (cfg.enabled && std::max(1, cfg.rows) * std::max(1, cfg.columns) >= 2)
    self.BuildStackUnitPlans(p.bc, p.records, cfg, p.W, p.settings.rigHoldsPicture, plan.units);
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
  const auto records = self.GetCachedDbRuntimeData(&bc);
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

} // namespace cinema
