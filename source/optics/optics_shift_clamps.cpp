// Keeps the lens shift and the other editable optics legal: the pair and axis clamps of
// shift edits against the lens's reach (and every corner machine of a stack), the stored
// precision, the custom projector's parameters and the conversion of old files.
#include "optics/optics_internal.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

namespace cinema {
namespace {

using optics::Clamp;

// Holding the shared state keeps the outline alive while callers use a reference into it. The half
// sizes are those of the picture rectangle tested against that outline.
struct ReachView {
  std::shared_ptr<const IcDrawState> state;
  double halfW = 0.0;
  double halfH = 0.0;
  bool usable = false;
};

ReachView ViewOf(const ProjectorRecordCache& cache) {
  ReachView v;
  v.state = cache.GetIcDrawState();
  // Fewer than three points enclose no area, and a zero scale gives no picture; the view then
  // stays unusable and the clamps skip the reach test.
  if (!v.state || v.state->icOutline.size() < 3 || !(v.state->icScale > 1e-6)) return v;
  v.halfW = v.state->icScale * 0.5;
  // A scale of 1.0 and an aspect of 0.5625 give half sizes of 0.5 and 0.28125; without an aspect
  // the picture counts as square.
  v.halfH = v.state->icAspect > 1e-6 ? v.state->icScale * v.state->icAspect * 0.5 : v.halfW;
  v.usable = true;
  return v;
}

} // namespace

namespace optics {

// Fills the offsets of the corner machines that the two clamps below test along with the shift
// itself. They depend on the stack and the image width, so they go stale when either changes.
void RefreshStackShiftProbes(const ProjectorRecordCache& cache, const BaseContainer* bc,
                             kestrune::ReachPolygon& probes) {
  probes.clear();
  if (!bc) return;
  const Records held = RecordsFor(cache, bc, nullptr);
  const StackConfig config = ReadStackConfig(bc, held.loaded());
  kestrune::StackCornerShiftDeltas(config.Frame(), ReadFlooredWidth(bc), probes);
  // A single projector ends with no probes, and only its own picture is tested.
  if (!config.Stacked()) probes.clear();
}

ShiftPair SnapShiftPairToDisplayPrecision(const ProjectorRecordCache& cache, double x, double y) {
  const std::shared_ptr<const IcDrawState> state = cache.GetIcDrawState();
  const double aspect = state ? state->icAspect : 0.0;
  // Both shifts are in image widths, so the vertical precision is scaled by the aspect: at 0.5625
  // it is 2.8125e-5. Cutting toward zero keeps rounding from pushing a shift outward.
  return {kestrune::TruncShiftTowardZero(x, 5e-5), kestrune::TruncShiftTowardZero(y, aspect > 1e-6 ? aspect * 5e-5 : 5e-5)};
}

// A pair that already fits, or that has no usable outline to be tested against, comes back exactly
// as given; only a pair that had to move is cut to the display precision.
ShiftPair ClampMatrixShift(const ProjectorRecordCache& cache, const kestrune::ReachPolygon& probes,
                           ShiftPair fallback, double x, double y) {
  const ReachView r = ViewOf(cache);
  if (!r.usable) return {x, y};
  const auto& poly = r.state->icOutline;
  if (kestrune::IsRectInsidePolygon(x, y, r.halfW, r.halfH, poly, 0.0, &probes)) return {x, y};
  double nx = 0.0, ny = 0.0;
  // The caller's fallback serves only when the search finds no position that holds the picture and
  // its probes.
  if (!kestrune::NearestHoldableShift(x, y, r.halfW, r.halfH, poly, 0.0, &probes, nx, ny))
    nx = fallback.first, ny = fallback.second;
  return SnapShiftPairToDisplayPrecision(cache, nx, ny);
}

// Moves one axis to the wanted value while x and y hold the shift before the edit. It tries in
// turn to keep the other axis, to shrink it toward zero, and to centre it while the moving axis
// goes as far as it can; the library clamp is the last resort.
ShiftPair ClampMatrixShiftAxisFollow(const ProjectorRecordCache& cache, const kestrune::ReachPolygon& probes,
                                     bool horizontal, double x, double y, double wanted) {
  const double moving = horizontal ? x : y;
  const double other = horizontal ? y : x;
  auto pair = [horizontal](double m, double o) { return horizontal ? ShiftPair{m, o} : ShiftPair{o, m}; };
  const ReachView r = ViewOf(cache);
  if (!r.usable) return pair(wanted, other);
  const auto& poly = r.state->icOutline;
  auto fits = [&](double m, double o) {
    const ShiftPair p = pair(m, o);
    return kestrune::IsRectInsidePolygon(p.first, p.second, r.halfW, r.halfH, poly, 0.0, &probes);
  };
  auto viaLibrary = [&]() {
    double ox = 0.0, oy = 0.0;
    // If the library finds nothing either, the shift from before the edit stays.
    if (!kestrune::ClampShiftAxisToReach(horizontal, wanted, other, r.halfW, r.halfH, poly, 0.0, &probes, ox, oy))
      return SnapShiftPairToDisplayPrecision(cache, x, y);
    return SnapShiftPairToDisplayPrecision(cache, ox, oy);
  };

  if (fits(wanted, other))
    return SnapShiftPairToDisplayPrecision(cache, pair(wanted, other).first, pair(wanted, other).second);
  // The bisections below rely on one crossing between fitting and not fitting along a line, which
  // a convex outline guarantees; a concave one could be left and entered again.
  if (!kestrune::IsConvexPolygon(poly)) return viaLibrary();
  if (fits(wanted, 0.0)) {
    // The other axis gives way just as much as it must.
    double lo = 0.0, hi = 1.0;
    // The low end fits and the high end does not, all the way through, so the result taken from lo
    // is within reach. With the other axis at 0.4 and room for 0.3, lo closes in on 0.75; 22
    // halvings leave an error below 3e-7 of the value.
    for (int i = 0; i < 22; ++i) {
      const double mid = (lo + hi) / 2.0;
      (fits(wanted, other * mid) ? lo : hi) = mid;
    }
    const ShiftPair p = pair(wanted, other * lo);
    return SnapShiftPairToDisplayPrecision(cache, p.first, p.second);
  }
  // The wanted value fails even with the other axis centred, so the search runs from the present
  // position toward it. From 0.2 toward 0.8 with room up to 0.5, lo nears 0.5 and the axis stops
  // there.
  if (fits(moving, 0.0)) {
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 22; ++i) {
      const double mid = (lo + hi) / 2.0;
      (fits(moving + (wanted - moving) * mid, 0.0) ? lo : hi) = mid;
    }
    const ShiftPair p = pair(moving + (wanted - moving) * lo, 0.0);
    return SnapShiftPairToDisplayPrecision(cache, p.first, p.second);
  }
  return viaLibrary();
}

// Only tests a shift and changes nothing. A missing container or an invalid image circle counts as
// within reach, as there is then no limit to test against.
bool ShiftWithinReach(const BaseContainer* bc, const DbRuntimeData* records, double x, double y, double slack) {
  if (!bc) return true;
  const DbRuntimeData* loaded = IsDatabase(bc) ? Loaded(records) : nullptr;
  const StackConfig config = ReadStackConfig(bc, loaded);
  const bool stacked = config.Stacked();
  if (!IsDatabase(bc)) {
    const ShiftTravel travel = CustomShiftTravelRaw(bc);
    if (x < -travel.left - slack || x > travel.right + slack || y < -travel.down - slack || y > travel.up + slack)
      return false;
    auto fraction = [slack](double v, double limit) {
      // An axis without travel adds nothing to the sum; the box test above has already held it to
      // the slack.
      return limit > 1e-12 ? std::max(std::abs(v) - slack, 0.0) / limit : 0.0;
    };
    // The limits span a diamond, not a box: with 0.5 to the right and 0.6 up, a shift of 0.3 and
    // 0.3 passes each axis but sums to 0.6 + 0.5 = 1.1 and is refused.
    if (fraction(x, x >= 0.0 ? travel.right : travel.left) + fraction(y, y >= 0.0 ? travel.up : travel.down) >
        1.000000001)
      return false;
    // The diamond settles it for a lone custom projector, while a stack must also hold its corner
    // machines inside the image circle.
    if (!stacked) return true;
  } else if (std::abs(x) > 1.0 + slack || std::abs(y) > 1.0 + slack) {
    return false;
  }
  const kestrune::ImageCircle reach = StackImageCircle(bc, loaded);
  if (!reach.Valid()) return true;
  kestrune::ReachPolygon deltas;
  if (stacked) kestrune::StackCornerShiftDeltas(config.Frame(), ReadFlooredWidth(bc), deltas);
  return kestrune::IsRectInsidePolygon(x, y, reach.HalfW(), reach.HalfH(), reach.polygon, slack, &deltas);
}

} // namespace optics

