// The stacking tab's plain sentences: arrangement, frame, light on screen, weight and
// power, and the lens shift of each machine.
#include "optics/optics_internal.h"

#include "settings/projector_prefs.h"
#include "database/shared_projector_database.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "ProjectorDatabase.h"

namespace cinema {
namespace {

// Turns a projector's settings and database records into the sentences of the stacking tab and
// stores them in its container. UpdateStackInfoStringsWith settles which records and stack
// configuration apply, then composes the arrangement, frame, light, weight and per-machine texts
// in that order, with the small helpers returning the wording. The arrangement and machine lines
// read PROJ_RIG_HOLDS_PICTURE and PROJ_GAP_CLAMPED, so the steps that write those flags have to
// run first for the text to match the rig. StackFrameConflict and StackLimitBroken hand single
// warnings to other callers, with an empty string meaning there is nothing to warn about.
constexpr int kMachineLines = 8;

// The default covers STACK_SPACING_BODY and unknown values too, so the result is never null and
// can go straight into a %s.
const char* SpacingLabel(Int32 source) {
  switch (source) {
    case STACK_SPACING_DATASHEET: return "datasheet";
    case STACK_SPACING_TYPED: return "typed below";
    case STACK_SPACING_FRAME: return "frame";
    case STACK_SPACING_CUSTOM_FRAME: return "custom frame height";
    default: return "body height";
  }
}

// Each sentence starts with one space because it is appended to another. StackLimitBroken cuts off
// exactly that character, so a new branch must keep it.
std::string StackLimitSentence(const StackConfig& c) {
  // Tested before hasFrame, because ReadStackConfig sets both flags for a custom frame.
  if (c.customFrame) return " A custom frame has no stack limit.";
  if (c.hasFrame) {
    if (c.tableMountMax >= 1 && c.ceilingMountMax >= 1)
      return FormatText(" The frame takes %d on a table, %d hung.", c.tableMountMax, c.ceilingMountMax);
    if (c.tableMountMax >= 1) return FormatText(" The frame takes %d on a table.", c.tableMountMax);
    if (c.ceilingMountMax >= 1) return FormatText(" The frame takes %d hung.", c.ceilingMountMax);
    return " The frame's stack limit is not published.";
  }
  if (c.modelStackMax > 1) return FormatText(" Model max %d without frame.", c.modelStackMax);
  return " The datasheet gives no stack limit.";
}

// The most machines a rig may pile up as the stacking tab says it, 0 when it says none.
Int32 PileLimit(const StackConfig& c) {
  if (c.customFrame) return 0;
  // The more generous mounting counts: a frame taking 3 on a table and 2 hung gives 3. The closing
  // 0 keeps a negative record from becoming a limit.
  if (c.hasFrame) return std::max<Int32>({c.tableMountMax, c.ceilingMountMax, 0});
  return c.modelStackMax > 1 ? c.modelStackMax : 0;
}

// Whether the frame chosen is this model's catalogue frame, as its records hold it.
bool CatalogueFrameChosen(const BaseContainer* bc, const DbRuntimeData& fresh) {
  const Int32 choice = bc->GetInt32(PROJ_FRAME_CHOICE);
  // A catalogue choice is the accessory id plus 1000, so 1042 matches accessory 42. Ids below 1
  // cannot be chosen, hence the floor of 1001.
  return choice >= 1001 && fresh.loaded && fresh.hasFrame && fresh.frameAccessoryId == choice - 1000;
}

std::string FrameSentence(const BaseContainer* bc, const DbRuntimeData& fresh) {
  const Int32 choice = bc->GetInt32(PROJ_FRAME_CHOICE);
  // With a choice of 0, PROJ_CUSTOM_FRAME decides. This has to precede the test below, which would
  // call a custom frame no frame at all.
  if (choice == 1 || (choice == 0 && bc->GetBool(PROJ_CUSTOM_FRAME)))
    return FormatText("Custom frame, %.0f x %.0f x %.0f cm, built around the body.",
                      ProjectorFloat(bc, PROJ_FRAME_WIDTH), ProjectorFloat(bc, PROJ_FRAME_HEIGHT),
                      ProjectorFloat(bc, PROJ_FRAME_DEPTH));
  if (choice < 1001) return "No frame: the machines are drawn bare.";
  // Also reached when no records could be loaded, since the match needs them.
  if (!CatalogueFrameChosen(bc, fresh)) return "The chosen frame does not fit this model: no frame is built.";
  std::string s = fresh.frameLabel;
  s += FormatText(" (%s)", fresh.frameType == 2 ? "half frame" : "full frame");
  s += fresh.frameStackHeight > 0.0 ? FormatText(": %.2f m per unit", fresh.frameStackHeight)
                                    : std::string(": stacking height not published");
  if (fresh.frameWeight > 0.0) s += FormatText(", %.1f kg", fresh.frameWeight);
  s += ".";
  if (!fresh.hasFrameMesh) s += " Built into the body.";
  if (const std::string conflict = StackFrameConflict(bc, fresh); !conflict.empty()) s += " " + conflict;
  return s;
}

} // namespace

// The conflict code describes the model's catalogue frame, so a bare machine, a custom frame or a
// frame of another model gets no warning.
std::string StackFrameConflict(const BaseContainer* bc, const DbRuntimeData& records) {
  if (!bc || !CatalogueFrameChosen(bc, records)) return {};
  if (records.frameLensConflict == 1) return "The lens casts a shadow on this frame.";
  if (records.frameLensConflict == 2) return "THE LENS COLLIDES WITH THIS FRAME.";
  return {};
}

std::string StackLimitBroken(const StackConfig& c) {
  const Int32 limit = PileLimit(c);
  // Only the height of the pile is compared: with a limit of 3, a rig 2 high and 6 wide passes. A
  // limit of 0 means none is stated, so nothing can break it.
  if (!c.Stacked() || limit < 1 || c.rows <= limit) return {};
  return StackLimitSentence(c).substr(1);  // the sentence without the space that joins it on
}

void optics::UpdateStackInfoStringsWith(BaseObject* op, const DbRuntimeData* cachedRecords, const StackConfig* known) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  const optics::PinDatabase pin;
  DbRuntimeData fresh;
  ReadStackDbRuntime(bc, fresh);
  // A projector that is not from the database gets no records here, even if the caller passes
  // some; its own parameters are used instead.
  const DbRuntimeData* records = optics::IsDatabase(bc) ? optics::Loaded(cachedRecords) : nullptr;
  // Points at a local, so records must not be kept beyond this call.
  if (!records && fresh.loaded) records = &fresh;
  // The caller's stack holds unless a database projector fell back on records read here.
  const bool knownHolds = known && (!optics::IsDatabase(bc) || optics::Loaded(cachedRecords));
  const StackConfig config = knownHolds ? *known : ReadStackConfig(bc, records);
  const kestrune::ImageCircle reach = StackImageCircle(bc, records);
  const bool stacked = config.Stacked();

