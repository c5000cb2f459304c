// Builds the development catalogue from its SQL text, then its enciphered
// variants (SQLite image, packed container, WAL-mode image), their manifests,
// the plug-in folder layout and the legacy-schema fixtures.

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseCipherKey.h"
#include "DatabasePack.h"
#include "DatabaseUpdater.h"
#include "ProjectorDatabase.h"
#include "ProjectorDatabaseManifest.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Filled by main and read-only afterwards. The key and IV stay as hex text until Build decodes and
// measures them; legacy may be empty, and then no fixtures are made.
struct Options {
  fs::path out, modules, schema, data;
  std::string keyHex, ivHex, version;
  std::vector<fs::path> legacy;
};

// Returns false so that a caller can report and give up in one statement, as in return Fail(...).
bool Fail(const std::string& message) {
  std::cerr << "devdb_build: " << message << '\n';
  return false;
}

bool ReadFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a full disk shows up in the stream state before it is tested. A
  // failed open sets the same state, which lets one check cover open, write and close.
  out.close();
  return static_cast<bool>(out);
}

// Runs the scripts in order on one connection to a fresh database. The first failing statement
// ends the run, and the partly built file stays on disk.
bool ExecScripts(const fs::path& dbPath, const std::vector<fs::path>& scripts) {
  std::error_code ec;
  // Starts from an empty database, since CREATE statements would collide with tables from an
  // earlier run. A file that does not exist is no error here.
  fs::remove(dbPath, ec);
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(dbPath.string().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when the open fails, and it still has to be closed;
    // closing null does nothing.
    sqlite3_close(raw);
    return Fail("cannot create " + dbPath.string());
  }
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
  for (const fs::path& script : scripts) {
    std::string sql;
    if (!ReadFile(script, sql)) return Fail("cannot read " + script.string());
    char* message = nullptr;
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // The text is copied first because sqlite3_free releases the buffer that message points to.
      const std::string text = message ? message : "unknown error";
      sqlite3_free(message);
      return Fail(script.string() + ": " + text);
    }
  }
  return true;
}

// AES-256-CBC with OpenSSL's default padding. OpenSSL reads 32 key bytes and 16 IV bytes through
// bare pointers, so the caller must have checked both lengths, as Build does.
bool Encipher(const Bytes& plain, const Bytes& key, const Bytes& iv, Bytes& out) {
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(),
                                                                  EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1) {
    return false;
  }
  // Padding adds 1 to 16 bytes, so one extra block is always enough. A 100-byte input yields 96
  // bytes from the update and 16 from the final call, 112 in all; a 4096-byte input yields 4112.
  out.resize(plain.size() + 16);
  int produced = 0, last = 0;
  if (EVP_EncryptUpdate(ctx.get(), out.data(), &produced, plain.data(), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + produced, &last) != 1) {
    return false;
  }
  // Drops the unused tail, so that the file size and payload hash cover ciphertext alone.
  out.resize(static_cast<size_t>(produced + last));
  return true;
}

// The manifest of an enciphered file as the update server publishes it: the
// database it holds (size, checksum, schema) and the payload as downloaded.
bool WriteEncipheredManifest(const fs::path& plainDb, const fs::path& enciphered,
                             const fs::path& manifest, const std::string& version) {
  kestrune::SchemaVersion schema;
  kestrune::ReadDbSchema(plainDb, &schema);
  std::ofstream out(manifest, std::ios::binary | std::ios::trunc);
  out << "version=" << version << '\n'
      << "sha256=" << kestrune::ProjectorDatabase::ComputeSha256File(plainDb) << '\n'
      << "size_bytes=" << fs::file_size(plainDb) << '\n'
      << "encrypted=1\n"
      << "schema=" << kestrune::FormatSchemaString(schema) << '\n'
      << "payload_hash=" << kestrune::ProjectorDatabase::ComputeSha256File(enciphered) << '\n'
      << "payload_bytes=" << fs::file_size(enciphered) << '\n';
  out.close();
  return static_cast<bool>(out);
}

// plaintext is what gets enciphered, while plainDb is the database the manifest describes. They
// differ for the packed variant, where plaintext is the container. The target is written first
// because the manifest hashes and measures it from disk.
bool EncipherVariant(const Options& o, const fs::path& plainDb, const Bytes& plaintext,
                     const Bytes& key, const Bytes& iv, const fs::path& target) {
  Bytes cipher;
  if (!Encipher(plaintext, key, iv, cipher)) return Fail("cannot encipher " + target.string());
  if (!WriteFile(target, cipher.data(), cipher.size())) return Fail("cannot write " + target.string());
  fs::path manifest = target;
  // Two extensions come off: projectors-image.db.enc becomes projectors-image.db, then
  // projectors-image.manifest.
  manifest.replace_extension().replace_extension(".manifest");
  if (!WriteEncipheredManifest(plainDb, target, manifest, o.version)) {
    return Fail("cannot write " + manifest.string());
  }
  return true;
}