// The old percentage entries mark a container as not yet converted. Without that check each call
// would double the travel limits again.
void MigrateCustomShiftConvention(BaseContainer* bc) {
  if (!bc || (bc->FindIndex(PROJ_SHIFT_H_PERCENT) < 0 && bc->FindIndex(PROJ_SHIFT_V_PERCENT) < 0)) return;
  for (Int32 id : {PROJ_SHIFT_UP_MAX, PROJ_SHIFT_DOWN_MAX, PROJ_SHIFT_LEFT_MAX, PROJ_SHIFT_RIGHT_MAX}) {
    // The old files kept half the travel, as a fraction up to 2 and as a percentage above
    // it; a value that is not a number moves nothing.
    const double old = ProjectorFloat(bc, id);
    double v = old > 0.0 ? old : 0.0;
    // A stored 0.25 becomes a travel of 0.5, and a stored 50 is first read as 0.5 and becomes 1.0.
    if (v > 2.0) v /= 100.0;
    bc->SetFloat(id, 2.0 * v);
  }
  // A custom projector's vertical shift is rescaled by the aspect, so 0.5 becomes 0.28125 at
  // 0.5625.
  if (bc->GetInt32(PROJ_SOURCE_MODE) == 1)
    bc->SetFloat(PROJ_SHIFT_Y, ProjectorFloat(bc, PROJ_SHIFT_Y) * CustomShiftTravelRaw(bc).aspect);
  // Removing both entries ends the conversion for good, so this comes after the values are
  // rewritten.
  bc->RemoveData(PROJ_SHIFT_H_PERCENT);
  bc->RemoveData(PROJ_SHIFT_V_PERCENT);
}

