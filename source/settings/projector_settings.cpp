
#include "settings/projector_manager_state.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include <cmath>
#include <cstdint>

namespace cinema {
namespace {

// An input out of range drives by the width, as the parameter message treats it.
DrivingInput SettledDrivingInput(Int32 v) {
  return v >= Int32(DrivingInput::Width) && v <= Int32(DrivingInput::Illuminance) ? DrivingInput(v)
                                                                                   : DrivingInput::Width;
}

// A stored number that is not finite reads as the projector's default for its id.
double Settled(const GeData& d, Int32 id) {
  const double v = d.GetFloat();
  return std::isfinite(v) ? v : ProjectorFloatDefault(id);
}

bool IsNumber(const GeData& d) {
  const Int32 t = d.GetType();
  return t == DA_LONG || t == DA_LLONG || t == DA_REAL;
}

} // namespace

DrivingInput ReadDrivingInput(const BaseContainer& bc) { return SettledDrivingInput(bc.GetInt32(PROJ_DRIVING_INPUT)); }

double ReadFlooredWidth(const BaseContainer& bc) {
  return std::max(ProjectorFloat(bc, PROJ_IMAGE_WIDTH), kMinImageWidth);
}

double ReadFlooredRatio(const BaseContainer& bc) {
  return std::max(ProjectorFloat(bc, PROJ_THROW_RATIO), kMinThrowRatio);
}

double ReadFlooredWidth(const BaseContainer* bc) { return bc ? ReadFlooredWidth(*bc) : kMinImageWidth; }

double ReadFlooredRatio(const BaseContainer* bc) { return bc ? ReadFlooredRatio(*bc) : kMinThrowRatio; }

Int32 ReadFrameChoice(const BaseContainer& bc) {
  const Int32 choice = bc.GetInt32(PROJ_FRAME_CHOICE);
  return choice == FRAME_CHOICE_NONE && bc.GetBool(PROJ_CUSTOM_FRAME) ? FRAME_CHOICE_CUSTOM : choice;
}

ProjectorSettings ReadSettings(const BaseContainer& bc) {
  // One walk over the container: each value as the container's typed getters answer it
  // (the first entry of an id counts; absent or not a number reads as the getter's default).
  // Most entries are not settings: only the id of those is looked at.
  ProjectorSettings s;
  s.sourceMode = 0;
  s.brandId = 0;
  s.modelId = 0;
  s.lensId = 0;
  s.imageWidth = 0.0;
  s.throwDistance = 0.0;
  s.pixelSize = 0.0;
  s.illuminance = 0.0;
  s.throwRatio = 0.0;
  s.shiftX = 0.0;
  s.shiftY = 0.0;
  s.dbOffsetX = 0.0;
  s.dbOffsetY = 0.0;
  s.banking = 0.0;
  s.measuredDistance = 0.0;
  s.rememberedWidth = 0.0;
  s.useThrowFormulas = true;
  s.freeTarget = false;
  s.lensFixed = false;
  s.pixelShift = false;
  s.imageHeight = 0.0;
  s.distanceMin = 0.0;
  s.distanceMax = 0.0;
  s.outResX = 0;
  s.outResY = 0;
  s.resX = 0;
  s.resY = 0;
  s.lumens = 0.0;
  s.trMin = 0.0;
  s.trMax = 0.0;
  s.active = true;
  s.showBeam = false;
  s.showHandleIcons = false;
  s.imageCircle = false;
  s.overlayDecoration = false;
  s.showThrowRange = false;
  s.showImagePlane = false;
  s.drawUnselected = false;
  s.showBankingRing = false;
  s.stackDrawing = false;
  s.rigHoldsPicture = true;
  Int32 drive = 0;
  std::uint64_t seen = 0;
  constexpr int kFieldCount = 42;
  static_assert(kFieldCount <= 64, "one bit per field");
  constexpr std::uint64_t kAllFields = (std::uint64_t(1) << kFieldCount) - 1;
  const Int32 count = bc.GetCount();
  for (Int32 i = 0; i < count; ++i) {
    const Int32 id = bc.GetIndexId(i);
    // The entry of a field when it is the field's first and holds a number.
    auto number = [&](int field) -> const GeData* {
      const std::uint64_t bit = std::uint64_t(1) << field;
      if (seen & bit) return nullptr;
      seen |= bit;
      const GeData* d = bc.GetIndexData(i);
      return d && IsNumber(*d) ? d : nullptr;
    };
    auto ReadInt = [&](int field, Int32& out) {
      if (const GeData* d = number(field)) out = d->GetInt32();
    };
    auto ReadReal = [&](int field, double& out) {
      if (const GeData* d = number(field)) out = Settled(*d, id);
    };
    auto ReadFlag = [&](int field, bool& out) {
      if (const GeData* d = number(field)) out = d->GetBool();
    };
    switch (id) {
      case PROJ_SOURCE_MODE: ReadInt(0, s.sourceMode); break;
      case PROJ_BRAND_ID: ReadInt(1, s.brandId); break;
      case PROJ_MODEL_ID: ReadInt(2, s.modelId); break;
      case PROJ_LENS_ID: ReadInt(3, s.lensId); break;
      case PROJ_DRIVING_INPUT: ReadInt(4, drive); break;
      case PROJ_IMAGE_WIDTH: ReadReal(5, s.imageWidth); break;
      case PROJ_THROW_DISTANCE: ReadReal(6, s.throwDistance); break;
      case PROJ_PIXEL_SIZE: ReadReal(7, s.pixelSize); break;
      case PROJ_ILLUMINANCE: ReadReal(8, s.illuminance); break;
      case PROJ_THROW_RATIO: ReadReal(9, s.throwRatio); break;
      case PROJ_SHIFT_X: ReadReal(10, s.shiftX); break;
      case PROJ_SHIFT_Y: ReadReal(11, s.shiftY); break;
      case PROJ_DB_OFFSET_X: ReadReal(12, s.dbOffsetX); break;
      case PROJ_DB_OFFSET_Y: ReadReal(13, s.dbOffsetY); break;
      case PROJ_BANKING: ReadReal(14, s.banking); break;
      case PROJ_MEASURED_DISTANCE: ReadReal(15, s.measuredDistance); break;
      case PROJ_REMEMBERED_WIDTH: ReadReal(16, s.rememberedWidth); break;
      case PROJ_USE_THROW_FORMULAS: ReadFlag(17, s.useThrowFormulas); break;
      case PROJ_FREE_TARGET: ReadFlag(18, s.freeTarget); break;
      case PROJ_LENS_FIXED: ReadFlag(19, s.lensFixed); break;
      case PROJ_PIXEL_SHIFT: ReadFlag(20, s.pixelShift); break;
      case PROJ_IMAGE_HEIGHT: ReadReal(21, s.imageHeight); break;
      case PROJ_DISTANCE_MIN: ReadReal(22, s.distanceMin); break;
      case PROJ_DISTANCE_MAX: ReadReal(23, s.distanceMax); break;
      case PROJ_OUT_RES_X: ReadInt(24, s.outResX); break;
      case PROJ_OUT_RES_Y: ReadInt(25, s.outResY); break;
      case PROJ_RES_X: ReadInt(26, s.resX); break;
      case PROJ_RES_Y: ReadInt(27, s.resY); break;
      case PROJ_LUMENS: ReadReal(28, s.lumens); break;
      case PROJ_TR_MIN: ReadReal(29, s.trMin); break;
      case PROJ_TR_MAX: ReadReal(30, s.trMax); break;
      case BW_SWITCH_ACTIVE: ReadFlag(31, s.active); break;
      case PROJ_SHOW_BEAM: ReadFlag(32, s.showBeam); break;
      case PROJ_SHOW_HANDLE_ICONS: ReadFlag(33, s.showHandleIcons); break;
      case PROJ_IMAGE_CIRCLE: ReadFlag(34, s.imageCircle); break;
      case PROJ_OVERLAY_DECORATION: ReadFlag(35, s.overlayDecoration); break;
      case PROJ_SHOW_THROW_RANGE: ReadFlag(36, s.showThrowRange); break;
      case PROJ_SHOW_IMAGE_PLANE: ReadFlag(37, s.showImagePlane); break;
      case PROJ_DRAW_UNSELECTED: ReadFlag(38, s.drawUnselected); break;
      case PROJ_SHOW_BANKING_RING: ReadFlag(39, s.showBankingRing); break;
      case PROJ_STACK_DRAWING: ReadFlag(40, s.stackDrawing); break;
      case PROJ_RIG_HOLDS_PICTURE: ReadFlag(41, s.rigHoldsPicture); break;
      default: break;
    }
    if (seen == kAllFields) break;  // the rest of the container holds no setting
  }
  s.drivingInput = SettledDrivingInput(drive);
  return s;
}

} // namespace cinema
