#include "DatabaseUpdater.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "DatabaseFileOpener.h"
#include "DatabasePack.h"
#include "ProjectorDatabase.h"
#include "ProjectorDatabaseManifest.h"
#include "ReplaceFile.h"

namespace kestrune {
namespace {

constexpr size_t kChunk = 65536;
constexpr int kBlock = 16;

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

}  // namespace

bool DatabaseUpdater::DecryptFileToMemory(const std::filesystem::path& path,
                                          const std::vector<uint8_t>& key,
                                          const std::vector<uint8_t>& iv,
                                          std::vector<uint8_t>* out, std::string* error) {
  if (!out) {
    SetError(error, "output must not be null");
    return false;
  }
  out->clear();
  if (key.size() != 32 || iv.size() != 16) {
    SetError(error, "invalid AES-256-CBC key or IV length");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetError(error, "unable to open input file");
    return false;
  }
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) {
    SetError(error, "unable to create OpenSSL cipher context");
    return false;
  }
  bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) == 1;
  // The plaintext is never longer than the ciphertext, so the output is sized
  // once from the file and each chunk deciphers straight into it.
  std::error_code ec;
  const auto fileSize = std::filesystem::file_size(path, ec);
  if (!ec) detail::ResizeImageBuffer(*out, static_cast<size_t>(fileSize) + 2 * kBlock);
  std::vector<uint8_t> chunk(kChunk);
  size_t length = 0;
  while (ok) {
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const auto got = in.gcount();
    if (got > 0) {
      // A file that grew since its size was read gets more room.
      const size_t room = length + static_cast<size_t>(got) + kBlock;
      if (out->size() < room) out->resize(std::max(room, out->size() * 2));
      int produced = 0;
      if (EVP_DecryptUpdate(ctx.get(), out->data() + length, &produced, chunk.data(),
                            static_cast<int>(got)) != 1) {
        ok = false;
        break;
      }
      length += static_cast<size_t>(produced);
    }
    if (!in) break;
  }
  if (ok) {
    if (out->size() < length + kBlock) out->resize(length + kBlock);
    int produced = 0;
    ok = EVP_DecryptFinal_ex(ctx.get(), out->data() + length, &produced) == 1;
    length += static_cast<size_t>(produced);
  }
  out->resize(length);
  if (!ok) {
    out->clear();
    out->shrink_to_fit();
    SetError(error, "AES decryption failed");
    return false;
  }
  return true;
}

bool DatabaseUpdater::WriteManifest(const std::filesystem::path& dbPath,
                                    const std::filesystem::path& manifestPath,
                                    const std::string& version, bool encrypted,
                                    std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(dbPath, ec)) {
    SetError(error, "database file does not exist");
    return false;
  }
  const auto size = std::filesystem::file_size(dbPath, ec);
  if (ec) {
    SetError(error, "unable to read database file size");
    return false;
  }
  const std::string hash = ProjectorDatabase::ComputeSha256File(dbPath);
  if (hash.empty()) {
    SetError(error, "unable to compute database sha256");
    return false;
  }
  SchemaVersion schema;
  ReadDbSchema(dbPath, &schema);
  std::ostringstream text;
  text << "version=" << version << '\n'
       << "sha256=" << hash << '\n'
       << "size_bytes=" << size << '\n'
       << "encrypted=" << (encrypted ? "1" : "0") << '\n'
       << "schema=" << FormatSchemaString(schema) << '\n';
  if (const std::string why = filereplace::Replace(manifestPath.native(), text.str()); !why.empty()) {
    SetError(error, "unable to create manifest file");
    return false;
  }
  return true;
}

std::filesystem::path DatabaseUpdater::BuildSidecarManifestPath(const std::filesystem::path& path) {
  std::filesystem::path result = path;
  result += ".manifest";
  return result;
}

// --- Installation ----------------------------------------------------------------

namespace {

bool Fail(std::string* error, const std::string& message) {
  SetError(error, message);
  return false;
}

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix) {
  std::filesystem::path result = path;
  result += suffix;
  return result;
}

// Flushes a folder, so that renames and new names in it reach the disk.
void SyncFolder(const std::filesystem::path& folder) {
  FdCloser dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
}

// A source that cannot be read, with the system's words.
struct ReadFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How far a copy over a file came before it failed.
enum class CopyStep { kOpeningSource, kReplacingTarget, kCopying, kPromoting };

