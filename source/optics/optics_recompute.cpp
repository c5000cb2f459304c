// The central optics recompute: image width, throw distance, throw ratio, pixel size and
// illuminance brought into agreement with the lenses, a placed target, the stack and the
// driving input; the screen-width input and the snap of a width out of a lens gap.
#include "optics/optics_internal.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "ProjectionFormula.h"

namespace cinema {
namespace {

using optics::Clamp;

// The width (cm) at which the lumens make illuminance e; the loss depends on the throw
// ratio, which depends on the width when a target fixes the distance.
double WidthForIlluminance(double lumens, double aspect, double e, double targetDistance, double ratio,
                           const DbRuntimeData* records) {
  double w = std::max(0.01, 100.0 * std::sqrt(lumens / (aspect * e)));
  double next = w;
  for (int pass = 0; pass < 8; ++pass) {
    const double r = targetDistance > 0.001 ? targetDistance / w : ratio;
    const double loss = LensLightLossPercent(records, r);
    const double l = loss > 0.0 ? lumens * (1.0 - std::min(100.0, loss) / 100.0) : lumens;
    next = std::max(0.01, 100.0 * std::sqrt(l / (aspect * e)));
    if (std::abs(next - w) < 1e-4) break;
    w = next;
  }
  return next;
}

} // namespace

Int32 ProjectorPixelScale(const BaseContainer* bc, const DbRuntimeData* records) {
  return bc && optics::IsDatabase(bc) && records && records->loaded && records->quadPixelDrive &&
                 bc->GetBool(PROJ_PIXEL_SHIFT)
             ? 2
             : 1;
}

namespace optics {

OpticsResult ComputeOptics(const ProjectorSettings& s, const DbRuntimeData* records, const StackConfig& stack,
                           double aimDistance, bool holdWidth) {
  const LensQuery lenses = LensQueryOf(s);
  OpticsResult r;
  const bool database = s.IsDatabase();
  using Drive = DrivingInput;
  const Drive drive = s.drivingInput;
  const bool hold = holdWidth && drive != Drive::Distance;
  r.drive = drive;
  r.holdWidth = hold;

  // 2. Matrix and output resolution.
  Int32 customW = s.resX, customH = s.resY;
  HoldResolution(customW, customH);
  const Int32 nativeW = records ? std::max<Int32>(1, records->nativeWidth) : customW;
  const Int32 nativeH = records ? std::max<Int32>(1, records->nativeHeight) : customH;
  const double aspect = double(nativeH) / double(nativeW);
  const Int32 scale = database && records && records->loaded && records->quadPixelDrive && s.pixelShift ? 2 : 1;
  const Int32 outW = scale * nativeW, outH = scale * nativeH;

  // 3.-6. Starting values.
  double T = s.throwRatio;
  if (!(T > 0.0)) T = records && records->relationLoaded ? records->throwRatioMin : 1.0;
  r.stack = stack;
  const double lumensPerMachine = records ? records->lumens : std::max(0.0, s.lumens);
  const double L = lumensPerMachine * stack.units;
  double W = s.imageWidth;
  if (!(W > 0.0)) W = 5.0;
  double D = s.throwDistance;
  if (!(D > 0.0)) D = T * W;
  const double p = s.FlooredPixelSize();
  const double e = s.FlooredIlluminance();
  const double Dt = aimDistance;
  const bool byLux = L > 0.0 && aspect > 0.0;

  // 7. Width from the driving input.
  if (!hold) {
    switch (drive) {
      case Drive::Distance: {
        const bool anyFormula = records && (!records->formulaLWSW.empty() || !records->formulaLTSW.empty() ||
                                             !records->formulaLWL.empty() || !records->formulaLTL.empty());
        if (anyFormula && s.useThrowFormulas) {
          double lo = 0.0, hi = 0.0;
          const bool okLo =
              !records->formulaLWL.empty() &&
              kestrune::EvaluateProjectionFormula(records->formulaLWL, 0.0, D / 100.0, nativeW, nativeH, lo) &&
              lo > 0.0;
          const bool okHi =
              !records->formulaLTL.empty() &&
              kestrune::EvaluateProjectionFormula(records->formulaLTL, 0.0, D / 100.0, nativeW, nativeH, hi) &&
              hi > 0.0;
          if (okLo || okHi) {
            if (!okLo) lo = hi;
            if (!okHi) hi = lo;
            ReachListedEnds(records->throwRatioMin, records->throwRatioMax, lo, hi);
            T = Clamp(T, std::min(lo, hi), std::max(lo, hi));
          }
        }
        W = std::max(0.01, D / T);
        break;
      }
      case Drive::PixelSize: W = std::max(0.01, p * outW / 10.0); break;
      case Drive::Illuminance:
        if (byLux) W = WidthForIlluminance(L, aspect, e, Dt, T, records);
        break;
      default: break;
    }
  }

  // 8. The width the driving input asks for.
  double Ww = W;
  const double remembered = s.rememberedWidth;
  switch (drive) {
    case Drive::PixelSize: Ww = std::max(0.01, p * outW / 10.0); break;
    case Drive::Width: Ww = remembered > 0.001 ? remembered : W; break;
    case Drive::Illuminance: Ww = byLux ? WidthForIlluminance(L, aspect, e, Dt, T, records) : W; break;
    case Drive::Distance: Ww = W; break;
  }

  // 9. The width: a placed target fixes the distance, so the lenses bound the width.
  double X;
  if (drive != Drive::Distance && Dt > 0.001) {
    double lo = 1.0, hi = 1.0;
    if (!(Ww > 0.0)) {
      X = 0.01;
    } else if (!ResolveThrowRatioRange(lenses, records, Ww, lo, hi)) {
      X = std::max(0.01, Ww);
    } else {
      const double x1 = Clamp(Ww, Dt / hi, Dt / lo);
      double x2 = x1;
      if (ResolveThrowRatioRange(lenses, records, x1, lo, hi)) x2 = Clamp(Ww, Dt / hi, Dt / lo);
      X = std::max(0.01, SnapScreenWidthOutOfLensGap(lenses, records, x2, Dt));
    }
  } else if (drive == Drive::Distance) {
    X = W;
  } else {
    X = std::max(0.01, Ww);
  }

  // 10. The throw ratio into the lenses' range, then into the current lens's own.
  double lo = 1.0, hi = 1.0;
  ResolveThrowRatioRange(lenses, records, X, lo, hi);
  if (!hold) {
    T = Clamp(T, lo, hi);
    if (database && records && !s.lensFixed) {
      std::vector<LensThrowRange> list;
      CollectLensThrowRanges(lenses, X, nativeW, nativeH, list);
      for (const LensThrowRange& l : list) {
        if (l.lensId != s.lensId || (!(l.minRatio > 0.0) && !(l.maxRatio > 0.0))) continue;
        const double a = l.minRatio > 0.0 ? l.minRatio : l.maxRatio;
        const double b = l.maxRatio > 0.0 ? l.maxRatio : l.minRatio;
        T = Clamp(T, std::min(a, b), std::max(a, b));
        break;
      }
    }
  }
  const double clampedRatio = T;

  // 11. Distance and the final ratio.
  if (drive == Drive::Distance) {
    X = std::max(0.01, D / T);
    // A placed target at another distance than the one given keeps the width the given
    // distance made; the ratio stored is the one the picture then has.
    if (Dt > 0.001) {
      D = Dt;
      T = std::max(0.001, Dt / X);
    } else {
      D = std::max(0.01, X * T);
    }
  } else if (Dt > 0.001) {
    D = Dt;
    T = std::max(0.001, Dt / X);
  } else {
    D = std::max(0.01, X * T);
  }

  // 12. The lens count. A lens the user fixed counts alone, by the ratio the picture
  // has (its throw over its width): a projector moved nearer its picture reads out of
  // range when its lens cannot make that picture from there.
  if (database && !s.lensFixed) r.lensesCovering = CountLensesCovering(lenses, X, nativeW, nativeH, T);
  else if (database && records) r.lensesCovering = FixedLensCoverage(lenses, lo, hi, X > 0.0 ? D / X : T);

  // 13. Illuminance on screen.
  double E = e;
  if (L > 0.0) {
    const double loss = records ? LensLightLossPercent(records, T) : 0.0;
    const double lit = loss > 0.0 ? L * (1.0 - std::min(100.0, loss) / 100.0) : L;
    E = lit / (aspect * (X / 100.0) * (X / 100.0));
  }

  // 14. The distance the wanted width needs.
  if (drive == Drive::Distance) Ww = X;
  double Dw = D;
  double wlo = 1.0, whi = 1.0;
  if (Ww > 0.001 && ResolveThrowRatioRange(lenses, records, Ww, wlo, whi)) Dw = Clamp(D, wlo * Ww, whi * Ww);

  r.nativeW = nativeW;
  r.nativeH = nativeH;
  r.outW = outW;
  r.outH = outH;
  r.aspect = aspect;
  r.imageWidth = X;
  r.throwDistance = D;
  r.throwRatio = T;
  r.clampedRatio = clampedRatio;
  r.pixelSize = 10.0 * X / outW;
  r.illuminance = E;
  r.wantedWidth = Ww;
  r.wantedDistance = Dw;
  r.ratioMin = lo;
  r.ratioMax = hi;
  r.lumensBeforeLoss = L;
  r.lensOffsetX = records ? records->centerLensX : 0.0;
  r.lensOffsetY = records ? records->centerLensY : 0.0;
  r.shiftX = s.shiftX;
  r.shiftY = s.shiftY;
  FillReadoutTexts(r, s, !s.IsCustom() && !records);
  return r;
}

void RecalculateBasicOptics(const ProjectorRecordCache& cache, BaseObject* op, const DbRuntimeData* given,
                            bool holdWidth, OpticsResult& out) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  const PinDatabase pin;
  const Records held = RecordsFor(cache, bc, given);
  const DbRuntimeData* records = held.loaded();
  const ProjectorSettings s = ReadSettings(*bc);
  OpticsResult r =
      ComputeOptics(s, records, ReadStackConfig(bc, records), s.freeTarget ? 0.0 : s.measuredDistance, holdWidth);
  PublishOptics(cache, op, bc, records, s, r);
  out = std::move(r);
}

void PublishOptics(const ProjectorRecordCache& cache, BaseObject* op, BaseContainer* bc, const DbRuntimeData* records,
                   const ProjectorSettings& s, OpticsResult& r) {
  using Drive = DrivingInput;
  const Drive drive = r.drive;
  const double X = r.imageWidth;
  ProjectorSettingsWriter out(*bc);
  // The order of the writes is the order in which a new object's container gains them.
  out.ThrowRatio(r.clampedRatio);
  out.ThrowRatio(r.throwRatio);
  if (r.lensesCovering >= 0) bc->SetString(PROJ_LENS_COVERAGE, String(std::to_string(r.lensesCovering).c_str()));

  // 15.-16. Publish, then let the stack narrow its gap and bring the shift into reach.
  out.ImageWidth(X);
  out.ThrowDistance(r.throwDistance);
  if (ClampStackGapToShiftReach(bc, records, r.stack, X)) r.stack = ReadStackConfig(bc, records);
  ClampStoredShiftToReach(bc, records, r.stack, X);
  PublishStackRigVerdict(bc, records, r.stack, X);
  r.shiftX = ProjectorFloat(bc, PROJ_SHIFT_X);
  r.shiftY = ProjectorFloat(bc, PROJ_SHIFT_Y);

  // 17.-19.
  if (drive != Drive::PixelSize) out.PixelSize(r.pixelSize);
  if (drive != Drive::Illuminance) out.Illuminance(r.illuminance);
  if (drive == Drive::Distance) out.RememberedWidth(X);
  else if (!r.holdWidth) out.RememberedWidth(r.wantedWidth);
  bc->SetInt32(PROJ_OUT_RES_X, r.outW);
  bc->SetInt32(PROJ_OUT_RES_Y, r.outH);
  bc->SetFloat(PROJ_DB_OFFSET_X, r.lensOffsetX);
  bc->SetFloat(PROJ_DB_OFFSET_Y, r.lensOffsetY);
  bc->SetFloat(PROJ_DISTANCE_MIN, r.DistanceMin());
  bc->SetFloat(PROJ_DISTANCE_MAX, r.DistanceMax());
  bc->SetFloat(PROJ_WIDTH_COPY, X);
  bc->SetFloat(PROJ_IMAGE_HEIGHT, r.ImageHeight());

  // 20. The asked pixel size and lux as the container now holds them: a quantity that
  // does not drive follows the scene, so switching to it leaves the projector as it is.
  r.askedPixelSize = std::max(drive != Drive::PixelSize ? r.pixelSize : s.pixelSize, kMinPixelSize);
  r.askedIlluminance = std::max(drive != Drive::Illuminance ? r.illuminance : s.illuminance, kMinIlluminance);
  WriteOpticsReadouts(cache, op, bc, records, s, r);
}

bool ApplyScreenWidthInput(const ProjectorRecordCache& cache, const ProjectorPlacement& placement,
                           const BaseObject* op, BaseContainer* bc, double widthCm) {
  if (!bc) return false;
  const Records held = RecordsFor(cache, bc, nullptr);
  const double w = std::max(widthCm, 0.0);
  double D = ReadFlooredWidth(bc) * ReadFlooredRatio(bc);
  // A freed target no longer sets the distance (the recompute ignores it too).
  if (placement.aimValid && !bc->GetBool(PROJ_FREE_TARGET) && (op || placement.lensPinValid)) {
    const double measured = Length(placement.aimPoint - LensWorldPosition(placement, op));
    if (measured > 0.001) D = measured;
  }
  double m = w;
  if (w > 0.0 && D > 0.001) {
    double lo = 1.0, hi = 1.0;
    if (ResolveThrowRatioRange(cache, bc, held.ptr, w, lo, hi)) {
      const double m1 = Clamp(w, D / hi, D / lo);
      double m2 = m1;
      if (ResolveThrowRatioRange(cache, bc, held.ptr, m1, lo, hi)) m2 = Clamp(w, D / hi, D / lo);
      m = SnapScreenWidthOutOfLensGap(cache, bc, held.ptr, m2, D);
    }
  }
  if (!(D > 0.001) || !(m > 0.001)) return false;
  ProjectorSettingsWriter out(*bc);
  out.Width(w, m);
  out.ThrowRatio(D / m);
  return true;
}

double SnapScreenWidthOutOfLensGap(const ProjectorRecordCache& cache, const BaseContainer* bc,
                                   const DbRuntimeData* given, double width, double distance) {
  // The records are looked up only for a width that may move.
  if (!IsDatabase(bc) || bc->GetBool(PROJ_LENS_FIXED) || !(width > 0.001) || !(distance > 0.001))
    return width;
  const Records held = RecordsFor(cache, bc, given);
  return SnapScreenWidthOutOfLensGap(LensQueryOf(*bc), held.loaded(), width, distance);
}

double SnapScreenWidthOutOfLensGap(const LensQuery& q, const DbRuntimeData* records, double width, double distance) {
  if (!q.database || q.lensFixed || !(width > 0.001) || !(distance > 0.001)) return width;
  if (!records) return width;
  const Int32 mw = std::max<Int32>(1, records->nativeWidth), mh = std::max<Int32>(1, records->nativeHeight);
  const Int32 current = q.lensId;

  std::vector<LensThrowRange> list;
  CollectLensThrowRanges(q, width, mw, mh, list);
  const double B = distance / width;
  for (const LensThrowRange& l : list)
    if (LensCoversThrowRatio(l, B)) return width;

  auto ends = [](const LensThrowRange& l, double& lo, double& hi) {
    lo = l.minRatio > 0.0 ? l.minRatio : l.maxRatio;
    hi = l.maxRatio > 0.0 ? l.maxRatio : l.minRatio;
    return lo > 0.0 && hi > 0.0;
  };
  const LensThrowRange* lower = nullptr;
  const LensThrowRange* upper = nullptr;
  double lowerHi = 0.0, upperLo = 0.0;
  bool currentBelow = false, currentAbove = false;
  double currentLo = 0.0, currentHi = 0.0;
  for (const LensThrowRange& l : list) {
    double lo, hi;
    if (!ends(l, lo, hi)) continue;
    if (hi < B) {
      if (!lower || hi > lowerHi) lower = &l, lowerHi = hi;
      if (l.lensId == current) currentBelow = true, currentHi = hi;
    } else if (lo > B) {
      if (!upper || lo < upperLo) upper = &l, upperLo = lo;
      if (l.lensId == current) currentAbove = true, currentLo = lo;
    }
  }
  Int32 lensId = 0;
  bool toTop = false;
  if (currentBelow && lower && currentHi == lowerHi) {
    lensId = current, toTop = true;
  } else if (currentAbove && upper && currentLo == upperLo) {
    lensId = current, toTop = false;
  } else if (!lower && !upper) {
    return width;
  } else if (!lower) {
    lensId = upper->lensId, toTop = false;
  } else if (!upper) {
    lensId = lower->lensId, toTop = true;
  } else if (upperLo - B < B - lowerHi) {
    lensId = upper->lensId, toTop = false;
  } else {
    lensId = lower->lensId, toTop = true;
  }

  // Formula ranges move with the width: settle the snap over a few rounds.
  double w = width;
  for (int round = 0; round < 6; ++round) {
    if (round > 0) CollectLensThrowRanges(q, w, mw, mh, list);
    const auto it = std::find_if(list.begin(), list.end(), [&](const LensThrowRange& l) { return l.lensId == lensId; });
    double lo, hi;
    if (it == list.end() || !ends(*it, lo, hi)) return w;
    const double target = toTop ? hi * 0.999999 : lo * 1.000001;
    if (!(target > 0.001)) return w;
    const double next = distance / target;
    const bool settled = std::abs(next - w) <= 1e-9 * std::abs(w);
    w = next;
    if (settled) break;
  }
  return w;
}

} // namespace optics
} // namespace cinema
