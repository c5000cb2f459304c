// Body models, textures and listings: read from the catalogue file on demand,
// one connection per call.

#include <sqlite3.h>

#include "DatabaseFileOpener.h"
#include "Model3DGeometry.h"
#include "ProjectorDatabase.h"

namespace kestrune {

using detail::Prepare;
using detail::ReadOnlyConnection;
using detail::Statement;

namespace {

// Copies the text out, because SQLite's buffer ends with the next step or when the statement is
// finalised; NULL becomes an empty string.
std::string Text(sqlite3_stmt* s, int col) {
  const unsigned char* text = sqlite3_column_text(s, col);
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// SQLITE_TRANSIENT makes SQLite take its own copy, so text need not outlive the call.
void BindText(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

enum class Fetch { kFound, kAbsent, kUnreadable };

// The model document, or why there is none. Only kUnreadable (no connection,
// no statement, a failing step) may change on a later try.
Fetch FetchModelDocument(const std::filesystem::path& path, const std::string& name, std::string& text) {
  ReadOnlyConnection db = detail::OpenReadOnly(path);
  if (!db) return Fetch::kUnreadable;
  Statement stmt = Prepare(db.get(),
                           "SELECT ModelFile FROM Model3D WHERE Model3DName=? AND FileFormat IN "
                           "('json','procedural') LIMIT 1");
  if (!stmt) return Fetch::kUnreadable;
  BindText(stmt.get(), 1, name);
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) return Fetch::kAbsent;
  if (rc != SQLITE_ROW) return Fetch::kUnreadable;
  // The blob pointer is fetched before the byte count, the order SQLite recommends, as a type
  // conversion could change the length. Both hold only while the statement stays on this row,
  // hence the copy into text.
  const void* bytes = sqlite3_column_blob(stmt.get(), 0);
  const int length = sqlite3_column_bytes(stmt.get(), 0);
  if (!bytes || length <= 0) return Fetch::kAbsent;
  text.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
  return Fetch::kFound;
}

}  // namespace

// The cache keeps ownership of the geometry; callers get a borrowed pointer, or null for a name
// without a usable model. Misses are remembered too, as null entries, so asking again does not
// reopen the file.
const Model3DGeometry* ProjectorDatabase::GetModel3DGeometry(const std::string& name) const {
  if (name.empty() || !geometryCache_) return nullptr;  // no cache: a moved-from object
  Model3DGeometryCache& cache = *geometryCache_;
  {
    // The lock covers just the lookup. Reading and parsing run outside it, so a slow load does not
    // hold up threads that want other models.
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.models.find(name);
    if (it != cache.models.end()) return it->second.get();
  }

  std::string text;
  const Fetch fetch = FetchModelDocument(path_, name, text);
  // A file that could not be read just now (being replaced, say) is tried
  // again on the next call instead of being remembered as missing.
  if (fetch == Fetch::kUnreadable) return nullptr;
  std::unique_ptr<Model3DGeometry> model;
  if (fetch == Fetch::kFound) {
    auto parsed = std::make_unique<Model3DGeometry>();
    // A document that fails to parse leaves model null and is stored as such, like an absent one.
    if (ParseModel3DDocument(text, *parsed)) model = std::move(parsed);
  }

  std::lock_guard<std::mutex> lock(cache.mutex);
  // Two threads may have loaded the same name meanwhile. try_emplace keeps the first entry and the
  // later copy is discarded, so both get the same pointer and one already handed out is not freed.
  const auto [it, inserted] = cache.models.try_emplace(name, std::move(model));
  return it->second.get();
}

bool ProjectorDatabase::GetTextureBlob(int32_t idTexture, TextureBlob& out) const {
  if (idTexture <= 0) return false;
  ReadOnlyConnection db = detail::OpenReadOnly(path_);
  if (!db) return false;
  Statement stmt = Prepare(db.get(), "SELECT FileName, MimeType, FileData FROM Texture WHERE IdTexture = ?");
  if (!stmt) return false;
  sqlite3_bind_int(stmt.get(), 1, idTexture);
  if (sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_type(stmt.get(), 2) == SQLITE_NULL) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt.get(), 2));
  const int length = sqlite3_column_bytes(stmt.get(), 2);
  // A zero-length blob is treated like a missing one; SQLite returns a null pointer for it.
  if (!bytes || length <= 0) return false;
  // out is written once all checks have passed, so a false result leaves it unchanged.
  out.fileName = Text(stmt.get(), 0);
  out.mimeType = Text(stmt.get(), 1);
  out.data.assign(bytes, bytes + length);
  return true;
}