// Replaces `to` whole with a copy of `from`; empty, or why not (`to` then stays as it
// was). Readers of `to` always find a whole file, the old one or the new one. `step`
// tells which step a failure ended: the source, the target refused (a folder stands
// there), the copy while it was made, or its promotion once whole.
std::string CopyOver(const std::filesystem::path& from, const std::filesystem::path& to,
                     CopyStep* step = nullptr) {
  CopyStep unasked = CopyStep::kOpeningSource;
  CopyStep& reached = step ? *step : unasked;
  reached = CopyStep::kOpeningSource;
  FdCloser in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::strerror(errno);
  reached = CopyStep::kReplacingTarget;
  try {
    return filereplace::Replace(to.native(), [&](filereplace::Sink& sink) {
      reached = CopyStep::kCopying;
      std::vector<char> buffer(1 << 16);
      for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
          if (errno == EINTR) continue;
          throw ReadFailed(std::strerror(errno));
        }
        sink.Write(std::string_view(buffer.data(), static_cast<size_t>(got)));
      }
      reached = CopyStep::kPromoting;
    });
  } catch (const ReadFailed& failed) {
    return failed.what();
  }
}

// The database's replacement: the folder made, the file replaced whole, and the journals
// SQLite kept beside the old file removed, so that none is applied to the new one.
bool InstallDatabase(const std::filesystem::path& source, const std::filesystem::path& target,
                     std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = target.parent_path();
  if (!folder.empty() && !fs::create_directories(folder, ec) && ec)
    return Fail(error, "unable to create target directory");
  CopyStep step = CopyStep::kOpeningSource;
  if (const std::string why = CopyOver(source, target, &step); !why.empty()) {
    switch (step) {
      case CopyStep::kOpeningSource:
      case CopyStep::kCopying: return Fail(error, "unable to copy update package to staging path");
      case CopyStep::kReplacingTarget: return Fail(error, "unable to replace target database: " + why);
      case CopyStep::kPromoting: return Fail(error, "unable to promote staged database");
    }
  }
  // The staging copy and backup earlier installers kept under these names are theirs to
  // clear, as are SQLite's journals of the old file (none may be applied to the new one).
  for (const char* suffix : {".new", ".bak", "-wal", "-shm"}) fs::remove(WithSuffix(target, suffix), ec);
  return true;
}

}  // namespace

bool DatabaseUpdater::ReplaceFileAtomically(const std::filesystem::path& source,
                                            const std::filesystem::path& target,
                                            std::string* error) {
  return InstallDatabase(source, target, error);
}

bool DatabaseUpdater::ApplyVerifiedUpdate(const std::filesystem::path& newDatabase,
                                          const std::filesystem::path& manifest,
                                          const std::filesystem::path& target,
                                          std::string* error) {
  if (!ProjectorDatabase::VerifyDatabaseFile(manifest, newDatabase, error)) return false;
  return ReplaceFileAtomically(newDatabase, target, error);
}

namespace {

// A staged manifest left by an install that stopped between putting the
// database in place and putting its manifest in place: finish the switch when
// the staged manifest describes the installed file, else drop it.
void FinishInterruptedInstall(const std::filesystem::path& installedDb,
                              const std::filesystem::path& installedManifest) {
  const std::filesystem::path staged = WithSuffix(installedManifest, ".new");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(staged, ec)) return;
  ProjectorDatabaseManifest manifest;
  if (ProjectorDatabase::ParseManifestFile(staged, manifest, nullptr) &&
      !manifest.payload_hash.empty() &&
      ProjectorDatabase::ComputeSha256File(installedDb) == manifest.payload_hash &&
      ::rename(staged.c_str(), installedManifest.c_str()) == 0) {
    SyncFolder(installedManifest.parent_path());
    return;
  }
  std::filesystem::remove(staged, ec);
}

// Proves that a file opens as a catalogue (deciphered and unpacked as the
// reader would) and that SQLite finds it sound.
bool OpensAsCatalogue(const std::filesystem::path& file, std::string* why) {
  detail::ReadOnlyConnection db = detail::OpenReadOnly(file);
  if (!db) {
    *why = "it does not open as a database";
    return false;
  }
  detail::Statement check = detail::Prepare(db.get(), "PRAGMA quick_check;");
  if (!check || sqlite3_step(check.get()) != SQLITE_ROW) {
    *why = sqlite3_errmsg(db.get());
    return false;
  }
  const unsigned char* verdict = sqlite3_column_text(check.get(), 0);
  if (!verdict || std::string(reinterpret_cast<const char*>(verdict)) != "ok") {
    *why = verdict ? reinterpret_cast<const char*>(verdict) : "no verdict";
    return false;
  }
  return true;
}

}  // namespace

