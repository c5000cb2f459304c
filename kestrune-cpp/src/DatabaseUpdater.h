#pragma once

// File-level steps around a catalogue file: deciphering into memory and the
// manifest beside a database. Static operations without state; any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrune {

class DatabaseUpdater {
 public:
  // AES-256-CBC with PKCS#7 padding; the key is 32 bytes, the IV 16. The
  // output is emptied first and stays empty on failure.
  static bool DecryptFileToMemory(const std::filesystem::path& path,
                                  const std::vector<uint8_t>& key,
                                  const std::vector<uint8_t>& iv, std::vector<uint8_t>* out,
                                  std::string* error = nullptr);

  // Writes version, sha256, size_bytes, encrypted and schema of the file.
  // The manifest is replaced whole (written beside it, then renamed), so a
  // reader never sees half of it.
  static bool WriteManifest(const std::filesystem::path& dbPath,
                            const std::filesystem::path& manifestPath, const std::string& version,
                            bool encrypted, std::string* error = nullptr);

  // The file's path with ".manifest" appended to its name.
  static std::filesystem::path BuildSidecarManifestPath(const std::filesystem::path& path);
};

}  // namespace kestrune
