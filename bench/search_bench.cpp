// The Projector Search window's work on a large catalogue: one query with
// three conditions run, then grouped and sorted for the table. The catalogue
// (5,000 projectors, 15,000 lenses) is generated from the development
// schema when the benchmark starts and never kept among the sources.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ProjectorDatabase.h"
#include "catalog/projector_search_dialog.h"
#include "host_testing.h"
#include "host_testing_window.h"
#include "ground/plugin_ids.h"
#include "catalog/search_results.h"
#include "catalog/search_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProjectors = 5000;
// Must stay three times kProjectors: lens i is linked to projector 1 + (i - 1) / 3, so more lenses
// would point at projectors that don't exist, and fewer would leave the last projectors without a
// lens.
constexpr int kLenses = 15000;

// Builds the rows as one SQL script to run after the schema. Every value is derived from the loop
// index, so each run gets the same catalogue. The texts contain no quotes, which is why they can
// be joined in unescaped.
std::string GeneratedRows() {
  std::string sql = "PRAGMA foreign_keys = OFF; BEGIN;\n";
  sql += "INSERT INTO Brands (IdBrand, Label) VALUES (1,'Aurelon'),(2,'Veltrix'),(3,'Norhaven'),(4,'Kaspen');\n";
  sql += "INSERT INTO LensType (IdLensType, Label) VALUES (1,'Zoom'),(2,'Fixed'),(3,'Ultra short throw');\n";
  for (int i = 1; i <= kProjectors; ++i) {
    // Steps of 37 that repeat every 1,000 projectors, from 3000 to 39963. Projector 162 gets 8994
    // and 163 gets 9031, so kQuery's limit of 9000 falls inside the range.
    const int lumens = 3000 + (i * 37) % 37000;
    // The remainders mix the properties independently: projector 15 gets brand 4, 3840 x 2160,
    // weight 25 and the quad flag 1. The brand stays within the four ids inserted above.
    sql += "INSERT INTO Projectors (IdProjector, IdBrand, Label, Ref, MatrixH, MatrixV, LumensNormalISO,"
           " Weight, HasQuadPixelDrive) VALUES (" + std::to_string(i) + "," + std::to_string(1 + i % 4) +
           ",'Model " + std::to_string(i) + "','REF-" + std::to_string(i) + "'," +
           (i % 3 ? "1920,1200" : "3840,2160") + "," + std::to_string(lumens) + "," +
           std::to_string(10 + i % 90) + "," + std::to_string(i % 5 == 0) + ");\n";
  }
  for (int i = 1; i <= kLenses; ++i) {
    sql += "INSERT INTO Lenses (IdLens, Ref, Label, IdLensType, MinFValue, MaxFValue) VALUES (" +
           std::to_string(i) + ",'L-" + std::to_string(i) + "','Lens " + std::to_string(i) + "'," +
           std::to_string(1 + i % 3) + ",1.8,2.4);\n";
    // Lenses 1 to 3 go to projector 1, 4 to 6 to projector 2, and 15000 to projector 5000. The
    // first of each three (i % 3 == 1) is marked as the default.
    const int projector = 1 + (i - 1) / 3;
    // The lower ratio runs from 0.3 to 4.2 and repeats every 40 lenses; the upper is 0.8 more, so
    // lens 41 spans 0.4 to 1.2.
    const double low = 0.3 + (i % 40) * 0.1;
    sql += "INSERT INTO Relations (IdProjector, IdLens, CommercialRatioMin, CommercialRatioMax, IsDefault)"
           " VALUES (" + std::to_string(projector) + "," + std::to_string(i) + "," + std::to_string(low) +
           "," + std::to_string(low + 0.8) + "," + std::to_string(i % 3 == 1) + ");\n";
  }
  return sql + "COMMIT;\n";
}

