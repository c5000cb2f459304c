/*
 * Opens the catalogue database for writing, brings older files up to the current table layout, and
 * offers inserts, updates and deletes for its records. Open must come before any row operation; it
 * sets the connection they share and runs the Ensure steps in a fixed order. A row operation
 * checks Closed, validates its arguments where needed, then usually hands SQL and a binding lambda
 * to Run or Insert, which prepare, bind, step and finalise. Failure shows as -1 where an id is
 * returned and as false elsewhere, with the reason in error. Close folds the write-ahead log back
 * into the file.
 */
#include "ProjectorDatabaseWriter.h"

#include "DatabaseUpdater.h"

#include <sqlite3.h>

#include <cctype>
#include <climits>
#include <functional>
#include <memory>
#include <utility>

namespace kestrune {

namespace {

constexpr const char* kNotOpen = "database not open";

// Lets unique_ptr finalise statements on early returns too; one left unfinalised would make
// sqlite3_close refuse to close.
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A failed prepare leaves the pointer null, so callers test the result; the reason stays available
// from sqlite3_errmsg on the connection.
Statement Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  return Statement(statement);
}

// Binding rules: the record's "no value" markers (negative numbers, id 0,
// empty text) become NULL in the file.
void BindPlain(sqlite3_stmt* s, int at, int value) { sqlite3_bind_int(s, at, value); }
// Stores negative numbers as they are; columns where a negative means unknown go through
// BindRealOrNull.
void BindPlain(sqlite3_stmt* s, int at, double value) { sqlite3_bind_double(s, at, value); }
// SQLite has no boolean type, so flags are stored as 1 and 0.
void BindPlain(sqlite3_stmt* s, int at, bool value) { sqlite3_bind_int(s, at, value ? 1 : 0); }
// Length -1 means up to the terminating NUL, and SQLITE_TRANSIENT makes SQLite copy the text
// before this returns. Empty text stays an empty string here rather than NULL, which suits NOT
// NULL columns.
void BindText(sqlite3_stmt* s, int at, const std::string& text) {
  sqlite3_bind_text(s, at, text.c_str(), -1, SQLITE_TRANSIENT);
}
// Turns empty text into NULL, so an optional column has a single way of saying that nothing is
// known.
void BindTextOrNull(sqlite3_stmt* s, int at, const std::string& text) {
  if (text.empty())
    sqlite3_bind_null(s, at);
  else
    BindText(s, at, text);
}
// With a foreign key on the column, a stored 0 would point at no row and be refused; NULL is
// exempt from that check.
void BindIdOrNull(sqlite3_stmt* s, int at, int value) {
  if (value < 1)
    sqlite3_bind_null(s, at);
  else
    sqlite3_bind_int(s, at, value);
}
// Differs from BindIdOrNull at 0, which is a real count and is kept; -1 becomes NULL.
void BindCountOrNull(sqlite3_stmt* s, int at, int value) {
  if (value < 0)
    sqlite3_bind_null(s, at);
  else
    sqlite3_bind_int(s, at, value);
}
// 0.0 counts as a real value and is kept; -1.0 becomes NULL.
void BindRealOrNull(sqlite3_stmt* s, int at, double value) {
  if (value < 0)
    sqlite3_bind_null(s, at);
  else
    sqlite3_bind_double(s, at, value);
}
// GetTextureBlob reports false for a NULL blob, so a texture saved with empty data reads back as
// having none. The bytes are copied, so the vector need not outlive the call.
void BindBlobOrNull(sqlite3_stmt* s, int at, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty())
    sqlite3_bind_null(s, at);
  else
    sqlite3_bind_blob(s, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// The whole number at the start of the text (blanks and a sign allowed,
// anything after the digits ignored); NULL without digits or beyond 32 bits.
void BindIntOrNullFromString(sqlite3_stmt* s, int at, const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A sign on its own, as in "-", holds no number and becomes NULL.
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
    sqlite3_bind_null(s, at);
    return;
  }
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops long digit runs before long long overflows. The + 1 admits 2147483648 so that
    // "-2147483648" can be stored, while the same digits without the minus are rejected by the
    // range test below.
    if (value > static_cast<long long>(INT_MAX) + 1) {
      sqlite3_bind_null(s, at);
      return;
    }
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) {
    sqlite3_bind_null(s, at);
    return;
  }
  sqlite3_bind_int(s, at, static_cast<int>(value));
}

// Fills 11 placeholders and leaves at on the next free one, because it is taken by reference.
// Callers go on from there: UpsertPbrMaterial puts the id or the label at 12, UpdatePbrMaterial
// the label at 12 and the id at 13. The order here must match the column lists of those
// statements.
void BindPbrColumns(sqlite3_stmt* s, int& at, const PbrMaterialRecord& r) {
  BindIdOrNull(s, at++, r.AlbedoTextureId);
  BindTextOrNull(s, at++, r.AlbedoColor);
  BindIdOrNull(s, at++, r.NormalTextureId);
  BindIdOrNull(s, at++, r.RoughnessTextureId);
  BindRealOrNull(s, at++, r.RoughnessValue);
  BindIdOrNull(s, at++, r.MetalnessTextureId);
  BindRealOrNull(s, at++, r.MetalnessValue);
  BindIdOrNull(s, at++, r.OcclusionTextureId);
  BindIdOrNull(s, at++, r.EmissiveTextureId);
  BindTextOrNull(s, at++, r.EmissiveColor);
  BindRealOrNull(s, at++, r.EmissiveIntensity);
}

// sql must have one placeholder, for the label, and yield the id in its first column. 0 covers
// both a missing row and a failed query, so callers go on as if the label were not in use.
int IdForLabel(sqlite3* db, const char* sql, const std::string& label) {
  Statement statement = Prepare(db, sql);
  if (!statement) return 0;
  BindText(statement.get(), 1, label);
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return 0;
  return sqlite3_column_int(statement.get(), 0);
}

int PbrMaterialIdForLabel(sqlite3* db, const std::string& label) {
  return IdForLabel(db, "SELECT IdPbrMaterial FROM PbrMaterial WHERE Label=?;", label);
}

// Shared by AddProjector and UpdateProjector. The 34 names must keep the order of BindProjector,
// separated by ", " because UpdateProjector splits on it. A new column goes in at the same place
// in both, with one more placeholder in AddProjector and a higher id position in UpdateProjector.
constexpr const char* kProjectorColumns =
    "IdBrand, Label, Ref, MatrixH, MatrixV, Width, Height, Depth, Model3DName, StackMaxWNF, "
    "IdChipTechnology, ChipSizeD, IdLampType, LumensNormalISO, LumensNormalANSI, LumensEcoISO, "
    "LumensEcoANSI, ImageRatioH, ImageRatioV, Weight, PowerNormal220, PowerEco220, "
    "HasQuadPixelDrive, IdPbrMaterial, RefreshRate, ContrastRatio, VInclination, HInclination, "
    "PowerStrike220, ChipSizeL, StackHeightWNF, IdChassisColor, IdLensMounting, IdSerie";