void optics::ClampCustomParameters(const ProjectorRecordCache& cache, BaseContainer* bc, const DbRuntimeData* given) {
  if (!bc) return;
  // The conversion must come first, since the shift clamp below reads the travel limits it
  // rewrites.
  MigrateCustomShiftConvention(bc);

  if (!optics::IsDatabase(bc)) {
    // The chip's resolution stays as stored: its readers hold it (ReadResolution).
    const double a0 = ProjectorFloat(bc, PROJ_TR_MIN), b0 = ProjectorFloat(bc, PROJ_TR_MAX);
    const double a = a0 > 0.0 ? a0 : 0.01, b = b0 > 0.0 ? b0 : 1.5;
    // Defaults are filled in before the ends are sorted, so a minimum of 2.0 with no maximum
    // becomes the range 1.5 to 2.0.
    const double trMin = std::min(a, b), trMax = std::max(a, b);
    bc->SetFloat(PROJ_TR_MIN, trMin);
    bc->SetFloat(PROJ_TR_MAX, trMax);
    double t = ProjectorFloat(bc, PROJ_THROW_RATIO);
    if (!(t > 0.0)) t = trMin;
    bc->SetFloat(PROJ_THROW_RATIO, Clamp(t, trMin, trMax));

    const double w0 = ProjectorFloat(bc, PROJ_BODY_WIDTH), h0 = ProjectorFloat(bc, PROJ_BODY_HEIGHT);
    const double W = w0 > 0.0 ? w0 : 80.0, H = h0 > 0.0 ? h0 : 40.0;
    // The floor of 1.0 keeps the upper bound of the diameter from falling below its lower bound on
    // a very small body.
    const double dmax = std::max(1.0, std::min(W, H));
    const double d0 = ProjectorFloat(bc, PROJ_LENS_DIAMETER);
    const double diameter = Clamp(d0 > 0.0 ? d0 : 10.0, 1.0, dmax);
    bc->SetFloat(PROJ_LENS_DIAMETER, diameter);
    // The lens circle must stay on the front of the body: a width of 80 and a diameter of 10 allow
    // 35 either way. The floor covers a body smaller than the lens.
    const double hx = std::max(0.0, (W - diameter) / 2.0), hy = std::max(0.0, (H - diameter) / 2.0);
    bc->SetFloat(PROJ_LENS_OFFSET_X, Clamp(ProjectorFloat(bc, PROJ_LENS_OFFSET_X), -hx, hx));
    const double offsetY = Clamp(ProjectorFloat(bc, PROJ_LENS_OFFSET_Y), -hy, hy);
    bc->SetFloat(PROJ_LENS_OFFSET_Y, offsetY);
    const Int32 optics = bc->GetInt32(PROJ_LENS_TYPE);
    // For this type the length has to exceed the diameter plus the vertical offset, so a diameter
    // of 10 offset by 5 raises a shorter length to 15.1.
    if (optics == 2 && ProjectorFloat(bc, PROJ_LENS_L2) <= diameter + std::abs(offsetY))
      bc->SetFloat(PROJ_LENS_L2, diameter + std::abs(offsetY) + 0.1);
    else if (optics == 1)
      bc->SetFloat(PROJ_LENS_L1, std::max(ProjectorFloat(bc, PROJ_LENS_L1), 0.001));

    // The shift stays in the diamond its four travel limits span.
    const ShiftTravel travel = CustomShiftTravelRaw(bc);
    double x = Clamp(ProjectorFloat(bc, PROJ_SHIFT_X), -travel.left, travel.right);
    double y = Clamp(ProjectorFloat(bc, PROJ_SHIFT_Y), -travel.down, travel.up);
    auto fraction = [](double v, double limit) { return limit > 1e-12 ? std::abs(v) / limit : 0.0; };
    const double sum = fraction(x, x >= 0.0 ? travel.right : travel.left) + fraction(y, y >= 0.0 ? travel.up : travel.down);
    // Dividing both axes by the sum brings the shift back to the diamond's edge in the same
    // direction. With travels of 0.5, a shift of 0.4 and 0.4 sums to 1.6 and becomes 0.25 and
    // 0.25.
    if (sum > 1.000000001) x /= sum, y /= sum;
    bc->SetFloat(PROJ_SHIFT_X, x);
    bc->SetFloat(PROJ_SHIFT_Y, y);
    return;
  }

  const optics::Records held = optics::RecordsFor(cache, bc, given);
  const DbRuntimeData* records = held.loaded();
  // Without a loaded relation there are no limits to apply, and the stored values stay untouched.
  if (!records || !records->relationLoaded) return;
  // Only a fixed lens binds the stored ratio here; with a free lens choice the recompute clamps it
  // to the range of the lenses.
  if (bc->GetBool(PROJ_LENS_FIXED)) {
    const double w = ProjectorFloat(bc, PROJ_IMAGE_WIDTH);
    double lo = 1.0, hi = 1.0;
    optics::ResolveThrowRatioRange(cache, bc, records, w > 0.0 ? w : 5.0, lo, hi);
    double t = ProjectorFloat(bc, PROJ_THROW_RATIO);
    if (!(t > 0.0)) t = lo;
    bc->SetFloat(PROJ_THROW_RATIO, Clamp(t, lo, hi));
  }
  // Every catalogue relation allows a whole image width either way; the reach itself is
  // enforced by the pair and axis clamps.
  bc->SetFloat(PROJ_SHIFT_X, Clamp(ProjectorFloat(bc, PROJ_SHIFT_X), -1.0, 1.0));
  bc->SetFloat(PROJ_SHIFT_Y, Clamp(ProjectorFloat(bc, PROJ_SHIFT_Y), -1.0, 1.0));
}

} // namespace cinema
