/*
 * Wraps one SQLite connection in a move-only class whose typed calls change catalogue rows from
 * the values or records they are given. Open comes before the row calls, and transaction calls can
 * group several of them, since all work on the same connection. Failure is told by the return
 * value, with text in an error string that the caller may leave out. Beneath the public calls, Run
 * and Insert take the SQL and a callback that binds its values, so preparing and stepping need not
 * be written out for each table.
 */
#pragma once

// The write side of the projector catalogue: opens an installed catalogue
// file read-write, brings its schema to the newest shape and changes rows in
// place. Used by one thread at a time, as a local object for one update; it
// has no lock of its own.

#include "ProjectorDatabaseManifest.h"
#include "ProjectorRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Only pointers to these types appear below, so forward declarations are enough and includers need
// no SQLite header.
struct sqlite3;
struct sqlite3_stmt;

namespace kestrune {

class ProjectorDatabaseWriter {
 public:
  // A constructor has no result to report a failure with, so opening is a separate step with its
  // own error string.
  explicit ProjectorDatabaseWriter(std::filesystem::path path);
  ProjectorDatabaseWriter(ProjectorDatabaseWriter&& other) noexcept;
  ProjectorDatabaseWriter& operator=(ProjectorDatabaseWriter&& other) noexcept;
  // The connection is a raw pointer with a single owner; a copy would leave two objects holding
  // the same handle.
  ProjectorDatabaseWriter(const ProjectorDatabaseWriter&) = delete;
  ProjectorDatabaseWriter& operator=(const ProjectorDatabaseWriter&) = delete;
  ~ProjectorDatabaseWriter();

  // Connection and schema.
  bool Open(std::string* error = nullptr);
  int Close();
  // Looks only at the pointer and asks SQLite nothing, so it does not tell whether a transaction
  // is open or the next statement will succeed.
  bool IsOpen() const { return connection != nullptr; }
  bool ExecuteRaw(const char* sql, std::string* error = nullptr);
  // Static, so it has no access to the connection or to the collected migration errors.
  static bool SetError(std::string* error, const std::string& text);
  bool SetSchemaVersion(int major, int minor, std::string* error = nullptr);
  SchemaVersion GetSchemaVersion() const;
  // The schema rebuilds that the last Open could not carry out (the table
  // then keeps its older shape); empty when every upgrade went through.
  const std::vector<std::string>& GetMigrationErrors() const { return migrationErrors; }

  // The Ensure calls return nothing and take no error string, so the call itself does not tell a
  // caller whether the schema changed.
  void EnsureChassisColorSchema();
  void EnsureLensMountingSchema();
  void EnsureSeriesSchema();
  void EnsureLensPrioritySchema();
  void EnsureModel3DMaterialSchema();
  void EnsureAccessoryFrameSchema();
  void EnsureSchemaMetadataSchema();
  void EnsureRelationLuminosityLossSchema();

  // Transactions.
  bool BeginTransaction(std::string* error = nullptr);
  // An SQLite transaction belongs to the connection, and a plain BEGIN does not nest. A commit
  // refused because the database is busy leaves the transaction open, so a false result still
  // needs another try or a rollback.
  bool CommitTransaction(std::string* error = nullptr);
  bool RollbackTransaction(std::string* error = nullptr);

  // Brands and series.
  int AddBrand(const std::string& label, std::string* error = nullptr);
  // The caller chooses the id here, whereas AddBrand hands one back.
  bool InsertOrReplaceBrand(int idBrand, const std::string& label, std::string* error = nullptr);
  bool UpdateBrand(int idBrand, const std::string& label, std::string* error = nullptr);
  bool DeleteBrand(int idBrand, std::string* error = nullptr);
  // The brand is part of the request because a series row belongs to one brand; the label alone
  // does not say which series is meant.
  int GetOrCreateSeries(int idBrand, const std::string& label, std::string* error = nullptr);
  bool InsertOrReplaceSeries(int idSerie, int idBrand, const std::string& label,
                             std::string* error = nullptr);
  bool UpdateSeries(int idSerie, int idBrand, const std::string& label,
                    std::string* error = nullptr);
  bool DeleteSeries(int idSerie, std::string* error = nullptr);

  // Projectors, lenses and their relations.
  int AddProjector(const ProjectorRecord& record, std::string* error = nullptr);
  // The row's id is its own argument although the record has an IdProjector too. Keep the two
  // equal, so that it cannot matter which one is read.
  bool UpdateProjector(int idProjector, const ProjectorRecord& record,
                       std::string* error = nullptr);
  bool DeleteProjector(int idProjector, std::string* error = nullptr);
  int AddLens(const LensRecord& record, std::string* error = nullptr);
  bool UpdateLens(int idLens, const LensRecord& record, std::string* error = nullptr);
  bool DeleteLens(int idLens, std::string* error = nullptr);
  bool AddOrReplaceRelation(const RelationRecord& record, std::string* error = nullptr);
  // A relation has no id of its own: projector and lens together name it. The record repeats both
  // ids, so they can differ from the pair given first.
  bool UpdateRelation(int idProjector, int idLens, const RelationRecord& record,
                      std::string* error = nullptr);
  bool DeleteRelation(int idProjector, int idLens, std::string* error = nullptr);

