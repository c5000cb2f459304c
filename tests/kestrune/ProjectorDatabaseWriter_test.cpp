/*
 * Runs the catalogue writer against real SQLite files in a temporary folder of each test's own. A
 * test builds a catalogue from the base tables plus extra SQL, opens the writer, which upgrades
 * the schema, calls its row operations, and then reads the file through a second connection. Those
 * reads show committed data only, so they prove what reached the database and not what the writer
 * believes. Other tests cover legacy shapes, refused arguments, closed writers and the manifest
 * written for a finished file.
 */
#include "ProjectorDatabaseWriter.h"

#include "DevCatalogue.h"
#include "ProjectorDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kestrune::ProjectorDatabaseWriter;

namespace {

// The base tables of a catalogue as the publisher makes them; the writer
// never creates these.
constexpr const char* kBaseSchema = R"sql(
CREATE TABLE Brands (IdBrand INTEGER PRIMARY KEY, Label TEXT);
CREATE TABLE ChipTechnology (IdChipTechnology INTEGER PRIMARY KEY, Label TEXT UNIQUE);
CREATE TABLE LampType (IdLampType INTEGER PRIMARY KEY, Label TEXT UNIQUE);
CREATE TABLE LensType (IdLensType INTEGER PRIMARY KEY, Label TEXT UNIQUE);
CREATE TABLE AccessoryType (IdAccessoryType INTEGER PRIMARY KEY, Label TEXT UNIQUE);
CREATE TABLE Projectors (IdProjector INTEGER PRIMARY KEY, IdBrand INTEGER, Label TEXT, Ref TEXT,
  MatrixH INTEGER, MatrixV INTEGER, Width REAL, Height REAL, Depth REAL, Model3DName TEXT,
  StackMaxWNF INTEGER, IdChipTechnology INTEGER, ChipSizeD REAL, IdLampType INTEGER,
  LumensNormalISO REAL, LumensNormalANSI REAL, LumensEcoISO REAL, LumensEcoANSI REAL,
  ImageRatioH REAL, ImageRatioV REAL, Weight REAL, PowerNormal220 REAL, PowerEco220 REAL,
  HasQuadPixelDrive INTEGER, IdPbrMaterial INTEGER, RefreshRate REAL, ContrastRatio INTEGER,
  VInclination REAL, HInclination REAL, PowerStrike220 REAL, ChipSizeL REAL, StackHeightWNF REAL);
CREATE TABLE Lenses (IdLens INTEGER PRIMARY KEY, Ref TEXT, Label TEXT, Model3DName TEXT,
  IdBrand INTEGER, Weight REAL, IdPbrMaterial INTEGER, IdLensType INTEGER, MinFValue REAL,
  MaxFValue REAL);
CREATE TABLE Relations (IdProjector INTEGER, IdLens INTEGER, CommercialRatioMin REAL,
  CommercialRatioMax REAL, FormulaRatioLWSW TEXT, FormulaRatioLTSW TEXT, FormulaRatioLWL TEXT,
  FormulaRatioLTL TEXT, ImageCirclePolygon TEXT, IsDefault INTEGER, CenterLensX REAL,
  CenterLensY REAL, PRIMARY KEY (IdProjector, IdLens));
CREATE TABLE Accessories (IdAccessory INTEGER PRIMARY KEY, Label TEXT, Ref TEXT,
  IdAccessoryType INTEGER, IdBrand INTEGER, Model3DName TEXT, IdPbrMaterial INTEGER, Weight REAL);
CREATE TABLE RelationAccessories (IdProjector INTEGER, IdLens INTEGER, IdAccessory INTEGER,
  UNIQUE (IdProjector, IdLens, IdAccessory));
CREATE TABLE ProjectorAccessories (IdProjector INTEGER, IdAccessory INTEGER,
  UNIQUE (IdProjector, IdAccessory));
CREATE TABLE PbrMaterial (IdPbrMaterial INTEGER PRIMARY KEY, Label TEXT, AlbedoTextureId INTEGER,
  AlbedoColor TEXT, NormalTextureId INTEGER, RoughnessTextureId INTEGER, RoughnessValue REAL,
  MetalnessTextureId INTEGER, MetalnessValue REAL, OcclusionTextureId INTEGER,
  EmissiveTextureId INTEGER, EmissiveColor TEXT, EmissiveIntensity REAL);
CREATE TABLE Texture (IdTexture INTEGER PRIMARY KEY, Label TEXT, FileName TEXT, FileData BLOB,
  MimeType TEXT);
CREATE TABLE Model3D (Model3DName TEXT UNIQUE, ModelFile TEXT, FileFormat TEXT, CreatedAt TEXT);
)sql";

// Gives each test a fresh folder and a path for its catalogue. The file itself does not exist
// until MakeCatalogue or the test creates it, and some tests depend on that.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "bw-writer-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer. The finished name is then read back from the same string.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    file_ = root_ / "catalogue.db";
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of the teardown.
    fs::remove_all(root_, ignored);
  }

  // A catalogue file made of the base schema and then `extra` SQL.
  void MakeCatalogue(const std::string& extra = "", bool base = true) {
    // Statements run one by one without a surrounding transaction. A failed ASSERT here leaves
    // this helper only, and the calling test goes on with whatever file there is.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const std::string sql = (base ? std::string(kBaseSchema) : std::string()) + extra;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The message belongs to SQLite and must be copied before it is freed. The result is checked
    // only after the close, so a failing script does not leave a connection open.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
  }

  // Runs a query on a separate connection and returns its rows as text, each
  // value "NULL" or its text form, joined by "|".
  std::vector<std::string> Query(const std::string& sql) const {
    // A separate read-only connection sees nothing of the writer's open transaction, which the
    // transaction test relies on. Only the first statement of the text is run.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
          if (i) row += "|";
          const unsigned char* text = sqlite3_column_text(statement, i);
          // For NULL the text pointer is null, and a std::string must not be built from it.
          // Because NULL gets a word of its own, it can be told from an empty text, which shows as
          // nothing between two bars.
          row += sqlite3_column_type(statement, i) == SQLITE_NULL
                     ? "NULL"
                     : std::string(reinterpret_cast<const char*>(text));
        }
        rows.push_back(row);
      }
    } else {
      // A query that cannot be prepared returns its error as a row, so a failed comparison prints
      // the reason.
      rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }

  // Gives the first row, or "(none)" when there is no row, so that an empty result cannot be
  // mistaken for an empty value.
  std::string One(const std::string& sql) const {
    const auto rows = Query(sql);
    return rows.empty() ? "(none)" : rows.front();
  }

  // Column names in table order. A table that does not exist gives an empty list and no error.
  std::vector<std::string> Columns(const std::string& table) const {
    return Query("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid;");
  }

  // Uses EXPECT because ASSERT returns without a value and cannot be used in a function that
  // returns one. A failed open is reported, and the test then goes on with a closed writer.
  ProjectorDatabaseWriter OpenWriter() {
    ProjectorDatabaseWriter writer(file_);
    std::string error;
    EXPECT_TRUE(writer.Open(&error)) << error;
    return writer;
  }

  fs::path root_;
  fs::path file_;
};

