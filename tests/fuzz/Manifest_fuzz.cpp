// Any manifest text: the reader answers without crashing, fills the record
// only on success, and a schema it reads formats back to the same schema.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ProjectorDatabaseManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrune::ProjectorDatabaseManifest manifest;
  manifest.version = "untouched";
  std::string error;
  const bool read = kestrune::ParseManifestText(text, manifest, &error);
  if (!read && (error.empty() || manifest.version != "untouched")) std::abort();
  const kestrune::SchemaVersion schema = kestrune::ParseSchemaString(text);
  if (schema.major < 1 || schema.minor < 0) std::abort();
  if (!(kestrune::ParseSchemaString(kestrune::FormatSchemaString(schema)) == schema)) std::abort();
  return 0;
}
