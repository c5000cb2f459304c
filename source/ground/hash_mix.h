// The 64-bit hashes the plug-in keys its caches and signatures by: one FNV-1a step per
// value, and a mix that adds the golden ratio's bits after it, so that a run of zeros
// still moves the key.
#pragma once

#include <cstdint>

namespace cinema {

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

// One FNV-1a step: the value folded into the hash.
constexpr std::uint64_t FnvStep(std::uint64_t h, std::uint64_t v) { return (h ^ v) * kFnvPrime; }
// The same, the golden ratio's bits added.
constexpr std::uint64_t HashMix(std::uint64_t h, std::uint64_t v) { return FnvStep(h, v) + 0x9E3779B97F4A7C15ull; }

} // namespace cinema
