/*
 * Turns catalogue records into sorted list entries, filters them by typed words, and composes what
 * an insertion writes. Entries hold copies, so they outlive the catalogue they came from. Search
 * text and typed words pass through the same lower-casing, which is what lets a plain substring
 * search ignore case from A to Z. Both insertion paths end in the same name composition and the
 * same ratio check.
 */
#include "catalog/catalog_entries.h"

#include "ProjectorDatabase.h"
#include "catalog/search_attributes.h"
#include "catalog/search_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace cinema {

namespace {

// A ratio worth writing: a number above zero (NaN and infinity are not).
double UsableRatio(double r) { return std::isfinite(r) && r > 0.0 ? r : 0.0; }

} // namespace

std::vector<CatalogEntry> LoadCatalogEntries(const kestrune::ProjectorDatabase* db) {
  std::vector<CatalogEntry> entries;
  if (!db) return entries;
  // Points at the labels instead of copying them, so the map is good only within this call. For a
  // repeated brand id, emplace keeps the first.
  std::unordered_map<int32_t, const std::string*> brands;
  for (const auto& b : db->GetBrands()) brands.emplace(b.IdBrand, &b.Label);
  entries.reserve(db->GetProjectors().size());
  for (const auto& p : db->GetProjectors()) {
    CatalogEntry e;
    // The default lens when the catalogue holds it, else the first compatible one.
    const kestrune::RelationRecord* def = db->GetDefaultRelationForProjector(p.IdProjector);
    // A default relation may name a lens the catalogue does not hold; lens is then null and the
    // fallback below takes over, with the ratio of its own relation if there is one.
    const kestrune::LensRecord* lens = def ? db->GetLensById(def->IdLens) : nullptr;
    double ratio = def ? def->CommercialRatioMin : 0.0;
    if (!lens) {
      const auto lenses = db->GetLensesForProjector(p.IdProjector);
      lens = lenses.empty() ? nullptr : lenses.front();
      if (lens)
        if (const auto* rel = db->GetRelation(p.IdProjector, lens->IdLens)) ratio = rel->CommercialRatioMin;
    }
    e.brandId = p.IdBrand;
    e.projectorId = p.IdProjector;
    e.lensId = lens ? lens->IdLens : 0;
    e.throwRatio = UsableRatio(ratio);
    const std::string model = ProjectorModelName(p);
    auto brand = brands.find(p.IdBrand);
    // An unknown brand or an empty label leaves the model alone, without a leading blank.
    e.label = brand != brands.end() && !brand->second->empty() ? *brand->second + " " + model : model;
    e.searchText = e.label + " " + p.Ref + " " + p.Model3DName;
    if (const auto* serie = db->GetSeriesById(p.IdSerie)) e.searchText += " " + serie->Label;
    // Lowered only after all parts are joined; the label shown in the list keeps its case.
    e.searchText = AsciiLowerCopy(e.searchText);
    entries.push_back(std::move(e));
  }
  // Stable, so equal labels keep their catalogue order. Byte order puts "Z" before "a".
  std::stable_sort(entries.begin(), entries.end(),
                   [](const CatalogEntry& a, const CatalogEntry& b) { return a.label < b.label; });
  return entries;
}

// " Foo  bar" gives "foo" and "bar"; runs of blanks make no empty terms.
std::vector<std::string> SplitCatalogTerms(const std::string& text) {
  const std::string lower = AsciiLowerCopy(text);
  std::vector<std::string> terms;
  size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    size_t end = i;
    while (end < lower.size() && lower[end] != ' ' && lower[end] != '\t') ++end;
    // After trailing blanks i and end both stand at the end of the text, and nothing is added.
    if (end > i) terms.push_back(lower.substr(i, end - i));
    i = end;
  }
  return terms;
}

// Terms match as substrings, in any order and also inside words: "bar fo" finds "foo bar".
bool CatalogEntryMatches(const std::string& searchText, const std::vector<std::string>& terms) {
  return std::all_of(terms.begin(), terms.end(),
                     [&](const std::string& t) { return t.empty() || searchText.find(t) != std::string::npos; });
}

std::vector<int32_t> FilterCatalogEntries(const std::vector<CatalogEntry>& entries, const std::string& text) {
  const std::vector<std::string> terms = SplitCatalogTerms(text);
  std::vector<int32_t> shown;
  shown.reserve(entries.size());
  // The indices refer to the given vector and lose their meaning if it is reordered.
  for (size_t i = 0; i < entries.size(); ++i)
    if (terms.empty() || CatalogEntryMatches(entries[i].searchText, terms)) shown.push_back(int32_t(i));
  return shown;
}

std::string CatalogCountText(size_t shown, size_t total, bool filtered) {
  // Tested first, so an empty catalogue gets this hint even while a filter is typed.
  if (total == 0) return "No projector database is available. Run Force Database Update to download it.";
  char buf[128];
  if (filtered) std::snprintf(buf, sizeof buf, "%zu of %zu projectors", shown, total);
  else std::snprintf(buf, sizeof buf, "%zu projectors", total);
  return buf;
}

std::string ComposeDatabaseProjectorName(const kestrune::ProjectorDatabase* db, int32_t brandId, int32_t projectorId,
                                         int32_t lensId) {
  if (!db) return "Projector";
  std::string name;
  if (const auto* brand = db->GetBrandById(brandId)) name = brand->Label + " ";
  const auto* projector = db->GetProjectorById(projectorId);
  name += projector ? ProjectorModelName(*projector) : std::string("Projector");
  // A lens id db cannot resolve adds nothing, not even the dash; a lens without label and
  // reference is called "Lens".
  if (lensId > 0) {
    if (const auto* lens = db->GetLensById(lensId)) {
      name += " \xE2\x80\x93 ";
      name += !lens->Label.empty() ? lens->Label : !lens->Ref.empty() ? lens->Ref : std::string("Lens");
    }
  }
  // A brand with an empty label would leave a blank in front.
  const size_t first = name.find_first_not_of(' ');
  // A name of nothing but blanks falls back too.
  return first == std::string::npos ? std::string("Projector") : name.substr(first);
}

DatabaseProjectorChoice CatalogChoice(const kestrune::ProjectorDatabase* db, const CatalogEntry& entry) {
  DatabaseProjectorChoice c;
  c.brandId = entry.brandId;
  c.projectorId = entry.projectorId;
  c.lensId = std::max(0, entry.lensId);
  // Checked again because an entry may also be built from a caller's raw numbers, as
  // CatalogCommand::CreateProjector does.
  c.throwRatio = UsableRatio(entry.throwRatio);
  c.name = ComposeDatabaseProjectorName(db, c.brandId, c.projectorId, c.lensId);
  return c;
}

std::optional<DatabaseProjectorChoice> SearchWindowChoice(const kestrune::ProjectorDatabase& db, int32_t projectorId,
                                                          int32_t lensId) {
  const kestrune::ProjectorRecord* p = projectorId > 0 ? db.GetProjectorById(projectorId) : nullptr;
  if (!p) return std::nullopt;
  DatabaseProjectorChoice c;
  c.brandId = p->IdBrand;
  c.projectorId = projectorId;
  if (lensId > 0) {
    // A lens the projector has no relation with is dropped.
    if (const auto* rel = db.GetRelation(projectorId, lensId)) {
      c.lensId = lensId;
      c.throwRatio = UsableRatio(rel->CommercialRatioMin);
    }
  }
  // Composed from c.lensId, not the argument, so a dropped lens does not appear in the name.
  c.name = ComposeDatabaseProjectorName(&db, c.brandId, c.projectorId, c.lensId);
  return c;
}

} // namespace cinema