  // Arrangement.
  std::string arrangement;
  if (stacked) {
    const char* label = SpacingLabel(config.spacingSource);
    // The spacing label goes with the row pitch alone, so the side-by-side sentence leaves it out.
    if (config.columns < 2)
      arrangement = FormatText("%d machines piled up, %.2f m apart (%s).", config.rows, config.rowPitch / 100.0, label);
    else if (config.rows < 2)
      arrangement = FormatText("%d machines side by side, %.2f m across.", config.columns, config.columnPitch / 100.0);
    else
      arrangement = FormatText("%d piled up x %d side by side, %.2f m apart (%s) and %.2f m across.", config.rows,
                               config.columns, config.rowPitch / 100.0, label, config.columnPitch / 100.0);
    arrangement += StackLimitSentence(config);
    // A missing flag would read as false, so its presence is checked first; without it no failure
    // is claimed.
    if (bc->FindIndex(PROJ_RIG_HOLDS_PICTURE) >= 0 && !bc->GetBool(PROJ_RIG_HOLDS_PICTURE))
      arrangement += " LENS SHIFT CANNOT SPAN THIS FRAME -- the machines stay parallel, so their images do not land "
                     "on the same rectangle.";
    else if (reach.Valid()) {
      if (bc->GetBool(PROJ_GAP_CLAMPED)) arrangement += " Horizontal gap held to what the lens shift can make up.";
    } else {
      arrangement += " No image circle is published for this model, so the shifts below are what each slot DEMANDS "
                     "-- how much of it the lens can actually reach is unknown.";
    }
  } else {
    arrangement = "Stacking off -- one machine.";
    // ReadStackConfig fills in the frame and model limits before it returns for a disabled stack,
    // so they can be told here too.
    if (config.hasFrame || config.modelStackMax > 1) arrangement += StackLimitSentence(config);
  }
  optics::SetString(bc, PROJ_STACK_TEXT_ARRANGEMENT, arrangement);
  optics::SetString(bc, PROJ_STACK_TEXT_FRAME, FrameSentence(bc, fresh));

