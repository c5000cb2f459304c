/*
 * Reads figures and texts out of catalogue records and tests them against parsed search
 * conditions. Projector figures go through ProjectorNumber, which turns missing ones into an empty
 * optional, and then MatchesNumeric, where an empty optional fails. Lens figures come as pairs, so
 * they become a range first and a condition holds when some value in that range meets it.
 * MatchesLensPredicates ties the lens side together by looking for one lens that meets all
 * conditions at once.
 */
#include "catalog/search_predicates.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cinema {

namespace {

// The range a lens figure pair spans: both ends missing (0 or less) is no
// data, one end alone is a single value.
std::optional<std::pair<double, double>> FigureRange(double a, double b) {
  // NaN compares false, so it counts as missing too.
  const bool hasA = a > 0;
  const bool hasB = b > 0;
  if (!hasA && !hasB) return std::nullopt;
  if (!hasB) return std::pair{a, a};
  if (!hasA) return std::pair{b, b};
  // The ends are put in order here because RangeHolds relies on lo <= hi.
  return std::pair{std::min(a, b), std::max(a, b)};
}

// Tests whether the condition and the span from lo to hi share a value, not whether the whole span
// meets it. A lens of 1.2 to 2.0 meets > 1.8 because hi is 2.0, fails < 0.8 because lo is 1.2, and
// meets the range 1.8 to 2.5 because the two overlap.
bool RangeHolds(const NumericPredicate& p, double lo, double hi) {
  switch (p.op) {
    case NumericPredicate::GreaterEqual: return hi >= p.value;
    case NumericPredicate::LessEqual: return lo <= p.value;
    case NumericPredicate::Greater: return hi > p.value;
    case NumericPredicate::Less: return lo < p.value;
    case NumericPredicate::Equal: return lo <= p.value && p.value <= hi;
    case NumericPredicate::Range: return p.value <= hi && lo <= p.max;
    default: return false;
  }
}

// The result is a reference, so the fallback has to be a static string; a local one would dangle.
const std::string& LabelOr(const auto* record) {
  static const std::string kEmpty;
  return record != nullptr ? record->Label : kEmpty;
}

// Zero is kept as a real figure here; negative, infinite and NaN values mean there is none.
std::optional<double> Present(double value) {
  if (!std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

// Figures the catalogue stores as 0 when it does not have them.
std::optional<double> PositiveOnly(double value) {
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

// The relation matters to the Throw condition alone; the name, type and f-number come from the
// lens or its type, so they can match with a null relation.
bool EvalLensPredicate(const kestrune::LensRecord& lens, const kestrune::RelationRecord* relation,
                       const LensPredicate& predicate, const kestrune::LensTypeRecord* lensType) {
  std::optional<std::pair<double, double>> range;
  switch (predicate.kind) {
    case LensPredicate::Name: {
      // The conditional yields a temporary string, whose life the const reference extends to the
      // end of the block. The fallbacks are those of LensDisplayName, so a lens listed as "Lens"
      // is found by that word; change both together.
      const std::string& name =
          !lens.Label.empty() ? lens.Label : (!lens.Ref.empty() ? lens.Ref : std::string("Lens"));
      return ContainsCaseInsensitive(name, predicate.text) ||
             ContainsCaseInsensitive(lens.Ref, predicate.text) ||
             ContainsCaseInsensitive(lens.Model3DName, predicate.text);
    }
    case LensPredicate::Type:
      return lensType != nullptr && ContainsCaseInsensitive(lensType->Label, predicate.text);
    case LensPredicate::Throw:
      if (relation == nullptr) return false;
      range = FigureRange(relation->CommercialRatioMin, relation->CommercialRatioMax);
      break;
    case LensPredicate::FNumber:
      range = FigureRange(lens.MinFValue, lens.MaxFValue);
      break;
    default:
      return false;
  }
  // An empty range, from a pair with no figure above 0, fails the condition whatever its operator.
  return range && RangeHolds(predicate.range, range->first, range->second);
}

bool EvalLensPredicate(const kestrune::ProjectorDatabase& db, const kestrune::LensRecord& lens,
                       const kestrune::RelationRecord* relation, const LensPredicate& predicate) {
  // The type record is looked up just for the condition that reads it; the other kinds receive
  // null.
  const kestrune::LensTypeRecord* type =
      predicate.kind == LensPredicate::Type ? db.GetLensTypeById(lens.IdLensType) : nullptr;
  return EvalLensPredicate(lens, relation, predicate, type);
}

bool MatchesLensPredicates(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                           const std::vector<LensPredicate>& predicates) {
  if (predicates.empty()) return true;
  for (const kestrune::LensRecord* lens : db.GetLensesForProjector(idProjector)) {
    if (lens == nullptr) continue;
    const kestrune::RelationRecord* relation = db.GetRelation(idProjector, lens->IdLens);
    // All conditions are put to the same lens. If one lens meets the throw condition and another
    // the aperture condition, the projector does not match.
    const bool all = std::all_of(predicates.begin(), predicates.end(), [&](const LensPredicate& p) {
      return EvalLensPredicate(db, *lens, relation, p);
    });
    if (all) return true;
  }
  return false;
}

// The choice between Present and PositiveOnly decides what a stored 0 means: a weight of 0 is
// compared as 0, while a width of 0 is no figure and fails even "width < 1".
std::optional<double> ProjectorNumber(const kestrune::ProjectorRecord& p, SearchField field) {
  switch (field) {
    case SearchField::Lumens: return Present(p.LumensNormalISO);
    case SearchField::LumensAnsi: return Present(p.LumensNormalANSI);
    case SearchField::EcoLumens: return Present(p.LumensEcoISO);
    case SearchField::Weight: return Present(p.Weight);
    case SearchField::Contrast: return Present(p.ContrastRatio);
    case SearchField::Power: return Present(p.PowerNormal220);
    case SearchField::Width: return PositiveOnly(p.Width);
    case SearchField::Height: return PositiveOnly(p.Height);
    case SearchField::Depth: return PositiveOnly(p.Depth);
    case SearchField::Refresh: return Present(p.RefreshRate);
    case SearchField::Stack: return PositiveOnly(p.StackMaxWNF);
    case SearchField::HPix: return PositiveOnly(p.MatrixH);
    case SearchField::VPix: return PositiveOnly(p.MatrixV);
    default: return std::nullopt;
  }
}

bool MatchesNumeric(const NumericPredicate& p, std::optional<double> value) {
  if (!p.valid || !value) return false;
  const double t = *value;
  switch (p.op) {
    case NumericPredicate::GreaterEqual: return t >= p.value;
    case NumericPredicate::LessEqual: return t <= p.value;
    case NumericPredicate::Greater: return t > p.value;
    case NumericPredicate::Less: return t < p.value;
    // The tolerance is one millionth of the condition's value, with a floor of 1e-6 for values
    // below 1: 20000 accepts a difference of 0.02, and 0.5 accepts 0.000001.
    case NumericPredicate::Equal: return std::fabs(t - p.value) <= std::max(std::fabs(p.value), 1.0) * 1e-6;
    // Both ends are included, and value must not exceed max; ParseNumericPredicate orders them so.
    case NumericPredicate::Range: return p.value <= t && t <= p.max;
    default: return false;
  }
}

int32_t ParseCatalogueId(std::string_view text) {
  if (text.empty()) return 0;
  int64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + (c - '0');
    // Checking after each digit keeps the 64-bit sum from overflowing however long the text is.
    // "2147483647" is accepted, "2147483648" gives 0.
    if (id > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(id);
}

std::string ProjectorFieldText(const kestrune::ProjectorDatabase& db,
                               const kestrune::ProjectorRecord& p, SearchField field) {
  switch (field) {
    case SearchField::Brand: return LabelOr(db.GetBrandById(p.IdBrand));
    case SearchField::Serie: return LabelOr(db.GetSeriesById(p.IdSerie));
    case SearchField::Label: return p.Label;
    case SearchField::Ref: return p.Ref;
    case SearchField::Model: return p.Model3DName;
    case SearchField::Chip:
      // The chip and lamp ids are kept as text in the record. Text that is no id becomes 0, finds
      // no row and ends as an empty label.
      return LabelOr(db.GetChipTechnologyById(ParseCatalogueId(p.IdChipTechnology)));
    case SearchField::Lamp: return LabelOr(db.GetLampTypeById(ParseCatalogueId(p.IdLampType)));
    case SearchField::Chassis: return LabelOr(db.GetChassisColorById(p.IdChassisColor));
    case SearchField::Mount: return LabelOr(db.GetLensMountingById(p.IdLensMounting));
    // Joined in the form a user types, so "3840x2160" or a part of it can be looked for as text.
    case SearchField::Res: return std::to_string(p.MatrixH) + "x" + std::to_string(p.MatrixV);
    default: return {};
  }
}

}  // namespace cinema