// Uses positions 1 to 34. The choice of binder decides how a missing value is stored: BindPlain
// writes the value as given, while the OrNull forms turn the record's markers into NULL.
void BindProjector(sqlite3_stmt* s, const ProjectorRecord& r) {
  int at = 1;
  BindPlain(s, at++, r.IdBrand);
  BindText(s, at++, r.Label);
  BindText(s, at++, r.Ref);
  BindPlain(s, at++, r.MatrixH);
  BindPlain(s, at++, r.MatrixV);
  BindPlain(s, at++, r.Width);
  BindPlain(s, at++, r.Height);
  BindPlain(s, at++, r.Depth);
  BindTextOrNull(s, at++, r.Model3DName);
  BindPlain(s, at++, r.StackMaxWNF);
  // The record holds this id as text: "3" is stored as the integer 3, and text without a leading
  // number as NULL. IdLampType takes the same path.
  BindIntOrNullFromString(s, at++, r.IdChipTechnology);
  BindRealOrNull(s, at++, r.ChipSizeD);
  BindIntOrNullFromString(s, at++, r.IdLampType);
  BindRealOrNull(s, at++, r.LumensNormalISO);
  BindRealOrNull(s, at++, r.LumensNormalANSI);
  BindRealOrNull(s, at++, r.LumensEcoISO);
  BindRealOrNull(s, at++, r.LumensEcoANSI);
  BindPlain(s, at++, r.ImageRatioH);
  BindPlain(s, at++, r.ImageRatioV);
  BindRealOrNull(s, at++, r.Weight);
  BindRealOrNull(s, at++, r.PowerNormal220);
  BindRealOrNull(s, at++, r.PowerEco220);
  BindPlain(s, at++, r.HasQuadPixelDrive);
  BindIdOrNull(s, at++, r.IdPbrMaterial);
  BindRealOrNull(s, at++, r.RefreshRate);
  BindCountOrNull(s, at++, r.ContrastRatio);
  BindRealOrNull(s, at++, r.VInclination);
  BindRealOrNull(s, at++, r.HInclination);
  BindRealOrNull(s, at++, r.PowerStrike220);
  BindRealOrNull(s, at++, r.ChipSizeL);
  BindRealOrNull(s, at++, r.StackHeightWNF);
  BindIdOrNull(s, at++, r.IdChassisColor);
  BindIdOrNull(s, at++, r.IdLensMounting);
  BindIdOrNull(s, at++, r.IdSerie);
}

// Uses positions 1 to 9, in the column order of AddLens and UpdateLens. Label is written even when
// empty, while an empty Ref becomes NULL.
void BindLens(sqlite3_stmt* s, const LensRecord& r) {
  int at = 1;
  BindTextOrNull(s, at++, r.Ref);
  BindText(s, at++, r.Label);
  BindTextOrNull(s, at++, r.Model3DName);
  BindIdOrNull(s, at++, r.IdBrand);
  BindRealOrNull(s, at++, r.Weight);
  BindIdOrNull(s, at++, r.IdPbrMaterial);
  BindIdOrNull(s, at++, r.IdLensType);
  BindPlain(s, at++, r.MinFValue);
  BindPlain(s, at++, r.MaxFValue);
}

// Positions 3 to 15 of the relation's columns, from `at` on.
void BindRelationValues(sqlite3_stmt* s, int at, const RelationRecord& r) {
  BindPlain(s, at++, r.CommercialRatioMin);
  BindPlain(s, at++, r.CommercialRatioMax);
  BindText(s, at++, r.FormulaRatioLWSW);
  BindText(s, at++, r.FormulaRatioLTSW);
  BindText(s, at++, r.FormulaRatioLWL);
  BindText(s, at++, r.FormulaRatioLTL);
  BindText(s, at++, r.ImageCirclePolygon);
  BindPlain(s, at++, r.IsDefault);
  BindPlain(s, at++, r.CenterLensX);
  BindPlain(s, at++, r.CenterLensY);
  BindPlain(s, at++, r.PriorityLensesRange);
  // A negative loss is stored as NULL, meaning not known. EnsureRelationLuminosityLossSchema takes
  // NULL in both loss columns as its sign that the pair is still to be filled.
  BindRealOrNull(s, at++, r.LuminosityLossW);
  BindRealOrNull(s, at++, r.LuminosityLossT);
}

// Starts at the given position so that one function serves both layouts: from 1 in AddAccessory
// and UpdateAccessory, and from 2 in InsertOrReplaceAccessory, where the id comes first. It covers
// 7 columns, which puts the id of the update at 8.
void BindAccessory(sqlite3_stmt* s, int at, const AccessoryRecord& r) {
  BindText(s, at++, r.Label);
  BindTextOrNull(s, at++, r.Ref);
  BindIdOrNull(s, at++, r.IdAccessoryType);
  BindIdOrNull(s, at++, r.IdBrand);
  BindTextOrNull(s, at++, r.Model3DName);
  BindIdOrNull(s, at++, r.IdPbrMaterial);
  BindRealOrNull(s, at++, r.Weight);
}

}  // namespace

// Just remembers the path; the file is first touched in Open, so a wrong path shows up there.
ProjectorDatabaseWriter::ProjectorDatabaseWriter(std::filesystem::path path_)
    : path(std::move(path_)) {}

// The handle is exchanged for null, so that two objects never own one connection and the source's
// destructor has nothing to close.
ProjectorDatabaseWriter::ProjectorDatabaseWriter(ProjectorDatabaseWriter&& other) noexcept
    : path(std::move(other.path)),
      connection(std::exchange(other.connection, nullptr)),
      migrationErrors(std::move(other.migrationErrors)) {
  // A moved-from path has an unspecified value; clearing it leaves the source without a stale file
  // name.
  other.path.clear();
}

ProjectorDatabaseWriter& ProjectorDatabaseWriter::operator=(
    ProjectorDatabaseWriter&& other) noexcept {
  // Without this test, self-assignment would close the connection it is meant to keep.
  if (this == &other) return *this;
  // The connection held so far is closed in the regular way, journal included, before its handle
  // is overwritten; otherwise it would leak.
  Close();
  path = std::move(other.path);
  other.path.clear();
  connection = std::exchange(other.connection, nullptr);
  migrationErrors = std::move(other.migrationErrors);
  return *this;
}

// Close does nothing once the connection is gone, so an explicit Close beforehand does no harm.
// Its result code is dropped here; call Close directly to see it.
ProjectorDatabaseWriter::~ProjectorDatabaseWriter() { Close(); }

// Returning false lets callers store the message and fail in one return statement. A null error
// pointer just drops the text.
bool ProjectorDatabaseWriter::SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// For statements whose failure is expected or can be lived with, mainly schema steps that no
// longer apply to the file. SQLite's errors are dropped, so a step whose failure must be known
// goes through ExecuteRaw instead.
void ProjectorDatabaseWriter::RunQuietly(const char* sql) {
  sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
}

bool ProjectorDatabaseWriter::Open(std::string* error) {
  // A second Open keeps the existing connection and does not repeat the schema steps.
  if (connection) return true;
  // Read-write without create: a wrong path must not turn into an empty
  // catalogue that then passes for the installed one.
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before sqlite3_close frees it. db is null
    // when SQLite could not even allocate a handle.
    const std::string message = db ? sqlite3_errmsg(db) : "unable to open database";
    sqlite3_close(db);
    return SetError(error, message);
  }
  connection = db;
  // Holds the failures of this opening alone. A migration that fails is recorded here while Open
  // still returns true, so callers who care must look at the list.
  migrationErrors.clear();
  RunQuietly("PRAGMA journal_mode=WAL;");
  // SQLite keeps this setting per connection, so it is needed at each opening. It must stay
  // outside a transaction, where SQLite ignores it. The cascades declared below depend on it.
  RunQuietly("PRAGMA foreign_keys=ON;");
  // The order matters: the metadata table has to exist before the luminosity step, whose script
  // edits it. The steps are written to run again on a file already up to date, where their
  // statements find nothing to do or fail unnoticed.
  EnsureChassisColorSchema();
  EnsureLensMountingSchema();
  EnsureSeriesSchema();
  EnsureLensPrioritySchema();
  EnsureModel3DMaterialSchema();
  EnsureAccessoryFrameSchema();
  EnsureSchemaMetadataSchema();
  EnsureRelationLuminosityLossSchema();
  return true;
}

// Returns SQLite's result code, and 0 when nothing was open.
int ProjectorDatabaseWriter::Close() {
  if (!connection) return 0;
  // Back to a rollback journal, so the file holds everything on its own and an
  // enciphered copy of it can be opened from memory.
  RunQuietly("PRAGMA wal_checkpoint(TRUNCATE);");
  // The journal mode is recorded in the file itself, so this lasts after the connection is closed.
  // It follows the checkpoint, which has already moved the logged pages into the main file.
  RunQuietly("PRAGMA journal_mode=DELETE;");
  const int rc = sqlite3_close(connection);
  connection = nullptr;
  return rc;
}

