// One run of the Projector Search window's query over its catalogue, and the
// two-way link between the query text and the BRAND and LUMENS controls.
// Pure functions of the text and the catalogue they are handed; the window
// calls them on the main thread and shows what they return.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ProjectorDatabase.h"
#include "ProjectorRecords.h"
#include "catalog/search_query.h"
#include "catalog/search_values.h"

namespace cinema {

// One chip of the chips bar: an understood token of the query.
struct SearchChip {
  std::string caption;
  int32_t token = 0;     // index in the token list, tokens without a chip counted
  bool keyword = false;  // false for a free word
};

// What one run leaves for the window.
struct SearchRun {
  std::vector<SearchToken> tokens;
  std::vector<SearchChip> chips;
  std::vector<std::string> freeWords;  // lower-cased, in query order
  std::vector<const kestrune::ProjectorRecord*> results;  // catalogue order
};

// Tokenizes `query`, builds the chips and runs every projector of `db`
// through the conditions. Tokens that filter nothing (an empty value, a
// number or option that does not read) make no chip.
SearchRun RunSearchQuery(const kestrune::ProjectorDatabase& db, std::string_view query);

// True when `word` (lower-cased) names an accessory of the projector, or of
// one of its lens pairs.
bool AnyAccessoryNamed(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                       std::string_view word);

// The top of the LUMENS controls: the smallest multiple of 5000 not below the
// brightest projector, never below 5000.
int32_t LumensCeiling(const kestrune::ProjectorDatabase& db);
// The same for a brightest figure; one that is not finite counts as none, and
// a huge one stops at the top step an int holds.
int32_t LumensCeilingFor(double brightest);

inline constexpr int32_t kLumensStep = 500;
inline constexpr int32_t kLumensCeilingBeforeLoad = 50000;

// The BRAND combo entry and the LUMENS range a query shows.
struct PickedFilters {
  int32_t brandIndex = 0;  // 0 is "All brands"
  int32_t lumensMin = 0;
  int32_t lumensMax = 0;
};

// The controls for the tokens. `brandLabels` are the combo's entries from
// entry 1 on (entry 0 is "All brands"). Only a brand value equal to a label
// (ASCII case ignored) moves the combo; "=" and unreadable lumens values
// leave the range alone.
PickedFilters SyncPickedFilters(const std::vector<SearchToken>& tokens,
                                const std::vector<std::string>& brandLabels, int32_t ceiling);

// Which control the user moved.
enum class PickedControl { Brand, Lumens };

// The query after the user moved one control: only that control's condition
// is rewritten, so a condition the control cannot show ("brand=pana",
// "lumens>5000") survives a change of the other one. `brandLabel` is the
// combo's brand as stored, empty for "All brands"; a lumens range at 0 and
// `ceiling` removes the lumens condition. MAX below MIN is raised to MIN.
std::string ApplyPickedFilter(std::string_view query, PickedControl moved,
                              std::string_view brandLabel, int32_t lumensMin, int32_t lumensMax,
                              int32_t ceiling);

// The window's catalogue, opened whole: a catalogue that does not load
// leaves `error` set and returns null, so the caller keeps what it had.
std::unique_ptr<kestrune::ProjectorDatabase> OpenSearchCatalogue(const std::filesystem::path& path,
                                                                 std::string& error);

}  // namespace cinema
