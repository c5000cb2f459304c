/*
 * Turns the selected projector into the data of the detail page. SelectProjector changes the
 * selection and reloads the lens and accessory lists into DetailState; PushDetail then builds the
 * cards and the lens table from those lists and records which projector was shown. The lists are
 * not reloaded by PushDetail, so the state must already match the selection when it is called.
 */
#include "catalog/search_detail.h"

#include <utility>

#include "catalog/search_attributes.h"
#include "catalog/search_predicates.h"
#include "catalog/search_values.h"

namespace cinema {
namespace {

constexpr const char* kMiddleDot = " \u00B7 ";
constexpr const char* kTimes = " \u00D7 ";

std::string Inches(double value) { return FixedText(value, 2) + "\""; }

// Collects cards in the order of the calls, which is the order of the finished list. Take moves
// the list out, so it comes last.
class Cards {
 public:
  // Always shown; "N.C" when the value is empty.
  void Fixed(const char* label, std::string value, const char* unit) {
    // Read before the value is moved into the card, since a moved-from string can no longer be
    // relied on to tell.
    const bool missing = value.empty();
    cards_.push_back(SpecCell{label, std::move(value), unit, missing});
  }
  // Shown only when the catalogue gives the value.
  void Optional(std::string label, std::string value, const char* unit) {
    if (!value.empty()) cards_.push_back(SpecCell{std::move(label), std::move(value), unit, false});
  }
  std::vector<SpecCell> Take() { return std::move(cards_); }

