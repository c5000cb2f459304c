// Every machine of a stacked projector for the installation report: where it hangs, the
// lens shift it needs and whether its lens makes it.
#include "optics/optics_internal.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "ground/plugin_ids.h"

namespace cinema {
namespace {

// Fills a rig description from a projector generator's settings, its global matrix and its built
// cache. Settings and lens records first give a stack configuration and a reach, from which the
// rig-wide values come; an unstacked projector stops there. For a stack, each planned unit is then
// matched by row and column to the objects in the cache, so planned shift and shortfall are paired
// with the built position where there is one.
constexpr double kDegrees = 57.29577951308232;

// Folds an angle into the range above -180 up to and including 180, so 270 becomes -90 and -180
// becomes 180. A non-finite angle reads as 0.
double WrapDegrees(double a) {
  if (!std::isfinite(a)) return 0.0;
  a = std::fmod(a, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  return a;
}

} // namespace

bool optics::StackRigOf(BaseObject* op, const DbRuntimeData* cachedRecords, ProjectorStackRig& rig) {
  // Reset before any check, so a false return leaves defaults rather than an earlier rig's values.
  rig = ProjectorStackRig();
  if (!op || op->GetType() != ID_PROJECTOR_GENERATOR) return false;
  const BaseContainer* bc = op->GetDataInstance();
  if (!bc) return false;

  // Read even when the cached records are used, since the frame conflict and its label below come
  // from this copy.
  DbRuntimeData fresh;
  ReadStackDbRuntime(bc, fresh);
  const DbRuntimeData* records = optics::IsDatabase(bc) ? optics::Loaded(cachedRecords) : nullptr;
  if (!records && fresh.loaded) records = &fresh;

  const StackConfig config = ReadStackConfig(bc, records);
  const kestrune::ImageCircle reach = StackImageCircle(bc, records);
  const double w = ReadFlooredWidth(bc);
  const double px = bc->GetInt32(PROJ_OUT_RES_X), py = bc->GetInt32(PROJ_OUT_RES_Y);
  // A stored choice wins, even when it is false; only where the setting is absent is the answer
  // worked out from the reach.
  const bool holds = bc->FindIndex(PROJ_RIG_HOLDS_PICTURE) >= 0 ? bc->GetBool(PROJ_RIG_HOLDS_PICTURE)
                                                                : kestrune::RigCanConverge(config.Frame(), w, reach);
  rig.stacked = config.Stacked();
  rig.rows = config.rows;
  rig.columns = config.columns;
  rig.rowPitch = config.rowPitch;
  rig.columnPitch = config.columnPitch;
  rig.holdsPicture = holds;
  rig.reachPublished = reach.Valid();
  rig.limitBroken = StackLimitBroken(config);
  rig.frameConflict = StackFrameConflict(bc, fresh);
  if (!rig.frameConflict.empty()) rig.frameName = fresh.frameLabel;

  const Matrix mg = op->GetMg();
  const Vector hpb = MatrixToHPB(mg, ROTATIONORDER::HPB);
  rig.heading = WrapDegrees(hpb.x * kDegrees);
  rig.pitch = WrapDegrees(hpb.y * kDegrees);
  rig.bank = WrapDegrees(hpb.z * kDegrees);
  rig.shiftH = kestrune::ShiftToDisplayPercent(ProjectorFloat(bc, PROJ_SHIFT_X), true, px, py);
  rig.shiftV = kestrune::ShiftToDisplayPercent(ProjectorFloat(bc, PROJ_SHIFT_Y), false, px, py);
  if (!rig.stacked) return true;

  const kestrune::StackFrame frame = config.Frame();
  const auto plans = kestrune::BuildStackUnitPlans(frame, w, ProjectorFloat(bc, PROJ_SHIFT_X),
                                                   ProjectorFloat(bc, PROJ_SHIFT_Y), reach, holds);
  struct Built {
    Int32 row, column;
    Vector local;
  };
  std::vector<Built> built;
  const BaseObject* root = op->GetCache();
  Matrix K;
  if (root) {
    K = root->GetMl();
    for (const BaseObject* c = root->GetDown(); c; c = c->GetNext()) {
      const BaseContainer* cb = c->GetDataInstance();
      // Children without a row entry are not units and are skipped.
      if (cb && cb->FindIndex(STACK_UNIT_ROW) >= 0)
        built.push_back({cb->GetInt32(STACK_UNIT_ROW), cb->GetInt32(STACK_UNIT_COLUMN), c->GetRelPos()});
    }
  }
  const Vector origin = ProjectorVector(bc, PROJ_BEAM_ORIGIN);
  for (const kestrune::StackUnitPlan& p : plans) {
    ProjectorStackUnit u;
    u.row = p.row;
    u.column = p.column;
    const kestrune::ReachPoint o = kestrune::StackUnitOffset(frame, p.row, p.column);
    u.offset = Vector(o.first, o.second, 0.0);
    u.shiftH = kestrune::ShiftToDisplayPercent(p.shiftX, true, px, py);
    u.shiftV = kestrune::ShiftToDisplayPercent(p.shiftY, false, px, py);
    u.fallsShort = p.FallsShort();
    u.shortHorizontal = std::abs(p.shortfallX) > 1e-9;
    u.shortVertical = std::abs(p.shortfallY) > 1e-9;
    // The shortfalls are fractions of the picture width: 0.03 and 0.04 at a width of 400 give 0.05
    // * 400 = 20.
    u.missDistance = std::sqrt(p.shortfallX * p.shortfallX + p.shortfallY * p.shortfallY) * w;
    u.heading = rig.heading;
    u.pitch = rig.pitch;
    u.bank = rig.bank;
    const auto it = std::find_if(built.begin(), built.end(),
                                 [&](const Built& b) { return b.row == p.row && b.column == p.column; });
    // The built position comes first, then the planned offset under the cache root's matrix. With
    // no cache, the offset is only turned and scaled by the global matrix, and the beam origin
    // supplies the place.
    if (it != built.end()) u.position = mg * (K * it->local);
    else if (root) u.position = mg * (K * u.offset);
    else u.position = origin + mg.TransformVector(u.offset);
    rig.machines.push_back(u);
  }
  return true;
}

} // namespace cinema
