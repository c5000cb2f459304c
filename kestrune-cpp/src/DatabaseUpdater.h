#pragma once

// File-level steps around a catalogue file: deciphering into memory, the
// manifest beside a database, and putting a new database file in the place of
// the installed one. Static operations without state; they run on the
// caller's thread (the update client's), and two installs into one target
// must not overlap.

#include <cstdint>
#include <filesystem>
#include <functional>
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

  // Fetches an address into a file; true on success.
  using DownloadCallback = std::function<bool(
      const std::string& url, const std::filesystem::path& destination, std::string* error)>;

  // Puts a copy of `source` at `target`, replacing it whole (filereplace), so
  // that readers find the old file or the new one, never none; SQLite's journals
  // of the old file go with it.
  static bool ReplaceFileAtomically(const std::filesystem::path& source,
                                    const std::filesystem::path& target,
                                    std::string* error = nullptr);
  static bool ApplyVerifiedUpdate(const std::filesystem::path& newDatabase,
                                  const std::filesystem::path& manifest,
                                  const std::filesystem::path& target,
                                  std::string* error = nullptr);
  // Installs a downloaded database unchanged (still enciphered) once its size
  // and SHA-256 match the manifest's payload and it opens as a catalogue, then
  // installs the manifest beside it.
  static bool ApplyEncryptedAtRestUpdate(const std::filesystem::path& downloaded,
                                         const std::filesystem::path& downloadedManifest,
                                         const std::filesystem::path& installedDb,
                                         const std::filesystem::path& installedManifest,
                                         std::string* error = nullptr);
  static bool ValidateKeyAndIvSizes(const std::vector<uint8_t>& key,
                                    const std::vector<uint8_t>& iv,
                                    std::string* error = nullptr);
  static bool EncryptFileAes256Cbc(const std::filesystem::path& input,
                                   const std::filesystem::path& output,
                                   const std::vector<uint8_t>& key,
                                   const std::vector<uint8_t>& iv, std::string* error = nullptr);
  static bool DecryptFileAes256Cbc(const std::filesystem::path& input,
                                   const std::filesystem::path& output,
                                   const std::vector<uint8_t>& key,
                                   const std::vector<uint8_t>& iv, std::string* error = nullptr);
  // Deciphers a download with the caller's own key, checks the plaintext
  // against the manifest and installs it (the manifest is the caller's).
  static bool ApplyEncryptedUpdateFromDisk(const std::filesystem::path& encrypted,
                                           const std::filesystem::path& manifest,
                                           const std::filesystem::path& target,
                                           const std::vector<uint8_t>& key,
                                           const std::vector<uint8_t>& iv,
                                           std::string* error = nullptr);
  static bool ApplyEncryptedUpdateFromUrl(const std::string& url,
                                          const std::filesystem::path& target,
                                          const std::vector<uint8_t>& key,
                                          const std::vector<uint8_t>& iv,
                                          const DownloadCallback& download,
                                          std::string* error = nullptr);
};

}  // namespace kestrune
