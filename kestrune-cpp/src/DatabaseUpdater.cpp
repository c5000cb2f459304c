#include "DatabaseUpdater.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <system_error>

#include "ProjectorDatabase.h"
#include "ProjectorDatabaseManifest.h"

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
  std::vector<uint8_t> chunk(kChunk);
  std::vector<uint8_t> plain(kChunk + 2 * kBlock);
  std::error_code ec;
  const auto fileSize = std::filesystem::file_size(path, ec);
  if (!ec) out->reserve(static_cast<size_t>(fileSize));
  while (ok) {
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const auto got = in.gcount();
    if (got > 0) {
      int produced = 0;
      if (EVP_DecryptUpdate(ctx.get(), plain.data(), &produced, chunk.data(),
                            static_cast<int>(got)) != 1) {
        ok = false;
        break;
      }
      out->insert(out->end(), plain.begin(), plain.begin() + produced);
    }
    if (!in) break;
  }
  if (ok) {
    int produced = 0;
    ok = EVP_DecryptFinal_ex(ctx.get(), plain.data(), &produced) == 1;
    if (ok) out->insert(out->end(), plain.begin(), plain.begin() + produced);
  }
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
  std::filesystem::path staging = manifestPath;
  staging += ".tmp";
  std::ofstream file(staging, std::ios::binary | std::ios::trunc);
  if (!file) {
    SetError(error, "unable to create manifest file");
    return false;
  }
  SchemaVersion schema;
  ReadDbSchema(dbPath, &schema);
  file << "version=" << version << '\n'
       << "sha256=" << hash << '\n'
       << "size_bytes=" << size << '\n'
       << "encrypted=" << (encrypted ? "1" : "0") << '\n'
       << "schema=" << FormatSchemaString(schema) << '\n';
  file.close();
  if (!file) {
    std::filesystem::remove(staging, ec);
    SetError(error, "unable to write manifest file");
    return false;
  }
  std::filesystem::rename(staging, manifestPath, ec);
  if (ec) {
    std::filesystem::remove(staging, ec);
    SetError(error, "unable to write manifest file");
    return false;
  }
  return true;
}

std::filesystem::path DatabaseUpdater::BuildSidecarManifestPath(const std::filesystem::path& path) {
  std::filesystem::path result = path;
  result += ".manifest";
  return result;
}

}  // namespace kestrune
