// Host-internal: a Filename's path as the bytes the system takes, and a Filename of bytes.
// A String holds UTF-8 only; a name on disk need not be, and is used exactly as given.
#pragma once

#include <cinema/filename.h>

#include <string>
#include <utility>

namespace hostfs {

struct NativePath {
  static cinema::Filename Make(std::string bytes) {
    cinema::Filename name;
    name._path = std::move(bytes);
    return name;
  }
  static const std::string& Of(const cinema::Filename& name) { return name._path; }
};

} // namespace hostfs