bool ProjectorDatabaseWriter::ExecuteRaw(const char* sql, std::string* error) {
  // SQLite is never handed a null connection.
  if (!connection) return SetError(error, "unknown error");
  // SQLite allocates the message, so it is copied into error and then released with sqlite3_free,
  // which accepts null.
  char* message = nullptr;
  // sqlite3_exec runs a script of several statements and stops at the first that fails. Those
  // before it stay applied unless a savepoint or transaction surrounds them, which is why the
  // migration scripts open a savepoint.
  if (sqlite3_exec(connection, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    SetError(error, message ? message : "unknown error");
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool ProjectorDatabaseWriter::SetSchemaVersion(int major, int minor, std::string* error) {
  if (!connection) return SetError(error, kNotOpen);
  // major * 1000 + minor must stay inside user_version's 32 bits.
  if (major <= 0 || minor < 0 || minor >= 1000 || major > (INT_MAX - 999) / 1000)
    return SetError(error, "invalid schema version");
  const std::string sql = "PRAGMA user_version = " + std::to_string(major * 1000 + minor) + ";";
  return ExecuteRaw(sql.c_str(), error);
}

// Reports 1.0 without a connection, without a readable value, or for a number below 1. Otherwise
// 1010 splits into 1 and 10, the reverse of SetSchemaVersion.
SchemaVersion ProjectorDatabaseWriter::GetSchemaVersion() const {
  if (!connection) return {1, 0};
  Statement statement = Prepare(connection, "PRAGMA user_version;");
  if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return {1, 0};
  const int value = sqlite3_column_int(statement.get(), 0);
  if (value <= 0) return {1, 0};
  return {value / 1000, value % 1000};
}

bool ProjectorDatabaseWriter::HasColumn(const char* table, const char* column,
                                        bool notNullOnly) const {
  // The table name becomes part of the SQL text, so it must be a plain literal, as in the calls
  // below; the column is bound and compared with exact case. A table that does not exist yields no
  // rows and therefore false.
  std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?";
  sql += notNullOnly ? " AND \"notnull\" = 1;" : ";";
  Statement statement = Prepare(connection, sql);
  if (!statement) return false;
  sqlite3_bind_text(statement.get(), 1, column, -1, SQLITE_TRANSIENT);
  return sqlite3_step(statement.get()) == SQLITE_ROW;
}

void ProjectorDatabaseWriter::EnsureChassisColorSchema() {
  // The renames come before the CREATE: once an empty ChassisColor existed, ProjectorColor could
  // no longer take that name and its rows would be left behind. On a file without the old names
  // they fail and change nothing.
  RunQuietly("ALTER TABLE ProjectorColor RENAME TO ChassisColor;");
  RunQuietly("ALTER TABLE ChassisColor RENAME COLUMN IdProjectorColor TO IdChassisColor;");
  RunQuietly("ALTER TABLE Projectors RENAME COLUMN IdProjectorColor TO IdChassisColor;");
  RunQuietly(
      "CREATE TABLE IF NOT EXISTS ChassisColor ( IdChassisColor INTEGER PRIMARY KEY "
      "AUTOINCREMENT, Label           TEXT    NOT NULL UNIQUE);");
  // Serves files where Projectors has the colour column under neither name. After a successful
  // rename, or at a later opening, the column is there and the statement fails unnoticed.
  RunQuietly(
      "ALTER TABLE Projectors ADD COLUMN IdChassisColor INTEGER REFERENCES "
      "ChassisColor(IdChassisColor);");
  // Label is UNIQUE, so labels already present are skipped and keep their ids. A default label
  // that was deleted comes back at the next opening.
  RunQuietly("INSERT OR IGNORE INTO ChassisColor (Label) VALUES ('Black'), ('White');");
}

// Creates the table, then the column that refers to it, then the default labels. SQLite has no IF
// NOT EXISTS for ADD COLUMN, so on an up-to-date file the ALTER fails on the duplicate name and
// nothing changes.
void ProjectorDatabaseWriter::EnsureLensMountingSchema() {
  RunQuietly(
      "CREATE TABLE IF NOT EXISTS LensMounting ( IdLensMounting INTEGER PRIMARY KEY "
      "AUTOINCREMENT, Label          TEXT    NOT NULL UNIQUE);");
  RunQuietly(
      "ALTER TABLE Projectors ADD COLUMN IdLensMounting INTEGER REFERENCES "
      "LensMounting(IdLensMounting);");
  RunQuietly(
      "INSERT OR IGNORE INTO LensMounting (Label) VALUES ('Interchangeable'), ('Built-In');");
}

// Labels are unique within a brand, so two brands may each have a series of the same name.
// GetOrCreateSeries searches by the same pair.
void ProjectorDatabaseWriter::EnsureSeriesSchema() {
  RunQuietly(
      "CREATE TABLE IF NOT EXISTS Series ( IdSerie INTEGER PRIMARY KEY AUTOINCREMENT, IdBrand "
      "INTEGER NOT NULL REFERENCES Brands(IdBrand), Label   TEXT    NOT NULL, UNIQUE(IdBrand, "
      "Label));");
  // Existing projectors get NULL, that is, no series. With foreign keys on, SQLite accepts an
  // added REFERENCES column only if its default is NULL, so no other default can be given here.
  RunQuietly("ALTER TABLE Projectors ADD COLUMN IdSerie INTEGER REFERENCES Series(IdSerie);");
}

void ProjectorDatabaseWriter::EnsureLensPrioritySchema() {
  // SQLite adds a NOT NULL column only with a default that is not NULL; existing relations start
  // at 0.
  RunQuietly("ALTER TABLE Relations ADD COLUMN PriorityLensesRange INTEGER NOT NULL DEFAULT 0;");
}

// The primary key allows one row per model and slot, which is what lets SetModel3DMaterialSlot
// replace a slot by writing it again.
void ProjectorDatabaseWriter::EnsureModel3DMaterialSchema() {
  RunQuietly(
      "CREATE TABLE IF NOT EXISTS Model3DMaterial ( Model3DName     TEXT    NOT NULL, SlotIndex  "
      "     INTEGER NOT NULL, SlotName        TEXT, IdPbrMaterial   INTEGER, IdPbrMaterialOn "
      "INTEGER, PRIMARY KEY (Model3DName, SlotIndex));");
  // For a table made without this column, which CREATE TABLE IF NOT EXISTS leaves as it is.
  RunQuietly("ALTER TABLE Model3DMaterial ADD COLUMN IdPbrMaterialOn INTEGER;");
  RunQuietly(
      "CREATE INDEX IF NOT EXISTS idx_Model3DMaterial_IdPbrMaterial ON "
      "Model3DMaterial(IdPbrMaterial);");
}

void ProjectorDatabaseWriter::EnsureAccessoryFrameSchema() {
  // Used for both the fresh table and the rebuilt one, so the two cannot drift apart. The stack
  // limits allow NULL, which UpsertAccessoryFrame writes for an unknown limit.
  static const std::string kAccessoryFrameColumns =
      " IdAccessory          INTEGER PRIMARY KEY   REFERENCES Accessories(IdAccessory) ON DELETE "
      "CASCADE, IdFrameType          INTEGER NOT NULL DEFAULT 1   REFERENCES "
      "FrameType(IdFrameType), StackMaxTableMount   INTEGER, StackMaxCeilingMount INTEGER, "
      "StackHeight          REAL";
  RunQuietly(
      "CREATE TABLE IF NOT EXISTS FrameType ( IdFrameType INTEGER PRIMARY KEY AUTOINCREMENT, "
      "Label       TEXT    NOT NULL UNIQUE);");
  // The ids are given explicitly because the column default 1 and the conversion below refer to
  // them by number.
  RunQuietly(
      "INSERT OR IGNORE INTO FrameType (IdFrameType, Label) VALUES (1, 'Full frame'), (2, 'Half "
      "frame');");
  RunQuietly(
      ("CREATE TABLE IF NOT EXISTS AccessoryFrame (" + kAccessoryFrameColumns + ");").c_str());

  // Names what to copy into the two stack limits, and stays null when the table already has the
  // wanted shape. A single StackMax is copied to both; separate limits declared NOT NULL are
  // carried over unchanged into columns that accept NULL.
  const char* stackSource = nullptr;
  if (HasColumn("AccessoryFrame", "StackMax"))
    stackSource = "StackMax, StackMax";
  else if (HasColumn("AccessoryFrame", "StackMaxTableMount", true) ||
           HasColumn("AccessoryFrame", "StackMaxCeilingMount", true))
    stackSource = "StackMaxTableMount, StackMaxCeilingMount";
  if (stackSource) {
    // The older FrameType numbers run the other way round: 2 becomes id 1 and anything else id 2.
    // A row with FrameType 2 and StackMax 4 ends up with IdFrameType 1 and both limits at 4.
    const char* kindSource = HasColumn("AccessoryFrame", "FrameType")
                                 ? "CASE FrameType WHEN 2 THEN 1 ELSE 2 END"
                                 : "IdFrameType";
    // Builds a new table, copies the rows, drops the old table and takes over its name. The
    // savepoint makes this all or nothing, so the rows cannot be lost between DROP and RENAME.
    // After success the column checks above no longer match, so the rebuild does not repeat.
    const std::string script =
        "SAVEPOINT frame_stack_19;CREATE TABLE AccessoryFrame_19 (" + kAccessoryFrameColumns +
        ");INSERT INTO AccessoryFrame_19 (IdAccessory, IdFrameType, StackMaxTableMount, "
        "StackMaxCeilingMount, StackHeight) SELECT IdAccessory, " +
        kindSource + ", " + stackSource +
        ", StackHeight FROM AccessoryFrame;DROP TABLE AccessoryFrame;ALTER TABLE "
        "AccessoryFrame_19 RENAME TO AccessoryFrame;RELEASE frame_stack_19;";
    std::string error;
    if (!ExecuteRaw(script.c_str(), &error)) {
      // ROLLBACK TO undoes the work but keeps the savepoint open; without the RELEASE the
      // connection would stay inside a transaction.
      RunQuietly("ROLLBACK TO frame_stack_19; RELEASE frame_stack_19;");
      migrationErrors.push_back("AccessoryFrame keeps its older shape: " + error);
    }
  }

  // The cascades remove a conflict together with its accessory, or with the projector and lens
  // pair it belongs to. The three ids form the key, so a combination has one conflict type at a
  // time.
  RunQuietly(
      "CREATE TABLE IF NOT EXISTS RelationAccessoryConflict ( IdProjector  INTEGER NOT NULL, "
      "IdLens       INTEGER NOT NULL, IdAccessory  INTEGER NOT NULL   REFERENCES "
      "Accessories(IdAccessory) ON DELETE CASCADE, ConflictType INTEGER NOT NULL, PRIMARY KEY "
      "(IdProjector, IdLens, IdAccessory), FOREIGN KEY (IdProjector, IdLens)   REFERENCES "
      "Relations(IdProjector, IdLens) ON DELETE CASCADE);");
  RunQuietly(
      "CREATE INDEX IF NOT EXISTS idx_RelationAccessoryConflict_IdAccessory ON "
      "RelationAccessoryConflict(IdAccessory);");
  // Removes columns that the statements in the row operations no longer name. On a file without
  // them each DROP fails and is ignored.
  RunQuietly("ALTER TABLE Accessories DROP COLUMN Width;");
  RunQuietly("ALTER TABLE Accessories DROP COLUMN Height;");
  RunQuietly("ALTER TABLE Accessories DROP COLUMN Depth;");
  RunQuietly("ALTER TABLE RelationAccessories DROP COLUMN IsRequired;");
  RunQuietly("ALTER TABLE RelationAccessories DROP COLUMN IsDefault;");
  RunQuietly("ALTER TABLE ProjectorAccessories DROP COLUMN IsDefault;");
}

// The key is the pair of table and column, which SetSchemaMetadata names as the conflict target of
// its upsert.
void ProjectorDatabaseWriter::EnsureSchemaMetadataSchema() {
  RunQuietly(
      "CREATE TABLE IF NOT EXISTS SchemaMetadata ( TableName   TEXT NOT NULL, ColumnName  TEXT "
      "NOT NULL, Description TEXT, PRIMARY KEY (TableName, ColumnName));");
}

void ProjectorDatabaseWriter::EnsureRelationLuminosityLossSchema() {
  // Added first, since the script below writes into them; existing relations start with NULL in
  // both.
  RunQuietly("ALTER TABLE Relations ADD COLUMN LuminosityLossW REAL;");
  RunQuietly("ALTER TABLE Relations ADD COLUMN LuminosityLossT REAL;");
  // Lenses may hold the loss as a W and T pair, as one value, or no longer at all. In the last
  // case the data has already moved and there is nothing to do.
  const bool pairLoss =
      HasColumn("Lenses", "LuminosityLossW") || HasColumn("Lenses", "LuminosityLossT");
  const bool singleLoss = HasColumn("Lenses", "LuminosityLoss");
  if (!pairLoss && !singleLoss) return;

  // The savepoint ties copying and dropping together: a loss leaves Lenses only if its copy in
  // Relations is kept.
  std::string script = "SAVEPOINT lens_loss_110;";
  // Copies the lens's pair to those of its relations where both losses are NULL, so a value
  // already set on a relation wins.
  if (pairLoss)
    script +=
        "UPDATE Relations SET LuminosityLossW = (SELECT l.LuminosityLossW FROM Lenses l WHERE "
        "l.IdLens = Relations.IdLens), LuminosityLossT = (SELECT l.LuminosityLossT FROM Lenses l "
        "WHERE l.IdLens = Relations.IdLens) WHERE LuminosityLossW IS NULL AND LuminosityLossT IS "
        "NULL;";
  // The single value goes into both columns, and only where the pair above left them NULL. A lens
  // with 0.2 gives such relations 0.2 and 0.2; one with 0 leaves them NULL.
  if (singleLoss)
    script +=
        "UPDATE Relations SET LuminosityLossW = (SELECT l.LuminosityLoss FROM Lenses l WHERE "
        "l.IdLens = Relations.IdLens), LuminosityLossT = (SELECT l.LuminosityLoss FROM Lenses l "
        "WHERE l.IdLens = Relations.IdLens) WHERE LuminosityLossW IS NULL AND LuminosityLossT IS "
        "NULL AND (SELECT l.LuminosityLoss FROM Lenses l WHERE l.IdLens = Relations.IdLens) > 0;";
  // Dropped after the copies, which still read these columns. Once they are gone, the early return
  // above ends this step at later openings.
  if (HasColumn("Lenses", "LuminosityLossW"))
    script += "ALTER TABLE Lenses DROP COLUMN LuminosityLossW;";
  if (HasColumn("Lenses", "LuminosityLossT"))
    script += "ALTER TABLE Lenses DROP COLUMN LuminosityLossT;";
  if (singleLoss) script += "ALTER TABLE Lenses DROP COLUMN LuminosityLoss;";
  // Moves the column descriptions along with the data. Where relations already has a description
  // for the column, OR IGNORE skips the move and the DELETE clears the lenses row that is left.
  script +=
      "UPDATE OR IGNORE SchemaMetadata SET TableName = 'relations' WHERE TableName = 'lenses' AND "
      "ColumnName IN ('LuminosityLossW', 'LuminosityLossT');DELETE FROM SchemaMetadata WHERE "
      "TableName = 'lenses' AND ColumnName IN ('LuminosityLossW', 'LuminosityLossT');RELEASE "
      "lens_loss_110;";
  std::string error;
  if (!ExecuteRaw(script.c_str(), &error)) {
    // Puts Lenses and Relations back as they were before the script. The old columns are still
    // there, so the next opening tries the move again.
    RunQuietly("ROLLBACK TO lens_loss_110; RELEASE lens_loss_110;");
    migrationErrors.push_back("Lenses keeps its luminosity losses: " + error);
  }
}

// Takes over the statement, already bound, and finalises it whatever the outcome, so callers must
// not touch it again. Success means SQLITE_DONE, so it suits statements that return no rows.
bool ProjectorDatabaseWriter::BindAndStep(sqlite3_stmt* statement, std::string* error) {
  const int rc = sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (rc == SQLITE_DONE) return true;
  // sqlite3_finalize reports the failed step's own error again, so the connection's message still
  // describes that step.
  return SetError(error, sqlite3_errmsg(connection));
}

// --- Row operations ------------------------------------------------------------

bool ProjectorDatabaseWriter::Closed(std::string* error) const {
  // True means stop: there is no connection and the message is already set. Row operations ask
  // this first, because Run and Insert use the connection untested.
  if (connection) return false;
  SetError(error, kNotOpen);
  return true;
}

// Prepares the SQL, lets bind fill the placeholders and steps once. bind is called before Run
// returns, so lambdas may capture their caller's arguments by reference. True means the statement
// ran without error, not that it touched a row: an update or delete with an unknown id also
// succeeds.
bool ProjectorDatabaseWriter::Run(std::string* error, const std::string& sql,
                                  const std::function<void(sqlite3_stmt*)>& bind) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return SetError(error, sqlite3_errmsg(connection));
  }
  bind(statement);
  return BindAndStep(statement, error);
}

// The last rowid belongs to the connection, so it is read straight after the insert, before
// another one can change it. It serves as the new id in tables whose id column is an INTEGER
// PRIMARY KEY.
int ProjectorDatabaseWriter::Insert(std::string* error, const std::string& sql,
                                    const std::function<void(sqlite3_stmt*)>& bind) {
  if (!Run(error, sql, bind)) return -1;
  return static_cast<int>(sqlite3_last_insert_rowid(connection));
}

// Row operations issue no BEGIN or COMMIT themselves: between these calls they form one unit, and
// outside them each statement commits on its own. SQLite does not nest BEGIN, so a second one
// fails.
bool ProjectorDatabaseWriter::BeginTransaction(std::string* error) {
  return ExecuteRaw("BEGIN TRANSACTION;", error);
}
bool ProjectorDatabaseWriter::CommitTransaction(std::string* error) {
  return ExecuteRaw("COMMIT;", error);
}
// Fails when no transaction is open, as CommitTransaction does.
bool ProjectorDatabaseWriter::RollbackTransaction(std::string* error) {
  return ExecuteRaw("ROLLBACK;", error);
}

// Leaves the choice of id to SQLite; InsertOrReplaceBrand is the way to write a brand under a
// known id.
int ProjectorDatabaseWriter::AddBrand(const std::string& label, std::string* error) {
  if (Closed(error)) return -1;
  return Insert(error, "INSERT INTO Brands (Label) VALUES (?);",
                [&](sqlite3_stmt* s) { BindText(s, 1, label); });
}

// REPLACE deletes the stored row with that id and writes a new one, where UpdateBrand changes the
// row in place.
bool ProjectorDatabaseWriter::InsertOrReplaceBrand(int idBrand, const std::string& label,
                                                   std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "INSERT OR REPLACE INTO Brands (IdBrand, Label) VALUES (?, ?);",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, idBrand);
               BindText(s, 2, label);
             });
}