bool Build(const Options& o) {
  Bytes key, iv;
  if (!kestrune::ParseHexBytes(o.keyHex, key) || key.size() != 32 ||
      !kestrune::ParseHexBytes(o.ivHex, iv) || iv.size() != 16) {
    return Fail("the key must be 64 and the IV 32 hexadecimal digits");
  }
  // Errors are not checked here; a directory that could not be made shows up when the first file
  // in it cannot be created.
  std::error_code ec;
  fs::create_directories(o.out / "variants", ec);
  fs::create_directories(o.out / "legacy", ec);
  fs::create_directories(o.modules, ec);

  const fs::path plainDb = o.out / "projectors.db";
  // The schema runs before the data, whose rows need the tables. ExecScripts closes its connection
  // on return, so the file can then be hashed and read as a whole.
  if (!ExecScripts(plainDb, {o.schema, o.data})) return false;
  std::string error;
  if (!kestrune::DatabaseUpdater::WriteManifest(plainDb, o.out / "projectors.manifest", o.version, false,
                                                &error)) {
    return Fail(error);
  }

  std::string imageText;
  if (!ReadFile(plainDb, imageText)) return Fail("cannot read " + plainDb.string());
  const Bytes image(imageText.begin(), imageText.end());
  if (!EncipherVariant(o, plainDb, image, key, iv, o.out / "variants" / "projectors-image.db.enc")) return false;

  Bytes packed;
  if (!kestrune::DatabasePack::Pack(image, &packed, &error)) return Fail(error);
  const fs::path packedEnc = o.out / "variants" / "projectors-packed.db.enc";
  if (!EncipherVariant(o, plainDb, packed, key, iv, packedEnc)) return false;

  // The same catalogue left in write-ahead-log mode, as a writer leaves it.
  const fs::path walDb = o.out / "variants" / "projectors-wal.db";
  fs::copy_file(plainDb, walDb, fs::copy_options::overwrite_existing, ec);
  if (ec) return Fail("cannot copy " + walDb.string());
  {
    sqlite3* db = nullptr;
    sqlite3_open_v2(walDb.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite records WAL mode in the database header, so it outlives this connection and travels
    // inside the enciphered copy.
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    // Closing the last connection folds any log back into the main file, so this must come before
    // the file is read. It also precedes the check of rc so that both outcomes release the handle.
    sqlite3_close(db);
    if (rc != SQLITE_OK) return Fail("cannot switch " + walDb.string() + " to WAL");
    fs::remove(walDb.string() + "-wal", ec);
    fs::remove(walDb.string() + "-shm", ec);
  }
  std::string walText;
  if (!ReadFile(walDb, walText)) return Fail("cannot read " + walDb.string());
  // walDb, not plainDb, goes to the manifest: the changed header gives this copy a different
  // checksum.
  if (!EncipherVariant(o, walDb, Bytes(walText.begin(), walText.end()), key, iv,
                       o.out / "variants" / "projectors-wal.db.enc")) {
    return false;
  }

  // The plug-in folder holds the packed, enciphered catalogue.
  fs::copy_file(packedEnc, o.modules / "projectors.db.enc", fs::copy_options::overwrite_existing, ec);
  if (ec) return Fail("cannot lay out " + (o.modules / "projectors.db.enc").string());
  // EncipherVariant wrote this manifest beside packedEnc, so its payload hash matches the file
  // just copied. Only the name changes.
  fs::copy_file(o.out / "variants" / "projectors-packed.manifest", o.modules / "projectors.manifest",
                fs::copy_options::overwrite_existing, ec);
  if (ec) return Fail("cannot lay out " + (o.modules / "projectors.manifest").string());

  // Each script builds its own database and must create its own tables. old.sql gives
  // legacy/old.db; a second script with the same stem would replace it.
  for (const fs::path& script : o.legacy) {
    if (!ExecScripts(o.out / "legacy" / (script.stem().string() + ".db"), {script})) return false;
  }
  return true;
}

}  // namespace

// Exits with 0 on success, 1 when the build fails and 2 for a bad command line.
int main(int argc, char** argv) {
  Options o;
  // Where bare arguments go. Only --legacy sets it and each other option clears it, so in
  // "--legacy a.sql b.sql --out d c.sql" the first two scripts are collected and c.sql is
  // rejected.
  std::vector<fs::path>* list = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the following argument and advances i past it. With none left it gives an empty
    // string, which the check after the loop catches for the required paths.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--out") o.out = next(), list = nullptr;
    else if (arg == "--modules") o.modules = next(), list = nullptr;
    else if (arg == "--key") o.keyHex = next(), list = nullptr;
    else if (arg == "--iv") o.ivHex = next(), list = nullptr;
    else if (arg == "--version") o.version = next(), list = nullptr;
    else if (arg == "--schema") o.schema = next(), list = nullptr;
    else if (arg == "--data") o.data = next(), list = nullptr;
    else if (arg == "--legacy") list = &o.legacy;
    else if (list) list->push_back(arg);
    else return Fail("unexpected argument " + arg), 2;
  }
  // An empty key or IV gets past this test and is refused by the length check in Build, with exit
  // code 1.
  if (o.out.empty() || o.modules.empty() || o.schema.empty() || o.data.empty()) {
    std::cerr << "usage: devdb_build --out DIR --modules DIR --key HEX --iv HEX --version TEXT "
                 "--schema SQL --data SQL [--legacy SQL...]\n";
    return 2;
  }
  return Build(o) ? 0 : 1;
}