bool DatabaseUpdater::ApplyEncryptedAtRestUpdate(const std::filesystem::path& downloaded,
                                                 const std::filesystem::path& downloadedManifest,
                                                 const std::filesystem::path& installedDb,
                                                 const std::filesystem::path& installedManifest,
                                                 std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  FinishInterruptedInstall(installedDb, installedManifest);

  if (!fs::exists(downloaded, ec))
    return Fail(error, "downloaded encrypted database does not exist");
  ProjectorDatabaseManifest manifest;
  std::string why;
  if (!ProjectorDatabase::ParseManifestFile(downloadedManifest, manifest, &why))
    return Fail(error, "cannot parse remote manifest: " + why);
  if (manifest.payload_hash.empty() || manifest.payload_bytes == 0)
    return Fail(error,
                "remote manifest carries no payload_hash/payload_bytes: the CDN is not "
                "published for encrypted-at-rest clients");
  const std::uintmax_t size = fs::file_size(downloaded, ec);
  if (ec || size != manifest.payload_bytes)
    return Fail(error, "downloaded file size does not match payload_bytes (truncated download?)");
  const std::string hash = ProjectorDatabase::ComputeSha256File(downloaded);
  if (hash.empty() || hash != manifest.payload_hash)
    return Fail(error, "downloaded file hash does not match payload_hash");
  // The payload's checksum proves only that it arrived as published; it must
  // also open, or the installed catalogue would be lost for nothing.
  if (!OpensAsCatalogue(downloaded, &why))
    return Fail(error, "downloaded database does not open as a catalogue: " + why);

  // The manifest is staged whole before the database moves, so that what
  // follows is two renames, and an interrupted pair is finished next time.
  const fs::path stagedManifest = WithSuffix(installedManifest, ".new");
  for (const fs::path& folder : {installedDb.parent_path(), installedManifest.parent_path()}) {
    if (!folder.empty() && !fs::create_directories(folder, ec) && ec)
      return Fail(error, "unable to install encrypted database: unable to create target directory");
  }
  ProjectorDatabaseManifest staged;
  why = CopyOver(downloadedManifest, stagedManifest);
  if (!why.empty() || !ProjectorDatabase::ParseManifestFile(stagedManifest, staged, &why)) {
    fs::remove(stagedManifest, ec);
    return Fail(error, "unable to install encrypted database: unable to stage manifest: " + why);
  }
  // The database's rename and the manifest's follow each other; an install stopped
  // between them is finished by the next one (FinishInterruptedInstall).
  if (!InstallDatabase(downloaded, installedDb, &why)) {
    fs::remove(stagedManifest, ec);
    return Fail(error, "unable to install encrypted database: " + why);
  }
  const bool manifestInstalled = ::rename(stagedManifest.c_str(), installedManifest.c_str()) == 0;
  const std::string manifestWhy = manifestInstalled ? "" : std::strerror(errno);
  SyncFolder(installedManifest.parent_path());
  if (!manifestInstalled) {
    fs::remove(stagedManifest, ec);
    return Fail(error, "database installed but manifest update failed: " + manifestWhy);
  }
  return true;
}

bool DatabaseUpdater::ValidateKeyAndIvSizes(const std::vector<uint8_t>& key,
                                            const std::vector<uint8_t>& iv, std::string* error) {
  if (key.size() == 32 && iv.size() == 16) return true;
  return Fail(error, "invalid AES-256-CBC key or IV length");
}