  // Light on screen.
  const double m = fresh.loaded ? fresh.lumens : std::max(ProjectorFloat(bc, PROJ_LUMENS), 0.0);
  std::string light;
  // Written as a negation so that a NaN output also counts as unpublished.
  if (!(m > 0.0)) {
    light = "This model's output is not published.";
  } else {
    const double total = config.units * m;
    const double t = ProjectorFloat(bc, PROJ_THROW_RATIO);
    const double loss = fresh.loaded && ProjectorLensLightLossPref()
                            ? LensLightLossRule(fresh.lensLightLossW, fresh.lensLightLossT, fresh.throwRatioMin,
                                                fresh.throwRatioMax, t)
                            : 0.0;
    // Four machines of 10000 lm with a 10 % loss give 40000 x 0.9 = 36000 lm. Capping the loss at
    // 100 keeps the result from going negative.
    const double onScreen = !(total > 0.0) ? 0.0 : loss > 0.0 ? total * (1.0 - std::min(loss, 100.0) / 100.0) : total;
    const int count = int(config.units);
    if (stacked) {
      light = loss > 0.0 ? FormatText("%d x %.0f lm = %.0f lm, less %.1f %% in the lens at TR %.2f = %.0f lm on screen.",
                                      count, m, total, loss, t, onScreen)
                         : FormatText("%d x %.0f lm = %.0f lm on screen.", count, m, total);
      light += " Black level adds up too.";
    } else {
      light = loss > 0.0 ? FormatText("%.0f lm rated, less %.1f %% in the lens at TR %.2f = %.0f lm on screen.", m,
                                      loss, t, onScreen)
                         : FormatText("%.0f lm on screen (rated output).", m);
    }
  }
  optics::SetString(bc, PROJ_STACK_TEXT_LIGHT, light);

  // Weight and power.
  std::string weight;
  const int n = config.Machines();
  // Either figure may be missing: the one that is known is shown alone, and the fallback sentence
  // needs both absent.
  if (fresh.loaded && (fresh.weight > 0.0 || fresh.power > 0.0)) {
    if (fresh.weight > 0.0) weight = FormatText("%.0f kg", fresh.weight * n);
    if (fresh.power > 0.0) {
      if (!weight.empty()) weight += ", ";
      weight += FormatText("%.0f W at 220 V", fresh.power * n);
    }
    weight += stacked ? " in the frame." : " for this machine.";
  } else {
    weight = "Weight and power draw are not published for this model.";
  }
  optics::SetString(bc, PROJ_STACK_TEXT_WEIGHT, weight);

  // One line per machine.
  std::vector<std::string> lines;
  if (stacked) {
    const double w = ReadFlooredWidth(bc);
    const double px = bc->GetInt32(PROJ_OUT_RES_X), py = bc->GetInt32(PROJ_OUT_RES_Y);
    // The stored verdict is preferred so these lines agree with the arrangement text; the
    // convergence test stands in while none is stored.
    const bool ignoreReach = bc->FindIndex(PROJ_RIG_HOLDS_PICTURE) >= 0
                                 ? bc->GetBool(PROJ_RIG_HOLDS_PICTURE)
                                 : kestrune::RigCanConverge(config.Frame(), w, reach);
    const auto plans = kestrune::BuildStackUnitPlans(config.Frame(), w, ProjectorFloat(bc, PROJ_SHIFT_X),
                                                     ProjectorFloat(bc, PROJ_SHIFT_Y), reach, ignoreReach);
    for (const kestrune::StackUnitPlan& p : plans) {
      // The last slot becomes a summary only when the plans do not all fit: 8 plans fill 8 lines,
      // while 9 give 7 lines and "2 more".
      if (lines.size() == kMachineLines - 1 && plans.size() >= kMachineLines + 1) {
        lines.push_back(FormatText("... and %d more machines -- see the report for the whole rig.",
                                   int(plans.size()) - (kMachineLines - 1)));
        break;
      }
      std::string label;
      if (config.rows > 1) label = FormatText("row %d", p.row + 1);
      if (config.rows > 1 && config.columns > 1) label += ", ";
      if (config.columns > 1) label += FormatText("col %d", p.column + 1);
      std::string line = FormatText("%-16s H %+.2f %%  V %+.2f %%", label.c_str(),
                                    kestrune::ShiftToDisplayPercent(p.shiftX, true, px, py),
                                    kestrune::ShiftToDisplayPercent(p.shiftY, false, px, py));
      // The shortfalls are fractions of the image width: 0.03 and 0.04 on a 400 cm image make 0.05
      // x 400 = 20 cm.
      if (p.FallsShort() && w > 1e-6)
        line += FormatText("  lens runs out -- lands %.1f cm off",
                           std::sqrt(p.shortfallX * p.shortfallX + p.shortfallY * p.shortfallY) * w);
      lines.push_back(line);
    }
  } else {
    lines.push_back("One machine: the shift on the Optics tab is the whole of it.");
  }
  // Every slot is written, blank past the last line, or a rig that shrank would keep the lines of
  // its former machines. The slots' ids must stay consecutive.
  for (int i = 0; i < kMachineLines; ++i)
    optics::SetString(bc, PROJ_STACK_MACHINE_TEXT_FIRST + i, i < int(lines.size()) ? lines[size_t(i)] : std::string());
}

} // namespace cinema
