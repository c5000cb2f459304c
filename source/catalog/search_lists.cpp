/*
 * Turns the catalogue's records for one projector into display rows for the detail page. Query
 * words are first tested against the whole candidate list; words that name nothing there are
 * ignored, and the rest narrow the list, with the full list as fallback when narrowing leaves
 * nothing. LoadLenses also settles the selected lens, and LoadAccessories takes a lens id for its
 * conflict notes, so the selection has to be settled before accessories are loaded for it.
 * ThrowDomain works on the lenses before any narrowing.
 */
#include "catalog/search_lists.h"

#include <algorithm>
#include <utility>

#include "catalog/search_values.h"

namespace cinema {
namespace {

// A word names a lens when it occurs in the lens's shown name, its reference
// or its model name.
bool WordNamesLens(const kestrune::LensRecord& lens, const std::string& word) {
  return ContainsCaseInsensitive(LensDisplayName(lens), word) ||
         ContainsCaseInsensitive(lens.Ref, word) || ContainsCaseInsensitive(lens.Model3DName, word);
}

// A null record matches no word, so an id the catalogue cannot resolve may be passed straight in.
bool WordNamesAccessory(const kestrune::AccessoryRecord* accessory, const std::string& word) {
  return accessory != nullptr &&
         (ContainsCaseInsensitive(accessory->Label, word) ||
          ContainsCaseInsensitive(accessory->Ref, word) ||
          ContainsCaseInsensitive(accessory->Model3DName, word));
}

LensLine MakeLensLine(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                      const kestrune::LensRecord& lens) {
  LensLine line;
  line.lensId = lens.IdLens;
  line.name = LensDisplayName(lens);
  // The pair may have no relation record. The line then keeps the defaults of LensLine: a ratio of
  // 0 to 0 and losses of -1.
  if (const kestrune::RelationRecord* relation = db.GetRelation(idProjector, lens.IdLens)) {
    line.ratioText = FixedText(relation->CommercialRatioMin, 2) + " - " +
                     FixedText(relation->CommercialRatioMax, 2);
    line.isDefault = relation->IsDefault;
    line.ratioMin = relation->CommercialRatioMin;
    line.ratioMax = relation->CommercialRatioMax;
    line.lossW = relation->LuminosityLossW;
    line.lossT = relation->LuminosityLossT;
  } else {
    line.ratioText = "-";
  }
  return line;
}

}  // namespace

std::string LensDisplayName(const kestrune::LensRecord& lens) {
  if (!lens.Label.empty()) return lens.Label;
  if (!lens.Ref.empty()) return lens.Ref;
  return "Lens";
}

std::vector<LensLine> LoadLenses(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                                 const std::vector<std::string>& queryWords, int32_t& selectedLens) {
  std::vector<const kestrune::LensRecord*> candidates = db.GetLensesForProjector(idProjector);

  // Words meant for something else, such as a brand, name no candidate and drop out here, so they
  // cannot empty the lens list.
  const std::vector<std::string> naming = WordsNaming(queryWords, [&](const std::string& word) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const kestrune::LensRecord* lens) { return WordNamesLens(*lens, word); });
  });
  if (!naming.empty()) {
    std::vector<const kestrune::LensRecord*> kept;
    for (const kestrune::LensRecord* lens : candidates) {
      // One lens has to answer to all the naming words. With "wide" naming lens A and "zoom"
      // naming lens B, neither holds both, kept stays empty and the full candidate list is used.
      if (std::all_of(naming.begin(), naming.end(),
                      [&](const std::string& word) { return WordNamesLens(*lens, word); })) {
        kept.push_back(lens);
      }
    }
    if (!kept.empty()) candidates = std::move(kept);
  }

  // The sort keys are read once per lens, so the comparator needs no database lookups. A lens
  // without a relation keeps zeros and sorts with those of priority 0.
  struct Keyed {
    const kestrune::LensRecord* lens;
    int32_t priority = 0;
    double ratioMin = 0.0;
    double ratioMax = 0.0;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(candidates.size());
  for (const kestrune::LensRecord* lens : candidates) {
    Keyed k{lens};
    if (const kestrune::RelationRecord* relation = db.GetRelation(idProjector, lens->IdLens)) {
      k.priority = relation->PriorityLensesRange;
      k.ratioMin = relation->CommercialRatioMin;
      k.ratioMax = relation->CommercialRatioMax;
    }
    keyed.push_back(k);
  }
  // Stable, so lenses equal in every key keep the catalogue's order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // The exact comparison of the ratios is deliberate: a tolerance would make equality
    // non-transitive and break the strict weak ordering that stable_sort requires.
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.ratioMin != b.ratioMin) return a.ratioMin < b.ratioMin;
    return a.ratioMax < b.ratioMax;
  });

  std::vector<LensLine> lines;
  lines.reserve(keyed.size());
  for (const Keyed& k : keyed) lines.push_back(MakeLensLine(db, idProjector, *k.lens));

  const auto listed = [&](int32_t idLens) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const LensLine& line) { return line.lensId == idLens; });
  };
  // The choice is judged on the narrowed lines, so a selected lens that the query words removed is
  // replaced below.
  if (selectedLens != 0 && listed(selectedLens)) return lines;
  const kestrune::RelationRecord* preferred = db.GetDefaultRelationForProjector(idProjector);
  // The default lens can itself have been narrowed away; the first line then takes its place, or 0
  // when there are no lines.
  if (preferred != nullptr && listed(preferred->IdLens)) {
    selectedLens = preferred->IdLens;
  } else {
    selectedLens = lines.empty() ? 0 : lines.front().lensId;
  }
  return lines;
}