bool ProjectorDatabaseWriter::UpdateBrand(int idBrand, const std::string& label,
                                          std::string* error) {
  if (Closed(error)) return false;
  // Placeholders are numbered from left to right through the whole statement, so the label is 1
  // and the id in the WHERE clause 2.
  return Run(error, "UPDATE Brands SET Label=? WHERE IdBrand=?;", [&](sqlite3_stmt* s) {
    BindText(s, 1, label);
    BindPlain(s, 2, idBrand);
  });
}

// With foreign keys on, SQLite refuses to delete a brand that a series still refers to; the reason
// arrives in error.
bool ProjectorDatabaseWriter::DeleteBrand(int idBrand, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Brands WHERE IdBrand=?;",
             [&](sqlite3_stmt* s) { BindPlain(s, 1, idBrand); });
}

// Looks the pair up first and inserts only when it is missing, so repeated calls with the same
// brand and label return the same id.
int ProjectorDatabaseWriter::GetOrCreateSeries(int idBrand, const std::string& label,
                                               std::string* error) {
  if (Closed(error)) return -1;
  if (idBrand < 1 || label.empty()) {
    SetError(error, "GetOrCreateSeries: idBrand and label are required");
    return -1;
  }
  {
    // The inner scope finalises the SELECT before the INSERT below runs.
    Statement select =
        Prepare(connection, "SELECT IdSerie FROM Series WHERE IdBrand=? AND Label=?;");
    if (!select) {
      SetError(error, sqlite3_errmsg(connection));
      return -1;
    }
    BindPlain(select.get(), 1, idBrand);
    BindText(select.get(), 2, label);
    if (sqlite3_step(select.get()) == SQLITE_ROW) {
      const int id = sqlite3_column_int(select.get(), 0);
      if (id > 0) return id;
    }
  }
  return Insert(error, "INSERT INTO Series (IdBrand, Label) VALUES (?,?);", [&](sqlite3_stmt* s) {
    BindPlain(s, 1, idBrand);
    BindText(s, 2, label);
  });
}

