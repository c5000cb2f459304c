// A promise the code relies on, checked in every build: where one is broken the program
// stops and says where, rather than go on with data that no longer means what it says.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace cinema {

[[noreturn]] inline void BwCheckFailed(const char* promise, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: a promise the code relies on is broken: %s\n", file, line, promise);
  std::abort();
}

}  // namespace cinema

#define BW_CHECK(promise) ((promise) ? void(0) : ::cinema::BwCheckFailed(#promise, __FILE__, __LINE__))
