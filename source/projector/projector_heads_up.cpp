// The generator's heads-up members: the icons, the image-circle overlay and the throw-ratio
// gauge are parts in viewport/, which these hand on to; what the node's records, placement
// and last handle give them is in projector_draw.cpp.
#include "projector/projector_heads_up.h"

#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "viewport/viewport_icons.h"
#include "viewport/viewport_overlays.h"

#include <vector>

namespace cinema {

// ---- icons ----

bool ProjectorGenerator::ProjectorCameraCenteredIconPos(BaseObject* op, BaseDraw* bd, int handle, Vector& pos) {
  return cinema::ProjectorCameraCenteredIconPos(op, bd, handle, pos);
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

IcDecoLayout ProjectorGenerator::ComputeIcDecoLayout(double a, double b, double c, bool icons) {
  return cinema::ComputeIcDecoLayout(a, b, c, icons);
}

void ProjectorGenerator::BlitBand(BaseDraw* bd, const BaseBitmap* bmp, double x1, double y1, double x2, double y2,
                                  double u, double v, bool restore) {
  cinema::BlitBand(bd, bmp, x1, y1, x2, y2, u, v, restore);
}

void ProjectorGenerator::DrawIcGrip(BaseDraw* bd, double gx, double gy) { cinema::DrawIcGrip(bd, gx, gy); }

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
