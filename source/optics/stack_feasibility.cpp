// Whether a stacked rig can hold its picture, the refusal of stacking changes it cannot
// hold, the three stacking steps of every optics recompute, and the deferred message box
// the refusals share.
#include "optics/optics_internal.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include <cinema/dialogs.h>
#include <maxon/jobs.h>
#include <maxon/output.h>

namespace cinema {
namespace {

// Whether the left mouse button is held; a state that cannot be read counts as up, so
// the box is never held back for ever.
bool StackRefusalLeftButtonDown() {
  BaseContainer state;
  return GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state) && state.GetInt32(INPUT_VALUE) != 0;
}

// Process-wide; touched only on the main thread.
String& StackRefusalText() {
  static String s;
  return s;
}
bool& StackRefusalPending() {
  static bool b = false;
  return b;
}
maxon::TimerRef& StackRefusalTimer() {
  static maxon::TimerRef timer;
  return timer;
}

void ArmStackRefusalTimer();

void StackRefusalTimerFired() {
  // A refusal during a slider drag is shown when the drag ends.
  if (StackRefusalLeftButtonDown()) {
    ArmStackRefusalTimer();
    return;
  }
  StackRefusalPending() = false;
  MessageDialog(StackRefusalText());
}

void ArmStackRefusalTimer() {
  auto timer = maxon::TimerInterface::AddOneShotTimer(maxon::Seconds(0.12), [] { StackRefusalTimerFired(); });
  if (!timer) {
    StackRefusalPending() = false;
    // The change was already taken back: say so rather than stay silent.
    maxon::ApplicationOutput("[Projector] @", StackRefusalText());
    return;
  }
  StackRefusalTimer() = timer.GetValue();
}

} // namespace

bool optics::StackRigHoldsThePicture(const BaseContainer* bc, const DbRuntimeData* records) {
  const StackConfig config = ReadStackConfig(bc, records);
  if (!config.Stacked()) return true;
  StackConfig tight = config;
  tight.columnPitch = tight.slotWidth;  // the gap is narrowed on its own
  const kestrune::ImageCircle reach = StackImageCircle(bc, records);
  if (!reach.Valid()) return true;
  const double w = ReadFlooredWidth(bc);
  kestrune::ReachPolygon deltas;
  kestrune::StackCornerShiftDeltas(tight.Frame(), w, deltas);
  const Vector d = StackOriginTarget(tight) - StackAppliedOrigin(bc, tight);
  const double baseX = ProjectorFloat(bc, PROJ_SHIFT_X) + d.x / w;
  const double baseY = ProjectorFloat(bc, PROJ_SHIFT_Y) - d.y / w;
  return kestrune::IsRectInsidePolygon(baseX, baseY, reach.HalfW(), reach.HalfH(), reach.polygon, 1e-6, &deltas);
}

void optics::RefuseImpossibleStack(BaseObject* op, Int32 changedId, const DbRuntimeData* records) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc || !bc->GetBool(PROJ_STACK_ON)) return;
  const DbRuntimeData* loaded = optics::Loaded(records);
  if (StackRigHoldsThePicture(bc, loaded)) return;

  String headline;
  if (changedId == PROJ_STACK_ON) {
    bc->SetBool(PROJ_STACK_ON, false);
    headline = String("This projector cannot be stacked as asked");
  } else if (changedId == PROJ_STACK_ROWS || changedId == PROJ_STACK_COLUMNS) {
    // Step the count down to the largest that holds. When no count of this side holds,
    // the other side is what fails: the value asked stays and nothing is refused here.
    const Int32 asked = bc->GetInt32(changedId);
    Int32 n = asked;
    bool holds = false;
    while (n >= 2) {
      bc->SetInt32(changedId, n - 1);
      if (StackRigHoldsThePicture(bc, loaded)) {
        holds = true;
        break;
      }
      --n;
    }
    if (!holds) {
      bc->SetInt32(changedId, asked);
      return;
    }
    headline = String("Cannot add a projector to the stack");
  } else {
    return;
  }
  op->SetDirty(DIRTYFLAGS::DESCRIPTION);
  ShowStackRefusalOnceMouseIsFree(headline + String(": its lens shift cannot reach the image from where it would stand.") +
                                  String("\n\n") +
                                  String("The projectors already in place and the image are left untouched. ") +
                                  String("Use a wider image, a lens with more shift, or fewer machines."));
}

