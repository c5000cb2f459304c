// The host's own access to a HyperFile: how many more typed reads or writes may succeed.
#pragma once

#include <cinema/files.h>

namespace cinema {

struct HyperFileAccess {
  static Int& Budget(HyperFile& hf) { return hf._budget; }
};

} // namespace cinema
