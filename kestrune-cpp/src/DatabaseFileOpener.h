#pragma once

// Internal to the catalogue reader: turns a catalogue file (plain SQLite, or
// an enciphered image of SQLite or of a packed container) into a read-only
// SQLite connection. The last deciphered image is kept in one process-wide
// slot keyed by path, last write time and size.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace kestrune::detail {

using ImageBytes = std::vector<uint8_t>;

// A connection and the share of the image it reads, released in that order.
class ReadOnlyConnection {
 public:
  ReadOnlyConnection() = default;
  ReadOnlyConnection(sqlite3* db, std::shared_ptr<const ImageBytes> image)
      : db_(db), image_(std::move(image)) {}
  ~ReadOnlyConnection() { Close(); }
  ReadOnlyConnection(ReadOnlyConnection&& o) noexcept : db_(o.db_), image_(std::move(o.image_)) {
    o.db_ = nullptr;
  }
  ReadOnlyConnection& operator=(ReadOnlyConnection&& o) noexcept {
    if (this != &o) {
      Close();
      db_ = o.db_;
      image_ = std::move(o.image_);
      o.db_ = nullptr;
    }
    return *this;
  }
  ReadOnlyConnection(const ReadOnlyConnection&) = delete;
  ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;

  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  void Close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    image_.reset();
  }

 private:
  sqlite3* db_ = nullptr;
  std::shared_ptr<const ImageBytes> image_;
};

// A prepared statement, finalised when it goes.
struct StatementFinalize {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// Null when the text does not prepare.
Statement Prepare(sqlite3* db, const char* sql);

ReadOnlyConnection OpenReadOnly(const std::filesystem::path& path);

// True when the file opens and begins with the 16-byte SQLite header.
bool LooksLikePlainSqlite(const std::filesystem::path& path);

// How many files the opener has deciphered since the process started.
uint64_t DecipherCount();

}  // namespace kestrune::detail
