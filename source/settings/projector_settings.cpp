
/*
 * Turns a projector's parameter container into one ProjectorSettings value and writes single
 * parameters back. A table built at compile time maps container ids to fields; ReadSettings walks
 * the entries once, looks each id up with FieldOf and lets Store put the number into its member.
 * Numbers that are not finite are replaced on the way in, but floors are not applied there: they
 * come from the ReadFloored helpers and from the settings value's own methods. The writer stores
 * what it is given, so a value is settled again at the next read.
 */
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace cinema {
namespace {

// An input out of range drives by the width, as the parameter message treats it.
DrivingInput SettledDrivingInput(Int32 v) {
  // Relies on the enumerators being contiguous, 1 to 4: a stored 3 gives PixelSize, while 0
  // (nothing stored) and 5 both give Width.
  return v >= Int32(DrivingInput::Width) && v <= Int32(DrivingInput::Illuminance) ? DrivingInput(v)
                                                                                   : DrivingInput::Width;
}

// A stored number that is not finite reads as the projector's default for its id.
double Settled(const GeData& d, Int32 id) {
  const double v = d.GetFloat();
  // The default stands in only for a stored NaN or infinity. An absent entry never gets here and
  // keeps the value ReadSettings set before its walk.
  return std::isfinite(v) ? v : ProjectorFloatDefault(id);
}

// Guards Store: an entry of another type, such as a string, is not converted but leaves its field
// as ReadSettings set it.
bool IsNumber(const GeData& d) {
  const Int32 t = d.GetType();
  return t == DA_LONG || t == DA_LLONG || t == DA_REAL;
}

// The members of the settings value that are read from the container, one bit each in the
// walk's record of what it has met.
enum Field : int {
  // The values serve both as bit positions in the walk's record and as entries of the lookup
  // table, so they must run from 0 without gaps and kFieldCount must stay last. Their order is
  // otherwise free.
  kSourceMode, kBrandId, kModelId, kLensId, kDrivingInput, kImageWidth, kThrowDistance, kPixelSize,
  kIlluminance, kThrowRatio, kShiftX, kShiftY, kDbOffsetX, kDbOffsetY, kBanking, kMeasuredDistance,
  kRememberedWidth, kUseThrowFormulas, kFreeTarget, kLensFixed, kPixelShift, kImageHeight, kDistanceMin,
  kDistanceMax, kOutResX, kOutResY, kResX, kResY, kLumens, kTrMin, kTrMax, kActive, kShowBeam,
  kShowHandleIcons, kImageCircle, kOverlayDecoration, kShowThrowRange, kShowImagePlane, kDrawUnselected,
  kShowBankingRing, kStackDrawing, kRigHoldsPicture, kShadowClearance, kSlideIntensity, kHoldsLight, kFieldCount
};
static_assert(kFieldCount <= 64, "one bit per field");

struct FieldId {
  Int32 id;
  Field field;
};
// A new setting needs a row here, an enumerator in Field, a case in Store and, where the member's
// initial value is not what an absent entry should read as, a line in ReadSettings.
constexpr FieldId kFieldIds[] = {
    {PROJ_SOURCE_MODE, kSourceMode},
    {PROJ_BRAND_ID, kBrandId},
    {PROJ_MODEL_ID, kModelId},
    {PROJ_LENS_ID, kLensId},
    {PROJ_DRIVING_INPUT, kDrivingInput},
    {PROJ_IMAGE_WIDTH, kImageWidth},
    {PROJ_THROW_DISTANCE, kThrowDistance},
    {PROJ_PIXEL_SIZE, kPixelSize},
    {PROJ_ILLUMINANCE, kIlluminance},
    {PROJ_THROW_RATIO, kThrowRatio},
    {PROJ_SHIFT_X, kShiftX},
    {PROJ_SHIFT_Y, kShiftY},
    {PROJ_DB_OFFSET_X, kDbOffsetX},
    {PROJ_DB_OFFSET_Y, kDbOffsetY},
    {PROJ_BANKING, kBanking},
    {PROJ_MEASURED_DISTANCE, kMeasuredDistance},
    {PROJ_REMEMBERED_WIDTH, kRememberedWidth},
    {PROJ_USE_THROW_FORMULAS, kUseThrowFormulas},
    {PROJ_FREE_TARGET, kFreeTarget},
    {PROJ_LENS_FIXED, kLensFixed},
    {PROJ_PIXEL_SHIFT, kPixelShift},
    {PROJ_IMAGE_HEIGHT, kImageHeight},
    {PROJ_DISTANCE_MIN, kDistanceMin},
    {PROJ_DISTANCE_MAX, kDistanceMax},
    {PROJ_OUT_RES_X, kOutResX},
    {PROJ_OUT_RES_Y, kOutResY},
    {PROJ_RES_X, kResX},
    {PROJ_RES_Y, kResY},
    {PROJ_LUMENS, kLumens},
    {PROJ_TR_MIN, kTrMin},
    {PROJ_TR_MAX, kTrMax},
    {BW_SWITCH_ACTIVE, kActive},
    {PROJ_SHOW_BEAM, kShowBeam},
    {PROJ_SHOW_HANDLE_ICONS, kShowHandleIcons},
    {PROJ_IMAGE_CIRCLE, kImageCircle},
    {PROJ_OVERLAY_DECORATION, kOverlayDecoration},
    {PROJ_SHOW_THROW_RANGE, kShowThrowRange},
    {PROJ_SHOW_IMAGE_PLANE, kShowImagePlane},
    {PROJ_DRAW_UNSELECTED, kDrawUnselected},
    {PROJ_SHOW_BANKING_RING, kShowBankingRing},
    {PROJ_STACK_DRAWING, kStackDrawing},
    {PROJ_RIG_HOLDS_PICTURE, kRigHoldsPicture},
    {PROJ_SHADOW_CLEARANCE, kShadowClearance},
    {PROJ_SLIDE_INTENSITY, kSlideIntensity},
    {PROJ_HOLDS_LIGHT, kHoldsLight},
};
// Compares the counts only; an id listed twice is caught by EveryIdHasItsField below.
static_assert(std::size(kFieldIds) == kFieldCount, "every field has its id");

// The field of an id by one look into a table: the setting ids lie in two short runs, the
// parameters (PROJ_BRAND_ID to BW_SWITCH_ACTIVE) and the computed state (PROJ_OUT_RES_X to
// PROJ_SHADOW_CLEARANCE). Most entries of a projector's container are no setting.
constexpr Int32 kLowFirst = PROJ_BRAND_ID, kLowLast = BW_SWITCH_ACTIVE;
constexpr Int32 kHighFirst = PROJ_OUT_RES_X, kHighLast = PROJ_SHADOW_CLEARANCE;
// The low run fills the first kLowCount slots and the high run follows directly, so the gap
// between the two runs takes no space. Both ends of a run are included, hence the + 1.
constexpr std::size_t kLowCount = std::size_t(kLowLast - kLowFirst + 1);
constexpr std::size_t kTableSize = kLowCount + std::size_t(kHighLast - kHighFirst + 1);
constexpr std::int8_t kNoField = -1;

constexpr std::array<std::int8_t, kTableSize> MakeFieldTable() {
  std::array<std::int8_t, kTableSize> table{};
  // The zeros of the initialisation would read as kSourceMode, whose value is 0, so each slot is
  // first marked as holding no field.
  for (std::int8_t& f : table) f = kNoField;
  for (const FieldId& f : kFieldIds) {
    if (f.id >= kLowFirst && f.id <= kLowLast) table[std::size_t(f.id - kLowFirst)] = std::int8_t(f.field);
    else if (f.id >= kHighFirst && f.id <= kHighLast) table[kLowCount + std::size_t(f.id - kHighFirst)] = std::int8_t(f.field);
    else throw "a setting id outside the table's runs";  // fails the constant evaluation
  }
  return table;
}
constexpr std::array<std::int8_t, kTableSize> kFieldTable = MakeFieldTable();

constexpr bool EveryIdHasItsField() {
  // When two rows share an id, the later one has overwritten the slot, so the earlier row no
  // longer finds its own field there and the build stops.
  for (const FieldId& f : kFieldIds) {
    // Testing one bound is enough, since MakeFieldTable has already refused ids outside the two
    // runs.
    const std::size_t slot = f.id <= kLowLast ? std::size_t(f.id - kLowFirst) : kLowCount + std::size_t(f.id - kHighFirst);
    if (kFieldTable[slot] != f.field) return false;  // an id listed twice
  }
  return true;
}
static_assert(EveryIdHasItsField());

inline int FieldOf(Int32 id) {
  // The unsigned conversion folds two bounds checks into one: an id one below the run gives -1,
  // which becomes 4294967295 and fails the comparison just as an id past the end does.
  const auto low = std::uint32_t(id - kLowFirst);
  if (low < kLowCount) return kFieldTable[low];
  const auto high = std::uint32_t(id - kHighFirst);
  if (high <= std::uint32_t(kHighLast - kHighFirst)) return kFieldTable[kLowCount + high];
  // Reached by ids outside both runs. Ids inside a run that are no setting get the same answer
  // from their table slot.
  return kNoField;
}

// Stores a number into its field, as the container's typed getters read it.
void Store(ProjectorSettings& s, Int32& drive, int field, Int32 id, const GeData& d) {
  switch (Field(field)) {
    case kSourceMode: s.sourceMode = d.GetInt32(); break;
    case kBrandId: s.brandId = d.GetInt32(); break;
    case kModelId: s.modelId = d.GetInt32(); break;
    case kLensId: s.lensId = d.GetInt32(); break;
    // Kept raw in the caller's variable; ReadSettings settles it after the walk, so that a missing
    // entry goes through the same rule.
    case kDrivingInput: drive = d.GetInt32(); break;
    // Only finiteness is settled here. A zero or negative width passes through as stored, and code
    // that divides by it has to apply the floor.
    case kImageWidth: s.imageWidth = Settled(d, id); break;
    case kThrowDistance: s.throwDistance = Settled(d, id); break;
    case kPixelSize: s.pixelSize = Settled(d, id); break;
    case kIlluminance: s.illuminance = Settled(d, id); break;
    case kThrowRatio: s.throwRatio = Settled(d, id); break;
    case kShiftX: s.shiftX = Settled(d, id); break;
    case kShiftY: s.shiftY = Settled(d, id); break;
    case kDbOffsetX: s.dbOffsetX = Settled(d, id); break;
    case kDbOffsetY: s.dbOffsetY = Settled(d, id); break;
    case kBanking: s.banking = Settled(d, id); break;
    case kMeasuredDistance: s.measuredDistance = Settled(d, id); break;
    case kRememberedWidth: s.rememberedWidth = Settled(d, id); break;
    case kUseThrowFormulas: s.useThrowFormulas = d.GetBool(); break;
    case kFreeTarget: s.freeTarget = d.GetBool(); break;
    case kLensFixed: s.lensFixed = d.GetBool(); break;
    case kPixelShift: s.pixelShift = d.GetBool(); break;
    case kImageHeight: s.imageHeight = Settled(d, id); break;
    case kDistanceMin: s.distanceMin = Settled(d, id); break;
    case kDistanceMax: s.distanceMax = Settled(d, id); break;
    case kOutResX: s.outResX = d.GetInt32(); break;
    case kOutResY: s.outResY = d.GetInt32(); break;
    case kResX: s.resX = d.GetInt32(); break;
    case kResY: s.resY = d.GetInt32(); break;
    case kLumens: s.lumens = Settled(d, id); break;
    case kTrMin: s.trMin = Settled(d, id); break;
    case kTrMax: s.trMax = Settled(d, id); break;
    case kActive: s.active = d.GetBool(); break;
    case kShowBeam: s.showBeam = d.GetBool(); break;
    case kShowHandleIcons: s.showHandleIcons = d.GetBool(); break;
    case kImageCircle: s.imageCircle = d.GetBool(); break;
    case kOverlayDecoration: s.overlayDecoration = d.GetBool(); break;
    case kShowThrowRange: s.showThrowRange = d.GetBool(); break;
    case kShowImagePlane: s.showImagePlane = d.GetBool(); break;
    case kDrawUnselected: s.drawUnselected = d.GetBool(); break;
    case kShowBankingRing: s.showBankingRing = d.GetBool(); break;
    case kStackDrawing: s.stackDrawing = d.GetBool(); break;
    case kRigHoldsPicture: s.rigHoldsPicture = d.GetBool(); break;
    case kShadowClearance: s.shadowClearance = Settled(d, id); break;
    case kSlideIntensity: {
      // A stored intensity that is not finite reads as full, as the build always took it.
      const double v = d.GetFloat();
      s.slideIntensity = std::isfinite(v) ? v : 1.0;
      break;
    }
    case kHoldsLight: s.holdsLight = d.GetBool(); break;
    // Not a field; listed so that the switch names every enumerator.
    case kFieldCount: break;
  }
}

} // namespace

DrivingInput ReadDrivingInput(const BaseContainer& bc) { return SettledDrivingInput(bc.GetInt32(PROJ_DRIVING_INPUT)); }

double ReadFlooredWidth(const BaseContainer& bc) {
  // The order matters: ProjectorFloat replaces a NaN first, because std::max would hand a NaN
  // first argument straight back. A stored -5 reads as 0.001.
  return std::max(ProjectorFloat(bc, PROJ_IMAGE_WIDTH), kMinImageWidth);
}

double ReadFlooredRatio(const BaseContainer& bc) {
  return std::max(ProjectorFloat(bc, PROJ_THROW_RATIO), kMinThrowRatio);
}

double ReadFlooredWidth(const BaseContainer* bc) { return bc ? ReadFlooredWidth(*bc) : kMinImageWidth; }

double ReadFlooredRatio(const BaseContainer* bc) { return bc ? ReadFlooredRatio(*bc) : kMinThrowRatio; }

Int32 ReadFrameChoice(const BaseContainer& bc) {
  const Int32 choice = bc.GetInt32(PROJ_FRAME_CHOICE);
  // The switch counts only while the choice is none: choice 0 with the switch on reads as 1, the
  // custom frame, while a catalogue choice such as 1005 stands whatever the switch says.
  return choice == FRAME_CHOICE_NONE && bc.GetBool(PROJ_CUSTOM_FRAME) ? FRAME_CHOICE_CUSTOM : choice;
}

ProjectorSettings ReadSettings(const BaseContainer& bc) {
  // One walk over the container: each value as the container's typed getters answer it
  // (the first entry of an id counts; absent or not a number reads as the getter's default).
  // Most entries are not settings: only the id of those is looked at.
  ProjectorSettings s;
  // The member initialisers describe a usable projector, such as a width of 500 cm, but an absent
  // entry must read as the getters answer it, so those values are overwritten before the walk. The
  // members left out here, shadowClearance, slideIntensity and holdsLight, already start at what
  // an absent entry means; drivingInput is set at the end.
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
  // Unlike most switches, this one, active and rigHoldsPicture count as on when the container has
  // no entry for them.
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
  // One set bit for each field: 45 fields give the lowest 45 bits.
  constexpr std::uint64_t kAllFields = (std::uint64_t(1) << kFieldCount) - 1;
  bc.ForEachEntry([&](Int32 id, const GeData& d) {
    const int field = FieldOf(id);
    // Returning true goes on to the next entry.
    if (field == kNoField) return true;
    const std::uint64_t bit = std::uint64_t(1) << field;
    if (seen & bit) return true;
    // Marked before the type is checked, so a first entry that is no number still uses up its id:
    // a later duplicate holding a number is ignored and the field keeps its default.
    seen |= bit;
    if (IsNumber(d)) Store(s, drive, field, id, d);
    return seen != kAllFields;  // the rest of the container holds no setting
  });
  // With no entry, drive is still 0, which lies outside the set and gives Width, not the Distance
  // a fresh ProjectorSettings starts with.
  s.drivingInput = SettledDrivingInput(drive);
  return s;
}

Int32 DrivenParameter(DrivingInput input) {
  switch (input) {
    case DrivingInput::Distance: return PROJ_THROW_DISTANCE;
    case DrivingInput::PixelSize: return PROJ_PIXEL_SIZE;
    case DrivingInput::Illuminance: return PROJ_ILLUMINANCE;
    // Width shares the return below with any value outside the enumeration. Without a default
    // label, a compiler that checks enum switches can report an enumerator added later.
    case DrivingInput::Width: break;
  }
  return PROJ_IMAGE_WIDTH;
}

// The setters check and floor nothing, and they write to the container the writer was built on,
// which must outlive it.
void ProjectorSettingsWriter::ImageWidth(double cm) { bc_.SetFloat(PROJ_IMAGE_WIDTH, cm); }
void ProjectorSettingsWriter::RememberedWidth(double cm) { bc_.SetFloat(PROJ_REMEMBERED_WIDTH, cm); }
void ProjectorSettingsWriter::ThrowRatio(double ratio) { bc_.SetFloat(PROJ_THROW_RATIO, ratio); }
void ProjectorSettingsWriter::ThrowDistance(double cm) { bc_.SetFloat(PROJ_THROW_DISTANCE, cm); }
void ProjectorSettingsWriter::PixelSize(double mm) { bc_.SetFloat(PROJ_PIXEL_SIZE, mm); }
void ProjectorSettingsWriter::Illuminance(double lux) { bc_.SetFloat(PROJ_ILLUMINANCE, lux); }
void ProjectorSettingsWriter::Shift(double x, double y) {
  bc_.SetFloat(PROJ_SHIFT_X, x);
  bc_.SetFloat(PROJ_SHIFT_Y, y);
}
void ProjectorSettingsWriter::Banking(double radians) { bc_.SetFloat(PROJ_BANKING, radians); }
void ProjectorSettingsWriter::LensId(Int32 id) { bc_.SetInt32(PROJ_LENS_ID, id); }
// Stores the enumerator's number, 1 to 4, which ReadDrivingInput turns back into the same input.
void ProjectorSettingsWriter::Driving(DrivingInput input) { bc_.SetInt32(PROJ_DRIVING_INPUT, Int32(input)); }

} // namespace cinema
