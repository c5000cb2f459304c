// The Projector Catalog's list: entries and their lenses, the filter, the count line, and
// what an insertion from the catalogue or the search window writes and is named.
#include "catalog/catalog_entries.h"

#include "search_catalogues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace cinema;

// Brands with and without labels, a projector of a brand the catalogue lacks, one with
// neither label nor reference, series and 3D model names that only the filter sees.
const kestrune::ProjectorDatabase& ListDb() {
  static const std::unique_ptr<kestrune::ProjectorDatabase> db = [] {
    std::ifstream schemaFile(std::filesystem::path(BW_SOURCE_DIR) / "kestrune-cpp/data/db/schema.sql");
    const std::string schema((std::istreambuf_iterator<char>(schemaFile)), std::istreambuf_iterator<char>());
    const std::string rows = R"sql(
PRAGMA foreign_keys = OFF;
INSERT INTO Brands (IdBrand, Label) VALUES (1, 'Zenit'), (2, 'Acme'), (3, '');
INSERT INTO Series (IdSerie, IdBrand, Label) VALUES (1, 2, 'Stage Line');
INSERT INTO Projectors (IdProjector, IdBrand, IdSerie, Label, Ref, Model3DName, MatrixH, MatrixV) VALUES
  (1, 1, 0, 'Z9', 'ZN-9', 'zenit_body', 1920, 1080),
  (2, 2, 1, 'Beam 10K', 'AC-10', 'acme_box', 1920, 1080),
  (3, 2, 0, '', 'AC-REF', '', 1920, 1080),
  (4, 9, 0, 'Orphan', 'OR-1', '', 1920, 1080),
  (5, 3, 0, '', '', '', 1920, 1080),
  (6, 2, 0, 'Beam 20K', 'AC-20', '', 1920, 1080);
INSERT INTO Lenses (IdLens, Ref, Label) VALUES (1, 'L-1', 'Wide'), (2, 'L-2', ''), (3, '', '');
INSERT INTO Relations (IdProjector, IdLens, CommercialRatioMin, CommercialRatioMax, IsDefault) VALUES
  (1, 1, 0.8, 1.2, 0), (1, 2, 1.5, 2.5, 1),
  (2, 2, 1.1, 1.9, 0), (2, 1, 0.7, 0.9, 0),
  (6, 99, 2.0, 3.0, 1), (6, 3, -1, 0, 0);
)sql";
    const std::filesystem::path path = kestrune::testing::ScratchDir("catalog-list") / "list.db";
    EXPECT_TRUE(kestrune::testing::MakeDatabase(path, schema + rows));
    return cinema::testing::LoadCatalogue(path);
  }();
  return *db;
}

const CatalogEntry* Find(const std::vector<CatalogEntry>& entries, int32_t id) {
  for (const auto& e : entries)
    if (e.projectorId == id) return &e;
  return nullptr;
}

TEST(CatalogEntries, LabelsLensesAndOrder) {
  const auto entries = LoadCatalogEntries(&ListDb());
  ASSERT_EQ(entries.size(), 6u);
  std::vector<std::string> labels;
  for (const auto& e : entries) labels.push_back(e.label);
  // Sorted by bytes; a brand without a row or without a label leaves the model alone.
  EXPECT_EQ(labels, (std::vector<std::string>{"Acme AC-REF", "Acme Beam 10K", "Acme Beam 20K", "Orphan", "Projector",
                                              "Zenit Z9"}));
  struct Case {
    int32_t id;
    int32_t lens;
    double ratio;
  };
  // 1: the default relation's lens; 2: no default, the first compatible lens; 3: none;
  // 6: the default names a lens the catalogue lacks, so the first compatible one is taken
  // with its own ratio, which is no usable ratio.
  for (const Case& c : {Case{1, 2, 1.5}, Case{2, 0, 0.0}, Case{3, 0, 0.0}, Case{6, 3, 0.0}}) {
    SCOPED_TRACE(c.id);
    const CatalogEntry* e = Find(entries, c.id);
    ASSERT_NE(e, nullptr);
    if (c.id == 2) {
      ASSERT_GT(e->lensId, 0);
      const auto* rel = ListDb().GetRelation(2, e->lensId);
      ASSERT_NE(rel, nullptr);
      EXPECT_DOUBLE_EQ(e->throwRatio, rel->CommercialRatioMin);
      continue;
    }
    EXPECT_EQ(e->lensId, c.lens);
    EXPECT_DOUBLE_EQ(e->throwRatio, c.ratio);
  }
  EXPECT_EQ(Find(entries, 2)->searchText, "acme beam 10k ac-10 acme_box stage line");
  EXPECT_TRUE(LoadCatalogEntries(nullptr).empty());
}