// Writes a series under a known id, which GetOrCreateSeries cannot do. The pair of brand and label
// is UNIQUE, so REPLACE also acts on a different series that already has it.
bool ProjectorDatabaseWriter::InsertOrReplaceSeries(int idSerie, int idBrand,
                                                    const std::string& label, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "INSERT OR REPLACE INTO Series (IdSerie, IdBrand, Label) VALUES (?,?,?);",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, idSerie);
               BindPlain(s, 2, idBrand);
               BindText(s, 3, label);
             });
}

// Giving a series a label its brand already uses breaks the UNIQUE pair, and the call fails with
// SQLite's message.
bool ProjectorDatabaseWriter::UpdateSeries(int idSerie, int idBrand, const std::string& label,
                                           std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "UPDATE Series SET IdBrand=?, Label=? WHERE IdSerie=?;", [&](sqlite3_stmt* s) {
    BindPlain(s, 1, idBrand);
    BindText(s, 2, label);
    BindPlain(s, 3, idSerie);
  });
}

// The foreign key refuses this while a projector still names the series.
bool ProjectorDatabaseWriter::DeleteSeries(int idSerie, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Series WHERE IdSerie=?;",
             [&](sqlite3_stmt* s) { BindPlain(s, 1, idSerie); });
}

// The list of question marks must be as long as kProjectorColumns; otherwise SQLite rejects the
// statement when it is prepared.
int ProjectorDatabaseWriter::AddProjector(const ProjectorRecord& record, std::string* error) {
  if (Closed(error)) return -1;
  const std::string sql =
      std::string("INSERT INTO Projectors (") + kProjectorColumns +
      ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
  return Insert(error, sql, [&](sqlite3_stmt* s) { BindProjector(s, record); });
}

bool ProjectorDatabaseWriter::UpdateProjector(int idProjector, const ProjectorRecord& record,
                                              std::string* error) {
  if (Closed(error)) return false;
  std::string sql = "UPDATE Projectors SET ";
  std::string columns = kProjectorColumns;
  std::size_t start = 0;
  // Turns the name list into assignments, "IdBrand, Label" into "IdBrand=?, Label=?", so that
  // insert and update share one list and one binding function. The last name has no separator
  // after it; end + 2 then passes the end of the text and stops the loop.
  while (start < columns.size()) {
    std::size_t end = columns.find(", ", start);
    if (end == std::string::npos) end = columns.size();
    if (start > 0) sql += ", ";
    sql += columns.substr(start, end - start) + "=?";
    start = end + 2;
  }
  sql += " WHERE IdProjector=?;";
  return Run(error, sql, [&](sqlite3_stmt* s) {
    BindProjector(s, record);
    // Comes after the 34 column values, so this number moves when a column is added.
    BindPlain(s, 35, idProjector);
  });
}

bool ProjectorDatabaseWriter::DeleteProjector(int idProjector, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Projectors WHERE IdProjector=?;",
             [&](sqlite3_stmt* s) { BindPlain(s, 1, idProjector); });
}

int ProjectorDatabaseWriter::AddLens(const LensRecord& record, std::string* error) {
  if (Closed(error)) return -1;
  return Insert(
      error,
      "INSERT INTO Lenses (Ref, Label, Model3DName, IdBrand, Weight, IdPbrMaterial, IdLensType, "
      "MinFValue, MaxFValue) VALUES (?,?,?,?,?,?,?,?,?);",
      [&](sqlite3_stmt* s) { BindLens(s, record); });
}

