// A least-recently-used list of shared rasters under a byte budget, used for the test
// card's rasterised texts and decoded pictures. The lock is held only to look up,
// reorder, insert and evict; rasters are built by the caller outside it. Two threads
// that miss one key may both insert it: lookups find the newer copy, and the older one
// leaves by eviction like any other entry.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace cinema {

struct MireCacheStats {
  size_t entries = 0;
  size_t bytes = 0;
};

template <typename R>
class MireRasterCache {
public:
  explicit MireRasterCache(size_t budget) : _budget(budget) {}

  // The raster under key, moved to the front; null on a miss.
  std::shared_ptr<R> Find(const std::string& key) {
    std::lock_guard guard(_lock);
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
      if (it->key != key) continue;
      if (it != _entries.begin()) _entries.splice(_entries.begin(), _entries, it);
      return _entries.front().raster;
    }
    return nullptr;
  }

  // Inserts at the front and evicts from the back while above the budget. The newest
  // entry always stays, even alone above the budget; holders keep evicted rasters alive.
  void Insert(std::string key, std::shared_ptr<R> raster, size_t bytes) {
    std::lock_guard guard(_lock);
    _total += bytes;
    _entries.push_front({std::move(key), std::move(raster), bytes});
    while (_total > _budget && _entries.size() > 1) {
      _total -= _entries.back().bytes;
      _entries.pop_back();
    }
  }

  MireCacheStats Stats() {
    std::lock_guard guard(_lock);
    return {_entries.size(), _total};
  }

private:
  struct Entry {
    std::string key;
    std::shared_ptr<R> raster;
    size_t bytes = 0;
  };
  std::mutex _lock;  // guards _entries and _total
  std::list<Entry> _entries;  // most recently used first
  size_t _total = 0;
  const size_t _budget;
};

} // namespace cinema
