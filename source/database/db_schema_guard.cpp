/*
 * Compares the major schema version of a database file with the one this plug-in reads, and
 * refuses a file that differs.
 */
#include "database/db_schema_guard.h"

#include <cinema/cinema.h>

#include <ProjectorDatabaseManifest.h>

#include <atomic>

namespace cinema {
namespace {
std::atomic<bool> g_logged{false};
} // namespace

bool IsLocalDbSchemaSupported(const std::filesystem::path& file) {
  kestrune::SchemaVersion schema;
  if (!kestrune::ReadDbSchema(file, &schema)) return true;
  // Minor versions are not compared: if the supported major were 2, both 2.0 and 2.9 would pass.
  if (schema.major == kestrune::kSchemaMajor) return true;
  if (!g_logged.exchange(true))
    maxon::ApplicationOutput("[Projector] database @ uses schema @.@ but this plugin supports schema @.x \xE2\x80\x94 update the plugin",
                             file.string(), schema.major, schema.minor, kestrune::kSchemaMajor);
  return false;
}

} // namespace cinema
