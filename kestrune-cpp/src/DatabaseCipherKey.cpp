/*
 * Supplies the catalogue's key and IV from an installed provider or, when there is none, from two
 * hexadecimal environment variables. The provider is shared by all threads behind one mutex.
 * Outputs are assigned only after a complete parse.
 */
#include "DatabaseCipherKey.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace kestrune {
namespace {

std::mutex g_keyMutex;
DatabaseKeyProvider g_keyProvider;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool KeyFromEnvironment(DatabaseCipherKey& out) {
  const char* key = std::getenv("BEAMWRIGHT_DB_KEY");
  const char* iv = std::getenv("BEAMWRIGHT_DB_IV");
  if (!key || !iv) return false;
  DatabaseCipherKey parsed;
  if (!ParseHexBytes(key, parsed.key) || !ParseHexBytes(iv, parsed.iv)) return false;
  out = std::move(parsed);
  return true;
}

}  // namespace

void SetDatabaseKeyProvider(DatabaseKeyProvider provider) {
  std::lock_guard<std::mutex> lock(g_keyMutex);
  g_keyProvider = std::move(provider);
}

bool GetDatabaseCipherKey(DatabaseCipherKey& out) {
  DatabaseKeyProvider provider;
  {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    // Copied under the lock and called outside it, so a provider may itself call
    // SetDatabaseKeyProvider without deadlock.
    provider = g_keyProvider;
  }
  // An installed provider's answer is final: when it says false, the environment is not tried.
  if (provider) return provider(out);
  return KeyFromEnvironment(out);
}

bool ParseHexBytes(std::string_view hex, std::vector<uint8_t>& out) {
  if (hex.size() % 2 != 0) return false;
  std::vector<uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]);
    const int lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For example "3f" gives 3 * 16 + 15 = 63.
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  out = std::move(bytes);
  return true;
}

}  // namespace kestrune
