
/*
 * Turns a projector's container into plain typed values without writing to it. Small readers
 * answer single settings with a floor or a fallback, and ReadSettings fills a whole
 * ProjectorSettings in one walk. Both ways share the rule for the driving input. A new field in
 * ReadSettings needs four things together: a default, a bit of its own, and a case with that same
 * bit in each of the two switches.
 */
#include "projector/projector_manager_state.h"
#include "projector/projector_settings.h"
#include "projector/projector_values.h"

#include <cmath>
#include <cstdint>

namespace cinema {
namespace {

// An input out of range drives by the width, as the parameter message treats it.
DrivingInput SettledDrivingInput(Int32 v) {
  // The range is tested before the cast, so the enum never gets a number outside it. This relies
  // on Width being the lowest input and Illuminance the highest; an input added beyond either end
  // would read as Width until the limits are moved.
  return v >= Int32(DrivingInput::Width) && v <= Int32(DrivingInput::Illuminance) ? DrivingInput(v)
                                                                                   : DrivingInput::Width;
}

// A stored number that is not finite reads as the projector's default for its id.
double Settled(const GeData& d, Int32 id) {
  // Catches NaN and both infinities, which would otherwise spread through each calculation that
  // uses the value.
  const double v = d.GetFloat();
  return std::isfinite(v) ? v : ProjectorFloatDefault(id);
}

// Only these three types count as numbers. A string, a link or a vector stored under a projector
// id is treated by ReadSettings as the wrong kind.
bool IsNumber(const GeData& d) {
  const Int32 t = d.GetType();
  return t == DA_LONG || t == DA_LLONG || t == DA_REAL;
}

} // namespace

DrivingInput ReadDrivingInput(const BaseContainer& bc) { return SettledDrivingInput(bc.GetInt32(PROJ_DRIVING_INPUT)); }

// A stored width below kMinImageWidth, 0 included, reads as kMinImageWidth. Only the answer is
// raised; the container keeps its value.
double ReadFlooredWidth(const BaseContainer& bc) {
  return std::max(ProjectorFloat(bc, PROJ_IMAGE_WIDTH), kMinImageWidth);
}

double ReadFlooredRatio(const BaseContainer& bc) {
  return std::max(ProjectorFloat(bc, PROJ_THROW_RATIO), kMinThrowRatio);
}

// Without a container the answer is the floor itself, the same as for a container whose width lies
// below it.
double ReadFlooredWidth(const BaseContainer* bc) { return bc ? ReadFlooredWidth(*bc) : kMinImageWidth; }

double ReadFlooredRatio(const BaseContainer* bc) { return bc ? ReadFlooredRatio(*bc) : kMinThrowRatio; }

// The separate flag counts only while the choice is FRAME_CHOICE_NONE; another stored choice is
// returned as it is, whatever the flag says. CustomPresetOf follows the same order.
Int32 ReadFrameChoice(const BaseContainer& bc) {
  const Int32 choice = bc.GetInt32(PROJ_FRAME_CHOICE);
  return choice == FRAME_CHOICE_NONE && bc.GetBool(PROJ_CUSTOM_FRAME) ? FRAME_CHOICE_CUSTOM : choice;
}

// Visits each entry once instead of searching the container for each of the 42 ids. The price is
// that the rules of the typed getters, such as the first entry winning, have to be kept by hand
// here.
ProjectorSettings ReadSettings(const BaseContainer& bc) {
  // One walk over the container: each value as the container's typed getters answer it
  // (the first entry of an id counts; absent or not a number reads as the getter's default).
  ProjectorSettings s;
  // All defaults are set before the walk, because the walk touches only ids that are present. An
  // absent width therefore stays 0.0, while a stored NaN becomes ProjectorFloatDefault for its id.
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
  // One of three switches that are on when absent, with active and rigHoldsPicture; the other
  // switches start off.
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
  // Kept as a raw number during the walk and turned into an input at the end, so a missing entry
  // goes through the same range check as a stored one.
  Int32 drive = 0;
  std::uint64_t seen = 0;
  // Answers true the first time a field number is seen and marks it as seen. For field 5 the bit
  // is 32: the first call finds it clear and sets it, a second call finds it set and answers
  // false. The 1 is widened before the shift because fields from 32 up would not fit a 32-bit
  // integer.
  auto First = [&seen](int field) {
    const std::uint64_t bit = std::uint64_t(1) << field;
    const bool first = (seen & bit) == 0;
    seen |= bit;
    return first;
  };
  // The fields use bits 0 to 41. The 42 is written by hand and does not follow the cases, so it
  // has to be raised with each new field.
  static_assert(42 <= 64, "one bit per field");
  const Int32 count = bc.GetCount();
  for (Int32 i = 0; i < count; ++i) {
    const GeData* d = bc.GetIndexData(i);
    if (!d) continue;
    const Int32 id = bc.GetIndexId(i);
    if (!IsNumber(*d)) {
      // Present but of another kind: the default stands, and later duplicates do not count.
      switch (id) {
        // First is called here only to use up the bit. If a text under PROJ_LENS_ID is followed by
        // the number 7 under the same id, lensId stays 0. The field numbers must match those of
        // the switch below, or an entry of the wrong kind would block another field.
        case PROJ_SOURCE_MODE: First(0); break;
        case PROJ_BRAND_ID: First(1); break;
        case PROJ_MODEL_ID: First(2); break;
        case PROJ_LENS_ID: First(3); break;
        case PROJ_DRIVING_INPUT: First(4); break;
        case PROJ_IMAGE_WIDTH: First(5); break;
        case PROJ_THROW_DISTANCE: First(6); break;
        case PROJ_PIXEL_SIZE: First(7); break;
        case PROJ_ILLUMINANCE: First(8); break;
        case PROJ_THROW_RATIO: First(9); break;
        case PROJ_SHIFT_X: First(10); break;
        case PROJ_SHIFT_Y: First(11); break;
        case PROJ_DB_OFFSET_X: First(12); break;
        case PROJ_DB_OFFSET_Y: First(13); break;
        case PROJ_BANKING: First(14); break;
        case PROJ_MEASURED_DISTANCE: First(15); break;
        case PROJ_REMEMBERED_WIDTH: First(16); break;
        case PROJ_USE_THROW_FORMULAS: First(17); break;
        case PROJ_FREE_TARGET: First(18); break;
        case PROJ_LENS_FIXED: First(19); break;
        case PROJ_PIXEL_SHIFT: First(20); break;
        case PROJ_IMAGE_HEIGHT: First(21); break;
        case PROJ_DISTANCE_MIN: First(22); break;
        case PROJ_DISTANCE_MAX: First(23); break;
        case PROJ_OUT_RES_X: First(24); break;
        case PROJ_OUT_RES_Y: First(25); break;
        case PROJ_RES_X: First(26); break;
        case PROJ_RES_Y: First(27); break;
        case PROJ_LUMENS: First(28); break;
        case PROJ_TR_MIN: First(29); break;
        case PROJ_TR_MAX: First(30); break;
        case BW_SWITCH_ACTIVE: First(31); break;
        case PROJ_SHOW_BEAM: First(32); break;
        case PROJ_SHOW_HANDLE_ICONS: First(33); break;
        case PROJ_IMAGE_CIRCLE: First(34); break;
        case PROJ_OVERLAY_DECORATION: First(35); break;
        case PROJ_SHOW_THROW_RANGE: First(36); break;
        case PROJ_SHOW_IMAGE_PLANE: First(37); break;
        case PROJ_DRAW_UNSELECTED: First(38); break;
        case PROJ_SHOW_BANKING_RING: First(39); break;
        case PROJ_STACK_DRAWING: First(40); break;
        case PROJ_RIG_HOLDS_PICTURE: First(41); break;
        default: break;
      }
      // Keeps an entry of the wrong kind away from the value switch, whose conversions expect a
      // number.
      continue;
    }
    switch (id) {
      // The assignment depends on First, so a later duplicate of an id is skipped and cannot
      // overwrite the value already taken.
      case PROJ_SOURCE_MODE: if (First(0)) s.sourceMode = d->GetInt32(); break;
      case PROJ_BRAND_ID: if (First(1)) s.brandId = d->GetInt32(); break;
      case PROJ_MODEL_ID: if (First(2)) s.modelId = d->GetInt32(); break;
      case PROJ_LENS_ID: if (First(3)) s.lensId = d->GetInt32(); break;
      case PROJ_DRIVING_INPUT: if (First(4)) drive = d->GetInt32(); break;
      // Real fields pass through Settled with their own id, so a value that is not finite gets the
      // default of that very field. Integers and switches need no such check and are read
      // directly.
      case PROJ_IMAGE_WIDTH: if (First(5)) s.imageWidth = Settled(*d, id); break;
      case PROJ_THROW_DISTANCE: if (First(6)) s.throwDistance = Settled(*d, id); break;
      case PROJ_PIXEL_SIZE: if (First(7)) s.pixelSize = Settled(*d, id); break;
      case PROJ_ILLUMINANCE: if (First(8)) s.illuminance = Settled(*d, id); break;
      case PROJ_THROW_RATIO: if (First(9)) s.throwRatio = Settled(*d, id); break;
      case PROJ_SHIFT_X: if (First(10)) s.shiftX = Settled(*d, id); break;
      case PROJ_SHIFT_Y: if (First(11)) s.shiftY = Settled(*d, id); break;
      case PROJ_DB_OFFSET_X: if (First(12)) s.dbOffsetX = Settled(*d, id); break;
      case PROJ_DB_OFFSET_Y: if (First(13)) s.dbOffsetY = Settled(*d, id); break;
      case PROJ_BANKING: if (First(14)) s.banking = Settled(*d, id); break;
      case PROJ_MEASURED_DISTANCE: if (First(15)) s.measuredDistance = Settled(*d, id); break;
      case PROJ_REMEMBERED_WIDTH: if (First(16)) s.rememberedWidth = Settled(*d, id); break;
      case PROJ_USE_THROW_FORMULAS: if (First(17)) s.useThrowFormulas = d->GetBool(); break;
      case PROJ_FREE_TARGET: if (First(18)) s.freeTarget = d->GetBool(); break;
      case PROJ_LENS_FIXED: if (First(19)) s.lensFixed = d->GetBool(); break;
      case PROJ_PIXEL_SHIFT: if (First(20)) s.pixelShift = d->GetBool(); break;
      case PROJ_IMAGE_HEIGHT: if (First(21)) s.imageHeight = Settled(*d, id); break;
      case PROJ_DISTANCE_MIN: if (First(22)) s.distanceMin = Settled(*d, id); break;
      case PROJ_DISTANCE_MAX: if (First(23)) s.distanceMax = Settled(*d, id); break;
      case PROJ_OUT_RES_X: if (First(24)) s.outResX = d->GetInt32(); break;
      case PROJ_OUT_RES_Y: if (First(25)) s.outResY = d->GetInt32(); break;
      case PROJ_RES_X: if (First(26)) s.resX = d->GetInt32(); break;
      case PROJ_RES_Y: if (First(27)) s.resY = d->GetInt32(); break;
      case PROJ_LUMENS: if (First(28)) s.lumens = Settled(*d, id); break;
      case PROJ_TR_MIN: if (First(29)) s.trMin = Settled(*d, id); break;
      case PROJ_TR_MAX: if (First(30)) s.trMax = Settled(*d, id); break;
      case BW_SWITCH_ACTIVE: if (First(31)) s.active = d->GetBool(); break;
      case PROJ_SHOW_BEAM: if (First(32)) s.showBeam = d->GetBool(); break;
      case PROJ_SHOW_HANDLE_ICONS: if (First(33)) s.showHandleIcons = d->GetBool(); break;
      case PROJ_IMAGE_CIRCLE: if (First(34)) s.imageCircle = d->GetBool(); break;
      case PROJ_OVERLAY_DECORATION: if (First(35)) s.overlayDecoration = d->GetBool(); break;
      case PROJ_SHOW_THROW_RANGE: if (First(36)) s.showThrowRange = d->GetBool(); break;
      case PROJ_SHOW_IMAGE_PLANE: if (First(37)) s.showImagePlane = d->GetBool(); break;
      case PROJ_DRAW_UNSELECTED: if (First(38)) s.drawUnselected = d->GetBool(); break;
      case PROJ_SHOW_BANKING_RING: if (First(39)) s.showBankingRing = d->GetBool(); break;
      case PROJ_STACK_DRAWING: if (First(40)) s.stackDrawing = d->GetBool(); break;
      case PROJ_RIG_HOLDS_PICTURE: if (First(41)) s.rigHoldsPicture = d->GetBool(); break;
      default: break;
    }
  }
  // Done after the walk, when drive holds the first stored number or the initial 0; a number
  // outside the known inputs becomes Width.
  s.drivingInput = SettledDrivingInput(drive);
  return s;
}

} // namespace cinema