bool optics::ClampStackGapToShiftReach(BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                                       double imageWidth) {
  if (!bc) return false;
  const kestrune::ImageCircle reach = StackImageCircle(bc, records);
  bool held = false, changed = false;
  const bool wasHeld = bc->GetBool(PROJ_GAP_CLAMPED);
  if (config.enabled && config.columns >= 2 && config.Machines() >= 2 && reach.Valid() &&
      config.columnPitch > config.slotWidth + 1e-6) {
    const double p =
        kestrune::LargestConvergingCrossPitch(config.Frame(), config.slotWidth, imageWidth, reach);
    if (p < config.columnPitch - 1e-6) {
      const double gap = std::max(std::floor((p - config.slotWidth) * 10.0) / 10.0, 0.0);
      held = true;
      if (std::abs(gap - ProjectorFloat(bc, PROJ_STACK_GAP)) > 1e-9) {
        bc->SetFloat(PROJ_STACK_GAP, gap);
        changed = true;
      }
    } else if (wasHeld) {
      StackConfig wider = config;
      wider.columnPitch += 0.2;
      held = !kestrune::RigCanConverge(wider.Frame(), imageWidth, reach);
    }
  }
  if (held != wasHeld || (held && bc->FindIndex(PROJ_GAP_CLAMPED) < 0)) bc->SetBool(PROJ_GAP_CLAMPED, held);
  return changed;
}

void optics::ClampStoredShiftToReach(BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                                     double imageWidth) {
  if (!bc) return;
  const bool stacked = config.Stacked();
  if (!stacked && bc->GetInt32(PROJ_SOURCE_MODE) == 1) return;  // clamped with the custom parameters
  const kestrune::ImageCircle reach = StackImageCircle(bc, records);
  if (!reach.Valid()) return;
  kestrune::ReachPolygon deltas;
  if (stacked) {
    kestrune::StackCornerShiftDeltas(config.Frame(), imageWidth, deltas);
    if (deltas.empty()) return;
  }
  const double sx = ProjectorFloat(bc, PROJ_SHIFT_X), sy = ProjectorFloat(bc, PROJ_SHIFT_Y);
  const double hw = reach.HalfW(), hh = reach.HalfH();
  if (kestrune::IsRectInsidePolygon(sx, sy, hw, hh, reach.polygon, 0.0, &deltas)) return;
  double ox = 0.0, oy = 0.0;
  if (!kestrune::ResolveShiftWalkOrigin(hw, hh, reach.polygon, 0.0, &deltas, ox, oy)) return;
  const kestrune::ReachPoint n =
      kestrune::WalkToPolygonBoundary(ox, oy, sx, sy, hw, hh, reach.polygon, 0.0, &deltas);
  double tx = kestrune::TruncShiftTowardZero(n.first, 5e-5);
  double ty = kestrune::TruncShiftTowardZero(n.second, reach.aspect > 1e-6 ? 5e-5 * reach.aspect : 5e-5);
  if (!kestrune::IsRectInsidePolygon(tx, ty, hw, hh, reach.polygon, 0.0, &deltas)) tx = n.first, ty = n.second;
  if (std::abs(tx - sx) > 1e-9) bc->SetFloat(PROJ_SHIFT_X, tx);
  if (std::abs(ty - sy) > 1e-9) bc->SetFloat(PROJ_SHIFT_Y, ty);
}

void optics::PublishStackRigVerdict(BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                                    double imageWidth) {
  if (!bc) return;
  bool holds = true;
  const kestrune::ImageCircle reach = StackImageCircle(bc, records);
  if (config.Stacked() && reach.Valid()) {
    kestrune::ReachPolygon deltas;
    kestrune::StackCornerShiftDeltas(config.Frame(), imageWidth, deltas);
    double x = 0.0, y = 0.0;
    if (!deltas.empty()) holds = kestrune::ResolveShiftWalkOrigin(reach.HalfW(), reach.HalfH(), reach.polygon, 0.0,
                                                                 &deltas, x, y);
  }
  bc->SetBool(PROJ_RIG_HOLDS_PICTURE, holds);
}

void optics::ShowStackRefusalOnceMouseIsFree(const String& text) {
  if (!GeIsMainThread()) return;
  StackRefusalText() = text;
  if (StackRefusalPending()) return;  // the newer text is shown in its place
  StackRefusalPending() = true;
  ArmStackRefusalTimer();
}

} // namespace cinema
