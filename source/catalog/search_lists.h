// The detail page's two lists for one projector: the lenses that fit it and
// its accessories, narrowed by the query words that name them, and the throw
// ratio span the lens table draws its bars on. Pure functions of the
// catalogue they are handed; the window calls them on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ProjectorDatabase.h"
#include "ProjectorRecords.h"

namespace cinema {

// One lens of the selected projector.
struct LensLine {
  int32_t lensId = 0;
  std::string name;         // Label, else Ref, else "Lens"
  std::string ratioText;    // "min - max" of the relation, "-" without one
  bool isDefault = false;
  bool selected = false;    // set when the page is pushed
  double ratioMin = 0.0;
  double ratioMax = 0.0;
  double lossW = -1.0;      // percent; -1 without a relation
  double lossT = -1.0;
};

// One accessory of the selected projector.
struct AccLine {
  std::string name;  // Label, else Ref, else "Accessory"
  std::string kind;  // the accessory type's label, "-" when the type is unknown
  std::string note;  // "Shadow", "Collides" or empty
};

// The name the lists show for a lens.
std::string LensDisplayName(const kestrune::LensRecord& lens);

// The query words for which `names` holds, in their order (repeats kept).
template <typename Predicate>
std::vector<std::string> WordsNaming(const std::vector<std::string>& queryWords, Predicate names) {
  std::vector<std::string> words;
  for (const std::string& word : queryWords) {
    if (names(word)) words.push_back(word);
  }
  return words;
}

// The projector's lenses, narrowed by the query words that name one of them
// (every naming word must name a kept lens; when none is left all stay),
// ordered by the relation's priority, commercial minimum, then maximum; equal
// lenses keep the catalogue's order. `selectedLens` is settled on the list:
// kept when listed, else the default relation's lens when listed, else the
// first line, else 0. `queryWords` are lower-cased.
std::vector<LensLine> LoadLenses(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                                 const std::vector<std::string>& queryWords, int32_t& selectedLens);

// Appends the line of one accessory; nothing when the catalogue lacks it.
void AddAccessoryRow(const kestrune::ProjectorDatabase& db, std::vector<AccLine>& lines,
                     int32_t idAccessory, const char* note);

// The projector's accessories, then those of the projector with lens
// `idLens` (0 or less: no lens), narrowed by the query words that name one of
// them (falling back to all). Projector accessories carry the conflict note
// for the lens.
std::vector<AccLine> LoadAccessories(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                                     int32_t idLens, const std::vector<std::string>& queryWords);

// The throw ratio span over every lens of the projector with a published
// commercial maximum; 0 and 0 when there is none. A span of one ratio is
// widened so that `max` > `min` whenever a lens counted.
void ThrowDomain(const kestrune::ProjectorDatabase& db, int32_t idProjector, double& min,
                 double& max);

}  // namespace cinema
