/*
 * Turns a typed query into conditions, tests the projectors of a catalogue against them, and
 * translates between the query text and the positions of the filter controls. RunSearchQuery sorts
 * the tokens into free words and lists of conditions, then keeps the projectors that pass them
 * all. SyncPickedFilters goes from tokens to controls and ApplyPickedFilter from a moved control
 * back to text; in both, the ceiling passed in is the position that means no upper limit. Results
 * are pointers to the database's own records, so they are of use only while the database keeps
 * those records in place.
 */
#include "catalog/search_run.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "catalog/search_attributes.h"
#include "catalog/search_lists.h"
#include "catalog/search_predicates.h"

namespace cinema {
namespace {

struct TextCondition {
  SearchField field;
  // Stored lower-cased, because ContainsCaseInsensitive folds the haystack but not the needle.
  std::string needle;
};

struct NumberCondition {
  SearchField field;
  // RunSearchQuery drops predicates that are not valid before they get here, so Passes can compare
  // without checking again.
  NumericPredicate predicate;
};

struct OptionCondition {
  SearchField field;
  bool want;
};

// The conditions of one query, sorted by the way they are tested. An empty list of texts, numbers
// or options holds no projector back.
struct Conditions {
  std::vector<TextCondition> texts;
  std::vector<NumberCondition> numbers;
  std::vector<OptionCondition> options;
  std::vector<LensPredicate> lenses;
};

// A link may carry an id for which the catalogue returns no record; that counts as no match and
// does not end the search over the other links.
bool AccessoryNamed(const kestrune::ProjectorDatabase& db, int32_t idAccessory,
                    std::string_view word) {
  const kestrune::AccessoryRecord* accessory = db.GetAccessoryById(idAccessory);
  if (!accessory) return false;
  return ContainsCaseInsensitive(accessory->Label, word) ||
         ContainsCaseInsensitive(accessory->Ref, word) ||
         ContainsCaseInsensitive(accessory->Model3DName, word);
}

// A free word may name the projector, its brand or series, one of its lenses
// or one of its accessories.
bool FreeWordMatches(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
                     std::string_view word) {
  // The projector's own texts, brand and series come first, so the lens and accessory lists are
  // fetched only when none of these holds the word.
  if (ContainsCaseInsensitive(p.Label, word) || ContainsCaseInsensitive(p.Ref, word) ||
      ContainsCaseInsensitive(p.Model3DName, word) ||
      ContainsCaseInsensitive(LabelOf(db.GetBrandById(p.IdBrand)), word) ||
      ContainsCaseInsensitive(LabelOf(db.GetSeriesById(p.IdSerie)), word)) {
    return true;
  }
  for (const kestrune::LensRecord* lens : db.GetLensesForProjector(p.IdProjector)) {
    if (ContainsCaseInsensitive(LensDisplayName(*lens), word) ||
        ContainsCaseInsensitive(lens->Ref, word) ||
        ContainsCaseInsensitive(lens->Model3DName, word)) {
      return true;
    }
  }
  return AnyAccessoryNamed(db, p.IdProjector, word);
}

// All conditions are joined by AND and the first failure ends the test. Free words are tested one
// at a time, so of two words one may match the brand and the other a lens of the same projector.
bool Passes(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
            const std::vector<std::string>& freeWords, const Conditions& c) {
  for (const std::string& word : freeWords) {
    if (!FreeWordMatches(db, p, word)) return false;
  }
  for (const TextCondition& t : c.texts) {
    if (!ContainsCaseInsensitive(ProjectorFieldText(db, p, t.field), t.needle)) return false;
  }
  for (const NumberCondition& n : c.numbers) {
    if (!MatchesNumeric(n.predicate, ProjectorNumber(p, n.field))) return false;
  }
  for (const OptionCondition& o : c.options) {
    // Quad is the one option field tested here. A new option keyword needs its own test, or it
    // would show a chip and filter nothing.
    if (o.field == SearchField::Quad && p.HasQuadPixelDrive != o.want) return false;
  }
  return MatchesLensPredicates(db, p.IdProjector, c.lenses);
}

}  // namespace

// Walks the accessories linked to the projector itself, then those linked to each pair of this
// projector and one of its lenses, and stops at the first name that holds the word.
bool AnyAccessoryNamed(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                       std::string_view word) {
  for (const kestrune::ProjectorAccessoryRecord* link : db.GetAccessoriesForProjector(idProjector)) {
    if (AccessoryNamed(db, link->IdAccessory, word)) return true;
  }
  for (const kestrune::LensRecord* lens : db.GetLensesForProjector(idProjector)) {
    for (const kestrune::RelationAccessoryRecord* link :
         db.GetAccessoriesForRelation(idProjector, lens->IdLens)) {
      if (AccessoryNamed(db, link->IdAccessory, word)) return true;
    }
  }
  return false;
}

SearchRun RunSearchQuery(const kestrune::ProjectorDatabase& db, std::string_view query) {
  SearchRun run;
  run.tokens = TokenizeSearch(query);
  Conditions conditions;
  // The default predicate, not valid, is handed to ChipLabel wherever a token has no number to
  // show.
  const NumericPredicate none;
  for (size_t w = 0; w < run.tokens.size(); ++w) {
    const SearchToken& token = run.tokens[w];
    // The place in the full token list, skipped tokens included: if token 0 has an empty value and
    // token 1 makes a chip, that first chip carries index 1.
    const int32_t index = static_cast<int32_t>(w);
    if (!token.hasKey) {
      if (token.value.empty()) continue;
      run.freeWords.push_back(AsciiLowerCopy(token.value));
      run.chips.push_back({ChipLabel(token, nullptr, none, false), index, false});
      continue;
    }
    // Tested before the keyword lookup, so an unknown key with an empty value does not become a
    // free word either.
    if (token.value.empty()) continue;
    const SearchKeyword* keyword = FindSearchKeyword(token.key);
    if (!keyword) {
      // An unknown key is searched for as typed, separator included.
      run.freeWords.push_back(AsciiLowerCopy(token.text));
      run.chips.push_back({ChipLabel(token, nullptr, none, false), index, false});
      continue;
    }
    switch (keyword->category) {
      case SearchCategory::Text:
        conditions.texts.push_back({keyword->field, AsciiLowerCopy(token.value)});
        run.chips.push_back({ChipLabel(token, keyword, none, false), index, true});
        break;
      case SearchCategory::Number: {
        // GreaterEqual is the default handed to OpForSeparator here, while lens ranges hand it
        // Equal. SyncPickedFilters must pass the same default as this line, or the controls would
        // read a lumens token differently from the search.
        const NumericPredicate pred = ParseNumericPredicate(
            token.value, OpForSeparator(token.separator, NumericPredicate::GreaterEqual));
        if (!pred.valid) break;
        conditions.numbers.push_back({keyword->field, pred});
        run.chips.push_back({ChipLabel(token, keyword, pred, false), index, true});
        break;
      }
      case SearchCategory::Option: {
        const std::optional<bool> want = ParseOptionWord(token.value);
        // The optional is tested, not the bool inside it: a value that reads as false is a valid
        // condition asking for projectors without the option.
        if (!want) break;
        conditions.options.push_back({keyword->field, *want});
        run.chips.push_back({ChipLabel(token, keyword, none, *want), index, true});
        break;
      }
      case SearchCategory::Lens: {
        LensPredicate lens;
        // Name and type are matched as text, the rest as numbers. A lens field other than Lens,
        // LensType and Throw is taken as FNumber, so a new one needs its own branch.
        if (keyword->field == SearchField::Lens || keyword->field == SearchField::LensType) {
          lens.kind = keyword->field == SearchField::Lens ? LensPredicate::Name : LensPredicate::Type;
          lens.text = AsciiLowerCopy(token.value);
        } else {
          lens.kind = keyword->field == SearchField::Throw ? LensPredicate::Throw
                                                           : LensPredicate::FNumber;
          lens.range = ParseNumericPredicate(
              token.value, OpForSeparator(token.separator, NumericPredicate::Equal));
          if (!lens.range.valid) break;
        }
        conditions.lenses.push_back(lens);
        run.chips.push_back({ChipLabel(token, keyword, lens.range, false), index, true});
        break;
      }
    }
  }
  for (const kestrune::ProjectorRecord& p : db.GetProjectors()) {
    if (Passes(db, p, run.freeWords, conditions)) run.results.push_back(&p);
  }
  return run;
}

int32_t LumensCeiling(const kestrune::ProjectorDatabase& db) {
  double brightest = 0.0;
  for (const kestrune::ProjectorRecord& p : db.GetProjectors()) {
    // Without this test one infinite figure would win the maximum, and LumensCeilingFor would then
    // count it as 0 and return 5000 for the whole catalogue.
    if (std::isfinite(p.LumensNormalISO)) brightest = std::max(brightest, p.LumensNormalISO);
  }
  return LumensCeilingFor(brightest);
}

int32_t LumensCeilingFor(double brightest) {
  if (!std::isfinite(brightest)) brightest = 0.0;
  // Kept within int range: a damaged figure must not overflow the controls.
  brightest = std::clamp(brightest, 0.0, 2.0e9);
  // 12000 / 5000 is 2.4, rounded up to 3 steps, so 15000; 10000 stays 10000. The cap of 2.0e9 is
  // exactly 400000 steps, so rounding up cannot pass the int32_t limit.
  const int32_t ceiling = static_cast<int32_t>(std::ceil(brightest / 5000.0)) * 5000;
  return std::max<int32_t>(ceiling, 5000);
}

// Starts from the full range and lets later tokens overwrite earlier ones. A one-sided condition
// sets one end only, so GreaterEqual 3000 followed by LessEqual 8000 shows 3000 to 8000.
PickedFilters SyncPickedFilters(const std::vector<SearchToken>& tokens,
                                const std::vector<std::string>& brandLabels, int32_t ceiling) {
  PickedFilters picked;
  picked.lumensMax = ceiling;
  std::string brand;
  bool hasBrand = false;
  const auto clampInt = [ceiling](double v) {
    // Clamped as a double before the cast, since casting a number beyond int32_t is undefined.
    // 3000.9 becomes 3000 and 1e12 becomes the ceiling; the ceiling must not be negative.
    return static_cast<int32_t>(std::clamp(std::trunc(v), 0.0, static_cast<double>(ceiling)));
  };
  for (const SearchToken& token : tokens) {
    if (!token.hasKey) continue;
    const SearchKeyword* keyword = FindSearchKeyword(token.key);
    if (!keyword) continue;
    if (keyword->field == SearchField::Brand) {
      brand = AsciiLowerCopy(token.value);
      hasBrand = true;
    } else if (keyword->field == SearchField::Lumens) {
      const NumericPredicate pred = ParseNumericPredicate(
          token.value, OpForSeparator(token.separator, NumericPredicate::GreaterEqual));
      if (!pred.valid) continue;
      switch (pred.op) {
        case NumericPredicate::Range:
          picked.lumensMin = clampInt(pred.value);
          picked.lumensMax = clampInt(pred.max);
          break;
        case NumericPredicate::GreaterEqual:
        // A strict bound is shown at the same figure as a loose one, because the control has no
        // position for the difference.
        case NumericPredicate::Greater:
          picked.lumensMin = clampInt(pred.value);
          break;
        case NumericPredicate::LessEqual:
        case NumericPredicate::Less:
          picked.lumensMax = clampInt(pred.value);
          break;
        default:
          break;
      }
    }
  }
  if (hasBrand) {
    for (size_t i = 0; i < brandLabels.size(); ++i) {
      // Needs the whole label, whereas the search itself accepts a part of it. With no equal label
      // the combo stays at entry 0 although the brand condition still filters.
      if (AsciiLowerCopy(brandLabels[i]) == brand) {
        picked.brandIndex = static_cast<int32_t>(i) + 1;
        break;
      }
    }
  }
  return picked;
}

std::string ApplyPickedFilter(std::string_view query, PickedControl moved,
                              std::string_view brandLabel, int32_t lumensMin, int32_t lumensMax,
                              int32_t ceiling) {
  if (moved == PickedControl::Brand) return QueryWithKeyword(query, "brand", brandLabel);
  lumensMin = std::clamp(lumensMin, 0, ceiling);
  // MAX is raised before it is clamped: MIN 8000 and MAX 3000 under a ceiling of 20000 give
  // 8000-8000.
  lumensMax = std::clamp(std::max(lumensMax, lumensMin), 0, ceiling);
  std::string range;
  // Both ends are written even if one moved: MIN 3000 with MAX at a ceiling of 20000 gives
  // "3000-20000". At full range the text stays empty, which removes the condition.
  if (lumensMin > 0 || lumensMax < ceiling) {
    range = std::to_string(lumensMin) + "-" + std::to_string(lumensMax);
  }
  return QueryWithKeyword(query, "lumens", range);
}

std::unique_ptr<kestrune::ProjectorDatabase> OpenSearchCatalogue(const std::filesystem::path& path,
                                                                 std::string& error) {
  auto db = std::make_unique<kestrune::ProjectorDatabase>(path);
  if (!db->Load()) {
    error = "The projector catalogue " + path.string() + " could not be read (error " +
            std::to_string(db->GetLastLoadError()) + ").";
    return nullptr;
  }
  // Cleared on success, so a message from an earlier failed attempt does not outlive it.
  error.clear();
  return db;
}

}  // namespace cinema
