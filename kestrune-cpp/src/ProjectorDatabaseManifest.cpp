#include "ProjectorDatabaseManifest.h"

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>

#include "DatabaseFileOpener.h"
#include "ProjectorDatabase.h"

namespace kestrune {
namespace {

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// FIPS 180-4 SHA-256, streamed.
class Sha256 {
 public:
  // Collects input in block_ and hashes it whenever 64 bytes are full, so data may arrive in
  // pieces of any length. used_ stays below 64 between calls; 100 bytes on a fresh object hash one
  // block and leave 36 waiting.
  void Update(const uint8_t* data, size_t size) {
    bitLength_ += static_cast<uint64_t>(size) * 8;
    while (size > 0) {
      const size_t take = std::min(size, sizeof block_ - used_);
      std::memcpy(block_ + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
      if (used_ == sizeof block_) {
        Transform(block_);
        used_ = 0;
      }
    }
  }

  // Pads, hashes the last block and renders the state. The object is spent afterwards, since the
  // padding has been mixed into state_.
  std::string FinishHex() {
    // Saved before padding, because the Update calls below also raise bitLength_, while the length
    // field must count the message alone.
    const uint64_t bits = bitLength_;
    const uint8_t one = 0x80;
    Update(&one, 1);
    // Zeros run until 8 bytes remain in the block for the length. After a 3-byte message the 0x80
    // makes 4, so 52 zeros follow; if 60 bytes are used, 4 zeros complete that block and 56 more
    // open the next.
    const uint8_t zero = 0;
    while (used_ != 56) Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Update(length, 8);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (uint32_t word : state_) {
      for (int shift = 28; shift >= 0; shift -= 4) hex.push_back(kHex[(word >> shift) & 0xF]);
    }
    return hex;
  }

 private:
  static constexpr uint32_t K[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};

  // n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
  // 32-bit value.
  static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void Transform(const uint8_t* chunk) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = (uint32_t{chunk[4 * i]} << 24) | (uint32_t{chunk[4 * i + 1]} << 16) |
             (uint32_t{chunk[4 * i + 2]} << 8) | uint32_t{chunk[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
      const uint32_t ch = (e & f) ^ (~e & g);
      const uint32_t t1 = h + s1 + ch + K[i] + w[i];
      const uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
      const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      const uint32_t t2 = s0 + maj;
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The round result is added to the old state rather than replacing it, which chains this block
    // to those before.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
  }

  uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t block_[64] = {};
  size_t used_ = 0;
  uint64_t bitLength_ = 0;
};

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The result is a view into text, so it lives only as long as the caller's buffer; blank input
// gives an empty view. \r counts as blank, which strips the carriage return of CRLF lines.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The value of the first line that starts with exactly key followed by "=".
std::optional<std::string_view> ExtractValue(std::string_view text, std::string_view key) {
  size_t lineStart = 0;
  // The last line puts lineStart at text.size() + 1, which ends the loop.
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    // The = must follow the key at once: size_bytes=5 matches, while size_bytes =5 and an indented
    // key do not.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      return Trim(line.substr(key.size() + 1));
    }
    lineStart = lineEnd + 1;
  }
  return std::nullopt;
}

// Leading decimal digits as an unsigned 64-bit number; no sign is accepted,
// and a value beyond 64 bits, or no digit at all, gives 0.
uint64_t ParseSize(std::string_view text) {
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tests before multiplying, so value never wraps. With 1844674407370955161 read so far, a next
    // digit 5 still fits and a 6 gives 0.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ToLower(a) == ToLower(b);
}

// One "%d"-style integer: white space, an optional sign, digits; false when
// no digit follows or the value leaves 32 bits.
bool ScanInt(std::string_view text, size_t& pos, int32_t& out) {
  while (pos < text.size() && kWhiteSpace.find(text[pos]) != std::string_view::npos) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int64_t value = 0;
  size_t digits = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
    value = value * 10 + (text[pos] - '0');
    // Stops long digit runs before int64_t can overflow. The + 1 lets 2147483648 through, since a
    // minus sign may still make it the smallest 32-bit value.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (digits == 0) return false;
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

SchemaVersion SchemaFromUserVersion(int32_t userVersion) {
  if (userVersion < 1) return {};
  // 1010 becomes 1.10: the thousands are the major, the remainder the minor.
  return {userVersion / 1000, userVersion % 1000};
}

SchemaVersion ParseSchemaString(std::string_view text) {
  size_t pos = 0;
  int32_t major = 0;
  int32_t minor = 0;
  if (!ScanInt(text, pos, major)) return {};
  if (pos >= text.size() || text[pos] != '.') return {};
  ++pos;
  if (!ScanInt(text, pos, minor)) return {};
  if (major < 1 || minor < 0) return {};
  return {major, minor};
}

std::string FormatSchemaString(const SchemaVersion& schema) {
  // No padding: {1, 10} gives "1.10", distinct from "1.1".
  return std::to_string(schema.major) + "." + std::to_string(schema.minor);
}

bool ReadDbSchema(const std::filesystem::path& dbPath, SchemaVersion* schema, std::string* error) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(dbPath.string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it still has to be closed; a null
    // one is accepted.
    sqlite3_close(raw);
    SetError(error, "unable to open database file");
    return false;
  }
  // Declared before stmt so that it is destroyed after it: the statement must be finalised before
  // the connection closes.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
  detail::Statement stmt = detail::Prepare(db.get(), "PRAGMA user_version;");
  if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW) {
    SetError(error, "unable to read PRAGMA user_version");
    return false;
  }
  if (schema) *schema = SchemaFromUserVersion(sqlite3_column_int(stmt.get(), 0));
  return true;
}

bool ParseManifestText(std::string_view text, ProjectorDatabaseManifest& manifest,
                       std::string* error) {
  // Editors on some systems start a UTF-8 text with a byte-order mark; it is
  // not part of the first key.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto version = ExtractValue(text, "version");
  const auto sha256 = ExtractValue(text, "sha256");
  const auto sizeBytes = ExtractValue(text, "size_bytes");
  const auto encrypted = ExtractValue(text, "encrypted");
  // Checked before any field is written, so a refused manifest leaves the record as it was. A key
  // with an empty value counts as present.
  if (!version || !sha256 || !sizeBytes || !encrypted) {
    SetError(error, "manifest is missing required keys");
    return false;
  }
  manifest.version = std::string(*version);
  manifest.sha256 = ToLower(*sha256);
  manifest.size_bytes = ParseSize(*sizeBytes);
  manifest.encrypted = *encrypted == "1" || EqualsIgnoringCase(*encrypted, "true");
  // A missing schema key becomes empty text, which reads as 1.0.
  manifest.schema = ParseSchemaString(ExtractValue(text, "schema").value_or(std::string_view{}));
  if (const auto payloadHash = ExtractValue(text, "payload_hash")) {
    manifest.payload_hash = ToLower(*payloadHash);
  }
  if (const auto payloadBytes = ExtractValue(text, "payload_bytes")) {
    manifest.payload_bytes = ParseSize(*payloadBytes);
  }
  return true;
}

std::string ProjectorDatabase::ComputeSha256File(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  Sha256 digest;
  std::array<char, 4096> buffer;
  // The last read usually comes up short and sets the fail bit, yet gcount() still tells how many
  // bytes arrived, so the tail is hashed before the loop ends.
  while (in) {
    in.read(buffer.data(), buffer.size());
    const auto got = in.gcount();
    if (got > 0) digest.Update(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(got));
  }
  // A read error would otherwise yield a plausible digest of just the first part.
  if (in.bad()) return {};
  return digest.FinishHex();
}

bool ProjectorDatabase::ParseManifestFile(const std::filesystem::path& manifestPath,
                                          ProjectorDatabaseManifest& manifest, std::string* error) {
  // A folder opens as a stream but throws on the first read: only regular files are manifests.
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(manifestPath, ec)) in.open(manifestPath, std::ios::binary);
  if (!in.is_open()) {
    SetError(error, "unable to open manifest file");
    return false;
  }
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    SetError(error, "unable to open manifest file");
    return false;
  }
  return ParseManifestText(text, manifest, error);
}