  // Accessories, their links, frames and conflicts.
  int AddAccessory(const AccessoryRecord& record, std::string* error = nullptr);
  bool InsertOrReplaceAccessory(int idAccessory, const AccessoryRecord& record,
                                std::string* error = nullptr);
  bool UpdateAccessory(int idAccessory, const AccessoryRecord& record,
                       std::string* error = nullptr);
  bool DeleteAccessory(int idAccessory, std::string* error = nullptr);
  bool AddOrReplaceRelationAccessory(const RelationAccessoryRecord& record,
                                     std::string* error = nullptr);
  bool DeleteRelationAccessory(int idProjector, int idLens, int idAccessory,
                               std::string* error = nullptr);
  bool AddOrReplaceProjectorAccessory(const ProjectorAccessoryRecord& record,
                                      std::string* error = nullptr);
  bool DeleteProjectorAccessory(int idProjector, int idAccessory, std::string* error = nullptr);
  // Frame data carries no id but the accessory's, which is why the delete below needs nothing
  // more.
  bool UpsertAccessoryFrame(const AccessoryFrameRecord& record, std::string* error = nullptr);
  bool DeleteAccessoryFrame(int idAccessory, std::string* error = nullptr);
  bool AddOrReplaceRelationAccessoryConflict(const RelationAccessoryConflictRecord& record,
                                             std::string* error = nullptr);
  bool DeleteRelationAccessoryConflict(int idProjector, int idLens, int idAccessory,
                                       std::string* error = nullptr);
  // Takes no lens id, so unlike the call above it cannot be limited to one lens.
  bool DeleteAccessoryConflictsForProjector(int idProjector, int idAccessory,
                                            std::string* error = nullptr);

  // Materials, textures and 3D models.
  int UpsertPbrMaterial(const PbrMaterialRecord& record, std::string* error = nullptr);
  bool UpdatePbrMaterial(int idPbrMaterial, const PbrMaterialRecord& record,
                         std::string* error = nullptr);
  bool DeletePbrMaterial(int idPbrMaterial, std::string* error = nullptr);
  // The file's bytes arrive as one vector, so the whole texture has to be in memory before the
  // call.
  int UpsertTexture(const std::string& label, const std::string& fileName,
                    const std::vector<std::uint8_t>& fileData, const std::string& mimeType,
                    std::string* error = nullptr);
  bool DeleteTexture(int idTexture, std::string* error = nullptr);
  // Models are named by text, not by number; projector, lens and accessory records point to them
  // with the same text in Model3DName.
  bool UpsertModel3D(const std::string& model3DName, const std::string& modelFile,
                     const std::string& fileFormat, std::string* error = nullptr);
  bool EnsureModel3D(const std::string& model3DName, std::string* error = nullptr);
  bool DeleteModel3D(const std::string& model3DName, std::string* error = nullptr);
  bool DeleteAllModel3D(std::string* error = nullptr);
  // Model name and slot index say which slot is meant; slotName is only a value stored with it.
  // The two materials are for the model at rest and when lit.
  bool SetModel3DMaterialSlot(const std::string& model3DName, int slotIndex,
                              const std::string& slotName, int idPbrMaterial, int idPbrMaterialOn,
                              std::string* error = nullptr);
  bool DeleteModel3DMaterialSlot(const std::string& model3DName, int slotIndex,
                                 std::string* error = nullptr);
  bool DeleteModel3DMaterialSlots(const std::string& model3DName, std::string* error = nullptr);

  // Lookup tables and column descriptions.
  static bool IsLookupTable(const std::string& table);
  // SQLite placeholders stand for values, never for table names, so a table chosen at run time has
  // to become part of the statement's text. IsLookupTable is the test for such names, and being
  // static it can be asked before any writer exists.
  int GetOrCreateLookup(const std::string& table, const std::string& label,
                        std::string* error = nullptr);
  bool UpsertLookup(const std::string& table, int id, const std::string& label,
                    std::string* error = nullptr);
  bool DeleteLookup(const std::string& table, int id, std::string* error = nullptr);
  bool SetSchemaMetadata(const std::string& tableName, const std::string& columnName,
                         const std::string& description, std::string* error = nullptr);
  bool DeleteSchemaMetadata(const std::string& tableName, const std::string& columnName,
                            std::string* error = nullptr);
  bool ClearSchemaMetadata(std::string* error = nullptr);

  // The version here is free text, apart from the major and minor numbers that SetSchemaVersion
  // takes.
  bool ResignManifest(const std::filesystem::path& manifestPath, const std::string& version,
                      std::string* error = nullptr);

 private:
  bool BindAndStep(sqlite3_stmt* statement, std::string* error);
  // True, with "database not open" in *error, when no connection is held.
  bool Closed(std::string* error) const;
  // Prepare, bind and step one writing statement (Insert answers the new rowid).
  bool Run(std::string* error, const std::string& sql,
           const std::function<void(sqlite3_stmt*)>& bind);
  // SQLite numbers placeholders from 1, so the callback's first bind index is 1, not 0. The id
  // comes back as an int, like the int32_t ids in the records, though an SQLite rowid can be 64
  // bits wide.
  int Insert(std::string* error, const std::string& sql,
             const std::function<void(sqlite3_stmt*)>& bind);
  // Gives neither a result nor an error text, so it suits only statements after whose failure the
  // work may go on.
  void RunQuietly(const char* sql);
  // With notNullOnly the question narrows to columns declared NOT NULL, which tells an older,
  // nullable form of a column from a newer one.
  bool HasColumn(const char* table, const char* column, bool notNullOnly = false) const;

  // Kept from construction, which is why Open takes no path.
  std::filesystem::path path;
  // Null means closed, and IsOpen relies on that. Closing must reset it and a move must clear it
  // in the source, or a stale or shared handle would pass for an open one.
  sqlite3* connection = nullptr;
  std::vector<std::string> migrationErrors;
};

}  // namespace kestrune
