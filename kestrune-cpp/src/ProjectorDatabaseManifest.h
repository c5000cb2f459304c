#pragma once

// The database's schema version and the manifest that travels with a
// database file: a few key=value lines stating version, checksum and size.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune {

// The one major version this library reads.
inline constexpr int32_t kSchemaMajor = 1;

// Stored in a database as PRAGMA user_version = major * 1000 + minor.
struct SchemaVersion {
  int32_t major = 1;
  int32_t minor = 0;

  friend bool operator==(const SchemaVersion&, const SchemaVersion&) = default;
};

struct ProjectorDatabaseManifest {
  std::string version;
  std::string sha256;  // lower-case hexadecimal
  uint64_t size_bytes = 0;
  bool encrypted = false;
  SchemaVersion schema;
  std::string payload_hash;  // the downloadable payload, lower-case hexadecimal
  uint64_t payload_bytes = 0;
};

// "major.minor"; anything that is not two non-negative decimal numbers with a
// major of at least 1, each within 32 bits, reads as 1.0.
SchemaVersion ParseSchemaString(std::string_view text);
std::string FormatSchemaString(const SchemaVersion& schema);

// Reads PRAGMA user_version of a plain database file (never deciphers).
// The output is left alone on failure.
bool ReadDbSchema(const std::filesystem::path& dbPath, SchemaVersion* schema,
                  std::string* error = nullptr);

// The schema a stored user_version stands for: below 1 means 1.0.
SchemaVersion SchemaFromUserVersion(int32_t userVersion);

// Parses manifest text. Keys are matched only at the start of a line, in full;
// the first such line of each key counts. Fills the record only on success.
bool ParseManifestText(std::string_view text, ProjectorDatabaseManifest& manifest,
                       std::string* error = nullptr);

}  // namespace kestrune