bool ProjectorDatabase::VerifyDatabaseFile(const std::filesystem::path& manifestPath,
                                           const std::filesystem::path& dbPath, std::string* error) {
  ProjectorDatabaseManifest manifest;
  if (!ParseManifestFile(manifestPath, manifest, error)) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(dbPath, ec);
  if (ec) {
    SetError(error, "unable to read database file size");
    return false;
  }
  // The size costs no reading, so a truncated file is refused before the whole of it is hashed.
  if (size != manifest.size_bytes) {
    SetError(error, "database size mismatch");
    return false;
  }
  const std::string hash = ToLower(ComputeSha256File(dbPath));
  // An empty hash means the file could not be read; it must not pass by equalling an empty sha256
  // value in the manifest.
  if (hash.empty() || hash != manifest.sha256) {
    SetError(error, "database hash mismatch");
    return false;
  }
  return true;
}

bool ProjectorDatabase::VerifyPayloadFile(const std::filesystem::path& manifestPath,
                                          const std::filesystem::path& file, std::string* error) {
  ProjectorDatabaseManifest manifest;
  if (!ParseManifestFile(manifestPath, manifest, error)) return false;
  // A manifest without payload keys makes no claim to check, so the file is not even looked at.
  // One of the two being set is enough to enable both checks.
  if (manifest.payload_hash.empty() && manifest.payload_bytes == 0) return true;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    SetError(error, "unable to read database file size");
    return false;
  }
  if (size != manifest.payload_bytes) {
    SetError(error, "payload size mismatch");
    return false;
  }
  const std::string hash = ComputeSha256File(file);
  if (hash.empty() || hash != manifest.payload_hash) {
    SetError(error, "payload hash mismatch");
    return false;
  }
  return true;
}

}  // namespace kestrune
