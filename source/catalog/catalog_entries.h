// The Projector Catalog's list: one entry per projector of a catalogue with the lens it is
// inserted with, the words the filter field narrows it by, and what an insertion of a
// catalogue projector writes (shared with the Projector Search window's Add to Scene).
// Plain record work: no host calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {
class ProjectorDatabase;
}

namespace cinema {

struct CatalogEntry {
  int32_t brandId = 0;
  int32_t projectorId = 0;
  int32_t lensId = 0;        // 0: the projector has no usable lens
  double throwRatio = 0.0;   // the lens's smallest commercial ratio; 0 when unknown
  std::string label;         // brand and model, as the list shows it
  std::string searchText;    // label, reference, 3D model and series, A to Z lower-cased
};

// Every projector of db (none for a null db), sorted by label in byte order.
std::vector<CatalogEntry> LoadCatalogEntries(const kestrune::ProjectorDatabase* db);

// The filter's words: lower-cased (A to Z only), split at blanks and tabs.
std::vector<std::string> SplitCatalogTerms(const std::string& text);
// True when every term occurs in searchText (an empty list matches everything).
bool CatalogEntryMatches(const std::string& searchText, const std::vector<std::string>& terms);
// The indices of the entries that pass the filter text, in entry order.
std::vector<int32_t> FilterCatalogEntries(const std::vector<CatalogEntry>& entries, const std::string& text);
// The count line under the list.
std::string CatalogCountText(size_t shown, size_t total, bool filtered);

// A projector to insert from a catalogue: its identity, the lens and ratio to write
// (0 for none) and the name composed from the catalogue.
struct DatabaseProjectorChoice {
  int32_t brandId = 0;
  int32_t projectorId = 0;
  int32_t lensId = 0;
  double throwRatio = 0.0;
  std::string name;
};

// Brand, model and lens named as the catalogue holds them: "Brand Model – Lens"; the
// brand part only when db holds the brand, the lens part only for a lens id above 0 that
// db holds; "Projector" without a catalogue. No blank leads the name.
std::string ComposeDatabaseProjectorName(const kestrune::ProjectorDatabase* db, int32_t brandId, int32_t projectorId,
                                         int32_t lensId);
// The insertion of a catalogue entry.
DatabaseProjectorChoice CatalogChoice(const kestrune::ProjectorDatabase* db, const CatalogEntry& entry);
// The insertion of projectorId with lensId (0 or less: none) as the search window chooses
// it: the brand from the projector's record, the ratio from the pair's relation, and no
// lens when the pair has no relation. Empty when db does not hold the projector.
std::optional<DatabaseProjectorChoice> SearchWindowChoice(const kestrune::ProjectorDatabase& db, int32_t projectorId,
                                                          int32_t lensId);

} // namespace cinema
