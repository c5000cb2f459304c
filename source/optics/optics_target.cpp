// The optics against a target placed in the scene: the measured lens-to-target distance,
// the resync after a lens change, and the driving-input edits that only write values.
#include "optics/optics_internal.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"
#include "ground/plain_math.h"

namespace cinema {
namespace {

using optics::Clamp;
using optics::Length;

} // namespace

// Brings an angle into (-pi, pi] by whole turns.
double WrapAngleToHalfTurn(double a) {
  if (!std::isfinite(a)) return 0.0;
  // fmod keeps the sign of a and leaves it inside (-2 pi, 2 pi), so one turn either way is enough.
  // -pi comes out as +pi, which keeps the lower end open.
  a = std::fmod(a, 2.0 * kPi);
  if (a > kPi) a -= 2.0 * kPi;
  if (a <= -kPi) a += 2.0 * kPi;
  return a;
}

namespace optics {

void UpdateThrowRatioFromWorldDistance(const ProjectorPlacement& placement, const BaseObject* op, BaseContainer* bc) {
  if (!op || !bc || !placement.aimValid) return;
  const double d = Length(placement.aimPoint - LensWorldPosition(placement, op));
  if (d < 0.001) return;
  bc->SetFloat(PROJ_MEASURED_DISTANCE, d);
  ProjectorSettingsWriter out(*bc);
  // Distance is width times ratio, so one of the two is held and the other follows: at 600 cm, a
  // held ratio of 1.5 gives a width of 400 cm, and a held width of 300 cm gives a ratio of 2.
  if (ReadDrivingInput(*bc) == DrivingInput::Distance) {
    out.ThrowDistance(d);
    out.ImageWidth(d / ReadFlooredRatio(bc));
  } else {
    // The distance itself is taken from the measured distance by the next recompute.
    out.ThrowRatio(d / ReadFlooredWidth(bc));
  }
}

void ResyncOpticsToWorldTarget(const ProjectorRecordCache& cache, const ProjectorPlacement& placement,
                               const BaseObject* op, BaseContainer* bc, const DbRuntimeData* given) {
  if (!op || !bc) return;
  const ProjectorSettings s = ReadSettings(*bc);
  const DrivingInput drive = s.drivingInput;
  if (s.freeTarget || !placement.aimValid || drive == DrivingInput::Distance) return;
  const double d = Length(placement.aimPoint - LensWorldPosition(placement, op));
  if (d < 0.001) return;
  const Records held = RecordsFor(cache, bc, given);
  const double remembered = s.rememberedWidth;
  double u = std::max(drive == DrivingInput::Width && remembered > 0.001 ? remembered : s.imageWidth, kMinImageWidth);
  double lo = 1.0, hi = 1.0;
  if (ResolveThrowRatioRange(cache, bc, held.ptr, u, lo, hi)) {
    // The ratio is d / width, so the range [lo, hi] allows widths from d / hi to d / lo: at 600
    // cm, ratios 1.5 to 2 allow 300 to 400 cm, and 500 cm becomes 400.
    const double u1 = Clamp(u, d / hi, d / lo);
    double u2 = u1;
    // The range depends on the width it is asked for, so it is resolved again at the clamped
    // width. This clamp starts from u, not u1, so a limit of the first range does not linger.
    if (ResolveThrowRatioRange(cache, bc, held.ptr, u1, lo, hi)) u2 = Clamp(u, d / hi, d / lo);
    u = SnapScreenWidthOutOfLensGap(cache, bc, held.ptr, u2, d);
  }
  const double W = std::max(u, kMinImageWidth);
  ProjectorSettingsWriter out(*bc);
  out.ImageWidth(W);
  out.ThrowRatio(d / W);
  out.ThrowDistance(d);

  const DbRuntimeData* records = held.loaded();
  // Without loaded records the geometry above is still written, while illuminance and pixel size
  // keep their stored values.
  if (!records) return;
  const double mw = std::max<Int32>(1, records->nativeWidth), mh = std::max<Int32>(1, records->nativeHeight);
  if (drive == DrivingInput::Illuminance && records->lumens > 0.0) {
    const double lumens = records->lumens * ReadStackConfig(bc, records).units;
    const double loss = LensLightLossPercent(records, d / W);
    const double lit = loss > 0.0 ? lumens * (1.0 - std::min(100.0, loss) / 100.0) : lumens;
    // The divisor is the picture's area in square metres: 400 cm at 1920 x 1080 is 9, so 9000 lm
    // left after the loss gives 1000 lux.
    out.Illuminance(lit / ((W / 100.0) * (W / 100.0) * (mh / mw)));
  } else if (drive == DrivingInput::PixelSize) {
    out.PixelSize(W * 10.0 / (mw * ProjectorPixelScale(bc, records)));
  }
}

bool ApplyDrivingInput(const ProjectorRecordCache& cache, const ProjectorPlacement& placement, const BaseObject* op,
                       BaseContainer* bc, const DrivingInputEdit& edit) {
  if (!bc) return false;
  ProjectorSettingsWriter out(*bc);
  switch (edit.input) {
    case DrivingInput::Illuminance: {
      const double e = std::max(edit.value, kMinIlluminance);
      // Compared after the floor, so an edit below the minimum reports no change when the minimum
      // is already stored.
      if (e == ProjectorFloat(bc, PROJ_ILLUMINANCE)) return false;
      out.Illuminance(e);
      return true;
    }
    case DrivingInput::PixelSize: {
      const double e = std::max(edit.value, kMinPixelSize);
      if (e == ProjectorFloat(bc, PROJ_PIXEL_SIZE)) return false;
      out.PixelSize(e);
      return true;
    }
    case DrivingInput::Distance: return false;  // moves the projector: the node's part
    case DrivingInput::Width: break;
  }
  if (edit.fitToLenses) return ApplyScreenWidthInput(cache, placement, op, bc, edit.value);
  out.Width(edit.value, edit.value);
  if (edit.ratio > 0.0) out.ThrowRatio(edit.ratio);
  return true;
}

} // namespace optics
} // namespace cinema