 private:
  std::vector<SpecCell> cards_;
};

// The caller passes its own test: for figures checked with >= 0, zero is a real value and only a
// negative one counts as missing.
std::string GroupedIf(bool given, double value) { return given ? Grouped(value) : std::string(); }

}  // namespace

std::vector<SpecCell> BuildSpecCards(const kestrune::ProjectorDatabase& db,
                                     const kestrune::ProjectorRecord& p,
                                     const std::vector<AccLine>& accLines) {
  const std::string brand = LabelOf(db.GetBrandById(p.IdBrand));
  const std::string chip = LabelOf(db.GetChipTechnologyById(ParseCatalogueId(p.IdChipTechnology)));
  const std::string lamp = LabelOf(db.GetLampTypeById(ParseCatalogueId(p.IdLampType)));
  const std::string model = ProjectorModelName(p);

  Cards cards;
  cards.Fixed("Model", brand.empty() ? model : brand + " - " + model, "");
  cards.Fixed("Lumens", GroupedIf(p.LumensNormalISO >= 0, p.LumensNormalISO), "ISO");
  cards.Fixed("Resolution",
              p.MatrixH > 0 && p.MatrixV > 0
                  ? std::to_string(p.MatrixH) + kTimes + std::to_string(p.MatrixV)
                  : std::string(),
              "");
  // Either part may be absent. A named chip with size 0.65 reads as the name, a middle dot and
  // 0.65", while the size alone gets no dot in front.
  std::string chipText = chip;
  if (p.ChipSizeD > 0) {
    if (!chipText.empty()) chipText += kMiddleDot;
    chipText += Inches(p.ChipSizeD);
  }
  cards.Fixed("Chip", std::move(chipText), "");
  cards.Fixed("Source", lamp, "");
  cards.Fixed("Contrast", p.ContrastRatio >= 0 ? Grouped(p.ContrastRatio) + ":1" : std::string(), "");
  cards.Fixed("Weight", p.Weight >= 0 ? FixedText(p.Weight, 1) : std::string(), "kg");
  cards.Fixed("Power", GroupedIf(p.PowerNormal220 >= 0, p.PowerNormal220), "W");
  // Here zero counts as missing, unlike weight and power above, where it is shown.
  cards.Fixed("Refresh", p.RefreshRate > 0 ? FixedText(p.RefreshRate, 0) : std::string(), "Hz");
  cards.Fixed("Max stack", p.StackMaxWNF > 0 ? std::to_string(p.StackMaxWNF) : std::string(), "");

  cards.Optional("Lumens ANSI", GroupedIf(p.LumensNormalANSI >= 0, p.LumensNormalANSI), "lm");
  cards.Optional("Lumens eco ISO", GroupedIf(p.LumensEcoISO >= 0, p.LumensEcoISO), "lm");
  cards.Optional("Lumens eco ANSI", GroupedIf(p.LumensEcoANSI >= 0, p.LumensEcoANSI), "lm");
  cards.Optional("Image ratio",
                 p.ImageRatioV > 0
                     ? FixedText(p.ImageRatioH, 0) + " : " + FixedText(p.ImageRatioV, 0)
                     : std::string(),
                 "");
  cards.Optional("Chip width", p.ChipSizeL > 0 ? Inches(p.ChipSizeL) : std::string(), "");
  cards.Optional("Quad Pixel Drive", p.HasQuadPixelDrive ? "Yes" : "", "");
  cards.Optional("Dimensions", DimensionsText(p.Width, p.Height, p.Depth), "cm");
  cards.Optional("Power eco", GroupedIf(p.PowerEco220 >= 0, p.PowerEco220), "W");
  cards.Optional("Power on strike", GroupedIf(p.PowerStrike220 >= 0, p.PowerStrike220), "W");
  cards.Optional("Max inclination", InclinationText(p.VInclination, p.HInclination), "");
  // The stored height is scaled by 100 to fit the unit, so 0.45 is shown as 45 cm.
  cards.Optional("Stacking frame",
                 p.StackHeightWNF > 0 ? FixedText(p.StackHeightWNF * 100, 0) : std::string(), "cm");
  cards.Optional("Lens mount", LabelOf(db.GetLensMountingById(p.IdLensMounting)), "");
  cards.Optional("Chassis", LabelOf(db.GetChassisColorById(p.IdChassisColor)), "");
  cards.Optional("Series", LabelOf(db.GetSeriesById(p.IdSerie)), "");

  for (const AccLine& line : accLines) {
    std::string value = line.name;
    if (!line.note.empty()) value += kMiddleDot + line.note;
    // A line with neither name nor note has an empty value and so gets no card.
    cards.Optional(line.kind.empty() ? std::string("Accessory") : line.kind, std::move(value), "");
  }
  return cards.Take();
}

LensTableData BuildLensTable(const kestrune::ProjectorDatabase& db, int32_t idProjector,
                             const std::vector<LensLine>& lensLines, int32_t selectedLens) {
  LensTableData table;
  table.lines = lensLines;
  // The mark is set on the table's own copy; the caller's lines stay as they were.
  for (LensLine& line : table.lines) line.selected = line.lensId == selectedLens;
  double lo = 0;
  double hi = 0;
  ThrowDomain(db, idProjector, lo, hi);
  // An axis needs some width, so a single ratio with lo equal to hi keeps the defaults 0 to 1 and
  // "-". A span of 0.8 to 3 gives "0.80 – 3.00".
  if (!table.lines.empty() && hi > lo) {
    table.domainMin = lo;
    table.domainMax = hi;
    table.rangeText = FixedText(lo, 2) + " \u2013 " + FixedText(hi, 2);
  }
  return table;
}

bool SelectProjector(const kestrune::ProjectorDatabase& db, DetailState& state, int32_t id,
                     const std::vector<std::string>& queryWords) {
  // Selecting the same projector again keeps the lens chosen for it, as nothing is reloaded.
  if (id == state.selectedProjector) return false;
  state.selectedProjector = id;
  // The old lens belongs to the previous projector and is cleared first. LoadLenses must run
  // before LoadAccessories, which is handed the lens selected for the new projector.
  state.selectedLens = 0;
  state.lensLines = LoadLenses(db, id, queryWords, state.selectedLens);
  state.accLines = LoadAccessories(db, id, state.selectedLens, queryWords);
  return true;
}

DetailPage PushDetail(const kestrune::ProjectorDatabase& db, DetailState& state) {
  DetailPage page;
  const int32_t current = state.selectedProjector;
  // Compared before shownProjector is overwritten on the next line; the other way round it would
  // always be true.
  page.keepScroll = current == state.shownProjector;
  state.shownProjector = current;
  const kestrune::ProjectorRecord* projector = current > 0 ? db.GetProjectorById(current) : nullptr;
  // With no selection, or an id the catalogue lacks, the page stays empty, but the id has already
  // been recorded as shown.
  if (projector == nullptr) return page;
  page.cards = BuildSpecCards(db, *projector, state.accLines);
  page.lensTable = BuildLensTable(db, current, state.lensLines, state.selectedLens);
  return page;
}

// Applies the same test as PushDetail, so the button is enabled for just those ids that give a
// page with cards.
bool AddToSceneEnabled(const kestrune::ProjectorDatabase& db, int32_t selectedProjector) {
  return selectedProjector > 0 && db.GetProjectorById(selectedProjector) != nullptr;
}

bool RefreshAddToScene(const kestrune::ProjectorDatabase& db, int32_t selectedProjector,
                       bool& enabled) {
  const bool now = AddToSceneEnabled(db, selectedProjector);
  if (now == enabled) return false;
  enabled = now;
  return true;
}

}  // namespace cinema
