// The Custom Projector's optics and stacking as free functions and plain values: lens
// ranges, light loss, stacking settings and reach, the projection cone, the stack rig of
// the report and the information texts. The recompute and the clamps are in
// optics_operations.h. Everything here reads or writes only the projector it is given; it
// runs on the main thread and on evaluation threads.
#pragma once

#include <cinema/cinema.h>

#include "records/projector_record_cache.h"

#include "LensShiftReach.h"
#include "StackRig.h"

#include <string>
#include <vector>

namespace kestrune {
struct ProjectorLightSource;
}

namespace cinema {

// ---- lens ranges ----

// One lens of a model. An end that is 0 or below is missing.
struct LensThrowRange {
  Int32 lensId = 0;
  double minRatio = 0.0;
  double maxRatio = 0.0;
  Int32 priority = 0;
};

// A zoom covers its closed range; a lens with one value covers within 2 % of it.
bool LensCoversThrowRatio(const LensThrowRange& lens, double throwRatio);

// One range per lens related to model 1002, in catalogue order (priority, the default
// lens first, smaller minimum, then lens id). False with an empty list when there is no
// container, no model or no database.
bool CollectLensThrowRanges(const BaseContainer* bc, double widthCm, Int32 matrixW, Int32 matrixH,
                            std::vector<LensThrowRange>& ranges);

// The range of the lens whose figures the optics use (LensOfFigures), at the width given
// and the throw the container holds: from the lens's formulas where they count, a missing
// end taking the other's value. False for a projector that is not from the catalogue and
// for a lens the model's list does not hold.
bool LensOwnThrowRange(const BaseContainer* bc, double widthCm, double& lo, double& hi);

// 1004 read as a decimal count; 0 for text that is no number, -1 when empty or absent.
Int32 ReadLensCoverageCount(const BaseContainer* bc);

// False when a catalogue projector names a lens (1003 above 0) that its model does not
// offer; true otherwise, and when no catalogue is loaded to say.
bool LensOfferedForModel(const BaseContainer* bc);
// The lens whose figures the optics use: 1003 when the model offers it, else the model's
// default lens (the records load that one in its place), 0 when it has none.
Int32 LensOfFigures(const BaseContainer* bc);
// Whether a lens the user fixed covers the throw ratio, as the lens count 1004 writes it:
// 1 or 0 over the range (lo, hi) the optics took for that lens; 0 for a lens not offered.
Int32 FixedLensCoverage(const BaseContainer* bc, double lo, double hi, double throwRatio);

// The loss in percent at a throw ratio from a lens's wide- and tele-end losses (negative
// when unknown) over its commercial range [lo, hi]; never below 0.
double LensLightLossRule(double wideLoss, double teleLoss, double lo, double hi, double throwRatio);
// The current lens's loss; 0 unless the records are loaded and the preference is on.
double LensLightLossPercent(const DbRuntimeData* records, double throwRatio);

// 2 for a database projector with quad pixel drive and pixel shift on, else 1.
Int32 ProjectorPixelScale(const BaseContainer* bc, const DbRuntimeData* records);

// ---- stacking ----

enum StackSpacingSource : Int32 {
  STACK_SPACING_DATASHEET = 0,
  STACK_SPACING_TYPED = 1,
  STACK_SPACING_BODY = 2,
  STACK_SPACING_FRAME = 3,
  STACK_SPACING_CUSTOM_FRAME = 4,
};

// The most machines a rig has along either side; larger stored counts read as this.
constexpr Int32 kMaxStackSide = 16;

// The stacking settings of one projector; lengths in cm.
struct StackConfig {
  bool enabled = false;
  Int32 rows = 1;
  Int32 columns = 1;
  double rowPitch = 0.0;
  double columnPitch = 0.0;
  double slotWidth = 0.0;
  Int32 spacingSource = STACK_SPACING_BODY;
  Int32 modelStackMax = 0;
  bool hasFrame = false;
  bool customFrame = false;
  std::string frameName;
  Int32 tableMountMax = -1;
  Int32 ceilingMountMax = -1;
  double units = 1.0;

