// Refuses a local database file whose schema this plug-in cannot read.
#pragma once

#include <filesystem>

namespace cinema {

// Whether the plug-in can read the file's schema. Only plain SQLite files are examined:
// a file whose schema cannot be read (an enciphered one) is accepted. The first refusal
// of the process writes one console line. Any thread.
bool IsLocalDbSchemaSupported(const std::filesystem::path& file);

} // namespace cinema