bool ProjectorDatabaseWriter::UpdateLens(int idLens, const LensRecord& record, std::string* error) {
  if (Closed(error)) return false;
  return Run(
      error,
      "UPDATE Lenses SET Ref=?, Label=?, Model3DName=?, IdBrand=?, Weight=?, IdPbrMaterial=?, "
      "IdLensType=?, MinFValue=?, MaxFValue=? WHERE IdLens=?;",
      [&](sqlite3_stmt* s) {
        BindLens(s, record);
        BindPlain(s, 10, idLens);
      });
}

bool ProjectorDatabaseWriter::DeleteLens(int idLens, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Lenses WHERE IdLens=?;",
             [&](sqlite3_stmt* s) { BindPlain(s, 1, idLens); });
}

// A relation is identified by its projector and lens. Writing the same pair again replaces the
// whole row, so the record must carry all values and not just the changed ones.
bool ProjectorDatabaseWriter::AddOrReplaceRelation(const RelationRecord& record,
                                                   std::string* error) {
  if (Closed(error)) return false;
  return Run(
      error,
      "INSERT OR REPLACE INTO Relations (IdProjector, IdLens, CommercialRatioMin, "
      "CommercialRatioMax, FormulaRatioLWSW, FormulaRatioLTSW, FormulaRatioLWL, FormulaRatioLTL, "
      "ImageCirclePolygon, IsDefault, CenterLensX, CenterLensY, PriorityLensesRange, "
      "LuminosityLossW, LuminosityLossT) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
      [&](sqlite3_stmt* s) {
        BindPlain(s, 1, record.IdProjector);
        BindPlain(s, 2, record.IdLens);
        BindRelationValues(s, 3, record);
      });
}

// The ids in the arguments select the row; those inside record are not read, so the pair itself
// cannot be changed here. The 13 values take 1 to 13, hence 14 and 15 for the key.
bool ProjectorDatabaseWriter::UpdateRelation(int idProjector, int idLens,
                                             const RelationRecord& record, std::string* error) {
  if (Closed(error)) return false;
  return Run(error,
             "UPDATE Relations SET CommercialRatioMin=?, CommercialRatioMax=?, FormulaRatioLWSW=?, "
             "FormulaRatioLTSW=?, FormulaRatioLWL=?, FormulaRatioLTL=?, ImageCirclePolygon=?, "
             "IsDefault=?, CenterLensX=?, CenterLensY=?, PriorityLensesRange=?, LuminosityLossW=?, "
             "LuminosityLossT=? WHERE IdProjector=? AND IdLens=?;",
             [&](sqlite3_stmt* s) {
               BindRelationValues(s, 1, record);
               BindPlain(s, 14, idProjector);
               BindPlain(s, 15, idLens);
             });
}

// Conflicts recorded for this pair go with it, through the cascade on RelationAccessoryConflict.
bool ProjectorDatabaseWriter::DeleteRelation(int idProjector, int idLens, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Relations WHERE IdProjector=? AND IdLens=?;",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, idProjector);
               BindPlain(s, 2, idLens);
             });
}

int ProjectorDatabaseWriter::AddAccessory(const AccessoryRecord& record, std::string* error) {
  if (Closed(error)) return -1;
  return Insert(error,
                "INSERT INTO Accessories (Label, Ref, IdAccessoryType, IdBrand, Model3DName, "
                "IdPbrMaterial, Weight) VALUES (?,?,?,?,?,?,?);",
                [&](sqlite3_stmt* s) { BindAccessory(s, 1, record); });
}

bool ProjectorDatabaseWriter::InsertOrReplaceAccessory(int idAccessory,
                                                       const AccessoryRecord& record,
                                                       std::string* error) {
  if (Closed(error)) return false;
  return Run(
      error,
      "INSERT OR REPLACE INTO Accessories (IdAccessory, Label, Ref, IdAccessoryType, IdBrand, "
      "Model3DName, IdPbrMaterial, Weight) VALUES (?,?,?,?,?,?,?,?);",
      [&](sqlite3_stmt* s) {
        BindPlain(s, 1, idAccessory);
        BindAccessory(s, 2, record);
      });
}

bool ProjectorDatabaseWriter::UpdateAccessory(int idAccessory, const AccessoryRecord& record,
                                              std::string* error) {
  if (Closed(error)) return false;
  return Run(error,
             "UPDATE Accessories SET Label=?, Ref=?, IdAccessoryType=?, IdBrand=?, Model3DName=?, "
             "IdPbrMaterial=?, Weight=? WHERE IdAccessory=?;",
             [&](sqlite3_stmt* s) {
               BindAccessory(s, 1, record);
               BindPlain(s, 8, idAccessory);
             });
}

// The accessory's AccessoryFrame row and recorded conflicts are deleted with it by cascade.
bool ProjectorDatabaseWriter::DeleteAccessory(int idAccessory, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Accessories WHERE IdAccessory=?;",
             [&](sqlite3_stmt* s) { BindPlain(s, 1, idAccessory); });
}

// Ties an accessory to one projector and lens pair; AddOrReplaceProjectorAccessory writes a link
// that names no lens.
bool ProjectorDatabaseWriter::AddOrReplaceRelationAccessory(const RelationAccessoryRecord& record,
                                                            std::string* error) {
  if (Closed(error)) return false;
  return Run(error,
             "INSERT OR REPLACE INTO RelationAccessories (IdProjector, IdLens, IdAccessory) VALUES "
             "(?,?,?);",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, record.IdProjector);
               BindPlain(s, 2, record.IdLens);
               BindPlain(s, 3, record.IdAccessory);
             });
}

bool ProjectorDatabaseWriter::DeleteRelationAccessory(int idProjector, int idLens, int idAccessory,
                                                      std::string* error) {
  if (Closed(error)) return false;
  return Run(error,
             "DELETE FROM RelationAccessories WHERE IdProjector=? AND IdLens=? AND IdAccessory=?;",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, idProjector);
               BindPlain(s, 2, idLens);
               BindPlain(s, 3, idAccessory);
             });
}

bool ProjectorDatabaseWriter::AddOrReplaceProjectorAccessory(const ProjectorAccessoryRecord& record,
                                                             std::string* error) {
  if (Closed(error)) return false;
  return Run(error,
             "INSERT OR REPLACE INTO ProjectorAccessories (IdProjector, IdAccessory) VALUES (?,?);",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, record.IdProjector);
               BindPlain(s, 2, record.IdAccessory);
             });
}

bool ProjectorDatabaseWriter::DeleteProjectorAccessory(int idProjector, int idAccessory,
                                                       std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM ProjectorAccessories WHERE IdProjector=? AND IdAccessory=?;",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, idProjector);
               BindPlain(s, 2, idAccessory);
             });
}

bool ProjectorDatabaseWriter::UpsertAccessoryFrame(const AccessoryFrameRecord& record,
                                                   std::string* error) {
  if (Closed(error)) return false;
  // Tested here so that the message names the field and the value; the foreign key on FrameType
  // would fail without telling either.
  if (record.IdFrameType < 1)
    return SetError(
        error, "IdFrameType must name a FrameType row, got " + std::to_string(record.IdFrameType));
  // 0 is refused because it is neither a usable limit nor the marker for unknown. Negative values
  // pass and become NULL below, so -1 stores an unknown limit while 3 is stored as 3.
  if (record.StackMaxTableMount == 0)
    return SetError(error, "StackMaxTableMount must be at least 1, or -1 when unknown, got 0");
  if (record.StackMaxCeilingMount == 0)
    return SetError(error, "StackMaxCeilingMount must be at least 1, or -1 when unknown, got 0");
  return Run(error,
             "INSERT OR REPLACE INTO AccessoryFrame (IdAccessory, IdFrameType, StackMaxTableMount, "
             "StackMaxCeilingMount, StackHeight) VALUES (?,?,?,?,?);",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, record.IdAccessory);
               BindPlain(s, 2, record.IdFrameType);
               BindCountOrNull(s, 3, record.StackMaxTableMount);
               BindCountOrNull(s, 4, record.StackMaxCeilingMount);
               BindRealOrNull(s, 5, record.StackHeight);
             });
}