using Rows = std::vector<std::string>;

// --- Opening and migrations ------------------------------------------------------

TEST_F(WriterTest, OpenNeedsAnExistingCatalogue) {
  // SQLite's plain open call creates a file that is missing. The writer must refuse instead and
  // leave nothing behind, and closing it afterwards still returns 0.
  ProjectorDatabaseWriter writer(file_);
  std::string error;
  EXPECT_FALSE(writer.Open(&error));
  EXPECT_EQ(error, "unable to open database file");
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(fs::exists(file_)) << "a wrong path turned into an empty catalogue";
  EXPECT_EQ(writer.Close(), 0);
}

TEST_F(WriterTest, OpenAddsTheNewerSchemaOnce) {
  // 1010 is schema 1.10, as major * 1000 + minor. It is read back at the end to show that the
  // upgrade left it in place.
  MakeCatalogue("PRAGMA user_version = 1010;");
  ProjectorDatabaseWriter writer = OpenWriter();
  EXPECT_TRUE(writer.GetMigrationErrors().empty());
  EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type='table' AND name IN ('ChassisColor',"
                  "'LensMounting','Series','Model3DMaterial','FrameType','AccessoryFrame',"
                  "'RelationAccessoryConflict','SchemaMetadata') ORDER BY name;")
                .size(),
            8u);
  EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name;"),
            (Rows{"idx_Model3DMaterial_IdPbrMaterial", "idx_RelationAccessoryConflict_IdAccessory"}));
  EXPECT_EQ(Query("SELECT IdChassisColor, Label FROM ChassisColor ORDER BY 1;"), (Rows{"1|Black", "2|White"}));
  EXPECT_EQ(Query("SELECT IdLensMounting, Label FROM LensMounting ORDER BY 1;"),
            (Rows{"1|Interchangeable", "2|Built-In"}));
  EXPECT_EQ(Query("SELECT IdFrameType, Label FROM FrameType ORDER BY 1;"),
            (Rows{"1|Full frame", "2|Half frame"}));
  const Rows projectors = Columns("Projectors");
  // Added columns are appended, so the new ones are the last three. Code that reads columns by
  // position depends on this order.
  EXPECT_EQ(Rows(projectors.end() - 3, projectors.end()),
            (Rows{"IdChassisColor", "IdLensMounting", "IdSerie"}));
  EXPECT_EQ(Columns("Relations").back(), "LuminosityLossT");
  // The joined SQL text of the whole schema serves as a fingerprint; a second upgrade that altered
  // a table or an index would change it.
  const std::string schemaBefore = One("SELECT group_concat(sql, ';') FROM sqlite_master;");

  // Opening again runs nothing new; a reopened writer finds the work done.
  EXPECT_TRUE(writer.Open());
  EXPECT_EQ(writer.Close(), SQLITE_OK);
  ProjectorDatabaseWriter again = OpenWriter();
  EXPECT_EQ(One("SELECT group_concat(sql, ';') FROM sqlite_master;"), schemaBefore);
  // The starting rows must not be inserted a second time, so Black and White remain the only two
  // colours.
  EXPECT_EQ(Query("SELECT count(*) FROM ChassisColor;"), Rows{"2"});
  EXPECT_EQ(again.GetSchemaVersion(), (kestrune::SchemaVersion{1, 10}));
}

TEST_F(WriterTest, CloseLeavesARollbackJournalFile) {
  MakeCatalogue();
  {
    // The inner block ends the writer's life without a call to Close, so its destructor has to
    // finish the file before the header is read.
    ProjectorDatabaseWriter writer = OpenWriter();
    EXPECT_EQ(writer.AddBrand("Brand"), 1);
  }
  // Header bytes 18 and 19 are 1 for a rollback journal, 2 for WAL: an image
  // in WAL mode cannot be opened from memory.
  std::ifstream in(file_, std::ios::binary);
  // The header is zero-filled, so a failed or short read cannot pass for the expected value 1.
  char header[20] = {};
  in.read(header, sizeof header);
  EXPECT_EQ(header[18], 1);
  EXPECT_EQ(header[19], 1);
  EXPECT_FALSE(fs::exists(file_.string() + "-wal"));
  EXPECT_EQ(Query("SELECT Label FROM Brands;"), Rows{"Brand"});
}

