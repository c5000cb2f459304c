// The token shared between a node and the links to it.
#pragma once

#include <cinema/baselist.h>

#include <atomic>

namespace cinema {

// Cleared when the node goes.
struct LinkToken {
  std::atomic<BaseList2D*> node{nullptr};
};

} // namespace cinema