namespace {

// Streams a file through AES-256-CBC in 4 KiB chunks. A failed run removes
// its output: half a plaintext must not stay on disk.
bool CipherFile(bool encrypt, const std::filesystem::path& input,
                const std::filesystem::path& output, const std::vector<uint8_t>& key,
                const std::vector<uint8_t>& iv, std::string* error) {
  if (!DatabaseUpdater::ValidateKeyAndIvSizes(key, iv, error)) return false;
  std::ifstream in(input, std::ios::binary);
  if (!in) return Fail(error, "unable to open input file");
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) return Fail(error, "unable to open output file");
  const auto fail = [&](const char* text) {
    out.close();
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return Fail(error, text);
  };
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  if (!context) return fail("unable to create OpenSSL cipher context");
  const char* failure = encrypt ? "AES encryption failed" : "AES decryption failed";
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                        encrypt ? 1 : 0) != 1)
    return fail(failure);
  std::vector<unsigned char> chunk(4096);
  std::vector<unsigned char> result(4096 + 32);
  while (in && out) {
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    int produced = 0;
    if (EVP_CipherUpdate(context.get(), result.data(), &produced, chunk.data(),
                         static_cast<int>(got)) != 1)
      return fail(failure);
    out.write(reinterpret_cast<const char*>(result.data()), produced);
  }
  if (in.bad() || !out) return fail(failure);
  int produced = 0;
  if (EVP_CipherFinal_ex(context.get(), result.data(), &produced) != 1) return fail(failure);
  out.write(reinterpret_cast<const char*>(result.data()), produced);
  out.close();
  if (!out) return fail(failure);
  return true;
}

std::string TickCount() {
  return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

bool DatabaseUpdater::EncryptFileAes256Cbc(const std::filesystem::path& input,
                                           const std::filesystem::path& output,
                                           const std::vector<uint8_t>& key,
                                           const std::vector<uint8_t>& iv, std::string* error) {
  return CipherFile(true, input, output, key, iv, error);
}

bool DatabaseUpdater::DecryptFileAes256Cbc(const std::filesystem::path& input,
                                           const std::filesystem::path& output,
                                           const std::vector<uint8_t>& key,
                                           const std::vector<uint8_t>& iv, std::string* error) {
  return CipherFile(false, input, output, key, iv, error);
}

bool DatabaseUpdater::ApplyEncryptedUpdateFromDisk(const std::filesystem::path& encrypted,
                                                   const std::filesystem::path& manifest,
                                                   const std::filesystem::path& target,
                                                   const std::vector<uint8_t>& key,
                                                   const std::vector<uint8_t>& iv,
                                                   std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!ValidateKeyAndIvSizes(key, iv, error)) return false;
  if (!fs::exists(encrypted, ec)) return Fail(error, "encrypted database file does not exist");
  if (!fs::exists(manifest, ec)) return Fail(error, "manifest file does not exist");
  const fs::path plain = WithSuffix(target, ("." + TickCount() + ".dec").c_str());
  if (!target.parent_path().empty()) fs::create_directories(target.parent_path(), ec);
  std::string why;
  if (!DecryptFileAes256Cbc(encrypted, plain, key, iv, &why))
    return Fail(error, "unable to decrypt update file: " + why);
  if (!ProjectorDatabase::VerifyDatabaseFile(manifest, plain, &why)) {
    fs::remove(plain, ec);
    return Fail(error, "manifest verification failed after decrypt: " + why);
  }
  const bool installed = ReplaceFileAtomically(plain, target, &why);
  fs::remove(plain, ec);
  if (!installed) return Fail(error, "unable to apply verified update: " + why);
  return true;
}

bool DatabaseUpdater::ApplyEncryptedUpdateFromUrl(const std::string& url,
                                                  const std::filesystem::path& target,
                                                  const std::vector<uint8_t>& key,
                                                  const std::vector<uint8_t>& iv,
                                                  const DownloadCallback& download,
                                                  std::string* error) {
  namespace fs = std::filesystem;
  if (url.empty()) return Fail(error, "encrypted database URL is empty");
  if (!download) return Fail(error, "download callback is not configured");
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec) / "kestrune-db-update";
  fs::create_directories(folder, ec);
  const fs::path database = folder / ("projectors-" + TickCount() + ".db.enc");
  const fs::path manifest = BuildSidecarManifestPath(database);
  // Whatever the outcome, the downloads go, and so does the folder once nothing
  // else is in it (another install may be using it).
  struct Cleanup {
    const fs::path& folder;
    const fs::path& database;
    const fs::path& manifest;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove(database, ignored);
      fs::remove(manifest, ignored);
      fs::remove(folder, ignored);
    }
  } cleanup{folder, database, manifest};
  std::string why;
  if (!download(url, database, &why)) return Fail(error, "unable to download encrypted database: " + why);
  if (!download(url + ".manifest", manifest, &why))
    return Fail(error, "unable to download manifest: " + why);
  return ApplyEncryptedUpdateFromDisk(database, manifest, target, key, iv, error);
}

}  // namespace kestrune
