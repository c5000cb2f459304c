// The lenses of a projector model and their throw-ratio ranges, the range that bounds a
// projector's throw ratio, the lens count, the lens light loss and the automatic lens
// choice.
#include "optics/optics_internal.h"

#include "settings/projector_prefs.h"
#include "database/shared_projector_database.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "MaterialResolver.h"
#include "ProjectionFormula.h"
#include "ProjectorDatabase.h"

#include <charconv>
#include <cstring>

namespace cinema {
namespace {

using optics::Clamp;

// How far (relative) a lens of one focal length may be from the ratio asked.
constexpr double kFixedLensSlack = 0.02;

// Evaluates one formula end; true only for a value above 0.
bool FormulaEnd(const std::string& text, double sw, double l, Int32 w, Int32 h, double& out) {
  // On every failure out keeps its value, so callers fill it with the listed ratio first and that
  // ratio stands in for a missing or unusable formula.
  if (text.empty()) return false;
  double v = 0.0;
  // Written as !(v > 0.0) so that NaN is refused along with zero and negative results.
  if (!kestrune::EvaluateProjectionFormula(text, sw, l, w, h, v) || !(v > 0.0)) return false;
  out = v;
  return true;
}

// Which formula pair applies and with what inputs: by distance while the distance
// drives, else by screen width. used is false when the input is too small to count.
struct FormulaInputs {
  bool byDistance = false;
  // Screen width in metres, as the formulas get it; the query and the callers work in centimetres.
  double sw = 0.0;
  // Throw distance in metres. Only the input that was chosen is filled, the other stays 0.
  double l = 0.0;
  bool used = false;
};

// Turns the driving value into metres: a width of 400 cm becomes sw = 4.0. An input of a
// millimetre or less leaves used false, and the callers then keep the listed ratios.
FormulaInputs ChooseFormulaInputs(const optics::LensQuery& q, double widthCm) {
  FormulaInputs in;
  if (q.drive == DrivingInput::Distance) {
    in.byDistance = true;
    in.l = std::max(0.0, q.throwDistance) / 100.0;
    in.used = in.l > 0.001;
  } else {
    in.sw = widthCm / 100.0;
    in.used = in.sw > 0.001;
  }
  return in;
}

} // namespace

// A zoom covers its range with both ends included and no tolerance. A lens with one ratio, or with
// equal ends, accepts a relative difference of 2 %: a 1.5 lens takes 1.48 but not 1.46.
bool LensCoversThrowRatio(const LensThrowRange& lens, double t) {
  const bool hasMin = lens.minRatio > 0.0, hasMax = lens.maxRatio > 0.0;
  auto near = [t](double v) { return std::abs(t - v) / v <= kFixedLensSlack; };
  if (hasMin && hasMax) {
    if (lens.maxRatio - lens.minRatio > 1e-9) return lens.minRatio <= t && t <= lens.maxRatio;
    return near(lens.minRatio);
  }
  if (hasMin) return near(lens.minRatio);
  if (hasMax) return near(lens.maxRatio);
  return false;
}

bool CollectLensThrowRanges(const BaseContainer* bc, double widthCm, Int32 matrixW, Int32 matrixH,
                            std::vector<LensThrowRange>& ranges) {
  if (!bc) {
    ranges.clear();
    return false;
  }
  return optics::CollectLensThrowRanges(optics::LensQueryOf(*bc), widthCm, matrixW, matrixH, ranges);
}

// Finds the range of the lens that LensOfFigures names, which may differ from the stored id. Both
// outputs are 0 when there is no container, database projector, known model or matching lens.
bool LensOwnThrowRange(const BaseContainer* bc, double widthCm, double& lo, double& hi) {
  lo = hi = 0.0;
  if (!bc || !optics::IsDatabase(bc)) return false;
  const std::shared_ptr<kestrune::ProjectorDatabase> db = optics::Database();
  const kestrune::ProjectorRecord* model = db && db->IsLoaded() ? db->GetProjectorById(bc->GetInt32(PROJ_MODEL_ID)) : nullptr;
  std::vector<LensThrowRange> lenses;
  // MatrixH goes in as the width and MatrixV as the height; the floor of 1 keeps an unset size
  // from reaching the formulas as 0.
  if (!model || !CollectLensThrowRanges(bc, widthCm, std::max<Int32>(1, model->MatrixH),
                                        std::max<Int32>(1, model->MatrixV), lenses))
    return false;
  const Int32 lens = LensOfFigures(bc);
  for (const LensThrowRange& l : lenses) {
    if (lens <= 0 || l.lensId != lens) continue;
    // A lens with one known end reports it as both, so lo and hi are either both usable or the
    // answer is false.
    lo = l.minRatio > 0.0 ? l.minRatio : l.maxRatio;
    hi = l.maxRatio > 0.0 ? l.maxRatio : l.minRatio;
    return lo > 0.0;
  }
  return false;
}

namespace optics {

void ReachListedEnds(double listedMin, double listedMax, double& lo, double& hi) {
  const double a = std::min(listedMin, listedMax), b = std::max(listedMin, listedMax);
  // Needs a listed zoom range and two positive ends; otherwise lo and hi are left exactly as they
  // came, not even put in order.
  if (!(a > 0.0) || !(b - a > 1e-9) || !(lo > 0.0) || !(hi > 0.0)) return;
  double low = std::min(lo, hi), high = std::max(lo, hi);
  // For a listed 1.2 to 1.8, a low end of 1.21 lies within 2 % (up to 1.224) and moves to 1.2,
  // while a high end of 1.75 lies below 1.764 and stays.
  if (low > a && low <= a * (1.0 + kFixedLensSlack)) low = a;
  if (high < b && high >= b * (1.0 - kFixedLensSlack)) high = b;
  lo = low, hi = high;
}

LensQuery LensQueryOf(const BaseContainer& bc) {
  LensQuery q;
  q.database = IsDatabase(&bc);
  q.modelId = bc.GetInt32(PROJ_MODEL_ID);
  q.lensId = bc.GetInt32(PROJ_LENS_ID);
  q.lensFixed = bc.GetBool(PROJ_LENS_FIXED);
  // A container without this entry counts as having the formulas switched on.
  q.useThrowFormulas = bc.GetBool(PROJ_USE_THROW_FORMULAS, true);
  q.drive = ReadDrivingInput(bc);
  q.throwDistance = ProjectorFloat(bc, PROJ_THROW_DISTANCE);
  q.trMin = ProjectorFloat(bc, PROJ_TR_MIN);
  q.trMax = ProjectorFloat(bc, PROJ_TR_MAX);
  return q;
}

// Has to fill the same fields as the container overload, or the recompute and the callers that
// read the container would judge the same projector by different lens ranges.
LensQuery LensQueryOf(const ProjectorSettings& s) {
  LensQuery q;
  q.database = s.IsDatabase();
  q.modelId = s.modelId;
  q.lensId = s.lensId;
  q.lensFixed = s.lensFixed;
  q.useThrowFormulas = s.useThrowFormulas;
  q.drive = s.drivingInput;
  q.throwDistance = s.throwDistance;
  q.trMin = s.trMin;
  q.trMax = s.trMax;
  return q;
}

// True means the catalogue was read for this model, not that it lists a lens: ranges may still be
// empty. On false it is empty as well, with nothing left from an earlier call.
bool CollectLensThrowRanges(const LensQuery& q, double widthCm, Int32 matrixW, Int32 matrixH,
                            std::vector<LensThrowRange>& ranges) {
  ranges.clear();
  const Int32 model = q.modelId;
  if (model <= 0) return false;
  const std::shared_ptr<kestrune::ProjectorDatabase> db = optics::Database();
  if (!db || !db->IsLoaded()) return false;

  // A list of pointers: the sort below reorders this list and leaves the catalogue's records as
  // they are.
  std::vector<const kestrune::RelationRecord*> rows = db->GetRelationsForProjector(model);
  // The lens id settles ties, so the first covering lens is the same on every run.
  std::sort(rows.begin(), rows.end(), [](const kestrune::RelationRecord* a, const kestrune::RelationRecord* b) {
    // The lower priority number comes first, then the default lens, then the smaller listed
    // minimum. SelectLensForThrowRatio takes the first covering lens in this order, so changing it
    // changes the automatic choice.
    if (a->PriorityLensesRange != b->PriorityLensesRange) return a->PriorityLensesRange < b->PriorityLensesRange;
    if (a->IsDefault != b->IsDefault) return a->IsDefault;
    if (a->CommercialRatioMin != b->CommercialRatioMin) return a->CommercialRatioMin < b->CommercialRatioMin;
    return a->IdLens < b->IdLens;
  });

  // The switch that says whether the catalogue's formulas count is honoured here as well
  // as for a fixed lens, so the union range, the gauge and the lens count agree with it.
  const FormulaInputs in = ChooseFormulaInputs(q, widthCm);
  const bool useFormulas = in.used && q.useThrowFormulas;
  ranges.reserve(rows.size());
  for (const kestrune::RelationRecord* r : rows) {
    // Each end starts as listed and is replaced only if its own formula gives a value, so one end
    // may come from a formula and the other from the catalogue.
    double low = r->CommercialRatioMin, high = r->CommercialRatioMax;
    if (useFormulas) {
      FormulaEnd(in.byDistance ? r->FormulaRatioLWL : r->FormulaRatioLWSW, in.sw, in.l, matrixW, matrixH, low);
      FormulaEnd(in.byDistance ? r->FormulaRatioLTL : r->FormulaRatioLTSW, in.sw, in.l, matrixW, matrixH, high);
    }
    if (useFormulas) ReachListedEnds(r->CommercialRatioMin, r->CommercialRatioMax, low, high);
    // Ordering the ends is what LensCoversThrowRatio relies on. A listed 1.5 with a missing end of
    // 0 becomes 0 and 1.5, which it reads as a single ratio of 1.5.
    ranges.push_back({r->IdLens, std::min(low, high), std::max(low, high), std::max<Int32>(0, r->PriorityLensesRange)});
  }
  return true;
}

} // namespace optics

// Answers -1 when no count is stored or the text is empty, and 0 when there is text that does not
// start with a usable number.
Int32 ReadLensCoverageCount(const BaseContainer* bc) {
  if (!bc || bc->FindIndex(PROJ_LENS_COVERAGE) < 0) return -1;
  const std::string text = bc->GetString(PROJ_LENS_COVERAGE).GetUtf8();
  if (text.empty()) return -1;
  // Counted from the leading digits; text that overflows a count is no number.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // from_chars does not accept a plus sign, so it is skipped by hand, and only before a digit:
  // "+3" reads as 3, while "+-3" is not taken for -3.
  if (i + 1 < text.size() && text[i] == '+' && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
  Int32 value = 0;
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  (void)end;
  if (ec != std::errc()) return 0;
  return value;
}

namespace {

// Says no only when a loaded catalogue knows the model and has no relation to the lens. Whatever
// cannot be checked counts as offered, so a catalogue that is not loaded does not turn the
// coverage to 0.
bool LensOffered(const optics::LensQuery& q) {
  if (!q.database) return true;
  const Int32 model = q.modelId, lens = q.lensId;
  if (model <= 0 || lens <= 0) return true;
  const std::shared_ptr<kestrune::ProjectorDatabase> db = optics::Database();
  if (!db || !db->IsLoaded() || !db->GetProjectorById(model)) return true;
  return db->GetRelation(model, lens) != nullptr;
}

} // namespace

bool LensOfferedForModel(const BaseContainer* bc) { return !bc || LensOffered(optics::LensQueryOf(*bc)); }

// The lens whose figures apply, which can be another than the stored one. The stored id is
// returned unchanged for a custom projector and when the catalogue or the model is not available.
Int32 LensOfFigures(const BaseContainer* bc) {
  if (!bc) return 0;
  const Int32 lens = bc->GetInt32(PROJ_LENS_ID);
  if (!optics::IsDatabase(bc)) return lens;
  const Int32 model = bc->GetInt32(PROJ_MODEL_ID);
  const std::shared_ptr<kestrune::ProjectorDatabase> db = optics::Database();
  if (model <= 0 || !db || !db->IsLoaded() || !db->GetProjectorById(model)) return lens;
  // The rule the records follow when they load a lens.
  kestrune::MaterialReason why;
  const Int32 used = kestrune::ResolveLensRef(*db, model, lens, &why);
  // 0 marks a requested lens that has no relation to the model; LensOwnThrowRange then finds no
  // range instead of showing another lens's.
  return why == kestrune::kLensRequestedNoRelation ? 0 : used;
}

Int32 FixedLensCoverage(const BaseContainer* bc, double lo, double hi, double throwRatio) {
  // Without a container the default query is not a database one, so the lens counts as offered and
  // the given range alone decides.
  return optics::FixedLensCoverage(bc ? optics::LensQueryOf(*bc) : optics::LensQuery{}, lo, hi, throwRatio);
}

Int32 optics::FixedLensCoverage(const LensQuery& q, double lo, double hi, double throwRatio) {
  if (!LensOffered(q)) return 0;
  LensThrowRange lens{q.lensId, std::min(lo, hi), std::max(lo, hi), 0};
  // A ratio the throw settled on from a width clamped to the ends may land a little
  // outside them: the ends move with the width, and the clamp stops after two rounds about
  // a millionth short. A lens of one focal length keeps its 2 % instead.
  constexpr double kClampSlack = 1e-5;
  // An upper end of 2.0 accepts ratios up to 2.00002. Equal ends are not widened, since that would
  // make them look like a zoom and lose the 2 %.
  if (lens.maxRatio - lens.minRatio > 1e-9) lens.minRatio *= 1.0 - kClampSlack, lens.maxRatio *= 1.0 + kClampSlack;
  return LensCoversThrowRatio(lens, throwRatio) ? 1 : 0;
}

// w is the loss at the lo end, t at the hi end, and a negative value means unknown. Between the
// ends it runs linearly: 10 and 20 over 1.0 to 2.0 give 12.5 at a ratio of 1.25. With one value
// known, it holds for every ratio.
double LensLightLossRule(double w, double t, double lo, double hi, double ratio) {
  double loss = 0.0;
  const bool hasW = w >= 0.0, hasT = t >= 0.0;
  if (hasW && hasT) {
    // Testing lo >= hi here also keeps the interpolation below from dividing by zero.
    if (ratio <= lo || lo >= hi) loss = w;
    else if (ratio >= hi) loss = t;
    else loss = w + (t - w) * (ratio - lo) / (hi - lo);
  } else if (hasT) {
    loss = t;
  } else if (hasW) {
    loss = w;
  }
  return std::isfinite(loss) ? std::max(0.0, loss) : 0.0;
}

double LensLightLossPercent(const DbRuntimeData* records, double throwRatio) {
  if (!records || !records->loaded || !ProjectorLensLightLossPref()) return 0.0;
  return LensLightLossRule(records->lensLightLossW, records->lensLightLossT, records->throwRatioMin,
                           records->throwRatioMax, throwRatio);
}

namespace optics {

bool ResolveThrowRatioRange(const ProjectorRecordCache& cache, const BaseContainer* bc, const DbRuntimeData* given,
                            double widthCm, double& minimum, double& maximum) {
  // The holder has to live until the call below returns, because loaded() hands out a plain
  // pointer into a snapshot it may be keeping alive.
  const Records held = RecordsFor(cache, bc, given);
  if (!bc) {
    minimum = maximum = 1.0;
    return false;
  }
  return ResolveThrowRatioRange(LensQueryOf(*bc), held.loaded(), widthCm, minimum, maximum);
}

// With loaded records and a free lens the range spans all lenses of the model; with a fixed lens
// it is that lens's own, adjusted by its formulas. Without records, or with a fixed lens whose
// relation is not loaded, the query's trMin and trMax count.
bool ResolveThrowRatioRange(const LensQuery& q, const DbRuntimeData* records, double widthCm, double& minimum,
                            double& maximum) {
  double a = 1.0, b = 1.0;
  bool found = false;

  if (records && !q.lensFixed) {
    std::vector<LensThrowRange> list;
    CollectLensThrowRanges(q, widthCm, std::max<Int32>(1, records->nativeWidth),
                           std::max<Int32>(1, records->nativeHeight), list);
    double lo = 0.0, hi = 0.0;
    // The span ignores gaps: lenses of 1.2 to 1.5 and 1.8 to 2.4 give 1.2 to 2.4, although neither
    // covers 1.6. A ratio inside the result may therefore still have a lens count of 0.
    for (const LensThrowRange& l : list) {
      if (l.minRatio > 0.0 && (lo <= 0.0 || l.minRatio < lo)) lo = l.minRatio;
      if (l.maxRatio > 0.0 && l.maxRatio > hi) hi = l.maxRatio;
    }
    if (lo > 0.0 && hi > 0.0 && lo <= hi) {
      a = lo, b = hi, found = true;
    } else if (records->relationLoaded) {
      a = records->throwRatioMin, b = records->throwRatioMax, found = true;
    }
  } else if (records && records->relationLoaded) {
    a = records->throwRatioMin, b = records->throwRatioMax, found = true;
    const bool anyFormula = !records->formulaLWSW.empty() || !records->formulaLTSW.empty() ||
                            !records->formulaLWL.empty() || !records->formulaLTL.empty();
    if (q.useThrowFormulas && anyFormula) {
      const Int32 w = std::max<Int32>(1, records->nativeWidth), h = std::max<Int32>(1, records->nativeHeight);
      const FormulaInputs in = ChooseFormulaInputs(q, widthCm);
      if (in.used) {
        // a and b already hold the listed range, so an end whose formula fails keeps it.
        FormulaEnd(in.byDistance ? records->formulaLWL : records->formulaLWSW, in.sw, in.l, w, h, a);
        FormulaEnd(in.byDistance ? records->formulaLTL : records->formulaLTSW, in.sw, in.l, w, h, b);
        ReachListedEnds(records->throwRatioMin, records->throwRatioMax, a, b);
      }
    }
  } else {
    const double lo = q.trMin, hi = q.trMax;
    if (lo > 0.001 && hi > 0.001) a = lo, b = hi, found = true;
  }
  if (!found) a = b = 1.0;
  // Callers get an ordered pair with a minimum of at least 0.01, also when the ends came in
  // reversed.
  minimum = std::max(0.01, std::min(a, b));
  maximum = std::max({a, b, minimum});
  return found;
}

Int32 CountLensesCovering(const BaseContainer* bc, double widthCm, Int32 matrixW, Int32 matrixH, double throwRatio) {
  return bc ? CountLensesCovering(LensQueryOf(*bc), widthCm, matrixW, matrixH, throwRatio) : -1;
}

// -1 means there is no list to count in; 0 means lenses are listed but none covers the ratio.
Int32 CountLensesCovering(const LensQuery& q, double widthCm, Int32 matrixW, Int32 matrixH, double throwRatio) {
  std::vector<LensThrowRange> list;
  if (!CollectLensThrowRanges(q, widthCm, matrixW, matrixH, list) || list.empty()) return -1;
  return Int32(std::count_if(list.begin(), list.end(),
                             [&](const LensThrowRange& l) { return LensCoversThrowRatio(l, throwRatio); }));
}

// Once the list is read, the count is written even if the lens stays. The early exits leave both
// the count and the lens untouched.
bool SelectLensForThrowRatio(const ProjectorRecordCache& cache, BaseContainer* bc) {
  if (!bc || !IsDatabase(bc) || bc->GetBool(PROJ_LENS_FIXED)) return false;
  const double t = ProjectorFloat(bc, PROJ_THROW_RATIO);
  if (!(t > 0.001) || bc->GetInt32(PROJ_MODEL_ID) <= 0) return false;

  // Matrix size for the formulas while no records are loaded.
  Int32 w = 1920, h = 1080;
  if (const Records held = RecordsFor(cache, bc, nullptr); held.loaded()) {
    w = std::max<Int32>(1, held.loaded()->nativeWidth);
    h = std::max<Int32>(1, held.loaded()->nativeHeight);
  }
  std::vector<LensThrowRange> list;
  if (!CollectLensThrowRanges(bc, ReadFlooredWidth(bc), w, h, list)) return false;

  const Int32 current = bc->GetInt32(PROJ_LENS_ID);
  Int32 covering = 0, firstCovering = 0, nearest = 0;
  bool currentCovers = false, currentInModel = false;
  double nearestDistance = 0.0;
  for (const LensThrowRange& l : list) {
    if (l.lensId == current) currentInModel = true;
    if (LensCoversThrowRatio(l, t)) {
      ++covering;
      if (!firstCovering) firstCovering = l.lensId;
      if (l.lensId == current) currentCovers = true;
      continue;
    }
    const bool hasMin = l.minRatio > 0.0, hasMax = l.maxRatio > 0.0;
    if (!hasMin && !hasMax) continue;
    double d;
    // A lens that reaches this line does not cover t, so t lies below its minimum or above its
    // maximum. At t = 1.7, a 1.2 to 1.5 lens is 0.2 away and a 1.8 to 2.4 lens 0.1, so the second
    // is nearer.
    if (hasMin && hasMax) d = t < l.minRatio ? l.minRatio - t : t - l.maxRatio;
    else d = std::abs(t - (hasMin ? l.minRatio : l.maxRatio));
    // The strict comparison leaves a tie with the lens that comes first in the sorted list.
    if (!nearest || d < nearestDistance) nearest = l.lensId, nearestDistance = d;
  }
  bc->SetString(PROJ_LENS_COVERAGE, String(std::to_string(covering).c_str()));

  Int32 chosen = current;
  if (covering == 0) {
    // With no covering lens, the current one stays as long as the model lists it; the nearest
    // replaces only a lens that does not belong to the model.
    if (nearest && !currentInModel) chosen = nearest;
  } else if (!currentCovers) {
    chosen = firstCovering;
  }
  if (chosen == current) return false;
  bc->SetInt32(PROJ_LENS_ID, chosen);
  return true;
}

} // namespace optics
} // namespace cinema