bool ProjectorDatabaseWriter::DeleteAccessoryFrame(int idAccessory, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM AccessoryFrame WHERE IdAccessory=?;",
             [&](sqlite3_stmt* s) { BindPlain(s, 1, idAccessory); });
}

bool ProjectorDatabaseWriter::AddOrReplaceRelationAccessoryConflict(
    const RelationAccessoryConflictRecord& record, std::string* error) {
  if (Closed(error)) return false;
  // The column is created as a plain INTEGER without a CHECK, so the two permitted values are
  // enforced here.
  if (record.ConflictType != 1 && record.ConflictType != 2)
    return SetError(error, "ConflictType must be 1 (shadow) or 2 (body), got " +
                               std::to_string(record.ConflictType));
  return Run(error,
             "INSERT OR REPLACE INTO RelationAccessoryConflict (IdProjector, IdLens, IdAccessory, "
             "ConflictType) VALUES (?,?,?,?);",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, record.IdProjector);
               BindPlain(s, 2, record.IdLens);
               BindPlain(s, 3, record.IdAccessory);
               BindPlain(s, 4, record.ConflictType);
             });
}

bool ProjectorDatabaseWriter::DeleteRelationAccessoryConflict(int idProjector, int idLens,
                                                              int idAccessory, std::string* error) {
  if (Closed(error)) return false;
  return Run(
      error,
      "DELETE FROM RelationAccessoryConflict WHERE IdProjector=? AND IdLens=? AND IdAccessory=?;",
      [&](sqlite3_stmt* s) {
        BindPlain(s, 1, idProjector);
        BindPlain(s, 2, idLens);
        BindPlain(s, 3, idAccessory);
      });
}

// Clears the accessory's conflicts for one projector across all lenses, where
// DeleteRelationAccessoryConflict removes the row of a single lens.
bool ProjectorDatabaseWriter::DeleteAccessoryConflictsForProjector(int idProjector, int idAccessory,
                                                                   std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM RelationAccessoryConflict WHERE IdProjector=? AND IdAccessory=?;",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, idProjector);
               BindPlain(s, 2, idAccessory);
             });
}

// The label identifies the material: a known one is updated under its id, a new one is inserted,
// and the id comes back either way.
int ProjectorDatabaseWriter::UpsertPbrMaterial(const PbrMaterialRecord& record,
                                               std::string* error) {
  if (Closed(error)) return -1;
  if (record.Label.empty()) {
    SetError(error, "a PBR material needs a Label");
    return -1;
  }
  const int id = PbrMaterialIdForLabel(connection, record.Label);
  if (id > 0) {
    const bool ok =
        Run(error,
            "UPDATE PbrMaterial SET AlbedoTextureId=?, AlbedoColor=?, NormalTextureId=?, "
            "RoughnessTextureId=?, RoughnessValue=?, MetalnessTextureId=?, MetalnessValue=?, "
            "OcclusionTextureId=?, EmissiveTextureId=?, EmissiveColor=?, EmissiveIntensity=? WHERE "
            "IdPbrMaterial=?;",
            [&](sqlite3_stmt* s) {
              // The label is absent from this statement, since it was the search key and already
              // matches.
              int at = 1;
              BindPbrColumns(s, at, record);
              BindPlain(s, at, id);
            });
    return ok ? id : -1;
  }
  return Insert(
      error,
      "INSERT INTO PbrMaterial (AlbedoTextureId, AlbedoColor, NormalTextureId, "
      "RoughnessTextureId, RoughnessValue, MetalnessTextureId, MetalnessValue, "
      "OcclusionTextureId, EmissiveTextureId, EmissiveColor, EmissiveIntensity, Label) VALUES "
      "(?,?,?,?,?,?,?,?,?,?,?,?);",
      [&](sqlite3_stmt* s) {
        int at = 1;
        BindPbrColumns(s, at, record);
        BindText(s, at, record.Label);
      });
}

// Finds the row by id, so it can give a material a new label, which UpsertPbrMaterial cannot.
bool ProjectorDatabaseWriter::UpdatePbrMaterial(int idPbrMaterial, const PbrMaterialRecord& record,
                                                std::string* error) {
  if (Closed(error)) return false;
  if (record.Label.empty()) return SetError(error, "a PBR material needs a Label");
  const int other = PbrMaterialIdForLabel(connection, record.Label);
  // Finding the material itself means the label is unchanged; finding another means the new label
  // would clash, and later lookups by label could not tell the two apart.
  if (other >= 1 && other != idPbrMaterial)
    return SetError(error, "another material is already labelled '" + record.Label + "'");
  const bool ok = Run(
      error,
      "UPDATE PbrMaterial SET AlbedoTextureId=?, AlbedoColor=?, NormalTextureId=?, "
      "RoughnessTextureId=?, RoughnessValue=?, MetalnessTextureId=?, MetalnessValue=?, "
      "OcclusionTextureId=?, EmissiveTextureId=?, EmissiveColor=?, EmissiveIntensity=?, Label=? "
      "WHERE IdPbrMaterial=?;",
      [&](sqlite3_stmt* s) {
        int at = 1;
        BindPbrColumns(s, at, record);
        BindText(s, at++, record.Label);
        BindPlain(s, at, idPbrMaterial);
      });
  if (!ok) return false;
  // An UPDATE that matches no row still succeeds, so the row count is what reveals an unknown id.
  // SQLite counts matched rows even when their values stay the same. It must be read before
  // another statement on this connection changes it.
  if (sqlite3_changes(connection) == 0)
    return SetError(error, "no PbrMaterial with id " + std::to_string(idPbrMaterial));
  return true;
}

bool ProjectorDatabaseWriter::DeletePbrMaterial(int idPbrMaterial, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM PbrMaterial WHERE IdPbrMaterial=?;",
             [&](sqlite3_stmt* s) { BindPlain(s, 1, idPbrMaterial); });
}

// The label is the key here too. An update keeps IdTexture, so materials that refer to the texture
// by id stay linked to it.
int ProjectorDatabaseWriter::UpsertTexture(const std::string& label, const std::string& fileName,
                                           const std::vector<std::uint8_t>& fileData,
                                           const std::string& mimeType, std::string* error) {
  if (Closed(error)) return -1;
  if (label.empty()) {
    SetError(error, "a texture needs a Label");
    return -1;
  }
  const int existing =
      IdForLabel(connection, "SELECT IdTexture FROM Texture WHERE Label=?;", label);
  if (existing < 1)
    return Insert(error,
                  "INSERT INTO Texture (FileName, FileData, MimeType, Label) VALUES (?,?,?,?);",
                  [&](sqlite3_stmt* s) {
                    BindText(s, 1, fileName);
                    BindBlobOrNull(s, 2, fileData);
                    BindText(s, 3, mimeType);
                    BindText(s, 4, label);
                  });
  const bool ok =
      Run(error, "UPDATE Texture SET FileName=?, FileData=?, MimeType=? WHERE IdTexture=?;",
          [&](sqlite3_stmt* s) {
            BindText(s, 1, fileName);
            // Empty data clears an image stored earlier instead of leaving it in place.
            BindBlobOrNull(s, 2, fileData);
            BindText(s, 3, mimeType);
            BindPlain(s, 4, existing);
          });
  return ok ? existing : -1;
}

bool ProjectorDatabaseWriter::DeleteTexture(int idTexture, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Texture WHERE IdTexture=?;",
             [&](sqlite3_stmt* s) { BindPlain(s, 1, idTexture); });
}