TEST(CatalogFilter, TermsMatchAnywhereInAnyOrder) {
  EXPECT_EQ(SplitCatalogTerms("  Acme\tBEAM  10k "), (std::vector<std::string>{"acme", "beam", "10k"}));
  EXPECT_TRUE(SplitCatalogTerms(" \t ").empty());
  const auto entries = LoadCatalogEntries(&ListDb());
  auto labels = [&](const std::string& filter) {
    std::vector<std::string> out;
    for (int32_t i : FilterCatalogEntries(entries, filter)) out.push_back(entries[size_t(i)].label);
    return out;
  };
  struct Case {
    const char* filter;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"", {"Acme AC-REF", "Acme Beam 10K", "Acme Beam 20K", "Orphan", "Projector", "Zenit Z9"}},
      {" \t", {"Acme AC-REF", "Acme Beam 10K", "Acme Beam 20K", "Orphan", "Projector", "Zenit Z9"}},
      {"BEAM acme", {"Acme Beam 10K", "Acme Beam 20K"}},
      {"k beam 1", {"Acme Beam 10K"}},          // overlapping terms
      {"stage", {"Acme Beam 10K"}},            // the series, which the label does not show
      {"zenit_body", {"Zenit Z9"}},            // the 3D model name
      {"zn-9", {"Zenit Z9"}},                  // the reference
      {"nothing", {}},
      {"\"beam\"", {}},                        // quotes are plain characters
  };
  for (const Case& c : cases) EXPECT_EQ(labels(c.filter), c.labels) << c.filter;
  // Only A to Z fold: an accented capital does not find its small letter.
  EXPECT_TRUE(CatalogEntryMatches("caf\xC3\xA9", SplitCatalogTerms("CAF\xC3\xA9")));
  EXPECT_FALSE(CatalogEntryMatches("caf\xC3\xA9", SplitCatalogTerms("CAF\xC3\x89")));
}

TEST(CatalogFilter, CountLine) {
  EXPECT_EQ(CatalogCountText(6, 6, false), "6 projectors");
  EXPECT_EQ(CatalogCountText(0, 6, true), "0 of 6 projectors");
  EXPECT_EQ(CatalogCountText(0, 0, false),
            "No projector database is available. Run Force Database Update to download it.");
}

TEST(DatabaseProjectorNames, BrandModelAndLens) {
  const auto& db = ListDb();
  struct Case {
    int32_t brand, projector, lens;
    const char* name;
  };
  for (const Case& c : {Case{2, 2, 1, "Acme Beam 10K \xE2\x80\x93 Wide"}, Case{2, 2, 0, "Acme Beam 10K"},
                        Case{2, 2, 2, "Acme Beam 10K \xE2\x80\x93 L-2"}, Case{2, 6, 3, "Acme Beam 20K \xE2\x80\x93 Lens"},
                        Case{2, 2, 77, "Acme Beam 10K"},  // a lens the catalogue lacks
                        Case{9, 3, 0, "AC-REF"}, Case{3, 5, 0, "Projector"}, Case{1, 404, 0, "Zenit Projector"}}) {
    EXPECT_EQ(ComposeDatabaseProjectorName(&db, c.brand, c.projector, c.lens), c.name);
  }
  EXPECT_EQ(ComposeDatabaseProjectorName(nullptr, 2, 2, 1), "Projector");
}

TEST(DatabaseProjectorChoices, FromTheCatalogueAndFromTheSearchWindow) {
  const auto& db = ListDb();
  CatalogEntry e;
  e.brandId = 1;
  e.projectorId = 1;
  e.lensId = 2;
  e.throwRatio = std::numeric_limits<double>::quiet_NaN();
  DatabaseProjectorChoice c = CatalogChoice(&db, e);
  EXPECT_EQ(c.lensId, 2);
  EXPECT_EQ(c.throwRatio, 0.0);  // NaN is no ratio
  EXPECT_EQ(c.name, "Zenit Z9 \xE2\x80\x93 L-2");
  // The search window: the brand comes from the record, the ratio from the relation.
  auto s = SearchWindowChoice(db, 1, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->brandId, 1);
  EXPECT_EQ(s->lensId, 1);
  EXPECT_DOUBLE_EQ(s->throwRatio, 0.8);
  EXPECT_EQ(s->name, "Zenit Z9 \xE2\x80\x93 Wide");
  // A lens without a relation to the projector is dropped, name and ratio with it.
  s = SearchWindowChoice(db, 2, 3);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->lensId, 0);
  EXPECT_EQ(s->throwRatio, 0.0);
  EXPECT_EQ(s->name, "Acme Beam 10K");
  // A relation whose ratio is not above 0 keeps the lens but writes no ratio.
  s = SearchWindowChoice(db, 6, 3);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->lensId, 3);
  EXPECT_EQ(s->throwRatio, 0.0);
  EXPECT_FALSE(SearchWindowChoice(db, 0, 1));
  EXPECT_FALSE(SearchWindowChoice(db, -3, 0));
  EXPECT_FALSE(SearchWindowChoice(db, 404, 0));
}

TEST(CatalogEntries, DevelopmentCatalogueListsEveryProjector) {
  const auto entries = LoadCatalogEntries(&cinema::testing::DevDb());
  EXPECT_EQ(entries.size(), cinema::testing::DevDb().GetProjectors().size());
  EXPECT_FALSE(entries.empty());
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const CatalogEntry& a, const CatalogEntry& b) { return a.label < b.label; }));
}

} // namespace