  Int32 Machines() const { return std::max<Int32>(rows, 1) * std::max<Int32>(columns, 1); }
  bool Stacked() const { return enabled && Machines() >= 2; }
  kestrune::StackFrame Frame() const;
};

// One machine of a stacked rig; offset from the rig centre (cm), shifts in image widths.
struct StackUnitPlan {
  Int32 row = 0;
  Int32 column = 0;
  Vector offset;
  double shiftX = 0.0;
  double shiftY = 0.0;
  double shortfallX = 0.0;
  double shortfallY = 0.0;

  bool FallsShort() const { return std::abs(shortfallX) > 1e-9 || std::abs(shortfallY) > 1e-9; }
};

// The stacking tab's own sentence for the limit the rig's machines piled up go beyond
// ("Model max 2 without frame."); empty when it keeps every limit given (a frame's is kept
// when either mounting takes the pile).
std::string StackLimitBroken(const StackConfig& c);

// The stacking tab's own sentence for a clash the catalogue lists between the chosen
// frame and the lens ("The lens casts a shadow on this frame."); empty when it lists none
// or no catalogue frame of this model is chosen.
std::string StackFrameConflict(const BaseContainer* bc, const DbRuntimeData& records);

// records count only when loaded and the projector is not custom; null container: defaults.
StackConfig ReadStackConfig(const BaseContainer* bc, const DbRuntimeData* records);
// The stacking values of a database projector without its cache; untouched otherwise.
void ReadStackDbRuntime(const BaseContainer* bc, DbRuntimeData& out);
// The reach of the lens shift, in image widths.
kestrune::ImageCircle StackImageCircle(const BaseContainer* bc, const DbRuntimeData* records);
// The rig centre above the centre line of its bottom row.
Vector StackOriginTarget(const StackConfig& config);
// 9044 = the body size the custom frame was fitted to.
void MarkCustomFrameFitted(BaseContainer* bc);
// Converts a file's old custom shift convention once (markers 5214/5215).
void MigrateCustomShiftConvention(BaseContainer* bc);

// ---- projection cone ----

// A projector as a beam in world space (cm); the beam travels along -axisZ.
struct ProjectorConeData {
  Vector position;
  Vector axisX{1, 0, 0};
  Vector axisY{0, 1, 0};
  Vector axisZ{0, 0, 1};
  double imageWidth = 0.0;
  double aspect = 1.0;
  double nominalThrow = 0.0;
  double throwDistance = 0.0;
  double shiftX = 0.0;
  double shiftY = 0.0;
  double shiftUnit = 1.0;
  double lumens = 0.0;
  double aperture = 0.0;
};

kestrune::ProjectorLightSource ProjectorConeToLightSource(const ProjectorConeData& cone);

// ---- stack rig of the report ----

struct ProjectorStackUnit {
  Int32 row = 0;
  Int32 column = 0;
  Vector offset;
  Vector position;
  double shiftH = 0.0;
  double shiftV = 0.0;
  bool fallsShort = false;
  double missDistance = 0.0;
  double heading = 0.0;
  double pitch = 0.0;
  double bank = 0.0;
  bool shortHorizontal = false;
  bool shortVertical = false;
};

struct ProjectorStackRig {
  bool stacked = false;
  Int32 rows = 1;
  Int32 columns = 1;
  double rowPitch = 0.0;
  double columnPitch = 0.0;
  double shiftH = 0.0;
  double shiftV = 0.0;
  bool holdsPicture = true;
  bool reachPublished = false;
  std::string limitBroken;  // the stacking tab's sentence for a limit the rig goes beyond
  std::string frameConflict;  // the stacking tab's sentence for the frame's clash with the lens
  std::string frameName;      // the frame it names
  double heading = 0.0;
  double pitch = 0.0;
  double bank = 0.0;
  std::vector<ProjectorStackUnit> machines;
};

// Brings an angle (radians) into (-pi, pi] by whole turns.
double WrapAngleToHalfTurn(double angle);

// ---- texts and colours ----

// The 24 datasheet texts 6010-6053 and the information-sheet data 6100.
void UpdateProjectorInfoStrings(BaseObject* op);

// The throw ratio that stands for a lens range: the geometric mean of its ends.
double RepresentativeThrowRatio(double minRatio, double maxRatio);
// Blue for short throws through green to red for long ones; components in [0, 1].
Vector ThrowRatioSpectralColor(double throwRatio);

// printf into a std::string; numbers always with '.' as the decimal mark.
std::string FormatText(const char* format, ...);

} // namespace cinema
