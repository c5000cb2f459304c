// What the search filters read from the catalogue and how a condition is
// tested: a projector's figure or text for a keyword, and one lens condition
// against one lens. Pure functions of their arguments and the database they
// are handed; the database's own thread rules apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProjectorDatabase.h"
#include "ProjectorRecords.h"
#include "catalog/search_query.h"
#include "catalog/search_values.h"

namespace cinema {

// One lens condition against one lens; `relation` is the lens's relation with
// the projector being tested, or null. `lensType` is the lens's type record,
// or null when the catalogue has none.
bool EvalLensPredicate(const kestrune::LensRecord& lens, const kestrune::RelationRecord* relation,
                       const LensPredicate& predicate, const kestrune::LensTypeRecord* lensType);

// The same, looking the lens type up in `db`.
bool EvalLensPredicate(const kestrune::ProjectorDatabase& db, const kestrune::LensRecord& lens,
                       const kestrune::RelationRecord* relation, const LensPredicate& predicate);

// True when the list is empty, or when one lens of the projector satisfies
// every condition, each judged with that lens's relation.
bool MatchesLensPredicates(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                           const std::vector<LensPredicate>& predicates);

// The figure a number keyword compares; nothing when the catalogue does not
// have it (a negative mark, or 0 for sizes, resolution and stack count, which
// the catalogue stores as 0 when not given) or for a keyword that is no number.
std::optional<double> ProjectorNumber(const kestrune::ProjectorRecord& projector,
                                      SearchField field);

// A figure against a numeric condition; a missing figure meets no condition.
bool MatchesNumeric(const NumericPredicate& predicate, std::optional<double> value);

// An id the catalogue keeps as text: a positive decimal id when every byte is a
// digit and the number fits, else 0 (which names no row).
int32_t ParseCatalogueId(std::string_view text);

// The text a text keyword looks in; empty for a missing row or another keyword.
std::string ProjectorFieldText(const kestrune::ProjectorDatabase& db,
                               const kestrune::ProjectorRecord& projector, SearchField field);

}  // namespace cinema