// Builds the database file on the first call and hands back the same loaded object afterwards. The
// file stays on disk, where the window benchmarks open it by path. Any failure ends the process,
// so callers need no check.
const kestrune::ProjectorDatabase& LargeCatalogue() {
  static const std::unique_ptr<kestrune::ProjectorDatabase> db = [] {
    std::ifstream schemaFile(fs::path(BW_SOURCE_DIR) / "kestrune-cpp/data/db/schema.sql");
    const std::string schema((std::istreambuf_iterator<char>(schemaFile)), std::istreambuf_iterator<char>());
    const fs::path dir = fs::path(BW_BINARY_DIR) / "bench-output";
    fs::create_directories(dir);
    const fs::path path = dir / "search-large.db";
    // A file left by an earlier run would be opened with its old tables and rows still in it.
    fs::remove(path);
    sqlite3* handle = nullptr;
    const std::string sql = schema + GeneratedRows();
    // The open is tested first, so the script runs only on an opened database. An unreadable
    // schema file gives an empty schema, and the first insert then fails here.
    if (sqlite3_open(path.string().c_str(), &handle) != SQLITE_OK ||
        sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "cannot build %s: %s\n", path.c_str(), sqlite3_errmsg(handle));
      std::abort();
    }
    sqlite3_close(handle);
    auto loaded = std::make_unique<kestrune::ProjectorDatabase>(path);
    if (!loaded->Load()) std::abort();
    return loaded;
  }();
  return *db;
}

constexpr const char* kQuery = "lumens>=9000 quad:no throw<1.2";

void BM_SearchRunThreeConditions(benchmark::State& state) {
  const kestrune::ProjectorDatabase& db = LargeCatalogue();
  // The catalogue is fetched before the loop, so building it is not timed. The query text is
  // passed in anew on every iteration, so its handling counts too.
  for (auto _ : state) benchmark::DoNotOptimize(cinema::RunSearchQuery(db, kQuery).results.size());
}
BENCHMARK(BM_SearchRunThreeConditions)->Unit(benchmark::kMillisecond);

void BM_SearchRunGroupedAndSorted(benchmark::State& state) {
  const kestrune::ProjectorDatabase& db = LargeCatalogue();
  for (auto _ : state) {
    // The search is timed here as well; the cost of grouping and sorting is the difference from
    // BM_SearchRunThreeConditions.
    const cinema::SearchRun run = cinema::RunSearchQuery(db, kQuery);
    cinema::ResultListState list;
    benchmark::DoNotOptimize(cinema::BuildResultList(db, run.results, list).rows.size());
  }
}
BENCHMARK(BM_SearchRunGroupedAndSorted)->Unit(benchmark::kMillisecond);

// The window opened on the large catalogue: load, brand list, first search
// and first layout.
void BM_SearchWindowOpen(benchmark::State& state) {
  hosttest::ClaimMainThread();
  // Called for its side effect: it makes the file that the window is pointed at below.
  LargeCatalogue();
  const fs::path path = fs::path(BW_BINARY_DIR) / "bench-output" / "search-large.db";
  for (auto _ : state) {
    // A new window per iteration, so nothing is carried over from the last one; its construction
    // and closing are part of the time.
    cinema::ProjectorSearchDialog window;
    window.SetCatalogueOverride(path);
    window.Open(cinema::DLG_TYPE::ASYNC, cinema::ID_PROJECTOR_SEARCH_COMMAND, -1, -1, 1240, 860);
    benchmark::DoNotOptimize(window.Results().size());
    window.Close();
  }
}
BENCHMARK(BM_SearchWindowOpen)->Unit(benchmark::kMillisecond);

// The whole window drawn with the large result list in its table.
void BM_SearchWindowDraw(benchmark::State& state) {
  hosttest::ClaimMainThread();
  LargeCatalogue();
  cinema::ProjectorSearchDialog window;
  window.SetCatalogueOverride(fs::path(BW_BINARY_DIR) / "bench-output" / "search-large.db");
  window.Open(cinema::DLG_TYPE::ASYNC, cinema::ID_PROJECTOR_SEARCH_COMMAND, -1, -1, 1240, 860);
  for (auto _ : state) hosttest::ComposeWindow(window);
  window.Close();
}
BENCHMARK(BM_SearchWindowDraw)->Unit(benchmark::kMillisecond);

}  // namespace