// The row is appended to the caller's list, and a null note is stored as an empty string.
void AddAccessoryRow(const kestrune::ProjectorDatabase& db, std::vector<AccLine>& lines,
                     int32_t idAccessory, const char* note) {
  const kestrune::AccessoryRecord* accessory = db.GetAccessoryById(idAccessory);
  if (accessory == nullptr) return;
  AccLine line;
  line.name = !accessory->Label.empty() ? accessory->Label
              : !accessory->Ref.empty() ? accessory->Ref
                                        : std::string("Accessory");
  const kestrune::AccessoryTypeRecord* type = db.GetAccessoryTypeById(accessory->IdAccessoryType);
  line.kind = type != nullptr ? type->Label : std::string("-");
  line.note = note != nullptr ? note : "";
  lines.push_back(std::move(line));
}

std::vector<AccLine> LoadAccessories(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                                     int32_t idLens, const std::vector<std::string>& queryWords) {
  std::vector<AccLine> lines;
  if (idProjector <= 0) return lines;

  // Pairs of accessory id and note. The notes point at string literals, which live as long as the
  // program, so bare pointers can be kept; text built at run time could not be stored this way.
  std::vector<std::pair<int32_t, const char*>> listed;
  for (const kestrune::ProjectorAccessoryRecord* link : db.GetAccessoriesForProjector(idProjector)) {
    const char* note = "";
    if (idLens > 0) {
      // Conflict code 1 gives "Shadow" and 2 gives "Collides"; other codes leave the note empty.
      switch (db.GetAccessoryConflict(idProjector, idLens, link->IdAccessory)) {
        case 1: note = "Shadow"; break;
        case 2: note = "Collides"; break;
        default: break;
      }
    }
    listed.emplace_back(link->IdAccessory, note);
  }
  if (idLens > 0) {
    for (const kestrune::RelationAccessoryRecord* link :
         db.GetAccessoriesForRelation(idProjector, idLens)) {
      // These ids are not merged with the projector's own, so an accessory linked both ways gets
      // two rows, the second without a note.
      listed.emplace_back(link->IdAccessory, "");
    }
  }

  const std::vector<std::string> naming = WordsNaming(queryWords, [&](const std::string& word) {
    return std::any_of(listed.begin(), listed.end(), [&](const auto& entry) {
      return WordNamesAccessory(db.GetAccessoryById(entry.first), word);
    });
  });
  for (const auto& [id, note] : listed) {
    const kestrune::AccessoryRecord* accessory = db.GetAccessoryById(id);
    // With no naming words every id passes and AddAccessoryRow drops the unresolved ones. With
    // naming words an unresolved id already fails here.
    if (naming.empty() ||
        std::all_of(naming.begin(), naming.end(),
                    [&](const std::string& word) { return WordNamesAccessory(accessory, word); })) {
      AddAccessoryRow(db, lines, id, note);
    }
  }
  // Reached with no rows when no accessory holds all the naming words together; the whole list is
  // then shown, notes included.
  if (lines.empty()) {
    for (const auto& [id, note] : listed) AddAccessoryRow(db, lines, id, note);
  }
  return lines;
}

void ThrowDomain(const kestrune::ProjectorDatabase& db, int32_t idProjector, double& min,
                 double& max) {
  min = 0.0;
  max = 0.0;
  bool counted = false;
  // Query words play no part here, so the scale of the bars stays the same while a search narrows
  // the table.
  for (const kestrune::LensRecord* lens : db.GetLensesForProjector(idProjector)) {
    const kestrune::RelationRecord* relation = db.GetRelation(idProjector, lens->IdLens);
    // Written as a negated comparison so that a NaN maximum is skipped along with 0 and negative
    // ones.
    if (relation == nullptr || !(relation->CommercialRatioMax > 0)) continue;
    // A missing minimum is replaced by the maximum, so a lens with 0 and 1.5 counts as the single
    // ratio 1.5 and does not drag the span down to 0.
    const double low =
        relation->CommercialRatioMin > 0 ? relation->CommercialRatioMin : relation->CommercialRatioMax;
    // The first counted lens sets both ends; comparing with the initial 0 instead would pin min at
    // 0.
    if (!counted) {
      min = low;
      max = relation->CommercialRatioMax;
      counted = true;
    } else {
      min = std::min(min, low);
      max = std::max(max, relation->CommercialRatioMax);
    }
  }
  // The span grows by a tenth of the ratio, but by no less than 0.05: 1.5 to 1.5 becomes 1.5 to
  // 1.65, and 0.4 to 0.4 becomes 0.4 to 0.45. This leaves a width above zero to divide by.
  if (counted && min >= max) max = min + std::max(0.05, 0.1 * min);
}

}  // namespace cinema