bool ProjectorDatabaseWriter::UpsertModel3D(const std::string& model3DName,
                                            const std::string& modelFile,
                                            const std::string& fileFormat, std::string* error) {
  if (Closed(error)) return false;
  if (model3DName.empty()) return SetError(error, "a 3D model needs a Model3DName");
  // CreatedAt is missing from the update part, so a model that is written again keeps the time of
  // its first insert; INSERT OR REPLACE would set a new one.
  return Run(error,
             "INSERT INTO Model3D (Model3DName, ModelFile, FileFormat, CreatedAt) VALUES "
             "(?,?,?,datetime('now')) ON CONFLICT(Model3DName) DO UPDATE SET "
             "ModelFile=excluded.ModelFile, FileFormat=excluded.FileFormat;",
             [&](sqlite3_stmt* s) {
               BindText(s, 1, model3DName);
               BindText(s, 2, modelFile);
               BindText(s, 3, fileFormat);
             });
}

// Adds a row with just the name and leaves an existing model untouched, file and format included.
bool ProjectorDatabaseWriter::EnsureModel3D(const std::string& model3DName, std::string* error) {
  if (Closed(error)) return false;
  if (model3DName.empty()) return SetError(error, "a 3D model needs a Model3DName");
  return Run(error, "INSERT OR IGNORE INTO Model3D (Model3DName) VALUES (?);",
             [&](sqlite3_stmt* s) { BindText(s, 1, model3DName); });
}

// Model3DMaterial refers to models by name without a foreign key, so the material slots stay until
// DeleteModel3DMaterialSlots removes them.
bool ProjectorDatabaseWriter::DeleteModel3D(const std::string& model3DName, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Model3D WHERE Model3DName=?;",
             [&](sqlite3_stmt* s) { BindText(s, 1, model3DName); });
}

bool ProjectorDatabaseWriter::DeleteAllModel3D(std::string* error) {
  if (Closed(error)) return false;
  return ExecuteRaw("DELETE FROM Model3D;", error);
}

bool ProjectorDatabaseWriter::SetModel3DMaterialSlot(const std::string& model3DName, int slotIndex,
                                                     const std::string& slotName, int idPbrMaterial,
                                                     int idPbrMaterialOn, std::string* error) {
  if (Closed(error)) return false;
  if (model3DName.empty()) return SetError(error, "Model3DName is empty");
  // Slot 0 is valid, unlike an id of 0. Material ids below 1 are stored as NULL, which leaves the
  // slot without that material.
  if (slotIndex < 0) return SetError(error, "SlotIndex must not be negative");
  return Run(
      error,
      "INSERT OR REPLACE INTO Model3DMaterial (Model3DName, SlotIndex, SlotName, IdPbrMaterial, "
      "IdPbrMaterialOn) VALUES (?,?,?,?,?);",
      [&](sqlite3_stmt* s) {
        BindText(s, 1, model3DName);
        BindPlain(s, 2, slotIndex);
        BindTextOrNull(s, 3, slotName);
        BindIdOrNull(s, 4, idPbrMaterial);
        BindIdOrNull(s, 5, idPbrMaterialOn);
      });
}

bool ProjectorDatabaseWriter::DeleteModel3DMaterialSlot(const std::string& model3DName,
                                                        int slotIndex, std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Model3DMaterial WHERE Model3DName=? AND SlotIndex=?;",
             [&](sqlite3_stmt* s) {
               BindText(s, 1, model3DName);
               BindPlain(s, 2, slotIndex);
             });
}

bool ProjectorDatabaseWriter::DeleteModel3DMaterialSlots(const std::string& model3DName,
                                                         std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM Model3DMaterial WHERE Model3DName=?;",
             [&](sqlite3_stmt* s) { BindText(s, 1, model3DName); });
}

// Table names cannot be bound as parameters, so the lookup methods build them into the SQL, and
// this list decides which names get that far. The match is exact, case included. A new entry needs
// a table with a Label column and an id column named Id plus the table name, as LampType has
// IdLampType.
bool ProjectorDatabaseWriter::IsLookupTable(const std::string& table) {
  static const char* const kLookupTables[] = {"ChipTechnology", "LampType",     "LensType",
                                              "AccessoryType",  "ChassisColor", "LensMounting",
                                              "FrameType"};
  for (const char* name : kLookupTables)
    if (table == name) return true;
  return false;
}

int ProjectorDatabaseWriter::GetOrCreateLookup(const std::string& table, const std::string& label,
                                               std::string* error) {
  if (Closed(error)) return -1;
  if (!IsLookupTable(table)) {
    SetError(error, "not a lookup table: " + table);
    return -1;
  }
  if (label.empty()) {
    SetError(error, "a lookup row needs a Label");
    return -1;
  }
  // Inserting first and skipping a clash lets one path serve new and known labels. ON
  // CONFLICT(Label) needs a UNIQUE constraint on Label, or the statement cannot be prepared.
  if (!Run(error, "INSERT INTO " + table + " (Label) VALUES (?) ON CONFLICT(Label) DO NOTHING;",
           [&](sqlite3_stmt* s) { BindText(s, 1, label); }))
    return -1;
  // The id is selected rather than taken from the last insert, because that value would be stale
  // when the label already existed.
  Statement select =
      Prepare(connection, "SELECT Id" + table + " FROM " + table + " WHERE Label=?;");
  if (!select) {
    SetError(error, sqlite3_errmsg(connection));
    return -1;
  }
  BindText(select.get(), 1, label);
  if (sqlite3_step(select.get()) != SQLITE_ROW) {
    SetError(error, "lookup row vanished after insert: " + table + " / " + label);
    return -1;
  }
  return sqlite3_column_int(select.get(), 0);
}

// Writes a label under a given id, which GetOrCreateLookup leaves to SQLite. Where Label is
// UNIQUE, REPLACE also acts on another row that already has it.
bool ProjectorDatabaseWriter::UpsertLookup(const std::string& table, int id,
                                           const std::string& label, std::string* error) {
  if (Closed(error)) return false;
  if (!IsLookupTable(table)) return SetError(error, "not a lookup table: " + table);
  return Run(error, "INSERT OR REPLACE INTO " + table + " (Id" + table + ", Label) VALUES (?,?);",
             [&](sqlite3_stmt* s) {
               BindPlain(s, 1, id);
               BindText(s, 2, label);
             });
}

// Fails while an enforced foreign key still points at the row, such as a projector's
// IdChassisColor.
bool ProjectorDatabaseWriter::DeleteLookup(const std::string& table, int id, std::string* error) {
  if (Closed(error)) return false;
  if (!IsLookupTable(table)) return SetError(error, "not a lookup table: " + table);
  return Run(error, "DELETE FROM " + table + " WHERE Id" + table + "=?;",
             [&](sqlite3_stmt* s) { BindPlain(s, 1, id); });
}

// The names are stored as plain text, and nothing here checks that such a table or column exists.
// A second call for the same pair changes the description alone.
bool ProjectorDatabaseWriter::SetSchemaMetadata(const std::string& tableName,
                                                const std::string& columnName,
                                                const std::string& description,
                                                std::string* error) {
  if (Closed(error)) return false;
  return Run(error,
             "INSERT INTO SchemaMetadata (TableName, ColumnName, Description) VALUES (?,?,?) ON "
             "CONFLICT(TableName, ColumnName) DO UPDATE SET Description=excluded.Description;",
             [&](sqlite3_stmt* s) {
               BindText(s, 1, tableName);
               BindText(s, 2, columnName);
               BindText(s, 3, description);
             });
}

bool ProjectorDatabaseWriter::DeleteSchemaMetadata(const std::string& tableName,
                                                   const std::string& columnName,
                                                   std::string* error) {
  if (Closed(error)) return false;
  return Run(error, "DELETE FROM SchemaMetadata WHERE TableName=? AND ColumnName=?;",
             [&](sqlite3_stmt* s) {
               BindText(s, 1, tableName);
               BindText(s, 2, columnName);
             });
}

bool ProjectorDatabaseWriter::ClearSchemaMetadata(std::string* error) {
  if (Closed(error)) return false;
  return ExecuteRaw("DELETE FROM SchemaMetadata;", error);
}

bool ProjectorDatabaseWriter::ResignManifest(const std::filesystem::path& manifestPath,
                                             const std::string& version, std::string* error) {
  // Works from the stored path and does not need Open. While the connection is open, recent
  // changes may still sit in the write-ahead log; after Close the file holds them itself.
  return DatabaseUpdater::WriteManifest(path, manifestPath, version, false, error);
}

}  // namespace kestrune