TEST_F(WriterTest, OpenMigratesLegacyShapes) {
  // Puts several old shapes into one file: a colour table under its former name, losses stored on
  // the lens, columns that are no longer wanted, and frames with a single stack maximum. The
  // upgrade has to move the data before it drops the old places.
  MakeCatalogue(R"sql(
    CREATE TABLE ProjectorColor (IdProjectorColor INTEGER PRIMARY KEY, Label TEXT UNIQUE);
    INSERT INTO ProjectorColor VALUES (7, 'Grey');
    ALTER TABLE Projectors ADD COLUMN IdProjectorColor INTEGER;
    INSERT INTO Projectors (IdProjector, Label, IdProjectorColor) VALUES (1, 'P', 7);
    ALTER TABLE Lenses ADD COLUMN LuminosityLossW REAL;
    ALTER TABLE Lenses ADD COLUMN LuminosityLossT REAL;
    INSERT INTO Lenses (IdLens, Label, LuminosityLossW, LuminosityLossT) VALUES (10, 'L', 0.1, 0.2);
    INSERT INTO Relations (IdProjector, IdLens) VALUES (1, 10);
    CREATE TABLE SchemaMetadata (TableName TEXT NOT NULL, ColumnName TEXT NOT NULL,
      Description TEXT, PRIMARY KEY (TableName, ColumnName));
    INSERT INTO SchemaMetadata VALUES ('lenses', 'LuminosityLossW', 'moved'),
      ('lenses', 'LuminosityLossT', 'dropped'), ('relations', 'LuminosityLossT', 'kept');
    ALTER TABLE Accessories ADD COLUMN Width REAL;
    ALTER TABLE Accessories ADD COLUMN Height REAL;
    ALTER TABLE Accessories ADD COLUMN Depth REAL;
    ALTER TABLE RelationAccessories ADD COLUMN IsRequired INTEGER;
    ALTER TABLE RelationAccessories ADD COLUMN IsDefault INTEGER;
    ALTER TABLE ProjectorAccessories ADD COLUMN IsDefault INTEGER;
    INSERT INTO Accessories (IdAccessory, Label, Width) VALUES (1, 'A', 1), (2, 'B', 2), (3, 'C', 3);
    CREATE TABLE FrameType (IdFrameType INTEGER PRIMARY KEY AUTOINCREMENT, Label TEXT NOT NULL UNIQUE);
    CREATE TABLE AccessoryFrame (IdAccessory INTEGER PRIMARY KEY, FrameType INTEGER,
      StackMax INTEGER, StackHeight REAL);
    INSERT INTO AccessoryFrame VALUES (1, 2, 3, 0.5), (2, 1, 4, NULL), (3, 0, 2, 0.25);
  )sql");
  ProjectorDatabaseWriter writer = OpenWriter();
  EXPECT_TRUE(writer.GetMigrationErrors().empty());

  // The old colour keeps id 7, since projectors refer to it. Black and White are missing by label
  // and take the next free ids, 8 and 9.
  EXPECT_EQ(Query("SELECT IdChassisColor, Label FROM ChassisColor ORDER BY 1;"),
            (Rows{"7|Grey", "8|Black", "9|White"}));
  EXPECT_EQ(One("SELECT IdChassisColor FROM Projectors;"), "7");
  EXPECT_EQ(Query("SELECT LuminosityLossW, LuminosityLossT FROM Relations;"), Rows{"0.1|0.2"});
  // Ten is the number of Lenses columns in the base schema, so both loss columns are gone once
  // their values have moved to the relation.
  EXPECT_EQ(Columns("Lenses").size(), 10u);
  // A lens description moves to the relations unless one is there already. That is why the W text
  // arrives as "moved", while for T the existing "kept" wins.
  EXPECT_EQ(Query("SELECT TableName, ColumnName, Description FROM SchemaMetadata ORDER BY 1, 2;"),
            (Rows{"relations|LuminosityLossT|kept", "relations|LuminosityLossW|moved"}));
  // The sizes here and below are those of the base tables, 8, 3 and 2, so the extra columns were
  // dropped.
  EXPECT_EQ(Columns("Accessories").size(), 8u);
  EXPECT_EQ(Columns("RelationAccessories").size(), 3u);
  EXPECT_EQ(Columns("ProjectorAccessories").size(), 2u);
  // Old kind 2 is a full frame (1); every other old kind a half frame (2).
  EXPECT_EQ(Query("SELECT * FROM AccessoryFrame ORDER BY 1;"),
            (Rows{"1|1|3|3|0.5", "2|2|4|4|NULL", "3|2|2|2|0.25"}));
  EXPECT_EQ(Columns("AccessoryFrame"), (Rows{"IdAccessory", "IdFrameType", "StackMaxTableMount",
                                             "StackMaxCeilingMount", "StackHeight"}));
}

