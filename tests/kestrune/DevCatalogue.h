/*
 * Locates the generated catalogue files through paths fixed at build time and gives tests the
 * means to build their own variants. A test takes a private folder, fills it with a database made
 * from SQL or with raw bytes, and can encipher the result with the same key that the installed
 * provider hands out. The key provider is process-wide state, so it has to be installed before
 * code that asks for the key runs.
 */
#pragma once

// The generated development catalogue and helpers to make small catalogues
// from SQL text inside a test.

#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "DatabaseCipherKey.h"
#include "corpus.h"

namespace kestrune::testing {

namespace fs = std::filesystem;

inline fs::path DevDir() { return BW_DEV_DB_DIR; }
inline fs::path DevPlain() { return DevDir() / "projectors.db"; }
inline fs::path DevManifest() { return DevDir() / "projectors.manifest"; }
inline fs::path DevImageEnc() { return DevDir() / "variants" / "projectors-image.db.enc"; }
inline fs::path DevPackedEnc() { return DevDir() / "variants" / "projectors-packed.db.enc"; }
inline fs::path DevWalEnc() { return DevDir() / "variants" / "projectors-wal.db.enc"; }
inline fs::path DevLegacy(const std::string& stem) { return DevDir() / "legacy" / (stem + ".db"); }
inline fs::path InstalledEnc() { return fs::path(BW_DEV_MODULES_DB_DIR) / "projectors.db.enc"; }
inline fs::path InstalledManifest() { return fs::path(BW_DEV_MODULES_DB_DIR) / "projectors.manifest"; }

inline DatabaseCipherKey DevKey() {
  DatabaseCipherKey key;
  ParseHexBytes(BW_DEV_DB_KEY_HEX, key.key);
  ParseHexBytes(BW_DEV_DB_IV_HEX, key.iv);
  return key;
}

inline void UseDevKey() {
  // The key is parsed again on each request, so the provider holds no state of its own.
  SetDatabaseKeyProvider([](DatabaseCipherKey& out) {
    out = DevKey();
    return true;
  });
}

// A fresh folder under the build's test output, private to this process
// (tests run in parallel) and removed when it ends.
inline fs::path ScratchDir(const std::string& name) {
  struct Cleaner {
    std::vector<fs::path> dirs;
    ~Cleaner() {
      // The error_code overload keeps a failed removal from throwing out of a destructor at exit.
      std::error_code ec;
      for (const auto& dir : dirs) fs::remove_all(dir, ec);
    }
  };
  static Cleaner cleaner;
  const fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "catalogue" / (name + "-" + std::to_string(::getpid()));
  // A second call with the same name in one process empties the folder, so files from the first
  // call are lost.
  fs::remove_all(dir);
  fs::create_directories(dir);
  cleaner.dirs.push_back(dir);
  return dir;
}

inline bool MakeDatabase(const fs::path& path, const std::string& sql) {
  // Starting without the old file lets CREATE statements run against an empty database.
  fs::remove(path);
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.string().c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // SQLite usually hands back a handle even when opening fails, so it is closed on both paths;
  // closing null does nothing.
  sqlite3_close(db);
  return ok;
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// AES-256-CBC with PKCS#7 padding, as the catalogue is published.
inline std::vector<uint8_t> Encipher(const std::vector<uint8_t>& plain, const DatabaseCipherKey& key) {
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes in gives 32 out, within the
  // 36 reserved.
  std::vector<uint8_t> out(plain.size() + 16);
  int produced = 0, last = 0;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.key.data(), key.iv.data());
  EVP_EncryptUpdate(ctx.get(), out.data(), &produced, plain.data(), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx.get(), out.data() + produced, &last);
  // For 20 bytes, the update writes 16 and the final step 16 more, so the buffer shrinks from 36
  // to 32.
  out.resize(static_cast<size_t>(produced + last));
  return out;
}

// The folder of a reader's crash corpus, replayed with bwtest::ForEachCorpusFile.
inline fs::path CorpusDir(const std::string& name) {
  return fs::path(BW_SOURCE_DIR) / "tests" / "kestrune" / "corpus" / name;
}

}  // namespace kestrune::testing
