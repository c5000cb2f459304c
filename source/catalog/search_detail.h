// The detail page of the Projector Search window: what selecting a projector
// reloads, the cards of the selected projector, what the lens table is
// handed, and when "Add to Scene" may be used. Pure data work on the state
// handed in; the window (main thread) draws the cards and the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ProjectorDatabase.h"
#include "ProjectorRecords.h"
#include "catalog/search_lists.h"

namespace cinema {

// One card of the SpecColumn area.
struct SpecCell {
  std::string label;
  std::string value;  // empty when missing
  std::string unit;
  bool missing = false;  // drawn as "N.C"
};

// The selection and the lists shown for it, as the window keeps them.
struct DetailState {
  int32_t selectedProjector = 0;  // 0 for none
  int32_t selectedLens = 0;       // 0 for none
  int32_t shownProjector = 0;     // the projector the page was last pushed for
  std::vector<LensLine> lensLines;
  std::vector<AccLine> accLines;
};

// What the lens table is handed.
struct LensTableData {
  std::vector<LensLine> lines;
  double domainMin = 0.0;
  double domainMax = 1.0;
  std::string rangeText = "-";
};

// What one push of the page hands the card column and the lens table.
struct DetailPage {
  std::vector<SpecCell> cards;  // empty: no projector to show
  bool keepScroll = false;      // the same projector as the last push
  LensTableData lensTable;
};

// The cards of one projector: ten fixed cards, then the optional ones
// the catalogue gives, then one card per accessory line.
std::vector<SpecCell> BuildSpecCards(const kestrune::ProjectorDatabase& db,
                                     const kestrune::ProjectorRecord& projector,
                                     const std::vector<AccLine>& accLines);

// The lens lines with the selected lens marked, on the span of every lens of
// the projector (not only the listed ones); the axis 0 to 1 and "-" without one.
LensTableData BuildLensTable(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                             const std::vector<LensLine>& lensLines, int32_t selectedLens);

// Makes `id` the selected projector and reloads its lens (from its default
// relation, else its first listed lens) and accessory lists. False, with
// nothing changed, when `id` is already selected; otherwise the window
// rebuilds the result rows keeping their scroll, pushes the page and
// refreshes the footer.
bool SelectProjector(const kestrune::ProjectorDatabase& db, DetailState& state, int32_t id,
                     const std::vector<std::string>& queryWords);

// Builds the page for the current selection and remembers it as shown.
DetailPage PushDetail(const kestrune::ProjectorDatabase& db, DetailState& state);

// Whether "Add to Scene" may be used: a selected projector the catalogue holds.
bool AddToSceneEnabled(const kestrune::ProjectorDatabase& db, int32_t selectedProjector);

// Brings the button's flag in step; true when it changed (the bar is then
// redrawn, otherwise it is left alone).
bool RefreshAddToScene(const kestrune::ProjectorDatabase& db, int32_t selectedProjector,
                       bool& enabled);

}  // namespace cinema
