#pragma once

// Where the key and IV of an enciphered catalogue come from. Nothing in the
// library stores them: the embedding program installs a provider (from its
// build configuration, a key store, ...), or the process environment supplies
// BEAMWRIGHT_DB_KEY (64 hex digits) and BEAMWRIGHT_DB_IV (32 hex digits).

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kestrune {

struct DatabaseCipherKey {
  std::vector<uint8_t> key;  // 32 bytes for AES-256
  std::vector<uint8_t> iv;   // 16 bytes
};

// Answers false when it has no key to give.
using DatabaseKeyProvider = std::function<bool(DatabaseCipherKey&)>;

// Replaces the provider; an empty function restores the environment lookup.
// Any thread; the provider itself may be called from any thread.
void SetDatabaseKeyProvider(DatabaseKeyProvider provider);

// Asked each time a file must be deciphered (never for a cached image).
bool GetDatabaseCipherKey(DatabaseCipherKey& out);

// Hexadecimal text (either case, no separators) to bytes; false on an odd
// length or a non-hex character, leaving out alone.
bool ParseHexBytes(std::string_view hex, std::vector<uint8_t>& out);

}  // namespace kestrune