TEST_F(WriterTest, OpenMigratesOtherLegacyVariants) {
  struct Case {
    const char* name;
    std::string sql;
    Rows frames;     // AccessoryFrame after Open
    Rows relations;  // LuminosityLossW|LuminosityLossT per relation
    bool migrationError;
  };
  // The first case already has IdFrameType, so kind 2 stays 2 although the older kind 2 would
  // become 1. The second keeps its old table and reports an error, since accessory 9 does not
  // exist. In the third, one loss of 0.15 fills both columns and 0 is taken as unknown. In the
  // last, a relation holding 0.3 for W is left as it is, with T still NULL; the relation with
  // neither value takes both from the lens.
  const Case cases[] = {
      {"NOT NULL maxima keep their kind",
       "INSERT INTO Accessories (IdAccessory, Label) VALUES (1, 'A');"
       "CREATE TABLE FrameType (IdFrameType INTEGER PRIMARY KEY, Label TEXT NOT NULL UNIQUE);"
       "CREATE TABLE AccessoryFrame (IdAccessory INTEGER PRIMARY KEY, IdFrameType INTEGER NOT NULL,"
       " StackMaxTableMount INTEGER NOT NULL, StackMaxCeilingMount INTEGER NOT NULL, StackHeight REAL);"
       "INSERT INTO AccessoryFrame VALUES (1, 2, 3, 5, 0.5);",
       {"1|2|3|5|0.5"}, {}, false},
      {"a frame of a missing accessory stops the rebuild",
       "CREATE TABLE AccessoryFrame (IdAccessory INTEGER PRIMARY KEY, FrameType INTEGER,"
       " StackMax INTEGER, StackHeight REAL);"
       "INSERT INTO AccessoryFrame VALUES (9, 2, 3, 0.5);",
       {"9|2|3|0.5"}, {}, true},
      {"one luminosity loss, only above 0",
       "ALTER TABLE Lenses ADD COLUMN LuminosityLoss REAL;"
       "INSERT INTO Lenses (IdLens, Label, LuminosityLoss) VALUES (1, 'a', 0.15), (2, 'b', 0);"
       "INSERT INTO Relations (IdProjector, IdLens) VALUES (1, 1), (1, 2);",
       {}, {"0.15|0.15", "NULL|NULL"}, false},
      {"relations that hold a loss keep it",
       "ALTER TABLE Lenses ADD COLUMN LuminosityLossW REAL;"
       "ALTER TABLE Lenses ADD COLUMN LuminosityLossT REAL;"
       "ALTER TABLE Relations ADD COLUMN LuminosityLossW REAL;"
       "ALTER TABLE Relations ADD COLUMN LuminosityLossT REAL;"
       "INSERT INTO Lenses (IdLens, Label, LuminosityLossW, LuminosityLossT) VALUES (1, 'a', 0.1, 0.2);"
       "INSERT INTO Relations (IdProjector, IdLens, LuminosityLossW) VALUES (1, 1, 0.3), (2, 1, NULL);",
       {}, {"0.3|NULL", "0.1|0.2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The base script uses plain CREATE TABLE, which fails on tables that exist, so each case
    // starts without a file. The writer of the previous round has been destroyed by then.
    fs::remove(file_);
    MakeCatalogue(c.sql);
    ProjectorDatabaseWriter writer = OpenWriter();
    // A migration that fails is listed here and does not make Open fail, so callers have to ask
    // for the list to learn of it.
    EXPECT_EQ(writer.GetMigrationErrors().empty(), !c.migrationError);
    // An empty expectation means the case says nothing about that table, not that the table must
    // be empty.
    if (!c.frames.empty()) {
      EXPECT_EQ(Query("SELECT * FROM AccessoryFrame ORDER BY 1;"), c.frames);
    }
    if (!c.relations.empty()) {
      EXPECT_EQ(Query("SELECT LuminosityLossW, LuminosityLossT FROM Relations ORDER BY IdProjector, IdLens;"),
                c.relations);
    }
  }
}

// The legacy catalogues of the development set: after the upgrade the reader
// sees the same catalogue as before, now in the current shape.
TEST_F(WriterTest, LegacyCataloguesReadTheSameAfterTheUpgrade) {
  struct Case {
    const char* stem;
    bool frameRebuilt;
  };
  // "mounting" has frames but no Accessories table to hang them on, so its
  // frame table cannot take the current shape (and says so).
  const Case cases[] = {{"oldest", true}, {"losses", true}, {"mounting", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    fs::remove(file_);
    // Works on a copy, because opening the writer changes the file.
    fs::copy_file(kestrune::testing::DevLegacy(c.stem), file_);
    kestrune::ProjectorDatabase before(file_);
    // The first reader must load before the writer opens. It then holds the old state in memory,
    // to be compared with the upgraded file.
    ASSERT_TRUE(before.Load());

    ProjectorDatabaseWriter writer = OpenWriter();
    EXPECT_EQ(writer.GetMigrationErrors().empty(), c.frameRebuilt);
    // Closed before the second load, so the reader meets the finished file and not one still in
    // use.
    writer.Close();
    kestrune::ProjectorDatabase after(file_);
    ASSERT_TRUE(after.Load());

    ASSERT_EQ(after.GetProjectors().size(), before.GetProjectors().size());
    ASSERT_EQ(after.GetLenses().size(), before.GetLenses().size());
    ASSERT_EQ(after.GetRelations().size(), before.GetRelations().size());
    // Rows are paired by position, so the upgrade must also keep the order in which the reader
    // returns them. Comparing IdLens first shows whether the pairs still belong together.
    for (std::size_t i = 0; i < before.GetRelations().size(); ++i) {
      const kestrune::RelationRecord& was = before.GetRelations()[i];
      const kestrune::RelationRecord& is = after.GetRelations()[i];
      EXPECT_EQ(is.IdLens, was.IdLens);
      EXPECT_EQ(is.LuminosityLossW, was.LuminosityLossW) << "lens " << was.IdLens;
      EXPECT_EQ(is.LuminosityLossT, was.LuminosityLossT) << "lens " << was.IdLens;
      EXPECT_EQ(is.PriorityLensesRange, was.PriorityLensesRange);
    }
    // This holds for the frame table that could not be rebuilt as well: the reader must understand
    // both shapes and give the same records.
    ASSERT_EQ(after.GetAccessoryFrames().size(), before.GetAccessoryFrames().size());
    for (std::size_t i = 0; i < before.GetAccessoryFrames().size(); ++i) {
      const kestrune::AccessoryFrameRecord& was = before.GetAccessoryFrames()[i];
      const kestrune::AccessoryFrameRecord& is = after.GetAccessoryFrames()[i];
      EXPECT_EQ(is.IdFrameType, was.IdFrameType) << "accessory " << was.IdAccessory;
      EXPECT_EQ(is.StackMaxTableMount, was.StackMaxTableMount) << "accessory " << was.IdAccessory;
      EXPECT_EQ(is.StackMaxCeilingMount, was.StackMaxCeilingMount);
      EXPECT_EQ(is.StackHeight, was.StackHeight);
    }
    // The old loss columns must be gone from the lenses, or the same value would be stored in two
    // places.
    for (const char* gone : {"LuminosityLoss", "LuminosityLossW", "LuminosityLossT"})
      EXPECT_EQ(One(std::string("SELECT count(*) FROM pragma_table_info('Lenses') WHERE name='") +
                    gone + "';"),
                "0");
    if (c.frameRebuilt) {
      EXPECT_EQ(Columns("AccessoryFrame"),
                (Rows{"IdAccessory", "IdFrameType", "StackMaxTableMount", "StackMaxCeilingMount",
                      "StackHeight"}));
    }
  }
}

TEST_F(WriterTest, SchemaVersion) {
  MakeCatalogue();
  // A writer that was never opened refuses to set a version, yet reading one gives the default 1.0
  // and no error.
  ProjectorDatabaseWriter closed(file_);
  std::string error;
  EXPECT_FALSE(closed.SetSchemaVersion(1, 10, &error));
  EXPECT_EQ(error, "database not open");
  EXPECT_EQ(closed.GetSchemaVersion(), (kestrune::SchemaVersion{1, 0}));

  ProjectorDatabaseWriter writer = OpenWriter();
  struct Case {
    int major, minor;
    std::optional<int> stored;
  };
  // The major must be at least 1 and the minor 0 to 999. A minor of 1000 would turn 1.1000 into
  // 2000, which reads as 2.0. Major 2147483 is refused even with minor 0: 2147483000 fits in 32
  // bits, but 2147483999 would not.
  const Case cases[] = {{1, 10, 1010}, {1, 0, 1000}, {2, 999, 2999}, {0, 5, {}},
                        {1, 1000, {}}, {1, -1, {}},  {2147483, 0, {}}, {-1, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    // 7 is a marker set before each case; a refused version must leave it in the file.
    writer.ExecuteRaw("PRAGMA user_version = 7;");
    error.clear();
    EXPECT_EQ(writer.SetSchemaVersion(c.major, c.minor, &error), c.stored.has_value());
    EXPECT_EQ(One("PRAGMA user_version;"), std::to_string(c.stored.value_or(7)));
    if (!c.stored) {
      EXPECT_EQ(error, "invalid schema version");
    }
  }
  // Reading accepts more than writing does: 999 reads as 0.999, although a major of 0 cannot be
  // set. Zero and negative numbers read as 1.0.
  const std::pair<int, kestrune::SchemaVersion> reads[] = {
      {2003, {2, 3}}, {-4, {1, 0}}, {0, {1, 0}}, {999, {0, 999}}};
  for (const auto& [stored, expected] : reads) {
    writer.ExecuteRaw(("PRAGMA user_version = " + std::to_string(stored) + ";").c_str());
    EXPECT_EQ(writer.GetSchemaVersion(), expected) << stored;
  }
}

TEST_F(WriterTest, RawStatementsAndTransactions) {
  MakeCatalogue();
  ProjectorDatabaseWriter closed(file_);
  std::string error;
  // The plus sign turns each lambda into a plain function pointer. Without it the four would have
  // four different types and could not share one list.
  for (const auto& call : {+[](ProjectorDatabaseWriter& w, std::string* e) { return w.ExecuteRaw("SELECT 1;", e); },
                           +[](ProjectorDatabaseWriter& w, std::string* e) { return w.BeginTransaction(e); },
                           +[](ProjectorDatabaseWriter& w, std::string* e) { return w.CommitTransaction(e); },
                           +[](ProjectorDatabaseWriter& w, std::string* e) { return w.RollbackTransaction(e); }}) {
    error.clear();
    EXPECT_FALSE(call(closed, &error));
    // These four calls report "unknown error" when closed, unlike the row operations, which say
    // "database not open".
    EXPECT_EQ(error, "unknown error");
  }

  ProjectorDatabaseWriter writer = OpenWriter();
  // No implicit transaction around a script: the first statement stays.
  EXPECT_FALSE(writer.ExecuteRaw("INSERT INTO Brands (Label) VALUES ('kept'); INSERT INTO Nowhere VALUES (1);", &error));
  // The script stops at its first failing statement and keeps what came before, so callers who
  // want all or nothing must open a transaction themselves.
  EXPECT_EQ(error, "no such table: Nowhere");
  EXPECT_EQ(Query("SELECT Label FROM Brands;"), Rows{"kept"});

  // A change list reaches other connections only at the commit.
  ASSERT_TRUE(writer.BeginTransaction());
  // The new id is known at once inside the transaction, while the other connection still counts
  // one brand. After the rollback the row is gone.
  EXPECT_EQ(writer.AddBrand("pending"), 2);
  EXPECT_EQ(Query("SELECT count(*) FROM Brands;"), Rows{"1"});
  ASSERT_TRUE(writer.RollbackTransaction());
  EXPECT_EQ(Query("SELECT count(*) FROM Brands;"), Rows{"1"});
  ASSERT_TRUE(writer.BeginTransaction());
  // The caller chooses the id here, so 5 is stored although 2 would be the next free one.
  EXPECT_TRUE(writer.InsertOrReplaceBrand(5, "committed"));
  ASSERT_TRUE(writer.CommitTransaction());
  EXPECT_EQ(Query("SELECT IdBrand, Label FROM Brands ORDER BY 1;"), (Rows{"1|kept", "5|committed"}));
}

// --- Row writes --------------------------------------------------------------------

TEST_F(WriterTest, ProjectorBindingRules) {
  MakeCatalogue();
  ProjectorDatabaseWriter writer = OpenWriter();
  // Shows which values become NULL. A weight of -1, a material id of 0 and an empty model name do;
  // a brand id of 0, a contrast ratio of 0, a lumen value of 0 and an empty Ref are stored as they
  // are. The text id " 7abc" is stored as 7, because leading blanks are skipped and reading stops
  // at the first letter.
  kestrune::ProjectorRecord record;
  record.IdBrand = 0;
  record.Label = "P1";
  record.Weight = -1;
  record.IdPbrMaterial = 0;
  record.ContrastRatio = 0;
  record.LumensNormalISO = 0;
  record.HasQuadPixelDrive = true;
  record.IdChipTechnology = "12";
  record.IdLampType = " 7abc";
  const int id = writer.AddProjector(record);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(One("SELECT IdBrand, Label, Ref, Weight, IdPbrMaterial, ContrastRatio, Model3DName,"
                " LumensNormalISO, HasQuadPixelDrive, IdChipTechnology, IdLampType, IdChassisColor FROM Projectors;"),
            "0|P1||NULL|NULL|0|NULL|0.0|1|12|7|NULL");

  // Ids held as text: only a whole 32-bit number at the start counts.
  const std::pair<const char*, const char*> ids[] = {
      {"", "NULL"},          {"abc", "NULL"},       {"-5", "-5"},       {"+3x", "3"},
      {"2147483647", "2147483647"}, {"2147483648", "NULL"}, {"-2147483648", "-2147483648"},
      {"99999999999999999999", "NULL"}};
  // 2147483648 is one above the 32-bit range and becomes NULL, neither wrapped nor cut down. The
  // lowest value, -2147483648, is still kept, and an empty text or plain words also give NULL.
  for (const auto& [text, stored] : ids) {
    record.IdChipTechnology = text;
    EXPECT_TRUE(writer.UpdateProjector(id, record));
    EXPECT_EQ(One("SELECT IdChipTechnology FROM Projectors;"), stored) << "'" << text << "'";
  }
  EXPECT_TRUE(writer.UpdateProjector(99, record));  // no such row: nothing to do
  EXPECT_TRUE(writer.DeleteProjector(id));
  EXPECT_EQ(One("SELECT count(*) FROM Projectors;"), "0");
}

TEST_F(WriterTest, LensRelationAndAccessoryRows) {
  MakeCatalogue();
  ProjectorDatabaseWriter writer = OpenWriter();
  // Lenses follow other rules than projectors: a brand id of 0 and an empty Ref both become NULL
  // here.
  kestrune::LensRecord lens;
  lens.Label = "Lens";
  lens.IdBrand = 0;
  const int idLens = writer.AddLens(lens);
  EXPECT_EQ(One("SELECT Ref, Label, IdBrand, Weight, IdLensType, MinFValue FROM Lenses;"),
            "NULL|Lens|NULL|NULL|NULL|0.0");
  lens.Ref = "R";
  lens.IdBrand = 3;
  EXPECT_TRUE(writer.UpdateLens(idLens, lens));
  EXPECT_EQ(One("SELECT Ref, IdBrand FROM Lenses;"), "R|3");

  kestrune::RelationRecord relation;
  relation.IdProjector = 1;
  relation.IdLens = idLens;
  // A loss of 0 is a real measurement and is stored as 0.0, while -1 stands for unknown and
  // becomes NULL. Mixing up the two would lose the difference between no loss and no data.
  relation.LuminosityLossW = 0;
  relation.LuminosityLossT = -1;
  relation.IsDefault = true;
  EXPECT_TRUE(writer.AddOrReplaceRelation(relation));
  EXPECT_EQ(One("SELECT ImageCirclePolygon, IsDefault, PriorityLensesRange, LuminosityLossW, LuminosityLossT FROM Relations;"),
            "|1|0|0.0|NULL");
  relation.IdProjector = 77;  // the key comes from the arguments
  relation.PriorityLensesRange = 4;
  EXPECT_TRUE(writer.UpdateRelation(1, idLens, relation));
  EXPECT_EQ(One("SELECT IdProjector, PriorityLensesRange FROM Relations;"), "1|4");

  kestrune::AccessoryRecord accessory;
  accessory.Label = "Frame";
  const int idAccessory = writer.AddAccessory(accessory);
  EXPECT_EQ(One("SELECT Label, Ref, IdAccessoryType, IdBrand, Weight FROM Accessories;"),
            "Frame|NULL|NULL|NULL|NULL");
  accessory.Weight = 2.5;
  // Stores the row under the given id 40; the conflict steps below use it as a second accessory
  // that outlives the first.
  EXPECT_TRUE(writer.InsertOrReplaceAccessory(40, accessory));
  EXPECT_TRUE(writer.UpdateAccessory(40, accessory));
  EXPECT_EQ(Query("SELECT IdAccessory, Weight FROM Accessories ORDER BY 1;"), (Rows{"1|NULL", "40|2.5"}));

  EXPECT_TRUE(writer.AddOrReplaceRelationAccessory({1, idLens, idAccessory}));
  // Adding the same link twice succeeds and leaves a single row, so a caller need not check first.
  EXPECT_TRUE(writer.AddOrReplaceRelationAccessory({1, idLens, idAccessory}));
  EXPECT_TRUE(writer.AddOrReplaceProjectorAccessory({1, idAccessory}));
  EXPECT_EQ(One("SELECT count(*) FROM RelationAccessories;"), "1");

  // Frames and conflicts: their checks, then the foreign keys and cascades.
  std::string error;
  struct FrameCase {
    kestrune::AccessoryFrameRecord record;
    std::string error;
  };
  // The writer's own checks run before the statement and name the bad field. Frame type 3 passes
  // them, being above 0, but only types 1 and 2 have rows, so the foreign key refuses it. The last
  // case stores its -1 values as NULL.
  const FrameCase frames[] = {
      {{idAccessory, 0, 2, 2, 0.1}, "IdFrameType must name a FrameType row, got 0"},
      {{idAccessory, 1, 0, 2, 0.1}, "StackMaxTableMount must be at least 1, or -1 when unknown, got 0"},
      {{idAccessory, 1, 2, 0, 0.1}, "StackMaxCeilingMount must be at least 1, or -1 when unknown, got 0"},
      {{idAccessory, 3, 2, 2, 0.1}, "FOREIGN KEY constraint failed"},
      {{idAccessory, 2, -1, 3, -1}, ""},
  };
  for (const FrameCase& f : frames) {
    // Cleared each round so that the successful case can prove it leaves the message empty.
    error.clear();
    EXPECT_EQ(writer.UpsertAccessoryFrame(f.record, &error), f.error.empty());
    EXPECT_EQ(error, f.error);
  }
  EXPECT_EQ(One("SELECT * FROM AccessoryFrame;"), "1|2|NULL|3|NULL");

  EXPECT_FALSE(writer.AddOrReplaceRelationAccessoryConflict({1, idLens, idAccessory, 3}, &error));
  EXPECT_EQ(error, "ConflictType must be 1 (shadow) or 2 (body), got 3");
  EXPECT_TRUE(writer.AddOrReplaceRelationAccessoryConflict({1, idLens, idAccessory, 1}));
  EXPECT_TRUE(writer.AddOrReplaceRelationAccessoryConflict({1, idLens, 40, 2}));
  // Projector 5 has no relation with this lens. A conflict needs an existing relation as well as a
  // valid type.
  EXPECT_FALSE(writer.AddOrReplaceRelationAccessoryConflict({5, idLens, 40, 2}, &error));
  EXPECT_EQ(error, "FOREIGN KEY constraint failed");

  EXPECT_TRUE(writer.DeleteAccessory(idAccessory));  // its frame and conflicts go with it
  EXPECT_EQ(One("SELECT count(*) FROM AccessoryFrame;"), "0");
  // Only conflicts of the deleted accessory go; the one for accessory 40 still has its relation
  // and stays until that relation is deleted.
  EXPECT_EQ(Query("SELECT IdAccessory FROM RelationAccessoryConflict;"), Rows{"40"});
  EXPECT_TRUE(writer.DeleteRelation(1, idLens));  // and a relation's conflicts with it
  EXPECT_EQ(One("SELECT count(*) FROM RelationAccessoryConflict;"), "0");

  // Deleting or updating a row that is not there counts as success, so true does not prove that
  // anything changed. The whole list is built before the loop starts, so each call runs even if an
  // earlier one returned false.
  for (bool ok : {writer.DeleteLens(999), writer.DeleteRelationAccessory(1, 2, 3),
                  writer.DeleteProjectorAccessory(1, 2), writer.DeleteAccessoryFrame(5),
                  writer.DeleteRelationAccessoryConflict(1, 2, 3),
                  writer.DeleteAccessoryConflictsForProjector(1, 2), writer.UpdateBrand(999, "x"),
                  writer.DeleteBrand(999)})
    EXPECT_TRUE(ok);
}

TEST_F(WriterTest, BrandsAndSeries) {
  MakeCatalogue();
  ProjectorDatabaseWriter writer = OpenWriter();
  const int brand = writer.AddBrand("Brand");
  std::string error;
  // The arguments are checked before the database is asked, and -1 marks failure. The error
  // pointer may be null, as in the next call but one.
  EXPECT_EQ(writer.GetOrCreateSeries(0, "S", &error), -1);
  EXPECT_EQ(error, "GetOrCreateSeries: idBrand and label are required");
  EXPECT_EQ(writer.GetOrCreateSeries(brand, "", nullptr), -1);
  const int series = writer.GetOrCreateSeries(brand, "S");
  EXPECT_GT(series, 0);
  // The pair of brand and label identifies a series, so asking again returns the same id and adds
  // no row.
  EXPECT_EQ(writer.GetOrCreateSeries(brand, "S"), series);
  // An id that is positive but names no brand passes the argument check and is stopped by the
  // foreign key.
  EXPECT_EQ(writer.GetOrCreateSeries(42, "S", &error), -1);
  EXPECT_EQ(error, "FOREIGN KEY constraint failed");
  EXPECT_TRUE(writer.InsertOrReplaceSeries(9, brand, "T"));
  EXPECT_TRUE(writer.UpdateSeries(9, brand, "U"));
  EXPECT_EQ(Query("SELECT IdSerie, Label FROM Series ORDER BY 1;"),
            (Rows{std::to_string(series) + "|S", "9|U"}));
  EXPECT_TRUE(writer.DeleteSeries(9));
  EXPECT_TRUE(writer.UpdateBrand(brand, "Renamed"));
  EXPECT_EQ(One("SELECT Label FROM Brands;"), "Renamed");
}

TEST_F(WriterTest, MaterialsTexturesAndModels) {
  MakeCatalogue();
  ProjectorDatabaseWriter writer = OpenWriter();
  std::string error;
  kestrune::PbrMaterialRecord material;
  // The label is how a material is found again, so one without a label cannot be stored.
  EXPECT_EQ(writer.UpsertPbrMaterial(material, &error), -1);
  EXPECT_EQ(error, "a PBR material needs a Label");
  material.Label = "Matte";
  material.IdPbrMaterial = 99;  // ignored: materials are found by label
  material.RoughnessValue = 0.5;
  const int matte = writer.UpsertPbrMaterial(material);
  EXPECT_EQ(matte, 1);
  material.RoughnessValue = 0.7;
  // The same label updates the existing row and keeps its id, so references to the material stay
  // valid.
  EXPECT_EQ(writer.UpsertPbrMaterial(material), matte);
  // Unset texture ids, colours and metalness are stored as NULL, while the emissive intensity has
  // a default of 1.0.
  EXPECT_EQ(One("SELECT Label, AlbedoTextureId, AlbedoColor, RoughnessValue, MetalnessValue, EmissiveIntensity FROM PbrMaterial;"),
            "Matte|NULL|NULL|0.7|NULL|1.0");
  material.Label = "Gloss";
  const int gloss = writer.UpsertPbrMaterial(material);
  // An update goes by id, so it could give two materials one label, and the lookup by label would
  // become ambiguous. Setting a material's own label again is allowed.
  EXPECT_FALSE(writer.UpdatePbrMaterial(gloss, {0, "Matte"}, &error));
  EXPECT_EQ(error, "another material is already labelled 'Matte'");
  EXPECT_TRUE(writer.UpdatePbrMaterial(gloss, {0, "Gloss"}));
  EXPECT_TRUE(writer.UpdatePbrMaterial(gloss, {0, "Shiny"}));
  // Unlike the update of a projector or a brand, updating a material that does not exist is an
  // error.
  EXPECT_FALSE(writer.UpdatePbrMaterial(50, {0, "New"}, &error));
  EXPECT_EQ(error, "no PbrMaterial with id 50");
  EXPECT_TRUE(writer.DeletePbrMaterial(gloss));

  EXPECT_EQ(writer.UpsertTexture("", "a.png", {}, "image/png", &error), -1);
  EXPECT_EQ(error, "a texture needs a Label");
  const int texture = writer.UpsertTexture("Tex", "a.png", {}, "image/png");
  // Textures are matched by label as well: the id stays while file name and data are replaced.
  // Empty data is stored as NULL and not as a blob of length 0.
  EXPECT_EQ(writer.UpsertTexture("Tex", "b.png", {1, 2, 3}, "image/png"), texture);
  EXPECT_EQ(One("SELECT Label, FileName, length(FileData) FROM Texture;"), "Tex|b.png|3");
  EXPECT_TRUE(writer.UpsertTexture("Empty", "c.png", {}, "image/png") > 0);
  EXPECT_EQ(One("SELECT FileData IS NULL FROM Texture WHERE Label='Empty';"), "1");
  EXPECT_TRUE(writer.DeleteTexture(texture));

  EXPECT_FALSE(writer.UpsertModel3D("", "{}", "json", &error));
  EXPECT_EQ(error, "a 3D model needs a Model3DName");
  EXPECT_TRUE(writer.UpsertModel3D("body", "{}", "json"));
  // Plants a recognisable creation time. The following upsert must change the content but keep
  // this value, so it has to update the row and not replace it.
  writer.ExecuteRaw("UPDATE Model3D SET CreatedAt='then';");
  EXPECT_TRUE(writer.UpsertModel3D("body", "{\"meshes\":[]}", "procedural"));
  EXPECT_EQ(One("SELECT ModelFile, FileFormat, CreatedAt FROM Model3D;"), "{\"meshes\":[]}|procedural|then");
  // Only makes sure that a row with this name exists. The known model keeps its content, and the
  // new name gets a row whose ModelFile is NULL.
  EXPECT_TRUE(writer.EnsureModel3D("body"));
  EXPECT_TRUE(writer.EnsureModel3D("lens"));
  EXPECT_EQ(Query("SELECT Model3DName, ModelFile FROM Model3D ORDER BY 1;"),
            (Rows{"body|{\"meshes\":[]}", "lens|NULL"}));

  EXPECT_FALSE(writer.SetModel3DMaterialSlot("", 0, "s", 1, 1, &error));
  EXPECT_EQ(error, "Model3DName is empty");
  EXPECT_FALSE(writer.SetModel3DMaterialSlot("body", -1, "s", 1, 1, &error));
  EXPECT_EQ(error, "SlotIndex must not be negative");
  // An empty slot name and a second material id of 0 both mean "none" and are stored as NULL.
  EXPECT_TRUE(writer.SetModel3DMaterialSlot("body", 0, "", matte, 0));
  EXPECT_TRUE(writer.SetModel3DMaterialSlot("body", 1, "glass", matte, matte));
  EXPECT_EQ(Query("SELECT SlotIndex, SlotName, IdPbrMaterial, IdPbrMaterialOn FROM Model3DMaterial ORDER BY 1;"),
            (Rows{"0|NULL|1|NULL", "1|glass|1|1"}));
  EXPECT_TRUE(writer.DeleteModel3D("body"));  // its slots stay until removed themselves
  EXPECT_EQ(One("SELECT count(*) FROM Model3DMaterial;"), "2");
  EXPECT_TRUE(writer.DeleteModel3DMaterialSlot("body", 0));
  EXPECT_TRUE(writer.DeleteModel3DMaterialSlots("body"));
  EXPECT_EQ(One("SELECT count(*) FROM Model3DMaterial;"), "0");
  EXPECT_TRUE(writer.DeleteAllModel3D());
  EXPECT_EQ(One("SELECT count(*) FROM Model3D;"), "0");
}

TEST_F(WriterTest, LookupTablesAndDescriptions) {
  MakeCatalogue();
  ProjectorDatabaseWriter writer = OpenWriter();
  std::string error;
  // Matching is exact, including case. A table name cannot be a bound parameter in SQLite, so the
  // name has to be checked against a fixed list before use.
  for (const char* table : {"ChipTechnology", "LampType", "LensType", "AccessoryType",
                            "ChassisColor", "LensMounting", "FrameType"})
    EXPECT_TRUE(ProjectorDatabaseWriter::IsLookupTable(table)) << table;
  for (const char* table : {"lenstype", "Projectors", "Series", "FrameType;--"}) {
    EXPECT_FALSE(ProjectorDatabaseWriter::IsLookupTable(table)) << table;
    // The name is refused before anything is written, with the same answer for reading, storing
    // and deleting.
    EXPECT_EQ(writer.GetOrCreateLookup(table, "x", &error), -1);
    EXPECT_EQ(error, std::string("not a lookup table: ") + table);
    EXPECT_FALSE(writer.UpsertLookup(table, 1, "x", &error));
    EXPECT_FALSE(writer.DeleteLookup(table, 1, &error));
  }
  EXPECT_EQ(writer.GetOrCreateLookup("LensType", "", &error), -1);
  EXPECT_EQ(error, "a lookup row needs a Label");
  const int zoom = writer.GetOrCreateLookup("LensType", "Zoom");
  EXPECT_GT(zoom, 0);
  EXPECT_EQ(writer.GetOrCreateLookup("LensType", "Zoom"), zoom);
  // White already has id 2 from the starting rows that Open adds, so it is found and not created.
  EXPECT_EQ(writer.GetOrCreateLookup("ChassisColor", "White"), 2);
  // Stores a label under an id the caller picks, here the first one after the two starting frame
  // types.
  EXPECT_TRUE(writer.UpsertLookup("FrameType", 3, "Quarter frame"));
  EXPECT_EQ(One("SELECT Label FROM FrameType WHERE IdFrameType=3;"), "Quarter frame");
  EXPECT_TRUE(writer.DeleteLookup("FrameType", 3));
  EXPECT_EQ(One("SELECT count(*) FROM FrameType;"), "2");

  EXPECT_TRUE(writer.SetSchemaMetadata("projectors", "Weight", "kg"));
  // Table and column name together form the key, so the second description replaces the first and
  // the count stays at 1.
  EXPECT_TRUE(writer.SetSchemaMetadata("projectors", "Weight", "kilograms"));
  EXPECT_TRUE(writer.SetSchemaMetadata("lenses", "Ref", "reference"));
  EXPECT_EQ(One("SELECT count(*), max(Description) FROM SchemaMetadata WHERE TableName='projectors';"),
            "1|kilograms");
  EXPECT_TRUE(writer.DeleteSchemaMetadata("lenses", "Ref"));
  EXPECT_TRUE(writer.ClearSchemaMetadata());
  EXPECT_EQ(One("SELECT count(*) FROM SchemaMetadata;"), "0");
}

TEST_F(WriterTest, ClosedWriterRefusesEveryRowOperation) {
  ProjectorDatabaseWriter writer(file_);
  // Wraps calls with different results into one form where true means success; those that return
  // an id count -1 as failure. Several are given bad arguments on purpose: the check for an open
  // database must come first, or they would report the argument instead.
  std::vector<std::function<bool(std::string*)>> calls = {
      [&](std::string* e) { return writer.AddBrand("x", e) != -1; },
      [&](std::string* e) { return writer.AddProjector({}, e) != -1; },
      [&](std::string* e) { return writer.UpdateLens(1, {}, e); },
      [&](std::string* e) { return writer.AddOrReplaceRelation({}, e); },
      [&](std::string* e) { return writer.DeleteAccessory(1, e); },
      [&](std::string* e) { return writer.UpsertAccessoryFrame({}, e); },
      [&](std::string* e) { return writer.UpsertPbrMaterial({}, e) != -1; },
      [&](std::string* e) { return writer.UpsertTexture("", "", {}, "", e) != -1; },
      [&](std::string* e) { return writer.UpsertModel3D("", "", "", e); },
      [&](std::string* e) { return writer.DeleteAllModel3D(e); },
      [&](std::string* e) { return writer.GetOrCreateLookup("x", "", e) != -1; },
      [&](std::string* e) { return writer.GetOrCreateSeries(0, "", e) != -1; },
      [&](std::string* e) { return writer.ClearSchemaMetadata(e); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    std::string error;
    EXPECT_FALSE(calls[i](&error)) << i;
    EXPECT_EQ(error, "database not open") << i;
  }
}

TEST_F(WriterTest, ResignManifestDescribesTheFileOnDisk) {
  MakeCatalogue("PRAGMA user_version = 1010;");
  ProjectorDatabaseWriter writer = OpenWriter();
  EXPECT_EQ(writer.AddBrand("Brand"), 1);
  // The manifest records the size and digest of the file, so pending changes must be on disk
  // first. Writing it does not need an open database, only the writer's file path.
  writer.Close();
  const fs::path manifest = root_ / "projectors.manifest";
  std::string error;
  ASSERT_TRUE(writer.ResignManifest(manifest, "2.0.1", &error)) << error;
  // The manifest is read back with the reader's own parser, so the writer's output must satisfy
  // the same required keys as any other manifest.
  kestrune::ProjectorDatabaseManifest parsed;
  ASSERT_TRUE(kestrune::ProjectorDatabase::ParseManifestFile(manifest, parsed));
  EXPECT_EQ(parsed.version, "2.0.1");
  EXPECT_FALSE(parsed.encrypted);
  EXPECT_EQ(parsed.sha256, kestrune::ProjectorDatabase::ComputeSha256File(file_));
  // Checks the recorded size as well as the digest against the finished file.
  EXPECT_TRUE(kestrune::ProjectorDatabase::VerifyDatabaseFile(manifest, file_, &error)) << error;
}

}  // namespace