std::vector<Model3DInfo> ProjectorDatabase::GetModel3DList() const {
  std::vector<Model3DInfo> result;
  ReadOnlyConnection db = detail::OpenReadOnly(path_);
  if (!db) return result;
  Statement stmt = Prepare(db.get(),
                           "SELECT Model3DName, FileFormat, COALESCE(LENGTH(ModelFile), 0), "
                           "COALESCE(CreatedAt, '') FROM Model3D ORDER BY Model3DName");
  if (!stmt) return result;
  // Any result but a row ends the loop, an error included, so the rows read up to then are
  // returned.
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    result.push_back({Text(stmt.get(), 0), Text(stmt.get(), 1), sqlite3_column_int64(stmt.get(), 2),
                      Text(stmt.get(), 3)});
  }
  return result;
}

// Unlike the geometry lookup this reads the row afresh on each call and accepts any format. A row
// with neither file nor format still counts as found, with both strings empty.
bool ProjectorDatabase::GetModel3DFile(const std::string& name, std::string& modelFile,
                                       std::string& fileFormat) const {
  if (name.empty()) return false;
  ReadOnlyConnection db = detail::OpenReadOnly(path_);
  if (!db) return false;
  Statement stmt = Prepare(db.get(),
                           "SELECT COALESCE(ModelFile, ''), COALESCE(FileFormat, '') FROM Model3D WHERE "
                           "Model3DName = ? LIMIT 1");
  if (!stmt) return false;
  BindText(stmt.get(), 1, name);
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return false;
  modelFile = Text(stmt.get(), 0);
  fileFormat = Text(stmt.get(), 1);
  return true;
}

std::vector<TextureInfo> ProjectorDatabase::GetTextures() const {
  std::vector<TextureInfo> result;
  ReadOnlyConnection db = detail::OpenReadOnly(path_);
  if (!db) return result;
  // LENGTH of a NULL is NULL, so COALESCE is what reports a texture without image data as 0 bytes.
  Statement stmt = Prepare(db.get(),
                           "SELECT IdTexture, Label, COALESCE(FileName, ''), COALESCE(MimeType, ''), "
                           "COALESCE(LENGTH(FileData), 0) FROM Texture ORDER BY Label");
  if (!stmt) return result;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    result.push_back({sqlite3_column_int(stmt.get(), 0), Text(stmt.get(), 1), Text(stmt.get(), 2),
                      Text(stmt.get(), 3), sqlite3_column_int64(stmt.get(), 4)});
  }
  return result;
}

// Sorted by table, then column, so the descriptions of one table come out together. A database
// without the SchemaMetadata table gives an empty list, because the statement cannot be prepared.
std::vector<SchemaMetadataRecord> ProjectorDatabase::GetSchemaMetadata() const {
  std::vector<SchemaMetadataRecord> result;
  ReadOnlyConnection db = detail::OpenReadOnly(path_);
  if (!db) return result;
  Statement stmt = Prepare(db.get(),
                           "SELECT TableName, ColumnName, COALESCE(Description, '') FROM SchemaMetadata "
                           "ORDER BY TableName, ColumnName");
  if (!stmt) return result;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    result.push_back({Text(stmt.get(), 0), Text(stmt.get(), 1), Text(stmt.get(), 2)});
  }
  return result;
}

}  // namespace kestrune
