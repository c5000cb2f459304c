#include "DatabaseFileOpener.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "DatabaseCipherKey.h"
#include "DatabasePack.h"
#include "DatabaseUpdater.h"

namespace kestrune::detail {
namespace {

constexpr char kSqliteHeader[16] = "SQLite format 3";  // 15 letters and a zero byte

// The file identity the slot is keyed by: a replaced file nearly always
// changes one of the two, even within one tick of a coarse clock.
struct FileStamp {
  std::filesystem::file_time_type writeTime;
  uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> ReadStamp(const std::filesystem::path& path) {
  std::error_code ec;
  FileStamp stamp;
  stamp.writeTime = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  stamp.size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return stamp;
}

std::mutex g_plainMutex;
std::string g_plainPath;
std::shared_ptr<const ImageBytes> g_plainData;
FileStamp g_plainStamp;
std::atomic<uint64_t> g_decipherCount{0};

// An image whose header asks for write-ahead logging cannot be opened from
// memory; ours is a private copy, so it is switched back to a rollback journal.
void ClearWalMarkers(ImageBytes& image) {
  if (image.size() >= 20 && std::memcmp(image.data(), kSqliteHeader, 16) == 0) {
    if (image[18] == 2) image[18] = 1;
    if (image[19] == 2) image[19] = 1;
  }
}

std::shared_ptr<const ImageBytes> DecipherImage(const std::filesystem::path& path) {
  DatabaseCipherKey cipherKey;
  if (!GetDatabaseCipherKey(cipherKey)) return nullptr;
  auto image = std::make_shared<ImageBytes>();
  if (!DatabaseUpdater::DecryptFileToMemory(path, cipherKey.key, cipherKey.iv, image.get())) {
    return nullptr;
  }
  ++g_decipherCount;
  if (DatabasePack::IsPacked(*image)) {
    auto unpacked = std::make_shared<ImageBytes>();
    if (!DatabasePack::Unpack(*image, unpacked.get())) return nullptr;
    image = std::move(unpacked);
  }
  ClearWalMarkers(*image);
  return image;
}

}  // namespace

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return Statement(stmt);
}

bool LooksLikePlainSqlite(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char header[16];
  if (!in.read(header, sizeof header)) return false;
  return std::memcmp(header, kSqliteHeader, sizeof header) == 0;
}

ReadOnlyConnection OpenReadOnly(const std::filesystem::path& path) {
  if (LooksLikePlainSqlite(path)) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return {};
    }
    return ReadOnlyConnection(db, nullptr);
  }

  std::shared_ptr<const ImageBytes> image;
  {
    std::lock_guard<std::mutex> lock(g_plainMutex);
    const std::optional<FileStamp> stamp = ReadStamp(path);
    if (stamp && g_plainData && g_plainPath == path.string() && g_plainStamp == *stamp) {
      image = g_plainData;
    } else if (auto fresh = DecipherImage(path)) {
      // A file whose stamp could not be read is served this once, not cached.
      if (stamp) {
        g_plainPath = path.string();
        g_plainStamp = *stamp;
        g_plainData = fresh;
      }
      image = std::move(fresh);
    }
  }
  if (!image || image->empty()) return {};

  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
    sqlite3_close(db);
    return {};
  }
  // SQLite reads the shared buffer in place and never writes or frees it.
  auto* bytes = const_cast<unsigned char*>(image->data());
  const auto length = static_cast<sqlite3_int64>(image->size());
  if (sqlite3_deserialize(db, "main", bytes, length, length, SQLITE_DESERIALIZE_READONLY) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return {};
  }
  return ReadOnlyConnection(db, std::move(image));
}

uint64_t DecipherCount() { return g_decipherCount.load(); }

}  // namespace kestrune::detail
