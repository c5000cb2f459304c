
#include "projector/projector_manager_state.h"
#include "projector/projector_settings.h"
#include "projector/projector_values.h"

namespace cinema {

DrivingInput ReadDrivingInput(const BaseContainer& bc) {
  // An input out of range drives by the width, as the parameter message treats it.
  const Int32 v = bc.GetInt32(PROJ_DRIVING_INPUT);
  return v >= Int32(DrivingInput::Width) && v <= Int32(DrivingInput::Illuminance) ? DrivingInput(v)
                                                                                     : DrivingInput::Width;
}

double ReadFlooredWidth(const BaseContainer& bc) { return std::max(ProjectorFloat(bc, PROJ_IMAGE_WIDTH), kMinImageWidth); }

double ReadFlooredRatio(const BaseContainer& bc) { return std::max(ProjectorFloat(bc, PROJ_THROW_RATIO), kMinThrowRatio); }

double ReadFlooredWidth(const BaseContainer* bc) { return bc ? ReadFlooredWidth(*bc) : kMinImageWidth; }

double ReadFlooredRatio(const BaseContainer* bc) { return bc ? ReadFlooredRatio(*bc) : kMinThrowRatio; }

Int32 ReadFrameChoice(const BaseContainer& bc) {
  const Int32 choice = bc.GetInt32(PROJ_FRAME_CHOICE);
  return choice == FRAME_CHOICE_NONE && bc.GetBool(PROJ_CUSTOM_FRAME) ? FRAME_CHOICE_CUSTOM : choice;
}

ProjectorSettings ReadSettings(const BaseContainer& bc) {
  ProjectorSettings s;
  s.sourceMode = bc.GetInt32(PROJ_SOURCE_MODE);
  s.brandId = bc.GetInt32(PROJ_BRAND_ID);
  s.modelId = bc.GetInt32(PROJ_MODEL_ID);
  s.lensId = bc.GetInt32(PROJ_LENS_ID);

  s.drivingInput = ReadDrivingInput(bc);
  s.imageWidth = ProjectorFloat(bc, PROJ_IMAGE_WIDTH);
  s.throwDistance = ProjectorFloat(bc, PROJ_THROW_DISTANCE);
  s.pixelSize = ProjectorFloat(bc, PROJ_PIXEL_SIZE);
  s.illuminance = ProjectorFloat(bc, PROJ_ILLUMINANCE);
  s.throwRatio = ProjectorFloat(bc, PROJ_THROW_RATIO);
  s.shiftX = ProjectorFloat(bc, PROJ_SHIFT_X);
  s.shiftY = ProjectorFloat(bc, PROJ_SHIFT_Y);
  s.dbOffsetX = ProjectorFloat(bc, PROJ_DB_OFFSET_X);
  s.dbOffsetY = ProjectorFloat(bc, PROJ_DB_OFFSET_Y);
  s.banking = ProjectorFloat(bc, PROJ_BANKING);
  s.measuredDistance = ProjectorFloat(bc, PROJ_MEASURED_DISTANCE);
  s.rememberedWidth = ProjectorFloat(bc, PROJ_REMEMBERED_WIDTH);
  s.useThrowFormulas = bc.GetBool(PROJ_USE_THROW_FORMULAS, true);
  s.freeTarget = bc.GetBool(PROJ_FREE_TARGET);
  s.lensFixed = bc.GetBool(PROJ_LENS_FIXED);
  s.pixelShift = bc.GetBool(PROJ_PIXEL_SHIFT);
  s.imageHeight = ProjectorFloat(bc, PROJ_IMAGE_HEIGHT);
  s.distanceMin = ProjectorFloat(bc, PROJ_DISTANCE_MIN);
  s.distanceMax = ProjectorFloat(bc, PROJ_DISTANCE_MAX);
  s.outResX = bc.GetInt32(PROJ_OUT_RES_X);
  s.outResY = bc.GetInt32(PROJ_OUT_RES_Y);

  s.resX = bc.GetInt32(PROJ_RES_X);
  s.resY = bc.GetInt32(PROJ_RES_Y);
  s.lumens = ProjectorFloat(bc, PROJ_LUMENS);
  s.trMin = ProjectorFloat(bc, PROJ_TR_MIN);
  s.trMax = ProjectorFloat(bc, PROJ_TR_MAX);

  s.active = bc.GetBool(BW_SWITCH_ACTIVE, true);
  s.showBeam = bc.GetBool(PROJ_SHOW_BEAM);
  s.showHandleIcons = bc.GetBool(PROJ_SHOW_HANDLE_ICONS);
  s.imageCircle = bc.GetBool(PROJ_IMAGE_CIRCLE);
  s.overlayDecoration = bc.GetBool(PROJ_OVERLAY_DECORATION);
  s.showThrowRange = bc.GetBool(PROJ_SHOW_THROW_RANGE);
  s.showImagePlane = bc.GetBool(PROJ_SHOW_IMAGE_PLANE);
  s.drawUnselected = bc.GetBool(PROJ_DRAW_UNSELECTED);
  s.showBankingRing = bc.GetBool(PROJ_SHOW_BANKING_RING);
  s.stackDrawing = bc.GetBool(PROJ_STACK_DRAWING);
  s.rigHoldsPicture = bc.GetBool(PROJ_RIG_HOLDS_PICTURE, true);
  return s;
}

} // namespace cinema
